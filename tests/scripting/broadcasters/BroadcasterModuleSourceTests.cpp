/*
 * Compiles a small script around one broadcaster, attaches it to some part of the instrument
 * (parameters, a routing matrix, tables, filter bands, sample maps, processing state) and checks
 * what its script listener hears. A change made in C++ travels through the attached source to the
 * broadcaster and on to the listener, which stores its arguments as one line of text that the test
 * reads back. Attaching can itself deliver the current state, so tests that look for a later
 * change clear the stored calls first. Queued messages need the message loop: tests pump it until
 * the expected text appears, or for a fixed time when they expect silence or an exact list.
 */
#include "engine/foundation/complex_data/Table.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/objects/ScriptRoutingMatrix.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace broadcaster_module_source_tests
{

using ScriptingObjects::ScriptBroadcaster;
using testing::ScriptProcessorInstrument;

/** A script with the broadcaster "b" and a listener that keeps what it hears in "calls". */
struct ModuleScript
{
    // Both arguments are script source pasted into the code. The parameter names are used twice,
    // as the listener's signature and as the array it joins, so "m, p, v" turns a call with Sine,
    // 0 and 0.25 into the entry "Sine,0,0.25".
    ModuleScript (const juce::String& defaultValues, const juce::String& parameters)
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "const var b = Engine.createBroadcaster(" + defaultValues + ");\n"
            "const var calls = [];\n"
            "b.addListener(\"\", \"L\", function(" + parameters + ") { calls.push([" + parameters + "].join(\",\")); });\n"));
        // A constructor cannot use gtest's fatal assertions, so a failed compile is reported here
        // but the test body still runs.
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    // Executes statements in the engine that is already compiled, so "b" and "calls" keep their
    // state between runs. The script lock is held for the whole execution. An empty result means
    // success, otherwise it is the error text, which is why callers that care test isEmpty().
    juce::String run (const juce::String& statements)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statements, false);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    // Entries are separated by "|" and no entries give an empty string, so comparing the whole
    // text also proves that no additional message came in.
    juce::String calls()                                { return get ("calls.join(\"|\")").toString(); }
    // Looked up anew at each call and not owned. The result is null when "b" is no broadcaster,
    // and a kept pointer does not survive a recompile that drops "b".
    ScriptBroadcaster* broadcaster()                    { return dynamic_cast<ScriptBroadcaster*> (get ("b").getObject()); }

    ScriptProcessorInstrument s;
};

TEST (BroadcasterModuleSources, AParameterChangeArrivesWithTheModuleAndTheParameter)
{
    ModuleScript f ("[\"processorId\", \"parameterId\", \"value\"]", "m, p, v");
    // Set before attaching, so the initial message has a known value. The values used here are
    // exact in binary, which keeps their text short and comparable.
    f.s.sine->setAttribute (0, 0.5f, dispatch::DispatchType::sync);
    const auto name = f.s.sine->getParameterId (0).toString();

    ASSERT_TRUE (f.run ("b.attachToModuleParameter(\"Sine\", \"" + name + "\", \"mp\");").isEmpty());
    EXPECT_EQ (f.calls(), "Sine," + name + ",0.5");      // the current state at once
    // With the queue on, even a change made with a synchronous dispatch reaches the listener
    // later, so the checks below have to run the message loop.
    EXPECT_TRUE (f.broadcaster()->isQueueEnabled());

    f.run ("calls.clear();");
    f.s.sine->setAttribute (0, 0.75f, dispatch::DispatchType::sync);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().isNotEmpty(); }, 5000));
    EXPECT_EQ (f.calls(), "Sine," + name + ",0.75");

    // The same value again sends nothing.
    f.run ("calls.clear();");
    f.s.sine->setAttribute (0, 0.75f, dispatch::DispatchType::sync);
    // Silence cannot be waited for, so the loop runs for a fixed time in which a wrong message
    // would show up.
    testing::runMessageLoopFor (150);
    EXPECT_EQ (f.calls(), "");
}

