#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/modules/dsp/SimpleComp.h"
#include "engine/modules/dsp/SimpleGate.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/ParameterHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/data/display_buffer_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/core/ModulationPlot.h"
#include "lattix/nodes/dynamics/SimpleLimit.h"

#include <atomic>

// The dynamics kit the "dynamics" nodes run on: the engine's stereo-linked compressor and gate
// (chunkware_simple::SimpleComp, SimpleGate) and the node library's own look-ahead limiter.

namespace lattix::dynamics
{

/** What each of the engine's dynamics cores gives the wrapper: its node id and description,
    and the gain factor it applied to its last sample pair (1 = no reduction).
*/
template <typename Core> struct CoreTraits;

template <> struct CoreTraits<chunkware_simple::SimpleComp>
{
    static juce::Identifier getId()         { return "comp"; }
    static juce::String getDescription()    { return "A compressor with the ducking amount as modulation signal"; }
    static double getGainFactor (const chunkware_simple::SimpleComp& c) noexcept  { return std::pow (10.0, -c.getEnvelope() / 20.0); }
    static void setRatio (chunkware_simple::SimpleComp& c, double v) noexcept     { c.setRatio (v == 0.0 ? 1.0 : 1.0 / v); }
};

template <> struct CoreTraits<chunkware_simple::SimpleGate>
{
    static juce::Identifier getId()         { return "gate"; }
    static juce::String getDescription()    { return "A gate effect with the ducking amount as modulation signal"; }
    static double getGainFactor (const chunkware_simple::SimpleGate& c) noexcept        { return c.getEnvelope(); }
    static void setRatio (chunkware_simple::SimpleGate&, double) noexcept               {}
};

template <> struct CoreTraits<chunkware_simple::SimpleLimit>
{
    static juce::Identifier getId()         { return "limiter"; }
    static juce::String getDescription()    { return "A limiter with the ducking amount as modulation signal"; }
    static double getGainFactor (const chunkware_simple::SimpleLimit& c) noexcept        { return c.getGainFactor(); }
    static void setRatio (chunkware_simple::SimpleLimit&, double) noexcept               {}
};

/** A compressor, gate or limiter node around a stereo-linked core (the engine's compressor
    and gate; the limiter's own look-ahead core, which also delays the signal). It reports its
    ducking amount (1 - the applied gain factor, 0..1) as modulation and writes it into its
    display buffer: per sample in frames, once per block in blocks.

    "Sidechain" chooses the pair the core sees: "Disabled" the signal itself, "Original" the
    first channel (or the first two of four), "Sidechain" the same pair keyed by the second
    channel (or the larger of channels 2 and 3 of four); a mono signal keys itself. Blocks of
    other than 1, 2 or 4 channels pass unchanged. Audio-thread code neither allocates nor locks.
*/
template <typename Core>
struct dynamics_wrapper  : public OrvoDspBase,
                          public data::display_buffer_base<1>
{
    using Traits = CoreTraits<Core>;

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr int numDisplayBuffers = 1;

    enum class SidechainMode { Disabled = 0, Original, Sidechain };

    static juce::Identifier getStaticId()       { return Traits::getId(); }
    static juce::String getDescription()        { return Traits::getDescription(); }

    void prepare (PrepareSpecs specs) override
    {
        display_buffer_base<1>::prepare (specs);
        core.setSampleRate (specs.sampleRate);
    }

    /** A modulation plot: one channel, whatever the network's channel count. */
    void initialiseRingBuffer (orvo::SimpleRingBuffer::Ptr b) override
    {
        lattix::core::registerModulationPlotProperties();
        display_buffer_base<1>::initialiseRingBuffer (b);
    }

    void reset() noexcept                       { core.reset(); }
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}

    bool handleModulation (double& v) noexcept
    {
        if (! modChanged)
            return false;

        modChanged = false;
        v = (double) modValue;
        return true;
    }

    void process (BlockData& d) noexcept
    {
        const auto updates = sampleUpdates;
        sampleUpdates = false;

        // the steps of stepMono, stepStereo and stepQuad, with the sidechain choice made once
        // per block: a per-sample choice costs as much as the gate's own arithmetic
        auto* a = d.numChannels > 0 ? d.channels[0] : nullptr;
        auto* b = d.numChannels > 1 ? d.channels[1] : nullptr;
        const auto n = d.numSamples;
        const auto mode = getSidechainMode();

        switch (d.numChannels)
        {
            case 1:
                for (int i = 0; i < n; ++i) { auto x = a[i], y = a[i]; runCore (x, y); a[i] = x; }
                break;

            case 2:
                switch (mode)
                {
                    case SidechainMode::Disabled:   for (int i = 0; i < n; ++i) runCore (a[i], b[i]); break;
                    case SidechainMode::Original:   for (int i = 0; i < n; ++i) { auto x = a[i], y = a[i]; runCore (x, y); a[i] = x; } break;
                    case SidechainMode::Sidechain:  for (int i = 0; i < n; ++i) { auto x = a[i], y = a[i]; runCoreWithKey (x, y, b[i]); a[i] = x; } break;
                }
                break;

            case 4:
                switch (mode)
                {
                    case SidechainMode::Disabled:   for (int i = 0; i < n; ++i) { auto x = a[i], y = a[i]; runCore (x, y); a[i] = x; } break;
                    case SidechainMode::Original:   for (int i = 0; i < n; ++i) runCore (a[i], b[i]); break;
                    case SidechainMode::Sidechain:
                        for (int i = 0; i < n; ++i)
                            runCoreWithKey (a[i], b[i], juce::jmax (std::abs (d.channels[2][i]), std::abs (d.channels[3][i])));
                        break;
                }
                break;

            default: break;
        }

        sampleUpdates = updates;

        if (updates)
            updateModulation (d.numSamples);
    }

