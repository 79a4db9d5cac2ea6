#include "engine/foundation/complex_data/FilterDataObject.h"

namespace orvo
{

FilterDataObject::Broadcaster::~Broadcaster()
{
    masterReference.clear();
}

//==============================================================================
FilterDataObject::FilterDataObject()
{
    // The first listener: the stored records are fresh before any graph hears the event.
    getUpdater().addEventListener (this);
}

FilterDataObject::~FilterDataObject()
{
    getUpdater().removeEventListener (this);
}

FilterDataObject* FilterDataObject::fromComplexData (ComplexDataUIBase* data) noexcept
{
    return dynamic_cast<FilterDataObject*> (data);
}

//==============================================================================
bool FilterDataObject::addFilterSource (Broadcaster* source, ComplexDataUIBase* data)
{
    auto* fd = fromComplexData (data);

    if (fd == nullptr || source == nullptr)
        return false;

    int newCount = 0;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (fd->getDataLock());

        if (fd->indexOfSource (source) != -1)
            return false;

        // With every counted entry taken, the source goes into the spare one, where it is
        // neither refreshed nor drawn.
        auto& entry = fd->sources[(size_t) fd->numUsed];
        entry.source = source;
        entry.coefficients = {};

        fd->numUsed = juce::jmin (fd->numUsed + 1, maxSources - 1);
        newCount = fd->numUsed;
    }

    fd->setDisplayedValue ((float) (newCount - 1));
    return true;
}

bool FilterDataObject::removeFilterSource (Broadcaster* source, ComplexDataUIBase* data)
{
    auto* fd = fromComplexData (data);

    if (fd == nullptr)
        return false;

    const SpinReadWriteLock::ScopedWriteLock sl (fd->getDataLock());
    const auto index = fd->indexOfSource (source);

    if (index == -1)
        return false;

    fd->removeEntry (index);
    return true;
}

void FilterDataObject::removeDeadSources()
{
    const SpinReadWriteLock::ScopedWriteLock sl (getDataLock());

    for (int i = numUsed; --i >= 0;)
        if (sources[(size_t) i].source.get() == nullptr)
            removeEntry (i);
}

int FilterDataObject::indexOfSource (const Broadcaster* source) const noexcept
{
    for (int i = 0; i < numUsed; ++i)
        if (sources[(size_t) i].source.get() == source)
            return i;

    return -1;
}

void FilterDataObject::removeEntry (int index)
{
    const auto last = numUsed - 1;

    if (index != last)
        sources[(size_t) index] = sources[(size_t) last];

    sources[(size_t) last] = {};
    numUsed = last;
}

//==============================================================================
int FilterDataObject::getNumFilters() const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());
    return numUsed;
}

FilterDataObject::DisplayCoefficients FilterDataObject::getCoefficients (int index) const
{
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    if (juce::isPositiveAndBelow (index, numUsed))
        return sources[(size_t) index].coefficients;

    return {};
}

void FilterDataObject::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    if (t != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        return;

    // Sources register and unregister under the write side, from whichever thread connects
    // them (a node graph compiles off the message thread): the read count keeps the table
    // still while the records are replaced.
    const SpinReadWriteLock::ScopedReadLock sl (getDataLock());

    for (int i = 0; i < numUsed; ++i)
    {
        auto& entry = sources[(size_t) i];

        if (auto* s = entry.source.get())
            entry.coefficients = s->getDisplayCoefficients();
    }
}

} // namespace orvo
