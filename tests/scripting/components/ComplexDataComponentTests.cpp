/*
 * Checks that the script's table, slider pack and waveform components show the right data object
 * and pass edits, links, stored state and callbacks through to it. Each test first compiles an
 * interface script that adds the components, then acts through script expressions given to eval()
 * and compares the outcome with the C++ objects behind them, reached through get() or the
 * fixture's module pointers. The order matters: get() finds a component only after compile() has
 * run the script that adds it, and the modules exist before that, so a script can name them as
 * "processorId". Slider pack callbacks and the waveform's display position arrive through the
 * message loop, so the tests for those run the loop before they look.
 */
#include "scripting/components/ScriptAudioWaveform.h"
#include "scripting/components/ScriptSliderPack.h"
#include "scripting/components/ScriptTable.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/AudioLooper.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "scripting/objects/ScriptComplexDataReferenceBase.h"
#include "scripting/objects/ScriptTableData.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"
#include "tests/support/MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvo::testing
{
namespace
{

using Content = ScriptingApi::Content;
using DataType = kurn::ExternalData::DataType;

/** An interface script beside a table envelope "Tables" (two tables), an array modulator
    "Steps" (one slider pack) on the sine generator, and an audio loop player "Looper".
*/
struct ComplexDataComponents  : public ::testing::Test
{
    // googletest builds a new fixture for every test, so edits to a module's data never carry over
    // from one test to the next.
    ComplexDataComponents()
    {
        tables = addModulator ("TableEnvelope", "Tables");
        steps = addModulator ("ArrayModulator", "Steps");

        // The looper goes into the main chain, beside the sine generator and not below it.
        // ProcessorIdOptionsListOnlyHoldersOfTheKind depends on this place: moved under the sine
        // generator, the looper would be within the search for "processorId" options.
        looper = new AudioLooper (&s.instrument, "Looper", 8);
        s.instrument.getMainSynthChain()->getHandler()->add (looper, nullptr);
    }

    // Creates a module by its type name, puts it into the sine generator's gain chain and returns
    // its external-data side. The result is null for an unknown type, which also fails the test,
    // and for a module that holds no external data.
    ProcessorWithExternalData* addModulator (const juce::String& type, const juce::String& id)
    {
        auto create = ModulatorFactoryType::findCreator (type);
        EXPECT_TRUE (create != nullptr) << type;

        // ASSERT_TRUE returns without a value and so doesn't compile in a function that returns a
        // pointer. EXPECT_TRUE records the failure, and this return keeps the null creator from
        // being called.
        if (create == nullptr)
            return nullptr;

        auto m = create (&s.instrument, id, 8, Modulation::GainMode);
        // The cast has to come before release(), which leaves m empty. What is returned is a plain
        // pointer to a module that now belongs to the chain.
        auto* holder = dynamic_cast<ProcessorWithExternalData*> (m.get());
        s.sine->getGainChain()->getHandler()->add (m.release(), nullptr);
        return holder;
    }

    // A failed ASSERT_TRUE leaves only this helper, not the test that called it. The test goes on
    // with components that may not exist, which is why the pointers from get() are checked again
    // before use.
    void compile (const juce::String& onInit, const juce::String& onControl = {})
    {
        ASSERT_TRUE (s.compileInterface (onInit, onControl));
    }

    // Serves for reading a value as well as for running a call such as "T.reset()", where the
    // result is dropped.
    juce::var eval (const juce::String& e)      { return s.evaluateLocked (e); }

    // The cast gives null for a component of another type, so a null check on the result also
    // checks the component's kind. The pointer doesn't own the component.
    template <typename T>
    T* get (const juce::String& name)           { return dynamic_cast<T*> (s.content().getComponentById (juce::Identifier (name))); }

    InterfaceScript s;
    // These three only point at modules that the chains of s.instrument took over; the fixture
    // deletes none of them.
    ProcessorWithExternalData* tables = nullptr;
    ProcessorWithExternalData* steps = nullptr;
    AudioLooper* looper = nullptr;
};

/** A mono WAV file of numSamples samples, deleted with the object. */
struct TemporaryWave
{
    // Writes the file completely before the constructor ends. The signal is a sine of half
    // amplitude that advances 0.01 radians per sample, about 628 samples a period; the tests
    // depend on the length only, not on the samples.
    explicit TemporaryWave (int numSamples)
    {
        juce::AudioSampleBuffer b (1, numSamples);

        for (int i = 0; i < numSamples; ++i)
            b.setSample (0, i, 0.5f * std::sin ((float) i * 0.01f));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> out (file.getFile().createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));

        if (w != nullptr)
        {
            // A writer that was created owns the stream and deletes it, so the stream is released
            // here to avoid deleting it twice. Without a writer, out still owns the stream and
            // closes it. The writer is destroyed at the end of the constructor, which completes
            // the WAV header.
            out.release();
            w->writeFromAudioSampleBuffer (b, 0, numSamples);
        }
    }

    juce::String path() const   { return file.getFile().getFullPathName(); }

    juce::TemporaryFile file { ".wav" };
};

} // namespace

