/*
 * Decides which groups of a sampler's sounds answer a note and at what gain, and what happens to
 * playing voices on note-off, pedal release and repeated notes. The shared currentGroupState
 * drives the choice: calls without an event id write it directly, while calls with one leave an
 * entry in eventGroupTable that handleEventBeforeVoices or consumeEventGroupTable later copies
 * into it. soundAppliesToEvent filters sounds by that state, and computeGroupFadeValues and
 * getCurrentGroupGain derive the gain from it. A group map, the gain slots and a release start
 * flag are derived from the sounds or settings and need refreshing when those change.
 */
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/GroupedRoundRobinCollector.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include "engine/main_controller/MainController.h"
#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <algorithm>
#include <cmath>

namespace orvo
{

//==============================================================================
bool ModulatorSampler::setActiveGroup (int groupIndex, int eventId)
{
    // An index above the group amount is refused before anything is written, so the state and the
    // table keep their old content.
    if (groupIndex > rrGroupAmount.load())
        return false;

    if (eventId == -1)
    {
        // The clamp comes before the narrowing to eight bits: 300 becomes 255 here, where a plain
        // cast would wrap it to 44. The mask and the round robin flag stay as they were.
        currentGroupState.currentGroup = (std::uint8_t) juce::jlimit (0, 255, groupIndex);
        return true;
    }

    // The entry starts from a default state and not from the current one, so a mask set earlier
    // does not carry over to this event. currentGroupState itself is untouched until the entry is
    // picked up.
    GroupState state;
    state.currentGroup = (std::uint8_t) juce::jlimit (0, 255, groupIndex);
    addEventGroupEntry (eventId, state);
    return true;
}

bool ModulatorSampler::setMultiGroupIndex (int groupIndex, bool enabled, int eventId)
{
    // This may replace currentGroupState with the event's own state, so it has to run before
    // anything below edits that state. The matching finishEventGroupChange copies the result back
    // into the slot.
    const auto slot = startEventGroupChange (eventId);

    auto& s = currentGroupState;

    if (groupIndex == -1)
    {
        // An index of -1 addresses the whole mask at once. The count is set to 0 even when all
        // bits are on, so getNumActiveGroups reports 1 and computeGroupFadeValues does not wrap
        // its table index.
        s.mask = enabled ? ~(std::uint64_t) 0 : 0;
        s.roundRobin = ! enabled;
        s.numActiveGroups = 0;
        finishEventGroupChange (slot);
        refreshVoiceLimit();
        return true;
    }

    if (juce::isPositiveAndBelow (groupIndex, maxGroups))
    {
        // Setting any bit switches from round robin to the mask, and clearing the last one
        // switches back. Without that way back an empty mask would leave soundAppliesToEvent with
        // no group to accept.
        s.setBit (groupIndex, enabled);

        if (enabled)
            s.roundRobin = false;
        else if (s.isMaskClear())
            s.roundRobin = true;
    }

    // The count follows the calls, not the bits.
    const auto count = (int) s.numActiveGroups + (enabled ? 1 : -1);
    // The lower limit matters when a group is disabled at a count of 0: 0 - 1 gives -1, which
    // would wrap to 255 in eight bits and distort the table choice in computeGroupFadeValues.
    s.numActiveGroups = (std::uint8_t) juce::jlimit (0, 255, count);

    finishEventGroupChange (slot);
    refreshVoiceLimit();
    // The result only reports whether the index lies within the group amount; the state has
    // already been stored at this point.
    return groupIndex <= rrGroupAmount.load();
}

void ModulatorSampler::setMultiGroupIndices (const GroupIndexValues& values, int eventId)
{
    const auto slot = startEventGroupChange (eventId);

    auto& s = currentGroupState;

    // Each position is written, set or not, so the list replaces the old mask instead of adding to
    // it. The position selects the group; the value only matters as -1 or not -1. With only
    // position 2 used, round robin may switch on at 0 and 1, goes off at 2 and stays off, since
    // the mask is no longer clear.
    for (int g = 0; g < maxGroups; ++g)
    {
        const auto isSet = values[(size_t) g] != -1;
        s.setBit (g, isSet);

        if (isSet)
            s.roundRobin = false;
        else if (s.isMaskClear())
            s.roundRobin = true;
    }

    s.numActiveGroups = (std::uint8_t) std::count_if (values.begin(), values.end(), [] (std::int8_t v) { return v != -1; });
    finishEventGroupChange (slot);
    refreshVoiceLimit();
}

// Loads the state to edit into currentGroupState and returns the table slot it belongs to, or -1
// when the current state is edited directly. Successive calls for one event build on each other,
// as only the last entry is compared: calls for events 7, 7 and 8 use slots 0, 0 and 1. A call for
// another event starts from a default state.
int ModulatorSampler::startEventGroupChange (int eventId) noexcept
{
    if (eventId == -1)
        return -1;

    const auto lastSlot = numEventGroupEntries - 1;

    if (lastSlot >= 0 && eventGroupTable[(size_t) lastSlot].eventId == (std::uint16_t) eventId)
    {
        currentGroupState = eventGroupTable[(size_t) lastSlot].state;
        return lastSlot;
    }

    currentGroupState = GroupState();
    return addEventGroupEntry (eventId, currentGroupState);
}

// Without this copy the table would keep the state from before the edit. A slot of -1 means the
// edit was made on currentGroupState alone, so there is nothing to store.
void ModulatorSampler::finishEventGroupChange (int slot) noexcept
{
    if (slot >= 0)
        eventGroupTable[(size_t) slot].state = currentGroupState;
}

int ModulatorSampler::addEventGroupEntry (int eventId, const GroupState& state) noexcept
{
    // The count stops one short of the capacity; a write at the limit lands in the slot
    // after the last counted one and is never read.
    const auto slot = numEventGroupEntries;
    eventGroupTable[(size_t) slot] = { (std::uint16_t) eventId, state };
    numEventGroupEntries = juce::jmin (numEventGroupEntries + 1, maxEventGroupEntries - 1);
    return slot;
}

// The most recent entry wins and the rest are dropped by resetting the count; the old entries stay
// in memory but are no longer read. An empty table leaves the current state as it is.
ORVO_AUDIO_HOT_PATH void ModulatorSampler::consumeEventGroupTable() noexcept
{
    if (numEventGroupEntries == 0)
        return;

    currentGroupState = eventGroupTable[(size_t) (numEventGroupEntries - 1)].state;
    numEventGroupEntries = 0;
}

// Reads a waiting entry without consuming it. An event with no entry gets the current group, which
// is what it would play with.
int ModulatorSampler::getActiveRRGroupForEventId (int eventId) const noexcept
{
    for (int i = 0; i < numEventGroupEntries; ++i)
        if (eventGroupTable[(size_t) i].eventId == eventId)
            return eventGroupTable[(size_t) i].state.currentGroup;

    return currentGroupState.currentGroup;
}

int ModulatorSampler::getNumActiveGroups() const noexcept
{
    // With crossfading on, soundAppliesToEvent lets every group through in round robin mode, so
    // the full amount counts here, whatever the mask holds.
    if (crossfadeGroups.load())
        return rrGroupAmount.load();

    return juce::jmax (1, (int) currentGroupState.numActiveGroups);
}

void ModulatorSampler::setRRGroupVolume (int groupIndex, float newGain)
{
    // -1 stands for the current group. Groups count from 1 and slots from 0, so group 3 uses slot
    // 2; an index outside the available slots stores no gain, though the gains still become
    // active.
    if (groupIndex == -1)
        groupIndex = currentGroupState.currentGroup;

    groupGainsInUse.store (true);

    if (groupIndex >= 1 && groupIndex <= numGroupGains.load())
        groupGains[(size_t) groupIndex - 1].store (FloatSanitizers::sanitizeFloatNumber (newGain));
}

void ModulatorSampler::setRRGroupAmount (int newGroupAmount)
{
    // At least one group remains: round robin wraps back to group 1, so an amount of 0 or less is
    // raised to 1.
    rrGroupAmount.store (juce::jmax (1, newGroupAmount));

    {
        // Editors and restores set it while the voices render.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
        allNotesOff (1, true);
    }

    // New groups start at 1.0, which every slot holds until a gain is set.
    const auto wanted = juce::jmin (rrGroupAmount.load(), maxGroupGains);

    // The number of usable slots only grows. After going from 8 groups to 4, the slots for groups
    // 5 to 8 remain valid.
    if (wanted > numGroupGains.load())
        numGroupGains.store (wanted);

    // From here getCurrentGroupGain returns 1.0 until setRRGroupVolume is called again. The values
    // in the slots are not cleared.
    groupGainsInUse.store (false);
    refreshVoiceLimit();
}

void ModulatorSampler::updateGroupAmountFromSounds()
{
    int largest = 1;

    SoundIterator it (this);

    while (auto* s = it.getNextSound())
        largest = juce::jmax (largest, (int) s->getGroupValue());

    // Going through the attribute instead of calling setRRGroupAmount directly lets the change be
    // dispatched like one made from outside. With no sounds the amount is 1.
    setAttribute (RRGroupAmount, (float) largest, dispatch::DispatchType::sync);
}

//==============================================================================
bool ModulatorSampler::setAllowReleaseStart (int eventId, bool shouldBeAllowed)
{
    // An event id of -1 changes the stored setting and applies it to all sampler voices. With a
    // real id only the first active voice playing that event is changed and the stored setting
    // stays, so the next applyReleaseStartSettingToVoices overrides it. False means no active
    // sampler voice plays the event.
    if (eventId == -1)
    {
        releaseStartAllowedForAll.store (shouldBeAllowed);
        applyReleaseStartSettingToVoices();
        return true;
    }

    auto& active = getActiveVoices();

    for (int i = 0; i < active.size(); ++i)
    {
        if (active[i]->getCurrentOrvoEvent().getEventId() == (std::uint16_t) eventId)
        {
            if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (active[i]))
            {
                sv->setReleaseStartMode (shouldBeAllowed ? 0 : 2);
                return true;
            }
        }
    }

