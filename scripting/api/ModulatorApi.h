#pragma once

#include "language/interpreter/ScriptingObject.h"

namespace orvo
{
class Modulator;
class Processor;

namespace ScriptingApi
{

/** The script's "Modulator" object in a script modulator: bypass and intensity of the script's
    own modulator. Once the modulator is gone the calls do nothing.
*/
class ModulatorApi  : public ConstScriptingObject
{
public:
    ModulatorApi (ScriptEngineOwner* owner, Modulator* modulator);
    ~ModulatorApi() override;

    juce::Identifier getObjectName() const override;

    bool objectExists() const override          { return modulator != nullptr; }

    void setBypassed (bool shouldBeBypassed);
    void setIntensity (float newIntensity);

private:
    juce::WeakReference<Processor> modulator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorApi)
};

} // namespace ScriptingApi
} // namespace orvo
