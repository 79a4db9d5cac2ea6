/*
 * Runs scripts against a wavetable controller and checks what they do to the bound WavetableSynth,
 * to files on disk and to the script's error function. ControllerScript builds the instrument, and
 * its compile() puts the variable wt and the constant dir ahead of the test's own code. run() and
 * evaluate() then work on the same engine, so script state carries over from call to call within a
 * test. Where a result arrives later, from the audio file pool or an error report, the test runs
 * the message loop until it is there or the time is up.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/VelocityModulator.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/api/FileSystem.h"
#include "scripting/api/Synth.h"
#include "scripting/objects/ScriptWavetableController.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"
#include "tests/scripting/api/ScriptMidiTestProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace wavetable_controller_tests
{

using ScriptingObjects::ScriptWavetableController;
using namespace wavetable_test_data;

/** A sine cycle of 256 samples whose level grows with the table: 0.2, 0.4, ... */
float ramp (int t, int i)           { return 0.2f * (float) (t + 1) * std::sin (juce::MathConstants<float>::twoPi * (float) i / 256.0f); }

/** The same for two tables whose last one peaks at 1 (the level a normalised set has). */
float twoTables (int t, int i)      { return 2.5f * ramp (t, i); }

/** A wavetable synth "Wavetable" in an instrument, a script processor in its MIDI chain whose
    scripts see FileSystem, and a fresh folder the scripts know as "dir".
*/
struct ControllerScript
{
    // The synth must be in the instrument and the script processor in the synth's MIDI chain
    // before a test compiles, because scripts look the modules up by id.
    ControllerScript()
    {
        registerModuleTypes();

        synth = new WavetableSynth (&instrument, "Wavetable", 4);
        instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);
        synth->prepareToPlay (48000.0, 512);

        script = new testing::ScriptMidiTestProcessor (&instrument, "Script");
        script->setOwnerSynth (synth);
        synth->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        // The Uuid gives each instance a folder of its own, so tests that run side by side do not
        // see each other's files, and the clean-up removes nothing else.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-wtctl-" + juce::Uuid().toString());
        folder.createDirectory();
    }

    ~ControllerScript()
    {
        // The synth takes the script processor in its MIDI chain with it. This runs in the
        // destructor's body, while the instrument member and its handlers still exist.
        instrument.getMainSynthChain()->getHandler()->remove (synth, true);
        folder.deleteRecursively();
    }

    /** Compiles the code after "wt", the controller of the module id, and "dir". */
    juce::Result compile (const juce::String& code, const juce::String& moduleId = "Wavetable")
    {
        // Both registrations come before the compile, since the code put in front uses FileSystem
        // and the test's code may use Buffer.
        script->getEngine().registerApiClass (new ScriptingApi::FileSystem (script, &script->getEngine()));
        script->getEngine().registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (4));

        // wt has to be a variable and not a constant: some tests set it to 0 to let the controller
        // go.
        return script->compile ("var wt = Synth.getWavetableController (\"" + moduleId + "\");\n"
                                "const var dir = FileSystem.fromAbsolutePath (\"" + folder.getFullPathName() + "\");\n" + code);
    }

    juce::var evaluate (const juce::String& code)        { return script->getEngine().evaluate (code); }
    juce::Result run (const juce::String& code)          { return script->getEngine().execute (code); }

    // Evaluates wt again on every call, so it follows the variable and gives null once the script
    // has put something else there. The pointer is borrowed from the script and should not be kept
    // across code that changes wt.
    ScriptWavetableController* handle()
    {
        return dynamic_cast<ScriptWavetableController*> (evaluate ("wt").getObject());
    }

    // Without a controller the text "no handle" makes the comparison in a test fail with a
    // readable message instead of a null access.
    juce::String lastReport()
    {
        auto* h = handle();
        return h != nullptr ? h->getLastReport() : juce::String ("no handle");
    }

    juce::String quote (const juce::File& f) const      { return "\"" + f.getFullPathName() + "\""; }

    testing::TestInstrumentProcessor instrument;
    // Handed to the instrument's handler in the constructor and removed through it in the
    // destructor, so it is not deleted here.
    WavetableSynth* synth = nullptr;
    testing::ScriptMidiTestProcessor* script = nullptr;
    juce::File folder;
};

/** Script code that fills "one" with numCycles cycles of a 256-sample sine (a file the synth
    splits into its cycles) and "other" with the same, negated.
*/
juce::String periodicBuffers (int numSamples = 8192)
{
    // 8192 samples are 32 cycles of 256, and 1024 samples are 4. The negated buffer serves as a
    // second channel that differs from the first.
    return "const var one = Buffer.create (" + juce::String (numSamples) + ");\n"
           "const var other = Buffer.create (" + juce::String (numSamples) + ");\n"
           "for (i = 0; i < " + juce::String (numSamples) + "; i++) { one[i] = 0.5 * Math.sin (2.0 * Math.PI * i / 256.0); other[i] = -one[i]; }\n";
}

