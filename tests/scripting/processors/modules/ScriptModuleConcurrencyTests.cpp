#include "scripting/processors/modules/JavascriptEnvelopeModulator.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "scripting/processors/modules/JavascriptPolyphonicEffect.h"
#include "scripting/processors/modules/JavascriptSynthesiser.h"
#include "scripting/processors/modules/JavascriptTimeVariantModulator.h"
#include "scripting/processors/modules/JavascriptVoiceStartModulator.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "lattix/core/DspNetwork.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/core/support/GainNodes.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

#include <array>
#include <atomic>
#include <functional>
#include <thread>

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

/** Makes the call on another thread, the audio thread, while this one holds the write side
    of the module's connection lock, as a script's edit of its networks does, and clears the
    networks in that edit once the call has returned: the call must have kept away from the
    network, which is gone when the edit ends.

    The two threads tell each other only through relaxed atomics, so nothing orders a read
    of the network by the call before the clear that frees it: ThreadSanitizer reports any
    such read as a data race, whatever the timing.
*/
void callWhileAnotherThreadClearsTheNetworks (lattix::NetworkHolder& holder, const std::function<void()>& audioCall)
{
    std::atomic<bool> called { false };
    SpinReadWriteLock::ScopedWriteLock edit (holder.getConnectionLock());

    std::thread audio ([&]
    {
        audioCall();
        called.store (true, std::memory_order_relaxed);
    });

    while (! called.load (std::memory_order_relaxed))
        std::this_thread::yield();

    holder.clearAllNetworks();
    audio.join();

    EXPECT_EQ (holder.getActiveNetwork(), nullptr);
}

/** Makes the call on this thread, as the audio thread, while another thread holds the write
    side of the module's connection lock, as a script's edit of its networks does.
*/
void callDuringAnotherThreadsEdit (lattix::NetworkHolder& holder, const std::function<void()>& audioCall)
{
    std::atomic<bool> editing { false }, done { false };

    std::thread editor ([&]
    {
        SpinReadWriteLock::ScopedWriteLock edit (holder.getConnectionLock());
        editing = true;

        while (! done.load())
            std::this_thread::yield();
    });

    while (! editing.load())
        std::this_thread::yield();

    audioCall();

    done = true;
    editor.join();
}

/** A controller event, which the networks take with or without voices. */
OrvoEvent controllerEvent()
{
    return OrvoEvent (juce::MidiMessage::controllerEvent (1, 1, 64));
}
}

/** The script modules' callbacks run on the audio thread while the script thread compiles
    them again: the compile must see the audio suspended, and the audio must only ever run a
    whole old or a whole new script.
*/
TEST (ScriptModuleConcurrency, RecompilingWhileTheAudioRunsKeepsEveryBlockOnAWholeScript)
{
    ScriptModuleInstrument instrument;

    auto* fx = instrument.add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    auto* lfo = instrument.add<JavascriptTimeVariantModulator> (Place::gainChain, "ScriptTimeVariantModulator", "Lfo");
    auto* start = instrument.add<JavascriptVoiceStartModulator> (Place::gainChain, "ScriptVoiceStartModulator", "Start");
    ASSERT_TRUE (fx != nullptr && lfo != nullptr && start != nullptr);

    auto writeScripts = [&] (int generation)
    {
        const auto g = juce::String (generation);
        ScriptModuleInstrument::setCallback (*fx, 0, "reg gain = 0.5; reg generation = " + g + ";");
        ScriptModuleInstrument::setCallback (*fx, JavascriptMasterEffect::prepareToPlayCallback, "gain = 0.5;");
        ScriptModuleInstrument::setCallback (*fx, JavascriptMasterEffect::processBlockCallback, "for (c in channels) c *= gain;");
        ScriptModuleInstrument::setCallback (*lfo, 0, "reg level = 0.8; reg generation = " + g + ";");
        ScriptModuleInstrument::setCallback (*lfo, JavascriptTimeVariantModulator::processBlockCallback, "buffer << level;");
        ScriptModuleInstrument::setCallback (*lfo, JavascriptTimeVariantModulator::onNoteOn, "level = 0.8;");
        ScriptModuleInstrument::setCallback (*start, 0, "reg generation = " + g + ";");
        ScriptModuleInstrument::setCallback (*start, JavascriptVoiceStartModulator::onVoiceStart, "return 0.9;");
    };

    writeScripts (0);

    for (auto* jp : { static_cast<JavascriptProcessor*> (fx), static_cast<JavascriptProcessor*> (lfo), static_cast<JavascriptProcessor*> (start) })
        ASSERT_TRUE (ScriptModuleInstrument::compile (*jp).wasOk());

    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptModuleInstrument::sampleRate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> anyNotFinite { false };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;

            if (i % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (i / 40) % 24, 1.0f), 3);

            if (i % 40 == 25)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i / 40) % 24), 7);

            buffer.clear();
            instrument.instrument.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockSize; ++s)
                    if (! std::isfinite (buffer.getSample (c, s)))
                        anyNotFinite = true;

            ++numBlocks;
        }
    });

    constexpr int numCompiles = 8;

    for (int generation = 1; generation <= numCompiles; ++generation)
    {
        writeScripts (generation);

        for (auto* jp : { static_cast<JavascriptProcessor*> (fx), static_cast<JavascriptProcessor*> (lfo), static_cast<JavascriptProcessor*> (start) })
            EXPECT_TRUE (ScriptModuleInstrument::compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();
    }

    const auto blocksBefore = numBlocks.load();
    juce::Thread::sleep (50);
    stop = true;
    audio.join();

    EXPECT_GT (numBlocks.load(), blocksBefore) << "the audio stopped running after the compiles";
    EXPECT_FALSE (anyNotFinite.load());

    for (auto* jp : { static_cast<JavascriptProcessor*> (fx), static_cast<JavascriptProcessor*> (lfo), static_cast<JavascriptProcessor*> (start) })
        EXPECT_EQ ((int) jp->getScriptEngine()->evaluate ("generation"), numCompiles);
}

