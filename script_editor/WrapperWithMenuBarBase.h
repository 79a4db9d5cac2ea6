#pragma once

#include "script_editor/ZoomableViewport.h"

namespace orvo
{

/** A 24-pixel bar of items above a zoomable viewport that owns the content. Subclasses fill
    the bar (buttons, spacers, the bookmark box) and tell it where bookmarks live; a 100 ms
    timer refreshes the buttons whose look follows a state function. Message thread only.
*/
class WrapperWithMenuBarBase  : public juce::Component,
                                public juce::ComboBox::Listener,
                                public ZoomableViewport::ZoomListener,
                                public juce::Timer
{
public:
    static constexpr int barHeight = 24;
    static constexpr int itemGap = 3;

    /** A bar item whose look follows functions of the content. */
    struct ButtonWithStateFunction
    {
        virtual ~ButtonWithStateFunction() = default;

        /** Re-evaluates the state; true when it differs from the last evaluation. */
        virtual bool stateChanged() = 0;
    };

    /** An icon button of the bar that acts on the content; the icon comes from the path
        factory for the button's name.
    */
    template <class ContentType, class PathFactoryType>
    struct ActionButtonBase  : public juce::Component,
                               public ButtonWithStateFunction,
                               public juce::SettableTooltipClient
    {
        ActionButtonBase (ContentType* c, const juce::String& name)
            : content (c)
        {
            setName (name);
            setSize (barHeight, barHeight);
            setRepaintsOnMouseActivity (true);

            PathFactoryType f;
            icon = f.createPath (name);
        }

        juce::WeakReference<ContentType> content;
        juce::Path icon;
    };

    /** An empty gap of the bar. */
    struct Spacer  : public juce::Component
    {
        explicit Spacer (int width)      { setSize (width, barHeight); }
    };

    explicit WrapperWithMenuBarBase (juce::Component* contentToOwn);
    ~WrapperWithMenuBarBase() override;

    //==============================================================================
    /** Adds the bar's items (addButton, addSpacer, addBookmarkComboBox). */
    virtual void buildMenuBar() = 0;

    /** While false, the timer leaves the buttons alone. */
    virtual bool hasContent() const = 0;

    /** Stores a new bookmark; its index, or -1. */
    virtual int createBookmark() = 0;

    /** Shows the bookmark made of these ids. */
    virtual void applyBookmark (const juce::StringArray& ids) = 0;

    /** The tree whose children are the bookmarks ("ID", and "Value" with ids joined by ";"). */
    virtual juce::ValueTree getBookmarkTree() = 0;

    /** Creates the button of that id and adds it with addItem. */
    virtual void createButton (const juce::String& name) = 0;

    //==============================================================================
    void addButton (const juce::String& name)       { createButton (name); }
    void addSpacer (int width)                      { addItem (new Spacer (width)); }
    void addBookmarkComboBox();

    /** Takes ownership, places the item at the end of the bar and shows it. */
    void addItem (juce::Component* newItem);

    /** Clears the bar and lets the subclass fill it again. */
    void rebuildMenuBar();

    /** Refills the bookmark box from the bookmark tree. */
    void updateBookmarks();

    /** The timer's work: refreshes the buttons whose state changed. */
    void refreshButtonStates();

    int getNumItems() const noexcept                    { return items.size(); }
    juce::Component* getItem (int index) const          { return items[index]; }
    juce::Component* findItem (const juce::String& name) const;
    juce::ComboBox* getBookmarkBox() const noexcept     { return bookmarkBox; }
    ZoomableViewport& getViewport() noexcept            { return *canvas; }

    void comboBoxChanged (juce::ComboBox* box) override;
    void zoomChanged (float) override                   {}
    void timerCallback() override                       { refreshButtonStates(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<ZoomableViewport> canvas;
    juce::OwnedArray<juce::Component> items;
    juce::ComboBox* bookmarkBox = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrapperWithMenuBarBase)
};

} // namespace orvo
