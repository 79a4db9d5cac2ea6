/*
 * Runs a stereo signal through filters, gain and bias, an optional limiter, a selectable shaper
 * with bit reduction, and a DC filter, then mixes it with a delayed dry copy. applyAttribute
 * stores settings and calls the update methods, which derive filter coefficients, gain targets and
 * the oversampler; applyEffect smooths towards those targets. prepareToPlay has to come first,
 * since it sizes the dry buffer and sets up whatever depends on the sample rate. A spin lock
 * guards the exchange of the oversampler, while the mix travels through a flag because its
 * smoothers belong to the audio thread.
 */
#include "engine/modules/effects/ShapeFX.h"

#include "engine/main_controller/threading/LockHelpers.h"

namespace orvo
{

namespace shape_fx_helpers
{
    // The position in this list is the attribute index, which the constructor and the state
    // methods rely on. Keep the order equal to the Parameters enum, and keep the strings, since
    // saved states use them as keys.
    const juce::Identifier shapeParameterIds[ShapeFX::numParameters] = {
        "BiasLeft", "BiasRight", "HighPass", "LowPass", "Mode", "Oversampling", "Gain", "Reduce",
        "Autogain", "LimitInput", "Drive", "Mix", "BypassFilters"
    };

    float shapeGainFromDecibels (float db) noexcept    { return db <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (db, -1000.0f); }

    // The inverse of the function above: a gain of 10 gives 20 dB. Zero and negative gains have no
    // logarithm and read as -100, the value that stands for silence.
    float shapeDecibelsFromGain (float g) noexcept
    {
        return g <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (g));
    }

    // Turns NaN, infinities and denormals into 0. updateGain uses it so that no such number enters
    // a smoother, where it could stay.
    float normalOrZero (float x) noexcept         { return std::isnormal (x) ? x : 0.0f; }

    /** The nearest supported factor (1, 2, 4, 8 or 16); a value below 1 (also a missing key)
        gives 1, so the oversampler always has a valid stage count.
    */
    int limitOversampling (float value) noexcept
    {
        // The negated comparison also catches NaN, which fails every comparison.
        if (! (value >= 1.0f))
            return 1;

        // Limited before the truncation, which is undefined beyond an int.
        const auto stages = juce::jlimit (0, 4, juce::roundToInt (std::log2 ((float) (int) juce::jmin (value, 16.0f))));
        // The rounding is done on the exponent: 3 has a log2 of 1.58, rounds to 2 stages and gives
        // 4, while 5 (2.32) also gives 4 and 6 (2.58) gives 8.
        return 1 << stages;
    }

    int stagesOf (int factor) noexcept            { return juce::roundToInt (std::log2 ((float) factor)); }
}

using namespace shape_fx_helpers;

//==============================================================================
float ShapeFX::TableShaper::getSingleValue (float x)
{
    const Table::ReadScope read (table);
    const auto* values = read.get();
    // Written so that NaN reads the last value (and its sign of 0 silences it) rather than
    // an index outside the table.
    const auto magnitude = std::abs (x);
    // Magnitude 1 falls exactly on the last entry, 511; louder input stays there. An input of 0.5
    // gives p = 255.5, halfway between entries 255 and 256.
    const auto p = (magnitude < 1.0f ? magnitude : 1.0f) * 511.0f;
    const auto i = (int) p;
    const auto t = p - (float) i;
    const auto v = (1.0f - t) * values[i] + t * values[juce::jmin (i + 1, 511)];
    return v * ShapeFunctions::sign (x);
}

//==============================================================================
void ShapeFX::Biquad::setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept
{
    // Under the lock the five coefficients change as one set, so processSamples cannot run with
    // half of an old and half of a new filter. The state is kept, so the filter runs on through a
    // change of frequency.
    const juce::SpinLock::ScopedLockType sl (lock);

    for (int i = 0; i < 5; ++i)
        c[i] = newCoefficients.coefficients[i];

    active = true;
}

