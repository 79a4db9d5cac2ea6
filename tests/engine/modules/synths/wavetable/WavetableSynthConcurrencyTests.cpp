/*
 * Renders a whole instrument on one thread while the test thread replaces banks, files, options
 * and attributes of its wavetable synth. Each test waits until blocks are being rendered, makes
 * its changes, waits until the sample manager has no function pending for the synth, and then
 * stops and joins its threads. The end state is checked after that, when the last request has to
 * be the one that holds. The test's own threads share a stop flag and counters, which are atomic,
 * besides the instrument and the synth under test.
 */
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/engine/modules/synths/wavetable/WavetableAppData.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace
{

using namespace wavetable_test_data;

// A resynthesis takes about 8 s under the thread sanitizer alone and far longer on a machine
// running other test trees at once: the wait is generous, and ends as soon as the work is done.
bool waitFor (const std::function<bool()>& condition)
{
    // 24000 pauses of 5 ms are two minutes, plus the time the condition itself takes.
    for (int i = 0; i < 24000; ++i)
    {
        if (condition())
            return true;

        juce::Thread::sleep (5);
    }

    // Looks once more, so that work which ended during the last pause still counts.
    return condition();
}

TEST (WavetableSynthConcurrency, BanksLoadOnTheLoadingThreadWhileNotesRender)
{
    // Lives for the whole test, because its audio folder holds the bank files that the loads read.
    const ScopedWavetableAppData appData;

    // Bank 1 has one set of two tables, bank 2 two sets of four.
    const auto writeBank = [] (const char* name, const juce::ValueTree& w)
    {
        const auto bytes = toBytes (w);
        ScopedWavetableAppData::getAudioFolder().getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
    };

    const TableFunction sine = [] (int t, int i) { return scaledSine (4, 256, t, i); };
    writeBank ("a.vwt", makeWavetable ({ makeSet (2, 256, 60, 0, 127, sine) }));
    writeBank ("b.vwt", makeWavetable ({ makeSet (4, 256, 40, 0, 63, sine), makeSet (4, 256, 80, 64, 127, sine) }));

    testing::TestInstrumentProcessor instrument;
    auto* synth = new WavetableSynth (&instrument, "Wavetable", 16);
    synth->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);
    // No audio runs yet, so the bank is loaded when the call returns, and the next line relies on
    // that. Once blocks are rendered, the loads go to the loading thread.
    synth->setBankIndex (1, true);
    ASSERT_EQ (synth->getNumSounds(), 1);

    constexpr int blockSize = 256;
    instrument.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> shouldStop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread renderer ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int n = 0; ! shouldStop; ++n)
        {
            juce::MidiBuffer midi;
            // The key stays the same for four blocks, so the note-off in the fourth belongs to the
            // note-on in the first. The keys run from 48 to 71 and so cross the split of bank 2
            // between 63 and 64, which brings both of its sets into play.
            const auto note = 48 + (n / 4) % 24;

            if (n % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 3);
            else if (n % 4 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 5);

            buffer.clear();
            instrument.processBlock (buffer, midi);
            ++numBlocks;
            // The short pause leaves processor time to the loading thread and the test thread.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Without this wait the changes could be over before the first block is rendered, and nothing
    // would overlap.
    ASSERT_TRUE (waitFor ([&] { return numBlocks.load() > 20; }));

    for (int i = 0; i < 10; ++i)
    {
        // Even passes ask for bank 2 and odd ones for bank 1, so the last pass, i = 9, ends on
        // bank 1. The table index moves at the same time, from 0 to 0.9.
        synth->setBankIndex (2 - i % 2, true);
        synth->setAttribute (WavetableSynth::TableIndexValue, (float) i / 10.0f, dispatch::DispatchType::ignore);
        juce::Thread::sleep (5);
    }

    auto& sampleManager = instrument.getSampleManager();
    // Calls to setBankIndex return before their loads are done while audio runs, so the sounds may
    // be checked only when nothing is pending.
    ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));

    const auto blocksAfterChanges = numBlocks.load();
    // Another twenty blocks show that the renderer goes on with the sounds of the last load and is
    // not stuck.
    ASSERT_TRUE (waitFor ([&] { return numBlocks.load() > blocksAfterChanges + 20; }));

    // The renderer uses local variables of this test by reference, so it has to be joined before
    // they go out of scope.
    shouldStop = true;
    renderer.join();

    // The last request is the bank that holds.
    EXPECT_EQ (synth->getBankIndex(), 1);
    ASSERT_EQ (synth->getNumSounds(), 1);
    EXPECT_EQ (synth->getWavetableSound (0)->getTableAmount(), 2);
}

