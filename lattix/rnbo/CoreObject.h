#pragma once

#include "lattix/rnbo/PatcherInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace RNBO
{

/** The runtime's object that runs one patch, and the engine of that patch: it keeps the clock
    (milliseconds since it started, advanced by each processed block) and the queue of events
    set for a later time. An event whose time has come reaches the patch at once, on the
    calling thread, which the node graph makes the audio thread; a later one waits in the queue
    and reaches the patch just before the block it falls in, which starts the change at that
    sample. The patch is never called from two threads at the same time: once a thread has
    processed, a parameter set on any other thread (the interface moving a knob) is handed to
    the processing thread, which takes the last value set at the start of its next block.
*/
class CoreObject  : private Engine
{
public:
    CoreObject() = default;

    /** Takes ownership of a patch and initialises it. */
    void setPatcher (std::unique_ptr<PatcherInterface> newPatcher);

    PatcherInterface* getPatcher() const noexcept        { return patcher.get(); }

    void prepareToProcess (double sampleRate, int blockSize, bool force = false);

    /** Runs the patch in pieces of at most the prepared block size, each after the events
        that fall in it. A piece takes one queue's worth of events and the rest of the sample
        the last of them falls on: more of them in one block (a handler answering each with
        another) cut it into shorter pieces, each ending where the next sample's events start,
        so that every event still lands on its sample. A block takes at most four queues' worth
        of events and eight per sample; what a handler keeps setting beyond that waits for the
        next block.
    */
    void process (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples);

    int getNumParameters() const;
    const char* getParameterName (ParameterIndex index) const;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) const;
    ParameterValue getParameterValue (ParameterIndex index) const;

    /** Sets a parameter at a time (ms) of the engine's clock; 0 or any time past means now.
        From a thread other than the processing one it waits for the next block's start, and a
        later change of the same parameter from such a thread replaces it. Never blocks.
    */
    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time = 0.0);

    /** The same with a value as 0 .. 1 of the parameter's range. */
    ParameterValue getParameterNormalized (ParameterIndex index) const;
    void setParameterValueNormalized (ParameterIndex index, ParameterValue normalised, MillisecondTime time = 0.0);

    /** Events for the patch at a time (ms) of the engine's clock, like parameter changes: one
        whose time has come reaches the patch at once, a later one waits for the block it falls
        in and lands on its sample there. One set while the patch takes another event, a preset or
        its start-up (from a handler of its notices) waits until that is done.
    */
    void scheduleMidiEvent (const std::uint8_t* data, int length, MillisecondTime time = 0.0);
    void scheduleMessage (MessageTag tag, MessageTag objectTag, ParameterValue value, MillisecondTime time = 0.0);
    void scheduleTempoEvent (double bpm, MillisecondTime time = 0.0);
    void scheduleTransportEvent (bool isPlaying, MillisecondTime time = 0.0);
    void scheduleBeatTimeEvent (double beatTime, MillisecondTime time = 0.0);
    void scheduleTimeSignatureEvent (int numerator, int denominator, MillisecondTime time = 0.0);

    /** The patch's parameter values as a preset, and back. Not for the audio thread. */
    void getPreset (Preset& preset) const;
    void setPreset (const Preset& preset);

    /** The handler that receives the patch's outport messages (null for none); it must
        outlive the core or be cleared first.
    */
    void setEventHandler (EventHandler* handler);

    int getNumMidiInputPorts() const;

    /** The patch declares no external data: none are asked for. */
    int getNumExternalDataRefs() const noexcept          { return 0; }

    /** The engine's clock: the time of the next block's first sample. */
    MillisecondTime getCurrentTime() const noexcept override;

    /** Whether the patch has reported a fault (only the first one is passed to the console). */
    bool hasReportedError() const noexcept               { return errorReported; }

    /** The number of events waiting for a later block. */
    int getNumPendingEvents() const noexcept             { return numPending; }

private:
    struct Event
    {
        enum class Kind { setValue, setNormalised, resend, midi, message, tempo, transport, beatTime, timeSignature, clock };

        Kind kind = Kind::setValue;
        ParameterIndex index = 0;       // a parameter, or a time signature's numerator
        ParameterValue value = 0.0;
        MessageTag tag = 0, objectTag = 0;
        std::uint8_t bytes[3] = {};
        int length = 0;                 // MIDI bytes, or a time signature's denominator
        MillisecondTime time = 0.0;
        std::int64_t sample = 0;
    };

    static constexpr int maxPendingEvents = 128;
    // a ramp's end notice for each of the (at most a queue's worth of) samples the events of
    // one piece of a block fall on, and for a ramp begun before it
    static constexpr int maxClockEventsPerBlock = maxPendingEvents + 2;

    void reportError (const char* message) noexcept override;
    void scheduleParameterResend (ParameterIndex index, MillisecondTime time) noexcept override;
    void scheduleClockEvent (ClockId clockId, MillisecondTime time) noexcept override;

    std::int64_t sampleOf (MillisecondTime time) const noexcept;
    Event eventAtNow() const noexcept;
    void schedule (Event::Kind kind, ParameterIndex index, ParameterValue value, MillisecondTime time) noexcept;
    void schedule (Event e) noexcept;
    void enqueueForNextBlock (Event e) noexcept;
    void enqueue (const Event& e) noexcept;
    void deliver (const Event& e) noexcept;
    /** Hands over the events due before `blockEnd`, at most one queue's worth and no more than
        the block's budget (which it lowers); returns where the piece they fall in ends.
    */
    std::int64_t deliverEventsOfPiece (std::int64_t blockEnd, int& budget) noexcept;
    void deliverClockEventsOfBlock() noexcept;

    /** Delivers a parameter change on the processing thread, or hands it over to it. */
    void setParameter (Event::Kind kind, ParameterIndex index, ParameterValue value, MillisecondTime time) noexcept;
    void handOver (ParameterIndex index, ParameterValue value, MillisecondTime time) noexcept;
    /** Makes the calling thread the processing one and delivers what other threads handed over. */
    void takeHandedOverParameters() noexcept;

    // The last value another thread set for a parameter, until the processing thread takes it.
    struct HandedOverParameter
    {
        std::atomic<ParameterValue> value { 0.0 };
        std::atomic<MillisecondTime> time { 0.0 };
        std::atomic<bool> pending { false };
    };

    std::unique_ptr<PatcherInterface> patcher;
    EventHandler* eventHandler = nullptr;
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    std::int64_t samplesProcessed = 0;
    std::array<Event, maxPendingEvents> pending;
    int numPending = 0;

    // clock events the patch asks for while it processes: handed on when its call returns
    std::array<Event, maxClockEventsPerBlock> blockClockEvents;
    int numBlockClockEvents = 0;
    const Event* beingDelivered = nullptr;
    bool processing = false;
    bool errorReported = false;

    std::unique_ptr<HandedOverParameter[]> handedOver;
    int numHandedOver = 0;
    std::atomic<bool> anyHandedOver { false };
    std::atomic<juce::Thread::ThreadID> processingThread { nullptr };
    // threads delivering at once: the processing one, or any while none has processed yet
    std::atomic<int> numDirectCallers { 0 };
};

} // namespace RNBO
