/*
 * Combines the values of child modulators into one modulation value, with the arithmetic chosen by
 * the chain's mode; combined mode keeps gains and offsets apart. The handler's active lists decide
 * which children take part. startVoice() starts them and caches the voice's start value,
 * isPlaying() decides how long the voice lasts, and stopVoice() lets it go. prepareToPlay()
 * creates the CombinedOffsets that the voice start and the display code share, so combined mode
 * has nowhere to keep its offsets before that call. The last methods turn this state into slider
 * displays and intensity drags.
 */
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/processors/modulator_chain/ModulatorChainFactoryType.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier modulatorChainType ("ModulatorChain");
    const juce::String modulatorChainName ("Modulator Chain");

    constexpr juce::uint32 gainOrOffsetColour = 0xffbe952c;
    constexpr juce::uint32 otherModesColour = 0xff7559a4;

    // The share of a drag's distance that reaches the intensities.
    constexpr float dragSensitivity = 0.333f;

    // The children of a chain are listed by kind; these casts are exact because the handler
    // sorts every child into the list of its kind.
    VoiceStartModulator* asVoiceStart (Modulator* m) noexcept     { return static_cast<VoiceStartModulator*> (m); }
    EnvelopeModulator* asEnvelope (Modulator* m) noexcept         { return static_cast<EnvelopeModulator*> (m); }

    // Dereferences without a check, so it is only for children that have a Modulation.
    Modulation& modulationOf (Modulator* m) noexcept              { return *m->getModulation(); }

    // Maps 0..1 to -1..1 for a bipolar modulator, so 0.25 becomes -0.5 and 0.5 means no change.
    float bipolarValue (const Modulation& mod, float value) noexcept
    {
        return mod.isBipolar() ? 2.0f * value - 1.0f : value;
    }

    /** The value a child shows in a combined display: a chain's output, the last value of a
        time-variant modulator, the stored start value of a voice-start modulator for the
        voice the chain started last; an envelope counts as fully open.
    */
    float getChildDisplayValue (const ModulatorChain& chain, Modulator* m)
    {
        if (auto* subChain = dynamic_cast<ModulatorChain*> (m))
            return subChain->getOutputValue();

        if (auto* tv = dynamic_cast<TimeVariantModulator*> (m))
            return tv->getLastValue();

        if (auto* vs = dynamic_cast<VoiceStartModulator*> (m))
        {
            // A negative stored value means that this voice has none yet, so the pending one is
            // shown instead.
            const float stored = vs->getStoredStartValue (chain.getLastStartedVoice());
            return stored < 0.0f ? vs->getPendingStartValue() : stored;
        }

        return 1.0f;
    }
}

//==============================================================================
void ModulatorChain::CombinedOffsets::setBlockSize (int newBlockSize)
{
    // One offset is kept per 8 samples: a block of 512 needs 64 values, and a block under 8 needs
    // none.
    const int newNumValues = juce::jmax (0, newBlockSize / 8);

    if (newNumValues != numControlValues)
    {
        // At least one element is allocated so that the pointers stay valid when the count is 0;
        // loops have to go by numControlValues.
        monophonicOffsets.allocate ((size_t) juce::jmax (1, newNumValues), true);
        voiceOffsets.allocate ((size_t) juce::jmax (1, newNumValues), true);
        numControlValues = newNumValues;
    }

    clear();
}

// Zeroes the offsets but leaves the has... flags alone; updateCombinedOffsets() sets those before
// it calls this.
void ModulatorChain::CombinedOffsets::clear() noexcept
{
    if (numControlValues > 0)
    {
        juce::FloatVectorOperations::clear (monophonicOffsets.get(), numControlValues);
        juce::FloatVectorOperations::clear (voiceOffsets.get(), numControlValues);
    }

    voiceStartOffset = 0.0f;
    firstMonophonicOffset = 0.0f;
}

