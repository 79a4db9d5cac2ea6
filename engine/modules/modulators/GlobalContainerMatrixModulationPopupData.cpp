/*
 * Builds the modulation entries of a slider's context menu and carries out the chosen one. The
 * constructor lists the gain chain's processors in handler order, so a name's position doubles as
 * the source index of a connection. Building the menu adds a range's base id to a position, and
 * handling a result subtracts it again. Removal items go through a second list that is refilled
 * with each menu, so their ids fit only the menu built last.
 */
#include "engine/modules/modulators/GlobalContainerMatrixModulationPopupData.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/matrix/MatrixConnections.h"

namespace orvo
{

GlobalContainerMatrixModulationPopupData::GlobalContainerMatrixModulationPopupData (GlobalModulatorContainer& c, const Processor& p, int parameterIndex)
    : GlobalContainerMatrixModulationPopupData (c, p.getParameterIdAsString (parameterIndex))
{
}

GlobalContainerMatrixModulationPopupData::GlobalContainerMatrixModulationPopupData (GlobalModulatorContainer& c, const juce::String& target)
    : ControlledObject (c.getMainController()),
      targetId (target),
      container (&c),
      matrixData (c.getMatrixModulatorConnectionTree())
{
    auto* handler = c.getGainChain()->getHandler();

    for (int i = 0; i < handler->getNumProcessors(); ++i)
        sourceNames.add (handler->getProcessor (i)->getId());
}

GlobalContainerMatrixModulationPopupData::~GlobalContainerMatrixModulationPopupData() = default;

//==============================================================================
bool GlobalContainerMatrixModulationPopupData::isConnected (int sourceIndex) const
{
    // Both properties have to match, since one source can drive several targets and one target can
    // have several sources.
    for (const auto& connection : matrixData)
        if ((int) connection[MatrixIds::SourceIndex] == sourceIndex && connection[MatrixIds::TargetId].toString() == targetId)
            return true;

    return false;
}

void GlobalContainerMatrixModulationPopupData::addToPopupMenu (juce::PopupMenu& m)
{
    m.addSeparator();
    m.addSectionHeader ("Modulation for " + targetId);

    juce::PopupMenu assign;

    // Ids use the position in the full list, so connected sources leave gaps: with three sources
    // and source 1 connected, the items get 10000 and 10002.
    for (int i = 0; i < sourceNames.size(); ++i)
        if (! isConnected (i))
            assign.addItem (firstAssignId + i, sourceNames[i]);

    // Built by hand: addSubMenu() would disable the sub-menu once every source is connected,
    // while it stays enabled as long as there are sources at all.
    juce::PopupMenu::Item assignItem ("Assign");
    assignItem.subMenu = std::make_unique<juce::PopupMenu> (std::move (assign));
    assignItem.isEnabled = ! sourceNames.isEmpty();
    m.addItem (std::move (assignItem));

    removableSources.clear();

    for (int i = 0; i < sourceNames.size(); ++i)
    {
        if (isConnected (i))
        {
            // The id is taken before the name is added, so it points at the name's place in
            // removableSources: if only source 2 is connected, its item gets 11000 and its name is
            // entry 0.
            m.addItem (firstRemoveId + removableSources.size(), "Remove " + sourceNames[i]);
            removableSources.add (sourceNames[i]);
        }
    }

    // The container is held weakly; once it is deleted the cast yields null and the edit items are
    // left out.
    if (auto* c = dynamic_cast<GlobalModulatorContainer*> (container.get()))
    {
        const auto& editItems = c->getMatrixEditItems();

        if (editItems.size() > 1)
            m.addSeparator();

        for (int j = 0; j < editItems.size(); ++j)
            m.addItem (firstEditItemId + j, editItems[j]);
    }
}

bool GlobalContainerMatrixModulationPopupData::handlePopupMenuResult (int result, const std::function<void (bool)>& updateHoverPopup)
{
    // The ranges are tested in ascending order, so each test needs only an upper bound. Ids from
    // 9000 to 9999 are claimed without doing anything.
    if (result < firstReservedId)
        return false;

    if (result < firstAssignId)
        return true;

    if (result < firstRemoveId)
    {
        // An id past the listed sources would store a connection that reads nothing.
        if (! juce::isPositiveAndBelow (result - firstAssignId, sourceNames.size()))
            return true;

        MatrixIds::Helpers::getOrCreateConnection (matrixData, getMainController(), targetId, result - firstAssignId);

        if (updateHoverPopup)
        {
            updateHoverPopup (false);
            updateHoverPopup (true);
        }

        return true;
    }

    if (result < firstEditItemId)
    {
        // An index outside the list gives an empty string here, which the check below relies on.
        // The name is then turned back into a source index, because connections are stored by
        // index.
        const auto name = removableSources[result - firstRemoveId];
        const auto sourceIndex = sourceNames.indexOf (name);

        // A removal id from an older menu, or none at all, names no source.
        if (name.isNotEmpty() && sourceIndex != -1)
            MatrixIds::Helpers::removeConnection (matrixData, getMainController()->getControlUndoManager(), targetId, sourceIndex);

        if (updateHoverPopup)
            updateHoverPopup (false);

        return true;
    }

    // Listeners get the position in the edit item list, so 12003 arrives as 3.
    if (auto* c = dynamic_cast<GlobalModulatorContainer*> (container.get()))
        c->editBroadcaster.sendMessage (juce::sendNotificationAsync, result - firstEditItemId, targetId);

    return true;
}

} // namespace orvo
