/*
 * Turns a type id into a live module inside an existing chain. The parent and the index pick the
 * chain, the chain's factory builds the module, its handler takes ownership, and ids are given out
 * only after that.
 */
#include "engine/processors/helpers/BuilderHelpers.h"

#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"

namespace orvo
{

Processor* BuilderHelpers::createModule (Processor* parent, const juce::Identifier& type, int chainIndex)
{
    if (parent == nullptr)
        return nullptr;

    // -1 passes because it selects the parent itself. Other negative indexes are refused, and so
    // is 4 for a parent with 4 child processors.
    if (chainIndex != -1 && ! juce::isPositiveAndBelow (chainIndex, parent->getNumChildProcessors()))
        return nullptr;

    auto* target = chainIndex != -1 ? parent->getChildProcessor (chainIndex) : parent;
    auto* chain = dynamic_cast<Chain*> (target);

    if (chain == nullptr)
        return nullptr;

    auto* factory = chain->getFactoryType();

    if (factory == nullptr || factory->indexOfType (type) < 0)
        return nullptr;

    auto created = factory->createFromType (type, type.toString());

    if (created == nullptr)
        return nullptr;

    if (auto* synth = dynamic_cast<ModulatorSynth*> (created.get()))
        if (dynamic_cast<ModulatorSynthGroup*> (target) == nullptr)
            synth->ensureDefaultEnvelope();

    // Made before ownership goes to the handler: it turns null if the module is deleted during the
    // add, which a raw pointer could not show.
    juce::WeakReference<Processor> added (created.get());
    chain->getHandler()->add (created.release(), nullptr);

    // A chain that refused the module has deleted it.
    if (added == nullptr)
        return nullptr;

    // Internal chains keep their fixed ids; the module and the modules inside it are numbered.
    added->setId (FactoryType::getUniqueName (added.get()));

    ProcessorIterator<Processor> it (added.get());

    while (auto* p = it.next())
        if (p != added.get() && dynamic_cast<Chain*> (p) == nullptr)
            p->setId (FactoryType::getUniqueName (p));

    return added.get();
}

} // namespace orvo
