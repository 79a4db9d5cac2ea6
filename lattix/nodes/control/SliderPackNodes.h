#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "lattix/nodes/control/BranchCable.h"
#include "lattix/nodes/control/ControlNodeBases.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace lattix::control
{

namespace pimpl
{
/** What the slider-pack and table control nodes share: one data slot, no audio, no voices, and
    the last record the slot handed over. The slot calls setExternalData under the data object's
    write lock, so the reads that follow from there take the same lock again on the same thread.
*/
struct data_control_base  : public mothernode,
                            public no_processing
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;

    explicit data_control_base (const juce::Identifier& id) : no_processing (id) {}

    /** A value view of channel 0 of the data. */
    struct Values
    {
        Values() = default;
        Values (float* d, int n) noexcept : data (d), size (n) {}

        float* data = nullptr;
        int size = 0;
    };

    /** The pack handed over last; any thread (the record itself is read as ScopedHandedRead says). */
    orvo::SliderPackData* getSliderPack() const noexcept
    {
        return dynamic_cast<orvo::SliderPackData*> (handedObject.load());
    }

    void storeData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d)
    {
        externalData = d != nullptr ? kurn::ExternalData (d) : kurn::ExternalData();
        handedObject.store (d);
        juce::ignoreUnused (t);
    }

    kurn::ExternalData externalData;
    // what the record was taken from, published after it (see ScopedHandedRead)
    std::atomic<orvo::ComplexDataUIBase*> handedObject { nullptr };
};

/** The "Value" parameter of a cable node, through which the output step that follows new data
    goes. The slot refreshes the data on the thread that changed it, beside the render: the
    parameter hands the step to the rendering thread then (the targets are that thread's), and
    takes it at once where no other thread renders.
*/
struct value_hand_over
{
    /** Another parameter of the node than "Value" may be handed over the same way. */
    explicit value_hand_over (const char* parameterId = "Value") noexcept : id (parameterId) {}

    void bind (void* owningNode)        { owner = static_cast<NodeBase*> (owningNode); }

    /** "Value" exists once the node is prepared (its parameters come after its data slot); the
        thread that prepares is the one that edits the node.
    */
    void findParameter()
    {
        if (auto* n = owner.get())
            parameter.store (n->getParameterFromName (juce::String (id)), std::memory_order_release);
    }

    /** Hands a new value of the parameter to the rendering thread; false before the node was
        first prepared: the caller takes the value at once then.
    */
    bool handOver (double newValue)
    {
        if (auto* p = parameter.load (std::memory_order_acquire))
        {
            p->setValueAsync (newValue);
            return true;
        }

        return false;
    }

    /** Hands the parameter's newest value over again, one still waiting for the rendering
        thread included: the node's last applied value would replace that newer one. False
        before the node was first prepared: the caller takes the step at once then.
    */
    bool handOver()
    {
        if (auto* p = parameter.load (std::memory_order_acquire))
        {
            p->setValueAsync (p->getValue());
            return true;
        }

        return false;
    }

private:
    const char* id;
    juce::WeakReference<NodeBase> owner;                // the thread that builds and prepares the node reads it
    std::atomic<Parameter*> parameter { nullptr };      // owned by the node, which outlives the slot's hand-overs
};
} // namespace pimpl

//==============================================================================
/** "packN_writer": N parameters "Value1" ... "ValueN" that write slider 0 ... N-1 of the slot's
    slider pack; a pack handed to it is resized to N sliders.
*/
template <int N>
struct pack_writer  : public pimpl::data_control_base,
                      public pimpl::no_parameter
{
    static constexpr int numSliderPacks = 1;

    static juce::Identifier getStaticId()       { return juce::Identifier ("pack" + juce::String (N) + "_writer"); }
    static juce::String getDescription()        { return "Writes the values from the parameter sliders into a slider pack"; }

    pack_writer() : pimpl::data_control_base (getStaticId()) {}

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        storeData (t, d);

        if (auto* sp = getSliderPack())
            sp->setNumSliders (N);
    }

    template <int P>
    void setValue (double v)
    {
        if (auto* sp = getSliderPack())
            sp->setValue (P, (float) v, juce::sendNotificationAsync, false);
    }

    void createParameters (parameter::data::List& list)
    {
        addParameters (list, std::make_integer_sequence<int, N>());
    }

