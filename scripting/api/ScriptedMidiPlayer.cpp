#include "scripting/api/ScriptedMidiPlayer.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/effects/MidiMetronome.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/api/ScriptValueConversion.h"

#include <cmath>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptedMidiPlayer& mp (ApiClass* a)      { return *static_cast<ScriptedMidiPlayer*> (a); }

    constexpr int syncNotification = 911;
    constexpr int asyncNotification = 912;
    constexpr int asyncHiPriorityNotification = 913;

    constexpr double defaultTempo = 120.0;
    constexpr double fixedRectangleSampleRate = 44100.0;

    /** The notification constant for synchronous, or any true value but the asynchronous ones. */
    bool isSynchronousNotification (const juce::var& v)
    {
        if (v.isInt() || v.isInt64() || v.isDouble())
        {
            const auto n = (int) v;

            if (n == syncNotification)
                return true;

            if (n == asyncNotification || n == asyncHiPriorityNotification)
                return false;
        }

        return (bool) v;
    }

    bool isCallable (const juce::var& v)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
    }

    /** A script file name: a text as it is; nothing else names a file here. */
    juce::String toFileName (const juce::var& v)
    {
        return v.isString() ? v.toString() : juce::String();
    }

    /** The handle whose synchronous hook runs on this thread: the player walks its hook lists
        under a lock then, which a change of those lists on the same thread would wait for
        forever.
    */
    thread_local const ScriptedMidiPlayer* handleInHook = nullptr;

    struct ScopedHookCall
    {
        explicit ScopedHookCall (const ScriptedMidiPlayer* h) noexcept : previous (handleInHook)    { handleInHook = h; }
        ~ScopedHookCall()                                                                           { handleInHook = previous; }

        const ScriptedMidiPlayer* previous;
    };

    /** Around a synchronous hook's call: the calling thread's this-object goes back to what it
        was, also when that was nothing. The engine keeps a call's this-object on the thread
        when there was none before, and a counted handle left there outlives the script's
        last reference, or is still referred to while another thread deletes the handle.
    */
    struct ScopedThisObjectRestore
    {
        explicit ScopedThisObjectRestore (OrvoJavascriptEngine* e)
            : root (e != nullptr ? e->getRootObject() : nullptr),
              previous (root != nullptr ? root->getCurrentThisObject() : juce::var())
        {
        }

        ~ScopedThisObjectRestore()
        {
            if (root != nullptr)
                root->setCurrentThisObject (previous);
        }

        OrvoJavascriptEngine::RootObject* root;
        juce::var previous;
    };

    juce::var rectanglesToArray (const juce::RectangleList<float>& list)
    {
        juce::Array<juce::var> result;

        for (const auto& r : list)
            result.add (ScriptValueConversion::fromRectangle (r.toDouble(), false));

        return result;
    }

    juce::Array<OrvoEvent> collectEvents (const juce::Array<juce::var>& list)
    {
        juce::Array<OrvoEvent> events;

        for (const auto& v : list)
            if (auto* holder = dynamic_cast<ScriptingMessageHolder*> (v.getObject()))
                events.add (holder->getMessageCopy());

        return events;
    }
}

//==============================================================================
/** Hands play-state changes to the script: at once on the reporting thread when synchronous,
    else coalesced to the last change per tick of the pooled updater (message thread).
*/
class ScriptedMidiPlayer::PlaybackUpdater  : public PooledUIUpdater::SimpleTimer,
                                             public MidiPlayer::PlaybackListener
{
public:
    PlaybackUpdater (ScriptedMidiPlayer& p, PooledUIUpdater* updater, const juce::var& f, bool isSynchronous)
        : SimpleTimer (updater, ! isSynchronous),
          synchronous (isSynchronous),
          parent (p),
          callback (p.getScriptProcessor(), &p, p.engine.get(), f, 2),
          player (p.getPlayer())
    {
        callback.refreshFunction();
        callback.registerSource (&parent, "onPlaybackChange", true);
    }

    ~PlaybackUpdater() override
    {
        if (auto* pl = player.get())
            pl->removePlaybackListener (this);
    }

    /** From now on the hook never touches its handle: the handle is being deleted. */
    void detach() noexcept                  { detached.store (true); }

    /** Any thread, the audio thread included: the synchronous path calls with values on the
        stack, the asynchronous one only stores them.
    */
    void playbackChanged (int timestamp, int playState) override
    {
        if (detached.load())
            return;

        if (synchronous)
        {
            // A handle whose deletion began on another thread waits for this walk to end.
            if (parent.getReferenceCount() == 0 || parent.deletionBegun.load())
                return;

            juce::var args[2] = { timestamp, playState };
            juce::var thisObject (static_cast<ApiClass*> (&parent));

            if (parent.isOnlyHeldBy (thisObject))
                return;

            {
                const ScopedHookCall inHook (&parent);
                const ScopedThisObjectRestore thisObjectRestore (parent.engine.get());
                callback.callSyncWithArgumentList (juce::var::NativeFunctionArgs (thisObject, args, 2));
            }

            parent.releaseFromHook (thisObject);
            return;
        }

        // One word for both, so that a tick never pairs one change's time with another's state.
        lastChange.store ((juce::int64) (((juce::uint64) (juce::uint32) timestamp << 32) | (juce::uint32) playState));
        pending.store (true);
    }

    void timerCallback() override
    {
        if (! pending.exchange (false) || detached.load())
            return;

        // The copy carries the this-object only until its job ran, so that the handle does
        // not keep itself alive through its own callback.
        WeakCallbackHolder copy (callback);
        copy.setThisObjectRefCounted (juce::var (static_cast<ApiClass*> (&parent)));
        const auto change = (juce::uint64) lastChange.load();
        copy.call ({ (int) (juce::uint32) (change >> 32), (int) (juce::uint32) (change & 0xffffffffu) });
    }

private:
    const bool synchronous;
    ScriptedMidiPlayer& parent;
    WeakCallbackHolder callback;
    juce::WeakReference<MidiPlayer> player;
    std::atomic<bool> pending { false };
    std::atomic<juce::int64> lastChange { 0 };
    std::atomic<bool> detached { false };

    JUCE_DECLARE_NON_COPYABLE (PlaybackUpdater)
};