    return false;
}

void ModulatorSampler::applyReleaseStartSettingToVoices()
{
    // A script's call beside the loading thread's rebuild of the voices: the setting is read
    // under the lock of the walk, so the later of the call's walk and the rebuild's walk gives
    // every voice the setting stored last.
    forEachVoiceBesideRebuilds ([this] (juce::SynthesiserVoice* v)
    {
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            sv->setReleaseStartMode (releaseStartAllowedForAll.load() ? 0 : 1);
    });
}

// Moves the chosen voices to their release point. A voice held by either pedal is passed over,
// because its note still sounds; handleSustainPedal calls this again once the sustain pedal is up.
// Only the first mic position decides whether a sound has a release start.
template <typename Predicate>
void ModulatorSampler::jumpToReleaseStart (Predicate&& shouldJump)
{
    auto& active = getActiveVoices();

    for (int i = 0; i < active.size(); ++i)
    {
        auto* sv = dynamic_cast<ModulatorSamplerVoice*> (active[i]);

        if (sv == nullptr || ! shouldJump (*sv) || sv->isSustainPedalDown() || sv->isSostenutoPedalDown())
            continue;

        if (auto* sound = sv->getCurrentSamplerSound())
            if (auto* mic = sound->getMicPosition (0); mic != nullptr && mic->getReleaseStart() > 0)
                sv->skipToReleasePoint();
    }
}