//==============================================================================
TEST_F (ComplexDataComponents, EachTypeShowsItsOwnDataWithoutAProcessorId)
{
    compile ("const var T = Content.addTable(\"T\", 10, 20);\n"
             "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
             "const var W = Content.addAudioWaveform(\"W\", 0, 0);");

    auto* t = get<Content::ScriptTable> ("T");
    auto* p = get<Content::ScriptSliderPack> ("P");
    auto* w = get<Content::ScriptAudioWaveform> ("W");
    ASSERT_NE (t, nullptr);
    ASSERT_NE (p, nullptr);
    ASSERT_NE (w, nullptr);

    EXPECT_NE (dynamic_cast<SampleLookupTable*> (t->getTable (0)), nullptr);
    EXPECT_EQ (t->getCurrentData(), t->getTable (7)) << "the index is not used";
    // A table component counts one table and no slider pack, and a request for a pack gives null
    // instead of some other object.
    EXPECT_EQ (t->getNumDataObjects (DataType::Table), 1);
    EXPECT_EQ (t->getNumDataObjects (DataType::SliderPack), 0);
    EXPECT_EQ (t->getSliderPack (0), nullptr);

    EXPECT_EQ ((int) eval ("P.getNumSliders()"), 16);
    // No file is loaded yet, so the range is empty: start and end are both 0.
    EXPECT_EQ ((int) eval ("W.getRangeStart()"), 0);
    EXPECT_EQ ((int) eval ("W.getRangeEnd()"), 0);

    struct Row { const char* component; const char* property; juce::var expected; };
    // Only x = 10 comes from the script above; the sizes, indexes and colours are what a component
    // has when nothing sets them. The colours are 64-bit because 0xFF555555 is 4283782485, more
    // than a signed 32-bit integer holds.
    const Row rows[] = {
        { "T", "x", 10 }, { "T", "width", 100 }, { "T", "height", 50 }, { "T", "tableIndex", 0 },
        { "P", "width", 200 }, { "P", "sliderAmount", 16 }, { "P", "stepSize", 0.01 }, { "P", "defaultValue", 1.0 },
        { "P", "itemColour", (juce::int64) 0x77FFFFFF }, { "W", "bgColour", (juce::int64) 0xFF555555 },
        { "W", "itemColour3", (juce::int64) 0x22FFFFFF }, { "W", "sampleIndex", 0 }, { "W", "opaque", true },
    };

    for (const auto& r : rows)
        EXPECT_EQ (eval (juce::String (r.component) + ".get(\"" + r.property + "\")"), r.expected) << r.component << "." << r.property;

    const auto deactivated = [] (Content::ScriptComponent* c, const char* id) { return c->isPropertyDeactivated (juce::Identifier (id)); };
    // Which properties are switched off depends on the type: "textColour" is off for the table but
    // stays on for the slider pack.
    EXPECT_TRUE (deactivated (t, "textColour"));
    EXPECT_TRUE (deactivated (t, "automationID"));
    EXPECT_FALSE (deactivated (p, "textColour"));
    EXPECT_TRUE (deactivated (w, "text"));
}