//==============================================================================
ModulatorChain::ModulatorChain (MainController* mc, const juce::String& chainId, int voiceAmount, int m, Processor* parent)
    : Modulation (m),
      EnvelopeModulator (mc, chainId, voiceAmount, m),
      runtimeTargetSource (*this),
      handler (this),
      parentProcessor (parent)
{
    jassert (voiceAmount <= maxVoiceAmount);

    // The mode is already the chain's own: this only installs the factory type.
    setMode (m, juce::dontSendNotification);

    std::fill (std::begin (voiceStartValues), std::end (voiceStartValues), getInitialValue());

    setEditorState (Processor::Visible, false, juce::dontSendNotification);
}

ModulatorChain::~ModulatorChain()
{
    handler.clearAsync (nullptr);
}

//==============================================================================
void ModulatorChain::setFactoryType (std::unique_ptr<FactoryType> newFactoryType)
{
    if (newFactoryType.get() != factoryType.get())
        factoryType = std::move (newFactoryType);
}

juce::Identifier ModulatorChain::getType() const        { return modulatorChainType; }
juce::String ModulatorChain::getName() const            { return modulatorChainName; }
juce::String ModulatorChain::getDescription() const     { return "chain"; }

Processor* ModulatorChain::getChildProcessor (int index)                { return handler.getProcessor (index); }
const Processor* ModulatorChain::getChildProcessor (int index) const    { return handler.getProcessor (index); }
int ModulatorChain::getNumChildProcessors() const                       { return handler.getNumProcessors(); }

juce::Colour ModulatorChain::getColour() const
{
    // An ARGB of 0 stands for no colour set, in which case the mode picks one.
    if (colour.getARGB() != 0)
        return colour;

    const int m = getMode();
    return juce::Colour (m == GainMode || m == OffsetMode ? gainOrOffsetColour : otherModesColour);
}

//==============================================================================
float ModulatorChain::getNeutralValueForMode (int m) noexcept
{
    // The value that leaves the target unchanged: 0 where modulation is added, 1 where it
    // multiplies. Pitch is held as a frequency ratio, so its neutral value is 1 as well.
    return (m == PanMode || m == OffsetMode) ? 0.0f : 1.0f;
}

ORVO_AUDIO_HOT_PATH float ModulatorChain::getInitialValue() const noexcept
{
    return hasConstantValue.load() ? constantValue.load() : getNeutralValueForMode (getMode());
}

void ModulatorChain::setMode (int newMode, juce::NotificationType n)
{
    // Children of a combined chain are created as gain modulators.
    const int factoryMode = newMode == CombinedMode ? (int) GainMode : newMode;

    // The factory is replaced even when the mode stays the same, which is what the constructor
    // relies on. A voice-start chain keeps its restricted factory through mode changes.
    if (isVoiceStartChain)
        setFactoryType (std::make_unique<VoiceStartModulatorFactoryType> (getVoiceCount(), factoryMode, parentProcessor));
    else
        setFactoryType (std::make_unique<ModulatorChainFactoryType> (getVoiceCount(), factoryMode, parentProcessor));

    if (newMode == getMode())
        return;

    Modulation::setMode (newMode, n);

    if (newMode == CombinedMode)
    {
        // The switch to combined mode needs the offset buffers, which prepareToPlay() creates. A
        // chain without a sample rate skips this and gets them from its first prepareToPlay().
        if (getSampleRate() > 0.0)
            prepareToPlay (getSampleRate(), getBlockSize());
    }
    else
    {
        // Outside combined mode the children share the chain's mode. A combined chain leaves them
        // alone, since each child's own mode tells whether it scales or offsets.
        for (auto* m : allModulators)
            if (auto* mod = m->getModulation())
                mod->setMode (newMode, n);
    }
}

void ModulatorChain::setAuxiliaryValue (float newValue)
{
    Modulation::setAuxiliaryValue (newValue);

    for (auto* m : allModulators)
        if (auto* mod = m->getModulation())
            mod->setAuxiliaryValue (newValue);
}

