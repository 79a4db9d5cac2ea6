/*
 * Checks the objects through which a script reads and edits tables, slider packs, audio files and
 * display buffers, and the handles on the modules that hold them. Each test starts from a
 * DataScript, which compiles dataScript once and so gives the script constants for the modules,
 * handles and data objects. A test then evaluates expressions against those constants and compares
 * the results with the engine objects found through holder, looper or script. Wrong indexes, ids
 * and arguments are expected to give a fallback value and, in many cases, a report text that is
 * read from the object the script called.
 */
#include "engine/main_controller/MainController.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "scripting/objects/ScriptAudioFile.h"
#include "scripting/objects/ScriptDisplayBufferSource.h"
#include "scripting/objects/ScriptRingBuffer.h"
#include "scripting/objects/ScriptSliderPackData.h"
#include "scripting/objects/ScriptSliderPackProcessor.h"
#include "scripting/objects/ScriptTableData.h"
#include "scripting/objects/ScriptingAudioSampleProcessor.h"
#include "scripting/objects/ScriptingTableProcessor.h"
#include "tests/scripting/objects/DataObjectFixture.h"

#include <limits>
#include <memory>
#include <vector>

namespace orvo
{
namespace script_data_objects_tests
{

using testing::DataObjectInstrument;
using namespace ScriptingObjects;

// The lookups by id give a handle with a module only while onInit runs, as the last test shows.
// They are therefore made here and kept as constants, and the expressions evaluated later use
// these names.
const char* const dataScript = R"(
    const var lfo = Synth.addModulator (1, "LFO", "Lfo");
    const var vel = Synth.addModulator (1, "Velocity", "Vel");
    const var an = Synth.addEffect ("Analyser", "An", -1);
    const var tp = Synth.getTableProcessor ("Lfo");
    const var sp = Synth.getSliderPackProcessor ("Lfo");
    const var asp = Synth.getAudioSampleProcessor ("Looper");
    const var dbs = Synth.getDisplayBufferSource ("An");
    const var table = tp.getTable (0);
    const var pack = sp.getSliderPack (0);
    const var file = asp.getAudioFile (0);
    const var display = dbs.getDisplayBuffer (0);
)";

// The fixture of all tests here. Code that needs the onInit callback after construction goes
// through runInOnInit, which compiles once more.
struct DataScript  : public DataObjectInstrument
{
    DataScript()
    {
        const auto r = compile (dataScript);
        // An ASSERT cannot be used in a constructor, so a failed compile is recorded and the test
        // goes on with the names undefined.
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

        // Later compiles add objects behind these; the script keeps finding the first ones.
        firstSynth = &synth();
    }

    /** The report of the Synth object the script calls. */
    juce::String lookupReport() const           { return firstSynth->getLastLookupReport(); }

    // Null until the constructor has compiled the script, and not changed by later compiles.
    // lookupReport uses it unchecked, because synth() may give another object after runInOnInit.
    ScriptingApi::Synth* firstSynth = nullptr;

    kurn::ExternalDataHolder* holder (const juce::String& id)
    {
        // Gives null for a processor that holds no external data; most callers use the result
        // directly, so they pass ids that dataScript has added.
        return dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (instrument.getMainSynthChain(), id));
    }
};

//==============================================================================
TEST (ScriptDataObjects, EachObjectHasItsTypeName)
{
    DataScript t;

    struct Case { const char* expression; const char* name; };

    const Case cases[] = {
        { "table", "Table" },               { "pack", "SliderPackData" },
        { "file", "AudioFile" },            { "display", "DisplayBuffer" },
        { "dbs", "DisplayBufferSource" },   { "tp", "TableProcessor" },
        { "sp", "SliderPackProcessor" },    { "asp", "AudioSampleProcessor" },
        { "vel.asTableProcessor()", "TableProcessor" },
        { "Engine.createAndRegisterTableData (0)", "Table" },
        { "Engine.createAndRegisterRingBuffer (0)", "DisplayBuffer" },
    };

    for (const auto& c : cases)
    {
        // The variable holds the reference to the object. Some expressions, such as
        // vel.asTableProcessor(), make an object that no script constant keeps, so o would dangle
        // without it.
        const auto v = t.eval (c.expression);
        auto* o = DataObjectInstrument::as<ConstScriptingObject> (v);
        ASSERT_NE (o, nullptr) << c.expression;
        EXPECT_EQ (o->getObjectName().toString(), c.name) << c.expression;
    }
}

TEST (ScriptDataObjects, TheDisplayedIndexIsTheLastPositionTheDataSent)
{
    DataScript t;
    auto* lfo = t.holder ("Lfo");

    struct Case { const char* object; ComplexDataUIBase* data; float position; };

    // The positions differ, so an index taken from another object would show. All three are exact
    // as floats, which is why the doubles can be compared with plain equality.
    const Case cases[] = {
        { "table", lfo->getTable (0),                        0.375f },
        { "pack",  lfo->getSliderPack (0),                   3.0f },
        { "file",  t.holder ("Looper")->getAudioFile (0),    1200.0f },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.data, nullptr) << c.object;
        c.data->setDisplayedValue (c.position);
        EXPECT_EQ ((double) t.eval (juce::String (c.object) + ".getCurrentlyDisplayedIndex()"), (double) c.position) << c.object;
    }
}

