#pragma once

#include "lattix/rnbo/PatcherInterface.h"

#include <memory>

namespace RNBO
{

/** The runtime's object that runs one patch. Events scheduled on it reach the patch at once,
    on the calling thread, which the node graph makes the audio thread: the patch is never
    called from two threads at the same time.
*/
class CoreObject
{
public:
    CoreObject() = default;

    /** Takes ownership of a patch and initialises it. */
    void setPatcher (std::unique_ptr<PatcherInterface> newPatcher);

    PatcherInterface* getPatcher() const noexcept        { return patcher.get(); }

    void prepareToProcess (double sampleRate, int blockSize, bool force = false);
    void process (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples);

    int getNumParameters() const;
    const char* getParameterName (ParameterIndex index) const;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) const;
    ParameterValue getParameterValue (ParameterIndex index) const;
    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time = 0.0);

    void scheduleMidiEvent (const std::uint8_t* data, int length);
    void scheduleMessage (MessageTag tag, MessageTag objectTag, ParameterValue value);
    void scheduleTempoEvent (double bpm);
    void scheduleTransportEvent (bool isPlaying);
    void scheduleBeatTimeEvent (double beatTime);
    void scheduleTimeSignatureEvent (int numerator, int denominator);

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

private:
    std::unique_ptr<PatcherInterface> patcher;
    EventHandler* eventHandler = nullptr;
};

} // namespace RNBO
