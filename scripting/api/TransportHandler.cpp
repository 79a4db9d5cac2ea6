/*
 * Forwards tempo, transport, signature, beat, grid and bypass changes from the main controller to
 * script functions, and lets scripts steer the master clock. Each of the first five kinds has a
 * synchronous slot, called directly in the notification, and an asynchronous one, which stores its
 * arguments and waits for the pooled UI updater. Setting a callback fills its slot under the audio
 * lock and then registers this object as a listener if it isn't one yet; the destructor undoes
 * those registrations. Grid events first pass a local divider that can thin them out by a power of
 * two.
 */
#include "scripting/api/TransportHandler.h"

#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/audio/PluginBypassHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "language/interpreter/tree/ScopedStatementNodes.h"

#include <cstring>

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    TransportHandler& transport (ApiClass* a)      { return *static_cast<TransportHandler*> (a); }

    MasterClock* clockOf (ApiClass* a)
    {
        if (auto* mc = transport (a).getController())
            return &mc->getMasterClock();

        return nullptr;
    }

    // Must be a power of two: a larger factor is clamped to it, and the mask and shift in
    // onGridChange() work for powers of two only.
    constexpr int maxLocalGridMultiplier = 64;
}

//==============================================================================
TransportHandler::Callback::Callback (TransportHandler& handler, const juce::Identifier& label, const juce::var& f,
                                      bool isSynchronous, const char* argumentTypes)
    : types (argumentTypes), numArgs ((int) std::strlen (argumentTypes)), synchronous (isSynchronous),
      holder (handler.getScriptProcessor(), handler.getEngine(), f, (int) std::strlen (argumentTypes))
{
    if (synchronous)
    {
        // Null for an ordinary function and for a value that is no object; both are refused, as a
        // synchronous callback may run on the audio thread.
        auto* inlineFunction = dynamic_cast<OrvoJavascriptEngine::RootObject::InlineFunction::Object*> (f.getObject());

        if (inlineFunction == nullptr)
            throw juce::String ("Must use inline functions for synchronous callback");

        // The count comes from the length of the type string: a grid callback with "iib" needs
        // exactly three parameters.
        if (inlineFunction->numParameters != numArgs)
            throw juce::String ("Parameter amount mismatch for callback. Expected ") + juce::String (numArgs);
    }

    holder.refreshFunction();
    holder.registerSource (&handler, label, false);

    if (! synchronous)
    {
        if (auto* mc = handler.getController())
            setHandler (mc->getGlobalUIUpdater());

        // The object is both broadcaster and listener: the message that call() sends comes back to
        // it as handlePooledUpdate(). Synchronous callbacks skip this, since they never post.
        addPooledChangeListener (this);

        // Makes the weak reference that the first post would otherwise make on the audio thread.
        juce::WeakReference<PooledUIUpdater::Broadcaster> (this);
    }
}

TransportHandler::Callback::~Callback()
{
    removePooledChangeListener (this);
}

// The arguments are stored before anything is sent, because the asynchronous path reads them only
// when the update arrives. Several calls before that update overwrite one another, so the script
// gets the latest values, not one call per change.
void TransportHandler::Callback::call (double a, double b, double c, bool forceSynchronous)
{
    args[0].store (a);
    args[1].store (b);
    args[2].store (c);

    if (synchronous || forceSynchronous)
    {
        // A plain array on the stack, so the direct path builds no juce::Array. Slots beyond
        // numArgs stay void and aren't passed on.
        const juce::var values[3] = { getArgument (0), getArgument (1), getArgument (2) };
        holder.callSync (values, numArgs);
    }
    else
    {
        sendPooledChangeMessage();
    }
}

// Calls the function at once on the calling thread, even though the callback was built as
// asynchronous. The bypass listener uses it.
void TransportHandler::Callback::callWithState (bool state)
{
    args[0].store (state ? 1.0 : 0.0);

    const juce::var values[3] = { state, 0.0, 0.0 };
    holder.callSync (values, numArgs);
}