//==============================================================================
TEST (WavetableControllerObject, TheSynthObjectMakesAControllerForAnyModuleAndReportsTheOthers)
{
    struct Case { const char* moduleId; bool bound; const char* lookupReport; };

    // A controller object is made in all three cases. Whether it is bound shows in
    // checkObjectExists(), and the reason why not in the lookup report.
    const Case cases[] =
    {
        { "Wavetable", true,  "" },
        { "Script",    false, "Script is not a wavetable synth" },
        { "Nope",      false, "Nope was not found" },
    };

    for (const auto& c : cases)
    {
        // A new instance for each case, because the module id is fixed when the script compiles.
        ControllerScript s;
        ASSERT_TRUE (s.compile ("", c.moduleId).wasOk()) << c.moduleId;

        auto* h = s.handle();
        ASSERT_NE (h, nullptr) << c.moduleId;
        EXPECT_EQ (h->getObjectName().toString(), "WavetableController");
        EXPECT_EQ (h->getDebugName(), "WavetableController");
        EXPECT_EQ (h->checkObjectExists(), c.bound) << c.moduleId;
        EXPECT_EQ (h->objectDeleted(), ! c.bound) << c.moduleId;
        // The reason is kept by the script's Synth object, which did the lookup, and not by the
        // controller.
        EXPECT_EQ (s.script->getObjects().synth->getLastLookupReport(), c.lookupReport) << c.moduleId;
    }
}

TEST (WavetableControllerObject, AControllerWithoutWavetableSynthAnswersEveryCallWithNoEffect)
{
    ControllerScript s;
    // "Script" is the script processor itself, which exists but is no wavetable synth. The
    // buffers, the folder and the error function are valid, so the calls below have no effect only
    // because the synth is missing.
    ASSERT_TRUE (s.compile (periodicBuffers (1024) + "function onError (m) { }\n", "Script").wasOk());

    const auto target = s.folder.getChildFile ("out.wav");
    // The target exists already, so an export that ran by mistake would show as changed content.
    target.replaceWithText ("keep");

    struct Case { juce::String code; const char* report; };

    // An empty report stands for a call that leaves the last report as it was. The last two cases
    // therefore still see noWavetableSynth from the case before them.
    const Case cases[] =
    {
        { "wt.getResynthesisOptions()",                                  ScriptWavetableController::noWavetableSynth },
        { "wt.setResynthesisOptions ({ \"NumCycles\": 4 })",             ScriptWavetableController::noWavetableSynth },
        { "wt.resynthesise()",                                           ScriptWavetableController::noWavetableSynth },
        { "wt.saveAsVwt (dir.getChildFile (\"out.vwt\"))",               ScriptWavetableController::noWavetableSynth },
        { "wt.setEnableResynthesisCache (dir, true)",                    ScriptWavetableController::noWavetableSynth },
        { "wt.loadData (one, 44100, [0, 0])",                            ScriptWavetableController::noWavetableSynth },
        { "wt.setPostFXProcessors ([{ \"Type\": \"Sin\" }])",           ScriptWavetableController::noWavetableSynth },
        { "wt.saveAsAudioFile (" + s.quote (target) + ")",               "" },
        { "wt.setErrorHandler (onError)",                                "" },
    };

    // A .tmp file directly in the folder is what setEnableResynthesisCache (dir, true) clears for
    // a bound controller, so its survival shows that the call stopped early.
    const auto tmp = s.folder.getChildFile ("kept.tmp");
    tmp.replaceWithText ("cache");

    for (const auto& c : cases)
    {
        // Taken before the call, as the expected value for the cases that report nothing.
        const auto before = s.lastReport();
        EXPECT_TRUE (s.evaluate (c.code).isUndefined()) << c.code;
        EXPECT_EQ (s.lastReport(), juce::String (c.report).isEmpty() ? before : juce::String (c.report)) << c.code;
    }

    EXPECT_EQ (target.loadFileAsString(), "keep");
    EXPECT_TRUE (tmp.existsAsFile());
    EXPECT_FALSE (s.folder.getChildFile ("out.vwt").exists());
    EXPECT_EQ (s.synth->getNumSounds(), 0);
    // -1 is the default; the case above asked for 4 cycles.
    EXPECT_EQ (s.synth->getResynthesisOptions().numCycles, -1);
    EXPECT_TRUE (s.synth->getPostFXProcessors().empty());
    // Calls on an unbound controller are reported, but they are no script errors.
    EXPECT_EQ (s.script->firstError, "");
}

