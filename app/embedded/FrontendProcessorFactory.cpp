#include "app/embedded/FrontendProcessorFactory.h"

#include "app/embedded/EmbeddedProject.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/project/files/FrontendHandler.h"

namespace orvo
{

std::unique_ptr<FrontendProcessor> createFrontendProcessor (juce::AudioDeviceManager* deviceManager,
                                                            juce::AudioProcessorPlayer* player)
{
    // Without a settings file (the first start) the settings restore checks nothing, and a
    // missing sample bank would play silence unnoticed: the samples are checked here instead.
    const auto firstStart = ! GlobalSettingManager::getGlobalSettingsFile().existsAsFile();

    const auto resources = EmbeddedProject::getResources();
    auto processor = std::make_unique<FrontendProcessor> (EmbeddedProject::getModuleTreePreset(), deviceManager, player, &resources);

    // Now that the module tree exists, the settings can also find out whether its samples are
    // installed; a failure there must not take the instrument down, the user sees it instead.
    try
    {
        GlobalSettingManager::restoreGlobalSettings (processor.get(), true);

        auto& sampleManager = processor->getSampleManager();
        auto* handler = dynamic_cast<FrontendHandler*> (&sampleManager.getFileHandler());

        if (firstStart && handler != nullptr
            && processor->getCurrentOverlayState() != OverlayMessageBroadcaster::CriticalCustomErrorMessage)
            handler->checkSampleReferences (true);

        if (handler == nullptr || handler->areSamplesFound())
            sampleManager.preloadEverything();
    }
    catch (const juce::String& error)
    {
        processor->setOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, error);
    }
    catch (const juce::Result& error)
    {
        processor->setOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage, error.getErrorMessage());
    }

    return processor;
}

} // namespace orvo
