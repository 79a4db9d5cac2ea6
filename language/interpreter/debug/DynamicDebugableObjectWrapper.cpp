#include "language/interpreter/debug/DynamicDebugableObjectWrapper.h"

#include "language/interpreter/OrvoJavascriptEngine.h"

namespace orvo
{

static bool isFunctionValue (const juce::var& v)
{
    return v.isMethod() || OrvoJavascriptEngine::isFunctionObject (v);
}

void DynamicDebugableObjectWrapper::getAllFunctionNames (juce::Array<juce::Identifier>& ids) const
{
    for (auto& p : obj->getProperties())
        if (isFunctionValue (p.value))
            ids.add (p.name);
}

void DynamicDebugableObjectWrapper::getAllConstants (juce::Array<juce::Identifier>& ids) const
{
    for (auto& p : obj->getProperties())
        if (! isFunctionValue (p.value))
            ids.add (p.name);
}

const juce::var& DynamicDebugableObjectWrapper::getConstantValue (int index) const
{
    auto& props = obj->getProperties();
    lastConstant = juce::isPositiveAndBelow (index, props.size()) ? props.getValueAt (index) : juce::var::undefined();
    return lastConstant;
}

} // namespace orvo