TEST (WavetableControllerObject, SettingOptionsStartsFromTheDefaultsNotFromThePreviousValues)
{
    ControllerScript s;
    ASSERT_TRUE (s.compile ("").wasOk());

    // Taken from a fresh ResynthesisOptions and not from the synth, so it cannot be affected by
    // anything the script sets.
    const auto defaults = juce::JSON::toString (ResynthesisOptions().toJSON(), true);

    ASSERT_TRUE (s.run ("wt.setResynthesisOptions ({ \"PhaseMode\": \"Resample\", \"NumCycles\": 5, \"MipMapSize\": 3 });").wasOk());
    EXPECT_EQ (s.evaluate ("wt.getResynthesisOptions().PhaseMode").toString(), "Resample");
    // The 5 that was set reads back as 8, the next power of two. The MipMapSize of 3 is kept as
    // given.
    EXPECT_EQ ((int) s.evaluate ("wt.getResynthesisOptions().NumCycles"), 8);
    EXPECT_EQ (s.synth->getResynthesisOptions().mipMapSize, 3);

    // Keys that are missing take the defaults, not what was set before.
    ASSERT_TRUE (s.run ("wt.setResynthesisOptions ({ \"RootNote\": 60 });").wasOk());
    // 12 is the default; starting from the previous values would give 3 here.
    EXPECT_EQ ((int) s.evaluate ("wt.getResynthesisOptions().MipMapSize"), 12);
    EXPECT_EQ (s.evaluate ("wt.getResynthesisOptions().PhaseMode").toString(), "StaticPhase");
    EXPECT_EQ ((int) s.evaluate ("wt.getResynthesisOptions().RootNote"), 60);

    ASSERT_TRUE (s.run ("wt.setResynthesisOptions ({});").wasOk());
    // An empty object resets every option. Comparing the whole JSON text covers all keys at once.
    EXPECT_EQ (juce::JSON::toString (s.evaluate ("wt.getResynthesisOptions()"), true), defaults);

    struct Default { const char* key; juce::String json; };

    // Keys with a dot reach into the nested object, as they are simply appended to the script
    // expression. The values are compared as JSON text, which also tells types apart: 500.0 is a
    // floating point number, 13 an integer, and strings keep their quotes.
    const Default expectedDefaults[] =
    {
        { "PhaseMode",                                  "\"StaticPhase\"" },
        { "MipMapSize",                                 "12" },
        { "CycleMultiplier",                            "4" },
        { "UseTransientMode",                           "true" },
        { "NumCycles",                                  "-1" },
        { "ForceResynthesis",                           "false" },
        { "UseLoris",                                   "false" },
        { "ReverseOrder",                               "false" },
        { "RemoveNoise",                                "true" },
        { "RootNote",                                   "-1" },
        { "DenoiseSettings.SlowFFTOrder",               "13" },
        { "DenoiseSettings.FastFFTOrder",               "9" },
        { "DenoiseSettings.FreqResolution",             "500.0" },
        { "DenoiseSettings.TimeResolution",             "0.2" },
        { "DenoiseSettings.CalculateTransients",        "true" },
        { "DenoiseSettings.SlowTransientTreshold",      "[0.8, 0.7]" },
        { "DenoiseSettings.FastTransientTreshold",      "[0.85, 0.75]" },
    };

    for (const auto& d : expectedDefaults)
        EXPECT_EQ (juce::JSON::toString (s.evaluate (juce::String ("wt.getResynthesisOptions().") + d.key), true), d.json) << d.key;

    // An unknown mode is no error: the call succeeds and the default mode is used.
    ASSERT_TRUE (s.run ("wt.setResynthesisOptions ({ \"PhaseMode\": \"Sideways\" });").wasOk());
    EXPECT_EQ (s.evaluate ("wt.getResynthesisOptions().PhaseMode").toString(), "StaticPhase");

    // The object the script gets is a copy: changing it changes nothing in the synth.
    ASSERT_TRUE (s.run ("var o = wt.getResynthesisOptions(); o.MipMapSize = 1;").wasOk());
    EXPECT_EQ (s.synth->getResynthesisOptions().mipMapSize, 12);
    EXPECT_EQ (s.lastReport(), "");
}

TEST (WavetableControllerObject, LoadedBuffersBecomeTheAudioFileThatTheSynthResynthesises)
{
    struct Case { const char* data; int numSounds; bool stereo; };

    // The accepted forms are one buffer, or a list of buffers with the same length for the
    // channels. Refused data is no script error and leaves the synth without sounds.
    const Case cases[] =
    {
        { "one",                       11, false },
        { "[one, other]",              11, true },
        { "[one, Buffer.create (64)]", 0,  false },     // lengths differ: refused
        { "[one, 5]",                  0,  false },     // not a buffer: refused
        { "42",                        0,  false },
    };

    for (const auto& c : cases)
    {
        // Each case starts with an empty synth; otherwise the sounds of an accepted load would
        // still be there when refused data is checked.
        ControllerScript s;
        { const auto r = s.compile (periodicBuffers()); ASSERT_TRUE (r.wasOk()) << r.getErrorMessage(); }
        ASSERT_TRUE (s.run (juce::String ("wt.loadData (") + c.data + ", 44100.0, [0, 0]);").wasOk()) << c.data;

        ASSERT_EQ (s.synth->getNumSounds(), c.numSounds) << c.data;

        if (c.numSounds == 0)
        {
            // Refused data must not get as far as the audio file either, even though the first
            // buffer in the list is valid.
            EXPECT_TRUE (s.synth->getAudioFile().isEmpty()) << c.data;
            continue;
        }

        EXPECT_EQ (s.synth->getBankIndex(), WavetableSynth::resynthesisBankIndex);
        EXPECT_EQ (s.synth->getAudioFile().getSampleRate(), 44100.0);
        // 8192 samples / 256 per cycle = 32 tables.
        EXPECT_EQ (s.synth->getWavetableSound (0)->getTableAmount(), 32) << c.data;
        EXPECT_EQ (s.synth->getWavetableSound (0)->isStereo(), c.stereo) << c.data;
    }
}

