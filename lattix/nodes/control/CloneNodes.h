#pragma once

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/DataWrapper.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/containers/CloneManager.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_base.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/control/SliderPackNodes.h"
#include "lattix/nodes/properties/NodeProperty.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <span>
#include <tuple>

namespace lattix
{

namespace parameter
{
/** The output of the clone control nodes: one connection per clone (to that clone's copy of
    the target parameter) and the last value sent to each. With its conversion flag set, a
    value is taken as 0..1 and converted into the connected parameter's range (snapped to its
    interval) before the call.

    The lists have a fixed capacity of maxClones, so a send never allocates. Sending takes the
    read side of the holder's lock, connecting the write side.
*/
class clone_holder  : public juce::ReferenceCountedObject
{
public:
    static constexpr int maxClones = 128;

    explicit clone_holder (bool shouldConvert = true) noexcept : convert (shouldConvert) {}

    using Ptr = juce::ReferenceCountedObjectPtr<clone_holder>;

    /** Sends a value to one clone; an index past the connected clones is only recorded. Any thread. */
    void callEachClone (int cloneIndex, double v) noexcept
    {
        if (! juce::isPositiveAndBelow (cloneIndex, maxClones))
            return;

        orvo::SpinReadWriteLock::ScopedReadLock sl (lock);
        lastValues[(size_t) cloneIndex].store (v, std::memory_order_relaxed);
        numValues.store (juce::jmax (numValues.load(), cloneIndex + 1));

        if (cloneIndex >= numConnections)
            return;

        if (auto* t = connections[(size_t) cloneIndex].get())
            t->call (convert ? t->getRange().convertFrom0to1 (v, true) : v);
    }

    /** Connects clone i to a target (null disconnects it). Message thread. */
    void setConnection (int cloneIndex, dynamic_base::Ptr target)
    {
        if (! juce::isPositiveAndBelow (cloneIndex, maxClones))
            return;

        dynamic_base::Ptr old;

        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
            old = std::exchange (connections[(size_t) cloneIndex], target);
            numConnections = 0;

            for (int i = 0; i < maxClones; ++i)
                if (connections[(size_t) i] != nullptr)
                    numConnections = i + 1;
        }
    }

    /** The value last sent to a clone (0 before any). */
    double getLastValue (int cloneIndex) const noexcept
    {
        return juce::isPositiveAndBelow (cloneIndex, numValues.load()) ? lastValues[(size_t) cloneIndex].load (std::memory_order_relaxed) : 0.0;
    }

    /** How many clones have had a value. */
    int getNumValues() const noexcept           { return numValues.load(); }

    bool isConverting() const noexcept          { return convert; }

private:
    const bool convert;
    orvo::SpinReadWriteLock lock;
    std::array<dynamic_base::Ptr, maxClones> connections;
    int numConnections = 0;
    // senders on several threads share the read side of the lock
    std::array<std::atomic<double>, maxClones> lastValues {};
    std::atomic<int> numValues { 0 };
};
} // namespace parameter

namespace duplilogic
{
/** The distribution of a clone_cable's value over the clones, chosen by "Mode". */
struct dynamic
{
    enum Mode { Spread = 0, Scale, Harmonics, Random, Triangle, Fixed, Nyquist, Ducker, Toggle };

    /** The clone cable's editor (CloneCableEditor.h). */
    class editor;

    static juce::StringArray getModeNames()
    {
        return { "Spread", "Scale", "Harmonics", "Random", "Triangle", "Fixed", "Nyquist", "Ducker", "Toggle" };
    }

    /** Binds "Mode"; a text that is no mode gives -1 (every clone gets 0). */
    void initialise (NodeBase* n)
    {
        modeProperty.initialise (n);
        modeProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
        {
            mode.store (getModeNames().indexOf (v.toString()));
        }, true);
    }

