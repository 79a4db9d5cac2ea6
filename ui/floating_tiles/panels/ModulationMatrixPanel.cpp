/*
 * Builds two tile panels for the global modulation matrix: a table of its connections and a
 * controller with its sources. The table is made only when a matrix container exists at
 * construction. The controller panel keeps the source names and the selected source index itself
 * and hands both to the controller, the index by reference.
 */
#include "ui/floating_tiles/panels/ModulationMatrixPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/matrix/MatrixConnections.h"

namespace orvo
{

//==============================================================================
ModulationMatrixPanel::ModulationMatrixPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    auto* mc = getMainController();

    if (auto* container = MatrixIds::Helpers::getMatrixContainer (mc))
    {
        juce::StringArray sources;
        MatrixIds::Helpers::getSourceNames (mc, sources);

        matrix = std::make_unique<MatrixContent> (mc);
        matrix->setConnectionTree (container->getMatrixModulatorConnectionTree(), sources);
        addAndMakeVisible (*matrix);
    }
}

ModulationMatrixPanel::~ModulationMatrixPanel() = default;

void ModulationMatrixPanel::resized()
{
    // Stays null when the constructor found no matrix container.
    if (matrix != nullptr)
        matrix->setBounds (getLocalBounds());
}

//==============================================================================
ModulationMatrixControlPanel::FloatingTileParent::FloatingTileParent (LambdaBroadcaster<int>& source, const juce::StringArray& names,
                                                                      MainController* mc)
    : controller (source, names, mc)
{
    addAndMakeVisible (controller);
}

ModulationMatrixControlPanel::FloatingTileParent::~FloatingTileParent() = default;

void ModulationMatrixControlPanel::FloatingTileParent::resized()
{
    controller.setBounds (0, 0, getWidth(), getHeight());
}

ModulationMatrixControlPanel::ModulationMatrixControlPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    // The names must be filled first, as createMatrixComponent passes sourceNames on to the
    // controller it builds.
    MatrixIds::Helpers::getSourceNames (getMainController(), sourceNames);
    // The downcast holds because createMatrixComponent returns nothing but a FloatingTileParent,
    // which content then owns.
    content.reset (static_cast<FloatingTileParent*> (createMatrixComponent ({})));
    addAndMakeVisible (*content);
}

ModulationMatrixControlPanel::~ModulationMatrixControlPanel()
{
    // The controller was built on currentSource, so it is destroyed while that broadcaster is
    // still alive.
    content = nullptr;
}

juce::Component* ModulationMatrixControlPanel::createMatrixComponent (const juce::String&)
{
    return new FloatingTileParent (currentSource, sourceNames, getMainController());
}

void ModulationMatrixControlPanel::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

} // namespace orvo
