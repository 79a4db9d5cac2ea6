#pragma once

#include "app/frontend/CustomAutomationParameter.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/app/frontend/support/SinePreset.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** Records what the host hears of its parameters. */
struct ParamsHostRecorder  : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        const juce::ScopedLock sl (lock);
        changes.add ({ index, value });

        if (auto* mc = dynamic_cast<MainController*> (p))
            controllerNotifiedDuringChange |= mc->shouldNotifyHost();
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::Array<std::pair<int, float>> getChanges() const
    {
        const juce::ScopedLock sl (lock);
        return changes;
    }

    juce::CriticalSection lock;
    juce::Array<std::pair<int, float>> changes;

    /** Set when a change reached the host while the controller still let other parameters
        notify it (they would send their values back into the same notification).
    */
    bool controllerNotifiedDuringChange = false;
};

/** A front end with a sine generator, whose custom automation slots come from a JSON list
    (as the interface script installs them) before the host parameters are built.
*/
class ParamsHostParameterTest  : public ::testing::Test
{
protected:
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    ~ParamsHostParameterTest() override
    {
        processor.removeListener (&host);
    }

    /** Installs the slots and builds the host parameters again. */
    void installSlots (const juce::String& jsonText)
    {
        installSlots (processor, jsonText);
        processor.addListener (&host);
    }

    /** The same for another processor. */
    static void installSlots (FrontendProcessor& p, const juce::String& jsonText)
    {
        auto& presets = p.getUserPresetHandler();
        presets.setUseCustomUserPresetModel (true, false);

        Slot::List list;
        const auto json = juce::JSON::parse (jsonText);

        for (int i = 0; i < json.size(); ++i)
        {
            list.add (new Slot (&p, i, json[i], list));
            ASSERT_TRUE (list.getLast()->getResult().wasOk()) << list.getLast()->getResult().getErrorMessage();
        }

        presets.setCustomAutomation (list);
        p.createHostParameters (p);
    }

    Slot::Ptr getSlot (const juce::String& id)
    {
        return processor.getUserPresetHandler().getCustomAutomationData (id);
    }

    CustomAutomationParameter* getParameter (int index)
    {
        return dynamic_cast<CustomAutomationParameter*> (processor.getParameters()[index]);
    }

    float getSineGain()
    {
        return processor.getMainSynthChain()->getHandler()->getProcessor (0)->getAttribute (ModulatorSynth::Gain);
    }

    ScopedSettingsFolder settingsFolder;
    FrontendProcessor processor { createSinePreset() };
    ParamsHostRecorder host;
};

} // namespace orvo::testing
