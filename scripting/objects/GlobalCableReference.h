#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/objects/AudioThreadValueQueue.h"

namespace orvo
{
namespace ScriptingObjects
{

/** The script's handle on one cable of the global routing manager ("GlobalCable", made by
    the routing manager object's getCable()): sends and reads values in a range of its own,
    calls script functions back when the value or data arrive and wires the cable to macros,
    global modulators and module parameters.
*/
class GlobalCableReference  : public ConstScriptingObject
{
public:
    using Manager = lattix::routing::GlobalRoutingManager;

    /** The script's input range; converts without clamping (the cable clamps). */
    struct InputRange
    {
        double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
        bool inverted = false;
        bool identity = true;

        void checkIfIdentity() noexcept         { identity = start == 0.0 && end == 1.0 && skew == 1.0 && ! inverted; }
        double convertFrom0to1 (double x) const noexcept;
        double convertTo0to1 (double v) const noexcept;
    };

    /** What the reference's targets read of it, shared with them: the cable may still call a
        target after its reference has gone (let go of inside a delivery, the targets stay in the
        list until it ends), and another thread delivering the same cable may be inside one then.
    */
    struct TargetState  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<TargetState>;

        // Set on the scripting thread; the sending threads read it.
        InputRange range;
        std::atomic<bool> sendingData { false };
    };

    GlobalCableReference (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& cable);
    ~GlobalCableReference() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return getCable() != nullptr; }

    //==============================================================================
    double getValue() const;
    double getValueNormalised() const;
    void setValue (double inputWithinRange);
    void setValueNormalised (double normalisedInput);
    void sendData (const juce::var& dataToSend);

    void setRange (double min, double max);
    void setRangeWithSkew (double min, double max, double midPoint);
    void setRangeWithStep (double min, double max, double stepSize);

    /** A synchronous callback needs an inline function; any other stays unconnected. */
    void registerCallback (const juce::var& callbackFunction, const juce::var& synchronous);
    void registerDataCallback (const juce::var& dataCallbackFunction);
    bool deregisterCallback (const juce::var& callbackFunction);

    void connectToMacroControl (int macroIndex, bool macroIsTarget, bool filterRepetitions);
    void connectToGlobalModulator (const juce::String& lfoId, bool addToMod);
    void connectToModuleParameter (const juce::String& processorId, const juce::var& parameterIndexOrId, const juce::var& targetObject);

    //==============================================================================
    Manager::Cable* getCable() const noexcept           { return dynamic_cast<Manager::Cable*> (cable.getObject()); }
    const InputRange& getRange() const noexcept         { return state->range; }

    /** The id prefix of this reference's targets: the owning processor's id and ".". */
    juce::String getProcessorPrefix() const;

    /** SyncNotification (911) or a true value means synchronous; 912 and 913 asynchronous. */
    static bool isSynchronousNotification (const juce::var& v);

    /** The shared icon of the script's cable targets. */
    static juce::Path getScriptReferenceIcon();

    class Callback;
    class DataCallback;
    class DummyTarget;

    /** The last data packet sent by this reference is being delivered. */
    bool isSendingData() const noexcept                 { return state->sendingData.load(); }

    /** The value callbacks, for tests and debug views. */
    const juce::OwnedArray<Callback>& getCallbacks() const noexcept     { return callbacks; }

private:
    /** A change of the cable's targets asked for by a synchronous callback on the audio thread,
        inside a delivery (see Cable::isDeliveringOnThisThread()): it can neither wait for the
        list nor be kept for later without allocating, so it is refused.
    */
    bool isTargetChangeRefused() const;

    /** Deletes a target taken out of this reference's lists, at once or, inside a delivery on
        the calling thread, once the outermost one has taken it off the cable: it may be the
        very callback that runs, and other threads may still reach it until then.
    */
    void retire (std::unique_ptr<Manager::CableTargetBase> target);

    /** Makes the packet's bytes, stores them on the cable and calls its targets. Not on the
        audio thread: it allocates and takes the cable's locks.
    */
    void sendDataNow (const juce::var& dataToSend);
    void reportRefusedData (int numRefused);

    juce::var cable;
    juce::WeakReference<OrvoJavascriptEngine> engine;
    std::unique_ptr<DummyTarget> dummyTarget;
    juce::OwnedArray<Callback> callbacks;
    juce::OwnedArray<DataCallback> dataCallbacks;
    const TargetState::Ptr state { new TargetState() };

    // the packets sent in a MIDI callback, which the message thread sends on
    std::unique_ptr<AudioThreadValueQueue> audioThreadData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalCableReference)
};

//==============================================================================
/** Stands for the script reference in the cable's target list; receives nothing. */
class GlobalCableReference::DummyTarget  : public Manager::CableTargetBase
{
public:
    explicit DummyTarget (GlobalCableReference& r);
    ~DummyTarget() override;

    juce::String getTargetId() const override   { return targetId; }
    void sendValue (double) override            {}
    juce::Path getTargetIcon() const override   { return getScriptReferenceIcon(); }

private:
    Manager::Cable* const cable;
    // Taken when it is made: it may outlive its reference until a delivery ends.
    const juce::String targetId;
};

/** A value callback: called at once on the sending thread (synchronous, inline functions
    only) or, coalesced, from the pooled updater's tick through the script thread pool.
*/
class GlobalCableReference::Callback  : public Manager::CableTargetBase,
                                        public PooledUIUpdater::SimpleTimer
{
public:
    Callback (GlobalCableReference& r, const juce::var& function, bool synchronous);
    ~Callback() override;

    juce::String getTargetId() const override   { return targetId; }
    juce::Path getTargetIcon() const override   { return getScriptReferenceIcon(); }

    /** Any thread; the synchronous call runs on it (the function is real-time safe then). */
    void sendValue (double normalisedValue) override;

    void timerCallback() override;

    bool matches (const juce::var& f) const     { return holder.matches (f); }
    bool isConnected() const noexcept           { return connected; }
    bool isSynchronous() const noexcept         { return synchronous; }

    /** From now on it calls nothing: it was deregistered and waits to leave the cable. */
    void deactivate() noexcept                  { active.store (false); }

private:
    const TargetState::Ptr state;
    Manager::Cable* const cable;
    std::atomic<bool> active { true };
    WeakCallbackHolder holder;
    const bool synchronous;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> changed { false };
    juce::String targetId;
    bool connected = false;
};

/** A data callback: reads each packet back as a value and queues the function with it,
    skipping the packets its own reference sends.
*/
class GlobalCableReference::DataCallback  : public Manager::CableTargetBase
{
public:
    DataCallback (GlobalCableReference& r, const juce::var& function);
    ~DataCallback() override;

    juce::String getTargetId() const override   { return targetId; }
    juce::Path getTargetIcon() const override   { return getScriptReferenceIcon(); }
    void sendValue (double) override            {}
    void sendData (const void* data, size_t numBytes) override;

    bool matches (const juce::var& f) const     { return holder.matches (f); }

    /** From now on it calls nothing: it was deregistered and waits to leave the cable. */
    void deactivate() noexcept                  { active.store (false); }

private:
    const TargetState::Ptr state;
    Manager::Cable* const cable;
    std::atomic<bool> active { true };
    WeakCallbackHolder holder;
    juce::String targetId;
};

} // namespace ScriptingObjects
} // namespace orvo