void ModulatorChain::setConstantModulationValue (float newValue)
{
    const int m = getMode();

    if (newValue == getNeutralValueForMode (m))
    {
        hasConstantValue = false;
        constantValue = newValue;
        return;
    }

    if (m < GainMode || m > CombinedMode)
        return;

    // The value is written before the flag is raised, so a reader in getInitialValue() that sees
    // the flag does not pick up an outdated constant. Pitch constants arrive in semitones and are
    // kept as a ratio: 12 becomes 2.0.
    constantValue = m == PitchMode ? std::pow (2.0f, newValue / 12.0f) : newValue;
    hasConstantValue = true;
}

void ModulatorChain::setIsVoiceStartChain (bool isVoiceStartOnly)
{
    // Stored first because setMode() reads it later to choose between the two factory types.
    isVoiceStartChain = isVoiceStartOnly;

    if (isVoiceStartOnly)
    {
        setFactoryType (std::make_unique<VoiceStartModulatorFactoryType> (getVoiceCount(), getMode(), parentProcessor));
        setOutputValue (getInitialValue());
    }
    else
    {
        setFactoryType (std::make_unique<ModulatorChainFactoryType> (getVoiceCount(), getMode(), parentProcessor));
    }
}

// Checks that the three kind lists together hold the same children as allModulators and that
// envelopes have as many voices as the chain.
bool ModulatorChain::checkModulatorStructure() const
{
    if (voiceStartModulators.size() + envelopeModulators.size() + timeVariantModulators.size() != allModulators.size())
        return false;

    for (auto* m : allModulators)
    {
        const bool listed = voiceStartModulators.contains (m) || envelopeModulators.contains (m)
                             || timeVariantModulators.contains (m);

        // The sum above is not enough: with three children, one listed twice and one missing still
        // adds up to 3.
        if (! listed)
            return false;
    }

    for (auto* m : envelopeModulators)
        if (m->getVoiceCount() != getVoiceCount())
            return false;

    return true;
}

//==============================================================================
bool ModulatorChain::isActive() const noexcept                   { return ! isBypassed() && handler.hasAnyActive(); }
// A bypassed chain reports no active modulation here or in the queries below, whatever its
// children are doing.
bool ModulatorChain::hasActiveVoiceStartMods() const noexcept    { return ! isBypassed() && handler.hasActiveVoiceStart(); }
ORVO_AUDIO_HOT_PATH bool ModulatorChain::hasActiveTimeVariantMods() const noexcept   { return ! isBypassed() && handler.hasActiveTimeVariant(); }
ORVO_AUDIO_HOT_PATH bool ModulatorChain::hasActivePolyEnvelopes() const noexcept     { return ! isBypassed() && handler.hasActivePolyEnvelopes(); }
ORVO_AUDIO_HOT_PATH bool ModulatorChain::hasActiveMonoEnvelopes() const noexcept     { return ! isBypassed() && handler.hasActiveMonoEnvelopes(); }
ORVO_AUDIO_HOT_PATH bool ModulatorChain::hasActiveEnvelopes() const noexcept         { return hasActivePolyEnvelopes() || hasActiveMonoEnvelopes(); }

bool ModulatorChain::hasOnlyVoiceStartMods() const noexcept
{
    return hasActiveVoiceStartMods() && ! hasActiveTimeVariantMods() && ! hasActiveEnvelopes();
}

bool ModulatorChain::hasTimeModulation() const noexcept           { return hasActiveTimeVariantMods() || hasActiveEnvelopes(); }
ORVO_AUDIO_HOT_PATH bool ModulatorChain::hasMonophonicTimeModulation() const noexcept { return hasActiveTimeVariantMods() || hasActiveMonoEnvelopes(); }
bool ModulatorChain::hasVoiceModulation() const noexcept          { return hasActiveVoiceStartMods() || hasActiveEnvelopes(); }
ORVO_AUDIO_HOT_PATH bool ModulatorChain::hasActivePolyMods() const noexcept           { return hasActiveVoiceStartMods() || hasActivePolyEnvelopes(); }

