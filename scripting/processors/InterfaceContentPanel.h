#pragma once

#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"
#include "engine/processors/base/Processor.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "ui/data_editors/BlackTextButtonLookAndFeel.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

class ScriptContentComponent;

/** The floating-tile panel that shows the instrument's script interface: the content
    component of the first interface script processor of the module tree. It is what the
    front end's editor shows in its root tile.

    It connects itself when it is created; without an interface script it says so and offers
    a "Refresh" button that tries again. Every preset load builds the interface anew.
*/
class InterfaceContentPanel  : public FloatingTileContent,
                               public juce::Component,
                               public GlobalScriptCompileListener,
                               public juce::Button::Listener,
                               public Processor::DeleteListener,
                               public GlobalSettingManager::ScaleFactorListener,
                               public ExpansionHandler::Listener,
                               public MainController::LockFreeDispatcher::PresetLoadListener
{
public:
    ORVO_PANEL_TYPE_ID ("InterfacePanel")

    static constexpr int refreshButtonWidth = 200;
    static constexpr int refreshButtonHeight = 30;
    static constexpr int messageHeight = 40;

    explicit InterfaceContentPanel (FloatingTile* parentTile);
    ~InterfaceContentPanel() override;

    /** Shows the interface of the first interface script processor; true when it is shown. */
    bool connectToScript();

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void newPresetLoaded() override;
    void processorDeleted (Processor* deletedProcessor) override;
    void childListChanged (bool) override {}

    void onScriptCompiled (JavascriptProcessorBase*) override {}
    void scaleFactorChanged (float) override {}
    void expansionLoaded (Expansion*) override {}

    ScriptContentComponent* getContentComponent() const noexcept  { return content.get(); }
    juce::TextButton* getRefreshButton() const noexcept           { return refreshButton.get(); }

    /** Makes the tile registry create this panel for its type id. */
    static void registerPanelType();

private:
    GlobalSettingManager* getSettingManager() const;

    BlackTextButtonLookAndFeel blaf;
    std::unique_ptr<juce::TextButton> refreshButton;
    juce::WeakReference<Processor> connectedProcessor;
    std::unique_ptr<ScriptContentComponent> content;

    // The panel's own: its bases each have one, and the size broadcaster refers to the panel.
    JUCE_DECLARE_WEAK_REFERENCEABLE (InterfaceContentPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterfaceContentPanel)
};

} // namespace orvo