TEST (WavetableControllerObject, TheLoopRangeOfLoadedDataIsTwoNumbersWithTheEndNeverBeforeTheStart)
{
    struct Case { const char* range; int start, end; };

    // Fractions are cut off, so [1.9, 3.2] becomes 1 and 3. An end before the start is raised to
    // it: [100, 50] gives 100 and 100. Anything but two numbers gives 0 and 0. 1.0e300 is limited
    // to 2000000000, which fits an int, and the end of 0 is then raised to the same value.
    const Case cases[] =
    {
        { "[100, 50]",       100, 100 },
        { "[50, 100]",       50,  100 },
        { "[1.9, 3.2]",      1,   3 },
        { "[1, 2, 3]",       0,   0 },
        { "[\"a\", 2]",      0,   0 },
        { "5",               0,   0 },
        { "[1.0e300, 0]",    2000000000, 2000000000 },
    };

    ControllerScript s;
    ASSERT_TRUE (s.compile ("").wasOk());

    for (const auto& c : cases)
    {
        // The conversion is a static function, so the ranges can be tested without loading data
        // for each.
        const auto r = ScriptWavetableController::toLoopRange (s.evaluate (c.range));
        EXPECT_EQ (r.getStart(), c.start) << c.range;
        EXPECT_EQ (r.getEnd(), c.end) << c.range;
    }

    // A real loop reaches the audio file.
    ASSERT_TRUE (s.run (periodicBuffers() + "wt.loadData (one, 44100.0, [256, 512]);").wasOk());
    // 256 to 512 is the second cycle and lies inside the 8192 samples.
    EXPECT_EQ (s.synth->getAudioFile().getLoopRange(), juce::Range<int> (256, 512));
}

TEST (WavetableControllerObject, AFileObjectIsLoadedThroughTheAudioFilePool)
{
    ControllerScript s;
    const auto wav = s.folder.getChildFile ("periodic.wav");

    {
        juce::AudioBuffer<float> b (1, 8192);

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 256.0f));

        juce::WavAudioFormat format;
        // The writer takes over the stream. Both go at the end of this block, which completes the
        // header and closes the file before the script loads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    // The sample rate and the loop range are passed as 0, since the data comes from a file and not
    // from buffers.
    ASSERT_TRUE (s.compile ("wt.loadData (dir.getChildFile (\"periodic.wav\"), 0, 0);").wasOk());

    // The sounds are not expected right after the compile: the load is given up to 10 seconds of
    // message loop to finish. 11 is the count that the same signal gives as a buffer.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.synth->getNumSounds() == 11; }, 10000));
    EXPECT_EQ (s.synth->getAudioFile().getBuffer().getNumSamples(), 8192);
    // The saved state refers to the file by name.
    EXPECT_TRUE (s.synth->getAudioFile().toBase64String().contains ("periodic.wav"));
}

TEST (WavetableControllerObject, TheAudioExportWritesTheFirstSetWithItsFirstCycleAsTheLoop)
{
    for (const bool stereo : { false, true })
    {
        ControllerScript s;
        s.synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (4, 256, 60, 0, 127, ramp, stereo) }));
        const auto target = s.folder.getChildFile ("sub").getChildFile ("export.wav");
        // create() also makes the missing folder "sub". The old content then checks that the
        // export replaces an existing file instead of adding to it.
        target.create();
        target.replaceWithText ("old content that is longer than nothing");

        ASSERT_TRUE (s.compile ("wt.saveAsAudioFile (" + s.quote (target) + ");").wasOk());

        juce::WavAudioFormat format;
        // The true has the format delete the stream if it cannot be read; a reader that was
        // created owns the stream itself.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (target), true));
        ASSERT_NE (reader, nullptr);

        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->numChannels, stereo ? 2u : 1u);
        // The four tables are written one after another, 1024 samples in all.
        ASSERT_EQ (reader->lengthInSamples, 4 * 256);
        EXPECT_EQ (reader->metadataValues["Loop0Start"], "0");
        // The loop end in the metadata is the last sample inside the loop, so a first cycle of 256
        // samples runs from 0 to 255.
        EXPECT_EQ (reader->metadataValues["Loop0End"], "255");
        EXPECT_EQ (reader->metadataValues["NumSampleLoops"], "1");

        juce::AudioBuffer<float> read ((int) reader->numChannels, 4 * 256);
        reader->read (&read, 0, 4 * 256, 0, true, true);

        const auto* set = s.synth->getWavetableSound (0);

        // Table t starts at sample t * 256, so sample 64 of table 2 is at 576. The expected values
        // are read from the synth's own set and not from ramp(), which leaves the export as the
        // only thing under test.
        for (int t = 0; t < 4; ++t)
            for (int i : { 0, 64, 200 })
            {
                EXPECT_NEAR (read.getSample (0, t * 256 + i), set->getTableData (0, t)[i], 1.0e-5f) << t << ":" << i;

                if (stereo)
                {
                    EXPECT_NEAR (read.getSample (1, t * 256 + i), set->getTableData (1, t)[i], 1.0e-5f) << t << ":" << i;
                }
            }
    }
}