private:
    template <int... P>
    void addParameters (parameter::data::List& list, std::integer_sequence<int, P...>)
    {
        (addParameter<P> (list), ...);
    }

    template <int P>
    void addParameter (parameter::data::List& list)
    {
        parameter::data d ("Value" + juce::String (P + 1), { 0.0, 1.0 }, 0.0);
        d.callback = parameter::ParameterCallback::forMember<pack_writer, &pack_writer::setValue<P>> (this);
        list.add (std::move (d));
    }
};

//==============================================================================
/** "pack_resizer": "NumSliders" sets the slider count of the slot's slider pack, rounded to the
    nearest integer (ties to even) and kept within 1..128.

    A resize allocates the pack's new storage, so a value that arrives off the thread that made
    the node (the message thread; host automation comes on the audio thread) is kept and
    applied at the next tick of the pooled interface timer; without a timer it waits for the
    next value set on the message thread.
*/
struct pack_resizer  : public pimpl::data_control_base,
                       public pimpl::no_parameter
{
    static constexpr int numSliderPacks = 1;
    static constexpr int maxSliders = 128;

    // "NumSliders" is made without an index and keeps -1
    static constexpr bool leavesParameterIndexUnset = true;

    static juce::Identifier getStaticId()       { return "pack_resizer"; }
    static juce::String getDescription()        { return "Dynamically resizes a slider pack"; }

    pack_resizer() : pimpl::data_control_base (getStaticId()) {}

    ~pack_resizer() override
    {
        deferred.reset();
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        storeData (t, d);

        if (deferred == nullptr && d != nullptr && d->getUpdater().getGlobalUIUpdater() != nullptr)
            deferred = std::make_unique<DeferredResize> (*this, d->getUpdater().getGlobalUIUpdater());
    }

    static int toSliderCount (double v) noexcept
    {
        if (std::isnan (v))
            return 1;

        return (int) std::nearbyint (juce::jlimit (1.0, (double) maxSliders, v));
    }

    /** Any thread: resizes at once on the message thread, else later (see above). */
    void setNumSliders (double v)
    {
        const auto n = toSliderCount (v);

        // JUCE's own message-thread test takes a mutex
        if (juce::Thread::getCurrentThreadId() != creatingThread)
        {
            pendingCount.store (n);

            if (deferred != nullptr)
                deferred->requestStart();

            return;
        }

        pendingCount.store (-1);
        resize (n);
    }

    void createParameters (parameter::data::List& list)
    {
        // the slot's own pack starts with 16 sliders, so a new node leaves it as it is
        parameter::data d ("NumSliders", { 0.0, (double) maxSliders, 1.0 }, (double) orvo::SliderPackData::defaultNumSliders);
        d.callback = parameter::ParameterCallback::forMember<pack_resizer, &pack_resizer::setNumSliders> (this);
        list.add (std::move (d));
    }

    /** Applies a count that arrived off the message thread. Message thread. */
    void applyPendingCount()
    {
        const auto n = pendingCount.exchange (-1);

        if (n > 0)
            resize (n);
    }

private:
    struct DeferredResize  : public orvo::PooledUIUpdater::SimpleTimer
    {
        DeferredResize (pack_resizer& p, orvo::PooledUIUpdater* u) : SimpleTimer (u, false), parent (p) {}
        ~DeferredResize() override          { detachFromUpdater(); }

        void timerCallback() override
        {
            stop();
            parent.applyPendingCount();
        }

        pack_resizer& parent;
    };

    void resize (int n)
    {
        // The pack takes its own write lock for the exchange and tells its listeners after it:
        // held around the call, the listeners' lock would be waited for inside it, while another
        // writer's listener (a script's set, told under that lock) waits for this write lock.
        if (auto* sp = getSliderPack())
            sp->setNumSliders (n);
    }

    const juce::Thread::ThreadID creatingThread = juce::Thread::getCurrentThreadId();
    std::atomic<int> pendingCount { -1 };
    std::unique_ptr<DeferredResize> deferred;
};

