#include "engine/foundation/valuetree/Base.h"

#include <optional>

namespace orvo::valuetree
{

Base::~Base()
{
    const juce::ScopedLock sl (pendingLock);
    cancelPendingUpdate();
}

void Base::reset()
{
    cancelPendingUpdate();
}

void Base::swapWatchedTree (juce::ValueTree& watched, const juce::ValueTree& newTree)
{
    std::optional<SpinReadWriteLock::ScopedWriteLock> sl;

    if (treeLock != nullptr)
        sl.emplace (*treeLock);

    watched.removeListener (this);
    watched = newTree;
    watched.addListener (this);
}

//==============================================================================
IterationProtector::IterationProtector (juce::ValueTree treeToProtect,
                                        std::shared_ptr<SpinReadWriteLock> lock)
{
    setTreeLock (std::move (lock));
    swapWatchedTree (tree, treeToProtect);
}

IterationProtector::~IterationProtector()
{
    swapWatchedTree (tree, {});
}

} // namespace orvo::valuetree
