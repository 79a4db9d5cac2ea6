#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/project/pools/PooledFileReference.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"

namespace orvo
{

class MainController;
class ModulatorSampler;
class ModulatorSamplerSoundPool;
class FileHandlerBase;

/** What the sample map asks of its sampler, in one place, so that the map's code reads the
    same whatever the sampler keeps inside.
*/
namespace SampleMapSamplerCalls
{
    MainController* getMainController (const ModulatorSampler* s);

    int getNumSounds (const ModulatorSampler* s);
    ModulatorSamplerSound* getSound (const ModulatorSampler* s, int index);

    /** The caller holds the SampleLock. */
    void addSound (ModulatorSampler* s, ModulatorSamplerSound* sound);

    /** Resets the voices that play the sound, then removes it under the SampleLock. */
    void removeSound (ModulatorSampler* s, ModulatorSamplerSound* sound);
    void deleteAllSounds (ModulatorSampler* s);

    SpinReadWriteLock& getSoundLock (ModulatorSampler* s);

    /** The sound got a table: a low-pass one needs the sampler's filter bank. */
    void envelopeTableChanged (ModulatorSampler* s, const ModulatorSamplerSound& sound);

    bool isBusy (const ModulatorSampler* s);

    /** Sets the busy flag and answers its previous value. */
    bool setBusy (ModulatorSampler* s, bool shouldBeBusy);

    /** Runs the function now when the calling thread may change the sounds, else on the
        sample-loading thread once the voices are killed; true when it ran now.
    */
    bool killAllVoicesAndCall (ModulatorSampler* s, const SafeFunctionCall::Function& f);

    /** The samples each new sample preloads: the sampler's effective preload size. */
    int getPreloadSize (const ModulatorSampler* s);
    bool isReversed (const ModulatorSampler* s);
    bool isUsingStaticMatrix (const ModulatorSampler* s);
    bool isPlayingFromPurgedSamples (const ModulatorSampler* s);
    bool isSamplerPurged (const ModulatorSampler* s);
    int getRRGroupAmount (const ModulatorSampler* s);
    bool isUsingCrossfadeGroups (const ModulatorSampler* s);

    /** The crossfade tables' count; groups 1 to it have one each. */
    int getNumCrossfadeTables();

    /** The group whose crossfade table the sound plays with: its TableFade layer's value
        when the sampler has a group manager (its "RRGroup" then holds every layer's bits),
        else its group.
    */
    int getCrossfadeGroup (const ModulatorSampler* s, const ModulatorSamplerSound& sound);

    void setRRGroupAmount (ModulatorSampler* s, int amount);
    void setMicPositionCount (ModulatorSampler* s, int count);

    /** Sets the count to the names' number and each position's suffix. */
    void setMicPositionNames (ModulatorSampler* s, const juce::StringArray& names);
    int getNumMicPositions (const ModulatorSampler* s);

    /** Tells the sampler whether the map has a "Layers" child and hands the layers over. */
    void applyGroupManagerLayers (ModulatorSampler* s, const juce::ValueTree& layers);

    /** After sounds were created or removed. */
    void refreshAfterSoundChanges (ModulatorSampler* s);

    /** After a sound's release start changed: whether released notes jump to release starts. */
    void updateReleaseStartAvailability (ModulatorSampler* s);

    /** After a sound's preload changed: the memory figure and the voices' scratch buffers. */
    void updateMemoryFigure (ModulatorSampler* s);
    void preloadAllSamples (ModulatorSampler* s);
    void loadSampleMap (ModulatorSampler* s, const PooledFileReference& reference);

    /** Deferred: the map loads a copy of the tree. */
    void loadSampleMapFromValueTree (ModulatorSampler* s, const juce::ValueTree& tree);

    /** Processor change of kind 4 (sounds changed). */
    void sendSoundChange (ModulatorSampler* s);

    /** The sound pool of the file handler, or null until it serves one. */
    ModulatorSamplerSoundPool* getSoundPool (FileHandlerBase* handler);
    void triggerSoundPoolChange (ModulatorSamplerSoundPool* pool);
    void dropUnusedMonoliths (ModulatorSamplerSoundPool* pool);
}

} // namespace orvo