TEST (WavetableControllerObject, TheAudioExportWritesNothingWithoutTablesOrOverAFolder)
{
    ControllerScript s;
    const auto target = s.folder.getChildFile ("export.wav");
    target.replaceWithText ("keep");
    const auto inFolder = s.folder.getChildFile ("inside.txt");
    inFolder.replaceWithText ("keep");

    // The synth has no tables yet, so the existing file must stay as it is.
    ASSERT_TRUE (s.compile ("wt.saveAsAudioFile (" + s.quote (target) + ");").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "keep");

    // From here on there is something to write, so a refusal can only come from the target.
    s.synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (2, 256, 60, 0, 127, ramp) }));

    // A folder, a relative path or anything else never becomes a target.
    for (const auto* argument : { "dir", "\"relative.wav\"", "42" })
    {
        ASSERT_TRUE (s.run (juce::String ("wt.saveAsAudioFile (") + argument + ");").wasOk()) << argument;
        // The file inside shows that the folder was not replaced by an exported file.
        EXPECT_EQ (inFolder.loadFileAsString(), "keep") << argument;
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative.wav").exists());
    }

    // The counterpart to the refusals: with a file object the same synth does write, and over the
    // existing file.
    ASSERT_TRUE (s.run ("wt.saveAsAudioFile (dir.getChildFile (\"export.wav\"));").wasOk());
    EXPECT_NE (target.loadFileAsString(), "keep");
}

TEST (WavetableControllerObject, TheWavetableExportWritesTheTreeThatTheSynthReadsBack)
{
    ControllerScript s;
    // The sets differ in table length, range and number of channels, so an export that treated
    // them alike would not give an equal tree.
    const auto tree = makeWavetable ({ makeSet (3, 256, 60, 0, 63, ramp), makeSet (3, 128, 90, 64, 127, ramp, true) });
    s.synth->loadWavetableFromValueTree (tree);

    // The folder "new" does not exist yet, so the export has to create it. The second call passes
    // the path as a string.
    ASSERT_TRUE (s.compile ("wt.saveAsVwt (dir.getChildFile (\"new/bank.vwt\"));\n"
                            "wt.saveAsVwt (\"" + s.folder.getChildFile ("path.vwt").getFullPathName() + "\");").wasOk());

    const auto written = s.folder.getChildFile ("new/bank.vwt");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));

    // The bytes go through the synth's own reader. isEquivalentTo() compares properties and
    // children all the way down, not just the root.
    const auto read = WavetableSynth::readWavetableData (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (read.isEquivalentTo (tree));

    // A second synth that belongs to no chain shows that the data can be loaded without the one
    // that wrote it.
    WavetableSynth other (&s.instrument, "Other", 1);
    other.loadWavetableFromValueTree (read);
    EXPECT_EQ (other.getNumSounds(), 2);

    // Only file objects are targets here.
    EXPECT_FALSE (s.folder.getChildFile ("path.vwt").exists());

    // Without tables nothing is written.
    s.synth->loadWavetableFromValueTree (juce::ValueTree ("wavetableData"));
    ASSERT_TRUE (s.run ("wt.saveAsVwt (dir.getChildFile (\"empty.vwt\"));").wasOk());
    EXPECT_FALSE (s.folder.getChildFile ("empty.vwt").exists());
}