TEST_F (ComplexDataComponents, ProcessorIdAndIndexSelectAModulesDataAndEditsReachIt)
{
    compile ("const var T = Content.addTable(\"T\", 0, 0);\n"
             "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
             "T.set(\"processorId\", \"Tables\");\n"
             "T.set(\"tableIndex\", 1);\n"
             "P.set(\"processorId\", \"Steps\");");

    auto* t = get<Content::ScriptTable> ("T");
    ASSERT_NE (t, nullptr);
    ASSERT_NE (tables, nullptr);
    // Table 1 rather than 0, so that a component which ignored "tableIndex" would be noticed.
    EXPECT_EQ (t->getCurrentData(), tables->getTable (1));

    eval ("T.addTablePoint(0.5, 0.25)");
    // A table starts with two points, so one added point makes three. The two points left in table
    // 0 show that the edit reached only the selected table.
    EXPECT_EQ (tables->getTable (1)->getNumGraphPoints(), 3);
    EXPECT_EQ (tables->getTable (0)->getNumGraphPoints(), 2);

    // Edits through the slider pack change the module's data.
    eval ("P.setSliderAtIndex(2, 0.75)");
    ASSERT_NE (steps, nullptr);
    EXPECT_FLOAT_EQ (steps->getSliderPack (0)->getValue (2), 0.75f);

    // An index the module has no table for leaves the component without data.
    eval ("T.set(\"tableIndex\", 5)");
    EXPECT_EQ (t->getCurrentData(), nullptr);
    // The component fell back neither to its own table nor to the one it showed before. Its
    // methods can still be called without data: reset() changes nothing, and getTableValue() gives
    // 0.0.
    eval ("T.reset()");
    EXPECT_DOUBLE_EQ ((double) eval ("T.getTableValue(0.5)"), 0.0);
}

TEST_F (ComplexDataComponents, ReferToDataLinksFallsBackAndReportsAnotherKind)
{
    compile ("const var T = Content.addTable(\"T\", 0, 0);\n"
             "const var T2 = Content.addTable(\"T2\", 0, 0);\n"
             "const var P = Content.addSliderPack(\"P\", 0, 0);");

    auto* t = get<Content::ScriptTable> ("T");
    auto* t2 = get<Content::ScriptTable> ("T2");
    ASSERT_NE (t, nullptr);
    // Taken before any link is made, so that the steps below can tell a return to this very table
    // from a newly made one.
    auto* own = t->getCurrentData();

    struct Step { const char* call; const char* expectedData; const char* softError; };
    // The steps run in order on the same component, so each expectation builds on the ones before.
    // The call with -1.0 leaves the link to T2 in place, P leaves T without any data, and from
    // then on the last soft error reads "Data Type mismatch", even after -1 has brought the own
    // table back.
    const Step steps[] = {
        { "T.referToData(T2)", "T2", "" },
        { "T.referToData(-1.0)", "T2", "" },              // a floating-point -1 is anything else
        { "T.referToData(P)", "none", "Data Type mismatch" },
        { "T.referToData(-1)", "own", "Data Type mismatch" },
        { "T.referToData(T)", "own", "Data Type mismatch" },   // itself: it keeps its own table
    };

    for (const auto& step : steps)
    {
        eval (step.call);
        const juce::String which (step.expectedData);
        auto* expected = which == "T2" ? t2->getCurrentData() : (which == "own" ? own : nullptr);
        EXPECT_EQ (t->getCurrentData(), expected) << step.call;
        EXPECT_EQ (t->getLastSoftError(), juce::String (step.softError)) << step.call;
    }

    // Two tables linked to each other form a ring that holds no table, and no endless asking.
    eval ("T.referToData(T2)");
    // T now asks T2 and T2 asks T. The answer has to be null, where following the links without a
    // stop would recurse until the stack runs out.
    eval ("T2.referToData(T)");
    EXPECT_EQ (t2->getCurrentData(), nullptr);
    eval ("T.referToData(-1)");
    eval ("T2.referToData(-1)");
    EXPECT_EQ (t->getCurrentData(), own);
    EXPECT_NE (t2->getCurrentData(), nullptr);

    // After the links are undone a processor can be selected again. "tableIndex" was never set in
    // this test, so its default of 0 picks the first table.
    eval ("T.set(\"processorId\", \"Tables\")");
    ASSERT_NE (tables, nullptr);
    EXPECT_EQ (t->getCurrentData(), tables->getTable (0));
}

