/*
 * Tests the path from an audio file to playable wavetable sets: a provider hands over synthetic
 * audio, setting the file reference makes the synth split it into cycles, and mip-map levels are
 * built from those tables for successive key ranges. The fixture tests go through the synth and
 * cover caching, saved state, playback display and listeners, while the plain tests call the
 * splitting, mip-map, cache and option code directly. Loading finishes within the call that sets
 * the reference, so results are checked straight after it. The test waveform has known harmonics
 * and whole cycles, which lets the expected tables be computed rather than stored.
 */
#include "engine/modules/synths/wavetable/WavetableResynthesis.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace
{

// Used both for the loaded files and for prepareToPlay. The expected table sizes, roots and
// harmonic limits below are worked out for this rate.
constexpr double fileRate = 44100.0;

/** One cycle of the test waveform: a fundamental and a third harmonic. */
float periodicSample (int i, int period, float gain)
{
    const auto p = juce::MathConstants<double>::twoPi * i / period;
    // The two parts do not peak together: a quarter into the cycle they give 0.8 - 0.2 = 0.6, and
    // the true peak is about 0.71 times the gain. The tests therefore measure the peak with
    // getMagnitude instead of taking the gain for it.
    return gain * (float) (0.8 * std::sin (p) + 0.2 * std::sin (3.0 * p));
}

// The length is a whole number of cycles, so the file can be split without a remainder. Channels
// after the first are inverted, which makes swapped or merged channels show up in a comparison.
juce::AudioBuffer<float> makePeriodicFile (int period, int numCycles, float gain = 0.5f, int numChannels = 1)
{
    juce::AudioBuffer<float> b (numChannels, period * numCycles);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, periodicSample (i, period, gain) * (c == 0 ? 1.0f : -1.0f));

    return b;
}

/** Hands out the buffer for any reference, as the pool would load a file. */
struct BufferProvider  : public MultiChannelAudioBuffer::DataProvider
{
    explicit BufferProvider (juce::AudioBuffer<float> b) : buffer (std::move (b)) {}

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, reference));
        // The reference gets its own copy, so the provider's buffer stays intact and can be handed
        // out again for a later load.
        s->buffer.makeCopyOf (buffer);
        s->sampleRate = fileRate;
        return s;
    }

    juce::File parseFileReference (const juce::String&) override     { return {}; }

    juce::AudioBuffer<float> buffer;
};

struct WavetableResynthesisFixture  : public ::testing::Test
{
    void loadFile (juce::AudioBuffer<float> b, const juce::String& reference = "{PROJECT_FOLDER}periodic.wav")
    {
        // The provider has to be in place before the reference is set, because setting the
        // reference is what asks it for audio. The string is a file reference here, not encoded
        // sample data.
        synth.getAudioFile().setProvider (new BufferProvider (std::move (b)));
        synth.getAudioFile().fromBase64String (reference);
    }

    // Declared before the synth, which takes its address: members are destroyed in reverse order,
    // so the controller outlives the synth.
    testing::TestMainController mc;
    WavetableSynth synth { &mc, "Wavetable", 1 };
};

