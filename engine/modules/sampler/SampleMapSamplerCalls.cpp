#include "engine/modules/sampler/SampleMapSamplerCalls.h"

#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PoolCollection.h"

namespace orvo
{

namespace SampleMapSamplerCalls
{
    MainController* getMainController (const ModulatorSampler* s)               { return s != nullptr ? const_cast<ModulatorSampler*> (s)->getMainController() : nullptr; }
    int getNumSounds (const ModulatorSampler* s)                                { return s != nullptr ? s->getNumSounds() : 0; }
    ModulatorSamplerSound* getSound (const ModulatorSampler* s, int index)      { return s != nullptr ? s->getSamplerSound (index) : nullptr; }

    void addSound (ModulatorSampler* s, ModulatorSamplerSound* sound)
    {
        if (s != nullptr)
            s->addSamplerSound (sound);
    }

    void removeSound (ModulatorSampler* s, ModulatorSamplerSound* sound)
    {
        if (s == nullptr)
            return;

        for (int i = 0; i < s->getNumSounds(); ++i)
            if (s->getSamplerSound (i) == sound)
                s->deleteSound (i);
    }

    void deleteAllSounds (ModulatorSampler* s)
    {
        if (s != nullptr)
            s->deleteAllSounds();
    }

    SpinReadWriteLock& getSoundLock (ModulatorSampler* s)
    {
        jassert (s != nullptr);
        return s->getSoundLock();
    }

    bool setBusy (ModulatorSampler* s, bool shouldBeBusy)
    {
        if (s == nullptr)
            return false;

        const auto previous = s->isBusy();
        s->setBusy (shouldBeBusy);
        return previous;
    }

    bool killAllVoicesAndCall (ModulatorSampler* s, const SafeFunctionCall::Function& f)
    {
        if (s == nullptr)
        {
            f (nullptr);
            return true;
        }

        return s->killAllVoicesAndCall (f, false);
    }

    int getPreloadSize (const ModulatorSampler* s)                              { return s != nullptr ? s->getPreloadSize() * s->getPreloadScaleFactor() : ModulatorSampler::defaultPreloadSize; }
    bool isReversed (const ModulatorSampler* s)                                 { return s != nullptr && s->isReversed(); }
    bool isUsingStaticMatrix (const ModulatorSampler* s)                        { return s != nullptr && s->isUsingStaticMatrix(); }
    bool isPlayingFromPurgedSamples (const ModulatorSampler* s)                 { return s != nullptr && s->isLazyLoading(); }
    bool isRoundRobinAdvanceOff (const ModulatorSampler* s)                     { return s != nullptr && ! s->isRoundRobinAdvancing(); }
    int getRRGroupAmount (const ModulatorSampler* s)                            { return s != nullptr ? s->getRRGroupAmount() : 1; }

    void setRRGroupAmount (ModulatorSampler* s, int amount)
    {
        if (s != nullptr)
            s->setAttribute (ModulatorSampler::RRGroupAmount, (float) amount, dispatch::DispatchType::sync);
    }

    void setMicPositionCount (ModulatorSampler* s, int count)
    {
        if (s != nullptr && count != s->getNumMicPositions())
            s->setMicPositionCount (count);
    }

    void setMicPositionNames (ModulatorSampler* s, const juce::StringArray& names)
    {
        if (s != nullptr)
            s->setMicPositionNames (names);
    }

    int getNumMicPositions (const ModulatorSampler* s)                          { return s != nullptr ? s->getNumMicPositions() : 1; }

    void applyGroupManagerLayers (ModulatorSampler*, const juce::ValueTree&)    {}

    void refreshAfterSoundChanges (ModulatorSampler* s)
    {
        if (s == nullptr)
            return;

        s->updateGroupAmountFromSounds();
        s->refreshRRMap();
        s->updateReleaseStartAvailability();
        s->updateMemoryFigure();
    }

    void refreshMemoryAndNotify (ModulatorSampler* s)
    {
        if (s == nullptr)
            return;

        s->updateMemoryFigure();
        sendSoundChange (s);
    }

    void preloadAllSamples (ModulatorSampler* s)
    {
        if (s != nullptr)
            s->reapplyPreloadSizes();
    }

    void loadSampleMap (ModulatorSampler* s, const PooledFileReference& reference)
    {
        if (s != nullptr)
            s->loadSampleMap (reference);
    }

    void sendSoundChange (ModulatorSampler* s)
    {
        if (s != nullptr)
            s->notifyOtherChange (ModulatorSampler::soundsChanged, dispatch::DispatchType::async);
    }

    ModulatorSamplerSoundPool* getSoundPool (FileHandlerBase* handler)
    {
        return handler != nullptr ? handler->getPoolCollection().getSamplePool() : nullptr;
    }

    void triggerSoundPoolChange (ModulatorSamplerSoundPool* pool)
    {
        if (pool != nullptr)
            pool->triggerAsyncChangeMessage();
    }

    void dropUnusedMonoliths (ModulatorSamplerSoundPool* pool)
    {
        if (pool != nullptr)
            pool->dropUnusedMonoliths();
    }
}

} // namespace orvo