void ShapeFX::Biquad::reset() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    v1 = v2 = 0.0f;
}

void ShapeFX::Biquad::processSamples (float* data, int numSamples) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);

    // Until coefficients arrive the samples pass unchanged; all-zero coefficients would mute them.
    if (! active)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto in = data[i];
        const auto out = c[0] * in + v1;
        // c[0] to c[2] weigh the input and c[3] and c[4] the fed-back output. v1 has to be
        // computed before v2 because it needs the v2 of the previous sample.
        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        // After the input falls silent the state decays towards 0; clearing tiny values avoids
        // denormal numbers, which are slow to compute on some processors.
        JUCE_SNAP_TO_ZERO (v1);
        JUCE_SNAP_TO_ZERO (v2);
        data[i] = out;
    }
}

//==============================================================================
struct ShapeFX::TableUpdater  : public Table::Listener
{
    explicit TableUpdater (ShapeFX& e) : effect (e) {}

    // A curve edit changes the transfer function without any attribute call, so the display values
    // are computed again from here.
    void graphHasChanged (int) override     { effect.updateDisplayCurve(); }

    ShapeFX& effect;
};

//==============================================================================
ShapeFX::ShapeFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      LookupTableProcessor (mc, 1),
      oversamplingSetting (*this, Oversampling, 1.0f)
{
    for (const auto& p : shapeParameterIds)
        parameterNames.add (p);

    // Each slot gets a working linear shaper before the real modes replace theirs, so a mode
    // number without a shaper of its own still finds an object.
    for (int i = 0; i < numShapers; ++i)
    {
        shapers.add (new FuncShaper<ShapeFunctions::Linear>());
        shaperNames.add ("unused");
    }

    auto setShaper = [this] (int slot, ShaperBase* s, const char* name)
    {
        shapers.set (slot, s, true);
        shaperNames.set (slot, name);
    };

    setShaper (LinearMode, new FuncShaper<ShapeFunctions::Linear>(), "Linear");
    setShaper (AtanMode, new FuncShaper<ShapeFunctions::Atan>(), "Atan");
    setShaper (TanhMode, new FuncShaper<ShapeFunctions::Tanh>(), "Tanh");
    setShaper (SinMode, new FuncShaper<ShapeFunctions::Sin>(), "Sin");
    setShaper (AsinhMode, new FuncShaper<ShapeFunctions::Asinh>(), "Asinh");
    setShaper (SaturateMode, new InternalSaturator(), "Saturate");
    setShaper (SquareMode, new FuncShaper<ShapeFunctions::Square>(), "Square");
    setShaper (SquareRootMode, new FuncShaper<ShapeFunctions::SquareRoot>(), "SquareRoot");
    // Holds a reference to table 0, so an edited curve is heard without replacing the shaper.
    setShaper (CurveMode, new TableShaper (*getTableUnchecked (0)), "Curve");

    tableUpdater = std::make_unique<TableUpdater> (*this);
    getTableUnchecked (0)->getUpdater().addEventListener (tableUpdater.get());

    for (auto* d : { &dryDelayLeft, &dryDelayRight })
        d->setFadeLength (0);

    updateGain();
    updateOversampling();
    updateGain();
    updateMix();

    completeChainSetup();
}

ShapeFX::~ShapeFX()
{
    stopWaveformUpdater();

    // The table must forget the listener before tableUpdater, a member, is deleted with this
    // object.
    getTableUnchecked (0)->getUpdater().removeEventListener (tableUpdater.get());
}

//==============================================================================
float ShapeFX::getDefaultValue (int index) const
{
    switch (index)
    {
        case HighPass:      return 20.0f;
        case LowPass:       return 20000.0f;
        case Mode:          return (float) LinearMode;
        case Oversampling:  return 1.0f;
        case Autogain:      return 1.0f;
        case LimitInput:    return 1.0f;
        case Mix:           return 1.0f;
        default:            return 0.0f;
    }
}

