/*
 * Exchanges two controller numbers as events pass through, reading both knobs afresh for each
 * controller event, so a knob change takes hold from the next event on.
 */
#include "scripting/processors/hardcoded/CCSwapper.h"

namespace orvo
{

CCSwapper::CCSwapper (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : HardcodedScriptProcessor (mc, id, synthToUse)
{
    onInit();
    registerControlParameters();
}

void CCSwapper::onInit()
{
    controls.setHeight (50);
    controls.setName ("CC Swapper");

    firstCC = &controls.addKnob ("FirstCC", 0, 0).set ("min", 0).set ("max", 127).set ("stepSize", 1);
    secondCC = &controls.addKnob ("SecondCC", 140, 0).set ("min", 0).set ("max", 127).set ("stepSize", 1);
}

void CCSwapper::onController()
{
    const auto c = currentEvent->getControllerNumber();
    const auto first = (int) firstCC->getNumber();
    const auto second = (int) secondCC->getNumber();

    // With the knobs at 1 and 11, controller 1 leaves as 11 and controller 11 as 1; equal knobs
    // change nothing.
    if (c == first)
        currentEvent->setNoteNumber (second);
    else if (c == second)
        currentEvent->setNoteNumber (first);
}

} // namespace orvo
