/*
 * Creates the API objects for a MIDI script, registers them with its engine and returns them for
 * the caller's use.
 */
#include "scripting/api/MidiScriptApiObjects.h"

#include "scripting/api/ModuleIds.h"

namespace orvo
{
namespace ScriptingApi
{

MidiScriptApiObjects registerMidiScriptApiObjects (OrvoJavascriptEngine& engine, ScriptEngineOwner* owner,
                                                   ModulatorSynth* ownerSynth)
{
    MidiScriptApiObjects objects;
    // Must come first, because Synth's constructor takes the message.
    objects.message = new Message (owner, &engine);
    objects.synth = new Synth (owner, objects.message, ownerSynth);
    objects.sampler = new Sampler (owner, ownerSynth, &engine);
    objects.threads = new Threads (owner, &engine);

    engine.registerApiClass (objects.message);
    engine.registerApiClass (objects.synth);
    // Handed to the engine alone; it is not among the returned objects.
    engine.registerApiClass (new ModuleIds (owner, ownerSynth));
    engine.registerApiClass (objects.sampler);
    engine.registerApiClass (objects.threads);
    return objects;
}

} // namespace ScriptingApi
} // namespace orvo