    /** The value of clone i of n for the input x and gamma g in a mode. */
    static double getValue (int mode, int i, int n, double x, double g) noexcept
    {
        const auto t = n > 1 ? (double) i / (double) (n - 1) : 0.0;
        const auto c = t - 0.5;

        switch (mode)
        {
            case Spread:
            {
                if (n == 1)
                    return 0.5;

                const auto c1 = g != 0.0 ? std::sin (c * juce::MathConstants<double>::pi) * 0.5 * g + (1.0 - g) * c : c;
                return c1 * x + 0.5;
            }

            case Scale:
            {
                if (n == 1)
                    return x;

                const auto r = t * x;
                return g != 1.0 ? std::pow (r, g + 1.0) : r;
            }

            case Harmonics:     return (double) (i + 1) * x;

            case Random:
            {
                juce::Random r;
                const auto u = (double) r.nextFloat();
                return juce::jlimit (0.0, 1.0, (u * 2.0 - 1.0) * x + (n == 1 ? 0.5 : t));
            }

            case Triangle:
            {
                if (n == 1)
                    return 1.0;

                const auto d = 2.0 * std::abs (c);
                const auto s = std::sin (d * juce::MathConstants<double>::halfPi);
                const auto d1 = g != 0.0 ? s * s * g + (1.0 - g) * d : d;
                return 1.0 - d1 * x;
            }

            case Fixed:         return x;

            case Nyquist:
            {
                const auto h = juce::jlimit (0.0, 1.0, ((double) (i + 1) * x - 1.0) / (juce::jmin (g, 0.99) - 1.0));
                return juce::jmin (1.0, (3.0 - 2.0 * h) * h * h);
            }

            case Ducker:
            {
                const auto r = 1.0 / (double) juce::jmax (n, 1);
                return g != 0.0 ? std::pow (r, 1.0 - g) : r;
            }

            // above its share, so that 0 switches every clone off and 0.5 the first half on
            case Toggle:        return x > (double) i / (double) n ? 1.0 : 0.0;
            default:            return 0.0;
        }
    }

    double getValue (int i, int n, double x, double g) const noexcept  { return getValue (mode.load(), i, n, x, g); }

    std::atomic<int> mode { Spread };
    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Spread") };
};
} // namespace duplilogic

namespace control
{
namespace pimpl
{
/** What the clone control nodes share: the clone output, the clone count (1..128) and the
    listener the clone container tells of its count.
*/
struct clone_node_base  : public mothernode,
                          public no_processing,
                          public parameter_node_base<parameter::clone_holder>,
                          public wrap::clone_manager::Listener
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    explicit clone_node_base (const juce::Identifier& id)
        : no_processing (id),
          parameter_node_base<parameter::clone_holder> (id)
    {
        NodeTraitRegistry::addNodeToTrait (id, "IsCloneCableNode");
    }

    static int toCloneCount (double v) noexcept
    {
        if (std::isnan (v))
            return 1;

        return (int) juce::jlimit (1.0, (double) parameter::clone_holder::maxClones, std::trunc (juce::jlimit (-1.0e6, 1.0e6, v)));
    }

    static void addNumClones (parameter::data::List& list, parameter::ParameterCallback cb)
    {
        parameter::data d ("NumClones", { 1.0, 16.0, 1.0 }, 1.0);
        d.callback = cb;
        list.add (std::move (d));
    }

    void initialise (void* owningNode) override             { countHandOver.bind (owningNode); }
    void prepare (PrepareSpecs) override                    { countHandOver.findParameter(); }

    /** The container tells its count on the thread that changed it (its "NumClones" applies on
        the calling thread), beside the render: the count goes through this node's own
        "NumClones" to the rendering thread, as the other parameter writes do, or at once
        before the first prepare.
    */
    template <typename NodeType>
    static void handCountOver (NodeType& n, int newNumClones)
    {
        if (! n.countHandOver.handOver ((double) newNumClones))
            n.setNumClones ((double) newNumClones);
    }

