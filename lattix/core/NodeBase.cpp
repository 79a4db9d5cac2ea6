/*
 * Gives a node of the network its common behaviour: it ties the node's value tree to a running
 * object with a bypass flag, a sorted parameter list, meters and timing. Scripts come in through
 * static wrappers that take the network's tree lock and forward to the methods here. Edits go into
 * the tree, and a listener brings a stored bypass change back to the running flag. The parameter
 * list has its own guard, the holder's connection lock, because the audio thread reads it. Bypass
 * connections, moves between containers and parameter creation are all worked out on the trees.
 */
#include "lattix/core/NodeBase.h"

#include "engine/foundation/valuetree/TreeFunctions.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/HelpManager.h"
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/NodeTreeSearch.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/SerialNode.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/containers/ContainerLayout.h"

#include <cmath>
#include <optional>
#include <vector>

namespace lattix
{

namespace
{
// The functions that the NodeBase constructor registers for scripts. They are static and get the
// object as its ApiClass base, so each one first casts back to the node and then forwards.
struct NodeWrappers
{
    // The cast is unchecked. It holds because these functions are registered by the NodeBase
    // constructor alone, so the object handed in is a node.
    static NodeBase* n (orvo::ApiClass* c) { return static_cast<NodeBase*> (c); }

    /** A script edits the network's trees on its own thread while editors join and leave their
        listener lists: the edit holds the write side of the tree lock, as setNodeProperty does.
    */
    struct ScopedTreeEdit
    {
        explicit ScopedTreeEdit (orvo::ApiClass* c) : lock (n (c)->getTreeLock()), guard (lock.get()) {}

        // The member order matters: `lock` is set before `guard` takes it, and is destroyed after
        // `guard` has let go. The shared pointer thus keeps the lock alive for the whole edit,
        // even if the network goes away in between.
        std::shared_ptr<orvo::SpinReadWriteLock> lock;
        orvo::SpinReadWriteLock::ScopedOptionalWriteLock guard;
    };

    /** The getters read the same trees while the network editor stores into them on the
        message thread under the write side: they hold the read side.
    */
    struct ScopedTreeRead
    {
        explicit ScopedTreeRead (orvo::ApiClass* c)
            : lock (n (c)->getRootNetwork() != nullptr ? n (c)->getRootNetwork()->getTreeLockForScriptRead() : nullptr),
              guard (lock.get())
        {}

        // As in ScopedTreeEdit, the pointer must stand before the guard, so that the lock outlives
        // its release. A node without a network has no lock, and the guard is then given a null
        // pointer.
        std::shared_ptr<orvo::SpinReadWriteLock> lock;
        orvo::SpinReadWriteLock::ScopedOptionalReadLock guard;
    };

    static juce::var reset (orvo::ApiClass* c)                          { n (c)->reset(); return {}; }
    // No ScopedTreeEdit here, unlike the other storing wrappers: setNodeProperty() takes the write
    // side itself.
    static juce::var set (orvo::ApiClass* c, juce::var id, juce::var v) { n (c)->setNodeProperty (id.toString(), v); return {}; }
    static juce::var get (orvo::ApiClass* c, juce::var id)              { n (c)->checkValid(); const ScopedTreeRead r (c); return n (c)->getNodePropertyValue (id.toString()); }
    static juce::var setBypassed (orvo::ApiClass* c, juce::var v)       { const ScopedTreeEdit e (c); n (c)->setBypassed ((bool) v); return {}; }
    // Reads the atomic flag and not the tree, so it needs no tree lock.
    static juce::var isBypassed (orvo::ApiClass* c)                     { n (c)->checkValid(); return n (c)->isBypassed(); }
    static juce::var setParent (orvo::ApiClass* c, juce::var p, juce::var i) { const ScopedTreeEdit e (c); n (c)->setParent (p, (int) i); return {}; }
    // Takes the write side even when the parameter exists already, because whether a tree must be
    // added is known only after the lookup inside.
    static juce::var getOrCreateParameter (orvo::ApiClass* c, juce::var d)   { const ScopedTreeEdit e (c); return n (c)->getOrCreateParameter (d); }

    static juce::var getParameter (orvo::ApiClass* c, juce::var d)
    {
        const ScopedTreeRead r (c);

        if (auto* p = n (c)->getParameter (d))
            return juce::var (p);

        return {};
    }

    /** connectTo (var parameterTarget, var sourceInfo)
        Connects this node to the given parameter target. sourceInfo is either the parameter name (String) or output slot (integer).
    */
    static juce::var connectTo (orvo::ApiClass* c, juce::var target, juce::var source)
    {
        // A target that is no Parameter object, such as a plain name or an undefined variable,
        // makes no connection, and the script gets an empty value back.
        if (auto* p = dynamic_cast<Parameter*> (target.getObject()))
        {
            const ScopedTreeEdit e (c);
            return n (c)->addModulationConnection (source, p);
        }

        return {};
    }

    /** connectToBypass (var sourceInfo)
        Connects the bypass button of this node to the given source (in the form "NodeId.ParameterId").
    */
    static juce::var connectToBypass (orvo::ApiClass* c, juce::var source) { const ScopedTreeEdit e (c); n (c)->connectToBypass (source); return juce::var::undefined(); }

    // Points one complex data slot of this node to another index, as an undoable step. The group's
    // name is the type with an "s" added: type "Table" and slot 0 address the first child of
    // "Tables" inside ComplexData. An unknown type or a slot outside the group gives an invalid
    // tree, which is answered with false and stores nothing.
    static juce::var setComplexDataIndex (orvo::ApiClass* c, juce::var type, juce::var slot, juce::var index)
    {
        const ScopedTreeEdit e (c);
        auto cd = n (c)->getValueTree().getChildWithName (PropertyIds::ComplexData);
        auto group = cd.getChildWithName (juce::Identifier (type.toString() + "s"));
        // Script numbers may be NaN or far past an int: a plain conversion is undefined.
        auto entry = group.getChild (PropertyHelpers::toIntClamped (slot, -1));

        if (! entry.isValid())
            return false;

        entry.setProperty (PropertyIds::Index, PropertyHelpers::toIntClamped (index, -1), n (c)->getUndoManager());
        return true;
    }

    static juce::var getNumParameters (orvo::ApiClass* c)               { return n (c)->getNumParameters(); }

