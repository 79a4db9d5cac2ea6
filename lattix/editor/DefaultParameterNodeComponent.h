#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "lattix/editor/NodeComponent.h"
#include "lattix/editor/PageTabComponent.h"
#include "lattix/editor/ParameterGroupInfo.h"
#include "lattix/editor/ParameterSlider.h"
#include "lattix/editor/TreeReadRetry.h"

namespace lattix
{

/** A node component whose body shows one knob per parameter of its node: all of them in a grid
    of 100 x 76 pixel cells below the header, or, when the parameters are grouped and the node's
    "CurrentPageIndex" is 0 or more, one page at a time behind tabs. An optional extra editor
    sits above the knobs.
*/
class DefaultParameterNodeComponent  : public NodeComponent
{
public:
    static constexpr int cellWidth = 100;
    static constexpr int cellHeight = 76;

    /** The page view of an ordinary node, bound to the node's tree. */
    class NodePageTabComponent  : public orvo::PageTabComponent
    {
    public:
        NodePageTabComponent (NodeBase* n, juce::UndoManager* um);

        juce::ValueTree getValueTree() const override   { return nodeTree; }
        void onExpand() override;

        /** A tab's height: 116 for each titled group, 86 for each untitled one. */
        static int getNodeTabHeight (const std::vector<Group>& groups);

        /** Each group below its title strip (when shown), in the slider grid. */
        static void layoutNodeTab (juce::Rectangle<int> area, std::vector<Group>& groups, bool showTitles);

    private:
        juce::ValueTree nodeTree;
    };

    explicit DefaultParameterNodeComponent (NodeBase* n);
    ~DefaultParameterNodeComponent() override;

    /** Columns of the knob grid for a parameter count (as the canvas sizes the node). */
    static int getNumColumns (int numParameters) noexcept;

    /** The node's size for its parameter count: 276 x 44 without parameters, 320 x 186 for
        six, 420 x 186 for seven, else a grid of the columns above plus a margin.
    */
    static juce::Rectangle<int> getDefaultBounds (int numParameters, juce::Point<int> topLeft) noexcept;

    /** Places the components in centred rows of 100 x 76 cells taken from the area's top (the
        area shrinks); every second row of an uneven grid is shifted by half a cell.
    */
    static void layoutSliderGrid (juce::Rectangle<int>& area, const juce::Array<juce::Component*>& components);

    /** Recreates the knobs (or the page view) from the node's parameters. */
    void rebuildParameters();

    /** Shows a node editor above the knobs (replacing the previous one). */
    void setExtraComponent (juce::Component* newExtraComponent);

    /** Creates a knob for the parameter, keeps it with the others and returns it. */
    ParameterSlider* createSliderFor (int parameterIndex);

    int getNumSliders() const noexcept                  { return sliders.size(); }
    ParameterSlider* getSlider (int index) const        { return sliders[index]; }
    NodePageTabComponent* getPageTabs() const noexcept  { return pageTabs.get(); }
    juce::Component* getExtraComponent() const noexcept { return extraComponent.get(); }
    juce::Button& getTabsButton() noexcept              { return tabsButton; }

    void resized() override;

    /** An extra editor that resizes itself (a new data editor, more outputs) gets that height. */
    void childBoundsChanged (juce::Component* child) override;

    /** A wrapped node sizes its box from the editor it shows: tells the node the editor's
        own size (nothing without an editor).
    */
    void reportExtraComponentSize();

private:
    /** Rebuilds the knobs when the node's parameter list differs from the shown one. */
    void rebuildIfParametersChanged();

    std::unique_ptr<NodePageTabComponent> pageTabs;
    ParameterGroupInfo groupData;
    std::unique_ptr<juce::Component> extraComponent;
    int extraComponentHeight = 0;   // as the editor sized itself: the box may still be empty then
    int extraComponentWidth = 0;
    bool layingOut = false;
    juce::OwnedArray<ParameterSlider> sliders;
    orvo::valuetree::ChildListener parametersListener;
    TreeReadRetry parametersRetry;
    juce::Array<juce::ValueTree> shownParameters;
    juce::ShapeButton tabsButton { "tabs", juce::Colours::white.withAlpha (0.3f), juce::Colours::white.withAlpha (0.6f), juce::Colours::white };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultParameterNodeComponent)
};

} // namespace lattix
