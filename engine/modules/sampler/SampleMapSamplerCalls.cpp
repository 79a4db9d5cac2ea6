/*
 * Forwards the sample map's requests to a ModulatorSampler, with extra logic for finding a sound's
 * index, handing back the old busy flag, choosing the crossfade group and rebuilding the layer
 * tree. The functions keep no state of their own; what they read or change lives in the objects
 * passed in. Most of them use the sampler without a null check, so the caller must pass a valid
 * one; getMainController(), envelopeTableChanged() and the pool functions accept null.
 */
#include "engine/modules/sampler/SampleMapSamplerCalls.h"

#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PoolCollection.h"

namespace orvo
{

namespace SampleMapSamplerCalls
{
    MainController* getMainController (const ModulatorSampler* s)
    {
        return s != nullptr ? const_cast<ModulatorSampler*> (s)->getMainController() : nullptr;
    }

    int getNumSounds (const ModulatorSampler* s)                        { return s->getNumSounds(); }
    ModulatorSamplerSound* getSound (const ModulatorSampler* s, int i)  { return s->getSamplerSound (i); }
    void addSound (ModulatorSampler* s, ModulatorSamplerSound* sound)   { s->addSamplerSound (sound); }

    void removeSound (ModulatorSampler* s, ModulatorSamplerSound* sound)
    {
        // Deletion works by index, so the sound is looked up by its address first. Returning at
        // once keeps the loop from going on over a list that has just changed; an unknown sound
        // changes nothing.
        for (int i = 0; i < s->getNumSounds(); ++i)
        {
            if (s->getSamplerSound (i) == sound)
            {
                s->deleteSound (i);
                return;
            }
        }
    }

    void deleteAllSounds (ModulatorSampler* s)                          { s->deleteAllSounds(); }
    SpinReadWriteLock& getSoundLock (ModulatorSampler* s)               { return s->getSoundLock(); }

    void envelopeTableChanged (ModulatorSampler* s, const ModulatorSamplerSound& sound)
    {
        if (s != nullptr)
            s->createEnvelopeFilterIfNeeded (sound);
    }

    bool isBusy (const ModulatorSampler* s)                             { return s->isBusy(); }

    bool setBusy (ModulatorSampler* s, bool shouldBeBusy)
    {
        // Read before the flag is overwritten, so that a caller can put the old state back, for
        // instance leave it true when an outer operation had set it.
        const auto previous = s->isBusy();
        s->setBusy (shouldBeBusy);
        return previous;
    }

    bool killAllVoicesAndCall (ModulatorSampler* s, const SafeFunctionCall::Function& f)
    {
        return s->killAllVoicesAndCall (f);
    }

    int getPreloadSize (const ModulatorSampler* s)                      { return s->getEffectivePreloadSize(); }
    bool isReversed (const ModulatorSampler* s)                         { return s->isReversed(); }
    bool isUsingStaticMatrix (const ModulatorSampler* s)                { return s->isUsingStaticMatrix(); }
    bool isPlayingFromPurgedSamples (const ModulatorSampler* s)         { return s->isLazyLoading(); }
    bool isSamplerPurged (const ModulatorSampler* s)                    { return s->isPurged(); }
    int getRRGroupAmount (const ModulatorSampler* s)                    { return s->getRRGroupAmount(); }
    bool isUsingCrossfadeGroups (const ModulatorSampler* s)             { return s->isUsingCrossfadeGroups(); }
    int getNumCrossfadeTables()                                         { return ModulatorSampler::numCrossfadeTables; }

    int getCrossfadeGroup (const ModulatorSampler* s, const ModulatorSamplerSound& sound)
    {
        // The pointer decides how the group is read: with a manager the sound's bitmask is
        // resolved through the layers, without one its plain group value is the answer.
        if (auto* gm = s->getGroupManager())
            return (int) gm->getTableFadeValue (sound.getBitmask());

        return (int) sound.getGroupValue();
    }

    void setRRGroupAmount (ModulatorSampler* s, int amount)             { s->setRRGroupAmount (amount); }
    void setMicPositionCount (ModulatorSampler* s, int count)           { s->setMicPositionCount (count); }
    void setMicPositionNames (ModulatorSampler* s, const juce::StringArray& names) { s->setMicPositionNames (names); }
    int getNumMicPositions (const ModulatorSampler* s)                  { return s->getNumMicPositions(); }

    void applyGroupManagerLayers (ModulatorSampler* s, const juce::ValueTree& layers)
    {
        // An invalid tree switches the manager off. A valid tree without children keeps it on, and
        // the clearing below then leaves it without layers.
        s->enableGroupManager (layers.isValid());

        if (auto* gm = s->getGroupManager())
        {
            ComplexGroupManager::ScopedUpdateDelayer sud (*gm);
            // A ValueTree is a handle on shared data, so edits to target reach the tree behind
            // getLayerData() without being written back.
            auto target = gm->getLayerData();
            target.removeAllChildren (nullptr);

            // A layer the manager refuses is reported and left out: the map's samples and its
            // other layers still load.
            for (const auto& child : layers)
            {
                // A ValueTree node can have only one parent, so a copy is appended and the map's
                // own tree stays intact.
                auto copy = child.createCopy();

                try
                {
                    target.appendChild (copy, nullptr);
                }
                catch (const juce::Result& r)
                {
                    // The refusal is thrown out of appendChild(), when the copy may already sit in
                    // the tree, so it is taken out again; removing a node that is not a child does
                    // nothing.
                    target.removeChild (copy, nullptr);
                    s->getMainController()->getCodeHandler().postConsoleMessage (r.getErrorMessage(), 1, s);
                }
            }
        }
    }

    void refreshAfterSoundChanges (ModulatorSampler* s)
    {
        // The group amount is brought up to date first, so that the round-robin refresh after it
        // runs with the new amount.
        s->updateGroupAmountFromSounds();
        s->refreshRRMap();
        s->updateMemoryFigure();
        s->updateReleaseStartAvailability();
    }

    void updateReleaseStartAvailability (ModulatorSampler* s)           { s->updateReleaseStartAvailability(); }
    void updateMemoryFigure (ModulatorSampler* s)                       { s->updateMemoryFigure(); }
    void preloadAllSamples (ModulatorSampler* s)                        { s->reapplyPreloadSizes(); }

    void loadSampleMap (ModulatorSampler* s, const PooledFileReference& reference)
    {
        s->loadSampleMap (reference);
    }

    void loadSampleMapFromValueTree (ModulatorSampler* s, const juce::ValueTree& tree)
    {
        s->loadSampleMapFromValueTree (tree);
    }

    void sendSoundChange (ModulatorSampler* s)
    {
        s->notifyOtherChange (4, dispatch::DispatchType::async);
    }

    ModulatorSamplerSoundPool* getSoundPool (FileHandlerBase* handler)
    {
        // A null handler gives null, which the two pool functions below accept, so their callers
        // can pass the result on unchecked.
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
