// Feeds arbitrary bytes, read as layout JSON with the guarded reader, to every panel type of the floating tiles: each
// registered panel is created on a tile without an engine, restored from the parsed object, laid
// out, painted and stored again (stored settings such as paddings and segment sizes act only when
// drawn). The activity LED decodes its shape from the base-64 path data in that JSON, so the seeds
// include a valid path and one that cannot be fitted.
#include "engine/foundation/helpers/JsonReader.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
    juce::String createLedSeed()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        juce::MemoryOutputStream mos;
        p.writePathToStream (mos);

        return "{\"Type\": \"ActivityLed\", \"UseMidiPath\": true, \"Base64MidiPath\": \""
             + mos.getMemoryBlock().toBase64Encoding() + "\"}";
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (createLedSeed()),
        // A shape with subnormal bounds and points near 7e27, which cannot be fitted into the LED.
        FuzzCorpus::fromText (R"({"Type": "ActivityLed", "UseMidiPath": true, "Base64MidiPath": "112.t0F...JP.....HF..fOP........fDD...AP...HAA..fBjX...HAA..3.fBjX...HN4orvo11FilterGraph5PanelERPhA..P.D...RP........3CD........n.IF........D.A......vXkA"})"),
        FuzzCorpus::fromText (R"({"Type": "Keyboard", "LowKey": 24, "HiKey": 200, "MPEStartChannel": 9, "MPEEndChannel": 4})"),
        FuzzCorpus::fromText (R"({"Type": "PresetBrowser", "ColumnWidthRatio": [0.5, 0.5], "NumColumns": -4})"),
        FuzzCorpus::fromText (R"({"Type": "MatrixPeakMeter", "ChannelIndexes": [2, 0, 99, -1], "SkewFactor": 0})"),
        FuzzCorpus::fromText (R"({"Type": "MatrixPeakMeter", "SegmentLedSize": 1, "PaddingSize": -1, "SkewFactor": -2})"),
        FuzzCorpus::fromText (R"({"Type": "VisibilityToggleBar", "IconIds": ["a", 1, null], "Alignment": 36})"),
        FuzzCorpus::fromText (R"({"Type": "DraggableFilterPanel", "GainRange": 1e308, "AllowDynamicSpectrumAnalyser": "x", "PathType": 4})"),
        FuzzCorpus::fromText (R"({"Type": "FilterDisplay", "GainRange": -60, "PathMargin": null, "ShowLines": [1]})"),
        FuzzCorpus::fromText (R"({"Type": "AboutPagePanel", "ColourData": {"bgColour": "0xff102030", "textColour": 4278190335}})"),
    });

    return 0;
}

namespace
{
    /** One panel of each registered type, made once: building some of them is slow (the MIDI
        source list asks the system for its devices), restoring them is what layouts do again
        and again. The activity LED appends its decoded shape on every restore, so it is made
        anew for each input.
    */
    struct Panels
    {
        Panels()
        {
            const auto& registry = tile.getPanelTypeRegistry();

            for (const auto& id : registry.getTypeIds())
            {
                if (! registry.hasCreator (id) || id == juce::Identifier ("ActivityLed"))
                    continue;

                auto panel = registry.createFromId (id, &tile);

                if (auto* c = panel->asComponent())
                    c->setSize (96, 48);

                panels.push_back (std::move (panel));
            }
        }

        orvo::FloatingTile tile { nullptr, nullptr };
        std::vector<std::unique_ptr<orvo::FloatingTileContent>> panels;
    };
}

namespace
{
    void layOutAndPaint (orvo::FloatingTileContent& panel)
    {
        auto* c = panel.asComponent();

        if (c == nullptr)
            return;

        c->resized();

        juce::Image image (juce::Image::ARGB, juce::jmax (1, c->getWidth()), juce::jmax (1, c->getHeight()), true);
        juce::Graphics g (image);
        c->paintEntireComponent (g, true);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Panels p;

    // Layout JSON from projects and presets is read with the guarded reader.
    const auto object = orvo::JsonReader::parse (orvo::JsonReader::textFromBytes (data, size));

    for (auto& panel : p.panels)
    {
        panel->restoreFromObject (object);
        layOutAndPaint (*panel);
        juce::ignoreUnused (panel->storeToObject());
    }

    auto led = p.tile.getPanelTypeRegistry().createFromId ("ActivityLed", &p.tile);
    led->asComponent()->setSize (40, 20);
    led->restoreFromObject (object);
    layOutAndPaint (*led);
    juce::ignoreUnused (led->storeToObject());

    return 0;
}
