/*
 * Turns type ids and menu results into modules and gives modules numbered names. The lookups start
 * from the list that listTypes() supplies; the constrainer then narrows it to the permitted types,
 * which keep their list order. Menu ids are positions in that narrowed list, so a result can be
 * mapped back without storing the menu. Creation looks the id up in the full list instead and
 * leaves the building to createProcessor(). Naming is separate: it walks the processor tree from
 * the main synth chain and counts ids with the same base.
 */
#include "engine/processors/chains/FactoryType.h"

#include "engine/processors/base/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

namespace
{
    /** The id without its trailing number: Gain3 gives Gain, LFO stays LFO, A0B gives A. */
    juce::String stripTrailingNumber (const juce::String& name)
    {
        // A name without trailing digits yields 0 here, so LFO is searched for "0", which it
        // lacks, and is returned whole.
        const auto numberText = juce::String (name.getTrailingIntValue());
        const auto position = name.lastIndexOf (numberText);

        return position >= 0 ? name.substring (0, position) : name;
    }

    /** Counts, in pre-order, the processors whose stripped id equals the base, stopping right
        after the target was visited. Returns true when the target was reached.
    */
    bool countUpTo (const Processor* p, const Processor* target, const juce::String& base, int& count)
    {
        if (p == nullptr)
            return false;

        // Counted before the target check, so a target whose own id has this base is included in
        // its number.
        if (stripTrailingNumber (p->getId()) == base)
            ++count;

        if (p == target)
            return true;

        for (int i = 0; i < p->getNumChildProcessors(); ++i)
            if (countUpTo (p->getChildProcessor (i), target, base, count))
                return true;

        return false;
    }
}

//==============================================================================
FactoryType::FactoryType (Processor* ownerProcessor)
    : owner (ownerProcessor)
{
}

FactoryType::~FactoryType() = default;

//==============================================================================
int FactoryType::addTypesToMenu (juce::PopupMenu& menu, int startId) const
{
    auto entries = getPermittedTypes();

    // The position is stored before sorting, because the item ids must follow the unsorted
    // permitted list. With startId 1 and the types Reverb, Delay, the menu shows Delay first, but
    // with id 2.
    for (int i = 0; i < entries.size(); ++i)
        entries.getReference (i).index = i;

    std::stable_sort (entries.begin(), entries.end(), [] (const TypeEntry& a, const TypeEntry& b)
    {
        return a.name.compareNatural (b.name, false) < 0;
    });

    for (const auto& e : entries)
        menu.addItem (startId + e.index, e.name, true, false);

    // The first id after the block, where a caller can continue with its own items.
    return startId + entries.size();
}

int FactoryType::indexOfType (const juce::Identifier& typeId) const
{
    const auto& types = listTypes();

    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).type == typeId)
            return i;

    return -1;
}

int FactoryType::getNumTypes() const
{
    return getPermittedTypes().size();
}

bool FactoryType::isTypePermitted (const juce::Identifier& typeId) const
{
    if (constrainer != nullptr && ! constrainer->isTypePermitted (typeId))
        return false;

    return indexOfType (typeId) != -1;
}

juce::Array<FactoryType::TypeEntry> FactoryType::getPermittedTypes() const
{
    juce::Array<TypeEntry> permitted;

    for (const auto& e : listTypes())
        if (isTypePermitted (e.type))
            permitted.add (e);

    return permitted;
}

void FactoryType::setConstrainer (Constrainer* newConstrainer, bool ownConstrainer)
{
    constrainer = newConstrainer;

    // Resetting the pointer to the object it already owns would delete that object while it is
    // still in use, so the same constrainer passed twice is left alone.
    if (ownConstrainer && ownedConstrainer.get() != newConstrainer)
        ownedConstrainer.reset (newConstrainer);
}

//==============================================================================
std::unique_ptr<Processor> FactoryType::createFromType (const juce::Identifier& typeId, const juce::String& id)
{
    // The constrainer is not consulted here. An unknown type reaches createProcessor() as index
    // -1.
    return createProcessor (indexOfType (typeId), id);
}

juce::Identifier FactoryType::getTypeFromMenuResult (int result) const
{
    // The list is built anew, so the types and the constrainer must be the same as when the menu
    // was filled.
    const auto permitted = getPermittedTypes();
    // Undoes a startId of 1. A dismissed menu returns 0, which becomes -1 and gives a null
    // identifier.
    const auto index = result - 1;

    return juce::isPositiveAndBelow (index, permitted.size()) ? permitted.getReference (index).type
                                                              : juce::Identifier();
}

juce::String FactoryType::getNameFromMenuResult (int result) const
{
    const auto permitted = getPermittedTypes();
    const auto index = result - 1;

    return juce::isPositiveAndBelow (index, permitted.size()) ? permitted.getReference (index).name
                                                              : juce::String();
}

FactoryType::Constrainer* FactoryType::getConstrainer() const noexcept
{
    return ownedConstrainer != nullptr ? ownedConstrainer.get() : constrainer;
}

Processor* FactoryType::getOwnerProcessor() const noexcept
{
    return owner.get();
}

//==============================================================================
juce::String FactoryType::getUniqueName (Processor* processor, juce::String name)
{
    jassert (processor != nullptr);

    auto* mainSynthChain = Processor::getMainSynthChainAsProcessor (processor->getMainController());

    // The root keeps its id and is never numbered.
    if (processor == mainSynthChain)
        return processor->getId();

    if (name.isEmpty())
        name = processor->getId();

    const auto base = stripTrailingNumber (name);

    // With Gain1 and Gain2 in the tree, a new Gain counts 2, is not found, and becomes Gain3.
    int count = 0;

    // A processor that is not in the tree yet would otherwise get the number of the last
    // processor with its base; it comes after all of them.
    if (! countUpTo (mainSynthChain, processor, base, count))
        ++count;

    return base + juce::String (count);
}

} // namespace orvo