float ShapeFX::getAttribute (int index) const
{
    switch (index)
    {
        case BiasLeft:      return biasLeft;
        case BiasRight:     return biasRight;
        case HighPass:      return highPass;
        case LowPass:       return lowPass;
        case Mode:          return (float) mode;
        // Reports the factor that the stored setting maps to, not the field `oversampling`, which
        // the audio path works with.
        case Oversampling:  return (float) limitOversampling (oversamplingSetting.getValue());
        case Gain:          return gainDecibels;
        case Reduce:        return reduce;
        case Autogain:      return autogain ? 1.0f : 0.0f;
        case LimitInput:    return limitInput ? 1.0f : 0.0f;
        case Drive:         return drive;
        case Mix:           return mix;
        case BypassFilters: return bypassFilters ? 1.0f : 0.0f;
        default:            return 0.0f;
    }
}

void ShapeFX::applyAttribute (int index, float newValue)
{
    // A bias or mix that is not a number or infinite would reach every later sample: such a
    // value keeps the attribute. The others limit such values or never reach the signal.
    if (! std::isfinite (newValue) && (index == BiasLeft || index == BiasRight || index == Mix))
        return;

    switch (index)
    {
        case BiasLeft:      biasLeft = newValue; break;
        case BiasRight:     biasRight = newValue; break;
        // The lower limit of 20 Hz also absorbs NaN, because the comparison inside jmax fails and
        // returns the limit. The upper limit depends on the sample rate and is applied in
        // updateFilterCoefficients.
        case HighPass:      highPass = juce::jmax (20.0f, newValue); updateFilterCoefficients(); break;
        case LowPass:       lowPass = juce::jmax (20.0f, newValue); updateFilterCoefficients(); break;
        // Beyond 16 a step of the reduction is larger than full scale.
        case Reduce:        if (! std::isnan (newValue)) reduce = juce::jlimit (0.0f, maxReduce, newValue); break;
        case LimitInput:    limitInput = newValue > 0.5f; break;
        case Drive:         drive = newValue; break;
        case Mix:           mix = newValue; mixChanged = true; break;
        case BypassFilters: bypassFilters = newValue > 0.5f; break;

        // Every value selects a slot: the shaper list has no gaps to fall into.
        case Mode:          mode = limitMode (newValue); updateGain(); break;
        case Gain:          gainDecibels = juce::jmax (-100.0f, newValue); gain = shapeGainFromDecibels (newValue); updateGain(); break;
        case Autogain:      autogain = newValue > 0.5f; updateGain(); break;

        case Oversampling:
        {
            // A new oversampler allocates: a controller's move applies on the message thread.
            if (! oversamplingSetting.set (newValue))
                break;

            const auto factor = limitOversampling (newValue);

            // Different values can map to the same factor (3 and 4 both give 4); the running
            // oversampler and its filter state are then left alone.
            if (factor != oversampling)
            {
                oversampling = factor;
                updateOversampling();
            }

            break;
        }

        default: break;
    }
}

//==============================================================================
void ShapeFX::updateFilterCoefficients()
{
    const auto sr = getSampleRate();

    // Before preparation there is no sample rate to compute with. The frequencies are stored
    // already, and prepareToPlay calls this method again.
    if (sr <= 0.0)
        return;

    // The cutoff has to stay below half the sample rate for the design to be valid: at 32 kHz a
    // low-pass set to 20000 Hz is held at 15680 Hz.
    const auto hp = juce::IIRCoefficients::makeHighPass (sr, juce::jmin ((double) highPass, sr * 0.49));
    const auto lp = juce::IIRCoefficients::makeLowPass (sr, juce::jmin ((double) lowPass, sr * 0.49));

    highPassLeft.setCoefficients (hp);
    highPassRight.setCoefficients (hp);
    lowPassLeft.setCoefficients (lp);
    lowPassRight.setCoefficients (lp);
}

