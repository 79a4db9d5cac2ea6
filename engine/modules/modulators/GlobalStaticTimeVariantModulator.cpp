#include "engine/modules/modulators/GlobalStaticTimeVariantModulator.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"

namespace orvo
{

GlobalStaticTimeVariantModulator::GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode),
      GlobalModulator (static_cast<Modulator&> (*this), SourceKind::TimeVariant)
{
}

GlobalStaticTimeVariantModulator::~GlobalStaticTimeVariantModulator() = default;

void GlobalStaticTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceStartModulator::prepareToPlay (sampleRate, samplesPerBlock);
    connectPendingSource();
}

float GlobalStaticTimeVariantModulator::computeStartValue (const OrvoEvent& e)
{
    if (auto* c = getConnectedContainer())
        if (auto* values = c->getModulationValuesForModulator (getSourceForAudio(), e.getTimeStamp() / 8))
            return values[0];

    return 1.0f;
}

juce::ValueTree GlobalStaticTimeVariantModulator::exportState() const
{
    auto v = VoiceStartModulator::exportState();
    exportConnection (v);
    return v;
}

void GlobalStaticTimeVariantModulator::restoreState (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreState (v);
    restoreConnection (v);
}

} // namespace orvo
