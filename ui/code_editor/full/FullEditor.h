#pragma once

#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/full/CodeMap.h"
#include "ui/code_editor/full/FoldMap.h"

namespace mcl
{

/** The complete code-editing panel: a text editor with a code map and a fold map that can be
    shown at its right edge, two toggle buttons in its top-right corner, view settings kept as
    JSON in a settings file, and its key commands.
*/
class FullEditor  : public juce::Component,
                    public juce::Button::Listener,
                    private juce::Timer
{
public:
    explicit FullEditor (TextDocument& d);
    ~FullEditor() override;

    /** "show_fold_map", "show_full_search", then the text editor's six commands. */
    static void registerKeyCommands (juce::Component* anyComponentOfTheWindow);

    /** Stores a setting for the nearest full editor above the component and applies it. */
    static void saveSetting (juce::Component* c, const juce::Identifier& key, const juce::var& value);

    void loadSettings (const juce::File& file);

    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* b) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    void setExecutionLine (int line)               { editor.getGutter().setExecutionLine (line); }
    void blinkLine (int line)                      { editor.getGutter().blinkLine (line); }
    void setBreakpointsActive (bool shouldBeActive) { editor.setBreakpointsActive (shouldBeActive); }
    void setReadOnly (bool shouldBeReadOnly)       { editor.setReadOnly (shouldBeReadOnly); }

    static juce::Path createIcon (const juce::String& id);

    TextEditor editor;
    int mapWidth = 150;
    bool toggledByKey = false;
    juce::ShapeButton mapButton, foldMapButton;
    CodeMap codeMap;
    FoldMap foldMap;
    juce::File settingsFile;

private:
    void applySetting (const juce::Identifier& key, const juce::var& value);

    /** Gives the keyboard focus to the shown map or the editor a moment after a map button
        was clicked; a timer the editor owns, so it dies with the editor.
    */
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullEditor)
};

} // namespace mcl
