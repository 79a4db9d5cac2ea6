#pragma once

#include "engine/foundation/dsp/VectorMath.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "engine/modules/dsp/DelayLine.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace orvo
{

//==============================================================================
/** A second-order Butterworth low- or high-pass that colours the echoes of the delay effect.
    The coefficients are recomputed on the audio thread when the frequency or the sample rate
    changed, so the message thread only publishes a number.
*/
class DelayEchoFilter
{
public:
    enum class Type { lowPass, highPass };

    explicit DelayEchoFilter (Type filterType) noexcept : type (filterType) {}

    /** Recomputes the coefficients for the frequency (limited to 20 Hz ... 0.45 x the sample
        rate) when it or the rate changed. Audio thread.
    */
    void update (double frequency, double sampleRate) noexcept;

    /** Direct form I, the last output entering the sum last, so that the recursion waits on
        one multiply-add; fused where the processor has it, as the two-channel form of the
        delay is (so every path gives the same samples).
    */
    double process (double x) noexcept
    {
        const auto y = VectorMath::useFmaPaths()
                         ? std::fma (-a1, y1, std::fma (-a2, y2, std::fma (b2, x2, std::fma (b1, x1, b0 * x))))
                         : b0 * x + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void reset() noexcept                           { x1 = x2 = y1 = y2 = 0.0; }

private:
    friend struct DelayEchoPair;

    Type type;
    double lastFrequency = -1.0, lastSampleRate = -1.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

//==============================================================================
/** A stereo feedback delay among the master effects: one fading delay line per channel, free
    times in milliseconds or note values locked to the host tempo, separate feedback per channel,
    a low- and a high-pass in the feedback path and a dry/wet mix.

    Times longer than the lines hold are limited to their length; getAppliedDelayTimeMs() and
    isDelayTimeLimited() report what plays, so an editor can show the limit.
*/
class DelayEffect  : public MasterEffectProcessor,
                     public TempoListener
{
public:
    enum Parameters
    {
        DelayTimeLeft = 0,
        DelayTimeRight,
        FeedbackLeft,
        FeedbackRight,
        LowPassFreq,
        HiPassFreq,
        Mix,
        TempoSync,
        numEffectParameters
    };

    /** The ring length of each line: 1/1 at 60 bpm (4 s) fits up to 96 kHz (about 10.9 s at
        48 kHz).
    */
    static constexpr int lineCapacity = 1 << 19;
    using Line = DelayLine<lineCapacity>;

    /** The crossfade length of a time change, in samples. */
    static constexpr int fadeLength = 1024;

    /** A low-pass at or above this frequency, and a high-pass at or below the lowest one, are
        open: they pass the echoes unfiltered.
    */
    static constexpr float maxFilterFrequency = 20000.0f;
    static constexpr float minFilterFrequency = 20.0f;

    DelayEffect (MainController* mc, const juce::String& id);
    ~DelayEffect() override;

    //==============================================================================
    juce::Identifier getType() const override       { return getClassType(); }
    static juce::Identifier getClassType()          { return "Delay"; }
    juce::String getName() const override           { return "Delay"; }
    juce::String getDescription() const override    { return "A stereo delay effect"; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int index) const override;

    /** The current value for every attribute but Mix (0.5) and TempoSync (1). */
    float getDefaultValue (int index) const override;

    void applyAttribute (int index, float newValue) override;

    bool hasTail() const override                   { return true; }
    bool canSuspendOnSilence() const override       { return false; }

    //==============================================================================
    /** Base preparation, the lines' sample rate, then the delay times. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Silences both lines. */
    void clearEffectState() override;

    /** With tempo sync, the note lengths at the new tempo become the millisecond values. */
    void onTempoChange (double bpm) override;

    /** The first call after construction leaves its block dry. Audio thread. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** The base state, then the eight attributes under their ids. */
    juce::ValueTree exportState() const override;

    /** The base state, then TempoSync first (so that stored times are read as indices or
        milliseconds accordingly), then the other seven; a missing key gives 0.
    */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    /** Sets both lines' times from the attributes and the host tempo (120 bpm without one).
        With tempo sync an index above the table (a millisecond value from an unsynced state)
        turns both indices into the note values nearest to them read as milliseconds.
    */
    void calcDelayTimes();

    /** The delay that channel 0 or 1 plays, in ms, after the limit of the line. */
    double getAppliedDelayTimeMs (int channel) const noexcept;

    /** True when a requested time was longer than the line holds and was shortened. */
    bool isDelayTimeLimited() const noexcept        { return timeLimited.load(); }

    Line& getDelayLine (int channel) noexcept       { return channel == 0 ? *leftDelayLine : *rightDelayLine; }

private:
    double getHostTempo() const noexcept;

    // The times are written by the message thread (attributes) and by the audio thread (tempo
    // changes), so each is atomic; any mix of the two still gives a time inside the lines.
    std::atomic<float> delayTimeLeft { 300.0f };
    std::atomic<float> delayTimeRight { 250.0f };
    std::atomic<int> tempoIndexLeft { 6 };
    std::atomic<int> tempoIndexRight { 5 };
    std::atomic<float> feedbackLeft { 0.3f };
    std::atomic<float> feedbackRight { 0.3f };
    std::atomic<float> lowPassFreq { 20000.0f };
    std::atomic<float> hiPassFreq { 40.0f };
    std::atomic<float> mix { 0.5f };
    std::atomic<bool> tempoSync { true };
    bool skipFirstBlock = true;
    std::atomic<bool> timeLimited { false };

    std::unique_ptr<Line> leftDelayLine, rightDelayLine;

    DelayEchoFilter lowPass[2] { DelayEchoFilter (DelayEchoFilter::Type::lowPass),
                                 DelayEchoFilter (DelayEchoFilter::Type::lowPass) };
    DelayEchoFilter highPass[2] { DelayEchoFilter (DelayEchoFilter::Type::highPass),
                                  DelayEchoFilter (DelayEchoFilter::Type::highPass) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayEffect)
};

} // namespace orvo
