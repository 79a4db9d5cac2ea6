#pragma once

#include "language/interpreter/debug/ObjectDebugInformation.h"

namespace orvo
{

/** An object entry listed under a name of its own instead of the object's debug name: the
    engine lists callable members of objects as "%PARENT%.member" with it.
*/
class ObjectDebugInformationWithCustomName  : public ObjectDebugInformation
{
public:
    ObjectDebugInformationWithCustomName (DebugableObjectBase* object, int typeNumber, const juce::String& customName)
        : ObjectDebugInformation (object, typeNumber), name (customName)
    {
    }

    juce::String getTextForName() const override   { return name; }

private:
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectDebugInformationWithCustomName)
};

} // namespace orvo
