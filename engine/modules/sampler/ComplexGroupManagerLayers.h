#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/modules/sampler/ComplexGroupManagerLayer.h"

#include <atomic>
#include <map>
#include <memory>

namespace orvo
{

class GlobalModulatorContainer;
class Modulator;
class EventDataStorage;

//==============================================================================
/** Steps through its tokens with every note that plays one of its sounds. */
class ComplexGroupManager::RRLayer  : public ComplexGroupManager::Layer
{
public:
    RRLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags);

    void handleEvent (ComplexGroupManager& m, OrvoEvent& e) override;
    void processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds) override;
    void resetState (ComplexGroupManager& m) override;

    std::uint8_t currentIndex = 1;
};

//==============================================================================
/** Selects a token when one of its keyswitch keys is pressed. */
class ComplexGroupManager::KeyswitchLayer  : public ComplexGroupManager::Layer
{
public:
    KeyswitchLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags);

    void handleEvent (ComplexGroupManager& m, OrvoEvent& e) override;
    void resetState (ComplexGroupManager& m) override;
    void propertyChanged (const juce::Identifier& propertyId, const juce::var& newValue) override;

    /** Whether the pitch class (0..11) is a black key. */
    static bool isBlackKey (int key) noexcept;

    /** Rebuilds the key table from "LoKey", "isChromatic" and "tokens" of the tree. */
    void rebuildKeyTable();

    // Rebuilt on the thread that edits the tree while the audio thread reads it.
    std::array<std::atomic<std::uint8_t>, 128> keyTable {};
};

//==============================================================================
/** A per-voice linear gain ramp at control rate, shared by the crossfade and custom layers. */
struct GroupGainRamp
{
    /** Starts a ramp to the gain (or jumps with no steps); the reset flag jumps at once. */
    void setTarget (float g, bool reset) noexcept;

    /** Multiplies the values by the ramp, advancing it. */
    void apply (float* values, int numValues) noexcept;

    bool isRunning() const noexcept       { return remaining > 0; }

    float current = 0.0f, target = 0.0f, delta = 0.0f;
    int remaining = 0;

    // Set by fade-time changes on the thread that edits the layer tree.
    std::atomic<float> stepFactor { 0.0f };
    std::atomic<int> steps { 0 };
};

//==============================================================================
/** Lets all groups sound together and fades between them with a controller, event data or a
    global modulator.
*/
class ComplexGroupManager::XFadeLayer  : public ComplexGroupManager::Layer
{
public:
    enum class Curve { Linear = 0, RMS, CosineHalf, Overlap, Switch };
    enum class Source { EventData = 0, MidiCC, GlobalMod };

    XFadeLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags);

    bool applyGain (const OrvoEvent& e, int voiceIndex, float* gains, int startIndex, int numValues,
                    std::uint64_t bitmask, bool reset) override;
    void handleEvent (ComplexGroupManager& m, OrvoEvent& e) override;
    void prepare (const juce::dsp::ProcessSpec& controlRateSpec) override;
    void propertyChanged (const juce::Identifier& propertyId, const juce::var& newValue) override;

    /** The curve's gain of the value (1-based, 255 ignored) at the input 0..1. */
    float getGain (std::uint8_t value, float x) const noexcept;

    /** Binds the layer to the source that sourceType and slotIndex name. */
    void updateSource();

    static juce::StringArray getFaderNames();
    static juce::StringArray getSourceNames();

    /** Announces a moved crossfade input: the controller number that moved it (0 for the
        pitch wheel) and the new input 0..1, on the message thread at the pooled updater's
        pace (moves in between are coalesced to the latest).
    */
    LambdaBroadcaster<int, double>& getCrossfadeBroadcaster() noexcept    { return crossfadeBroadcaster; }

    std::atomic<float> fadeTime { 50.0f };
    juce::dsp::ProcessSpec specs { 0.0, 0, 0 };
    std::array<GroupGainRamp, maxVoices> ramps;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> routingManager;

    // The global-modulator binding is replaced on the thread that edits the tree while the
    // audio thread reads it: both sides hold this lock, the audio side only by trying.
    juce::SpinLock sourceLock;
    juce::WeakReference<Processor> globalContainer;
    juce::WeakReference<Processor> sourceModulator;
    int modulatorKind = 1;
    std::atomic<std::int8_t> slotIndex { -1 };
    ComplexGroupManager& groupManager;
    std::atomic<int> curve { 0 };
    std::atomic<int> sourceType { 0 };
    std::atomic<float> controllerValue { 0.0f };