TEST (ScriptAudioFile, ContentSharesTheChannelsOfTheLoadedAudio)
{
    DataScript t;
    // The ramp rises by 1 / 1000 per sample in both channels, so sample 10 holds 10 / 1000 = 0.01
    // until a test overwrites it.
    t.loadRamp (1000, 48000.0);

    EXPECT_EQ (t.eval ("file.getContent().length"), juce::var (2));
    EXPECT_EQ (t.eval ("file.getNumSamples()"), juce::var (1000));
    EXPECT_EQ ((double) t.eval ("file.getSampleRate()"), 48000.0);
    EXPECT_EQ (t.eval ("file.getRange()[1]"), juce::var (1000));
    // The name of the loaded file is compared with the buffer's own reference text, so the test
    // depends on no particular form of it.
    EXPECT_EQ (t.eval ("file.getCurrentlyLoadedFile()").toString(), t.looper->getBuffer().toBase64String());

    // Writing into the first buffer changes the left channel only.
    t.eval ("file.getContent()[0][10] = 0.25;");
    // The write is seen in the looper's samples, so the script buffer refers to them instead of
    // copying. The right channel still holds the ramp's 0.01.
    EXPECT_FLOAT_EQ (t.looper->getBuffer().getBuffer().getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (t.looper->getBuffer().getBuffer().getSample (1, 10), 0.01f);
}

TEST (ScriptAudioFile, AnObjectWithoutDataGivesTheFallbacks)
{
    DataScript t;

    // The looper has one audio slot: slot 3 holds nothing.
    t.runInOnInit ("const var none = asp.getAudioFile (3);");
    // An empty slot still gives the script an object and not undefined, so the methods below need
    // an answer of their own for missing data.
    ASSERT_NE (DataObjectInstrument::as<ScriptAudioFile> (t.eval ("none")), nullptr);

    struct Case { const char* expression; juce::var expected; };

    // Ranges come back as undefined, numbers as 0 and the file name as an empty text. The
    // comparison with undefined is made inside the script, so the expected value there is a bool.
    const Case cases[] = {
        { "none.getRange() == undefined",               true },
        { "none.getLoopRange (true) == undefined",      true },
        { "none.getNumSamples()",                       0 },
        { "none.getSampleRate()",                       0.0 },
        { "none.getContent().length",                   0 },
        { "none.getCurrentlyLoadedFile()",              "" },
        { "none.getCurrentlyDisplayedIndex()",          0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (t.eval (c.expression), c.expected) << c.expression;
}

TEST (ScriptingAudioSampleProcessor, RangesAreSetAndReadOnTheFirstAudioSlot)
{
    DataScript t;
    // A looper without audio has the length 0. This differs from a handle without a module, which
    // gives undefined for the same call.
    EXPECT_EQ (t.eval ("asp.getTotalLengthInSamples()"), juce::var (0));

    t.loadRamp (48000, 44100.0);
    auto& b = t.looper->getBuffer();

    EXPECT_EQ (t.eval ("asp.getTotalLengthInSamples()"), juce::var (48000));

    // The arguments are a start and an end, not a start and a length: 1000 to 5000 gives the
    // length 4000.
    t.eval ("asp.setSampleRange (1000, 5000);");
    EXPECT_EQ (b.getCurrentRange(), juce::Range<int> (1000, 5000));
    EXPECT_EQ (t.eval ("asp.getSampleLength()"), juce::var (4000));
    EXPECT_EQ (t.eval ("asp.getSampleStart()"), juce::var (1000));
    EXPECT_EQ (t.eval ("asp.getSampleRange()[0] + ':' + asp.getSampleRange()[1]").toString(), "1000:5000");

    // The loop is stored in positions of the whole file. With true the script gets it relative to
    // the sample start of 1000, so 2000 to 3000 is read as 1000 to 2000.
    b.setLoopRange ({ 2000, 3000 }, juce::dontSendNotification);
    EXPECT_EQ (t.eval ("asp.getLoopRange (false)[0]"), juce::var (2000));
    EXPECT_EQ (t.eval ("asp.getLoopRange (true)[0]"), juce::var (1000));
    EXPECT_EQ (t.eval ("file.getLoopRange (true)[1]"), juce::var (2000));

    // An end before the start gives an empty range at the start.
    t.eval ("asp.setSampleRange (1000, 500);");
    // The end of 500 is raised to the start, so the length becomes 0 and not -500, and the two
    // values are not swapped.
    EXPECT_EQ (b.getCurrentRange(), juce::Range<int> (1000, 1000));
    EXPECT_EQ (t.eval ("asp.getSampleLength()"), juce::var (0));

    EXPECT_EQ (t.eval ("asp.getFilename()").toString(), b.toBase64String());
}

TEST (ScriptingAudioSampleProcessor, AHandleWithoutModuleFallsBackAndReports)
{
    DataScript t;
    // The id exists, but an LFO has no audio slot. The lookup then gives a handle whose module is
    // null, so the script can call its methods without an error.
    t.runInOnInit ("const var gone = Synth.getAudioSampleProcessor ('Lfo');");   // no audio slot
    auto* h = DataObjectInstrument::as<ScriptingAudioSampleProcessor> (t.eval ("gone"));
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->getModule(), nullptr);

    struct Case { const char* expression; juce::var expected; };

    // Here the ranges, the total length and the audio file are undefined, while start and length
    // are 0 and the name is empty. A script must test the first group before it calculates with
    // it.
    const Case cases[] = {
        { "gone.getSampleRange() == undefined",         true },
        { "gone.getLoopRange (false) == undefined",     true },
        { "gone.getTotalLengthInSamples() == undefined", true },
        { "gone.getSampleStart()",                      0 },
        { "gone.getSampleLength()",                     0 },
        { "gone.getFilename()",                         "" },
        { "gone.getAudioFile (0) == undefined",         true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (t.eval (c.expression), c.expected) << c.expression;

    // The report is read once after the loop, so it proves that the calls leave this text but not
    // which of them wrote it.
    EXPECT_EQ (h->getLastReport(), "Not a valid object");
}

TEST (ScriptingAudioSampleProcessor, AFileSetByPathLoadsIntoTheFirstSlot)
{
    DataScript t;
    // The temporary file is deleted with this object, so it is declared outside the inner block
    // and stays on disk for the loads that follow.
    const juce::TemporaryFile temp (".wav");

    {
        juce::AudioSampleBuffer b (2, 3000);
        b.clear();
        juce::WavAudioFormat wav;
        // The writer owns the stream. Its destructor at the end of this block completes the header
        // and closes the file, which must happen before setFile reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (temp.getFile()), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    const auto path = temp.getFile().getFullPathName();
    t.eval ("asp.setFile ('" + path + "')");

    // The length and the sample rate come from the file written above. The handle and the audio
    // file object must agree, since both refer to slot 0.
    EXPECT_EQ (t.eval ("asp.getTotalLengthInSamples()"), juce::var (3000));
    EXPECT_EQ (t.eval ("file.getNumSamples()"), juce::var (3000));
    EXPECT_EQ ((double) t.eval ("file.getSampleRate()"), 48000.0);
    EXPECT_EQ (t.eval ("asp.getFilename()").toString(), t.looper->getBuffer().toBase64String());
    EXPECT_EQ (t.eval ("file.getCurrentlyLoadedFile()").toString(), t.looper->getBuffer().toBase64String());
    EXPECT_NE (t.looper->getBuffer().toBase64String(), "");

    // An empty reference clears the slot.
    t.eval ("asp.setFile ('')");
    EXPECT_EQ (t.eval ("asp.getTotalLengthInSamples()"), juce::var (0));
}

TEST (ScriptingAudioSampleProcessor, EachFileSetByAScriptIsAnUndoableLoad)
{
    DataScript t;
    // A TemporaryFile cannot be copied or moved, so the vector holds pointers. It also keeps both
    // files on disk until the end of the test, where undo and redo need them.
    std::vector<std::unique_ptr<juce::TemporaryFile>> files;

    // The two lengths tell the files apart, so the total length shows which one is loaded.
    for (int length : { 2000, 5000 })
    {
        files.push_back (std::make_unique<juce::TemporaryFile> (".wav"));
        juce::AudioSampleBuffer b (1, length);
        b.clear();
        juce::WavAudioFormat wav;
        // Leaving the loop body destroys the writer and completes the file before any setFile
        // call.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (files.back()->getFile()), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (b, 0, length);
    }

    auto* um = t.instrument.getControlUndoManager();
    // Steps recorded while the fixture was set up must not be the ones that undo takes back.
    um->clearUndoHistory();

    for (auto& f : files)
    {
        // JUCE gathers all actions since the last transaction into one step. Without this call a
        // single undo could take back both loads, and the length of 2000 would not be seen.
        um->beginNewTransaction();
        t.eval ("asp.setFile ('" + f->getFile().getFullPathName() + "')");
    }

    ASSERT_EQ (t.eval ("asp.getTotalLengthInSamples()"), juce::var (5000));
    // One undo goes from 5000 back to 2000 and to the first file's path; one redo loads the second
    // file again.
    ASSERT_TRUE (um->undo());
    EXPECT_EQ (t.eval ("asp.getTotalLengthInSamples()"), juce::var (2000));
    EXPECT_EQ (t.eval ("asp.getFilename()").toString(), files[0]->getFile().getFullPathName());
    ASSERT_TRUE (um->redo());
    EXPECT_EQ (t.eval ("asp.getTotalLengthInSamples()"), juce::var (5000));
}

//==============================================================================
TEST (ScriptSliderPackData, TheBufferIsThePacksOwnAndTheTextRestoresIt)
{
    DataScript t;
    auto* data = t.holder ("Lfo")->getSliderPack (0);
    ASSERT_NE (data, nullptr);

    EXPECT_EQ (t.eval ("pack.getNumSliders()"), juce::var (data->getNumSliders()));

    // The buffer refers to the pack's own values, so a write to an element needs no call that
    // stores it back.
    t.eval ("pack.getDataAsBuffer()[2] = 0.75;");
    EXPECT_FLOAT_EQ (data->getValue (2), 0.75f);

    SliderPackData other;
    other.setNumSliders (4);
    other.setValue (3, 0.5f, juce::dontSendNotification);
    const auto text = other.toBase64String();

    // The text carries the number of sliders too: the pack takes on the 4 sliders of the other
    // one, whatever size it had.
    t.eval ("pack.fromBase64 ('" + text + "');");
    EXPECT_EQ (data->getNumSliders(), 4);
    EXPECT_FLOAT_EQ (data->getValue (3), 0.5f);

    // Texts that do not decode leave the pack as it is.
    for (const auto* bad : { "", "nonsense", "99999999999.AAAA", "12.A" })
    {
        t.eval ("pack.fromBase64 ('" + juce::String (bad) + "');");
        // Size and value are both checked, because a text that fails halfway could resize the pack
        // before its values turn out to be unreadable.
        EXPECT_EQ (data->getNumSliders(), 4) << bad;
        EXPECT_FLOAT_EQ (data->getValue (3), 0.5f) << bad;
    }
}

TEST (ScriptSliderPackProcessor, AnyIndexGivesAnObjectAndAMissingModuleReports)
{
    DataScript t;

    // An index past the packs gives an object without data, not undefined. Its slider count is 0,
    // while the buffer is undefined.
    EXPECT_NE (DataObjectInstrument::as<ScriptSliderPackData> (t.eval ("sp.getSliderPack (9)")), nullptr);
    EXPECT_EQ (t.eval ("sp.getSliderPack (9).getNumSliders()"), juce::var (0));
    EXPECT_TRUE ((bool) t.eval ("sp.getSliderPack (9).getDataAsBuffer() == undefined"));

    t.runInOnInit ("const var nowhere = Synth.getSliderPackProcessor ('Nowhere');");
    // A failed lookup is reported by the Synth object. The handle it returns keeps a report of its
    // own, which the later call on it fills.
    EXPECT_EQ (t.lookupReport(), "Nowhere was not found. ");
    EXPECT_TRUE ((bool) t.eval ("nowhere.getSliderPack (0) == undefined"));
    EXPECT_EQ (DataObjectInstrument::as<ScriptSliderPackProcessor> (t.eval ("nowhere"))->getLastReport(), "Not a valid object");
}

//==============================================================================
TEST (ScriptingTableProcessor, PointsAreEditedByTableIndex)
{
    DataScript t;
    auto* table = t.holder ("Lfo")->getTable (0);
    ASSERT_NE (table, nullptr);
    // The reset gives a known start of two edge points, so the added point makes three.
    table->reset();

    t.eval ("tp.addTablePoint (0, 0.5, 0.25);");
    ASSERT_EQ (table->getNumGraphPoints(), 3);
    EXPECT_FLOAT_EQ (table->getGraphPoint (2).curve, 0.5f);

    // x, y and curve are clamped; the last point keeps its x.
    t.eval ("tp.setTablePoint (0, 2, 2.0, -1.0, 3.0);");
    // The arguments are table, point, x, y and curve. The y of -1.0 becomes 0 and the curve of 3.0
    // becomes 1.
    EXPECT_FLOAT_EQ (table->getGraphPoint (2).y, 0.0f);
    EXPECT_FLOAT_EQ (table->getGraphPoint (2).curve, 1.0f);

    // The text is taken before the reset, so that the table can be brought back from it below.
    const auto text = t.eval ("tp.exportAsBase64 (0)").toString();
    EXPECT_EQ (text, table->exportData());
    EXPECT_NE (text, "");

    t.eval ("tp.reset (0);");
    EXPECT_EQ (table->getNumGraphPoints(), 2);
    // A table with its default points is exported as an empty text, so an empty result here is no
    // sign of failure.
    EXPECT_EQ (t.eval ("tp.exportAsBase64 (0)").toString(), "");

    t.eval ("tp.restoreFromBase64 (0, '" + text + "');");
    EXPECT_EQ (table->exportData(), text);

    // Adding, resetting and restoring all changed the same table in place; the script's object
    // still refers to it.
    EXPECT_EQ (DataObjectInstrument::as<ScriptTableData> (t.eval ("table"))->getTable(), table);
}

TEST (ScriptingTableProcessor, AMissingTableReportsNoTableAndChangesNothing)
{
    DataScript t;
    auto* handle = DataObjectInstrument::as<ScriptingTableProcessor> (t.eval ("tp"));
    auto* table = t.holder ("Lfo")->getTable (0);
    const auto before = table->exportData();

    // The indexes lie on both sides of the valid ones, and the calls cover each method that edits
    // or exports by table index.
    const char* calls[] = {
        "tp.addTablePoint (7, 0.5, 0.5)", "tp.reset (7)", "tp.setTablePoint (-1, 0, 0.5, 0.5, 0.5)",
        "tp.restoreFromBase64 (7, '')", "tp.exportAsBase64 (7)",
    };

    for (const auto* c : calls)
    {
        // A successful call first shows that the report is empty, so the text found after the
        // failing call must come from that call.
        t.eval ("tp.getTable (0);");
        EXPECT_EQ (handle->getLastReport(), "");
        t.eval (c);
        EXPECT_EQ (handle->getLastReport(), "No table") << c;
        // The handle is shared by all rounds and keeps its report. Without clearing it here the
        // check for an empty report would fail in the next round.
        handle->reportObjectError ({});
    }

    // The export still returns a text when there is no table. An empty one can also mean a reset
    // table, so the report is what tells them apart.
    EXPECT_EQ (t.eval ("tp.exportAsBase64 (7)").toString(), "");

    EXPECT_EQ (table->exportData(), before);
}

TEST (ScriptingTableProcessor, ModulatorsGiveATableHandleOnlyWhenTheyHoldTables)
{
    DataScript t;

    // The LFO gives undefined here, although getTableProcessor gives a handle whose table other
    // tests edit. The two ways to a handle do not accept the same modules.
    EXPECT_TRUE ((bool) t.eval ("lfo.asTableProcessor() == undefined"));

    const auto velHandle = t.eval ("vel.asTableProcessor()");
    auto* onVel = DataObjectInstrument::as<ScriptingTableProcessor> (velHandle);
    ASSERT_NE (onVel, nullptr);
    EXPECT_EQ (onVel->getModule(), findProcessorWithId (t.instrument.getMainSynthChain(), "Vel"));

    // This call makes another handle, yet the point lands in the module's table: the handle holds
    // no table data of its own.
    t.eval ("vel.asTableProcessor().addTablePoint (0, 0.5, 0.5);");
    EXPECT_EQ (t.holder ("Vel")->getTable (0)->getNumGraphPoints(), 3);

    // A handle on a gone modulator still gives a table handle, which has no table.
    t.runInOnInit ("const var missing = Synth.getModulator ('Nowhere');");
    const auto missingHandle = t.eval ("missing.asTableProcessor()");
    auto* onMissing = DataObjectInstrument::as<ScriptingTableProcessor> (missingHandle);
    ASSERT_NE (onMissing, nullptr);
    EXPECT_EQ (onMissing->getModule(), nullptr);
    // The method is called from C++ on a handle without a module. It must report the missing table
    // instead of reaching for one.
    onMissing->reset (0);
    EXPECT_EQ (onMissing->getLastReport(), "No table");
    EXPECT_TRUE ((bool) t.eval ("missing.asTableProcessor().getTable (0) == undefined"));
}

//==============================================================================
TEST (ScriptDisplayBufferSource, IndexesPastTheBuffersReportAndGiveUndefined)
{
    DataScript t;
    auto* source = DataObjectInstrument::as<ScriptDisplayBufferSource> (t.eval ("dbs"));
    ASSERT_NE (source, nullptr);
    // With exactly one buffer, index 0 is the valid one and 1 is the first index past the end, so
    // the loop tests both borders.
    ASSERT_EQ (t.holder ("An")->getNumDataObjects (kurn::ExternalData::DataType::DisplayBuffer), 1);

    for (int index : { -1, 1, 5 })
    {
        EXPECT_TRUE ((bool) t.eval ("dbs.getDisplayBuffer (" + juce::String (index) + ") == undefined")) << index;
        EXPECT_EQ (source->getLastReport(), "Can't find buffer at index " + juce::String (index));
    }

    auto* ring = DataObjectInstrument::as<ScriptRingBuffer> (t.eval ("display"));
    ASSERT_NE (ring, nullptr);
    EXPECT_EQ (ring->getRingBuffer(), t.holder ("An")->getDisplayBuffer (0));

    // A module without display buffers gives a source without module, which reports nothing.
    t.runInOnInit ("const var noBuffers = Synth.getDisplayBufferSource ('Lfo');");
    // Here the reason is kept by the Synth object that made the lookup. The source it returns
    // stays silent, even when a buffer is asked of it.
    EXPECT_EQ (t.lookupReport(), "No display buffer available");
    auto* empty = DataObjectInstrument::as<ScriptDisplayBufferSource> (t.eval ("noBuffers"));
    EXPECT_TRUE ((bool) t.eval ("noBuffers.getDisplayBuffer (0) == undefined"));
    EXPECT_EQ (empty->getLastReport(), "");
}

TEST (ScriptRingBuffer, ResizedBuffersAreBuiltFromTheReadBuffer)
{
    DataScript t;
    auto* rb = t.holder ("An")->getDisplayBuffer (0);
    ASSERT_NE (rb, nullptr);
    // The size is fixed so that the steps worked out below do not depend on the analyser's
    // default.
    rb->setRingBufferSize (1, 1024);

    auto& read = rb->getReadBuffer();
    ASSERT_EQ (read.getNumSamples(), 1024);

    for (int i = 0; i < 1024; ++i)
        read.setSample (0, i, (float) ((i * 37) % 101) / 100.0f);

    // The pointer stays valid because this test does not resize the ring again. It also sees the
    // two writes made through script buffers below, so the expected values include them.
    const auto* src = read.getReadPointer (0);

    // A length of zero or less gives a buffer of length 0 and not undefined, so a script can read
    // its length without a check.
    EXPECT_EQ (t.eval ("display.getResizedBuffer (0, 0).length"), juce::var (0));
    EXPECT_EQ (t.eval ("display.getResizedBuffer (-4, 0).length"), juce::var (0));

    // The read buffer's own size refers to the read buffer: a write through it shows there.
    t.eval ("display.getResizedBuffer (1024, 0)[7] = 0.5;");
    EXPECT_FLOAT_EQ (read.getSample (0, 7), 0.5f);
    t.eval ("display.getReadBuffer()[8] = 0.25;");
    EXPECT_FLOAT_EQ (read.getSample (0, 8), 0.25f);

    struct Case { int numDest; };

    // The sizes cover both branches: 768 gives a step of 1.33 and 2000 one of 0.512, which pick
    // single samples. 512 gives exactly 2, the border, and 100 and 3 give 10.24 and 341.33, which
    // combine several samples.
    for (const auto c : { Case { 768 }, Case { 512 }, Case { 100 }, Case { 3 }, Case { 2000 } })
    {
        const auto result = t.eval ("display.getResizedBuffer (" + juce::String (c.numDest) + ", 0)");
        auto* b = juce::VariantBuffer::getBuffer (result);
        ASSERT_NE (b, nullptr) << c.numDest;
        ASSERT_EQ (b->size, c.numDest);

        const auto step = 1024.0f / (float) c.numDest;

        for (int i = 0; i < c.numDest; ++i)
        {
            float expected;

            if (step < 2.0f)
            {
                // The position is cut down, not rounded or interpolated. With 768 values the
                // indexes 0, 1, 2 and 3 read the samples 0, 1, 2 and 4, and with 2000 values some
                // samples are read twice.
                expected = src[(int) ((float) i * step)];
            }
            else
            {
                const auto start = (int) ((float) i * step);
                // The start follows the exact step, the length the rounded one. With 100 values,
                // index 1 covers the samples 10 to 19, index 4 the samples 40 to 49 and index 5
                // starts at 51, so sample 50 is left out. The minimum keeps the last window inside
                // the buffer.
                const auto length = juce::jmin (juce::roundToInt (step), 1024 - start);
                auto lo = src[start], hi = src[start];

                for (int k = start; k < start + length; ++k)
                {
                    lo = juce::jmin (lo, src[k]);
                    hi = juce::jmax (hi, src[k]);
                }

                // The result is the middle between the lowest and the highest sample, not their
                // average: 0.2, 0.2 and 0.6 would give 0.4.
                expected = lo + (hi - lo) * 0.5f;
            }

            ASSERT_FLOAT_EQ (b->buffer.getSample (0, i), expected) << c.numDest << " at " << i;
        }
    }
}

// The buffers a script keeps refer to the read buffer's samples without a copy; the display
// replaces those samples when it is resized and frees them with its module. What the script
// holds must keep the samples it refers to, not point into freed memory.
TEST (ScriptRingBuffer, BuffersReferringToTheReadBufferOutliveItsResizing)
{
    DataScript t;
    auto* rb = t.holder ("An")->getDisplayBuffer (0);
    ASSERT_NE (rb, nullptr);
    rb->setRingBufferSize (1, 1024);

    for (int i = 0; i < 1024; ++i)
        rb->getReadBuffer().setSample (0, i, (float) i / 1024.0f);

    // The second buffer is asked for at the read buffer's own size, the case in which it refers to
    // the samples instead of being built anew. Both are taken before the first resize.
    const juce::var kept[] = { t.eval ("display.getReadBuffer()"), t.eval ("display.getResizedBuffer (1024, 0)") };

    // Larger and smaller samples are allocated and freed, so that the old ones are reused.
    for (int size : { 4096, 512, 2048 })
    {
        rb->setRingBufferSize (1, size);
        std::vector<std::unique_ptr<float[]>> reuse;

        for (int k = 0; k < 8; ++k)
        {
            // The blocks have the size of the first 1024 samples, so the allocator is likely to
            // hand out that memory again. A buffer pointing to freed samples would then read -7,
            // which the ramp from 0 to 1 does not contain.
            reuse.emplace_back (new float[1024]);
            std::fill (reuse.back().get(), reuse.back().get() + 1024, -7.0f);
        }
    }

    for (const auto& v : kept)
    {
        auto* b = juce::VariantBuffer::getBuffer (v);
        ASSERT_NE (b, nullptr);
        ASSERT_EQ (b->size, 1024);

        // The kept buffers still show the ramp as it was before the resizes, with their old length
        // of 1024.
        for (int i = 0; i < 1024; ++i)
            ASSERT_FLOAT_EQ ((float) b->getSample (i), (float) i / 1024.0f) << i;
    }

    // The read buffer of the new size is what the next call refers to.
    EXPECT_EQ (t.eval ("display.getReadBuffer().length"), juce::var (2048));
}

TEST (ScriptRingBuffer, AnEmptyReadBufferGivesZerosInsteadOfReadingPastIt)
{
    DataScript t;
    const auto ringVar = t.eval ("Engine.createAndRegisterRingBuffer (0)");
    auto* ring = DataObjectInstrument::as<ScriptRingBuffer> (ringVar);
    ASSERT_NE (ring, nullptr);
    ASSERT_NE (ring->getRingBuffer(), nullptr);
    // A newly registered ring buffer has no samples yet. This is the precondition of the test:
    // there is nothing that a resized buffer could be built from.
    ASSERT_EQ (ring->getRingBuffer()->getReadBuffer().getNumSamples(), 0);

    const auto resized = ring->getResizedBuffer (16, 0);
    ASSERT_NE (juce::VariantBuffer::getBuffer (resized), nullptr);
    // The script still gets the length it asked for, filled with zeros, while the read buffer
    // itself has the length 0.
    ASSERT_EQ (juce::VariantBuffer::getBuffer (resized)->size, 16);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (juce::VariantBuffer::getBuffer (resized)->buffer.getSample (0, i), 0.0f);

    EXPECT_EQ (juce::VariantBuffer::getBuffer (ring->getReadBuffer())->size, 0);
}

TEST (ScriptRingBuffer, FromBase64WithUndoIsOneStepOfTheControllersUndoManager)
{
    DataScript t;
    auto* um = t.instrument.getControlUndoManager();
    // The history must be empty, or canUndo could be true because of an earlier step and the first
    // check would fail.
    um->clearUndoHistory();

    // The last argument decides whether the change goes through the undo manager; with false the
    // history stays empty.
    t.eval ("display.fromBase64 ('abc', false);");
    EXPECT_FALSE (um->canUndo());

    t.eval ("display.fromBase64 ('abc', true);");
    EXPECT_TRUE (um->canUndo());
    EXPECT_TRUE (um->undo());

    // The action restores the new text and undoes to the old one, on any data object.
    SliderPackData::Ptr dataObject (new SliderPackData());
    // The pointer above owns the pack, since the action is given its plain address and is used
    // until the end of the test.
    auto& data = *dataObject;
    data.setNumSliders (2);
    const auto oldText = data.toBase64String();

    SliderPackData other;
    other.setNumSliders (5);
    const auto newText = other.toBase64String();

    // The old text comes before the new one. Performing gives the 5 sliders of the new text, and
    // undoing the 2 sliders of the old one.
    ScriptRingBuffer::B64Action action (dataObject.get(), oldText, newText);
    EXPECT_TRUE (action.perform());
    EXPECT_EQ (data.getNumSliders(), 5);
    EXPECT_TRUE (action.undo());
    EXPECT_EQ (data.getNumSliders(), 2);

    ScriptRingBuffer::B64Action withoutData (nullptr, oldText, newText);
    // Without a data object both directions return false, which tells an undo manager that nothing
    // was done.
    EXPECT_FALSE (withoutData.perform());
    EXPECT_FALSE (withoutData.undo());
}

TEST (ScriptRingBuffer, TheReadBufferIsCopiedIntoBuffersOfItsShapeOnly)
{
    DataScript t;
    auto* rb = t.holder ("An")->getDisplayBuffer (0);
    ASSERT_NE (rb, nullptr);
    // Two channels are needed so that an array with one buffer counts as the wrong shape.
    rb->setRingBufferSize (2, 1024);

    auto& read = rb->getReadBuffer();
    ASSERT_EQ (read.getNumChannels(), 2);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            read.setSample (c, i, (float) (c + 1) * (float) i / 1024.0f);

    auto* ring = DataObjectInstrument::as<ScriptRingBuffer> (t.eval ("display"));
    ASSERT_NE (ring, nullptr);

    struct Case { const char* target; const char* report; };

    // A single buffer needs just the right length, while an array needs one buffer per channel,
    // each of that length. The channel number in a report counts from 0.
    const Case cases[] = {
        { "5",                                      "You need to pass in a Buffer object" },
        { "Buffer.create (512)",                    "size mismatch (512). Expected: 1024" },
        { "[Buffer.create (1024)]",                 "Illegal channel amount: 1. Expected: 2" },
        { "[Buffer.create (1024), 3]",              "Channel 1 is not a buffer" },
        { "[Buffer.create (1024), Buffer.create (8)]", "size mismatch (8). Expected: 1024" },
    };

    for (const auto& c : cases)
    {
        t.eval ("display.copyReadBuffer (" + juce::String (c.target) + ")");
        // No two cases expect the same text, so a report left over from the call before would not
        // pass.
        EXPECT_EQ (ring->getLastReport(), c.report) << c.target;
    }

    const auto one = t.eval ("Buffer.create (1024)");
    ring->copyReadBuffer (one);
    // One buffer receives the first channel, although the ring has two: sample 512 holds 512 /
    // 1024 = 0.5.
    EXPECT_FLOAT_EQ (juce::VariantBuffer::getBuffer (one)->buffer.getSample (0, 512), 0.5f);

    juce::Array<juce::var> two { t.eval ("Buffer.create (1024)"), t.eval ("Buffer.create (1024)") };
    ring->copyReadBuffer (two);
    // The second channel was filled with twice the first one's values, so 1.0 shows that the
    // array's buffers follow the channel order.
    EXPECT_FLOAT_EQ (juce::VariantBuffer::getBuffer (two[1])->buffer.getSample (0, 512), 1.0f);

    // A copy, not a reference: later reads do not change it.
    read.setSample (1, 512, 0.0f);
    EXPECT_FLOAT_EQ (juce::VariantBuffer::getBuffer (two[1])->buffer.getSample (0, 512), 1.0f);
}

//==============================================================================
TEST (EngineDataObjects, ObjectsRegisterInTheScriptProcessorsOwnSlots)
{
    DataScript t;
    using DT = kurn::ExternalData::DataType;

    struct Case { const char* call; DT type; };

    const Case cases[] = {
        { "Engine.createAndRegisterTableData (2)", DT::Table },
        { "Engine.createAndRegisterSliderPackData (2)", DT::SliderPack },
        { "Engine.createAndRegisterAudioFile (2)", DT::AudioFile },
        { "Engine.createAndRegisterRingBuffer (2)", DT::DisplayBuffer },
    };

    for (const auto& c : cases)
    {
        // The same call is made twice to show that an index which already has data is reused and
        // not replaced.
        const auto firstVar = t.eval (c.call), secondVar = t.eval (c.call);
        auto* first = DataObjectInstrument::as<ScriptComplexDataReferenceBase> (firstVar);
        auto* second = DataObjectInstrument::as<ScriptComplexDataReferenceBase> (secondVar);
        ASSERT_NE (first, nullptr) << c.call;
        ASSERT_NE (first->getDataObject(), nullptr) << c.call;

        // Index 2 creates the slots 0, 1 and 2. The second call adds none, so the count stays at
        // 3.
        EXPECT_EQ (t.script->getNumDataObjects (c.type), 3) << c.call;
        EXPECT_EQ (first->getDataObject(), t.script->getComplexDataObject (c.type, 2)) << c.call;
        EXPECT_EQ (second->getDataObject(), first->getDataObject()) << c.call;
        // The holder is the script processor itself. No module in the synth chain takes part.
        EXPECT_EQ (first->getHolder(), static_cast<kurn::ExternalDataHolder*> (t.script)) << c.call;
    }

    // A negative index registers nothing.
    EXPECT_EQ (DataObjectInstrument::as<ScriptTableData> (t.eval ("Engine.createAndRegisterTableData (-1)"))->getDataObject(), nullptr);
}

// Scripts name the slot index; every slot below it is made as an empty one, so an index far
// beyond any real use must not fill memory with them.
TEST (EngineDataObjects, IndexesBeyondTheMostSlotsRegisterNothing)
{
    DataScript t;
    using DT = kurn::ExternalData::DataType;
    // This is the number of slots a type can have, so the highest index that can be registered is
    // one lower.
    const auto most = ProcessorWithDynamicExternalData::maxNumRestoredDataObjects;

    struct Case { const char* call; DT type; };

    const Case cases[] = {
        { "Engine.createAndRegisterTableData", DT::Table },
        { "Engine.createAndRegisterSliderPackData", DT::SliderPack },
        { "Engine.createAndRegisterAudioFile", DT::AudioFile },
        { "Engine.createAndRegisterRingBuffer", DT::DisplayBuffer },
    };

    for (const auto& c : cases)
    {
        const auto before = t.script->getNumDataObjects (c.type);

        // The first index is the nearest one that is refused. The largest int checks that the
        // bound is tested before one is added to the index to get a slot count, as that sum would
        // overflow.
        for (const auto index : { most, 1 << 24, std::numeric_limits<int>::max() })
        {
            const auto v = t.eval (juce::String (c.call) + " (" + juce::String (index) + ")");
            auto* object = DataObjectInstrument::as<ScriptComplexDataReferenceBase> (v);
            ASSERT_NE (object, nullptr) << c.call << " " << index;
            EXPECT_EQ (object->getDataObject(), nullptr) << c.call << " " << index;
            // The refused indexes are tried before the last valid one. Afterwards the slots are
            // full, and an unchanged count would prove less.
            EXPECT_EQ (t.script->getNumDataObjects (c.type), before) << c.call << " " << index;
        }

        // The last slot below the bound is still made.
        const auto last = t.eval (juce::String (c.call) + " (" + juce::String (most - 1) + ")");
        EXPECT_NE (DataObjectInstrument::as<ScriptComplexDataReferenceBase> (last)->getDataObject(), nullptr) << c.call;
        // Registering the highest index fills the list up to its bound, since all slots below it
        // are made as well.
        EXPECT_EQ (t.script->getNumDataObjects (c.type), most) << c.call;
    }
}

TEST (EngineDataObjects, ComplexDataReferencesFindTheModulesData)
{
    DataScript t;

    // A null objectName means that the call must give undefined. An empty report means that the
    // report is not looked at in that case.
    struct Case { const char* type; const char* module; int index; const char* objectName; const char* report; };

    // An index outside the module's tables gives undefined, unlike createAndRegisterTableData,
    // which returns an object without data for a bad index.
    const Case cases[] = {
        { "Table",              "Lfo",     0, "Table",          "" },
        { "SliderPack",         "Lfo",     0, "SliderPackData", "" },
        { "AudioFile",          "Looper",  0, "AudioFile",      "" },
        { "DisplayBuffer",      "An",      0, "DisplayBuffer",  "" },
        { "FilterCoefficients", "An",      0, nullptr,          "" },
        { "Table",              "Lfo",     3, nullptr,          "" },
        { "Table",              "Lfo",    -1, nullptr,          "" },
        { "Waveform",           "Lfo",     0, nullptr,          "Illegal data type. Must be Table, SliderPack, AudioFile or DisplayBuffer" },
        { "Table",              "Nowhere", 0, nullptr,          "Can't find module with ID Nowhere" },
    };

    for (const auto& c : cases)
    {
        const auto call = juce::String ("Engine.getComplexDataReference ('") + c.type + "', '" + c.module + "', " + juce::String (c.index) + ")";
        t.eval ("Engine.getComplexDataReference ('Table', 'Lfo', 0);");   // clears nothing: the report stays until the next failure
        const auto v = t.eval (call);

        if (c.objectName == nullptr)
        {
            EXPECT_TRUE (v.isUndefined()) << call;
        }
        else
        {
            auto* o = DataObjectInstrument::as<ScriptComplexDataReferenceBase> (v);
            ASSERT_NE (o, nullptr) << call;
            EXPECT_EQ (o->getObjectName().toString(), c.objectName) << call;
            // The object reports its own data type, and the search with that type must lead to the
            // same data. A wrong type would find another object or none.
            EXPECT_EQ (o->getDataObject(), ScriptComplexDataReferenceBase::findDataObject (t.holder (c.module), o->getDataType(), c.index)) << call;
        }

        if (juce::String (c.report).isNotEmpty())
        {
            // Checked for the two failures that name a reason. Since a report outlives later
            // successes, it says nothing about a call that worked.
            EXPECT_EQ (t.engineObject->getLastDataReferenceReport(), c.report) << call;
        }
    }
}

TEST (SynthDataLookups, OutsideOnInitEveryLookupGivesAHandleWithoutModule)
{
    DataScript t;

    struct Case { const char* call; const char* report; };

    // The texts are compared in full, and the name inside one need not be the name the script
    // used: getTableProcessor is reported as getScriptingTableProcessor.
    const Case cases[] = {
        { "Synth.getTableProcessor ('Lfo')", "Call of getScriptingTableProcessor() outside of onInit callback" },
        { "Synth.getSliderPackProcessor ('Lfo')", "Call of getSliderPackProcessor() outside of onInit callback" },
        { "Synth.getAudioSampleProcessor ('Looper')", "Call of getAudioSampleProcessor() outside of onInit callback" },
        { "Synth.getDisplayBufferSource ('An')", "Call of getDisplayBufferSource() outside of onInit callback" },
    };

    for (const auto& c : cases)
    {
        // All ids exist in the script and the call is otherwise valid. The reason for the missing
        // module is that eval runs after onInit has finished.
        const auto v = t.eval (c.call);
        auto* o = DataObjectInstrument::as<ConstScriptingObject> (v);
        ASSERT_NE (o, nullptr) << c.call;
        // The script gets an object rather than undefined, so calls on it run into the handle's
        // fallbacks and not into a script error.
        EXPECT_FALSE (o->objectExists()) << c.call;
        EXPECT_EQ (t.lookupReport(), c.report) << c.call;
    }
}

} // namespace script_data_objects_tests
} // namespace orvo
