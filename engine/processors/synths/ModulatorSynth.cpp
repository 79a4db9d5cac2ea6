/*
 * Renders a polyphonic sound generator block by block. Incoming events are copied, joined by
 * timer, host and delayed-start events, passed through the MIDI chain and rastered; the block is
 * then cut at these events and each stretch runs the modulation chains, the active voices, the
 * monophonic gain and the voice effects into an internal buffer. Master effects, gain, balance and
 * the routing matrix carry that buffer to the output. Voices that end wait in a pending list until
 * the next render pass, so free voices are counted from both lists. Structural changes take the
 * audio lock, and attributes are read as atomics.
 */
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/helpers/CachePrefetch.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/base/ProcessorIterator.h"

#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/processors/synths/ModulatorSynthSound.h"
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/synths/factory/SynthGroupFXConstrainer.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"
#include "engine/main_controller/tempo/TransportHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    // These names are the keys of the saved state. With a changed string restoreState() would no
    // longer find the stored value and would read the property as 0.
    const juce::Identifier routingMatrixId ("RoutingMatrix");
    const juce::Identifier gainId ("Gain");
    const juce::Identifier balanceId ("Balance");
    const juce::Identifier voiceLimitId ("VoiceLimit");
    const juce::Identifier killFadeTimeId ("KillFadeTime");
    const juce::Identifier iconColourId ("IconColour");

    constexpr int maxVoiceLimitSetting = 256;
    // Voice limits up to this number are never scaled by the controller's multiplier, and the
    // scaling of larger ones doesn't go below it.
    constexpr int minScaledVoiceLimit = 8;
}

//==============================================================================
void ModulatorSynth::VoiceList::insert (ModulatorSynthVoice* v) noexcept
{
    // A voice may stand in the list once only: a second entry in the active list would be rendered
    // twice in the same pass and counted twice against the voice limit.
    if (contains (v))
        return;

    // A full list writes past its count, so the entry is dropped at the next write.
    const auto n = size();
    voices[(size_t) n] = v;
    num.store (juce::jmin (n + 1, voiceListCapacity - 1), std::memory_order_relaxed);
}

// Closes the gap by moving the later entries one place down: removing b from a, b, c, d leaves a,
// c, d and a null in the fourth place. A voice that is not in the list changes nothing, so callers
// need not check first.
void ModulatorSynth::VoiceList::remove (ModulatorSynthVoice* v) noexcept
{
    const auto n = size();

    for (int i = 0; i < n; ++i)
    {
        if (voices[(size_t) i] == v)
        {
            // The rest keep their order: voices add up in list order, and float sums must not
            // depend on where a block happened to end.
            std::copy (voices.begin() + i + 1, voices.begin() + n, voices.begin() + i);
            voices[(size_t) (n - 1)] = nullptr;
            num.store (n - 1, std::memory_order_relaxed);
            return;
        }
    }
}

bool ModulatorSynth::VoiceList::contains (const ModulatorSynthVoice* v) const noexcept
{
    const auto n = size();

    for (int i = 0; i < n; ++i)
        if (voices[(size_t) i] == v)
            return true;

    return false;
}

//==============================================================================
ModulatorSynth::ModulatorSynth (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
    midiProcessorChain = std::make_unique<MidiProcessorChain> (mc, "Midi Processor", this);

    // Slot 0 is gain and slot 1 is pitch; the other methods reach them by these fixed indexes, so
    // a further chain has to be added behind them. The room is reserved first, so the second slot
    // is built without moving the first one.
    modChains.reserve (2);
    modChains.emplace_back (ModulatorChain::ChainDescription (this, "GainModulation", ModulatorChain::NormalChain, Modulation::GainMode));
    modChains.emplace_back (ModulatorChain::ChainDescription (this, "PitchModulation", ModulatorChain::NormalChain, Modulation::PitchMode));

    // calculateModulationValuesForVoice() expands both for every voice.
    for (auto& slot : modChains)
        slot.setPassHeldValuesAsConstant (true);

    effectChain = std::make_unique<EffectProcessorChain> (this, "FX", numVoices);

    // The loop asks getChildProcessor() for every internal chain, so it can run only after the
    // MIDI chain, both modulation chains and the effect chain exist.
    for (int i = 0; i < numInternalChains; ++i)
        getChildProcessor (i)->linkToParent (this);

    getMatrix().setSourceProcessor (this);
    getMatrix().resetToDefault();

    // The constructor's voice count serves as the first limit and follows the rules of
    // setVoiceLimit(): at least 2, at most 256 and scaled by the controller's multiplier.
    setVoiceLimit (numVoices);

    parameterNames.add (gainId);
    parameterNames.add (balanceId);
    parameterNames.add (voiceLimitId);
    parameterNames.add (killFadeTimeId);

    // Without senders for its attributes no control bound to them would hear a change.
    getDispatcher().setNumAttributes ((juce::uint16) numModulatorSynthParameters);

    for (auto* s : { "OverviewFolded", "MidiProcessorShown", "GainModulationShown",
                     "PitchModulationShown", "EffectChainShown" })
        editorStateIdentifiers.add (juce::Identifier (s));

    setBalance (0.0f);
}

ModulatorSynth::~ModulatorSynth()
{
    {
        // A destructor cannot give the wait up.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive(),
                                        LockHelpers::ScopedTypeLock::IfCalledObjectGoes::wait);
        // The lists and mostRecentVoice are plain pointers to voices that clearVoices() deletes.
        // They are emptied first and under the same lock, so no render pass can follow a pointer
        // to a deleted voice.
        activeVoices.clear();
        pendingRemovalVoices.clear();
        mostRecentVoice = nullptr;
        clearVoices();
    }

    // The effect chain hands its effects to the controller, so it goes first, while the
    // generator it belongs to is still whole.
    effectChain = nullptr;
    modChains.clear();
    midiProcessorChain = nullptr;
}

//==============================================================================
Processor* ModulatorSynth::getChildProcessor (int index)
{
    // Adds constness for the lookup and removes it from the result, so that the switch from index
    // to chain exists once. The cast is valid because this overload is called on a non-const
    // object.
    return const_cast<Processor*> (static_cast<const ModulatorSynth*> (this)->getChildProcessor (index));
}

const Processor* ModulatorSynth::getChildProcessor (int index) const
{
    switch (index)
    {
        case MidiProcessorChainIndex:   return midiProcessorChain.get();
        case GainModulation:            return modChains[0].getChain();
        case PitchModulation:           return modChains[1].getChain();
        case EffectChainIndex:          return effectChain.get();
        default:                        return nullptr;
    }
}

ModulatorChain* ModulatorSynth::getGainChain() const noexcept     { return modChains[0].getChain(); }
ModulatorChain* ModulatorSynth::getPitchChain() const noexcept    { return modChains[1].getChain(); }

void ModulatorSynth::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // A sample rate of -1 means that there is nothing to prepare for yet: buffers, voices and
    // chains stay as they were.
    if (newSampleRate == -1.0)
        return;

    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

    // The channel count follows the matrix here while the length stays; the length is dealt with
    // separately below. Existing content is kept and new space is cleared.
    internalBuffer.setSize (getMatrix().getNumSourceChannels(), internalBuffer.getNumSamples(), true, true, true);

    // The buffers only grow. After a block size of 512 a call with 256 keeps 512 samples, and
    // renderSynthBlock() works on a view of the length it needs. The one-channel block buffers
    // grow together with the internal buffer, so their lengths stay in step.
    if (newBlockSize > 0 && newBlockSize > internalBuffer.getNumSamples())
    {
        internalBuffer.setSize (internalBuffer.getNumChannels(), newBlockSize, true, true, true);

        for (auto& b : blockBuffers)
            b.setSize (1, newBlockSize, true, true, true);
    }

    for (auto* v : voices)
        if (auto* mv = dynamic_cast<ModulatorSynthVoice*> (v))
            mv->prepareToPlay (newSampleRate, newBlockSize);

    setCurrentPlaybackSampleRate (newSampleRate);
    Processor::prepareToPlay (newSampleRate, newBlockSize);

    midiProcessorChain->prepareToPlay (newSampleRate, newBlockSize);

    for (auto& slot : modChains)
        slot.prepareToPlay (newSampleRate, newBlockSize);

    effectChain->prepareToPlay (newSampleRate, newBlockSize);

    // The fade factor depends on the sample rate, so it is worked out again after the new rate has
    // been set. A time of 20 ms means 882 samples at 44100 Hz but 960 at 48000 Hz.
    applyKillFadeFactorToVoices();
    // A generator on its own that is ready to play needs an active gain envelope before
    // startVoice() lets a note sound. For a child of a group the condition is switched off.
    requiresGainEnvelope = (group == nullptr) && isReadyToPlay();
}

juce::ValueTree ModulatorSynth::exportState() const
{
    auto v = Processor::exportState();
    v.addChild (getMatrix().exportState(), -1, nullptr);

    v.setProperty (gainId, getAttribute (Gain), nullptr);
    v.setProperty (balanceId, getAttribute (Balance), nullptr);
    v.setProperty (voiceLimitId, getAttribute (VoiceLimit), nullptr);
    v.setProperty (killFadeTimeId, getAttribute (KillFadeTime), nullptr);
    v.setProperty (iconColourId, iconColour.toString(), nullptr);
    return v;
}