TEST (WavetableControllerObject, TheCacheFolderIsSetAndOnlyItsTopLevelTmpFilesAreCleared)
{
    ControllerScript s;
    const auto cache = s.folder.getChildFile ("cache");
    cache.createDirectory();

    // create() makes the missing folder "sub" as well. Its c.tmp has the matching extension but
    // lies one level too deep to be cleared.
    for (const auto* name : { "a.tmp", "b.tmp", "keep.txt", "sub/c.tmp" })
        cache.getChildFile (name).create();

    // With false the folder is set and its files stay, so a.tmp must still be there.
    ASSERT_TRUE (s.compile ("wt.setEnableResynthesisCache (dir.getChildFile (\"cache\"), false);").wasOk());
    EXPECT_TRUE (cache.getChildFile ("a.tmp").existsAsFile());

    // Resynthesising the loaded buffer has to leave its cache file in the folder that was just
    // set.
    ASSERT_TRUE (s.run (periodicBuffers() + "wt.loadData (one, 44100.0, 0);").wasOk());
    EXPECT_EQ (s.synth->getResynthesisCacheFile().getParentDirectory(), cache);
    EXPECT_TRUE (s.synth->getResynthesisCacheFile().existsAsFile());

    // A plain absolute path is accepted here, unlike in saveAsVwt, which takes file objects only.
    ASSERT_TRUE (s.run ("wt.setEnableResynthesisCache (" + s.quote (cache) + ", true);").wasOk());

    // Counting by pattern covers every .tmp file at the top level and not just the two that were
    // made above.
    EXPECT_EQ (cache.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
    EXPECT_TRUE (cache.getChildFile ("keep.txt").existsAsFile());
    EXPECT_TRUE (cache.getChildFile ("sub/c.tmp").existsAsFile());

    // An unusable argument gives no folder: the cache is off.
    ASSERT_TRUE (s.run ("wt.setEnableResynthesisCache (\"not/absolute\", true);").wasOk());
    // The earlier folder does not stay in use after an unusable argument, and the request to clear
    // does not touch it.
    EXPECT_EQ (s.synth->getResynthesisCacheFile(), juce::File());
    EXPECT_TRUE (cache.getChildFile ("sub/c.tmp").existsAsFile());
}

TEST (WavetableControllerObject, ResynthesisErrorsReachTheErrorFunctionOnlyAfterTheOptionsWereSet)
{
    ControllerScript s;
    // The second setErrorHandler call passes no function. It must leave onError in place, as the
    // report further down still arrives there.
    ASSERT_TRUE (s.compile ("reg errors = \"\";\n"
                            "function onError (message) { errors = errors + message + \"|\"; }\n"
                            "const var silence = Buffer.create (1000);\n"
                            "wt.setErrorHandler (onError);\n"
                            "wt.setErrorHandler (42);\n").wasOk());

    // Before the options name this controller, the error goes to the console.
    ASSERT_TRUE (s.run ("wt.loadData (silence, 44100.0, 0);").wasOk());
    // The condition is never true, so this runs the message loop for the full 100 ms and gives a
    // report sent by mistake the time to arrive.
    testing::runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (s.evaluate ("errors").toString(), "");

    // Setting the options makes this controller the one that errors are reported to. That is why
    // the same silent buffer now reaches onError.
    ASSERT_TRUE (s.run ("wt.setResynthesisOptions ({}); wt.loadData (silence, 22050.0, 0);").wasOk());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.evaluate ("errors").toString().isNotEmpty(); }, 5000));
    // One message and one separator mean exactly one report: the failure before the options were
    // set was not kept and delivered late.
    EXPECT_EQ (s.evaluate ("errors").toString(), "Cannot detect root pitch of this sample|");

    // Once the controller is gone, errors go nowhere.
    ASSERT_TRUE (s.run ("wt = 0;").wasOk());
    // This temporary controller has set neither options nor an error function. It starts the
    // resynthesis of the same silent data but does not become the receiver of its error.
    ASSERT_TRUE (s.run ("Synth.getWavetableController (\"Wavetable\").resynthesise();").wasOk());
    testing::runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (s.evaluate ("errors").toString(), "Cannot detect root pitch of this sample|");
    EXPECT_EQ (s.script->firstError, "");
}

TEST (WavetableControllerObject, PostFXStepsReshapeEveryTableAndAnEmptyListRestoresThem)
{
    ControllerScript s;
    // twoTables() peaks at 2.5 * 0.2 = 0.5 in the first table and at 2.5 * 0.4 = 1 in the second.
    s.synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (2, 256, 60, 0, 127, twoTables) }));
    ASSERT_TRUE (s.compile ("").wasOk());

    const auto original = [] (int t, int i) { return twoTables (t, i); };

    struct Case { const char* steps; std::function<float (int, int)> expected; };

    // For Phase the last table moves by 0.5 * 256 = 128 samples, so its sample 130 is expected to
    // hold the original sample (130 + 128) % 256 = 2.
    const Case cases[] =
    {
        // Fold at 0 turns every sample into its negative; the peak stays 1.
        { "[{ \"Type\": \"Fold\", \"min\": 1, \"max\": 1 }]",       [&] (int t, int i) { return -original (t, i); } },
        // The first table rotates by 0, the last by half its length (parameter 0 .. 0.5).
        { "[{ \"Type\": \"Phase\", \"min\": 0, \"max\": 0.5 }]",    [&] (int t, int i) { return original (t, t == 0 ? i : (i + 128) % 256); } },
        // An unknown type is the identity; an empty list restores the decoded tables.
        { "[{ \"Type\": \"Nope\" }]",                               original },
        { "[]",                                                     original },
    };

    // The cases share one synth on purpose: each list works on the decoded tables and not on the
    // result of the list before. Otherwise Phase would find the samples negated by Fold.
    for (const auto& c : cases)
    {
        ASSERT_TRUE (s.run (juce::String ("wt.setPostFXProcessors (") + c.steps + ");").wasOk()) << c.steps;
        ASSERT_EQ (s.synth->getNumSounds(), 1) << c.steps;

        // Fetched again for each case, because setting the steps rebuilds the sets and an older
        // pointer could be stale.
        const auto* set = s.synth->getWavetableSound (0);

        for (int t = 0; t < 2; ++t)
            for (int i : { 0, 10, 64, 130, 255 })
                EXPECT_NEAR (set->getTableData (0, t)[i], c.expected (t, i), 1.0e-5f) << c.steps << " " << t << ":" << i;
    }

    EXPECT_EQ (s.lastReport(), "");
}