TEST (BroadcasterModuleSources, ParametersGivenByIndexAreReportedByNumber)
{
    ModuleScript f ("[\"processorId\", \"parameterId\", \"value\"]", "m, p, v");
    f.s.sine->setAttribute (0, 0.25f, dispatch::DispatchType::sync);
    // The parameter is named by its index here, and the message then carries 0 instead of the
    // parameter's name. The unknown module adds no entry of its own and does not stop "Sine" from
    // being attached.
    f.run ("b.attachToModuleParameter([\"Sine\", \"NoSuchModule\"], [0], \"mp\");");
    EXPECT_EQ (f.calls(), "Sine,0,0.25");
}

TEST (BroadcasterModuleSources, TheBypassStateArrivesAsEnabledOrBypassed)
{
    // The two special names report the same state with opposite sense: after bypassing, "Bypassed"
    // gives 1 and "Enabled" gives 0.
    struct Case { const char* special; const char* whenBypassed; };
    const Case cases[] = { { "Bypassed", "1" }, { "Enabled", "0" } };

    for (const auto& c : cases)
    {
        ModuleScript f ("[\"processorId\", \"parameterId\", \"value\"]", "m, p, v");
        f.run (juce::String ("b.attachToModuleParameter(\"Sine\", \"") + c.special + "\", \"mp\"); calls.clear();");

        f.s.sine->setBypassed (true, dispatch::DispatchType::sync);
        const auto expected = juce::String ("Sine,") + c.special + "," + c.whenBypassed;
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains (expected); }, 5000)) << c.special << ": " << f.calls();
    }
}

TEST (BroadcasterModuleSources, RoutingMatrixChangesArriveWithTheMatrixObject)
{
    ModuleScript f ("[\"processorId\", \"matrix\"]", "m, x");
    // An unknown id in the list is no script error; the known module is still attached.
    ASSERT_TRUE (f.run ("b.attachToRoutingMatrix([\"Sine\", \"NoSuchModule\"], \"matrix\");").isEmpty());

    // Attaching sends the current state: the module id and its matrix object.
    EXPECT_TRUE (f.calls().startsWith ("Sine,")) << f.calls();
    EXPECT_TRUE (f.broadcaster()->isQueueEnabled());

    auto source = f.broadcaster()->getSource (0);
    ASSERT_NE (source, nullptr);
    // One child for two given ids: only the module that was found has a matrix object.
    ASSERT_EQ (source->getDebugChildren().size(), 1);
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptRoutingMatrix*> (source->getDebugChildren()[0].getObject()), nullptr);

    f.run ("calls.clear();");
    auto& matrix = f.s.sine->getMatrix();
    // The second toggle runs only if the first one reports no change, so a successful first toggle
    // is not followed by another that could disturb it.
    const auto changed = matrix.toggleConnection (0, 1) || matrix.toggleConnection (0, 0);
    ASSERT_TRUE (changed);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().startsWith ("Sine,"); }, 5000)) << f.calls();
}

/** Adds a table envelope "Tables" (two tables) to the sine generator. */
ProcessorWithExternalData* addTableEnvelope (ModuleScript& f)
{
    // Creates the modulator by its type name. The function returns null for an unknown type or one
    // without external data, so callers assert on the result before using it.
    auto create = ModulatorFactoryType::findCreator ("TableEnvelope");
    EXPECT_TRUE (create != nullptr);

    if (create == nullptr)
        return nullptr;

    auto envelope = create (&f.s.instrument, "Tables", 8, Modulation::GainMode);
    // The cast must come before release(), which empties the smart pointer. The gain chain's
    // handler owns the envelope from then on, and the returned pointer is only borrowed from the
    // instrument in f.
    auto* holder = dynamic_cast<ProcessorWithExternalData*> (envelope.get());
    f.s.sine->getGainChain()->getHandler()->add (envelope.release(), nullptr);
    return holder;
}