    // Lists the nodes inside a container, either its direct children or, with `recursive`, those
    // of the nested containers too. A node that is no container gives an empty array, so a script
    // can loop over the result without a test. Entries whose node is gone are left out.
    static juce::var getChildNodes (orvo::ApiClass* c, juce::var recursive)
    {
        juce::Array<juce::var> list;

        if (auto* nc = dynamic_cast<NodeContainer*> (n (c)))
        {
            if ((bool) recursive)
            {
                for (auto& w : nc->getChildNodesRecursive())
                    if (auto* child = w.get())
                        list.add (juce::var (child));
            }
            else
            {
                for (auto& w : nc->getNodeList())
                    if (auto* child = w.get())
                        list.add (juce::var (child));
            }
        }

        return list;
    }
};

/** The body of the engine's base registration: a node with a runtime-target side is offered
    every source of the controller.
*/
void offerControllerSources (orvo::MainController& mc, OpaqueNode& node, bool add)
{
    if (! node.hasRuntimeTargetHook())
        return;

    // Lets the controller talk to an OpaqueNode through the hook interface it expects, by passing
    // each connection on to the node. It holds a plain reference, so the node must outlive it.
    struct NodeHook  : public orvo::runtime_target::hook
    {
        explicit NodeHook (OpaqueNode& n) : target (n) {}

        void connectToRuntimeTarget (bool shouldAdd, const orvo::runtime_target::connection& c) override
        {
            target.connectToRuntimeTarget (shouldAdd, c);
        }

        OpaqueNode& target;
    };

    // The hook lives on the stack and is gone when this function returns. The controller may
    // therefore use it only during the call below and must not keep its address.
    NodeHook hook (node);
    mc.connectToRuntimeTargets (hook, add);
}

// The variable exists for its initialiser: setting it up with the other static objects installs
// offerControllerSources() in the Processor class, without a call from elsewhere.
[[maybe_unused]] const bool controllerSourcesInstalled = []
{
    orvo::Processor::setNodeTargetRegistration (offerControllerSources);
    return true;
}();

} // namespace

//==============================================================================
NodeBase::Holder::~Holder()
{
    // The root reference and the node list go first, while weak references to the holder still
    // resolve, so a node destroyed here can still find its holder. Only then are those references
    // cleared.
    root = nullptr;
    nodes.clear();
    masterReference.clear();
}

//==============================================================================
NodeBase::DynamicBypassParameter::DynamicBypassParameter (NodeBase* n, ParameterRange)
    : node (n)
{
    // Keeps the node's source text from before this parameter took over the bypass, so that the
    // destructor can put it back.
    if (n != nullptr)
        savedBypassSource = n->bypassSourceText;
}

// Restores the source text saved on construction. The node is held weakly and may be gone before
// the parameter, in which case there is nothing to restore.
NodeBase::DynamicBypassParameter::~DynamicBypassParameter()
{
    if (auto* n = node.get())
        n->bypassSourceText = savedBypassSource;
}

bool NodeBase::DynamicBypassParameter::appliesOnCallingThread (int) const noexcept
{
    auto* n = node.get();
    return n != nullptr && n->bypassChangeReprepares();
}

// Turns a modulation value into a bypass state: the node runs while the value lies inside
// `enabledRange`, both ends included. With a range of 0.5 to 1, the value 0.5 enables the node and
// 0.49 bypasses it. The test is written as a negated "inside", so a NaN, for which both
// comparisons fail, bypasses the node.
void NodeBase::DynamicBypassParameter::call (double v) noexcept
{
    lastValue = v;
    bypassed = ! (v >= enabledRange.getStart() && v <= enabledRange.getEnd());

    if (auto* n = node.get())
        n->setBypassed (bypassed);
}

//==============================================================================
NodeBase::NodeBase (DspNetwork* rootNetwork, const juce::ValueTree& d, int numConstantSlots)
    : ConstScriptingObject (rootNetwork != nullptr ? rootNetwork->getScriptProcessor() : nullptr, numConstantSlots),
      data (d),
      network (rootNetwork),
      creationHolder (rootNetwork != nullptr ? rootNetwork->getCurrentNodeHolder() : nullptr),
      id (d[PropertyIds::ID].toString())
{
    helpManager = std::make_unique<HelpManager> (*this, data);

    // a stored node is no object once read back; later nodes find the kind taken already
    static const bool kindEntered = juce::ObjectWithJSONConverter::registerKindReader (converterKind, [] (juce::InputStream&) { return juce::var(); });
    juce::ignoreUnused (kindEntered);

    // A new node's defaults are no undo steps: the undo of its creation would take them out
    // and the redo put them back behind the others, so the tree would not come back as it was.
    if (! data.hasProperty (PropertyIds::Bypassed))
        data.setProperty (PropertyIds::Bypassed, false, nullptr);

    if (! data.hasProperty (PropertyIds::Name))
        data.setProperty (PropertyIds::Name, data[PropertyIds::ID], nullptr);

    if (! data.hasProperty (PropertyIds::NodeColour))
        data.setProperty (PropertyIds::NodeColour, 0, nullptr);

    if (! data.hasProperty (PropertyIds::Comment))
        data.setProperty (PropertyIds::Comment, "", nullptr);

    // A change of the stored property, including one made by undo or redo, reaches the flag on the
    // changing thread before the store returns. This cannot loop, since NodeBase::setBypassed()
    // does not write to the tree.
    bypassListener.setCallback (data, { PropertyIds::Bypassed }, orvo::valuetree::AsyncMode::Synchronously,
                                [this] (const juce::Identifier&, const juce::var& v) { setBypassed ((bool) v); });

    // The digit in the addFunction names is the number of arguments a script passes. The object
    // pointer that each wrapper takes first is not counted, so a wrapper and its registration must
    // be changed together.
    addFunction0 ("reset", NodeWrappers::reset);
    addFunction2 ("set", NodeWrappers::set);
    addFunction1 ("get", NodeWrappers::get);
    addFunction1 ("setBypassed", NodeWrappers::setBypassed);
    addFunction0 ("isBypassed", NodeWrappers::isBypassed);
    addFunction2 ("setParent", NodeWrappers::setParent);
    addFunction1 ("getOrCreateParameter", NodeWrappers::getOrCreateParameter);
    addFunction1 ("getParameter", NodeWrappers::getParameter);
    // connectTo (var parameterTarget, var sourceInfo): Connects this node to the given parameter
    // target. sourceInfo is either the parameter name (String) or output slot (integer).
    addFunction2 ("connectTo", NodeWrappers::connectTo);
    // connectToBypass (var sourceInfo): Connects the bypass button of this node to the given
    // source (in the form "NodeId.ParameterId").
    addFunction1 ("connectToBypass", NodeWrappers::connectToBypass);
    addFunction3 ("setComplexDataIndex", NodeWrappers::setComplexDataIndex);
    addFunction0 ("getNumParameters", NodeWrappers::getNumParameters);
    addFunction1 ("getChildNodes", NodeWrappers::getChildNodes);

    // Each node property becomes a script constant whose name and value are both the property's
    // ID. A script can then pass the constant to `set` or `get` in place of a quoted text.
    for (auto p : getPropertyTree())
        addConstant (p[PropertyIds::ID].toString(), p[PropertyIds::ID]);
}

// The listener goes first because its callback holds a plain `this`, and a tree change during the
// teardown would otherwise call into a half-destroyed node. The help manager refers to the node as
// well and follows. Weak references to the node are cleared last.
NodeBase::~NodeBase()
{
    bypassListener.reset();
    helpManager.reset();

    // a script may keep a parameter; the rendering thread must not reach this node through it
    leaveValueHandOver();

    parameters.clear();
    masterReference.clear();
}

// Takes all parameters of this node out of the hand-over in one go. It is the counterpart of the
// joinHandOver() call in addParameter(); the parameters stay in the list.
void NodeBase::leaveValueHandOver()
{
    for (auto* p : parameters)
        p->leaveHandOver();
}

//==============================================================================
void NodeBase::updateSignalPeaks (int side, const float* values, int numValues) noexcept
{
    // Side 0 is the input and side 1 the output, as processMeasured() uses them.
    if (! juce::isPositiveAndBelow (side, 2) || values == nullptr)
        return;

    numValues = juce::jmin (numValues, (int) BlockData::maxChannels);

    // Each new peak is averaged with the shown one, which smooths the meter: from 0, a steady peak
    // of 0.8 shows as 0.4, 0.6, 0.7 and so on. The load and store are separate relaxed steps,
    // which is enough for one writer per side and a display that reads.
    for (int c = 0; c < numValues; ++c)
        peakMeter[side][c].store (0.5f * peakMeter[side][c].load (std::memory_order_relaxed) + 0.5f * values[c],
                                  std::memory_order_relaxed);
}

// Finds the largest absolute sample of each channel and hands it to updateSignalPeaks(). Samples
// between -0.9 and 0.4 give a peak of 0.9. A null channel or an empty block counts as 0, so the
// meter falls by half instead of standing still.
void NodeBase::measureSignalPeaks (int side, const BlockData& d) noexcept
{
    float peaks[BlockData::maxChannels] = {};
    const auto numChannels = juce::jmin (d.numChannels, (int) BlockData::maxChannels);

    for (int c = 0; c < numChannels; ++c)
    {
        if (d.channels[c] != nullptr && d.numSamples > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (d.channels[c], d.numSamples);
            peaks[c] = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        }
    }

    updateSignalPeaks (side, peaks, numChannels);
}

bool NodeBase::shouldMeasureSignal() const noexcept
{
    auto* n = getRootNetwork();
    return n != nullptr && n->isSignalDisplayEnabled();
}

// Reads both switches once per block. processMeasured() gets them as a value, so a switch turned
// while the block runs cannot make it measure the input without the output.
NodeBase::Measuring NodeBase::getMeasuring() const noexcept
{
    if (auto* n = getRootNetwork())
        return { n->isSignalDisplayEnabled(), n->isCpuProfilingEnabled() };

    return {};
}

// Runs process() with the wanted measurements around it. The input is measured before the call
// because processing works in place and overwrites it. The clock runs only around process()
// itself, so the time for finding the peaks is not charged to the node.
void NodeBase::processMeasured (BlockData& d, Measuring m)
{
    if (m.signal)
        measureSignalPeaks (0, d);

    if (m.time)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        process (d);
        setProcessingTime ({ lastSpecs.sampleRate, d.numSamples, juce::Time::getMillisecondCounterHiRes() - start });
    }
    else
    {
        process (d);
    }

