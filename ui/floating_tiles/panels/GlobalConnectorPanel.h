#pragma once

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

/** A thin connection bar that chooses one module of a type for every panel of that type in
    the layout: whatever it connects to, the other panels below the same root tile that show
    that type follow, each at its own index. After every preset load it connects to the
    first module of the type in the tree, so a layout of sample editors always shows a
    sampler.
*/
template <class ProcessorType>
class GlobalConnectorPanel  : public PanelWithProcessorConnection,
                              public MainController::LockFreeDispatcher::PresetLoadListener
{
public:
    /** "GlobalConnector" joined with the module type id, with no separator. */
    static juce::Identifier getStaticPanelTypeId()
    {
        return juce::Identifier ("GlobalConnector" + ProcessorType::getClassType().toString());
    }

    juce::Identifier getPanelTypeId() const override            { return getStaticPanelTypeId(); }

    /** Registers for preset loads, which connects it to the first module at once. */
    explicit GlobalConnectorPanel (FloatingTile* parentTile)
        : PanelWithProcessorConnection (parentTile)
    {
        if (auto* mc = getMainController())
            mc->getLockFreeDispatcher().addPresetLoadListener (this);
    }

    ~GlobalConnectorPanel() override
    {
        if (auto* mc = getMainController())
            mc->getLockFreeDispatcher().removePresetLoadListener (this);
    }

    /** A thin bar: 18 pixels high in a horizontal tile. */
    int getFixedHeight() const override                         { return 18; }

    //==============================================================================
    /** Other connector-aware panels do not follow this bar's own type id. */
    juce::Identifier getProcessorTypeId() const override        { return "Skip"; }

    juce::Component* createContentComponent (int) override      { return new juce::Component(); }

    void fillModuleList (juce::StringArray& moduleList) override
    {
        listModulesOfType<ProcessorType> (moduleList);
    }

    /** Follows the workspace for modules of the connector's type. */
    bool matchesWorkspace (const juce::Identifier& typeId) const override
    {
        return (bool) getWorkspaceButton().getToggleState() && typeId == ProcessorType::getClassType();
    }

    /** Hands the connection to every panel of the type below the root tile. */
    void contentChanged() override
    {
        auto* tile = getParentTile();

        if (tile == nullptr)
            return;

        const auto typeId = ProcessorType::getClassType();

        for (auto* other : FloatingTile::Iterator<PanelWithProcessorConnection> (tile->getRootFloatingTile()))
            if (other != this && other->getProcessorTypeId() == typeId)
                other->setContentWithUndo (getCurrentProcessor(), juce::jmax (0, other->getCurrentIndex()));
    }

    /** Connects to the first module of the type in the tree, keeping the index; nothing
        without one.
    */
    void newPresetLoaded() override
    {
        auto* mc = getMainController();

        if (mc == nullptr)
            return;

        if (auto* first = getFirstProcessorWithType<ProcessorType> (Processor::getMainSynthChainAsProcessor (mc)))
            setContentWithUndo (first, getCurrentIndex());
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalConnectorPanel)
};

} // namespace orvo
