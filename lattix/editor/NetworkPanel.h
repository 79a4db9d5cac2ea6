#pragma once

#include "lattix/core/DspNetwork.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace lattix
{

/** A floating-tile panel that connects to a script processor and shows one of the networks it
    holds, chosen by index.
*/
class NetworkPanel  : public orvo::PanelWithProcessorConnection
{
public:
    explicit NetworkPanel (orvo::FloatingTile* parentTile) : PanelWithProcessorConnection (parentTile) {}

    /** The view of the network; null for none. */
    virtual juce::Component* createComponentForNetwork (DspNetwork* network) = 0;

    /** The view while no network is chosen. */
    virtual juce::Component* createEmptyComponent()             { return nullptr; }

    juce::Identifier getProcessorTypeId() const override        { return "ScriptProcessor"; }
    bool hasSubIndex() const override                           { return true; }
    void fillModuleList (juce::StringArray& moduleList) override;
    void fillIndexList (juce::StringArray& indexList) override;
    juce::Component* createContentComponent (int index) override;

    /** Lets layouts create the three panel types by their ids. */
    static void registerPanelTypes();

    /** Appends the ids of the processors a network panel can connect to. The node graph knows
        no script processor: the script processors' area installs the lister when it registers
        its types. Unset, the list stays empty.
    */
    using ModuleLister = void (*) (const NetworkPanel& panel, juce::StringArray& moduleList);

    /** Sets the lister every network panel fills its connection list with; callable from any thread. */
    static void setModuleLister (ModuleLister newLister) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkPanel)
};

/** The graph of the network inside the graph window. */
class DspNetworkGraphPanel  : public NetworkPanel
{
public:
    ORVO_PANEL_TYPE_ID ("DspNetworkGraph")

    explicit DspNetworkGraphPanel (orvo::FloatingTile* parentTile) : NetworkPanel (parentTile) {}

    juce::Component* createComponentForNetwork (DspNetwork* network) override;
    void paint (juce::Graphics& g) override;
};

/** The properties of the network's selected nodes. */
class NodePropertyPanel  : public NetworkPanel
{
public:
    ORVO_PANEL_TYPE_ID ("NodePropertyPanel")

    explicit NodePropertyPanel (orvo::FloatingTile* parentTile) : NetworkPanel (parentTile) {}

    juce::Component* createComponentForNetwork (DspNetwork* network) override;
    void paint (juce::Graphics& g) override;
};

/** Kept for layouts that name it: it shows nothing for any network. */
class FaustEditorPanel  : public NetworkPanel
{
public:
    ORVO_PANEL_TYPE_ID ("FaustEditorPanel")

    explicit FaustEditorPanel (orvo::FloatingTile* parentTile) : NetworkPanel (parentTile) {}

    juce::Component* createComponentForNetwork (DspNetwork*) override  { return nullptr; }
    void paint (juce::Graphics& g) override;
};

} // namespace lattix
