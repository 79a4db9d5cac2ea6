/*
 * Works out which sounds a note-on would start, without rendering audio. The fixture fills a
 * sampler with sounds that share one small file and differ in key range, velocity range and group.
 * noteOn() builds an event with a fresh id, and gather() sends it through the sampler and turns
 * the resulting sound pointers into indexes, which the tests compare. Tests first set the group
 * state (round robin, fixed group, per-event group, mask, crossfade or the sorted collector) and
 * then play notes, because a note-on can itself move the current group. The last tests read group
 * gains, crossfade gains and the mask directly.
 */
#include "engine/modules/sampler/ModulatorSampler.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace orvo
{
namespace
{

/** A sampler with sounds made by the test (no sample map), asked directly which sounds a
    note-on starts.
*/
struct ModulatorSamplerSelection  : public ::testing::Test
{
    // The folder has to exist before the sample file is written into it. Every sound added later
    // refers to this one file, so sounds differ in their ranges and group but not in their audio.
    ModulatorSamplerSelection()
    {
        testing::registerTestFormats (soundPool.getFormatManager());
        folder.createDirectory();
        file = testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, 4096));
    }

    // The sounds refer to the sample file, so they are let go before its folder is deleted; some
    // platforms refuse to delete a file that is still open.
    ~ModulatorSamplerSelection() override
    {
        sampler.clearSounds();
        folder.deleteRecursively();
    }

    /** Adds a sound; answers its index. */
    int addSound (int loKey, int hiKey, int loVel, int hiVel, int group)
    {
        // Each sound gets a streaming sound of its own with a preload of 1024. A preload of 0
        // would keep the sound from being picked unless the sampler loads lazily.
        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        mic->checkFileReference();
        mic->setPreloadSize (1024);

        ModulatorSamplerSound::MicSounds mics;
        mics.add (mic);

        // The root note is fixed at 60 because these tests look at selection and not at pitch.
        // Ranges include both ends.
        auto tree = ModulatorSamplerSound::createSampleTree (60, loKey, hiKey, loVel, hiVel, group);
        auto* s = new ModulatorSamplerSound (tree, nullptr, mics);
        s->setGroupValue (group, false);
        sampler.addSamplerSound (s);
        // The new sound is the last one, so its index is the count minus one. The index holds
        // until a sound before it is deleted, which moves the later ones down.
        return sampler.getNumSounds() - 1;
    }

    /** Runs the note-on hook and the gathering, as the render loop does; answers the indexes
        of the sounds the note-on starts.
    */
    std::set<int> noteOn (int note, int velocity, int transpose = 0)
    {
        // The transpose is kept apart from the note number, so a test can check that selection
        // uses the sum of both.
        OrvoEvent e (OrvoEvent::Type::NoteOn, note, velocity, 1);
        e.setTransposeAmount (transpose);
        // Ids start at 1 and rise before use, so a test can name the id of the next note-on as
        // lastEventId + 1.
        e.setEventId ((std::uint16_t) ++lastEventId);
        return gather (e);
    }

    // Takes a finished event, for tests that need to choose the event id themselves.
    std::set<int> gather (const OrvoEvent& e)
    {
        // The hook has to run first: whatever it does to the group state must be in place when the
        // sounds are gathered, or the note would play the group of the note before.
        sampler.handleEventBeforeVoices (e);
        sampler.gatherMatchingSounds (e);

        std::set<int> picked;
        auto& list = sampler.getSoundsToStart();

        // Compares by pointer and collects into a set, so the order of the list and repeated
        // entries are lost. A listed sound that the sampler no longer holds matches no index and
        // vanishes here, so a test that cares must also check the list size.
        for (int i = 0; i < list.size(); ++i)
            for (int j = 0; j < sampler.getNumSounds(); ++j)
                if (sampler.getSound (j).get() == list[i])
                    picked.insert (j);

        return picked;
    }

    // createTempFile() just picks a free path; the constructor turns it into a folder.
    juce::File folder { juce::File::createTempFile ("samplerselection") };
    juce::File file;
    StreamingSamplerSoundPool soundPool;
    testing::TestMainController mc;
    // Declared after the pool and the controller, so it is destroyed before both. It has 8 voices,
    // but gathering is not bound by that number: one test gathers 12 sounds.
    ModulatorSampler sampler { &mc, "Sampler", 8 };
    int lastEventId = 0;
};

} // namespace

