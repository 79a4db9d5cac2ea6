// The host state of the main controller: the binary value tree "ControlData" that hosts keep in
// their projects. The instrument processor's state restore reads it in its own order, so the
// order and the presence of each part written here are part of the stored format.

#include "engine/main_controller/MainController.h"

#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/main_controller/services/HostStateIds.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/presets/UserPresetHelpers.h"

namespace orvo
{

namespace
{
    /** The user-preset folder that a stored preset path is relative to: the current
        expansion's, else the project's.
    */
    juce::File getUserPresetFolder (MainController& mc)
    {
        if (auto* e = mc.getExpansionHandler().getCurrentExpansion())
            return e->getSubDirectory (FileHandlerBase::UserPresets);

        return mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
    }

    /** A preset inside the user-preset folder is stored relative to it with '/' on every
        system, so that projects move between systems; any other preset by its full path.
    */
    juce::String getStoredPresetPath (const juce::File& presetFile, const juce::File& presetFolder)
    {
        if (presetFolder != juce::File() && presetFile.isAChildOf (presetFolder))
            return presetFile.getRelativePathFrom (presetFolder).replaceCharacter ('\\', '/');

        return presetFile.getFullPathName();
    }
}

void MainController::saveInterfaceData (juce::ValueTree& state)
{
    juce::ValueTree interfaceData (HostStateIds::InterfaceData);

    for (auto* p : UserPresetHelpers::findInterfaceProcessors (getMainSynthChain()))
    {
        auto content = UserPresetHelpers::getInterfaceContent (p)->exportInterfaceContent();
        content.setProperty (HostStateIds::Processor, p->getId(), nullptr);
        interfaceData.addChild (content, -1, nullptr);
    }

    state.addChild (interfaceData, -1, nullptr);
}

void MainController::saveToMemoryBlock (juce::MemoryBlock& destination, int programNumber)
{
    juce::MemoryOutputStream output (destination, true);
    juce::ValueTree state (HostStateIds::ControlData);

    if (auto* e = expansionHandler->getCurrentExpansion())
        state.setProperty (HostStateIds::CurrentExpansion, e->getName(), nullptr);

    userPresetHandler->saveManagerState (state, UserPresetIds::Modules);
    userPresetHandler->saveManagerState (state, UserPresetIds::MidiAutomation);

    if (userPresetHandler->isUsingCustomDataModel())
        userPresetHandler->saveManagerState (state, UserPresetIds::CustomJSON);
    else
        saveInterfaceData (state);

    const auto* settings = dynamic_cast<const GlobalSettingManager*> (this);
    const auto hostTempo = settings != nullptr ? settings->getGlobalBPM() : GlobalSettingManager::unsetBPM;

    state.setProperty (HostStateIds::MidiChannelFilterData, getMainSynthChain()->getActiveChannelData().exportData(), nullptr);
    state.setProperty (HostStateIds::Program, programNumber, nullptr);
    state.setProperty (HostStateIds::HostTempo, hostTempo, nullptr);
    state.setProperty (HostStateIds::UserPreset, getStoredPresetPath (userPresetHandler->getCurrentPresetFile(),
                                                                       getUserPresetFolder (*this)), nullptr);
    state.setProperty (HostStateIds::Version, ProjectInfo::getVersionString(), nullptr);

    userPresetHandler->saveManagerState (state, UserPresetIds::MPEData);

    if (macroSection->areMacrosEnabled())
        if (auto* macroChain = macroSection->getMacroChain())
            macroChain->storeMacros (state);

    state.writeToStream (output);
}

} // namespace orvo