TEST_F (WavetableResynthesisFixture, PeriodicFileSplitsIntoItsCyclesAndOneSetPerMipMapLevel)
{
    synth.prepareToPlay (fileRate, 512);
    loadFile (makePeriodicFile (256, 32));

    EXPECT_EQ (synth.getBankIndex(), WavetableSynth::resynthesisBankIndex);
    ASSERT_EQ (synth.getNumSounds(), 11);

    for (int level = 0; level < 11; ++level)
    {
        const auto* s = synth.getWavetableSound (level);
        // The root sits in the middle of a level's twelve keys: level 4 covers keys 48 to 59 with
        // root 54. The last level starts at key 120 and would end at 131, so its upper end is cut
        // to 127.
        const auto root = 6 + 12 * level;

        EXPECT_EQ (s->getRootNote(), root) << level;
        EXPECT_EQ (s->getKeyRange().findNextSetBit (0), 12 * level) << level;
        EXPECT_EQ (s->getKeyRange().getHighestBit(), juce::jmin (127, 12 * level + 11)) << level;
        EXPECT_EQ (s->getTableAmount(), 32) << level;
        EXPECT_EQ (s->getTableSize(), WavetableResynthesis::getTableSizeForNote (root, fileRate, true)) << level;
    }

    // The sizes stop at these two ends. Root 126 needs under 4 samples per cycle and still gets
    // 128, while root 6 would need about 3800 and gets 2048.
    EXPECT_EQ (synth.getWavetableSound (10)->getTableSize(), 128);
    EXPECT_EQ (synth.getWavetableSound (0)->getTableSize(), 2048);

    // Root 54 plays 238 samples per cycle: its tables keep the file's 256 samples, normalised.
    const auto* same = synth.getWavetableSound (4);
    ASSERT_EQ (same->getTableSize(), 256);
    EXPECT_NEAR (same->getMaxLevel(), 1.0f, 1.0e-6f);

    // The file was made with a gain of 0.5, yet the expected cycle uses gain 1 divided by its own
    // peak, because normalising cancels the gain. Table 31 is the last one, so a drift in the
    // split positions would show here.
    for (int i = 0; i < 256; i += 5)
        ASSERT_NEAR (same->getTableData (0, 31)[i], periodicSample (i, 256, 1.0f) / makePeriodicFile (256, 1, 1.0f).getMagnitude (0, 256), 1.0e-5f) << i;

    // Root 126 plays under 4 samples per cycle: its 128-sample tables keep the fundamental and
    // lose the third harmonic, which would lie above the Nyquist frequency there. Root 114 (7
    // samples per cycle) keeps both.
    const auto* high = synth.getWavetableSound (10);
    ASSERT_EQ (high->getRootNote(), 126);
    ASSERT_EQ (high->getTableSize(), 128);

    // Measures one harmonic by correlating the first table with a cosine and a sine of h cycles,
    // so its phase does not matter. The set passed in must have tables of 128 samples, as the loop
    // takes that length for one whole cycle.
    const auto harmonic = [] (const WavetableSound* set, int h)
    {
        double re = 0.0, im = 0.0;

        for (int i = 0; i < 128; ++i)
        {
            const auto p = juce::MathConstants<double>::twoPi * h * i / 128.0;
            re += set->getTableData (0, 0)[i] * std::cos (p);
            im += set->getTableData (0, 0)[i] * std::sin (p);
        }

        // A sine of level 0.8 sums to 0.8 * 64 = 51.2, and 2 * 51.2 / 128 gives 0.8 back.
        return 2.0 * std::sqrt (re * re + im * im) / 128.0;
    };

    // The tables are normalised: a harmonic's level is its share of the cycle's peak.
    const auto scale = 1.0 / makePeriodicFile (256, 1, 1.0f).getMagnitude (0, 256);
    // The scale comes from the unfiltered cycle, whose peak is about 0.71, so the fundamental is
    // expected near 1.12. Normalising again after the third harmonic is gone would give 1.0 and
    // fail. Where the third harmonic survives, its level is about 0.28.
    EXPECT_NEAR (harmonic (high, 1), 0.8 * scale, 0.02);
    EXPECT_LT (harmonic (high, 3), 0.01);

    const auto* middle = synth.getWavetableSound (9);
    ASSERT_EQ (middle->getRootNote(), 114);
    EXPECT_NEAR (harmonic (middle, 3), 0.2 * scale, 0.02);
}

TEST_F (WavetableResynthesisFixture, ResultIsCachedAndTheCacheIsUsedForTheSameFileAndOptions)
{
    // The random suffix keeps runs apart, so a cache left by another run cannot be picked up here.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("orvo-wavetable-cache-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    // Set before the file is loaded, so that the result of that load is written to the folder. The
    // second argument chooses whether existing cache files are deleted; false keeps them.
    synth.setResynthesisCacheDirectory (folder, false);
    synth.prepareToPlay (fileRate, 512);
    loadFile (makePeriodicFile (256, 32));

    const auto cacheFile = synth.getResynthesisCacheFile();
    ASSERT_TRUE (cacheFile.existsAsFile());
    EXPECT_EQ (cacheFile.getFileName(), WavetableResynthesis::getCacheFileName ("{PROJECT_FOLDER}periodic.wav", synth.getResynthesisOptions()));

    // A cache of four other tables for the same file and options is what the next synth plays.
    ResynthesisResult other;
    other.sampleRate = fileRate;
    ASSERT_TRUE (WavetableResynthesis::splitIntoCycles (makePeriodicFile (512, 4), 512, other).wasOk());
    const auto block = other.toMemoryBlock();
    // The planted cache has 4 tables where the audio would give 32, so the table count alone tells
    // which source a synth used.
    cacheFile.replaceWithData (block.getData(), block.getSize());

    WavetableSynth second (&mc, "Second", 1);
    second.setResynthesisCacheDirectory (folder, false);
    second.getAudioFile().setProvider (new BufferProvider (makePeriodicFile (256, 32)));
    second.getAudioFile().fromBase64String ("{PROJECT_FOLDER}periodic.wav");
    // The cache holds tables rather than finished levels, so the mip maps are still built from it
    // and the number of sets stays at 11.
    ASSERT_EQ (second.getNumSounds(), 11);
    EXPECT_EQ (second.getWavetableSound (0)->getTableAmount(), 4);

    // Clearing the cache deletes its files.
    second.setResynthesisCacheDirectory (folder, true);
    EXPECT_FALSE (cacheFile.existsAsFile());
    folder.deleteRecursively();
}

