/*
 * Checks what a script can do with handles on engine modules, and what a handle answers once it
 * has no module. A test compiles a script whose onInit adds modules and looks them up, then
 * evaluates short expressions on that script and compares the answers with the modules reached
 * directly in C++. Lookups by id work only while onInit runs, so handles are declared in the
 * compiled script and used later. Failures leave a text as the last report on the handle or the
 * Synth object. Removal finishes later, so those tests run the message loop until it is done.
 */
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "scripting/api/Sampler.h"
#include "scripting/objects/ScriptingSynth.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "scripting/objects/ScriptingEffect.h"
#include "scripting/objects/ScriptingModulator.h"
#include "tests/scripting/api/CoreApiScript.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/support/MessageLoop.h"

namespace orvo
{
namespace processor_handle_tests
{

using testing::ScriptInstrument;
using ScriptingObjects::ProcessorHandle;

// Gives null when the var holds no object or one of another class. The pointer owns nothing: with
// a temporary var, as in handleOf (h.eval ("mod")), it stays valid because the script's constant
// still refers to the same object.
ProcessorHandle* handleOf (const juce::var& v)
{
    return dynamic_cast<ProcessorHandle*> (v.getObject());
}

/** Two gain effects and an LFO in the gain chain of the instrument's sine generator, made by the
    script's onInit, with handles on each and on modules that do not exist.
*/
struct HandleInstrument
{
    // The extra code is appended to the same script, so it also runs in onInit, after the shared
    // constants exist. It can use mod, fx or child, make lookups of its own and define callbacks.
    HandleInstrument (const juce::String& extraCode = {})
    {
        // GainA is reached by two constants, fxA from the addition and fx from the lookup, and
        // MyLfo by lfo, lfoAgain and mod. Tests use these to see whether separate handles follow
        // one module.
        const auto r = s.compile (R"(
            const var lfo = Synth.addModulator (1, "LFO", "MyLfo");
            const var lfoAgain = Synth.addModulator (1, "LFO", "MyLfo");
            const var pitchLfo = Synth.addModulator (2, "LFO", "PitchLfo");
            const var fxA = Synth.addEffect ("SimpleGain", "GainA", -1);
            const var fxB = Synth.addEffect ("SimpleGain", "GainB", -1);

            const var mod = Synth.getModulator ("MyLfo");
            const var fx = Synth.getEffect ("GainA");
            const var child = Synth.getChildSynth ("Sine");
            const var self = Synth.getMidiProcessor ("Script");
            const var missingMod = Synth.getModulator ("Nowhere");
            const var missingFx = Synth.getEffect ("Nowhere");
            const var missingMidi = Synth.getMidiProcessor ("Nowhere");
            const var missingSynth = Synth.getChildSynth ("Nowhere");
        )" + extraCode);

        // A constructor cannot use ASSERT_TRUE, so a failed compile is recorded here and the test
        // body still runs.
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    // Evaluates after onInit has ended, so a lookup by id inside the expression finds nothing,
    // while constants declared in onInit keep the modules they found.
    juce::var eval (const juce::String& expression)     { return s.evaluate (expression); }

    void run (const juce::String& statements)
    {
        const auto r = s.script->getEngine().execute (statements);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    // Looks at the direct children of the chain only. Tests count by id because the gain chain
    // also holds the default envelope: with MyLfo added once, the chain's size is 2 but this gives
    // 1.
    int numModulesNamed (ModulatorChain* chain, const juce::String& id) const
    {
        int n = 0;

        for (int i = 0; i < chain->getHandler()->getNumProcessors(); ++i)
            n += chain->getHandler()->getProcessor (i)->getId() == id ? 1 : 0;

        return n;
    }

    ScriptInstrument s;
};

//==============================================================================
TEST (ProcessorHandles, OnInitLookupsFindTheModuleOfTheirKindById)
{
    HandleInstrument h;

    // A failed lookup still gives an object of the class that was asked for, so the object name
    // alone proves nothing; the empty id is what marks a handle without a module.
    struct Case { const char* expression; const char* objectName; const char* id; };

    const Case cases[] = {
        { "mod",          "Modulator",     "MyLfo" },
        { "fx",           "Effect",        "GainA" },
        { "child",        "ChildSynth",    "Sine" },
        { "missingMod",   "Modulator",     "" },
        { "missingFx",    "Effect",        "" },
        { "missingMidi",  "MidiProcessor", "" },
        { "missingSynth", "ChildSynth",    "" },
        // A script may not reach itself.
        { "self",         "MidiProcessor", "" },
    };

    for (const auto& c : cases)
    {
        auto* handle = handleOf (h.eval (c.expression));
        ASSERT_NE (handle, nullptr) << c.expression;
        EXPECT_EQ (handle->getObjectName().toString(), c.objectName) << c.expression;
        EXPECT_EQ (h.eval (juce::String (c.expression) + ".getId()").toString(), c.id) << c.expression;
    }

    // A lookup by an id of another kind finds nothing.
    EXPECT_EQ (h.eval ("Synth.getEffect ('MyLfo').getId()").toString(), "");
}

TEST (ProcessorHandles, FailedLookupsNameTheMissingIdOrTheCallMadeOutsideOnInit)
{
    struct Case { const char* call; const char* name; };

    const Case cases[] = {
        { "getModulator",     "getModulator()" },
        { "getEffect",        "getEffect()" },
        { "getChildSynth",    "getChildSynth()" },
        { "getMidiProcessor", "getMidiProcessor()" },
    };

    for (const auto& c : cases)
    {
        ScriptInstrument s;
        // The first case builds const var h = Synth.getModulator ("Nowhere"); and runs it in
        // onInit, so the lookup is allowed and fails only on the unknown id. The compile still
        // succeeds: a missing module is reported, not raised as a script error.
        const auto r = s.compile ("const var h = Synth." + juce::String (c.call) + " (\"Nowhere\");");
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        auto* synth = s.script->getObjects().synth;
        EXPECT_EQ (synth->getLastLookupReport(), "Nowhere was not found. ") << c.call;

        s.evaluate ("Synth." + juce::String (c.call) + " (\"Sine\")");
        EXPECT_EQ (synth->getLastLookupReport(), "Call of " + juce::String (c.name) + " outside of onInit callback") << c.call;
    }
}

TEST (ProcessorHandles, LookupsOutsideOnInitGiveHandlesWithNoModule)
{
    // Both variables start as "unset", so finding them empty later proves that the callback ran to
    // its end and assigned the ids of handles without a module.
    HandleInstrument h (R"(
        reg lateId = "unset";
        reg lateChildId = "unset";

        function onNoteOn()
        {
            lateId = Synth.getEffect ("GainA").getId();
            lateChildId = Synth.getChildSynthByIndex (0).getId();
        }
    )");

    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    h.s.render (m, ScriptInstrument::blockSize);

    EXPECT_EQ (h.s.script->firstError, "");
    EXPECT_EQ (h.eval ("lateId").toString(), "");
    EXPECT_EQ (h.eval ("lateChildId").toString(), "");

    // Outside onInit (the evaluation after compiling) too.
    EXPECT_EQ (h.eval ("Synth.getModulator ('MyLfo').getId()").toString(), "");
    EXPECT_TRUE (h.eval ("Synth.getAllEffects ('.*')").isUndefined());
}

TEST (ProcessorHandles, AddingAModuleTwiceWithOneIdGivesTheFirstModule)
{
    HandleInstrument h;

    auto* gainChain = h.s.sine->getGainChain();
    EXPECT_EQ (h.numModulesNamed (gainChain, "MyLfo"), 1);
    EXPECT_EQ (h.eval ("lfoAgain.getId()").toString(), "MyLfo");
    // The modules are compared, not the handles, because the two calls may give separate handle
    // objects on one module.
    EXPECT_EQ (handleOf (h.eval ("lfoAgain"))->getModule(), handleOf (h.eval ("lfo"))->getModule());
    EXPECT_EQ (h.numModulesNamed (h.s.sine->getPitchChain(), "PitchLfo"), 1);

    // The effects went to the owner's effect chain in order.
    auto* fxChain = h.s.sine->getEffectChain()->getHandler();
    ASSERT_EQ (fxChain->getNumProcessors(), 2);
    EXPECT_EQ (fxChain->getProcessor (0)->getId(), "GainA");
    EXPECT_EQ (fxChain->getProcessor (1)->getId(), "GainB");
}

TEST (ProcessorHandles, AddingFailsForAnUnknownTypeOrChain)
{
    ScriptInstrument s;

    // An unknown type is a script error at the call.
    const auto r = s.compile ("Synth.addEffect ('NoSuchEffect', 'X', -1);");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Module with type NoSuchEffect could not be generated.")) << r.getErrorMessage();

    ScriptInstrument s2;
    // Chain 1 is the gain chain and 2 the pitch chain, as the shared script uses them; 3 and 7 are
    // refused, on the Synth object and on a handle alike. Unlike an unknown type, this does not
    // fail the compile.
    const auto r2 = s2.compile (R"(
        const var wrongChain = Synth.addModulator (3, "LFO", "L");
        const var viaHandle = Synth.getChildSynth ("Sine").addModulator (7, "LFO", "L");
    )");

    ASSERT_TRUE (r2.wasOk()) << r2.getErrorMessage();
    EXPECT_TRUE (s2.evaluate ("wrongChain").isVoid() || s2.evaluate ("wrongChain").isUndefined());
    EXPECT_TRUE (s2.evaluate ("viaHandle").isUndefined());
    EXPECT_EQ (s2.sine->getGainChain()->getHandler()->getNumProcessors(), 1);   // the default envelope only
}

TEST (ProcessorHandles, AHandleWithNoModuleGivesTheMissingModuleResults)
{
    HandleInstrument h;

    // Expected values are juce::var so that one table can hold numbers, texts and booleans.
    // Numbers compare by value, so 0 also matches 0.0.
    struct Case { const char* expression; juce::var expected; };

    const Case cases[] = {
        { "missingFx.getId()",                    "" },
        { "missingFx.getAttribute (0)",           0 },
        { "missingFx.getAttributeId (0)",         "" },
        { "missingFx.getAttributeIndex ('Gain')", -1 },
        { "missingFx.getNumAttributes()",         0 },
        { "missingFx.isBypassed()",               false },
        { "missingFx.exportState()",              "" },
        { "missingFx.getCurrentLevel (true)",     0 },
        { "missingFx.isSuspended()",              false },
        { "missingMod.getIntensity()",            0 },
        { "missingMod.getType()",                 "" },
        { "missingMod.isBipolar()",               false },
        { "missingMidi.getAttributeIndex ('x')",  -1 },
        { "missingSynth.getNumAttributes()",      0 },
        { "typeof missingFx.getModulatorChain (0)", "undefined" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (h.eval (c.expression), c.expected) << c.expression;

    // Setters change nothing and end no call.
    h.run ("missingFx.setAttribute (0, 0.5); missingFx.setBypassed (true); missingMod.setIntensity (0.5);");
    // The text puts the object name Effect before the instance name Invalid Effect. Each handle
    // keeps its own report, so the later setIntensity on missingMod does not overwrite this one.
    EXPECT_EQ (handleOf (h.eval ("missingFx"))->getLastReport(), "Effect Invalid Effect does not exist.");

    // The only constant is an empty "ScriptParameters".
    for (const auto* name : { "missingFx", "missingMod", "missingMidi", "missingSynth" })
    {
        auto* handle = handleOf (h.eval (name));
        ASSERT_EQ (handle->getNumConstants(), 1) << name;
        auto* params = handle->getConstantValue (0).getDynamicObject();
        ASSERT_NE (params, nullptr) << name;
        EXPECT_EQ (params->getProperties().size(), 0) << name;
    }

    struct Names { const char* expression; const char* instanceName; };
    const Names names[] = {
        { "missingMod", "Invalid Modulator" }, { "missingFx", "Invalid Effect" },
        { "missingMidi", "Invalid MidiProcessor" }, { "missingSynth", "Invalid Effect" },
    };

    for (const auto& n : names)
    {
        auto* handle = handleOf (h.eval (n.expression));
        EXPECT_EQ (handle->getInstanceName().toString(), n.instanceName);
        EXPECT_EQ (handle->getDebugName(), "Invalid");
    }
}

TEST (ProcessorHandles, EveryAttributeIsAConstantNamedByItsParameterId)
{
    HandleInstrument h;
    auto* fx = handleOf (h.eval ("fx"));
    auto* module = fx->getModule();

    ASSERT_GT (module->getNumAttributes(), 0);
    // The extra constant is ScriptParameters at index 0. A module with 5 attributes must therefore
    // give 6 constants.
    ASSERT_EQ (fx->getNumConstants(), module->getNumAttributes() + 1);
    EXPECT_EQ (fx->getConstantName (0).toString(), "ScriptParameters");

    for (int i = 0; i < module->getNumAttributes(); ++i)
    {
        const auto id = module->getParameterIdAsString (i);
        EXPECT_EQ ((int) h.eval ("fx." + id), i) << id;
        EXPECT_EQ (h.eval ("fx.getAttributeId (" + juce::String (i) + ")").toString(), id);
        EXPECT_EQ ((int) h.eval ("fx.getAttributeIndex ('" + id + "')"), i);
    }

    EXPECT_EQ ((int) h.eval ("fx.getAttributeIndex ('NoSuchParameter')"), -1);
}

TEST (ProcessorHandles, AttributeAndBypassChangesReachTheModule)
{
    HandleInstrument h;
    auto* lfo = handleOf (h.eval ("mod"))->getModule();

    // The script makes both changes, and the C++ module is read before the handle, so a handle
    // that merely remembered what it was told would be caught. 5.5 has an exact float form, so
    // nothing is lost on the way.
    h.run ("mod.setAttribute (0, 5.5); mod.setBypassed (true);");
    EXPECT_FLOAT_EQ (lfo->getAttribute (0), 5.5f);
    EXPECT_FLOAT_EQ ((float) h.eval ("mod.getAttribute (0)"), 5.5f);
    EXPECT_TRUE (lfo->isBypassed());
    EXPECT_TRUE ((bool) h.eval ("mod.isBypassed()"));

    h.run ("mod.setBypassed (false);");
    EXPECT_FALSE (lfo->isBypassed());
}

TEST (ProcessorHandles, SubscriptsOnAModulatorNameItsParameters)
{
    // The write goes by parameter name, so it must end up at the index the module itself gives for
    // FadeIn, whatever number that is.
    HandleInstrument h (R"(
        mod["FadeIn"] = 250;
        const var readBack = mod["FadeIn"];
        const var noParameterIndex = mod.getAttributeIndex ("NoSuchParameter");
    )");

    auto* lfo = handleOf (h.eval ("mod"))->getModule();
    EXPECT_FLOAT_EQ (lfo->getAttribute (lfo->getParameterIndex ("FadeIn")), 250.0f);

    // A read gives 1.0 whatever the attribute holds.
    EXPECT_EQ ((double) h.eval ("readBack"), 1.0);

    auto* assignable = dynamic_cast<AssignableObject*> (h.eval ("mod").getObject());
    ASSERT_NE (assignable, nullptr);
    EXPECT_EQ (assignable->getCachedIndex ("NoSuchParameter"), -1);
    EXPECT_EQ (assignable->getCachedIndex ("FadeIn"), lfo->getParameterIndex ("FadeIn"));

    // Without a module the kinds differ: the modulator handle throws a juce::String, while the
    // MIDI processor handle below gives -1, the same answer as for an unknown name.
    auto* missing = dynamic_cast<AssignableObject*> (h.eval ("missingMod").getObject());
    EXPECT_THROW (missing->getCachedIndex ("FadeIn"), juce::String);

    auto* missingMidi = dynamic_cast<AssignableObject*> (h.eval ("missingMidi").getObject());
    EXPECT_EQ (missingMidi->getCachedIndex ("FadeIn"), -1);
}

TEST (ProcessorHandles, RestoringAStateOfAnotherModuleAppliesItAndKeepsTheOwnId)
{
    HandleInstrument h;
    auto* a = handleOf (h.eval ("fxA"))->getModule();
    auto* b = handleOf (h.eval ("fxB"))->getModule();

    a->setAttribute (0, -12.0f, dispatch::DispatchType::ignore);
    a->setBypassed (true, dispatch::DispatchType::ignore);
    // If GainB already had -12 in attribute 0, the restore could do nothing and the checks would
    // still pass.
    ASSERT_NE (b->getAttribute (0), -12.0f);

    // The text carries GainA's state. Taking over its id as well would leave two effects called
    // GainA, which a lookup by id could not tell apart.
    h.run ("fxB.restoreState (fxA.exportState());");

    EXPECT_FLOAT_EQ (b->getAttribute (0), -12.0f);
    EXPECT_TRUE (b->isBypassed());
    EXPECT_EQ (b->getId(), "GainB");
    EXPECT_EQ (h.eval ("fxB.getId()").toString(), "GainB");

    // The state text decodes back to the module's tree.
    const auto tree = ProcessorHandle::stateTextToTree (h.eval ("fxA.exportState()").toString());
    EXPECT_TRUE (tree.isEquivalentTo (a->exportState()));
}

TEST (ProcessorHandles, AnEmptyOrDamagedStateTextIsReportedAndChangesNothing)
{
    HandleInstrument h;
    auto* b = handleOf (h.eval ("fxB"));
    // A ValueTree refers to shared data, so a deep copy is taken; a plain copy could change along
    // with the state it is to be compared with.
    const auto before = b->getModule()->exportState().createCopy();

    // Byte counts the data cannot hold (negative, or far past the text) are refused before
    // anything is allocated.
    for (const auto* text : { "", "nonsense", "12.AAAAAAAA", "8.H4sIAAAAAAAA", "-282.3ocyBjXQ28", "9999999999.AAAA" })
    {
        // Cleared before each text because all six failures give the same message: otherwise the
        // report of the first would satisfy the check for the rest.
        b->reportObjectError ({});
        h.run (juce::String ("fxB.restoreState ('") + text + "');");
        EXPECT_EQ (b->getLastReport(), "Can't load module state") << text;
        EXPECT_TRUE (b->getModule()->exportState().isEquivalentTo (before)) << text;
    }
}

TEST (ProcessorHandles, AStateIsNotRestoredIntoTheModuleThatHoldsTheCallingScript)
{
    HandleInstrument h (R"(
        const var childState = child.exportState();
        const var selfState = self.exportState();
    )");

    auto* midiChain = h.s.sine->getMidiProcessorChain()->getHandler();
    ASSERT_EQ (midiChain->getNumProcessors(), 1);

    // The sound generator holds the script in its MIDI chain: restoring it would rebuild that
    // chain and delete the script during the call.
    ScriptingObjects::ScriptingSynth owner (h.s.script, h.s.sine);
    // This handle is on the same generator as child but is made and called from C++, so the
    // refusal is first checked while no script statement is running.
    owner.restoreState (h.eval ("childState").toString());
    EXPECT_EQ (owner.getLastReport(), "Can't load module state");

    // The same through the script, which goes on after the call.
    h.run ("child.restoreState (childState); reg after = 1;");
    EXPECT_EQ (handleOf (h.eval ("child"))->getLastReport(), "Can't load module state");
    // The statement behind the refused call sets this variable, so the value 1 shows that the
    // script was not stopped by the refusal.
    EXPECT_EQ (h.eval ("after"), juce::var (1));

    ASSERT_EQ (midiChain->getNumProcessors(), 1);
    // Compares pointers because a rebuilt chain could hold a new processor in the same place;
    // equality shows that the original script was left alone.
    EXPECT_EQ (midiChain->getProcessor (0), h.s.script);

    // A module beside the script still restores.
    auto* fx = handleOf (h.eval ("fxB"));
    fx->reportObjectError ({});
    h.run ("fxB.restoreState (fxA.exportState());");
    EXPECT_EQ (fx->getLastReport(), "");
}

TEST (ProcessorHandles, ScriptControlsNeedAScriptProcessor)
{
    HandleInstrument h;
    auto* fx = handleOf (h.eval ("fx"));

    EXPECT_EQ (h.eval ("fx.exportScriptControls()").toString(), "");
    EXPECT_EQ (fx->getLastReport(), "exportScriptControls can only be used on Script Processors");

    h.run ("fx.restoreScriptControls ('anything');");
    EXPECT_EQ (fx->getLastReport(), "restoreScriptControls can only be used on Script Processors");

    // Modules without a script interface get an empty "ScriptParameters".
    EXPECT_EQ (fx->getConstantValue (0).getDynamicObject()->getProperties().size(), 0);
}

TEST (ProcessorHandles, AHandleOnARemovedModuleStaysValidAsAnObjectAndFallsBack)
{
    HandleInstrument h;
    auto* fxChain = h.s.sine->getEffectChain()->getHandler();

    // The result true means that the removal was accepted, not that it is done: the effect leaves
    // the chain later.
    EXPECT_TRUE ((bool) h.eval ("Synth.removeEffect (fxA)"));
    EXPECT_FALSE ((bool) h.eval ("Synth.removeEffect (mod)"));
    // The chain shrinks from 2 to 1, leaving GainB, before the effect is deleted and the reference
    // clears. The second wait looks at fx although fxA was passed for removal, since both are on
    // the same module.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return fxChain->getNumProcessors() == 1; }, 5000));
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return handleOf (h.eval ("fx"))->getModule() == nullptr; }, 5000));

    EXPECT_EQ (h.eval ("fx.getId()").toString(), "");
    EXPECT_EQ (h.eval ("fxA.getAttribute (0)"), juce::var (0));
    EXPECT_EQ (handleOf (h.eval ("fx"))->getDebugName(), "Invalid");

    // A new module with the same id does not revive the old handle.
    const auto oldHandle = h.eval ("fx");
    // This compile replaces the constants declared before, so the var oldHandle is what keeps the
    // earlier handle object alive for the checks after it.
    ASSERT_TRUE (h.s.script->compile ("const var again = Synth.addEffect ('SimpleGain', 'GainA', -1);").wasOk());
    EXPECT_EQ (h.eval ("again.getId()").toString(), "GainA");
    EXPECT_EQ (handleOf (oldHandle)->getModule(), nullptr);
    EXPECT_EQ (handleOf (oldHandle)->getId(), "");

    // Modulators go the same way.
    HandleInstrument m;
    auto* gain = m.s.sine->getGainChain();
    EXPECT_TRUE ((bool) m.eval ("Synth.removeModulator (mod)"));
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return m.numModulesNamed (gain, "MyLfo") == 0; }, 5000));
    // The modulator leaves its chain before the handle's reference clears, so waiting for the
    // count alone would let the checks below run too early.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! (bool) handleOf (m.eval ("lfo"))->objectExists(); }, 5000));
    EXPECT_EQ (m.eval ("lfo.getIntensity()"), juce::var (0));
    EXPECT_THROW (dynamic_cast<AssignableObject*> (m.eval ("lfo").getObject())->getCachedIndex ("FadeIn"), juce::String);
}

