#pragma once

#include "language/interpreter/debug/DebugInformation.h"

namespace orvo
{

/** A debug entry on a debuggable object (an API object, a namespace, an inline function, a
    callback), held by weak reference: once the object is gone the entry reads empty.
*/
class DebugableObjectInformation  : public DebugInformation
{
public:
    DebugableObjectInformation (DebugableObjectBase* object, const juce::Identifier& id, int category,
                                const juce::Identifier& namespaceId = {}, const juce::String& description = {});

    juce::String getTextForName() const override;
    juce::String getTextForDataType() const override;
    juce::String getTextForValue() const override;
    int getNumChildElements() const override;
    Ptr getChildElement (int index) override;
    bool isWatchable() const override;
    DebugableObjectBase* getObject() override                  { return obj.get(); }
    DebugableObjectBase* getDebugableObject() override         { return obj.get(); }
    juce::AttributedString getDescription() const override    { return description; }

private:
    juce::AttributedString description;
    juce::WeakReference<DebugableObjectBase> obj;
    juce::Identifier id, namespaceId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugableObjectInformation)
};

} // namespace orvo
