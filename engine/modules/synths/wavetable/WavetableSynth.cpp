/*
 * Plays banks of wavetable sets and replaces them while the synth is running. A new bank index, a
 * changed audio file or a new list of post effects starts a job on the sample loading thread,
 * which builds complete sets in loadWavetableFromValueTree and then exchanges the list under the
 * audio lock and the display lock, taken in that order. Rendering pulls the table position and
 * phase bend sample by sample from a ramp combined with modulation chains, while parameter changes
 * just leave an atomic target and a flag for it. Resynthesis settings, resynthesis listeners and
 * post effects have a lock each.
 */
#include "engine/modules/synths/wavetable/WavetableSynth.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/pools/PooledAudioFileDataProvider.h"

#include <cmath>

namespace orvo
{

namespace wavetable_synth_ids
{
    const juce::Identifier hqModeId ("HqMode");
    const juce::Identifier loadedBankIndexId ("LoadedBankIndex");
    const juce::Identifier tableIndexValueId ("TableIndexValue");
    const juce::Identifier refreshMipmapId ("RefreshMipmap");
    const juce::Identifier bendValueId ("BendValue");

    // The saved state spells the refresh flag differently from its parameter id.
    const juce::Identifier refreshMipMapStateId ("RefreshMipMap");

    const juce::Identifier fileNameId ("FileName");
    const juce::Identifier rangeIdsId[] = { "min", "max", "loopStart", "loopEnd" };

    constexpr int consoleWarningLevel = 1;
}

//==============================================================================
void WavetableSynth::LinearSmoother::setTarget (float newTarget) noexcept
{
    // A new ramp starts from the value reached so far and takes the full number of steps, even
    // when another ramp was still running, so the output doesn't jump.
    if (numSteps > 0)
    {
        step = (newTarget - current) * stepFactor;
    }
    else
    {
        current = newTarget;
        step = 0.0f;
    }

    target = newTarget;
    remainingSteps = numSteps;
}

void WavetableSynth::LinearSmoother::setNumSteps (int newNumSteps) noexcept
{
    numSteps = newNumSteps;
    // A count below 1 would divide by zero or turn the slope around; setTarget jumps straight to
    // the target in that case.
    stepFactor = newNumSteps < 1 ? 0.0f : 1.0f / (float) newNumSteps;
}

float WavetableSynth::LinearSmoother::next() noexcept
{
    // Returns the value from before the step: from 0 to 1 in 4 steps the calls give 0, 0.25, 0.5,
    // 0.75 and then 1 from there on.
    const auto value = current;

    if (remainingSteps > 0)
    {
        current += step;
        --remainingSteps;
    }

    return value;
}

//==============================================================================
WavetableSynth::WavetableSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      audioFile (new MultiChannelAudioBuffer())
{
    namespace ids = wavetable_synth_ids;

    for (const auto* p : { &ids::hqModeId, &ids::loadedBankIndexId, &ids::tableIndexValueId, &ids::refreshMipmapId, &ids::bendValueId })
        parameterNames.add (*p);

    editorStateIdentifiers.add ("TableIndexChainShown");

    // The three chains are appended behind the two slots that are there already, which is why this
    // class starts counting its own at slot 2. Their order must match the order of the chain
    // indices.
    auto& slots = getChainSlots();
    slots.reserve ((size_t) numWavetableChains);
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Table Index", ModulatorChain::NormalChain, Modulation::GainMode));
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Table Index Bipolar", ModulatorChain::NormalChain, Modulation::PanMode));
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Phase Bend Bipolar", ModulatorChain::NormalChain, Modulation::PanMode));

    // Each voice expands its values to audio rate in place, so it needs a copy of the
    // monophonic values rather than the shared buffer.
    for (size_t i = 2; i < slots.size(); ++i)
        slots[i].setCopyMonophonicValues (true);

    // getChildProcessor reads the slots, so this can't run before the chains have been added
    // above.
    for (int i = TableIndexModulation; i < numWavetableChains; ++i)
        getChildProcessor (i)->linkToParent (this);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new WavetableSynthVoice (this));

    audioFile->setProvider (new PooledAudioFileDataProvider (mc));
    audioFile->getUpdater().addEventListener (this);

    mc->getExpansionHandler().addListener (this);

    // Comes after all chains and voices have been added.
    completeChainSetup();

    // A new synth plays, shows and saves the last table, as its default says.
    applyAttribute (TableIndexValue, getDefaultValue (TableIndexValue));
}

