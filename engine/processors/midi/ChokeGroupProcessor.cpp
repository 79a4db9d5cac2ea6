#include "engine/processors/midi/ChokeGroupProcessor.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <limits>
#include <utility>

namespace orvo
{

namespace
{
    const juce::Identifier parameterIds[] = { "ChokeGroup", "LoKey", "HiKey", "KillVoice" };
    constexpr float defaultValues[] = { 0.0f, 0.0f, 127.0f, 1.0f };

    constexpr int sustainController = 64;

    /** The value truncated and limited to lo..hi; a non-number keeps the current value (a float
        past what an int holds cannot be cast).
    */
    int truncateInto (float value, int lo, int hi, int current) noexcept
    {
        return std::isnan (value) ? current : (int) juce::jlimit ((float) lo, (float) hi, value);
    }
}

//==============================================================================
void ChokeGroupProcessor::EventStack::push (const OrvoEvent& e, std::uint32_t blockIndex, int startTime) noexcept
{
    events[(size_t) size] = e;
    blocks[(size_t) size] = blockIndex;
    starts[(size_t) size] = startTime;
    size = juce::jmin (size + 1, maxNumEvents);
}

void ChokeGroupProcessor::EventStack::removeAt (int index) noexcept
{
    const auto last = size - 1;
    events[(size_t) index] = events[(size_t) last];
    blocks[(size_t) index] = blocks[(size_t) last];
    starts[(size_t) index] = starts[(size_t) last];
    events[(size_t) last].clear();
    size = last;
}

//==============================================================================
ChokeGroupProcessor::ChokeGroupProcessor (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id)
{
    for (const auto& p : parameterIds)
        parameterNames.add (p);

    // The audio thread walks the list every block, whether this processor is in the tree or
    // not: it changes under the audio lock, so no walk sees it half-way.
    LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock);
    mc->getEventIdHandler().addChokeListener (this);
}

ChokeGroupProcessor::~ChokeGroupProcessor()
{
    // A processor taken out of the tree is no longer live, but still listed.
    // A destructor cannot give the wait up.
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, true,
                                    LockHelpers::ScopedTypeLock::IfCalledObjectGoes::wait);
    getMainController()->getEventIdHandler().removeChokeListener (this);
}

float ChokeGroupProcessor::getAttribute (int index) const
{
    switch (index)
    {
        case ChokeGroup:    return (float) getChokeGroup();
        case LoKey:         return (float) loKey.load();
        case HiKey:         return (float) hiKey.load();
        case KillVoice:     return killVoice.load() ? 1.0f : 0.0f;
        default:            return 0.0f;
    }
}

float ChokeGroupProcessor::getDefaultValue (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numSpecialParameters) ? defaultValues[index] : 0.0f;
}

void ChokeGroupProcessor::applyAttribute (int index, float newValue)
{
    switch (index)
    {
        case ChokeGroup:
            setChokeGroup (truncateInto (newValue, 0, maxChokeGroup, getChokeGroup()));
            break;

        case LoKey:
            loKey = truncateInto (newValue, 0, 127, loKey.load());
            hiKey = juce::jmax (hiKey.load(), loKey.load());
            break;

        case HiKey:
            hiKey = truncateInto (newValue, 0, 127, hiKey.load());
            loKey = juce::jmin (loKey.load(), hiKey.load());
            break;

        case KillVoice:
            killVoice = newValue > 0.5f;
            break;

        default:
            break;
    }
}

//==============================================================================
void ChokeGroupProcessor::processEvent (OrvoEvent& e)
{
    if (e.isAllNotesOff())
    {
        activeNotes.clear();
        pendingNoteOffs.clear();
        deferredChokeTimestamp = -1;
        return;
    }

    if (e.isController() && e.getControllerNumber() == sustainController && e.getControllerValue() <= 64)
        pendingNoteOffs.clear();

    if (e.isNoteOn())
    {
        // The key range is half open, so that stored neighbouring ranges (36..48, 48..60)
        // share no key.
        const auto playedNote = e.getNoteNumber() + e.getTransposeAmount();

        if (playedNote < loKey.load() || playedNote >= hiKey.load())
            e.ignoreEvent (true);
    }

    if (e.isIgnored())
        return;

    const auto block = getCurrentBlockIndex();

    if (getChokeGroup() != 0)
    {
        if (e.isNoteOn())
        {
            activeNotes.push (e, block, e.getTimeStamp());
        }
        else if (e.isNoteOff())
        {
            // A released note is choked or spared by when it started; one whose start is not
            // known counts as older than the block.
            auto startBlock = block - 1;
            auto startTime = 0;

            for (int i = 0; i < activeNotes.size; ++i)
            {
                if (activeNotes.events[(size_t) i].getEventId() == e.getEventId())
                {
                    startBlock = activeNotes.blocks[(size_t) i];
                    startTime = activeNotes.starts[(size_t) i];
                    activeNotes.removeAt (i);
                    break;
                }
            }

            pendingNoteOffs.push (e, startBlock, startTime);
        }
    }

    if (e.isNoteOn())
    {
        // The members render one after the other: one that rendered before this synth may
        // hold a later note of this block, which chokes this note once the block is rendered.
        const auto laterNote = getMainController()->getEventIdHandler().sendChokeMessage (this, e);

        if (laterNote >= 0 && getChokeGroup() != 0)
        {
            if (deferredChokeTimestamp < 0 || deferredChokeBlock != block)
                deferredChokeTimestamp = laterNote;
            else
                deferredChokeTimestamp = juce::jmax (deferredChokeTimestamp, laterNote);

            deferredChokeBlock = block;
        }
    }
}