/** A script may clear the networks of a script effect (its slot's "clear" or "setEffect")
    while the audio plays: a network the effect was processing must outlive that block, and the
    audio must never reach one that is gone.
*/
TEST (ScriptModuleConcurrency, NetworksClearedWhileTheAudioRunsAreNeverProcessedOnceGone)
{
    ScriptModuleInstrument instrument;

    auto* fx = instrument.add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (ScriptModuleInstrument::compile (*fx).wasOk());

    constexpr int blockSize = 64;
    fx->prepareToPlay (ScriptModuleInstrument::sampleRate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        while (! stop.load())
        {
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, blockSize);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, blockSize);
            fx->applyEffect (buffer, 0, blockSize);
            ++numBlocks;
        }
    });

    for (int i = 0; i < 100; ++i)
    {
        // what the slot's setEffect does on the script thread: the old networks go
        fx->clearAllNetworks();
        auto* n = fx->getOrCreate ("dsp" + juce::String (i % 2));

        for (int k = 0; k < 4; ++k)
            n->createAndAdd ("core.gain", "g" + juce::String (k), juce::var (n));

        fx->prepareToPlay (ScriptModuleInstrument::sampleRate, blockSize);

        // a few blocks on the new network before it goes as well
        for (const auto before = numBlocks.load(); numBlocks.load() < before + 3;)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_GT (numBlocks.load(), 100);
}

/** The effect chains ask a script effect on the audio thread whether its network has a tail
    and may be suspended on silence, and the end of a bypass fade resets its network there. A
    script edits or clears the networks holding the connection lock's write side, and a
    cleared network is gone once the edit ends: while another thread holds it the questions
    must not reach the network, and the effect goes on running: a tail, no suspension of the
    master effect, and the voices' last silence answer (their records must not change course).
*/
TEST (ScriptModuleConcurrency, TailAndSilenceQueriesStayAwayFromANetworkAnotherThreadEdits)
{
    ScriptModuleInstrument instrument;

    auto* fx = instrument.add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    auto* poly = instrument.add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX", "Poly");
    ASSERT_TRUE (fx != nullptr && poly != nullptr);
    ASSERT_TRUE (ScriptModuleInstrument::compile (*fx).wasOk());
    ASSERT_TRUE (ScriptModuleInstrument::compile (*poly).wasOk());

    lattix::NetworkHolder* holders[] = { fx, poly };

    for (auto* h : holders)
    {
        auto tree = h->getOrCreate ("dsp")->getValueTree();
        tree.setProperty ("HasTail", false, nullptr);
        tree.setProperty ("SuspendOnSilence", true, nullptr);
    }

    auto answers = [&]
    {
        juce::String s;
        s << (int) fx->hasTail() << (int) fx->canSuspendOnSilence() << (int) poly->hasTail() << (int) poly->canSuspendOnSilence();
        return s;
    };

    ASSERT_EQ (answers(), "0101") << "the networks answer while nobody edits them";

    std::atomic<bool> editing { false }, done { false };

    std::thread editor ([&]
    {
        orvo::SpinReadWriteLock::ScopedWriteLock fxEdit (fx->getConnectionLock());
        orvo::SpinReadWriteLock::ScopedWriteLock polyEdit (poly->getConnectionLock());
        editing = true;

        while (! done.load())
            std::this_thread::yield();
    });

    while (! editing.load())
        std::this_thread::yield();

    const auto duringEdit = answers();
    fx->clearEffectState();

    done = true;
    editor.join();

    EXPECT_EQ (duringEdit, "1011");
    EXPECT_EQ (answers(), "0101");
}

