#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/modules/routing/GlobalRoutingManager.h"

namespace orvo
{

/** Drives one macro control of the main chain from a global cable: the cable's 0...1 becomes
    the macro's 0...127. Made by a script's cable reference ("connectToMacroControl").
*/
class MacroCableTarget  : public lattix::routing::GlobalRoutingManager::CableTargetBase,
                          public ControlledObject
{
public:
    MacroCableTarget (MainController* mc, int macroIndex, bool onlyWhenChanged);

    juce::String getTargetId() const override          { return "Macro " + juce::String (macroIndex + 1); }

    /** Sets the macro; with onlyWhenChanged a repeated value is skipped. Any thread the cable
        is driven from.
    */
    void sendValue (double normalisedValue) override;

    int getMacroIndex() const noexcept                  { return macroIndex; }

private:
    const bool onlyWhenChanged;
    std::atomic<float> lastValue { -1.0f };
    const int macroIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroCableTarget)
};

} // namespace orvo
