#include "app/embedded/FrontendProcessorFactory.h"

#include "app/embedded/EmbeddedProject.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"

namespace orvo
{

std::unique_ptr<FrontendProcessor> createFrontendProcessor (juce::AudioDeviceManager* deviceManager,
                                                            juce::AudioProcessorPlayer* player)
{
    const auto resources = EmbeddedProject::getResources();
    auto processor = std::make_unique<FrontendProcessor> (EmbeddedProject::getModuleTreePreset(), deviceManager, player, &resources);

    // Now that the module tree exists, the settings can also find out whether its samples are
    // installed.
    GlobalSettingManager::restoreGlobalSettings (processor.get(), true);
    return processor;
}

} // namespace orvo
