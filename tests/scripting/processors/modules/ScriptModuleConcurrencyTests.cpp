#include "scripting/processors/modules/JavascriptEnvelopeModulator.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "scripting/processors/modules/JavascriptPolyphonicEffect.h"
#include "scripting/processors/modules/JavascriptSynthesiser.h"
#include "scripting/processors/modules/JavascriptTimeVariantModulator.h"
#include "scripting/processors/modules/JavascriptVoiceStartModulator.h"
#include "scripting/processors/modules/LattixVoiceKiller.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "lattix/core/DspNetwork.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/core/support/GainNodes.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"
#include "tests/support/MessageLoop.h"

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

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

/** The time-variant modulator's network is monophonic: a note-off or an all-notes-off that
    meets another thread's edit must still reach it before its next block, or the network holds
    the note for good. Other events are let go.
*/
TEST (ScriptModuleConcurrency, AReleaseMeetingAnotherThreadsEditReachesTheTimeVariantModulatorsNetworkBeforeItsNextBlock)
{
    const OrvoEvent releases[] = { OrvoEvent (juce::MidiMessage::noteOff (1, 60)), OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1) };

    for (const auto& release : releases)
    {
        SCOPED_TRACE (release.isAllNotesOff() ? "all-notes-off" : "note-off");

        ScriptModuleInstrument instrument;
        auto* lfo = instrument.add<JavascriptTimeVariantModulator> (Place::gainChain, "ScriptTimeVariantModulator", "Lfo");
        ASSERT_NE (lfo, nullptr);
        auto* network = lfo->getOrCreate ("dsp");
        auto* root = dynamic_cast<lattix::NodeContainer*> (network->getRootNode());
        ASSERT_NE (root, nullptr);
        auto* recorder = nettest::addRecorder (*network, *root, "rec");
        lfo->prepareToPlay (ScriptModuleInstrument::sampleRate, ScriptModuleInstrument::blockSize);

        callDuringAnotherThreadsEdit (*lfo, [&]
        {
            lfo->handleEvent (controllerEvent());
            lfo->handleEvent (release);
        });

        EXPECT_TRUE (recorder->eventPositions.empty()) << "the network took an event during the edit";

        float values[64];
        lfo->setValueBufferToRefer (values, 64);
        lfo->calculateBlock (0, 64);

        EXPECT_EQ (recorder->eventPositions, std::vector<int> { 0 }) << "only the release, before the block";
    }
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
    recorded by the polyphonic modules (the network can't take the start then): once the edit
    is over, the network gets the owed start and then the voice's note-off.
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
        EXPECT_EQ (recorder->eventPositions.size(), (size_t) 2) << c.name << ": the start and the note-off";
    }
}

