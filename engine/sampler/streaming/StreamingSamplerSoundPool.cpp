#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"

namespace orvo
{

StreamingSamplerSoundPool::StreamingSamplerSoundPool()
{
    // Made here, so that loading threads creating sounds at once only read it.
    masterReference.getSharedPointer (this);
}

void StreamingSamplerSoundPool::fileOpened() noexcept
{
    openFileCount.fetch_add (1);
}

void StreamingSamplerSoundPool::fileClosed() noexcept
{
    // A close that was never counted as an open must not take the count below 0, even when
    // two threads close at once.
    auto current = openFileCount.load();

    while (! openFileCount.compare_exchange_weak (current, juce::jmax (0, current - 1)))
    {
    }
}

} // namespace orvo
