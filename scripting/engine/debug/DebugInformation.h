#pragma once

#include "scripting/engine/debug/DebugInformationBase.h"

namespace orvo
{

/** The common base of the engine's debug entries: an entry with a fixed category (register,
    constant, inline function...) whose data-type column shows the category's name.
*/
class DebugInformation  : public DebugInformationBase
{
public:
    /** The categories of the engine's debug list. */
    enum Type
    {
        RegisterVariables = 0,
        Variables,
        Constants,
        InlineFunction,
        Globals,
        Callback,
        ApiObject,
        ExternalFunction,
        Namespace,
        numTypes
    };

    explicit DebugInformation (int category) : type (category) {}

    /** "Register", "Variables", ... ; empty for the API category and unknown numbers. */
    static juce::String getTextForCategory (int category);

    int getType() const override                                 { return type; }
    juce::String getTextForType() const override;
    juce::String getTextForDataType() const override             { return getTextForCategory (type); }
    juce::String getCodeToInsert() const override                { return getTextForName(); }
    juce::AttributedString getDescription() const override       { return DebugableObjectBase::createEmptyDescription(); }

private:
    const int type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugInformation)
};

} // namespace orvo
