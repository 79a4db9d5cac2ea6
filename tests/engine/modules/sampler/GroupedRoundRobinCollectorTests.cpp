/*
 * Fills a sampler with twelve sounds, three for each of four groups, and checks that starting
 * notes from lists sorted by group plays the same sounds as starting them with the sorting off.
 * The fixture loads the map and switches round robin off, so a test picks its group with
 * setActiveGroup before it renders. getPlayingSounds then reads the sounds of the voices still
 * active after the render, which makes the choice of sounds comparable between two renders.
 */
#include "engine/modules/sampler/GroupedRoundRobinCollector.h"
#include "engine/main_controller/services/SampleManager.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace orvo
{
namespace
{

using testing::SamplerRig;

/** Three groups of sounds at different roots over a split keyboard, and a fourth group
    beyond the group amount.
*/
struct GroupedCollection  : public ::testing::Test
{
    GroupedCollection()
    {
        // The map's sounds read files of the project's sample folder.
        folder = rig.instrument.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples)
                   .getChildFile ("GroupedCollection" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        folder.createDirectory();
        const auto file = testing::writeSampleFile (folder, { "wav", 2, 16 }, SamplerRig::makeSine (16384, 100.0), "sine");

        // Loaded as a map, so that the map tells the collector about changed sounds.
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Grouped", nullptr);

        for (int g = 1; g <= 4; ++g)
        {
            // Each row is root, lowest and highest key, lowest and highest velocity. The group is
            // added to the root, so group 1 gets roots 59, 63 and 67, and the same key sounds at
            // another pitch in each group.
            for (const auto& r : { std::array<int, 5> { 58, 0, 63, 0, 127 }, { 62, 64, 127, 0, 90 }, { 66, 50, 80, 60, 127 } })
            {
                auto sample = ModulatorSamplerSound::createSampleTree (r[0] + g, r[1], r[2], r[3], r[4], g);
                sample.setProperty (SampleIds::FileName, file.getFullPathName(), nullptr);
                map.addChild (sample, -1, nullptr);
            }
        }

        rig.sampler->loadSampleMapFromValueTree (map);
        // The wait covers a load that finishes later than the call; the sounds are only collected
        // below once all 4 x 3 of them are there.
        EXPECT_TRUE (SamplerRig::waitFor ([this] { return rig.sampler->getNumSounds() == 12; }));

        for (int i = 0; i < rig.sampler->getNumSounds(); ++i)
            sounds.add (rig.sampler->getSamplerSound (i));

        rig.sampler->setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);
        rig.sampler->enableRoundRobin (false);
        // Offline the voices stream synchronously, so the samples compared below don't depend on
        // how fast the disk answers.
        rig.setNonRealtime (true);
    }

    static juce::MidiBuffer makeChord()
    {
        juce::MidiBuffer midi;
        // Pairs of key and velocity, chosen around the edges of the ranges: key 70 at 80 lies in
        // the second and third range and starts two sounds, 75 at 95 is too loud for the second
        // and starts one, and 100 at 30 reaches the second alone.
        const int notes[][2] = { { 40, 100 }, { 55, 70 }, { 60, 127 }, { 70, 80 }, { 75, 95 }, { 100, 30 } };

        for (int i = 0; i < (int) std::size (notes); ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[i][0], (juce::uint8) notes[i][1]), 100 + 300 * i);

        return midi;
    }

    /** The sounds of the active voices. */
    std::set<ModulatorSamplerSound*> getPlayingSounds()
    {
        std::set<ModulatorSamplerSound*> playing;
        auto& active = rig.sampler->getActiveVoices();

        for (int i = 0; i < active.size(); ++i)
            playing.insert (static_cast<ModulatorSamplerSound*> (active[i]->getCurrentlyPlayingSound().get()));

        return playing;
    }

    ~GroupedCollection() override
    {
        // The sounds go before the files they read, and while the rig, a member, still exists.
        rig.sampler->clearSampleMap (dispatch::DispatchType::ignore);
        folder.deleteRecursively();
    }

    SamplerRig rig { 32 };
    juce::File folder;
    juce::Array<ModulatorSamplerSound*> sounds;
};

} // namespace

//==============================================================================
TEST_F (GroupedCollection, RendersWhatTheSamplerItselfRendersInEveryGroup)
{
    for (int g = 1; g <= 3; ++g)
    {
        rig.sampler->setSortByRRGroup (false);
        rig.sampler->setActiveGroup (g);
        const auto expected = rig.render (makeChord(), 4096, 256);
        const auto expectedSounds = getPlayingSounds();

        rig.sampler->setSortByRRGroup (true);
        rig.sampler->setActiveGroup (g);
        const auto sorted = rig.render (makeChord(), 4096, 256);

        EXPECT_EQ (getPlayingSounds(), expectedSounds) << "group " << g;
        EXPECT_GT (expected.getMagnitude (0, 0, 4096), 0.01f) << "group " << g;

        // The comparison is exact, without a tolerance, and the assertion ends the test at the
        // first sample that differs.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (sorted.getSample (c, i), expected.getSample (c, i)) << "group " << g << ", sample " << i;
    }
}

TEST_F (GroupedCollection, ACurrentGroupWithoutAListStartsNothing)
{
    rig.sampler->setSortByRRGroup (true);
    // The map numbers its groups from 1, so no sound belongs to group 0.
    rig.sampler->setActiveGroup (0);
    rig.render (makeChord(), 4096, 256);

    EXPECT_TRUE (getPlayingSounds().empty());
}

TEST_F (GroupedCollection, ASoundMovedToAnotherGroupIsCollectedThereOnceTheListsAreSortedAgain)
{
    rig.sampler->setSortByRRGroup (true);
    rig.sampler->setActiveGroup (2);

    auto* moved = sounds[0];        // group 1, keys 0..63
    moved->setSampleProperty (SampleIds::RRGroup, 2, false);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);

    // Still in the list of its old group, where its group no longer matches.
    rig.render (note, 512, 256);
    // sounds[3] is the first sound of group 2 and has the same key range as the moved one, so key
    // 40 would start both if the lists were up to date.
    EXPECT_EQ (getPlayingSounds(), (std::set<ModulatorSamplerSound*> { sounds[3] }));

    // The message loop has not run since the property changed; running it lets the lists be sorted
    // again.
    testing::runMessageLoopFor (100);
    rig.render (note, 512, 256);
    EXPECT_EQ (getPlayingSounds(), (std::set<ModulatorSamplerSound*> { moved, sounds[3] }));
}

} // namespace orvo
