/*
 * Switches between children through one atomic index: the parameter callback writes it and the
 * processing methods read it without a lock, so a new choice takes effect at their next call. A
 * listener on the child list works on the parameter instead, fitting its range to the number of
 * children.
 */
#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "lattix/core/containers/ParallelNode.h"

namespace lattix
{

/** "container.branch": only the child chosen by the "Index" parameter runs. */
class BranchNode  : public ParallelNode
{
public:
    BranchNode (DspNetwork* n, const juce::ValueTree& d);
    ~BranchNode() override;

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("branch"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "Processes a single child based on the branch index"; }
    bool hasFixedParameters() const override            { return true; }
    parameter::ParameterInfo::List createFixedParameterList() override;

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override;

    /** The "Index" setter: any thread; rounded, not clamped. */
    void setIndex (double v) noexcept                   { currentIndex.store (juce::roundToInt (v)); }
    int getCurrentIndex() const noexcept                { return currentIndex.load(); }

private:
    // Null when the index matches no child or the reference there is empty; callers have to check.
    NodeBase* getCurrentChild() const noexcept;
    void updateIndexRange();

    // Holds the rounded parameter value, so 2.6 selects position 3, whether or not a child is
    // there.
    std::atomic<int> currentIndex { 0 };
    orvo::valuetree::ChildListener branchListener;
};

} // namespace lattix
