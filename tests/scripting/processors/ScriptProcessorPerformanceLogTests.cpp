#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include "engine/main_controller/debug/DebugLogger.h"

#include <gtest/gtest.h>

namespace orvo
{

// A note callback that takes 50 ms of an 11.6 ms block is named in the debug log with its
// processor, at the script event location, and not as the render callback or the synth that
// merely contain it.
TEST (ScriptProcessorPerformanceLog, ASlowNoteCallbackIsAttributedToItsProcessor)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("reg turns = 0;",
        "var start = Date.getSystemTimeMs(); while (Date.getSystemTimeMs() - start < 50) { turns++; }")).r.wasOk());
    s.prepare();

    auto& logger = s.instrument.getDebugLogger();
    logger.startLogging();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    s.instrument.renderInBlocks (midi, 4 * testing::ScriptProcessorInstrument::blockSize, testing::ScriptProcessorInstrument::blockSize);

    logger.flush();
    const auto log = logger.getLogFile().loadFileAsString();
    logger.stopLogging();
    logger.getLogFile().deleteFile();

    EXPECT_GT ((int) s.evaluate ("turns"), 0);
    EXPECT_TRUE (log.contains ("### PerformanceWarning")) << log;
    EXPECT_TRUE (log.contains ("- Location: `Script::ScriptMidiEventCallback`")) << log;
    EXPECT_FALSE (log.contains ("::MainRenderCallback`")) << log;
}

} // namespace orvo