// Stops the display updates and undoes both listener registrations of the constructor, so that
// neither source calls into a synth that is being destroyed.
WavetableSynth::~WavetableSynth()
{
    stopWaveformUpdater();

    getMainController()->getExpansionHandler().removeListener (this);
    audioFile->getUpdater().removeEventListener (this);
}

//==============================================================================
float WavetableSynth::getAttribute (int index) const
{
    // Indices below numModulatorSynthParameters belong to the base class; getDefaultValue and
    // applyAttribute split them in the same way.
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case HqMode:            return hqMode ? 1.0f : 0.0f;
        case LoadedBankIndex:   return (float) loadedBankIndex.load();
        // Reports the target rather than the ramp's present value, so a value reads back at once
        // and a state saved in mid-ramp holds the final position.
        case TableIndexValue:   return tableIndexTarget.load();
        case RefreshMipmap:     return refreshMipmap ? 1.0f : 0.0f;
        // Kept as -1 to 1 but shown and saved in percent: 0.5 reads as 50. applyAttribute converts
        // back.
        case BendValue:         return bendTarget.load() * 100.0f;
        default:                return -1.0f;
    }
}

float WavetableSynth::getDefaultValue (int index) const
{
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getDefaultValue (index);

    switch (index)
    {
        case HqMode:            return 1.0f;
        case LoadedBankIndex:   return -1.0f;
        case TableIndexValue:   return 1.0f;
        default:                return 0.0f;
    }
}

void WavetableSynth::applyAttribute (int index, float newValue)
{
    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::applyAttribute (index, newValue);
        return;
    }

    // A NaN from a stored state or a script would pass the clamps below and reach the voices.
    if (std::isnan (newValue))
        newValue = getDefaultValue (index);

    switch (index)
    {
        case HqMode:
        {
            // The flag and the voices change together under the lock, so no block is rendered with
            // some voices in the old mode.
            LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
            hqMode = newValue > 0.5f;

            for (int i = 0; i < getNumVoices(); ++i)
                static_cast<WavetableSynthVoice*> (getVoiceOnAudioThread (i))->setHqMode (hqMode);

            break;
        }

        case LoadedBankIndex:
            // Bounded first: converting an infinite float to int is undefined.
            setBankIndex ((int) juce::jlimit (-1.0e9f, 1.0e9f, newValue), false);
            break;

        case TableIndexValue:
        {
            // The clamped target has to be stored before handOverTarget raises the flag that makes
            // the audio thread read it.
            tableIndexTarget.store (juce::jlimit (0.0f, 1.0f, newValue));
            handOverTarget (tableIndexSmoother, tableIndexTarget, tableIndexTargetPending);

            // The voice lists belong to the audio thread; the voices count themselves here.
            if (numPlayingVoices.load (std::memory_order_relaxed) == 0)
            {
                const auto r = getReverse();
                displayTableIndex = (1.0f - newValue) * r + (1.0f - r) * newValue;
            }

            break;
        }

        case RefreshMipmap:
        {
            refreshMipmap = newValue > 0.5f;

            for (int i = 0; i < getNumVoices(); ++i)
                static_cast<WavetableSynthVoice*> (getVoiceOnAudioThread (i))->setRefreshMipmap (refreshMipmap);

            break;
        }

        case BendValue:
            // An input of 150 is limited to 100 and stored as 1.0, an input of -50 as -0.5.
            bendTarget.store (juce::jlimit (-100.0f, 100.0f, newValue) * 0.01f);
            handOverTarget (bendSmoother, bendTarget, bendTargetPending);
            break;

        default:
            break;
    }
}

Processor* WavetableSynth::getChildProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const WavetableSynth*> (this)->getChildProcessor (index));
}

const Processor* WavetableSynth::getChildProcessor (int index) const
{
    // The first chain of this class sits in slot 2. getTableIndexValue and getPhaseBendValue reach
    // the slots with index - 2 instead; the two mappings agree while TableIndexModulation is 4, so
    // a change to the chain indices concerns all three methods.
    if (index >= TableIndexModulation && index < numWavetableChains)
        return const_cast<WavetableSynth*> (this)->getChainSlots()[(size_t) (index - TableIndexModulation + 2)].getChain();

    return ModulatorSynth::getChildProcessor (index);
}

