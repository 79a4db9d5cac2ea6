/*
 * Keeps one flag per thread, false until that thread sets it, so neither method can reach another
 * thread's mark.
 */
#include "engine/foundation/threading/AudioThreadMark.h"

namespace orvo
{

namespace
{
    thread_local bool callingThreadRendersAudio = false;
}

void AudioThreadMark::setCallingThreadRendersAudio (bool rendersAudio) noexcept
{
    callingThreadRendersAudio = rendersAudio;
}

bool AudioThreadMark::doesCallingThreadRenderAudio() noexcept
{
    return callingThreadRendersAudio;
}

} // namespace orvo
