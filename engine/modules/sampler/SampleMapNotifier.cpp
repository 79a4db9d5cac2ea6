#include "engine/modules/sampler/SampleMap.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/sampler/SampleMapSamplerCalls.h"

#include <algorithm>
#include <limits>

namespace orvo
{

namespace
{
    int streamingValueToInt (const juce::var& v)
    {
        if (v.isDouble())
        {
            const auto d = (double) v;
            return std::isfinite (d) ? (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                                           (double) std::numeric_limits<int>::max(), d)
                                     : 0;
        }

        return (int) v;
    }
}

template <typename Function>
void SampleMap::callListeners (Function&& f)
{
    const juce::ScopedLock sl (listenerLock);
    const auto current = listeners;

    for (const auto& l : current)
        if (auto* listener = l.get())
            if (listeners.contains (l))
                f (*listener);
}

SampleMap::Notifier::Notifier (SampleMap& parentMap)
    : map (parentMap)
{
}

SampleMap::Notifier::~Notifier()
{
    collector.suspend (true);
    collector.cancelPendingUpdate();
    retrier.detach();
}

//==============================================================================
void SampleMap::Notifier::markMapChanged()
{
    const juce::ScopedLock sl (lightLock);
    mapChanged = true;
    countChanged = false;
}

void SampleMap::Notifier::markCountChanged()
{
    const juce::ScopedLock sl (lightLock);
    countChanged = true;
}

namespace
{
    bool isAsynchronous (dispatch::DispatchType n) noexcept
    {
        return n == dispatch::DispatchType::async || n == dispatch::DispatchType::asyncHiPriority;
    }
}

void SampleMap::Notifier::sendMapChanged (dispatch::DispatchType n)
{
    markMapChanged();

    if (isAsynchronous (n))
        postDelivery();
    else
        deliver();
}

void SampleMap::Notifier::sendCountChanged (dispatch::DispatchType n)
{
    markCountChanged();

    if (isAsynchronous (n))
        postDelivery();
    else
        deliver();
}

void SampleMap::Notifier::postDelivery()
{
    if (jobPending.exchange (true))
        return;

    auto* mc = map.getMainController();

    if (mc == nullptr)
    {
        jobPending = false;
        return;
    }

    mc->getLockFreeDispatcher().enqueueForMessageThread (this, [] (Dispatchable* d)
    {
        auto& n = *static_cast<Notifier*> (d);

        // Cleared first: a change reported while the listeners run posts the next job.
        n.jobPending = false;
        n.deliver();
        return Dispatchable::Status::OK;
    });
}

//==============================================================================
void SampleMap::Notifier::addPropertyChange (int sampleIndex, const juce::Identifier& id, const juce::var& newValue)
{
    addPropertyChange (map.data.getChild (sampleIndex), sampleIndex, id, newValue);
}

void SampleMap::Notifier::addPropertyChange (const juce::ValueTree& sampleTree, int sampleIndex,
                                             const juce::Identifier& id, const juce::var& newValue)
{
    // While another thread holds the sounds (a script making the group layers anew, a load),
    // the sound cannot be looked for: the change waits for them rather than being lost, which
    // would leave the sound playing other keys or values than its tree holds. While changes
    // wait, later ones queue behind them, so that the last value stays the last.
    ModulatorSamplerSound::Ptr sound;

    if (hasWaitingChanges() || ! map.lookUpSoundForTree (sampleTree, sampleIndex, sound))
    {
        addWaitingChange (sampleTree, sampleIndex, id, newValue);
        return;
    }

    if (sound != nullptr)
        applyPropertyChange (sound, sampleIndex, id, newValue);
}

void SampleMap::Notifier::applyPropertyChange (const ModulatorSamplerSound::Ptr& sound, int sampleIndex,
                                               const juce::Identifier& id, const juce::var& newValue)
{
    // A reversal reloads the preload that voices play without a lock: it waits for them as
    // the stream bounds do.
    const bool waitsForTheVoices = ModulatorSamplerSound::isStreamingProperty (id) || id == SampleIds::Reversed;

    if (! waitsForTheVoices)
    {
        sound->applyPropertyValue (id, newValue);

        if (id == SampleIds::LowPassTable)
            SampleMapSamplerCalls::envelopeTableChanged (map.sampler, *sound);

        loadEntirelyWhenPitchedBeyondStreaming (*sound);

        {
            const juce::ScopedLock sl (lightLock);
            auto it = std::find_if (lightChanges.begin(), lightChanges.end(),
                                    [&sound] (const LightChange& c) { return c.sound == sound; });

            if (it != lightChanges.end())
            {
                it->values.set (id, newValue);
            }
            else
            {
                LightChange c;
                c.index = sampleIndex;
                c.sound = sound;
                c.values.set (id, newValue);
                lightChanges.push_back (std::move (c));
            }
        }

        postDelivery();
        return;
    }

    {
        const juce::ScopedLock sl (heavyLock);
        auto it = std::find_if (heavyChanges.begin(), heavyChanges.end(),
                                [&id] (const HeavyChange& c) { return c.id == id; });

        if (it != heavyChanges.end())
        {
            const auto index = it->sounds.indexOf (sound.get());

            if (index != -1)
            {
                it->values.set (index, newValue);
            }
            else
            {
                it->sounds.add (sound);
                it->values.add (newValue);
            }
        }
        else
        {
            HeavyChange c;
            c.id = id;
            c.sounds.add (sound);
            c.values.add (newValue);
            heavyChanges.push_back (std::move (c));
        }
    }

    collector.triggerAsyncUpdate();
}

void SampleMap::Notifier::addWaitingChange (const juce::ValueTree& sampleTree, int sampleIndex,
                                            const juce::Identifier& id, const juce::var& newValue)
{
    {
        const juce::ScopedLock sl (lightLock);
        auto it = std::find_if (waitingChanges.begin(), waitingChanges.end(),
                                [&] (const WaitingChange& c) { return c.sampleTree == sampleTree && c.id == id; });

        if (it != waitingChanges.end())
            it->value = newValue;
        else
            waitingChanges.push_back ({ sampleTree, sampleIndex, id, newValue });
    }

    retrier.triggerAsyncUpdate();
}

bool SampleMap::Notifier::hasWaitingChanges() const
{
    const juce::ScopedLock sl (lightLock);
    return ! waitingChanges.empty();
}

void SampleMap::Notifier::retryWaitingChanges()
{
    // Taken out of the queue only once applied: were the queue emptied first, a change made
    // meanwhile on another thread would find no change waiting, reach the sound at once, and
    // the older waiting one would then overwrite it. Only this thread takes changes out, so the
    // head stays the one looked at. A poll tries as many as waited when it began.
    size_t numToTry;

    {
        const juce::ScopedLock sl (lightLock);
        numToTry = waitingChanges.size();
    }

    for (; numToTry > 0; --numToTry)
    {
        WaitingChange c;

        {
            const juce::ScopedLock sl (lightLock);

            if (waitingChanges.empty())
                return;

            c = waitingChanges.front();
        }

        // Still held: this one and those behind it wait for the next poll. A tree that left
        // the map finds no sound and is dropped.
        ModulatorSamplerSound::Ptr sound;

        if (! map.lookUpSoundForTree (c.sampleTree, c.index, sound))
            break;

        if (sound != nullptr)
            applyPropertyChange (sound, c.index, c.id, c.value);

        // Given a newer value meanwhile, it stays to be applied again.
        const juce::ScopedLock sl (lightLock);

        if (waitingChanges.front().value.equalsWithSameType (c.value))
            waitingChanges.pop_front();
    }

    if (hasWaitingChanges())
        retrier.triggerAsyncUpdate();
}

void SampleMap::Notifier::loadEntirelyWhenPitchedBeyondStreaming (ModulatorSamplerSound& sound)
{
    if (! sound.exceedsStreamingPitchLimit() || map.sampler == nullptr
        || SampleMapSamplerCalls::isPlayingFromPurgedSamples (map.sampler))
        return;

    // Already whole: killing the voices again would only cut off the notes.
    bool allLoaded = true;

    for (int i = 0; i < sound.getNumMicPositions(); ++i)
        if (auto* mic = sound.getMicPosition (i); mic != nullptr && ! mic->isEntireSampleLoaded())
            allLoaded = false;

    if (allLoaded)
        return;

    // Voices stream at most at the limit ratio, so the top keys would play out of tune; held
    // in memory the sound plays at any ratio. The voices are silent while it reloads.
    juce::WeakReference<ModulatorSamplerSound> weakSound (&sound);
    juce::WeakReference<SampleMap> weakMap (&map);

    SampleMapSamplerCalls::killAllVoicesAndCall (map.sampler, [weakSound, weakMap] (Processor*)
    {
        ModulatorSamplerSound::Ptr s (weakSound.get());
        auto* m = weakMap.get();

        if (s == nullptr || m == nullptr || s->isDeletePending() || ! s->exceedsStreamingPitchLimit())
            return SafeFunctionCall::OK;

        auto* sampler = m->sampler;

        for (int i = 0; i < s->getNumMicPositions(); ++i)
        {
            try
            {
                if (auto* mic = s->getMicPosition (i); mic != nullptr && ! mic->isEntireSampleLoaded())
                    mic->loadEntireSample();
            }
            catch (const SampleLoadingError& e)
            {
                if (auto* mc = SampleMapSamplerCalls::getMainController (sampler))
                    mc->getCodeHandler().postConsoleMessage (e.fileName + ": " + e.errorDescription, 1, nullptr);
            }
        }

        SampleMapSamplerCalls::updateMemoryFigure (sampler);
        return SafeFunctionCall::OK;
    });
}

int SampleMap::Notifier::getNumPendingHeavyChanges() const
{
    const juce::ScopedLock sl (heavyLock);
    int num = 0;

    for (const auto& c : heavyChanges)
        num += c.sounds.size();

    return num;
}

void SampleMap::Notifier::applyHeavyChanges()
{
    juce::WeakReference<SampleMap> weakMap (&map);

    SampleMapSamplerCalls::killAllVoicesAndCall (map.sampler, [weakMap] (Processor*)
    {
        auto* m = weakMap.get();

        if (m == nullptr)
            return SafeFunctionCall::OK;

        auto& n = m->notifier;
        const LockHelpers::ScopedTypeLock sl (m->getMainController(), LockHelpers::SampleLock);

        auto changes = std::make_shared<std::vector<HeavyChange>>();

        {
            const juce::ScopedLock hl (n.heavyLock);
            changes->swap (n.heavyChanges);
        }

        // A position refuses a start or an end that its current loop rules out, and keeps its
        // loop within its current range; the batch comes in the order of its first change of
        // each property, so a value refused there is allowed once the rest of the batch is in.
        // The second pass sets those (the setters ignore the values they already hold).
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& c : *changes)
                for (int i = 0; i < c.sounds.size(); ++i)
                    if (auto* s = c.sounds.getObjectPointerUnchecked (i); s != nullptr && ! s->isDeletePending())
                        s->setStreamingProperty (c.id, streamingValueToInt (c.values[i]));

        // Released notes jump to a release start only while a sound has one.
        if (std::any_of (changes->begin(), changes->end(), [] (const HeavyChange& c) { return c.id == SampleIds::ReleaseStart; }))
            SampleMapSamplerCalls::updateReleaseStartAvailability (m->sampler);

        // A purged sample gives its preload back, and one unpurged loads it again, while the
        // voices are silent (a position only flags itself purged).
        for (const auto& c : *changes)
        {
            if (c.id != SampleIds::SampleState)
                continue;

            for (int i = 0; i < c.sounds.size(); ++i)
            {
                auto* s = c.sounds.getObjectPointerUnchecked (i);

                if (s == nullptr || s->isDeletePending())
                    continue;

                // A purged sampler plays nothing, and one that loads lazily loads when a note asks.
                const auto size = SampleMapSamplerCalls::isSamplerPurged (m->sampler)
                                   || SampleMapSamplerCalls::isPlayingFromPurgedSamples (m->sampler) ? 0
                                : s->exceedsStreamingPitchLimit() ? -1
                                : SampleMapSamplerCalls::getPreloadSize (m->sampler);

                for (int mic = 0; mic < s->getNumMicPositions(); ++mic)
                {
                    juce::String error;

                    if (auto* position = s->getMicPosition (mic); position != nullptr && ! position->refreshPreload (size, error))
                        if (auto* mc = SampleMapSamplerCalls::getMainController (m->sampler))
                            mc->getCodeHandler().postConsoleMessage (error, 1, nullptr);
                }
            }

            SampleMapSamplerCalls::updateMemoryFigure (m->sampler);
        }

        juce::MessageManager::callAsync ([weakMap, changes]
        {
            if (auto* mm = weakMap.get())
                mm->notifier.deliverHeavyResults (*changes);
        });

        return SafeFunctionCall::OK;
    });
}

