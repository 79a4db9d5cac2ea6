/*
 * Lists macro connections as table rows and edits them by row number. getNumRows() gathers the
 * connections from the macro controls and swaps them in as the new snapshot; the other row methods
 * look their row up in it through getConnection(). A connection change makes the table count
 * again, which renews the snapshot. connectionLock guards the array, and the weak references in it
 * turn null when their data is deleted.
 */
#include "ui/floating_tiles/panels/FrontendMacroPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

using ParameterData = MacroControlBroadcaster::MacroControlledParameterData;

FrontendMacroPanel::FrontendMacroPanel (FloatingTile* parentTile)
    : TableFloatingTileBase (parentTile)
{
    if (auto* mc = getMainController())
    {
        macroBroadcaster = mc->getMainSynthChain();

        if (macroBroadcaster != nullptr)
            macroBroadcaster->addMacroConnectionListener (this);
    }

    setName ("Macro Edit Table");
    // Comes after macroBroadcaster is set, so a row count requested during set-up can already find
    // the connections.
    initTable();
}

FrontendMacroPanel::~FrontendMacroPanel()
{
    if (macroBroadcaster != nullptr)
        macroBroadcaster->removeMacroConnectionListener (this);

    SpinReadWriteLock::ScopedWriteLock sl (connectionLock);
    connections.clear();
}

bool FrontendMacroPanel::areMacrosEnabled() const
{
    // A missing main controller counts as macros being disabled.
    auto* mc = getMainController();
    return mc != nullptr && mc->getMacroManager().areMacrosEnabled();
}

int FrontendMacroPanel::getNumRows()
{
    // Filled without the lock, then swapped in, so readers wait only for the swap. Being declared
    // before the lock, it also releases the old references after the lock is given up.
    juce::Array<ConnectionRef> newList;

    if (areMacrosEnabled() && macroBroadcaster != nullptr)
    {
        for (int m = 0; m < MacroControlBroadcaster::numMacroControls; ++m)
            if (auto* macro = macroBroadcaster->getMacroControlData (m))
                for (int i = 0; i < macro->getNumParameters(); ++i)
                    if (auto* d = macro->getParameterData (i))
                        newList.add (d);
    }

    SpinReadWriteLock::ScopedWriteLock sl (connectionLock);
    connections.swapWith (newList);
    numRows = connections.size();
    return numRows;
}

ParameterData* FrontendMacroPanel::getConnection (int row) const
{
    SpinReadWriteLock::ScopedReadLock sl (connectionLock);
    // Null has two causes: a row outside the snapshot, such as -1, or a connection deleted since
    // the last count.
    return juce::isPositiveAndBelow (row, connections.size()) ? connections.getReference (row).get() : nullptr;
}

MacroControlBroadcaster::MacroControlData* FrontendMacroPanel::findMacroFor (ParameterData& d) const
{
    if (macroBroadcaster == nullptr)
        return nullptr;

    for (int m = 0; m < MacroControlBroadcaster::numMacroControls; ++m)
        if (auto* macro = macroBroadcaster->getMacroControlData (m))
            if (macro->findParameter (d.getProcessor(), d.getParameterIndex()) != nullptr)
                return macro;

    return nullptr;
}

void FrontendMacroPanel::removeAssignment (int row)
{
    if (auto* d = getConnection (row))
        if (auto* macro = findMacroFor (*d))
            macro->disconnectParameter (d->getParameterName(), d->getProcessor(), juce::sendNotificationAsync);
}

bool FrontendMacroPanel::setParameterRange (int row, juce::NormalisableRange<double> range)
{
    if (auto* d = getConnection (row))
    {
        // Only the two ends are taken over; the interval and skew of the given range are ignored.
        d->setTargetStart (range.start);
        d->setTargetEnd (range.end);
        return true;
    }

    return false;
}

juce::NormalisableRange<double> FrontendMacroPanel::getParameterRange (int row) const
{
    if (auto* d = getConnection (row))
        return d->getTargetRange();

    return { 0.0, 1.0 };
}

juce::NormalisableRange<double> FrontendMacroPanel::getFullRange (int row) const
{
    if (auto* d = getConnection (row))
        return d->getParameterRange();

    return { 0.0, 1.0 };
}

bool FrontendMacroPanel::indexIsValid (int row) const
{
    SpinReadWriteLock::ScopedReadLock sl (connectionLock);
    // Checks the position only, so a row whose connection has been deleted still counts as valid
    // until the next row count.
    return juce::isPositiveAndBelow (row, connections.size());
}

bool FrontendMacroPanel::isInverted (int row) const
{
    auto* d = getConnection (row);
    return d != nullptr && d->isInverted();
}

void FrontendMacroPanel::setInverted (int row, bool value)
{
    if (auto* d = getConnection (row))
        d->setInverted (value);
}

ValueToTextConverter FrontendMacroPanel::getValueToTextConverter (int row) const
{
    if (auto* d = getConnection (row))
        return d->getConverter();

    return {};
}

juce::String FrontendMacroPanel::getCellText (int row, int columnId) const
{
    auto* d = getConnection (row);

    if (d == nullptr)
        return {};

    if (columnId == ParameterColumn)
        return d->getParameterName();

    if (columnId == IndexColumn)
        if (auto* macro = findMacroFor (*d))
            return macro->getMacroName();

    return {};
}

void FrontendMacroPanel::onMacroAssignmentChanged (int, Processor*, int, bool)
{
    // The arguments are not needed, as updating the content has the rows counted afresh through
    // getNumRows().
    table.updateContent();
    repaint();
}

void FrontendMacroPanel::paint (juce::Graphics& g)
{
    TableFloatingTileBase::paint (g);

    // getNumRows() yields no rows in this state, so the message explains the empty table.
    if (! areMacrosEnabled())
    {
        g.setFont (LatoFonts::getBold (14.0f));
        g.setColour (juce::Colour (0xff682222));
        g.drawText (disabledText, getLocalBounds(), juce::Justification::centred, true);
    }
}

} // namespace orvo
