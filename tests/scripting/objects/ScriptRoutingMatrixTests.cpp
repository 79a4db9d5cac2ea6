/*
 * Checks the script handle for a module's channel routing against the engine's own matrix.
 * MatrixScript compiles one script that asks for handles by id, through a child synth, for a
 * modulator that routes nothing and for an id that does not exist. The tests evaluate expressions
 * on these handles and compare them with RoutableProcessor::getMatrix(), so a change made by the
 * script is visible on the C++ side at once. Refused calls show up in two ways: as fallback
 * values, or as a report on the handle while the script itself runs on.
 */
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/routing/RoutableProcessor.h"
#include "scripting/objects/ScriptRoutingMatrix.h"
#include "tests/scripting/api/ScriptInstrument.h"

namespace orvo
{
namespace script_routing_matrix_tests
{

using testing::ScriptInstrument;
using ScriptingObjects::ScriptRoutingMatrix;

// Gives null when the value holds no object or one of another type. The pointer is borrowed: the
// var returned by eval() is gone after the expression, and the handle lives on because the
// script's constants still refer to it.
ScriptRoutingMatrix* matrixOf (const juce::var& v)
{
    return dynamic_cast<ScriptRoutingMatrix*> (v.getObject());
}

// Each test creates its own instance, so the connections and sizes that one test changes do not
// reach the next.
struct MatrixScript
{
    MatrixScript()
    {
        // The Lfo has to be added before its handle is asked for, since the lookup goes by id. The
        // last two lookups find nothing that routes, yet the script must still compile.
        const auto r = s.compile (R"(
            const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
            const var m = Synth.getRoutingMatrix ("Sine");
            const var viaChild = Synth.getChildSynth ("Sine").getRoutingMatrix();
            const var lfo = Synth.addModulator (1, "LFO", "Lfo");
            const var notRouting = Synth.getRoutingMatrix ("Lfo");
            const var nowhere = Synth.getRoutingMatrix ("Nowhere");
        )");

        // An ASSERT cannot be used in a constructor, because it returns from the function with a
        // value. A failed compile is therefore recorded and the test goes on.
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        // Null if the synth does not route; the tests that use it assert on it first.
        routable = dynamic_cast<RoutableProcessor*> (s.sine);
    }

    juce::var eval (const juce::String& e)      { return s.evaluate (e); }

