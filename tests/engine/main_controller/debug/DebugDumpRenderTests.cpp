#include "tests/engine/main_controller/support/AudioCallbackTestModules.h"
#include "tests/support/FullDisk.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/services/CodeHandler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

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

} // namespace orvo
