#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "lattix/core/DspNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** The node browser: the window in which a node to insert into a container is picked. It
    lists the node on the clipboard, the network's unused nodes and every node type of every
    factory, filters them by a search text or a factory tag, shows a preview image and a one-line
    description of the selected candidate, and inserts the chosen one at its index. The graph
    shows it as a modal overlay of its viewport. Message thread only.
*/
class KeyboardPopup  : public juce::Component,
                       public juce::TextEditor::Listener,
                       public juce::KeyListener,
                       public juce::Button::Listener
{
public:
    /** The popup's own icon: "help". */
    struct Factory  : public orvo::PathFactory
    {
        juce::Path createPath (const juce::String& name) override;
    };

    static constexpr int rowHeight = 24;
    static constexpr int popupHeight = 324;
    static constexpr int scrollBarThickness = 14;

    /** The root of the online documentation that the help button opens. */
    static constexpr const char* documentationRoot = "https://docs.orvo.dev/";

    KeyboardPopup (NodeBase* container, int addIndex);
    ~KeyboardPopup() override;

    //==============================================================================
    /** One candidate: 0 the clipboard node, 1 an unused node, 2 a node type. */
    struct Entry
    {
        int type = 2;
        juce::String token;
        juce::String display;
    };

    class PopupList;

    /** A row of the list. */
    class Item  : public juce::Component,
                  public juce::Button::Listener
    {
    public:
        Item (PopupList& owner, const Entry& e);

        const Entry& getEntry() const noexcept      { return entry; }
        juce::Button& getDeleteButton() noexcept    { return deleteButton; }

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        bool keyPressed (const juce::KeyPress& k) override;
        void buttonClicked (juce::Button*) override;

        bool selected = false;

    private:
        PopupList& list;
        Entry entry;
        juce::Path icon;
        juce::ShapeButton deleteButton { "delete", juce::Colours::white.withAlpha (0.3f), juce::Colours::white.withAlpha (0.6f), juce::Colours::white };
    };

    /** The candidates, filtered by the search term. */
    class PopupList  : public juce::Component
    {
    public:
        PopupList (KeyboardPopup& parent, DspNetwork* network);

        /** Collects the entries (clipboard, unused nodes, node types) and filters them. */
        void rebuildItems();

        /** Filters the entries into rows; nothing when the width is the same and not forced. */
        void updateItems (int minWidth, bool force);

        /** Selects a row (null: none) and builds its preview. */
        void setSelected (Item* item, bool force);

        /** Keeps the 24-pixel row at y visible in the enclosing viewport. */
        void scrollToShow (int y);

        int getNumItems() const noexcept            { return items.size(); }
        Item* getItem (int index) const             { return items[index]; }
        Item* getSelectedItem() const               { return items[selectedIndex]; }
        const juce::Array<Entry>& getEntries() const noexcept  { return entries; }

        void resized() override;

        juce::String searchTerm;
        int selectedIndex = 0;

    private:
        friend class KeyboardPopup;

        KeyboardPopup& popup;
        juce::Array<Entry> entries;
        juce::OwnedArray<Item> items;
        int width = 0;
        juce::WeakReference<DspNetwork> network;
    };

    /** The factory tags above the list; clicking one searches for it. */
    class TagList  : public juce::Component
    {
    public:
        struct Tag  : public juce::Component
        {
            Tag (TagList& owner, const juce::String& name, int index);

            void paint (juce::Graphics& g) override;
            void mouseUp (const juce::MouseEvent& e) override;

            TagList& list;
            int index;
            float alpha = 0.5f;
            bool active = false;
        };

        TagList (KeyboardPopup& parent, DspNetwork* network);

        /** What clicking a tag does: a second click on the current tag clears it. */
        void toggleTag (const juce::String& name);

        /** The tag's colour (hue by position), or transparent for a name that is no tag. */
        juce::Colour getTagColour (const juce::String& name) const;

        int getNumTags() const noexcept             { return tags.size(); }
        Tag* getTag (int index) const               { return tags[index]; }

        juce::String currentTag;

    private:
        KeyboardPopup& popup;
        juce::OwnedArray<Tag> tags;
        int tagWidth = 0;
    };

    /** Builds the preview image of a candidate from a temporary node, 60 ms later. */
    class ImagePreviewCreator  : public juce::Timer
    {
    public:
        ImagePreviewCreator (KeyboardPopup& popup, DspNetwork* network, const juce::String& displayText);
        ~ImagePreviewCreator() override;

        NodeBase* getPreviewNode() const            { return previewNode.get(); }
        void timerCallback() override;

    private:
        KeyboardPopup& popup;
        NodeBase::Holder holder;
        juce::WeakReference<DspNetwork> network;
        juce::WeakReference<NodeBase> previewNode;
        std::unique_ptr<juce::Component> previewComponent;
        juce::String display;
    };

    /** The description line under the preview. */
    struct OneLiner  : public juce::Component
    {
        explicit OneLiner (const juce::String& t) : text (t) {}
        void paint (juce::Graphics& g) override;
        juce::String text;
    };

    //==============================================================================
    /** Sets the search text (without notification), filters and selects the first row. */
    void setSearch (const juce::String& text);

    /** Inserts the candidate of the token into the container (asynchronously) and closes. */
    void addNodeAndClose (const juce::String& token);

    /** What inserting a token does: a clipboard token ("Lattix...") creates a copy of the
        clipboard's node tree with fresh ids, any other token takes the network's node of that id
        or creates one of that factory path; the node goes into the container at the index and
        becomes the only selected node. Returns the node, or null when nothing was inserted.
    */
    static NodeBase* insertNode (DspNetwork& network, NodeBase* container, int index,
                                 const juce::String& token, const juce::String& clipboardText);

    /** The documentation page of a "factory.node" text. */
    static juce::URL getHelpURL (const juce::String& display);

    /** "Lattix" + base64 of a GZIP-compressed node tree; invalid for anything else. */
    static juce::ValueTree decodeClipboardTree (const juce::String& clipboardText);
    static juce::String encodeClipboardTree (const juce::ValueTree& nodeTree);

    /** The area in which the preview image is drawn. */
    juce::Rectangle<int> getPreviewArea() const;

    PopupList& getList() noexcept                   { return list; }
    TagList& getTagList() noexcept                  { return tagList; }
    juce::TextEditor& getSearchField() noexcept     { return nodeEditor; }
    const juce::Image& getPreviewImage() const      { return previewImage; }
    OneLiner* getOneLiner() const noexcept          { return oneLiner.get(); }
    ImagePreviewCreator* getPreviewCreator() const  { return previewCreator.get(); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    bool keyPressed (const juce::KeyPress& k, juce::Component* origin) override;
    using juce::Component::keyPressed;
    void buttonClicked (juce::Button* b) override;

    /** The key handling shared by the search field and the rows. */
    bool handleKey (const juce::KeyPress& k, bool fromSearchField);

private:
    friend class PopupList;
    friend class ImagePreviewCreator;

    int getListWidth() const;

    int addIndex;
    juce::WeakReference<NodeBase> node;
    DspNetwork* network;
    juce::TextEditor nodeEditor;
    TagList tagList;
    PopupList list;
    juce::Viewport viewport;
    juce::LookAndFeel_V4 laf;
    juce::ShapeButton helpButton { "help", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.7f), juce::Colours::white };
    juce::Image previewImage;
    std::unique_ptr<OneLiner> oneLiner;
    std::unique_ptr<ImagePreviewCreator> previewCreator;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KeyboardPopup)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardPopup)
};

} // namespace lattix