TEST (WavetableControllerObject, PostFXStepsReadTypeRangeAndTableReference)
{
    ControllerScript s;
    ASSERT_TRUE (s.compile ("").wasOk());

    struct Case { const char* json; int type; double start, end, interval; int tableIndex; };

    // A missing min, max or stepSize gives the range 0 to 1 without steps, and a missing
    // TableIndex gives -1. Type names are case sensitive, so "clip" becomes Identity. The table
    // index is kept even when the module has no tables.
    const Case cases[] =
    {
        { "{ \"Type\": \"Clip\", \"min\": 0.2, \"max\": 0.8, \"stepSize\": 0.1 }",  WavetablePostFXProcessor::Clip,  0.2, 0.8, 0.1, -1 },
        { "{ \"Type\": \"Phase\" }",                                                WavetablePostFXProcessor::Phase, 0.0, 1.0, 0.0, -1 },
        { "{ \"Type\": \"Custom\" }",                                               WavetablePostFXProcessor::Custom, 0.0, 1.0, 0.0, -1 },
        { "{ \"Type\": \"clip\" }",                                                 WavetablePostFXProcessor::Identity, 0.0, 1.0, 0.0, -1 },
        // A table processor without an index keeps -1 and no table.
        { "{ \"Type\": \"Clip\", \"TableProcessor\": \"Wavetable\" }",             WavetablePostFXProcessor::Clip,  0.0, 1.0, 0.0, -1 },
        // A module without tables gives no table reference.
        { "{ \"Type\": \"Sin\", \"TableProcessor\": \"Wavetable\", \"TableIndex\": 0 }", WavetablePostFXProcessor::Sin, 0.0, 1.0, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        // The round brackets make the script engine read the braces as an object and not as a
        // block of statements.
        const auto step = ScriptWavetableController::createPostFXProcessor (s.evaluate (juce::String ("(") + c.json + ")"), &s.instrument);

        EXPECT_EQ (step.type, c.type) << c.json;
        // This leans on the order of the enumeration: types up to and including Custom carry no
        // function, the later ones do. A new type has to be placed accordingly.
        EXPECT_EQ (step.function == nullptr, c.type <= WavetablePostFXProcessor::Custom) << c.json;
        EXPECT_DOUBLE_EQ (step.range.start, c.start) << c.json;
        EXPECT_DOUBLE_EQ (step.range.end, c.end) << c.json;
        EXPECT_DOUBLE_EQ (step.range.interval, c.interval) << c.json;
        EXPECT_EQ (step.tableIndex, c.tableIndex) << c.json;
        EXPECT_EQ (step.table.get(), nullptr) << c.json;
    }

    const auto middle = ScriptWavetableController::createPostFXProcessor (s.evaluate ("({ \"min\": 0, \"max\": 100, \"middlePosition\": 25 })"), &s.instrument);
    // The skew places 25 at the middle of the range 0 to 100: log (0.5) / log (0.25) = 0.5.
    EXPECT_NEAR (middle.range.skew, 0.5, 1.0e-12);
}

TEST (WavetableControllerObject, AStepThatNamesATableOfAModuleReadsTheTablePositionThroughIt)
{
    ControllerScript s;
    auto* gainChain = dynamic_cast<ModulatorChain*> (s.synth->getChildProcessor (ModulatorSynth::GainModulation));
    ASSERT_NE (gainChain, nullptr);
    auto created = gainChain->getFactoryType()->createFromType (VelocityModulator::getClassType(), "Vel");
    ASSERT_NE (created, nullptr);
    auto* velocity = dynamic_cast<VelocityModulator*> (created.get());
    // release() passes the modulator to the chain, which keeps it. The pointer taken before the
    // release stays usable for as long as the module is in the chain.
    gainChain->getHandler()->add (created.release(), nullptr);

    // The table holds 0.75 everywhere: every table of a set gets that parameter.
    auto* table = velocity->getTable (0);
    ASSERT_NE (table, nullptr);
    // Both end points are set to 0.75, which makes the curve flat, so the result does not depend
    // on the position that is looked up.
    table->setTablePoint (0, 0.0f, 0.75f, 0.5f);
    table->setTablePoint (1, 1.0f, 0.75f, 0.5f);

    ASSERT_TRUE (s.compile ("").wasOk());

    struct Case { const char* json; bool hasTable; };

    // The table is found only if module and index both fit. The others name an index that the
    // modulator does not have, an unknown module, and no module at all.
    const Case cases[] =
    {
        { "{ \"Type\": \"Clip\", \"TableProcessor\": \"Vel\", \"TableIndex\": 0 }",  true },
        { "{ \"Type\": \"Clip\", \"TableProcessor\": \"Vel\", \"TableIndex\": 1 }",  false },
        { "{ \"Type\": \"Clip\", \"TableProcessor\": \"Nope\", \"TableIndex\": 0 }", false },
        { "{ \"Type\": \"Clip\", \"TableIndex\": 0 }",                                   false },
    };

    for (const auto& c : cases)
    {
        const auto step = ScriptWavetableController::createPostFXProcessor (s.evaluate (juce::String ("(") + c.json + ")"), &s.instrument);
        EXPECT_EQ (step.table.get() == table, c.hasTable) << c.json;

        // With the table each position gives 0.75. Without it the default range of 0 to 1 returns
        // the position itself, so 0.5 stays 0.5.
        for (const auto position : { 0.0f, 0.5f, 1.0f })
            EXPECT_NEAR (step.getParameter (position), c.hasTable ? 0.75f : position, 1.0e-4f) << c.json << " " << position;
    }
}

} // namespace wavetable_controller_tests
} // namespace orvo

