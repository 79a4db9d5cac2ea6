#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "scripting/objects/ScriptRingBuffer.h"
#include "scripting/objects/ScriptSliderPackData.h"
#include "scripting/objects/ScriptTableData.h"
#include "tests/scripting/objects/DataObjectFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace script_data_object_editing_tests
{

using testing::DataObjectInstrument;

/** A script with the LFO's table as "table" and its slider pack as "pack". */
struct EditingScript  : public DataObjectInstrument
{
    EditingScript()
    {
        const auto r = compile (R"(
            const var lfo = Synth.addModulator (1, "LFO", "Lfo");
            const var table = Synth.getTableProcessor ("Lfo").getTable (0);
            const var pack = Synth.getSliderPackProcessor ("Lfo").getSliderPack (0);
            const var display = Engine.createAndRegisterRingBuffer (0);
            const var file = Synth.getAudioSampleProcessor ("Looper").getAudioFile (0);
        )");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    kurn::ExternalDataHolder* lfo()
    {
        return dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (instrument.getMainSynthChain(), "Lfo"));
    }

    juce::String json (const juce::String& expression)     { return juce::JSON::toString (eval (expression), true); }
};

// The table's points are read, reset, moved (clamped, the edges keep their x), added and
// replaced from the script.
TEST (ScriptTableDataEditing, PointsAreReadResetMovedAddedAndReplaced)
{
    EditingScript t;
    auto* data = t.lfo()->getTable (0);
    ASSERT_NE (data, nullptr);

    t.eval ("table.reset()");
    EXPECT_EQ (t.json ("table.getTablePointsAsArray()"), "[[0.0, 0.0, 0.5], [1.0, 1.0, 0.5]]");

    t.eval ("table.addTablePoint (0.5, 0.25)");
    ASSERT_EQ (data->getNumGraphPoints(), 3);
    EXPECT_FLOAT_EQ (data->getGraphPoint (1).y, 0.25f);

    t.eval ("table.setTablePoint (1, 0.4, 2.0, -1.0)");
    EXPECT_FLOAT_EQ (data->getGraphPoint (1).x, 0.4f);
    EXPECT_FLOAT_EQ (data->getGraphPoint (1).y, 1.0f);
    EXPECT_FLOAT_EQ (data->getGraphPoint (1).curve, 0.0f);

    t.eval ("table.setTablePoint (0, 0.5, 0.5, 0.5)");
    EXPECT_FLOAT_EQ (data->getGraphPoint (0).x, 0.0f) << "the first point keeps its x";

    t.eval ("table.setTablePointsFromArray ([[0, 1, 0.5], [1, 0, 0.5]])");
    ASSERT_EQ (data->getNumGraphPoints(), 2);
    EXPECT_FLOAT_EQ (data->getGraphPoint (0).y, 1.0f);
    EXPECT_NEAR ((double) t.eval ("table.getTableValueNormalised (0.0)"), 1.0, 0.01);
    EXPECT_NEAR ((double) t.eval ("table.getTableValueNormalised (1.0)"), 0.0, 0.01);
}

// A slider pack is read and written one value at a time or all at once; a list shorter than
// the pack sets its first values and the pack keeps its size.
TEST (ScriptSliderPackDataEditing, ValuesAreSetOneByOneOrAllAtOnceAndThePackKeepsItsSize)
{
    EditingScript t;
    auto* data = t.lfo()->getSliderPack (0);
    ASSERT_NE (data, nullptr);

    t.eval ("pack.setNumSliders (16)");
    ASSERT_EQ (data->getNumSliders(), 16);

    t.eval ("pack.setAllValues (0.5)");

    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (data->getValue (i), 0.5f) << i;

    t.eval ("pack.setAllValues ([0.1, 0.2, 0.3])");
    EXPECT_EQ (data->getNumSliders(), 16);
    EXPECT_FLOAT_EQ (data->getValue (2), 0.3f);
    EXPECT_FLOAT_EQ (data->getValue (3), 0.5f);

    t.eval ("pack.setValue (4, 0.75)");
    EXPECT_FLOAT_EQ (data->getValue (4), 0.75f);
    EXPECT_FLOAT_EQ ((float) t.eval ("pack.getValue (4)"), 0.75f);

    t.eval ("pack.setRange (0.0, 2.0, 0.0)");
    t.eval ("pack.setValue (5, 1.5)");
    EXPECT_FLOAT_EQ (data->getValue (5), 1.5f);

    EXPECT_EQ (t.eval ("pack.toBase64()").toString(), data->toBase64());
}

// A display buffer is switched off and on, resized through its properties and gives the text
// form of its properties.
TEST (ScriptRingBufferEditing, ActivityAndPropertiesAreSetFromTheScript)
{
    EditingScript t;
    auto* object = dynamic_cast<ScriptingObjects::ScriptRingBuffer*> (t.eval ("display").getObject());
    ASSERT_NE (object, nullptr);
    auto* rb = object->getRingBuffer();
    ASSERT_NE (rb, nullptr);

    t.eval ("display.setActive (false)");
    EXPECT_FALSE (rb->isActive());
    t.eval ("display.setActive (true)");
    EXPECT_TRUE (rb->isActive());

    t.eval ("display.setRingBufferProperties ({ \"BufferLength\": 4096 })");
    EXPECT_EQ ((int) rb->getProperty ("BufferLength"), 4096);

    t.eval ("display.setRingBufferProperties (12)");
    EXPECT_EQ ((int) rb->getProperty ("BufferLength"), 4096) << "not an object: nothing changes";

    ASSERT_NE (rb->getPropertyObject(), nullptr);
    EXPECT_EQ (t.eval ("display.toBase64()").toString(), rb->getPropertyObject()->toBase64());
}

// An audio file's range stays within the current range, an empty range clears the file, and
// a buffer from the script replaces the audio.
TEST (ScriptAudioFileEditing, RangesAreLimitedAndBuffersLoadFromTheScript)
{
    EditingScript t;
    t.loadRamp (48000, 44100.0);

    EXPECT_EQ ((int) t.eval ("file.getTotalLengthInSamples()"), 48000);

    t.eval ("file.setRange (-5, 10000000)");
    EXPECT_EQ (t.json ("file.getRange()"), "[0, 48000]");

    t.eval ("file.setRange (100, 2000)");
    EXPECT_EQ (t.json ("file.getRange()"), "[100, 2000]");

    t.eval ("file.setRange (100, 100)");
    EXPECT_EQ ((int) t.eval ("file.getNumSamples()"), 0) << "an empty range clears the file";

    t.eval ("file.loadBuffer ([Buffer.create (500), Buffer.create (500)], 48000.0, [10, 400])");
    EXPECT_EQ ((int) t.eval ("file.getNumSamples()"), 500);
    EXPECT_DOUBLE_EQ ((double) t.eval ("file.getSampleRate()"), 48000.0);
    EXPECT_EQ (t.json ("file.getLoopRange (false)"), "[10, 400]");
}

} // namespace script_data_object_editing_tests
} // namespace orvo
