#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "scripting/objects/ScriptComplexDataReferenceBase.h"
#include "tests/scripting/objects/DataObjectFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace
{

using testing::DataObjectInstrument;

constexpr int numScriptRounds = 150;

} // namespace

// The script thread edits slider packs, tables and the audio range through the data objects
// and their handles while the audio thread plays modules that read them: an LFO stepping
// through its slider pack and a loop player reading its audio. The LFO plays its steps, not its
// table: table lookups are read without the data lock by design (a block may mix old and new
// values), so the table edits here meet only the table's own writers.
TEST (ScriptDataObjectsConcurrency, ScriptEditsMeetTheModulesThatReadTheDataWhilePlaying)
{
    DataObjectInstrument t;
    t.loadRamp (44100, 44100.0);

    const auto r = t.compile (R"(
        const var lfo = Synth.addModulator (1, "LFO", "Lfo");
        const var tp = Synth.getTableProcessor ("Lfo");
        const var pack = Synth.getSliderPackProcessor ("Lfo").getSliderPack (0);
        const var asp = Synth.getAudioSampleProcessor ("Looper");
        const var file = asp.getAudioFile (0);
        lfo.setAttribute (2, 7);
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // The MIDI callbacks would run this engine on the audio thread too: only the data is shared.
    t.script->setBypassed (true, dispatch::DispatchType::send);

    auto* lfo = dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (t.instrument.getMainSynthChain(), "Lfo"));
    ASSERT_NE (lfo, nullptr);

    SliderPackData source;
    source.setNumSliders (8);

    for (int i = 0; i < 8; ++i)
        source.setValue (i, (float) i / 8.0f, juce::dontSendNotification);

    const auto packText = source.toBase64String();

    SampleLookupTable shape;
    shape.addTablePoint (0.3f, 0.9f);
    const auto tableText = shape.exportData();

    std::atomic<bool> scriptDone { false };
    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> outputFinite { true };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, DataObjectInstrument::blockSize);
        int i = 0;

        while (! scriptDone.load() || i < 64)
        {
            juce::MidiBuffer midi;

            if (i % 16 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (i / 16) % 12, 0.9f), 0);
            else if (i % 16 == 12)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (i / 16) % 12), 0);

            t.instrument.processBlock (buffer, midi);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int s = 0; s < buffer.getNumSamples(); ++s)
                    if (! std::isfinite (buffer.getSample (c, s)))
                        outputFinite = false;

            ++i;
            numBlocks = i;
        }
    });

    for (int i = 0; i < numScriptRounds; ++i)
    {
        const auto n = juce::String (i);
        t.eval ("tp.addTablePoint (0, 0." + juce::String (1 + i % 9) + ", 0.5)");
        t.eval ("tp.setTablePoint (0, 1, 0.5, 0." + juce::String (i % 10) + ", 0.3)");
        t.eval ("pack.fromBase64 ('" + packText + "')");
        t.eval ("pack.getDataAsBuffer()");
        t.eval ("asp.setSampleRange (" + juce::String ((i * 97) % 20000) + ", 44100)");
        t.eval ("file.getContent()");
        t.eval (i % 2 == 0 ? juce::String ("tp.reset (0)") : "tp.restoreFromBase64 (0, '" + tableText + "')");
    }

    scriptDone = true;
    audio.join();

    EXPECT_GE (numBlocks.load(), 64);
    EXPECT_TRUE (outputFinite.load());

    // The last edits hold: the odd last round restored the shape, the pack has the text's values.
    EXPECT_EQ (lfo->getTable (0)->exportData(), tableText);
    EXPECT_EQ (lfo->getSliderPack (0)->getNumSliders(), 8);
    EXPECT_FLOAT_EQ (lfo->getSliderPack (0)->getValue (4), 0.5f);
    EXPECT_EQ (t.looper->getBuffer().getCurrentRange().getEnd(), 44100);
}

// The note callbacks keep reading the data objects of an effect and a modulator while the
// modules are removed: the message thread deletes them, with their data, without the audio
// lock, so the objects must stop reaching the data once the module is on its way out.
TEST (ScriptDataObjectsConcurrency, DataObjectsUsedInNoteCallbacksSurviveTheRemovalOfTheirModule)
{
    DataObjectInstrument t;

    const auto r = t.compile (R"(
        const var lfo = Synth.addModulator (1, "LFO", "Lfo");
        const var an = Synth.addEffect ("Analyser", "An", -1);
        const var table = Synth.getTableProcessor ("Lfo").getTable (0);
        const var pack = Synth.getSliderPackProcessor ("Lfo").getSliderPack (0);
        const var dbs = Synth.getDisplayBufferSource ("An");
        const var display = dbs.getDisplayBuffer (0);
        reg sum = 0;

        function onNoteOn()
        {
            sum = (sum + pack.getNumSliders() + table.getCurrentlyDisplayedIndex()
                       + display.getReadBuffer().length + (dbs.getDisplayBuffer (0) == undefined ? 0 : 1)) % 1000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto objectOf = [&t] (const char* name)
    {
        return DataObjectInstrument::as<ScriptingObjects::ScriptComplexDataReferenceBase> (t.eval (name));
    };

    ASSERT_NE (objectOf ("pack")->getDataObject(), nullptr);
    ASSERT_NE (objectOf ("display")->getDataObject(), nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, DataObjectInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            t.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 20; }, 10000));

    EXPECT_TRUE ((bool) t.eval ("Synth.removeEffect (an)"));
    EXPECT_TRUE ((bool) t.eval ("Synth.removeModulator (lfo)"));

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return objectOf ("pack")->getDataObject() == nullptr
                                                            && objectOf ("table")->getDataObject() == nullptr
                                                            && objectOf ("display")->getDataObject() == nullptr; }, 10000));

    const auto before = blocksRendered.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 20; }, 10000));

    stop.store (true);
    audio.join();

    EXPECT_EQ (t.script->firstError, "");
    EXPECT_EQ (t.eval ("pack.getNumSliders()"), juce::var (0));
    EXPECT_TRUE ((bool) t.eval ("dbs.getDisplayBuffer (0) == undefined"));
}

