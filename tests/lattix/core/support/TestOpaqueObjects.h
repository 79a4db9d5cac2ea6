#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/parameter/dynamic_base_holder.h"

#include <vector>

namespace nettest
{

/** A node object that multiplies by its "Gain", counts its calls and reports a pending
    modulation value once. Preparing it with more channels than maxChannels throws.
*/
struct GainObject
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = true;
    static juce::String getDescription()                { return "multiplies by its gain"; }

    void prepare (lattix::PrepareSpecs s)
    {
        ++numPrepares;

        if (s.numChannels > maxChannels)
            lattix::Error::throwError (lattix::Error::ChannelMismatch, maxChannels, s.numChannels);
    }

    void reset()                                        { ++numResets; }

    void process (lattix::BlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.channels[c], gain, d.numSamples);
    }

    void processMonoFrame (float& s)                    { s *= gain; ++numFrames; }
    void processStereoFrame (float& l, float& r)        { l *= gain; r *= gain; ++numFrames; }
    void handleOrvoEvent (orvo::OrvoEvent&)             { ++numEvents; }

    bool handleModulation (double& v)
    {
        if (reportGainAlways)
        {
            v = gain;
            return true;
        }

        if (! pending)
            return false;

        pending = false;
        v = pendingValue;
        return true;
    }

    void createParameters (lattix::parameter::data::List& l)
    {
        lattix::parameter::data p ("Gain", lattix::ParameterRange (0.0, 1.0), 0.5);
        p.callback = lattix::parameter::ParameterCallback::forMember<GainObject, &GainObject::setGain> (this);
        l.add (p);
    }

    void setGain (double g) noexcept                    { gain = (float) g; }

    /** The next modulation query reports this value. */
    void sendModulation (double v) noexcept             { pendingValue = v; pending = true; }

    float gain = 0.5f;
    int maxChannels = 2;
    int numPrepares = 0, numResets = 0, numFrames = 0, numEvents = 0;
    bool pending = false;
    bool reportGainAlways = false;
    double pendingValue = 0.0;
};

} // namespace nettest

namespace nettest
{

/** A GainObject that declares two tables and one audio file and records what reaches it. */
struct DataObject  : public GainObject
{
    static constexpr int numTables = 2;
    static constexpr int numAudioFiles = 1;

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* o, int index)
    {
        received.push_back ({ t, o, index });
    }

    struct Received
    {
        kurn::ExternalData::DataType type;
        orvo::ComplexDataUIBase* object;
        int index;
    };

    std::vector<Received> received;
};

} // namespace nettest

namespace nettest
{

/** A control object that sends its "Gain" through its own output holder on every block. */
struct CableObject  : public GainObject
{
    void process (lattix::BlockData&)                   { output->call (gain); }
    void processMonoFrame (float&)                      { ++numFrames; output->call (gain); }

    static lattix::parameter::dynamic_base_holder* getOutput (void* o)   { return static_cast<CableObject*> (o)->output.get(); }

    lattix::parameter::dynamic_base_holder::Ptr output { new lattix::parameter::dynamic_base_holder() };
};

} // namespace nettest
