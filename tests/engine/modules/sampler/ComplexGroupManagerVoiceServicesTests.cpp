/*
 * Checks what a group manager gives a voice at its start and while it sounds, and what it reports
 * to listeners. Every test builds a map with makeMap, sends events or sets values, then reads
 * voice start data, the set of started sounds, a gain block or a listener's record. Tokens count
 * from 1, so in a layer "a,b" the sounds with value 2 belong to b. The manager keeps counters,
 * event entries and ramps between calls, so the steps inside a test depend on their order.
 * Listener calls arrive only while the test runs the message loop. The suite names are aliases of
 * one fixture and only group the tests.
 */
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"
#include "tests/engine/modules/sampler/support/GroupManagerRig.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <limits>
#include <thread>

namespace orvo
{
namespace
{

using namespace orvo::testing;
using ComplexGroupManagerVoiceServices = ComplexGroupManagerFixture;
using ComplexGroupManagerGainLayers = ComplexGroupManagerFixture;

// A null of the callback's own pointer type, so that EXPECT_EQ compares two typed pointers instead
// of a pointer with a bare nullptr.
ComplexGroupManager::VoiceStartCallback* noCallback() { return nullptr; }

//==============================================================================
TEST_F (ComplexGroupManagerVoiceServices, AGroupWithoutEntryStartsWithTheDefaultRecord)
{
    auto& gm = makeMap ({ { 60, 60, 1 }, { 60, 60, 2 } }, { makeLayer ("Custom", "a,b") });
    // Only value 2 gets an entry. The first sound has value 1 and must come back with the default
    // record, whose null sound tells a caller that nothing was stored for it.
    gm.delayGroupEvent (0, 2, 64.0);

    const OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    const auto d = gm.getVoiceStartData (e, sampler.getSamplerSound (0));
    EXPECT_EQ (d.sound, nullptr);
    EXPECT_EQ (d.delay, 0.0);
    EXPECT_EQ (d.gain, 1.0);

    const auto delayed = gm.getVoiceStartData (e, sampler.getSamplerSound (1));
    EXPECT_EQ (delayed.sound, sampler.getSamplerSound (1));
    EXPECT_EQ (delayed.delay, 64.0);
    EXPECT_EQ (delayed.gain, 1.0);
}

TEST_F (ComplexGroupManagerVoiceServices, AnEntrySetBackToZeroLeavesTheTableAndTheLastEntryTakesItsSlot)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("Custom", "a,b,c") });

    gm.delayGroupEvent (0, 1, 8.0);
    gm.addGroupEventStartOffset (0, 2, 16.0);
    gm.setFixedGroupEventLength (0, 3, 100.0);
    ASSERT_EQ (gm.getNumGroupEvents(), 3);

    // Zero is the default delay, so value 1 has nothing left to store and its entry goes. Slots
    // held the values 1, 2, 3; the last one moves into slot 0, which leaves 3, 2. Slot indices are
    // therefore not stable across a call that clears an entry.
    gm.delayGroupEvent (0, 1, 0.0);
    ASSERT_EQ (gm.getNumGroupEvents(), 2);
    EXPECT_EQ (gm.getGroupEvent (0).groupValue, 3);
    EXPECT_EQ (gm.getGroupEvent (1).groupValue, 2);

    // A layer index beyond the layers stores nothing.
    gm.delayGroupEvent (5, 1, 8.0);
    EXPECT_EQ (gm.getNumGroupEvents(), 2);
}

TEST_F (ComplexGroupManagerVoiceServices, AFadeFromSilenceKeepsItsZeroStartGain)
{
    auto& gm = makeMap ({ { 60, 60, 1 }, { 60, 60, 2 } }, { makeLayer ("Custom", "a,b") });
    const OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);

    // A start gain of 0.0 is a real setting and must not be read as "not set", or a fade in from
    // silence would begin at full level. All rows reuse the same entry, so each also shows that a
    // new gain replaces the one before.
    const struct { double gain, expected; } cases[] = { { 1.0, 1.0 }, { 0.5, 0.5 }, { 0.0, 0.0 } };

    for (const auto& c : cases)
    {
        gm.fadeInGroupEvent (0, 1, 0.1, c.gain);
        const auto d = gm.getVoiceStartData (e, sampler.getSamplerSound (0));
        EXPECT_EQ (d.fadeTime, 0.1);
        EXPECT_EQ (d.gain, c.expected) << "start gain " << c.gain;
    }

    // Unity is not kept as a value: once the fade time goes too, the entry goes.
    gm.fadeInGroupEvent (0, 1, 0.0, 1.0);
    EXPECT_EQ (gm.getNumGroupEvents(), 0);
}

