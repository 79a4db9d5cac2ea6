/*
 * Shows the automation handler's MIDI controller assignments in a table and writes edits back to
 * it. Every query takes a fresh copy of the row's assignment through getData(), so the panel keeps
 * no assignment of its own; edits go straight to the handler by row. The panel listens to the
 * handler, and a change message makes the table ask for its rows again. Without a main controller
 * there is no handler, and the table then has no rows.
 */
#include "ui/floating_tiles/panels/MidiLearnPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/processors/base/Processor.h"
#include "ui/floating_tiles/ScriptInterfaceQueries.h"

namespace orvo
{

MidiLearnPanel::MidiLearnPanel (FloatingTile* parentTile)
    : TableFloatingTileBase (parentTile)
{
    if (auto* mc = getMainController())
    {
        handler = mc->getMacroManager().getMidiControlAutomationHandler();
        handler->addChangeListener (this);
    }

    setName ("MIDI Control List");
    // The handler is set before this call, so a row count asked for during the set-up already
    // covers the existing assignments.
    initTable();
}

MidiLearnPanel::~MidiLearnPanel()
{
    if (handler != nullptr)
        handler->removeChangeListener (this);
}

MidiControllerAutomationHandler::AutomationData MidiLearnPanel::getData (int row) const
{
    if (handler == nullptr)
        return {};

    return handler->getAssignmentCopy (row);
}

int MidiLearnPanel::getNumRows()
{
    numRows = handler != nullptr ? handler->getNumAssignments() : 0;
    return numRows;
}

void MidiLearnPanel::removeAssignment (int row)
{
    const auto d = getData (row);

    // A used row can still have a null processor; nothing is removed then. The handler needs no
    // null test here, as without one getData() gives a default AutomationData, which has no
    // processor to act on.
    if (d.used && d.processor != nullptr)
        handler->removeControllerAssignment (d.processor.get(), d.attribute, juce::sendNotification);
}

bool MidiLearnPanel::setParameterRange (int row, juce::NormalisableRange<double> range)
{
    return handler != nullptr && handler->setAssignmentRange (row, range);
}

juce::NormalisableRange<double> MidiLearnPanel::getParameterRange (int row) const
{
    const auto d = getData (row);
    return d.used ? d.parameterRange : juce::NormalisableRange<double> (0.0, 1.0);
}

juce::NormalisableRange<double> MidiLearnPanel::getFullRange (int row) const
{
    const auto d = getData (row);
    return d.used ? d.fullRange : juce::NormalisableRange<double> (0.0, 1.0);
}

bool MidiLearnPanel::indexIsValid (int row) const
{
    return getData (row).used;
}

bool MidiLearnPanel::isInverted (int row) const
{
    const auto d = getData (row);
    return d.used && d.inverted;
}

ValueToTextConverter MidiLearnPanel::getValueToTextConverter (int row) const
{
    const auto d = getData (row);
    return d.used ? d.converter : ValueToTextConverter();
}

void MidiLearnPanel::setInverted (int row, bool value)
{
    if (indexIsValid (row))
        handler->setAssignmentInverted (row, value);
}

juce::String MidiLearnPanel::getCellText (int row, int columnId) const
{
    const auto d = getData (row);

    // The lines below dereference the processor, so a row without one shows blank cells.
    if (d.processor == nullptr)
        return {};

    if (columnId == ParameterColumn)
    {
        // A script control shows the name it gives the host, when it gives one.
        const auto scriptName = ScriptInterfaceQueries::getPluginParameterName (*d.processor, d.attribute);
        return scriptName.isNotEmpty() ? scriptName : d.processor->getParameterIdAsString (d.attribute);
    }

    if (columnId == IndexColumn)
        return juce::String ((int) d.controller.ccNumber);

    return {};
}

void MidiLearnPanel::changeListenerCallback (SafeChangeBroadcaster*)
{
    table.updateContent();
    // Covers changes inside a row, such as a flipped inversion, which leave the row count as it
    // was.
    repaint();
}

} // namespace orvo
