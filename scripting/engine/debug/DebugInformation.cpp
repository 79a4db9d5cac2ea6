/*
 * Gives a debug entry the texts for its category and type. The category label comes from a fixed
 * switch, while the type name is worked out from a copy of the entry's value on each call.
 */
#include "scripting/engine/debug/DebugInformation.h"
#include "scripting/engine/debug/DebugHelpers.h"

namespace orvo
{

juce::String DebugInformation::getTextForCategory (int category)
{
    // The labels are not the enumerators' spelling: RegisterVariables gives "Register" and
    // Constants gives "Constant".
    switch (category)
    {
        case RegisterVariables: return "Register";
        case Variables:         return "Variables";
        case Constants:         return "Constant";
        case InlineFunction:    return "InlineFunction";
        case Globals:           return "Globals";
        case Callback:          return "Callback";
        case ExternalFunction:  return "ExternalFunction";
        case Namespace:         return "Namespace";
        default:                return {};
    }
}

juce::String DebugInformation::getTextForType() const
{
    return DebugHelpers::getVarType (getVariantCopy());
}

} // namespace orvo