namespace orvo
{
namespace wavetable_controller_tests
{

// Its fault (the controller's lock unlocked after the controller went) shows under the
// thread sanitizer, which runs the suites named for concurrency.
TEST (WavetableControllerConcurrency, AnErrorFunctionThatDropsItsControllerLeavesTheReportSafely)
{
    // With the audio stopped a resynthesis that the engine starts runs at once on its thread,
    // and so does the error function, inside the report; it lets go of the only reference.
    ControllerScript s;
    // The function counts before it lets go of wt, so the first report is recorded even though its
    // controller is dropped by that same call.
    ASSERT_TRUE (s.compile ("reg errors = 0;\n"
                            "function onError (message) { errors = errors + 1; wt = 0; }\n"
                            "wt.setErrorHandler (onError);\n"
                            "wt.setResynthesisOptions ({});\n").wasOk());

    juce::AudioSampleBuffer silence (1, 1000);
    silence.clear();

    for (int i = 0; i < 2; ++i)
    {
        s.synth->getAudioFile().loadBuffer (silence, 44100.0 + i, {});
        // In the first round the wait ends as soon as errors is 1. In the second it asks for more
        // than 1, which must not happen, so it uses up the whole 2 seconds in which a late report
        // could arrive.
        testing::runMessageLoopUntil ([&] { return (int) s.evaluate ("errors") > i; }, 2000);
    }

    // The second failure finds no controller and reaches no function.
    EXPECT_EQ ((int) s.evaluate ("errors"), 1);
    // wt now holds the number 0, which is no object, so there is no handle.
    EXPECT_EQ (s.handle(), nullptr);
    EXPECT_EQ (s.script->firstError, "");
}

} // namespace wavetable_controller_tests
} // namespace orvo

namespace orvo
{
namespace wavetable_controller_tests
{

TEST (WavetableControllerObject, BuffersWithASampleRateThatIsNoAudioRateAreRefused)
{
    struct Case { const char* rate; bool loads; };

    // The rate has to be finite, above zero and not huge; 3 and 1000000 are unusual but accepted.
    // Math.sqrt (-1) gives NaN, the two divisions give the infinities, and 1.0e300 is finite but
    // far too large.
    const Case cases[] =
    {
        { "44100.0",        true },
        { "3",              true },
        { "1000000",        true },
        { "Math.sqrt (-1)", false },
        { "1.0 / 0.0",      false },
        { "-1.0 / 0.0",     false },
        { "-1",             false },
        { "0",              false },
        { "1.0e300",        false },
    };

    for (const auto& c : cases)
    {
        // Starting empty for each rate means that an empty audio file can only come from a refusal
        // and a sound only from this load.
        ControllerScript s;
        ASSERT_TRUE (s.compile (periodicBuffers()).wasOk());
        ASSERT_TRUE (s.run (juce::String ("wt.loadData (one, ") + c.rate + ", [0, 0]);").wasOk()) << c.rate;

        // The audio file and the sounds are checked separately, so a refused rate may neither
        // store the buffer nor start a resynthesis that leaves sounds behind.
        EXPECT_EQ (s.synth->getAudioFile().isEmpty(), ! c.loads) << c.rate;
        EXPECT_EQ (s.synth->getNumSounds() > 0, c.loads) << c.rate;
    }
}

} // namespace wavetable_controller_tests
} // namespace orvo