    std::atomic<int> numClones { 1 };       // the rendering thread's; read by hand-overs on any thread

    value_hand_over countHandOver { "NumClones" };

    // the clone container this node listens to, so a new connection can leave it first
    juce::WeakReference<NodeBase> connectedContainer;
};
} // namespace pimpl

//==============================================================================
/** "clone_cable": spreads "Value" over the clones by the distribution of its "Mode", shaped by
    "Gamma". Sends on the thread of the change.
*/
template <typename ParameterType, typename Logic>
struct clone_cable  : public pimpl::clone_node_base,
                      public pimpl::templated_mode
{
    static constexpr bool isProcessingOrvoEvent = true;

    static juce::Identifier getStaticId()       { return "clone_cable"; }
    static juce::String getDescription()        { return "Send different values to cloned nodes"; }

    clone_cable()
        : pimpl::clone_node_base (getStaticId()),
          pimpl::templated_mode (getStaticId(), "duplilogic")
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
    }

    void initialise (void* owningNode) override
    {
        pimpl::clone_node_base::initialise (owningNode);
        logic.initialise (static_cast<NodeBase*> (owningNode));
    }

    void setNumClones (double v)
    {
        const auto n = toCloneCount (v);

        if (n == numClones)
            return;

        numClones = n;
        sendAll();
    }

    void setValue (double v)                    { value.store (v); sendAll(); }
    void setGamma (double v)                    { gamma.store (std::isnan (v) ? 0.0 : juce::jlimit (0.0, 1.0, v)); sendAll(); }

    /** A note-on tunes the pitch modes to its frequency and draws new random values; the
        other modes keep what they sent. Audio thread.
    */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (! e.isNoteOn())
            return;

        switch (logic.mode.load())
        {
            case duplilogic::dynamic::Harmonics:
            case duplilogic::dynamic::Fixed:
            case duplilogic::dynamic::Nyquist:
                value.store (e.getFrequency() / 20000.0);
                sendAll();
                break;

            case duplilogic::dynamic::Random:
                sendAll();
                break;

            default:
                break;
        }
    }

    /** The container's count, ignored in "Toggle" mode. */
    void numClonesChanged (int newNumClones) override
    {
        if (juce::isPositiveAndBelow (logic.mode.load(), (int) duplilogic::dynamic::Toggle))
            handCountOver (*this, newNumClones);
    }

    void sendAll()
    {
        for (int i = 0; i < numClones; ++i)
            getParameter().callEachClone (i, logic.getValue (i, numClones, value.load(), gamma.load()));
    }

    void createParameters (parameter::data::List& list)
    {
        addNumClones (list, parameter::ParameterCallback::forMember<clone_cable, &clone_cable::setNumClones> (this));

        parameter::data v ("Value", { 0.0, 1.0 }, 0.0);
        v.callback = parameter::ParameterCallback::forMember<clone_cable, &clone_cable::setValue> (this);
        list.add (std::move (v));

        parameter::data g ("Gamma", { 0.0, 1.0 }, 0.0);
        g.callback = parameter::ParameterCallback::forMember<clone_cable, &clone_cable::setGamma> (this);
        list.add (std::move (g));
    }

    // set from parameters on any thread and from note-ons on the audio thread
    std::atomic<double> value { 0.0 };
    std::atomic<double> gamma { 0.0 };
    Logic logic;
};