// Derives all that depends on the gain, the mode and the autogain switch. It has to run after a
// change to one of the three, and it uses the shaper that is selected at that moment.
void ShapeFX::updateGain()
{
    if (mode == SaturateMode)
    {
        const auto d = shapeDecibelsFromGain (gain);
        // The gain in dB sets the amount: 30 dB gives 0.495 and 60 dB gives 0.99, with 0.999 as
        // the ceiling. The cast result is used without a check, so this slot must go on holding an
        // InternalSaturator.
        dynamic_cast<InternalSaturator*> (shapers[SaturateMode])->setAmount (juce::jmin (0.999f, d * 0.99f / 60.0f));
    }

    if (autogain)
    {
        // Sends a ramp from 0 to the gain through the shaper and inverts twice its mean magnitude
        // (0.015625 is 1/64, for 128 points). If the shaper returns its input, a gain of 1 sums to
        // 64 and gives a factor of 1, and a gain of 2 gives 0.5. A silent curve sums to 0, and the
        // infinite quotient becomes 0.
        auto* shaper = getShaper (mode);
        float sum = 0.0f;

        for (int i = 0; i < 128; ++i)
            sum += std::abs (shaper->getSingleValue ((float) i / 127.0f * gain));

        autogainFactor = normalOrZero (1.0f / (sum * 0.015625f));
    }
    else
    {
        autogainFactor = 1.0f;
    }

    // The measurement above runs before the lock is taken, so the lock covers just the hand-over
    // of the three targets.
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

    gainTarget = normalOrZero (gain);
    autogainTarget = normalOrZero (autogainFactor);
    // The bit reduction runs before the autogain is applied, so it scales by the same factor to
    // place its steps relative to the final level.
    reduceGain.setTargetValue (autogainFactor);
}

void ShapeFX::updateOversampling()
{
    // Linear-phase filters with a latency of whole samples: the dry path, delayed by that
    // latency, lines up with the wet path at every frequency. The polyphase IIR filters shift
    // the phase by a different time at each frequency, so that a half mix cancelled in part
    // near the top of the band.
    auto newOversampler = std::make_unique<juce::dsp::Oversampling<float>> (2, (size_t) stagesOf (oversampling),
                                                                            juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                                            false, true);
    const auto blockSize = getBlockSize();

    // When the block size is not known yet, as may be the case during construction, the buffers
    // are set up by the later call from prepareToPlay.
    if (blockSize > 0)
        newOversampler->initProcessing ((size_t) blockSize);

    latency = juce::jlimit (0, 1023, juce::roundToInt (newOversampler->getLatencyInSamples()));
    dryDelayLeft.setDelayTimeSamples (latency);
    dryDelayRight.setDelayTimeSamples (latency);

    {
        const juce::SpinLock::ScopedLockType sl (oversamplingLock);
        // After the swap the old oversampler sits in the local pointer and is freed when the
        // method returns, outside the lock, so the audio thread does not wait for the
        // deallocation.
        std::swap (oversampler, newOversampler);

        // The ramp advances once per oversampled sample, so its length grows with the factor: at
        // 48 kHz and a factor of 4 it takes 7680 steps, which is still 40 ms.
        if (getSampleRate() > 0.0)
            reduceGain.reset ((int) std::floor (getSampleRate() * oversampling * 0.04));
    }
}

void ShapeFX::updateMix()
{
    // The wet and dry targets add up to 1, and all four smoothers have the same ramp length, so
    // the sum also holds during a fade.
    wetLeft.setTargetValue (mix);
    wetRight.setTargetValue (mix);
    dryLeft.setTargetValue (1.0f - mix);
    dryRight.setTargetValue (1.0f - mix);
}

