/*
 * Runs a single low-frequency oscillator and writes its values at control rate into the
 * modulator's buffer. applyAttribute stores each parameter and derives what the render needs:
 * phase increment, fade coefficients, smoothing time and waveform pointers. The waveform crosses
 * to the render through atomics that calculateBlock picks up at its start. A note-on in
 * handleEvent samples the two chains for depth and speed and then restarts the cycle, while tempo
 * callbacks change the increment or realign the phase. Values that depend on the control rate are
 * worked out again in prepareToPlay.
 */
#include "engine/modules/modulators/LfoModulator.h"

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"

#include <cmath>
#include <optional>

namespace orvo
{

namespace
{
    // The order must match the parameter enum, because saving and restoring pair entry i with
    // attribute i. The texts are also the property names in saved states: after a rename, an older
    // state would no longer supply its value and the default would be used.
    const juce::Identifier lfoParameterIds[] = { "Frequency", "FadeIn", "WaveFormType", "Legato", "TempoSync",
                                                 "SmoothingTime", "NumSteps", "LoopEnabled", "PhaseOffset",
                                                 "SyncToMasterClock", "IgnoreNoteOn" };

    const juce::Identifier customWaveformId ("CustomWaveform");
    const juce::Identifier stepDataId ("StepData");

    LfoModulator::SharedTables createSharedTables()
    {
        LfoModulator::SharedTables t;
        constexpr int half = LfoModulator::tableSize / 2;

        for (int j = 0; j < LfoModulator::tableSize; ++j)
        {
            const auto x = (float) j;
            // The cosine is shifted into 0 to 1 and starts at its peak: entry 0 is 1, the middle
            // entry is 0. The triangle and the square start at 1 as well, while the ramp starts at
            // 0.
            t.sine[(size_t) j] = std::cos (x * juce::MathConstants<float>::pi / (float) half) * 0.5f + 0.5f;
            t.triangle[(size_t) j] = j < half ? 1.0f - x / (float) half : x / (float) half - 1.0f;
            // Divided by the full size, the ramp stops one entry short of 1; the next entry is the
            // start of the following cycle.
            t.ramp[(size_t) j] = x / (float) LfoModulator::tableSize;
            t.square[(size_t) j] = j < half ? 1.0f : 0.0f;
        }

        // A fixed seed: the display looks the same every time.
        juce::Random noiseValues (0x6e6f6973);
        float heldValue = 0.0f;

        for (int j = 0; j < LfoModulator::tableSize; ++j)
        {
            if (j % LfoModulator::noiseHoldLength == 0)
                heldValue = noiseValues.nextFloat();

            t.noise[(size_t) j] = heldValue;
        }

        return t;
    }
}

const LfoModulator::SharedTables& LfoModulator::getSharedTables()
{
    // Built once, on the first call, and shared read-only by every instance. The language makes
    // this initialisation thread-safe.
    static const SharedTables tables = createSharedTables();
    return tables;
}

//==============================================================================
LfoModulator::LfoModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      TimeVariantModulator (mc, id, modulationMode),
      ProcessorWithStaticExternalData (mc, 1, 1, 0, 0),
      intensityChain (std::make_unique<ModulatorChain> (mc, "LFO Intensity Mod", 1, Modulation::GainMode, this)),
      frequencyChain (std::make_unique<ModulatorChain> (mc, "LFO Frequency Mod", 1, Modulation::GainMode, this)),
      random (0x4c464f),
      numStepsSetting (*this, NumSteps, 16.0f)
{
    // Forces the tables to exist from here on, so that no later call, such as one made while audio
    // is running, has to compute them.
    getSharedTables();

    for (const auto& p : lfoParameterIds)
        parameterNames.add (p);

    getDispatcher().setNumAttributes ((juce::uint16) numParameters);

    intensityChain->setIsVoiceStartChain (true);
    frequencyChain->setIsVoiceStartChain (true);

    // Both data pointers must be set before the defaults are applied below, since the waveform and
    // step count parameters use them. Either may be null, hence the checks throughout.
    customTable = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0));
    stepData = getSliderPack (0);

    if (customTable != nullptr)
        customTable->setXTextConverter (velocityText);

    // Going through applyAttribute, not just filling the array, also sets up the increment, the
    // fade, the smoother and the published waveform.
    for (int i = 0; i < numParameters; ++i)
        applyAttribute (i, getDefaultValue (i));

    // The texts reach the modulator through a weak reference: an editor may keep a text
    // function after the modulator is gone, and then shows nothing.
    juce::WeakReference<Modulator> self (this);

    intensityChain->getModulatorChainHandler().setTableConverterFunction ([self] (float x)
    {
        // The percentage is the table value scaled by the current intensity: an intensity of 0.5
        // and x of 0.5 show 25%.
        if (auto* lfo = dynamic_cast<LfoModulator*> (self.get()))
            return juce::String (juce::roundToInt (lfo->getIntensity() * x * 100.0f)) + "%";

        return juce::String();
    });

    const auto timeText = [self] (float x)
    {
        auto* lfo = dynamic_cast<LfoModulator*> (self.get());

        if (lfo == nullptr)
            return juce::String();

        if (lfo->getAttribute (TempoSync) != 0.0f)
            return Table::getDefaultValueText (x) + " of " + TempoSyncer::getTempoName ((int) lfo->getAttribute (Frequency));

        // The text is a share of one period: at 4 Hz the period is 250 ms, so x of 0.5 shows 125
        // ms.
        return juce::String (juce::roundToInt (1.0f / lfo->getAttribute (Frequency) * x * 1000.0f)) + " ms";
    };

    frequencyChain->getModulatorChainHandler().setTableConverterFunction (timeText);

    if (customTable != nullptr)
        customTable->setXTextConverter (timeText);

    // The tables run from 0 to 1; the display shows them around the centre line.
    setScaleFunction ([] (float x) { return 2.0f * x - 1.0f; });
    connectWaveformUpdaterToComplexUI (customTable, true);
    connectWaveformUpdaterToComplexUI (stepData, true);

    if (mc != nullptr)
    {
        currentBpm = mc->getBpm();
        mc->addTempoListener (this);
    }
}