void WavetableSynth::prepareToPlay (double newSampleRate, int newBlockSize)
{
    {
        // The loading thread replaces the sets and the audio thread runs the ramps under this lock.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

        // The ratio of a set depends on the output rate, so the loaded sets are retuned here; sets
        // that are loaded later get theirs in loadWavetableFromValueTree.
        if (newSampleRate > -1.0)
            for (int i = 0; i < getNumWavetableSounds(); ++i)
                getWavetableSound (i)->calculatePitchRatio (newSampleRate);

        if (newBlockSize > 0 && newSampleRate > 0.0)
        {
            // The ramp has a fixed duration, so its step count grows with the sample rate. Once
            // the count is above zero, handOverTarget leaves new targets to the audio thread.
            const auto steps = juce::roundToInt (newSampleRate * smoothingMilliseconds / 1000.0);
            tableIndexSmoother.setNumSteps (steps);
            bendSmoother.setNumSteps (steps);
        }
    }

    ModulatorSynth::prepareToPlay (newSampleRate, newBlockSize);
}

//==============================================================================
juce::ValueTree WavetableSynth::exportState() const
{
    namespace ids = wavetable_synth_ids;

    auto v = ModulatorSynth::exportState();

    v.setProperty (ids::hqModeId, (double) getAttribute (HqMode), nullptr);
    v.setProperty (ids::loadedBankIndexId, (double) getAttribute (LoadedBankIndex), nullptr);

    // An ordinary bank is found again by its index, but a resynthesised one is rebuilt from its
    // audio file, so the file's reference has to be saved with it.
    if (loadedBankIndex.load() == resynthesisBankIndex)
    {
        // The whole file is the range and the loop while ranges can't be edited.
        const auto numSamples = audioFile->getBuffer().getNumSamples();
        v.setProperty (ids::fileNameId, audioFile->toBase64String(), nullptr);
        v.setProperty (ids::rangeIdsId[0], 0, nullptr);
        v.setProperty (ids::rangeIdsId[1], numSamples, nullptr);
        v.setProperty (ids::rangeIdsId[2], 0, nullptr);
        v.setProperty (ids::rangeIdsId[3], numSamples, nullptr);
    }

    v.setProperty (ids::tableIndexValueId, (double) getAttribute (TableIndexValue), nullptr);
    v.setProperty (ids::refreshMipMapStateId, (double) getAttribute (RefreshMipmap), nullptr);
    v.setProperty (ids::bendValueId, (double) getAttribute (BendValue), nullptr);
    return v;
}

void WavetableSynth::restoreState (const juce::ValueTree& v)
{
    namespace ids = wavetable_synth_ids;
    // The restored values are set without notifying listeners.
    const auto quiet = dispatch::DispatchType::ignore;

    ModulatorSynth::restoreState (v);

    const auto bank = (int) v.getProperty (ids::loadedBankIndexId, 0);

    if (bank == resynthesisBankIndex)
    {
        // Loading the file starts the resynthesis through the file listener.
        loadedBankIndex = resynthesisBankIndex;
        // Without a usable reference the file stays empty, and a load job for it then falls back
        // to bank 0.
        audioFile->fromBase64String (v.getProperty (ids::fileNameId).toString());
    }
    else
    {
        setAttribute (LoadedBankIndex, (float) bank, quiet);
    }

    setAttribute (HqMode, (float) v.getProperty (ids::hqModeId, 0.0f), quiet);
    setAttribute (TableIndexValue, (float) v.getProperty (ids::tableIndexValueId, getDefaultValue (TableIndexValue)), quiet);
    setAttribute (RefreshMipmap, (float) v.getProperty (ids::refreshMipMapStateId, getDefaultValue (RefreshMipmap)), quiet);
    setAttribute (BendValue, (float) v.getProperty (ids::bendValueId, getDefaultValue (BendValue)), quiet);
}

//==============================================================================
float WavetableSynth::getTableIndexValue (int sampleIndex) noexcept
{
    auto& slots = getChainSlots();
    // The chain index less 2 is the slot; see getChildProcessor.
    const auto& indexSlot = slots[(size_t) (TableIndexModulation - 2)];
    const auto& bipolarSlot = slots[(size_t) (TableIndexBipolarModulation - 2)];

    // The owner expands every chain's values to audio rate before the voice renders.
    const auto b = indexSlot.getModulationValueAt (sampleIndex);
    const auto c = bipolarSlot.getModulationValueAt (sampleIndex);
    // Blanks out the bipolar chain while it is inactive, whatever value its slot holds.
    const auto d = bipolarSlot.getChain()->isActive() ? 1.0f : 0.0f;

    // Must run before next(), so that a new target already shapes this sample's step.
    applyPendingTargets();
    const auto s = tableIndexSmoother.next();
    // The first chain scales the knob and the bipolar chain is added to it. The sum can leave the
    // range, hence the limit: 0.8 * 1.0 + 0.5 gives 1.0.
    const auto v = juce::jlimit (0.0f, 1.0f, s * b + c * d);
    const auto r = getReverse();
    // Blends between the position and its mirror image: with the reverse flag at 1 a position of
    // 0.25 becomes 0.75, with 0 it stays.
    return (1.0f - v) * r + (1.0f - r) * v;
}

