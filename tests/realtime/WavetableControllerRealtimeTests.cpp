/*
 * Runs script calls on a wavetable controller from note-on callbacks and checks that they neither
 * allocate, wait nor take effect. The test supplies one callback body per row; the helper builds
 * an instrument around it, compiles the script and renders prepared MIDI blocks on a separate
 * render thread. The first blocks warm everything up, and a watch counts only the later ones.
 * Whatever went wrong is collected in one string, so an empty result is a pass.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/objects/ScriptWavetableController.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptMidiTestProcessor.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace wavetable_controller_realtime
{

using testing::RealtimeWatch;

/** Renders note-ons whose callback makes the calls, after the first note-ons have warmed
    up; what the audio thread did, empty when it neither allocated nor waited.
*/
juce::String renderCallsInMidiCallbacks (const juce::String& onNoteOnBody)
{
    registerModuleTypes();

    testing::TestInstrumentProcessor instrument;
    auto* synth = new WavetableSynth (&instrument, "Wavetable", 4);
    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);

    auto* script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
    script->setOwnerSynth (synth);
    synth->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    // Only a free name is picked here, no file is created; a missing file has size 0, so the check
    // at the end notices a save that went through.
    const auto target = juce::File::createTempFile ("wtctl-realtime.wav");
    // The script calls Buffer.create while it initialises, so the factory has to be registered
    // before compiling.
    script->getEngine().registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (4));

    // The arguments are built at initialisation, which keeps their allocations out of the watched
    // callbacks. The path goes in last, so a path that contains BODY is left intact.
    const auto code = juce::String (R"(
        const var wt = Synth.getWavetableController ("Wavetable");
        const var options = { "NumCycles": 4 };
        const var steps = [{ "Type": "Fold" }];
        const var buffer = Buffer.create (512);
        const var range = [0, 256];
        const var path = "TARGET";
        reg calls = 0;
        reg result = 0;
        inline function onError (m) { }

        function onNoteOn()
        {
            calls = calls + 1;

            if (calls <= 4)
                return;

            BODY
        }
    )").replace ("BODY", onNoteOnBody).replace ("TARGET", target.getFullPathName());

    const auto r = script->compile (code);

    if (r.failed())
        return r.getErrorMessage();

    instrument.prepareToPlay (44100.0, 512);

    constexpr int numBlocks = 48;
    std::vector<juce::MidiBuffer> blocks ((size_t) (numBlocks + 16));

    // A note starts in every fourth block and ends two blocks later: block 4 starts key 61, block
    // 6 releases it. Blocks 0, 4, 8 and 12 use up the four calls the script skips, so block 16,
    // the first watched one, is the first to run the body.
    for (int i = 0; i < numBlocks + 16; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60 + (i / 4) % 5, 0.8f), 32);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60 + (i / 4) % 5), 16);

        // Room is reserved up front, so events added during rendering need not grow the buffer on
        // the render thread.
        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, 512);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        for (int i = 0; i < 16; ++i)
            instrument.processBlock (audio, blocks[(size_t) i]);

        // Drops the call sites recorded during warm-up.
        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (int i = 16; i < numBlocks + 16; ++i)
            instrument.processBlock (audio, blocks[(size_t) i]);

        counts = watch.getCounts();
    });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    juce::String result;

    if (counts.allocations != 0 || counts.deallocations != 0 || counts.lockWaits != 0 || problems.isNotEmpty())
        result << counts.toString() << "\n" << problems;

    // Guards against an empty pass: with four calls or fewer the body never ran.
    if ((int) script->getEngine().evaluate ("calls") <= 4)
        result << "no watched note-on made the call\n";

    if (script->firstError.isNotEmpty())
        result << "script error: " << script->firstError;

    // Refused calls change nothing.
    if (target.getSize() != 0 || synth->getNumSounds() != 0 || synth->getResynthesisOptions().numCycles != -1
         || ! synth->getPostFXProcessors().empty() || ! synth->getAudioFile().isEmpty())
        result << "a call in a MIDI callback had an effect\n";

    if (auto* h = dynamic_cast<ScriptingObjects::ScriptWavetableController*> (script->getEngine().evaluate ("wt").getObject());
        h == nullptr || h->getLastReport().isNotEmpty())
        result << "no handle or a report\n";

    // The script sits in the synth's MIDI chain, so everything is read from both before this
    // removal.
    instrument.getMainSynthChain()->getHandler()->remove (synth, true);
    target.deleteFile();
    return result;
}

TEST (WavetableControllerRealtime, EveryControllerCallInMidiCallbacksIsRefusedWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Row { const char* name; const char* body; };

    const Row rows[] =
    {
        { "options",       "result = wt.getResynthesisOptions(); wt.setResynthesisOptions (options);" },
        { "sources",       "wt.loadData (buffer, 44100.0, range); wt.resynthesise();" },
        { "steps",         "wt.setPostFXProcessors (steps);" },
        { "files",         "wt.saveAsAudioFile (path); wt.saveAsVwt (path); wt.setEnableResynthesisCache (path, true);" },
        { "error handler", "wt.setErrorHandler (onError);" },
        { "new controller", "result = Synth.getWavetableController (\"Wavetable\");" },
    };

    // Each row gets a fresh instrument, and a failing row does not stop the others.
    for (const auto& row : rows)
        EXPECT_EQ (renderCallsInMidiCallbacks (row.body), "") << row.name;
}

} // namespace wavetable_controller_realtime
} // namespace orvo
