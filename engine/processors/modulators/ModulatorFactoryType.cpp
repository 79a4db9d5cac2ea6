#include "engine/processors/modulators/ModulatorFactoryType.h"

#include "engine/processors/base/Processor.h"

#include <array>

namespace orvo
{

namespace
{
/** One registered type. The identifier is kept itself, not its character pointer: the string
    pool frees a name's text as soon as no identifier holds it any more.
*/
struct RegisteredCreator
{
    juce::Identifier type;
    std::atomic<ModulatorFactoryType::Creator> creator { nullptr };
};

constexpr size_t maxRegisteredTypes = 64;
std::array<RegisteredCreator, maxRegisteredTypes> registeredCreators;

// Entries below this count are complete and their type never changes again, so lookups read
// them without a lock; registrations take the lock among themselves.
std::atomic<size_t> numRegisteredCreators { 0 };
juce::SpinLock registrationLock;
}

void ModulatorFactoryType::registerCreator (const juce::Identifier& type, Creator creator) noexcept
{
    const juce::SpinLock::ScopedLockType sl (registrationLock);
    const auto n = numRegisteredCreators.load();

    for (size_t i = 0; i < n; ++i)
    {
        if (registeredCreators[i].type == type)
        {
            registeredCreators[i].creator.store (creator);
            return;
        }
    }

    if (n == maxRegisteredTypes)
    {
        jassertfalse;
        return;
    }

    registeredCreators[n].type = type;
    registeredCreators[n].creator.store (creator);
    numRegisteredCreators.store (n + 1);
}

ModulatorFactoryType::Creator ModulatorFactoryType::findCreator (const juce::Identifier& type) noexcept
{
    const auto n = numRegisteredCreators.load();

    for (size_t i = 0; i < n; ++i)
        if (registeredCreators[i].type == type)
            return registeredCreators[i].creator.load();

    return nullptr;
}

std::unique_ptr<Processor> ModulatorFactoryType::createRegistered (int typeIndex, const juce::String& id) const
{
    auto* o = getOwnerForType (typeIndex);

    if (o == nullptr)
        return nullptr;

    if (auto creator = findCreator (typeList.getReference (typeIndex).type))
        return creator (o->getMainController(), id, numVoices, mode);

    return nullptr;
}

} // namespace orvo
