/*
 * Keeps the macro side of controller assignments: the chain whose slots are in use, a controller
 * number per macro, and the index of the macro that waits for a learn. Starting a learn stores the
 * chain and arms an index; completing it writes the number here and into the chain's slot, then
 * disarms. The removal methods walk the chain's slots when a processor or one of its parameters
 * goes, and then have the chain announce one macro change. Without a chain the removals do
 * nothing.
 */
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{

MainController::MacroSection::MacroSection (MainController& mc)
    : controller (mc),
      midiControllerHandler (&mc)
{
    // The array has no initialiser of its own, so the loop gives each macro -1, the mark for no
    // controller.
    for (auto& n : controllerNumbers)
        n.store (-1);
}

MainController::MacroSection::~MacroSection() = default;

//==============================================================================
ModulatorSynthChain* MainController::MacroSection::getMacroChain() const noexcept
{
    return macroChain.get();
}

void MainController::MacroSection::setMacroChain (ModulatorSynthChain* chain)
{
    macroChain = chain;
}

//==============================================================================
void MainController::MacroSection::startMacroMidiLearn (ModulatorSynthChain* chain, int macroIndex)
{
    // The chain goes in before the index, so that a completion that sees the armed index also
    // finds its chain.
    setMacroChain (chain);
    midiLearnIndex.store (macroIndex);
}

void MainController::MacroSection::completeMacroMidiLearn (int controllerNumber)
{
    const auto index = midiLearnIndex.load();

    // -1 means that no macro waits; an index past the last macro is ignored too and stays armed.
    if (! juce::isPositiveAndBelow (index, numMacros))
        return;

    controllerNumbers[(size_t) index].store (controllerNumber);

    // Without a chain the number is still kept in the section.
    if (auto* chain = getMacroChain())
        if (auto* slot = chain->getMacroControlData (index))
            slot->setControllerNumber (controllerNumber);

    midiLearnIndex.store (-1);
}

void MainController::MacroSection::setMacroControllerNumber (int macroIndex, int controllerNumber)
{
    if (juce::isPositiveAndBelow (macroIndex, numMacros))
        controllerNumbers[(size_t) macroIndex].store (controllerNumber);
}

int MainController::MacroSection::getMacroControllerNumber (int macroIndex) const
{
    return juce::isPositiveAndBelow (macroIndex, numMacros) ? controllerNumbers[(size_t) macroIndex].load() : -1;
}

int MainController::MacroSection::findMacroForControllerNumber (int controllerNumber) const
{
    // Searching for -1 finds the first macro without a controller.
    for (int i = 0; i < numMacros; ++i)
        if (controllerNumbers[(size_t) i].load() == controllerNumber)
            return i;

    return -1;
}

bool MainController::MacroSection::hasMacroControllerNumbers() const
{
    for (const auto& n : controllerNumbers)
        if (n.load() != -1)
            return true;

    return false;
}

void MainController::MacroSection::startMacroParameterLearn (ModulatorSynthChain* chain, int macroIndex)
{
    setMacroChain (chain);
    parameterLearnIndex.store (macroIndex);
}

//==============================================================================
ModulatorSynthChain* MainController::MacroSection::getChainForConnectionsOf (Processor* p) const
{
    auto* chain = getMacroChain();

    // A chain that is being deleted gets null for itself, so its own slots are left alone.
    if (chain == nullptr || p == static_cast<Processor*> (chain))
        return nullptr;

    return chain;
}

void MainController::MacroSection::removeProcessorConnections (Processor* p)
{
    auto* chain = getChainForConnectionsOf (p);

    if (chain == nullptr)
        return;

    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
        if (auto* slot = chain->getMacroControlData (i))
            slot->removeParametersOfProcessor (p);

    chain->notifyOtherChange (Processor::macroChange, dispatch::DispatchType::async);
}

void MainController::MacroSection::removeConnectionByName (Processor* p, const juce::String& parameterName)
{
    auto* chain = getChainForConnectionsOf (p);

    if (chain == nullptr)
        return;

    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
    {
        if (auto* slot = chain->getMacroControlData (i))
        {
            // One at a time from the end, so the positions still to look at stay valid.
            for (int j = slot->getNumParameters(); --j >= 0;)
                if (auto* d = slot->getParameterData (j))
                    if (d->getProcessor() == p && d->getParameterName() == parameterName)
                        slot->disconnectParametersAt ({ j }, juce::sendNotificationAsync);
        }
    }

    // Announced once after all slots, also when no connection matched.
    chain->notifyOtherChange (Processor::macroChange, dispatch::DispatchType::async);
}

} // namespace orvo
