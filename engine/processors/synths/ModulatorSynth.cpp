#include "engine/processors/synths/ModulatorSynth.h"

#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/synths/factory/SynthGroupFXConstrainer.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier routingMatrixId ("RoutingMatrix");
    const juce::Identifier gainId ("Gain");
    const juce::Identifier balanceId ("Balance");
    const juce::Identifier voiceLimitId ("VoiceLimit");
    const juce::Identifier killFadeTimeId ("KillFadeTime");
    const juce::Identifier iconColourId ("IconColour");

    constexpr int maxVoiceLimitSetting = 256;
    constexpr int minScaledVoiceLimit = 8;
}

//==============================================================================
void ModulatorSynth::VoiceList::insert (ModulatorSynthVoice* v) noexcept
{
    if (contains (v))
        return;

    // A full list writes past its count, so the entry is dropped at the next write.
    voices[(size_t) num] = v;
    num = juce::jmin (num + 1, voiceListCapacity - 1);
}

void ModulatorSynth::VoiceList::remove (ModulatorSynthVoice* v) noexcept
{
    for (int i = 0; i < num; ++i)
    {
        if (voices[(size_t) i] == v)
        {
            voices[(size_t) i] = voices[(size_t) (num - 1)];
            voices[(size_t) (num - 1)] = nullptr;
            --num;
            return;
        }
    }
}

bool ModulatorSynth::VoiceList::contains (const ModulatorSynthVoice* v) const noexcept
{
    for (int i = 0; i < num; ++i)
        if (voices[(size_t) i] == v)
            return true;

    return false;
}

//==============================================================================
ModulatorSynth::ModulatorSynth (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
    midiProcessorChain = std::make_unique<MidiProcessorChain> (mc, "Midi Processor", this);

    modChains.reserve (2);
    modChains.emplace_back (ModulatorChain::ChainDescription (this, "GainModulation", ModulatorChain::NormalChain, Modulation::GainMode));
    modChains.emplace_back (ModulatorChain::ChainDescription (this, "PitchModulation", ModulatorChain::NormalChain, Modulation::PitchMode));

    effectChain = std::make_unique<EffectProcessorChain> (this, "FX", numVoices);

    for (int i = 0; i < numInternalChains; ++i)
        getChildProcessor (i)->linkToParent (this);

    getMatrix().setSourceProcessor (this);
    getMatrix().resetToDefault();

    setVoiceLimit (numVoices);

    parameterNames.add (gainId);
    parameterNames.add (balanceId);
    parameterNames.add (voiceLimitId);
    parameterNames.add (killFadeTimeId);

    for (auto* s : { "OverviewFolded", "MidiProcessorShown", "GainModulationShown",
                     "PitchModulationShown", "EffectChainShown" })
        editorStateIdentifiers.add (juce::Identifier (s));

    setBalance (0.0f);
}

