// Reads arbitrary text as the layout JSON a project or preset hands over, into a tree of
// floating tiles: the tree is laid out, painted, its keys are pressed and its layout is stored.
// The stored JSON must be valid and must rebuild a tree that stores the same text again, since
// layouts are stored state that goes round through a project or preset.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

#include <cstddef>
#include <cstdint>

namespace
{
    void exercise (orvo::FloatingTile& tile, int width, int height)
    {
        tile.setSize (width, height);
        tile.refreshRootLayout();
        tile.resized();

        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (image);
        tile.paintEntireComponent (g, true);

        tile.keyPressed (juce::KeyPress::createFromDescription ("ctrl + T"));
    }

    juce::String store (orvo::FloatingTile& tile)
    {
        auto* content = tile.getContent();
        return content != nullptr ? juce::JSON::toString (content->storeToObject(), true) : juce::String();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (R"({"Type": "HorizontalTile", "Dynamic": false, "Content": [
            {"Type": "Spacer", "Title": "Top", "LayoutData": {"ID": "top", "Size": -0.25, "MinSize": 30}},
            {"Type": "Tabs", "CurrentTab": 1, "CycleKeyPress": "ctrl + T", "Content": [
                {"Type": "Spacer", "ColourData": {"bgColour": "ff112233", "textColour": 4278190335}},
                {"Type": "VerticalTile", "Content": [{"Type": "Empty"}, {"Type": "Spacer", "LayoutData": {"Size": 40.0, "Folded": 1}}]}]},
            {"Type": "Keyboard", "LayoutData": {"Size": 72.0, "ForceShowTitle": 2, "FoldKeyPress": "F", "FocusKeyPress": "$focus"}}]})"),
        FuzzCorpus::fromText (R"({"Type": "VerticalTile", "Content": [{"Type": "Spacer", "LayoutData": {"Visible": false}},
            {"Type": "Spacer", "LayoutData": {"Size": 1e300}}, {"Type": "Tabs", "CurrentTab": 99, "Content": []}]})"),
        FuzzCorpus::fromText (R"({"Type": "Tabs", "Font": "Oxygen Bold", "FontSize": -3, "StyleData": null, "LayoutData": null, "Content": {"a": 1}})"),
        FuzzCorpus::fromText (R"({"Type": "VerticalTile", "Content": [{"Type": "MPEPanel"}, {"Type": "AHDSRGraph", "ProcessorId": "Env"},
            {"Type": "FlexAHDSRGraph", "UseOneDimensionDrag": 0, "CurvePointTolerance": "wide", "Index": 2}]})"),
        // Squeezes a fold strip to two pixels at the second size, where shadows used to overflow.
        FuzzCorpus::fromText (R"({"Type": "HorizontalTile", "Dynamic": false, "Content": [{"Type": "Spacer", "LayoutData": {"Size": -0.52}},
            {"Type": "Spacer"}, {"Type": "VerticalTile", "Content": [{"Type": "Empty"}]}]})"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    juce::var layout;

    if (orvo::JsonReader::parse (text, layout).failed())
        layout = juce::var (text);   // not JSON: the tile gets the text itself

    orvo::FloatingTile first (nullptr, nullptr, layout);
    exercise (first, 400, 300);
    const auto firstJson = store (first);

    juce::var reread;

    if (orvo::JsonReader::parse (firstJson, reread).failed())
        __builtin_trap();   // a stored layout that cannot be read back

    orvo::FloatingTile second (nullptr, nullptr, reread);
    exercise (second, 123, 77);

    if (store (second) != firstJson)
        __builtin_trap();   // storing and restoring changed the layout

    return 0;
}