TEST (BroadcasterModuleSources, ComplexDataSendsItsContentOrItsDisplayPosition)
{
    struct Case { const char* event; bool display; };
    const Case cases[] = { { "Table.Content", false }, { "Table.Display", true } };

    for (const auto& c : cases)
    {
        ModuleScript f ("[\"processorId\", \"index\", \"value\"]", "m, i, v");
        auto* holder = addTableEnvelope (f);
        ASSERT_NE (holder, nullptr);
        // Index 1 is the second table, so a source that ignored the index and watched the first
        // one would miss the changes below.
        auto* table = holder->getComplexDataObject (kurn::ExternalData::DataType::Table, 1);
        ASSERT_NE (table, nullptr);

        f.run (juce::String ("b.attachToComplexData(\"") + c.event + "\", \"Tables\", 1, \"data\");");
        EXPECT_TRUE (f.calls().startsWith ("Tables,1,")) << c.event << ": " << f.calls();
        // One module with one index leaves the queue off, in contrast to the test with two indexes
        // below.
        EXPECT_FALSE (f.broadcaster()->isQueueEnabled()) << c.event;

        f.run ("calls.clear();");
        // Both kinds of notification are sent in both cases. The exact comparison at the end then
        // shows that each source passes on its own kind and drops the other.
        table->getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync);

        // A real change of the content: an unchanged message would not be delivered.
        if (auto* t = dynamic_cast<Table*> (table))
            t->addTablePoint (0.5f, 0.25f);

        table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
        testing::runMessageLoopFor (100);

        // A display event carries the position, a content event the whole table as a base64
        // string. That string is read after the point was added, so a message with the old content
        // would not match.
        if (c.display)
            EXPECT_EQ (f.calls(), "Tables,1,0.5") << c.event;
        else
            EXPECT_EQ (f.calls(), "Tables,1," + table->toBase64String()) << c.event;
    }
}

TEST (BroadcasterModuleSources, ComplexDataOfSeveralIndexesTurnsTheQueueOn)
{
    ModuleScript f ("[\"processorId\", \"index\", \"value\"]", "m, i, v");
    ASSERT_NE (addTableEnvelope (f), nullptr);

    f.run ("b.attachToComplexData(\"Table.Content\", \"Tables\", [0, 1], \"data\");");
    EXPECT_TRUE (f.broadcaster()->isQueueEnabled());
    // One initial message per watched index: [0, 1] gives 2.
    EXPECT_EQ (f.broadcaster()->getSource (0)->getNumInitialMessages(), 2);
    EXPECT_EQ (f.broadcaster()->getSource (0)->getItemType().toString(), "Table.Content");

    // A type that is none of the five kinds watches nothing.
    f.run ("b.attachToComplexData(\"Tabel.Content\", \"Tables\", 0, \"typo\");");
    // The misspelt attachment still adds a source, found at index 1 behind the valid one, but it
    // has nothing to send.
    EXPECT_EQ (f.broadcaster()->getSource (1)->getNumInitialMessages(), 0);
}

TEST (BroadcasterModuleSources, EqualiserEventsArriveOnlyForTheChosenTypes)
{
    // "types" is script source for the filter argument. An empty array does not block the added
    // band, a filter naming only another event does, and a list lets it through if one of its
    // names matches.
    struct Case { const char* types; const char* expected; };
    const Case cases[] = { { "[]", "BandAdded,0" }, { "\"BandRemoved\"", "" }, { "[\"BandAdded\", \"FFTEnabled\"]", "BandAdded,0" } };

    for (const auto& c : cases)
    {
        ModuleScript f ("[\"eventType\", \"value\"]", "t, v");
        auto* chain = f.s.sine->getEffectChain();
        auto effect = chain->getFactoryType()->createFromType (juce::Identifier ("CurveEq"), "Eq");
        // Taken before release() hands the effect to the chain's handler; it stays usable because
        // the chain keeps the effect alive.
        auto* eq = dynamic_cast<CurveEq*> (effect.get());
        ASSERT_NE (eq, nullptr);
        chain->getHandler()->add (effect.release(), nullptr);

        // Clearing in the same run drops whatever attaching itself delivered, so only the band
        // added next can be heard.
        f.run (juce::String ("b.attachToEqEvents(\"Eq\", ") + c.types + ", \"eq\"); calls.clear();");
        eq->addFilterBand (1000.0, 0.0, -1);
        testing::runMessageLoopFor (100);
        EXPECT_EQ (f.calls(), juce::String (c.expected)) << c.types;
    }
}

