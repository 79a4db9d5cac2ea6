#pragma once

#include "scripting/engine/OrvoJavascriptEngine.h"

#include <functional>

namespace orvo
{
class Modulator;

namespace ScriptingApi
{

/** Registers the global objects Engine, Settings, Colours and, in a script modulator, the
    Modulator object with a script engine. The owner is the script processor; the error target
    receives what the objects report to the console (JUCE's logger without one).
*/
void registerCoreApiObjects (OrvoJavascriptEngine& engine, ScriptEngineOwner* owner,
                             std::function<void (const juce::String&)> errorTarget = {},
                             Modulator* ownModulator = nullptr);

} // namespace ScriptingApi
} // namespace orvo