void ChokeGroupProcessor::chokeBlockStarted()
{
    if (deferredChokeTimestamp < 0)
        return;

    const auto timestamp = std::exchange (deferredChokeTimestamp, -1);

    // Only notes of that block are left to end: older ones were choked when the later note
    // was announced. Before the synths render, so the notes end with the block's start.
    for (auto* stack : { &activeNotes, &pendingNoteOffs })
    {
        for (int i = stack->size; --i >= 0;)
        {
            if (stack->blocks[(size_t) i] == deferredChokeBlock && stack->starts[(size_t) i] < timestamp)
            {
                const auto e = stack->events[(size_t) i];
                stack->removeAt (i);

                endNote (e);
            }
        }
    }
}

std::uint32_t ChokeGroupProcessor::getCurrentBlockIndex() noexcept
{
    return getMainController()->getEventIdHandler().getBlockIndex();
}

int ChokeGroupProcessor::chokeMessageSentAt (int timestamp, std::uint32_t blockIndex)
{
    int firstLaterNote = -1;

    // A later note that is already released counts as well.
    for (const auto* stack : { &activeNotes, &pendingNoteOffs })
    {
        for (int i = 0; i < stack->size; ++i)
        {
            const auto start = stack->starts[(size_t) i];

            if (stack->blocks[(size_t) i] == blockIndex && start > timestamp && (firstLaterNote < 0 || start < firstLaterNote))
                firstLaterNote = start;
        }
    }

    endNotesBefore (timestamp, blockIndex);
    return firstLaterNote;
}

void ChokeGroupProcessor::endNotesBefore (int timestamp, std::uint32_t blockIndex)
{
    auto isChoked = [timestamp, blockIndex] (const EventStack& s, int i)
    {
        return s.blocks[(size_t) i] != blockIndex || s.starts[(size_t) i] <= timestamp;
    };

    // The lists keep only the survivors before any note ends, so that a kill by note number
    // spares the later notes of the same key.
    chokedNotes.clear();

    for (auto* stack : { &activeNotes, &pendingNoteOffs })
    {
        int kept = 0;

        for (int i = 0; i < stack->size; ++i)
        {
            if (isChoked (*stack, i))
            {
                chokedNotes.events[(size_t) chokedNotes.size++] = stack->events[(size_t) i];
            }
            else
            {
                stack->events[(size_t) kept] = stack->events[(size_t) i];
                stack->blocks[(size_t) kept] = stack->blocks[(size_t) i];
                stack->starts[(size_t) kept] = stack->starts[(size_t) i];
                ++kept;
            }
        }

        stack->size = kept;
    }

    // In list order, as the notes were played.
    for (int i = 0; i < chokedNotes.size; ++i)
        endNote (chokedNotes.events[(size_t) i]);

    chokedNotes.clear();
}

void ChokeGroupProcessor::chokeMessageSent()
{
    endNotesBefore (std::numeric_limits<int>::max(), getCurrentBlockIndex());
}

bool ChokeGroupProcessor::isHeldNote (std::uint16_t eventId) const noexcept
{
    for (int i = 0; i < activeNotes.size; ++i)
        if (activeNotes.events[(size_t) i].getEventId() == eventId)
            return true;

    return false;
}

void ChokeGroupProcessor::endNote (const OrvoEvent& e)
{
    auto* synth = getOwnerSynth();

    if (synth == nullptr)
        return;

    // A held note ends through a note-off of its own id; a released one through its note-off.
    OrvoEvent noteOff = e;

    if (e.isNoteOn())
    {
        noteOff = OrvoEvent (OrvoEvent::Type::NoteOff, e.getNoteNumber(), 0, e.getChannel());
        noteOff.setEventId (e.getEventId());
    }

    auto& active = synth->getActiveVoices();

    if (killVoice.load())
    {
        // Every voice of the key on every channel (a drum kit usually plays on channel 10),
        // except those of a held note that came after the choking one.
        for (int i = 0; i < active.size(); ++i)
            if (active[i]->getCurrentlyPlayingNote() == noteOff.getNoteNumber() && ! isHeldNote (active[i]->getCurrentOrvoEvent().getEventId()))
                active[i]->killVoice();

        return;
    }

    // A choked note ends even while a pedal holds it, or the note-off would only mark it released.

    for (int i = 0; i < active.size(); ++i)
    {
        if (active[i]->getCurrentOrvoEvent().getEventId() == noteOff.getEventId())
        {
            active[i]->setSustainPedalDown (false);
            active[i]->setSostenutoPedalDown (false);
        }
    }

    synth->noteOffForEvent (noteOff);
}

//==============================================================================
juce::ValueTree ChokeGroupProcessor::exportState() const
{
    auto v = MidiProcessor::exportState();

    for (int i = 0; i < numSpecialParameters; ++i)
        v.setProperty (parameterIds[i], getAttribute (i), nullptr);

    return v;
}

void ChokeGroupProcessor::restoreState (const juce::ValueTree& v)
{
    MidiProcessor::restoreState (v);

    // A key missing from a stored state reads as 0.
    for (int i = 0; i < numSpecialParameters; ++i)
        setAttribute (i, (float) v.getProperty (parameterIds[i], 0.0f), dispatch::DispatchType::ignore);
}

} // namespace orvo