// Reads the arguments now, not at the time of the post, and passes exactly as many as the type
// string has letters.
void TransportHandler::Callback::handlePooledUpdate (PooledUIUpdater::Broadcaster*)
{
    juce::Array<juce::var> values;

    for (int i = 0; i < numArgs; ++i)
        values.add (getArgument (i));

    holder.call (values);
}

// Turns the stored double back into the type the script expects: with "iib", a stored 1.0 is the
// integer 1 at index 0 and true at index 2. An index past the end gives a void value, which lets
// call() ask for three arguments whatever the kind.
juce::var TransportHandler::Callback::getArgument (int index) const noexcept
{
    if (index >= numArgs)
        return {};

    const auto value = args[(size_t) index].load();

    switch (types[index])
    {
        case 'i':   return (int) value;
        case 'b':   return value != 0.0;
        default:    return value;
    }
}

//==============================================================================
TransportHandler::TransportHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, 6), engine (engineToUse)
{
    // Stays null without an owner; the methods and script functions that need the controller test
    // for that.
    if (owner != nullptr)
        controller = owner->getMainControllerForScripts();

    addConstant ("Inactive", (int) MasterClock::Inactive);
    addConstant ("ExternalOnly", (int) MasterClock::ExternalOnly);
    addConstant ("InternalOnly", (int) MasterClock::InternalOnly);
    addConstant ("PreferInternal", (int) MasterClock::PreferInternal);
    addConstant ("PreferExternal", (int) MasterClock::PreferExternal);
    addConstant ("SyncInternal", (int) MasterClock::SyncInternal);

    // The first argument chooses the slot, so a script can have a synchronous and an asynchronous
    // function for the same kind at once.
    addFunction2 ("setOnTempoChange", [] (ApiClass* a, V sync, V f) -> V { transport (a).setCallback (Tempo, (bool) sync, f); return V::undefined(); });
    addFunction2 ("setOnTransportChange", [] (ApiClass* a, V sync, V f) -> V { transport (a).setCallback (Transport, (bool) sync, f); return V::undefined(); });
    addFunction2 ("setOnSignatureChange", [] (ApiClass* a, V sync, V f) -> V { transport (a).setCallback (Signature, (bool) sync, f); return V::undefined(); });
    addFunction2 ("setOnBeatChange", [] (ApiClass* a, V sync, V f) -> V { transport (a).setCallback (Beat, (bool) sync, f); return V::undefined(); });
    addFunction2 ("setOnGridChange", [] (ApiClass* a, V sync, V f) -> V { transport (a).setCallback (Grid, (bool) sync, f); return V::undefined(); });
    addFunction1 ("setOnBypass", [] (ApiClass* a, V f) -> V { transport (a).setOnBypass (f); return V::undefined(); });

    addFunction1 ("setLocalGridMultiplier", [] (ApiClass* a, V factor) -> V { transport (a).setLocalGridMultiplier ((int) factor); return V::undefined(); });
    addFunction1 ("setLocalGridBypassed", [] (ApiClass* a, V b) -> V { transport (a).setLocalGridBypassed ((bool) b); return V::undefined(); });
    addFunction0 ("getGridLengthInSamples", [] (ApiClass* a) -> V { return transport (a).getGridLengthInSamples(); });

    // Answers 0 when the clock stands still or there is no controller. The cast cuts off any
    // fraction: 2.75 quarters would give 2.
    addFunction1 ("getGridPosition", [] (ApiClass* a, V timestamp) -> V
    {
        if (auto* clock = clockOf (a))
            if (clock->isPlaying())
                return (int) clock->getQuartersSince ((int) timestamp);

        return 0;
    });

    addFunction0 ("isNonRealtime", [] (ApiClass* a) -> V
    {
        auto* mc = transport (a).getController();
        return mc != nullptr && mc->isNonRealtime();
    });

    addFunction0 ("isPlaying", [] (ApiClass* a) -> V
    {
        auto* clock = clockOf (a);
        return clock != nullptr && clock->isPlaying();
    });

    addFunction0 ("sendGridSyncOnNextCallback", [] (ApiClass* a) -> V
    {
        if (auto* clock = clockOf (a))
            clock->sendGridSyncOnNextCallback();

        return V::undefined();
    });

    addFunction2 ("setEnableGrid", [] (ApiClass* a, V enabled, V tempoIndex) -> V
    {
        // An index outside the tempo table is ignored and leaves the grid as it was.
        if (auto* clock = clockOf (a))
            if (juce::isPositiveAndBelow ((int) tempoIndex, TempoSyncer::numTempos))
                clock->setEnableGrid ((bool) enabled, (int) tempoIndex);

        return V::undefined();
    });

    addFunction1 ("setLinkBpmToSyncMode", [] (ApiClass* a, V link) -> V
    {
        if (auto* clock = clockOf (a))
            clock->setLinkBpmToSyncMode ((bool) link);

        return V::undefined();
    });

    addFunction1 ("setSyncMode", [] (ApiClass* a, V mode) -> V
    {
        // Outside the six modes the clock would read an enumerator that does not exist.
        if (auto* clock = clockOf (a))
            if (juce::isPositiveAndBelow ((int) mode, (int) MasterClock::SyncInternal + 1))
                clock->setSyncMode ((MasterClock::SyncModes) (int) mode);

        return V::undefined();
    });

    addFunction1 ("startInternalClock", [] (ApiClass* a, V timestamp) -> V { transport (a).changeInternalClock ((int) timestamp, true); return V::undefined(); });
    addFunction1 ("stopInternalClock", [] (ApiClass* a, V timestamp) -> V { transport (a).changeInternalClock ((int) timestamp, false); return V::undefined(); });

    addFunction1 ("stopInternalClockOnExternalStop", [] (ApiClass* a, V stop) -> V
    {
        if (auto* clock = clockOf (a))
            clock->setStopInternalClockOnExternalStop ((bool) stop);

        return V::undefined();
    });
}

