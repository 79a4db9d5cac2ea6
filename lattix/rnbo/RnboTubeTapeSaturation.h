#pragma once

#include "lattix/rnbo/MixRamp.h"
#include "lattix/rnbo/NumberObject.h"
#include "lattix/rnbo/PatcherInterface.h"
#include "lattix/rnbo/RnboList.h"
#include "lattix/rnbo/TapeSaturator.h"
#include "lattix/rnbo/TransportSignal.h"

#include <array>
#include <vector>

namespace RNBO
{

/** The stereo tube/tape saturation patch: two saturators and an equal-power dry/wet crossfade
    on a 10 ms ramp, five parameters and a mix on MIDI controller 10.
*/
class RnboTubeTapeSaturation  : public PatcherInterface
{
public:
    enum Parameter { KnbDryWet, KnbInput, KnbDrive, KnbBlend, KnbOutput, numParameters };

    RnboTubeTapeSaturation() = default;

    int getNumParameters() const override                                  { return numParameters; }
    const char* getParameterName (ParameterIndex index) const override;
    const char* getParameterId (ParameterIndex index) const override       { return getParameterName (index); }
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) const override;
    ParameterValue getParameterValue (ParameterIndex index) const override;
    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) override;
    void resendParameter (ParameterIndex index, MillisecondTime time) override;
    const char* resolveTag (MessageTag tag) const noexcept override;
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue normalised) const override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) const override;

    int getNumMidiInputPorts() const override                              { return 1; }
    int getNumInputChannels() const override                               { return 2; }
    int getNumOutputChannels() const override                              { return 2; }

    void initialize() override;
    void prepareToProcess (double sampleRate, int maxBlockSize, bool force) override;
    void beginBlock (int numSamples) override                               { currentBlockSize = numSamples; }
    void process (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples) override;
    void processMidiEvent (MillisecondTime time, const std::uint8_t* data, int length) override;
    void processNumMessage (MessageTag tag, MessageTag objectTag, MillisecondTime time, ParameterValue value) override;
    void processTempoEvent (MillisecondTime time, double bpm) override;
    void processTransportEvent (MillisecondTime time, bool isPlaying) override;
    void processBeatTimeEvent (MillisecondTime time, double beatTime) override;
    void processTimeSignatureEvent (MillisecondTime time, int numerator, int denominator) override;
    void processClockEvent (MillisecondTime time, ClockId clockId) override;
    void getPreset (Preset& preset) const override;
    void setPreset (const Preset& preset) override;
    void setOutport (EventHandler* handler) override                        { outport = handler; }
    void setEngine (Engine* newEngine) override                             { engine = newEngine; }

    /** The time (ms) of the event being handled, and the sample of the current block it falls
        on: (time - the engine's time) x rate / 1000, rounded, within the block.
    */
    MillisecondTime getCurrentTime() const noexcept                        { return currentTime; }
    int getSampleOffset() const noexcept                                    { return sampleOffset; }

    /** The mix ramp, for inspection. */
    const MixRamp& getMixRamp() const noexcept                              { return mixRamp; }

    /** Sends a list to the mix ramp at the current event's sample, as the subpatcher's inlet
        would: one value ramps over the default time, pairs give target and time (ms).
    */
    void sendMixList (number_list& targets) noexcept;

    /** The host's transport as the patch last heard it; nothing in this patch reads it. */
    struct Transport
    {
        double tempo = 120.0, beatTime = 0.0;
        bool playing = false;
        int numerator = 4, denominator = 4;
    };

    const Transport& getTransport() const noexcept                         { return transport; }

    /** The same per sample of the current block: each change holds from its event's sample. */
    enum class TransportValue { tempo, state, beatTime, numerator, denominator };
    const TransportSignal& getTransportSignal (TransportValue v) const noexcept   { return transportSignals[(size_t) v]; }

    /** The clock of the mix ramp's end notice: when the ramp comes to rest at its target, the patch
        asks its engine for this clock event at the sample it got there (nothing in the patch
        listens to it).
    */
    static constexpr ClockId mixRampEndClock = tag ("Mix~/line_obj-end");

    /** The number box with an object tag (null for none), for inspection. */
    const NumberObject* findNumberObject (MessageTag objectTag) const noexcept;

    /** Sorts values[lo..hi] (inclusive), ascending or descending, and permutes the companion
        list alike so that pairs stay together. Values compare as single-precision floats.
    */
    static void sortListPair (list& values, list& companion, int lo, int hi, bool ascending);

    /** Partitions values[lo..hi] around the element at hi; returns the pivot's final index. */
    static int partitionListPair (list& values, list& companion, int lo, int hi, bool ascending);

    static void swapListElements (list& l, int i, int j);

    /** The shaper of the left channel alone, for inspection. */
    const TapeSaturator& getSaturator (int channel) const noexcept         { return saturators[(size_t) channel]; }

private:
    void processChunk (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples);
    void runChain (ParameterIndex index);
    void setCurrentTime (MillisecondTime time) noexcept;
    void setCurrentTimeToNow() noexcept;
    void setTransportValue (TransportValue v, double value) noexcept;

    /** Tells the runtime the parameter's value, and that the preset is touched when it moved
        away from the value last reported so.
    */
    void reportParameterChange (ParameterIndex index);
    NumberObject* findNumberObject (MessageTag objectTag) noexcept;

    // Each chain from its number box on: a box's "valin" enters here.
    void fromDryWetNumber (ParameterValue v);
    void fromMixInNumber (ParameterValue v);
    void fromMixOutNumber (ParameterValue v);
    void fromInputNumber (ParameterValue v);
    void fromDriveNumber (ParameterValue v);
    void fromBlendNumber (ParameterValue v);
    void fromOutputNumber (ParameterValue v);

    std::array<float, numParameters> values { 50.0f, 0.0f, 50.0f, 50.0f, 0.0f };
    std::array<float, numParameters> lastTouched { 50.0f, 0.0f, 50.0f, 50.0f, 0.0f };
    std::array<TapeSaturator, 2> saturators;
    MixRamp mixRamp;
    Transport transport;
    std::array<TransportSignal, 5> transportSignals { TransportSignal (120.0), TransportSignal (0.0), TransportSignal (0.0),
                                                      TransportSignal (4.0), TransportSignal (4.0) };
    EventHandler* outport = nullptr;
    Engine* engine = nullptr;
    MillisecondTime currentTime = 0.0;
    int sampleOffset = 0, currentBlockSize = 0;
    std::int64_t sampleCounter = 0;

    // the number boxes of the patch, then the two of its "Mix~" subpatcher
    NumberObject dryWetNumber { tag ("number_obj-8") }, inputNumber { tag ("number_obj-9") },
                 driveNumber { tag ("number_obj-12") }, blendNumber { tag ("number_obj-15") },
                 outputNumber { tag ("number_obj-7") }, mixInNumber { tag ("Mix~/number_obj-8") },
                 mixOutNumber { tag ("Mix~/number_obj-5") };
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    bool prepared = false;
    std::vector<float> wet[2], mixBuffer, zeros, scratch;
};

} // namespace RNBO