TEST_F (WavetableResynthesisFixture, FilesWithoutRootPitchOrEmptyLoadNoSets)
{
    juce::StringArray errors;
    synth.setResynthesisErrorHandler ([&errors] (const juce::String& e) { errors.add (e); });

    // Silence has no cycle to split and no pitch to resynthesise from.
    juce::AudioBuffer<float> silence (1, 1000);
    silence.clear();
    loadFile (silence);
    EXPECT_EQ (synth.getNumSounds(), 0);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0], "Cannot detect root pitch of this sample");

    // An empty reference unloads the file, which also takes the synth out of the resynthesis bank
    // and back to index 0.
    synth.getAudioFile().fromBase64String ({});
    EXPECT_EQ (synth.getBankIndex(), 0);
    EXPECT_EQ (synth.getNumSounds(), 0);

    // The file has 3 * 256 = 768 samples, which is one and a half cycles of 512, so the split must
    // refuse it instead of dropping the rest.
    ResynthesisResult r;
    EXPECT_EQ (WavetableResynthesis::splitIntoCycles (makePeriodicFile (256, 3), 512, r).getErrorMessage(),
               "ERROR: Sample length is not multiple of cycle size. You probably need to use a resynthesis mode instead.");
}

TEST_F (WavetableResynthesisFixture, SavedStateOfBank900000RestoresTheAudioFileInsteadOfABank)
{
    loadFile (makePeriodicFile (256, 32));
    const auto state = synth.exportState();
    EXPECT_EQ ((int) state.getProperty ("LoadedBankIndex"), WavetableSynth::resynthesisBankIndex);
    EXPECT_EQ (state.getProperty ("FileName").toString(), "{PROJECT_FOLDER}periodic.wav");
    EXPECT_EQ ((int) state.getProperty ("max"), 256 * 32);

    WavetableSynth restored (&mc, "Restored", 1);
    // The provider must be there before restoreState, since the state holds the file's reference
    // but not its audio.
    restored.getAudioFile().setProvider (new BufferProvider (makePeriodicFile (256, 32)));
    restored.restoreState (state);

    EXPECT_EQ (restored.getBankIndex(), WavetableSynth::resynthesisBankIndex);
    EXPECT_EQ (restored.getNumSounds(), 11);
    EXPECT_EQ (restored.getAudioFile().toBase64String(), "{PROJECT_FOLDER}periodic.wav");
    // The two synths differ in name, so the ID is the one property replaced before the full
    // comparison. Setting an existing property keeps its place, so the XML attributes stay in the
    // same order.
    auto expected = state.createCopy();
    expected.setProperty ("ID", "Restored", nullptr);
    EXPECT_EQ (restored.exportState().toXmlString(), expected.toXmlString());
}

TEST_F (WavetableResynthesisFixture, PlayedTableIndexIsShownAsAPositionInTheAudioFile)
{
    synth.prepareToPlay (fileRate, 512);
    loadFile (makePeriodicFile (256, 32));
    ASSERT_GT (synth.getNumSounds(), 0);
    synth.setAttribute (WavetableSynth::TableIndexValue, 0.25f, dispatch::DispatchType::ignore);

    auto& voice = *static_cast<WavetableSynthVoice*> (synth.getVoice (0));
    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    // The voice is started by hand in the order used for a real note: the event is stored first,
    // then the start is prepared, and startNote and rendering follow once a sound is found.
    voice.setStartEvent (e);
    synth.prepareVoiceStart (&voice, e);

    juce::SynthesiserSound* sound = nullptr;

    // The key ranges of the levels do not overlap, so one set matches: note 60 falls in the level
    // for keys 60 to 71.
    for (int i = 0; i < synth.getNumSounds(); ++i)
        if (synth.getSound (i)->appliesToNote (60))
            sound = synth.getSound (i).get();

    voice.startNote (60, 1.0f, sound, 0);
    voice.computeBlock (0, 512);

    // The display value counts samples, not tables: a quarter of 256 * 32 = 8192 samples is 2048.
    // It is read after a block has been rendered.
    EXPECT_FLOAT_EQ (synth.getAudioFile().getUpdater().getLastDisplayValue(), 0.25f * 256 * 32);
}

