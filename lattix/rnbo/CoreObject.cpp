#include "lattix/rnbo/CoreObject.h"

namespace RNBO
{

void CoreObject::setPatcher (std::unique_ptr<PatcherInterface> newPatcher)
{
    patcher = std::move (newPatcher);

    if (patcher != nullptr)
        patcher->initialize();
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

int CoreObject::getNumMidiInputPorts() const
{
    return patcher != nullptr ? patcher->getNumMidiInputPorts() : 0;
}

} // namespace RNBO