    void processMonoFrame (float& s) noexcept               { stepMono (s); }
    void processStereoFrame (float& l, float& r) noexcept   { stepStereo (l, r); }

    //==============================================================================
    void setThreshold (double db) noexcept      { core.setThreshold (sanitise (db)); }
    void setAttack (double ms) noexcept         { core.setAttack (juce::jmax (0.0, sanitise (ms))); }
    void setRelease (double ms) noexcept        { core.setRelease (juce::jmax (0.0, sanitise (ms))); }
    void setRatio (double ratio) noexcept       { Traits::setRatio (core, sanitise (ratio)); }
    /** A host or script may change the mode while audio runs: a block or frame reads it once. */
    void setSidechain (double v) noexcept
    {
        sidechainMode.store ((SidechainMode) juce::jlimit (0, 2, PropertyHelpers::toIntClamped (sanitise (v), 0)), std::memory_order_relaxed);
    }

    SidechainMode getSidechainMode() const noexcept     { return sidechainMode.load (std::memory_order_relaxed); }

    void createParameters (parameter::data::List& list) override
    {
        using Self = dynamics_wrapper;

        // a centre of 0 leaves the range linear
        auto add = [&list] (const char* name, ParameterRange r, double centre, double defaultValue, parameter::ParameterCallback cb,
                            const char* converter, juce::StringArray names = {})
        {
            parameter::data p (name, r, defaultValue);

            if (centre != 0.0)
                p.setSkewForCentre (centre);

            p.callback = cb;
            p.converter = converter;
            p.valueNames = names;
            list.add (p);
        };

        add ("Threshhold", ParameterRange (-100.0, 0.0, 0.1), -12.0, 0.0, parameter::ParameterCallback::forMember<Self, &Self::setThreshold> (this), "Decibel");
        add ("Attack", ParameterRange (0.0, 250.0, 0.1), 50.0, 50.0, parameter::ParameterCallback::forMember<Self, &Self::setAttack> (this), "Time");
        add ("Release", ParameterRange (0.0, 250.0, 0.1), 50.0, 50.0, parameter::ParameterCallback::forMember<Self, &Self::setRelease> (this), "Time");
        add ("Ratio", ParameterRange (1.0, 32.0, 0.1), 4.0, 1.0, parameter::ParameterCallback::forMember<Self, &Self::setRatio> (this), "");
        add ("Sidechain", ParameterRange (0.0, 2.0, 1.0), 0.0, 0.0, parameter::ParameterCallback::forMember<Self, &Self::setSidechain> (this), "",
             { "Disabled", "Original", "Sidechain" });
    }

    float getModValue() const noexcept          { return modValue; }
    Core& getCore() noexcept                    { return core; }

private:
    static double sanitise (double v) noexcept  { return std::isfinite (v) ? v : 0.0; }

    /** The pair through the core; with a key, the core follows the key's magnitude instead. */
    void runCore (float& a, float& b) noexcept
    {
        core.process (a, b);
    }

    void runCoreWithKey (float& a, float& b, float key) noexcept
    {
        if constexpr (requires { core.process (a, b, key); })
        {
            // the core takes the key itself and keeps the pair on its own path (the limiter's delay)
            core.process (a, b, key);
        }
        else
        {
            // the core scales both samples by one gain from the pair's level: a pair of the
            // key's magnitude gives that gain, which then scales the signal
            auto k1 = std::abs (key), k2 = k1;
            core.process (k1, k2);
            const auto g = (float) Traits::getGainFactor (core);
            a *= g;
            b *= g;
        }
    }

    void stepMono (float& x) noexcept
    {
        auto a = x, b = x;
        runCore (a, b);
        x = a;
        afterSample();
    }

    void stepStereo (float& l, float& r) noexcept
    {
        switch (getSidechainMode())
        {
            case SidechainMode::Disabled:   runCore (l, r); break;
            case SidechainMode::Original:   { auto a = l, b = l; runCore (a, b); l = a; break; }
            case SidechainMode::Sidechain:  { auto a = l, b = l; runCoreWithKey (a, b, r); l = a; break; }
        }

        afterSample();
    }

    void stepQuad (float** c, int i) noexcept
    {
        switch (getSidechainMode())
        {
            case SidechainMode::Disabled:   { auto a = c[0][i], b = c[0][i]; runCore (a, b); c[0][i] = a; break; }
            case SidechainMode::Original:   runCore (c[0][i], c[1][i]); break;
            case SidechainMode::Sidechain:  runCoreWithKey (c[0][i], c[1][i], juce::jmax (std::abs (c[2][i]), std::abs (c[3][i]))); break;
        }

        afterSample();
    }

    void afterSample() noexcept
    {
        if (sampleUpdates)
            updateModulation (1);
    }

    void updateModulation (int numSamples) noexcept
    {
        const auto v = (float) juce::jlimit (0.0, 1.0, 1.0 - Traits::getGainFactor (core));

        if (v != modValue)
        {
            modValue = v;
            modChanged = true;
        }

        writeDisplayValue ((double) v, numSamples);
    }

    Core core;
    bool modChanged = false;
    float modValue = 0.0f;
    bool sampleUpdates = true;
    std::atomic<SidechainMode> sidechainMode { SidechainMode::Disabled };
    static_assert (std::atomic<SidechainMode>::is_always_lock_free);
};

using comp = dynamics_wrapper<chunkware_simple::SimpleComp>;
using gate = dynamics_wrapper<chunkware_simple::SimpleGate>;
using limiter = dynamics_wrapper<chunkware_simple::SimpleLimit>;

} // namespace lattix::dynamics
