#pragma once

#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/PageTabComponent.h"
#include "lattix/editor/ParameterGroupInfo.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

/** The strip below a container's header with the container's own parameters: a tool column at
    the left and one slider per parameter (boxed by sub-group), or a page view once the
    parameters fall into two pages or more.
*/
class ContainerComponent::ParameterComponent  : public juce::Component,
                                                private juce::ValueTree::Listener,
                                                private juce::AsyncUpdater
{
public:
    explicit ParameterComponent (ContainerComponent& owner);
    ~ParameterComponent() override;

    /** Recreates the sliders or the page view from the current grouping. */
    void rebuild();

    /** The slider for a parameter, kept in `sliders`; the page view's slider factory. */
    juce::Component* createSliderFor (int parameterIndex);

    juce::Component* getToolbar() const noexcept                   { return toolbar.get(); }
    orvo::PageTabComponent* getPageTabs() const noexcept           { return pageTabs.get(); }
    int getNumSliders() const noexcept                             { return sliders.size(); }
    juce::Component* getSlider (int index) const                   { return sliders[index]; }
    const std::vector<orvo::PageTabComponent::Group>& getGroups() const noexcept  { return groups; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    /** The page view of a container: its page index lives in the container's tree. */
    class ContainerPageTabComponent  : public orvo::PageTabComponent
    {
    public:
        ContainerPageTabComponent (ParameterComponent& owner, juce::UndoManager* um);
        juce::ValueTree getValueTree() const override   { return nodeTree; }

    private:
        juce::Component::SafePointer<ParameterComponent> owner;
        juce::ValueTree nodeTree;
    };

    NodeBase* getNode() const;
    bool hasFixedParameters() const;
    int getPageIndex() const;
    bool showsPages() const;
    bool showsGroupTitles() const;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parentTree, int, int) override;
    void childListChanged (const juce::ValueTree& child);
    void handleAsyncUpdate() override;

    ParameterGroupInfo groupData;
    std::unique_ptr<ContainerPageTabComponent> pageTabs;
    std::vector<orvo::PageTabComponent::Group> groups;
    ContainerComponent& parent;
    juce::ValueTree parametersTree;
    std::unique_ptr<juce::Component> toolbar;
    juce::OwnedArray<juce::Component> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterComponent)
};

/** The tool column of a macro container: add a parameter, edit the macro connections, and
    start grouping the parameters into pages.
*/
class ContainerComponent::MacroToolbar  : public juce::Component,
                                          public juce::Button::Listener
{
public:
    struct Factory  : public orvo::PathFactory
    {
        juce::String getId() const override            { return "ParameterEditIcons"; }

        /** "add", "drag" and "tabs", looked up by the name's sanitised file-name form. */
        juce::Path createPath (const juce::String& name) override;
    };

    explicit MacroToolbar (NodeBase* containerNode);

    /** Hides "add" and "drag" (containers whose parameters are fixed). */
    void setLocked (bool shouldBeLocked);

    void buttonClicked (juce::Button* b) override;
    void resized() override;

    bool locked = false;
    Factory factory;
    orvo::OrvoShapeButton dragButton { "drag", this, factory };
    orvo::OrvoShapeButton addButton { "add", this, factory };
    orvo::OrvoShapeButton tabsButton { "tabs", this, factory };

private:
    juce::WeakReference<NodeBase> node;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroToolbar)
};

/** The tool column a container shows left of its parameters: a macro toolbar for most, an
    empty column for oversampling containers.
*/
std::unique_ptr<juce::Component> createParameterToolbar (NodeBase* containerNode);

/** Makes createParameterToolbar the factory that the containers' createToolbarComponent asks. */
void installParameterToolbarFactory();

} // namespace lattix
