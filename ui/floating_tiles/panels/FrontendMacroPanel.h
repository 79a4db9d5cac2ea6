#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/automation/MacroControlBroadcaster.h"
#include "ui/floating_tiles/panels/TableFloatingTileBase.h"

namespace orvo
{

/** The panel type "FrontendMacroPanel": one row per parameter connected to any of the eight
    macro controls, shown only while the project enables macros on the front interface.

    The rows are a snapshot of weak references taken at each row count; every macro
    connection change updates the table.
*/
class FrontendMacroPanel  : public TableFloatingTileBase,
                            public MacroControlBroadcaster::MacroConnectionListener
{
public:
    ORVO_PANEL_TYPE_ID ("FrontendMacroPanel")

    static constexpr const char* disabledText = "Macros are not enabled on the Front Interface";

    explicit FrontendMacroPanel (FloatingTile* parentTile);
    ~FrontendMacroPanel() override;

    int getNumRows() override;

    void removeAssignment (int row) override;
    bool setParameterRange (int row, juce::NormalisableRange<double> range) override;
    juce::NormalisableRange<double> getParameterRange (int row) const override;
    bool indexIsValid (int row) const override;
    bool isInverted (int row) const override;
    juce::NormalisableRange<double> getFullRange (int row) const override;
    ValueToTextConverter getValueToTextConverter (int row) const override;
    void setInverted (int row, bool value) override;
    juce::String getIndexName() const override                  { return "Source"; }
    juce::String getCellText (int row, int columnId) const override;

    void onMacroAssignmentChanged (int macroIndex, Processor* processor, int parameterIndex, bool wasAdded) override;

    void paint (juce::Graphics& g) override;

private:
    using ConnectionRef = juce::WeakReference<MacroControlBroadcaster::MacroControlledParameterData>;

    bool areMacrosEnabled() const;
    MacroControlBroadcaster::MacroControlledParameterData* getConnection (int row) const;
    MacroControlBroadcaster::MacroControlData* findMacroFor (MacroControlBroadcaster::MacroControlledParameterData& d) const;

    MacroControlBroadcaster* macroBroadcaster = nullptr;
    mutable SpinReadWriteLock connectionLock;
    juce::Array<ConnectionRef> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendMacroPanel)
};

} // namespace orvo