LfoModulator::~LfoModulator()
{
    // The updater and the data connections are shut down while the members they use still exist;
    // the tempo listener is removed last, so that no tempo callback reaches a destroyed object.
    stopWaveformUpdater();

    connectWaveformUpdaterToComplexUI (customTable, false);
    connectWaveformUpdaterToComplexUI (stepData, false);

    if (auto* mc = getMainController())
        mc->removeTempoListener (this);
}

Processor* LfoModulator::getChildProcessor (int index)
{
    switch (index)
    {
        case IntensityChain:    return intensityChain.get();
        case FrequencyChain:    return frequencyChain.get();
        default:                return nullptr;
    }
}

const Processor* LfoModulator::getChildProcessor (int index) const
{
    return const_cast<LfoModulator*> (this)->getChildProcessor (index);
}

//==============================================================================
float LfoModulator::getAttribute (int parameterIndex) const
{
    return juce::isPositiveAndBelow (parameterIndex, (int) numParameters) ? values[parameterIndex] : 0.0f;
}

float LfoModulator::getDefaultValue (int parameterIndex) const
{
    switch (parameterIndex)
    {
        case Frequency:         return 3.0f;
        case FadeIn:            return 1000.0f;
        case WaveFormType:      return (float) Sine;
        case Legato:            return 1.0f;
        case SmoothingTime:     return 5.0f;
        case NumSteps:          return 16.0f;
        case LoopEnabled:       return 1.0f;
        // TempoSync, PhaseOffset, SyncToMasterClock and IgnoreNoteOn end up here and start
        // switched off or at zero.
        default:                return 0.0f;
    }
}

