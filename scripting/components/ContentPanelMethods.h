#pragma once

#include "scripting/components/Content.h"

namespace orvo
{
namespace ScriptingApi
{

/** Puts "addPanel" on the Content's script object; the Content's constructor calls it. */
void registerPanelAddMethod (Content& content);

/** Breaks the cycles a panel holds before a recompile: empties its "data" object, stops its
    timer and drops its paint routine, timer, mouse and loading callbacks. Nothing for other
    component types.
*/
void clearPanelScriptReferences (Content::ScriptComponent& component);

} // namespace ScriptingApi
} // namespace orvo
