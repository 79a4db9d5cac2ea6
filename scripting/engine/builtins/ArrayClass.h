#pragma once

#include "scripting/engine/RootObject.h"

namespace orvo
{

/** The methods of every array value, as one dynamic object registered under "Array". Arrays
    share their element list, so the methods change the this-array in place and every value that
    refers to it sees the change. A this-object that is not an array gives a neutral result and
    no error.
*/
struct OrvoJavascriptEngine::RootObject::ArrayClass  : public juce::DynamicObject
{
    ArrayClass();

    /** The elements' texts in natural order: digit runs compare as numbers, letters ignore case. */
    static void sortNatural (juce::Array<juce::var>& elements);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrayClass)
};

} // namespace orvo