void LfoModulator::applyAttribute (int parameterIndex, float newValue)
{
    // An index outside the parameter range is ignored, which protects the array write below.
    if (! juce::isPositiveAndBelow (parameterIndex, (int) numParameters))
        return;

    values[parameterIndex] = newValue;

    switch (parameterIndex)
    {
        case Frequency:
        // Frequency has two meanings, a rate in Hz or a tempo index, and TempoSync chooses between
        // them, so a change of either one needs a new increment.
        case TempoSync:     updatePhaseIncrement(); break;
        case FadeIn:        setFadeInTime (newValue); break;
        case WaveFormType:  updateWaveformTable(); break;

        case NumSteps:
        {
            // Clamped as a float first: a huge or non-finite count would otherwise size the
            // slider pack in gigabytes, or be undefined as an integer.
            const auto numSteps = std::isfinite (newValue) ? juce::jlimit (1.0f, (float) maxNumSteps, newValue) : 1.0f;
            // The stored value is the clamped whole number, so reading the attribute back or
            // saving it gives the count in use: 7.9 becomes 7, 0 becomes 1, and a non-finite value
            // becomes 1.
            values[NumSteps] = (float) (int) numSteps;

            // A new step count gives the pack a new buffer: a controller's move resizes it on
            // the message thread, and the oscillator keeps the old steps until then.
            if (! numStepsSetting.set (newValue))
                break;

            if (stepData != nullptr)
                stepData->setNumSliders ((int) numSteps);
            break;
        }

        case SmoothingTime:
            // An infinite or negative time would hold the value for ever or make no sense.
            smoother.setSmoothingTime (std::isfinite (newValue) ? juce::jmax (0.0f, newValue) : 0.0f);
            break;

        default:            break;
    }
}

//==============================================================================
void LfoModulator::setFadeInTime (float milliseconds)
{
    fadeInTime = milliseconds;

    // No fade: with a coefficient of 0 and a base of 1 the render's recursion gives 1 at once, and
    // the logarithm formula below is not needed.
    if (milliseconds == 0.0f)
    {
        fadeInCoefficient = 0.0f;
        fadeInBase = 1.0f;
        return;
    }

    const auto r = fadeInRatio;
    // The fade length counted in control-rate values: 500 ms at a control rate of 1000 Hz gives n
    // = 500.
    const auto n = (float) getControlRate() * 0.001f * milliseconds;

    // The render repeats v = c * v + base, which heads for 1 + r and not for 1. Starting from 0, v
    // after n steps is (1 + r) * (1 - c^n), and this c makes c^n equal r / (1 + r), so v reaches 1
    // after n steps instead of only creeping towards it. The lower bound on n prevents a division
    // by zero.
    fadeInCoefficient = std::exp (-std::log ((1.0f + r) / r) / juce::jmax (n, 0.000001f));
    fadeInBase = (1.0f + r) * (1.0f - fadeInCoefficient);
}

void LfoModulator::updateWaveformTable()
{
    const auto& t = getSharedTables();
    // Sine is the fallback for an unknown type, for a custom type without a table, and for the
    // step type while there is no slider pack.
    const float* table = t.sine.data();

    switch ((int) values[WaveFormType])
    {
        case Triangle:  table = t.triangle.data(); break;
        case Saw:       table = t.ramp.data(); break;
        case Square:    table = t.square.data(); break;
        // A null table tells the render to output the held random value, which is drawn anew for
        // each cycle.
        case Random:    table = nullptr; break;
        case Custom:    table = customTable != nullptr ? customTable->getReadPointer() : table; break;
        default:        break;
    }

    // The step waveform reads the slider pack instead of a table.
    const auto type = (int) values[WaveFormType];
    readsSteps.store (type == Steps);

    // Only the waveforms that jump by design are smoothed; the others keep their shape exactly.
    smoothsJumps.store (type == Square || type == Random || type == Steps);
    // The drawn table's values change places with each edit: the render finds them per block.
    pendingCustomTable.store (type == Custom ? customTable : nullptr);
    pendingWaveform.store (table);
    // Set last: once the render sees this flag, the pointers stored before it are already in
    // place.
    waveformChanged.store (true);
    triggerWaveformUpdate();
}