//==============================================================================
/** Shows each recorded event to the script's record callback, which may change it. Runs on the
    recording thread (the audio thread while playing): one message holder is reused.
*/
class ScriptedMidiPlayer::ScriptEventRecordProcessor  : public MidiPlayer::EventRecordProcessor
{
public:
    ScriptEventRecordProcessor (ScriptedMidiPlayer& p, const juce::var& f)
        : parent (p),
          callback (p.getScriptProcessor(), &p, p.engine.get(), f, 1),
          holder (new ScriptingMessageHolder (p.getScriptProcessor())),
          holderValue (holder.get()),
          player (p.getPlayer())
    {
        callback.refreshFunction();
    }

    ~ScriptEventRecordProcessor() override
    {
        if (auto* pl = player.get())
            pl->removeEventRecordProcessor (this);
    }

    /** From now on the hook never touches its handle: the handle is being deleted. */
    void detach() noexcept                  { detached.store (true); }

    void processRecordEvent (OrvoEvent& e) override
    {
        if (detached.load())
            return;

        // A handle whose deletion began on another thread waits for this walk to end.
        if (parent.getReferenceCount() == 0 || parent.deletionBegun.load())
            return;

        holder->setMessage (e);
        juce::var thisObject (static_cast<ApiClass*> (&parent));

        if (parent.isOnlyHeldBy (thisObject))
            return;

        {
            const ScopedHookCall inHook (&parent);
            const ScopedThisObjectRestore thisObjectRestore (parent.engine.get());
            callback.callSyncWithArgumentList (juce::var::NativeFunctionArgs (thisObject, &holderValue, 1));
        }

        e = holder->getMessageCopy();
        parent.releaseFromHook (thisObject);
    }

private:
    ScriptedMidiPlayer& parent;
    WeakCallbackHolder callback;
    juce::ReferenceCountedObjectPtr<ScriptingMessageHolder> holder;
    juce::var holderValue;
    juce::WeakReference<MidiPlayer> player;
    std::atomic<bool> detached { false };

    JUCE_DECLARE_NON_COPYABLE (ScriptEventRecordProcessor)
};

//==============================================================================
/** Holds the handle's last reference that a synchronous hook was left with, and gives it up at
    the next tick of the pooled updater (message thread) after the hooks left the player: no
    walk of the player can reach the handle while it is deleted then.
*/
class ScriptedMidiPlayer::LastReferenceKeeper  : public PooledUIUpdater::SimpleTimer
{
public:
    LastReferenceKeeper (ScriptedMidiPlayer& p, PooledUIUpdater* updater)
        : SimpleTimer (updater, false),
          parent (p),
          canKeep (updater != nullptr)
    {
    }

    /** Any thread, the audio thread included: no allocation, only the keeper's spin lock. */
    bool keepIfLast (juce::var& self) noexcept
    {
        // Only the hook's own reference is left: no other thread can take a new one.
        {
            const juce::SpinLock::ScopedLockType sl (keptLock);

            if (! canKeep || parent.getReferenceCount() != 1 || kept.isObject())
                return false;

            kept = std::move (self);
        }

        requestStart();
        return true;
    }

    void timerCallback() override
    {
        stop();

        juce::var last;

        {
            const juce::SpinLock::ScopedLockType sl (keptLock);

            if (! kept.isObject() || parent.deletionBegun.load())
                return;

            last = std::move (kept);
            kept = juce::var();
        }

        parent.recordProcessor = nullptr;
        parent.playbackUpdater = nullptr;

        // Deletes the handle and this keeper with it: nothing of either is touched after.
        last = juce::var();
    }