/** The polyphonic modules whose network ends the voices (an envelope's gate at the voice
    manager): a voice that the sound generator starts, or releases, while another thread edits
    the network must end after its release like any other. Only the network ends it in time:
    the script envelope replaces the generator's own, the polyphonic effect keeps its voice's
    tail until the network resets it, and the synthesiser's voices hold a ten-second release
    (the synthesiser's network gets a note's start at its first block, so only the release
    meets the edit there).
*/
TEST (ScriptModuleConcurrency, AVoiceStartedOrReleasedDuringAnotherThreadsEditEndsWithItsNetworksEnvelope)
{
    using Instrument = ScriptModuleInstrument;

    struct Case
    {
        const char* name;
        Place place;
        const char* type;
        int onInit;
        std::function<void (Instrument&, Processor&)> setUp;
        std::function<int (Instrument&, Processor&)> countVoices;
        std::vector<juce::String> edits;
    };

    // the script envelope stays the only one
    auto removeSinesEnvelope = [] (Instrument& i, Processor& scriptEnvelope)
    {
        auto* handler = i.sine->getGainChain()->getHandler();

        for (int k = handler->getNumProcessors(); --k >= 0;)
            if (handler->getProcessor (k) != &scriptEnvelope)
                handler->remove (handler->getProcessor (k));
    };

    auto countSineVoices = [] (Instrument& i, Processor&) { return i.sine->getNumActiveVoices(); };

    const Case cases[] = {
        { "envelope", Place::gainChain, "ScriptEnvelopeModulator", JavascriptEnvelopeModulator::onInit,
          removeSinesEnvelope, countSineVoices, { "", "note-on", "note-off" } },
        { "poly effect", Place::effectChain, "PolyScriptFX", JavascriptPolyphonicEffect::onInit,
          [] (Instrument&, Processor&) {}, countSineVoices, { "", "note-on", "note-off" } },
        { "synthesiser", Place::synthChain, "ScriptSynth", JavascriptSynthesiser::onInit,
          [] (Instrument& i, Processor& p)
          {
              i.sine->setBypassed (true, dispatch::DispatchType::ignore);
              auto* gainChain = dynamic_cast<ModulatorChain*> (p.getChildProcessor (ModulatorSynth::GainModulation));
              auto* ahdsr = gainChain->getFactoryType()->createFromType ("AHDSR", "Env").release();
              gainChain->getHandler()->add (ahdsr, nullptr);
              ahdsr->setAttribute (ahdsr->getParameterIndex ("Release"), 10000.0f, dispatch::DispatchType::ignore);
          },
          [] (Instrument&, Processor& p) { return dynamic_cast<ModulatorSynth&> (p).ModulatorSynth::getNumActiveVoices(); },
          { "", "note-off" } },
    };

    for (const auto& c : cases)
    {
        for (const auto& editAt : c.edits)
        {
            SCOPED_TRACE (juce::String (c.name) + (editAt.isEmpty() ? "" : ", edit at the " + editAt));

            ScriptModuleInstrument instrument;
            auto* module = instrument.add<JavascriptProcessor> (c.place, c.type, "Module");
            ASSERT_NE (module, nullptr);
            c.setUp (instrument, *dynamic_cast<Processor*> (module));

            ScriptModuleInstrument::setCallback (*module, c.onInit, R"(
                const var n = Engine.createDspNetwork("dsp");
                n.createAndAdd("envelope.ahdsr", "env", n);
                n.createAndAdd("envelope.voice_manager", "vm", n);
            )");
            ASSERT_TRUE (ScriptModuleInstrument::compile (*module).wasOk());

            auto* holder = dynamic_cast<lattix::NetworkHolder*> (module);
            auto* network = holder->getActiveNetwork();
            auto* env = network->findNodeById ("env");
            auto* vm = network->findNodeById ("vm");
            ASSERT_TRUE (env != nullptr && vm != nullptr);

            // the gate output ends the voice when the envelope has gone
            env->addModulationConnection (1, vm->getParameterFromName ("Kill Voice"));

            for (auto* id : { "Attack", "Hold", "Decay", "Release" })
                env->getParameterFromName (id)->setValueSync (1.0);

            instrument.instrument.prepareToPlay (ScriptModuleInstrument::sampleRate, ScriptModuleInstrument::blockSize);

            auto renderBlock = [&] (const juce::MidiBuffer& midi)
            {
                instrument.instrument.renderInBlocks (midi, ScriptModuleInstrument::blockSize, ScriptModuleInstrument::blockSize);
            };

            juce::MidiBuffer noteOn, noteOff, nothing;
            noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
            noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            auto renderBlockMaybeInEdit = [&] (const juce::MidiBuffer& midi, const char* what)
            {
                if (editAt == what)
                    callDuringAnotherThreadsEdit (*holder, [&] { renderBlock (midi); });
                else
                    renderBlock (midi);
            };

            renderBlockMaybeInEdit (noteOn, "note-on");

            for (int i = 0; i < 4; ++i)
                renderBlock (nothing);

            auto& processor = *dynamic_cast<Processor*> (module);
            EXPECT_EQ (c.countVoices (instrument, processor), 1) << "the held note plays";

            renderBlockMaybeInEdit (noteOff, "note-off");

            for (int i = 0; i < 20; ++i)
                renderBlock (nothing);

            EXPECT_EQ (c.countVoices (instrument, processor), 0) << "the released voice ended";
        }
    }
}