TEST (ProcessorHandles, IntensityIsClampedByModulationMode)
{
    HandleInstrument h;

    struct Case { const char* handle; double value; double stored; double read; };

    // The gain LFO is limited to 0 to 1, so 2.0 becomes 1.0 and -0.5 becomes 0.0. The pitch LFO is
    // limited to 12 and stored divided by 12: 24.0 is cut to 12, stored as 1.0 and read as 12.0,
    // while -3.0 is stored as -3 / 12 = -0.25 and read as -3.0.
    const Case cases[] = {
        { "lfo",      2.0,  1.0,   1.0 },
        { "lfo",     -0.5,  0.0,   0.0 },
        { "lfo",      0.25, 0.25,  0.25 },
        { "pitchLfo", 24.0, 1.0,   12.0 },
        { "pitchLfo", -3.0, -0.25, -3.0 },
    };

    for (const auto& c : cases)
    {
        h.run (juce::String (c.handle) + ".setIntensity (" + juce::String (c.value) + ");");
        auto* modulation = dynamic_cast<Modulation*> (handleOf (h.eval (c.handle))->getModule());
        ASSERT_NE (modulation, nullptr);
        EXPECT_NEAR (modulation->getIntensity(), c.stored, 1.0e-6) << c.handle << " " << c.value;
        EXPECT_NEAR ((double) h.eval (juce::String (c.handle) + ".getIntensity()"), c.read, 1.0e-5) << c.handle << " " << c.value;
    }

    h.run ("lfo.setIsBipolar (true);");
    EXPECT_TRUE ((bool) h.eval ("lfo.isBipolar()"));
    EXPECT_EQ (h.eval ("lfo.getType()").toString(), "LFO");
}

