/*
 * Turns the two autosave settings into the state of one timer. updateAutosaving() reads the switch
 * and then the interval afresh through getSetting(); nothing here watches the settings, so a
 * running timer keeps its old period until it is started again.
 */
#include "engine/main_controller/AutoSaver.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/main_controller/settings/SettingIds.h"

namespace orvo
{

void AutoSaver::updateAutosaving()
{
    if (isAutoSaving())
        enableAutoSaving();
    else
        disableAutoSaving();
}

int AutoSaver::getIntervalInMinutes() const
{
    const auto minutes = (int) getSetting (OrvoSettings::KeyIds::AutosaveInterval);

    if (minutes >= (int) OrvoSettings::Data::minAutosaveInterval && minutes <= (int) OrvoSettings::Data::maxAutosaveInterval)
        return minutes;

    return defaultIntervalMinutes;
}

void AutoSaver::enableAutoSaving()
{
    // The timer counts in milliseconds: 5 minutes become 300000.
    startTimer (getIntervalInMinutes() * 60000);
}

void AutoSaver::disableAutoSaving()
{
    stopTimer();
}

bool AutoSaver::isAutoSaving() const
{
    return OrvoSettings::Data::isSettingOn (getSetting (OrvoSettings::KeyIds::EnableAutosave));
}

juce::var AutoSaver::getSetting (const juce::Identifier& key) const
{
    // A null controller also fails this cast and ends in the void var below, which
    // getIntervalInMinutes() converts to 0.
    if (auto* manager = dynamic_cast<GlobalSettingManager*> (mainController))
        if (auto* data = manager->getSettingsObject())
            return data->getSetting (key);

    return {};
}

} // namespace orvo
