#include "engine/processors/modulators/ModulatorFactoryType.h"

#include "engine/processors/base/Processor.h"

#include <array>

namespace orvo
{

namespace
{
struct RegisteredCreator
{
    std::atomic<const char*> type { nullptr };
    std::atomic<ModulatorFactoryType::Creator> creator { nullptr };
};

constexpr size_t maxRegisteredTypes = 64;
std::array<RegisteredCreator, maxRegisteredTypes> registeredCreators;
std::atomic<size_t> numRegisteredCreators { 0 };
}

void ModulatorFactoryType::registerCreator (const juce::Identifier& type, Creator creator) noexcept
{
    const auto n = numRegisteredCreators.load();

    for (size_t i = 0; i < n; ++i)
    {
        if (juce::Identifier (registeredCreators[i].type.load()) == type)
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

    // Identifiers are pooled strings: the character pointer stays valid for the process.
    registeredCreators[n].type.store (type.getCharPointer().getAddress());
    registeredCreators[n].creator.store (creator);
    numRegisteredCreators.store (n + 1);
}

ModulatorFactoryType::Creator ModulatorFactoryType::findCreator (const juce::Identifier& type) noexcept
{
    const auto n = numRegisteredCreators.load();

    for (size_t i = 0; i < n; ++i)
        if (juce::Identifier (registeredCreators[i].type.load()) == type)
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
