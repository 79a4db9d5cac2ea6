/*
 * Checks that script data objects can be linked to the data of another module, that their
 * callbacks report content changes and positions, and that a display buffer's samples become a
 * path. Each test builds its own LinkScript, whose constructor compiles a script that names two
 * LFOs, an analyser and their data. A test then acts through eval, or on the engine objects that
 * holder finds, and compares the two sides. Callbacks push into the script arrays received and
 * displayed, which are read back as JSON.
 */
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "scripting/components/PathObject.h"
#include "scripting/objects/ScriptRingBuffer.h"
#include "scripting/objects/ScriptTableData.h"
#include "tests/scripting/objects/DataObjectFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace script_data_object_links_tests
{

using testing::DataObjectInstrument;

/** Two LFOs with a table and a slider pack each, and the analyser's display buffer. */
struct LinkScript  : public DataObjectInstrument
{
    LinkScript()
    {
        // The modules are added before the lines that look them up by id. The two arrays are plain
        // variables at script level, so that callbacks installed later can push into them.
        const auto r = compile (R"(
            const var a = Synth.addModulator (1, "LFO", "A");
            const var b = Synth.addModulator (1, "LFO", "B");
            const var an = Synth.addEffect ("Analyser", "An", -1);
            const var tableA = Synth.getTableProcessor ("A").getTable (0);
            const var tableB = Synth.getTableProcessor ("B").getTable (0);
            const var packA = Synth.getSliderPackProcessor ("A").getSliderPack (0);
            const var packB = Synth.getSliderPackProcessor ("B").getSliderPack (0);
            const var display = Synth.getDisplayBufferSource ("An").getDisplayBuffer (0);
            var received = [];
            var displayed = [];
        )");
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed compile is recorded here and the test still runs on.
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    kurn::ExternalDataHolder* holder (const juce::String& id)
    {
        // The cast gives null for a processor that holds no external data. The tests use the
        // result without a check, so the id must be one the script above has added.
        return dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (instrument.getMainSynthChain(), id));
    }

    // The second argument of toString asks for a single line, so that an array compares with a
    // short literal such as [3, 7].
    juce::String json (const juce::String& expression)     { return juce::JSON::toString (eval (expression), true); }
};

//==============================================================================
TEST (ScriptDataObjectLinks, LinkedTablesShareTheOtherModulesTable)
{
    LinkScript t;
    auto* tableB = t.holder ("B")->getTable (0);
    // The tables must differ at first, or the equality after the link would prove nothing.
    ASSERT_NE (t.holder ("A")->getTable (0), tableB);

    t.eval ("tableA.linkTo (tableB)");
    EXPECT_EQ (t.holder ("A")->getTable (0), tableB);

    // The script object follows the link: its edits reach the shared table.
    t.eval ("tableA.reset()");
    t.eval ("tableA.addTablePoint (0.5, 0.25)");
    // The reset leaves the two edge points; the added one makes three and sits between them at
    // index 1.
    ASSERT_EQ (tableB->getNumGraphPoints(), 3);
    EXPECT_FLOAT_EQ (tableB->getGraphPoint (1).y, 0.25f);
}

TEST (ScriptDataObjectLinks, LinkingToAnythingButTheSameKindChangesNothing)
{
    LinkScript t;
    auto* tableA = t.holder ("A")->getTable (0);
    auto* packA = t.holder ("A")->getSliderPack (0);

    for (const auto* call : { "tableA.linkTo (packB)", "packA.linkTo (tableB)", "tableA.linkTo (5)",
                              "tableA.linkTo (display)", "packA.linkTo (undefined)" })
    {
        // The call goes to the engine directly because its Result is needed: a wrong argument must
        // leave the data alone without becoming a script error.
        const auto r = t.script->getEngine().execute (call);
        EXPECT_TRUE (r.wasOk()) << call << ": " << r.getErrorMessage();
        EXPECT_EQ (t.holder ("A")->getTable (0), tableA) << call;
        EXPECT_EQ (t.holder ("A")->getSliderPack (0), packA) << call;
    }
}

TEST (ScriptDataObjectLinks, ContentCallbackGetsChangesAndDisplayCallbackGetsPositions)
{
    LinkScript t;
    t.eval ("packA.setContentCallback (function (index) { received.push (index); })");
    t.eval ("packA.setDisplayCallback (function (pos) { displayed.push (pos); })");
    auto* pack = t.holder ("A")->getSliderPack (0);

    // Both messages are sent synchronously, so the test reads the arrays without waiting for a
    // message loop.
    pack->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 3);
    pack->getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync, true);

    // The position that follows each content change is not a display event of its own.
    EXPECT_EQ (t.json ("received"), "[3]");
    EXPECT_EQ (t.json ("displayed"), "[0.5]");

    // Not a function: the installed callback stays.
    t.eval ("packA.setContentCallback (12)");
    pack->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 7);
    EXPECT_EQ (t.json ("received"), "[3, 7]");
}