//==============================================================================
ORVO_AUDIO_HOT_PATH float ModulatorChain::getVoiceStartValue (int voiceIndex) const
{
    // Reads the start values the modulators have stored, so they must have been started for this
    // voice before. In combined mode the call also has a side effect: it leaves the summed offset
    // in the shared offsets.
    if (! hasActiveVoiceStartMods())
        return getInitialValue();

    const int m = getMode();

    switch (m)
    {
        case GainMode:
        {
            float r = getInitialValue();

            for (auto* vs : handler.activeVoiceStart)
            {
                const float i = modulationOf (vs).getIntensity();
                // The intensity blends the value with 1, so an intensity of 0 has no effect:
                // intensity 0.5 and value 0.4 give the factor 0.7.
                r *= i * asVoiceStart (vs)->getStoredStartValue (voiceIndex) + (1.0f - i);
            }

            return r;
        }

        case OffsetMode:
        {
            float r = getInitialValue();

            for (auto* vs : handler.activeVoiceStart)
                r += asVoiceStart (vs)->getStoredStartValue (voiceIndex) * modulationOf (vs).getIntensity();

            return r;
        }

        case PitchMode:
        case PanMode:
        case CopyMode:
        {
            float r = getInitialValue();

            // Pitch is summed in octaves and turned back into a ratio at the end: a constant of
            // 2.0 is 1 octave, a unipolar value of 0.5 at full intensity makes it 1.5, and the
            // result is about 2.83.
            if (m == PitchMode)
                r = std::log2 (r);

            for (auto* vs : handler.activeVoiceStart)
            {
                auto& mod = modulationOf (vs);
                r += bipolarValue (mod, asVoiceStart (vs)->getStoredStartValue (voiceIndex)) * mod.getIntensity();
            }

            return m == PanMode ? r : std::exp2 (r);
        }

        case CombinedMode:
        {
            float r = hasConstantValue.load() ? constantValue.load() : 1.0f;
            const float a = getAuxiliaryValue();

            for (auto* vs : handler.activeVoiceStart)
            {
                auto& mod = modulationOf (vs);

                if (mod.getMode() == GainMode)
                {
                    const float i = mod.getIntensity();
                    // Scales the distance to the auxiliary value rather than the value itself.
                    // With an auxiliary value of 0.5, 0.8 at a gain of 0.5 becomes 0.5 * 0.3 + 0.5
                    // = 0.65; with 0 this is a plain product.
                    r = (i * asVoiceStart (vs)->getStoredStartValue (voiceIndex) + (1.0f - i)) * (r - a) + a;
                }
            }

            float s = 0.0f;

            // Offsets get their own pass so that the gains do not scale them, whatever the order
            // of the children.
            for (auto* vs : handler.activeVoiceStart)
            {
                auto& mod = modulationOf (vs);

                if (mod.getMode() == OffsetMode)
                    s += asVoiceStart (vs)->getStoredStartValue (voiceIndex) * mod.getIntensity();
            }

            // The offset is not part of the returned value; startVoice() picks it up from here.
            // Before the buffers exist it is dropped.
            if (offsets != nullptr)
                offsets->voiceStartOffset = s;

            return r;
        }

        default:
            return getInitialValue();
    }
}