    ScriptInstrument s;
    RoutableProcessor* routable = nullptr;
};

TEST (ScriptRoutingMatrix, AModuleThatRoutesNoChannelsGivesTheFallbacks)
{
    MatrixScript t;

    struct Case { const char* expression; juce::var expected; };

    // The fallback depends on the kind of call: -1 for the constants and channel lookups, 0 for
    // counts and gains, false for changes.
    const Case cases[] = {
        { "notRouting.NumInputs",                           -1 },
        { "notRouting.NumOutputs",                          -1 },
        { "notRouting.getNumSourceChannels()",              0 },
        { "notRouting.getNumDestinationChannels()",         0 },
        { "notRouting.addConnection (0, 1)",                false },
        { "notRouting.clear()",                             false },
        { "notRouting.getSourceChannelsForDestination (0)", -1 },
        { "notRouting.getDestinationChannelForSource (0)",  -1 },
        { "nowhere.NumInputs",                              -1 },
        { "nowhere.getSourceGainValue (0)",                 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (t.eval (c.expression), c.expected) << c.expression;

    EXPECT_EQ (matrixOf (t.eval ("nowhere"))->getDebugName(), "Invalid");
    // The module exists, but the handle from Synth drops it because it does not route. The handle
    // made directly further down keeps its module and therefore its name.
    EXPECT_EQ (matrixOf (t.eval ("notRouting"))->getModule(), nullptr);

    // A handle made directly on a present module that routes nothing.
    auto* lfo = t.s.sine->getGainChain()->getHandler()->getProcessor (1);
    ASSERT_NE (lfo, nullptr);
    // The lookup above goes by position in the gain chain, so the id confirms that it found the
    // modulator the script added.
    ASSERT_EQ (lfo->getId(), "Lfo");
    ScriptRoutingMatrix direct (t.s.script, lfo);
    EXPECT_EQ (direct.getConstantValue (0), juce::var (-1));
    EXPECT_EQ (direct.getNumSourceChannels(), 0);
    EXPECT_FALSE (direct.addConnection (0, 0));
    EXPECT_EQ (direct.getSourceChannelsForDestination (0), juce::var (-1));
    EXPECT_EQ (direct.getDebugName(), "Lfo");
}

TEST (ScriptRoutingMatrix, ConnectionsAreReadAndChangedThroughTheHandle)
{
    MatrixScript t;
    ASSERT_NE (t.routable, nullptr);
    auto& m = t.routable->getMatrix();

    EXPECT_EQ (t.eval ("m.NumInputs"), juce::var (m.getNumSourceChannels()));
    EXPECT_EQ (t.eval ("viaChild.getNumSourceChannels()"), juce::var (m.getNumSourceChannels()));
    EXPECT_EQ (matrixOf (t.eval ("m"))->getDebugName(), "Sine");

    EXPECT_EQ (t.eval ("m.getDestinationChannelForSource (0)"), juce::var (m.getConnectionForSourceChannel (0)));

    // A list of sources gives a list of destinations in the same order and of the same length.
    const auto both = t.eval ("m.getDestinationChannelForSource ([0, 1])");
    ASSERT_TRUE (both.isArray());
    ASSERT_EQ (both.size(), 2);
    EXPECT_EQ (both[1], juce::var (m.getConnectionForSourceChannel (1)));

    // After clear() nothing is connected: every source lists under -1.
    t.eval ("m.clear()");

    for (int i = 0; i < m.getNumSourceChannels(); ++i)
        EXPECT_EQ (m.getConnectionForSourceChannel (i), -1) << i;

    const auto unconnected = t.eval ("m.getSourceChannelsForDestination (-1)");
    // A single match comes back as the plain channel number, here 0, and several as a list, whose
    // size is then the number of sources. Both sides switch on the channel count so that the check
    // fits either form.
    EXPECT_EQ (m.getNumSourceChannels() == 1 ? unconnected : juce::var (unconnected.size()),
               m.getNumSourceChannels() == 1 ? juce::var (0) : juce::var (m.getNumSourceChannels()));

    EXPECT_TRUE ((bool) t.eval ("m.addConnection (1, 0)"));
    EXPECT_EQ (m.getConnectionForSourceChannel (1), 0);
    // Source 1 is the only one connected after the clear, so the answer is the number 1 and not a
    // list.
    EXPECT_EQ (t.eval ("m.getSourceChannelsForDestination (0)"), juce::var (1));
    EXPECT_TRUE ((bool) t.eval ("m.removeConnection (1, 0)"));
    EXPECT_EQ (t.eval ("m.getSourceChannelsForDestination (0)"), juce::var (-1));
}

TEST (ScriptRoutingMatrix, TheChannelCountIsCheckedAndNeedsAResizableMatrix)
{
    MatrixScript t;
    ASSERT_NE (t.routable, nullptr);
    auto& m = t.routable->getMatrix();
    auto* handle = matrixOf (t.eval ("m"));
    // Read before any resize, because the constants are compared with it at the end.
    const auto before = m.getNumSourceChannels();

    struct Case { int amount; const char* report; };
    const Case illegal[] = { { 17, "illegal channel amount: 17" }, { -1, "illegal channel amount: -1" } };

    // Resizing is allowed first, so that the refusals below can only come from the count.
    m.setAllowResizing (true);

    for (const auto& c : illegal)
    {
        // An illegal count is no script error: execute() succeeds, and the refusal is found in the
        // handle's report.
        ASSERT_TRUE (t.s.script->getEngine().execute ("m.setNumChannels (" + juce::String (c.amount) + ");").wasOk());
        EXPECT_EQ (handle->getLastReport(), c.report);
        EXPECT_EQ (m.getNumSourceChannels(), before);
    }

    // Clears the report left by the count -1; otherwise the empty report expected after 16 would
    // prove nothing.
    handle->reportObjectError ({});
    ASSERT_TRUE (t.s.script->getEngine().execute ("m.setNumChannels (16);").wasOk());
    EXPECT_EQ (handle->getLastReport(), "");
    EXPECT_EQ (m.getNumSourceChannels(), 16);
    EXPECT_EQ (m.getChannelCountLimit(), 16);

    // 4 is a legal count, so this refusal comes from the resize flag alone, and the matrix keeps
    // its 16 channels.
    m.setAllowResizing (false);
    ASSERT_TRUE (t.s.script->getEngine().execute ("m.setNumChannels (4);").wasOk());
    EXPECT_EQ (handle->getLastReport(), "Can't resize this matrix");
    EXPECT_EQ (m.getNumSourceChannels(), 16);

    // The constants keep the count at construction.
    EXPECT_EQ (t.eval ("m.NumInputs"), juce::var (before));
}

TEST (ScriptRoutingMatrix, AListThatHoldsItselfIsAScriptErrorNotAnEndlessWalk)
{
    MatrixScript t;

    struct Case { const char* setUp; const char* call; };

    // The third case closes the circle over two lists, a to b and back to a, so comparing a list
    // with its own elements would not be enough to notice it.
    const Case cases[] = {
        { "var a = [0]; a[0] = a;",              "m.getDestinationChannelForSource (a)" },
        { "var a = [0]; a[0] = a;",              "m.getSourceChannelsForDestination (a)" },
        { "var b = [1]; var a = [b]; b[0] = a;", "m.getSourceChannelsForDestination (a)" },
        // A handle without a module walks its argument as well.
        { "var a = [0]; a[0] = a;",              "nowhere.getDestinationChannelForSource (a)" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (t.s.script->getEngine().execute (c.setUp).wasOk()) << c.setUp;
        const auto r = t.s.script->getEngine().execute (juce::String ("var x = ") + c.call + ";");
        EXPECT_TRUE (r.failed()) << c.call;
        // The text is checked too, so that a failure for another reason, such as a misspelt call,
        // does not pass.
        EXPECT_TRUE (r.getErrorMessage().contains ("The value holds itself")) << c.call << ": " << r.getErrorMessage();

        // Break the cycle, so that the list is freed with the engine.
        ASSERT_TRUE (t.s.script->getEngine().execute ("a[0] = 0;").wasOk());
    }

    // Nested lists that do not hold themselves are still walked element by element.
    const auto nested = t.eval ("m.getDestinationChannelForSource ([[0, 1], 1])");
    ASSERT_TRUE (nested.isArray());
    // The result keeps the shape of the argument: [[0, 1], 1] gives a list of two destinations
    // followed by a single one.
    ASSERT_EQ (nested.size(), 2);
    EXPECT_TRUE (nested[0].isArray());
    EXPECT_EQ (nested[1], t.eval ("m.getDestinationChannelForSource (1)"));
}

} // namespace script_routing_matrix_tests
} // namespace orvo
