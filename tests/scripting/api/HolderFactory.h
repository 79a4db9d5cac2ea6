#pragma once

#include "scripting/api/ScriptingMessageHolder.h"

namespace orvo::testing
{

/** Gives scripts new message holders ("Holders.create()"), standing in for the engine object's
    factory method.
*/
class HolderFactory  : public ApiClass
{
public:
    explicit HolderFactory (ScriptEngineOwner* o) : ApiClass (0), owner (o)
    {
        addFunction0 ("create", [] (ApiClass* a) -> juce::var
        {
            return juce::var (new ScriptingObjects::ScriptingMessageHolder (static_cast<HolderFactory*> (a)->owner));
        });
    }

    juce::Identifier getObjectName() const override     { static const juce::Identifier id ("Holders"); return id; }

    ScriptEngineOwner* owner;
};

} // namespace orvo::testing
