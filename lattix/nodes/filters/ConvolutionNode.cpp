/*
 * Binds the engine's convolution effect to a node: an audio file becomes the impulse, and five
 * node parameters are mapped onto the effect's setters. setExternalData stores the file, and
 * getImpulseBufferBase hands it out, or an empty buffer while nothing is bound. Binding a filled
 * file to a prepared node reloads synchronously, a new damping gain asynchronously. Predelay,
 * damping and high cut drop unchanged values before they reach the effect.
 */
#include "lattix/nodes/filters/ConvolutionNode.h"

#include "lattix/core/Error.h"

#include <cmath>

namespace lattix::filters
{

convolution::convolution() = default;

convolution::~convolution()
{
    // The base outlives the file members declared in this class, so a pending update is cancelled
    // while getImpulseBufferBase can still reach them.
    cancelPendingUpdate();
}

void convolution::prepare (PrepareSpecs specs)
{
    if (specs.blockSize == 1)
        Error::throwError (Error::IllegalFrameCall);

    prepareToPlay (specs.sampleRate, specs.blockSize);
}

void convolution::setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
{
    if (t != kurn::ExternalData::DataType::AudioFile)
        return;

    // Null or an object of another type gives a null file, which unbinds the slot.
    auto* file = dynamic_cast<orvo::MultiChannelAudioBuffer*> (d);
    externalData = kurn::ExternalData (file);
    boundFile = file;

    if (externalData.numSamples > 0 && externalData.numChannels > 0 && externalData.data != nullptr)
    {
        file->setDisabledXYZProviders ({ "SampleMap", "SFZ" });

        if (isPrepared())
            requestReload (ReloadType::synchronous);
    }
}

orvo::MultiChannelAudioBuffer& convolution::getImpulseBufferBase()
{
    return boundFile != nullptr ? *boundFile : *emptyFile;
}

const orvo::MultiChannelAudioBuffer& convolution::getImpulseBufferBase() const
{
    return boundFile != nullptr ? *boundFile : *emptyFile;
}

//==============================================================================
void convolution::setGate (double v)
{
    setProcessInput (v >= 0.5);
}

void convolution::setPredelay (double v)
{
    // The base call is qualified because the plain name would find this method again and recurse.
    if ((double) getPredelay() != v)
        ConvolutionEffectBase::setPredelay ((float) v);
}

void convolution::setDamping (double v)
{
    const auto factor = (float) (v > -100.0 ? std::pow (10.0, v / 20.0) : 0.0);

    // Compared as a gain, so every setting from -100 down is the same 0: a move from -100 to -120
    // rebuilds nothing.
    if (factor == getDampingGain())
        return;

    setDampingGain (factor);
    requestReload (ReloadType::asynchronous);
}

void convolution::setHighCut (double v)
{
    if (v != getHiCut())
        setHiCut (v);
}

void convolution::setMultithread (double v)
{
    setUseBackgroundThread (v > 0.5);
}

//==============================================================================
void convolution::createParameters (parameter::data::List& list)
{
    using Self = convolution;

    const auto skewForCentre = [] (double start, double end, double centre)
    {
        // Solves p ^ skew = 0.5, where p is the centre's position within the range. Damping has p
        // = 88 / 100 and a skew of about 5.42, the high cut p = 980 / 19980 and about 0.23. The
        // centre must lie strictly between the ends, or the formula has no finite, usable result.
        return std::log (0.5) / std::log ((centre - start) / (end - start));
    };

    const auto add = [&] (const char* name, ParameterRange r, double defaultValue, const char* converter,
                          parameter::ParameterCallback cb, const juce::StringArray& valueNames = {})
    {
        parameter::data d (name, r, defaultValue);
        d.callback = cb;
        d.converter = converter;

        d.valueNames = valueNames;

        list.add (d);
    };

    // the damping and the high cut rebuild the impulse (through the message thread, or at once
    // without one), the background thread is started and stopped: not on the audio thread
    add ("Gate", ParameterRange (0.0, 1.0, 1.0), 1.0, "Undefined",
         parameter::ParameterCallback::forMember<Self, &Self::setGate> (this), { "Off", "On" });
    add ("Predelay", ParameterRange (0.0, 1000.0, 1.0), 0.0, "Time",
         parameter::ParameterCallback::forMember<Self, &Self::setPredelay> (this));
    add ("Damping", ParameterRange (-100.0, 0.0, 0.1, skewForCentre (-100.0, 0.0, -12.0)), 0.0, "Decibel",
         parameter::ParameterCallback::forMember<Self, &Self::setDamping> (this).appliedOnCallingThread());
    add ("HiCut", ParameterRange (20.0, 20000.0, 1.0, skewForCentre (20.0, 20000.0, 1000.0)), 20000.0, "Frequency",
         parameter::ParameterCallback::forMember<Self, &Self::setHighCut> (this).appliedOnCallingThread());
    add ("Multithread", ParameterRange (0.0, 1.0, 1.0), 0.0, "Undefined",
         parameter::ParameterCallback::forMember<Self, &Self::setMultithread> (this).appliedOnCallingThread(), { "Off", "On" });
}

} // namespace lattix::filters