//==============================================================================
/** "cable_pack": sends the slider that "Value" points at (n sliders, slider n x Value
    truncated) and shows that slider on the pack. Sends on the thread of the change; the send
    that follows new pack data goes through "Value" like a value set from outside, so that a
    pack refreshed beside the render (a script setting its values) reaches the targets on the
    rendering thread.
*/
template <typename ParameterType = parameter::dynamic_base_holder>
struct cable_pack  : public pimpl::data_control_base,
                     public pimpl::parameter_node_base<ParameterType>
{
    static constexpr int numSliderPacks = 1;

    static juce::Identifier getStaticId()       { return "cable_pack"; }
    static juce::String getDescription()        { return "Uses a slider pack to modify a modulation signal"; }

    cable_pack()
        : pimpl::data_control_base (getStaticId()),
          pimpl::parameter_node_base<ParameterType> (getStaticId())
    {
    }

    static ParameterType* getOutput (void* o) noexcept      { return static_cast<cable_pack*> (o)->output.get(); }

    void initialise (void* owningNode) override             { valueHandOver.bind (owningNode); }
    void prepare (PrepareSpecs) override                    { valueHandOver.findParameter(); }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        storeData (t, d);

        if (externalData.numSamples > 0)
        {
            externalData.referBlockTo (values, 0);
            sendAfterNewData();
        }
        else
        {
            values = {};
        }
    }

    void setValue (double v)
    {
        lastValue = v;
        send();
    }

    /** The slider index for an input: n x v truncated, within the sliders. */
    static int getIndex (int numValues, double v) noexcept
    {
        if (numValues <= 1 || std::isnan (v))
            return 0;

        return (int) juce::jlimit (0.0, (double) (numValues - 1), std::trunc ((double) numValues * v));
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data d ("Value", { 0.0, 1.0 }, 0.0);
        d.callback = parameter::ParameterCallback::forMember<cable_pack, &cable_pack::setValue> (this);
        list.add (std::move (d));
    }

private:
    /** The output step with the last value once new data came (see value_hand_over). */
    void sendAfterNewData()
    {
        if (! valueHandOver.handOver())
            send();
    }

    void send()
    {
        double out = 0.0;
        int index = 0;
        kurn::ExternalData shown;

        {
            // a value may come from the audio thread, and a refresh of the pack is handed over
            // on the thread that tells it: while the record is being rewritten it is skipped
            // rather than waited for
            const data::ScopedHandedRead read (handedObject, &externalData);

            if (! read.isReadable() || values.size == 0)
                return;

            index = getIndex (values.size, lastValue.load());
            out = (double) std::atomic_ref<float> (values.data[index]).load (std::memory_order_relaxed);
            shown = externalData;
        }

        this->getParameter().call (out);
        shown.setDisplayedValue ((double) index);
    }

    Values values;
    std::atomic<double> lastValue { 0.0 };     // set by "Value", read by hand-overs on any thread
    pimpl::value_hand_over valueHandOver;
};

//==============================================================================
/** "cable_table": sends the table's 512-point lookup at "Value", linearly interpolated, and
    shows the read position on the table. Sends on the thread of the change; the send after an
    edit of the table goes through "Value" (see value_hand_over).
*/
template <typename ParameterType = parameter::dynamic_base_holder>
struct cable_table  : public pimpl::data_control_base,
                      public pimpl::parameter_node_base<ParameterType>
{
    static constexpr int numTables = 1;
    static constexpr int tableSize = 512;

    static juce::Identifier getStaticId()       { return "cable_table"; }
    static juce::String getDescription()        { return "Modify a modulation signal using a lookup table"; }

    cable_table()
        : pimpl::data_control_base (getStaticId()),
          pimpl::parameter_node_base<ParameterType> (getStaticId())
    {
    }

    static ParameterType* getOutput (void* o) noexcept      { return static_cast<cable_table*> (o)->output.get(); }

    void initialise (void* owningNode) override             { valueHandOver.bind (owningNode); }
    void prepare (PrepareSpecs) override                    { valueHandOver.findParameter(); }

    /** An edit of the table is handed over on the thread that made it: the step that follows
        goes to the rendering thread as cable_pack's does.
    */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        storeData (t, d);
        externalData.referBlockTo (values, 0);

        if (! valueHandOver.handOver())
            send (lastValue.load());
    }

    void setValue (double v)                    { send (v); }

    /** The table at v: entries i = 512 v truncated and i + 1 (both within the table), the
        fraction in single precision, the result rounded to a float.
    */
    static float lookUp (const float* table, int size, double v) noexcept
    {
        if (std::isnan (v))
            v = 0.0;

        const auto g = (double) tableSize * juce::jlimit (-1.0e6, 1.0e6, v);
        const auto i = (int) g;
        const auto last = juce::jmin (size, tableSize) - 1;
        const auto y0 = table[juce::jlimit (0, last, i)];
        const auto y1 = table[juce::jlimit (0, last, i + 1)];
        const auto f = (float) (g - (double) i);
        return y0 + (y1 - y0) * f;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data d ("Value", { 0.0, 1.0 }, 0.0);
        d.callback = parameter::ParameterCallback::forMember<cable_table, &cable_table::setValue> (this);
        list.add (std::move (d));
    }

