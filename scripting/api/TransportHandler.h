#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <array>
#include <atomic>
#include <memory>

namespace orvo
{
namespace ScriptingApi
{

/** The script's "TransportHandler": follows the tempo, transport, time signature, beats and grid
    of the host or the internal clock, and drives the main controller's master clock.

    Each kind of event has a synchronous callback (an inline function, called at once on the
    notifying thread: the audio thread) and an asynchronous one (coalesced through the pooled
    updater and run by the script thread pool). The grid callbacks follow the master clock's
    grid, thinned out by the local grid multiplier.
*/
class TransportHandler  : public ConstScriptingObject,
                          public TempoListener
{
public:
    /** One registered script function of one kind. */
    class Callback  : public PooledUIUpdater::Broadcaster,
                      public PooledUIUpdater::Listener
    {
    public:
        /** The function takes one argument per letter of argumentTypes (a literal): 'n' a
            number, 'i' an integer, 'b' a bool. Raises "Must use inline functions for
            synchronous callback" or "Parameter amount mismatch for callback. Expected <n>" for
            a synchronous function that does not fit.
        */
        Callback (TransportHandler& handler, const juce::Identifier& label, const juce::var& f,
                  bool isSynchronous, const char* argumentTypes);
        ~Callback() override;

        /** True when the callback runs that function. */
        bool wraps (const juce::var& f) const                       { return holder.matches (f); }

        /** The label the function was registered under with the handler (the setter's name). */
        juce::Identifier getLabel() const noexcept                  { return holder.getSourceId(); }

        /** Stores the values; runs the function at once when synchronous or forced, else posts
            itself to the pooled updater. Audio thread for synchronous functions.
        */
        void call (double a, double b, double c, bool forceSynchronous = false);

        /** Runs the function at once with one on/off state, which scripts get as a bool. */
        void callWithState (bool state);

        void handlePooledUpdate (PooledUIUpdater::Broadcaster*) override;

    private:
        /** The stored value as its argument's type: no allocation. */
        juce::var getArgument (int index) const noexcept;

        std::array<std::atomic<double>, 3> args {};
        const char* const types;
        const int numArgs;
        const bool synchronous;
        WeakCallbackHolder holder;

        JUCE_DECLARE_NON_COPYABLE (Callback)
    };

    enum Kind { Tempo = 0, Transport, Signature, Beat, Grid, numKinds };

    TransportHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~TransportHandler() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    /** Replaces the synchronous or asynchronous callback of that kind. */
    void setCallback (Kind kind, bool synchronous, const juce::var& f);

    void setOnBypass (const juce::var& f);

    /** The callback object of a slot, null when none is set. */
    const Callback* getCallback (Kind kind, bool synchronous) const noexcept
    {
        return (synchronous ? syncCallbacks : asyncCallbacks)[(size_t) kind].get();
    }

    /** Ignored unless a power of two; 0 or below gives 1, above 64 gives 64. */
    void setLocalGridMultiplier (int factor) noexcept;
    int getLocalGridMultiplier() const noexcept         { return gridMultiplier.load(); }
    int getLocalGridShift() const noexcept              { return gridShift.load(); }

    void setLocalGridBypassed (bool shouldBeBypassed) noexcept;

    /** The master clock's grid length times the local multiplier, in samples. */
    double getGridLengthInSamples() const;

    /** Asks the master clock to start or stop the internal clock at the timestamp (samples into
        the current block). Called inside the controller's rendering on its thread (a MIDI
        callback), an accepted change is applied at once and the tempo listeners hear of it
        there; from anywhere else, a tempo listener's call inside rendering included, the clock
        applies it in the next block. Audio-safe.
    */
    void changeInternalClock (int timestamp, bool shouldPlay);

    //==============================================================================
    void onTempoChange (double bpm) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onSignatureChange (int numerator, int denominator) override;
    void onBeatChange (int beatIndex, bool isNewBar) override;
    void onGridChange (int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback) override;

    OrvoJavascriptEngine* getEngine() const noexcept    { return engine.get(); }
    MainController* getController() const noexcept     { return controller; }

private:
    void call (Kind kind, double a, double b, double c);

    MainController* controller = nullptr;
    juce::WeakReference<OrvoJavascriptEngine> engine;

    std::array<std::unique_ptr<Callback>, numKinds> syncCallbacks, asyncCallbacks;
    std::unique_ptr<Callback> bypassCallback;
    bool listensToTempo = false, listensToPulses = false, listensToBypass = false;

    std::atomic<int> gridMultiplier { 1 }, gridShift { 0 };
    std::atomic<bool> localGridBypassed { false }, localGridReset { false };
    int localGridStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportHandler)
};

} // namespace ScriptingApi
} // namespace orvo