private:
    void updateRampLengths();

    /** Carries moved inputs from the audio thread to the broadcaster: the audio thread only
        raises a flag and wakes the timer, and the broadcaster (whose last value and listener
        list are not shared between threads) is used on the message thread alone.
    */
    struct InputAnnouncer  : public PooledUIUpdater::SimpleTimer
    {
        InputAnnouncer (XFadeLayer& l, PooledUIUpdater* u) : SimpleTimer (u, false), layer (l) {}
        void timerCallback() override;

        XFadeLayer& layer;
        std::atomic<bool> dirty { false };
        std::atomic<int> movedSlot { 0 };
    };

    LambdaBroadcaster<int, double> crossfadeBroadcaster;
    std::unique_ptr<InputAnnouncer> inputAnnouncer;
};

//==============================================================================
/** Plays recorded transitions when a note starts while another is held, spliced on zero
    crossings.
*/
class ComplexGroupManager::LegatoLayer  : public ComplexGroupManager::Layer
{
public:
    LegatoLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags);

    void handleEvent (ComplexGroupManager& m, OrvoEvent& e) override;
    void processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds) override;
    void resetState (ComplexGroupManager& m) override;
    void rebuild (ComplexGroupManager& m) override;

    /** Rounds to a multiple of 8 (a remainder above 4 rounds up), clamped at 0. */
    static int quantise (double t) noexcept;

    std::map<const juce::SynthesiserSound*, juce::Array<int>> zeroCrossings;
    double fadeTime = 0.05;
    std::array<std::uint8_t, 128> keyTable {};
    bool keyRangeEmpty = true;
    OrvoEvent lastNoteOn, previousNoteOn;
    SpinReadWriteLock crossingLock;
};

//==============================================================================
/** Turns a note-off into an artificial note-on that plays the release samples. */
class ComplexGroupManager::ReleaseTriggerLayer  : public ComplexGroupManager::Layer
{
public:
    ReleaseTriggerLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags);

    void handleEvent (ComplexGroupManager& m, OrvoEvent& e) override;
    void processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds) override;
    void resetState (ComplexGroupManager& m) override;
    void rebuild (ComplexGroupManager& m) override;
    void propertyChanged (const juce::Identifier& propertyId, const juce::var& newValue) override;

    int releaseEventId = -1;

    // Set on the thread that edits the tree, read by the audio thread's post-collect.
    std::atomic<double> fadeTime { 0.05 };
    std::atomic<double> accuracy { 1.0 };
    std::atomic<bool> matchGain { false };

    bool insideRelease = false;

    /** Makes or frees the release data of the sounds as the manager's release layers ask
        (none left: every sound gives it back).
    */
    static void applyReleaseData (const ReleaseMatches& matches, ModulatorSampler& s);

    /** Whether any position's release data differs from what the manager's release layers ask. */
    static bool releaseDataNeedsChange (const ReleaseMatches& matches, ModulatorSampler& s);

private:

    // The changes queued for the voices to be silent that have not run yet: while any waits,
    // a later rebuild queues its own, which sees the match as it is then.
    std::shared_ptr<std::atomic<int>> numPendingReleaseDataChanges = std::make_shared<std::atomic<int>> (0);
};

//==============================================================================
/** Fades out the voices of other tokens of the same choke group. */
class ComplexGroupManager::ChokeLayer  : public ComplexGroupManager::Layer
{
public:
    ChokeLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags);

    void processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds) override;
    void propertyChanged (const juce::Identifier& propertyId, const juce::var& newValue) override;

    /** "X" gives 255, a digit its number; every other character is skipped. */
    static juce::Array<std::uint8_t> parseMatrix (const juce::String& matrix);

    std::array<std::atomic<std::uint8_t>, 256> chokeGroups {};
    std::atomic<int> numChokeGroups { 0 };
    std::atomic<double> fadeTime { 0.05 };
};

//==============================================================================
/** A dimension that scripts drive: per-token gains and group-start callbacks. */
class ComplexGroupManager::CustomLayer  : public ComplexGroupManager::Layer
{
public:
    CustomLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags);

    bool applyGain (const OrvoEvent& e, int voiceIndex, float* gains, int startIndex, int numValues,
                    std::uint64_t bitmask, bool reset) override;
    void processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds) override;
    void prepare (const juce::dsp::ProcessSpec& controlRateSpec) override;
    void propertyChanged (const juce::Identifier& propertyId, const juce::var& newValue) override;

    juce::dsp::ProcessSpec specs { 0.0, 0, 0 };
    std::array<GroupGainRamp, maxVoices> ramps;
    std::array<std::atomic<float>, 256> groupGains;
    double fadeTime = 50.0;
    std::array<std::uint8_t, 127> startValues {};
    int numStartValues = 0;

private:
    void updateRampLengths();
};

} // namespace orvo