private:
    void send (double v)
    {
        lastValue = v;
        float out = 0.0f;
        kurn::ExternalData shown;

        {
            // skipped, not waited for, while the record or the table is being rewritten (see
            // cable_pack)
            const data::ScopedHandedRead read (handedObject);

            if (! read.isReadable() || values.size == 0)
                return;

            out = lookUp (values.data, values.size, v);
            shown = externalData;
        }

        this->getParameter().call ((double) out);
        shown.setDisplayedValue (v);
    }

    Values values;
    std::atomic<double> lastValue { 0.0 };     // set by "Value", read by hand-overs on any thread
    pimpl::value_hand_over valueHandOver;
};

//==============================================================================
/** The slider-pack slot of "sliderbank": the plain slider-pack slot that also keeps its pack at
    one slider per output, following the node's "SwitchTargets" (the slot itself follows
    "NumParameters"). Message thread.
*/
struct sliderbank_pack  : public data::dynamic::sliderpack
{
    sliderbank_pack (data::base& nodeData, int slotIndex) : data::dynamic::sliderpack (nodeData, slotIndex) {}

    ~sliderbank_pack() override
    {
        detach();
    }

    /** Whether the pack has another slider count than the node has outputs. */
    bool needsResize (const orvo::SliderPackData& sp) const
    {
        return switchTargets.isValid() && sp.getNumSliders() != getNumOutputs();
    }

    void matchSliderCount()
    {
        if (auto* sp = dynamic_cast<orvo::SliderPackData*> (getCurrentlyUsedData()); sp != nullptr && switchTargets.isValid())
            sp->setNumSliders (getNumOutputs());
    }

protected:
    /** Follows the node's outputs from before the binding on, so that the first pack handed to
        the bank already gets the bank's slider count. A binding step rather than an initialise
        of its own: every caller of the slot's initialise, through the slot base too, gets it.
    */
    void bind (NodeBase* node) override
    {
        switchTargets = node->getValueTree().getChildWithName (PropertyIds::SwitchTargets);
        targetsListener.setCallback (switchTargets, orvo::valuetree::AsyncMode::Synchronously,
                                     [this] (juce::ValueTree&, bool) { matchSliderCount(); });
        data::dynamic::sliderpack::bind (node);
        matchSliderCount();
    }

    void leaveTypeListeners() override
    {
        targetsListener.reset();
        data::dynamic::sliderpack::leaveTypeListeners();
    }

private:
    int getNumOutputs() const                   { return juce::jmax (1, switchTargets.getNumChildren()); }

    juce::ValueTree switchTargets;
    orvo::valuetree::ChildListener targetsListener;
};

