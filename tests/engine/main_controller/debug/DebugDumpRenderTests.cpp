#include "tests/engine/main_controller/support/AudioCallbackTestModules.h"
#include "tests/support/FullDisk.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/services/CodeHandler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvo
{

TEST (DebugLoggerDump, RecordedEventsAreRenderedOfflineIntoAWavFileOtherToolsRead)
{
    testing::ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);
    p.probe->signalOffset = 0.5f;    // the rendered samples count up from 0.5: clipped to 1 in the file

    auto& logger = p.instrument.getDebugLogger();
    juce::TemporaryFile target (".wav");

    logger.startRecording (0.25, target.getFile(), false, true);

    juce::AudioSampleBuffer silence (2, 512);
    silence.clear();

    for (int block = 0; block < 22; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 10);

        if (block == 19)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 100);    // at 19 * 512 + 100 = 9828

        logger.recordAudio (midi, silence);
    }

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }, 10000));
    ASSERT_TRUE (target.getFile().existsAsFile());

    // What the offline render produced reached the file: sound up to the last recorded event,
    // silence after it.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.getFile().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 11025);

    juce::AudioSampleBuffer written (2, 11025);
    reader->read (&written, 0, 11025, 0, true, true);
    EXPECT_GT (written.getMagnitude (0, 0, 9828), 0.9f);
    EXPECT_EQ (written.getMagnitude (0, 9900, 11025 - 9900), 0.0f);
    reader.reset();

    // Another program reads the same file: Python's wave module.
    juce::ChildProcess python;
    const auto script = "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())";

    if (! python.start (juce::StringArray { "python3", "-c", script, target.getFile().getFullPathName() }))
        GTEST_SKIP() << "python3 is not installed";

    EXPECT_EQ (python.readAllProcessOutput().trim(), "2 3 44100 11025");
    EXPECT_EQ (python.getExitCode(), 0u);
}

TEST (DebugLoggerDump, ADumpThatDoesNotFitOnTheDiskKeepsTheOldFileAndSaysSo)
{
    testing::ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);

    auto& logger = p.instrument.getDebugLogger();
    juce::TemporaryFile target (".wav");
    const auto old = testing::makeDistinctBytes (20000, 3);
    ASSERT_TRUE (target.getFile().replaceWithData (old.getData(), old.getSize()));

    logger.startRecording (0.1, target.getFile(), false);

    juce::AudioSampleBuffer block (2, 512);
    block.clear();

    {
        const testing::ScopedFullDisk fullDisk (4096);

        for (int i = 0; i < 10; ++i)
            logger.recordAudio ({}, block);

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }, 5000));
    }

    juce::MemoryBlock now;
    target.getFile().loadFileAsData (now);
    EXPECT_EQ (now, old);

    juce::StringArray console;
    p.instrument.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        if (m.message.startsWith ("The audio dump"))
            console.add (m.message);

        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    ASSERT_EQ (console.size(), 1);
    EXPECT_TRUE (console[0].startsWith ("The audio dump " + target.getFile().getFullPathName() + " was not written: ")) << console[0];
}

namespace
{
    struct DumpStateRecorder  : public DebugLogger::Listener
    {
        void recordStateChanged (int state) override    { states.push_back (state); }
        std::vector<int> states;
    };

    /** Records a short events dump with one note and waits until its render is written. */
    void recordAndRenderAnEventsDump (DebugLogger& logger, const juce::File& target)
    {
        logger.startRecording (2 * 512 / 44100.0, target, false, true);

        juce::AudioSampleBuffer silence (2, 512);
        silence.clear();

        for (int block = 0; block < 2; ++block)
        {
            juce::MidiBuffer midi;

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 10);

            logger.recordAudio (midi, silence);
        }

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }, 10000));
        ASSERT_TRUE (target.existsAsFile());
    }
}

// An events dump goes through three states, and its listeners hear each of them in turn:
// recording events, rendering them as audio, written.
TEST (DebugLoggerDump, ListenersHearAnEventsDumpRecordThenRenderThenFinish)
{
    testing::ProbeInstrument p;
    p.instrument.prepareToPlay (44100.0, 512);

    auto& logger = p.instrument.getDebugLogger();
    DumpStateRecorder listener;
    logger.addListener (&listener);

    juce::TemporaryFile target (".wav");
    recordAndRenderAnEventsDump (logger, target.getFile());

    EXPECT_EQ (listener.states, (std::vector<int> { 1, 2, 3 }));
    logger.removeListener (&listener);
}

