#include "scripting/processors/wrappers/AudioWaveformWrapper.h"

#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/project/files/FileHandlerBase.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::testing
{
namespace
{

using ScriptCreatedComponentWrappers::AudioWaveformWrapper;

/** The interface fixture with a sampler "Sampler" beside the sine generator. Its maps are
    written by the test: sample i lies on key 60 + i and its file has 4000 + 1000 * i samples,
    so that each sound shows by its length. The files lie in the project's sample folder.
*/
struct SamplerWaveformWrapperTest  : public InterfaceFixture
{
    SamplerWaveformWrapperTest()
    {
        folder = instrument.instrument.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples)
                   .getChildFile ("WaveformWrapper" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        folder.createDirectory();

        for (int i = 0; i < 4; ++i)
            files.add (writeSampleFile (folder, { "wav", 2, 16 }, createTestSignal (2, lengthOf (i)), "s" + juce::String (i)));

        sampler = new ModulatorSampler (&instrument.instrument, "Sampler", 4);
        sampler->ensureDefaultEnvelope();
        instrument.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);
        samplerAlive = sampler;
        instrument.prepare();

        // Before the interface is built: rendering would make its compilation wait for the
        // script thread.
        loadMap (makeMap (4, 0), false);
    }

    ~SamplerWaveformWrapperTest() override
    {
        content = nullptr;

        if (samplerAlive.get() != nullptr)
            instrument.instrument.getMainSynthChain()->getHandler()->remove (sampler);

        runMessageLoopFor (50);
        folder.deleteRecursively();
    }

    static int lengthOf (int fileIndex)     { return 4000 + 1000 * fileIndex; }

    /** numSamples samples, sample i playing file (first + i) % 4. */
    juce::ValueTree makeMap (int numSamples, int firstFile) const
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "WrapperMap" + juce::String (firstFile), nullptr);

        for (int i = 0; i < numSamples; ++i)
        {
            auto sample = ModulatorSamplerSound::createSampleTree (60 + i, 60 + i, 60 + i, 0, 127, 1);
            sample.setProperty (SampleIds::FileName, files[(firstFile + i) % files.size()].getFullPathName(), nullptr);
            map.addChild (sample, -1, nullptr);
        }

        return map;
    }

    /** Loads the map on the loading thread, rendering silence so that the voices are killed,
        until the sampler has its sounds and (when asked to settle) every listener has heard
        of it.
    */
    void loadMap (const juce::ValueTree& map, bool settle = true)
    {
        sampler->loadSampleMapFromValueTree (map);

        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (! hasSoundsOf (map))
        {
            ASSERT_LT (juce::Time::getMillisecondCounter(), end) << "the map did not load";
            instrument.instrument.renderInBlocks ({}, 512, 512);
            runMessageLoopFor (5);
        }

        // The listeners hear of it from a delivery that may wait for the next blocks.
        for (int i = 0; settle && i < 20; ++i)
        {
            instrument.instrument.renderInBlocks ({}, 512, 512);
            runMessageLoopFor (5);
        }
    }

    /** Whether the sampler's sounds are those of the map, read under the sampler's sound lock
        (the loading thread writes them).
    */
    bool hasSoundsOf (const juce::ValueTree& map) const
    {
        ModulatorSampler::SoundIterator it (sampler);

        if (! it.canIterate())
            return false;

        int i = 0;

        while (auto* sound = it.getNextSound())
        {
            if (sound->getSampleTree()[SampleIds::FileName] != map.getChild (i)[SampleIds::FileName])
                return false;

            ++i;
        }

        return i == map.getNumChildren();
    }

    /** Plays the key for a few blocks, so that the voice of its sound is the last started. */
    void play (int key)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        instrument.instrument.renderInBlocks (midi, 2048, 512);
        runMessageLoopFor (100);
    }

    void buildWaveform (int sampleIndex)
    {
        build ("const var A = Content.addAudioWaveform(\"A\", 0, 0);\n"
               "A.set(\"width\", 400);\nA.set(\"height\", 100);\n"
               "A.set(\"processorId\", \"Sampler\");\n"
               "A.set(\"sampleIndex\", " + juce::String (sampleIndex) + ");\n"
               "const var B = Content.addAudioWaveform(\"B\", 0, 150);");
    }

    SamplerSoundWaveform* waveform() const      { return get<SamplerSoundWaveform> ("A"); }

    AudioWaveformWrapper* wrapper() const       { return dynamic_cast<AudioWaveformWrapper*> (wrapperNamed ("A")); }

    ModulatorSampler* sampler = nullptr;
    juce::WeakReference<ModulatorSampler> samplerAlive { nullptr };
    juce::File folder;
    juce::Array<juce::File> files;
};