TEST_F (ComplexGroupManagerVoiceServices, WithoutGainLayersNoGainIsComputed)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("RR", "a,b") });
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    gm.prepare (spec);

    // A null result means there is no block of gains to apply; the caller then takes one constant
    // gain from getLastGroupGain, which is unity here.
    EXPECT_EQ (gm.computeGroupGain ({}, 0, 0, 512, 1, true), nullptr);
    EXPECT_EQ (gm.getLastGroupGain(), 1.0f);
}

TEST_F (ComplexGroupManagerVoiceServices, ABypassedLayerStopsSeeingEventsAndBypassingWithAValueSetsIt)
{
    auto& gm = makeMap ({ { 60, 60, 1 }, { 60, 60, 2 } }, { makeLayer ("RR", "a,b") });

    EXPECT_EQ (noteOn (60), std::set<int> { 0 });
    // The first note used value 1, so the round robin would play value 2 next. The bypass pins
    // value 2, and both notes below start sound 1 without moving the counter. That is why the
    // first note after the bypass plays value 2 again, and the one after it wraps to value 1,
    // which is sound 0.
    gm.setLayerBypassed (0, true, 2);
    EXPECT_EQ (noteOn (60), std::set<int> { 1 });
    EXPECT_EQ (noteOn (60), std::set<int> { 1 });

    // Back in, the layer goes on from its own counter.
    gm.setLayerBypassed (0, false, 0);
    EXPECT_EQ (noteOn (60), std::set<int> { 1 });
    EXPECT_EQ (noteOn (60), std::set<int> { 0 });
}

TEST_F (ComplexGroupManagerVoiceServices, AnEditorHearsTheValuesAndBypassesThatNotesAndScriptsSet)
{
    auto& gm = makeMap ({ { 60, 60, 1 }, { 60, 60, 2 } }, { makeLayer ("RR", "a,b") });

    // Both fields start at -1, a number that no layer value or index can take, so a change proves
    // that a message arrived. The macro lets weak references to the struct turn null when it goes
    // out of scope.
    struct Editor
    {
        int value = -1, bypassedLayer = -1;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Editor)
    } editor;

    gm.getLayer (0)->currentValue.addListener (editor, [] (Editor& e, std::uint8_t v) { e.value = v; }, false);
    gm.getBypassBroadcaster().addListener (editor, [] (Editor& e, std::uint8_t i, bool b) { e.bypassedLayer = b ? i : -1; }, false);

    noteOn (60);
    noteOn (60);
    // Two notes set the values 1 and then 2. Waiting for the last one keeps the check valid
    // whether or not the 1 was delivered on its own.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.value == 2; })) << editor.value;

    // One call has to produce two messages, the pinned value 1 and the bypass of layer 0, and the
    // wait ends only once both have arrived.
    gm.setLayerBypassed (0, true, 1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.value == 1 && editor.bypassedLayer == 0; }));
}

struct CountingCallback  : public ComplexGroupManager::VoiceStartCallback
{
    void onVoiceStart (std::uint8_t v) override    { values.push_back (v); }
    std::vector<int> values;
};