// Knob and bipolar chain are added, then limited to -1 to 1. Every call takes one step of the bend
// ramp, so a second call for the same sample may give another value.
float WavetableSynth::getPhaseBendValue (int sampleIndex) noexcept
{
    const auto& bendSlot = getChainSlots()[(size_t) (PhaseBendBipolarModulation - 2)];
    const auto b = bendSlot.getModulationValueAt (sampleIndex);
    const auto d = bendSlot.getChain()->isActive() ? 1.0f : 0.0f;
    applyPendingTargets();
    return juce::jlimit (-1.0f, 1.0f, bendSmoother.next() + b * d);
}

// The caller stores the target first, and the flag is raised last: whoever sees the flag finds the
// new target. The ramp itself is not touched from here once it is in use, because its fields are
// not atomic.
void WavetableSynth::handOverTarget (LinearSmoother& smoother, const std::atomic<float>& target, std::atomic<bool>& pending) noexcept
{
    // Before the first preparation nothing renders and there is no ramp: the value holds at
    // once. Afterwards the audio thread takes it at its next sample.
    if (smoother.numSteps == 0)
    {
        // Takes back a request that is still open, since the target is applied right here.
        pending.store (false);
        smoother.setTarget (target.load());
        return;
    }

    pending.store (true);
}

void WavetableSynth::applyPendingTargets() noexcept
{
    // The plain load keeps the exchange out of the usual case with nothing pending. The flag is
    // cleared before the target is read, so a target that arrives in between raises it again and
    // is picked up at the next sample.
    if (tableIndexTargetPending.load (std::memory_order_relaxed) && tableIndexTargetPending.exchange (false))
        tableIndexSmoother.setTarget (tableIndexTarget.load());

    if (bendTargetPending.load (std::memory_order_relaxed) && bendTargetPending.exchange (false))
        bendSmoother.setTarget (bendTarget.load());
}

// Applies the same mirroring as getTableIndexValue, which undoes it for a flag of 0 or 1: a stored
// 0.75 with the flag at 1 reads as 0.25.
float WavetableSynth::getDisplayTableIndex() const noexcept
{
    const auto d = displayTableIndex.load();
    const auto r = getReverse();
    return (1.0f - r) * d + (1.0f - d) * r;
}

// Notes which set is sounding and where, for the displays. For a resynthesised file the position
// is also shown in samples: 0.25 in a file of 48000 samples is 12000.
void WavetableSynth::setDisplayTableIndex (float newIndex, WavetableSound* playedSet) noexcept
{
    displaySound.store (playedSet);
    displayTableIndex = newIndex;

    // The whole file is the range while ranges can't be edited.
    if (loadedBankIndex.load (std::memory_order_relaxed) == resynthesisBankIndex)
        audioFile->setDisplayedValue ((float) resynthesisSourceLength.load (std::memory_order_relaxed) * newIndex);
    triggerWaveformUpdate();
}

juce::Array<int> WavetableSynth::getWavetableRootNotes() const
{
    // Holds off a replacement of the list while it is walked.
    const juce::ScopedLock sl (displayLock);
    juce::Array<int> notes;

    for (int i = 0; i < sounds.size(); ++i)
        if (auto* s = getWavetableSound (i))
            notes.add (s->getRootNote());

    return notes;
}

WavetableSound* WavetableSynth::getWavetableSound (int index) const noexcept
{
    // The index isn't checked, so the caller has to keep it in range and hold a lock that stops
    // the list from being replaced. The cast relies on loadWavetableFromValueTree adding nothing
    // but wavetable sets.
    return static_cast<WavetableSound*> (sounds.getUnchecked (index).get());
}

// The counted pointer keeps the set alive after the lock is released, even if the list is replaced
// meanwhile. An index outside the list gives null.
WavetableSound::Ptr WavetableSynth::getWavetableSoundForDisplay (int index) const
{
    const juce::ScopedLock sl (displayLock);

    if (! juce::isPositiveAndBelow (index, sounds.size()))
        return nullptr;

    return static_cast<WavetableSound*> (sounds.getUnchecked (index).get());
}