/** The same rig for the tests in which the loading thread replaces the map under the shown
    waveform.
*/
struct SamplerWaveformWrapperConcurrency  : public SamplerWaveformWrapperTest
{
};

} // namespace

//==============================================================================
TEST_F (SamplerWaveformWrapperTest, ASamplerWaveformShowsTheSamplersSoundAndAnyOtherTheBuffer)
{
    buildWaveform (2);

    auto* w = waveform();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getSampler(), sampler);
    EXPECT_EQ (w->getName(), "A");
    EXPECT_TRUE (w->getSampleArea (0)->isAreaEnabled());
    EXPECT_EQ (w->getCurrentSound(), sampler->getSamplerSound (2));
    EXPECT_EQ (w->getTotalSampleAmount(), lengthOf (2));
    ASSERT_NE (wrapper()->getSamplerListener(), nullptr);

    auto* other = componentNamed ("B");
    EXPECT_NE (dynamic_cast<MultiChannelAudioBufferDisplay*> (other), nullptr);
    EXPECT_EQ (dynamic_cast<SamplerSoundWaveform*> (other), nullptr);
    EXPECT_EQ (dynamic_cast<AudioWaveformWrapper*> (wrapperNamed ("B"))->getSamplerListener(), nullptr);

    // The play range spans the painted waveform: its outline sits at the left and right edges.
    EXPECT_EQ (w->getSampleArea (0)->getBounds(), juce::Rectangle<int> (0, 0, 400, 100));
    const auto image = paint();
    EXPECT_NE (image.getPixelAt (200, 50), image.getPixelAt (200, 250));

    // The buffer display's own flag means nothing to a sampler waveform.
    run ("A.set(\"showFileName\", true);");
    EXPECT_EQ (waveform(), w);
}

TEST_F (SamplerWaveformWrapperTest, TheShownSoundFollowsSampleIndexAndTheSamePropertyLoadsOnce)
{
    buildWaveform (0);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);

    struct Case { int index; int expectedSound; bool reloads; };

    // -1 for no sound; a reload resets the playback position the test sets before each step.
    const Case cases[] = { { 3, 3, true }, { 3, 3, false }, { 1, 1, true }, { 10, -1, true }, { 1, 1, true } };

    for (const auto& c : cases)
    {
        w->setPlaybackPosition (0.5);
        run ("A.set(\"sampleIndex\", " + juce::String (c.index) + ");");

        auto* expected = c.expectedSound >= 0 ? sampler->getSamplerSound (c.expectedSound) : nullptr;
        EXPECT_EQ (w->getCurrentSound(), expected) << c.index;
        EXPECT_EQ (wrapper()->getLastSoundIndex(), c.index);
        EXPECT_EQ (w->getPlaybackPosition(), c.reloads ? 0.0 : 0.5) << c.index;
        EXPECT_FALSE (wrapper()->getSamplerListener()->isFollowingSelection());
    }
}

TEST_F (SamplerWaveformWrapperTest, WithSampleIndexMinusOneTheWaveformFollowsTheLastPlayedSound)
{
    buildWaveform (-1);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);
    EXPECT_TRUE (wrapper()->getSamplerListener()->isFollowingSelection());
    EXPECT_EQ (w->getCurrentSound(), nullptr);

    for (auto key : { 62, 61, 63 })
    {
        play (key);
        EXPECT_EQ (w->getCurrentSound(), sampler->getSamplerSound (key - 60)) << key;
    }

    // A chosen index stops the following: a played key no longer changes the sound.
    run ("A.set(\"sampleIndex\", 0);");
    play (62);
    EXPECT_EQ (w->getCurrentSound(), sampler->getSamplerSound (0));

    // Following again, then back to the same index: its sound comes back.
    run ("A.set(\"sampleIndex\", -1);");
    play (63);
    EXPECT_EQ (w->getCurrentSound(), sampler->getSamplerSound (3));
    run ("A.set(\"sampleIndex\", 0);");
    EXPECT_EQ (w->getCurrentSound(), sampler->getSamplerSound (0));
}

TEST_F (SamplerWaveformWrapperTest, AWaveformMadeAfterANotePlayedShowsItsSoundAtOnce)
{
    buildWaveform (0);
    play (61);
    run ("A.set(\"sampleIndex\", -1);");

    // A second wrapper of the same waveform, made now: it does not wait for another note.
    auto* scriptWaveform = dynamic_cast<ScriptingApi::Content::ScriptAudioWaveform*> (wrapper()->getScriptComponent());
    AudioWaveformWrapper fresh (content.get(), scriptWaveform, wrapper()->getIndex());
    auto* w = dynamic_cast<SamplerSoundWaveform*> (fresh.getComponent());

    ASSERT_NE (w, nullptr);
    EXPECT_TRUE (fresh.getSamplerListener()->isFollowingSelection());
    EXPECT_EQ (w->getCurrentSound(), sampler->getSamplerSound (1));
}