ModulatorSynth::~ModulatorSynth()
{
    {
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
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
    if (newSampleRate == -1.0)
        return;

    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

    internalBuffer.setSize (getMatrix().getNumSourceChannels(), internalBuffer.getNumSamples(), true, true, true);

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

    applyKillFadeFactorToVoices();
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
    getMatrix().restoreState (v.getChildWithName (routingMatrixId));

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
        case VoiceLimit:    return (float) voiceLimitSetting;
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
    switch (index)
    {
        case Gain:          setGain (newValue); break;
        case Balance:       setBalance (newValue); break;
        case VoiceLimit:    setVoiceLimit ((int) newValue); break;
        case KillFadeTime:  setKillFadeTime (newValue); break;
        default:            break;
    }
}

int ModulatorSynth::getEffectiveVoiceLimit (int setting, double multiplier) noexcept
{
    if (setting <= minScaledVoiceLimit)
        return setting;

    const auto scaled = (int) (multiplier * setting);
    return scaled <= minScaledVoiceLimit ? minScaledVoiceLimit : scaled;
}

void ModulatorSynth::setVoiceLimit (int newVoiceLimit)
{
    if (newVoiceLimit <= 1)
    {
        voiceLimitSetting = 2;
        voiceLimit = 2;
        return;
    }

    voiceLimitSetting = juce::jmin (newVoiceLimit, maxVoiceLimitSetting);

    // The controller offers no voice amount multiplier yet, so settings are taken as they are.
    voiceLimit = getEffectiveVoiceLimit (voiceLimitSetting, 1.0);
}

float ModulatorSynth::getKillFadeFactor (float milliseconds, double sampleRate) noexcept
{
    // A divisor of 0 gives an infinite exponent: the voice is silenced on the first sample.
    const auto numSamples = (int) (milliseconds * 0.001 * sampleRate);

    if (numSamples <= 0)
        return 0.0f;

    return std::pow (0.001f, 1.0f / (float) numSamples);
}

void ModulatorSynth::setKillFadeTime (float milliseconds)
{
    killFadeTime.store (milliseconds);
    applyKillFadeFactorToVoices();
}

void ModulatorSynth::applyKillFadeFactorToVoices()
{
    const auto f = getKillFadeFactor (killFadeTime.load(), getSampleRate());

    for (auto* v : voices)
        if (auto* mv = dynamic_cast<ModulatorSynthVoice*> (v))
            mv->setKillFadeFactor (f);
}

float ModulatorSynth::getBalanceFactor (float balance100, bool isLeft) noexcept
{
    if (balance100 == 0.0f)
        return 1.0f;

    const auto p = juce::jlimit (-1.0f, 1.0f, balance100 / 100.0f);
    const auto a = (p + 1.0f) * juce::MathConstants<float>::pi * 0.25f;

    return juce::MathConstants<float>::sqrt2 * (isLeft ? std::cos (a) : std::sin (a));
}

void ModulatorSynth::setBalance (float newBalance) noexcept
{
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

void ModulatorSynth::completeChainSetup()
{
    auto setConverter = [] (ModulatorChain* chain, ModulatorChain::ModulatorChainHandler::TableConverterFunction f)
    {
        if (auto* h = dynamic_cast<ModulatorChain::ModulatorChainHandler*> (chain->getHandler()))
            h->setTableConverterFunction (f);
    };

    setConverter (getGainChain(), [] (float v)
    {
        const auto db = v <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (v));
        return juce::String (db, 1) + " dB";
    });

    setConverter (getPitchChain(), [] (float v) { return juce::String (v * 12.0f, 2) + " st"; });

    for (int i = 0; i < numInternalChains; ++i)
        disabledChains.clearBit (i);

    chainsFinalised = true;
}

void ModulatorSynth::setGroup (ModulatorSynthGroup* newGroup)
{
    group = newGroup;
    disabledChains.setBit (MidiProcessorChainIndex);

    if (auto* f = effectChain->getFactoryType())
        f->setConstrainer (new SynthGroupFXConstrainer());
}

void ModulatorSynth::numSourceChannelsChanged()
{
    const auto numChannels = getMatrix().getNumSourceChannels();

    {
        const juce::ScopedLock sl (getMainController()->getLock());

        if (numChannels != internalBuffer.getNumChannels())
            internalBuffer.setSize (numChannels, internalBuffer.getNumSamples());
    }

    numDestinationChannelsChanged();
}

void ModulatorSynth::numDestinationChannelsChanged()
{
    constexpr int maxEffectChannels = 16;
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

            rp->numSourceChannelsChanged();
            rp->numDestinationChannelsChanged();
        }
    }
}

