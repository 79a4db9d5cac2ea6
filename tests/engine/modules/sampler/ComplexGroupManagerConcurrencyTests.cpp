/*
 * Changes a ComplexGroupManager on one thread while another thread works with it, mostly while
 * notes render through a SamplerRig. The rendering tests add sounds whose bitmask packs one group
 * value per layer, append the layers in the same order, start a GroupNoteRenderer and wait for its
 * first blocks before making changes. They then require more than 20 further blocks, which shows
 * that the audio thread still advances, and stop the renderer before checking results. The last
 * test renders nothing: it drags key edges against a thread that edits the layers, then compares
 * the sounds found for every key.
 */
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ComplexGroupManagerLayer.h"
#include "tests/engine/modules/sampler/support/GroupManagerRig.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using namespace orvo::testing;

/** Renders blocks with a note starting in every fourth one on its own thread, as a host does. */
struct GroupNoteRenderer
{
    explicit GroupNoteRenderer (SamplerRig& r)  : rig (r)
    {
        // The instrument must be prepared before the thread starts, because run() processes a
        // block straight away. Starting the thread in the constructor body also means that the
        // atomics it reads are already initialised.
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    // A failed ASSERT_TRUE returns from the test early. Joining here covers that path too, as
    // destroying a std::thread that is still joinable terminates the process.
    ~GroupNoteRenderer()
    {
        stop();
    }

    // Runs twice in a normal test, once explicitly and once from the destructor. The second call
    // finds the thread no longer joinable and goes on to the loaders, which are idle by then.
    void stop()
    {
        shouldStop = true;

        if (thread.joinable())
            thread.join();

        // Joining ends the rendering, but a voice's loader may still have a streaming job queued
        // or running on another thread. The wait lets these jobs finish before the test reads
        // results or destroys the rig.
        rig.forEachVoice ([] (ModulatorSamplerVoice& v)
        {
            auto& loader = v.getStreamingVoice().getLoader();
            SamplerRig::waitFor ([&loader] { return ! loader.isQueued() && ! loader.isRunning(); });
        });
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int n = 0; ! shouldStop; ++n)
        {
            juce::MidiBuffer midi;

            // Four blocks form one cycle. The note starts at sample 3 of the first and ends at
            // sample 5 of the fourth, so it is held for 3 * 256 + 2 = 770 samples, and the next
            // cycle starts it again.
            if (n % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
            else if (n % 4 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);

            buffer.clear();
            rig.instrument.processBlock (buffer, midi);

            // Looks at the left channel alone. Blocks may be silent, for instance at a group
            // volume of 0, so the tests ask for some audible blocks and not for a fixed number.
            if (buffer.getMagnitude (0, 0, blockSize) > 0.0f)
                ++numAudibleBlocks;

            // Counted after processBlock() has returned, so a test that sees the number grow knows
            // that a whole block went through. More than 10 blocks means that the notes of blocks
            // 0, 4 and 8 have started.
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    }

    static constexpr int blockSize = 256;

    SamplerRig& rig;
    // Written by the test's thread and read by the rendering thread; the two counters below go the
    // other way.
    std::atomic<bool> shouldStop { false };
    std::atomic<int> numBlocks { 0 }, numAudibleBlocks { 0 };
    std::thread thread;
};

TEST (ComplexGroupManagerConcurrency, CacheRefreshesAndGroupVolumesChangeWhileNotesRender)
{
    SamplerRig rig;
    rig.setNonRealtime (true);

    for (std::uint64_t rr = 1; rr <= 2; ++rr)
    {
        auto signal = SamplerRig::makeSine (44100, 100.0);
        // The masks are 1 | 4 = 5 and 2 | 4 = 6: the round robin value sits in bits 0-1, and both
        // sounds have value 1 in the custom layer above it.
        rig.addSound ({ rig.writeFile ("rr" + juce::String ((int) rr), signal) }, 60, 0, 127, 0, 127, 8192, (int) (rr | (1 << 2)));
    }

    rig.sampler->enableGroupManager (true);
    auto* gm = rig.sampler->getGroupManager();

    {
        // The braces end the delayer's life once both layers are in place, before any note is
        // rendered.
        ComplexGroupManager::ScopedUpdateDelayer sud (*gm);
        gm->getLayerData().appendChild (makeLayer ("RR", "a,b"), nullptr);
        gm->getLayerData().appendChild (makeLayer ("Custom", "level", { { "gainMod", true }, { "fadeTime", 20 } }), nullptr);
    }

    GroupNoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    // The message thread rebuilds the cache when the map changes and scripts set group gains.
    for (int i = 0; i < 200; ++i)
    {
        // Over 200 passes this makes 50 full rebuilds and 150 refreshes, all while blocks are
        // being processed.
        if (i % 4 == 0)
            gm->rebuildGroupCache();
        else
            gm->refreshGroupCache();

        // Addresses value 1 of layer 1, the custom layer that both sounds belong to. The gain
        // steps through 0, 0.25, 0.5, 0.75 and 1, so it also passes through silence.
        gm->setGroupVolume (1, 1, (float) (i % 5) * 0.25f);
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    // Taken after the last change, so the blocks waited for next were all finished with the final
    // state. The 21 blocks contain at least five note starts.
    const auto blocksAfterChanges = renderer.numBlocks.load();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > blocksAfterChanges + 20; }));
    renderer.stop();

