#pragma once

#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

namespace orvo
{

/** Swaps two controller numbers: a controller with the number of one knob leaves with the
    number of the other. Pitch bend (128) and aftertouch (129) are never swapped.
*/
class CCSwapper  : public HardcodedScriptProcessor
{
public:
    CCSwapper (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse);

    static juce::Identifier getClassType()              { return "CCSwapper"; }
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "CC Swapper"; }
    juce::String getDescription() const override        { return "Swaps two control change numbers."; }

    void onInit() override;
    void onController() override;

private:
    Control* firstCC = nullptr;
    Control* secondCC = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CCSwapper)
};

} // namespace orvo
