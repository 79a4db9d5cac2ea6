#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/modules/filters/MultiChannelFilter.h"
#include "engine/modules/filters/SimpleOnePoleSubType.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/base/filter_base.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>
#include <utility>

namespace lattix::filters
{

/** The display curve of each mode of a filter subtype, as the filter graph draws it. */
enum class DisplayCurve
{
    LowPassFixedQ = 0,
    LowPass,
    HighPass,
    BandPassFixedQ,
    Peak,
    LowShelf,
    HighShelf,
    AllPass,
    LowPass24
};

/** The curves per mode index of a subtype; filled per subtype in FilterNodeBase.cpp. */
juce::Array<DisplayCurve> getDisplayCurves (const juce::Identifier& subtypeId);

/** The coefficient record of one curve at the given settings (the one-pole subtype excluded). */
orvo::FilterDataObject::DisplayCoefficients makeDisplayCoefficients (DisplayCurve c, double sampleRate, double frequency,
                                                                     double q, double gainFactor);

//==============================================================================
/** A filter node: one engine multichannel filter per voice (NV 1 or 256) with the six
    parameters Frequency, Q, Gain, Smoothing, Mode and Enabled, bound to one filter data slot
    whose graph draws the node's curve.

    The node runs inside the node graph behind an opaque node. Processing and the setters are
    audio-thread safe: the setters address the voices the voice rule names and end with a
    notification that the bound data object takes only when its lock is free at once.
*/
template <class FilterType, int NV>
class FilterNodeBase  : public data::filter_base
{
public:
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numFilters = 1;

    enum Parameters { Frequency = 0, Q, Gain, Smoothing, Mode, Enabled, numParameters };

    static juce::Identifier getStaticId()       { return FilterType::getStaticId(); }
    static juce::String getDescription()        { return "A filter node"; }

    FilterNodeBase() = default;

    ~FilterNodeBase() override
    {
        // leaves the data object before the filters it asks for curves go
        data::filter_base::setExternalData (kurn::ExternalData::DataType::FilterCoefficients, nullptr, 0);
    }

    //==============================================================================
    void prepare (PrepareSpecs specs)
    {
        sampleRate = specs.sampleRate;
        filters.prepare (specs.voiceIndex);

        for (auto& f : filters)
        {
            f.setNumChannels (specs.numChannels);
            f.setSampleRate (specs.sampleRate);
        }

        if (auto* fd = getFilterData(); fd != nullptr && fd->getSampleRate() != sampleRate)
            pushSampleRate (*fd);
    }

    void reset() noexcept
    {
        for (auto& f : filters)
            f.reset();
    }

    /** Filters the block in place while enabled. Audio thread. */
    void process (BlockData& d) noexcept
    {
        if (! enabled || d.numChannels <= 0)
            return;

        // refers to the node's channels; up to 32 pointers live inside the buffer object
        juce::AudioBuffer<float> buffer (d.channels, juce::jmin (d.numChannels, (int) BlockData::maxChannels), d.numSamples);
        orvo::FilterRenderData r (buffer, -1, 0, d.numSamples);
        filters.getCurrentRecord().process (r);
    }

    void processMonoFrame (float& s) noexcept
    {
        if (enabled)
            filters.getCurrentRecord().processFrame (&s, 1);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        if (! enabled)
            return;

        // a frame container hands both samples side by side: they are filtered where they
        // lie, without the copy through a local frame
        const auto adjacent = &r == &l + 1;
        float copy[2] = { l, r };
        auto* frame = adjacent ? &l : copy;

        filters.getCurrentRecord().processFrame (frame, 2);

        if (! adjacent)
        {
            l = copy[0];
            r = copy[1];
        }
    }

    /** The frames of a block in turn, as the frame calls would filter them. Audio thread. */
    void processFrames (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (enabled)
            filters.getCurrentRecord().processFrames (channels, numChannels, numSamples);
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}
    bool handleModulation (double&) noexcept        { return false; }

