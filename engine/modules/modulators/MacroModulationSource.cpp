#include "engine/modules/modulators/MacroModulationSource.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{

void MacroModulationSourceVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);
    isActive = true;
}

void MacroModulationSourceVoice::checkRelease()
{
    if (! (isBeingKilled() && FloatSanitizers::isSilence (getKillFadeLevel())))
    {
        auto* source = static_cast<MacroModulationSource*> (getOwnerSynth());

        for (int i = 0; i < MacroModulationSource::numMacroChains; ++i)
        {
            auto* chain = source->getMacroChain (i);

            if (chain->hasActiveEnvelopes() && chain->isPlaying (getVoiceIndex()))
                return;
        }
    }

    resetVoice();
}

//==============================================================================
MacroModulationSource::MacroModulationSource (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    for (int i = 0; i < numVoices; ++i)
        addVoice (new MacroModulationSourceVoice (this));

    addSound (new MacroModulationSourceSound());

    auto& slots = getChainSlots();
    slots.reserve ((size_t) (slots.size() + numMacroChains));

    for (int i = 0; i < numMacroChains; ++i)
    {
        slots.emplace_back (ModulatorChain::ChainDescription (this, "Macro " + juce::String (i + 1),
                                                              ModulatorChain::NormalChain, Modulation::GainMode));
        getMacroChain (i)->setColour (getMacroChainColour());
    }

    getGainChain()->setBypassed (true, dispatch::DispatchType::ignore);
    getPitchChain()->setBypassed (true, dispatch::DispatchType::ignore);
    getEffectChain()->setBypassed (true, dispatch::DispatchType::ignore);

    completeChainSetup();

    // The monophonic part is read on its own at each block, so the voice values keep only
    // the polyphonic part and the product counts each once.
    for (int i = 0; i < numMacroChains; ++i)
        slots[(size_t) (2 + i)].setIncludeMonophonicValues (false);
}

MacroModulationSource::~MacroModulationSource() = default;

juce::Colour MacroModulationSource::getMacroChainColour()
{
    return juce::Colour (0xff90ffb1).withBrightness (0.4f).brighter (0.9f);
}

Processor* MacroModulationSource::getChildProcessor (int index)
{
    if (index >= numInternalChains)
        return getMacroChain (index - numInternalChains);

    return ModulatorSynth::getChildProcessor (index);
}

const Processor* MacroModulationSource::getChildProcessor (int index) const
{
    if (index >= numInternalChains)
        return getMacroChain (index - numInternalChains);

    return ModulatorSynth::getChildProcessor (index);
}

ModulatorChain* MacroModulationSource::getMacroChain (int index) const noexcept
{
    // The gain and pitch slots come first.
    auto& slots = const_cast<MacroModulationSource*> (this)->getChainSlots();
    const auto slot = 2 + index;

    if (! juce::isPositiveAndBelow (index, numMacroChains) || slot >= (int) slots.size())
        return nullptr;

    return slots[(size_t) slot].getChain();
}

void MacroModulationSource::applyGainModulation (int startSample, int numSamples)
{
    ModulatorSynth::applyGainModulation (startSample, numSamples);
    sendMacroValues (startSample, numSamples);
}

void MacroModulationSource::sendMacroValues (int startSample, int numSamples)
{
    auto* mc = getMainController();
    auto* mainChain = dynamic_cast<ModulatorSynthChain*> (mc->getMainSynthChain());
    auto& slots = getChainSlots();

    // The macros move with the modulation in every block: what they drive is not automation
    // that the host should record.
    const auto notifiedHost = mc->shouldNotifyHost();
    mc->setShouldNotifyHost (false);

    for (int i = 0; i < numMacroChains; ++i)
    {
        auto& slot = slots[(size_t) (2 + i)];

        if (! slot.getChain()->isActive())
            continue;

        const auto* mono = slot.getChain()->hasMonophonicTimeModulation() ? slot.getMonophonicModulationValues (startSample / 8)
                                                                            : nullptr;
        const auto m = mono != nullptr ? *mono : 1.0f;

        // An envelope's value belongs to its voices: with none sounding it is silent, not the
        // chain's initial value nor what the last voice left behind. The voices' values are at
        // audio rate by now, and their first sample still ramps from the value before; the
        // last one is where the source has got to.
        auto v = 0.0f;

        if (! slot.getChain()->hasActivePolyEnvelopes() || slot.soundingVoices.any())
        {
            const auto* values = slot.getModulationValues (startSample + numSamples - 1);
            v = values != nullptr ? *values : slot.getConstantValue();
        }

        const auto value = v * m;

        if (value != lastValues[(size_t) i] && mainChain != nullptr)
            mainChain->setMacroControl (i, value * 127.0f, juce::sendNotificationAsync);

        lastValues[(size_t) i] = value;
        slot.setScaleFactor (value);
    }

    mc->setShouldNotifyHost (notifiedHost);
}

void MacroModulationSource::killAllVoices()
{
    for (int i = 0; i < getNumVoices(); ++i)
    {
        auto* v = static_cast<ModulatorSynthVoice*> (getVoice (i));

        if (! v->isInactive())
            v->resetVoice();
    }
}

} // namespace orvo
