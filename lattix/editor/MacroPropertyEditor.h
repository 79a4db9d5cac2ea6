#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/editor/NodeComponentFactory.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

/** The popup that lists the connections of one place in a network: a container macro's
    connections, a modulation source's targets, or the connections that drive a node
    parameter; searchable, with a row per connection to delete it or reveal its other end.
*/
class MacroPropertyEditor  : public juce::Component,
                             public juce::TextEditor::Listener,
                             public juce::Button::Listener,
                             private juce::ValueTree::Listener
{
public:
    /** One listed connection. */
    class ConnectionEditor  : public juce::Component,
                              public juce::Button::Listener
    {
    public:
        ConnectionEditor (NodeBase* node, juce::ValueTree data, bool showSource);

        void buttonClicked (juce::Button* b) override;
        void resized() override;
        void paint (juce::Graphics& g) override;

        juce::Colour getColour() const noexcept     { return colour; }

        /** The text of a connection: with target, the node and parameter that own it
            ("node.parameter" of the tree that lists it), else the parameter it drives.
        */
        static juce::String getConnectionText (bool target, juce::ValueTree connection);
        juce::ValueTree getData() const             { return data; }

        NodeComponentFactory factory;
        orvo::OrvoShapeButton deleteButton { "delete", this, factory };
        orvo::OrvoShapeButton gotoButton { "goto", this, factory };
        orvo::OrvoShapeButton localButton { "local", this, factory };

    private:
        juce::WeakReference<NodeBase> node;
        juce::ValueTree data;
        bool showSource = false;
        juce::Colour colour;
    };

    /** The title, the search bar and the rows. */
    struct Content  : public juce::Component
    {
        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::TextEditor searchBar { "Search" };
    };

    /** An item of the "Add connection" menu. */
    struct MenuEntry
    {
        int itemId;
        juce::String text;
        juce::var description;
    };

    MacroPropertyEditor (NodeBase* node, juce::ValueTree data, const juce::Identifier& childId);
    ~MacroPropertyEditor() override;

    /** Recreates the rows from the connections that match the search text. */
    void rebuild();

    /** The macros and modulation outputs above the node that could drive the parameter. */
    std::vector<MenuEntry> getAddMenuEntries() const;

    /** Connects the parameter from the menu item; other ids do nothing. */
    void applyMenuResult (int itemId);

    void textEditorTextChanged (juce::TextEditor& e) override;
    void buttonClicked (juce::Button* b) override;
    void resized() override;

    int getNumRows() const noexcept                     { return editors.size(); }
    ConnectionEditor* getRow (int index) const          { return editors[index]; }
    Content& getContent() noexcept                      { return content; }
    juce::Viewport& getViewport() noexcept              { return viewport; }
    juce::Component& getResizer() noexcept              { return resizer; }
    juce::TextButton addButton { "Add connection" };

private:
    void valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int) override;

    bool listsOwnConnections = false;
    juce::WeakReference<Parameter> parameter;
    juce::WeakReference<NodeBase> node;
    juce::ValueTree connectionTree;
    juce::Array<juce::ValueTree> connections;
    juce::String searchText;
    juce::OwnedArray<ConnectionEditor> editors;
    juce::Viewport viewport;
    Content content;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer { this, &constrainer };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroPropertyEditor)
};

} // namespace lattix