    if (m.signal)
        measureSignalPeaks (1, d);
}

NodeBase::ProcessingTime NodeBase::getProcessingTime() const noexcept
{
    return { profiledSampleRate.load (std::memory_order_relaxed), profiledBlockSize.load (std::memory_order_relaxed),
             lastProcessingTime.load (std::memory_order_relaxed) };
}

// Stores the values for getProcessingTime() without a lock, so that the processing thread never
// waits for a display. Each value is whole by itself, but the three are not one snapshot: a reader
// may pair the block size of one block with the time of the next.
void NodeBase::setProcessingTime (ProcessingTime t) noexcept
{
    profiledSampleRate.store (t.sampleRate, std::memory_order_relaxed);
    profiledBlockSize.store (t.blockSize, std::memory_order_relaxed);
    lastProcessingTime.store (t.milliseconds, std::memory_order_relaxed);
}

//==============================================================================
juce::Rectangle<int> NodeBase::getHelpExtent() const
{
    // Both sides must be at least one pixel after rounding. A help text of 300 by 0 counts as no
    // help, and the callers then leave the node's bounds as they are.
    const auto b = helpManager->getHelpBounds();
    const auto w = juce::roundToInt (b.getWidth());
    const auto h = juce::roundToInt (b.getHeight());
    return w > 0 && h > 0 ? juce::Rectangle<int> (w, h) : juce::Rectangle<int>();
}

bool NodeBase::isHelpBelow() const
{
    return helpManager->isBelowNode();
}

// Grows the bounds along the side where the help stands and takes the larger size across it. A
// node of 200 by 100 with a help of 300 by 50 becomes 300 by 150 with the help below, or 500 by
// 100 with the help beside it.
juce::Rectangle<int> NodeBase::addHelpArea (juce::Rectangle<int> r) const
{
    const auto extent = getHelpExtent();

    if (extent.isEmpty())
        return r;

    if (isHelpBelow())
        return r.withHeight (r.getHeight() + extent.getHeight()).withWidth (juce::jmax (r.getWidth(), extent.getWidth()));

    return r.withWidth (r.getWidth() + extent.getWidth()).withHeight (juce::jmax (r.getHeight(), extent.getHeight()));
}

// Works out the size a node takes up with its title, help and error text. The order counts:
// folding sets the height to 24 before the help is added, so a folded node keeps room for its
// help, and the minimum height of 150 for an error comes last, so that folding cannot cut the
// message off.
juce::Rectangle<int> NodeBase::getBoundsToDisplay (juce::Rectangle<int> r) const
{
    const auto titleWidth = juce::roundToInt (juce::Font (14.0f).getStringWidthFloat (getName())) + 96;
    r.setWidth (juce::jmax (r.getWidth(), 128, titleWidth));

    if ((bool) data.getProperty (PropertyIds::Folded, false))
        r.setHeight (24);

    r = addHelpArea (r);

    if (auto* network = getRootNetwork())
        if (network->getErrorHandler().getErrorMessageForNode (const_cast<NodeBase*> (this)).isNotEmpty())
            r.setHeight (juce::jmax (r.getHeight(), 150));

    return r;
}