void LfoModulator::getWaveformTableValues (int, float const** tableValues, int& numValues, float& normalizeValue)
{
    normalizeValue = 1.0f;

    if (readsSteps.load() && stepData != nullptr)
    {
        // Spread as the oscillator reads them: step k covers the k-th of numSteps equal parts.
        const auto numSteps = juce::jmax (1, stepData->getNumSliders());

        // With 4 steps, the third quarter of the display entries shows step index 2. The upper
        // limit keeps the index inside the pack.
        for (int i = 0; i < tableSize; ++i)
            stepDisplay[(size_t) i] = stepData->getValue (juce::jmin (numSteps - 1, i * numSteps / tableSize));

        *tableValues = stepDisplay.data();
        numValues = tableSize;
        return;
    }

    *tableValues = pendingWaveform.load();
    // The random waveform has no table, so the display is told that there are zero values.
    numValues = *tableValues != nullptr ? tableSize : 0;
}

void LfoModulator::onDataObjectChanged (kurn::ExternalData::DataType t, int index)
{
    if (t == kurn::ExternalData::DataType::SliderPack && index == 0)
    {
        stepData = getSliderPack (0);
        connectWaveformUpdaterToComplexUI (stepData, true);
        triggerWaveformUpdate();
        return;
    }

    if (t != kurn::ExternalData::DataType::Table || index != 0)
        return;

    // The cached pointer may refer to a replaced object, so it is fetched again first;
    // updateWaveformTable then publishes the new one to the render.
    customTable = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0));
    connectWaveformUpdaterToComplexUI (customTable, true);

    if (customTable != nullptr)
        customTable->setXTextConverter (velocityText);

    updateWaveformTable();
}

void LfoModulator::updatePhaseIncrement()
{
    const auto hz = values[TempoSync] != 0.0f ? (double) TempoSyncer::getTempoInHertz (currentBpm, (int) values[Frequency])
                                              : (double) values[Frequency];
    const auto rate = getControlRate();

    // The increment is measured in table entries per control-rate value. At 3 Hz, a speed factor
    // of 1 and a control rate of 6000 Hz it is 0.0005 of the table, or 2000 values per cycle.
    // Before a control rate is known the phase does not move.
    phaseIncrement = rate > 0.0 ? hz * speedFactor / rate * (double) tableSize : 0.0;

    // A frequency that is not finite would carry the phase to NaN for good: it stands still.
    if (! std::isfinite (phaseIncrement))
        phaseIncrement = 0.0;
}

// The value that means no modulation, from which the fade and the depth scale the waveform: 1 for
// gain, the centre 0.5 for bipolar modulation, and 0 otherwise.
float LfoModulator::getNeutralRawValue() const noexcept
{
    if (getMode() == GainMode)
        return 1.0f;

    return isBipolar() ? 0.5f : 0.0f;
}

void LfoModulator::restart()
{
    const auto offset = values[PhaseOffset];
    // An offset of 0.25 starts a quarter into the table. NaN is caught separately because limiting
    // would not remove it, and an offset of 1 wraps round to 0 below.
    phase = std::isnan (offset) ? 0.0 : (double) juce::jlimit (0.0f, 1.0f, offset) * (double) tableSize;

    if (phase >= (double) tableSize)
        phase -= (double) tableSize;

    // A negative frequency reads the cycle backwards: from the table's end, which is the
    // same point of the cycle as its start, so that a cycle without looping runs once.
    if (phaseIncrement < 0.0 && phase == 0.0)
        phase = (double) tableSize;

    fadeValue = fadeInTime > 0.0f ? 0.0f : 1.0f;
    finishedCycle = false;
    // The smoother can only be reset once the first raw value is known, so the render does it.
    smootherNeedsReset = true;
    randomValue = random.nextFloat();
}