TEST (ProcessorHandles, ModulatorChainsOfAHandleAreReachedByIndex)
{
    HandleInstrument h (R"(
        const var gainChain = child.getModulatorChain (1);
        const var noChain = child.getModulatorChain (17);
        const var viaChild = child.addModulator (1, "LFO", "ViaChild");
    )");

    EXPECT_EQ (h.eval ("gainChain.getId()").toString(), h.s.sine->getGainChain()->getId());
    // A wrong index gives a Modulator handle without a module. On a handle that has no module
    // itself, getModulatorChain gives undefined instead.
    EXPECT_EQ (handleOf (h.eval ("noChain"))->getObjectName().toString(), "Modulator");
    EXPECT_EQ (h.eval ("noChain.getId()").toString(), "");
    EXPECT_EQ (h.numModulesNamed (h.s.sine->getGainChain(), "ViaChild"), 1);
    EXPECT_EQ (h.eval ("viaChild.getId()").toString(), "ViaChild");
}

TEST (ProcessorHandles, RegexLookupsCollectEveryMatchingModule)
{
    // ^Gain matches GainA and GainB. Lfo$ matches MyLfo in the gain chain and PitchLfo in the
    // pitch chain, so the search covers more than one chain. The count is 2 and not 3 because the
    // second addition of MyLfo made no new module.
    HandleInstrument h (R"(
        const var gains = Synth.getAllEffects ("^Gain");
        const var lfos = Synth.getAllModulators ("Lfo$");
    )");

    EXPECT_EQ (h.eval ("gains.length"), juce::var (2));
    EXPECT_EQ (h.eval ("gains[1].getId()").toString(), "GainB");
    EXPECT_EQ (h.eval ("lfos.length"), juce::var (2));

    // getAllModulators works outside onInit too.
    EXPECT_EQ (h.eval ("Synth.getAllModulators ('MyLfo').length"), juce::var (1));
}