// Takes the help off again, but only along the side where it stands. The width or height that
// addHelpArea() widened across it stays: 300 by 150 with a help of 300 by 50 below gives 300 by
// 100, even if the node was 200 wide before. The inner minimum stops the size at 0.
juce::Rectangle<int> NodeBase::getBoundsWithoutHelp (juce::Rectangle<int> r) const
{
    const auto extent = getHelpExtent();

    if (! extent.isEmpty())
    {
        if (isHelpBelow())
            r.setHeight (r.getHeight() - juce::jmin (r.getHeight(), extent.getHeight()));
        else
            r.setWidth (r.getWidth() - juce::jmin (r.getWidth(), extent.getWidth()));
    }

    if ((bool) data.getProperty (PropertyIds::Folded, false))
        r.setHeight (24);

    return r;
}

//==============================================================================
void NodeBase::prepare (PrepareSpecs specs)
{
    // Zero channels mean that the node has not been prepared yet, or that setNumChannels (0) has
    // put it back to that state. The bypass state is then applied again, before the new specs are
    // stored.
    if (lastSpecs.numChannels == 0)
    {
        checkValid();
        setBypassed (bypassed.load());
    }

    lastSpecs = specs;
    resendParameterValues();
}

// Offers the runtime targets of the script processor to the object, or withdraws them. The result
// is the processor that did it, which unregisterObjectFromRuntimeTargets() wants back later. A
// null pointer means that nothing was registered: the object has no hook, the holder is missing or
// has closed its targets, or the script processor is no Processor.
orvo::Processor* NodeBase::registerObjectWithRuntimeTargets (OpaqueNode& object, bool add)
{
    if (! object.hasRuntimeTargetHook())
        return nullptr;

    auto* network = getRootNetwork();
    auto* holder = network != nullptr ? network->getParentHolder() : nullptr;

    if (holder == nullptr || holder->areRuntimeTargetsClosed())
        return nullptr;

    auto* processor = dynamic_cast<orvo::Processor*> (network->getScriptProcessor());

    if (processor == nullptr)
        return nullptr;

    // The object's audio reads what the sources write into it, and the module keeps what it
    // offered: one writer at a time, while the audio stays out of the network.
    orvo::SpinReadWriteLock::ScopedWriteLock sl (holder->getConnectionLock());
    processor->registerRuntimeTargets (&object, add);
    return processor;
}

// Takes the processor as an argument instead of asking the network for it, since the network may
// be gone by now. The closed state of the holder is not asked either, so an object can still be
// withdrawn after new registrations have ended.
void NodeBase::unregisterObjectFromRuntimeTargets (OpaqueNode& object, orvo::Processor& processor)
{
    auto* network = getRootNetwork();

    if (auto* holder = network != nullptr ? network->getParentHolder() : nullptr)
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (holder->getConnectionLock());
        processor.registerRuntimeTargets (&object, false);
        return;
    }

    // without its network nothing processes the object any more
    processor.registerRuntimeTargets (&object, false);
}

// Sends each parameter its own current value again, so that the target gets it after a new
// preparation. Automated parameters are left out, because their value comes from a connection and
// the stored one would overwrite it. A parameter without a dynamic target has nobody to send to.
void NodeBase::resendParameterValues()
{
    for (auto* p : parameters)
    {
        if ((bool) p->getTreeData()[PropertyIds::Automated])
            continue;

        if (p->getDynamicParameter() == nullptr)
            continue;

        p->setValueAsync (p->getValue());
    }
}

void NodeBase::processMonoFrame (float& s)
{
    // The frame points straight at the caller's sample, so the result is written in place and
    // needs no copy back.
    FrameSamples f { 1, &s };
    processFrame (f);
}

void NodeBase::processStereoFrame (float& l, float& r)
{
    // The two samples may lie anywhere in memory, while a frame needs them side by side. They are
    // therefore copied into an array, processed there and copied back.
    float frame[2] = { l, r };
    FrameSamples f { 2, frame };
    processFrame (f);
    l = frame[0];
    r = frame[1];
}

juce::Rectangle<int> NodeBase::getPositionInCanvas (juce::Point<int> topLeft) const
{
    return { topLeft.x + 10, topLeft.y + 10, 108, 28 };
}

juce::Rectangle<int> NodeBase::getTemporaryData() const
{
    if (auto* c = dynamic_cast<const NodeContainer*> (this))
        return c->getTemporaryData();

    return {};
}

juce::String NodeBase::getName() const
{
    const auto name = getValueTree()[PropertyIds::Name].toString();
    return name.isNotEmpty() ? name : getValueTree()[PropertyIds::ID].toString();
}

// Reads the node's ID out of a connection description, which is either an object with "ID" or a
// text. The text is cut at its first dot: "env.Depth" gives "env", and a text without a dot is
// taken whole.
juce::String NodeBase::getNodeIdFromConnectionData (const juce::var& description)
{
    if (description.isObject())
        return description["ID"].toString();

    return description.toString().upToFirstOccurrenceOf (".", false, false);
}

// The other half of getNodeIdFromConnectionData(): "env.Depth" gives "Depth", and "env.a.b" gives
// "a.b". A text without a dot gives an empty ID here.
juce::String NodeBase::getParameterIdFromConnectionData (const juce::var& description)
{
    if (description.isObject())
        return description["ParameterId"].toString();

    return description.toString().fromFirstOccurrenceOf (".", false, false);
}

// Finds the modulation node that a description names. An object counts only if its "Automated"
// entry is true. Other descriptions, an unknown ID or a node of another kind give a null pointer,
// so callers can use this as a test.
ModulationSourceNode* NodeBase::findModulationSource (const NodeBase& node, const juce::var& description)
{
    auto* network = node.getRootNetwork();

    if (network == nullptr)
        return nullptr;

    const auto named = description.isString() || (description.isObject() && (bool) description["Automated"]);

    if (! named)
        return nullptr;

    const auto nodeId = getNodeIdFromConnectionData (description);
    return nodeId.isNotEmpty() ? dynamic_cast<ModulationSourceNode*> (network->findNodeById (nodeId)) : nullptr;
}