TEST_F (ComplexGroupManagerVoiceServices, AGroupStartCallbackHearsEachValueOfANoteOnce)
{
    // Three sounds start but two of them share value 1, so the callback must be called twice and
    // not three times.
    auto& gm = makeMap ({ { 60, 60, 1 }, { 60, 60, 1 }, { 60, 60, 2 } }, { makeLayer ("Custom", "a,b", { { "ignorable", true } }) });

    // This is the only owning pointer to the callback, since registering it does not keep it
    // alive. Clearing the pointer further down destroys the object, and the manager then returns
    // null for the layer.
    juce::ReferenceCountedObjectPtr<CountingCallback> callback (new CountingCallback());
    gm.registerGroupStartCallback (0, callback.get());
    // Gives the note an entry to clear; without it the count of 0 after the note would prove
    // nothing.
    gm.delayGroupEvent (0, 1, 8.0);

    noteOn (60);
    EXPECT_EQ (callback->values, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (gm.getNumGroupEvents(), 0);     // emptied before the callback is called

    // A callback that is gone is never called.
    callback = nullptr;
    EXPECT_NO_FATAL_FAILURE (noteOn (60));
    EXPECT_EQ (gm.getGroupStartCallback (0), noCallback());
}

TEST_F (ComplexGroupManagerVoiceServices, PurgingAGroupNeedsAPurgableLayerAndAKnownToken)
{
    auto& gm = makeMap ({ { 60, 60, 1 }, { 60, 60, 2 } },
                        { makeLayer ("Custom", "a,b", { { "id", "p" }, { "purgable", true } }), makeLayer ("Custom", "c", { { "id", "q" } }) });

    // Each failing row breaks one condition only: token c exists in layer q but the layer is not
    // purgable, and layer p is purgable but has no token z. The row that succeeds comes last and
    // expects an empty message. Token b has value 2, so it purges the second sound and leaves the
    // first alone.
    const struct { const char* layer; const char* token; juce::String message; } cases[] =
    {
        { "q", "c", "CanBePurged flag is not set" },
        { "p", "z", "Can't find token z in layer p" },
        { "p", "b", {} },
    };

    for (const auto& c : cases)
    {
        // Declared inside the loop so that it starts empty for each row; it stays empty when
        // setGroupPurged does not throw.
        juce::String message;

        try                                 { gm.setGroupPurged (c.layer, c.token, true); }
        catch (const juce::Result& r)       { message = r.getErrorMessage(); }

        EXPECT_EQ (message, c.message);
    }

    EXPECT_TRUE (sampler.getSamplerSound (1)->isPurged());
    EXPECT_FALSE (sampler.getSamplerSound (0)->isPurged());
    gm.setLayerValue (0, 2, 0);
    EXPECT_EQ (noteOn (60), std::set<int> {});     // the purged sound left the cache
}

//==============================================================================
TEST_F (ComplexGroupManagerGainLayers, CrossfadeCurvesGiveEachGroupItsGain)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("XFade", "a,b"), makeLayer ("XFade", "c,d,e", { { "id", "three" }, { "fader", "Switch" } }),
                                             makeLayer ("XFade", makeTokens (9), { { "id", "nine" } }) });

    auto* two = dynamic_cast<ComplexGroupManager::XFadeLayer*> (gm.getLayer (0));
    auto* three = dynamic_cast<ComplexGroupManager::XFadeLayer*> (gm.getLayer (1));
    auto* nine = dynamic_cast<ComplexGroupManager::XFadeLayer*> (gm.getLayer (2));

    // Each row gives the gain of one token value at input x. On curve 0 value 1 gets 1 - x and
    // value 2 gets x. On curve 3, at x = 0.25, value 2 has already reached 0.5 while value 1 is
    // still full. Curve 4 lets one token sound at a time, and x = 1.0 must still land on the last
    // of the three tokens, not past it. Value 0 belongs to no token and is silent, unlike 255.
    const struct { ComplexGroupManager::XFadeLayer* layer; int curve; int value; float x, gain; } cases[] =
    {
        { two, 0, 1, 0.0f, 1.0f }, { two, 0, 2, 0.0f, 0.0f },
        { two, 0, 1, 0.5f, 0.5f }, { two, 0, 2, 0.5f, 0.5f },
        { two, 0, 1, 1.0f, 0.0f }, { two, 0, 2, 1.0f, 1.0f },
        { two, 1, 1, 0.75f, 0.5f },                                 // RMS: the root of 0.25
        { two, 2, 1, 0.5f, std::sin (juce::MathConstants<float>::pi / 4.0f) },
        { two, 3, 1, 0.25f, 1.0f }, { two, 3, 2, 0.25f, 0.5f },     // overlap of two groups
        { two, 0, 255, 0.3f, 1.0f },                                // ignored sounds keep unity
        { two, 0, 0, 0.3f, 0.0f },
        { three, 4, 1, 0.2f, 1.0f }, { three, 4, 2, 0.2f, 0.0f }, { three, 4, 3, 1.0f, 1.0f }, { three, 4, 1, 1.0f, 0.0f },
        { nine, 0, 9, 1.0f, 0.0f },                                 // only the first eight tokens sound
    };

    for (const auto& c : cases)
    {
        // Writing the curve straight into the layer makes a row independent of the "fader"
        // property and of the row before it.
        c.layer->curve = c.curve;
        EXPECT_NEAR (c.layer->getGain ((std::uint8_t) c.value, c.x), c.gain, 1.0e-6f) << "curve " << c.curve << " value " << c.value << " x " << c.x;
    }
}