TEST_F (ComplexDataComponents, ConnectToOtherTableStoresWithoutResolvingUntilASet)
{
    compile ("const var T = Content.addTable(\"T\", 0, 0);");
    auto* t = get<Content::ScriptTable> ("T");
    ASSERT_NE (t, nullptr);
    auto* own = t->getCurrentData();

    eval ("T.connectToOtherTable(\"Tables\", 1)");
    EXPECT_EQ (eval ("T.get(\"processorId\")").toString(), "Tables");
    EXPECT_EQ ((int) eval ("T.get(\"tableIndex\")"), 1);
    EXPECT_EQ (t->getCurrentData(), own);

    // The id is the one already stored, yet setting it again is what makes the component look up
    // its data. Index 1 still comes from the connectToOtherTable() call.
    eval ("T.set(\"processorId\", \"Tables\")");
    EXPECT_EQ (t->getCurrentData(), tables->getTable (1));
}

TEST_F (ComplexDataComponents, TableMethodsWorkOnTheCurrentTable)
{
    compile ("const var T = Content.addTable(\"T\", 0, 0);");
    auto* t = get<Content::ScriptTable> ("T");
    ASSERT_NE (t, nullptr);
    // This pointer is read again after the script calls below, which works because addTablePoint()
    // and reset() change the table in place and don't swap it for another.
    auto* table = t->getCurrentTable();
    ASSERT_NE (table, nullptr);

    EXPECT_NEAR ((double) eval ("T.getTableValue(0.5)"), 0.5, 0.01);

    // Point 1 is the end point of the default line from 0 to 1. Moved down to 0 it leaves both
    // ends at 0, so position 0.99 reads close to 0 where the default line would give about 0.99.
    eval ("T.setTablePoint(1, 1.0, 0.0, 0.5)");
    EXPECT_NEAR ((double) eval ("T.getTableValue(0.99)"), 0.01, 0.02);

    // The value is read exactly at the new point, so the shape of the curve between the points has
    // no influence on it.
    eval ("T.addTablePoint(0.5, 1.0)");
    EXPECT_EQ (table->getNumGraphPoints(), 3);
    EXPECT_NEAR ((double) eval ("T.getTableValue(0.5)"), 1.0, 0.02);

    eval ("T.reset()");
    EXPECT_EQ (table->getNumGraphPoints(), 2);
    EXPECT_NEAR ((double) eval ("T.getTableValue(0.25)"), 0.25, 0.01);

    // Any value is stored as snap values; a non-array is reported.
    eval ("T.setSnapValues(5)");
    EXPECT_EQ ((int) t->getSnapValues(), 5);
    EXPECT_EQ (t->getLastSoftError(), "You must call setSnapValues with an array");
}

TEST_F (ComplexDataComponents, RegisterAtParentPutsTheOwnDataIntoTheScriptProcessorsSlot)
{
    compile ("const var T = Content.addTable(\"T\", 0, 0);\n"
             "const var tableData = T.registerAtParent(2);\n"
             "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
             "const var packData = P.registerAtParent(0);\n"
             "const var W = Content.addAudioWaveform(\"W\", 0, 0);\n"
             "const var fileData = W.registerAtParent(1);");

    // Each component takes a different slot number, so a mixed-up index can't pass by chance. The
    // index property has its own name for each kind, and the slider pack's starts with a capital
    // letter.
    struct Case { const char* component; const char* data; const char* indexProperty; DataType type; int index; const char* objectName; };
    const Case cases[] = {
        { "T", "tableData", "tableIndex", DataType::Table, 2, "Table" },
        { "P", "packData", "SliderPackIndex", DataType::SliderPack, 0, "SliderPackData" },
        { "W", "fileData", "sampleIndex", DataType::AudioFile, 1, "AudioFile" },
    };

    auto* slots = dynamic_cast<ProcessorWithDynamicExternalData*> (s.script);
    ASSERT_NE (slots, nullptr);

    for (const auto& c : cases)
    {
        auto* component = get<Content::ComplexDataScriptComponent> (c.component);
        ASSERT_NE (component, nullptr) << c.component;
        EXPECT_EQ ((int) eval (juce::String (c.component) + ".get(\"" + c.indexProperty + "\")"), c.index) << c.component;
        EXPECT_EQ (slots->getComplexDataObject (c.type, c.index), component->getCurrentData()) << c.component;

        // The var returned by eval() is gone after this statement. The plain pointer stays usable
        // because the script's const var still holds a reference to the object.
        auto* data = dynamic_cast<ScriptingObjects::ScriptComplexDataReferenceBase*> (eval (c.data).getObject());
        ASSERT_NE (data, nullptr) << c.component;
        EXPECT_EQ (data->getObjectName().toString(), c.objectName);
        EXPECT_EQ (data->getDataObject(), component->getCurrentData()) << "the data object refers to the component's data";
    }
}