//==============================================================================
TEST_F (WavetableResynthesisFixture, ListenersReceiveEveryTableWithItsPositionInTheFile)
{
    struct Collector  : public WavetableSynth::ResynthesisListener
    {
        void resynthesisTableExtracted (const juce::AudioBuffer<float>& table, double position) override
        {
            // The array stores a copy, so the tables can still be compared after the call that
            // passed the reference has ended.
            tables.add (table);
            positions.add (position);
        }

        juce::Array<juce::AudioBuffer<float>> tables;
        juce::Array<double> positions;
    };

    Collector collector, removed;
    synth.addResynthesisListener (&collector);
    synth.addResynthesisListener (&removed);
    synth.removeResynthesisListener (&removed);

    synth.prepareToPlay (fileRate, 512);
    // Gains that grow with the cycle, so that each table is told apart.
    auto file = makePeriodicFile (256, 32);

    // The integer division i / 256 is the cycle number, so the gain is constant within a cycle and
    // steps between cycles: 1.0 for the first, 1.96875 for the last.
    for (int i = 0; i < file.getNumSamples(); ++i)
        file.setSample (0, i, file.getSample (0, i) * (1.0f + (float) (i / 256) / 32.0f));

    loadFile (file);

    // The tables are the file's cycles in order, normalised, at positions 0, 1/31 ... 1.
    ASSERT_EQ (collector.tables.size(), 32);
    EXPECT_TRUE (removed.tables.isEmpty());
    // This is the peak of the whole file, not of one cycle. Dividing each table by it keeps the
    // loudness steps between the tables.
    const auto peak = file.getMagnitude (0, 0, file.getNumSamples());

    for (int t = 0; t < 32; ++t)
    {
        EXPECT_DOUBLE_EQ (collector.positions[t], t / 31.0) << t;
        ASSERT_EQ (collector.tables[t].getNumSamples(), 256) << t;

        for (int i = 0; i < 256; i += 7)
            ASSERT_NEAR (collector.tables[t].getSample (0, i), file.getSample (0, t * 256 + i) / peak, 1.0e-6f) << t << " " << i;
    }

    // A file of one cycle gives one table at position 0.
    collector.tables.clear();
    collector.positions.clear();
    // With one table the spacing 1 / (count - 1) would divide by zero, so position 0 has to be
    // handled as its own case.
    loadFile (makePeriodicFile (256, 1), "{PROJECT_FOLDER}single.wav");
    ASSERT_EQ (collector.positions.size(), 1);
    EXPECT_EQ (collector.positions[0], 0.0);

    // The collector is a local object and the synth belongs to the fixture, so it has to be taken
    // off the list before it goes out of scope.
    synth.removeResynthesisListener (&collector);
}

TEST_F (WavetableResynthesisFixture, AListenerThatRemovesItselfDuringACallLeavesTheOthersEveryTable)
{
    struct Counter  : public WavetableSynth::ResynthesisListener
    {
        void resynthesisTableExtracted (const juce::AudioBuffer<float>&, double position) override
        {
            positions.add (position);

            // The callback is optional: the staying listener has none, and calling an empty
            // std::function would throw.
            if (onCall)
                onCall();
        }

        std::function<void()> onCall;
        juce::Array<double> positions;
    };

    // The first listener leaves on its first table, so that the list changes under the call.
    Counter leaving, staying;
    // The removal runs inside the listener's own notification, so it must neither wait for that
    // call to end nor upset the walk through the list.
    leaving.onCall = [&] { synth.removeResynthesisListener (&leaving); };
    synth.addResynthesisListener (&leaving);
    synth.addResynthesisListener (&staying);

    synth.prepareToPlay (fileRate, 512);
    loadFile (makePeriodicFile (256, 32));

    // The leaving listener was added first, so its removal shifts the staying one forward in the
    // list. A plain index walk would then skip the staying listener for the first table, leaving
    // it 31 instead of 32.
    EXPECT_EQ (leaving.positions.size(), 1);
    ASSERT_EQ (staying.positions.size(), 32);
    EXPECT_EQ (staying.positions.getFirst(), 0.0);
    EXPECT_EQ (staying.positions.getLast(), 1.0);

    synth.removeResynthesisListener (&staying);
}