TEST_F (ComplexGroupManagerGainLayers, ACrossfadeFollowsItsControllerAndRampsPerVoice)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("XFade", "a,b", { { "slotIndex", 1 }, { "fadeTime", 0 } }) });
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    gm.prepare (spec);

    // Slot 1 listens to controller 1, and 127 is the top of the controller range, so this puts x
    // at 1.
    OrvoEvent cc (OrvoEvent::Type::Controller, 1, 127, 1);
    gm.handleEvent (cc);

    // Value 2 at x = 1: full; value 1: silent. A voice's first block ramps from its last
    // gain (0 at first) over eight samples, then the gain holds.
    const auto* firstBlock = gm.computeGroupGain ({}, 0, 0, 512, 2, true);
    ASSERT_NE (firstBlock, nullptr);
    EXPECT_FLOAT_EQ (firstBlock[8], 1.0f);
    EXPECT_EQ (gm.computeGroupGain ({}, 0, 0, 512, 2, false), nullptr);
    EXPECT_FLOAT_EQ (gm.getLastGroupGain(), 1.0f);
    // Ramps are kept per voice. The target of voice 1 is 0, which is also where its ramp starts,
    // so even its first block is constant and returns null.
    EXPECT_EQ (gm.computeGroupGain ({}, 1, 0, 512, 1, true), nullptr);
    EXPECT_FLOAT_EQ (gm.getLastGroupGain(), 0.0f);

    // The pitch wheel drives only slot 0.
    OrvoEvent bend (OrvoEvent::Type::PitchBend, 0, 0, 1);
    gm.handleEvent (bend);
    gm.computeGroupGain ({}, 0, 0, 512, 2, false);
    EXPECT_FLOAT_EQ (gm.getLastGroupGain(), 1.0f);

    // 2000 lies above the upper limit, so the layer stores 1000. The new value can be read at
    // once, without running the message loop.
    gm.getLayerData().getChild (0).setProperty ("fadeTime", 2000, nullptr);
    EXPECT_EQ (dynamic_cast<ComplexGroupManager::XFadeLayer*> (gm.getLayer (0))->fadeTime.load(), 1000.0f);
}

TEST_F (ComplexGroupManagerGainLayers, AMovedCrossfadeInputReachesItsListenersOnTheMessageThread)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("XFade", "a,b", { { "slotIndex", 0 } }) });
    auto* layer = dynamic_cast<ComplexGroupManager::XFadeLayer*> (gm.getLayer (0));
    ASSERT_NE (layer, nullptr);

    struct Display
    {
        juce::Array<std::pair<int, double>> changes;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Display)
    } display;

    layer->getCrossfadeBroadcaster().addListener (display, [] (Display& d, int controller, double x)
    {
        d.changes.add ({ controller, x });
    }, false);

    // Slot 0: the pitch wheel moves the input; another controller and an unchanged value do not.
    OrvoEvent bend (OrvoEvent::Type::PitchBend, 0, 0, 1);
    // 16383 is the top of the 14-bit pitch wheel range, so x ends up at or just below 1.
    bend.setPitchWheelValue (16383);
    gm.handleEvent (bend);
    EXPECT_TRUE (display.changes.isEmpty()) << "nothing is called on the audio thread";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.changes.size() == 1; }));
    EXPECT_EQ (display.changes[0].first, 0);
    EXPECT_DOUBLE_EQ (display.changes[0].second, (double) layer->controllerValue.load());
    EXPECT_GT (display.changes[0].second, 0.99);

    // Neither event may cause a message: controller 7 is not the input of slot 0, and the second
    // bend repeats the value already held. The fixed wait afterwards gives a wrong message time to
    // arrive before the count is checked.
    OrvoEvent other (OrvoEvent::Type::Controller, 7, 20, 1);
    gm.handleEvent (other);
    gm.handleEvent (bend);
    runMessageLoopFor (100);
    EXPECT_EQ (display.changes.size(), 1) << "no change, no message";
}

TEST_F (ComplexGroupManagerGainLayers, AnEventDataCrossfadeMakesTheControllersRoutingManagerOnFirstUse)
{
    // The manager must not exist yet, otherwise the test could not show that building the layer
    // creates it.
    ASSERT_EQ (mc.getGlobalRoutingManager(), nullptr);

    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("XFade", "a,b", { { "sourceType", "Event Data" }, { "slotIndex", 0 } }) });
    auto* layer = dynamic_cast<ComplexGroupManager::XFadeLayer*> (gm.getLayer (0));
    ASSERT_NE (layer, nullptr);

    ASSERT_NE (layer->routingManager.get(), nullptr);
    EXPECT_EQ (layer->routingManager.get(), mc.getGlobalRoutingManager());
}

