#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include "language/dsp/DspFactory.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;

} // namespace

// A script MIDI processor offers "Libraries" and "Buffer": the core library makes a module
// that processes a buffer of the script's own.
TEST (ScriptLibraries, AScriptProcessorLoadsTheCoreLibraryAndProcessesABuffer)
{
    ScriptProcessorInstrument s;
    const auto result = s.compile (ScriptProcessorInstrument::makeScript (
        "const var noise = Libraries.load(\"core\", \"\").createModule(\"noise\");\n"
        "const var b = Buffer.create(64);\n"
        "noise.prepareToPlay(44100.0, 64);\n"
        "noise.processBlock(b);\n"));

    ASSERT_TRUE (result.r.wasOk()) << result.r.getErrorMessage();
    EXPECT_EQ (s.evaluate ("Libraries.load(\"core\", \"\").getModuleList().length"), juce::var (12));
    EXPECT_TRUE (s.evaluate ("noise.getInfo()").toString().startsWith ("Name: noise"));
    EXPECT_GT ((double) s.evaluate ("b.getMagnitude(0, 64)"), 0.0);
}

// Each compile makes a new loader and drops the old one; the controller's own loader keeps
// the registry, so a library loaded by the first compile is still known after the second.
TEST (ScriptLibraries, ALoadedLibraryOutlivesTheRecompileOfItsScript)
{
    ScriptProcessorInstrument s;

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "const var lib = Libraries.load(\"no_such_library\", \"\");")).r.wasOk());

    EXPECT_EQ (s.evaluate ("lib.getErrorCode()"), juce::var (2));
    EXPECT_NE (s.instrument.getLibraryLoader(), nullptr);

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var x = 1;")).r.wasOk());

    EXPECT_TRUE (s.evaluate ("Libraries.list()").toString().contains ("\nno_such_library"));
}

// module >> buffer and module << buffer let the module process the buffer in place, as its
// processBlock does; the expression gives the module back.
TEST (ScriptLibraries, AModuleShiftedIntoABufferOrAnArrayOfBuffersProcessesIt)
{
    ScriptProcessorInstrument s;
    const auto result = s.compile (ScriptProcessorInstrument::makeScript (
        "const var noise = Libraries.load(\"core\", \"\").createModule(\"noise\");\n"
        "noise.prepareToPlay(44100.0, 64);\n"
        "const var a = Buffer.create(64);\n"
        "const var l = Buffer.create(64);\n"
        "const var r = Buffer.create(64);\n"
        "const var untouched = Buffer.create(64);\n"
        "const var shifted = noise >> a;\n"
        "noise << [l, r];\n"
        "noise >> 5;\n"));

    ASSERT_TRUE (result.r.wasOk()) << result.r.getErrorMessage();
    EXPECT_GT ((double) s.evaluate ("a.getMagnitude(0, 64)"), 0.0);
    EXPECT_GT ((double) s.evaluate ("l.getMagnitude(0, 64)"), 0.0);
    EXPECT_GT ((double) s.evaluate ("r.getMagnitude(0, 64)"), 0.0);
    EXPECT_EQ ((double) s.evaluate ("untouched.getMagnitude(0, 64)"), 0.0);
    EXPECT_TRUE ((bool) s.evaluate ("shifted == noise"));
}

// The module's own errors reach the script at the operator.
TEST (ScriptLibraries, AModuleShiftedIntoTooManyBuffersReportsTheModulesError)
{
    ScriptProcessorInstrument s;
    const auto result = s.compile (ScriptProcessorInstrument::makeScript (
        "const var noise = Libraries.load(\"core\", \"\").createModule(\"noise\");\n"
        "noise.prepareToPlay(44100.0, 64);\n"
        "noise >> [Buffer.create(64), Buffer.create(64), Buffer.create(64)];\n"));

    EXPECT_FALSE (result.r.wasOk());
    EXPECT_TRUE (result.r.getErrorMessage().contains ("at most 2 buffers")) << result.r.getErrorMessage();
}

} // namespace orvo