//==============================================================================
TEST_F (ComplexDataComponents, SliderPackCallbacksFollowTheAllValuesFlag)
{
    // lastValue starts at -100, which is neither a slider index nor the -1 that stands for a
    // change of all values, so a callback that never ran can't look like one that did.
    compile ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
             "var calls = 0;\nvar lastValue = -100;",
             "calls = calls + 1;\nlastValue = value;");

    auto* p = get<Content::ScriptSliderPack> ("P");
    ASSERT_NE (p, nullptr);

    // What the construction sent is delivered first.
    runMessageLoopFor (200);
    // Later counts are compared with this one, so it makes no difference how many callbacks the
    // construction caused.
    const auto base = (int) eval ("calls");

    eval ("P.setSliderAtIndex(3, 0.5)");
    // The qualified call reads the base class's value directly and goes past any override in the
    // slider pack.
    EXPECT_EQ ((int) p->ScriptComponent::getValue(), 3) << "the index is the value at once";
    EXPECT_EQ ((int) eval ("calls"), base) << "the callback runs later";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return (int) eval ("calls") == base + 1; }));
    EXPECT_EQ ((int) eval ("lastValue"), 3);

    // Four changed values cause one callback, and its value is -1 since no single slider index
    // would describe the change.
    eval ("P.setAllValues([0.1, 0.2, 0.3, 0.4])");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return (int) eval ("calls") == base + 2; }));
    EXPECT_EQ ((int) eval ("lastValue"), -1);

    // With the flag off, the change of a single slider is silent as well, not only the change of
    // all values.
    eval ("P.setAllValueChangeCausesCallback(false)");
    eval ("P.setSliderAtIndex(5, 0.9)");
    eval ("P.setAllValues(0.25)");
    // That something doesn't happen can't be waited for with a condition, so the loop runs for a
    // fixed time, long enough for a wrongly sent callback to arrive.
    runMessageLoopFor (200);
    EXPECT_EQ ((int) eval ("calls"), base + 2) << "silent changes";
    // The data did change, silently: the 0.25 for all sliders replaced the 0.9 set on slider 5
    // just before.
    EXPECT_DOUBLE_EQ ((double) eval ("P.getSliderValueAt(5)"), 0.25);
}

TEST_F (ComplexDataComponents, SliderPackBulkSettersAndValueTable)
{
    compile ("const var P = Content.addSliderPack(\"P\", 0, 0);");
    auto* p = get<Content::ScriptSliderPack> ("P");
    ASSERT_NE (p, nullptr);
    auto* d = p->getSliderPackData();
    ASSERT_NE (d, nullptr);

    // Gives every slider a known value first, so that the shorter array shows its reach: sliders 0
    // to 3 take the new values, while 4 to 15 keep 0.5. Index 99 lies past the pack and reads as
    // 1.0.
    eval ("P.setAllValues(0.5)");
    eval ("P.setAllValues([0.1, 0.2, 0.3, 0.4])");

    struct Probe { int index; double expected; };
    for (const auto& probe : { Probe { 0, 0.1 }, Probe { 3, 0.4 }, Probe { 4, 0.5 }, Probe { 15, 0.5 }, Probe { 99, 1.0 } })
        EXPECT_NEAR ((double) eval ("P.getSliderValueAt(" + juce::String (probe.index) + ")"), probe.expected, 1e-6) << probe.index;

    // One undoable action for twenty values on sixteen sliders.
    auto* um = s.instrument.getControlUndoManager();
    // With an empty history, the one undo() below can revert nothing but this call. Sliders 0 and
    // 15 both return to their earlier values, so the whole array was a single action.
    um->clearUndoHistory();
    eval ("P.setAllValuesWithUndo([0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9])");
    EXPECT_EQ (d->getNumSliders(), 16);
    EXPECT_FLOAT_EQ (d->getValue (15), 0.9f);
    um->undo();
    EXPECT_FLOAT_EQ (d->getValue (0), 0.1f);
    EXPECT_FLOAT_EQ (d->getValue (15), 0.5f);

    // "parameterId" is never stored; setValue with an array resizes without a callback.
    eval ("P.set(\"parameterId\", \"Gain\")");
    EXPECT_EQ (eval ("P.get(\"parameterId\")").toString(), "");
    // The setters above kept sixteen sliders for four values as well as for twenty. setValue()
    // instead takes the array's length as the new size, so eight items give eight sliders.
    eval ("P.setValue([1, 0, 1, 0, 1, 0, 1, 0])");
    EXPECT_EQ ((int) eval ("P.getNumSliders()"), 8);

    eval ("P.set(\"sliderAmount\", 4)");
    EXPECT_EQ (d->getNumSliders(), 4);
    eval ("P.set(\"max\", 2.0)");
    EXPECT_DOUBLE_EQ (d->getRange().getEnd(), 2.0);

    // A width array of the wrong length is taken and reported.
    eval ("P.setWidthArray([0, 0.5, 1])");
    // The pack has four sliders by now, so a fitting array would have five entries. The three
    // given ones are kept all the same.
    EXPECT_EQ (p->getWidthArray().size(), 3);
    EXPECT_EQ (p->getLastSoftError(), "Width array length must be numSliders + 1");

    // getDataAsBuffer shares the data's memory.
    eval ("P.getDataAsBuffer()[1] = 0.125");
    EXPECT_FLOAT_EQ (d->getValue (1), 0.125f);
}

