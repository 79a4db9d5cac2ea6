// Feeds arbitrary bytes, read as layout JSON with the guarded reader, to the panels that show a
// module's data, each connected to a module of an instrument: without a module these panels
// have no content and read none of their own settings. Each panel is restored, stored again,
// laid out and painted, since stored settings such as a gain range or margin act when drawn.
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/effects/AnalyserEffect.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"
#include "fuzz/FuzzController.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
    using namespace orvo;

    /** An instrument with one module of each kind the display panels show. */
    class PanelModulesController  : public fuzzing::FuzzController
    {
    public:
        PanelModulesController()
        {
            auto* chain = getMainSynthChain();

            auto* eq = new CurveEq (this, "EQ");
            chain->getEffectChain()->getHandler()->add (eq, nullptr);
            eq->addFilterBand (1000.0, 2.0);
            eq->addFilterBand (5000.0, 0.5);

            Processor* effects[] = { eq, new PolyFilterEffect (this, "Filter", 8), new AnalyserEffect (this, "Analyser") };
            Processor* synths[] = { new SineSynth (this, "Sine", 4), new WavetableSynth (this, "Wavetable", 4) };

            for (auto* p : effects)
            {
                if (p != eq)
                    chain->getEffectChain()->getHandler()->add (p, nullptr);

                modules.set (p->getId(), p);
            }

            for (auto* p : synths)
            {
                chain->getHandler()->add (p, nullptr);
                modules.set (p->getId(), p);
            }

            auto* sine = dynamic_cast<ModulatorSynth*> (synths[0]);
            Processor* envelopes[] = { new AhdsrEnvelope (this, "Env", 4, Modulation::GainMode),
                                       new FlexAhdsrEnvelope (this, "Flex", 4, Modulation::GainMode) };

            for (auto* p : envelopes)
            {
                sine->getGainChain()->getHandler()->add (p, nullptr);
                modules.set (p->getId(), p);
            }
        }

        Processor* getModule (const juce::String& id) const    { return modules[id]; }

    private:
        juce::HashMap<juce::String, Processor*> modules;
    };

    /** Each display panel type with the module it is connected to before every input. */
    struct Session
    {
        Session()
        {
            const std::pair<const char*, const char*> connections[] = {
                { "FilterDisplay", "EQ" }, { "FilterDisplay", "Filter" }, { "DraggableFilterPanel", "EQ" },
                { "AudioAnalyser", "Analyser" }, { "Waveform", "Sine" }, { "WavetableWaterfall", "Wavetable" },
                { "AHDSRGraph", "Env" }, { "FlexAHDSRGraph", "Flex" },
            };

            for (const auto& [type, module] : connections)
            {
                auto panel = tile.getPanelTypeRegistry().createFromId (type, &tile);

                if (panel == nullptr)
                    continue;

                panel->asComponent()->setSize (160, 90);
                panels.push_back ({ std::move (panel), module });
            }
        }

        PanelModulesController controller;
        FloatingTile tile { &controller, nullptr };
        std::vector<std::pair<std::unique_ptr<FloatingTileContent>, juce::String>> panels;
    };
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (R"({"ProcessorId": "EQ", "GainRange": 60, "ShowLines": true, "PathMargin": 5, "PathType": "FillMinimal"})"),
        FuzzCorpus::fromText (R"({"GainRange": 1e308, "AllowDynamicSpectrumAnalyser": "x", "PathType": 4, "UseUndoManager": true})"),
        FuzzCorpus::fromText (R"({"Index": 2, "GainRange": -60, "PathMargin": null, "ShowLines": [1]})"),
        FuzzCorpus::fromText (R"({"ProcessorId": "Wavetable", "Index": 99, "ColourData": {"bgColour": "0xff102030"}})"),
        FuzzCorpus::fromText (R"({"ProcessorId": "Wavetable", "NumDisplayTables": 1e9, "DownsamplingFactor": 0, "Displacement": [1e308, "x"],
            "AlphaData": {"SmoothRange": [1, 1], "NumHighlights": -3, "NeighbourGlow": 1, "HighlightColour": "0xffff0000"}})"),
        FuzzCorpus::fromText (R"({"ProcessorId": "Analyser", "Index": -7, "FollowWorkspace": true})"),
        FuzzCorpus::fromText (R"({"ProcessorId": "Flex", "UseOneDimensionDrag": "x", "CurvePointTolerance": 1e308})"),
        FuzzCorpus::fromText (R"({"Index": 5, "CurvePointTolerance": -20, "UseOneDimensionDrag": [true]})"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Session session;

    // Layout JSON from projects and presets is read with the guarded reader.
    const auto object = orvo::JsonReader::parse (orvo::JsonReader::textFromBytes (data, size));

    for (auto& [panel, module] : session.panels)
    {
        auto* connection = dynamic_cast<orvo::PanelWithProcessorConnection*> (panel.get());

        if (connection == nullptr)
            continue;

        connection->setContentWithUndo (session.controller.getModule (module), 0);
        panel->restoreFromObject (object);
        juce::ignoreUnused (panel->storeToObject());

        auto* c = panel->asComponent();
        c->resized();
        juce::Image image (juce::Image::ARGB, 160, 90, true);
        juce::Graphics g (image);
        c->paintEntireComponent (g, true);
    }

    // Each connection is an undoable step: the history would only grow from input to input.
    if (auto* um = session.controller.getControlUndoManager())
        um->clearUndoHistory();

    return 0;
}