//==============================================================================
/** "sliderbank": sends slider i x "Value" to output i (at most 8 outputs). A slider edit
    resends that slider's output only. Its data slot, a `sliderbank_pack`, keeps one slider per
    output.

    Slider edits and pack hand-overs come on the thread of the change, beside the render: they
    mark the outputs to send and hand the current "Value" over (see value_hand_over), which
    sends the marked outputs on the rendering thread, or at once where no other thread renders.
*/
template <typename ParameterType = parameter::dynamic_list>
struct sliderbank  : public branch_base<ParameterType>,
                     private orvo::ComplexDataUIUpdaterBase::EventListener
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = false;
    static constexpr int numSliderPacks = 1;
    static constexpr int maxOutputs = 8;

    static juce::Identifier getStaticId()       { return "sliderbank"; }
    static juce::String getDescription()        { return "Scale a value with a slider pack and send it to multiple targets"; }

    sliderbank() : branch_base<ParameterType> (getStaticId()) {}

    ~sliderbank() override
    {
        // the node's slots (and the pack they own) may be gone already
        leavePack();
    }

    /** Stops the pack's edits from reaching the bank, and waits for one being told on another
        thread: such an edit reaches the bank's slot through the slot provider, so the bank
        leaves before its data wrapper clears that and its slot goes.
    */
    void leavePack()
    {
        if (auto* d = listenedTo.get())
            d->getUpdater().removeEventListener (this);

        listenedTo = nullptr;
    }

    void initialise (void* owningNode) override
    {
        this->initialiseOutputs (static_cast<NodeBase*> (owningNode));
        valueHandOver.bind (owningNode);
    }

    void prepare (PrepareSpecs) override                    { valueHandOver.findParameter(); }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        auto* previous = externalData.obj;
        const auto previousGeneration = externalData.generation;
        const auto previousSize = values.size;

        if (auto* l = listenedTo.get())
            l->getUpdater().removeEventListener (this);

        listenedTo = nullptr;
        externalData = d != nullptr ? kurn::ExternalData (d) : kurn::ExternalData();
        juce::ignoreUnused (t);

        if (externalData.numSamples <= 0)
        {
            values = {};
            handedObject.store (d);
            return;
        }

        handedObject.store (d);

        if (auto* sp = getSliderPack())
        {
            sp->getUpdater().addEventListener (this);
            listenedTo = sp;
            externalData.referBlockTo (values, 0);

            // the slot hands the object again after each slider edit: that edit resends its own
            // output only, unless it met a hand-over and was skipped (see onComplexDataEvent)
            // a new buffer may have the old one's address: the storage generation tells them apart
            if (previous == d && previousGeneration == externalData.generation && previousSize == values.size)
            {
                if (resendPending.load())
                    handOver (allOutputs);

                return;
            }

            // the resize hands the resized pack over again, which sends
            if (auto* pack = getPackSlot(); pack != nullptr && pack->needsResize (*sp))
            {
                pack->matchSliderCount();
                return;
            }

            handOver (allOutputs);
        }
    }

    /** A value equal to the last one with outputs marked is the hand-over of those marks. */
    void setValue (double v)
    {
        const auto marked = markedOutputs.exchange (0);
        const auto last = lastValue.load();

        if (marked != 0 && (marked & allOutputs) == 0 && (v == last || (std::isnan (v) && std::isnan (last))))
        {
            sendMarked (marked);
            return;
        }

        lastValue = v;
        sendAll();
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data d ("Value", { 0.0, 1.0 }, 0.0);
        d.callback = parameter::ParameterCallback::forMember<sliderbank, &sliderbank::setValue> (this);
        list.add (std::move (d));
    }

    /** The pack handed over last; any thread. */
    orvo::SliderPackData* getSliderPack() const noexcept
    {
        return dynamic_cast<orvo::SliderPackData*> (handedObject.load());
    }