//==============================================================================
TEST_F (ComplexDataComponents, WaveformRangePlaybackPositionAndFolder)
{
    // Must live as long as the test loads from its path, since the file is deleted together with
    // the object.
    TemporaryWave wave (4000);
    compile ("const var W = Content.addAudioWaveform(\"W\", 0, 0);");
    auto* w = get<Content::ScriptAudioWaveform> ("W");
    ASSERT_NE (w, nullptr);
    auto* b = w->getAudioBuffer();
    ASSERT_NE (b, nullptr);

    // The string may also be a file's path, as here; the buffer then loads that file, and the
    // total range becomes its 4000 samples.
    b->fromBase64String (wave.path());
    ASSERT_EQ (b->getTotalRange().getLength(), 4000);
    b->setRange ({ 1000, 3000 });
    EXPECT_EQ ((int) eval ("W.getRangeStart()"), 1000);
    EXPECT_EQ ((int) eval ("W.getRangeEnd()"), 3000);

    eval ("W.setPlaybackPosition(0.5)");
    // The position is relative to the selected range and counted from its start: 0.5 of the 2000
    // samples between 1000 and 3000 is 1000. Half of the whole file would be 2000. The value
    // arrives through the message loop, hence the wait.
    EXPECT_TRUE (runMessageLoopUntil ([b] { return b->getUpdater().getLastDisplayValue() == 1000.0f; }));

    eval ("W.setDefaultFolder(\"/tmp\")");
    EXPECT_EQ (w->getLastSoftError(), "newDefaultFolder must be a File object");

    // resetValueToDefault unloads the file.
    w->resetValueToDefault();
    EXPECT_EQ (b->getTotalRange().getLength(), 0);
}

TEST_F (ComplexDataComponents, ProcessorIdOptionsListOnlyHoldersOfTheKind)
{
    compile ("const var T = Content.addTable(\"T\", 0, 0);\n"
             "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
             "const var W = Content.addAudioWaveform(\"W\", 0, 0);");

    const auto options = [this] (const char* name) { return get<Content::ScriptComponent> (name)->getOptionsForProperty ("processorId"); };

    // "Tables" holds no slider pack and "Steps" no table, so each has to appear in one list and be
    // missing from the other.
    EXPECT_TRUE (options ("T").contains ("Tables"));
    EXPECT_FALSE (options ("T").contains ("Steps"));
    EXPECT_TRUE (options ("P").contains ("Steps"));
    EXPECT_FALSE (options ("P").contains ("Tables"));
    EXPECT_FALSE (options ("W").contains ("Tables"));

    // The search starts at the script's sound generator: the looper beside it is not listed.
    EXPECT_FALSE (options ("W").contains ("Looper"));
    EXPECT_EQ (get<Content::ScriptComponent> ("P")->getOptionsForProperty ("stepSize"), juce::StringArray ({ "0.01", "0.1", "1.0" }));
}