// Finds the tree that owns the connections of a dragged source: a switch target or a container's
// parameter. For a switch target the "ParameterId" entry is a position, so "2" means the third
// child. A source that is no container gives an invalid tree, which lets connectToBypass() go on
// and try it as a modulation source.
juce::ValueTree NodeBase::getDragSourceTree (const NodeBase* node, const juce::var& dragDescription)
{
    if (! dragDescription.isString() && ! dragDescription.isObject())
        return {};

    const auto nodeId = getNodeIdFromConnectionData (dragDescription);
    const auto parameterId = getParameterIdFromConnectionData (dragDescription);
    const auto isSwitchTarget = dragDescription.isObject() && (bool) dragDescription["SwitchTarget"];

    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    auto* source = network != nullptr && nodeId.isNotEmpty() ? network->findNodeById (nodeId) : nullptr;

    if (source == nullptr)
        return {};

    if (isSwitchTarget)
        return source->getValueTree().getChildWithName (PropertyIds::SwitchTargets).getChild (parameterId.getIntValue());

    if (dynamic_cast<NodeContainer*> (source) != nullptr)
        return source->getValueTree().getChildWithName (PropertyIds::Parameters).getChildWithProperty (PropertyIds::ID, parameterId);

    return {};
}

juce::var NodeBase::addModulationConnection (const juce::var&, Parameter*)
{
    return {};
}

// Connects the bypass to a source, or disconnects it if the source cannot be resolved. Container
// parameters and switch targets are tried first, then modulation nodes. If neither fits, the
// current source is looked up and this node's "Bypassed" entry is removed from its list.
void NodeBase::connectToBypass (const juce::var& sourceInfo)
{
    auto* um = getUndoManager();

    auto makeConnection = [this]
    {
        juce::ValueTree c (PropertyIds::Connection);
        c.setProperty (PropertyIds::NodeId, getId(), nullptr);
        c.setProperty (PropertyIds::ParameterId, "Bypassed", nullptr);
        return c;
    };

    if (auto sourceTree = getDragSourceTree (this, sourceInfo); sourceTree.isValid())
    {
        sourceTree.getOrCreateChildWithName (PropertyIds::Connections, um).addChild (makeConnection(), -1, um);
        return;
    }

    if (auto* mod = findModulationSource (*this, sourceInfo))
    {
        mod->getValueTree().getOrCreateChildWithName (PropertyIds::ModulationTargets, um).addChild (makeConnection(), -1, um);
        return;
    }

    auto* network = getRootNetwork();
    // The forced update searches the trees instead of trusting the kept text, which may be out of
    // date. It yields one of three forms, told apart below: "node.parameter", "node[index]" or
    // "node".
    const auto source = getDynamicBypassSource (true);

    if (network == nullptr || source.isEmpty())
        return;

    juce::ValueTree list;

    if (source.contains ("."))
    {
        if (auto* n = network->findNodeById (source.upToFirstOccurrenceOf (".", false, false)))
            list = n->getValueTree().getChildWithName (PropertyIds::Parameters)
                       .getChildWithProperty (PropertyIds::ID, source.fromFirstOccurrenceOf (".", false, false))
                       .getChildWithName (PropertyIds::Connections);
    }
    else if (source.contains ("["))
    {
        // The text behind the bracket is still "2]" for "node[2]". getIntValue() reads the leading
        // digits and stops at the bracket, so it returns 2.
        if (auto* n = network->findNodeById (source.upToFirstOccurrenceOf ("[", false, false)))
            list = n->getValueTree().getChildWithName (PropertyIds::SwitchTargets)
                       .getChild (source.fromFirstOccurrenceOf ("[", false, false).getIntValue())
                       .getChildWithName (PropertyIds::Connections);
    }
    else if (auto* n = network->findNodeById (source))
    {
        list = n->getValueTree().getChildWithName (PropertyIds::ModulationTargets);
    }

    for (auto c : list)
    {
        if (c[PropertyIds::NodeId].toString() == getId() && c[PropertyIds::ParameterId].toString() == "Bypassed")
        {
            // The loop must end here: removing a child changes the list that it walks over.
            list.removeChild (c, um);
            break;
        }
    }
}

// Sets the running flag only and leaves the stored property alone. Both the tree listener and
// DynamicBypassParameter::call() come through here, so a modulated bypass changes neither the
// stored network nor its undo history.
void NodeBase::setBypassed (bool shouldBeBypassed)
{
    checkValid();
    bypassed.store (shouldBeBypassed);
}

//==============================================================================
std::shared_ptr<orvo::SpinReadWriteLock> NodeBase::getTreeLock() const
{
    if (auto* n = getRootNetwork())
        return n->getTreeLock();

    return nullptr;
}

DspNetwork* NodeBase::getRootNetwork() const
{
    // The network is held weakly, so this is null once it has been deleted. Callers have to test
    // the result.
    return dynamic_cast<DspNetwork*> (network.get());
}

juce::UndoManager* NodeBase::getUndoManager() const
{
    if (auto* n = getRootNetwork())
        return n->getUndoManager (false);

    return nullptr;
}

double NodeBase::getParameterValue (int index) const
{
    if (auto* p = getParameterFromIndex (index))
        return p->getValue();

    return 0.0;
}

ParameterRange NodeBase::getParameterRange (int index) const
{
    // The range is built from the tree on each call, so a changed minimum or maximum shows at
    // once.
    if (auto* p = getParameterFromIndex (index))
        return ParameterRange::fromValueTree (p->getTreeData());

    return {};
}

juce::ValueTree NodeBase::getParameterTree()
{
    // This is more than a read: a missing child is added to the node's tree, with the node's undo
    // manager. A caller on a script thread needs the write side of the tree lock.
    return data.getOrCreateChildWithName (PropertyIds::Parameters, getUndoManager());
}

juce::ValueTree NodeBase::getPropertyTree()
{
    return data.getOrCreateChildWithName (PropertyIds::Properties, getUndoManager());
}

Parameter* NodeBase::getParameterFromName (const juce::String& pid) const
{
    for (auto* p : parameters)
        if (p->getId() == pid)
            return p;

    return nullptr;
}

// Orders parameters by the position of their trees in the parent tree, which makes the tree the
// master of the list order. A parameter whose tree has no parent gets -1 and sorts before the
// others.
int NodeBase::compareParameterOrder (const Parameter* first, const Parameter* second)
{
    auto position = [] (const Parameter* p)
    {
        auto t = p->getTreeData();
        auto parent = t.getParent();
        return parent.isValid() ? parent.indexOf (t) : -1;
    };

    const auto a = position (first);
    const auto b = position (second);
    return a < b ? -1 : (a > b ? 1 : 0);
}

namespace
{
/** The holder's connection lock, whose write side a change of a node's parameter list takes:
    host values (through NetworkHolder::withParameterHandler()) and the audio thread read the
    root's list whether or not the network is prepared. None for a thread inside a read of the
    holder, which cannot wait for itself.
*/
orvo::SpinReadWriteLock* getLockForParameterListChange (DspNetwork* network) noexcept
{
    if (network != nullptr)
        if (auto* h = network->getParentHolder(); h != nullptr && ! h->isReadByThisThread())
            return &h->getConnectionLock();

    return nullptr;
}
} // namespace