using ComplexGroupManagerCrossfadeConcurrency = ComplexGroupManagerFixture;

TEST_F (ComplexGroupManagerCrossfadeConcurrency, InputsMovedOnTheAudioThreadReachTheListenersWithoutARace)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("XFade", "a,b", { { "slotIndex", 1 } }) });
    auto* layer = dynamic_cast<ComplexGroupManager::XFadeLayer*> (gm.getLayer (0));
    ASSERT_NE (layer, nullptr);

    // The members are plain because only the message thread touches them: the listener runs inside
    // the message loop, which this test thread drives. The flag allInRange latches, so one bad
    // call is enough to fail the test at the end.
    struct Display
    {
        int numCalls = 0;
        int lastValue = -1;
        bool allInRange = true;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Display)
    } display;

    layer->getCrossfadeBroadcaster().addListener (display, [] (Display& d, int controller, double x)
    {
        ++d.numCalls;
        d.allInRange = d.allInRange && controller == 1 && x >= 0.0 && x <= 1.0;
        d.lastValue = juce::roundToInt (x * 127.0);
    }, false);

    std::atomic<bool> done { false };

    // The audio thread moves the mod wheel while the message thread delivers the moves.
    std::thread audio ([&]
    {
        // Long enough for many deliveries of the pooled updater to overlap the sends.
        const auto end = juce::Time::getMillisecondCounter() + 400;

        for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
        {
            // The remainder yields 0 to 126, so 127 is sent only by the last event after the loop.
            // Seeing 127 in the listener therefore proves that the final move was not lost among
            // the earlier ones.
            OrvoEvent cc (OrvoEvent::Type::Controller, 1, (std::uint8_t) (i % 127), 1);
            gm.handleEvent (cc);
        }

        OrvoEvent last (OrvoEvent::Type::Controller, 1, 127, 1);
        gm.handleEvent (last);
        // Set after the last event has been handled, so whoever sees the flag knows that the final
        // move has been made.
        done = true;
    });

    // The loop has to run while the other thread is sending. Joining first would deliver
    // everything afterwards, and sends and deliveries would never overlap.
    runMessageLoopUntil ([&] { return done.load(); }, 20000);
    audio.join();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.lastValue == 127; }));
    EXPECT_GT (display.numCalls, 0);
    EXPECT_TRUE (display.allInRange);
}

TEST_F (ComplexGroupManagerGainLayers, CustomGroupGainsRampAndValuesWithoutATokenWriteNoGain)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("Custom", "a,b", { { "gainMod", true }, { "fadeTime", 50 } }) });
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    gm.prepare (spec);

    auto* layer = gm.getLayer (0);
    std::array<float, 64> gains {};

    // The voice's ramp stands at 0.5 from a sound of the first token ...
    gm.setGroupVolume (0, 1, 0.5f);
    gains.fill (1.0f);
    // The last argument marks a voice's first block. It puts this layer's ramp straight on its
    // target, so sample 0 is already 0.5 and there is no fade in.
    ASSERT_TRUE (layer->applyGain ({}, 0, gains.data(), 0, 64, 1, true));
    EXPECT_EQ (gains[0], 0.5f);

    // ... and a sound without a token of its own (none, or one beyond the tokens) gets none.
    for (const std::uint64_t bitmask : { (std::uint64_t) 0, (std::uint64_t) 3 })
    {
        gains.fill (1.0f);
        EXPECT_FALSE (layer->applyGain ({}, 0, gains.data(), 0, 64, bitmask, false)) << "value " << bitmask;
        EXPECT_EQ (gains[63], 1.0f);
    }

    gm.setGroupVolume (0, 1, 1.0f);
    gains.fill (1.0f);
    // This first-block call only moves the ramp to 1, so that the next call finds it at rest on
    // unity.
    layer->applyGain ({}, 0, gains.data(), 0, 64, 1, true);
    gains.fill (1.0f);
    EXPECT_FALSE (layer->applyGain ({}, 0, gains.data(), 0, 64, 1, false));    // unity at rest writes nothing

    gm.setGroupVolume (0, 1, 0.5f);
    EXPECT_EQ (gm.getGroupVolume (0, 1), 0.5f);
    // A value beyond the tokens reads as 0, not as unity.
    EXPECT_EQ (gm.getGroupVolume (0, 3), 0.0f);

    gains.fill (1.0f);
    // Without the first-block flag the ramp goes on from the 1.0 of the calls above towards 0.5
    // and gets there within these 64 samples.
    ASSERT_TRUE (layer->applyGain ({}, 0, gains.data(), 0, 64, 1, false));
    EXPECT_LT (gains[1], 1.0f);
    EXPECT_GT (gains[1], gains[10]);                    // a ramp, not a jump
    EXPECT_NEAR (gains[63], 0.5f, 1.0e-4f);
}