// Starts the active children for the voice and returns the start value of its envelopes. The
// voice-start value goes to voiceStartValues and the output value, and the monophonic envelopes
// have their own start value, so a caller has to combine these parts itself.
float ModulatorChain::startVoice (int voiceIndex)
{
    runtimeTargetSource.startVoice (voiceIndex);

    if (juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
        activeVoices.set ((size_t) voiceIndex);

    // Recorded before the modulators start; the display code uses it to pick the voice whose start
    // value is shown.
    setLastStartedVoice (voiceIndex);

    for (auto* vs : handler.activeVoiceStart)
        asVoiceStart (vs)->startVoice (voiceIndex);

    // Has to follow the loop above, which makes the modulators store the values that are read
    // here.
    const float startValue = getVoiceStartValue (voiceIndex);
    voiceStartValues[voiceIndex] = startValue;
    setOutputValue (startValue);

    const int m = getMode();
    monophonicStartValue = m == CombinedMode ? 0.0f : getNeutralValueForMode (m);

    // This starts the envelope and is not a mere query, so it must run once for each envelope per
    // voice start.
    auto startEnvelope = [voiceIndex] (Modulator* env)
    {
        auto* e = asEnvelope (env);
        const float value = e->startVoice (voiceIndex);
        e->setLastStartedVoice (voiceIndex);
        return value;
    };

    auto scaled = [] (const Modulation& mod, float e)
    {
        const float i = mod.getIntensity();
        return i * e + (1.0f - i);
    };

    if (m == GainMode)
    {
        float r = 1.0f;

        // Polyphonic envelopes shape the returned value, while the monophonic ones below go into
        // monophonicStartValue, since they are shared between voices.
        for (auto* env : handler.activePolyEnvelopes)
            r *= scaled (modulationOf (env), startEnvelope (env));

        for (auto* env : handler.activeMonoEnvelopes)
            monophonicStartValue *= scaled (modulationOf (env), startEnvelope (env));

        return r;
    }

    if (m == CombinedMode)
    {
        float f = 1.0f;
        float s = 0.0f;

        for (auto* env : handler.activePolyEnvelopes)
        {
            auto& mod = modulationOf (env);

            if (mod.getMode() == GainMode)
                f *= scaled (mod, startEnvelope (env));
            else if (mod.getMode() == OffsetMode)
                s += startEnvelope (env) * mod.getIntensity();
        }

        for (auto* env : handler.activeMonoEnvelopes)
        {
            auto& mod = modulationOf (env);

            if (mod.getMode() == GainMode)
                monophonicStartValue *= scaled (mod, startEnvelope (env));
            else if (mod.getMode() == OffsetMode)
                s += startEnvelope (env) * mod.getIntensity();
        }

        // The part that getVoiceStartValue() left behind in this same call; without it the voice
        // would start without its voice-start offsets.
        if (offsets != nullptr)
            s += offsets->voiceStartOffset;

        // The cached value held the gains only, so the offsets are added here: 0.8 with an offset
        // of 0.1 is kept as 0.9, while the caller gets the envelope gain plus 0.1.
        voiceStartValues[voiceIndex] += s;
        return s + f;
    }

    float r = getInitialValue();

    // Octaves again, so that envelopes add up: a constant of 2.0 and a unipolar envelope at 1 with
    // intensity -1 return to the ratio 1.0.
    if (m == PitchMode)
        r = std::log2 (r);

    for (auto* env : handler.activePolyEnvelopes)
    {
        auto& mod = modulationOf (env);
        r += bipolarValue (mod, startEnvelope (env)) * mod.getIntensity();
    }

    for (auto* env : handler.activeMonoEnvelopes)
    {
        auto& mod = modulationOf (env);
        monophonicStartValue += bipolarValue (mod, startEnvelope (env)) * mod.getIntensity();
    }

    return m == PanMode ? r : std::exp2 (r);
}

// Marks the voice as let go and lets its envelopes move on to their release. The voice may sound
// on after this; isPlaying() tells when it has ended.
void ModulatorChain::stopVoice (int voiceIndex)
{
    if (juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
        activeVoices.reset ((size_t) voiceIndex);

    for (auto* env : handler.activePolyEnvelopes)
        asEnvelope (env)->stopVoice (voiceIndex);

    for (auto* env : handler.activeMonoEnvelopes)
        asEnvelope (env)->stopVoice (voiceIndex);
}

void ModulatorChain::allNotesOff()
{
    // Voices are stopped whether they are held or not, and a chain with nothing that works per
    // voice skips the loop.
    if (hasVoiceModulation())
        for (int i = 0; i < getVoiceCount(); ++i)
            stopVoice (i);
}

void ModulatorChain::handleEvent (const OrvoEvent& e)
{
    // The low byte of the event id is the slot, so id 300 uses slot 44 and ids that are 256 apart
    // share one.
    if (e.isNoteOn())
        runtimeTargetSource.setLastNoteOnEventSlot ((int) (e.getEventId() & 0xFF));

    // The base keeps the held notes while monophonic and stops every voice on an AllNotesOff.
    EnvelopeModulator::handleEvent (e);

    for (auto* m : handler.activeAll)
    {
        m->handleEvent (e);

        // The hook is optional and runs after the child has handled the event, so it sees the
        // child's new state.
        if (postEventFunction)
            postEventFunction (m, e);
    }
}

ORVO_AUDIO_HOT_PATH bool ModulatorChain::isPlaying (int voiceIndex) const
{
    // A bypassed chain does not keep a voice alive.
    if (isBypassed())
        return false;

    if (! handler.hasActivePolyEnvelopes())
    {
        // Monophonic envelopes alone keep a voice for as long as they sound, their release
        // included. A voice let go while another is still held ends: the held voice keeps the
        // shared envelope from releasing, and the let-go voice would sound on until it is let go too.
        if (handler.hasActiveMonoEnvelopes())
        {
            const auto held = juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount) && activeVoices[(size_t) voiceIndex];

            if (! held && activeVoices.any())
                return false;

            for (auto* env : handler.activeMonoEnvelopes)
                if (asEnvelope (env)->isPlaying (voiceIndex))
                    return true;

            return false;
        }

        // Without envelopes there is no release to wait for, so the voice lasts from startVoice()
        // to stopVoice().
        return juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount) && activeVoices[(size_t) voiceIndex];
    }

    // The first polyphonic envelope to finish ends the voice: with releases of 200 ms and 2 s it
    // stops after 200 ms. Monophonic envelopes are not asked here.
    for (auto* env : handler.activePolyEnvelopes)
        if (! asEnvelope (env)->isPlaying (voiceIndex))
            return false;

    return true;
}