//==============================================================================
/** "clone_forward": sends "Value" unchanged (apart from the holder's conversion) to every clone. */
template <typename ParameterType>
struct clone_forward  : public pimpl::clone_node_base,
                        public pimpl::no_mod_normalisation
{
    static juce::Identifier getStaticId()       { return "clone_forward"; }
    static juce::String getDescription()        { return "forwards the unscaled input parameter to all clones"; }

    clone_forward()
        : pimpl::clone_node_base (getStaticId()),
          pimpl::no_mod_normalisation (getStaticId(), { "Value" })
    {
    }

    void setNumClones (double v)
    {
        const auto n = toCloneCount (v);

        if (n == numClones)
            return;

        numClones = n;
        sendAll();
    }

    void setValue (double v)                    { value = v; sendAll(); }
    void numClonesChanged (int newNumClones) override   { handCountOver (*this, newNumClones); }

    void sendAll()
    {
        for (int i = 0; i < numClones; ++i)
            getParameter().callEachClone (i, value);
    }

    void createParameters (parameter::data::List& list)
    {
        addNumClones (list, parameter::ParameterCallback::forMember<clone_forward, &clone_forward::setNumClones> (this));

        parameter::data v ("Value", { 0.0, 1.0 }, 0.0);
        v.callback = parameter::ParameterCallback::forMember<clone_forward, &clone_forward::setValue> (this);
        list.add (std::move (v));
    }

    double value = 0.0;
};

