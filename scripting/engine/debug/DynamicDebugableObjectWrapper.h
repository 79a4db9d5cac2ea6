#pragma once

#include "scripting/engine/debug/DebugableObjectBase.h"

namespace orvo
{

/** Lets a plain script object (a juce::DynamicObject) stand as a debuggable object, under a
    name and id given by whoever found it.
*/
class DynamicDebugableObjectWrapper  : public DebugableObjectBase
{
public:
    DynamicDebugableObjectWrapper (juce::DynamicObject::Ptr object, const juce::Identifier& name,
                                   const juce::Identifier& id)
        : obj (object), objectName (name), instanceId (id) {}

    juce::Identifier getObjectName() const override     { return objectName; }
    juce::Identifier getInstanceName() const override   { return instanceId; }
    juce::String getDebugTypeName() const override      { return "Object"; }
    juce::String getDebugValue() const override         { return juce::var (obj.get()).toString(); }

    juce::DynamicObject* getObject() const noexcept     { return obj.get(); }

private:
    juce::DynamicObject::Ptr obj;
    juce::Identifier objectName, instanceId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicDebugableObjectWrapper)
};

} // namespace orvo