//==============================================================================
TEST_F (ComplexDataComponents, DataGoesWithTheStoredStateAndComesBack)
{
    TemporaryWave wave (4000);
    compile ("const var T = Content.addTable(\"T\", 0, 0);\n"
             "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
             "const var W = Content.addAudioWaveform(\"W\", 0, 0);");

    auto* t = get<Content::ScriptTable> ("T");
    auto* p = get<Content::ScriptSliderPack> ("P");
    auto* w = get<Content::ScriptAudioWaveform> ("W");

    eval ("T.addTablePoint(0.5, 0.9)");
    eval ("P.setAllValues(0.3)");
    eval ("P.set(\"sliderAmount\", 6)");
    w->getAudioBuffer()->fromBase64String (wave.path());
    w->getAudioBuffer()->setRange ({ 100, 2000 });

    // The states are exported before the resets below. Those resets move all three components away
    // from the stored values, so the checks at the end can only pass through restoreState().
    const auto tableState = t->exportState();
    const auto packState = p->exportState();
    const auto waveState = w->exportState();

    EXPECT_EQ (tableState.getProperty ("type").toString(), "ScriptTable");
    EXPECT_TRUE (tableState.getProperty ("data").toString().isNotEmpty());
    EXPECT_EQ ((int) waveState.getProperty ("rangeStart"), 100);
    EXPECT_EQ ((int) waveState.getProperty ("rangeEnd"), 2000);

    eval ("T.reset()");
    eval ("P.set(\"sliderAmount\", 16)");
    eval ("P.setAllValues(0.0)");
    w->resetValueToDefault();

    t->restoreState (tableState);
    p->restoreState (packState);
    w->restoreState (waveState);

    EXPECT_EQ (t->getCurrentTable()->getNumGraphPoints(), 3);
    // The pack had been set back to 16 sliders, so its size is restored along with its values.
    EXPECT_EQ (p->getSliderPackData()->getNumSliders(), 6);
    EXPECT_FLOAT_EQ (p->getSliderPackData()->getValue (5), 0.3f);
    EXPECT_EQ (w->getAudioBuffer()->getCurrentRange(), juce::Range<int> (100, 2000));

    // An older tree with only a file name loads it; without range properties the range is empty.
    juce::ValueTree old ("Control");
    old.setProperty ("fileName", wave.path(), nullptr);
    // Unloads the file first, so that the 4000 samples found below can only come from the
    // "fileName" property.
    w->resetValueToDefault();
    w->restoreState (old);
    EXPECT_EQ (w->getAudioBuffer()->getTotalRange().getLength(), 4000);
    EXPECT_EQ (w->getAudioBuffer()->getCurrentRange(), juce::Range<int> (0, 0));
}