//==============================================================================
/** "clone_pack": sends slider i of its slider pack, scaled by "Value", to clone i. A slider
    edit resends that clone only; a larger count sends to the new clones only.

    Slider edits and pack hand-overs come on the thread of the change, beside the render: they
    mark the clones to send and hand the current "Value" over (see value_hand_over), which sends
    the marked clones on the rendering thread, or at once where no other thread renders.
*/
template <typename ParameterType>
struct clone_pack  : public pimpl::clone_node_base,
                     private orvo::ComplexDataUIUpdaterBase::EventListener
{
    static constexpr int numSliderPacks = 1;

    static juce::Identifier getStaticId()       { return "clone_pack"; }
    static juce::String getDescription()        { return "control cloned parameters with a slider pack"; }

    clone_pack() : pimpl::clone_node_base (getStaticId()) {}

    ~clone_pack() override                     { leavePack(); }

    void initialise (void* owningNode) override
    {
        pimpl::clone_node_base::initialise (owningNode);
        valueHandOver.bind (owningNode);
    }

    void prepare (PrepareSpecs ps) override
    {
        pimpl::clone_node_base::prepare (ps);
        valueHandOver.findParameter();
    }

    /** Stops the pack's edits from reaching this object, and waits for one being told on
        another thread: a skipped send asks the node's slot for a resend, so the node leaves
        before its slot and wrapper go.
    */
    void leavePack()
    {
        if (auto* d = listenedTo.get())
            d->getUpdater().removeEventListener (this);

        listenedTo = nullptr;
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        // a new buffer may have the old one's address: the storage generation tells them apart
        const auto previous = std::make_tuple (externalData.obj, externalData.data, externalData.numSamples, externalData.generation);

        if (auto* l = listenedTo.get(); l != nullptr && l != d)
        {
            l->getUpdater().removeEventListener (this);
            listenedTo = nullptr;
        }

        externalData = d != nullptr && t == kurn::ExternalData::DataType::SliderPack ? kurn::ExternalData (d) : kurn::ExternalData();
        handedObject.store (externalData.obj);

        if (auto* sp = getSliderPack(); sp != nullptr && listenedTo.get() != sp)
        {
            sp->getUpdater().addEventListener (this);
            listenedTo = sp;
        }

        // the slot hands the pack again after each slider edit, which resends its own clone
        // only; a send skipped beside another writer asked for this resend (see markResend)
        if (previous == std::make_tuple (externalData.obj, externalData.data, externalData.numSamples, externalData.generation))
        {
            if (resendPending.load())
                handOver (allClones);

            return;
        }

        handOver (allClones);
    }

    void setNumClones (double v)
    {
        const auto n = std::isnan (v) ? 1 : (int) std::trunc (juce::jlimit (-1.0e6, 1.0e6, v));

        if (n == numClones)
            return;

        const auto old = numClones.load();
        numClones = juce::jlimit (1, parameter::clone_holder::maxClones, n);
        clonesToSend = numClones.load();
        sendSliders (old, numClones);
    }

    /** A value equal to the last one with clones marked is the hand-over of those marks. */
    void setValue (double v)
    {
        const auto marked = takeMarks();
        const auto last = value.load();

        if (isMarked (marked) && (marked[allWord] & allBit) == 0 && (v == last || (std::isnan (v) && std::isnan (last))))
        {
            sendMarked (marked);
            return;
        }

        value = v;
        sendSliders (0, numClones);
    }

    void numClonesChanged (int newNumClones) override   { handCountOver (*this, newNumClones); }

    void createParameters (parameter::data::List& list)
    {
        addNumClones (list, parameter::ParameterCallback::forMember<clone_pack, &clone_pack::setNumClones> (this));

        parameter::data v ("Value", { 0.0, 1.0 }, 1.0);
        v.callback = parameter::ParameterCallback::forMember<clone_pack, &clone_pack::setValue> (this);
        list.add (std::move (v));
    }

    /** The pack handed over last; any thread. */
    orvo::SliderPackData* getSliderPack() const noexcept
    {
        return dynamic_cast<orvo::SliderPackData*> (handedObject.load());
    }

    std::atomic<double> value { 1.0 };         // set by "Value", read by slider edits on any thread

private:
    /** Clones from begin up to end (and the slider count) get their slider times the value. */
    void sendSliders (int begin, int end)
    {
        // a full send covers every edit skipped before it
        if (begin == 0)
            resendPending = false;

        const auto ticket = startSend();
        std::array<double, parameter::clone_holder::maxClones> out;
        const auto n = readScaledSliders (begin, end, out);

        for (int i = begin; i < n; ++i)
            getParameter().callEachClone (i, out[(size_t) (i - begin)]);

        if (n > begin)
            endSend (ticket);
    }

    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var v) override
    {
        if (t != orvo::ComplexDataUIUpdaterBase::EventType::ContentChange)
            return;

        const auto b = (int) v;

        if (! juce::isPositiveAndBelow (b, clonesToSend.load()))
            return;

        handOver (b);
    }

    // one bit per clone, and a word past them whose bit asks for every clone
    static constexpr int allClones = parameter::clone_holder::maxClones;
    static constexpr size_t allWord = (size_t) allClones / 32;
    static constexpr uint32_t allBit = 1u;
    using Marks = std::array<uint32_t, allWord + 1>;

    static bool isMarked (const Marks& m) noexcept
    {
        for (auto w : m)
            if (w != 0)
                return true;

        return false;
    }

    /** Marks a clone (or allClones) to send and hands it to the thread that renders (see the
        class). Any thread: no lock, no allocation.
    */
    void handOver (int clone)
    {
        marks[(size_t) clone / 32].fetch_or (1u << (clone % 32));

        if (! valueHandOver.handOver())
            sendMarked (takeMarks());
    }

    Marks takeMarks() noexcept
    {
        Marks m;

        for (size_t w = 0; w < m.size(); ++w)
            m[w] = marks[w].exchange (0);

        return m;
    }

    void sendMarked (const Marks& marked)
    {
        if ((marked[allWord] & allBit) != 0)
        {
            sendSliders (0, clonesToSend.load());
            return;
        }

        for (int b = 0; b < allClones; ++b)
            if ((marked[(size_t) b / 32] & (1u << (b % 32))) != 0)
                sendClone (b);
    }

    void sendClone (int b)
    {
        if (! juce::isPositiveAndBelow (b, clonesToSend.load()))
            return;

        // The pack tells its edits while its listener lock is held, on any thread; a hand-over
        // holds the pack's write lock while it moves this registration, which takes that
        // listener lock. Waiting for the write lock here could wait for this very thread, so an
        // edit beside another writer is skipped and resent with every clone (see markResend).
        const auto ticket = startSend();
        double out = 0.0;

        if (readScaledSliders (b, b + 1, { &out, 1 }) > b)
        {
            getParameter().callEachClone (b, out);
            endSend (ticket);
        }
    }

    /** Sends read the sliders first and call the clones afterwards, on whichever thread set
        the value, the count or the slider: of two sends that overlap, the one that began first
        may call a clone last with what it read before the other's edit. That one asks for a
        resend (see markResend). Any thread: no lock, no allocation.
    */
    std::uint32_t startSend() noexcept              { return sendsStarted.fetch_add (1) + 1; }

    void endSend (std::uint32_t ticket) noexcept
    {
        if (sendsStarted.load() != ticket)
            markResend();
    }

    /** Reads the sliders from begin up to end (and the slider count and out's size) times the
        value into out, slider begin first, and returns where it stopped: begin when nothing
        was read. The handed record is read under one lock, tried once: a second read lock
        taken inside it would wait behind a waiting writer, and a value or count may come on
        the audio thread. A read beside another writer of the pack is skipped and left to a
        resend (see markResend). Any thread: no wait, no allocation.
    */
    int readScaledSliders (int begin, int end, std::span<double> out) noexcept
    {
        const data::ScopedHandedRead read (handedObject, &externalData);

        if (read.getObject() == nullptr)
            return begin;

        if (! read.isReadable())
        {
            markResend();
            return begin;
        }

        if (externalData.data == nullptr)
            return begin;

        const auto n = juce::jmin (end, externalData.numSamples, begin + (int) out.size());

        for (int i = begin; i < n; ++i)
            out[(size_t) (i - begin)] = (double) std::atomic_ref<float> (static_cast<float*> (externalData.data)[i]).load (std::memory_order_relaxed) * value;

        return juce::jmax (begin, n);
    }

    /** A skipped send goes out with every clone on the next hand-over: the one that follows a
        change of the pack, or the slot's deferred one, which the interface updater's next tick
        runs. Any thread: no lock, no allocation.
    */
    void markResend() noexcept
    {
        resendPending = true;

        if (dataProvider != nullptr)
            if (auto* slot = dataProvider->getDataSlot())
                slot->deferHandOver();
    }

    kurn::ExternalData externalData;
    // what the record was taken from, published with it (see ScopedHandedRead)
    std::atomic<orvo::ComplexDataUIBase*> handedObject { nullptr };
    juce::WeakReference<orvo::ComplexDataUIBase> listenedTo;
    std::atomic<bool> resendPending { false };   // a send was skipped beside another writer of the pack
    // the clone count, for hand-overs and slider edits told on other threads
    std::atomic<int> clonesToSend { 1 };
    // sends begun so far, to tell one that another began while it ran (see startSend)
    std::atomic<std::uint32_t> sendsStarted { 0 };
    std::array<std::atomic<uint32_t>, allWord + 1> marks {};    // clones to send, handed to the rendering thread
    pimpl::value_hand_over valueHandOver;
};

/** The "clone_pack" node class: the clone pack over the clone holder inside its slider-pack
    slot, whose pack is set to 16 sliders once the slot is built (until the node's tree sets
    "NumParameters").
*/
struct dynamic_dupli_pack  : public wrap::data<clone_pack<parameter::clone_holder>, data::dynamic::sliderpack>
{
    dynamic_dupli_pack()
    {
        if (auto* sp = dynamic_cast<orvo::SliderPackData*> (this->slot.getInternalData()))
            sp->setNumSliders (16);
    }

    // the earliest destructor: the data wrapper's own would come after this class's parts are
    // gone and the object's vtable has changed
    ~dynamic_dupli_pack() override
    {
        this->slot.detach();

        // after the slot's last hand-over, which may listen again; before the wrapper clears
        // the slot provider that an edit told on another thread reads
        this->object.leavePack();
    }
};

} // namespace control
} // namespace lattix