    EXPECT_GT (renderer.numAudibleBlocks.load(), 0);
    // The many rebuilds and refreshes must not pile up entries.
    EXPECT_EQ (gm->getNumCacheEntries(), 1);
}

TEST (ComplexGroupManagerConcurrency, AnEditorHearsTheLayerValuesWhileNotesRenderAndTheCacheRefreshes)
{
    SamplerRig rig;
    rig.setNonRealtime (true);

    // Bits 0-1 round robin, bits 2-3 keyswitch (cached and purgable).
    for (std::uint64_t rr = 1; rr <= 2; ++rr)
        for (std::uint64_t ks = 1; ks <= 2; ++ks)
            rig.addSound ({ rig.writeFile ("s" + juce::String ((int) (rr * 4 + ks)), SamplerRig::makeSine (44100, 100.0)) },
                          60, 0, 127, 0, 127, 8192, (int) (rr | (ks << 2)));

    // The file numbers only keep the names unique and are not the masks: round robin 1 with
    // keyswitch 2 is file "s6" but has the mask 1 | 8 = 9.
    rig.sampler->enableGroupManager (true);
    auto* gm = rig.sampler->getGroupManager();

    {
        ComplexGroupManager::ScopedUpdateDelayer sud (*gm);
        gm->getLayerData().appendChild (makeLayer ("RR", "a,b"), nullptr);
        gm->getLayerData().appendChild (makeLayer ("Keyswitch", "x,y", { { "LoKey", 24 }, { "cached", true }, { "purgable", true } }), nullptr);
    }

    // Declared before the renderer, so it is destroyed after the rendering thread has been joined.
    // The rig and its layers outlive it, which is why it is weakly referenceable.
    struct Editor
    {
        std::atomic<int> numValues { 0 };
        JUCE_DECLARE_WEAK_REFERENCEABLE (Editor)
    } editor;

    for (int i = 0; i < gm->getNumLayers(); ++i)
        gm->getLayer (i)->currentValue.addListener (editor, [] (Editor& e, std::uint8_t) { ++e.numValues; }, false);

    // Selects the second keyswitch token, whose value is 2. The loop below purges "x" alone, so
    // the sounds of the selected group stay available to the notes.
    gm->setActiveToken ("Keyswitch", "y", 0);

    GroupNoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    // The message thread shows the values while a script purges and restores the other
    // articulation and the map's edits refresh the cache.
    for (int i = 0; i < 100; ++i)
    {
        // Purges on even passes and restores on odd ones. The last pass, 99, leaves "x" restored.
        gm->setGroupPurged ("Keyswitch", "x", i % 2 == 0);

        if (i % 5 == 0)
            gm->rebuildGroupCache();

        // Takes the place of a sleep: the test runs on the message thread, so queued messages are
        // delivered only while it dispatches them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    const auto blocksAfterChanges = renderer.numBlocks.load();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > blocksAfterChanges + 20; }));
    renderer.stop();
    // Gives messages that were posted up to the last block time to arrive before the listener
    // count is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_GT (renderer.numAudibleBlocks.load(), 0);
    EXPECT_GT (editor.numValues.load(), 0);
    // Layer 1 is the keyswitch, and purging "x" must not have moved it away from "y", value 2.
    EXPECT_EQ (std::get<0> (gm->getLayer (1)->currentValue.getLastValue()), 2);
}

TEST (ComplexGroupManagerConcurrency, LayerPropertiesChangeWhileNotesRender)
{
    SamplerRig rig;
    rig.setNonRealtime (true);

    // Bits 0-1 keyswitch, bits 2-3 crossfade, bits 4-5 choke (and its ignore bit 6).
    const std::uint64_t bitmask = 1 | (1 << 2) | (1 << 4);
    // The mask is 1 + 4 + 16 = 21: the first token of each of the three layers, with the ignore
    // bit 6 left clear.
    rig.addSound ({ rig.writeFile ("sound", SamplerRig::makeSine (44100, 100.0)) }, 60, 0, 127, 0, 127, 8192, (int) bitmask);

    rig.sampler->enableGroupManager (true);
    auto* gm = rig.sampler->getGroupManager();

    {
        ComplexGroupManager::ScopedUpdateDelayer sud (*gm);
        gm->getLayerData().appendChild (makeLayer ("Keyswitch", "a,b", { { "LoKey", 24 } }), nullptr);
        gm->getLayerData().appendChild (makeLayer ("XFade", "soft,hard", { { "slotIndex", 1 } }), nullptr);
        gm->getLayerData().appendChild (makeLayer ("Choke", "x,y", { { "ignorable", true }, { "matrixString", "0 0" } }), nullptr);
    }

    GroupNoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    // An editor changes the layers' own properties (not their tokens) while the audio plays.
    const char* faders[] = { "Linear", "RMS", "Cosine half", "Overlap", "Switch" };

    for (int i = 0; i < 200; ++i)
    {
        // A ValueTree is a handle to shared data and not a copy, so these calls edit the manager's
        // own layers, and listeners on the tree are called on this thread.
        auto layers = gm->getLayerData();
        // The cycles have different lengths (2, 3, 5 and 4 passes), so the keyswitch and crossfade
        // settings meet in new combinations for 60 passes before they repeat. The choke fade time
        // has a new value in each pass.
        layers.getChild (0).setProperty ("LoKey", i % 2 == 0 ? 24 : 30, nullptr);
        layers.getChild (0).setProperty ("isChromatic", i % 3 == 0, nullptr);
        layers.getChild (1).setProperty ("fader", faders[i % 5], nullptr);
        layers.getChild (1).setProperty ("fadeTime", (i % 4) * 20, nullptr);
        layers.getChild (2).setProperty ("matrixString", i % 2 == 0 ? "0 1" : "0 0", nullptr);
        layers.getChild (2).setProperty ("fadeTime", 5 + i, nullptr);
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    const auto blocksAfterChanges = renderer.numBlocks.load();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > blocksAfterChanges + 20; }));
    renderer.stop();

    EXPECT_GT (renderer.numAudibleBlocks.load(), 0);
}