/** The polyphonic modules' voices, played at host blocks of 1, 13, 64 and 4096 samples while
    another thread keeps editing their networks (holding the connection lock's write side now
    and then, as connection edits and preparation do), all end once released: the envelope's
    voices and the effect's tails go with their network envelopes, nothing stays.
*/
TEST (ScriptModuleConcurrency, VoicesPlayedWhileAnotherThreadKeepsEditingTheNetworksAllEnd)
{
    ScriptModuleInstrument instrument;
    auto* gainChain = instrument.sine->getGainChain()->getHandler();

    while (gainChain->getNumProcessors() > 0)
        gainChain->remove (gainChain->getProcessor (0));

    auto* env = instrument.add<JavascriptEnvelopeModulator> (Place::gainChain, "ScriptEnvelopeModulator", "Env");
    auto* poly = instrument.add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX", "Poly");
    ASSERT_TRUE (env != nullptr && poly != nullptr);

    for (JavascriptProcessor* module : { (JavascriptProcessor*) env, (JavascriptProcessor*) poly })
    {
        ScriptModuleInstrument::setCallback (*module, 0, R"(
            const var n = Engine.createDspNetwork("dsp");
            n.createAndAdd("envelope.ahdsr", "env", n);
            n.createAndAdd("envelope.voice_manager", "vm", n);
        )");
        ASSERT_TRUE (ScriptModuleInstrument::compile (*module).wasOk());

        auto* network = dynamic_cast<lattix::NetworkHolder*> (module)->getActiveNetwork();
        auto* e = network->findNodeById ("env");
        e->addModulationConnection (1, network->findNodeById ("vm")->getParameterFromName ("Kill Voice"));

        for (auto* id : { "Attack", "Hold", "Decay", "Release" })
            e->getParameterFromName (id)->setValueSync (1.0);
    }

    constexpr int maxBlock = 4096;
    instrument.instrument.prepareToPlay (ScriptModuleInstrument::sampleRate, maxBlock);

    // overlapping notes, each 700 samples long, one every 1500 samples
    constexpr int numNotes = 40, noteSpacing = 1500, totalSamples = numNotes * noteSpacing + 44100;
    juce::MidiBuffer timeline;

    for (int k = 0; k < numNotes; ++k)
    {
        timeline.addEvent (juce::MidiMessage::noteOn (1, 60 + k % 8, 1.0f), k * noteSpacing);
        timeline.addEvent (juce::MidiMessage::noteOff (1, 60 + k % 8), k * noteSpacing + 700);
    }

    std::vector<int> blockSizes (200, 1);
    blockSizes.insert (blockSizes.end(), 30, 13);
    blockSizes.push_back (maxBlock);
    blockSizes.insert (blockSizes.end(), 10, 64);

    std::atomic<bool> done { false };
    std::atomic<int> numEdits { 0 };
    int maxVoicesRecorded = 0;

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, maxBlock);

        for (int start = 0, b = 0; start < totalSamples; ++b)
        {
            const auto length = juce::jmin (blockSizes[(size_t) b % blockSizes.size()], totalSamples - start);
            juce::MidiBuffer midi;

            for (const auto meta : timeline)
                if (meta.samplePosition >= start && meta.samplePosition < start + length)
                    midi.addEvent (meta.data, meta.numBytes, meta.samplePosition - start);

            juce::AudioSampleBuffer chunk (block.getArrayOfWritePointers(), 2, 0, length);
            chunk.clear();
            instrument.instrument.processBlock (chunk, midi);

            // A loaded machine may leave the editing thread unscheduled for the whole render:
            // every few blocks the render waits (at most a second) for one more edit.
            if (b % 16 == 0)
            {
                const auto seen = numEdits.load();

                for (const auto until = juce::Time::getMillisecondCounterHiRes() + 1000.0;
                     numEdits.load() == seen && juce::Time::getMillisecondCounterHiRes() < until;)
                    std::this_thread::yield();
            }

            maxVoicesRecorded = juce::jmax (maxVoicesRecorded, env->getNumActiveVoices(), poly->getNumActiveVoices());
            start += length;
        }

        done = true;
    });

    while (! done.load())
    {
        for (lattix::NetworkHolder* holder : { (lattix::NetworkHolder*) env, (lattix::NetworkHolder*) poly })
        {
            const SpinReadWriteLock::ScopedWriteLock edit (holder->getConnectionLock());
            ++numEdits;

            for (const auto until = juce::Time::getMillisecondCounterHiRes() + 0.05; juce::Time::getMillisecondCounterHiRes() < until;)
                std::this_thread::yield();
        }

        std::this_thread::sleep_for (std::chrono::microseconds (20));
    }

    audio.join();

    EXPECT_GT (numEdits.load(), 10) << "the edits overlapped the audio";
    EXPECT_LE (maxVoicesRecorded, 8) << "one entry per voice the sine plays";
    EXPECT_EQ (instrument.sine->getNumActiveVoices(), 0);
    EXPECT_EQ (env->getNumActiveVoices(), 0);
    EXPECT_EQ (poly->getNumActiveVoices(), 0);
}