//==============================================================================
TEST_F (ModulatorSamplerSelection, KeyAndVelocityRangesPickTheSounds)
{
    // The two low sounds split the velocities between 63 and 64, and the middle sound overlaps the
    // border between keys 59 and 60. All four are in group 1, so the ranges alone decide.
    const auto lowSoft = addSound (0, 59, 0, 63, 1);
    const auto lowLoud = addSound (0, 59, 64, 127, 1);
    const auto high = addSound (60, 127, 0, 127, 1);
    const auto middle = addSound (55, 64, 1, 127, 1);

    sampler.enableRoundRobin (false);

    // Note 59 at velocity 63 is the last key and the last velocity of the soft sound, and lies
    // inside the middle one (55 to 64). Transposed notes: 54 + 1 = 55 enters the middle sound at
    // its lowest key, and 66 - 2 = 64 at its highest.
    const struct { int note, velocity, transpose; std::set<int> expected; } cases[] =
    {
        { 0,   1,   0, { lowSoft } },
        { 59,  63,  0, { lowSoft, middle } },
        { 59,  64,  0, { lowLoud, middle } },
        { 60,  127, 0, { high, middle } },
        { 64,  100, 0, { high, middle } },
        { 65,  100, 0, { high } },
        { 127, 127, 0, { high } },
        { 54,  100, 1, { lowLoud, middle } },      // the transpose moves the key into the middle sound
        { 66,  100, -2, { high, middle } },
        { 0,   0,   0, { lowSoft } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (noteOn (c.note, c.velocity, c.transpose), c.expected) << "note " << c.note << " velocity " << c.velocity;
}

TEST_F (ModulatorSamplerSelection, RoundRobinAdvancesBeforeEveryNoteOnAndWraps)
{
    for (int g = 1; g <= 3; ++g)
        addSound (0, 127, 0, 127, g);

    // The amount sets where the round robin wraps: after group 3 it returns to group 1.
    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);

    // The current group starts at 1 and moves on before the sounds are gathered, so the first note
    // plays group 2. Group 1 is first heard on the third note.
    const int expectedGroups[] = { 2, 3, 1, 2, 3 };

    for (auto g : expectedGroups)
    {
        // Sounds were added in group order from group 1, so group g is at index g - 1.
        EXPECT_EQ (noteOn (60, 100), std::set<int> { g - 1 });
        EXPECT_EQ (sampler.getActiveRRGroup(), g);
    }
}

TEST_F (ModulatorSamplerSelection, ActiveGroupBeyondTheGroupAmountIsRefused)
{
    for (int g = 1; g <= 3; ++g)
        addSound (0, 127, 0, 127, g);

    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);
    sampler.enableRoundRobin (false);

    EXPECT_TRUE (sampler.setActiveGroup (2));
    // The refusal must leave the current group as it was: group 2 is still reported and its sound,
    // index 1, still plays.
    EXPECT_FALSE (sampler.setActiveGroup (4));
    EXPECT_EQ (sampler.getActiveRRGroup(), 2);
    EXPECT_EQ (noteOn (60, 100), std::set<int> { 1 });
}

TEST_F (ModulatorSamplerSelection, APerEventGroupPlaysForItsNoteOnOnlyAndTheLastOneStaysAfterTheBlock)
{
    for (int g = 1; g <= 3; ++g)
        addSound (0, 127, 0, 127, g);

    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);
    sampler.enableRoundRobin (false);
    // Group 1 is what an event without a group of its own falls back to.
    sampler.setActiveGroup (1);

    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    e.setEventId (77);
    // Passing an event id ties the group to that event. Event 77 then reads group 3 while event 78
    // still reads group 1.
    ASSERT_TRUE (sampler.setActiveGroup (3, 77));
    EXPECT_EQ (sampler.getActiveRRGroupForEventId (77), 3);
    EXPECT_EQ (sampler.getActiveRRGroupForEventId (78), 1);

    OrvoEvent other (OrvoEvent::Type::NoteOn, 62, 100, 1);
    other.setEventId (78);
    // The other event is gathered first, to show that the group stored for event 77 neither leaks
    // into event 78 nor is lost by it: 78 plays index 0, then 77 plays index 2.
    EXPECT_EQ (gather (other), std::set<int> { 0 });
    EXPECT_EQ (gather (e), std::set<int> { 2 });
}