TEST (ComplexGroupManagerConcurrency, ReleaseAndCrossfadeSourcesChangeWhileNotesRender)
{
    SamplerRig rig;
    rig.setNonRealtime (true);

    // Bits 0-1 release (attack 1, release 2), bits 2-3 crossfade.
    for (std::uint64_t release = 1; release <= 2; ++release)
        rig.addSound ({ rig.writeFile ("sound" + juce::String ((int) release), SamplerRig::makeSine (44100, 100.0)) },
                      60, 0, 127, 0, 127, 8192, (int) (release | (1 << 2)));

    rig.sampler->enableGroupManager (true);
    auto* gm = rig.sampler->getGroupManager();

    {
        ComplexGroupManager::ScopedUpdateDelayer sud (*gm);
        gm->getLayerData().appendChild (makeLayer ("Release", "attack,release"), nullptr);
        gm->getLayerData().appendChild (makeLayer ("XFade", "soft,hard", { { "slotIndex", 1 } }), nullptr);
    }

    GroupNoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    // An editor changes the release fade and accuracy and moves the crossfade between sources.
    const char* sources[] = { "Midi CC", "GlobalMod", "Event Data" };

    for (int i = 0; i < 200; ++i)
    {
        auto layers = gm->getLayerData();
        // The fade time steps from 5 to 65 in tens and the accuracy from 0 to 1 in quarters. With
        // cycles of 7 and 5 passes, every pair occurs within 35 passes.
        layers.getChild (0).setProperty ("fadeTime", 5 + (i % 7) * 10, nullptr);
        layers.getChild (0).setProperty ("accuracy", (i % 5) * 0.25, nullptr);
        // Three sources against four slot indices: 3 and 4 share no factor, so 12 passes try every
        // source with every index.
        layers.getChild (1).setProperty ("sourceType", sources[i % 3], nullptr);
        layers.getChild (1).setProperty ("slotIndex", i % 4, nullptr);
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    const auto blocksAfterChanges = renderer.numBlocks.load();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > blocksAfterChanges + 20; }));
    renderer.stop();

    EXPECT_GT (renderer.numAudibleBlocks.load(), 0);
}

