#pragma once

#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/modules/routing/GlobalRoutingManager.h"

namespace orvo
{

/** A custom automation slot's connection to a global routing cable: the slot's values go
    into the cable (normalised to 0...1), and values that other writers send into the cable
    set the slot, which forwards them to its other connections but not back to the cable.
*/
class MainController::UserPresetHandler::CustomAutomationData::CableConnection
    : public ConnectionBase,
      public lattix::routing::GlobalRoutingManager::CableTargetBase
{
public:
    using Manager = lattix::routing::GlobalRoutingManager;

    /** Takes the controller's cable with the id, creating the manager and cable as needed. */
    CableConnection (MainController* mc, const juce::String& cableId);
    ~CableConnection() override;

    /** Valid while it has a cable. */
    bool isValid() const override                           { return cable != nullptr; }

    /** Caller's thread (the audio thread for MIDI automation): sends the value normalised
        through the slot's range, without allocating.
    */
    void forwardValue (float value, dispatch::DispatchType mode) override;
    juce::String describe() const override;
    float readCurrentValue() const override;
    void setOwningSlot (CustomAutomationData* slot) override  { owningSlot.store (slot); }

    juce::String getTargetId() const override               { return "Automation"; }

    /** The cable's sending thread: sets the slot with the value in the slot's range. */
    void sendValue (double normalisedValue) override;

    /** Hands the maker to the slots (at start-up). */
    static void registerFactory();

private:
    Manager::Cable* getCable() const noexcept               { return dynamic_cast<Manager::Cable*> (cable.get()); }

    Manager::SlotBase::Ptr cable;
    std::atomic<CustomAutomationData*> owningSlot { nullptr };
    bool receiving = false;
    const juce::NormalisableRange<float> ownRange { 0.0f, 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableConnection)
};

} // namespace orvo