void ModulatorChain::reset (int voiceIndex)
{
    // Passing false treats the voice as the last one sounding, so the monophonic envelopes are
    // reset too.
    resetVoiceEnvelopes (voiceIndex, false);
}

void ModulatorChain::resetVoiceEnvelopes (int voiceIndex, bool otherVoicesSound)
{
    for (auto* env : handler.activePolyEnvelopes)
        asEnvelope (env)->reset (voiceIndex);

    // Monophonic envelopes are shared, so resetting them now would cut the modulation of the
    // voices that still sound.
    if (otherVoicesSound)
        return;

    for (auto* env : handler.activeMonoEnvelopes)
        asEnvelope (env)->reset (voiceIndex);
}

void ModulatorChain::resetVoiceHook (bool flag, int voiceIndex)
{
    if (! hasActiveEnvelopes())
        return;

    for (auto* env : handler.activePolyEnvelopes)
        env->resetVoiceHook (flag, voiceIndex);

    for (auto* env : handler.activeMonoEnvelopes)
        env->resetVoiceHook (flag, voiceIndex);
}

void ModulatorChain::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // Stores both, sets the control rate and prepares the intensity smoother without a ramp.
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);

    // Compares with the previous block size, which is why blockSize is assigned only afterwards.
    // The buffer holds at least one sample even for a block size of 0.
    if (samplesPerBlock != blockSize || valueBuffer.getNumSamples() == 0)
        valueBuffer.setSize (1, juce::jmax (1, samplesPerBlock));

    resetIntensitySmoothing();
    blockSize = samplesPerBlock;

    if (getMode() == CombinedMode)
    {
        if (offsets == nullptr)
            offsets = std::make_unique<CombinedOffsets>();

        offsets->setBlockSize (samplesPerBlock);
        // Runs after the buffers have their size, because it also clears them.
        updateCombinedOffsets();
    }

    // Goes through the full lists and not the active ones, so a bypassed child is ready when it is
    // switched on later. Voice-start modulators are not prepared here.
    for (auto* m : envelopeModulators)
        m->prepareToPlay (newSampleRate, samplesPerBlock);

    for (auto* m : timeVariantModulators)
        m->prepareToPlay (newSampleRate, samplesPerBlock);
}