// Inserts the parameter where its tree stands, so its tree must be in the parent before this call.
// With trees A, B, C and a list of A and C, adding B compares with C (hi becomes 1), then with A
// (lo becomes 1), and inserts at 1. The lock stays held until the parameter has joined the
// hand-over, so the audio thread never reads a half-changed list.
void NodeBase::addParameter (Parameter* p)
{
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* lock = getLockForParameterListChange (getRootNetwork()))
        sl.emplace (*lock);

    // binary search for the first entry that stands after the new one
    int lo = 0, hi = parameters.size();

    while (lo < hi)
    {
        const auto mid = (lo + hi) / 2;

        if (compareParameterOrder (parameters.getObjectPointerUnchecked (mid), p) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }

    parameters.insert (lo, p);

    if (parametersHandOver && p != nullptr)
        p->joinHandOver();
}

// The parameter leaves the hand-over before it leaves the list. The list may hold the last
// reference, and after the removal the pointer could no longer be used. An index outside the list
// changes nothing.
void NodeBase::removeParameter (int index)
{
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* lock = getLockForParameterListChange (getRootNetwork()))
        sl.emplace (*lock);

    if (auto* p = parameters[index].get())
        p->leaveHandOver();

    parameters.remove (index);
}

void NodeBase::removeParameter (const juce::String& pid)
{
    for (int i = 0; i < parameters.size(); ++i)
    {
        if (parameters[i]->getId() == pid)
        {
            // The removal shifts the entries behind it, so the loop returns at once. Only the
            // first match is removed.
            removeParameter (i);
            return;
        }
    }
}

// Accepts an object with an ID, a text or a number. A text is always a name: "1" looks for a
// parameter with that ID and not for the second one.
Parameter* NodeBase::getParameter (const juce::var& idOrIndex) const
{
    if (idOrIndex.isObject())
        return getParameterFromName (idOrIndex[PropertyIds::ID].toString());

    if (idOrIndex.isString())
        return getParameterFromName (idOrIndex.toString());

    return getParameterFromIndex (PropertyHelpers::toIntClamped (idOrIndex, -1));
}

// A node property is a child of Properties with its own ID and Value. An unknown ID returns an
// empty value, which looks the same as a stored empty one; hasNodeProperty() tells the two apart.
juce::var NodeBase::getNodePropertyValue (const juce::Identifier& pid) const
{
    auto pt = data.getChildWithName (PropertyIds::Properties);
    auto p = pt.getChildWithProperty (PropertyIds::ID, pid.toString());

    if (p.isValid())
        return p[PropertyIds::Value];

    return {};
}

bool NodeBase::hasNodeProperty (const juce::Identifier& pid) const
{
    return data.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, pid.toString()).isValid();
}

void NodeBase::setNodePropertyValue (const juce::Identifier& pid, const juce::var& value)
{
    auto p = data.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, pid.toString());

    if (p.isValid())
        p.setProperty (PropertyIds::Value, value, getUndoManager());
}

// An ID can name a child of Properties, a property of the node's own tree, or both, and it is
// stored wherever it exists already. An unknown ID is ignored, so a misspelt name in a script adds
// nothing to the tree.
void NodeBase::setNodeProperty (const juce::Identifier& pid, const juce::var& value)
{
    checkValid();

    // A script stores on its own thread while editors join and leave the trees' listener lists.
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* n = getRootNetwork())
        sl.emplace (*n->getTreeLock());

    if (hasNodeProperty (pid))
        setNodePropertyValue (pid, value);

    if (data.hasProperty (pid))
        data.setProperty (pid, value, getUndoManager());
}

void NodeBase::setDefaultValue (const juce::Identifier& pid, const juce::var& value)
{
    if (! data.hasProperty (pid))
        data.setProperty (pid, value, nullptr);
}

juce::String NodeBase::getPath() const
{
    return data[PropertyIds::FactoryPath].toString().replace (".", "::");
}

//==============================================================================
NodeBase* NodeBase::getParentNode() const
{
    // The stored parent is the quick way. Without it the tree answers: a node's tree sits in a
    // list inside the parent's tree, hence the two steps up. The type test stops at the root node,
    // which has no node above it.
    if (auto* p = parentNode.get())
        return p;

    auto pt = data.getParent().getParent();

    if (pt.hasType (PropertyIds::Node))
        if (auto* n = getRootNetwork())
            return n->findNodeForTree (pt, false);

    return nullptr;
}

// Taking a node out also removes the errors kept for it and for the nodes below it, as they would
// otherwise stay on for nodes that no longer run.
void NodeBase::setParentNode (NodeBase* newParent)
{
    if (newParent == nullptr)
    {
        if (auto* n = getRootNetwork())
        {
            n->getErrorHandler().removeError (this, Error::AllRemovable);

            if (auto* nc = dynamic_cast<NodeContainer*> (this))
                nc->forEachChildRecursive ([n] (NodeBase* child) { n->getErrorHandler().removeError (child, Error::AllRemovable); });
        }
    }

    parentNode = newParent;
}

// Without `recursive`, a parent tree is enough. With it, the chain of parents must reach a Network
// tree. A node inside a container that has itself been taken out is therefore active in the first
// sense but not in the second.
bool NodeBase::isActive (bool recursive) const
{
    if (! recursive)
        return data.getParent().isValid();

    for (auto t = data.getParent(); t.isValid(); t = t.getParent())
        if (t.hasType (PropertyIds::Network))
            return true;

    return false;
}

// The parents are asked too, because setParent() marks only the node it moves, while the nodes
// inside travel along with it.
bool NodeBase::isBeingMoved() const
{
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if (n->beingMoved)
            return true;

    return false;
}

int NodeBase::getIndexInParent() const
{
    return data.getParent().indexOf (data);
}

// Counts the node trees from this one up to the top, itself included, so a network's root node has
// level 1. Lists between the nodes are passed over.
int NodeBase::getNodeLevel (const juce::ValueTree& nodeTree)
{
    int level = 0;

    for (auto t = nodeTree; t.isValid(); t = t.getParent())
        if (t.hasType (PropertyIds::Node))
            ++level;

    return level;
}