void ModulatorSynth::restoreState (const juce::ValueTree& previouslyExportedState)
{
    const auto& v = previouslyExportedState;
    // A state without this child gives an invalid tree, which the matrix ignores, so its present
    // routing then stays.
    getMatrix().restoreState (v.getChildWithName (routingMatrixId));

    // The position in this array is the attribute index handed to applyAttribute(), so the entries
    // must stand in the order of the parameter enum. A new parameter needs its identifier here and
    // its property in exportState().
    const juce::Identifier ids[] = { gainId, balanceId, voiceLimitId, killFadeTimeId };

    for (int i = 0; i < numModulatorSynthParameters; ++i)
        applyAttribute (i, (float) v.getProperty (ids[i], 0.0));

    iconColour = juce::Colour::fromString (v.getProperty (iconColourId, juce::Colour (0x00000000).toString()).toString());

    Processor::restoreState (v);
}

//==============================================================================
float ModulatorSynth::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:          return gain.load();
        case Balance:       return balance.load();
        // Reports the limit as it was set, not the scaled one. Saving the scaled number would
        // apply the multiplier again at every load: 64 at a multiplier of 0.5 would come back as
        // 32 and then play with 16 voices.
        case VoiceLimit:    return (float) voiceLimitSetting.load();
        case KillFadeTime:  return killFadeTime.load();
        default:            return 0.0f;
    }
}

float ModulatorSynth::getDefaultValue (int index) const
{
    switch (index)
    {
        case Gain:          return 1.0f;
        case Balance:       return 0.0f;
        case VoiceLimit:    return 64.0f;
        case KillFadeTime:  return 20.0f;
        default:            return 0.0f;
    }
}

void ModulatorSynth::applyAttribute (int index, float newValue)
{
    // A gain, balance or kill fade time that is no number or infinite would reach every voice
    // and make the output NaN for good: such a value keeps the attribute as it was. The voice
    // limit has its own rule for such values.
    if (! std::isfinite (newValue) && index != VoiceLimit)
        return;

    switch (index)
    {
        case Gain:          setGain (newValue); break;
        case Balance:       setBalance (newValue); break;
        // Not a number becomes 0, which setVoiceLimit() raises to 2. Infinity and 1000 both become
        // 256, and 12.9 is cut to 12.
        case VoiceLimit:
            // A stored or automated value may be any float: limit it before it becomes an int.
            setVoiceLimit (std::isnan (newValue) ? 0 : (int) juce::jlimit (0.0f, (float) maxVoiceLimitSetting, newValue));
            break;
        case KillFadeTime:  setKillFadeTime (newValue); break;
        default:            break;
    }
}

// Scales a limit but keeps small ones usable. With a multiplier of 0.5 a setting of 64 gives 32, a
// setting of 10 gives 5 and is raised to 8, and a setting of 6 is returned as it is.
int ModulatorSynth::getEffectiveVoiceLimit (int setting, double multiplier) noexcept
{
    if (setting <= minScaledVoiceLimit)
        return setting;

    const auto scaled = (int) (multiplier * setting);
    return scaled <= minScaledVoiceLimit ? minScaledVoiceLimit : scaled;
}

// Keeps two numbers: the setting that the attribute reports and the scaled limit that
// enforceVoiceLimit() uses. Playing voices are not touched; a lowered limit takes effect when the
// next note starts.
void ModulatorSynth::setVoiceLimit (int newVoiceLimit)
{
    if (newVoiceLimit <= 1)
    {
        // Both values get the floor of 2 without scaling, so 0, 1 and negative numbers all end up
        // as two voices.
        voiceLimitSetting.store (2);
        voiceLimit.store (2);
        return;
    }

    const auto setting = juce::jmin (newVoiceLimit, maxVoiceLimitSetting);
    voiceLimitSetting.store (setting);
    voiceLimit.store (getEffectiveVoiceLimit (setting, getMainController()->getVoiceAmountMultiplier()));
}

// Returns the factor that, multiplied once per sample, brings a level down to 0.001 (-60 dB) over
// the given time. For 20 ms at 44100 Hz that is 882 samples, so the factor is 0.001 to the power
// of 1/882, about 0.9922. A time shorter than one sample returns 0.
float ModulatorSynth::getKillFadeFactor (float milliseconds, double sampleRate) noexcept
{
    // A divisor of 0 gives an infinite exponent: the voice is silenced on the first sample.
    // The length is limited before it becomes an int: an infinite or invalid time gives no fade.
    const auto length = (double) milliseconds * 0.001 * sampleRate;

    if (! std::isfinite (length) || length < 1.0)
        return 0.0f;

    const auto numSamples = (int) juce::jmin (length, (double) std::numeric_limits<int>::max());

    return std::pow (0.001f, 1.0f / (float) numSamples);
}

// The new time is stored before the voices are walked, because the walk reads it back from the
// atomic and takes no argument.
void ModulatorSynth::setKillFadeTime (float milliseconds)
{
    killFadeTime.store (milliseconds);
    applyKillFadeFactorToVoices();
}

void ModulatorSynth::applyKillFadeFactorToVoices()
{
    // The interface thread sets the time while the loading thread may rebuild the voices: the
    // time is read under the same lock as the walk, so the later of the setter's walk and the
    // rebuild's walk gives every voice the time stored last.
    auto apply = [this]
    {
        const auto f = getKillFadeFactor (killFadeTime.load(), getSampleRate());

        for (auto* v : voices)
            if (auto* mv = dynamic_cast<ModulatorSynthVoice*> (v))
                mv->setKillFadeFactor (f);
    };

    // A thread that renders audio applies the factor without taking the lock, so it never waits
    // here for another thread. Other callers go through the lock below.
    if (AudioThreadMark::doesCallingThreadRenderAudio())
    {
        apply();
        return;
    }

    const juce::ScopedLock sl (lock);
    apply();
}

// A pan law that keeps the summed power constant, scaled so that the centre leaves both sides at
// 1. For a balance of 50, p is 0.5 and the angle 3/8 pi: left gets about 0.54 and right about
// 1.31. At 100 left is practically 0 and right about 1.41, so a side can be raised by up to 3 dB.
float ModulatorSynth::getBalanceFactor (float balance100, bool isLeft) noexcept
{
    // The centre returns exactly 1 instead of the rounded product of sine and square root, so an
    // untouched balance does not alter the samples.
    if (balance100 == 0.0f)
        return 1.0f;

    const auto p = juce::jlimit (-1.0f, 1.0f, balance100 / 100.0f);
    const auto a = (p + 1.0f) * juce::MathConstants<float>::pi * 0.25f;

    return juce::MathConstants<float>::sqrt2 * (isLeft ? std::cos (a) : std::sin (a));
}

void ModulatorSynth::setBalance (float newBalance) noexcept
{
    // The attribute runs from -1 to 1 and is multiplied by 100 for the factor. Both gains are
    // worked out here once, so that rendering only loads them and needs no sine or cosine per
    // block.
    balance.store (newBalance);
    leftBalanceGain.store (getBalanceFactor (100.0f * newBalance, true));
    rightBalanceGain.store (getBalanceFactor (100.0f * newBalance, false));
}

float ModulatorSynth::getBalanceGain (int channel) const noexcept
{
    return channel == 0 ? leftBalanceGain.load() : rightBalanceGain.load();
}

void ModulatorSynth::setIconColour (juce::Colour newColour)
{
    iconColour = newColour;
    notifyOtherChange (0, dispatch::DispatchType::async);
}

// Completes the chains once the derived class has added its own parameters. It sets the monophonic
// options for a generator on its own and enables the internal chains, so it has to run before
// setGroup(), which changes both for a child of a group.
void ModulatorSynth::completeChainSetup()
{
    // A derived synthesiser has named its own attributes by now: each gets a sender.
    getDispatcher().setNumAttributes ((juce::uint16) getNumParameters());

    auto setConverter = [] (ModulatorChain* chain, ModulatorChain::ModulatorChainHandler::TableConverterFunction f)
    {
        if (auto* h = dynamic_cast<ModulatorChain::ModulatorChainHandler*> (chain->getHandler()))
            h->setTableConverterFunction (f);
    };

    setConverter (getGainChain(), [] (float v)
    {
        // The logarithm of 0 is minus infinity, so values at or below 0 are shown as -100 dB and
        // so is everything quieter than that. A value of 0.5 is shown as -6.0 dB.
        const auto db = v <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (v));
        return juce::String (db, 1) + " dB";
    });

    // A modulation value of 1 stands for an octave: 0.5 is shown as 6.00 st and -1 as -12.00 st.
    setConverter (getPitchChain(), [] (float v) { return juce::String (v * 12.0f, 2) + " st"; });

    // The monophonic gain is applied to the whole internal buffer after the voices, so it
    // stays out of the voice values. The voices expand the pitch values in place, so each one
    // works on a copy and the shared monophonic buffer stays intact for the next voice.
    modChains[0].setIncludeMonophonicValues (false);
    modChains[1].setCopyMonophonicValues (true);

    for (int i = 0; i < numInternalChains; ++i)
        disabledChains.clearBit (i);

    chainsFinalised = true;
}