// Caches whether any sound has a release start, so note-offs and pedal changes can skip the walk
// over the voices. It must run again after sounds or their release starts change, and one match is
// enough to end the search.
void ModulatorSampler::updateReleaseStartAvailability()
{
    bool available = false;

    SoundIterator it (this);

    while (auto* s = it.getNextSound())
    {
        if (auto* mic = s->getMicPosition (0); mic != nullptr && mic->getReleaseStart() > 0)
        {
            available = true;
            break;
        }
    }

    releaseStartAvailable.store (available);
}

//==============================================================================
void ModulatorSampler::refreshRRMap()
{
    // Clearing first lets groups disappear from the map; the loop below can only raise a value. A
    // cell left at 0 has no usable sound.
    for (auto& row : rrMap)
        row.fill (0);

    SoundIterator it (this);

    while (auto* s = it.getNextSound())
    {
        if (s->isDeletePending() || ! s->areAllFilesFound())
            continue;

        bool anyMicMissing = false;

        for (int i = 0; i < s->getNumMicPositions(); ++i)
            if (auto* mic = s->getMicPosition (i); mic == nullptr || mic->isMissing())
                anyMicMissing = true;

        // One missing mic position excludes the whole sound, even if its other positions are
        // present.
        if (anyMicMissing)
            continue;

        const auto soundGroup = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 255, s->getGroupValue());
        // Runs on the loading thread as well, while the message thread may edit the trees.
        const auto keys = s->getPlayedKeyRange();
        const auto velocities = s->getPlayedVelocityRange();

        // Each cell keeps the highest group that covers it: sounds of groups 2 and 5 on the same
        // key and velocity leave 5, in whichever order they come. The range ends are exclusive, so
        // a key range of 60 to 72 marks 60 to 71, and the limits keep the indices within 0 to 127.
        for (int n = juce::jmax (0, keys.getStart()); n < juce::jmin (128, keys.getEnd()); ++n)
            for (int v = juce::jmax (0, velocities.getStart()); v < juce::jmin (128, velocities.getEnd()); ++v)
                rrMap[(size_t) n][(size_t) v] = (std::uint8_t) juce::jmax ((int) rrMap[(size_t) n][(size_t) v], soundGroup);
    }
}