TEST_F (ModulatorSamplerSelection, GroupMaskPlaysEveryEnabledGroupAndCountsTheCalls)
{
    for (int g = 1; g <= 4; ++g)
        addSound (0, 127, 0, 127, g);

    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 4.0f, dispatch::DispatchType::ignore);
    // The limit is meant for one group and is multiplied by the number of active groups, so two
    // groups give 10 * 2 = 20.
    sampler.setAttribute (ModulatorSampler::VoiceLimit, 10.0f, dispatch::DispatchType::ignore);

    // The index is the group number, counted from 1, so groups 1 and 3 play the sounds at indexes
    // 0 and 2.
    EXPECT_TRUE (sampler.setMultiGroupIndex (1, true));
    EXPECT_TRUE (sampler.setMultiGroupIndex (3, true));
    EXPECT_EQ (noteOn (60, 100), (std::set<int> { 0, 2 }));
    EXPECT_EQ (sampler.getNumActiveGroups(), 2);
    EXPECT_EQ (sampler.getVoiceLimit(), 20);

    // The same group twice counts twice.
    sampler.setMultiGroupIndex (3, true);
    EXPECT_EQ (sampler.getNumActiveGroups(), 3);

    // Disabling every group of the mask returns to round robin.
    sampler.setMultiGroupIndex (1, false);
    // One call is enough to clear group 3 although it was set twice, since its bit is either on or
    // off. The empty mask is what brings round robin back.
    sampler.setMultiGroupIndex (3, false);
    EXPECT_TRUE (sampler.getCurrentGroupState().roundRobin);

    // The index -1 enables all groups at once. The count then reads 0 and the voice limit is 10,
    // not 40, although four sounds start.
    sampler.setMultiGroupIndex (-1, true);
    EXPECT_EQ (noteOn (60, 100), (std::set<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (sampler.getCurrentGroupState().numActiveGroups, 0);
    EXPECT_EQ (sampler.getVoiceLimit(), 10);
}

TEST_F (ModulatorSamplerSelection, GroupIndexValuesSetTheMaskAndCountTheSetValues)
{
    for (int g = 1; g <= 4; ++g)
        addSound (0, 127, 0, 127, g);

    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 4.0f, dispatch::DispatchType::ignore);
    sampler.setAttribute (ModulatorSampler::VoiceLimit, 10.0f, dispatch::DispatchType::ignore);

    // Values beyond group 63 set no bit but count as set values.
    const struct { const char* name; std::vector<int> setIndexes; std::set<int> played; bool roundRobin; int count; } cases[] =
    {
        { "groups 1 and 3",     { 1, 3 },      { 0, 2 },       false, 2 },
        { "group 2 and 100",    { 2, 100 },    { 1 },          false, 2 },
        { "group 4, value 0",   { 4 },         { 3 },          false, 1 },
        { "nothing set",        {},            {},             true,  0 },
    };

    // The cases share one sampler, so each also checks that nothing of the case before survives in
    // the mask.
    for (const auto& c : cases)
    {
        // Group 3 is set first: an unset value clears it.
        sampler.setMultiGroupIndex (3, true);

        ModulatorSampler::GroupIndexValues values;
        // -1 marks a value as unset, so a case starts from an array with no group chosen.
        values.fill (-1);

        // Index 4 gets the value 0 and the others get 1. Both count as set, so a group is chosen
        // by a value other than -1 and not by a non-zero one.
        for (auto i : c.setIndexes)
            values[(size_t) i] = (std::int8_t) (i == 4 ? 0 : 1);

        sampler.setMultiGroupIndices (values);

        const auto& state = sampler.getCurrentGroupState();

        for (int g = 0; g < ModulatorSampler::maxGroups; ++g)
            EXPECT_EQ (state.isBitSet (g), std::find (c.setIndexes.begin(), c.setIndexes.end(), g) != c.setIndexes.end()) << c.name << ", group " << g;

        EXPECT_EQ (state.roundRobin, c.roundRobin) << c.name;
        EXPECT_EQ ((int) state.numActiveGroups, c.count) << c.name;
        // With nothing set, the factor is 1 and not 0, which leaves the limit at 10. Groups 2 and
        // 100 give 20 although just group 2 has a bit and a sound.
        EXPECT_EQ (sampler.getVoiceLimit(), 10 * juce::jmax (1, c.count)) << c.name;

        // With nothing set, the round robin position picks the sound instead of the mask, so there
        // is no fixed set to compare.
        if (! c.roundRobin)
        {
            EXPECT_EQ (noteOn (60, 100), c.played) << c.name;
        }
    }
}

