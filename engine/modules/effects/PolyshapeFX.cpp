/*
 * Shapes each voice in place with its own drive ramp, oversampler and DC filter, so the voices
 * share settings but no filter memory. Attribute changes land in atomics, which applyEffect reads
 * while it renders. A voice has to pass through prepareToPlay and then startVoiceInChains, which
 * set the ramp and clear the filters, before applyEffect runs its chain of gain, bias, shaper,
 * level compensation and DC filter. For the display, a timer asks for a new curve and
 * getWaveformTableValues computes it from the same shaper and the current modulation.
 */
#include "engine/modules/effects/PolyshapeFX.h"

#include "engine/modules/filters/FilterRenderData.h"
#include "engine/modules/filters/MultiChannelFilter.h"
#include "engine/modules/filters/SimpleOnePoleSubType.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/Modulation.h"

namespace orvo
{

namespace polyshape_fx_helpers
{
    // Entry i names attribute i: the constructor, exportState and restoreState all pair them by
    // index, so the order has to follow the Parameters enum. The strings are also the keys of
    // stored states, so renaming one makes older states fall back to the default.
    const juce::Identifier polyshapeParameterIds[PolyshapeFX::numParameters] = { "Drive", "Mode", "Oversampling", "Bias" };

    // From -100 dB downwards the result is exactly 0 instead of a tiny gain. Above that the usual
    // formula holds: 20 dB gives 10, and 0 dB gives 1.
    float polyGainFromDecibels (float db) noexcept    { return db <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (db, -1000.0f); }

    float sign (float x) noexcept                 { return ShapeFX::ShapeFunctions::sign (x); }
}

using namespace polyshape_fx_helpers;

//==============================================================================
float PolyshapeFX::PolytableShaper::getSingleValue (float x)
{
    const Table::ReadScope read (table);
    const auto* values = read.get();
    // NaN reads the last value (silenced by its sign of 0), never outside the table.
    const auto scaled = std::abs (x) * 512.0f;
    // An input of -0.25 scales to 128, reads entry 128 and gets its minus sign back from sign (x).
    // Magnitudes from 511/512 upwards hold the last entry.
    const auto p = scaled < 511.0f ? scaled : 511.0f;
    const auto i = (int) p;
    const auto t = p - (float) i;
    // At p = 511 the upper neighbour would be entry 512, one past the end, so the index is
    // limited; its weight t is 0 there anyway.
    return ((1.0f - t) * values[i] + t * values[juce::jmin (i + 1, 511)]) * sign (x);
}

// Maps the input linearly onto the table: -1 lands on entry 0, 0 on entry 256, and 1 would land on
// 512 and is held at 511. The interpolated value v then becomes 2v - 1, so a table value of 0.5 is
// silence.
float PolyshapeFX::PolytableAsymetricalShaper::getSingleValue (float x)
{
    const Table::ReadScope read (table);
    const auto* values = read.get();

    // A NaN input reads index 0 rather than outside the table.
    const auto p = (x + 1.0f) * 256.0f;
    const auto c = p > 0.0f ? juce::jmin (511.0f, p) : 0.0f;
    const auto i = (int) c;
    const auto t = c - (float) i;
    // The modulo only keeps the index inside the table: i reaches 511 only when t is 0, so entry 0
    // is never blended into the end of the curve.
    return ((1.0f - t) * values[i] + t * values[(i + 1) % 512]) * 2.0f - 1.0f;
}

//==============================================================================
struct PolyshapeFX::PolyUpdater  : public juce::Timer
{
    // The displayed curve follows the modulation, which moves without any attribute change, so it
    // is polled every 50 ms instead of being refreshed by events.
    explicit PolyUpdater (PolyshapeFX& e) : effect (e)  { startTimer (50); }
    ~PolyUpdater() override                             { stopTimer(); }

    void timerCallback() override                       { effect.triggerWaveformUpdate(); }

    PolyshapeFX& effect;
};

/** One DC filter per voice (at most 256) and a spare for the voices beyond them. */
struct PolyshapeFX::DcFilters
{
    using Filter = MultiChannelFilter<SimpleOnePoleSubType>;

    Filter& get (int voiceIndex) noexcept   { return voiceIndex < voices.size() ? *voices.getUnchecked (voiceIndex) : spare; }

