/*
 * Joins the voice-start base with the container connection for its subclasses. Preparing, saving
 * and restoring run the base's part first and the connection's part second, and both parts share
 * one state tree.
 */
#include "engine/modules/modulators/GlobalVoiceStartReader.h"

namespace orvo
{

// The base list puts VoiceStartModulator first, so GlobalModulator receives an already constructed
// Modulator.
GlobalVoiceStartReader::GlobalVoiceStartReader (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode, SourceKind kind)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode),
      GlobalModulator (static_cast<Modulator&> (*this), kind)
{
}

GlobalVoiceStartReader::~GlobalVoiceStartReader() = default;

void GlobalVoiceStartReader::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceStartModulator::prepareToPlay (sampleRate, samplesPerBlock);
    connectPendingSource();
}

juce::ValueTree GlobalVoiceStartReader::exportState() const
{
    auto v = VoiceStartModulator::exportState();
    exportConnection (v);
    return v;
}

void GlobalVoiceStartReader::restoreState (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreState (v);
    restoreConnection (v);
}

} // namespace orvo