TEST_F (ModulatorSamplerSelection, GroupIndexValuesForAnEventStartFromTheDefaultState)
{
    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 4.0f, dispatch::DispatchType::ignore);
    // No sounds are needed, as just the group state is read. Group 3 is chosen so that it differs
    // from the default group 1.
    ASSERT_TRUE (sampler.setActiveGroup (3));

    ModulatorSampler::GroupIndexValues values;
    values.fill (-1);
    values[2] = 1;

    // Without an event the current group stays; with one, the state starts from the default.
    sampler.setMultiGroupIndices (values);
    EXPECT_EQ (sampler.getActiveRRGroup(), 3);

    sampler.setMultiGroupIndices (values, 42);
    EXPECT_EQ (sampler.getActiveRRGroup(), 1);
    // Bit numbers are group numbers: index 2 gives 1 << 2 = 4.
    EXPECT_EQ (sampler.getCurrentGroupState().mask, (std::uint64_t) 1 << 2);
    EXPECT_EQ (sampler.getActiveRRGroupForEventId (42), 1);
}

TEST_F (ModulatorSamplerSelection, CrossfadeGroupsLetEveryGroupPlay)
{
    for (int g = 1; g <= 3; ++g)
        addSound (0, 127, 0, 127, g);

    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);
    // Three groups would normally play in turn. With crossfading on they all start, since the
    // blend is made by their gains and not by the choice of sounds.
    sampler.setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);

    EXPECT_EQ (noteOn (60, 100), (std::set<int> { 0, 1, 2 }));
}

TEST_F (ModulatorSamplerSelection, SoundsWithoutPreloadDataPlayOnlyWhileLoadingLazily)
{
    addSound (0, 127, 0, 127, 1);
    const auto unloaded = addSound (0, 127, 0, 127, 1);
    // Dropping the preload leaves this as the one difference between the two sounds, which share
    // their ranges and group.
    sampler.getSamplerSound (unloaded)->getMicPosition (0)->setPreloadSize (0);

    sampler.enableRoundRobin (false);
    EXPECT_EQ (noteOn (60, 100), std::set<int> { 0 });

    sampler.setLazyLoad (true, false);
    EXPECT_EQ (noteOn (60, 100), (std::set<int> { 0, unloaded }));
}

TEST_F (ModulatorSamplerSelection, TheRoundRobinMapHoldsTheHighestGroupOfEveryKeyAndVelocity)
{
    addSound (60, 61, 0, 63, 2);
    addSound (60, 60, 0, 127, 5);
    // The map is built from the sounds present at this call, so it comes after both are added.
    sampler.refreshRRMap();

    // Key 60 at velocity 10 lies in both sounds and holds the higher group, 5. Key 61 is covered
    // by the first sound alone, up to velocity 63.
    EXPECT_EQ (sampler.getRRGroupsForMessage (60, 10), 5);
    EXPECT_EQ (sampler.getRRGroupsForMessage (61, 63), 2);
    EXPECT_EQ (sampler.getRRGroupsForMessage (61, 64), 0);
    EXPECT_EQ (sampler.getRRGroupsForMessage (62, 10), 0);
    // -1 means the key or velocity is outside 0 to 127, which sets it apart from 0, a valid
    // position without a sound.
    EXPECT_EQ (sampler.getRRGroupsForMessage (128, 0), -1);
    EXPECT_EQ (sampler.getRRGroupsForMessage (0, 128), -1);

    // The amount follows the highest group number and not the number of different groups, so
    // groups 2 and 5 give 5.
    sampler.updateGroupAmountFromSounds();
    EXPECT_EQ (sampler.getRRGroupAmount(), 5);
}

//==============================================================================
TEST_F (ModulatorSamplerSelection, ACrossfadeGroupReadsItsTableAtTheGroupFadeValue)
{
    sampler.setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);

    // The empty "Group Fade" chain is constant at 1, so group 2 reads table 1 at its end.
    const auto atOne = sampler.getCrossfadeTable (1)->getReadPointer()[sampler.getCrossfadeTable (1)->getTableSize() - 1];

    // The last argument is the table index, one less than the group number. The answer is null
    // here and the gain is read from the sampler instead.
    EXPECT_EQ (sampler.computeGroupFadeValues (0, 0, 64, 1), nullptr);
    EXPECT_FLOAT_EQ (sampler.getCrossfadeGain(), atOne);
}