// Derives the flags from the active lists and the children's modes, so it has to run again when
// either changes. Offsets stored so far are lost.
void ModulatorChain::updateCombinedOffsets() noexcept
{
    if (offsets == nullptr)
        return;

    auto anyInOffsetMode = [] (const auto& list)
    {
        for (auto* m : list)
            if (modulationOf (m).getMode() == OffsetMode)
                return true;

        return false;
    };

    offsets->hasVoiceStartOffsets = anyInOffsetMode (handler.activeVoiceStart);
    // Time-variant modulators and monophonic envelopes share one flag, because both act on all
    // voices alike.
    offsets->hasMonophonicOffsets = anyInOffsetMode (handler.activeTimeVariant) || anyInOffsetMode (handler.activeMonoEnvelopes);
    offsets->hasPolyphonicOffsets = anyInOffsetMode (handler.activePolyEnvelopes);
    offsets->clear();
}

//==============================================================================
void ModulatorChain::getCombinedDisplayState (float& value, float& lower, float& upper, float& offset) const
{
    // All three begin at the constant, or at 1 without one. A constant of 0.8, an auxiliary value
    // of 0 and a gain child at 0.6 with intensity 0.5 give a value of 0.64, a lower end of 0.4 and
    // an upper end of 0.8.
    value = lower = upper = getInitialValue();
    const float a = getAuxiliaryValue();

    for (auto* m : handler.activeAll)
    {
        auto& mod = modulationOf (m);

        if (mod.getMode() == GainMode)
        {
            const float t = mod.getIntensity();
            value = (t * getChildDisplayValue (*this, m) + (1.0f - t)) * (value - a) + a;
            lower = (1.0f - t) * (lower - a) + a;
        }
    }

    // Offsets widen the range only after the gains have scaled it, so the order of the children
    // does not matter.
    for (auto* m : handler.activeAll)
    {
        auto& mod = modulationOf (m);

        if (mod.getMode() != OffsetMode)
            continue;

        const float i = mod.getIntensity();

        if (mod.isBipolar())
        {
            // A bipolar modulator reaches equally far both ways, and a negative intensity only
            // flips it, hence the absolute value.
            upper += std::abs (i);
            lower -= std::abs (i);
        }
        else if (i >= 0.0f)
        {
            upper += i;
        }
        else
        {
            lower += i;
        }
    }

    lower = juce::jlimit (0.0f, 1.0f, lower);
    // Limited from below by the lower end, so the range cannot turn over.
    upper = juce::jlimit (lower, 1.0f, upper);

    offset = 0.0f;

    if (offsets != nullptr)
    {
        if (hasActivePolyEnvelopes())
        {
            // With polyphonic envelopes the first value of the voice buffer is shown, or 0 when
            // the block is too short to have one. Otherwise the monophonic and the voice-start
            // offset are summed.
            offset = offsets->numControlValues > 0 ? offsets->voiceOffsets[0] : 0.0f;
        }
        else
        {
            if (hasMonophonicTimeModulation())
                offset = offsets->firstMonophonicOffset;

            if (hasActiveVoiceStartMods())
                offset += offsets->voiceStartOffset;
        }
    }
}