//==============================================================================
void LfoModulator::handleEvent (const OrvoEvent& e)
{
    // Both chains receive the event before they are asked to start a voice for it.
    intensityChain->handleEvent (e);
    frequencyChain->handleEvent (e);

    if (e.isNoteOn())
    {
        const bool firstKey = numHeldKeys == 0;
        // Counted before the early return, so that keys which do not restart the oscillator still
        // count as held for the legato test.
        ++numHeldKeys;

        // With Legato on, only a key pressed while no other is held restarts the cycle;
        // IgnoreNoteOn rules out a restart by any key.
        if (values[IgnoreNoteOn] > 0.5f || (values[Legato] > 0.5f && ! firstKey))
            return;

        intensityChain->startVoice (0);
        frequencyChain->startVoice (0);
        depthFactor = intensityChain->getVoiceStartValue (0);
        speedFactor = (double) frequencyChain->getVoiceStartValue (0);
        // The increment needs the new speed factor, and restart() reads the increment's sign to
        // choose the starting end, so these steps must keep this order.
        updatePhaseIncrement();
        restart();
    }
    else if (e.isNoteOff())
    {
        // The limit keeps a note-off without a matching note-on from making the count negative,
        // which would spoil the first-key test.
        numHeldKeys = juce::jmax (0, numHeldKeys - 1);
    }
    else if (e.isAllNotesOff())
    {
        numHeldKeys = 0;
    }
}

void LfoModulator::calculateBlock (int startSample, int numSamples)
{
    // Clearing the flag in the same atomic step as reading it means that a change published just
    // afterwards is picked up by the next call.
    if (waveformChanged.exchange (false))
    {
        currentWaveform = pendingWaveform.load();
        currentCustomTable = pendingCustomTable.load();
    }

    // Declared outside the branch so that the scope lasts until the method returns, because
    // waveform points to the values it handed out.
    std::optional<Table::ReadScope> customValues;
    const float* waveform = currentWaveform;

    if (currentCustomTable != nullptr)
    {
        customValues.emplace (*currentCustomTable);
        waveform = customValues->get();
    }

    auto* out = getValueBuffer() + startSample;
    const auto neutral = getNeutralRawValue();
    const bool loop = values[LoopEnabled] > 0.5f;
    const bool steps = readsSteps.load();
    const bool smooth = smoothsJumps.load();
    constexpr auto size = (double) tableSize;

    for (int i = 0; i < numSamples; ++i)
    {
        // This stays the result when neither the steps nor a table applies, which is how the
        // random waveform sounds.
        float raw = randomValue;

        if (steps && stepData != nullptr)
        {
            const auto numSteps = juce::jmax (1, stepData->getNumSliders());
            // With 16 steps, a phase at half the table reads step 8. At the far end, where a
            // backwards cycle may begin, the limit selects the last step.
            raw = stepData->getValue (juce::jmin (numSteps - 1, (int) (phase / size * (double) numSteps)));
        }
        else if (waveform != nullptr)
        {
            const auto index = (int) phase;
            const auto fraction = (float) (phase - (double) index);
            // Linear interpolation: a phase of 10.25 gives three quarters of entry 10 and one
            // quarter of entry 11. The mask wraps the last entry's neighbour to entry 0, and it
            // works only while tableSize is a power of two.
            const auto a = waveform[index & (tableSize - 1)];
            const auto b = waveform[(index + 1) & (tableSize - 1)];
            raw = a + fraction * (b - a);
        }

        if (smootherNeedsReset)
        {
            // A restarted cycle begins at its own value, not at a glide from the last one.
            smoother.resetToValue (raw);
            smootherNeedsReset = false;
        }

        if (smooth)
            raw = smoother.smooth (raw);
        else
            smoother.resetToValue (raw);

        // The limit at 1 cuts off the recursion's overshoot, because its target lies above 1.
        fadeValue = juce::jmin (1.0f, fadeInCoefficient * fadeValue + fadeInBase);
        // In gain mode, with a neutral value of 1, a raw value of 0, a fade of 0.5 and a depth of
        // 1, the output is 0.5. At a fade of 0 it is the neutral value.
        out[i] = neutral + fadeValue * depthFactor * (raw - neutral);

        // A finished cycle goes on writing values from its resting phase, and the fade continues
        // too; only the phase stands still.
        if (finishedCycle)
            continue;

        phase += phaseIncrement;

        if (phase >= size)
        {
            if (loop)
            {
                // The remainder, not a single subtraction, copes with an increment longer than the
                // whole table.
                phase = std::fmod (phase, size);
                randomValue = random.nextFloat();
            }
            else
            {
                // Without looping the oscillator stops on the last entry of its cycle (between
                // it and the next it would read the first entry again).
                phase = size - 1.0;
                finishedCycle = true;
            }
        }
        else if (phase < 0.0)
        {
            // A negative frequency runs the cycle backwards; unwrapped, the phase would leave
            // the int range that the table reads take it to.
            if (loop)
            {
                phase = std::fmod (phase, size) + size;

                // A tiny negative remainder added to the size can round to exactly the size, and a
                // remainder of zero gives the size too; both belong at the start.
                if (phase >= size)
                    phase = 0.0;

                randomValue = random.nextFloat();
            }
            else
            {
                phase = 0.0;
                finishedCycle = true;
            }
        }
    }
}

