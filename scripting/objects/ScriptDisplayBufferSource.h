#pragma once

#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/base/Processor.h"
#include "language/interpreter/ScriptingObject.h"

namespace orvo
{

class ProcessorWithExternalData;

namespace ScriptingObjects
{

/** The script's "DisplayBufferSource": hands out "DisplayBuffer" objects for the display
    buffers of one module (an analyser, an envelope, an equaliser). Made by the Synth object's
    "getDisplayBufferSource"; it has no constants and no other methods.
*/
class ScriptDisplayBufferSource  : public ConstScriptingObject
{
public:
    ScriptDisplayBufferSource (ScriptEngineOwner* owner, ProcessorWithExternalData* module);

    juce::Identifier getObjectName() const override;

    ProcessorWithExternalData* getModule() const noexcept;

    bool objectExists() const override                  { return getModule() != nullptr; }
    bool objectDeleted() const override                 { return getModule() == nullptr; }

    /** A new "DisplayBuffer" on the module's display buffer at the index; undefined without a
        module, and after the report "Can't find buffer at index <index>" for an index the
        module has no display buffer at.
    */
    juce::var getDisplayBuffer (int index) const;

    /** The text of the last silent report, empty when none was made. */
    juce::String getLastReport() const                  { return lastReport; }

private:
    juce::WeakReference<kurn::ExternalDataHolder> module;

    // Cleared under the audio lock before the module is deleted without it (the holder side's
    // reference clears only then): the note callbacks check this one first.
    juce::WeakReference<Processor> processor;
    const bool isProcessor;
    mutable juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptDisplayBufferSource)
};

} // namespace ScriptingObjects
} // namespace orvo