TEST_F (WavetableResynthesisFixture, ListenersAddedAndRemovedOnAnotherThreadDuringResynthesesConcurrency)
{
    struct Counter  : public WavetableSynth::ResynthesisListener
    {
        void resynthesisTableExtracted (const juce::AudioBuffer<float>&, double) override
        {
            ++numTables;

            if (removed.load())
                ++numAfterRemoval;
        }

        // The counters are atomic because the loading thread writes them while the other thread
        // adds and removes listeners and flips the flag.
        std::atomic<int> numTables { 0 }, numAfterRemoval { 0 };
        std::atomic<bool> removed { true };
    };

    Counter steady, coming;
    synth.addResynthesisListener (&steady);
    synth.prepareToPlay (fileRate, 512);

    std::atomic<bool> done { false };

    // Once removeResynthesisListener has returned, the listener hears nothing more.
    std::thread other ([&]
    {
        while (! done.load())
        {
            // The flag is cleared before adding, since a table may arrive as soon as the listener
            // is on the list. It is set again only after the removal has returned, so a call that
            // was still running during the removal does not count as late.
            coming.removed = false;
            synth.addResynthesisListener (&coming);
            std::this_thread::yield();
            synth.removeResynthesisListener (&coming);
            coming.removed = true;
        }
    });

    constexpr int numFiles = 20;

    // A reference of its own for each file makes every pass a new load while the other thread
    // keeps changing the list.
    for (int i = 0; i < numFiles; ++i)
        loadFile (makePeriodicFile (256, 32), "{PROJECT_FOLDER}file" + juce::String (i) + ".wav");

    // The other thread ends its loop with a removal, so after the join the coming listener is off
    // the list and its counters are final.
    done = true;
    other.join();

    // The steady listener must not miss tables because of the changes around it: 20 files of 32
    // tables make 640 calls.
    EXPECT_EQ (steady.numTables.load(), numFiles * 32);
    EXPECT_EQ (coming.numAfterRemoval.load(), 0);
    synth.removeResynthesisListener (&steady);
}

TEST (WavetableResynthesis, CacheFormRoundTripsAndRefusesCountsThatDoNotFitItsAudio)
{
    ResynthesisResult original;
    original.sampleRate = fileRate;
    // Two channels are used because the second is the inverse of the first, so a wrong channel
    // order in the stored form fails the comparison.
    ASSERT_TRUE (WavetableResynthesis::splitIntoCycles (makePeriodicFile (256, 8, 0.5f, 2), 256, original).wasOk());

    const auto block = original.toMemoryBlock();
    ResynthesisResult copy;
    ASSERT_TRUE (copy.fromMemoryBlock (block).wasOk());
    EXPECT_EQ (copy.sampleRate, fileRate);
    EXPECT_EQ (copy.numChannels, 2);
    ASSERT_EQ (copy.tables.size(), 8);

    for (int t = 0; t < 8; ++t)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR (copy.tables.getReference (t).getSample (c, i), original.tables.getReference (t).getSample (c, i), 1.0e-6f);

    // The offset is in bytes from the start of the block: the magic number lies at 0 and the table
    // count at 4. The value overwrites the four bytes there.
    struct Case { const char* name; int offset; int value; };
    const Case cases[] =
    {
        { "wrong magic",        0, 0x12345678 },
        { "no tables",          4, 0 },
        { "negative count",     4, -3 },
        { "more tables than samples", 4, 100000 },
    };

    for (const auto& c : cases)
    {
        // A fresh copy for each case, so that the damage from one does not reach the next.
        auto damaged = block;
        juce::ByteOrder::littleEndianInt (damaged.getData());
        // The stored numbers are little-endian, so the value is swapped on big-endian machines.
        // The cast keeps the bits, so -3 is still read as a negative count.
        const auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint32) c.value);
        std::memcpy (juce::addBytesToPointer (damaged.getData(), c.offset), &v, 4);

        ResynthesisResult r;
        EXPECT_TRUE (r.fromMemoryBlock (damaged).failed()) << c.name;
        // A refused block must leave no tables behind, so a caller cannot play a half-read result.
        EXPECT_TRUE (r.tables.isEmpty()) << c.name;
    }

    // Six bytes end in the middle of the table count, which covers bytes 4 to 7.
    ResynthesisResult truncated;
    EXPECT_TRUE (truncated.fromMemoryBlock (juce::MemoryBlock (block.getData(), 6)).failed());
}

