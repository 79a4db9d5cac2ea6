#pragma once

#include "engine/main_controller/presets/OrvoPluginParameterBase.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <memory>

namespace orvo
{

/** The order of the plug-in parameters that a script installs with
    setPluginParameterSortFunction: its function is called with two objects describing the
    parameters ("type", "parameterIndex", "typeIndex", "group", "name") and answers below 0 when
    the first goes before the second. Where the function can't answer (its engine or the function
    is gone, the call failed, or it returned nothing), the parameter indexes decide.
*/
class CustomSorter
{
public:
    CustomSorter (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& function);

    /** The comparison, called synchronously on the sorting thread. */
    int compare (OrvoPluginParameterBase* first, OrvoPluginParameterBase* second);

    /** The sort function for the user-preset handler: this comparison for a callable script
        value, the default order by index for any other value.
    */
    static OrvoPluginParameterBase::SortFunction create (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine,
                                                         const juce::var& function);

private:
    void fill (juce::DynamicObject& target, OrvoPluginParameterBase& parameter) const;

    const juce::Identifier typeId { "type" }, parameterIndexId { "parameterIndex" }, typeIndexId { "typeIndex" },
                           groupId { "group" }, nameId { "name" };

    WeakCallbackHolder callback;
    juce::var objects[2];

    JUCE_DECLARE_NON_COPYABLE (CustomSorter)
};

} // namespace orvo