TEST_F (ComplexDataComponents, AddMethodsCreateEachKindOnlyDuringOnInitAndTreesRebuildIt)
{
    compile ("const var T = Content.addTable(\"T\", 5, 6);\n"
             "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
             "const var W = Content.addAudioWaveform(\"W\", 0, 0);");

    struct Row { const char* name; const char* type; };
    for (const auto& r : { Row { "T", "ScriptTable" }, Row { "P", "ScriptSliderPack" }, Row { "W", "ScriptAudioWaveform" } })
    {
        auto* c = get<Content::ScriptComponent> (r.name);
        ASSERT_NE (c, nullptr) << r.name;
        EXPECT_EQ (c->getObjectName().toString(), r.type);
        // The link method can be called on all three kinds. With -1 and no link to undo, it simply
        // returns undefined.
        EXPECT_TRUE (eval (juce::String (r.name) + ".referToData(-1)").isUndefined()) << r.name;
    }

    // Outside onInit the add methods give undefined.
    EXPECT_TRUE (eval ("Content.addTable(\"Late\", 0, 0)").isUndefined());

    // Each is rebuilt from its stored tree as its own kind.
    for (const auto& r : { Row { "T", "ScriptTable" }, Row { "P", "ScriptSliderPack" }, Row { "W", "ScriptAudioWaveform" } })
    {
        const auto tree = s.content().getComponentTree (r.name);
        ASSERT_TRUE (tree.isValid()) << r.name;
        EXPECT_EQ (tree["type"].toString(), r.type);

        // The reference-counted pointer keeps the rebuilt component alive for the check and lets
        // go of it at the end of each round.
        Content::ScriptComponent::Ptr rebuilt (s.content().createComponentFromValueTree (tree));
        ASSERT_NE (rebuilt, nullptr) << r.name;
        EXPECT_EQ (rebuilt->getObjectName().toString(), r.type);
    }
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ComplexDataComponents, ALinkToAComponentThatWentFallsBackAndItsDataForgetsIt)
{
    compile ("const var T = Content.addTable(\"T\", 0, 0);");
    auto* t = get<Content::ScriptTable> ("T");
    ASSERT_NE (t, nullptr);
    auto* own = t->getCurrentData();

    {
        // Created directly and not through Content.addTable(), so that this pointer is meant to be
        // its only lasting owner. The component then goes at the end of the block, which also
        // shows that a link doesn't keep its target alive.
        juce::ReferenceCountedObjectPtr<Content::ScriptTable> other (new Content::ScriptTable (s.script, &s.content(), "Other", 0, 0, 0, 0));
        other->set ("processorId", "Tables");
        t->linkToData (juce::var (other.get()));
        // The link follows what the other component currently shows, here the module's table, and
        // not the table that component owns.
        EXPECT_EQ (t->getCurrentData(), tables->getTable (0)) << "the other component's current table";
    }

    // The holder is gone: the next resolution falls back to the own table.
    t->refreshCurrentData();
    EXPECT_EQ (t->getCurrentData(), own);

    // The module's table outlives the component that listened to it.
    tables->getTable (0)->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    // The synchronous message above is the real check: a deleted component still registered as a
    // listener would be called there. Nothing is left to compare afterwards.
    SUCCEED();
}

TEST_F (ComplexDataComponents, ThePresetStateOfTheContentCarriesAModulesDataBack)
{
    compile ("const var T = Content.addTable(\"T\", 0, 0);\nT.set(\"processorId\", \"Tables\");\n"
             "const var P = Content.addSliderPack(\"P\", 0, 0);\nP.set(\"processorId\", \"Steps\");");

    // Both edits go to the modules' data, as the two components have a "processorId" and no longer
    // show their own.
    eval ("T.addTablePoint(0.3, 0.6)");
    eval ("P.setAllValues(0.75)");
    const auto preset = s.content().exportAsValueTree();

    eval ("T.reset()");
    eval ("P.setAllValues(0.0)");
    // Makes sure that the reset reached the module's table. Otherwise the three points expected
    // after restoring could simply be the ones from before.
    ASSERT_EQ (tables->getTable (0)->getNumGraphPoints(), 2);

    s.content().restoreFromValueTree (preset);
    EXPECT_EQ (tables->getTable (0)->getNumGraphPoints(), 3) << "the module's table";
    EXPECT_FLOAT_EQ (steps->getSliderPack (0)->getValue (7), 0.75f) << "the module's slider pack";
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ComplexDataComponents, ASliderAmountBelowOneLeavesThePacksSizeAlone)
{
    compile ("const var P = Content.addSliderPack(\"P\", 0, 0);");
    auto* p = get<Content::ScriptSliderPack> ("P");
    ASSERT_NE (p, nullptr);

    struct Row { juce::String amount; int expectedSliders; };
    // The rows run one after another on the same pack, so 0 appears twice: first it leaves the
    // initial 16 sliders, later the 5 set by the row before it. The amount is text because it is
    // pasted into the script call.
    const Row rows[] = {
        { "0", 16 }, { "-3", 16 }, { "0.4", 16 }, { "5", 5 }, { "0", 5 }, { "1", 1 },
    };

    for (const auto& r : rows)
    {
        eval ("P.set(\"sliderAmount\", " + r.amount + ")");
        EXPECT_EQ ((int) eval ("P.getNumSliders()"), r.expectedSliders) << r.amount;
        // The property and the pack's size may therefore differ: after the first row the property
        // reads 0 while the pack still has 16 sliders, and 0.4 is kept without rounding.
        EXPECT_DOUBLE_EQ ((double) eval ("P.get(\"sliderAmount\")"), r.amount.getDoubleValue()) << "the property is stored: " << r.amount;
    }
}

} // namespace orvo::testing