private:
    /** The bank's slot, which its data wrapper provides; none for a bank outside one. */
    sliderbank_pack* getPackSlot() const
    {
        return this->dataProvider != nullptr ? dynamic_cast<sliderbank_pack*> (this->dataProvider->getDataSlot()) : nullptr;
    }

    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var v) override
    {
        if (t != orvo::ComplexDataUIUpdaterBase::EventType::ContentChange)
            return;

        const auto k = (int) v;

        if (! juce::isPositiveAndBelow (k, maxOutputs) || k >= this->outputs.getNumOutputs())
            return;

        handOver (1u << k);
    }

    // marks one bit per output; this one asks for every output
    static constexpr uint32_t allOutputs = 1u << 31;

    /** Marks outputs to send and hands them to the thread that renders (see the class). Any
        thread: no lock, no allocation.
    */
    void handOver (uint32_t outputsToSend)
    {
        markedOutputs.fetch_or (outputsToSend);

        if (! valueHandOver.handOver())
            sendMarked (markedOutputs.exchange (0));
    }

    void sendMarked (uint32_t marked)
    {
        if ((marked & allOutputs) != 0)
        {
            sendAll();
            return;
        }

        for (int k = 0; k < maxOutputs; ++k)
            if ((marked & (1u << k)) != 0)
                sendOutput (k);
    }

    void sendOutput (int k)
    {
        if (k >= this->outputs.getNumOutputs())
            return;

        double out = 0.0;

        for (;;)
        {
            // The pack tells its edits while its listener lock is held, on any thread, and the
            // send comes there where no other thread renders. Another writer of the pack is
            // waited for, unless this thread renders or a thread waits for that listener lock
            // (a hand-over moving this registration, a resize telling its listeners): that one
            // may hold the pack's write lock and would wait for this very thread. The edit is
            // skipped then and resent by the hand-over that follows, or by the slot's deferred
            // one.
            const data::ScopedHandedRead read (handedObject, &externalData);

            if (read.getObject() == nullptr)
                return;

            // the pack's storage moved since the record was taken: the hand-over that follows
            // brings the new one
            if (read.isStale())
            {
                markResend();
                return;
            }

            if (read.isReadable())
            {
                if (k >= values.size)
                    return;

                out = (double) std::atomic_ref<float> (values.data[k]).load (std::memory_order_relaxed) * lastValue;
                break;
            }

            if (! mayWaitForAnotherWriter (*read.getObject()))
            {
                markResend();
                return;
            }

            std::this_thread::yield();
        }

        this->outputs.call (k, out);
    }

    /** A slider edit may wait for another writer of the pack: off the rendering thread, while no
        thread waits for the pack's listener lock, inside a slot.
    */
    bool mayWaitForAnotherWriter (orvo::ComplexDataUIBase& pack) const
    {
        auto* slot = getPackSlot();
        return slot != nullptr && ! slot->isOnRenderingThread() && ! pack.getUpdater().isListenerLockAwaited();
    }

    /** A skipped send goes out with the next hand-over: the one that follows a change of the
        pack, or the slot's deferred one. Any thread: no lock, no allocation.
    */
    void markResend() noexcept
    {
        resendPending = true;

        if (auto* slot = getPackSlot())
            slot->deferHandOver();
    }

    void sendAll()
    {
        resendPending = false;

        double out[maxOutputs];
        int n = 0;

        {
            // A parameter change may come on the audio thread, and a refresh of the pack is
            // handed over on the thread that tells it: while the record is being rewritten the
            // values are sent again once it is done (the next hand-over sends when it finds
            // this pending, see markResend), never waited for.
            const data::ScopedHandedRead read (handedObject, &externalData);

            if (read.getObject() == nullptr)
                return;

            if (! read.isReadable())
            {
                markResend();
                return;
            }

            n = juce::jmin (maxOutputs, values.size, this->outputs.getNumOutputs());

            for (int i = 0; i < n; ++i)
                out[i] = (double) std::atomic_ref<float> (values.data[i]).load (std::memory_order_relaxed) * lastValue;
        }

        for (int i = 0; i < n; ++i)
            this->outputs.call (i, out[i]);
    }

    kurn::ExternalData externalData;
    // what the record was taken from, published after it (see ScopedHandedRead)
    std::atomic<orvo::ComplexDataUIBase*> handedObject { nullptr };
    pimpl::data_control_base::Values values;
    std::atomic<double> lastValue { 0.0 };     // set by parameter changes, read by slider edits on any thread
    juce::WeakReference<orvo::ComplexDataUIBase> listenedTo;
    std::atomic<bool> resendPending { false };   // a slider edit was skipped during a hand-over
    std::atomic<uint32_t> markedOutputs { 0 };     // outputs to send, handed to the rendering thread
    pimpl::value_hand_over valueHandOver;
};

} // namespace lattix::control