TEST (ComplexGroupManagerConcurrency, LayerListsChangeWhileNotesRender)
{
    SamplerRig rig;
    rig.setNonRealtime (true);

    // Bits 0-1 round robin, bits 2-3 custom.
    for (std::uint64_t rr = 1; rr <= 2; ++rr)
        rig.addSound ({ rig.writeFile ("rr" + juce::String ((int) rr), SamplerRig::makeSine (44100, 100.0)) },
                      60, 0, 127, 0, 127, 8192, (int) (rr | (1 << 2)));

    rig.sampler->enableGroupManager (true);
    auto* gm = rig.sampler->getGroupManager();

    {
        ComplexGroupManager::ScopedUpdateDelayer sud (*gm);
        gm->getLayerData().appendChild (makeLayer ("RR", "a,b"), nullptr);
        gm->getLayerData().appendChild (makeLayer ("Custom", "level", { { "fadeTime", 5 } }), nullptr);
    }

    // Neither 0 nor 1, so the group stays audible and its gain still differs from unity when the
    // gain hook is switched on.
    gm->setGroupVolume (1, 1, 0.5f);

    GroupNoteRenderer renderer (rig);
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > 10; }));

    // Editors switch the custom layer's gain and start hooks and bypass the round robin.
    for (int i = 0; i < 400; ++i)
    {
        auto layers = gm->getLayerData();
        // The three switches repeat after 2, 3 and 4 passes, and 12 passes go through all eight
        // on/off combinations. The last pass, 399, leaves the gain hook off, the start hook on and
        // the round robin active.
        layers.getChild (1).setProperty ("gainMod", i % 2 == 0, nullptr);
        layers.getChild (1).setProperty ("groupStart", i % 3 == 0, nullptr);
        gm->setLayerBypassed (0, i % 4 < 2, 0);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    const auto blocksAfterChanges = renderer.numBlocks.load();
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return renderer.numBlocks.load() > blocksAfterChanges + 20; }));
    renderer.stop();

    EXPECT_GT (renderer.numAudibleBlocks.load(), 0);
}

