#pragma once

#include "scripting/engine/RootObject.h"

namespace orvo
{

/** The script language's built-in "Math" object: eight constants and pure functions on script
    values, bound per argument count so that a call with the wrong number of arguments is refused
    when the script is compiled. Every method but random and randInt may be folded into a
    constant when its arguments are constant.
*/
struct OrvoJavascriptEngine::RootObject::MathClass  : public ApiClass
{
    MathClass();

    juce::Identifier getObjectName() const override;

    /** Appends a name to the list of registered function names, in registration order. */
    void addFunctionName (const juce::Identifier& name)     { functionNames.add (name); }

    const juce::Array<juce::Identifier>& getFunctionNames() const noexcept  { return functionNames; }

    /** Maps a normalised value into the range that the script value describes; 0 .. 1 when it
        describes none.
    */
    static double from0To1 (double value, const juce::var& rangeObject);

    /** Normalises a value of the range that the script value describes. */
    static double to0To1 (double value, const juce::var& rangeObject);

private:
    juce::Array<juce::Identifier> functionNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MathClass)
};

} // namespace orvo
