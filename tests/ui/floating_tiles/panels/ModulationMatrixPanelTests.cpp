#include "ui/floating_tiles/panels/ModulationMatrixPanel.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** An instrument whose global modulator container holds the sources "LFO1" and "LFO2". */
struct MatrixPanelFixture  : public ::testing::Test
{
    MatrixPanelFixture()
    {
        registerModuleTypes();
        auto* chain = processor.getMainSynthChain();
        container = dynamic_cast<GlobalModulatorContainer*> (chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container").release());
        chain->getHandler()->add (container, nullptr);

        auto* sources = container->getGainChain();

        for (auto* id : { "LFO1", "LFO2" })
            sources->getHandler()->add (sources->getFactoryType()->createFromType ("LFO", id).release(), nullptr);
    }

    juce::ValueTree connect (int sourceIndex, const juce::String& target, double intensity = 0.5)
    {
        juce::ValueTree c (MatrixIds::Connection);
        c.setProperty (MatrixIds::SourceIndex, sourceIndex, nullptr);
        c.setProperty (MatrixIds::TargetId, target, nullptr);
        c.setProperty (MatrixIds::Intensity, intensity, nullptr);
        c.setProperty (MatrixIds::AuxIndex, -1, nullptr);
        container->getMatrixModulatorConnectionTree().appendChild (c, nullptr);
        return c;
    }

    /** True when any pixel of the area was painted. */
    static bool anyPainted (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;

        return false;
    }

    TestInstrumentProcessor processor;
    FloatingTile tile { &processor, nullptr };
    GlobalModulatorContainer* container = nullptr;
};

using ModulationMatrixPanels = MatrixPanelFixture;
} // namespace

TEST_F (ModulationMatrixPanels, AConnectionAddedToTheTreeShowsARowAndGoesWithIt)
{
    connect (0, "Existing");
    ModulationMatrixPanel panel (&tile);
    panel.setSize (600, 300);

    auto* matrix = panel.getMatrix();
    ASSERT_NE (matrix, nullptr);
    EXPECT_EQ (matrix->getMatrixTypeName(), "TableMatrix");
    ASSERT_EQ (matrix->getNumRows(), 1) << "the connections already there";
    ASSERT_NE (matrix->getHeader(), nullptr);
    EXPECT_EQ (matrix->getHeader()->getNumColumns(), 8);

    auto added = connect (1, "Later");
    ASSERT_EQ (matrix->getNumRows(), 2);
    auto* row = matrix->getRow (1);
    EXPECT_EQ (row->getTargetId(), "Later");
    EXPECT_EQ (row->sourceSelector.getText(), "LFO2");
    EXPECT_EQ (row->auxSelector.getText(), "") << "no aux source";
    EXPECT_DOUBLE_EQ (row->intensitySlider.getValue(), 0.5);

    // The rows stand below the search bar and the header, one row height each.
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 32 + 24 + 48, 600, 48));

    // The new row paints where it stands; below the rows nothing is painted.
    const auto image = paintToImage (panel);
    EXPECT_TRUE (anyPainted (image, row->getBounds()));
    EXPECT_FALSE (anyPainted (image, { 0, row->getBottom() + 1, 600, 300 - row->getBottom() - 1 }));

    // A removed connection takes its row away.
    container->getMatrixModulatorConnectionTree().removeChild (added, nullptr);
    EXPECT_EQ (matrix->getNumRows(), 1);
    EXPECT_EQ (matrix->getRow (0)->getTargetId(), "Existing");
}

TEST_F (ModulationMatrixPanels, ATableForOneTargetShowsOnlyItsConnections)
{
    MatrixContent matrix (&processor);
    matrix.setConnectionTree (container->getMatrixModulatorConnectionTree(), { "LFO1", "LFO2" }, "Mine");

    connect (0, "Other");
    connect (1, "Mine");
    ASSERT_EQ (matrix.getNumRows(), 1);
    EXPECT_EQ (matrix.getRow (0)->getSourceIndex (0), 1);
}