TEST_F (ModulatorSamplerSelection, GroupsBeyondTheCrossfadeTablesPlayInRoundRobinOnceCrossfadeGroupsAreOff)
{
    // More groups than there are crossfade tables, whose indexes end at 7, so the extra groups
    // would show up if the tables limited the selection.
    constexpr int numGroups = 12;

    for (int g = 1; g <= numGroups; ++g)
        addSound (60, 60, 0, 127, g);

    sampler.setAttribute (ModulatorSampler::RRGroupAmount, (float) numGroups, dispatch::DispatchType::ignore);
    sampler.setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (noteOn (60, 100).size(), (size_t) numGroups);
    sampler.setAttribute (ModulatorSampler::CrossfadeGroups, 0.0f, dispatch::DispatchType::ignore);

    std::set<int> played;

    for (int i = 0; i < numGroups; ++i)
    {
        const auto picked = noteOn (60, 100);
        // Stops the test before the dereference below, since an empty set has no first element.
        // Twelve single picks that give twelve different indexes prove that each group played
        // exactly once.
        ASSERT_EQ (picked.size(), (size_t) 1) << "note " << i;
        played.insert (*picked.begin());
    }

    EXPECT_EQ (played.size(), (size_t) numGroups);
}

TEST_F (ModulatorSamplerSelection, GroupsWithoutACrossfadeTableStaySilent)
{
    sampler.setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);

    // 8 is the first index after the last table and -1 lies before the first one.
    for (int groupIndex : { 8, 9, 20, -1 })
    {
        // A voice of group 1 leaves its (non-zero) gain behind first.
        sampler.computeGroupFadeValues (0, 0, 64, 0);
        ASSERT_GT (sampler.getCrossfadeGain(), 0.0f);

        // Without a table the gain has to be written as 0, or the group would sound with the gain
        // left by the voice before it.
        EXPECT_EQ (sampler.computeGroupFadeValues (1, 0, 64, groupIndex), nullptr);
        EXPECT_EQ (sampler.getCrossfadeGain(), 0.0f) << "table index " << groupIndex;
        EXPECT_EQ (sampler.getCurrentGroupGain(), 0.0f) << "table index " << groupIndex;
    }
}

TEST_F (ModulatorSamplerSelection, RoundRobinGroupGainsFollowTheCurrentGroup)
{
    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 2.0f, dispatch::DispatchType::ignore);
    // Until a group volume is set, the gains are off and the group reads 1.
    EXPECT_EQ (sampler.getCurrentGroupGain(), 1.0f);

    sampler.setRRGroupVolume (2, 0.25f);
    sampler.setRRGroupVolume (5, 0.5f);          // beyond the gains: dropped
    // A volume that is not a number is stored as 0, so it cannot spread into the audio; group 1
    // reads it back below.
    sampler.setRRGroupVolume (1, std::numeric_limits<float>::quiet_NaN());

    sampler.enableRoundRobin (false);
    sampler.setActiveGroup (2);
    EXPECT_EQ (sampler.getCurrentGroupGain(), 0.25f);

    sampler.setActiveGroup (1);
    EXPECT_EQ (sampler.getCurrentGroupGain(), 0.0f);

    // Setting the group amount switches the gains off again.
    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);
    // Group 1 had a gain of 0, so reading 1 shows that the gains are off and not merely kept.
    EXPECT_EQ (sampler.getCurrentGroupGain(), 1.0f);
}

TEST (ModulatorSamplerGroupState, BitsOutsideTheMaskAreIgnoredAndClearingTheLastOneClearsTheMask)
{
    ModulatorSampler::GroupState s;

    // The mask has 64 bits, and shifting by 70 or by a negative number is undefined in C++, so
    // such indexes must be turned away before the shift.
    s.setBit (70, true);
    s.setBit (-1, true);
    EXPECT_TRUE (s.isMaskClear());

    s.setBit (3, true);
    s.setBit (63, true);
    EXPECT_TRUE (s.isBitSet (3));
    EXPECT_TRUE (s.isBitSet (63));
    EXPECT_FALSE (s.isBitSet (64));

    s.setBit (3, false);
    EXPECT_FALSE (s.isMaskClear());
    s.setBit (63, false);
    EXPECT_TRUE (s.isMaskClear());
}

