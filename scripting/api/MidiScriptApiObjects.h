#pragma once

#include "scripting/api/Message.h"
#include "scripting/api/Sampler.h"
#include "scripting/api/Synth.h"
#include "scripting/api/Threads.h"

namespace orvo
{
namespace ScriptingApi
{

/** The global objects a MIDI script sees ("Message", "Synth", "Sampler", "Threads", and the
    "ModuleIds" constants, which nothing else needs to reach), made and registered
    with one engine by registerMidiScriptApiObjects(). The engine owns them; the script processor
    keeps these pointers to point the message at each event and to feed the key state.
*/
struct MidiScriptApiObjects
{
    Message* message = nullptr;
    Synth* synth = nullptr;
    Sampler* sampler = nullptr;
    Threads* threads = nullptr;
};

/** Creates the objects for the owner and its sound generator (none outside one) and registers
    them with the engine.
*/
MidiScriptApiObjects registerMidiScriptApiObjects (OrvoJavascriptEngine& engine, ScriptEngineOwner* owner,
                                                   ModulatorSynth* ownerSynth);

} // namespace ScriptingApi
} // namespace orvo
