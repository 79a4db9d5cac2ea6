/*
 * Plays one sound for an editor, either as a real note of the sampler or as a shaped copy of its
 * file. audition() chooses by previewStart: -1 leads to auditionNote(), any other value through
 * auditionBuffer() to playSoundBuffer(), which reads the file, shapes it with
 * applySoundProperties() and hands it to the main controller. Both ways share currentSound, which
 * turns a second request for the same sound into a stop. currentEvent belongs to the note way and
 * holds what is needed to end the note.
 */
#include "engine/modules/sampler/SamplePreviewer.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/sampler/sampler/EnvelopeTable.h"

namespace orvo
{

SamplePreviewer::SamplePreviewer (ModulatorSampler* s)
    : ControlledObject (s->getMainController()),
      sampler (s)
{
}

SamplePreviewer::~SamplePreviewer() = default;

void SamplePreviewer::audition (ModulatorSamplerSound* sound, int micIndex)
{
    if (previewStart == -1)
        auditionNote (sound);
    else
        auditionBuffer (sound, micIndex);
}

bool SamplePreviewer::isPlaying() const
{
    if (previewStart == -1)
        return ! currentEvent.isEmpty();

    return getMainController()->getPreviewBufferPosition() > 0;
}

//==============================================================================
void SamplePreviewer::auditionNote (ModulatorSamplerSound* sound)
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    // A held note is ended before anything else, whatever sound comes next, so that previews do
    // not pile up. The note-off carries the event id of its note-on, which tells it apart from
    // other notes on the same key.
    if (! currentEvent.isEmpty())
    {
        OrvoEvent noteOff (OrvoEvent::Type::NoteOff, currentEvent.getNoteNumber(), 0, 1);
        noteOff.setEventId (currentEvent.getEventId());
        noteOff.setArtificial();
        currentEvent = {};

        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);
        s->handleEventBeforeVoices (noteOff);
        s->noteOffForEvent (noteOff);
    }

    if (sound == nullptr || sound == currentSound.get())
    {
        currentSound = nullptr;
        return;
    }

    currentSound = sound;

    const auto root = (int) sound->getSampleProperty (SampleIds::Root);
    const auto velocity = juce::jlimit (1, 127, (int) sound->getSampleProperty (SampleIds::HiVel) - 1);
    const auto group = (int) sound->getSampleProperty (SampleIds::RRGroup);

    // The preview plays the sound's own group, so the counter must not move on.
    const auto wasAdvancing = s->isRoundRobinAdvancing();
    s->enableRoundRobin (false);

    OrvoEvent noteOn (OrvoEvent::Type::NoteOn, root, velocity, 1);
    noteOn.setArtificial();
    getMainController()->getEventIdHandler().pushArtificialNoteOn (noteOn);
    // Copied after the push, so the note-off built later uses the id the event has from here on.
    currentEvent = noteOn;

    {
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock);
        s->handleEventBeforeVoices (noteOn);

        // Set after handleEventBeforeVoices() and before handleNoteOn(), so that the note starts
        // with this group. A group above the amount, such as 5 with 4 groups, leaves the active
        // one unchanged.
        if (group <= (int) s->getAttribute (ModulatorSampler::RRGroupAmount))
            s->setActiveGroup (group);

        s->handleNoteOn (noteOn);
    }

    s->enableRoundRobin (wasAdvancing);
}

//==============================================================================
void SamplePreviewer::auditionBuffer (ModulatorSamplerSound* sound, int micIndex)
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    if (sound == nullptr || sound == currentSound.get())
    {
        getMainController()->stopBufferToPlay();
        currentSound = nullptr;
        return;
    }

    currentSound = sound;

    const auto mic = juce::jlimit (0, juce::jmax (0, sound->getNumMicPositions() - 1), micIndex);
    const auto start = juce::jmax (0, previewStart);
    const ModulatorSamplerSound::Ptr soundToPlay (sound);

    // The function may run later on another thread, so it captures nothing of the previewer, only
    // values and a counted pointer that keeps the sound alive until then.
    s->killAllVoicesAndCall ([soundToPlay, mic, start] (Processor* p)
    {
        playSoundBuffer (*static_cast<ModulatorSampler*> (p), *soundToPlay, mic, start);
        return SafeFunctionCall::OK;
    });
}