// Counts the levels of nodes in a subtree, itself included: a container that holds a container
// with one plain node gives 3. It keeps its own list of pending trees instead of calling itself,
// so a deeply nested tree cannot use up the call stack.
int NodeBase::getNodeHeight (const juce::ValueTree& nodeTree)
{
    // each entry: a tree and the number of node trees from the start down to it
    std::vector<std::pair<juce::ValueTree, int>> pending { { nodeTree, nodeTree.hasType (PropertyIds::Node) ? 1 : 0 } };
    int height = 0;

    while (! pending.empty())
    {
        auto [t, level] = pending.back();
        pending.pop_back();
        height = juce::jmax (height, level);

        for (auto c : t)
            pending.emplace_back (c, level + (c.hasType (PropertyIds::Node) ? 1 : 0));
    }

    return height;
}

void NodeBase::setParent (const juce::var& parentValue, int indexInParent)
{
    checkValid();

    auto* n = getRootNetwork();

    if (n == nullptr)
        return;

    // Marks the node as moving until the method returns, by whichever path, so that code called by
    // the tree changes below can ask isBeingMoved().
    const juce::ScopedValueSetter<bool> svs (beingMoved, true);

    juce::var target = parentValue;

    // A script may pass the network itself, which stands for its root node.
    if (target.getObject() == n)
        target = juce::var (n->getRootNode());

    auto* um = getUndoManager();
    auto* parentNodeObject = dynamic_cast<NodeBase*> (n->get (target).getObject());

    // Stored networks are built only to the nesting limit, as preparing and processing recurse
    // once per level: a move that would take the node's subtree past it leaves the node where
    // it is.
    if (dynamic_cast<NodeContainer*> (parentNodeObject) != nullptr
         && getNodeLevel (parentNodeObject->getValueTree()) + getNodeHeight (data) > DspNetwork::maxNestingDepth)
        return;

    // nor can a node move into itself or its own subtree
    if (parentNodeObject != nullptr
         && (parentNodeObject->getValueTree() == data || parentNodeObject->getValueTree().isAChildOf (data)))
        return;

    // A tree can have only one parent, so it leaves the old one before it joins the new one. The
    // target index therefore counts without the node: moving A in the list A, B, C to index 2
    // first leaves B, C and then gives B, C, A. A negative index appends.
    if (data.getParent().isValid())
        data.getParent().removeChild (data, um);

    // A target that is no container leaves the node detached, as its tree has already been taken
    // out above. This is how a script removes a node from the network.
    if (auto* nc = dynamic_cast<NodeContainer*> (parentNodeObject))
    {
        auto nodeTree = nc->getNodeTree();
        nodeTree.addChild (data, indexInParent, n->getUndoManager (false));
        return;
    }

    // the text "parent node ... not found." would go to the script-error hook, which does nothing
    if (auto* oldParent = dynamic_cast<NodeContainer*> (parentNode.get()))
        oldParent->getNodeTree().removeChild (data, um);
}

void NodeBase::writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    auto object = orvo::valuetree::toJSON (data);

    if (auto* d = object.getDynamicObject())
        d->writeAsJSON (output, indentLevel, allOnOneLine, maximumDecimalPlaces);
    else
        output << "{}";
}

void NodeBase::writeToStream (juce::OutputStream& output)
{
    // Only the kind byte is written, not the node's content. The reader that the constructor
    // registers for this kind returns an empty value.
    output.writeByte ((char) converterKind);
}

// Returns the parameter that the description names, or adds its tree to a container. All
// properties are set on the tree while it is still loose, without undo, so that adding it is one
// undo step and listeners see a complete parameter at once.
juce::var NodeBase::getOrCreateParameter (const juce::var& description)
{
    if (auto* p = getParameter (description))
        return juce::var (p);

    if (dynamic_cast<NodeContainer*> (this) == nullptr)
        return {};   // "Can't create parameter for non-container node"

    const auto pid = description.isObject() ? description[PropertyIds::ID].toString() : description.toString();

    if (pid.isEmpty())
        return {};

    ParameterRange r;

    if (description.isObject())
    {
        r.start = (double) description.getProperty (PropertyIds::MinValue, 0.0);
        r.end = (double) description.getProperty (PropertyIds::MaxValue, 1.0);
        r.interval = (double) description.getProperty (PropertyIds::StepSize, 0.0);
        r.skew = (double) description.getProperty (PropertyIds::SkewFactor, 1.0);

        // A minimum above the maximum means an inverted range: 10 to 0 is stored as 0 to 10 with
        // the flag set. The identity check below must come after this, as it works on the final
        // limits.
        if (r.start > r.end)
        {
            std::swap (r.start, r.end);
            r.inverted = true;
        }

        r.checkIfIdentity();

        // a description in another naming scheme (a script component's "min", "max", ...)
        if (const auto set = ParameterRange::getIdSet (description); set != RangeIdSet::lattix)
            r = ParameterRange::fromVar (description, set);
    }

    juce::ValueTree pt (PropertyIds::Parameter);
    pt.setProperty (PropertyIds::ID, pid, nullptr);
    r.storeToTree (pt, nullptr);

    if (description.isObject() && description.hasProperty ("mode"))
        pt.setProperty (PropertyIds::TextToValueConverter, description["mode"], nullptr);

    for (const auto& id : { PropertyIds::ModColour, PropertyIds::ExternalModulation, PropertyIds::Page, PropertyIds::SubGroup })
        pt.setProperty (id, PropertyHelpers::getDefaultValue (id), nullptr);

    juce::var defaultValue;

    if (description.isObject())
    {
        if (description.hasProperty (PropertyIds::DefaultValue))
            defaultValue = description[PropertyIds::DefaultValue];
        else if (description.hasProperty ("defaultValue"))
            defaultValue = description["defaultValue"];
    }

    if (! defaultValue.isVoid())
    {
        // The default is kept inside the range: 3 in a range of 0 to 1 becomes 1. The start value
        // is set along with it. Without a default in the description neither property is written.
        const auto dv = juce::jlimit (r.start, r.end, (double) defaultValue);
        pt.setProperty (PropertyIds::DefaultValue, dv, nullptr);
        pt.setProperty (PropertyIds::Value, dv, nullptr);
    }

    getParameterTree().addChild (pt, -1, getUndoManager());

    // No Parameter object is made here. It has to come from whatever listens to the tree and calls
    // addParameter() while the child is being added. If that has not happened by now, the script
    // gets an empty value.
    if (auto* p = getParameterFromName (pid))
        return juce::var (p);

    return {};
}