TEST (BroadcasterModuleSources, SampleMapEventsComeAsNameSamplerAndData)
{
    // The number of event types decides the queue and the initial messages: one type gives no
    // queue and 1 message, two types give a queue and 2. One unknown name voids the whole list,
    // including the valid name beside it, and leaves 0.
    struct Case { const char* types; bool queue; int numInitial; };
    const Case cases[] = {
        { "\"SampleMapChanged\"", false, 1 },
        { "[\"SampleMapChanged\", \"SamplesAddedOrRemoved\"]", true, 2 },
        { "[\"SampleMapChanged\", \"NoSuchEvent\"]", false, 0 },
    };

    for (const auto& c : cases)
    {
        ModuleScript f ("[\"eventType\", \"samplerId\", \"data\"]", "t, s, d");
        auto* sampler = new ModulatorSampler (&f.s.instrument, "Sampler", 8);
        // The handler takes ownership of the sampler, so the raw pointer must not be deleted here.
        f.s.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        // "Sine" exists but is no sampler and adds no initial message: the counts above are those
        // of "Sampler" alone.
        f.run (juce::String ("b.attachToSampleMap([\"Sampler\", \"Sine\"], ") + c.types + ", \"maps\");");
        EXPECT_EQ (f.broadcaster()->isQueueEnabled(), c.queue) << c.types;
        EXPECT_EQ (f.broadcaster()->getSource (0)->getNumInitialMessages(), c.numInitial) << c.types;

        if (c.numInitial == 0)
            continue;

        // A cleared map is told with an empty reference.
        f.run ("calls.clear(); b.setEnableQueue(true);");
        sampler->getSampleMap()->clear (dispatch::DispatchType::sync);
        auto* item = dynamic_cast<ScriptBroadcaster::SamplemapListener*> (f.broadcaster()->getSource (0).get());
        ASSERT_NE (item, nullptr);
        // Calling the item's callback directly makes the check independent of how and when the map
        // itself reports being cleared.
        item->items.front()->sampleMapCleared();

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("SampleMapChanged,Sampler,"); }, 5000)) << c.types << ": " << f.calls();
    }
}

TEST (BroadcasterModuleSources, AWatchedSamplePropertyArrivesWithItsIndexAndValue)
{
    // Numbers select sample properties by index and may be mixed with event names. As with names,
    // one invalid entry empties the list: [8, 99] yields 0 events although 8 is valid. A watched
    // property turns the queue on even when it is the only event.
    struct Case { const char* types; int numEvents; bool queue; };
    const Case cases[] = {
        { "8", 1, true },                               // Volume
        { "[8, \"SampleMapChanged\"]", 2, true },
        { "[8, 99]", 0, false },                       // past the property list: nothing at all
        { "8.5", 0, false },                           // not an index
    };

    static const juce::Identifier soundKey ("sound");

    for (const auto& c : cases)
    {
        ModuleScript f ("[\"eventType\", \"samplerId\", \"data\"]", "t, s, d");
        auto* sampler = new ModulatorSampler (&f.s.instrument, "Sampler", 8);
        f.s.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        // The parser gets the evaluated script value, not its source text, so it sees the same
        // number, string or array that the attach call below receives.
        const auto parsed = ScriptBroadcaster::SamplemapListener::parseEventTypes (f.get (c.types));
        EXPECT_EQ (parsed.size(), c.numEvents) << c.types;

        // The data of a property event is an object, which the joined text of the first listener
        // would not show. A second listener therefore picks out its id, value and sound for the
        // check.
        f.run (juce::String ("b.attachToSampleMap(\"Sampler\", ") + c.types + ", \"props\");"
               "b.addListener(\"\", \"P\", function(t, s, d) { if (t == \"SampleChanged\") calls.push(\"prop:\" + d.id + \"=\" + d.value + \":\" + d.sound); });"
               "calls.clear();");
        EXPECT_EQ (f.broadcaster()->isQueueEnabled(), c.queue) << c.types;

        auto* source = dynamic_cast<ScriptBroadcaster::SamplemapListener*> (f.broadcaster()->getSource (0).get());
        ASSERT_NE (source, nullptr);
        auto& item = *source->items.front();

        // An unwatched property sends nothing, a watched one its index in the property list.
        ScriptBroadcaster::SamplemapListener::setSoundObjectFactory ([] (ScriptEngineOwner*, ModulatorSampler*, ModulatorSamplerSound*) { return juce::var ("theSound"); });
        // Pan is not watched in these cases. Its value 10 would leave "=10" in the text, which the
        // last check looks for.
        item.samplePropertyChanged (nullptr, SampleIds::Pan, 10);
        item.samplePropertyChanged (nullptr, SampleIds::Volume, -6);
        // The factory is static and would otherwise stay in place for later tests. Resetting it
        // before the message loop runs also shows that the sound object is made when the property
        // changes, not when the message is delivered.
        ScriptBroadcaster::SamplemapListener::setSoundObjectFactory (nullptr);

        if (c.numEvents == 0)
        {
            testing::runMessageLoopFor (100);
            EXPECT_EQ (f.calls(), "") << c.types;
            continue;
        }

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("prop:8=-6:theSound"); }, 5000)) << c.types << ": " << f.calls();
        EXPECT_FALSE (f.calls().contains ("=10")) << f.calls();
    }
}