TEST (WavetableResynthesis, CachedTablesLongerThanAnyResynthesisWritesAreRefused)
{
    // Each table is low-passed with an FFT of its length for every mip-map level: a cache file
    // claiming a few tables of a million samples kept the loading thread busy for minutes.
    struct Case { int tableSize; bool accepted; };

    for (const auto c : { Case { 8192, true }, Case { 1 << 15, false }, Case { 1 << 20, false } })
    {
        ResynthesisResult original;
        original.sampleRate = fileRate;
        // Splitting itself accepts these lengths; the limit applies when the block is read back.
        // The two refused sizes are 32768 and 1048576 samples.
        ASSERT_TRUE (WavetableResynthesis::splitIntoCycles (makePeriodicFile (c.tableSize, 2), c.tableSize, original).wasOk());

        ResynthesisResult copy;
        EXPECT_EQ (copy.fromMemoryBlock (original.toMemoryBlock()).wasOk(), c.accepted) << c.tableSize;
    }
}

TEST (WavetableResynthesis, MipMapLevelsAreSpacedAroundTheirRootsAndEndAtTheHighestKey)
{
    ResynthesisResult result;
    result.sampleRate = fileRate;
    ASSERT_TRUE (WavetableResynthesis::splitIntoCycles (makePeriodicFile (256, 2), 256, result).wasOk());

    struct Case { int spacing; int numLevels; int firstRoot; int lastLow; };
    // Roots start at half the spacing, rounded down, and go up by the spacing while they stay
    // within key 127. A spacing of 24 gives 12, 36, 60, 84 and 108, so five levels, the last from
    // key 108 - 12 = 96. A spacing of 127 gives root 63 alone.
    const Case cases[] = { { 12, 11, 6, 120 }, { 24, 5, 12, 96 }, { 1, 128, 0, 127 }, { 127, 1, 63, 0 } };

    for (const auto& c : cases)
    {
        ResynthesisOptions options;
        options.mipMapSize = c.spacing;
        // A new tree for each spacing, because the child count below is compared with the levels
        // of a single build.
        result.wavetableData = juce::ValueTree ("wavetableData");
        ASSERT_TRUE (WavetableResynthesis::buildMipMaps (result, options).wasOk());

        const auto& tree = result.wavetableData;
        ASSERT_EQ (tree.getNumChildren(), c.numLevels) << c.spacing;
        EXPECT_EQ ((int) tree.getChild (0).getProperty ("Root"), c.firstRoot) << c.spacing;
        EXPECT_EQ ((int) tree.getChild (0).getProperty ("LoKey"), 0) << c.spacing;

        const auto last = tree.getChild (c.numLevels - 1);
        EXPECT_EQ ((int) last.getProperty ("LoKey"), c.lastLow) << c.spacing;
        EXPECT_LE ((int) last.getProperty ("HiKey"), 127) << c.spacing;

        for (const auto& set : tree)
            EXPECT_TRUE (WavetableSound (set, nullptr).isValid()) << c.spacing;
    }

    // A table of a few samples stretched to the longest table reads only its own samples.
    juce::AudioBuffer<float> tiny (1, 4);
    // A new buffer of this type holds undefined samples, so it is cleared before the single 1 is
    // set.
    tiny.clear();
    tiny.setSample (0, 1, 1.0f);
    const auto stretched = WavetableResynthesis::resampleTable (tiny, 2048, 6, fileRate);
    EXPECT_EQ (stretched.getNumSamples(), 2048);
    // Interpolating around a single 1 may overshoot a little, so the bound is 2. Memory from
    // outside the four samples could give far larger values.
    EXPECT_LE (stretched.getMagnitude (0, 2048), 2.0f);

    // A spacing of 0 would never move on to another root, so it has to be refused.
    ResynthesisOptions none;
    none.mipMapSize = 0;
    EXPECT_TRUE (WavetableResynthesis::buildMipMaps (result, none).failed());
}