ModulatorSynth* ModulatorSynth::getPlayingSynth() noexcept
{
    if (group != nullptr)
        return group;

    return this;
}

int ModulatorSynth::getIndexInGroup() const noexcept
{
    if (group == nullptr)
        return -1;

    // The index is the child's position in the group's handler, found by comparing addresses. A
    // generator without a group and one that the handler does not hold both get -1.
    const auto* handler = static_cast<const ModulatorSynthGroup*> (group)->getHandler();

    for (int i = 0; i < handler->getNumProcessors(); ++i)
    {
        const auto* child = handler->getProcessor (i);

        if (child == nullptr)
            break;

        if (child == this)
            return i;
    }

    return -1;
}

bool ModulatorSynth::isSoloSynth() const noexcept
{
    return group == nullptr && dynamic_cast<const ModulatorSynthGroup*> (this) == nullptr;
}

// Turns a generator into a child of a group: its own MIDI chain is marked as disabled, and its
// effect chain accepts only what the group's constrainer allows.
void ModulatorSynth::setGroup (ModulatorSynthGroup* newGroup)
{
    group = newGroup;
    disabledChains.setBit (MidiProcessorChainIndex);

    // A group renders its children voice by voice and never applies their gain to their whole
    // buffer: the monophonic gain goes into each voice's values, as a copy that the voice
    // may expand in place.
    modChains[0].setIncludeMonophonicValues (true);
    modChains[0].setCopyMonophonicValues (true);

    if (auto* f = effectChain->getFactoryType())
        f->setConstrainer (new SynthGroupFXConstrainer());
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::handleHostInfoEvents (int numSamples)
{
    auto* playHead = getMainController()->getPlayHeadObject();

    if (playHead == nullptr)
        return;

    const bool playing = playHead->getProperty (TransportHandler::isPlayingId);
    // -1 stands for no clock in this block. Position 0 is a valid result, so 0 could not serve as
    // the mark.
    auto clockPosition = -1;

    if (playing && clockSpeedExponent != clockOff && getSampleRate() > 0.0)
    {
        const auto ppq = (double) playHead->getProperty (TransportHandler::ppqPositionId);
        const auto bpm = getMainController()->getBpm();
        const auto factor = std::pow (2.0, (double) clockSpeedExponent);
        // Looks for a grid line inside the block by comparing the grid index at its start and end.
        // At 120 bpm and 44100 Hz a quarter has 22050 samples; with exponent 2 the factor is 4. A
        // block of 512 from ppq 1.24 runs from grid value 4.96 to 5.05, so the index changes from
        // 4 to 5 and the line lies 220 samples in.
        const auto gridIndex = (int) ((bpm / 60.0 * numSamples / getSampleRate() + ppq) * factor);

        if ((int) (factor * ppq) != gridIndex)
        {
            const auto samplesToGrid = 60.0 / bpm * (gridIndex / factor - ppq) * getSampleRate();

            if (samplesToGrid < numSamples)
                clockPosition = (int) samplesToGrid;
        }
    }

    // Start and stop are sent only when the play state changes, at the very start of the block,
    // and the new state is remembered for the next comparison.
    if (playing != lastPlayState)
    {
        eventBuffer.addEvent (OrvoEvent (playing ? OrvoEvent::Type::MidiStart : OrvoEvent::Type::MidiStop, 0, 0, 1));
        lastPlayState = playing;
    }

    if (clockPosition != -1)
    {
        // The sample position is split into two 7-bit parts, as MIDI data bytes hold no more.
        // Position 220 gives 92 and 1, because 1 * 128 + 92 is 220. The time stamp carries the
        // whole position as well.
        OrvoEvent e (OrvoEvent::Type::SongPosition, clockPosition % 128, (clockPosition / 128) % 128, 1);
        e.setTimeStamp (clockPosition);
        eventBuffer.addEvent (e);
    }
}

// Adds a simple envelope to a gain chain that has none and leaves a chain with an envelope alone,
// so repeated calls do not stack them.
void ModulatorSynth::ensureDefaultEnvelope()
{
    auto* gainChain = getGainChain();

    if (gainChain == nullptr)
        return;

    ProcessorIterator<EnvelopeModulator> it (gainChain);

    // The iterator can hand out the gain chain itself, which must not count as an envelope: it
    // would end the search in an empty chain and nothing would be added.
    while (auto* e = it.next())
        if (e != static_cast<Processor*> (gainChain))
            return;

    const auto create = ModulatorFactoryType::findCreator ("SimpleEnvelope");

    if (create == nullptr)
        return;

    auto envelope = create (getMainController(), defaultEnvelopeId, juce::jmax (1, getNumVoices()), Modulation::GainMode);

    if (envelope == nullptr)
        return;

    // The unique pointer gives up the envelope here, and the chain's handler holds it from now on.
    gainChain->getHandler()->add (envelope.release(), nullptr);
    setEditorState ("GainModulationShown", true);
}

void ModulatorSynth::numSourceChannelsChanged()
{
    const auto numChannels = getMatrix().getNumSourceChannels();

    {
        // Resizing can move the memory that a render pass writes to, so it happens under the
        // controller's lock, and only if the count really differs.
        const juce::ScopedLock sl (getMainController()->getLock());

        if (numChannels != internalBuffer.getNumChannels())
            internalBuffer.setSize (numChannels, internalBuffer.getNumSamples());
    }

    numDestinationChannelsChanged();
}

void ModulatorSynth::numDestinationChannelsChanged()
{
    constexpr int maxEffectChannels = 16;
    // Both sides of every effect get the generator's source channel count, because the effects
    // work on the internal buffer, which has that many channels. The generator's own destination
    // count plays no part here.
    const auto numChannels = juce::jlimit (1, maxEffectChannels, getMatrix().getNumSourceChannels());

    for (auto* fx : effectChain->getAllEffects())
    {
        if (auto* rp = dynamic_cast<RoutableProcessor*> (fx))
        {
            {
                SpinReadWriteLock::ScopedWriteLock sl (rp->getMatrix().getLock());
                rp->getMatrix().setNumSourceChannels (numChannels, juce::dontSendNotification);
                rp->getMatrix().setNumDestinationChannels (numChannels, juce::dontSendNotification);
            }

            // The counts were set without notification, so both hooks are called by hand once the
            // effect's lock has been released. An effect then sees both new counts in either hook
            // and cannot block on a lock that is still held.
            rp->numSourceChannelsChanged();
            rp->numDestinationChannelsChanged();
        }
    }
}

void ModulatorSynth::setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType)
{
    // Setting the present state again must not restart the tails or kill the voices a second time.
    if (isBypassed() == shouldBeBypassed)
        return;

    Processor::setBypassed (shouldBeBypassed, dispatchType);

    // Going into bypass lets the master effects fade out instead of stopping hard; coming back
    // clears these fades so that the effects are heard again.
    if (shouldBeBypassed)
        effectChain->startMasterEffectTails();
    else
        effectChain->resetMasterEffectFades();

    resetSynthStateAfterKill (shouldBeBypassed);
}

void ModulatorSynth::resetSynthState()
{
    effectChain->resetMasterEffectFades();
    resetSynthStateAfterKill (isBypassed());
}

