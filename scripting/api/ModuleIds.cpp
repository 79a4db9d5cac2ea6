/*
 * Walks the child processors of the owner, gathers the types listed by the factories of their
 * chains, and publishes each one as a constant whose name and value are the same text.
 */
#include "scripting/api/ModuleIds.h"

#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{
namespace ScriptingApi
{

// The list is built twice: its size goes to the base class before the body runs, then its entries
// become the constants.
ModuleIds::ModuleIds (ScriptEngineOwner* owner, ModulatorSynth* ownerSynth)
    : ConstScriptingObject (owner, getTypeList (ownerSynth).size())
{
    for (const auto& type : getTypeList (ownerSynth))
        addConstant (type.toString(), type.toString());
}

juce::Identifier ModuleIds::getObjectName() const
{
    static const juce::Identifier id ("ModuleIds");
    return id;
}

juce::Array<juce::Identifier> ModuleIds::getTypeList (ModulatorSynth* ownerSynth)
{
    juce::Array<juce::Identifier> types;

    if (ownerSynth == nullptr)
        return types;

    // Children that are no chain add nothing.
    for (int i = 0; i < ownerSynth->getNumChildProcessors(); ++i)
        if (auto* chain = dynamic_cast<Chain*> (ownerSynth->getChildProcessor (i)))
            if (auto* factory = chain->getFactoryType())
                for (const auto& entry : factory->listTypes())
                    types.addIfNotAlreadyThere (entry.type);

    return types;
}

} // namespace ScriptingApi
} // namespace orvo