int ModulatorSampler::getRRGroupsForMessage (int noteNumber, int velocity) const noexcept
{
    // -1 marks input outside the map, distinct from 0, which means a valid key and velocity
    // without a usable sound.
    if (! juce::isPositiveAndBelow (noteNumber, 128) || ! juce::isPositiveAndBelow (velocity, 128))
        return -1;

    return rrMap[(size_t) noteNumber][(size_t) velocity];
}

bool ModulatorSampler::isNoteNumberMapped (int noteNumber) const
{
    SoundIterator it (this);

    while (auto* s = it.getNextSound())
        if (s->appliesToNote (noteNumber))
            return true;

    return false;
}

//==============================================================================
void ModulatorSampler::setSortByRRGroup (bool shouldSort)
{
    if (shouldSort == isSortedByRRGroup())
        return;

    auto newCollector = shouldSort ? std::make_unique<GroupedRoundRobinCollector> (*this) : nullptr;

    // The collector is filled before the audio lock is taken, so the lock only has to cover the
    // swap.
    if (newCollector != nullptr)
        newCollector->rebuild();

    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
    setSoundCollector (std::move (newCollector));
}

bool ModulatorSampler::isSortedByRRGroup() const noexcept
{
    // The type of the installed collector is the setting itself. Since there is one collector at a
    // time, enabling the group manager also ends sorting by group.
    return dynamic_cast<GroupedRoundRobinCollector*> (getSoundCollector()) != nullptr;
}

void ModulatorSampler::enableGroupManager (bool shouldBeEnabled)
{
    // Disabling without a manager installed returns here, which leaves a round robin collector in
    // place instead of removing it.
    if (shouldBeEnabled == (getGroupManager() != nullptr))
        return;

    std::unique_ptr<ComplexGroupManager> newManager;

    if (shouldBeEnabled)
    {
        newManager = std::make_unique<ComplexGroupManager>();
        newManager->initialise (this);
    }

    std::unique_ptr<SoundCollectorBase> previous;

    {
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
        previous = setSoundCollector (std::move (newManager));
    }

    // Deleted after the audio lock: the old manager leaves the sample map's listeners, whose
    // lock the map holds while it tells them of a new map, and their refresh takes the audio
    // lock, so taking the two the other way round could hold both threads for good.
    previous.reset();
}

ComplexGroupManager* ModulatorSampler::getGroupManager() const noexcept
{
    return dynamic_cast<ComplexGroupManager*> (getSoundCollector());
}

//==============================================================================
std::optional<ModulationDisplayValue> ModulatorSampler::getCrossfadeModulationValues() const
{
    if (! isUsingCrossfadeGroups())
        return std::nullopt;

    return getCrossFadeChain()->getModulationDisplayValue (1.0, { 0.0, 1.0 });
}

Table* ModulatorSampler::getCrossfadeTable (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numCrossfadeTables) ? getTableUnchecked (index) : nullptr;
}

