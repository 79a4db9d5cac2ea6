#include "engine/foundation/variant/GlobalVariableObject.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/threading/AudioThreadMark.h"
#include "engine/foundation/threading/SpinPause.h"

#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace orvo
{

/** Frees the retired values at the updater's ticks while some wait, and rests otherwise. The
    updater's owner holds the globals while it ticks, so they never go inside this call.
*/
class GlobalVariableObject::Releaser  : public PooledUIUpdater::SimpleTimer
{
public:
    Releaser (GlobalVariableObject& o, PooledUIUpdater* updater)
        : SimpleTimer (updater, false),
          owner (o)
    {
    }

    ~Releaser() override
    {
        detachFromUpdater();
    }

    void timerCallback() override
    {
        // Stopped before the look, so that a value retired after it starts the timer again.
        stop();

        const auto numBefore = owner.getNumRetiredValues() + owner.getNumValuesWaitingOffTheList();
        owner.releaseRetiredValues();

        // What is still held elsewhere leaves the list, so that the audio thread finds room.
        owner.moveHeldValuesOffTheList();

        const auto numAfter = owner.getNumRetiredValues() + owner.getNumValuesWaitingOffTheList();

        // Values kept elsewhere, perhaps for good (a pooled name, a script literal), are looked
        // at a few more ticks and then left for the next retired value to start the timer.
        numTicksWithoutChange = (numAfter > 0 && numAfter == numBefore) ? numTicksWithoutChange + 1 : 0;

        if (numAfter > 0 && numTicksWithoutChange < maxTicksWithoutChange)
            start();
        else
            numTicksWithoutChange = 0;
    }

    static constexpr int maxTicksWithoutChange = 8;

private:
    GlobalVariableObject& owner;
    int numTicksWithoutChange = 0;

    JUCE_DECLARE_NON_COPYABLE (Releaser)
};

/** Makes room for audio-thread writers off the audio thread, whether or not the message thread
    ticks (an offline bounce may hold it): while they have taken more than half of the places,
    it frees what only the list holds and moves the rest to the heap store.
*/
class GlobalVariableObject::PlaceKeeper  : public juce::Thread
{
public:
    explicit PlaceKeeper (GlobalVariableObject& o)
        : juce::Thread ("Globals place keeper"),
          owner (o)
    {
        startThread();
    }

    ~PlaceKeeper() override
    {
        stopThread (-1);
    }

    void run() override
    {
        // Polled, so that an audio-thread writer wakes it without a lock: often while that
        // writer keeps retiring values, rarely once it has stopped, as an idle object has one.
        auto numSeen = owner.numRetiredOnTheAudioThread.load();

        while (! threadShouldExit())
        {
            if (owner.audioPlacesRunningLow.exchange (false))
            {
                // Room first, by moves alone: a writer waiting for it must not wait for a value's
                // destructor, which may want what that writer holds.
                owner.moveHeldValuesOffTheList();
                owner.releaseRetiredValues();
            }
            else
            {
                const auto numNow = owner.numRetiredOnTheAudioThread.load();
                wait (numNow != numSeen ? pollIntervalMs : idlePollIntervalMs);
                numSeen = numNow;
            }
        }
    }

    static constexpr int pollIntervalMs = 2;
    static constexpr int idlePollIntervalMs = 20;

private:
    GlobalVariableObject& owner;

    JUCE_DECLARE_NON_COPYABLE (PlaceKeeper)
};

GlobalVariableObject::GlobalVariableObject()
    : placeKeeper (std::make_unique<PlaceKeeper> (*this))
{
}

GlobalVariableObject::~GlobalVariableObject()
{
    placeKeeper.reset();
    retiredValueTimer.reset();

    if (auto r = valueReleaser.load())
    {
        for (auto& v : retired)
            r (v);

        for (auto& v : valuesWaitingOffTheList)
            r (v);
    }
}

GlobalVariableObject::ReadScope::ReadScope (const GlobalVariableObject& o) noexcept
    : owner (o)
{
    if (owner.lock.tryEnterRead())
    {
        held = true;
        return;
    }

    owner.numReadersTurnedAway.fetch_add (1);
    held = owner.lock.enterRead();
    owner.numReadersTurnedAway.fetch_sub (1);
}

GlobalVariableObject::ReadScope::~ReadScope() noexcept
{
    if (held)
        owner.lock.exitRead();
}

static SpinReadWriteLock& waitForTurnedAwayReaders (SpinReadWriteLock& lock, const std::atomic<int>& numTurnedAway) noexcept
{
    // Not while this thread writes already: its own reads never wait.
    if (! lock.isWriteLockedByCurrentThread())
        while (numTurnedAway.load() > 0)
            SpinPause::once();

    return lock;
}

GlobalVariableObject::WriteScope::WriteScope (GlobalVariableObject& o) noexcept
    : lock (waitForTurnedAwayReaders (o.lock, o.numReadersTurnedAway))
{
}

bool GlobalVariableObject::readProperty (const juce::Identifier& name, juce::var& result) const noexcept
{
    const ReadScope sl (*this);

    if (auto* v = const_cast<GlobalVariableObject*> (this)->getProperties().getVarPointer (name))
    {
        result = *v;
        return true;
    }

    return false;
}

bool GlobalVariableObject::assignProperty (const juce::Identifier& name, const juce::var& newValue)
{
    // The copy is made before the lock: copying a string or array value may allocate.
    juce::var incoming (newValue);
    const bool onAudioThread = AudioThreadMark::doesCallingThreadRenderAudio();
    bool claimed = false;

    for (;;)
    {
        int namesSeen = 0;

        {
            const WriteScope sl (*this);

            if (auto* stored = getProperties().getVarPointer (name))
            {
                // A place is claimed while the lock is held; one that cannot be had yet is
                // waited for in retire(), once the lock is left.
                if (onAudioThread && needsAPlace (*stored))
                    claimed = claimAPlaceForTheAudioThread();

                std::swap (*stored, incoming);
                break;
            }

            namesSeen = numNameChanges;
        }

        if (addName (name, incoming, namesSeen))
            break;
    }

    // Left void by a new name: the write still frees what readers have let go meanwhile.
    retire (std::move (incoming), claimed);
    return true;
}

bool GlobalVariableObject::addName (const juce::Identifier& name, juce::var& value, int namesSeen)
{
    // The larger set is made outside the lock, from the names alone, so that neither a reader
    // nor a writer waits for its allocation; under the lock the values only change places.
    const juce::ScopedLock al (nameAddingLock);

    // Names that went since the last add: the copy of the names is made afresh.
    if (namesOnlyChanges != namesSeen)
    {
        std::vector<juce::Identifier> names;
        names.reserve ((size_t) getNumProperties() + 1);

        {
            const ReadScope sl (*this);
            auto& current = const_cast<GlobalVariableObject*> (this)->getProperties();

            if (numNameChanges != namesSeen || (size_t) current.size() > names.capacity())
                return false;

            for (int i = 0; i < current.size(); ++i)
                names.push_back (current.getName (i));
        }

        namesOnly.clear();

        for (auto& n : names)
            namesOnly.set (n, juce::var());

        namesOnlyChanges = namesSeen;
    }

    juce::NamedValueSet grown (namesOnly);
    grown.set (name, juce::var());

    {
        const WriteScope sl (*this);
        auto& current = getProperties();

        // Another name came or went meanwhile: the caller looks again.
        if (numNameChanges != namesSeen || current.size() + 1 != grown.size())
            return false;

        for (int i = 0; i < current.size(); ++i)
            std::swap (*grown.getVarPointerAt (i), *current.getVarPointerAt (i));

        std::swap (*grown.getVarPointerAt (current.size()), value);
        std::swap (current, grown);
        namesOnlyChanges = ++numNameChanges;
    }

    // The outgrown set holds names and void values only; it goes outside the lock.
    namesOnly.set (name, juce::var());
    return true;
}

void GlobalVariableObject::addPropertyIfMissing (const juce::Identifier& name, const juce::var& initialValue)
{
    for (;;)
    {
        int namesSeen = 0;

        {
            const ReadScope sl (*this);

            if (const_cast<GlobalVariableObject*> (this)->getProperties().contains (name))
                return;

            namesSeen = numNameChanges;
        }

        juce::var value (initialValue);

        if (addName (name, value, namesSeen))
            return;
    }
}

juce::NamedValueSet GlobalVariableObject::getPropertiesCopy() const
{
    // A writer (the audio thread among them) waits for the readers inside, so the room for the
    // copy is made before the read and the set is built after it: under the lock, names and
    // values are only copied, which shares their text and objects. Method and binary values
    // copy as juce::var copies them; scripts store neither in the globals.
    std::vector<juce::NamedValueSet::NamedValue> copies;

    for (;;)
    {
        copies.resize ((size_t) getNumProperties());

        const ReadScope sl (*this);
        auto& properties = const_cast<GlobalVariableObject*> (this)->getProperties();

        // Grown since it was asked: the room is made again, outside the lock.
        if ((size_t) properties.size() > copies.size())
            continue;

        copies.resize ((size_t) properties.size());

        for (int i = 0; i < properties.size(); ++i)
        {
            copies[(size_t) i].name = properties.getName (i);
            copies[(size_t) i].value = *properties.getVarPointerAt (i);
        }

        break;
    }

    juce::NamedValueSet result;

    for (auto& c : copies)
        result.set (c.name, std::move (c.value));

    return result;
}

juce::var GlobalVariableObject::getWalkableValue (const juce::var& v)
{
    if (auto* g = getFrom (v))
    {
        auto* copy = new juce::DynamicObject();
        copy->getProperties() = g->getPropertiesCopy();
        return juce::var (copy);
    }

    return v;
}

void GlobalVariableObject::clearValues()
{
    for (int i = 0;; ++i)
    {
        juce::var cleared (juce::var::undefined());

        {
            const WriteScope sl (*this);
            auto& properties = getProperties();

            if (i >= properties.size())
                break;

            std::swap (cleared, *properties.getVarPointerAt (i));
        }

        retire (std::move (cleared));
    }
}

//==============================================================================
int GlobalVariableObject::getNumProperties() const noexcept
{
    const ReadScope sl (*this);
    return const_cast<GlobalVariableObject*> (this)->getProperties().size();
}

bool GlobalVariableObject::readNameAt (int index, juce::Identifier& result) const noexcept
{
    const ReadScope sl (*this);
    auto& properties = const_cast<GlobalVariableObject*> (this)->getProperties();

    if (! juce::isPositiveAndBelow (index, properties.size()))
        return false;

    result = properties.getName (index);
    return true;
}

bool GlobalVariableObject::assignValueAt (int index, const juce::var& value)
{
    juce::var incoming (value);
    const bool onAudioThread = AudioThreadMark::doesCallingThreadRenderAudio();
    bool claimed = false;

    {
        const WriteScope sl (*this);
        auto& properties = getProperties();

        if (! juce::isPositiveAndBelow (index, properties.size()))
            return false;

        auto* stored = properties.getVarPointerAt (index);

        if (onAudioThread && needsAPlace (*stored))
            claimed = claimAPlaceForTheAudioThread();

        std::swap (*stored, incoming);
    }

    retire (std::move (incoming), claimed);
    return true;
}

//==============================================================================
/** The counted object behind an object or list value, or none. juce::var keeps no getter for
    the counted holder of a list's elements, but holds it in the value beside the type pointer.
*/
static juce::ReferenceCountedObject* getSharedObject (const juce::var& v) noexcept
{
    if (auto* o = v.getObject())
        return o;

    if (! v.isArray())
        return nullptr;

    static_assert (sizeof (juce::var) == 2 * sizeof (void*), "juce::var is a type pointer and a value");
    juce::ReferenceCountedObject* holder;
    std::memcpy (&holder, reinterpret_cast<const char*> (&v) + sizeof (void*), sizeof (holder));
    return holder;
}

/** What the copies of the value share: its counted object, or the text of a string (which the
    value holds in place of the pointer), or nothing.
*/
static const void* getSharedPart (const juce::var& v) noexcept
{
    if (auto* o = getSharedObject (v))
        return o;

    if (! v.isString())
        return nullptr;

    static_assert (sizeof (juce::String) == sizeof (void*), "juce::String is a pointer to its text");
    const void* text;
    std::memcpy (&text, reinterpret_cast<const char*> (&v) + sizeof (void*), sizeof (text));
    return text;
}

bool GlobalVariableObject::isHeldOnlyByRetireList (const juce::var& v) noexcept
{
    if (auto* o = getSharedObject (v))
        return o->getReferenceCount() == 1;

    // The count includes the copy made to ask it.
    return v.isString() && v.toString().getReferenceCount() == 2;
}

bool GlobalVariableObject::needsAPlace (const juce::var& v) noexcept
{
    // Numbers and the like free nothing; an empty string is shared by every empty string.
    return getSharedObject (v) != nullptr || (v.isString() && v.toString().isNotEmpty());
}

bool GlobalVariableObject::claimAPlaceForTheAudioThread() noexcept
{
    const juce::SpinLock::ScopedLockType sl (retireLock);
    const auto numTaken = numRetired.load() + numClaimed;

    if (numTaken >= maxRetiredValues + numPlacesKeptForTheAudioThread / 2)
        audioPlacesRunningLow.store (true);

    if (numTaken >= (int) retired.size())
        return false;

    ++numClaimed;
    return true;
}

void GlobalVariableObject::retire (juce::var&& old, bool placeClaimed)
{
    juce::var dropped (std::move (old));
    const bool mayFree = ! AudioThreadMark::doesCallingThreadRenderAudio();

    if (! needsAPlace (dropped))
    {
        if (placeClaimed)
        {
            const juce::SpinLock::ScopedLockType sl (retireLock);
            --numClaimed;
        }

        if (mayFree)
            releaseRetiredValues();

        return;
    }

    auto keep = [this, &dropped, mayFree, placeClaimed]
    {
        const juce::SpinLock::ScopedLockType sl (retireLock);

        if (placeClaimed)
            --numClaimed;

        // Kept once only, or its own entries would count as holders and it would never go.
        // The entry already there keeps it alive, so this reference goes at once, freeing nothing.
        const auto* shared = getSharedPart (dropped);

        for (int i = 0; i < numRetired.load(); ++i)
            if (getSharedPart (retired[(size_t) i]) == shared)
            {
                dropped = juce::var();
                return true;
            }

        // A claimed place was counted among the taken ones until now, so it is still free.
        const bool hasRoom = placeClaimed
                               || numRetired.load() + numClaimed < (mayFree ? maxRetiredValues : (int) retired.size());

        if (! hasRoom)
            return false;

        const auto n = numRetired.load();
        retired[(size_t) n] = std::move (dropped);
        numRetired.store (n + 1);

        if (! mayFree)
            numRetiredOnTheAudioThread.fetch_add (1, std::memory_order_relaxed);

        return true;
    };

    auto kept = keep();

    // An audio-thread writer past every place waits for the keeper's next pass, which frees
    // or moves what the list holds; it waits outside the globals' lock, so that values freed
    // there may write the globals.
    while (! kept && ! mayFree)
    {
        audioPlacesRunningLow.store (true);
        SpinPause::once();
        kept = keep();
    }

    if (! kept && mayFree)
    {
        // Full of values something else holds, maybe for good (a pooled name, a script
        // literal): they move to the heap store, where they wait as long as they are held.
        releaseRetiredValues();
        moveHeldValuesOffTheList();
        kept = keep();
    }

    if (kept)
    {
        // A value no reader holds goes at once, on this thread.
        if (mayFree)
            releaseRetiredValues();

        if (numRetired.load() > 0 || numValuesWaitingOffTheList.load() > 0)
            if (auto* r = timerToWake.load())
                r->requestStart();

        return;
    }

    // Only a writer off the audio thread whose list stayed full gets here: the change has
    // landed, so the value goes where it is.
    if (auto r = valueReleaser.load())
        r (dropped);
}

void GlobalVariableObject::moveHeldValuesOffTheList()
{
    const juce::ScopedLock ol (offTheListLock);
    auto& waiting = valuesWaitingOffTheList;
    const auto numBefore = waiting.size();

    // The room is made first: nothing may allocate under the retire lock an audio-thread
    // writer takes.
    waiting.reserve (numBefore + retired.size());

    {
        const juce::SpinLock::ScopedLockType sl (retireLock);
        const auto n = numRetired.load();

        for (int i = 0; i < n; ++i)
            waiting.push_back (std::move (retired[(size_t) i]));

        numRetired.store (0);
    }

    // Kept once only here too; a second entry is let go, which frees nothing while the first holds it.
    std::unordered_set<const void*> parts;

    for (size_t i = 0; i < numBefore; ++i)
        parts.insert (getSharedPart (waiting[i]));

    size_t numKept = numBefore;

    for (size_t i = numBefore; i < waiting.size(); ++i)
    {
        if (parts.insert (getSharedPart (waiting[i])).second)
        {
            if (numKept != i)
                waiting[numKept] = std::move (waiting[i]);

            ++numKept;
        }
        else
        {
            waiting[i] = juce::var();
        }
    }

    waiting.resize (numKept);
    numValuesWaitingOffTheList.store ((int) numKept);
}

void GlobalVariableObject::releaseValuesWaitingOffTheList (bool whateverElseHoldsThem)
{
    if (numValuesWaitingOffTheList.load() == 0)
        return;

    std::vector<juce::var> freed;

    {
        const juce::ScopedLock ol (offTheListLock);
        auto& waiting = valuesWaitingOffTheList;
        size_t numKept = 0;

        for (size_t i = 0; i < waiting.size(); ++i)
        {
            if (whateverElseHoldsThem || isHeldOnlyByRetireList (waiting[i]))
                freed.push_back (std::move (waiting[i]));
            else if (numKept++ != i)
                waiting[numKept - 1] = std::move (waiting[i]);
        }

        waiting.resize (numKept);
        numValuesWaitingOffTheList.store ((int) numKept);
    }

    // Outside the lock: a value may hold script objects whose destructors write the globals.
    if (auto r = valueReleaser.load())
        for (auto& v : freed)
            r (v);
}

void GlobalVariableObject::releaseRetiredValues()
{
    releaseValuesWaitingOffTheList (false);

    // In batches, so that the lock is held only to move values, never while they are freed.
    while (numRetired.load() > 0)
    {
        RetiredBatch freed;
        const auto numFreed = takeRetiredValues (freed, false);
        releaseTaken (freed, numFreed);

        if (numFreed < retiredBatchSize)
            return;
    }
}

void GlobalVariableObject::letGoOfRetiredValues()
{
    releaseValuesWaitingOffTheList (true);

    while (numRetired.load() > 0)
    {
        RetiredBatch taken;
        releaseTaken (taken, takeRetiredValues (taken, true));
    }
}

int GlobalVariableObject::takeRetiredValues (RetiredBatch& taken, bool whateverElseHoldsThem)
{
    const juce::SpinLock::ScopedLockType sl (retireLock);
    const auto n = numRetired.load();
    int numTaken = 0, numKept = 0;

    for (int i = 0; i < n; ++i)
    {
        auto& v = retired[(size_t) i];

        if (numTaken < retiredBatchSize && (whateverElseHoldsThem || isHeldOnlyByRetireList (v)))
            taken[(size_t) numTaken++] = std::move (v);
        else if (numKept++ != i)
            retired[(size_t) numKept - 1] = std::move (v);
    }

    numRetired.store (numKept);
    return numTaken;
}

void GlobalVariableObject::releaseTaken (RetiredBatch& taken, int numTaken)
{
    if (auto r = valueReleaser.load())
        for (int i = 0; i < numTaken; ++i)
            r (taken[(size_t) i]);
}

bool GlobalVariableObject::isRetiredValueTimerRunning() const noexcept
{
    return retiredValueTimer != nullptr && retiredValueTimer->isTimerRunning();
}

int GlobalVariableObject::getNumRetiredValues() const noexcept
{
    return numRetired.load();
}

int GlobalVariableObject::getNumValuesWaitingOffTheList() const noexcept
{
    return numValuesWaitingOffTheList.load();
}

void GlobalVariableObject::setRetiredValueUpdater (PooledUIUpdater* updater)
{
    jassert (retiredValueTimer == nullptr);

    timerToWake.store (nullptr);
    retiredValueTimer.reset();

    if (updater != nullptr)
    {
        retiredValueTimer = std::make_unique<Releaser> (*this, updater);
        timerToWake.store (retiredValueTimer.get());
    }
}

//==============================================================================
bool GlobalVariableObject::hasProperty (const juce::Identifier& name) const
{
    const ReadScope sl (*this);
    return const_cast<GlobalVariableObject*> (this)->getProperties().contains (name);
}

const juce::var& GlobalVariableObject::getProperty (const juce::Identifier& name) const
{
    // The stored value may go as soon as the lock is left, so the caller gets a copy that
    // lives on its own thread, in a ring so that the reads of one expression (a == b) never
    // share one. A copy that is overwritten frees nothing: a replaced value is retired.
    // The script engine reads with readProperty() instead.
    static thread_local std::array<juce::var, numPropertyCopies> copies;
    static thread_local size_t nextCopy = 0;

    auto& copy = copies[nextCopy];
    nextCopy = (nextCopy + 1) % copies.size();

    if (! readProperty (name, copy))
        copy = juce::var();

    return copy;
}

void GlobalVariableObject::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    assignProperty (name, newValue);
}

