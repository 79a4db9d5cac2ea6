/*
 * Checks how a script connects modulators to a source inside a global modulator container, and
 * what it gets back when the connection is not possible. GlobalInstrument puts the container and
 * its LFO in place first and then compiles three handles ahead of the code a test adds, as that
 * code uses them by name. The tests read types, ids and reports back through evaluate. A refusal
 * takes one of three forms here: an undefined result, a false with a report, or a script error
 * that fails the compile.
 */
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "scripting/objects/ScriptingModulator.h"
#include "tests/scripting/api/ScriptInstrument.h"

namespace orvo
{
namespace global_modulator_handle_tests
{

using testing::ScriptInstrument;

/** The instrument with a global modulator container before the sine, whose gain chain holds
    the time-variant source "GlobalLfo".
*/
struct GlobalInstrument
{
    // The modules must exist before compile() runs, because onInit takes element [0] of the search
    // for GlobalLfo at once.
    GlobalInstrument()
    {
        container = new GlobalModulatorContainer (&s.instrument, "Global", 8);
        s.instrument.getMainSynthChain()->getHandler()->add (container, s.sine);

        auto* gain = container->getGainChain();
        auto lfo = gain->getFactoryType()->createFromType ("LFO", "GlobalLfo");
        EXPECT_NE (lfo, nullptr);
        // release() gives up the local ownership, so the module is not deleted when lfo goes out
        // of scope.
        gain->getHandler()->add (lfo.release(), nullptr);
    }

    juce::Result compile (const juce::String& code)
    {
        return s.compile (R"(
            const var src = Synth.getAllModulators ("^GlobalLfo$")[0];
            const var child = Synth.getChildSynth ("Sine");
            const var plain = Synth.addModulator (1, "LFO", "Plain");
        )" + code);
    }

    ScriptInstrument s;
    GlobalModulatorContainer* container = nullptr;
};

TEST (GlobalModulatorHandles, AnAddedGlobalModulatorReadsTheContainersSource)
{
    GlobalInstrument g;
    // Passing 5 instead of a handle does not fail the compile; it only leaves notAHandle
    // undefined.
    const auto r = g.compile (R"(
        const var reader = child.addGlobalModulator (1, src, "Reader");
        const var staticReader = child.addStaticGlobalModulator (1, src, "StaticReader");
        const var unconnected = child.addModulator (1, "GlobalTimeVariantModulator", "Unconnected");
        const var notAHandle = child.addGlobalModulator (1, 5, "Nothing");
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ (g.s.evaluate ("src.getId()").toString(), "GlobalLfo");
    EXPECT_EQ (g.s.evaluate ("reader.getType()").toString(), "GlobalTimeVariantModulator");
    EXPECT_EQ (g.s.evaluate ("staticReader.getType()").toString(), "GlobalStaticTimeVariantModulator");
    // The id joins container and source with a colon. Without a connection it is empty, for a
    // modulator of another type too.
    EXPECT_EQ (g.s.evaluate ("reader.getGlobalModulatorId()").toString(), "Global:GlobalLfo");
    EXPECT_EQ (g.s.evaluate ("unconnected.getGlobalModulatorId()").toString(), "");
    EXPECT_EQ (g.s.evaluate ("plain.getGlobalModulatorId()").toString(), "");
    EXPECT_TRUE (g.s.evaluate ("notAHandle").isUndefined());

    // A later connection by ids.
    EXPECT_TRUE ((bool) g.s.evaluate ("unconnected.connectToGlobalModulator ('Global', 'GlobalLfo')"));
    EXPECT_EQ (g.s.evaluate ("unconnected.getGlobalModulatorId()").toString(), "Global:GlobalLfo");
}

TEST (GlobalModulatorHandles, OnlyGlobalModulatorsConnectAndOnlyContainerSourcesAreRead)
{
    GlobalInstrument g;
    ASSERT_TRUE (g.compile ("").wasOk());

    auto* plain = dynamic_cast<ScriptingObjects::ScriptingModulator*> (g.s.evaluate ("plain").getObject());
    ASSERT_NE (plain, nullptr);
    // A ValueTree refers to shared data, so a deep copy is what keeps the earlier state for the
    // comparison.
    const auto before = plain->getModule()->exportState().createCopy();

    EXPECT_FALSE ((bool) g.s.evaluate ("plain.connectToGlobalModulator ('Global', 'GlobalLfo')"));
    EXPECT_EQ (plain->getLastReport(), "connectToGlobalModulator() only works with global modulators!");
    EXPECT_TRUE (plain->getModule()->exportState().isEquivalentTo (before));

    struct Case { const char* code; const char* error; };

    // A handle to an ordinary modulator and a handle from a lookup that finds nothing give
    // different errors.
    const Case cases[] = {
        { "child.addGlobalModulator (1, plain, 'X');",
          "The modulator you passed in is not a global modulator. You must specify a modulator in a Global Modulator Container" },
        { "child.addGlobalModulator (1, Synth.getModulator ('Nowhere'), 'X');", "Global Modulator does not exist" },
    };

    for (const auto& c : cases)
    {
        // A new instrument for each case keeps one failed compile from affecting the next.
        GlobalInstrument other;
        const auto r = other.compile (c.code);
        EXPECT_TRUE (r.failed()) << c.code;
        EXPECT_TRUE (r.getErrorMessage().contains (c.error)) << c.code << ": " << r.getErrorMessage();
    }
}

} // namespace global_modulator_handle_tests
} // namespace orvo
