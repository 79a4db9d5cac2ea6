#include "engine/modules/sampler/SampleMapSamplerCalls.h"

namespace orvo
{

// Placeholders until the sampler offers these; each does nothing.
namespace SampleMapSamplerCalls
{
    MainController* getMainController (const ModulatorSampler*)                 { return nullptr; }
    int getNumSounds (const ModulatorSampler*)                                  { return 0; }
    ModulatorSamplerSound* getSound (const ModulatorSampler*, int)              { return nullptr; }
    void addSound (ModulatorSampler*, ModulatorSamplerSound*)                   {}
    void removeSound (ModulatorSampler*, ModulatorSamplerSound*)                {}
    void deleteAllSounds (ModulatorSampler*)                                    {}

    SpinReadWriteLock& getSoundLock (ModulatorSampler*)
    {
        static SpinReadWriteLock lock;
        return lock;
    }

    bool setBusy (ModulatorSampler*, bool)                                      { return false; }

    bool killAllVoicesAndCall (ModulatorSampler*, const SafeFunctionCall::Function& f)
    {
        f (nullptr);
        return true;
    }

    int getPreloadSize (const ModulatorSampler*)                                { return 8192; }
    bool isReversed (const ModulatorSampler*)                                   { return false; }
    bool isUsingStaticMatrix (const ModulatorSampler*)                          { return false; }
    bool isPlayingFromPurgedSamples (const ModulatorSampler*)                   { return false; }
    bool isRoundRobinAdvanceOff (const ModulatorSampler*)                       { return false; }
    int getRRGroupAmount (const ModulatorSampler*)                              { return 1; }
    void setRRGroupAmount (ModulatorSampler*, int)                              {}
    void setMicPositionCount (ModulatorSampler*, int)                           {}
    void setMicPositionNames (ModulatorSampler*, const juce::StringArray&)      {}
    int getNumMicPositions (const ModulatorSampler*)                            { return 1; }
    void applyGroupManagerLayers (ModulatorSampler*, const juce::ValueTree&)    {}
    void refreshAfterSoundChanges (ModulatorSampler*)                           {}
    void refreshMemoryAndNotify (ModulatorSampler*)                             {}
    void preloadAllSamples (ModulatorSampler*)                                  {}
    void loadSampleMap (ModulatorSampler*, const PooledFileReference&)          {}
    void sendSoundChange (ModulatorSampler*)                                    {}
    ModulatorSamplerSoundPool* getSoundPool (FileHandlerBase*)                  { return nullptr; }
    void triggerSoundPoolChange (ModulatorSamplerSoundPool*)                    {}
    void dropUnusedMonoliths (ModulatorSamplerSoundPool*)                       {}
}

} // namespace orvo