void LfoModulator::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // The base is prepared first, because the fade, the smoother and the increment below are
    // derived from the control rate.
    TimeVariantModulator::prepareToPlay (newSampleRate, samplesPerBlock);
    intensityChain->prepareToPlay (newSampleRate, samplesPerBlock);
    frequencyChain->prepareToPlay (newSampleRate, samplesPerBlock);

    if (auto* mc = getMainController())
        currentBpm = mc->getBpm();

    // Same time in milliseconds, but a new control rate needs a new coefficient.
    setFadeInTime (fadeInTime);
    smoother.prepareToPlay (getControlRate());
    updatePhaseIncrement();
}

//==============================================================================
void LfoModulator::onTempoChange (double bpm)
{
    currentBpm = TempoSyncer::sanitiseBpm (bpm);
    // Only the speed changes; the phase is kept, so the waveform continues without a jump.
    updatePhaseIncrement();
}

void LfoModulator::onTransportChange (bool isPlaying, double ppqPosition)
{
    // The start of playback aligns the phase with the song position, while a stop leaves the
    // oscillator running freely.
    if (isPlaying)
        onResync (ppqPosition);
}

void LfoModulator::onResync (double ppqPosition)
{
    if (values[SyncToMasterClock] == 0.0f || values[TempoSync] == 0.0f)
        return;

    const auto length = (double) TempoSyncer::getTempoFactor ((int) values[Frequency]);

    // Guards the division and the remainder below against a zero length.
    if (length <= 0.0)
        return;

    // The position within the current cycle, scaled to the table: position 5 with a length of 4
    // leaves 1, a quarter of the table. Rounding can reach the table's end, which is wrapped to
    // the start.
    phase = (double) juce::roundToInt (std::fmod (ppqPosition, length) / length * (double) tableSize);

    if (phase >= (double) tableSize)
        phase -= (double) tableSize;
}

//==============================================================================
juce::ValueTree LfoModulator::exportState() const
{
    auto v = TimeVariantModulator::exportState();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (lfoParameterIds[i], getAttribute (i), nullptr);

    if (customTable != nullptr)
        v.setProperty (customWaveformId, customTable->exportData(), nullptr);

    if (stepData != nullptr)
        v.setProperty (stepDataId, stepData->toBase64String(), nullptr);

    return v;
}

void LfoModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);

    // A state without this property leaves the present curve untouched, and the step data below is
    // treated the same way.
    if (customTable != nullptr && v.hasProperty (customWaveformId))
        customTable->restoreData (v[customWaveformId].toString());

    if (stepData != nullptr && v.hasProperty (stepDataId))
        stepData->fromBase64String (v[stepDataId].toString());

    // The parameters follow the data, so applying WaveFormType publishes the waveform again after
    // the table's values were restored. A missing property gets its default instead of keeping the
    // current setting.
    for (int i = 0; i < numParameters; ++i)
        applyAttribute (i, (float) v.getProperty (lfoParameterIds[i], getDefaultValue (i)));
}

} // namespace orvo
