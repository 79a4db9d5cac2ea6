#pragma once

#include "engine/foundation/ui/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

/** Mix-in for a component that owns a text editor and offers completions while the user types.

    After a pause in typing it shows a popup list of the matching items below the editor; tab,
    up, down, return and escape drive the popup. The items are either set by the owner or, with
    useDynamicAutocomplete, asked on every refresh from the nearest ancestor that implements
    Parent. The text inputs of the multipage dialogs derive from it: they add themselves as
    listener of their editor and add an AutocompleteNavigator to it as key listener.
*/
class TextEditorWithAutocompleteComponent : public juce::Timer,
                                            public juce::TextEditor::Listener
{
public:
    /** An ancestor component that provides the items for an autocomplete id. */
    struct Parent
    {
        virtual ~Parent() = default;
        virtual juce::StringArray getAutocompleteItems (const juce::Identifier& id) = 0;
    };

    /** Drawing of the popup; a look-and-feel may implement it, the defaults draw a dark list. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        virtual void drawAutocompleteBackground (juce::Graphics& g, juce::Component& popup, juce::Rectangle<float> area,
                                                 const juce::StringArray& visibleItems, int selectedIndex);

        virtual void drawAutocompleteItem (juce::Graphics& g, juce::Component* ownerComponent, const juce::String& itemText,
                                           juce::Rectangle<float> rowArea, bool isSelected);
    };

    /** The popup list: the owner's items filtered by the text, with one selected row.

        It lives on top of the editor's window, has its own fading scroll bar and asks its owner
        to close it when the editor moves, hides or nothing matches any more.
    */
    class Autocomplete : public juce::Component,
                         public juce::ScrollBar::Listener,
                         public juce::ComponentMovementWatcher
    {
    public:
        /** The height of one row and the extra height of the frame, in pixels. */
        static constexpr int rowHeight = 28;
        static constexpr int frameHeight = 25;
        static constexpr int minimumWidth = 300;
        static constexpr int fadeInMs = 150;

        Autocomplete (TextEditorWithAutocompleteComponent& owner, int numItemsToShow);
        ~Autocomplete() override;

        /** Keeps the items that contain the part of the text after its last comma, ignoring case. */
        void setInput (const juce::String& text);

        /** Selects a row and scrolls it into view; with a notification the item's text is
            previewed in the owner's editor. */
        void setSelectedIndex (int newIndex, juce::NotificationType notification);

        int getSelectedIndex() const noexcept    { return selectedIndex; }
        int getNumItems() const noexcept         { return visibleItems.size(); }
        const juce::StringArray& getItems() const noexcept    { return visibleItems; }
        juce::Font getFont() const               { return font; }

        /** The first row shown, as the scroll bar has it. */
        int getFirstVisibleRow() const           { return juce::roundToInt (scrollbar.getCurrentRangeStart()); }
        const juce::ScrollBar& getScrollBar() const noexcept    { return scrollbar; }

        /** Writes the selected item into the owner's editor and asks the owner to close the popup. */
        bool applySelection();

        /** Asks the owner, on a later message-loop turn, to close this popup. */
        bool requestClose();

        //==============================================================================
        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        bool keyPressed (const juce::KeyPress& key) override;

        void scrollBarMoved (juce::ScrollBar*, double) override    { repaint(); }

        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;
        using juce::ComponentMovementWatcher::componentPeerChanged;

        void componentMovedOrResized (bool wasMoved, bool wasResized) override;
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override;

    private:
        void closeLater (bool onlyWhileNothingMatches);

        juce::ScrollBar scrollbar { true };
        ScrollbarFader fader;
        int numItemsToShow;
        int selectedIndex = 0;
        LookAndFeelMethods defaultMethods;
        juce::StringArray allItems, visibleItems;
        juce::WeakReference<TextEditorWithAutocompleteComponent> owner;
        juce::Font font;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Autocomplete)
    };

    /** Key listener for the owner's editor: tab leaves the field, up and down move the selection. */
    class AutocompleteNavigator : public juce::KeyListener
    {
    public:
        explicit AutocompleteNavigator (TextEditorWithAutocompleteComponent& ownerToUse) noexcept    : owner (&ownerToUse) {}

        bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    private:
        TextEditorWithAutocompleteComponent* owner;

        JUCE_DECLARE_NON_COPYABLE (AutocompleteNavigator)
    };

    /** The pause after the last edit before the items are looked up, and the fade-out, in ms. */
    static constexpr int typingPauseMs = 400;
    static constexpr int fadeOutMs = 150;

    TextEditorWithAutocompleteComponent() = default;
    ~TextEditorWithAutocompleteComponent() override;

    void timerCallback() override;

    /** The editor to complete. */
    virtual juce::TextEditor* getTextEditor() = 0;

    /** Previews an item in the editor (without a change message) when the owner allows it. */
    virtual void setTextFromAutocomplete (juce::String text);

    /** The id under which a Parent is asked for items. */
    virtual juce::Identifier getIdForAutocomplete() const = 0;

    //==============================================================================
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override {}

    //==============================================================================
    /** Refreshes the items and opens, filters or closes the popup for the text. */
    void showAutocomplete (const juce::String& text);

    /** Stops the timer and fades the popup out. */
    void dismissAutocomplete();

    bool isAutocompleteVisible() const noexcept    { return currentAutocomplete != nullptr; }
    Autocomplete* getCurrentAutocomplete() const noexcept    { return currentAutocomplete.get(); }

protected:
    std::unique_ptr<Autocomplete> currentAutocomplete;
    juce::StringArray items;
    bool useDynamicAutocomplete = false;
    int numVisibleRows = 7;
    bool allowTextFromAutocomplete = false;

private:
    friend class Autocomplete;

    void openAutocomplete();

    /** Closes the popup on its own request, unless another one has taken its place meanwhile. */
    void closeAutocompleteFromPopup (Autocomplete* popup);

    JUCE_DECLARE_WEAK_REFERENCEABLE (TextEditorWithAutocompleteComponent)
};

} // namespace orvo
