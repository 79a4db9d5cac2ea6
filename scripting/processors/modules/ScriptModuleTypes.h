#pragma once

namespace orvo
{

/** Makes the script module types (script modulators, effects and synthesiser) and the network
    voice killer known to the engine's factory tables, which list them but cannot create them.

    The front end calls it once at start-up, after registerModuleTypes(); further calls do
    nothing.
*/
void registerScriptModuleTypes();

} // namespace orvo
