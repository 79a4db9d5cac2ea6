#pragma once

#include "language/interpreter/debug/DebugInformationBase.h"

namespace orvo
{

/** A debug entry whose texts its creator sets (the constants of an API class, documentation
    rows). Everything starts empty, the type number at 0, and the entry is watchable and
    autocompleteable.
*/
class SettableDebugInfo  : public DebugInformationBase
{
public:
    SettableDebugInfo() = default;

    int getType() const override                                   { return typeValue; }
    juce::String getTextForName() const override                   { return name; }
    juce::String getTextForType() const override                   { return typeName; }
    juce::String getTextForDataType() const override               { return dataType; }
    juce::String getTextForValue() const override                  { return value; }
    juce::String getCodeToInsert() const override                  { return codeToInsert; }
    juce::AttributedString getDescription() const override         { return description; }
    DebugableObjectBase::Location getLocation() const override     { return location; }
    bool isWatchable() const override                              { return watchable; }
    bool isAutocompleteable() const override                       { return autocompleteable; }

    juce::String name, typeName, dataType, value, codeToInsert;
    juce::AttributedString description;
    int typeValue = 0;
    DebugableObjectBase::Location location;
    bool watchable = true;
    bool autocompleteable = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettableDebugInfo)
};

} // namespace orvo