void SampleMap::Notifier::deliverHeavyResults (const std::vector<HeavyChange>& changes)
{
    for (const auto& c : changes)
        for (int i = 0; i < c.sounds.size(); ++i)
            map.callListeners ([&] (Listener& l) { l.samplePropertyChanged (c.sounds.getObjectPointerUnchecked (i), c.id, c.values[i]); });
}

//==============================================================================
void SampleMap::Notifier::deliver()
{
    bool deliverMapChange = false, deliverCountChange = false;

    {
        const juce::ScopedLock sl (lightLock);
        deliverMapChange = mapChanged;
        deliverCountChange = ! mapChanged && countChanged;

        if (deliverMapChange)
            mapChanged = countChanged = false;
        else if (deliverCountChange)
            countChanged = false;
    }

    if (deliverMapChange)
    {
        const auto reference = map.getReference();
        map.callListeners ([&] (Listener& l) { l.sampleMapLoaded (reference); });
        return;
    }

    if (deliverCountChange)
    {
        map.callListeners ([] (Listener& l) { l.sampleCountChanged(); });
        return;
    }

    for (;;)
    {
        LightChange change;

        {
            const juce::ScopedLock sl (lightLock);

            if (lightChanges.empty())
                break;

            change = std::move (lightChanges.front());
            lightChanges.erase (lightChanges.begin());
        }

        // A sound removed since the change was reported gets no more news.
        const auto sound = change.sound;

        if (sound == nullptr || sound->isDeletePending())
            continue;

        for (const auto& v : change.values)
            map.callListeners ([&] (Listener& l) { l.samplePropertyChanged (sound.get(), v.name, v.value); });
    }
}

} // namespace orvo
