#pragma once

#include "scripting/engine/ScriptingObject.h"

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

} // namespace ScriptingApi
} // namespace orvo