void ModulatorSynth::resetSynthStateAfterKill (bool shouldBeBypassed)
{
    // The bypass flag that areVoicesActive() reads is switched in the callback, after the voices
    // have been killed, so that they are not cut while they sound. The new state is captured by
    // value, because the callback must not depend on this call's arguments still existing.
    getMainController()->getKillStateHandler().killVoicesAndCall (this, [shouldBeBypassed] (Processor* p)
    {
        static_cast<ModulatorSynth*> (p)->setSynthBypassed (shouldBeBypassed);
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);
}

void ModulatorSynth::resetVoiceHook (bool flag, int voiceIndex)
{
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

    if (! flag)
    {
        for (auto& slot : modChains)
        {
            auto* chain = slot.getChain();

            if (! chain->isBypassed() && chain->hasActiveEnvelopes())
            {
                slot.resetVoice (voiceIndex);
                // The value left behind must not change the sound: 0 for pan and offset, which are
                // added, and 1 for the modes that are multiplied.
                slot.setConstantVoiceValue (voiceIndex, (chain->getMode() == Modulation::PanMode
                                                         || chain->getMode() == Modulation::OffsetMode) ? 0.0f : 1.0f);
            }
        }
    }

    for (auto& slot : modChains)
        slot.getChain()->resetVoiceHook (flag, voiceIndex);

    effectChain->resetVoiceHook (flag, voiceIndex);
}

ProcessorDocumentation* ModulatorSynth::createDocumentation() const
{
    auto* doc = new ProcessorDocumentation();

    const ProcessorDocumentation::Row parameters[] =
    {
        { Gain, "Gain", "Gain", "The volume of the synth. It is stored as gain value from `0...1` so you need to use the conversion functions when using decibel ranges" },
        { Balance, "Balance", "Balance", "The stereo balance of the synth. The range is `-100...100`" },
        { VoiceLimit, "VoiceLimit", "VoiceLimit", "The number of voices that this synth can play." },
        { KillFadeTime, "KillFadeTime", "KillFadeTime", "If you play more than the number of available voices this determines the fade out time of the voice that is going to be killed in ms" }
    };

    const ProcessorDocumentation::Row chains[] =
    {
        { MidiProcessorChainIndex, "MidiProcessor", "MIDI", "Every MIDI message that is received by the sound generator will be processed by this chain. If you ignore the message here, it won't be passed to child modules" },
        { GainModulation, "GainModulation", "Gain", "The volume modulation of this sound generator. The modulation range 0...1 will be used as gain value" },
        { PitchModulation, "PitchModulation", "Pitch", "The pitch modulation of this sound generator. The modulation range 0...1 will be converted to pitch values according to the BiPolar parameter" },
        { EffectChainIndex, "EffectChain", "FX", "the effect chain of this module" }
    };

    for (const auto& r : parameters)
        doc->addParameter (ProcessorDocumentation::createEntry (r));

    for (const auto& r : chains)
        doc->addChain (ProcessorDocumentation::createEntry (r));

    return doc;
}

//==============================================================================
int ModulatorSynth::getNumActiveVoices() const
{
    // A voice waiting for removal still stands in the active list as well, so it has to be
    // subtracted. With 10 entries of which 3 are pending, 7 voices count as active.
    return activeVoices.size() - pendingRemovalVoices.size();
}

int ModulatorSynth::getNumFreeVoices() const noexcept
{
    // The same count seen from the limit: 16 allowed, 10 listed and 3 pending leave 9. The result
    // is negative when the limit has been lowered below the number of playing voices.
    return voiceLimit.load() + pendingRemovalVoices.size() - activeVoices.size();
}

bool ModulatorSynth::areVoicesActive() const
{
    if (synthBypassed.load())
        return false;

    // Sounding master effects keep the generator active after its last voice has ended, so that a
    // reverb tail, for instance, is still rendered.
    return getNumActiveVoices() > 0 || effectChain->hasTailingMasterEffects();
}

void ModulatorSynth::deleteAllVoices()
{
    // A sampler's destructor deletes its voices this way: it can't give the wait up.
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive(),
                                    LockHelpers::ScopedTypeLock::IfCalledObjectGoes::wait);

    activeVoices.clear();
    pendingRemovalVoices.clear();
    mostRecentVoice = nullptr;
    clearVoices();
}

void ModulatorSynth::markVoiceForKilling (ModulatorSynthVoice* v)
{
    if (killRetriggeredNote && v != nullptr)
        v->killVoice();
}

void ModulatorSynth::setVoiceGainValue (int voiceIndex, float value)
{
    voiceIndex = juce::jmax (0, voiceIndex);

    if (auto* v = getVoiceOnAudioThread (voiceIndex))
        v->setVoiceGainValue (value);
}

void ModulatorSynth::setVoicePitchValue (int voiceIndex, double value)
{
    voiceIndex = juce::jmax (0, voiceIndex);

    if (auto* v = getVoiceOnAudioThread (voiceIndex))
        v->setVoicePitchValue (value);
}

// Replaces the pitch values of the voice being rendered with a copy in the scratch buffer. It
// holds for this voice and pass only: calculateModulationValuesForVoice() clears the flag for the
// next voice, so the call has to come after it and before getPitchValues() is read.
void ModulatorSynth::copyPitchValues (const float* values, int startSample, int numSamples) noexcept
{
    if (auto* scratch = modChains[1].getScratchBuffer())
    {
        juce::FloatVectorOperations::copy (scratch + startSample, values, numSamples);
        pitchValuesInScratch = true;
    }
}

// May be null: then there are no values per sample and the gain is the number from
// getConstantVoiceGain().
ORVO_AUDIO_HOT_PATH const float* ModulatorSynth::getVoiceGainValues() const noexcept
{
    return modChains[0].getModulationValues (0);
}

ORVO_AUDIO_HOT_PATH float ModulatorSynth::getConstantVoiceGain() const noexcept
{
    return modChains[0].getConstantValue();
}

ORVO_AUDIO_HOT_PATH const float* ModulatorSynth::getPitchValues() const noexcept
{
    return pitchValuesInScratch ? modChains[1].getScratchBuffer() : modChains[1].getModulationValues (0);
}

float ModulatorSynth::getConstantPitchModValue() const noexcept
{
    return modChains[1].getConstantValue();
}

//==============================================================================
void ModulatorSynth::startVoiceInChains (int voiceIndex, const OrvoEvent& noteOn)
{
    for (auto& slot : modChains)
        slot.startVoice (voiceIndex);

    effectChain->startVoice (voiceIndex, noteOn);
}

void ModulatorSynth::prepareVoiceStart (ModulatorSynthVoice* v, const OrvoEvent& noteOn)
{
    mostRecentVoice = v;
    startVoiceInChains (v->getVoiceIndex(), noteOn);
}

void ModulatorSynth::stopVoiceInChains (int voiceIndex)
{
    for (auto& slot : modChains)
        slot.stopVoice (voiceIndex);

    effectChain->stopVoice (voiceIndex);
}

void ModulatorSynth::resetVoiceInChains (int voiceIndex)
{
    for (auto& slot : modChains)
        slot.resetVoice (voiceIndex);

    effectChain->resetVoice (voiceIndex);
}

//==============================================================================
void ModulatorSynth::setVoiceIsFirstInBlock (int voiceIndex, bool isFirstVoice) noexcept
{
    // Checked against the size of the flag array as well as the number of voices, because there
    // may be more voices than flags. Such a voice is then never reported as the first one.
    if (juce::isPositiveAndBelow (voiceIndex, juce::jmin (getVoiceCount(), maxVoices)))
        firstVoiceFlags[voiceIndex] = isFirstVoice;
}

