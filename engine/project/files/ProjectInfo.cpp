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

    /** The first use reads the expansion key from the environment; later changes of the
        environment are not seen.
    */
    ProjectInfo& getCurrentInfo()
    {
        static ProjectInfo info = []
        {
            ProjectInfo i;
            i.expansionKey = juce::SystemStats::getEnvironmentVariable (ProjectInfo::expansionKeyVariable, {});
            return i;
        }();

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

juce::String ProjectInfo::getProductName()       { return get().productName; }
juce::String ProjectInfo::getCompanyName()       { return get().companyName; }
juce::String ProjectInfo::getVersionString()     { return get().versionString; }
juce::String ProjectInfo::getFrameworkVersion()  { return frameworkVersion; }
juce::String ProjectInfo::getExpansionType()     { return get().expansionType; }
juce::String ProjectInfo::getExpansionKey()      { return get().expansionKey; }

} // namespace orvo
