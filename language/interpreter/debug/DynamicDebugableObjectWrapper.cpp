#include "language/interpreter/debug/DynamicDebugableObjectWrapper.h"

#include "language/interpreter/OrvoJavascriptEngine.h"
#include "engine/foundation/variant/GlobalVariableObject.h"

namespace orvo
{

static bool isFunctionValue (const juce::var& v)
{
    return v.isMethod() || OrvoJavascriptEngine::isFunctionObject (v);
}

/** The properties to list: for the globals a copy made under their lock. */
static juce::var getWalkable (const juce::DynamicObject::Ptr& o)
{
    return GlobalVariableObject::getWalkableValue (juce::var (o.get()));
}

void DynamicDebugableObjectWrapper::getAllFunctionNames (juce::Array<juce::Identifier>& ids) const
{
    const auto walked = getWalkable (obj);

    for (auto& p : walked.getDynamicObject()->getProperties())
        if (isFunctionValue (p.value))
            ids.add (p.name);
}

void DynamicDebugableObjectWrapper::getAllConstants (juce::Array<juce::Identifier>& ids) const
{
    const auto walked = getWalkable (obj);

    for (auto& p : walked.getDynamicObject()->getProperties())
        if (! isFunctionValue (p.value))
            ids.add (p.name);
}

const juce::var& DynamicDebugableObjectWrapper::getConstantValue (int index) const
{
    const auto walked = getWalkable (obj);
    auto& props = walked.getDynamicObject()->getProperties();
    lastConstant = juce::isPositiveAndBelow (index, props.size()) ? props.getValueAt (index) : juce::var::undefined();
    return lastConstant;
}

} // namespace orvo