bool ModulatorSynth::isFirstVoiceInBlock (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, juce::jmin (getVoiceCount(), maxVoices))
        && firstVoiceFlags[voiceIndex];
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void ModulatorSynth::renderSynthBlock (juce::AudioBuffer<float>& outputBuffer, const OrvoEventBuffer& inputEvents)
{
    DebugLogger::ScopedPerformanceCheck performanceCheck (this, DebugLogger::SynthRendering);

    const auto numSamples = outputBuffer.getNumSamples();
    // Kept for handleNoteOn(), which needs the block length to turn a delay that counts from the
    // event into one that counts from the next block.
    currentBlockSize = numSamples;

    clearInternalBuffer();
    preprocessBuffer (inputEvents, numSamples);

    OrvoEventBuffer::Iterator it (eventBuffer);
    OrvoEvent e;
    int timeStamp = 0;
    int start = 0;
    int remaining = numSamples;

    // The block is cut at every event, so that each event acts at its own (rastered) sample.
    while (remaining > 0)
    {
        if (! it.getNextEvent (e, timeStamp, true, false))
        {
            renderRange (start, remaining);
            break;
        }

        // With 256 samples and an event at 96, the first 96 samples are rendered, the event acts,
        // and the remaining 160 follow in the next round. An event at the present position gives
        // 0, so several events at one sample act one after another without rendering in between.
        const auto n = juce::jmin (timeStamp - start, remaining);

        if (n > 0)
            renderRange (start, n);

        // The ids of delayed starts that fall into this block were collected by
        // preprocessBuffer(). Their events start the stored voices with the stored sound; sent
        // through the normal path they would be matched with the sounds again.
        if (isDueId (e.getEventId()))
            startDelayedVoices (e.getEventId());
        else
            handleOrvoEvent (e);

        if (n > 0)
        {
            start += n;
            remaining -= n;
        }
    }

    // Events at or beyond the block end still take effect, after the block.
    while (it.getNextEvent (e, timeStamp, true, false))
        handleOrvoEvent (e);

    // The internal buffer may be longer than this block. The view limits the master effects and
    // the sums below to the samples that were rendered, without copying them.
    juce::AudioBuffer<float> internalView (internalBuffer.getArrayOfWritePointers(),
                                           internalBuffer.getNumChannels(), numSamples);

    auto& logger = getMainController()->getDebugLogger();

    for (int c = 0; c < internalView.getNumChannels(); ++c)
        logger.checkAudioBuffer (this, DebugLogger::SynthRendering, c % 2 == 0, internalView.getReadPointer (c), numSamples);

    {
        DebugLogger::ScopedPerformanceCheck effectCheck (this, DebugLogger::MasterEffectRendering);
        effectChain->renderMasterEffects (internalView);
    }

    const auto gainValue = gain.load();
    const auto numDestinations = getMatrix().getNumDestinationChannels();

    for (int c = 0; c < juce::jmin (internalView.getNumChannels(), getMatrix().getNumSourceChannels()); ++c)
    {
        // Every source channel is added to its destination, so several channels and generators can
        // share one. Channels the matrix leaves unconnected, or sends beyond the channels the
        // buffer has, are skipped. Balance goes by pairs: even source channels take the left gain
        // and odd ones the right.
        const auto d = getMatrix().getConnectionForSourceChannel (c);

        if (juce::isPositiveAndBelow (d, numDestinations) && d < outputBuffer.getNumChannels())
        {
            const auto balanceFactor = (c % 2 == 0) ? leftBalanceGain.load() : rightBalanceGain.load();
            outputBuffer.addFrom (d, 0, internalView, c, 0, numSamples, gainValue * balanceFactor);
        }
    }

    // The levels are measured after the master effects, when the output buffer already holds this
    // generator's share.
    getMatrix().updatePeakValues (internalView, outputBuffer, true);
    updateOutputPeaks (numSamples);
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::renderRange (int startSample, int numSamples)
{
    // The order matters: the monophonic values have to exist before the voices build their own
    // values on them, and the monophonic gain is applied to the sum of all voices, so it can only
    // follow them.
    computeChainsBeforeVoices (startSample, numSamples);
    renderActiveVoices (startSample, numSamples);
    applyGainModulation (startSample, numSamples);
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::preprocessBuffer (const OrvoEventBuffer& inputEvents, int numSamples)
{
    eventBuffer.clear();
    eventBuffer.copyFrom (inputEvents);

    // Any event lights the indicator fully. Without events it loses 0.02 per block, so it is dark
    // after about 50 silent blocks.
    midiActivity = eventBuffer.getNumUsed() > 0 ? 1.0f : juce::jmax (0.0f, midiActivity - 0.02f);

    for (int i = 0; i < numSynthTimers; ++i)
        if (timerIsDue (i, numSamples))
            addTimerEvents (i, numSamples);

    // Only the main chain turns the host's transport into events; other generators leave it alone,
    // so that the same start, stop or clock is not created more than once.
    if (Processor::getMainSynthChainAsProcessor (getMainController()) == this)
        handleHostInfoEvents (numSamples);

    // Timer and host events are already in the buffer at this point, so MIDI processors see them.
    // Delayed starts are added afterwards: their notes went through this chain when they were
    // played, and must not be processed a second time.
    midiProcessorChain->renderNextEventBuffer (eventBuffer, numSamples);

    numDueIds = 0;

    for (int i = 0; i < numDelayedStarts; ++i)
    {
        auto& d = delayedStarts[(size_t) i];

        // The delay counts in samples from the start of this block. One that lies beyond it is
        // reduced by the block length and looked at again next time: 588 becomes 76 after a block
        // of 512 and is then due at sample 76.
        if (d.delay < numSamples)
        {
            auto copy = d.event;
            copy.setTimeStamp ((int) std::nearbyint (d.delay));
            eventBuffer.addEvent (copy);

            dueIds[(size_t) numDueIds] = d.event.getEventId();
            numDueIds = juce::jmin (numDueIds + 1, maxDelayedStarts - 1);
        }

        d.delay -= numSamples;
    }

    // Comes last, so that the events added by timers, MIDI processors and delayed starts lie on
    // the raster too.
    eventBuffer.alignEventsToRaster (numSamples);
}

void ModulatorSynth::handleEventBeforeVoices (const OrvoEvent& e)
{
    // An all-notes-off also stops the timers, which could otherwise go on triggering new notes
    // from the MIDI chain.
    if (e.isAllNotesOff())
        for (int i = 0; i < numSynthTimers; ++i)
            stopSynthTimer (i);

    // The modulators get the event before any voice reacts to it, so their state is up to date
    // when handleNoteOn() starts a voice. Bypassed chains get nothing.
    for (auto& slot : modChains)
        if (! slot.getChain()->isBypassed())
            slot.handleEvent (e);

    effectChain->handleEvent (e);
}

void ModulatorSynth::handleOrvoEvent (const OrvoEvent& incoming)
{
    // The collector sees each event first and may mark it as ignored.
    auto e = incoming;

    // A host's panic: All Notes Off (CC 123) is the engine's own all-notes-off for the channel,
    // All Sound Off (CC 120) also cuts the voices with the kill fade.
    const auto isController = e.isController();
    const auto cutsVoices = isController && e.getControllerNumber() == allSoundOffController;

    if (cutsVoices || (isController && e.getControllerNumber() == allNotesOffController))
    {
        OrvoEvent allOff (OrvoEvent::Type::AllNotesOff, 0, 0, e.getChannel());
        allOff.setTimeStamp (e.getTimeStamp());
        e = allOff;
    }

    if (soundCollector != nullptr)
        soundCollector->handleEvent (e);

    // While voices are being killed for a change, no event may start or alter one. Only an
    // all-notes-off and the lift of the sustain pedal are still acted on; everything else ends at
    // the return below.
    if (getMainController()->getKillStateHandler().isNotClear())
    {
        if (e.isAllNotesOff())
        {
            handleEventBeforeVoices (e);
            allNotesOff (e.getChannel(), true);

            if (cutsVoices)
                killVoicesOfChannel (e.getChannel());
        }

        // The voices go with the change, but the channel's pedal outlives them: a lift that
        // is dropped would hold every later note on the channel.
        if (e.isController() && e.getControllerNumber() == 64 && e.getControllerValue() <= 63
             && juce::isPositiveAndBelow (e.getChannel(), (int) sustainPedalsDown.size()))
            sustainPedalsDown.reset ((size_t) e.getChannel());

        return;
    }

    handleEventBeforeVoices (e);

    switch (e.getType())
    {
        case OrvoEvent::Type::NoteOn:       handleNoteOn (e); break;
        case OrvoEvent::Type::NoteOff:      noteOffForEvent (e); break;
        case OrvoEvent::Type::AllNotesOff:
            allNotesOff (e.getChannel(), true);

            if (cutsVoices)
                killVoicesOfChannel (e.getChannel());

            break;

        case OrvoEvent::Type::Controller:
        {
            // The MIDI rule for switch pedals: 64 to 127 is down and 0 to 63 is up.
            const auto isDown = e.getControllerValue() > 63;

            switch (e.getControllerNumber())
            {
                case 64: handleSustainPedal (e.getChannel(), isDown); break;
                case 66: handleSostenutoPedal (e.getChannel(), isDown); break;
                case 67: handleSoftPedal (e.getChannel(), isDown); break;
                default: break;
            }

            break;
        }

        case OrvoEvent::Type::VolumeFade:
        {
            // The event carries decibels: -6 gives a gain of about 0.5, and the lowest possible
            // value means silence. The floor of -1000 replaces the helper's own floor of -100 dB,
            // below which it would return 0.
            const auto target = e.getGain() <= OrvoEvent::minGain ? 0.0f
                                                                  : juce::Decibels::decibelsToGain ((float) e.getGain(), -1000.0f);
            // A fade event has its time in milliseconds in the pitch wheel field, and the target
            // in a field of its own.
            applyVolumeFadeToEvent (e.getEventId(), e.getPitchWheelValue(), target);
            break;
        }

        case OrvoEvent::Type::PitchFade:
            applyPitchFadeToEvent (e.getEventId(), e.getPitchWheelValue(), e.getPitchFactorFromEvent());
            break;

        default:
            break;
    }
}

//==============================================================================
void ModulatorSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    handleNoteOn (OrvoEvent (OrvoEvent::Type::NoteOn, midiNoteNumber, (int) (velocity * 127.0f), midiChannel));
}

void ModulatorSynth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    for (auto* v : voices)
    {
        if (v->getCurrentlyPlayingNote() != midiNoteNumber || ! v->isPlayingChannel (midiChannel))
            continue;

        auto* sound = v->getCurrentlyPlayingSound().get();

        if (sound == nullptr || ! sound->appliesToNote (midiNoteNumber) || ! sound->appliesToChannel (midiChannel))
            continue;

        v->setKeyDown (false);

        // A held pedal keeps the voice sounding after its key is up. The key state is stored above
        // all the same, because the pedal's lift stops the voices whose key is no longer down.
        if (! (v->isSustainPedalDown() || v->isSostenutoPedalDown()))
            stopVoice (v, velocity, allowTailOff);
    }
}

void ModulatorSynth::allNotesOff (int midiChannel, bool allowTailOff)
{
    // A channel of 0 or less addresses the voices of all channels. The voices are stopped
    // directly, so a held pedal does not keep them sounding.
    for (auto* v : voices)
        if (midiChannel <= 0 || v->isPlayingChannel (midiChannel))
            v->stopNote (1.0f, allowTailOff);

    sustainPedalsDown.reset();
}

void ModulatorSynth::killVoicesOfChannel (int midiChannel)
{
    for (int i = 0; i < activeVoices.size(); ++i)
        if (midiChannel <= 0 || activeVoices[i]->isPlayingChannel (midiChannel))
            activeVoices[i]->killVoice();
}

void ModulatorSynth::handlePitchWheel (int midiChannel, int wheelValue)
{
    for (auto* v : voices)
        if (midiChannel <= 0 || v->isPlayingChannel (midiChannel))
            v->pitchWheelMoved (wheelValue);
}

// Pedals are handled first and then every controller is passed on to the voices. Events from the
// buffer do not come this way: handleOrvoEvent() calls the pedal methods itself.
void ModulatorSynth::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    switch (controllerNumber)
    {
        case 0x40:  handleSustainPedal   (midiChannel, controllerValue >= 64); break;
        case 0x42:  handleSostenutoPedal (midiChannel, controllerValue >= 64); break;
        case 0x43:  handleSoftPedal      (midiChannel, controllerValue >= 64); break;
        default:    break;
    }

    for (auto* v : voices)
        if (midiChannel <= 0 || v->isPlayingChannel (midiChannel))
            v->controllerMoved (controllerNumber, controllerValue);
}

