#include "lattix/rnbo/CoreObject.h"

namespace RNBO
{

void CoreObject::setPatcher (std::unique_ptr<PatcherInterface> newPatcher)
{
    patcher = std::move (newPatcher);

    if (patcher != nullptr)
    {
        patcher->setOutport (eventHandler);
        patcher->initialize();
    }
}

void CoreObject::prepareToProcess (double sampleRate, int blockSize, bool force)
{
    if (patcher != nullptr)
        patcher->prepareToProcess (sampleRate, blockSize, force);
}

void CoreObject::process (const SampleValue* const* inputs, int numInputs, SampleValue* const* outputs, int numOutputs, int numSamples)
{
    if (patcher != nullptr)
        patcher->process (inputs, numInputs, outputs, numOutputs, numSamples);
}

int CoreObject::getNumParameters() const                             { return patcher != nullptr ? patcher->getNumParameters() : 0; }
const char* CoreObject::getParameterName (ParameterIndex index) const { return patcher != nullptr ? patcher->getParameterName (index) : "bogus"; }

void CoreObject::getParameterInfo (ParameterIndex index, ParameterInfo* info) const
{
    if (patcher != nullptr)
        patcher->getParameterInfo (index, info);
}

ParameterValue CoreObject::getParameterValue (ParameterIndex index) const
{
    return patcher != nullptr ? patcher->getParameterValue (index) : 0.0;
}

void CoreObject::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    if (patcher != nullptr)
        patcher->setParameterValue (index, value, time);
}

void CoreObject::scheduleMidiEvent (const std::uint8_t* data, int length)
{
    if (patcher != nullptr)
        patcher->processMidiEvent (data, length);
}

void CoreObject::scheduleMessage (MessageTag tag, MessageTag objectTag, ParameterValue value)
{
    if (patcher != nullptr)
        patcher->processNumMessage (tag, objectTag, value);
}

void CoreObject::scheduleTempoEvent (double bpm)
{
    if (patcher != nullptr)
        patcher->processTempoEvent (bpm);
}

void CoreObject::scheduleTransportEvent (bool isPlaying)
{
    if (patcher != nullptr)
        patcher->processTransportEvent (isPlaying);
}

void CoreObject::scheduleBeatTimeEvent (double beatTime)
{
    if (patcher != nullptr)
        patcher->processBeatTimeEvent (beatTime);
}

void CoreObject::scheduleTimeSignatureEvent (int numerator, int denominator)
{
    if (patcher != nullptr)
        patcher->processTimeSignatureEvent (numerator, denominator);
}

void CoreObject::getPreset (Preset& preset) const
{
    if (patcher != nullptr)
        patcher->getPreset (preset);
}

void CoreObject::setPreset (const Preset& preset)
{
    if (patcher != nullptr)
        patcher->setPreset (preset);
}

void CoreObject::setEventHandler (EventHandler* handler)
{
    eventHandler = handler;

    if (patcher != nullptr)
        patcher->setOutport (handler);
}

int CoreObject::getNumMidiInputPorts() const
{
    return patcher != nullptr ? patcher->getNumMidiInputPorts() : 0;
}

} // namespace RNBO