//==============================================================================
void ShapeFX::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    // This size is also the longest block that applyEffect accepts.
    dryBuffer.setSize (2, newBlockSize);

    for (auto* s : { &gainSmoother, &autogainSmoother })
    {
        s->prepareToPlay (newSampleRate);
        s->setSmoothingTime (40.0f);
    }

    const auto rampLength = (int) std::floor (newSampleRate * 0.04);

    // A mix set before the preparation is where the reset below starts from.
    if (mixChanged.exchange (false))
        updateMix();

    // The reset puts each smoother on its target, so playback starts at the set mix without a
    // fade. This is why a pending mix has to be passed on first.
    for (auto* r : { &wetLeft, &wetRight, &dryLeft, &dryRight })
        r->reset (rampLength);

    for (auto* d : { &dryDelayLeft, &dryDelayRight })
        d->setSampleRate (newSampleRate);

    // Both calls read the block size or sample rate stored in the processor, so they come after
    // the base class has been prepared.
    updateOversampling();
    updateFilterCoefficients();

    for (auto* f : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight, &dcLeft, &dcRight })
        f->reset();

    if (newSampleRate > 0.0)
    {
        // This filter sits behind the shaper and takes out the offset that the bias or an uneven
        // curve leaves in the signal.
        const auto dc = juce::IIRCoefficients::makeHighPass (newSampleRate, 30.0);
        dcLeft.setCoefficients (dc);
        dcRight.setCoefficients (dc);
    }

    limiter.setSampleRate (newSampleRate);
    limiter.setAttack (0.03);
    limiter.setRelease (100.0);
    limiter.setThreshold (-0.5);
    limiter.reset();
}

void ShapeFX::applyBitReduction (float* left, float* right, int numSamples) noexcept
{
    if (reduce == 0.0f)
        return;

    // Each unit of `reduce` halves the number of steps per unit of level: 8 leaves 256 steps, and
    // the maximum of 16 leaves 1.
    const auto steps = std::pow (2.0f, 16.0f - reduce);
    const auto halfStep = 0.5f / steps;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = reduceGain.getNextValue();

        // A gain of 0 leaves nothing to reduce, and dividing by it would make NaN.
        if (g == 0.0f)
            continue;

        // Rounds up to a step and goes back half a step, which lands in the middle of the
        // interval. With g = 1 and 4 steps, 0.3 becomes ceil (1.2) / 4 - 0.125 = 0.375. Dividing
        // by g restores the level, since the autogain itself is applied later in applyEffect.
        left[i] = (std::ceil (g * left[i] * steps) / steps - halfStep) / g;
        right[i] = (std::ceil (g * right[i] * steps) / steps - halfStep) / g;
    }
}

