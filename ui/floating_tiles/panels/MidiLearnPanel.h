/*
 * Declares a table panel that answers the base class's questions about rows from a handler it
 * refers to but does not own. The row number is the only key to an assignment, so it should be
 * used at once and not kept across a change of the list.
 */
#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "ui/floating_tiles/panels/TableFloatingTileBase.h"

namespace orvo
{

/** The panel type "MidiLearnPanel": one row per MIDI controller assignment of the main
    controller's automation handler, read live from the handler; the table follows the
    handler's change messages.
*/
class MidiLearnPanel  : public TableFloatingTileBase,
                        public SafeChangeListener
{
public:
    ORVO_PANEL_TYPE_ID ("MidiLearnPanel")

    explicit MidiLearnPanel (FloatingTile* parentTile);
    ~MidiLearnPanel() override;

    int getNumRows() override;

    void removeAssignment (int row) override;
    bool setParameterRange (int row, juce::NormalisableRange<double> range) override;
    juce::NormalisableRange<double> getParameterRange (int row) const override;
    bool indexIsValid (int row) const override;
    bool isInverted (int row) const override;
    juce::NormalisableRange<double> getFullRange (int row) const override;
    ValueToTextConverter getValueToTextConverter (int row) const override;
    void setInverted (int row, bool value) override;
    juce::String getIndexName() const override                  { return "CC #"; }
    juce::String getCellText (int row, int columnId) const override;

    void changeListenerCallback (SafeChangeBroadcaster* b) override;

private:
    // Returns by value. A default AutomationData stands for a missing handler, so callers test
    // used or processor before relying on the other fields.
    MidiControllerAutomationHandler::AutomationData getData (int row) const;

    // Null without a main controller. The destructor uses it to stop listening, so the handler has
    // to outlive the panel.
    MidiControllerAutomationHandler* handler = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnPanel)
};

} // namespace orvo