juce::Colour NodeBase::getColour() const
{
    auto readColour = [] (const juce::var& v) -> juce::uint32
    {
        if (v.isDouble())
        {
            // past the 64-bit range (or NaN) the conversion is undefined: such a colour is none
            const auto d = (double) v;

            // Written as a negated "less than" so that a NaN, which fails each comparison, is
            // caught as well.
            if (! (std::abs (d) < 9.2e18))
                return 0;

            return (juce::uint32) (juce::int64) d;
        }

        // The way through 64 bits keeps the bit pattern of a colour stored as a negative int: -1
        // becomes 0xffffffff.
        if (v.isInt() || v.isInt64() || v.isBool())
            return (juce::uint32) (juce::int64) v;

        if (v.isString())
        {
            auto s = v.toString();

            if (s.startsWith ("0x"))
                return (juce::uint32) s.substring (2).getHexValue64();

            // A decimal text is read with 64 bits because an opaque colour does not fit into a
            // signed int: "4278190335" is 0xff0000ff.
            return (juce::uint32) s.getLargeIntValue();
        }

        return 0;
    };

    const auto own = juce::Colour (readColour (data[PropertyIds::NodeColour]));

    // the root shows whose network it is
    if (auto* n = getRootNetwork(); n != nullptr && n->getRootNode() == this)
        if (auto* processor = dynamic_cast<const orvo::Processor*> (n->getParentHolder()))
            return processor->getColour();

    if (auto* nc = dynamic_cast<const NodeContainer*> (this))
    {
        // A container's own colour goes before the stored one, and a fully transparent one means
        // that it has none.
        auto c = nc->getContainerColour();

        if (! c.isTransparent())
            return c;
    }

    return own;
}

// Returns the text that names what drives the bypass. Without `forceUpdate` this is the text kept
// from the last search; otherwise the network's tree is searched and the text renewed, or left
// empty if there is no connection. connectToBypass() takes these texts apart again, so both must
// agree on the form.
juce::String NodeBase::getDynamicBypassSource (bool forceUpdate)
{
    if (! forceUpdate)
        return bypassSourceText;

    bypassSourceText = {};

    auto* n = getRootNetwork();

    if (n == nullptr)
        return {};

    const auto connection = findBypassConnection (n->getValueTree(), id);

    if (! connection.isValid())
        return {};

    // the source: the node that holds the connection, with its parameter or output
    const auto nodeTree = findParentOfType (connection, PropertyIds::Node);
    const auto paramTree = findParentOfType (connection, PropertyIds::Parameter);
    const auto switchTree = findParentOfType (connection, PropertyIds::SwitchTarget);

    bypassSourceText = nodeTree[PropertyIds::ID].toString();

    // The search upwards can find a parameter or switch target that lies outside the node found
    // above. Only one inside that node's tree belongs to the source. The results look like
    // "env.Depth" or "xfader[1]"; a plain modulation output keeps the bare node ID.
    if (paramTree.isValid() && paramTree.isAChildOf (nodeTree))
        bypassSourceText << "." << paramTree[PropertyIds::ID].toString();
    else if (switchTree.isValid() && switchTree.isAChildOf (nodeTree))
        bypassSourceText << "[" << switchTree.getParent().indexOf (switchTree) << "]";

    return bypassSourceText;
}

void NodeBase::setNumChannels (int numChannels)
{
    checkValid();
    // Limits the count to what a block can carry. A count of 0 makes the next prepare() treat the
    // node as unprepared.
    lastSpecs.numChannels = juce::jlimit (0, (int) BlockData::maxChannels, numChannels);
}

void NodeBase::checkValid() const
{
    // A dead holder would be reported as "Parent of DSP Network is deleted" through the
    // script-error hook, which has no effect; the call goes on either way.
}

//==============================================================================
void NodeBase::checkSpecsMatch (const PrepareSpecs& a, const PrepareSpecs& b)
{
    // Zero specs stand for a side that is not prepared yet, so there is nothing to compare. After
    // that the first difference is reported, in the order channels, sample rate, block size.
    if (a.isZero() || b.isZero())
        return;

    if (a.numChannels != b.numChannels)
        Error::throwError (Error::ChannelMismatch, a.numChannels, b.numChannels);

    if (a.sampleRate != b.sampleRate)
        Error::throwError (Error::SampleRateMismatch, (int) a.sampleRate, (int) b.sampleRate);

    if (a.blockSize != b.blockSize)
        Error::throwError (Error::BlockSizeMismatch, a.blockSize, b.blockSize);
}

void NodeBase::checkSampleRate (const NodeBase& node, double sampleRate)
{
    // The rates must be exactly equal. The conversion to int serves the error values only.
    if (auto* n = node.getRootNetwork())
        if (n->getSampleRate() != sampleRate)
            Error::throwError (Error::SampleRateMismatch, (int) n->getSampleRate(), (int) sampleRate);
}

void NodeBase::checkNotFrameContext (const PrepareSpecs& s)
{
    // A block size of 1 is how the specs mark processing frame by frame, which the calling node
    // does not allow.
    if (s.blockSize == 1)
        Error::throwError (Error::IllegalFrameCall);
}

} // namespace lattix

namespace lattix
{

juce::Value NodeBase::getNodePropertyAsValue (const juce::Identifier& pid)
{
    auto p = data.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, pid.toString());

    if (! p.isValid())
        return {};

    // The returned Value stays bound to the tree: writing to it stores the property with undo, and
    // its listeners are called synchronously. For an unknown ID the Value above is a loose one,
    // and writing to it reaches no tree.
    return p.getPropertyAsValue (PropertyIds::Value, getUndoManager(), true);
}

bool NodeBase::isInsideClone() const
{
    // Starts at the parent, so a clone container does not count as being inside itself.
    for (auto* p = getParentNode(); p != nullptr; p = p->getParentNode())
        if (dynamic_cast<const CloneNode*> (p) != nullptr)
            return true;

    return false;
}

bool NodeBase::isBodyShown() const
{
    // Starts at the node itself, so its own folding hides its body just as that of a container
    // around it does.
    for (auto* n = this; n != nullptr; n = n->getParentNode())
        if ((bool) n->getValueTree()[PropertyIds::Folded])
            return false;

    return true;
}

// Makes the buffer large enough for one block of all channels and never shrinks it: 512 samples by
// 2 channels take 1024 floats, and a later 256 by 2 keeps them. Growing clears the buffer and
// drops the old content, while a buffer that is large enough keeps what it holds. With
// `singleFrame`, a block size of 1 frees the memory, so the caller must not use the buffer then.
void NodeBase::increaseBuffer (juce::HeapBlock<float>& buffer, int& capacity, const PrepareSpecs& specs, bool singleFrame)
{
    if (specs.blockSize == 1 && singleFrame)
    {
        buffer.free();
        capacity = 0;
        return;
    }

    const auto needed = specs.blockSize * specs.numChannels;

    if (capacity < needed)
    {
        buffer.calloc ((size_t) needed);
        capacity = needed;
    }
}

} // namespace lattix