void WavetableSynth::getWaveformTableValues (int, float const** tableValues, int& numValues, float& normalizeValue)
{
    // displaySound is a plain pointer without a share in the set. It can be followed here because
    // the loading thread clears it under this lock before it lets go of the old sets.
    const juce::ScopedLock sl (displayLock);
    auto* s = displaySound.load();

    // No voice has played yet (or the sets were replaced since).
    if (s == nullptr)
    {
        *tableValues = nullptr;
        numValues = 0;
        normalizeValue = 1.0f;
        return;
    }

    if (! s->isValid())
        return;

    // The position is rounded to the nearest table: 0.25 in a set of 64 tables is 15.75, so table
    // 16.
    const auto index = juce::jlimit (0, s->getTableAmount() - 1,
                                     juce::roundToInt (getDisplayTableIndex() * (float) (s->getTableAmount() - 1)));

    const auto* table = s->getTableData (0, index);
    // The caller uses the values after the lock is gone, so it gets a copy rather than a pointer
    // into the set. The next call overwrites that copy.
    displayTable.assign (table, table + s->getTableSize());

    *tableValues = displayTable.data();
    numValues = s->getTableSize();
    normalizeValue = 1.0f / s->getNormaliseGain();
}

//==============================================================================
void WavetableSynth::setBankIndex (int index, bool forceReload)
{
    // Selecting the same bank again does nothing unless a reload is forced. Resynthesis always
    // passes, because its file may have changed under the same index.
    if (! forceReload && index == loadedBankIndex.load() && index != resynthesisBankIndex)
        return;

    // The index travels to the job through this member, so it has to be stored before the job is
    // requested. If several changes come quickly, a job that runs late loads the newest bank.
    loadedBankIndex = index;

    getMainController()->getKillStateHandler().killVoicesAndCall (this, [] (Processor* p)
    {
        static_cast<WavetableSynth*> (p)->loadWavetableInternal();
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);
}

void WavetableSynth::loadWavetableFromValueTree (const juce::ValueTree& wavetableTree)
{
    // The new sets are decoded, checked and processed in a list of their own, so that none of this
    // slow work happens under the audio lock.
    juce::ReferenceCountedArray<WavetableSound> newSounds;

    for (int i = 0; i < wavetableTree.getNumChildren(); ++i)
    {
        WavetableSound::Ptr s (new WavetableSound (wavetableTree.getChild (i), this));

        if (! s->isValid())
        {
            postMessage (getId() + ": wavetable set " + juce::String (i) + " was dropped: " + s->getLoadResult().getErrorMessage());
            continue;
        }

        // Before the synth has a valid sample rate the ratio stays at 1, and prepareToPlay sets it
        // later.
        s->calculatePitchRatio (getSampleRate());
        newSounds.add (s);
    }

    // The steps are a copy taken under their lock, so writing table pointers into them below
    // leaves the stored list alone.
    if (auto steps = getPostFXProcessors(); ! steps.empty())
    {
        // A step may read a table of another module, which another thread may delete
        // meanwhile: the module is claimed for the pass, so that its deletion waits for it,
        // and the table is looked up again through it. A module that is gone, or going,
        // lends no table.
        std::vector<std::unique_ptr<ProcessorJobRegistry::ScopedClaim>> claims;

        for (auto& step : steps)
        {
            if (! step.namesModuleTable())
                continue;

            claims.push_back (std::make_unique<ProcessorJobRegistry::ScopedClaim> (getMainController()->getProcessorJobRegistry(), step.tableOwner));
            step.table = PostFXProcessor::findTable (claims.back()->getProcessor(), step.tableIndex);
        }

        // Still inside the scope of the claims: the borrowed tables may be read until the last set
        // is done.
        for (auto* s : newSounds)
            s->applyPostFX (steps);
    }

    // Declared outside the locked block, so that the old sets outlive it and their memory isn't
    // freed while the audio thread waits.
    juce::ReferenceCountedArray<juce::SynthesiserSound> oldSounds;

    {
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());

        // Displays read the list under the display lock; the audio thread under the audio lock.
        const juce::ScopedLock displaySl (displayLock);

        // Takes a reference to each old set before the list lets go of its own; otherwise clear()
        // could delete them on the spot.
        oldSounds.addArray (sounds);
        sounds.clear();

        // A voice may have switched to a set that its note did not start with.
        for (int i = 0; i < getNumVoices(); ++i)
            static_cast<WavetableSynthVoice*> (getVoice (i))->forgetSound();

        for (auto* s : newSounds)
        {
            // The synth has one flag for all its sets, so the last set in the list decides.
            reverse.store (s->getReversed(), std::memory_order_relaxed);
            sounds.add (s);
        }
    }

    // The sets that were replaced are released here, on the loading thread, once the display
    // no longer reads them.
    const juce::ScopedLock sl (displayLock);
    displaySound.store (nullptr);
    oldSounds.clear();
    // Keeps the tree as it was passed in, before any post effects, so that rebuildWavetables
    // always starts from the unprocessed tables.
    currentWavetableData = wavetableTree;
}