    juce::OwnedArray<Filter> voices;
    Filter spare;
};

struct PolyshapeFX::TableUpdater  : public Table::Listener
{
    void graphHasChanged (int) override {}
};

//==============================================================================
PolyshapeFX::PolyshapeFX (MainController* mc, const juce::String& id, int numVoices_)
    : VoiceEffectProcessor (mc, id, numVoices_),
      ProcessorWithStaticExternalData (mc, 2, 0, 0, 1),
      numVoices (numVoices_)
{
    for (const auto& p : polyshapeParameterIds)
        parameterNames.add (p);

    // This slot is the one getChainSlot (DriveModulation) returns, so it has to stay first if more
    // chains are added.
    auto& slot = addChainSlot ({ this, "Drive Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    slot.setIncludeMonophonicValues (true);
    // applyEffect indexes the modulation values with one entry per sample and relies on this
    // expansion.
    slot.setExpandToAudioRate (true);

    // The mode numbers have gaps (0, 3, 6 to 8, 13 to 31). Filling every slot with a linear shaper
    // first means getShaper returns a valid object for each index; the name list is filled
    // alongside, so a mode number also indexes its name.
    for (int i = 0; i < ShapeFX::numShapers; ++i)
    {
        shapers.add (new ShapeFX::FuncShaper<ShapeFX::ShapeFunctions::Linear>());
        shaperNames.add ("unused");
    }

    auto setShaper = [this] (int slotIndex, ShapeFX::ShaperBase* s, const char* name)
    {
        // The list owns its shapers: the flag makes it delete the placeholder that the new one
        // replaces.
        shapers.set (slotIndex, s, true);
        shaperNames.set (slotIndex, name);
    };

    using F = ShapeFX::ShapeFunctions;
    setShaper (LinearMode, new ShapeFX::FuncShaper<F::Linear>(), "Linear");
    setShaper (AtanMode, new ShapeFX::FuncShaper<F::Atan>(), "Atan");
    setShaper (SinMode, new ShapeFX::FuncShaper<F::Sin>(), "Sin");
    setShaper (TanCosMode, new ShapeFX::FuncShaper<F::TanCos>(), "TanCos");
    setShaper (AsinhMode, new ShapeFX::FuncShaper<F::Asinh>(), "Asinh");
    setShaper (Chebichev1Mode, new ShapeFX::FuncShaper<F::Chebichev1>(), "Chebichev1");
    setShaper (Chebichev2Mode, new ShapeFX::FuncShaper<F::Chebichev2>(), "Chebichev2");
    setShaper (Chebichev3Mode, new ShapeFX::FuncShaper<F::Chebichev3>(), "Chebichev3");
    // The shaper keeps a reference to the table, so edits to the curve reach the sound without a
    // new shaper. Table 0 serves this mode and table 1 the asymmetrical one, the same pairing that
    // exportState and restoreState use.
    setShaper (CurveMode, new PolytableShaper (*getTableUnchecked (0)), "Curve");
    setShaper (AsymetricalCurveMode, new PolytableAsymetricalShaper (*getTableUnchecked (1)), "Asymetrical Curve");

    // Each voice needs its own instance because the half-band filters remember past samples. The
    // second argument is an exponent: 2 stages give a factor of 4, so a chunk of 64 samples is
    // shaped as 256.
    for (int i = 0; i < numVoices; ++i)
        oversamplers.add (new juce::dsp::Oversampling<float> (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                              false, false));

    dcFilters = std::make_unique<DcFilters>();

    for (int i = 0; i < juce::jlimit (0, maxVoices, numVoices); ++i)
        dcFilters->voices.add (new DcFilters::Filter());

    // The ramps hold the drive minus 1, the part above unity gain, because the modulation scales
    // only that part.
    for (auto& r : driveRamps)
        r.setCurrentAndTargetValue (drive - 1.0f);

    tableUpdater = std::make_unique<TableUpdater>();

    for (int t = 0; t < 2; ++t)
        getTableUnchecked (t)->getUpdater().addEventListener (tableUpdater.get());

    polyUpdater = std::make_unique<PolyUpdater> (*this);

    // The display buffer shows the curve this broadcaster hands out.
    connectWaveformUpdaterToComplexUI (getDisplayBuffer (0), true);

    completeChainSetup();
}

PolyshapeFX::~PolyshapeFX()
{
    stopWaveformUpdater();

    // Deleting the timer first ensures that no further callback calls into an effect that is being
    // taken apart.
    polyUpdater = nullptr;
    connectWaveformUpdaterToComplexUI (getDisplayBuffer (0), false);

    // The updater is a member and is deleted right after this body, so the tables must drop their
    // pointers to it here.
    for (int t = 0; t < 2; ++t)
        getTableUnchecked (t)->getUpdater().removeEventListener (tableUpdater.get());
}

//==============================================================================
float PolyshapeFX::getDefaultValue (int index) const
{
    switch (index)
    {
        case Drive: return 1.0f;
        // Modes count from 1; the fallback of 0 would select a placeholder slot.
        case Mode:  return (float) LinearMode;
        default:    return 0.0f;
    }
}

float PolyshapeFX::getAttribute (int index) const
{
    switch (index)
    {
        case Drive:         return driveDecibels;
        case Mode:          return (float) mode;
        case Oversampling:  return oversampling ? 1.0f : 0.0f;
        case Bias:          return bias;
        default:            return 0.0f;
    }
}

void PolyshapeFX::applyAttribute (int index, float newValue)
{
    switch (index)
    {
        // The two values are stored side by side: the dB figure is for getAttribute and the saved
        // state, the linear factor for the audio path. Both bottom out at -100 dB, where the
        // factor is 0.
        case Drive:         driveDecibels = juce::jmax (-100.0f, newValue); drive = polyGainFromDecibels (newValue); break;
        case Mode:          mode = ShapeFX::limitMode (newValue); break;
        case Oversampling:  oversampling = newValue > 0.5f; break;
        case Bias:          bias = newValue; break;
        default:            break;
    }
}

ModulationDisplayValue::QueryFunction::Ptr PolyshapeFX::getModulationQueryFunction (int index) const
{
    if (index != Drive)
        return nullptr;

    return new ModulatorChain::GetModulationOutput<DriveModulation>();
}

//==============================================================================
void PolyshapeFX::prepareToPlay (double newSampleRate, int newBlockSize)
{
    VoiceEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    for (auto& r : driveRamps)
    {
        // The ramp lasts 50 ms, which is 2400 samples at 48 kHz. Setting the current value as well
        // makes playback start at the present drive rather than glide towards it.
        r.reset ((int) std::floor (newSampleRate * 0.05));
        r.setCurrentAndTargetValue (drive - 1.0f);
    }

    for (auto* o : oversamplers)
    {
        // The working buffers are allocated here for a full block, so that applyEffect can process
        // its chunks without allocating.
        o->initProcessing ((size_t) newBlockSize);
        o->reset();
    }

    for (auto* f : dcFilters->voices)
    {
        // A high-pass at 20 Hz removes the constant offset and leaves the audible range nearly
        // untouched.
        f->setFrequency (20.0);
        f->setSampleRate (newSampleRate);
        f->setType (SimpleOnePoleSubType::HP);
        f->setNumChannels (2);
        f->reset();
    }
}

void PolyshapeFX::startVoiceInChains (int voiceIndex, const OrvoEvent& e)
{
    VoiceEffectProcessor::startVoiceInChains (voiceIndex, e);

    // The ramp jumps to the present drive, so a new note does not glide from the value at which
    // the voice's last note stopped.
    if (juce::isPositiveAndBelow (voiceIndex, maxVoices))
        driveRamps[voiceIndex].setCurrentAndTargetValue (drive - 1.0f);

    // A voice ends at the end of a block with its filters still charged; the next note on
    // the voice starts clean, so its sound does not depend on where the last one stopped.
    if (juce::isPositiveAndBelow (voiceIndex, oversamplers.size()))
        oversamplers.getUnchecked (voiceIndex)->reset();

    if (juce::isPositiveAndBelow (voiceIndex, dcFilters->voices.size()))
        dcFilters->voices.getUnchecked (voiceIndex)->reset();
}

void PolyshapeFX::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! juce::isPositiveAndBelow (voiceIndex, maxVoices) || buffer.getNumChannels() < 2)
        return;

    auto& ramp = driveRamps[voiceIndex];
    // The target is refreshed on each call, so a drive change glides in. With one ramp for all
    // voices, every sounding voice would advance it and the glide would shorten as voices are
    // added.
    ramp.setTargetValue (drive - 1.0f);

    // Voice effects render in sub-blocks of at most 64 samples; longer ranges go in pieces.
    constexpr int maxChunk = 64;
    float gains[maxChunk];

    auto* slot = getChainSlot (DriveModulation);
    // The pointer already starts at startSample, so the loop below indexes it with offset + i
    // only. A null pointer means that the modulation is constant over this range.
    const auto* values = slot->getModulationValues (startSample);
    const auto constant = slot->getConstantValue();
    auto* shaper = getShaper (mode);
    const auto sinLike = mode == SinMode || mode == TanCosMode;

    for (int offset = 0; offset < numSamples; offset += maxChunk)
    {
        const auto n = juce::jmin (maxChunk, numSamples - offset);
        auto* l = buffer.getWritePointer (0, startSample + offset);
        auto* r = buffer.getWritePointer (1, startSample + offset);

        for (int i = 0; i < n; ++i)
        {
            const auto m = values != nullptr ? values[offset + i] : constant;
            const auto d = ramp.isSmoothing() ? ramp.getNextValue() : ramp.getTargetValue();
            // With a drive of 4 the ramp holds 3: a modulation of 0.5 gives a gain of 2.5, and a
            // modulation of 0 gives 1, the undriven signal.
            gains[i] = 1.0f + d * m;
        }

        for (int i = 0; i < n; ++i)
        {
            // The sine-like modes add the bias after the gain, so it stays a fixed offset. The
            // others amplify it with the signal and by 1 + gain. With an input of 0.2, a bias of
            // 0.1 and a gain of 2, the first form gives 0.5 and the second 0.9.
            if (sinLike)
            {
                l[i] = l[i] * gains[i] + bias;
                r[i] = r[i] * gains[i] + bias;
            }
            else
            {
                l[i] = (l[i] + bias) * (1.0f + gains[i]);
                r[i] = (r[i] + bias) * (1.0f + gains[i]);
            }
        }

        // A voice without an oversampler of its own is shaped at the normal rate.
        if (oversampling && voiceIndex < oversamplers.size())
        {
            float* channels[2] = { l, r };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
            auto* o = oversamplers.getUnchecked (voiceIndex);
            auto up = o->processSamplesUp (block);
            // The upsampled block lives in the oversampler's own memory; processSamplesDown
            // filters it and writes the result back over l and r.
            shaper->processBlock (up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples());
            o->processSamplesDown (block);
        }
        else
        {
            shaper->processBlock (l, r, n);
        }

        for (int i = 0; i < n; ++i)
        {
            // Uses the same per-sample gain as the input stage, so the level follows the
            // modulation without a step. A gain of 1 gives about 0.97, a gain of 10 about 0.76.
            const auto compensation = 1.0f / (0.03162f * gains[i] + 1.0f);
            l[i] *= compensation;
            r[i] *= compensation;
        }

        if (bias != 0.0f || mode == AsymetricalCurveMode)
        {
            auto& filter = dcFilters->get (voiceIndex);
            float* channels[2] = { l, r };
            // The view refers to l and r without copying, so the filter works in place, and its
            // sample range starts at 0 because the pointers already include the offset.
            juce::AudioSampleBuffer view (channels, 2, n);
            FilterRenderData data (view, voiceIndex, 0, n);
            filter.process (data);
        }
    }
}

//==============================================================================
void PolyshapeFX::getWaveformTableValues (int, float const** values, int& numValues, float& normalizeValue)
{
    const auto modulation = getChainSlot (DriveModulation)->getChain()->getOutputValue();
    // The same formula as in applyEffect, with one modulation value for the whole curve.
    displayGain = modulation * (drive - 1.0f) + 1.0f;

    for (int i = 0; i < 512; ++i)
        displayValues[i] = ((float) i / 512.0f * 2.0f - 1.0f) * displayGain;

    // The shapers work on a pair of channels in place. The curve is the left one; the scratch
    // array only stands in for the right one, and its content is not read.
    getShaper (mode)->processBlock (displayValues, displayScratch, 512);

    *values = displayValues;
    numValues = 512;

    // These two curves flatten out at a height that depends on the gain, so they are scaled by its
    // inverse: at a gain of 1, atan gives 0.785 and the factor becomes 1.27.
    if (mode == AtanMode)
        normalizeValue = 1.0f / std::atan (displayGain);
    else if (mode == AsinhMode)
        normalizeValue = 1.0f / std::asinh (displayGain);
    else
        normalizeValue = 1.0f;
}

//==============================================================================
juce::ValueTree PolyshapeFX::exportState() const
{
    auto v = VoiceEffectProcessor::exportState();
    v.setProperty ("Curve", getTableUnchecked (0)->exportData(), nullptr);
    v.setProperty ("AsymetricalCurve", getTableUnchecked (1)->exportData(), nullptr);

    // "Bias" is stored too: without it a reload loses the setting.
    for (int i = 0; i < numParameters; ++i)
        v.setProperty (polyshapeParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void PolyshapeFX::restoreState (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreState (v);

    // A state without this key leaves the table as it is, unlike the attributes below, which
    // return to their defaults.
    if (v.hasProperty ("Curve"))
        getTableUnchecked (0)->restoreData (v.getProperty ("Curve").toString());

    if (v.hasProperty ("AsymetricalCurve"))
        getTableUnchecked (1)->restoreData (v.getProperty ("AsymetricalCurve").toString());

    for (int i = 0; i < numParameters; ++i)
        setAttribute (i, (float) v.getProperty (polyshapeParameterIds[i], getDefaultValue (i)), dispatch::DispatchType::ignore);
}

} // namespace orvo
