#pragma once

#include "language/interpreter/OrvoJavascriptEngine.h"

#include <functional>

namespace orvo
{
class GlobalServer;
class Modulator;

namespace ScriptingApi
{
class Message;

/** What a script processor gives its core objects besides itself. */
struct CoreApiContext
{
    /** Receives what the objects report to the console; JUCE's logger without one. */
    std::function<void (const juce::String&)> errorTarget;

    /** The script modulator's own modulator: the "Modulator" object is registered with it. */
    Modulator* ownModulator = nullptr;

    /** The MIDI script's Message object, whose current event "Engine.getUptime" adds. */
    Message* message = nullptr;

    /** The instrument's server: the "Server" object is registered with it. */
    GlobalServer* globalServer = nullptr;

    /** Makes or finds the global script look-and-feel, which lives with the interface
        scripting; without one "Engine.createGlobalScriptLookAndFeel" answers undefined.
    */
    std::function<juce::var()> globalLookAndFeelFactory;

    /** Makes the script broadcasters, which live above this layer; without one
        "Engine.createBroadcaster" answers undefined.
    */
    std::function<juce::var (ScriptEngineOwner*, OrvoJavascriptEngine*, const juce::var&)> broadcasterFactory;

    /** Makes the script modulation matrix, which lives above this layer; without one
        "Engine.createModulationMatrix" answers undefined.
    */
    std::function<juce::var (ScriptEngineOwner*, OrvoJavascriptEngine*, const juce::String&)> modulationMatrixFactory;
};

/** Registers the global objects Engine, Settings, Colours and FileSystem with a script engine, and Server
    and Modulator when the context has their other side. The owner is the script processor.
*/
void registerCoreApiObjects (OrvoJavascriptEngine& engine, ScriptEngineOwner* owner, CoreApiContext context = {});

} // namespace ScriptingApi
} // namespace orvo
