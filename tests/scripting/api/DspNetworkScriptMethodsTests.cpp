#include "CoreApiScript.h"

#include "scripting/api/Engine.h"

#include "lattix/core/NetworkHolder.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"

namespace orvo
{
namespace
{

/** A script processor that holds networks, with Console (lines joined by "|") and Engine:
    the scripts below create their own network and call the node-graph objects' methods.
*/
struct NetworkScript  : public ::testing::Test
{
    struct Owner  : public ControllerOwner,
                    public lattix::NetworkHolder
    {
        using ControllerOwner::ControllerOwner;
        ~Owner() override { clearAllNetworks(); }
    };

    NetworkScript()
    {
        lattix::NodeLibrary::registerFactories();
        mc.prepareToPlay (48000.0, 512);
        engine.setKeepsConsoleCalls (true);
        engine.registerApiClass (new ScriptingApi::Console (&owner, [this] (const juce::String& t) { lines.add (t); }));
        engine.registerApiClass (new ScriptingApi::Engine (&owner, &engine));
    }

    ~NetworkScript() override
    {
        // the engine's values hold network objects: release them before the holder's networks
        engine.execute ("n = undefined;");
    }

    /** Runs the code and returns what it printed, or the error message. */
    juce::String run (const juce::String& code)
    {
        lines.clear();
        const auto r = engine.execute (code);
        return r.failed() ? "error: " + r.getErrorMessage() : lines.joinIntoString ("|");
    }

    testing::ScopedSettingsFolder folder;
    testing::SettingsTestController mc { false };
    Owner owner { &mc };
    OrvoJavascriptEngine engine { &owner };
    juce::StringArray lines;
};

} // namespace

TEST_F (NetworkScript, AContainerSubscriptGivesItsChildrenAndUndefinedOutside)
{
    EXPECT_EQ (run (R"(
        var n = Engine.createDspNetwork("dsp");
        const var chain = n.createAndAdd("container.chain", "chain", n);
        const var a = n.createAndAdd("core.gain", "a", chain);
        const var b = n.createAndAdd("core.gain", "b", chain);
        const var c = n.createAndAdd("core.gain", "c", chain);
        Console.print(chain[0] == a);
        Console.print(chain[2] == c);
        Console.print(typeof chain[3]);
        Console.print(typeof chain[-1]);
        Console.print(chain.getChildNodes(false).length);
    )"), "1|1|undefined|undefined|3");
}

TEST_F (NetworkScript, NodeAndParameterMethodsAnswerAsBound)
{
    EXPECT_EQ (run (R"(
        var n = Engine.createDspNetwork("dsp");
        const var g = n.createAndAdd("core.gain", "g", n);
        Console.print(n.get("g") == g);
        Console.print(typeof n.get("nobody"));
        Console.print(typeof n.createTest({}));
        Console.print(g.getNumParameters());
        Console.print(g.getParameter("Gain") == g.getParameter(0));
        Console.print(g.getParameter({ "ID": "Gain" }) == g.getParameter(0));
        Console.print(typeof g.getParameter("Missing"));
        Console.print(g.getParameter(0).getId());
        g.getParameter("Gain").setValueSync(-12.0);
        Console.print(g.getParameter("Gain").getValue());
        const var r = g.getParameter("Gain").getRangeObject();
        Console.print(r.MinValue + " " + r.MaxValue + " " + r.Inverted);
        Console.print(g.isBypassed());
        g.setBypassed(true);
        Console.print(g.isBypassed());
        Console.print(typeof g.get("NoSuchProperty"));
    )"), "1|void|void|3|1|1|void|Gain|-12.0|-100.0 0.0 0|0|1|void");
}

TEST_F (NetworkScript, AConnectionNamesItsHolderAndItsSignalSource)
{
    // the peak drives the cable "pma", which drives the gain: the second connection is held by
    // the cable, but its signal comes from the peak
    EXPECT_EQ (run (R"(
        var n = Engine.createDspNetwork("dsp");
        const var peak = n.createAndAdd("core.peak", "peak", n);
        const var pma = n.createAndAdd("control.pma", "pma", n);
        const var g = n.createAndAdd("core.gain", "g", n);
        const var first = peak.connectTo(pma.getParameter("Value"), 0);
        const var second = pma.connectTo(g.getParameter("Gain"), 0);
        Console.print(first.getSourceNode(false) == peak);
        Console.print(first.getSourceNode(true) == peak);
        Console.print(second.getSourceNode(false) == pma);
        Console.print(second.getSourceNode(true) == peak);
        Console.print(second.getTarget() == g.getParameter("Gain"));
        Console.print(second.getConnectionType());
        Console.print(second.getUpdateRate());
        Console.print(second.isConnected());
        second.disconnect();
        Console.print(second.isConnected());
        Console.print(typeof second.getSourceNode(true));
        Console.print(typeof second.getSourceNode(false));
    )"), "1|1|1|1|1|0|0|1|0|void|void");
}

TEST_F (NetworkScript, AnUnautomatedCableHasNoSignalSource)
{
    EXPECT_EQ (run (R"(
        var n = Engine.createDspNetwork("dsp");
        const var pma = n.createAndAdd("control.pma", "pma", n);
        const var g = n.createAndAdd("core.gain", "g", n);
        const var c = pma.connectTo(g.getParameter("Gain"), 0);
        Console.print(c.getSourceNode(false) == pma);
        Console.print(typeof c.getSourceNode(true));
    )"), "1|void");
}

} // namespace orvo