    //==============================================================================
    void createParameters (parameter::data::List& list)
    {
        const auto skewFor = [] (double start, double end, double centre)
        {
            return (double) (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
        };

        const auto add = [&] (const char* name, ParameterRange r, double defaultValue, parameter::ParameterCallback cb,
                              const juce::StringArray& valueNames = {}, const char* converter = "")
        {
            parameter::data d (name, r, defaultValue);
            d.callback = cb;
            d.valueNames = valueNames;
            d.converter = converter;
            list.add (d);
        };

        using Self = FilterNodeBase;
        add ("Frequency", ParameterRange (20.0, 20000.0, 0.0, skewFor (20.0, 20000.0, 1000.0)), 1000.0,
             parameter::ParameterCallback::forMember<Self, &Self::setFrequency> (this), {}, "Frequency");
        add ("Q", ParameterRange (0.3, 9.9, 0.0, skewFor (0.3, 9.9, 1.0)), 1.0,
             parameter::ParameterCallback::forMember<Self, &Self::setQ> (this));
        add ("Gain", ParameterRange (-18.0, 18.0), 0.0,
             parameter::ParameterCallback::forMember<Self, &Self::setGain> (this), {}, "Decibel");
        add ("Smoothing", ParameterRange (0.0, 1.0, 0.0, skewFor (0.0, 1.0, 0.1)), 0.01,
             parameter::ParameterCallback::forMember<Self, &Self::setSmoothing> (this));

        const auto modes = FilterType::getModeNames();
        add ("Mode", modes.size() >= 2 ? ParameterRange (0.0, (double) (modes.size() - 1), 1.0) : ParameterRange (0.0, 1.0), 0.0,
             parameter::ParameterCallback::forMember<Self, &Self::setMode> (this), modes);
        add ("Enabled", ParameterRange (0.0, 1.0, 1.0), 1.0,
             parameter::ParameterCallback::forMember<Self, &Self::setEnabled> (this), { "Off", "On" });
    }

    //==============================================================================
    /** Limited to 20..20000 Hz; not a number gives 20. */
    void setFrequency (double v) noexcept
    {
        const auto f = std::isnan (v) ? 20.0 : juce::jlimit (20.0, 20000.0, v);

        for (auto& filter : filters)
            filter.setFrequency (f);

        sendCoefficientUpdateMessage();
    }

    /** Limited to 0.3..9.999; not a number gives 0.3. */
    void setQ (double v) noexcept
    {
        const auto q = std::isnan (v) ? 0.3 : juce::jlimit (0.3, 9.999, v);

        for (auto& filter : filters)
            filter.setQ (q);

        sendCoefficientUpdateMessage();
    }

    /** Decibels; -100 dB and below (and not a number) give the factor 0. */
    void setGain (double v) noexcept
    {
        const auto factor = juce::jlimit (-18.0, 18.0, v > -100.0 ? std::pow (10.0, v / 20.0) : 0.0);

        for (auto& filter : filters)
            filter.setGain (factor);

        sendCoefficientUpdateMessage();
    }

    /** Seconds; re-prepares each addressed filter at its rate, so its state is cleared. */
    void setSmoothing (double v) noexcept
    {
        for (auto& filter : filters)
            filter.setSmoothingTime (v);
    }

    /** Truncated toward zero. */
    void setMode (double v) noexcept
    {
        const auto m = PropertyHelpers::toIntClamped (v, 0);

        for (auto& filter : filters)
            filter.setType (juce::jmax (0, m));

        sendCoefficientUpdateMessage();
    }

    /** On above 0.5; the filters keep their state while off. */
    void setEnabled (double v) noexcept
    {
        enabled = v > 0.5;
        sendCoefficientUpdateMessage();
    }

    //==============================================================================
    /** Binds the node's filter data slot: its curve is drawn in that object's graph. */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index) override
    {
        if (t != kurn::ExternalData::DataType::FilterCoefficients)
            return;

        data::filter_base::setExternalData (t, d, index);

        if (auto* fd = getFilterData(); fd != nullptr && sampleRate > 0.0 && fd->getSampleRate() != sampleRate)
            pushSampleRate (*fd);
    }

    /** The first voice's curve at the values last set; the empty record while disabled. */
    orvo::FilterDataObject::DisplayCoefficients getDisplayCoefficients() override
    {
        if (! enabled)
            return {};

        auto& f = filters.getFirst();

        if constexpr (std::is_same_v<FilterType, orvo::MultiChannelFilter<orvo::SimpleOnePoleSubType>>)
        {
            orvo::FilterDataObject::DisplayCoefficients d;
            d.coefficients.coefficients[0] = (float) (f.getFrequency() / f.getSampleRate());
            d.coefficients.coefficients[1] = (float) f.getSubType().getMode();
            d.numStages = 1;
            d.object = this;
            d.responseFunction = &onePoleResponse;
            return d;
        }
        else
        {
            const auto curves = getDisplayCurves (getStaticId());
            const auto curve = juce::isPositiveAndBelow (f.getType(), curves.size()) ? curves[f.getType()] : DisplayCurve::LowPassFixedQ;
            return makeDisplayCoefficients (curve, f.getSampleRate(), f.getFrequency(), f.getQ(), f.getGain());
        }
    }

    //==============================================================================
    /** While deferred, a changed curve is only recorded (a network holds its members' displays
        for the length of one call). Returns the previous state. Audio thread.
    */
    bool setDisplayDeferred (bool shouldDefer) noexcept      { return std::exchange (displayDeferred, shouldDefer); }

    /** Sends a recorded change of the curve, deferred or not. Audio thread. */
    void sendPendingDisplay() noexcept
    {
        if (std::exchange (displayPending, false))
            postCoefficientUpdateMessage();
    }

    bool isDisplayDeferred() const noexcept                  { return displayDeferred; }
    bool hasPendingDisplay() const noexcept                  { return displayPending; }

    //==============================================================================
    bool isEnabled() const noexcept                          { return enabled; }
    double getSampleRate() const noexcept                    { return sampleRate; }
    VoiceData<FilterType, NV>& getFilters() noexcept         { return filters; }

private:
    orvo::FilterDataObject* getFilterData() const noexcept
    {
        return getBoundFilterData();
    }

    void pushSampleRate (orvo::FilterDataObject& fd)
    {
        fd.setSampleRate (sampleRate);
        fd.getUpdater().sendDisplayIndexMessage ((float) sampleRate, juce::sendNotificationAsync, false);
    }

    /** Asks the bound data object to fetch the new curve; while deferred, only records it. */
    void sendCoefficientUpdateMessage() noexcept
    {
        if (displayDeferred)
        {
            displayPending = true;
            return;
        }

        postCoefficientUpdateMessage();
    }

    /** The request itself, dropped while the data object's list is being edited. */
    void postCoefficientUpdateMessage() noexcept
    {
        data::filter_base::sendCoefficientUpdateMessage();
    }

    static double onePoleResponse (void* object, bool wantMagnitude, double normalisedFrequency)
    {
        if (! wantMagnitude || object == nullptr)
            return wantMagnitude ? 1.0 : 0.0;

        auto& f = static_cast<FilterNodeBase*> (object)->filters.getFirst();
        return orvo::SimpleOnePoleSubType::getMagnitude (f.getSubType().getMode(), f.getFrequency() / f.getSampleRate(), normalisedFrequency);
    }

    VoiceData<FilterType, NV> filters;
    double sampleRate = -1.0;
    bool enabled = true;
    bool displayDeferred = false, displayPending = false;
};

} // namespace lattix::filters