TEST_F (SamplerWaveformWrapperTest, DraggingThePlayRangeSetsTheSamplePropertiesUndoably)
{

    struct Case
    {
        bool loopEnabled;
        int oldLoopStart, oldLoopEnd;
        int loopStart, loopEnd, sampleStart, sampleEnd;
    };

    // A 7000-sample file played whole, the area dragged to 200 ... 4000. A loop reaching out
    // of the new range is pulled in; without a loop only the play range is written (the
    // sound itself keeps any loop inside its play range, so this one lies inside).
    const Case cases[] = { { true, 100, 5000, 200, 4000, 200, 4000 }, { false, 1000, 3000, 1000, 3000, 200, 4000 } };

    buildWaveform (3);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);
    auto* sound = w->getCurrentSound();
    ASSERT_NE (sound, nullptr);
    auto* undo = instrument.instrument.getControlUndoManager();

    for (const auto& c : cases)
    {
        // The play range first: the loop is clamped into it.
        sound->setSampleProperty (SampleIds::SampleStart, 0, false);
        sound->setSampleProperty (SampleIds::SampleEnd, 7000, false);
        sound->setSampleProperty (SampleIds::LoopEnabled, c.loopEnabled ? 1 : 0, false);
        sound->setSampleProperty (SampleIds::LoopStart, c.oldLoopStart, false);
        sound->setSampleProperty (SampleIds::LoopEnd, c.oldLoopEnd, false);
        w->refreshSampleAreaBounds();
        undo->clearUndoHistory();

        // What releasing a dragged edge does: the area takes its new range and tells the listeners.
        auto* area = w->getSampleArea (0);
        area->setSampleRange ({ 200, 4000 });
        w->setCurrentArea (area);
        w->sendAreaChangedMessage();

        EXPECT_EQ (sound->getPropertyAsInt (SampleIds::LoopStart), c.loopStart) << c.loopEnabled;
        EXPECT_EQ (sound->getPropertyAsInt (SampleIds::LoopEnd), c.loopEnd) << c.loopEnabled;
        EXPECT_EQ (sound->getPropertyAsInt (SampleIds::SampleStart), c.sampleStart) << c.loopEnabled;
        EXPECT_EQ (sound->getPropertyAsInt (SampleIds::SampleEnd), c.sampleEnd) << c.loopEnabled;
        EXPECT_EQ (w->getSampleArea (0)->getSampleRange(), juce::Range<int> (200, 4000));

        ASSERT_TRUE (undo->canUndo()) << c.loopEnabled;
        undo->undo();

        EXPECT_EQ (sound->getPropertyAsInt (SampleIds::LoopStart), c.oldLoopStart) << c.loopEnabled;
        EXPECT_EQ (sound->getPropertyAsInt (SampleIds::LoopEnd), c.oldLoopEnd) << c.loopEnabled;
        EXPECT_EQ (sound->getPropertyAsInt (SampleIds::SampleStart), 0) << c.loopEnabled;
        EXPECT_EQ (sound->getPropertyAsInt (SampleIds::SampleEnd), 7000) << c.loopEnabled;
    }
}

TEST_F (SamplerWaveformWrapperTest, AChangedRangeOfTheShownSoundMovesItsArea)
{
    buildWaveform (1);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);

    struct Case { juce::Identifier id; int value; int area; juce::Range<int> expected; };

    const Case cases[] = { { SampleIds::SampleStart, 1000, 0, { 1000, 5000 } },
                           { SampleIds::SampleEnd, 3000, 0, { 1000, 3000 } },
                           { SampleIds::SampleStartMod, 500, 1, { 1000, 1500 } } };

    for (const auto& c : cases)
    {
        // Through the map's tree, as an editor sets it: the map tells its listeners.
        w->getCurrentSound()->setSampleProperty (c.id, c.value, false);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return w->getSampleArea (c.area)->getSampleRange() == c.expected; }))
            << c.id.toString() << ": " << w->getSampleArea (c.area)->getSampleRange().getStart()
            << " ... " << w->getSampleArea (c.area)->getSampleRange().getEnd();
    }
}