TEST (WavetableResynthesis, CycleDetectionTableSizesAndOptionsFollowTheirRules)
{
    EXPECT_EQ (WavetableResynthesis::detectCycleLengthFromSplit (makePeriodicFile (256, 32)), 256);
    EXPECT_EQ (WavetableResynthesis::detectCycleLengthFromSplit (makePeriodicFile (2048, 32)), 2048);
    // A result of 0 means that no cycle length was found.
    EXPECT_EQ (WavetableResynthesis::detectCycleLengthFromSplit (makePeriodicFile (100, 10)), 0);

    // With the flag set, the sizes are powers of two between the two limits. Without it the cycle
    // length is used as it is: 44100 / 440 is 100.2, which gives 100.
    EXPECT_EQ (WavetableResynthesis::getTableSizeForNote (126, fileRate, true), 128);
    EXPECT_EQ (WavetableResynthesis::getTableSizeForNote (6, fileRate, true), 2048);
    EXPECT_EQ (WavetableResynthesis::getTableSizeForNote (69, fileRate, false), 100);

    struct RootCase { double cycleLength; int root; int pitch; };
    // The pitch is the correction in cents back to the root, cut towards zero. 100 samples are 441
    // Hz, 3.9 cents above note 69, hence -3. 452 Hz is 46.6 cents above note 69 and 454 Hz is 45.8
    // below note 70, so the nearest note changes between them.
    const RootCase roots[] = { { 100.0, 69, -3 }, { fileRate / 261.6255653, 60, 0 }, { fileRate / 452.0, 69, -46 }, { fileRate / 454.0, 70, 45 } };

    for (const auto& c : roots)
    {
        juce::ValueTree v ("wavetable");
        WavetableResynthesis::setRootFromFrequency (v, fileRate, c.cycleLength);
        // The fallbacks lie outside the expected values, so a property that was not written fails
        // the check.
        EXPECT_EQ ((int) v.getProperty ("Root", -1), c.root) << c.cycleLength;
        EXPECT_EQ ((int) v.getProperty ("Pitch", -1000), c.pitch) << c.cycleLength;
    }

    juce::ValueTree tooLow ("wavetable");
    // 2 Hz lies about two octaves below note 0, so there is no root to store and the property
    // stays absent.
    WavetableResynthesis::setRootFromFrequency (tooLow, fileRate, fileRate / 2.0);
    EXPECT_FALSE (tooLow.hasProperty ("Root"));

    ResynthesisOptions o;
    const auto hash = o.getHash();
    // A cycle count of 100 becomes the power of two 128, an unknown phase mode ends up as
    // StaticPhase, and a key that is absent, such as RemoveNoise, keeps its value.
    o.fromJSON (juce::JSON::parse (R"({ "NumCycles": 100, "PhaseMode": "Foo", "MipMapSize": 24 })"));
    EXPECT_EQ (o.numCycles, 128);
    EXPECT_EQ (o.phaseMode, ResynthesisOptions::PhaseMode::StaticPhase);
    EXPECT_EQ (o.mipMapSize, 24);
    EXPECT_TRUE (o.removeNoise);
    EXPECT_NE (o.getHash(), hash);

    // 1000 would round to 1024, so the result also shows the upper limit of 512.
    o.fromJSON (juce::JSON::parse (R"({ "NumCycles": 1000, "PhaseMode": "DynamicPhase", "RemoveNoise": false })"));
    EXPECT_EQ (o.numCycles, 512);
    EXPECT_EQ (o.phaseMode, ResynthesisOptions::PhaseMode::DynamicPhase);
    EXPECT_FALSE (o.removeNoise);

    const auto json = o.toJSON();
    const juce::StringArray keys = { "PhaseMode", "MipMapSize", "CycleMultiplier", "UseTransientMode", "NumCycles", "ForceResynthesis",
                                     "UseLoris", "ReverseOrder", "RemoveNoise", "DenoiseSettings", "RootNote" };
    const auto& props = json.getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), keys.size());

    // The object keeps its properties in the order they were added, so this checks the order of
    // the keys as well as their names.
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ (props.getName (i).toString(), keys[i]);

    EXPECT_EQ (json["PhaseMode"].toString(), "DynamicPhase");
    EXPECT_EQ ((int) json["DenoiseSettings"]["SlowFFTOrder"], 13);
}

} // namespace
} // namespace orvo
