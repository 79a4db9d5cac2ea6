// The main controller's members that read the global setting manager. They live beside the
// settings because the controller itself knows the manager only through a dynamic cast.

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/foundation/helpers/DeviceType.h"

namespace orvo
{

double MainController::getVoiceAmountMultiplier() const
{
    const auto deviceType = DeviceType::getCurrent();

    if (deviceType == DeviceType::iPadAUv3 || deviceType == DeviceType::iPhoneAUv3)
        return 0.25;

    if (auto* manager = dynamic_cast<const GlobalSettingManager*> (this))
    {
        switch (manager->getVoiceAmountSetting())
        {
            case 2:  return 0.5;
            case 4:  return 0.25;
            case 8:  return 0.125;
            default: break;
        }
    }

    return 1.0;
}

juce::var MainController::getScriptingSetting (const juce::Identifier& key) const
{
    if (auto* manager = dynamic_cast<const GlobalSettingManager*> (this))
        if (auto* data = manager->getSettingsObject())
            return data->getSetting (key);

    return {};
}

} // namespace orvo