void GlobalVariableObject::removeProperty (const juce::Identifier& name)
{
    juce::var old;
    const bool onAudioThread = AudioThreadMark::doesCallingThreadRenderAudio();
    bool claimed = false;

    {
        const WriteScope sl (*this);

        if (auto* stored = getProperties().getVarPointer (name))
        {
            if (onAudioThread && needsAPlace (*stored))
                claimed = claimAPlaceForTheAudioThread();

            std::swap (old, *stored);
            getProperties().remove (name);
            ++numNameChanges;
        }
    }

    retire (std::move (old), claimed);
}

bool GlobalVariableObject::hasMethod (const juce::Identifier& name) const
{
    juce::var value;
    return readProperty (name, value) && value.isMethod();
}

juce::var GlobalVariableObject::invokeMethod (juce::Identifier name, const juce::var::NativeFunctionArgs& args)
{
    juce::var value;

    if (readProperty (name, value))
        if (auto function = value.getNativeFunction())
            return function (args);

    return {};
}

juce::DynamicObject::Ptr GlobalVariableObject::clone()
{
    auto copy = new juce::DynamicObject();
    copy->getProperties() = getPropertiesCopy();
    copy->cloneAllProperties();
    return copy;
}

void GlobalVariableObject::writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    // Written from a copy: the text is built (and may call back into script objects) outside the lock.
    juce::DynamicObject copy;
    copy.getProperties() = getPropertiesCopy();
    copy.writeAsJSON (output, indentLevel, allOnOneLine, maximumDecimalPlaces);
}

void GlobalVariableObject::clearAll()
{
    juce::NamedValueSet old;

    {
        const WriteScope sl (*this);
        std::swap (old, getProperties());
        ++numNameChanges;
    }

    for (int i = 0; i < old.size(); ++i)
    {
        juce::var v;
        std::swap (v, *old.getVarPointerAt (i));
        retire (std::move (v));
    }
}

} // namespace orvo