void ModulatorSynth::handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue)
{
    for (auto* v : voices)
        if (v->getCurrentlyPlayingNote() == midiNoteNumber && (midiChannel <= 0 || v->isPlayingChannel (midiChannel)))
            v->aftertouchChanged (aftertouchValue);
}

void ModulatorSynth::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    for (auto* v : voices)
        if (midiChannel <= 0 || v->isPlayingChannel (midiChannel))
            v->channelPressureChanged (channelPressureValue);
}

void ModulatorSynth::handleSustainPedal (int midiChannel, bool isDown)
{
    // The channel is the index into the pedal bits. A number outside them is ignored before it can
    // reach set() or reset(), which throw for an invalid position.
    if (! juce::isPositiveAndBelow (midiChannel, (int) sustainPedalsDown.size()))
        return;

    if (isDown)
    {
        // Remembered per channel, because startVoice() passes the state on to notes that begin
        // while the pedal is held. The loop below reaches only voices already playing, and of
        // these just the ones whose key is still down.
        sustainPedalsDown.set ((size_t) midiChannel);

        for (auto* v : voices)
            if (v->isPlayingChannel (midiChannel) && v->isKeyDown())
                v->setSustainPedalDown (true);

        return;
    }

    for (auto* v : voices)
    {
        if (! v->isPlayingChannel (midiChannel))
            continue;

        v->setSustainPedalDown (false);

        // Lifting the pedal ends the notes it alone was holding: a key that is still down or the
        // sostenuto pedal keeps its voice.
        if (! (v->isKeyDown() || v->isSostenutoPedalDown()))
            stopVoice (v, 1.0f, true);
    }

    sustainPedalsDown.reset ((size_t) midiChannel);
}

void ModulatorSynth::handleSostenutoPedal (int midiChannel, bool isDown)
{
    for (auto* v : voices)
    {
        if (! v->isPlayingChannel (midiChannel))
            continue;

        if (isDown)
            v->setSostenutoPedalDown (true);
        else if (v->isSostenutoPedalDown())
            stopVoice (v, 1.0f, true);
    }
}

void ModulatorSynth::applyVolumeFadeToEvent (std::uint16_t eventId, int fadeTimeMilliseconds, float targetGain)
{
    // One event can start several voices, one per matching sound, and all of them carry its id and
    // fade together. The time is converted to seconds, so 500 becomes 0.5.
    for (int i = 0; i < activeVoices.size(); ++i)
        if (auto* v = activeVoices[i]; v->getCurrentOrvoEvent().getEventId() == eventId)
            v->setVolumeFade (fadeTimeMilliseconds / 1000.0, targetGain);
}

void ModulatorSynth::applyPitchFadeToEvent (std::uint16_t eventId, int fadeTimeMilliseconds, double targetPitchFactor)
{
    for (int i = voices.size(); --i >= 0;)
    {
        auto* v = static_cast<ModulatorSynthVoice*> (voices.getUnchecked (i));

        if (! v->isInactive() && v->getCurrentOrvoEvent().getEventId() == eventId)
            v->setPitchFade (fadeTimeMilliseconds / 1000.0, targetPitchFactor);
    }
}

void ModulatorSynth::handleNoteOn (const OrvoEvent& e)
{
    DebugLogger::ScopedPerformanceCheck performanceCheck (this, DebugLogger::NoteOnCallback);

    const auto numSounds = gatherMatchingSounds (e);

    if (numSounds == 0)
        return;

    // Makes room before any voice is searched for. It may also shorten soundsToStart, which is why
    // the loop below reads the size of the array again and not numSounds.
    enforceVoiceLimit (numSounds);

    for (int i = 0; i < soundsToStart.size(); ++i)
    {
        auto* sound = soundsToStart[i];

        if (soundCollector == nullptr)
        {
            startVoiceWithEvent (e, sound);
            continue;
        }

        auto data = soundCollector->getVoiceStartData (e, sound);

        // An empty record means the collector has no special wishes for this sound, so it starts
        // like any other.
        if (data.event.isEmpty() || data.sound == nullptr)
        {
            startVoiceWithEvent (e, sound);
            continue;
        }

        data.event.setStartOffset ((int) (data.event.getStartOffset() + data.startOffsetAdd));

        if (data.delay == 0.0)
        {
            if (auto* v = startVoiceWithEvent (data.event, data.sound))
                applyStartData (v, data);
        }
        else
        {
            // The delay counts from the start of the next block.
            data.delay -= (double) (currentBlockSize - e.getTimeStamp());
            // Example: in a block of 512 an event at 100 with a delay of 1000 has 412 samples of
            // its block left, so 588 remain. They run out at sample 76 of the second block after
            // this one, which is 1100 samples from the start of this block, as intended.
            delayedStarts[(size_t) numDelayedStarts] = data;
            // The count stops one short of the array's size. With a full list a further start
            // lands in the uncounted last place and is dropped, so nothing is written past the
            // array.
            numDelayedStarts = juce::jmin (numDelayedStarts + 1, maxDelayedStarts - 1);
        }
    }
}

void ModulatorSynth::applyStartData (ModulatorSynthVoice* v, const VoiceStartData& data)
{
    if (data.fadeTime != 0.0)
    {
        // The record's gain is where the fade-in starts; it ends at the voice's full level.
        v->setVolumeFade (0.0, (float) data.gain);
        v->setVolumeFade (data.fadeTime, 1.0f);

        if (data.stopPosition > 0.0)
            v->setFadeOutPoint (data.stopPosition, data.fadeTime);
    }
    else if (data.gain != 1.0)
    {
        v->setVolumeFade (0.0, (float) data.gain);
    }
}

bool ModulatorSynth::isDueId (std::uint16_t eventId) const noexcept
{
    for (int i = 0; i < numDueIds; ++i)
        if (dueIds[(size_t) i] == eventId)
            return true;

    return false;
}

void ModulatorSynth::startDelayedVoices (std::uint16_t eventId)
{
    for (int i = numDelayedStarts; --i >= 0;)
    {
        const auto data = delayedStarts[(size_t) i];

        if (data.event.getEventId() != eventId)
            continue;

        // The sound may have been deleted while the start waited (a new sample map): its
        // address is only compared with the current sounds, never followed, until found there.
        if (sounds.contains (data.sound))
            if (auto* v = startVoiceWithEvent (data.event, data.sound))
                applyStartData (v, data);

        // The last entry fills the gap. Walking backwards keeps this correct, because the entry
        // moved here has already been looked at.
        delayedStarts[(size_t) i] = delayedStarts[(size_t) (numDelayedStarts - 1)];
        delayedStarts[(size_t) (numDelayedStarts - 1)] = {};
        --numDelayedStarts;
    }

    for (int i = numDueIds; --i >= 0;)
    {
        if (dueIds[(size_t) i] == eventId)
        {
            dueIds[(size_t) i] = dueIds[(size_t) (numDueIds - 1)];
            dueIds[(size_t) (numDueIds - 1)] = 0;
            --numDueIds;
        }
    }
}

void ModulatorSynth::removeDelayedStartsWithId (std::uint16_t eventId) noexcept
{
    for (int i = numDelayedStarts; --i >= 0;)
    {
        if (delayedStarts[(size_t) i].event.getEventId() == eventId)
        {
            delayedStarts[(size_t) i] = delayedStarts[(size_t) (numDelayedStarts - 1)];
            delayedStarts[(size_t) (numDelayedStarts - 1)] = {};
            --numDelayedStarts;
        }
    }
}

int ModulatorSynth::gatherMatchingSounds (const OrvoEvent& e)
{
    // Sounds are matched with the note after transposition and with a velocity of 0 to 1, so MIDI
    // velocity 127 is 1.
    const auto note = e.getNoteNumber() + e.getTransposeAmount();
    const auto velocity = (float) e.getVelocity() / 127.0f;

    soundsToStart.clear();

    if (soundCollector != nullptr)
    {
        // A collector takes over the choice completely: the generator's own sounds are not matched
        // in addition.
        soundCollector->collectSounds (e, soundsToStart);
        return soundsToStart.size();
    }

    for (auto* sound : sounds)
        if (soundAppliesToEvent (sound, e.getChannel(), note, velocity))
            soundsToStart.add (sound);

    return soundsToStart.size();
}

bool ModulatorSynth::soundAppliesToEvent (juce::SynthesiserSound* sound, int midiChannel, int noteNumber, float velocity)
{
    if (auto* ms = dynamic_cast<ModulatorSynthSound*> (sound))
        return ms->appliesToEvent (midiChannel, noteNumber, velocity);

    return sound->appliesToChannel (midiChannel) && sound->appliesToNote (noteNumber);
}

// Does two jobs in one walk: it finds the first idle voice and kills voices that still play the
// same note. It therefore goes on after a free voice has been found. Null means that no voice is
// idle, and the note is then not started.
ModulatorSynthVoice* ModulatorSynth::getFreeVoice (const OrvoEvent& e)
{
    ModulatorSynthVoice* freeVoice = nullptr;

    // With MPE every note has a channel of its own, so a retriggered note is found on any.
    const auto mpe = getMainController()->getMacroManager().getMidiControlAutomationHandler()->getMPEData().isMpeEnabled();

    for (auto* sv : voices)
    {
        auto* v = static_cast<ModulatorSynthVoice*> (sv);

        // Voices of the same event are spared. A note with several sounds calls this once per
        // sound, and without the comparison the second sound would kill the voice the first one
        // has just started.
        if (sv->getCurrentlyPlayingNote() == e.getNoteNumber()
             && (mpe || sv->isPlayingChannel (e.getChannel()))
             && v->getCurrentOrvoEvent() != e)
            markVoiceForKilling (v);

        if (freeVoice == nullptr && v->isInactive())
            freeVoice = v;
    }

    return freeVoice;
}

