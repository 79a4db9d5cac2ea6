#pragma once

#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/DspNetworkPathFactory.h"
#include "script_editor/WrapperWithMenuBarBase.h"

namespace lattix
{

/** An icon button of the graph window's bar: a click runs onClick on the graph unless
    isEnabledFunction says no; isOnFunction makes it a lit toggle. Repaints when the network's
    selection changes.
*/
class DspNetworkGraph::ActionButton  : public orvo::WrapperWithMenuBarBase::ActionButtonBase<DspNetworkGraph, DspNetworkPathFactory>,
                                       private DspNetwork::SelectionListener
{
public:
    using Function = std::function<bool (DspNetworkGraph&)>;

    ActionButton (DspNetworkGraph* graphToUse, const juce::String& name);
    ~ActionButton() override;

    bool stateChanged() override;

    bool isOn() const;
    bool isActionEnabled() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    Function onClick;
    Function isOnFunction;
    Function isEnabledFunction;

    bool lastOn = false;
    bool lastEnabled = true;

private:
    // what a button offers often depends on the selection (delete, fold, wrap, ...)
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>&) override    { repaint(); }

    juce::ReferenceCountedObjectPtr<DspNetwork> network;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};

/** The window around a graph: a bar of action buttons and the bookmark box above the zoomable
    viewport that owns the graph.
*/
class DspNetworkGraph::WrapperWithMenuBar  : public orvo::WrapperWithMenuBarBase
{
public:
    /** Takes ownership of the graph. */
    explicit WrapperWithMenuBar (DspNetworkGraph* graphToOwn);
    ~WrapperWithMenuBar() override;

    void buildMenuBar() override;
    bool hasContent() const override                    { return network != nullptr; }
    int createBookmark() override;
    void applyBookmark (const juce::StringArray& ids) override;
    /** The network's "Bookmarks"; an empty list of its own while the network has none. */
    juce::ValueTree getBookmarkTree() override;
    void createButton (const juce::String& name) override;

    DspNetworkGraph* getGraph() const                   { return graph.get(); }
    ActionButton* getButton (const juce::String& name) const;

    /** The button ids of the bar, left to right; empty ids stand for the bookmark box and
        spacers are marked "|".
    */
    static const juce::StringArray& getBarLayout();

private:
    juce::WeakReference<DspNetworkGraph> graph;
    juce::ReferenceCountedObjectPtr<DspNetwork> network;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrapperWithMenuBar)
};

} // namespace lattix
