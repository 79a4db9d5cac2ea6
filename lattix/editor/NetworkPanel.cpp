/*
 * Fills floating-tile panels with views of the networks that a connected processor holds. The base
 * panel's module and index lists are answered from the installed lister and from the
 * NetworkHolder, and the chosen index is turned into a network that the concrete panel wraps in
 * its view.
 */
#include "lattix/editor/NetworkPanel.h"

#include "lattix/core/NetworkHolder.h"
#include "lattix/editor/DspNetworkGraphWrapperWithMenuBar.h"
#include "lattix/editor/NodePropertyContent.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"

#include <atomic>

namespace lattix
{

namespace
{
// Shared by all network panels and atomic, because it may be set on one thread while another reads
// it.
std::atomic<NetworkPanel::ModuleLister> moduleLister { nullptr };
} // namespace

void NetworkPanel::setModuleLister (ModuleLister newLister) noexcept
{
    moduleLister.store (newLister);
}

void NetworkPanel::fillModuleList (juce::StringArray& moduleList)
{
    // Loaded once into a local, so that the pointer tested is the one called.
    if (auto lister = moduleLister.load())
        lister (*this, moduleList);
}

void NetworkPanel::fillIndexList (juce::StringArray& indexList)
{
    // The order matters: createContentComponent looks up its index in the same id list.
    if (auto* h = dynamic_cast<NetworkHolder*> (getConnectedProcessor()))
        indexList.addArray (h->getNetworkIds());
}

juce::Component* NetworkPanel::createContentComponent (int index)
{
    if (auto* h = dynamic_cast<NetworkHolder*> (getConnectedProcessor()))
    {
        const auto id = h->getNetworkIds()[index];

        // An index without an id, or a processor that is no NetworkHolder, ends in the empty view.
        // The network may be created here by its id.
        if (id.isNotEmpty())
            return createComponentForNetwork (h->getOrCreate (id));
    }

    return createEmptyComponent();
}

namespace
{
template <typename PanelType>
void registerPanelCreator()
{
    // The lambda captures nothing; the panel type is fixed by the template argument.
    orvo::PanelTypeRegistry::setExternalCreator (PanelType::getStaticPanelTypeId(),
                                                 [] (orvo::FloatingTile* t) -> orvo::FloatingTileContent* { return new PanelType (t); });
}
} // namespace

void NetworkPanel::registerPanelTypes()
{
    registerPanelCreator<DspNetworkGraphPanel>();
    registerPanelCreator<NodePropertyPanel>();
    registerPanelCreator<FaustEditorPanel>();
}

//==============================================================================
juce::Component* DspNetworkGraphPanel::createComponentForNetwork (DspNetwork* network)
{
    // A null result means the panel has nothing to show.
    if (network == nullptr)
        return nullptr;

    // what the user edits here can be undone
    network->setUndoEnabled (true);
    return new DspNetworkGraph::WrapperWithMenuBar (new DspNetworkGraph (network));
}

void DspNetworkGraphPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1d));
}

juce::Component* NodePropertyPanel::createComponentForNetwork (DspNetwork* network)
{
    return network != nullptr ? new NodePropertyContent (network) : nullptr;
}

void NodePropertyPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (getParentContentBounds());
}

void FaustEditorPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (getParentContentBounds());
}

} // namespace lattix