/** A voice killer added to the gain chain of a playing script synthesiser registers itself
    with the synthesiser on the message thread a moment later, while the audio starts voices
    in the network and its voice nodes reach the registered resetter: the audio must never
    read the resetter while it is being replaced. ThreadSanitizer shows it when it does.
*/
TEST (ScriptModuleConcurrency, AVoiceKillerRegisteringWhileTheSynthesiserPlaysKeepsAwayFromItsVoiceStarts)
{
    ScriptModuleInstrument instrument;
    instrument.sine->setBypassed (true, dispatch::DispatchType::ignore);
    auto* synth = instrument.add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth", "Synth");
    ASSERT_NE (synth, nullptr);

    ScriptModuleInstrument::setCallback (*synth, JavascriptSynthesiser::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        n.createAndAdd("envelope.ahdsr", "env", n);
        n.createAndAdd("envelope.voice_manager", "vm", n);
    )");
    ASSERT_TRUE (ScriptModuleInstrument::compile (*synth).wasOk());

    auto* network = synth->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    network->findNodeById ("env")->addModulationConnection (1, network->findNodeById ("vm")->getParameterFromName ("Kill Voice"));
    instrument.instrument.prepareToPlay (ScriptModuleInstrument::sampleRate, 64);
    ASSERT_EQ (synth->getVoiceResetter(), synth);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 64);

        for (int b = 0; ! stop.load(); ++b)
        {
            // a new note every other block: each starts a voice in the network
            juce::MidiBuffer midi;
            midi.addEvent (b % 2 == 0 ? juce::MidiMessage::noteOn (1, 60 + b % 12, 1.0f)
                                      : juce::MidiMessage::noteOff (1, 60 + (b - 1) % 12), 0);
            block.clear();
            instrument.instrument.processBlock (block, midi);
            ++numBlocks;
        }
    });

    while (numBlocks.load() < 4)
        std::this_thread::yield();

    auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
    ASSERT_NE (gainChain, nullptr);
    auto* killer = gainChain->getFactoryType()->createFromType ("LattixVoiceKiller", "Killer").release();
    gainChain->getHandler()->add (killer, nullptr);

    testing::runMessageLoopUntil ([&] { return synth->getVoiceResetter() == dynamic_cast<kurn::Types::VoiceResetter*> (killer); },
                                  LattixVoiceKiller::registrationDelayMs + 2000);

    const auto blocksAtRegistration = numBlocks.load();

    while (numBlocks.load() < blocksAtRegistration + 8)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_EQ (synth->getVoiceResetter(), dynamic_cast<kurn::Types::VoiceResetter*> (killer));
}

/** The registered voice killer is removed from the gain chain of a playing script
    synthesiser while the audio thread, inside the network's processing, holds it as the
    resetter its voice nodes report to (as a voice manager does between finding the resetter
    and calling it): the removal must wait for that use, and the network must not reach the
    killer afterwards. ThreadSanitizer (or AddressSanitizer) shows a use of the freed killer.
*/
TEST (ScriptModuleConcurrency, ARegisteredVoiceKillerIsNotDeletedWhileTheAudioReportsToIt)
{
    ScriptModuleInstrument instrument;
    instrument.sine->setBypassed (true, dispatch::DispatchType::ignore);
    auto* synth = instrument.add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth", "Synth");
    ASSERT_NE (synth, nullptr);

    ScriptModuleInstrument::setCallback (*synth, JavascriptSynthesiser::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
    )");
    ASSERT_TRUE (ScriptModuleInstrument::compile (*synth).wasOk());
    instrument.instrument.prepareToPlay (ScriptModuleInstrument::sampleRate, 64);

    auto* gainChain = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (ModulatorSynth::GainModulation));
    ASSERT_NE (gainChain, nullptr);

    auto* killer = gainChain->getFactoryType()->createFromType ("LattixVoiceKiller", "Killer").release();
    gainChain->getHandler()->add (killer, nullptr);

    // what the killer's own registration does a moment after it joined the chain
    dynamic_cast<LattixVoiceKiller*> (killer)->tryToRegister();
    ASSERT_EQ (synth->getVoiceResetter(), dynamic_cast<kurn::Types::VoiceResetter*> (killer));

    std::atomic<bool> holding { false }, removed { false };
    int numActive = -1;

    std::thread audio ([&]
    {
        synth->withAudioNetwork ([&] (lattix::DspNetwork& n)
        {
            auto* resetter = n.getVoiceIndexHandler().getVoiceResetter();
            holding = true;

            // a removal that does not wait for the audio is over well within this
            for (const auto until = juce::Time::getMillisecondCounterHiRes() + 300.0;
                 ! removed.load() && juce::Time::getMillisecondCounterHiRes() < until;)
                std::this_thread::yield();

            if (resetter != nullptr)
                numActive = resetter->getNumActiveVoices();
        });
    });

    while (! holding.load())
        std::this_thread::yield();

    gainChain->getHandler()->remove (killer);
    removed = true;
    audio.join();

    EXPECT_EQ (numActive, 0) << "the killer was reached while alive";
    EXPECT_EQ (synth->getActiveNetwork()->getVoiceIndexHandler().getVoiceResetter(), nullptr);
}