TEST (ComplexGroupManagerConcurrency, KeyEdgesDraggedOnTheMessageThreadWhileAnotherThreadLaysOutTheLayersLeaveEachKeyItsSounds)
{
    SamplerRig rig;

    // The random suffix keeps the folder of one run apart from that of another.
    const auto folder = rig.instrument.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples)
                          .getChildFile ("KeyEdges" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    folder.createDirectory();
    const auto file = writeSampleFile (folder, { "wav", 2, 16 }, SamplerRig::makeSine (4096, 100.0), "sine");

    // Loaded as a map, so that its trees are the ones an editor drags and the sounds hear of it.
    // Sound i spans 20 + 8i ... 23 + 8i, in group "x" of a custom layer that selects nothing.
    constexpr int numSounds = 8;
    // The low edges are 20, 28 ... 76. Widened by two keys on both sides, the spans become 18-25,
    // 26-33 ... 74-81, which touch without overlapping. In the end each key from 18 to 81 has
    // exactly one sound and the other keys have none.
    const auto lowEdge = [] (int i) { return 20 + 8 * i; };

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", "KeyEdges", nullptr);

    for (int i = 0; i < numSounds; ++i)
    {
        auto sample = ModulatorSamplerSound::createSampleTree (lowEdge (i), lowEdge (i), lowEdge (i) + 3, 0, 127, 1);
        sample.setProperty (SampleIds::FileName, file.getFullPathName(), nullptr);
        map.addChild (sample, -1, nullptr);
    }

    // Appended after the samples, so that child i of the map is sample i for the drags below. This
    // makes the tree one child longer than the number of sounds.
    juce::ValueTree layers ("Layers");
    layers.appendChild (makeLayer ("Custom", "x,y"), nullptr);
    map.appendChild (layers, nullptr);

    rig.sampler->loadSampleMapFromValueTree (map);
    // The manager is fetched only after this wait, since it can still be null before the map has
    // been loaded. Dispatching messages afterwards lets pending work finish before the threads
    // start.
    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.sampler->getNumSounds() == numSounds && rig.sampler->getGroupManager() != nullptr; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto* gm = rig.sampler->getGroupManager();
    auto tree = rig.sampler->getSampleMap()->getTree();
    ASSERT_EQ (tree.getNumChildren(), numSounds + 1);

    // A script or a preset load edits the layers off the message thread: each edit lays them
    // out again and rebuilds the note map from the sounds.
    std::atomic<bool> stop { false };
    std::atomic<int> numLayouts { 0 };

    // The lambda refers to locals of the test, so the thread must be joined before they go out of
    // scope. No ASSERT may stand between here and join(): its early return would destroy a
    // joinable thread.
    std::thread layoutThread ([&]
    {
        auto layer = gm->getLayerData().getChild (0);

        for (int i = 0;; ++i)
        {
            // Read first: a layout that saw the stop began after the last drag.
            const auto afterTheDrags = stop.load();
            // The two lists alternate because setting a ValueTree property to the value it already
            // has notifies nobody, so a repeated list would cause no new layout.
            layer.setProperty (GroupLayerIds::tokens, i % 2 == 0 ? "x,y,z" : "x,y", nullptr);
            ++numLayouts;

            // Ends on an odd pass, so that "x,y" is the final list and two groups remain. If the
            // stop is first seen in pass 8, pass 9 still runs.
            if (afterTheDrags && i % 2 == 1)
                break;
        }
    });

    // Meanwhile the interface drags both key edges of every sample outwards and back; each
    // sample ends two keys wider on both sides.
    for (int step = 0; step < 200 || numLayouts.load() < 20; ++step)
    {
        // Sound 0 spans 20-23 on even steps and 18-25 on odd ones. The steps go on beyond 200
        // until 20 layouts have been made, so that the two threads really overlap.
        for (int i = 0; i < numSounds; ++i)
        {
            auto sample = tree.getChild (i);
            sample.setProperty (SampleIds::LoKey, lowEdge (i) - 2 * (step % 2), nullptr);
            sample.setProperty (SampleIds::HiKey, lowEdge (i) + 3 + 2 * (step % 2), nullptr);
        }
    }

    // The number of steps depends on timing, so the loop may end on a narrow or a wide step. This
    // sets the wide edges in either case.
    for (int i = 0; i < numSounds; ++i)
    {
        tree.getChild (i).setProperty (SampleIds::LoKey, lowEdge (i) - 2, nullptr);
        tree.getChild (i).setProperty (SampleIds::HiKey, lowEdge (i) + 5, nullptr);
    }

    // Set after the last edge, so a layout pass that reads true starts from the final key ranges.
    // The join then leaves this thread alone with the sampler for the checks.
    stop = true;
    layoutThread.join();

    const auto expectEachKeyHasItsSounds = [&] (const char* when)
    {
        for (int key = 0; key < 128; ++key)
        {
            std::set<int> expected;

            for (int i = 0; i < numSounds; ++i)
                if (key >= lowEdge (i) - 2 && key <= lowEdge (i) + 5)
                    expected.insert (i);

            OrvoEvent e (OrvoEvent::Type::NoteOn, key, 100, 1);
            rig.sampler->gatherMatchingSounds (e);
            auto& list = rig.sampler->getSoundsToStart();
            std::set<int> found;

            // The gathered list holds sounds and not indices, so each entry is matched by its
            // address. Collecting into a set makes the order irrelevant.
            for (int s = 0; s < list.size(); ++s)
                for (int i = 0; i < numSounds; ++i)
                    if (rig.sampler->getSound (i).get() == list[s])
                        found.insert (i);

            EXPECT_EQ (found, expected) << when << ", key " << key;
        }
    };

    // The last layout came after the last drag; the refresh the drags ask for follows.
    EXPECT_EQ (gm->getNumGroups (0), 2);
    expectEachKeyHasItsSounds ("after the last layout");
    // Delivers the refresh that the drags have requested. The note map must give the same answer
    // afterwards, so the same check runs again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    expectEachKeyHasItsSounds ("after the refresh");

    folder.deleteRecursively();
}

} // namespace
} // namespace orvo
