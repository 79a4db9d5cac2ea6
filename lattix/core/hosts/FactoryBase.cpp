/*
 * Holds one creator function for the program: registering replaces it, creating a factory calls
 * it.
 */
#include "lattix/core/hosts/FactoryBase.h"

#include <atomic>

namespace lattix::dll
{

namespace
{
std::atomic<FactoryBase::Creator> compiledNetworkFactoryCreator { nullptr };
}

void FactoryBase::registerCompiledNetworkFactory (Creator creator) noexcept
{
    compiledNetworkFactoryCreator.store (creator);
}

std::unique_ptr<FactoryBase> FactoryBase::createCompiledNetworkFactory()
{
    // A single load ensures the pointer tested is the one called, even during a concurrent
    // registration.
    if (auto creator = compiledNetworkFactoryCreator.load())
        return creator();

    return nullptr;
}

} // namespace lattix::dll