ModulationDisplayValue ModulatorChain::getModulationDisplayValue (double sliderValue, juce::NormalisableRange<double> range) const
{
    ModulationDisplayValue result;
    result.valueNormalized = range.convertTo0to1 (sliderValue);
    result.scaledValue = 1.0;

    // An inactive chain shows the plain slider position with a scale of 1 and no range.
    if (! isActive())
        return result;

    result.modulationActive = true;

    switch (getMode())
    {
        case GainMode:
        case CopyMode:
        {
            result.scaledValue = getOutputValue();
            double b = result.valueNormalized, a = b;

            for (auto* m : handler.activeAll)
                a = juce::jmin (a, (1.0 - modulationOf (m).getIntensity()) * b);

            result.modMinValue = a;
            result.modMaxValue = juce::jmax (b, a);
            break;
        }

        case PanMode:
        case OffsetMode:
        {
            result.scaledValue = getOutputValue();
            double b = result.valueNormalized, a = b;

            // For a single modulator on a slider at 0.5, intensity 0.2 gives 0.5 to 0.7, or 0.3 to
            // 0.7 when bipolar, and a unipolar -0.2 gives 0.3 to 0.5.
            for (auto* m : handler.activeAll)
            {
                auto& mod = modulationOf (m);
                const double d = b + mod.getIntensity();

                if (mod.isBipolar())
                    a -= mod.getIntensity();

                b = juce::jmax (d, a);
                a = juce::jmin (d, a);
            }

            result.modMinValue = a;
            result.modMaxValue = juce::jmax (b, a);
            result.clip();
            break;
        }

        case CombinedMode:
        {
            float value, lower, upper, offset;
            getCombinedDisplayState (value, lower, upper, offset);

            result.scaledValue = juce::jlimit (0.0f, 1.0f, value);
            // Taken as the difference of two limited values, so scale and offset together stay
            // within 0..1: a value of 0.9 with an offset of 0.3 gives an addValue of 0.1, not 0.3.
            result.addValue = juce::jlimit (0.0f, 1.0f, value + offset) - result.scaledValue;
            result.modMinValue = lower;
            result.modMaxValue = upper;
            break;
        }

        default:
            break;
    }

    return result;
}

// A drag is one call with start set, which records the intensities, followed by calls whose delta
// is the whole distance since then and not the step from the last call. Without a start nothing is
// recorded and nothing moves.
bool ModulatorChain::onModulationDrag (bool start, double delta)
{
    if (! isActive())
        return false;

    // Positions in the handler's list, bypassed modulators included: a bypass change during
    // the drag must not shift the recorded intensities onto other modulators.
    auto forEachModulator = [this] (auto&& f)
    {
        for (int i = 0; i < handler.getNumProcessors(); ++i)
        {
            auto* m = dynamic_cast<Modulator*> (handler.getProcessor (i));

            // Start and move calls have to walk the list in the same way, as the recorded
            // intensities are matched by position.
            if (m == nullptr)
                break;

            if (! f (i, modulationOf (m)))
                break;
        }
    };

    if (start)
    {
        // Drops what an earlier drag recorded, which would otherwise shift the positions.
        dragStartIntensities.clear();
        forEachModulator ([this] (int, Modulation& mod) { dragStartIntensities.push_back (mod.getIntensity()); return true; });
        return true;
    }

    const auto step = (float) delta * dragSensitivity;

    // A non-number would pass the limits below and reach the audio as an intensity.
    if (std::isnan (step))
        return true;

    forEachModulator ([this, step] (int index, Modulation& mod)
    {
        // A modulator added after the start has no recorded intensity to move from.
        if (index >= (int) dragStartIntensities.size())
            return false;

        // A gain intensity is a blend between 0 and 1; in the other modes a negative one reverses
        // the direction.
        const float low = mod.getMode() == GainMode ? 0.0f : -1.0f;
        // Counts from the recorded intensity, so a modulator that hit its limit returns to its old
        // distance from the others when the drag goes back. A start of 0.5 and a delta of 0.6 give
        // about 0.7.
        mod.setIntensity (juce::jlimit (low, 1.0f, dragStartIntensities[(size_t) index] + step));
        return true;
    });

    return true;
}

} // namespace orvo