    /** Called by the handle's destructor once no hook can visit it any more. A hook that took
        its reference while another thread let go of the last one (so that thread deletes the
        handle now) may have kept it: that reference goes without deleting a second time.
    */
    void dropWithoutDeleting() noexcept
    {
        detachFromUpdater();

        const juce::SpinLock::ScopedLockType sl (keptLock);

        if (! kept.isObject())
            return;

        parent.incReferenceCount();
        kept = juce::var();
        parent.decReferenceCountWithoutDeleting();
    }

private:
    ScriptedMidiPlayer& parent;
    const bool canKeep;
    juce::SpinLock keptLock;
    juce::var kept;

    JUCE_DECLARE_NON_COPYABLE (LastReferenceKeeper)
};

//==============================================================================
ScriptedMidiPlayer::ScriptedMidiPlayer (ScriptEngineOwner* owner, OrvoJavascriptEngine* e, MidiPlayer* player)
    : MidiPlayerBaseType (player),
      ConstScriptingObject (owner, 0),
      engine (e),
      updateCallback (owner, this, e, juce::var(), 1)
{
    {
        auto* mc = getMainController();
        lastReferenceKeeper = std::make_unique<LastReferenceKeeper> (*this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
    }

    addFunction0 ("getPlaybackPosition", [] (ApiClass* a) -> V { return mp (a).getPlaybackPosition(); });
    addFunction1 ("setPlaybackPosition", [] (ApiClass* a, V p) -> V { mp (a).setPlaybackPosition ((double) p); return V::undefined(); });
    addFunction1 ("getNoteRectangleList", [] (ApiClass* a, V b) -> V { return mp (a).getNoteRectangleList (b); });
    addFunction1 ("connectToPanel", [] (ApiClass* a, V p) -> V { mp (a).connectToPanel (p); return V::undefined(); });
    addFunction1 ("setRepaintOnPositionChange", [] (ApiClass* a, V b) -> V { mp (a).setRepaintOnPositionChange ((bool) b); return V::undefined(); });
    addFunction0 ("getEventList", [] (ApiClass* a) -> V { return mp (a).getEventListFromSequence (-1); });
    addFunction1 ("getEventListFromSequence", [] (ApiClass* a, V i) -> V { return mp (a).getEventListFromSequence ((int) i); });
    addFunction1 ("flushMessageList", [] (ApiClass* a, V l) -> V { mp (a).flushMessageList (l); return V::undefined(); });
    addFunction2 ("flushMessageListToSequence", [] (ApiClass* a, V l, V i) -> V { mp (a).flushMessageListToSequence (l, (int) i); return V::undefined(); });
    addFunction0 ("reset", [] (ApiClass* a) -> V { mp (a).reset(); return V::undefined(); });
    addFunction0 ("undo", [] (ApiClass* a) -> V { mp (a).undo(); return V::undefined(); });
    addFunction0 ("redo", [] (ApiClass* a) -> V { mp (a).redo(); return V::undefined(); });
    addFunction1 ("play", [] (ApiClass* a, V t) -> V { return mp (a).play ((int) t); });
    addFunction2 ("convertEventListToNoteRectangles", [] (ApiClass* a, V l, V b) -> V { return mp (a).convertEventListToNoteRectangles (l, b); });
    addFunction1 ("stop", [] (ApiClass* a, V t) -> V { return mp (a).stop ((int) t); });
    addFunction1 ("record", [] (ApiClass* a, V t) -> V { return mp (a).record ((int) t); });
    addFunction3 ("setFile", [] (ApiClass* a, V f, V c, V s) -> V { return mp (a).setFile (f, (bool) c, (bool) s); });
    addFunction2 ("saveAsMidiFile", [] (ApiClass* a, V f, V t) -> V { return mp (a).saveAsMidiFile (f, (int) t); });
    addFunction0 ("getMidiFileList", [] (ApiClass* a) -> V { return mp (a).getMidiFileList(); });
    addFunction1 ("setTrack", [] (ApiClass* a, V t) -> V { mp (a).setTrack ((int) t); return V::undefined(); });
    addFunction1 ("setSequence", [] (ApiClass* a, V s) -> V { mp (a).setSequence ((int) s); return V::undefined(); });
    addFunction0 ("isEmpty", [] (ApiClass* a) -> V { return ! mp (a).isSequenceValid(); });
    addFunction3 ("create", [] (ApiClass* a, V n, V d, V b) -> V { mp (a).create ((int) n, (int) d, (int) b); return V::undefined(); });
    addFunction0 ("getNumTracks", [] (ApiClass* a) -> V { return mp (a).getNumTracks(); });
    addFunction0 ("getNumSequences", [] (ApiClass* a) -> V { return mp (a).getNumSequences(); });
    addFunction0 ("getPlayState", [] (ApiClass* a) -> V { return mp (a).getPlayState(); });
    addFunction0 ("getTimeSignature", [] (ApiClass* a) -> V { return mp (a).getTimeSignatureFromSequence (-1); });
    addFunction1 ("setTimeSignature", [] (ApiClass* a, V o) -> V { return mp (a).setTimeSignatureToSequence (-1, o); });
    addFunction1 ("getTimeSignatureFromSequence", [] (ApiClass* a, V i) -> V { return mp (a).getTimeSignatureFromSequence ((int) i); });
    addFunction2 ("setTimeSignatureToSequence", [] (ApiClass* a, V i, V o) -> V { return mp (a).setTimeSignatureToSequence ((int) i, o); });
    addFunction1 ("setSyncToMasterClock", [] (ApiClass* a, V b) -> V { mp (a).setSyncToMasterClock ((bool) b); return V::undefined(); });
    addFunction1 ("setUseTimestampInTicks", [] (ApiClass* a, V b) -> V { mp (a).setUseTimestampInTicks ((bool) b); return V::undefined(); });
    addFunction0 ("getTicksPerQuarter", [] (ApiClass*) -> V { return ticksPerQuarter; });
    addFunction0 ("getLastPlayedNotePosition", [] (ApiClass* a) -> V { return mp (a).getLastPlayedNotePosition(); });
    addFunction1 ("setAutomationHandlerConsumesControllerEvents", [] (ApiClass* a, V b) -> V { mp (a).setAutomationHandlerConsumesControllerEvents ((bool) b); return V::undefined(); });
    addFunction1 ("setSequenceCallback", [] (ApiClass* a, V f) -> V { mp (a).setSequenceCallback (f); return V::undefined(); });

    addFunction0 ("asMidiProcessor", [] (ApiClass* a) -> V { return mp (a).asMidiProcessor(); });

    addFunction1 ("setGlobalPlaybackRatio", [] (ApiClass* a, V r) -> V { mp (a).setGlobalPlaybackRatio ((double) r); return V::undefined(); });
    addFunction2 ("setPlaybackCallback", [] (ApiClass* a, V f, V s) -> V { mp (a).setPlaybackCallback (f, s); return V::undefined(); });
    addFunction1 ("setRecordEventCallback", [] (ApiClass* a, V f) -> V { mp (a).setRecordEventCallback (f); return V::undefined(); });
    addFunction1 ("setUseGlobalUndoManager", [] (ApiClass* a, V b) -> V { mp (a).setUseGlobalUndoManager ((bool) b); return V::undefined(); });
    addFunction1 ("connectToMetronome", [] (ApiClass* a, V m) -> V { mp (a).connectToMetronome (m); return V::undefined(); });
    addFunction1 ("isSequenceEmpty", [] (ApiClass* a, V i) -> V { return mp (a).isSequenceEmpty ((int) i); });
    addFunction0 ("clearAllSequences", [] (ApiClass* a) -> V { mp (a).clearAllSequences(); return V::undefined(); });
}

ScriptedMidiPlayer::~ScriptedMidiPlayer()
{
    deletionBegun.store (true);
    handOverHooksWhileWalked();
    recordProcessor = nullptr;
    playbackUpdater = nullptr;

    // No hook visits the handle now: one that kept it during this deletion lets go here.
    lastReferenceKeeper->dropWithoutDeleting();
    updateCallback.clear();
    connectedPanel = nullptr;
    SuspendableTimer::stop();
    detachFromPlayer();
}

void ScriptedMidiPlayer::handOverHooksWhileWalked()
{
    auto* player = getPlayer();

    if (player == nullptr || ! player->isWalkingHooksOnCurrentThread() || (recordProcessor == nullptr && playbackUpdater == nullptr))
        return;

    // This thread walks the player's hook lists (a callback of another handle let go of this
    // one): removing the hooks now would wait for that walk forever. They go quiet at once and
    // leave the lists on the message thread, after the walk.
    if (recordProcessor != nullptr)
        recordProcessor->detach();

    if (playbackUpdater != nullptr)
        playbackUpdater->detach();

    std::shared_ptr<ScriptEventRecordProcessor> r (recordProcessor.release());
    std::shared_ptr<PlaybackUpdater> u (playbackUpdater.release());

    juce::MessageManager::callAsync ([r, u]() mutable
    {
        r = nullptr;
        u = nullptr;
    });
}

bool ScriptedMidiPlayer::isOnlyHeldBy (juce::var& self) noexcept
{
    // Nothing but a reference can make another one, so a count of one here means that all the
    // others went: the script let go of the handle meanwhile, or another thread let go of the
    // last one just before the hook took its own and deletes the handle now. The script must
    // not see the handle then: a variable it stored it in would outlive the deletion.
    if (getReferenceCount() != 1)
        return false;

    releaseFromHook (self);
    return true;
}

void ScriptedMidiPlayer::releaseFromHook (juce::var& self) noexcept
{
    // The hook's reference goes without deleting: another thread may have let go of the last
    // other one just before the hook took its own, and then already deletes the handle.
    incReferenceCount();
    self = juce::var();

    if (! decReferenceCountWithoutDeleting() || deletionBegun.load())
        return;

    // The script let go of the handle inside the hook: this was the last reference.
    juce::var last (static_cast<ApiClass*> (this));

    if (! lastReferenceKeeper->keepIfLast (last))
        last = juce::var();
}

juce::Identifier ScriptedMidiPlayer::getStaticObjectName()
{
    static const juce::Identifier id ("MidiPlayer");
    return id;
}

juce::String ScriptedMidiPlayer::getDebugValue() const
{
    return isSequenceValid() ? juce::String (getPlaybackPosition(), 2) : juce::String();
}

MainController* ScriptedMidiPlayer::getMainController() const
{
    if (auto* owner = getScriptProcessor())
        return owner->getMainControllerForScripts();

    return nullptr;
}

OrvoMidiSequence::TimestampFormat ScriptedMidiPlayer::getTimestampFormat() const noexcept
{
    return useTicks ? OrvoMidiSequence::Ticks : OrvoMidiSequence::Samples;
}

//==============================================================================
void ScriptedMidiPlayer::newSequenceLoaded (OrvoMidiSequence::Ptr)
{
    callUpdateCallback();
}

void ScriptedMidiPlayer::sequencesCleared()
{
    callUpdateCallback();
    repaintConnectedPanel();
}

void ScriptedMidiPlayer::callUpdateCallback()
{
    if (updateCallback.isCallable())
        updateCallback.call ({ juce::var (static_cast<ApiClass*> (this)) });
}

void ScriptedMidiPlayer::repaintConnectedPanel()
{
    // The panel's own "repaint" method asks for its repaint from whatever thread this runs on.
    if (auto* panel = connectedPanel.get())
    {
        int slot = -1, numArgs = -1;

        if (panel->findFunction ("repaint", slot, numArgs) && numArgs == 0)
            panel->callFunction (slot, nullptr, 0);
    }
}

void ScriptedMidiPlayer::timerCallback()
{
    if (! repaintOnPositionChange)
        return;

    const auto position = getPlaybackPosition();

    if (position != lastPlaybackPosition || std::isnan (position) || std::isnan (lastPlaybackPosition))
    {
        lastPlaybackPosition = position;
        repaintConnectedPanel();
    }
}

//==============================================================================
bool ScriptedMidiPlayer::isSequenceValid() const
{
    if (auto* player = getPlayer())
        return player->getCurrentSequence() != nullptr;

    return false;
}

OrvoMidiSequence::Ptr ScriptedMidiPlayer::findSequence (int indexOneBased) const
{
    auto* player = getPlayer();

    if (player == nullptr)
        return nullptr;

    if (indexOneBased == -1)
        return player->getCurrentSequence();

    // Below 1 (0 included) finds nothing, as does an index past the list.
    if (indexOneBased < 1)
        return nullptr;

    return player->getSequenceWithIndex (indexOneBased - 1);
}

double ScriptedMidiPlayer::getPlaybackPosition() const
{
    if (! isSequenceValid())
        return 0.0;

    const auto position = getPlayer()->getPlaybackPosition();

    if (std::isnan (position))
        return 0.0;

    // Adding 0 turns the -0 of a stopped player's position into 0.
    return std::fmod (position, 1.0) + 0.0;
}

void ScriptedMidiPlayer::setPlaybackPosition (double newPosition)
{
    if (isSequenceValid())
        getPlayer()->setAttribute (MidiPlayer::CurrentPosition, (float) juce::jlimit (0.0, 1.0, newPosition),
                                   dispatch::DispatchType::async);
}

double ScriptedMidiPlayer::getLastPlayedNotePosition() const
{
    auto* player = getPlayer();

    if (player == nullptr || player->getPlayState() == MidiPlayer::Stop)
        return -1.0;

    if (auto seq = player->getCurrentSequence())
        return seq->getLastPlayedNotePosition();

    return 0.0;
}

int ScriptedMidiPlayer::getPlayState() const
{
    if (auto* player = getPlayer())
        return player->getPlayState();

    return MidiPlayer::Stop;
}

bool ScriptedMidiPlayer::isSequenceEmpty (int indexOneBased) const
{
    if (auto seq = findSequence (indexOneBased))
    {
        SpinReadWriteLock::ScopedReadLock sl (seq->getLock());

        if (auto* track = seq->getReadPointer())
            return track->getNumEvents() == 0;
    }

    return true;
}

int ScriptedMidiPlayer::getNumTracks() const
{
    if (auto* player = getPlayer())
        if (auto seq = player->getCurrentSequence())
            return seq->getNumTracks();

    return 0;
}

int ScriptedMidiPlayer::getNumSequences() const
{
    if (auto* player = getPlayer())
        return player->getNumSequences();

    return 0;
}

juce::var ScriptedMidiPlayer::getTimeSignatureFromSequence (int indexOneBased) const
{
    if (auto seq = findSequence (indexOneBased))
        return seq->getTimeSignature().getAsJSON();

    return juce::var::undefined();
}

juce::var ScriptedMidiPlayer::getMidiFileList() const
{
    juce::Array<juce::var> list;

    if (auto* mc = getMainController())
    {
        auto& pool = mc->getSampleManager().getFileHandler().getPoolCollection().getMidiFilePool();

        for (const auto& ref : pool.getListOfAllReferences (true))
            list.add (ref.getReferenceString());
    }

    return list;
}

//==============================================================================
juce::var ScriptedMidiPlayer::getEventListFromSequence (int indexOneBased)
{
    if (indexOneBased == 0)
        reportScriptError ("Nope. One based!!!");

    juce::Array<juce::var> list;

    if (auto seq = findSequence (indexOneBased))
    {
        auto* player = getPlayer();
        auto* mc = getMainController();
        const auto bpm = MidiPlayer::getPlaybackTempo (mc != nullptr ? mc->getBpm() : 0.0);

        seq->setTimestampFormat (getTimestampFormat());

        for (const auto& e : seq->getEventList (player->getSampleRate(), bpm, getTimestampFormat()))
        {
            auto* holder = new ScriptingMessageHolder (getScriptProcessor());
            holder->setMessage (e);
            list.add (juce::var (holder));
        }
    }

    return list;
}

void ScriptedMidiPlayer::flushMessageList (const juce::var& messageList)
{
    auto* player = getPlayer();

    if (player == nullptr)
        return;

    flushMessageListToSequence (messageList, (int) player->getAttribute (MidiPlayer::CurrentSequence));
}

void ScriptedMidiPlayer::flushMessageListToSequence (const juce::var& messageList, int indexOneBased)
{
    auto* list = messageList.getArray();

    if (list == nullptr)
    {
        reportScriptError ("Input is not an array");
        return;
    }

    juce::Array<OrvoEvent> events;

    for (const auto& v : *list)
    {
        if (auto* holder = dynamic_cast<ScriptingMessageHolder*> (v.getObject()))
            events.add (holder->getMessageCopy());
        else
            reportScriptError ("Illegal item in message list: " + v.toString());
    }

    auto seq = findSequence (indexOneBased);

    if (seq == nullptr)
    {
        reportScriptError ("Can't find sequence with one based index " + juce::String (indexOneBased));
        return;
    }

    seq->setTimestampFormat (getTimestampFormat());
    getPlayer()->flushEdit (events, getTimestampFormat(), indexOneBased);
}

juce::var ScriptedMidiPlayer::getNoteRectangleList (const juce::var& targetBounds) const
{
    // Taken once: another thread may clear the list between a check and a second look.
    auto seq = findSequence (-1);

    if (seq == nullptr)
        return juce::Array<juce::var>();

    const auto bounds = ScriptValueConversion::toRectangle (targetBounds);
    return rectanglesToArray (seq->getRectangleList (bounds));
}

juce::var ScriptedMidiPlayer::convertEventListToNoteRectangles (const juce::var& eventList, const juce::var& targetBounds) const
{
    auto* list = eventList.getArray();

    if (list == nullptr)
        return juce::var::undefined();

    int format = OrvoMidiSequence::Samples;

    if (auto* player = getPlayer())
        if (auto current = player->getCurrentSequence())
            format = current->getTimestampFormat();

    OrvoMidiSequence::Ptr temp (new OrvoMidiSequence());
    temp->setTimestampFormat (format);
    temp->createEmptyTrack();

    // Fixed timing, whatever the engine runs at, so that a drawing does not depend on it.
    MidiPlayer::EditAction::writeArrayToSequence (temp, collectEvents (*list), defaultTempo,
                                                  fixedRectangleSampleRate, format);

    const auto bounds = ScriptValueConversion::toRectangle (targetBounds);
    return rectanglesToArray (temp->getRectangleList (bounds));
}

//==============================================================================
bool ScriptedMidiPlayer::play (int timestamp)
{
    if (auto* player = getPlayer())
        return player->scriptedPlay (timestamp);

    return false;
}

bool ScriptedMidiPlayer::stop (int timestamp)
{
    if (auto* player = getPlayer())
        return player->scriptedStop (timestamp);

    return false;
}

bool ScriptedMidiPlayer::record (int timestamp)
{
    if (auto* player = getPlayer())
        return player->scriptedRecord (timestamp);

    return false;
}

void ScriptedMidiPlayer::setSequence (int indexOneBased)
{
    if (auto* player = getPlayer())
        player->setAttribute (MidiPlayer::CurrentSequence, (float) indexOneBased, dispatch::DispatchType::async);
}

void ScriptedMidiPlayer::setTrack (int indexOneBased)
{
    if (auto* player = getPlayer())
        player->setAttribute (MidiPlayer::CurrentTrack, (float) indexOneBased, dispatch::DispatchType::async);
}

void ScriptedMidiPlayer::reset()
{
    if (isSequenceValid())
        getPlayer()->resetCurrentSequence();
}

void ScriptedMidiPlayer::clearAllSequences()
{
    if (auto* player = getPlayer())
        player->clearSequences (true);
}

void ScriptedMidiPlayer::setSyncToMasterClock (bool shouldSync)
{
    auto* player = getPlayer();
    auto* mc = getMainController();

    if (player == nullptr || mc == nullptr)
        return;

    if (shouldSync && ! mc->getMasterClock().isGridEnabled())
    {
        reportScriptError ("You have to enable the master clock before using this method");
        return;
    }

    player->setSyncToMasterClock (shouldSync);
}

void ScriptedMidiPlayer::setGlobalPlaybackRatio (double ratio)
{
    if (auto* mc = getMainController())
        mc->setGlobalPlaybackRatio (ratio);
}

void ScriptedMidiPlayer::setAutomationHandlerConsumesControllerEvents (bool shouldConsume)
{
    if (auto* player = getPlayer())
        player->setAutomationHandlerConsumesControllerEvents (shouldConsume);
}

void ScriptedMidiPlayer::connectToMetronome (const juce::var& metronomeId)
{
    if (! metronomeId.isString())
        return;

    auto* mc = getMainController();
    const auto id = metronomeId.toString();
    auto* found = mc != nullptr ? findProcessorWithId (mc->getMainSynthChain(), id) : nullptr;

    if (auto* metronome = dynamic_cast<MidiMetronome*> (found))
    {
        metronome->setPlayer (getPlayer());
        metronome->notifyOtherChange (MidiPlayer::transportChangeKind, dispatch::DispatchType::async);
        return;
    }

    reportScriptError ("Can't find metronome FX with ID " + id);
}

//==============================================================================
void ScriptedMidiPlayer::create (int nominator, int denominator, int numBars)
{
    auto* player = getPlayer();

    if (player == nullptr)
        return;

    OrvoMidiSequence::TimeSignature sig;
    sig.numBars = numBars;
    sig.nominator = nominator;
    sig.denominator = denominator;
    sig.bpm = defaultTempo;
    sig.normalisedLoopStart = 0.0;
    sig.normalisedLoopEnd = 1.0;

    OrvoMidiSequence::Ptr seq (new OrvoMidiSequence());
    seq->setLengthFromTimeSignature (sig);
    seq->createEmptyTrack();
    player->addSequence (seq, true);
}

bool ScriptedMidiPlayer::setFile (const juce::var& fileName, bool clearExistingSequences, bool selectNewSequence)
{
    auto* player = getPlayer();

    if (player == nullptr)
        return false;

    if (clearExistingSequences)
        player->clearSequences (false);

    const auto name = toFileName (fileName);

    if (name.isEmpty())
    {
        if (selectNewSequence)
            player->sendSequenceUpdateMessage (dispatch::DispatchType::async);

        return true;
    }

    PooledFileReference ref (getMainController(), name, FileHandlerBase::MidiFiles);
    player->loadMidiFile (ref);

    if (selectNewSequence)
        player->setAttribute (MidiPlayer::CurrentSequence, (float) player->getNumSequences(), dispatch::DispatchType::async);

    return ref.isValid();
}

bool ScriptedMidiPlayer::saveAsMidiFile (const juce::var& file, int trackIndex)
{
    const auto name = toFileName (file);

    if (name.isEmpty())
    {
        reportScriptError ("Can't parse file name");
        return false;
    }

    if (auto* player = getPlayer())
        return player->saveAsMidiFile (name, trackIndex);

    return false;
}

bool ScriptedMidiPlayer::setTimeSignatureToSequence (int indexOneBased, const juce::var& timeSignatureObject)
{
    auto seq = findSequence (indexOneBased);

    if (seq == nullptr)
        return false;

    OrvoMidiSequence::TimeSignature sig;
    sig.nominator = (double) timeSignatureObject.getProperty (MidiSequenceIds::Nominator, 0.0);
    sig.denominator = (double) timeSignatureObject.getProperty (MidiSequenceIds::Denominator, 0.0);
    sig.numBars = (double) timeSignatureObject.getProperty (MidiSequenceIds::NumBars, 0.0);
    sig.normalisedLoopStart = (double) timeSignatureObject.getProperty (MidiSequenceIds::LoopStart, 0.0);
    sig.normalisedLoopEnd = juce::jmax (sig.normalisedLoopStart,
                                        (double) timeSignatureObject.getProperty (MidiSequenceIds::LoopEnd, 1.0));
    sig.bpm = defaultTempo;

    if (sig.numBars > 0.0 && sig.nominator > 0.0 && sig.denominator > 0.0)
    {
        seq->setLengthFromTimeSignature (sig);
        return true;
    }

    return false;
}

void ScriptedMidiPlayer::undo()
{
    if (! isSequenceValid())
        return;

    if (auto* um = getPlayer()->getUndoManager())
        um->undo();
    else
        reportScriptError ("Undo is deactivated");
}

void ScriptedMidiPlayer::redo()
{
    if (! isSequenceValid())
        return;

    if (auto* um = getPlayer()->getUndoManager())
        um->redo();
    else
        reportScriptError ("Undo is deactivated");
}

void ScriptedMidiPlayer::setUseGlobalUndoManager (bool shouldUseGlobalUndoManager)
{
    auto* player = getPlayer();
    auto* mc = getMainController();

    if (player == nullptr || mc == nullptr)
        return;

    player->setExternalUndoManager (shouldUseGlobalUndoManager ? mc->getControlUndoManager() : nullptr);
}

//==============================================================================
void ScriptedMidiPlayer::setSequenceCallback (const juce::var& updateFunction)
{
    if (! isCallable (updateFunction))
        return;

    updateCallback = WeakCallbackHolder (getScriptProcessor(), this, engine.get(), updateFunction, 1);
    updateCallback.refreshFunction();
    updateCallback.registerSource (this, "onMidiSequenceUpdate", true);
    callUpdateCallback();
}

bool ScriptedMidiPlayer::deferWhileInHook (std::function<void (ScriptedMidiPlayer&)> change)
{
    auto* player = getPlayer();

    if (handleInHook != this && (player == nullptr || ! player->isWalkingHooksOnCurrentThread()))
        return false;

    // Inside its own synchronous callback the handle can neither delete the running hook nor
    // change the player's hook lists, and inside any hook of its player it cannot change the
    // lists either: the change is made on the message thread right after.
    juce::WeakReference<ConstScriptingObject> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, change]
    {
        if (auto* h = dynamic_cast<ScriptedMidiPlayer*> (weakThis.get()))
            change (*h);
    });

    return true;
}

