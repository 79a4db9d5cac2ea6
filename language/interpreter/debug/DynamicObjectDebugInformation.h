#pragma once

#include "language/interpreter/debug/DebugInformation.h"
#include "language/interpreter/debug/DynamicDebugableObjectWrapper.h"

namespace orvo
{

/** A debug entry for one property of a script object (a root variable, a global). It keeps the
    object by counted reference; once the object is released elsewhere the entry reads as
    "dangling".
*/
class DynamicObjectDebugInformation  : public DebugInformation
{
public:
    DynamicObjectDebugInformation (juce::DynamicObject* object, const juce::Identifier& id, int category)
        : DebugInformation (category), obj (object), propertyId (id) {}

    juce::String getTextForName() const override              { return propertyId.toString(); }
    juce::String getTextForDataType() const override;
    juce::String getTextForValue() const override;

    /** False for "Array", "String", "Buffer" and "Libraries". */
    bool isWatchable() const override;
    juce::var getVariantCopy() const override;

    /** A new wrapper when the property holds a plain object; replaces the previous one. */
    DebugableObjectBase* getDebugableObject() override;
    juce::AttributedString getDescription() const override    { return DebugableObjectBase::createEmptyDescription(); }

    /** Drops the object, as when the engine that held it is gone. */
    void releaseObject()                                       { obj = nullptr; }

private:
    juce::DynamicObject::Ptr obj;
    juce::Identifier propertyId;
    std::unique_ptr<DynamicDebugableObjectWrapper> wrapper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicObjectDebugInformation)
};

} // namespace orvo