// Removes just the registrations that were made, as the flags record, so that the controller
// doesn't notify a deleted object.
TransportHandler::~TransportHandler()
{
    if (controller != nullptr)
    {
        if (listensToTempo)
            controller->removeTempoListener (this);

        if (listensToPulses)
            controller->removeMusicalUpdateListener (this);

        // The cast has to match the one in setOnBypass(), where the listener was added as a
        // ConstScriptingObject.
        if (listensToBypass)
            controller->getPluginBypassHandler().getBypassBroadcaster().removeListener (static_cast<ConstScriptingObject*> (this));
    }
}

juce::Identifier TransportHandler::getObjectName() const
{
    static const juce::Identifier id ("TransportHandler");
    return id;
}

//==============================================================================
void TransportHandler::setCallback (Kind kind, bool synchronous, const juce::var& f)
{
    // bpm; playing; numerator, denominator; beat, new bar; grid index, timestamp, first.
    static constexpr const char* argumentTypesOfKind[numKinds] = { "n", "b", "ii", "ib", "iib" };
    static const juce::Identifier labelOfKind[numKinds] = { "setOnTempoChange", "setOnTransportChange", "setOnSignatureChange",
                                                            "setOnBeatChange", "setOnGridChange" };

    // A reference to the slot itself, so the swaps below change the member. The other slot of the
    // same kind is left alone.
    auto& slot = synchronous ? syncCallbacks[(size_t) kind] : asyncCallbacks[(size_t) kind];

    // Setting the same function again drops its old callback object before the new one
    // registers it.
    if (slot != nullptr && slot->wraps (f))
    {
        // Declared outside the locked scope: the old callback is destroyed after the audio lock
        // has been released, which keeps the lock short.
        std::unique_ptr<Callback> old;

        if (controller != nullptr)
        {
            LockHelpers::ScopedTypeLock sl (controller, LockHelpers::AudioLock);
            std::swap (slot, old);
        }
        else
        {
            std::swap (slot, old);
        }
    }

    // Built before the lock is taken, since the constructor allocates and may throw. If it throws,
    // a different function set earlier stays in its slot and no listener is added.
    auto newCallback = std::make_unique<Callback> (*this, labelOfKind[kind], f, synchronous, argumentTypesOfKind[kind]);

    if (controller != nullptr)
    {
        // The audio thread calls the callbacks under the audio lock: swap them under it too.
        LockHelpers::ScopedTypeLock sl (controller, LockHelpers::AudioLock);
        // After the swap newCallback owns the previous callback, which is deleted at the end of
        // the method, outside the lock.
        std::swap (slot, newCallback);
    }
    else
    {
        std::swap (slot, newCallback);
    }

    // Without a controller the callback is kept, but there is nothing to register with.
    if (controller == nullptr)
        return;

    // One tempo registration serves three kinds, and the flag prevents a second one, which would
    // deliver each change twice. It comes after the swap, so the first notification already finds
    // the callback.
    if (! listensToTempo && (kind == Tempo || kind == Transport || kind == Signature))
    {
        listensToTempo = true;
        controller->addTempoListener (this);
    }

    // Beat and grid share the musical update listener in the same way.
    if (! listensToPulses && (kind == Beat || kind == Grid))
    {
        listensToPulses = true;
        controller->addMusicalUpdateListener (this);
    }
}