TEST (ProcessorHandles, ChildSynthHandlesAnswerTheirOwnQueries)
{
    // Sine is a generator without child generators, so asking for child 0 gives a handle without a
    // module. Chain 5 is refused with a report on the handle and no script error, so the compile
    // still succeeds.
    HandleInstrument h (R"(
        const var notAChain = child.getChildSynthByIndex (0);
        child.setModulationInitialValue (5, 0.5);
    )");

    EXPECT_EQ (h.eval ("notAChain.getId()").toString(), "");
    EXPECT_EQ (handleOf (h.eval ("child"))->getLastReport(), "5 is not a valid modulation chain");
    EXPECT_EQ (handleOf (h.eval ("child"))->getDebugValue(), "0 voices");
    EXPECT_EQ (handleOf (h.eval ("missingSynth"))->getDebugValue(), "0 voices");
    EXPECT_EQ (handleOf (h.eval ("missingMod"))->getDebugValue(), "0.0");
    EXPECT_EQ (handleOf (h.eval ("mod"))->getDebugName(), "MyLfo");
    EXPECT_EQ (handleOf (h.eval ("mod"))->getDebugTypeName(), "Modulator");
}

TEST (ProcessorHandles, TheFilterModeListNamesEighteenModes)
{
    CoreApiScript script;

    struct Case { const char* name; int value; };
    // The rows include the first value 0 and the last value 17, which fits the count of 18 below
    // when the numbering starts at 0.
    const Case cases[] = { { "LowPass", 0 }, { "MoogLP", 8 }, { "StateVariableBandPass", 13 }, { "RingMod", 17 } };

    for (const auto& c : cases)
        EXPECT_EQ (script.run (juce::String ("Console.print (Engine.getFilterModeList().") + c.name + ");"), juce::String (c.value)) << c.name;

    // The var is kept in a variable because modes only points to the object and does not keep it
    // alive.
    const auto modesVar = script.engine.evaluate ("Engine.getFilterModeList()");
    auto* modes = dynamic_cast<ApiClass*> (modesVar.getObject());
    ASSERT_NE (modes, nullptr);
    EXPECT_EQ (modes->getObjectName().toString(), "FilterModes");
    EXPECT_EQ (modes->getNumConstants(), 18);

    juce::Array<juce::Identifier> methods;
    modes->getAllFunctionNames (methods);
    EXPECT_TRUE (methods.isEmpty());
}

} // namespace processor_handle_tests
} // namespace orvo