juce::ValueTree WavetableSynth::getCurrentWavetableData() const
{
    const juce::ScopedLock sl (displayLock);
    return currentWavetableData;
}

// Loads a tree without children: this takes the same locks as a real load, empties the list and
// also forgets the previous tree, so a rebuild can't bring the old sets back.
void WavetableSynth::clearWavetableSounds()
{
    loadWavetableFromValueTree (juce::ValueTree ("wavetableData"));
}

void WavetableSynth::postMessage (const juce::String& text)
{
    getMainController()->getCodeHandler().postConsoleMessage (text, wavetable_synth_ids::consoleWarningLevel, this);
}

void WavetableSynth::loadWavetableInternal()
{
    // Works on one reading of the index, so a change made during the load can't mix two banks;
    // that change has a job of its own.
    auto index = loadedBankIndex.load();

    const auto audioFileIsEmpty = [this]
    {
        const SpinReadWriteLock::ScopedReadLock sl (audioFile->getDataLock());
        return audioFile->isEmpty();
    };

    if (index == resynthesisBankIndex && audioFileIsEmpty())
    {
        // The fallback is stored as well, so that the attribute and a saved state report bank 0
        // instead of a resynthesis without a file.
        index = 0;
        loadedBankIndex = 0;
    }

    // The default of -1 and bank 0 both stand for no wavetable.
    if (index <= 0)
    {
        clearWavetableSounds();
        return;
    }

    if (index == resynthesisBankIndex)
    {
        const auto r = resynthesise();

        if (r.wasOk())
            return;

        // The error is reported, and the sets of the previous bank are removed rather than left
        // playing under the new index.
        reportResynthesisError (r.getErrorMessage());

        clearWavetableSounds();
        return;
    }

    juce::String error;
    const auto tree = readBank (index, getWavetableMonolith(), getAudioFilesFolder(),
                                ProjectInfo::getProductName(), ProjectInfo::getExpansionKey(), &error);

    // The message and the tree are judged separately: an error text is posted even when there is a
    // tree to load.
    if (error.isNotEmpty())
        postMessage (getId() + ": " + error);

    if (tree.isValid())
        loadWavetableFromValueTree (tree);
    else
        clearWavetableSounds();
}