void TransportHandler::setOnBypass (const juce::var& f)
{
    // Passing false spares the script the inline function that a synchronous callback demands,
    // though the listener below calls it directly through callWithState().
    bypassCallback = std::make_unique<Callback> (*this, "setOnBypass", f, false, "b");

    if (controller == nullptr)
        return;

    auto& broadcaster = controller->getPluginBypassHandler().getBypassBroadcaster();
    // Removed first, so that setting the callback again doesn't leave two registrations of the
    // same object.
    broadcaster.removeListener (static_cast<ConstScriptingObject*> (this));
    listensToBypass = true;

    broadcaster.addListener (*static_cast<ConstScriptingObject*> (this), [] (ConstScriptingObject& o, bool bypassed)
    {
        // The cast back is valid because the object registered here is this handler.
        auto& handler = static_cast<TransportHandler&> (o);

        if (handler.bypassCallback != nullptr)
            handler.bypassCallback->callWithState (bypassed);
    });
}

void TransportHandler::setLocalGridMultiplier (int factor) noexcept
{
    // A power of two shares no bit with its predecessor: 8 & 7 is 0 and goes on, 6 & 5 is 4 and is
    // ignored, keeping the previous multiplier. Zero passes too and is handled next.
    if ((factor & (factor - 1)) != 0)
        return;

    // A multiplier of 1 with shift 0 lets each grid event from the local start on through with its
    // distance from that start.
    if (factor <= 1)
    {
        gridMultiplier.store (1);
        gridShift.store (0);
        return;
    }

    // A factor of 128 becomes 64, still a power of two.
    const auto clamped = juce::jmin (maxLocalGridMultiplier, factor);
    gridMultiplier.store (clamped);

    int shift = 0;

    // Finds the exponent: for 8 the loop stops at shift 3, since 1 << 3 is no longer below 8.
    // Shifting by it then equals dividing by the multiplier.
    while ((1 << shift) < clamped)
        ++shift;

    gridShift.store (shift);
}

void TransportHandler::setLocalGridBypassed (bool shouldBeBypassed) noexcept
{
    // Leaves early so that switching the bypass off twice doesn't restart the local grid.
    if (localGridBypassed.load() == shouldBeBypassed)
        return;

    localGridBypassed.store (shouldBeBypassed);

    // Only flags the restart: localGridStart is written in onGridChange(), which takes the next
    // grid event as the new start.
    if (! shouldBeBypassed)
        localGridReset.store (true);
}