namespace orvo
{
namespace processor_handle_sampler_tests
{

using testing::ScriptInstrument;

TEST (ProcessorHandles, OnlyASamplerTurnsIntoTheSamplerObject)
{
    ScriptInstrument s;
    auto* sampler = new ModulatorSampler (&s.instrument, "Sampler1", 4);
    s.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    ASSERT_TRUE (s.compile (R"(
        const var sine = Synth.getChildSynth ("Sine");
        const var missing = Synth.getChildSynth ("Nowhere");
    )").wasOk());

    // A module of another class gives undefined, while a handle without a module gives a Sampler
    // object, as the next check shows. A script can tell the two apart.
    EXPECT_TRUE (s.evaluate ("sine.asSampler()").isUndefined());

    const auto none = s.evaluate ("missing.asSampler()");
    auto* noneObject = dynamic_cast<ApiClass*> (none.getObject());
    ASSERT_NE (noneObject, nullptr);
    EXPECT_EQ (noneObject->getObjectName().toString(), "Sampler");

    // A handle on the sampler itself (made directly: the script's lookups stay below its owner).
    ScriptingObjects::ScriptingSynth handle (s.script, sampler);
    const auto object = handle.asSampler();
    auto* samplerObject = dynamic_cast<ScriptingApi::Sampler*> (object.getObject());
    ASSERT_NE (samplerObject, nullptr);
    EXPECT_EQ (samplerObject->getSampler(), sampler);
}

TEST (ProcessorHandles, GetSamplerGivesTheSamplerObjectOfASamplerBelowTheOwnerDuringOnInit)
{
    ScriptInstrument s;
    auto* sampler = new ModulatorSampler (&s.instrument, "Sampler1", 4);
    s.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    // The script speaks for the whole chain, so both generators lie below its owner.
    s.script->setOwnerSynth (s.instrument.getMainSynthChain());

    ASSERT_TRUE (s.compile (R"(
        const var found = Synth.getSampler ("Sampler1");
        const var notASampler = Synth.getSampler ("Sine");
        const var missing = Synth.getSampler ("Nowhere");
    )").wasOk());

    // The flag bound tells whether a sampler is behind the object. Sine exists but is of another
    // class, so it ends up like an unknown id: a Sampler object without a module.
    struct Case { const char* expression; bool bound; };
    const Case cases[] = { { "found", true }, { "notASampler", false }, { "missing", false } };

    for (const auto& c : cases)
    {
        const auto object = s.evaluate (c.expression);
        auto* samplerObject = dynamic_cast<ScriptingApi::Sampler*> (object.getObject());
        ASSERT_NE (samplerObject, nullptr) << c.expression;
        EXPECT_EQ (samplerObject->getObjectName().toString(), "Sampler") << c.expression;
        EXPECT_EQ (samplerObject->getSampler(), c.bound ? sampler : nullptr) << c.expression;

        // The calls reach the sampler's parameters only when one is bound.
        EXPECT_EQ ((int) s.evaluate (juce::String (c.expression) + ".getNumAttributes()") > 0, c.bound) << c.expression;
    }

    EXPECT_EQ (s.script->getObjects().synth->getLastLookupReport(), "Nowhere was not found. ");

    // Outside onInit the lookup finds nothing and names the call.
    const auto lateObject = s.evaluate ("Synth.getSampler ('Sampler1')");
    auto* late = dynamic_cast<ScriptingApi::Sampler*> (lateObject.getObject());
    ASSERT_NE (late, nullptr);
    // The same id was found during onInit, so only the time of the call makes the difference here.
    EXPECT_EQ (late->getSampler(), nullptr);
    EXPECT_EQ (s.script->getObjects().synth->getLastLookupReport(), "Call of getSampler() outside of onInit callback");
}

} // namespace processor_handle_sampler_tests
} // namespace orvo
