#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "tests/scripting/objects/DataObjectFixture.h"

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

} // namespace orvo