TEST_F (ModulatorSamplerSelection, SortingByGroupPicksTheSameSoundsInTheSameOrder)
{
    // Group g owns the indexes from 3 * (g - 1) on: a low sound, a high sound and one across their
    // border that ends at velocity 100.
    for (int g = 1; g <= 3; ++g)
    {
        addSound (0, 63, 0, 127, g);
        addSound (64, 127, 0, 127, g);
        addSound (50, 70, 0, 100, g);
    }

    addSound (0, 127, 0, 127, 7);       // beyond the group amount: never picked
    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);

    const int notes[][2] = { { 60, 100 }, { 60, 110 }, { 20, 30 }, { 100, 127 }, { 64, 64 }, { 69, 1 }, { 70, 101 } };

    // The collector does not advance the groups: each note-on names its group, as a script does.
    sampler.enableRoundRobin (false);
    std::vector<std::set<int>> unsorted;

    // The groups run 1, 2, 3 and repeat. The first note (60, 100) in group 1 picks indexes 0 and
    // 2; the second (60, 110) in group 2 picks just index 3, because 110 is above the velocity of
    // the middle sound.
    for (size_t i = 0; i < std::size (notes); ++i)
    {
        sampler.setActiveGroup (1 + (int) i % 3);
        unsorted.push_back (noteOn (notes[i][0], notes[i][1]));
    }

    sampler.setSortByRRGroup (true);
    ASSERT_TRUE (sampler.isSortedByRRGroup());

    // Names the same group for each note as the first pass, or the two results could not be
    // compared.
    for (size_t i = 0; i < std::size (notes); ++i)
    {
        sampler.setActiveGroup (1 + (int) i % 3);
        EXPECT_EQ (noteOn (notes[i][0], notes[i][1]), unsorted[i]) << "note-on " << i;
    }

    sampler.setSortByRRGroup (false);
    EXPECT_EQ (sampler.getSoundCollector(), nullptr);
}

TEST_F (ModulatorSamplerSelection, TheSortedCollectorSkipsDeletedSoundsUntilItSortsAgain)
{
    addSound (0, 127, 0, 127, 1);
    addSound (0, 127, 0, 127, 1);
    sampler.enableRoundRobin (false);
    sampler.setSortByRRGroup (true);

    EXPECT_EQ (noteOn (60, 100), (std::set<int> { 0, 1 }));

    sampler.deleteSound (0);
    // The remaining sound has moved down to index 0, so this is the one that was at index 1
    // before.
    EXPECT_EQ (noteOn (60, 100), std::set<int> { 0 });
    // A deleted sound still in the list would match no index and be missing from the set above, so
    // the size is checked as well.
    EXPECT_EQ (sampler.getSoundsToStart().size(), 1);
}

TEST_F (ModulatorSamplerSelection, WithACollectorANoteOnNeitherAdvancesTheGroupNorReadsPerEventGroups)
{
    for (int g = 1; g <= 3; ++g)
        addSound (0, 127, 0, 127, g);

    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);
    sampler.setSortByRRGroup (true);

    for (int i = 0; i < 3; ++i)
    {
        // Round robin is still on here. Without the collector these notes would play groups 2, 3
        // and 1.
        EXPECT_EQ (noteOn (60, 100), std::set<int> { 0 }) << "note-on " << i;
        EXPECT_EQ (sampler.getActiveRRGroup(), 1);
    }

    sampler.enableRoundRobin (false);
    // lastEventId + 1 is the id the next noteOn() gives its event, so the stored group does belong
    // to the note played below, and group 1 plays all the same.
    ASSERT_TRUE (sampler.setActiveGroup (3, lastEventId + 1));
    EXPECT_EQ (noteOn (60, 100), std::set<int> { 0 });
    EXPECT_EQ (sampler.getActiveRRGroup(), 1);
}

TEST_F (ModulatorSamplerSelection, GroupGainsReachTheHighestGroupACurrentGroupCanHold)
{
    // The amount is above 255 so that it does not stand in the way of the groups tested below.
    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 300.0f, dispatch::DispatchType::ignore);
    sampler.enableRoundRobin (false);

    // 128 is the first number that a signed 8-bit value cannot hold, and 255 the last one that
    // fits an unsigned one.
    for (auto group : { 1, 128, 255 })
    {
        sampler.setRRGroupVolume (group, 0.5f);
        ASSERT_TRUE (sampler.setActiveGroup (group));
        EXPECT_EQ (sampler.getCurrentGroupGain(), 0.5f) << "group " << group;
    }
}

} // namespace orvo