float ModulatorSampler::lookupCrossfadeTable (int tableIndex, float position) const noexcept
{
    auto* table = getCrossfadeTable (tableIndex);

    if (table == nullptr)
        return 0.0f;

    const Table::ReadScope read (*table);
    const auto* values = read.get();
    const auto size = table->getTableSize();

    if (values == nullptr || size < 2)
        return 0.0f;

    // A NaN passes the clamp and would index far outside the table: it reads the start.
    const auto x = (std::isnan (position) ? 0.0f : juce::jlimit (0.0f, 1.0f, position)) * (float) (size - 1);
    // The cap keeps i + 1 inside the table at the upper end. With 5 values, position 0.6 gives x =
    // 2.4 and blends 40% of the way from value 2 to value 3; position 1.0 gives x = 4, i = 3 and
    // alpha = 1, which is exactly value 4.
    const auto i = juce::jmin ((int) x, size - 2);
    const auto alpha = x - (float) i;
    return values[i] + alpha * (values[i + 1] - values[i]);
}

// Turns the crossfade modulation into gain for one group. A moving modulation yields a pointer to
// per-sample gains; a steady one yields null and leaves a single gain in currentCrossfadeGain.
// That field is shared by all voices, so getCurrentGroupGain must be read before the next voice is
// computed.
const float* ModulatorSampler::computeGroupFadeValues (int voiceIndex, int startSample, int numSamples, int groupIndex)
{
    auto tableIndex = groupIndex;

    // Masked groups share the tables by wrapping: with 4 active groups, index 6 uses table 2. The
    // test for a count above 0 also guards the modulo against division by zero.
    if (! currentGroupState.roundRobin && currentGroupState.numActiveGroups > 0)
        tableIndex %= (int) currentGroupState.numActiveGroups;

    // A group beyond the tables has no crossfade: it stays silent instead of taking over the
    // gain that another voice left behind.
    if (! juce::isPositiveAndBelow (tableIndex, numCrossfadeTables))
    {
        currentCrossfadeGain = 0.0f;
        return nullptr;
    }

    auto& slot = getChainSlots()[3];

    if (auto* values = slot.getModulationValues (0); values != nullptr && numSamples > 0)
    {
        values += startSample;
        const auto first = values[0];
        const auto last = values[numSamples - 1];

        // Only the two ends of the block are compared, so a block that starts and ends on nearly
        // the same value counts as steady and costs one lookup.
        if (std::abs (first - last) >= 0.0001f)
        {
            // The modulation values are overwritten in place by gains, so a second pass over the
            // same samples would look up gains as if they were positions.
            for (int i = 0; i < numSamples; ++i)
                values[i] = lookupCrossfadeTable (tableIndex, values[i]);

            // The per-sample values now carry the whole gain, so the single gain is set to
            // neutral.
            currentCrossfadeGain = 1.0f;
            return values;
        }

        currentCrossfadeGain = lookupCrossfadeTable (tableIndex, first);
    }
    else
    {
        currentCrossfadeGain = lookupCrossfadeTable (tableIndex, slot.getConstantValue());
    }

    slot.setConstantVoiceValue (voiceIndex, currentCrossfadeGain);
    return nullptr;
}

ORVO_AUDIO_HOT_PATH float ModulatorSampler::getCurrentGroupGain() const noexcept
{
    // Crossfading takes precedence over the per-group gains, and a bypassed chain plays every
    // group at full level.
    if (crossfadeGroups.load())
        return getCrossFadeChain()->isBypassed() ? 1.0f : currentCrossfadeGain;

    if (! groupGainsInUse.load())
        return 1.0f;

    const auto index = (int) currentGroupState.currentGroup - 1;
    // Once gains are in use, a group without a slot is silent. Group 0 gives index -1 and falls
    // into this case.
    return juce::isPositiveAndBelow (index, numGroupGains.load()) ? groupGains[(size_t) index].load() : 0.0f;
}