void TransportHandler::changeInternalClock (int timestamp, bool shouldPlay)
{
    if (controller == nullptr)
        return;

    auto& clock = controller->getMasterClock();

    // The state change is requested first in every case. The rest is needed only if the clock
    // reports a change and the caller is inside the audio callback.
    if (! clock.changeState (timestamp, true, shouldPlay) || ! controller->isCallingThreadInAudioCallback())
        return;

    // Asked by a tempo listener while it hears of a change: the next chunk applies it.
    if (controller->getTransportHandler().isNotifyingListeners())
        return;

    // The block's transport step has run already: the clock processes the block once more with
    // a made-up host position (4/4, not playing) to take the new state now. The position keeps
    // the clock's own tempo, which the clock would otherwise take over from it.
    auto hostPosition = orvo::TransportHandler::createDefaultPosition();
    hostPosition.bpm = clock.createInternalPlayHead().bpm;

    const auto grid = clock.processAndCheckGrid (controller->getCurrentBlockSize(), hostPosition);
    // The play head is created again here, after the clock has processed the block, so it carries
    // the new state; the one above served only for the tempo.
    controller->getTransportHandler().handleClockChangeInsideChunk (clock.createInternalPlayHead(), grid);
}

// Seconds per beat times grid length in beats times sample rate. At 120 bpm, a tempo factor of 1,
// a multiplier of 4 and 44100 Hz that is 0.5 * 4 * 44100 = 88200 samples.
double TransportHandler::getGridLengthInSamples() const
{
    if (controller == nullptr)
        return 0.0;

    auto& clock = controller->getMasterClock();
    // The default tempo stands in for a zero or negative one, which would otherwise give an
    // infinite or negative length.
    const auto bpm = controller->getBpm() > 0.0 ? controller->getBpm() : TempoSyncer::defaultBpm;
    const auto factor = (double) TempoSyncer::getTempoFactor (clock.getClockGrid()) * gridMultiplier.load();
    const auto* chain = controller->getMainSynthChain();
    const auto sampleRate = chain != nullptr ? chain->getSampleRate() : controller->getProcessingSampleRate();
    return 60.0 / bpm * factor * sampleRate;
}

//==============================================================================
void TransportHandler::call (Kind kind, double a, double b, double c)
{
    // The synchronous function runs before the asynchronous one is posted, and both get the same
    // values. Empty slots are skipped.
    if (auto& s = syncCallbacks[(size_t) kind])
        s->call (a, b, c);

    if (auto& as = asyncCallbacks[(size_t) kind])
        as->call (a, b, c);
}

// These listeners pack their values into doubles; the type string of the callback turns them back
// into integers and booleans in getArgument().
void TransportHandler::onTempoChange (double bpm)                       { call (Tempo, bpm, 0.0, 0.0); }
void TransportHandler::onTransportChange (bool isPlaying, double)       { call (Transport, isPlaying ? 1.0 : 0.0, 0.0, 0.0); }
void TransportHandler::onSignatureChange (int numerator, int denominator) { call (Signature, numerator, denominator, 0.0); }
void TransportHandler::onBeatChange (int beatIndex, bool isNewBar)      { call (Beat, beatIndex, isNewBar ? 1.0 : 0.0, 0.0); }

// Passes on every gridMultiplier-th event, renumbered from the local start. With a multiplier of 4
// and a start at 10, index 10 is reported as 0, 11 to 13 are dropped and 14 is reported as 1.
// While bypassed, the events go through with their own index.
void TransportHandler::onGridChange (int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback)
{
    auto index = gridIndex;

    if (! localGridBypassed.load())
    {
        // The exchange must stay on the left: it clears the flag even when this is the first event
        // of the playback. The other way round, the flag would survive and move the start again at
        // the next event.
        if (localGridReset.exchange (false) || firstGridEventInPlayback)
            localGridStart = gridIndex;

        const auto steps = gridIndex - localGridStart;

        // Drops events that lie before the start, and those between two local steps: the mask
        // keeps the remainder of the division by the multiplier, for 4 the lowest two bits.
        if (steps < 0 || (steps & (gridMultiplier.load() - 1)) != 0)
            return;

        index = steps >> gridShift.load();
    }

    call (Grid, index, timestamp, firstGridEventInPlayback ? 1.0 : 0.0);
}

} // namespace ScriptingApi
} // namespace orvo