//==============================================================================
TEST_F (SamplerWaveformWrapperConcurrency, AMapReplacedOnTheLoadingThreadLeavesNoOldSoundShown)
{
    buildWaveform (1);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);

    juce::WeakReference<ModulatorSamplerSound> oldSound (w->getCurrentSound());
    ASSERT_NE (oldSound.get(), nullptr);

    // Sample 1 of the new map plays file 3.
    loadMap (makeMap (2, 2));
    EXPECT_EQ (w->getCurrentSound(), sampler->getSamplerSound (1));
    EXPECT_EQ (w->getTotalSampleAmount(), lengthOf (3));
    EXPECT_EQ (oldSound.get(), nullptr) << "the waveform kept the old map's sound";

    // A map too small for the index shows nothing.
    loadMap (makeMap (1, 0));
    EXPECT_EQ (w->getCurrentSound(), nullptr);
    EXPECT_EQ (w->getTotalSampleAmount(), -1);
    paint();
}

TEST_F (SamplerWaveformWrapperConcurrency, AFollowedSoundThatLeftTheMapIsNoLongerShown)
{
    buildWaveform (-1);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);

    play (61);
    ASSERT_EQ (w->getCurrentSound(), sampler->getSamplerSound (1));
    juce::WeakReference<ModulatorSamplerSound> played (w->getCurrentSound());

    loadMap (makeMap (3, 1));
    EXPECT_EQ (w->getCurrentSound(), nullptr);
    EXPECT_EQ (played.get(), nullptr);

    play (62);
    EXPECT_EQ (w->getCurrentSound(), sampler->getSamplerSound (2));
}

TEST_F (SamplerWaveformWrapperConcurrency, AFollowingWaveformDropsTheSoundOfAnIndexShownBeforeWhenTheMapIsReplaced)
{
    buildWaveform (1);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);

    // Following from now on, with no note played: the index's sound stays on show.
    run ("A.set(\"sampleIndex\", -1);");
    juce::WeakReference<ModulatorSamplerSound> oldSound (w->getCurrentSound());
    ASSERT_NE (oldSound.get(), nullptr);

    loadMap (makeMap (2, 2));
    EXPECT_EQ (w->getCurrentSound(), nullptr);
    EXPECT_EQ (w->getTotalSampleAmount(), -1);
    EXPECT_EQ (oldSound.get(), nullptr) << "the waveform kept the old map's sound";
    paint();
}

TEST_F (SamplerWaveformWrapperConcurrency, ADeletedSamplerLeavesTheWaveformEmptyAndSafe)
{
    buildWaveform (2);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);
    juce::WeakReference<ModulatorSamplerSound> shown (w->getCurrentSound());
    ASSERT_NE (shown.get(), nullptr);

    instrument.instrument.getMainSynthChain()->getHandler()->remove (sampler);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return samplerAlive.get() == nullptr; }, 10000));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return w->getCurrentSound() == nullptr; }));

    EXPECT_EQ (w->getCurrentSound(), nullptr);
    EXPECT_EQ (w->getSampler(), nullptr);
    EXPECT_EQ (shown.get(), nullptr) << "the waveform kept a sound of the deleted sampler";

    // The timer, the painting and further index changes find nothing to read.
    runMessageLoopFor (100);
    paint();
    run ("A.set(\"sampleIndex\", 1);");
    EXPECT_EQ (w->getCurrentSound(), nullptr);
}

TEST_F (SamplerWaveformWrapperConcurrency, ADeletedSamplerLetsGoOfTheFollowedSound)
{
    buildWaveform (-1);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);

    play (61);
    ASSERT_EQ (w->getCurrentSound(), sampler->getSamplerSound (1));
    juce::WeakReference<ModulatorSamplerSound> played (w->getCurrentSound());

    // The interface and its wrapper stay; the sound goes with its sampler.
    instrument.instrument.getMainSynthChain()->getHandler()->remove (sampler);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return samplerAlive.get() == nullptr; }, 10000));
    runMessageLoopFor (100);

    ASSERT_NE (wrapper(), nullptr);
    EXPECT_EQ (w->getCurrentSound(), nullptr);
    EXPECT_EQ (played.get(), nullptr) << "the wrapper kept a sound of the deleted sampler";
    paint();
}

TEST_F (SamplerWaveformWrapperConcurrency, TheTimerReadsWhatTheAudioThreadPlaysWithoutARace)
{
    buildWaveform (-1);
    auto* w = waveform();
    ASSERT_NE (w, nullptr);

    // Notes start and stop on the audio thread while the waveform's timer and the listener
    // ask the sampler on this one what its last voice plays.
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 4, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + i % 4), 700);
            instrument.instrument.renderInBlocks (midi, 1024, 256);
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 500;

    while (juce::Time::getMillisecondCounter() < end)
    {
        w->timerCallback();
        runMessageLoopFor (1);
    }

    stop = true;
    audio.join();
    runMessageLoopFor (50);

    // The last note's sound is shown.
    EXPECT_NE (w->getCurrentSound(), nullptr);
}

} // namespace orvo::testing
