#pragma once

namespace orvo
{

class MainController;

/** Makes the script processor types creatable by the engine's factories (the MIDI chain's
    "ScriptProcessor" row). Call once at start-up, before any module tree is built; a second
    call does nothing.
*/
void registerScriptProcessorTypes();

/** registerScriptProcessorTypes(), and the controller gets its script thread pool. */
void installScriptProcessors (MainController& mc);

} // namespace orvo