TEST (BroadcasterModuleSources, APropertyEventCarriesTheScriptsSampleObjectOfItsSound)
{
    ModuleScript f ("[\"eventType\", \"samplerId\", \"data\"]", "t, s, d");
    auto* sampler = new ModulatorSampler (&f.s.instrument, "Sampler", 8);
    f.s.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    // Calling a method on d.sound works only if it is a real sample object. Comparing it with
    // itself gives 1, so the expected entry is "prop:8=-3:1".
    f.run ("b.attachToSampleMap(\"Sampler\", 8, \"props\");"
           "b.addListener(\"\", \"P\", function(t, s, d) { if (t == \"SampleChanged\") calls.push(\"prop:\" + d.id + \"=\" + d.value + \":\" + d.sound.refersToSameSample(d.sound)); });"
           "calls.clear();");

    auto* source = dynamic_cast<ScriptBroadcaster::SamplemapListener*> (f.broadcaster()->getSource (0).get());
    ASSERT_NE (source, nullptr);

    // The pointer keeps the sound alive until the end of the test, past the delivery of the
    // message. No factory is installed here, so the listener makes its usual script object for it.
    ModulatorSamplerSound::Ptr sound (new ModulatorSamplerSound (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1),
                                                                 nullptr, {}));
    source->items.front()->samplePropertyChanged (sound.get(), SampleIds::Volume, -3);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("prop:8=-3:1"); }, 5000)) << f.calls();
}

TEST (BroadcasterModuleSources, AModulatorsIntensityArrivesAsIntensity)
{
    ModuleScript f ("[\"processorId\", \"parameterId\", \"value\"]", "m, p, v");
    // A modulator's intensity is addressed by the special name "Intensity" in place of a parameter
    // name or index; the default envelope serves as a modulator that already exists.
    auto* envelope = dynamic_cast<Modulation*> (findProcessorWithId (f.s.instrument.getMainSynthChain(), ModulatorSynth::defaultEnvelopeId));
    ASSERT_NE (envelope, nullptr);
    const auto id = dynamic_cast<Processor*> (envelope)->getId();

    envelope->setIntensity (0.75f);
    f.run ("b.attachToModuleParameter(\"" + id + "\", \"Intensity\", \"i\");");
    EXPECT_TRUE (f.calls().contains (id + ",Intensity,0.75")) << f.calls();

    f.run ("calls.clear();");
    envelope->setIntensity (0.5f);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains (id + ",Intensity,0.5"); }, 5000)) << f.calls();
}

TEST (BroadcasterModuleSources, TheNonRealtimeStateSwitchesToRealtimeMessages)
{
    // The default value is given as an object so that the current state can also be read by name,
    // as b.isNonRealtime.
    ModuleScript f ("{ isNonRealtime: false }", "v");
    auto* b = f.broadcaster();
    ASSERT_NE (b, nullptr);

    f.run ("b.attachToNonRealtimeChange(\"nrt\"); calls.clear();");
    EXPECT_TRUE (b->isRealtimeMode());

    // The results are checked without running the message loop: in realtime mode the listener has
    // already run when sendMessage returns. The value true appears as "1" in the joined text.
    f.s.instrument.getNonRealtimeBroadcaster().sendMessage (juce::sendNotificationSync, true);
    EXPECT_EQ ((bool) f.get ("b.isNonRealtime"), true);
    EXPECT_EQ (f.calls(), "1");
    EXPECT_EQ (b->getSource (0)->getItemType().toString(), "NonRealtimeChangeEvent");

    // A broadcaster with two arguments is told it needs one.
    ModuleScript g ("[\"a\", \"c\"]", "a, c");
    // The attachment is refused because of the argument count. The reason is read from the error
    // broadcaster, whose last value holds the text as its second element.
    g.run ("b.attachToNonRealtimeChange(\"nrt\");");
    EXPECT_EQ (std::get<1> (g.broadcaster()->errorBroadcaster.getLastValue()),
               "If you want to attach a broadcaster to non realtime change events, it needs a single parameter (bool isNonRealtime)");
}

