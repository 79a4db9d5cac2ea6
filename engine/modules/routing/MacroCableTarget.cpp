/*
 * Scales each cable value to the macro range and hands it to the slot found through the main
 * controller's synth chain, skipping repeats if asked to.
 */
#include "engine/modules/routing/MacroCableTarget.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{

MacroCableTarget::MacroCableTarget (MainController* mc, int index, bool shouldOnlySendChanges)
    : ControlledObject (mc), onlyWhenChanged (shouldOnlySendChanges), macroIndex (index)
{
}

void MacroCableTarget::sendValue (double normalisedValue)
{
    auto* mc = getMainController();
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    // Looked up on each value: a slot may come and go with the tree.
    auto* slot = chain != nullptr ? chain->getMacroControlData (macroIndex) : nullptr;

    const auto v = (float) (juce::jlimit (0.0, 1.0, normalisedValue) * 127.0);

    if (onlyWhenChanged && v == lastValue.load())
        return;

    if (slot != nullptr)
    {
        // A new value that finds no slot is not remembered, so it still goes out when repeated
        // once the slot exists.
        lastValue.store (v);
        slot->setValue (v);
    }
}

} // namespace orvo
