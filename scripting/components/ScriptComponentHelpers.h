#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <cmath>
#include <limits>

namespace orvo
{

class MainController;

namespace ScriptingApi
{

/** The main controller of the script processor that owns a component, or none once the
    processor is gone.
*/
inline MainController* getMainControllerOf (const ScriptingObject& component)
{
    auto* owner = component.getScriptProcessor();
    return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
}

/** A script number as a whole number: NaN and infinities read 0, finite numbers beyond int
    its nearest end (a plain int cast of them is undefined).
*/
inline int toWholeNumber (const juce::var& v)
{
    const auto d = (double) v;

    if (! std::isfinite (d))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
}

} // namespace ScriptingApi
} // namespace orvo