juce::Result WavetableSynth::resynthesise()
{
    // The message thread may load another file meanwhile (its job follows this one): the
    // file is copied under its lock and only the copy is read.
    juce::AudioBuffer<float> source;
    double fileSampleRate = 0.0;
    juce::String reference;

    {
        // The reference is taken under the same lock as the samples, since it names the cache
        // entry and must belong to the audio that was copied.
        const SpinReadWriteLock::ScopedReadLock sl (audioFile->getDataLock());
        source.makeCopyOf (audioFile->getBuffer());
        fileSampleRate = audioFile->getSampleRate();
        reference = audioFile->toBase64String();
    }

    ResynthesisOptions options;
    juce::File cacheFolder;

    {
        // Copied once, so the whole run uses one state of the settings and the lock isn't held
        // during the long calculation.
        const juce::ScopedLock sl (resynthesisSettingsLock);
        options = resynthesisOptions;
        cacheFolder = cacheDirectory;
    }

    // Works on the copy, so the user's file stays as it is, and comes before the analysis that
    // reads the samples.
    WavetableResynthesis::replaceNonFiniteSamples (source);
    resynthesisSourceLength = source.getNumSamples();

    // The whole file is the loop range while ranges can't be edited. A range that is not one
    // cycle of a power of two is split by the period the file repeats, when that is a power
    // of two; otherwise the file is resynthesised.
    auto cycleLength = source.getNumSamples();

    // A file of 2048 samples counts as a single cycle, provided the size limit allows it. 6144 is
    // no power of two, so the file is searched for a period instead; a result of 0 leads to
    // resynthesis below.
    if (cycleLength == 0 || ! juce::isPowerOfTwo (cycleLength) || cycleLength > (1 << WavetableResynthesis::maxTableSizeLog2))
        cycleLength = WavetableResynthesis::detectCycleLength (source);

    ResynthesisResult result;
    result.sampleRate = fileSampleRate;
    result.numChannels = juce::jmin (2, source.getNumChannels());

    // On a hit the rate, the channel count and the tables set so far are replaced by the cached
    // ones, and neither splitting nor resynthesis runs.
    const auto fromCache = readResynthesisCache (cacheFolder, reference, options, result);

    if (! fromCache)
    {
        const auto r = cycleLength == 0 || options.forceResynthesis
                           ? WavetableResynthesis::resynthesise (getMainController(), source, fileSampleRate, reference, options, result)
                           : WavetableResynthesis::splitIntoCycles (source, cycleLength, result);

        if (r.failed())
            return r;
    }

    // Runs for cached tables too, so both paths hand the same kind of data to the listeners and
    // the mipmaps.
    WavetableResynthesis::normalise (result);

    if (! fromCache)
    {
        // Taken before the mipmaps are built, so those are made afresh in each run, even after a
        // cache hit.
        const auto block = result.toMemoryBlock();

        if (cacheFolder.isDirectory())
            getResynthesisCacheFile (cacheFolder, reference, options).replaceWithData (block.getData(), block.getSize());

        const juce::ScopedLock sl (resynthesisSettingsLock);
        lastResynthesisResult = block;
    }

    sendTablesToResynthesisListeners (result);

    // A failure here returns before anything is loaded, and loadWavetableInternal then reports it
    // and clears the sets.
    if (auto r = WavetableResynthesis::buildMipMaps (result, options); r.failed())
        return r;

    loadWavetableFromValueTree (result.wavetableData);
    return juce::Result::ok();
}

void WavetableSynth::sendTablesToResynthesisListeners (const ResynthesisResult& result)
{
    // Held for the whole pass, so removing a listener from another thread waits until the tables
    // are sent; after that the listener gets no more calls.
    const juce::ScopedLock sl (resynthesisListenerLock);
    const auto numTables = result.tables.size();

    for (int i = 0; i < numTables; ++i)
    {
        // Five tables are reported at 0, 0.25, 0.5, 0.75 and 1; a single one at 0.
        const auto position = numTables > 1 ? (double) i / (double) (numTables - 1) : 0.0;

        // A listener may add or remove listeners from its call (the lock lets its own thread
        // in): the table goes to the list as it was, less those removed meanwhile.
        const auto listeners = resynthesisListeners;

        for (auto& l : listeners)
            if (resynthesisListeners.contains (l))
                if (auto* listener = l.get())
                    listener->resynthesisTableExtracted (result.tables.getReference (i), position);
    }
}

void WavetableSynth::addResynthesisListener (ResynthesisListener* l)
{
    const juce::ScopedLock sl (resynthesisListenerLock);
    resynthesisListeners.addIfNotAlreadyThere (l);
}

void WavetableSynth::removeResynthesisListener (ResynthesisListener* l)
{
    const juce::ScopedLock sl (resynthesisListenerLock);
    resynthesisListeners.removeAllInstancesOf (l);
}

// Looks for the entry by name among the folder's .tmp files, without going into subfolders. On a
// miss the result is left untouched, so the caller can go on with the values it has already filled
// in.
bool WavetableSynth::readResynthesisCache (const juce::File& folder, const juce::String& reference,
                                           const ResynthesisOptions& options, ResynthesisResult& result)
{
    if (! folder.isDirectory())
        return false;

    const auto expected = getResynthesisCacheFile (folder, reference, options).getFileNameWithoutExtension();

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.tmp"))
    {
        if (f.getFileNameWithoutExtension() != expected)
            continue;

        juce::MemoryBlock block;
        ResynthesisResult cached;

        // A file that can't be read is a miss, like no file.
        if (! f.loadFileAsData (block) || cached.fromMemoryBlock (block).failed())
            return false;

        // Only the stored parts are taken over, the tables by move; the other fields of the result
        // keep what the caller put there.
        result.sampleRate = cached.sampleRate;
        result.numChannels = cached.numChannels;
        result.tables = std::move (cached.tables);
        return true;
    }

    return false;
}