TEST (WavetableSynthConcurrency, DisplayReadsTheTableWhileBanksAreReplaced)
{
    const ScopedWavetableAppData appData;

    const auto writeBank = [] (const char* name, const juce::ValueTree& w)
    {
        const auto bytes = toBytes (w);
        ScopedWavetableAppData::getAudioFolder().getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
    };

    const TableFunction sine = [] (int t, int i) { return scaledSine (4, 256, t, i); };
    writeBank ("a.vwt", makeWavetable ({ makeSet (2, 256, 60, 0, 127, sine) }));
    // The banks differ in table size as well as in amount. A reader that combined the length of
    // 512 from this bank with a table of 256 from the other would run past the table's end.
    writeBank ("b.vwt", makeWavetable ({ makeSet (4, 512, 60, 0, 127, sine) }));

    testing::TestInstrumentProcessor instrument;
    auto* synth = new WavetableSynth (&instrument, "Wavetable", 4);
    synth->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);
    synth->setBankIndex (1, true);

    constexpr int blockSize = 128;
    instrument.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> shouldStop { false };
    std::atomic<int> numBlocks { 0 }, numDisplays { 0 };

    std::thread renderer ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int n = 0; ! shouldStop; ++n)
        {
            juce::MidiBuffer midi;

            // A note starts in every second block and none is released, so voices are being
            // started all the while the sounds are replaced.
            if (n % 2 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            buffer.clear();
            instrument.processBlock (buffer, midi);
            ++numBlocks;
        }
    });

    // The display: reads the table the last voice plays, as the waveform component does.
    std::thread display ([&]
    {
        float sum = 0.0f;

        while (! shouldStop)
        {
            // The pointer is null again on each pass and is checked after the call, so a pass that
            // gets no table reads nothing.
            const float* values = nullptr;
            int numValues = 0;
            float normalise = 1.0f;
            synth->getWaveformTableValues (0, &values, numValues, normalise);

            if (values != nullptr)
                for (int i = 0; i < numValues; ++i)
                    sum += values[i];

            // The script interface reads the loaded wavetable's tree.
            sum += (float) synth->getCurrentWavetableData().getNumChildren();

            ++numDisplays;
        }

        juce::ignoreUnused (sum);
    });

    ASSERT_TRUE (waitFor ([&] { return numBlocks.load() > 20 && numDisplays.load() > 20; }));

    for (int i = 0; i < 40; ++i)
    {
        // The bank alternates every pass and the bend runs through 0, 20 and 40, so each bank
        // meets each bend value. The last pass, i = 39, asks for bank 1.
        synth->setBankIndex (2 - i % 2, true);
        synth->setAttribute (WavetableSynth::RefreshMipmap, (float) (i % 2), dispatch::DispatchType::ignore);
        synth->setAttribute (WavetableSynth::BendValue, (float) (i % 3) * 20.0f, dispatch::DispatchType::ignore);
        juce::Thread::sleep (2);
    }

    auto& sampleManager = instrument.getSampleManager();
    ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));

    shouldStop = true;
    renderer.join();
    display.join();

    EXPECT_EQ (synth->getBankIndex(), 1);
}

/** Hands out a periodic file whose length depends on the reference, as the pool would. */
struct PeriodicFileProvider  : public MultiChannelAudioBuffer::DataProvider
{
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, reference));
        // The number of cycles tells the files apart in the result: 64 cycles of 256 samples for
        // the long one, 16 for the others. As 256 is a power of two, the cycles can become tables
        // without a spectral analysis.
        const auto numCycles = reference.endsWith ("long.wav") ? 64 : 16;
        s->buffer.setSize (1, 256 * numCycles);

        for (int i = 0; i < s->buffer.getNumSamples(); ++i)
            s->buffer.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * (i % 256) / 256.0));

        s->sampleRate = 44100.0;
        return s;
    }

    juce::File parseFileReference (const juce::String&) override     { return {}; }
};

TEST (WavetableSynthConcurrency, AudioFilesReplacedWhileTheLoadingThreadResynthesises)
{
    testing::TestInstrumentProcessor instrument;
    auto* synth = new WavetableSynth (&instrument, "Wavetable", 4);
    synth->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);
    instrument.prepareToPlay (48000.0, 256);
    synth->getAudioFile().setProvider (new PeriodicFileProvider());

    std::atomic<bool> shouldStop { false };
    std::atomic<int> numBlocks { 0 };

    // The audio runs, so the jobs go to the loading thread.
    std::thread renderer ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int n = 0; ! shouldStop; ++n)
        {
            juce::MidiBuffer midi;

            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            buffer.clear();
            instrument.processBlock (buffer, midi);
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    ASSERT_TRUE (waitFor ([&] { return numBlocks.load() > 20; }));

    // Scripts change the cache folder and the options while jobs run.
    const juce::TemporaryFile cacheFolder;
    // TemporaryFile chooses an unused path without creating anything there, so the folder is made
    // here. It may hold cache files by the end, hence the recursive delete.
    cacheFolder.getFile().createDirectory();

    for (int i = 0; i < 10; ++i)
    {
        // Even passes load the long file and odd ones the short, so the last pass, i = 9, leaves
        // the short file as the one that counts.
        synth->getAudioFile().fromBase64String (i % 2 == 0 ? "{PROJECT_FOLDER}long.wav" : "{PROJECT_FOLDER}short.wav");

        // The options change after the reference, so a job that the reference has started may
        // already be running when they do.
        auto options = synth->getResynthesisOptions();
        options.cycleMultiplier = 2 + i % 3;
        synth->setResynthesisOptions (options);
        // Passes 0, 3, 6 and 9 set an empty file in place of the folder, so the cache setting
        // changes between jobs as well as under a running one.
        synth->setResynthesisCacheDirectory (i % 3 == 0 ? juce::File() : cacheFolder.getFile(), i % 4 == 0);
        juce::Thread::sleep (1);
    }

    auto& sampleManager = instrument.getSampleManager();
    ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));

    shouldStop = true;
    renderer.join();

    EXPECT_EQ (synth->getBankIndex(), WavetableSynth::resynthesisBankIndex);
    ASSERT_EQ (synth->getNumSounds(), 11);
    // Sixteen tables are the sixteen cycles of the short file; a late result of the long one would
    // show 64.
    EXPECT_EQ (synth->getWavetableSound (0)->getTableAmount(), 16);
    cacheFolder.getFile().deleteRecursively();
}