void SamplePreviewer::playSoundBuffer (ModulatorSampler& sampler, const ModulatorSamplerSound& sound, int micIndex, int startOffset)
{
    std::unique_ptr<juce::AudioFormatReader> reader (ModulatorSamplerSoundPool::createMicReader (sound, micIndex));

    if (reader == nullptr)
        return;

    const auto start = juce::jmax (0, startOffset);
    const auto length = (int) reader->lengthInSamples - start;

    // A start at or behind the file's end leaves nothing to read, and the preview ends here.
    if (length <= 0)
        return;

    juce::AudioSampleBuffer buffer (2, length);
    reader->read (&buffer, 0, length, start, true, true);

    // Pitch is in cents and changes the playback rate, not the samples: 1200 turns 44100 into
    // 88200.
    const auto rate = reader->sampleRate * std::pow (2.0, (int) sound.getSampleProperty (SampleIds::Pitch) / 1200.0);
    const auto threeSeconds = juce::roundToInt (3.0 * sampler.getSampleRate());

    applySoundProperties (buffer, sound, start, threeSeconds);

    // The editors' play cursor: the preview's place within the sound's played range.
    const auto offset = start - (int) sound.getSampleProperty (SampleIds::SampleStart);
    auto* firstMic = sound.getMicPosition (0);
    const auto playedLength = firstMic != nullptr ? firstMic->getSampleLength() : 0;
    juce::WeakReference<ModulatorSampler> weakSampler (&sampler);

    // With a start of 5000, a SampleStart of 1000 and a played length of 8000, 2000 played samples
    // show (4000 + 2000) / 8000 = 0.75. The weak reference covers a sampler deleted before the
    // callback runs, the length check a division by zero.
    auto showPosition = [weakSampler, offset, playedLength] (int playedSamples)
    {
        if (auto* s = weakSampler.get(); s != nullptr && playedLength > 0)
            s->setPlaybackPosition ((double) (offset + playedSamples) / (double) playedLength);
    };

    sampler.getMainController()->setBufferToPlay (buffer, rate, showPosition);
}

void SamplePreviewer::applySoundProperties (juce::AudioSampleBuffer& buffer, const ModulatorSamplerSound& sound,
                                            int startOffset, int minimumLoopLength)
{
    using Envelope = ModulatorSamplerSound::EnvelopeTable;

    auto applyTable = [&] (Envelope::Kind kind)
    {
        if (auto* table = sound.getEnvelope (kind))
            table->applyToBuffer (buffer, startOffset, 0);
    };

    const auto length = buffer.getNumSamples();

    applyTable (Envelope::Pitch);

    if (buffer.getNumChannels() == 2)
    {
        buffer.applyGain (0, 0, length, sound.getBalanceGain (false));
        buffer.applyGain (1, 0, length, sound.getBalanceGain (true));
    }

    // A gain of -1 is taken as no value and replaced by 1; used directly it would invert the
    // signal.
    if (sound.isNormalized())
        buffer.applyGain (sound.getNormalizationGain() == -1.0f ? 1.0f : sound.getNormalizationGain());

    const auto volume = (int) sound.getSampleProperty (SampleIds::Volume);
    buffer.applyGain (volume > -100 ? juce::Decibels::decibelsToGain ((float) volume) : 0.0f);

    applyTable (Envelope::Gain);
    applyTable (Envelope::LowPass);

    const auto loopStart = (int) sound.getSampleProperty (SampleIds::LoopStart) - startOffset;
    const auto loopEnd = (int) sound.getSampleProperty (SampleIds::LoopEnd) - startOffset;

    // A loop that does not end after its start, or lies outside the read part, is not repeated.
    if ((int) sound.getSampleProperty (SampleIds::LoopEnabled) == 0 || length >= minimumLoopLength
         || loopStart < 0 || loopEnd <= loopStart || loopEnd > length)
        return;

    // The loop is written out last, so each repeat copies samples that already have their gains
    // and envelopes. With a loop from 500 to 2500 and 6000 samples to fill, the first 2500 are
    // copied once, then 2000 go to position 2500 and the remaining 1500 to 4500; samples behind
    // the loop's end are dropped.
    juce::AudioSampleBuffer looped (2, minimumLoopLength);
    const auto firstPart = juce::jmin (loopEnd, minimumLoopLength);

    for (int c = 0; c < 2; ++c)
        looped.copyFrom (c, 0, buffer, juce::jmin (c, buffer.getNumChannels() - 1), 0, firstPart);

    for (int pos = firstPart; pos < minimumLoopLength; pos += loopEnd - loopStart)
    {
        const auto n = juce::jmin (loopEnd - loopStart, minimumLoopLength - pos);

        for (int c = 0; c < 2; ++c)
            looped.copyFrom (c, pos, buffer, juce::jmin (c, buffer.getNumChannels() - 1), loopStart, n);
    }

    buffer = std::move (looped);
}

} // namespace orvo
