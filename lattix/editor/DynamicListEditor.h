#pragma once

#include "lattix/core/WrapperNode.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "lattix/editor/LattixExtraComponent.h"
#include "lattix/editor/MultiOutputDragSource.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix::parameter::ui
{

/** The icons of the connection list editor. */
class Factory  : public orvo::PathFactory
{
public:
    juce::String getId() const override                 { return "Connection list"; }
    juce::Path createPath (const juce::String& id) override;
};

/** Shows one handle per output of a node's output list, from which connections are dragged
    onto knobs; buttons add and remove outputs and list every connection.
*/
class dynamic_list_editor  : public LattixExtraComponent<dynamic_list>,
                             public juce::Button::Listener
{
public:
    static constexpr int maxNumOutputs = 8;

    dynamic_list_editor (dynamic_list* list, orvo::PooledUIUpdater* updater);
    ~dynamic_list_editor() override;

    /** One output's drag handle; a right click lists its connections. */
    class DragComponent  : public juce::Component,
                           public MultiOutputDragSource
    {
    public:
        DragComponent (dynamic_list* list, int outputIndex);

        WrapperNode* getNode() const override           { return dynamic_cast<WrapperNode*> (node.get()); }
        int getOutputIndex() const override             { return index; }
        int getNumOutputs() const override;
        bool isConnectedTo (ParameterSlider* slider) const override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void resized() override;
        void paint (juce::Graphics& g) override;

        /** The output tree of this handle's output, or invalid. */
        juce::ValueTree getOutputTree() const;

        juce::Rectangle<float> getIconArea() const noexcept     { return iconArea; }
        juce::Rectangle<float> getLabelArea() const noexcept    { return labelArea; }

    private:
        juce::WeakReference<NodeBase> node;
        const int index;
        juce::Path icon;
        juce::Rectangle<float> iconArea, labelArea;
        juce::WeakReference<dynamic_list> list;
    };

    /** One connection of an output: its target, a colour mark and a delete button. */
    class ConnectionEditor  : public juce::Component,
                              public juce::Button::Listener
    {
    public:
        ConnectionEditor (NodeBase* node, juce::ValueTree connection, int outputIndex, int numOutputs);

        void resized() override;
        void paint (juce::Graphics& g) override;
        void buttonClicked (juce::Button* b) override;

        juce::Button& getDeleteButton() noexcept        { return *deleteButton; }
        juce::Button& getLocalButton() noexcept         { return *localButton; }

    private:
        Factory factory;
        juce::WeakReference<NodeBase> node;
        juce::ValueTree connection;
        const int outputIndex, numOutputs;
        std::unique_ptr<juce::Button> deleteButton, localButton;
    };

    /** The rows of one output's connections, rebuilt when connections come or go. */
    class OutputEditor  : public juce::Component,
                          private juce::ValueTree::Listener,
                          private juce::AsyncUpdater
    {
    public:
        OutputEditor (NodeBase* node, juce::ValueTree output, int outputIndex, int numOutputs);
        ~OutputEditor() override;

        void rebuild();
        int getNumRows() const noexcept                 { return rows.size(); }
        ConnectionEditor* getRow (int i) const          { return rows[i]; }

    private:
        void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree&) override       { if (p == connections) triggerAsyncUpdate(); }
        void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree&, int) override { if (p == connections) triggerAsyncUpdate(); }
        void handleAsyncUpdate() override               { rebuild(); }

        juce::WeakReference<NodeBase> node;
        juce::ValueTree output, connections;
        const int outputIndex, numOutputs;
        juce::OwnedArray<ConnectionEditor> rows;
    };

    /** All outputs that have connections, side by side. */
    class MultiConnectionEditor  : public juce::Component
    {
    public:
        explicit MultiConnectionEditor (dynamic_list* list);

        /** One output's connections in a scrollable view. */
        class WrappedOutputEditor  : public juce::Component
        {
        public:
            WrappedOutputEditor (NodeBase* node, juce::ValueTree output);

            void resized() override                     { viewport.setBounds (getLocalBounds()); }

            OutputEditor* getOutputEditor() const       { return dynamic_cast<OutputEditor*> (viewport.getViewedComponent()); }

            bool hasConnections = false;
            int outputIndex = 0;

        private:
            juce::Viewport viewport;
        };

        void resized() override;

        int getNumEditors() const noexcept              { return editors.size(); }

    private:
        juce::OwnedArray<WrappedOutputEditor> editors;
    };

    void timerCallback() override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    /** Puts the popup into the enclosing zoomable viewport as its modal window, over the
        source's bounds; without a viewport the popup is dropped.
    */
    static void showModalPopup (juce::Component* source, juce::Component* popup);

    int getNumDragComponents() const noexcept           { return dragComponents.size(); }
    DragComponent* getDragComponent (int i) const       { return dragComponents[i]; }
    juce::Button& getButton (const juce::String& name);

    juce::Array<std::function<juce::String (int)>> outputTextFunctions;

private:
    void setNumOutputs (int newCount);

    Factory factory;
    orvo::OrvoShapeButton addButton, deleteButton, editButton;
    juce::OwnedArray<DragComponent> dragComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (dynamic_list_editor)
};

} // namespace lattix::parameter::ui