TEST (BroadcasterModuleSources, ProcessingSpecsArriveAsSampleRateAndBlockSize)
{
    ModuleScript f ("[\"sampleRate\", \"blockSize\"]", "sr, bs");
    // Preparing first and then running the loop lets messages caused by the preparation pass
    // before the broadcaster is attached.
    f.s.prepare();
    testing::runMessageLoopFor (50);

    // The queue is switched on first to show that attaching to the processing specs turns it off
    // again.
    f.run ("b.setEnableQueue(true); b.attachToProcessingSpecs(\"specs\");");
    EXPECT_FALSE (f.broadcaster()->isQueueEnabled());

    f.run ("calls.clear();");
    // The engine sends the block size first, the script receives the sample rate first: (256,
    // 48000.0) arrives as "48000.0,256".
    f.s.instrument.getSpecBroadcaster().sendMessage (juce::sendNotificationSync, 256, 48000.0);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("48000.0,256"); }, 5000)) << f.calls();
}

// An item sends only the kinds it listens to, with the sampler it watches and the value as
// given; a kind it does not know and a broadcaster that is gone send nothing.
TEST (BroadcasterModuleSources, ASampleMapItemSendsOnlyTheEventKindsItListensTo)
{
    using Item = ScriptBroadcaster::SamplemapListener::SamplemapListenerItem;

    // "kind" is passed straight to the item, so it can differ from what the item listens to. The
    // values 3 and -1 match none of the kinds and must be dropped even by an item that listens to
    // two of them.
    struct Case { const char* types; int kind; const char* value; const char* expected; };
    const Case cases[] = {
        { "\"SampleMapChanged\"", Item::sampleMapChanged, "{PROJECT_FOLDER}Map", "SampleMapChanged,Sampler,{PROJECT_FOLDER}Map" },
        { "\"SampleMapChanged\"", Item::samplesAddedOrRemoved, "4", "" },
        { "\"SamplesAddedOrRemoved\"", Item::samplesAddedOrRemoved, "4", "SamplesAddedOrRemoved,Sampler,4" },
        { "\"SamplesAddedOrRemoved\"", Item::sampleMapChanged, "x", "" },
        { "8", Item::sampleChanged, "7", "SampleChanged,Sampler,7" },
        { "8", Item::sampleMapChanged, "x", "" },
        { "[\"SampleMapChanged\", \"SamplesAddedOrRemoved\"]", Item::sampleChanged, "7", "" },
        { "[\"SampleMapChanged\", \"SamplesAddedOrRemoved\"]", 3, "7", "" },
        { "[\"SampleMapChanged\", \"SamplesAddedOrRemoved\"]", -1, "7", "" },
    };

    for (const auto& c : cases)
    {
        ModuleScript f ("[\"eventType\", \"samplerId\", \"data\"]", "t, s, d");
        auto* sampler = new ModulatorSampler (&f.s.instrument, "Sampler", 8);
        f.s.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        // Attaching, switching the queue on and clearing happen in one run, so the initial state
        // is gone before the item sends anything.
        f.run (juce::String ("b.attachToSampleMap(\"Sampler\", ") + c.types + ", \"items\"); b.setEnableQueue(true); calls.clear();");
        auto* source = dynamic_cast<ScriptBroadcaster::SamplemapListener*> (f.broadcaster()->getSource (0).get());
        ASSERT_NE (source, nullptr) << c.types;
        ASSERT_EQ (source->items.size(), 1u) << c.types;

        source->items.front()->sendMessage (c.kind, juce::String (c.value));
        // The marker is sent after the message under test. Where the item listens to map changes,
        // its arrival ends the wait without a fixed delay.
        source->items.front()->sendMessage (Item::sampleMapChanged, "marker");
        // An item that does not listen to map changes filters out the marker too, so waiting for
        // it would only time out; those cases run the loop for a fixed time.
        const bool markerListened = juce::String (c.types).contains ("SampleMapChanged");

        if (markerListened)
            ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("marker"); }, 5000)) << c.types << ": " << f.calls();
        else
            testing::runMessageLoopFor (200);

        // Removes the marker together with its separator first, then a marker that stands alone.
        // If only the marker was heard, the text becomes empty, as the silent cases require.
        auto heard = f.calls().replace ("|SampleMapChanged,Sampler,marker", "").replace ("SampleMapChanged,Sampler,marker", "");

        if (juce::String (c.expected).isEmpty())
            EXPECT_EQ (heard, "") << c.types << " kind " << c.kind;
        else
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains (c.expected); }, 5000)) << c.types << ": " << f.calls();
    }
}

