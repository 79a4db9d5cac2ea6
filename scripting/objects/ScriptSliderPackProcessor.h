#pragma once

#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/base/Processor.h"
#include "language/interpreter/ScriptingObject.h"

namespace orvo
{
namespace ScriptingObjects
{

/** The script's handle "SliderPackProcessor": hands out "SliderPackData" objects for the slider
    packs of one module. Made by the Synth object's "getSliderPackProcessor"; it has no
    constants and no other methods.
*/
class ScriptSliderPackProcessor  : public ConstScriptingObject
{
public:
    ScriptSliderPackProcessor (ScriptEngineOwner* owner, kurn::ExternalDataHolder* module);

    static juce::Identifier getClassName();
    juce::Identifier getObjectName() const override     { return getClassName(); }

    Processor* getModule() const noexcept               { return module.get(); }

    bool objectExists() const override                  { return module != nullptr; }
    bool objectDeleted() const override                 { return module == nullptr; }

    /** A new "SliderPackData" on the module's slider-pack slot (the index is not checked: an
        index the module lacks gives an object without data); "Not a valid object" and
        undefined when the module is missing or has no external data.
    */
    juce::var getSliderPack (int sliderPackIndex) const;

    /** The text of the last silent report, empty when none was made. */
    juce::String getLastReport() const                  { return lastReport; }

private:
    juce::WeakReference<Processor> module;
    mutable juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptSliderPackProcessor)
};

} // namespace ScriptingObjects
} // namespace orvo