/** Hands out a saw of 100 samples per period, which only the spectral resynthesis can take. */
struct PeriodicSawProvider  : public MultiChannelAudioBuffer::DataProvider
{
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, reference));
        s->buffer.setSize (1, 8000);

        // The 8000 samples are 80 periods of a ramp from -0.5 to just below 0.5.
        for (int i = 0; i < s->buffer.getNumSamples(); ++i)
            s->buffer.setSample (0, i, (float) (0.5 * (2.0 * std::fmod (i / 100.0, 1.0) - 1.0)));

        s->sampleRate = 44100.0;
        return s;
    }

    juce::File parseFileReference (const juce::String&) override     { return {}; }
};

/** A pitch detector that notes the thread it is asked on. */
struct ThreadNotingDetector
{
    // Answers 441 Hz for any input, which is the true pitch of the saw above: 44100 / 100.
    static double detect (juce::AudioSampleBuffer&, int, int, double)
    {
        // The thread is stored before the count is raised, so a reader that sees a count above 0
        // also finds a thread.
        threadId = juce::Thread::getCurrentThreadId();
        ++numCalls;
        return 441.0;
    }

    // The detector is installed as a static function without an object, so what it notes has to be
    // static too. The members are atomic because they are written on one thread and read on
    // another.
    static inline std::atomic<juce::Thread::ThreadID> threadId { nullptr };
    static inline std::atomic<int> numCalls { 0 };
};

TEST (WavetableSynthConcurrency, SpectralResynthesisRunsOnTheLoadingThreadWhileNotesRender)
{
    // Installed before the first load and removed once no job is pending, because the loading
    // thread calls it in between.
    juce::VariantBuffer::setPitchDetector (&ThreadNotingDetector::detect);

    testing::TestInstrumentProcessor instrument;
    auto* synth = new WavetableSynth (&instrument, "Wavetable", 4);
    synth->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);
    instrument.prepareToPlay (48000.0, 256);
    synth->getAudioFile().setProvider (new PeriodicSawProvider());

    auto options = synth->getResynthesisOptions();
    // Without this the 80 periods of the file would call for more tables; eight keep the work
    // short and give the final check its number.
    options.numCycles = 8;
    synth->setResynthesisOptions (options);

    std::atomic<bool> shouldStop { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };

    std::thread renderer ([&]
    {
        // Stored before the first block, so the wait for more than 20 blocks also makes sure that
        // the id is there.
        audioThread = juce::Thread::getCurrentThreadId();
        juce::AudioBuffer<float> buffer (2, 256);

        for (int n = 0; ! shouldStop; ++n)
        {
            juce::MidiBuffer midi;

            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

            buffer.clear();
            instrument.processBlock (buffer, midi);
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    ASSERT_TRUE (waitFor ([&] { return numBlocks.load() > 20; }));

    // Three references follow each other without a pause, so a new request can arrive while an
    // earlier one is still being worked on.
    for (int i = 0; i < 3; ++i)
        synth->getAudioFile().fromBase64String ("{PROJECT_FOLDER}saw" + juce::String (i) + ".wav");

    auto& sampleManager = instrument.getSampleManager();
    ASSERT_TRUE (waitFor ([&] { return ! sampleManager.hasPendingFunction (synth); }));
    const auto blocksAfterLoading = numBlocks.load();
    ASSERT_TRUE (waitFor ([&] { return numBlocks.load() > blocksAfterLoading + 20; }));

    shouldStop = true;
    renderer.join();
    juce::VariantBuffer::setPitchDetector (nullptr);

    // Checked first, because without a call the noted thread would still be null and differ from
    // both threads below, which would prove nothing.
    ASSERT_GT (ThreadNotingDetector::numCalls.load(), 0);
    EXPECT_NE (ThreadNotingDetector::threadId.load(), audioThread.load());
    // The test thread made the requests, so this shows that the analysis was handed on and did not
    // run inside fromBase64String.
    EXPECT_NE (ThreadNotingDetector::threadId.load(), juce::Thread::getCurrentThreadId());
    ASSERT_EQ (synth->getNumSounds(), 11);
    EXPECT_EQ (synth->getWavetableSound (0)->getTableAmount(), 8);
}

} // namespace
} // namespace orvo
