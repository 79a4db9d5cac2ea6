#include "engine/project/files/ProjectInfo.h"

namespace orvo
{

namespace
{
    juce::SpinLock& getInfoLock()
    {
        static juce::SpinLock lock;
        return lock;
    }

    ProjectInfo& getCurrentInfo()
    {
        static ProjectInfo info;
        return info;
    }
}

ProjectInfo ProjectInfo::get()
{
    const juce::SpinLock::ScopedLockType sl (getInfoLock());
    return getCurrentInfo();
}

void ProjectInfo::set (const ProjectInfo& newInfo)
{
    const juce::SpinLock::ScopedLockType sl (getInfoLock());
    getCurrentInfo() = newInfo;
}

} // namespace orvo
