/*
 * Checks that panel types asked for by id come out of the registry as the right class and carry
 * the right menu number. The first part walks a table of ids over the registry of a tile that has
 * no engine and no parent. The second part fills a fresh registry with the frontend set and looks
 * up the place of one id in it.
 */
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/ExpansionEditBar.h"
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"
#include "ui/floating_tiles/panels/MidiOverlayPanel.h"
#include "ui/floating_tiles/panels/SampleMapBrowser.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
TEST (PanelTypeCreators, PoolExpansionMidiAndBrowserTypesAreCreatedAsTheirOwnClassesAtTheirNumbers)
{
    struct Case
    {
        const char* id;
        int number;
        // Holds a dynamic_cast per row, because the class to test for is a type and cannot be
        // stored as a value; a null or foreign pointer gives false.
        std::function<bool (FloatingTileContent*)> isExpectedClass;
    };

    const Case cases[] = {
        { "ExpansionEditBar", 48, [] (FloatingTileContent* c) { return dynamic_cast<ExpansionEditBar*> (c) != nullptr; } },
        { "ImagePool",        52, [] (FloatingTileContent* c) { return dynamic_cast<ImagePoolTable*> (c) != nullptr; } },
        { "MidiFilePool",     56, [] (FloatingTileContent* c) { return dynamic_cast<MidiFilePoolTable*> (c) != nullptr; } },
        { "AudioFilePool",    53, [] (FloatingTileContent* c) { return dynamic_cast<AudioFilePoolTable*> (c) != nullptr; } },
        { "SampleMapPool",    55, [] (FloatingTileContent* c) { return dynamic_cast<SampleMapPoolTable*> (c) != nullptr; } },
        { "MidiOverlayPanel", 13, [] (FloatingTileContent* c) { return dynamic_cast<MidiOverlayPanel*> (c) != nullptr; } },
        { "SampleMapBrowser", 67, [] (FloatingTileContent* c) { return dynamic_cast<SampleMapBrowser*> (c) != nullptr; } },
    };

    FloatingTile tile (nullptr, nullptr);
    const auto& registry = tile.getPanelTypeRegistry();

    for (const auto& c : cases)
    {
        const juce::Identifier id (c.id);
        EXPECT_TRUE (registry.hasCreator (id)) << c.id;
        EXPECT_EQ (registry.getMenuValueForId (id), c.number) << c.id;

        auto panel = registry.createFromId (id, &tile);
        // Stops the test here, since the lines below dereference the panel.
        ASSERT_NE (panel, nullptr) << c.id;
        EXPECT_TRUE (c.isExpectedClass (panel.get())) << c.id;
        EXPECT_EQ (panel->getPanelTypeId(), id);
    }

    // The frontend set a scripted tile offers holds the overlay in its place.
    PanelTypeRegistry frontend;
    frontend.registerFrontendPanelTypes();
    // The index counts from zero, so the overlay is the sixth id in the list.
    EXPECT_EQ (frontend.getTypeIds().indexOf ("MidiOverlayPanel"), 5);
    EXPECT_TRUE (frontend.hasCreator ("MidiOverlayPanel"));
}
} // namespace orvo::testing