//==============================================================================
void ModulatorSampler::handleEventBeforeVoices (const OrvoEvent& e)
{
    if (e.isNoteOn() || e.isNoteOff())
    {
        // A collector picks the sounds itself: the current group then changes only when a
        // script sets it.
        if (e.isNoteOn() && getSoundCollector() == nullptr)
        {
            auto& s = currentGroupState;

            if (roundRobinAdvance)
            {
                const auto next = (int) s.currentGroup + 1;
                // Groups run from 1 to the amount: with 3 groups, 3 is followed by 1. The step is
                // computed as an int, so 255 + 1 is compared as 256 before it is narrowed.
                s.currentGroup = (std::uint8_t) (next > rrGroupAmount.load() ? 1 : next);
            }
            else
            {
                // With automatic advance off, a state prepared for this event takes over. Without
                // an entry the note plays with the state already set.
                for (int i = 0; i < numEventGroupEntries; ++i)
                {
                    if (eventGroupTable[(size_t) i].eventId == e.getEventId())
                    {
                        s = eventGroupTable[(size_t) i].state;
                        break;
                    }
                }
            }

            lastDisplayedGroup.store (s.currentGroup);
        }

        // Display and listeners are served before the one shot check, so the key display follows
        // note-offs that the voices never see.
        updateHeldKeyDisplay (e);
        notifyOtherChange (soundsChanged, dispatch::DispatchType::async);
    }

    // With one shot on, a note-off must not release the envelopes either.
    if (e.isNoteOff() && oneShot.load())
        return;

    ModulatorSynth::handleEventBeforeVoices (e);
}

bool ModulatorSampler::soundAppliesToEvent (juce::SynthesiserSound* sound, int midiChannel, int noteNumber, float velocity)
{
    // Every sound of a sampler is a sampler sound: only addSamplerSound() adds them.
    auto* s = static_cast<ModulatorSamplerSound*> (sound);

    // Velocity arrives as 0 to 1 and is matched on the 0 to 127 scale: 0.8 gives 101.6 and is
    // compared as 102.
    if (! (s->appliesToChannel (midiChannel) && s->appliesToNote (noteNumber)
            && s->matchesVelocity (juce::roundToInt (velocity * 127.0f))))
        return false;

    const auto soundGroup = s->getGroupValue();
    const auto& state = currentGroupState;

    if (! state.roundRobin)
    {
        // The group is limited while still 64 bits wide, because a plain cast to int could turn a
        // huge value into the number of an active group.
        if (! state.isBitSet ((int) juce::jlimit ((juce::int64) -1, (juce::int64) maxGroups, soundGroup)))
            return false;
    }
    else if (! crossfadeGroups.load() && soundGroup != (juce::int64) state.currentGroup)
    {
        return false;
    }

    // With lazy loading a sound may be chosen before its samples are loaded; otherwise it needs an
    // active mic position that is ready to play.
    return lazyLoad.load() || s->hasLoadedActiveMic();
}

void ModulatorSampler::noteOffForEvent (const OrvoEvent& e)
{
    if (oneShot.load() || e.isIgnored())
        return;

    // The jump comes before the base class handles the note-off, so the voice is still found by
    // its event id and goes on from the release point.
    if (releaseStartAvailable.load())
    {
        const auto eventId = e.getEventId();
        jumpToReleaseStart ([eventId] (ModulatorSynthVoice& v) { return v.getCurrentOrvoEvent().getEventId() == eventId; });
    }

    ModulatorSynth::noteOffForEvent (e);
}

void ModulatorSampler::handleSustainPedal (int midiChannel, bool isDown)
{
    // The base class comes first because jumpToReleaseStart skips voices whose pedal flag is still
    // set. Voices whose key is still held are left alone, as their note has not ended.
    ModulatorSynth::handleSustainPedal (midiChannel, isDown);

    if (! isDown && releaseStartAvailable.load())
        jumpToReleaseStart ([midiChannel] (ModulatorSynthVoice& v) { return v.isPlayingChannel (midiChannel) && ! v.isKeyDown(); });
}

void ModulatorSampler::markVoiceForKilling (ModulatorSynthVoice* v)
{
    if (v == nullptr)
        return;

    switch (getRepeatMode())
    {
        case RepeatMode::KillNote:
            v->killVoice();
            break;

        case RepeatMode::NoteOff:
            stopVoice (v, 1.0f, true);
            break;

        case RepeatMode::DoNothing:
            break;

        case RepeatMode::KillSecondOldestNote:
        {
            auto& active = getActiveVoices();

            for (int i = 0; i < active.size(); ++i)
            {
                auto* other = active[i];

                // Here the given voice survives and every earlier voice on the same note is
                // killed: with start times 10, 20 and 30, the voice from 30 remains. Voices that
                // started at the same time are kept, so layers of one note do not kill each other.
                if (other != v && other->getCurrentlyPlayingNote() == v->getCurrentlyPlayingNote()
                     && other->getStartUptime() < v->getStartUptime())
                    other->killVoice();
            }

            break;
        }
    }
}

} // namespace orvo