ModulatorSynthVoice* ModulatorSynth::startVoiceWithEvent (const OrvoEvent& e, juce::SynthesiserSound* sound)
{
    auto* v = getFreeVoice (e);

    if (v == nullptr)
        return nullptr;

    // Both values are set before the voice starts, because voice stealing relies on them: the
    // start time decides which voice is the oldest, and the event tells which voices belong
    // together. Note-offs and fades find the voice through the event as well.
    v->setStartUptime (getMainController()->getUptime());
    v->setStartEvent (e);

    mostRecentVoice = v;
    startVoiceInChains (v->getVoiceIndex(), e);

    startVoice (v, sound, e);
    return v;
}

void ModulatorSynth::startVoice (ModulatorSynthVoice* v, juce::SynthesiserSound* sound, const OrvoEvent& e)
{
    if (requiresGainEnvelope)
    {
        auto* gainChain = getGainChain();

        // Any envelope counts, monophonic ones too: that of a one-voice generator is one.
        if (gainChain->isBypassed() || ! gainChain->hasActiveEnvelopes())
            return;
    }

    // A voice that ended since the last pass may still wait for removal. Without this line the
    // next removePendingVoices() would take the restarted voice out of the active list and it
    // would never be heard. insert() then ignores a voice that is still listed.
    pendingRemovalVoices.remove (v);
    activeVoices.insert (v);

    juce::Synthesiser::startVoice (v, sound, e.getChannel(), e.getNoteNumber(), (float) e.getVelocity() / 127.0f);

    // The base class reads the pedal from its own copy, which the handlers above never set.
    if (juce::isPositiveAndBelow (e.getChannel(), (int) sustainPedalsDown.size()))
        v->setSustainPedalDown (sustainPedalsDown[(size_t) e.getChannel()]);

    v->storeBaseUptimeDelta();
}

void ModulatorSynth::noteOffForEvent (const OrvoEvent& e)
{
    // A note released before its delayed start is due must not begin afterwards, when no further
    // note-off would come to end it.
    removeDelayedStartsWithId (e.getEventId());

    for (int i = voices.size(); --i >= 0;)
    {
        auto* v = static_cast<ModulatorSynthVoice*> (voices.getUnchecked (i));

        // Notes are matched by event id and not by note number, so of two overlapping notes on the
        // same key each is ended by its own note-off.
        if (v->getCurrentOrvoEvent().getEventId() != e.getEventId() || ! v->isPlayingChannel (e.getChannel()))
            continue;

        auto* sound = v->getCurrentlyPlayingSound().get();

        if (sound == nullptr || ! sound->appliesToChannel (e.getChannel()))
            continue;

        v->setKeyDown (false);

        if (! (v->isSustainPedalDown() || v->isSostenutoPedalDown()))
            stopVoice (v, (float) e.getVelocity() / 127.0f, true);
    }
}

//==============================================================================
bool ModulatorSynth::enforceVoiceLimit (int numVoicesToStart)
{
    const auto limit = voiceLimit.load();
    auto numFree = limit - (activeVoices.size() - pendingRemovalVoices.size());

    // A note with more sounds than the limit allows keeps only the first ones: with a limit of 2
    // and five sounds, two are started.
    if (limit < numVoicesToStart)
    {
        soundsToStart.clampSize (limit);
        numVoicesToStart = limit;
    }

    bool killedAny = false;

    // Ends only once more slots are free than voices are to start.
    while (numFree <= numVoicesToStart)
    {
        const auto numKilled = killOldestVoice (numFree != 0);

        if (numKilled == 0)
            break;

        killedAny = true;
        numFree += numKilled;
    }

    return killedAny;
}

// Searches in two rounds, first among the released voices and then among all, so that held notes
// go last. Within a round the smallest start time wins. Returns the number of voices ended, which
// is 0 only for an empty active list.
int ModulatorSynth::killOldestVoice (bool fadeOut)
{
    for (const bool releasedOnly : { true, false })
    {
        ModulatorSynthVoice* candidate = nullptr;

        for (int i = 0; i < activeVoices.size(); ++i)
        {
            auto* v = activeVoices[i];

            if (releasedOnly && ! v->isReleased())
                continue;

            if (v->isBeingKilled())
            {
                // When a slot is needed at once, a voice that is already fading is the least loss:
                // it is cut short before any other voice is touched. With a fade allowed it is
                // passed over, as it is on its way out.
                if (! fadeOut)
                {
                    if (const auto n = killVoiceAndSiblings (v, false); n > 0)
                        return n;
                }

                continue;
            }

            if (candidate == nullptr || v->getStartUptime() < candidate->getStartUptime())
                candidate = v;
        }

        if (candidate != nullptr)
            return killVoiceAndSiblings (candidate, fadeOut);
    }

    // Reached with entries only if a fade was asked for and every active voice is fading already.
    // One of them is then cut, so that the caller still gains a slot.
    for (int i = 0; i < activeVoices.size(); ++i)
        if (activeVoices[i]->isBeingKilled())
            return killVoiceAndSiblings (activeVoices[i], false);

    return 0;
}

int ModulatorSynth::killVoiceAndSiblings (ModulatorSynthVoice* v, bool fadeOut)
{
    // Collected first, because a reset voice leaves the active list at the next render pass
    // only, but its event is cleared at once.
    const auto event = v->getCurrentOrvoEvent();
    int numKilled = 0;

    for (int i = activeVoices.size(); --i >= 0;)
    {
        auto* other = activeVoices[i];

        if (other == v || other->getCurrentOrvoEvent() != event)
            continue;

        ++numKilled;

        if (fadeOut)
            other->killVoice();
        else
            other->resetVoice();
    }

    if (fadeOut)
        v->killVoice();
    else
        v->resetVoice();

    // The voice itself is added to its siblings, so the caller's count of free slots grows by at
    // least 1 and its loop comes to an end.
    return numKilled + 1;
}

juce::SynthesiserVoice* ModulatorSynth::findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel, int midiNoteNumber) const
{
    // A voice that is fading out anyway is offered first; the base class chooses only when there
    // is none.
    for (int i = 0; i < activeVoices.size(); ++i)
        if (activeVoices[i]->isBeingKilled())
            return activeVoices[i];

    return juce::Synthesiser::findVoiceToSteal (sound, midiChannel, midiNoteNumber);
}

void ModulatorSynth::killVoicesWithNoteNumber (int noteNumber)
{
    // Every channel: a drum kit usually plays on channel 10, where a choke must act as well.
    for (auto* sv : voices)
        if (sv->getCurrentlyPlayingNote() == noteNumber)
            static_cast<ModulatorSynthVoice*> (sv)->killVoice();
}

void ModulatorSynth::killAllVoices()
{
    // A fade of tails that are already silent would only hold a preset load or a bypass back
    // by the tail length, with nothing to hear.
    const bool anythingSounds = activeVoices.size() > 0 || effectChain->areMasterTailsSounding();

    for (int i = 0; i < activeVoices.size(); ++i)
        activeVoices[i]->killVoice();

    // Tails that are already running out keep their countdown. Starting them again would lengthen
    // the wait with every further call.
    if (anythingSounds && effectChain->getTailCountdown() < 1)
        effectChain->startMasterEffectTails();
}

void ModulatorSynth::resetAllVoices()
{
    {
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

        // The lists are emptied after the voices are reset, so anything the resets put into the
        // pending list is dropped too and cannot remove a voice that is started later.
        for (auto* sv : voices)
            static_cast<ModulatorSynthVoice*> (sv)->resetVoice();

        mostRecentVoice = nullptr;
        activeVoices.clear();
        pendingRemovalVoices.clear();
    }

    effectChain->killMasterEffects();
}