TEST (ScriptDataObjectLinks, CallbacksFollowTheLinkedData)
{
    LinkScript t;
    t.eval ("tableA.setContentCallback (function (index) { received.push (index); })");
    // The callback is installed before the link. The message from B's table arrives only if the
    // link also moves the script object's listening to the new data.
    t.eval ("tableA.linkTo (tableB)");

    t.holder ("B")->getTable (0)->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 2);
    EXPECT_EQ (t.json ("received"), "[2]");
}

//==============================================================================
TEST (ScriptRingBufferPath, CreatePathOutlinesTheReadBufferInTheArea)
{
    LinkScript t;
    auto* rb = t.holder ("An")->getDisplayBuffer (0);
    ASSERT_NE (rb, nullptr);
    rb->setRingBufferSize (1, 1024);
    auto& read = rb->getReadBuffer();
    ASSERT_EQ (read.getNumSamples(), 1024);

    // Full values in the first quarter, zeros behind.
    for (int i = 0; i < 1024; ++i)
        read.setSample (0, i, i < 256 ? 1.0f : 0.0f);

    // fullPart is the share of the drawn samples that hold 1. The whole buffer gives 256 / 1024 =
    // 0.25, and the samples 0 to 512 give 256 / 512 = 0.5.
    struct Case { const char* call; juce::Rectangle<float> bounds; float fullPart; };

    const Case cases[] = {
        { "display.createPath ([10, 20, 100, 50], [0, 1], 0.0)",           { 10.0f, 20.0f, 100.0f, 50.0f }, 0.25f },
        { "display.createPath ([0, 0, 64, 32], [0, 512, 0, 1], 0.0)",      { 0.0f, 0.0f, 64.0f, 32.0f },    0.5f },
        // A start value that is no number starts at the bottom; a sample bound beyond any int
        // reaches the end of the buffer.
        { "display.createPath ([10, 20, 100, 50], [0, 1], Math.sqrt (-1))", { 10.0f, 20.0f, 100.0f, 50.0f }, 0.25f },
        { "display.createPath ([0, 0, 64, 32], [0, 1e20, 0, 1], 0.0)",     { 0.0f, 0.0f, 64.0f, 32.0f },    0.25f },
    };

    for (const auto& c : cases)
    {
        const auto made = t.eval (c.call);
        // The variable made keeps the path object alive while the raw pointer p is in use.
        auto* p = ScriptingObjects::PathObject::fromVar (made);
        ASSERT_NE (p, nullptr) << c.call;
        const auto b = p->getPath().getBounds();
        EXPECT_NEAR (b.getX(), c.bounds.getX(), 0.5f) << c.call;
        EXPECT_NEAR (b.getY(), c.bounds.getY(), 0.5f) << c.call;
        EXPECT_NEAR (b.getWidth(), c.bounds.getWidth(), 1.0f) << c.call;
        EXPECT_NEAR (b.getHeight(), c.bounds.getHeight(), 0.5f) << c.call;

        // The outline rises from the bottom to the full values and falls to the zeros: the
        // filled part is as wide as the full values' share of the sample range.
        const auto mid = c.bounds.getY() + c.bounds.getHeight() * 0.5f;
        // Both probes lie at half height, in the middle of the filled part and of the rest. In the
        // first case x is 10 + 100 * 0.25 * 0.5 = 22.5 inside the outline and 10 + 100 * 1.25 *
        // 0.5 = 72.5 outside it.
        EXPECT_TRUE (p->getPath().contains (c.bounds.getX() + c.bounds.getWidth() * c.fullPart * 0.5f, mid)) << c.call;
        EXPECT_FALSE (p->getPath().contains (c.bounds.getX() + c.bounds.getWidth() * (c.fullPart + 1.0f) * 0.5f, mid)) << c.call;
    }

    // A malformed area gives an empty path object.
    const auto madeEmpty = t.eval ("display.createPath (5, [-1, 1], 0)");
    auto* empty = ScriptingObjects::PathObject::fromVar (madeEmpty);
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->getPath().isEmpty());
}

} // namespace script_data_object_links_tests
} // namespace orvo
