#pragma once

#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

/** One loaded resource of a pool: its reference, its content and its additional data (an
    object of metadata properties where the content has any).

    Entries are reference counted: the pool's list of strong entries and every strong handle
    keep one alive; weak handles see it disappear.
*/
template <typename ContentType>
class PoolEntry  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PoolEntry>;

    explicit PoolEntry (const PooledFileReference& r)  : reference (r) {}
    ~PoolEntry() override = default;

    const PooledFileReference& getReference() const noexcept    { return reference; }

    const PooledFileReference reference;
    ContentType data;
    juce::var additionalData;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PoolEntry)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PoolEntry)
};

} // namespace orvo