void ScriptedMidiPlayer::setPlaybackCallback (const juce::var& playbackCallback, const juce::var& synchronous)
{
    if (deferWhileInHook ([playbackCallback, synchronous] (ScriptedMidiPlayer& h) { h.setPlaybackCallback (playbackCallback, synchronous); }))
        return;

    std::unique_ptr<PlaybackUpdater> newUpdater;

    if (isCallable (playbackCallback))
    {
        auto* mc = getMainController();
        newUpdater = std::make_unique<PlaybackUpdater> (*this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr,
                                                        playbackCallback, isSynchronousNotification (synchronous));
    }

    // The new hook takes the old one's place in one step: a transport change meanwhile reaches
    // one of them. The old one is out of use then, and goes with the swapped pointer.
    if (auto* player = getPlayer())
        player->replacePlaybackListener (playbackUpdater.get(), newUpdater.get());

    std::swap (playbackUpdater, newUpdater);
}

void ScriptedMidiPlayer::setRecordEventCallback (const juce::var& recordEventCallback)
{
    auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (recordEventCallback.getObject());

    if (callable == nullptr)
    {
        reportScriptError ("You need to pass in an inline function");
        return;
    }

    if (! callable->isRealtimeSafe())
    {
        reportScriptError ("This callable object is not realtime safe!");
        return;
    }

    if (deferWhileInHook ([recordEventCallback] (ScriptedMidiPlayer& h) { h.setRecordEventCallback (recordEventCallback); }))
        return;

    std::unique_ptr<ScriptEventRecordProcessor> newProcessor;

    // As with the playback hook: replaced in one step, so that no recorded event passes by
    // both callbacks.
    if (auto* player = getPlayer())
    {
        newProcessor = std::make_unique<ScriptEventRecordProcessor> (*this, recordEventCallback);
        player->replaceEventRecordProcessor (recordProcessor.get(), newProcessor.get());
    }

    std::swap (recordProcessor, newProcessor);
}