TEST_F (ModulationMatrixPanels, TheGridHasARowPerTargetAndASliderPerSourceThatFollowsItsConnection)
{
    SliderMatrix matrix (&processor);
    matrix.setConnectionTree (container->getMatrixModulatorConnectionTree(), { "LFO1", "LFO2" }, { "A", "B" });
    matrix.setSize (400, 200);

    ASSERT_EQ (matrix.getNumRows(), 2);
    EXPECT_EQ (matrix.getRow (0)->getNumSliders(), 2);
    EXPECT_FALSE (matrix.getRow (1)->getConnection (1).isValid());

    auto c = connect (1, "B", 0.75);
    EXPECT_EQ (matrix.getRow (1)->getConnection (1), c);
    EXPECT_DOUBLE_EQ (matrix.getRow (1)->getSlider (1)->getValue(), 0.75);
    EXPECT_FALSE (matrix.getRow (0)->getConnection (1).isValid()) << "another target";
    EXPECT_EQ (matrix.getRow (1)->getBounds(), juce::Rectangle<int> (0, 32 + 28, 400, 28));
    EXPECT_EQ (matrix.getRow (1)->getSlider (1)->getBounds(), juce::Rectangle<int> (200, 0, 200, 28));

    container->getMatrixModulatorConnectionTree().removeChild (c, nullptr);
    EXPECT_FALSE (matrix.getRow (1)->getConnection (1).isValid());
}

TEST_F (ModulationMatrixPanels, TheControllerPanelShowsADraggerPerSourceAndLightsTheSelectedOne)
{
    ModulationMatrixControlPanel panel (&tile);
    panel.setSize (300, 40);

    auto* content = panel.getContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->controller.getBounds(), juce::Rectangle<int> (0, 0, 300, 40)) << "the controller fills its parent";
    ASSERT_EQ (content->controller.getNumDraggers(), 2);
    EXPECT_EQ (content->controller.getDragger (1)->getName(), "LFO2");
    EXPECT_FALSE (content->hostsPopups());

    panel.getCurrentSourceBroadcaster().sendMessage (juce::sendNotificationSync, 1);
    EXPECT_FALSE (content->controller.getDragger (0)->active);
    EXPECT_TRUE (content->controller.getDragger (1)->active);

    // Each call makes a new controller for the caller.
    std::unique_ptr<juce::Component> other (panel.createMatrixComponent ("Target"));
    auto* parent = dynamic_cast<ModulationMatrixControlPanel::FloatingTileParent*> (other.get());
    ASSERT_NE (parent, nullptr);
    EXPECT_NE (parent, content);
    EXPECT_NE (dynamic_cast<simple_css::CSSRootComponent*> (parent), nullptr);
}

TEST_F (ModulationMatrixPanels, TheTileRegistryCreatesBothPanelsAtTheirNumbers)
{
    struct Case { const char* id; int number; };
    const Case cases[] = { { "ModulationMatrix", 78 }, { "ModulationMatrixController", 79 } };

    const auto& registry = tile.getPanelTypeRegistry();

    for (const auto& c : cases)
    {
        EXPECT_TRUE (registry.hasCreator (c.id)) << c.id;
        EXPECT_EQ (registry.getMenuValueForId (c.id), c.number) << c.id;
        auto panel = registry.createFromId (c.id, &tile);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getPanelTypeId().toString(), c.id);
    }

    EXPECT_NE (dynamic_cast<ModulationMatrixPanel*> (registry.createFromId ("ModulationMatrix", &tile).get()), nullptr);

    // Without an instrument, or without a container, the panels stay empty.
    FloatingTile bare (nullptr, nullptr);
    ModulationMatrixPanel empty (&bare);
    EXPECT_EQ (empty.getMatrix(), nullptr);
    ModulationMatrixControlPanel emptyController (&bare);
    EXPECT_EQ (emptyController.getContent()->controller.getNumDraggers(), 0);
}
} // namespace orvo::testing
