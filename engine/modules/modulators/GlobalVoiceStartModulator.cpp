#include "engine/modules/modulators/GlobalVoiceStartModulator.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"

namespace orvo
{

GlobalVoiceStartModulator::GlobalVoiceStartModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode),
      GlobalModulator (static_cast<Modulator&> (*this), SourceKind::VoiceStart)
{
}

GlobalVoiceStartModulator::~GlobalVoiceStartModulator() = default;

void GlobalVoiceStartModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceStartModulator::prepareToPlay (sampleRate, samplesPerBlock);
    connectPendingSource();
}

float GlobalVoiceStartModulator::computeStartValue (const OrvoEvent& e)
{
    if (auto* c = getConnectedContainer())
        return c->getConstantVoiceValue (getSourceForAudio(), e.getNoteNumber());

    return 1.0f;
}

juce::ValueTree GlobalVoiceStartModulator::exportState() const
{
    auto v = VoiceStartModulator::exportState();
    exportConnection (v);
    return v;
}

void GlobalVoiceStartModulator::restoreState (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreState (v);
    restoreConnection (v);
}

} // namespace orvo