TEST_F (ComplexGroupManagerGainLayers, ChokeMatricesGiveEachTokenItsGroup)
{
    // Each character stands for one token, so the spaces are optional, and X becomes 255.
    EXPECT_EQ (ComplexGroupManager::ChokeLayer::parseMatrix ("0 0 1 X"), (juce::Array<std::uint8_t> { 0, 0, 1, 255 }));
    EXPECT_EQ (ComplexGroupManager::ChokeLayer::parseMatrix ("00X1"), (juce::Array<std::uint8_t> { 0, 0, 255, 1 }));

    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("Choke", "a,b", { { "ignorable", true }, { "fadeTime", 1 } }) });
    auto* choke = dynamic_cast<ComplexGroupManager::ChokeLayer*> (gm.getLayer (0));
    // The fade time is scaled before it is limited: 1 taken as it stands would already lie inside
    // the range of 0.005 to 2.0. The small property ends at the lower limit and 10000 at the upper
    // one.
    EXPECT_DOUBLE_EQ (choke->fadeTime.load(), 0.005);

    gm.getLayerData().getChild (0).setProperty ("fadeTime", 10000, nullptr);
    EXPECT_DOUBLE_EQ (choke->fadeTime.load(), 2.0);
}

TEST_F (ComplexGroupManagerGainLayers, FadeTimesThatAreNotNumbersBecomeTheShortestFade)
{
    // Every ordered comparison with a NaN is false, so a plain minimum and maximum can let it
    // through, and turning it into an integer step count is undefined. The shortest fade depends
    // on the layer: 0.005 for the choke layer, 0 for the two that ramp gains, whose ramps then
    // have 0 steps.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("Choke", "a,b", { { "fadeTime", nan } }),
                                             makeLayer ("XFade", "c,d", { { "fadeTime", nan } }),
                                             makeLayer ("Custom", "e,f", { { "fadeTime", nan }, { "gainMod", true } }) });

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    gm.prepare (spec);

    EXPECT_DOUBLE_EQ (dynamic_cast<ComplexGroupManager::ChokeLayer*> (gm.getLayer (0))->fadeTime.load(), 0.005);

    auto* xfade = dynamic_cast<ComplexGroupManager::XFadeLayer*> (gm.getLayer (1));
    EXPECT_EQ (xfade->fadeTime.load(), 0.0f);
    EXPECT_EQ (xfade->ramps[0].steps.load(), 0);

    auto* custom = dynamic_cast<ComplexGroupManager::CustomLayer*> (gm.getLayer (2));
    EXPECT_EQ (custom->fadeTime, 0.0);
    EXPECT_EQ (custom->ramps[0].steps.load(), 0);
}

TEST_F (ComplexGroupManagerGainLayers, AnEventDataCrossfadeReadsTheValueStoredForTheVoicesEvent)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("XFade", "a,b", { { "sourceType", "Event Data" }, { "slotIndex", 3 }, { "fadeTime", 0 } }) });
    auto* layer = gm.getLayer (0);

    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    e.setEventId (5);
    std::array<float, 8> gains {};

    gains.fill (1.0f);
    EXPECT_FALSE (layer->applyGain (e, 0, gains.data(), 0, 8, 2, true));    // nothing stored: unity

    // Stored under event id 5 and slot 3, the same pair the layer looks up for e. Value 2 gets x
    // itself as its gain, so 0.25 comes out unchanged; the last sample is checked because a ramp
    // may still be moving in the earlier ones.
    mc.getEventDataStore().setValue (5, 3, 0.25);
    gains.fill (1.0f);
    ASSERT_TRUE (layer->applyGain (e, 0, gains.data(), 0, 8, 2, true));
    EXPECT_FLOAT_EQ (gains[7], 0.25f);

    gains.fill (1.0f);
    // The stored 0.25 belongs to id 5 alone, so the default event finds nothing and the buffer is
    // left as it is.
    EXPECT_FALSE (layer->applyGain ({}, 0, gains.data(), 0, 8, 2, true));   // an event without id
}

} // namespace
} // namespace orvo
