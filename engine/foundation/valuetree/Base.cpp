#include "engine/foundation/valuetree/Base.h"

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

//==============================================================================
IterationProtector::IterationProtector (juce::ValueTree treeToProtect)
    : tree (treeToProtect)
{
    tree.addListener (this);
}

IterationProtector::~IterationProtector()
{
    tree.removeListener (this);
}

} // namespace orvo::valuetree