/** The synthesiser hands every event but note-ons to its network before its voices render;
    during another thread's edit it must leave the network alone.
*/
TEST (ScriptModuleConcurrency, TheSynthesisersEventsKeepAwayFromANetworkAnotherThreadClears)
{
    ScriptModuleInstrument instrument;
    auto* synth = instrument.add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (synth->getOrCreate ("dsp"), nullptr);

    callWhileAnotherThreadClearsTheNetworks (*synth, [synth] { synth->handleEventBeforeVoices (controllerEvent()); });
}

/** The time-variant modulator hands every event to its network. */
TEST (ScriptModuleConcurrency, TheTimeVariantModulatorsEventsKeepAwayFromANetworkAnotherThreadClears)
{
    ScriptModuleInstrument instrument;
    auto* lfo = instrument.add<JavascriptTimeVariantModulator> (Place::gainChain, "ScriptTimeVariantModulator", "Lfo");
    ASSERT_NE (lfo, nullptr);
    ASSERT_NE (lfo->getOrCreate ("dsp"), nullptr);

    callWhileAnotherThreadClearsTheNetworks (*lfo, [lfo] { lfo->handleEvent (controllerEvent()); });
}

/** The envelope starts each voice in its network when the sound generator starts it. */
TEST (ScriptModuleConcurrency, TheEnvelopesVoiceStartKeepsAwayFromANetworkAnotherThreadClears)
{
    ScriptModuleInstrument instrument;
    auto* env = instrument.add<JavascriptEnvelopeModulator> (Place::gainChain, "ScriptEnvelopeModulator", "Env");
    ASSERT_NE (env, nullptr);
    ASSERT_NE (env->getOrCreate ("dsp"), nullptr);

    env->handleEvent (OrvoEvent (juce::MidiMessage::noteOn (1, 60, 1.0f)));
    callWhileAnotherThreadClearsTheNetworks (*env, [env] { env->startVoice (0); });
}

/** A voice that the sound generator starts while another thread edits the network is still
    recorded by the polyphonic modules (the network misses the start, as it misses any event
    then): once the edit is over, the voice's note-off finds it and reaches the network.
*/
TEST (ScriptModuleConcurrency, AVoiceStartedDuringAnotherThreadsEditStillGetsItsNoteOff)
{
    ScriptModuleInstrument instrument;
    auto* poly = instrument.add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX", "Poly");
    auto* env = instrument.add<JavascriptEnvelopeModulator> (Place::gainChain, "ScriptEnvelopeModulator", "Env");
    ASSERT_TRUE (poly != nullptr && env != nullptr);

    OrvoEvent noteOn (juce::MidiMessage::noteOn (1, 60, 1.0f));
    OrvoEvent noteOff (juce::MidiMessage::noteOff (1, 60));
    noteOn.setEventId (7);
    noteOff.setEventId (7);

    struct Case
    {
        const char* name;
        lattix::NetworkHolder* holder;
        std::function<void()> startVoice, stopVoice;
    };

    const Case cases[] = {
        { "poly effect", poly, [&] { poly->startVoiceInChains (0, noteOn); }, [&] { poly->handleEvent (noteOff); } },
        { "envelope",    env,  [&] { env->startVoice (0); },                  [&] { env->handleEvent (noteOff); } },
    };

    env->handleEvent (noteOn);

    for (const auto& c : cases)
    {
        auto* network = c.holder->getOrCreate ("dsp");
        auto* root = dynamic_cast<lattix::NodeContainer*> (network->getRootNode());
        ASSERT_NE (root, nullptr) << c.name;
        auto* recorder = nettest::addRecorder (*network, *root, "rec");

        callDuringAnotherThreadsEdit (*c.holder, c.startVoice);
        EXPECT_TRUE (recorder->eventPositions.empty()) << c.name << ": the network took the start during the edit";

        c.stopVoice();
        EXPECT_EQ (recorder->eventPositions.size(), (size_t) 1) << c.name << ": the note-off found no voice";
    }
}