void ModulatorSynth::setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType)
{
    if (isBypassed() == shouldBeBypassed)
        return;

    Processor::setBypassed (shouldBeBypassed, dispatchType);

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

    const std::tuple<const char*, const char*, const char*> parameters[] =
    {
        { "Gain", "Gain", "The volume of the synth. It is stored as gain value from `0...1` so you need to use the conversion functions when using decibel ranges" },
        { "Balance", "Balance", "The stereo balance of the synth. The range is `-100...100`" },
        { "VoiceLimit", "VoiceLimit", "The number of voices that this synth can play." },
        { "KillFadeTime", "KillFadeTime", "If you play more than the number of available voices this determines the fade out time of the voice that is going to be killed in ms" }
    };

    const std::tuple<const char*, const char*, const char*> chains[] =
    {
        { "MidiProcessor", "MIDI", "Every MIDI message that is received by the sound generator will be processed by this chain. If you ignore the message here, it won't be passed to child modules" },
        { "GainModulation", "Gain", "The volume modulation of this sound generator. The modulation range 0...1 will be used as gain value" },
        { "PitchModulation", "Pitch", "The pitch modulation of this sound generator. The modulation range 0...1 will be converted to pitch values according to the BiPolar parameter" },
        { "EffectChain", "FX", "the effect chain of this module" }
    };

    auto makeEntry = [] (int index, const std::tuple<const char*, const char*, const char*>& t)
    {
        ProcessorDocumentation::Entry e;
        e.index = index;
        e.id = juce::Identifier (std::get<0> (t));
        e.name = std::get<1> (t);
        e.description = std::get<2> (t);
        return e;
    };

    for (int i = 0; i < 4; ++i)
    {
        doc->addParameter (makeEntry (i, parameters[i]));
        doc->addChain (makeEntry (i, chains[i]));
    }

    return doc;
}

//==============================================================================
int ModulatorSynth::getNumActiveVoices() const
{
    return activeVoices.size() - pendingRemovalVoices.size();
}

int ModulatorSynth::getNumFreeVoices() const noexcept
{
    return voiceLimit + pendingRemovalVoices.size() - activeVoices.size();
}

bool ModulatorSynth::areVoicesActive() const
{
    if (synthBypassed.load())
        return false;

    return getNumActiveVoices() > 0 || effectChain->hasTailingMasterEffects();
}

void ModulatorSynth::deleteAllVoices()
{
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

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

    if (auto* v = dynamic_cast<ModulatorSynthVoice*> (getVoice (voiceIndex)))
        v->setVoiceGainValue (value);
}

void ModulatorSynth::setVoicePitchValue (int voiceIndex, double value)
{
    voiceIndex = juce::jmax (0, voiceIndex);

    if (auto* v = dynamic_cast<ModulatorSynthVoice*> (getVoice (voiceIndex)))
        v->setVoicePitchValue (value);
}

void ModulatorSynth::copyPitchValues (const float* values, int startSample, int numSamples) noexcept
{
    if (auto* scratch = modChains[1].getScratchBuffer())
    {
        juce::FloatVectorOperations::copy (scratch + startSample, values, numSamples);
        pitchValuesInScratch = true;
    }
}

const float* ModulatorSynth::getVoiceGainValues() const noexcept
{
    return modChains[0].getModulationValues (0);
}

float ModulatorSynth::getConstantVoiceGain() const noexcept
{
    return modChains[0].getConstantValue();
}

const float* ModulatorSynth::getPitchValues() const noexcept
{
    return pitchValuesInScratch ? modChains[1].getScratchBuffer() : modChains[1].getModulationValues (0);
}

float ModulatorSynth::getConstantPitchModValue() const noexcept
{
    return modChains[1].getConstantValue();
}

//==============================================================================
void ModulatorSynth::processEventBuffer (const OrvoEventBuffer& inputEvents, int numSamples)
{
    eventBuffer.clear();
    eventBuffer.copyFrom (inputEvents);

    midiProcessorChain->renderNextEventBuffer (eventBuffer, numSamples);

    for (int i = 0; i < eventBuffer.getNumUsed(); ++i)
    {
        const auto e = eventBuffer.getEvent (i);

        if (e.isIgnored())
            continue;

        for (auto& slot : modChains)
            slot.handleEvent (e);

        effectChain->handleEvent (e);
    }
}

void ModulatorSynth::startVoiceInChains (int voiceIndex, const OrvoEvent& noteOn)
{
    for (auto& slot : modChains)
        slot.startVoice (voiceIndex);

    effectChain->startVoice (voiceIndex, noteOn);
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
    if (juce::isPositiveAndBelow (voiceIndex, juce::jmin (getVoiceCount(), maxVoices)))
        firstVoiceFlags[voiceIndex] = isFirstVoice;
}

bool ModulatorSynth::isFirstVoiceInBlock (int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow (voiceIndex, juce::jmin (getVoiceCount(), maxVoices))
        && firstVoiceFlags[voiceIndex];
}

} // namespace orvo