// The renderer of an events dump stays after its dump is written (the next events dump
// replaces it). Stopping the render then must leave a later audio dump alone, whether it
// waits for its key, records or has ended and awaits the message thread: it is written whole
// and the logger takes the next dump.
TEST (DebugLoggerDump, StoppingTheRenderLeavesALaterAudioDumpToBeWritten)
{
    enum class Stage { waitingForKey, recording, ended };
    struct Case { const char* name; Stage stage; };

    const Case cases[] = {
        { "stopped while the audio dump waits for its key", Stage::waitingForKey },
        { "stopped while the audio dump records",           Stage::recording },
        { "stopped after the audio dump ended",             Stage::ended },
    };

    constexpr int blockSize = 512;
    constexpr int numBlocks = 4;

    // A lambda per case, so that a failed assertion ends only its case.
    const auto runCase = [&] (const Case& c)
    {
        testing::ProbeInstrument p;
        p.instrument.prepareToPlay (44100.0, blockSize);
        auto& logger = p.instrument.getDebugLogger();

        juce::TemporaryFile eventsDump (".wav"), audioDump (".wav");
        recordAndRenderAnEventsDump (logger, eventsDump.getFile());

        DumpStateRecorder listener;
        logger.addListener (&listener);

        logger.startRecording (numBlocks * blockSize / 44100.0, audioDump.getFile(), c.stage == Stage::waitingForKey);
        ASSERT_TRUE (logger.isRecording());

        juce::AudioSampleBuffer block (2, blockSize);
        int blockIndex = 0;

        const auto renderBlock = [&]
        {
            for (int i = 0; i < blockSize; ++i)
            {
                block.setSample (0, i, (float) (blockIndex * blockSize + i) / 4096.0f);
                block.setSample (1, i, 0.25f);
            }

            logger.recordAudio ({}, block);
            ++blockIndex;
        };

        if (c.stage == Stage::waitingForKey)
        {
            logger.stopDumpRendering();
            p.instrument.getKeyboardState().noteOn (1, 60, 1.0f);
        }

        for (int b = 0; b < numBlocks; ++b)
        {
            if (c.stage == Stage::recording && b == numBlocks / 2)
                logger.stopDumpRendering();

            renderBlock();
        }

        if (c.stage == Stage::ended)
            logger.stopDumpRendering();

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }, 2000));
        EXPECT_EQ (listener.states, (std::vector<int> { 2, 3 }));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (audioDump.getFile().createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, numBlocks * blockSize);

        juce::AudioSampleBuffer written (2, numBlocks * blockSize);
        reader->read (&written, 0, numBlocks * blockSize, 0, true, true);

        for (int i = 0; i < numBlocks * blockSize; ++i)
        {
            ASSERT_NEAR (written.getSample (0, i), (float) i / 4096.0f, 1.0e-5f) << i;
            ASSERT_NEAR (written.getSample (1, i), 0.25f, 1.0e-5f) << i;
        }

        logger.startRecording (0.01, audioDump.getFile(), false);
        EXPECT_TRUE (logger.isRecording()) << "the next dump is refused";

        logger.removeListener (&listener);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runCase (c);
    }
}

// A dump is busy until its file is written: a start meanwhile, whether the ended dump awaits the
// message thread's poll or renders its events, is refused (it would resize the buffer the dump
// is written from), and the dump is written whole to its own target.
TEST (DebugLoggerDump, AStartBeforeTheLastDumpIsWrittenIsRefused)
{
    struct Case { const char* name; bool recordEvents; };

    const Case cases[] = {
        { "an audio dump that awaits the poll", false },
        { "an events dump that renders",        true },
    };

    constexpr int blockSize = 512;
    constexpr int length = 3 * blockSize;

    const auto runCase = [&] (const Case& c)
    {
        testing::ProbeInstrument p;
        p.instrument.prepareToPlay (44100.0, blockSize);
        auto& logger = p.instrument.getDebugLogger();
        DumpStateRecorder listener;
        logger.addListener (&listener);

        juce::TemporaryFile first (".wav"), second (".wav");
        logger.startRecording (length / 44100.0, first.getFile(), false, c.recordEvents);

        juce::AudioSampleBuffer block (2, blockSize);

        for (int b = 0; b < 3; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                block.setSample (0, i, (float) (b * blockSize + i) / 4096.0f);
                block.setSample (1, i, -0.25f);
            }

            juce::MidiBuffer midi;

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

            logger.recordAudio (midi, block);
        }

        if (c.recordEvents)
            ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.states.size() == 2; }));

        logger.startRecording (0.5, second.getFile(), false);
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }, 10000));

        EXPECT_EQ (listener.states, c.recordEvents ? (std::vector<int> { 1, 2, 3 }) : (std::vector<int> { 2, 3 }));
        EXPECT_FALSE (second.getFile().existsAsFile()) << "the refused dump wrote its file";

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (first.getFile().createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, length);

        if (! c.recordEvents)
        {
            juce::AudioSampleBuffer written (2, length);
            reader->read (&written, 0, length, 0, true, true);

            for (int i = 0; i < length; ++i)
            {
                ASSERT_NEAR (written.getSample (0, i), (float) i / 4096.0f, 1.0e-5f) << i;
                ASSERT_NEAR (written.getSample (1, i), -0.25f, 1.0e-5f) << i;
            }
        }

        logger.removeListener (&listener);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runCase (c);
    }
}