/** A global cable drives a gain in the network of a polyphonic script effect that plays eight
    voices, while the audio renders: values a script's cable, OSC or a custom automation slot
    send from another thread reach the gain of every voice at the next block, each of them,
    and the sending thread writes none of the node's fields (which ThreadSanitizer would see
    beside the render).
*/
TEST (ScriptModuleConcurrency, CableValuesFromEverySenderReachEveryVoiceOfAPolyphonicEffect)
{
    using Manager = lattix::routing::GlobalRoutingManager;
    using AutomationSlot = MainController::UserPresetHandler::CustomAutomationData;

    struct Sender
    {
        const char* what;
        std::function<void (double)> send;
    };

    constexpr int numVoices = 8;
    ScriptModuleInstrument instrument (numVoices + 1);
    auto* fx = instrument.add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX", "Poly");
    ASSERT_NE (fx, nullptr);
    ScriptModuleInstrument::setCallback (*fx, JavascriptPolyphonicEffect::onInit, R"(
        const var cable = Engine.getGlobalRoutingManager().getCable("/c");
        const var n = Engine.createDspNetwork("dsp");
        const var rx = n.createAndAdd("routing.global_cable", "rx", n);
        const var g = n.createAndAdd("core.gain", "g", n);
        rx.set("Connection", "/c");
        rx.connectTo(g.getParameter("Gain"), 0);
    )");
    ASSERT_TRUE (ScriptModuleInstrument::compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    ASSERT_TRUE (network->isPolyphonic());
    auto* g = nettest::asGain (network->findNodeById ("g"));
    ASSERT_NE (g, nullptr);
    auto& voiceGains = nettest::gainObjectOf<256> (g).voices.getAll();
    const auto gainRange = g->getParameterFromName ("Gain")->getDynamicParameter()->getRange();

    auto manager = Manager::getOrCreate (&instrument.instrument);
    // no port opens: the test hands the messages in itself
    manager->connectToOSC (new lattix::OSCConnectionData (juce::JSON::parse (R"({"Domain": "/d", "SourcePort": -1})")));

    AutomationSlot::List slots;
    slots.add (new AutomationSlot (&instrument.instrument, 0, juce::JSON::parse (R"({"ID": "A", "min": 0, "max": 1, "connections": [{"cableId": "/c"}]})"), slots));
    ASSERT_TRUE (slots.getFirst()->getResult().wasOk()) << slots.getFirst()->getResult().getErrorMessage();

    const Sender senders[] = {
        { "a script's cable", [fx] (double v)
          {
              const juce::ScopedLock sl (fx->getMainController()->getLockForType (LockHelpers::ScriptLock));
              fx->getScriptEngine()->evaluate ("cable.setValue(" + juce::String (v) + ");");
          } },
        { "OSC", [manager] (double v) { manager->handleIncomingOSCMessage (juce::OSCMessage ("/d/c", (float) v)); } },
        { "a custom automation slot", [&slots] (double v) { slots.getFirst()->setValueAndNotify ((float) v, dispatch::DispatchType::sync); } },
    };

    constexpr int blockSize = 64;
    instrument.instrument.prepareToPlay (ScriptModuleInstrument::sampleRate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };
    std::array<std::atomic<float>, numVoices> heardGains;

    for (auto& h : heardGains)
        h = -1.0f;

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;

            if (i == 0)
                for (int v = 0; v < numVoices; ++v)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + v, 1.0f), v);

            buffer.clear();
            instrument.instrument.processBlock (buffer, midi);

            // read where the voices are rendered, between blocks
            for (int v = 0; v < numVoices; ++v)
                heardGains[(size_t) v] = voiceGains[(size_t) v].target;

            ++numBlocks;
        }
    });

    const auto waitForBlocks = [&] (int count)
    {
        const auto end = numBlocks.load() + count;

        for (int i = 0; i < 5000 && numBlocks.load() < end; ++i)
            juce::Thread::sleep (1);
    };

    waitForBlocks (4);
    ASSERT_EQ (fx->getNumActiveVoices(), numVoices);

    for (const auto& sender : senders)
    {
        SCOPED_TRACE (sender.what);
        constexpr int numValues = 16;
        int numMissed = 0;
        juce::String missed;

        // exact in single precision, as OSC carries them
        for (int k = 1; k <= numValues; ++k)
        {
            const auto value = (double) k / (double) numValues;
            const auto expected = juce::Decibels::decibelsToGain ((float) gainRange.convertFrom0to1 (value));

            std::thread senderThread ([&] { sender.send (value); });
            senderThread.join();
            waitForBlocks (3);

            for (int v = 0; v < numVoices; ++v)
            {
                if (std::abs (heardGains[(size_t) v].load() - expected) > 1.0e-5f)
                {
                    ++numMissed;
                    missed << "value " << k << " voice " << v << ": " << heardGains[(size_t) v].load() << " not " << expected << "; ";
                }
            }
        }

        EXPECT_EQ (numMissed, 0) << missed;

        // the next sender starts from another value
        std::thread reset ([&] { senders[0].send (0.0); });
        reset.join();
        waitForBlocks (3);
    }

    stop = true;
    audio.join();
}

} // namespace orvo
