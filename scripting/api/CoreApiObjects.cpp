#include "scripting/api/CoreApiObjects.h"

#include "scripting/api/Colours.h"
#include "scripting/api/Engine.h"
#include "scripting/api/ModulatorApi.h"
#include "scripting/api/Settings.h"

namespace orvo
{
namespace ScriptingApi
{

void registerCoreApiObjects (OrvoJavascriptEngine& engine, ScriptEngineOwner* owner,
                             std::function<void (const juce::String&)> errorTarget, Modulator* ownModulator)
{
    engine.registerApiClass (new Engine (owner, &engine));
    engine.registerApiClass (new Settings (owner, std::move (errorTarget)));
    engine.registerApiClass (new Colours());

    if (ownModulator != nullptr)
        engine.registerApiClass (new ModulatorApi (owner, ownModulator));
}

} // namespace ScriptingApi
} // namespace orvo