// Messages the item queued for the message thread find the broadcaster gone when a recompile
// deleted it (and the item with it) first: they are dropped, nothing runs.
TEST (BroadcasterModuleSources, SampleMapMessagesQueuedBeforeTheBroadcasterGoesAreDropped)
{
    ModuleScript f ("[\"eventType\", \"samplerId\", \"data\"]", "t, s, d");
    auto* sampler = new ModulatorSampler (&f.s.instrument, "Sampler", 8);
    f.s.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    ASSERT_TRUE (f.run ("b.attachToSampleMap(\"Sampler\", [\"SampleMapChanged\", \"SamplesAddedOrRemoved\", \"SampleChanged\"], \"items\");").isEmpty());
    // Delivers the messages caused by attaching before the list is cleared, so only those sent
    // below are pending later.
    testing::runMessageLoopFor (100);
    f.run ("calls.clear();");

    {
        // The inner scope ends the life of these borrowed pointers before the recompile deletes
        // what they point to.
        auto* source = dynamic_cast<ScriptBroadcaster::SamplemapListener*> (f.broadcaster()->getSource (0).get());
        ASSERT_NE (source, nullptr);
        using Item = ScriptBroadcaster::SamplemapListener::SamplemapListenerItem;
        auto& item = *source->items.front();

        // Each round sends three messages, 60 in all, and the loop does not run in between, so the
        // recompile meets a filled queue.
        for (int i = 0; i < 20; ++i)
        {
            item.sendMessage (Item::sampleMapChanged, "queued" + juce::String (i));
            item.sendMessage (Item::samplesAddedOrRemoved, i);
            item.sampleMapCleared();
        }
    }

    // The new script declares "calls" again but no "b". The list can still be read, and a stale
    // message that ran a listener of the new script would have to appear in it.
    const auto r = f.s.compile (ScriptProcessorInstrument::makeScript ("const var calls = [];\n"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    // Confirms that the old broadcaster is out of reach of the script before the pending messages
    // are processed.
    EXPECT_EQ (f.get ("typeof b").toString(), "undefined");

    testing::runMessageLoopFor (300);
    EXPECT_EQ (f.calls(), "");
}

TEST (BroadcasterModuleSources, ASampleMapItemWhoseBroadcasterIsGoneSendsNothing)
{
    ModuleScript f ("[\"eventType\", \"samplerId\", \"data\"]", "t, s, d");
    auto* sampler = new ModulatorSampler (&f.s.instrument, "Sampler", 8);
    f.s.instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    using Item = ScriptBroadcaster::SamplemapListener::SamplemapListenerItem;
    // Built by hand with a null broadcaster, which both ways of sending must tolerate. The item is
    // destroyed before f, because it was declared later, so its sampler outlives it.
    Item item (nullptr, sampler, ScriptBroadcaster::SamplemapListener::parseEventTypes ("SampleMapChanged"));
    item.sendMessage (Item::sampleMapChanged, "x");
    item.sampleMapCleared();
    testing::runMessageLoopFor (100);
    EXPECT_EQ (f.calls(), "");
}

} // namespace broadcaster_module_source_tests
} // namespace orvo
