/*
 * Plays back envelope values that a connected container has computed, rather than computing any. A
 * note-on is kept by handleEvent(), copied into the voice's state by startVoice(), and used by
 * calculateBlock() to look up the matching values. The note-on therefore has to arrive before its
 * voice starts. When the lookup fails, the playing flag drops and isPlaying() reports the voice as
 * finished.
 */
#include "engine/modules/modulators/GlobalEnvelopeModulator.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"

namespace orvo
{

class GlobalEnvelopeModulator::State  : public EnvelopeModulator::ModulatorState
{
public:
    using ModulatorState::ModulatorState;

    // A copy of its own for each state, because the next note-on overwrites pendingNoteOn.
    OrvoEvent event;
    bool playing = false;
};

GlobalEnvelopeModulator::GlobalEnvelopeModulator (MainController* mc, const juce::String& id, int modulationMode, int voiceAmount)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode),
      GlobalModulator (static_cast<Modulator&> (*this), SourceKind::Envelope)
{
    // In a constructor the virtual call resolves to this class's createState(), so the entries are
    // State objects, as the casts in getState() require.
    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));
}

GlobalEnvelopeModulator::~GlobalEnvelopeModulator() = default;

EnvelopeModulator::ModulatorState* GlobalEnvelopeModulator::createState (int voiceIndex) const
{
    return new State (voiceIndex);
}

GlobalEnvelopeModulator::State* GlobalEnvelopeModulator::getState (int voiceIndex) const noexcept
{
    // In monophonic mode the voice index is ignored and all voices share one state.
    if (isMonophonic())
        return static_cast<State*> (monophonicState.get());

    return static_cast<State*> (states[voiceIndex]);
}

void GlobalEnvelopeModulator::handleEvent (const OrvoEvent& e)
{
    EnvelopeModulator::handleEvent (e);

    if (e.isNoteOn())
        pendingNoteOn = e;
}

bool GlobalEnvelopeModulator::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->playing;
}

void GlobalEnvelopeModulator::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getState (voiceIndex))
        s->playing = false;
}

float GlobalEnvelopeModulator::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        s->event = pendingNoteOn;
        s->playing = true;
    }

    return EnvelopeModulator::startVoice (voiceIndex);
}

void GlobalEnvelopeModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    auto* s = getState (getCurrentVoice());
    auto* c = getConnectedContainer();

    if (s != nullptr && s->playing && c != nullptr)
    {
        const auto index = c->getEnvelopeIndex (getSourceForAudio());

        if (auto* values = c->getEnvelopeValuesForModulator (index, startSample, s->event))
        {
            // The values are copied from their first element, so the container has to return a
            // pointer that already accounts for startSample.
            juce::FloatVectorOperations::copy (out, values, numSamples);
            return;
        }
    }

    // Reached when the voice is not playing, no container is connected or the event has no values
    // left. The output still has to be zeroed, or the block would keep whatever the buffer held
    // before.
    if (s != nullptr)
        s->playing = false;

    juce::FloatVectorOperations::clear (out, numSamples);
}

void GlobalEnvelopeModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);
    connectPendingSource();
}

juce::ValueTree GlobalEnvelopeModulator::exportState() const
{
    auto v = EnvelopeModulator::exportState();
    exportConnection (v);
    return v;
}

void GlobalEnvelopeModulator::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);
    restoreConnection (v);
}

} // namespace orvo
