/*
 * Builds the global script objects and registers them with one engine. The context is taken by
 * value, so its factories can be moved into the Engine object, which is fully set up before it is
 * registered. Server and Modulator depend on a pointer in the context, and without it the script
 * has no such object from here.
 */
#include "scripting/api/CoreApiObjects.h"

#include "scripting/api/Colours.h"
#include "scripting/api/Engine.h"
#include "scripting/api/FileSystem.h"
#include "scripting/api/ModulatorApi.h"
#include "scripting/api/Server.h"
#include "scripting/api/Settings.h"

namespace orvo
{
namespace ScriptingApi
{

void registerCoreApiObjects (OrvoJavascriptEngine& engine, ScriptEngineOwner* owner, CoreApiContext context)
{
    auto* engineObject = new Engine (owner, &engine);
    engineObject->setGlobalLookAndFeelFactory (std::move (context.globalLookAndFeelFactory));
    engineObject->setBroadcasterFactory (std::move (context.broadcasterFactory));
    engineObject->setModulationMatrixFactory (std::move (context.modulationMatrixFactory));
    engineObject->setMessage (context.message);
    // Copied here because Settings needs the target too; the move below must stay the last use of
    // it.
    engineObject->setErrorTarget (context.errorTarget);
    engine.registerApiClass (engineObject);
    engine.registerApiClass (new Settings (owner, std::move (context.errorTarget)));
    engine.registerApiClass (new Colours());
    engine.registerApiClass (new FileSystem (owner, &engine));

    if (context.globalServer != nullptr)
        engine.registerApiClass (new Server (owner, &engine, context.globalServer));

    if (context.ownModulator != nullptr)
        engine.registerApiClass (new ModulatorApi (owner, context.ownModulator));
}

} // namespace ScriptingApi
} // namespace orvo
