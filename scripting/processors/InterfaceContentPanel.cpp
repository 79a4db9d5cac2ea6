/*
 * Hosts the content component of the first front script processor inside a floating tile and
 * rebuilds it when a preset is loaded. connectToScript does the work for the constructor, the
 * refresh button and the preset load, and returns early while content exists, so a rebuild has to
 * drop the content first. The panel registers with several broadcasters of the controller, and the
 * destructor takes each registration back. While there is no content, paint draws a message
 * instead.
 */
#include "scripting/processors/InterfaceContentPanel.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/main_controller/MainController.h"
#include "scripting/components/Content.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"

namespace orvo
{

InterfaceContentPanel::InterfaceContentPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    // The button exists only when the first attempt finds no interface; a panel that connects at
    // once leaves refreshButton null, hence the null checks elsewhere.
    if (! connectToScript())
    {
        refreshButton = std::make_unique<juce::TextButton> ("Refresh");
        refreshButton->setLookAndFeel (&blaf);
        refreshButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        refreshButton->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        refreshButton->addListener (this);
        addAndMakeVisible (*refreshButton);
    }

    if (auto* gsm = getSettingManager())
        gsm->addScaleFactorListener (this);

    if (auto* mc = getMainController())
    {
        mc->addScriptCompileListener (this);
        mc->getLockFreeDispatcher().addPresetLoadListener (this);
        mc->getExpansionHandler().addListener (this);
    }
}

InterfaceContentPanel::~InterfaceContentPanel()
{
    // The interface-size broadcaster sees the panel gone before any member goes.
    masterReference.clear();

    if (auto* gsm = getSettingManager())
        gsm->removeScaleFactorListener (this);

    if (auto* mc = getMainController())
    {
        mc->removeScriptCompileListener (this);
        mc->getLockFreeDispatcher().removePresetLoadListener (this);
        mc->getExpansionHandler().removeListener (this);
    }

    // The weak reference is null when the processor went first, and then there is nothing to
    // unregister from.
    if (auto* p = connectedProcessor.get())
        p->removeDeleteListener (this);

    content = nullptr;

    // The button lets go of blaf before either is destroyed, since a look and feel must not go
    // while a component still uses it.
    if (refreshButton != nullptr)
        refreshButton->setLookAndFeel (nullptr);

    refreshButton = nullptr;
}

GlobalSettingManager* InterfaceContentPanel::getSettingManager() const
{
    // The cast gives null both for a missing controller and for one that is no setting manager, so
    // callers test only the result.
    return dynamic_cast<GlobalSettingManager*> (getMainController());
}

void InterfaceContentPanel::registerPanelType()
{
    PanelTypeRegistry::setExternalCreator (getStaticPanelTypeId(), [] (FloatingTile* parentTile) -> FloatingTileContent*
    {
        return new InterfaceContentPanel (parentTile);
    });
}

//==============================================================================
bool InterfaceContentPanel::connectToScript()
{
    if (content != nullptr)
        return true;

    auto* mc = getMainController();
    auto* jmp = mc != nullptr ? JavascriptMidiProcessor::findFirstInterfaceProcessor (mc) : nullptr;

    if (jmp == nullptr)
        return false;

    // Deletion matters to the panel only in full expansion mode; processorDeleted checks the same
    // mode before it drops the content.
    if (mc->getExpansionHandler().isFullExpansionMode())
        jmp->addDeleteListener (this);

    content = std::make_unique<ScriptContentComponent> (jmp);
    addAndMakeVisible (*content);
    connectedProcessor = jmp;

    // The panel is one of the interface's size listeners while it exists; it does nothing
    // with the sizes. A reconnection after a preset load replaces its entry, so that the
    // list does not grow with every load.
    if (auto* c = jmp->getScriptingContent())
    {
        c->interfaceSizeBroadcaster.removeListener (this);
        c->interfaceSizeBroadcaster.addListener (this, [] (InterfaceContentPanel&, int, int) {}, true);
    }

    if (refreshButton != nullptr)
        refreshButton->setVisible (false);

    repaint();
    return true;
}

// The content covers the whole panel, so the message is painted only without it, in a strip at the
// top at most messageHeight high: a panel 25 pixels high uses 25, one 300 high uses 40.
void InterfaceContentPanel::paint (juce::Graphics& g)
{
    if (content != nullptr)
        return;

    g.setColour (juce::Colours::white);
    g.setFont (LatoFonts::getBold (14.0f));
    g.drawText ("No interface found", getLocalBounds().withHeight (juce::jmin (getHeight(), messageHeight)),
                juce::Justification::centred, true);
}

void InterfaceContentPanel::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
    else if (refreshButton != nullptr)
        refreshButton->setBounds (getLocalBounds().withSizeKeepingCentre (refreshButtonWidth, refreshButtonHeight));
}

void InterfaceContentPanel::buttonClicked (juce::Button*)
{
    // The panel's size has not changed, so no resize would follow by itself; the explicit call
    // gives a newly created content component its bounds.
    connectToScript();
    resized();
}

void InterfaceContentPanel::newPresetLoaded()
{
    // Without this reset connectToScript would return true at once and keep showing the component
    // built before the load.
    content = nullptr;
    connectToScript();
    resized();
}

void InterfaceContentPanel::processorDeleted (Processor*)
{
    if (auto* mc = getMainController())
        if (mc->getExpansionHandler().isFullExpansionMode())
            content = nullptr;
}

} // namespace orvo