void ScriptedMidiPlayer::connectToPanel (const juce::var& panel)
{
    auto* object = dynamic_cast<ConstScriptingObject*> (panel.getObject());

    if (object == nullptr || object->getObjectName() != juce::Identifier ("ScriptPanel"))
    {
        reportScriptError ("Invalid panel");
        return;
    }

    connectedPanel = object;
}

void ScriptedMidiPlayer::setRepaintOnPositionChange (bool shouldRepaintPanel)
{
    if (shouldRepaintPanel == repaintOnPositionChange)
        return;

    repaintOnPositionChange = shouldRepaintPanel;

    if (shouldRepaintPanel)
        SuspendableTimer::start (repaintIntervalMs);
    else
        SuspendableTimer::stop();
}

juce::var ScriptedMidiPlayer::asMidiProcessor()
{
    auto* player = getPlayer();

    if (player == nullptr)
        return juce::var::undefined();

    auto* handle = new ScriptingMidiProcessor (getScriptProcessor(), player);
    handle->setMidiPlayerFactory (makeFactory (engine.get()));
    return handle;
}

ScriptingMidiProcessor::MidiPlayerFactory ScriptedMidiPlayer::makeFactory (OrvoJavascriptEngine* e)
{
    juce::WeakReference<OrvoJavascriptEngine> weakEngine (e);

    return [weakEngine] (ScriptEngineOwner* owner, MidiPlayer* player) -> juce::var
    {
        return new ScriptedMidiPlayer (owner, weakEngine.get(), player);
    };
}

} // namespace ScriptingObjects
} // namespace orvo
