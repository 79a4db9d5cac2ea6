#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "lattix/core/SerialNode.h"
#include "lattix/core/containers/CloneManager.h"

#include <vector>

namespace lattix
{

/** "container.clone": an array of structurally equal child containers, the clones. The first
    "NumClones" run one after another ("Serial"), each on silence with the results added to
    the input ("Parallel"), or each on its own copy of the input with the results summed
    ("Copy").

    Edits of one clone (properties, connections) are copied into the others; a structural
    difference is reported as error 23. The work and copy buffers are made for every mode
    when the container is prepared, so that a mode change from host automation never
    allocates.
*/
class CloneNode  : public SerialNode,
                   public wrap::clone_manager,
                   private juce::ValueTree::Listener
{
public:
    enum SplitMode { Serial = 0, Parallel = 1, Copy = 2 };

    CloneNode (DspNetwork* n, const juce::ValueTree& d);
    ~CloneNode() override;

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("clone"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "An array of equal nodes with dynamic resizing"; }
    juce::Colour getContainerColour() const override    { return juce::Colour (0xff949494); }
    bool hasFixedParameters() const override            { return true; }

    /** "NumClones" (1 to 16) and "SplitSignal" ("Serial", "Parallel", "Copy"). */
    parameter::ParameterInfo::List createFixedParameterList() override;

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples&) override          {}
    void handleOrvoEvent (orvo::OrvoEvent& e) override;
    void reset() override;

    /** "NumClones": clones below the value run, the others are bypassed. Audio-thread safe. */
    void setNumClones (double v);

    /** "SplitSignal": 0 serial, 1 parallel, 2 copy. Audio-thread safe. */
    void setSplitSignal (double v);

    int getSplitMode() const noexcept                   { return splitMode.load(); }
    int getTotalNumClones() const                           { return getNodeList().size(); }

    /** Whether the editor shows the clone at an index ("ShowClones", "DisplayedClones"). */
    bool isShowingClone (int index) const;

    /** The index of the clone that holds a node, -1 when it is in no clone container. */
    static int getCloneIndex (const NodeBase* n);

    /** The path of child indexes from "Nodes" to a tree below it (clone index first); empty
        when the tree is not below this container's "Nodes".
    */
    juce::Array<int> getIndexPath (const juce::ValueTree& t) const;

    /** The tree at a path inside the clone of the given index (invalid when missing). */
    juce::ValueTree followPath (const juce::Array<int>& path, int cloneIndex) const;

    /** The trees at the same path as the source in every other clone. */
    juce::Array<juce::ValueTree> getEquivalentTrees (const juce::ValueTree& source) const;

private:
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    bool isReplayingEdits() const;
    void onCloneListChanged();
    void checkStructure (bool nodeWasAdded);
    void copyConnection (const juce::ValueTree& parent, const juce::ValueTree& added);
    void updateDisplayedClones();
    void rebuildBuffers();
    int getNumRunningClones() const noexcept;

    orvo::SpinReadWriteLock cloneLock;
    std::atomic<int> splitMode { Copy };
    PrepareSpecs storedSpecs;
    std::vector<float> workBuffer, copyBuffer;

    juce::BigInteger displayedClones;
    juce::ValueTree nodesTree;
    orvo::valuetree::ChildListener cloneListListener;
    orvo::valuetree::PropertyListener displayedClonesListener;

    juce::Array<juce::Identifier> syncingProperties;
    bool syncingConnections = false;
};

} // namespace lattix
