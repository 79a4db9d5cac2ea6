#pragma once

#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{
namespace ScriptingObjects
{

/** The script's handle "Effect" on one effect module: the shared handle methods, a suspension
    query and a restore that holds the audio off while the effect changes. Made by the Synth
    object's lookups and "addEffect", and by the slot handle.
*/
class ScriptingEffect  : public ProcessorHandle
{
public:
    /** The "FilterModes" object: every filter mode as a named number, no methods. */
    class FilterModeObject  : public ConstScriptingObject
    {
    public:
        static constexpr int numFilterModes = 18;

        explicit FilterModeObject (ScriptEngineOwner* owner);
        juce::Identifier getObjectName() const override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterModeObject)
    };

    ScriptingEffect (ScriptEngineOwner* owner, Processor* effect);

    juce::Identifier getObjectName() const override;

    /** True when the effect may be suspended on silence and is suspended now. */
    bool isSuspended() const;

    /** Holds the audio off (a suspension ticket, a wait of at most a second on the workers). */
    void restoreState (const juce::String& base64State) override;

    /** Stores the description of the draggable filter bands of an effect with custom filter
        statistics (the statistics made from then on apply it); nothing for other effects.
    */
    void setDraggableFilterData (const juce::var& filterData);

    /** The stored description, undefined for an effect without custom filter statistics. */
    juce::var getDraggableFilterData() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingEffect)
};

} // namespace ScriptingObjects
} // namespace orvo