// A module's data object is replaced while scripts still refer to it: the message thread links
// the LFO's slider pack to a fresh pack again and again, and the replaced one goes once the
// link is made. The note callbacks keep reading the object they took in an earlier block.
TEST (ScriptDataObjectsConcurrency, DataObjectsUsedInNoteCallbacksSurviveTheReplacementOfTheirData)
{
    using DataType = kurn::ExternalData::DataType;
    DataObjectInstrument t;

    const auto r = t.compile (R"(
        const var lfo = Synth.addModulator (1, "LFO", "Lfo");
        const var sp = Synth.getSliderPackProcessor ("Lfo");
        reg kept = sp.getSliderPack (0);
        reg sum = 0;

        function onNoteOn()
        {
            sum = (sum + kept.getNumSliders() + kept.getCurrentlyDisplayedIndex()) % 1000;
            kept = sp.getSliderPack (0);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* lfo = dynamic_cast<ProcessorWithExternalData*> (findProcessorWithId (t.instrument.getMainSynthChain(), "Lfo"));
    ASSERT_NE (lfo, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, DataObjectInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            t.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 20; }, 10000));

    for (int round = 0; round < numScriptRounds; ++round)
    {
        // A fresh pack in the script processor's slot, which the LFO then shares: the one the
        // LFO had before is deleted with the link.
        t.script->replaceDataObject (DataType::SliderPack, 0, nullptr);
        auto* fresh = dynamic_cast<SliderPackData*> (t.script->getComplexDataObject (DataType::SliderPack, 0));
        ASSERT_NE (fresh, nullptr);
        fresh->setNumSliders (1 + round % 32);
        lfo->linkTo (DataType::SliderPack, *t.script, 0, 0);
        t.script->replaceDataObject (DataType::SliderPack, 0, nullptr);

        const auto before = blocksRendered.load();
        testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before; }, 10000);
    }

    stop.store (true);
    audio.join();

    EXPECT_EQ (t.script->firstError, "");
    EXPECT_EQ (t.eval ("kept.getNumSliders()"), juce::var (lfo->getSliderPack (0)->getNumSliders()));
}

// The script processor's own slots grow while note callbacks read an object in them: new
// slots are asked for on the message thread, and the list they go into moves as it grows.
TEST (ScriptDataObjectsConcurrency, OwnSlotsGrowWhileNoteCallbacksReadTheirObjects)
{
    using DataType = kurn::ExternalData::DataType;
    DataObjectInstrument t;

    const auto r = t.compile (R"(
        const var own = Engine.createAndRegisterSliderPackData (0);
        const var ownTable = Engine.createAndRegisterTableData (0);
        reg sum = 0;

        function onNoteOn()
        {
            sum = (sum + own.getNumSliders() + ownTable.getCurrentlyDisplayedIndex()) % 1000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, DataObjectInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            t.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > 20; }, 10000));

    for (int i = 1; i < ProcessorWithDynamicExternalData::maxNumRestoredDataObjects; i += 7)
    {
        ASSERT_NE (t.script->getComplexDataObject (DataType::SliderPack, i), nullptr);
        ASSERT_NE (t.script->getComplexDataObject (DataType::Table, i), nullptr);

        if (i % 64 == 1)
        {
            const auto before = blocksRendered.load();
            testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before; }, 10000);
        }
    }

    stop.store (true);
    audio.join();

    EXPECT_EQ (t.script->firstError, "");
    EXPECT_EQ (t.eval ("own.getNumSliders()"), juce::var (t.script->getSliderPack (0)->getNumSliders()));
}

// The audio thread writes an analyser's display while its note callbacks copy and take the
// display's read buffer; the message thread fills that read buffer and resizes the display.
TEST (ScriptDataObjectsConcurrency, NoteCallbacksReadTheDisplayWhileTheInterfaceFillsAndResizesIt)
{
    DataObjectInstrument t;

    const auto r = t.compile (R"(
        const var an = Synth.addEffect ("Analyser", "An", -1);
        const var display = Synth.getDisplayBufferSource ("An").getDisplayBuffer (0);
        const var one = Buffer.create (1024);
        const var both = [one, Buffer.create (1024)];
        reg sum = 0;

        function onNoteOn()
        {
            display.copyReadBuffer (one);
            display.copyReadBuffer (both);
            sum = (sum + display.getReadBuffer().length) % 1000;
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* analyser = dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (t.instrument.getMainSynthChain(), "An"));
    ASSERT_NE (analyser, nullptr);
    auto* ring = analyser->getDisplayBuffer (0);
    ASSERT_NE (ring, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, DataObjectInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i % 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 100 + i % 64);
            t.instrument.processBlock (buffer, midi);
            blocksRendered.fetch_add (1);
        }
    });

    const int sizes[][2] = { { 1, 1024 }, { 2, 1024 }, { 1, 2048 }, { 2, 4096 } };

    for (int round = 0; round < 40; ++round)
    {
        const auto before = blocksRendered.load();
        ring->setRingBufferSize (sizes[round % 4][0], sizes[round % 4][1]);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocksRendered.load() > before + 2; }, 10000));
    }

    stop.store (true);
    audio.join();

    EXPECT_EQ (t.script->firstError, "");
}

} // namespace orvo