//==============================================================================
ModulatorSynthVoice* ModulatorSynth::getVoiceOnAudioThread (int index) const noexcept
{
    // The array's index operator returns null for an index outside it, which the callers test
    // before they use the voice.
    return static_cast<ModulatorSynthVoice*> (voices[index]);
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void ModulatorSynth::removePendingVoices() noexcept
{
    for (int i = 0; i < pendingRemovalVoices.size(); ++i)
    {
        auto* v = pendingRemovalVoices[i];
        activeVoices.remove (v);

        // If the latest voice ends, the last one in the list takes its place, which is the one
        // inserted most recently. With no voice left the old pointer stays.
        if (v == mostRecentVoice && activeVoices.size() > 0)
            mostRecentVoice = activeVoices[activeVoices.size() - 1];
    }

    pendingRemovalVoices.clear();
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::renderActiveVoices (int startSample, int numSamples)
{
    DebugLogger::ScopedPerformanceCheck performanceCheck (this, DebugLogger::SynthVoiceRendering);

    // Removals are applied before and after the loop and not inside it: taking an entry out moves
    // the later ones down, and the loop would skip a voice.
    removePendingVoices();

    for (int i = 0; i < activeVoices.size(); ++i)
    {
        auto* v = activeVoices[i];
        const auto isFirst = (i == 0);

        // A voice's data (another thread has just written some of it) arrives while the
        // voices before it render, one step a voice: each step follows pointers the step
        // before brought into the cache. The voice one further ahead is asked for its first
        // line, which holds the table its virtual call reads. The first voices catch up, at
        // once: nothing renders before them. The later steps' lines are queued, and the voice
        // that renders meanwhile fetches them a few at a time.
        constexpr int numSteps = ModulatorSynthVoice::numPrefetchSteps;
        auto& queue = prefetchQueue;

        if (i == 0)
        {
            // With three steps, for example, voice 0 gets steps 0 to 2, voice 1 steps 0 and 1, and
            // voice 2 step 0. The regular loop below then gives each of the following voices one
            // step per rendered voice, so that voice 1 gets its last step while voice 0 renders.
            for (int step = 0; step < numSteps; ++step)
                for (int j = 0; j < juce::jmin (numSteps - step, activeVoices.size()); ++j)
                    prefetchVoice (*activeVoices[j], step, queue);

            queue.flush();
        }

        if (i + numSteps + 1 < activeVoices.size())
            queue.range (activeVoices[i + numSteps + 1], CachePrefetch::lineSize);

        for (int step = 0; step < numSteps; ++step)
            if (i + numSteps - step < activeVoices.size())
                prefetchVoice (*activeVoices[i + numSteps - step], step, queue);

        v->setIsFirstVoiceOfPass (isFirst);
        setVoiceIsFirstInBlock (v->getVoiceIndex(), isFirst);

        // Values are worked out right before the voice renders, because all voices share the
        // chains' buffers: the next voice overwrites them.
        calculateModulationValuesForVoice (v, startSample, numSamples);
        v->renderNextBlock (internalBuffer, startSample, numSamples);

        // A voice that took no loop that fetches leaves its lines for the next ones.
        queue.flush();
    }

    removePendingVoices();
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::prefetchVoice (const ModulatorSynthVoice& v, int step, PrefetchQueue& queue) const noexcept
{
    v.prefetchBlockData (step, queue);

    // The voice's index is one of its members, in the cache from step 1 on.
    if (step == 1)
        for (const auto& slot : modChains)
            slot.prefetchVoiceState (v.getVoiceIndex(), queue);
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::computeChainsBeforeVoices (int startSample, int numSamples)
{
    // Computed once per range for all voices; the slots combine them with the values of each voice
    // or apply them after the voices, depending on the options set in completeChainSetup() and
    // setGroup().
    for (auto& slot : modChains)
        slot.computeMonophonicValues (startSample, numSamples);

    effectChain->renderMonophonicChainsOfVoiceEffects (startSample, numSamples);
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::calculateModulationValuesForVoice (ModulatorSynthVoice* v, int startSample, int numSamples)
{
    const auto voiceIndex = v->getVoiceIndex();

    for (auto& slot : modChains)
    {
        slot.computeVoiceValues (voiceIndex, startSample, numSamples);
        slot.expandVoiceValues (voiceIndex, startSample, numSamples);
    }

    auto& pitchSlot = modChains[1];

    v->applyPitchFactorToUptimeDelta();
    // The constant part of the pitch modulation goes into the voice's playback step here. Only
    // modulation that changes within the range has to be applied sample by sample.
    v->multiplyUptimeDelta (pitchSlot.getConstantValue());
    pitchValuesInScratch = false;

    if (v->isPitchFadeActive())
    {
        float* values = pitchSlot.getModulationValues (0);

        if (values == nullptr)
        {
            values = pitchSlot.getScratchBuffer();

            if (values == nullptr)
                return;

            // Without values per sample the fade needs a neutral curve to multiply into. It is
            // filled with 1 and not with the constant pitch value, which the playback step already
            // contains and which would otherwise act twice.
            juce::FloatVectorOperations::fill (values + startSample, 1.0f, numSamples);
            pitchValuesInScratch = true;
        }

        v->applyPitchFade (values + startSample, numSamples);
    }
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::applyGainModulation (int startSample, int numSamples)
{
    auto* gainChain = getGainChain();
    auto& gainSlot = modChains[0];

    if (! gainChain->isBypassed() && (gainChain->hasActiveTimeVariantMods() || gainChain->hasActiveMonoEnvelopes()))
    {
        // Monophonic gain may be held at a reduced rate, so it is expanded to one value per sample
        // before it is multiplied into the buffer.
        gainSlot.expandMonophonicValues (startSample, numSamples);

        // The pointer is requested for startSample, so the values are used from their beginning
        // while the buffer needs the offset.
        if (auto* values = gainSlot.getMonophonicModulationValues (startSample))
        {
            for (int c = 0; c < internalBuffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::multiply (internalBuffer.getWritePointer (c, startSample), values, numSamples);
        }
    }

    if (! disabledChains[EffectChainIndex])
        effectChain->renderNextBlock (internalBuffer, startSample, numSamples);
}

ORVO_AUDIO_HOT_PATH void ModulatorSynth::updateOutputPeaks (int numSamples)
{
    if (getMainController()->getMainSynthChain() != static_cast<void*> (this))
        return;

    const auto g = gain.load();
    const auto numChannels = internalBuffer.getNumChannels();

    // The peak is read before gain and balance are applied to the output, so both are multiplied
    // in here. A peak of 0.8 with a gain of 0.5 and centred balance shows 0.4. A missing channel
    // shows 0.
    outputPeaks[0] = numChannels > 0 ? g * internalBuffer.getMagnitude (0, 0, numSamples) * leftBalanceGain.load() : 0.0f;
    outputPeaks[1] = numChannels > 1 ? g * internalBuffer.getMagnitude (1, 0, numSamples) * rightBalanceGain.load() : 0.0f;
}

//==============================================================================
int ModulatorSynth::getFreeTimerSlot() const noexcept
{
    // An interval of 0 marks a free slot; stopSynthTimer() restores that mark.
    for (int i = 0; i < numSynthTimers; ++i)
        if (timerIntervals[i].load() == 0.0)
            return i;

    return -1;
}

void ModulatorSynth::startSynthTimer (int index, double intervalSeconds, int timestampOffset)
{
    constexpr double minTimerInterval = 0.004;

    if (! juce::isPositiveAndBelow (index, numSynthTimers))
        return;

    if (intervalSeconds < minTimerInterval)
    {
        nextTimerTimes[index].store (0.0);
        return;
    }

    anyTimerStarted.store (true);
    timerIntervals[index].store (intervalSeconds);

    // The offset is a position in samples and is turned into seconds: 441 samples at 44100 Hz put
    // the first call 0.01 s later. Without a sample rate it counts as 0 to avoid a division by
    // zero.
    const auto rate = getSampleRate();
    const auto offset = rate > 0.0 ? (double) timestampOffset / rate : 0.0;
    // Stored after the interval, because this time is what makes the timer due: a render pass that
    // sees it also finds an interval to go on with.
    nextTimerTimes[index].store (offset + getMainController()->getUptime() + intervalSeconds);
}

void ModulatorSynth::stopSynthTimer (int index)
{
    if (! juce::isPositiveAndBelow (index, numSynthTimers))
        return;

    // The opposite order of starting: the timer stops being due first, and then its slot is given
    // free.
    nextTimerTimes[index].store (0.0);
    timerIntervals[index].store (0.0);
}

double ModulatorSynth::getTimerInterval (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numSynthTimers) ? timerIntervals[index].load() : 0.0;
}

ORVO_AUDIO_HOT_PATH bool ModulatorSynth::timerIsDue (int index, int numSamples) const noexcept
{
    if (! anyTimerStarted.load() || ! juce::isPositiveAndBelow (index, numSynthTimers))
        return false;

    const auto next = nextTimerTimes[index].load();

    if (next == 0.0)
        return false;

    const auto uptime = getMainController()->getUptime();
    const auto rate = getSampleRate();

    // A time that has already passed counts as due even without a sample rate; one ahead is due if
    // it falls before the end of this block.
    return next < uptime || (rate > 0.0 && next < uptime + numSamples / rate);
}

void ModulatorSynth::addTimerEvents (int index, int numSamples)
{
    DebugLogger::ScopedPerformanceCheck performanceCheck (this, DebugLogger::TimerCallback);

    const auto uptime = getMainController()->getUptime();
    const auto rate = getSampleRate();
    // A timer that is late gives a negative distance, which is raised to 0, so its event comes at
    // the start of the block.
    auto offset = (int) (juce::jmax (0.0, nextTimerTimes[index].load() - uptime) * rate);

    // Intervals shorter than the block give several events in it.
    while (timerIntervals[index].load() > 0.0 && (offset / 8) * 8 < numSamples)
    {
        eventBuffer.addEvent (OrvoEvent::createTimerEvent (index, (offset / 8) * 8));

        const auto next = nextTimerTimes[index].load() + timerIntervals[index].load();
        nextTimerTimes[index].store (next);
        offset = juce::jmax (0, (int) ((next - uptime) * rate));
    }
}

} // namespace orvo