/** A script module's attributes reach the network's root parameters (the network forwards
    the controls), and they are set and read on the audio thread too, by a learned controller
    or a note callback, while a script clears and rebuilds the networks: the audio thread must
    never reach the handler of a network that is going. ThreadSanitizer shows it when it does.
*/
TEST (ScriptModuleConcurrency, AttributesSetOnTheAudioThreadKeepAwayFromNetworksAnotherThreadClears)
{
    ScriptModuleInstrument instrument;
    auto* fx = instrument.add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (ScriptModuleInstrument::compile (*fx).wasOk());

    auto* first = fx->getOrCreate ("dsp");
    auto* description = new juce::DynamicObject();
    description->setProperty ("ID", "P");
    first->getRootNode()->getOrCreateParameter (juce::var (description));
    const auto stored = first->getValueTree().createCopy();

    std::atomic<bool> stop { false };
    std::atomic<int> numCalls { 0 };

    std::thread audio ([&]
    {
        while (! stop.load())
        {
            fx->setAttribute (0, 0.25f, dispatch::DispatchType::ignore);
            juce::ignoreUnused (fx->getAttribute (0));
            ++numCalls;
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        // a network made from a stored tree has its root parameter before it becomes active
        fx->clearAllNetworks();
        fx->getOrCreate (stored.createCopy());
    }

    stop = true;
    audio.join();
    EXPECT_GT (numCalls.load(), 0);

    fx->setAttribute (0, 0.75f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (fx->getAttribute (0), 0.75f);
    EXPECT_NEAR (fx->getActiveNetwork()->getRootNode()->getParameterFromIndex (0)->getValue(), 0.75, 1e-6);
}

/** A script adds root parameters to its network, which is active but not yet prepared (as
    in "onInit", before the compile prepares it), while the audio renders and a host sets and
    reads the module's attributes: the host's reads of the root parameter list must never meet
    an add. ThreadSanitizer shows it when they do.
*/
TEST (ScriptModuleConcurrency, RootParametersAddedWhileTheAudioRendersAndAHostSetsValuesAreNeverReadHalfAdded)
{
    ScriptModuleInstrument instrument;
    auto* fx = instrument.add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (ScriptModuleInstrument::compile (*fx).wasOk());
    instrument.instrument.prepareToPlay (ScriptModuleInstrument::sampleRate, ScriptModuleInstrument::blockSize);

    auto* network = fx->getOrCreate ("dsp");
    ASSERT_NE (network, nullptr);
    constexpr int numParameters = 48;

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 }, numHostCalls { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, ScriptModuleInstrument::blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            block.clear();
            instrument.instrument.processBlock (block, midi);
            ++numBlocks;
        }
    });

    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); i = (i + 1) % numParameters)
        {
            fx->setAttribute (i, 0.5f, dispatch::DispatchType::ignore);
            juce::ignoreUnused (fx->getAttribute (i));
            ++numHostCalls;
        }
    });

    while (numBlocks.load() == 0 || numHostCalls.load() == 0)
        std::this_thread::yield();

    for (int i = 0; i < numParameters; ++i)
    {
        auto* description = new juce::DynamicObject();
        description->setProperty ("ID", "P" + juce::String (i));
        network->getRootNode()->getOrCreateParameter (juce::var (description));
        std::this_thread::yield();
    }

    stop = true;
    audio.join();
    host.join();

    EXPECT_EQ (network->getRootNode()->getNumParameters(), numParameters);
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
