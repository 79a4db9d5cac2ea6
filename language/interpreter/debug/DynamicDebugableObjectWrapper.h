#pragma once

#include "language/interpreter/debug/DebugableObjectBase.h"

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
    juce::String getDebugValue() const override         { return instanceId.toString(); }

    /** The properties holding functions (native methods or script functions), in property order. */
    void getAllFunctionNames (juce::Array<juce::Identifier>& ids) const override;

    /** The other properties, in property order. */
    void getAllConstants (juce::Array<juce::Identifier>& ids) const override;

    /** A copy of the value of the property at that index (of all properties); undefined when
        out of range.
    */
    const juce::var& getConstantValue (int index) const override;

    juce::DynamicObject* getObject() const noexcept     { return obj.get(); }

private:
    juce::DynamicObject::Ptr obj;
    juce::Identifier objectName, instanceId;
    mutable juce::var lastConstant;   // the copy getConstantValue hands out by reference

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicDebugableObjectWrapper)
};

} // namespace orvo
