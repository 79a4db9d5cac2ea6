#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The drawing of the user-preset browser: background, columns, rows, tag buttons, search
    bar, modal dialogs and icons. The browser's default look-and-feel uses these defaults and
    a scripted look-and-feel replaces them slot by slot.
*/
class PresetBrowserLookAndFeelMethods
{
public:
    PresetBrowserLookAndFeelMethods();
    virtual ~PresetBrowserLookAndFeelMethods() = default;

    /** "searchIcon", "favorite_on" and "favorite_off"; an empty path for any other id. */
    virtual juce::Path createPresetBrowserIcons (const juce::String& id);

    virtual void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& p);
    virtual void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int width, int height,
                                                    juce::Rectangle<int> listArea, const juce::String& emptyText);

    /** The font of the browser's labels and search text: the stored font at height 14. */
    virtual juce::Font getPresetBrowserFont();

    virtual juce::Font getTagFont (juce::Component& tag);
    virtual void drawPresetBrowserTag (juce::Graphics& g, juce::Component& tag, bool hover, bool blinking, bool value,
                                       bool selected, const juce::String& name, juce::Rectangle<int> area);
    virtual void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                          juce::Rectangle<int> labelArea, const juce::String& title, const juce::String& text);
    virtual void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& c, int columnIndex, int rowIndex,
                                            const juce::String& text, juce::Rectangle<int> area, bool selected,
                                            bool showCloseIcon, bool hover);
    virtual void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& c, juce::Rectangle<int> area);

    /** The browser's text buttons: a soft fill for buttons that are on. */
    void drawPresetBrowserButtonBackground (juce::Graphics& g, juce::Button& b);
    void drawPresetBrowserButtonText (juce::Graphics& g, juce::TextButton& b, bool isHovered, bool isDown);

    /** The close cross the rows and other close buttons show. */
    static juce::Path createCloseCross();

    /** Where a row's close icon sits: a square at the row's right, shrunk by 3. */
    static juce::Rectangle<float> getCloseIconArea (juce::Rectangle<int> rowArea);

    juce::Colour backgroundColour { 0x00000000 };
    juce::Colour highlightColour { 0xffffa8a8 };
    juce::Colour textColour;
    juce::Colour modalBackgroundColour;
    juce::Font font;
};

} // namespace orvo