void ShapeFX::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // Blocks longer than the prepared size would overrun the dry buffer, and mono buffers have no
    // right channel; both pass unprocessed.
    if (buffer.getNumChannels() < 2 || numSamples > dryBuffer.getNumSamples())
        return;

    // The mix smoothers belong to this thread: a new mix reaches them here.
    if (mixChanged.exchange (false))
        updateMix();

    auto* l = buffer.getWritePointer (0, startSample);
    auto* r = buffer.getWritePointer (1, startSample);
    auto* dl = dryBuffer.getWritePointer (0);
    auto* dr = dryBuffer.getWritePointer (1);

    // The dry copy has to be taken before anything else, because all later stages overwrite l and
    // r. It already carries its mix gain, so the last loop only adds it.
    for (int i = 0; i < numSamples; ++i)
    {
        dl[i] = l[i] * dryLeft.getNextValue();
        dr[i] = r[i] * dryRight.getNextValue();
    }

    if (! bypassFilters)
    {
        highPassLeft.processSamples (l, numSamples);
        highPassRight.processSamples (r, numSamples);
        lowPassLeft.processSamples (l, numSamples);
        lowPassRight.processSamples (r, numSamples);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // The smoother advances once per sample and serves both channels; calling it for each
        // channel would double its speed and give left and right different gains. The bias is
        // added after the gain and is not scaled by it.
        const auto g = gainSmoother.smooth (gainTarget);
        l[i] = l[i] * g + biasLeft;
        r[i] = r[i] * g + biasRight;
    }

    if (limitInput)
        for (int i = 0; i < numSamples; ++i)
            limiter.process (l[i], r[i]);

    {
        // Held over the whole shaping stage, so the oversampler cannot be exchanged between the up
        // and down conversion of a block.
        const juce::SpinLock::ScopedLockType sl (oversamplingLock);
        auto* shaper = getShaper (mode);

        if (oversampling == 1)
        {
            shaper->processBlock (l, r, numSamples);
            applyBitReduction (l, r, numSamples);
        }
        else
        {
            float* channels[2] = { l, r };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
            auto up = oversampler->processSamplesUp (block);
            const auto n = (int) up.getNumSamples();

            shaper->processBlock (up.getChannelPointer (0), up.getChannelPointer (1), n);
            // The reduction runs at the raised rate, so the harmonics of its steps pass the
            // downsampling filter as those of the shaper do.
            applyBitReduction (up.getChannelPointer (0), up.getChannelPointer (1), n);

            oversampler->processSamplesDown (block);

            // Only the oversampled branch delays the wet signal, so only here does the dry copy
            // have to wait for it.
            if (latency > 0)
            {
                dryDelayLeft.processBlock (dl, numSamples);
                dryDelayRight.processBlock (dr, numSamples);
            }
        }
    }

    if (! bypassFilters)
    {
        // Bypassing the filters skips this stage too, so the offset from a bias then stays in the
        // output.
        dcLeft.processSamples (l, numSamples);
        dcRight.processSamples (r, numSamples);
    }

    if (autogain)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The factor glides, so a change of gain or mode does not cause a jump in level.
            const auto g = autogainSmoother.smooth (autogainTarget);
            l[i] *= g;
            r[i] *= g;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        l[i] = l[i] * wetLeft.getNextValue() + dl[i];
        r[i] = r[i] * wetRight.getNextValue() + dr[i];
    }
}

//==============================================================================
void ShapeFX::updateDisplayCurve()
{
    // The 512 points run from -1 to just below 1 and are scaled by the gain: at a gain of 2 the
    // first is -2 and the middle one, 256, is 0. The shaper then replaces them with its output,
    // using the scratch array as the second channel it expects.
    auto* shaper = getShaper (mode);

    for (int i = 0; i < 512; ++i)
        displayValues[i] = ((float) i / 512.0f * 2.0f - 1.0f) * gain;

    shaper->processBlock (displayValues, displayScratch, 512);
    autogainValue = autogainFactor;
    triggerWaveformUpdate();
}

void ShapeFX::getWaveformTableValues (int, float const** values, int& numValues, float& normalizeValue)
{
    *values = displayValues;
    // Hands out the values that updateDisplayCurve computed last, with the autogain factor of that
    // moment as the scale. The caller gets a pointer into this object, not a copy.
    numValues = 512;
    normalizeValue = autogainValue;
}

//==============================================================================
juce::ValueTree ShapeFX::exportState() const
{
    auto v = MasterEffectProcessor::exportState();
    v.setProperty ("Curve", getTableUnchecked (0)->exportData(), nullptr);

    // Stores what getAttribute reports, so the gain is saved in dB and the oversampling as one of
    // the supported factors.
    for (int i = 0; i < numParameters; ++i)
        v.setProperty (shapeParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void ShapeFX::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);
    // The curve comes before the attributes because restoring the mode or gain measures the
    // autogain through the selected shaper; in curve mode the old table would give the wrong
    // factor.
    if (v.hasProperty ("Curve"))
        getTableUnchecked (0)->restoreData (v.getProperty ("Curve").toString());

    // Each attribute is set, also those missing from the state, so nothing of the previous sound
    // remains; a missing "Mix", for example, becomes 1, fully wet.
    for (int i = 0; i < numParameters; ++i)
        setAttribute (i, (float) v.getProperty (shapeParameterIds[i], getDefaultValue (i)), dispatch::DispatchType::ignore);
}

} // namespace orvo