ResynthesisOptions WavetableSynth::getResynthesisOptions() const
{
    const juce::ScopedLock sl (resynthesisSettingsLock);
    return resynthesisOptions;
}

void WavetableSynth::setResynthesisOptions (const ResynthesisOptions& newOptions)
{
    const juce::ScopedLock sl (resynthesisSettingsLock);
    resynthesisOptions = newOptions;
}

// The handler in the options comes first, then the callback, then the console, and just one of
// them gets the message. The last two run without the lock.
void WavetableSynth::reportResynthesisError (const juce::String& text)
{
    {
        // Held while the handler runs: a handler removes itself under this lock before it
        // goes away.
        const juce::ScopedLock sl (resynthesisSettingsLock);

        if (auto* h = resynthesisOptions.errorHandler.get())
        {
            h->handleErrorMessage (text);
            return;
        }
    }

    if (resynthesisErrorHandler)
        resynthesisErrorHandler (text);
    else
        postMessage (getId() + ": " + text);
}

void WavetableSynth::removeResynthesisErrorHandler (WeakErrorHandler* handler)
{
    // Waits for a message that is being delivered on another thread, so the handler may be
    // destroyed once this returns. A different handler set in the meantime is left in place.
    const juce::ScopedLock sl (resynthesisSettingsLock);

    if (resynthesisOptions.errorHandler.get() == handler)
        resynthesisOptions.errorHandler = nullptr;
}

//==============================================================================
void WavetableSynth::setPostFXProcessors (std::vector<PostFXProcessor> newSteps)
{
    {
        // The swap keeps the locked section short, as neither copying nor destroying the steps
        // happens inside it.
        const juce::ScopedLock sl (postFXLock);
        postFXProcessors.swap (newSteps);
    }

    // newSteps holds the old steps now: released here, outside the lock.
    newSteps.clear();

    // The job reads the list when it runs, so after several quick changes the sets end up with the
    // newest steps.
    getMainController()->getKillStateHandler().killVoicesAndCall (this, [] (Processor* p)
    {
        static_cast<WavetableSynth*> (p)->rebuildWavetables();
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);
}

std::vector<WavetableSynth::PostFXProcessor> WavetableSynth::getPostFXProcessors() const
{
    const juce::ScopedLock sl (postFXLock);
    return postFXProcessors;
}

void WavetableSynth::rebuildWavetables()
{
    // Starts again from the stored tree, so the steps never pile up on tables that were already
    // processed. The bank isn't read again, nor is the file resynthesised.
    loadWavetableFromValueTree (getCurrentWavetableData());
}

juce::MemoryBlock WavetableSynth::getLastResynthesisResult() const
{
    const juce::ScopedLock sl (resynthesisSettingsLock);
    return lastResynthesisResult;
}

void WavetableSynth::setResynthesisCacheDirectory (const juce::File& folder, bool clearCache)
{
    {
        const juce::ScopedLock sl (resynthesisSettingsLock);
        cacheDirectory = folder;
    }

    // Deletes every .tmp file directly in the new folder, not just the entry for the present file
    // and options.
    if (clearCache && folder.isDirectory())
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.tmp"))
            f.deleteFile();
}

juce::File WavetableSynth::getResynthesisCacheFile() const
{
    const juce::ScopedLock sl (resynthesisSettingsLock);
    return getResynthesisCacheFile (cacheDirectory, audioFile->toBase64String(), resynthesisOptions);
}

// The name is derived from the file reference and the options, so other options lead to another
// entry. Without a cache folder the result is an empty File.
juce::File WavetableSynth::getResynthesisCacheFile (const juce::File& folder, const juce::String& reference,
                                                    const ResynthesisOptions& options)
{
    if (folder == juce::File())
        return {};

    return folder.getChildFile (WavetableResynthesis::getCacheFileName (reference, options));
}

//==============================================================================
void WavetableSynth::expansionLoaded (Expansion*)
{
    // The reload has to be forced because the index itself hasn't changed. A resynthesised set
    // comes from the audio file and not from a bank, so it is left alone.
    if (loadedBankIndex.load() != resynthesisBankIndex)
        setBankIndex (loadedBankIndex.load(), true);
}

void WavetableSynth::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    // New content switches the synth to resynthesis even if a bank was selected before; other
    // events don't trigger a load.
    if (t == ComplexDataUIUpdaterBase::EventType::ContentChange
         || t == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
        setBankIndex (resynthesisBankIndex, true);
}

} // namespace orvo
