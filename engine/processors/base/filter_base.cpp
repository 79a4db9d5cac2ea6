#include "engine/processors/base/filter_base.h"

namespace lattix::data
{

filter_base::~filter_base()
{
    orvo::FilterDataObject::removeFilterSource (this, boundObject.get());
}

void filter_base::setExternalData (DataType type, orvo::ComplexDataUIBase* object, int)
{
    if (type != DataType::FilterCoefficients)
        return;

    orvo::FilterDataObject::removeFilterSource (this, boundObject.get());
    externalData = kurn::ExternalData (object);

    {
        // Waits for an update in progress: once this returns, no update reaches the old object.
        const juce::SpinLock::ScopedLockType sl (bindingLock);
        boundObject = object;
    }

    orvo::FilterDataObject::addFilterSource (this, object);
}

orvo::FilterDataObject* filter_base::getBoundFilterData() const noexcept
{
    return orvo::FilterDataObject::fromComplexData (boundObject.get());
}

void filter_base::sendCoefficientUpdateMessage() noexcept
{
    // A rebinding in progress: skipped, like an edit of the object's list.
    const juce::SpinLock::ScopedTryLockType binding (bindingLock);

    if (! binding.isLocked())
        return;

    auto* fd = getBoundFilterData();

    if (fd == nullptr)
        return;

    auto& lock = fd->getDataLock();

    // a disabled lock, or one this thread writes, counts as taken without a read count
    const auto mustTake = lock.isEnabled() && ! lock.isWriteLockedByCurrentThread();

    if (mustTake && ! lock.tryEnterRead())
        return;

    if (const auto index = fd->indexOfSource (this); index >= 0)
        fd->getUpdater().sendDisplayIndexMessage ((float) index, juce::sendNotificationAsync, true);

    if (mustTake)
        lock.exitRead();
}

} // namespace lattix::data