// Events dumps recorded one after another on an audio thread that keeps rendering blocks, each
// rendered on its own thread and written on the message thread's poll: each dump is heard
// recording events, rendering and written, in turn, and its file holds the whole length.
TEST (DebugLoggerConcurrency, EventsDumpsOfAnAudioThreadAreEachRenderedAndWrittenInTurn)
{
    testing::ProbeInstrument p;
    constexpr int blockSize = 256;
    p.instrument.prepareToPlay (44100.0, blockSize);

    auto& logger = p.instrument.getDebugLogger();
    DumpStateRecorder listener;
    logger.addListener (&listener);

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer silence (2, blockSize);
        silence.clear();

        for (int b = 0; ! stop.load(); ++b)
        {
            juce::MidiBuffer midi;

            if (b % 2 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 10);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);

            logger.recordAudio (midi, silence);
            std::this_thread::yield();
        }
    });

    // Also when an assertion leaves the test early.
    struct Joiner
    {
        ~Joiner()    { stopFlag = true; thread.join(); }
        std::atomic<bool>& stopFlag;
        std::thread& thread;
    } joiner { stop, audio };

    constexpr int length = 3 * blockSize;
    constexpr int numDumps = 8;
    juce::TemporaryFile target (".wav");

    for (int d = 0; d < numDumps; ++d)
    {
        SCOPED_TRACE ("dump " + std::to_string (d));
        ASSERT_TRUE (target.getFile().deleteFile());

        logger.startRecording (length / 44100.0, target.getFile(), false, true);
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }, 10000));

        ASSERT_EQ (listener.states.size(), (size_t) (3 * d + 3));
        EXPECT_EQ (std::vector<int> (listener.states.end() - 3, listener.states.end()), (std::vector<int> { 1, 2, 3 }));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.getFile().createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, length);
    }

    logger.removeListener (&listener);
}

// An instrument destroyed in the middle of a dump, whose hand-over the message thread polls:
// nothing of the dump runs after the instrument is gone (no file, no listener call), whatever
// the dump was waiting for.
TEST (DebugLoggerDump, NothingOfADumpRunsAfterItsInstrumentIsDestroyed)
{
    enum class Stage { waitingForKey, recording, ended };
    struct Case { const char* name; Stage stage; bool recordEvents; };

    const Case cases[] = {
        { "an audio dump waiting for its key",    Stage::waitingForKey, false },
        { "an audio dump recording",              Stage::recording,     false },
        { "an audio dump that awaits the poll",   Stage::ended,         false },
        { "an events dump that awaits the poll",  Stage::ended,         true },
    };

    constexpr int blockSize = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto p = std::make_unique<testing::ProbeInstrument>();
        p->instrument.prepareToPlay (44100.0, blockSize);
        auto& logger = p->instrument.getDebugLogger();
        DumpStateRecorder listener;
        logger.addListener (&listener);

        juce::TemporaryFile target (".wav");
        logger.startRecording (2 * blockSize / 44100.0, target.getFile(), c.stage == Stage::waitingForKey, c.recordEvents);

        juce::AudioSampleBuffer silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        for (int b = 0; b < (c.stage == Stage::ended ? 2 : 1); ++b)
            logger.recordAudio (midi, silence);

        p = nullptr;
        const auto heardBefore = listener.states;
        testing::runMessageLoopFor (100);

        EXPECT_EQ (listener.states, heardBefore);
        EXPECT_FALSE (target.getFile().existsAsFile());
    }
}

} // namespace orvo
