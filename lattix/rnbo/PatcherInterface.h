#pragma once

#include "lattix/rnbo/Engine.h"
#include "lattix/rnbo/EventHandler.h"
#include "lattix/rnbo/RnboTypes.h"

#include <juce_core/juce_core.h>

namespace RNBO
{

/** A preset: "__presetid", then one object per parameter id holding its "value". */
using Preset = juce::DynamicObject;

/** The operations a core object asks of a patch: its parameters, its ports, its processing
    and the events the core hands on. Everything here may run on the audio thread.
*/
class PatcherInterface
{
public:
    virtual ~PatcherInterface() = default;

    virtual int getNumParameters() const = 0;
    virtual const char* getParameterName (ParameterIndex index) const = 0;
    virtual const char* getParameterId (ParameterIndex index) const = 0;
    virtual void getParameterInfo (ParameterIndex index, ParameterInfo* info) const = 0;
    virtual ParameterValue getParameterValue (ParameterIndex index) const = 0;
    /** Sets a parameter at a time (ms) of the engine's clock: the patch starts the change at the
        sample of the current block that time falls on (its first sample for a time past).
    */
    virtual void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) = 0;

    /** Sets a parameter's current value again at a time, as the start-up re-send does. */
    virtual void resendParameter (ParameterIndex index, MillisecondTime time)    { setParameterValue (index, getParameterValue (index), time); }
    /** The value as 0 .. 1 of its range, and setting it so (at a time, as above). */
    virtual ParameterValue getParameterNormalized (ParameterIndex index) const   { return convertToNormalizedParameterValue (index, getParameterValue (index)); }
    virtual void setParameterValueNormalized (ParameterIndex index, ParameterValue normalised, MillisecondTime time)
    {
        setParameterValue (index, convertFromNormalizedParameterValue (index, normalised), time);
    }

    virtual ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) const = 0;
    virtual ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue normalised) const = 0;
    virtual ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) const = 0;

    /** The text of a message or object tag the patch knows, else an empty text. */
    virtual const char* resolveTag (MessageTag /*tag*/) const noexcept      { return ""; }

    virtual int getNumMidiInputPorts() const = 0;
    virtual int getNumInputChannels() const = 0;
    virtual int getNumOutputChannels() const = 0;

    virtual void initialize() = 0;
    virtual void prepareToProcess (double sampleRate, int maxBlockSize, bool force) = 0;

    /** The size of the block whose events come next, before they and its process call do. */
    virtual void beginBlock (int /*numSamples*/) {}
    virtual void process (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples) = 0;

    // The events a core hands on carry a time (ms) of the engine's clock: the patch takes each
    // at the sample of the current block that time falls on, as it does a parameter change.

    /** A MIDI message of up to three bytes. */
    virtual void processMidiEvent (MillisecondTime time, const std::uint8_t* data, int length) = 0;

    /** A number message: a tag, the tag of the object it addresses and a value. */
    virtual void processNumMessage (MessageTag tag, MessageTag objectTag, MillisecondTime time, ParameterValue value) = 0;

    /** The host's tempo (bpm), transport state, position (quarter notes) and time signature. */
    virtual void processTempoEvent (MillisecondTime time, double bpm) = 0;
    virtual void processTransportEvent (MillisecondTime time, bool isPlaying) = 0;
    virtual void processBeatTimeEvent (MillisecondTime time, double beatTime) = 0;
    virtual void processTimeSignatureEvent (MillisecondTime time, int numerator, int denominator) = 0;

    /** A clock event the patch asked its engine for. */
    virtual void processClockEvent (MillisecondTime /*time*/, ClockId /*clockId*/) {}

    /** Writes and reads the parameter values. Not for the audio thread: a preset allocates. */
    virtual void getPreset (Preset& preset) const = 0;
    virtual void setPreset (const Preset& preset) = 0;

    /** Where the patch's outport messages go; null sends them nowhere. */
    virtual void setOutport (EventHandler* handler) = 0;

    /** The engine that runs the patch: its clock, its fault report and its event queue. */
    virtual void setEngine (Engine* /*engine*/) {}
};

} // namespace RNBO
