#pragma once

#include "engine/modules/modulators/GlobalModulatorContainer.h"

#include <array>

namespace orvo
{

/** The plain processing of one matrix connection: a reader that follows one source of a
    global modulator container per voice, the ramps it uses while no source is bound, and
    the step that combines the modulation with the target value.

    The matrix modulator runs two of them per connection (the source and the auxiliary
    source that scales the intensity). Everything but the constructor, setSourceTable() and
    setSourceIndex() runs on the audio thread without locks or allocation.
*/
class MatrixModulationReader
{
public:
    static constexpr int maxVoices = 256;

    /** The auxiliary reader scales its source by the intensities. */
    enum class Role { Main, Auxiliary };

    /** How the reader's rate relates to its source's control rate. */
    enum RateState
    {
        NotReady = 0,
        EightTimesSourceRate = 1,   ///< expands the source's values with 8-step ramps
        SourceRate = 2              ///< reads the source's values one by one
    };

    /** The modes of a connection. */
    enum Mode { Scale = 0, Unipolar = 1, Bipolar = 2 };

    /** A linear ramp that hands out its current value, then steps while steps remain. */
    struct Ramp
    {
        /** Starts a ramp of the length towards the target (at once for a length below 1). */
        void setTarget (float newTarget, int length) noexcept;

        /** Ends the ramp at its target. */
        void jumpToTarget() noexcept        { value = target; remainingSteps = 0; }

        float next() noexcept;

        float value = 0.0f, target = 0.0f, step = 0.0f;
        int remainingSteps = 0;
    };

    struct VoiceData
    {
        float lastValue = 0.0f;
        Ramp rampA, rampB;
        GlobalModulatorContainer::SourceQuery query;
        OrvoEvent noteOn;
        int readIndex = 0;
        int frameCounter = 0;
    };

    /** The ramp length and normalised step of a smoothing time: 0 and 0 for a rate that is
        not positive or a length below 1.
    */
    struct Smoothing
    {
        int length = 0;
        float step = 0.0f;
    };

    static Smoothing prepareSmoothing (double sampleRate, double milliseconds) noexcept;

    //==============================================================================
    explicit MatrixModulationReader (Role r) noexcept : role (r) {}

    /** The source's position in the container's table; -1 binds none. */
    void setSourceIndex (int newIndex) noexcept     { sourceIndex = newIndex; }
    int getSourceIndex() const noexcept             { return sourceIndex; }

    /** Keeps a copy of the container's table; voices that read a signal query it again,
        as the buffers their queries point at may be gone. Under the audio lock.
    */
    void setSourceTable (const GlobalModulatorContainer::SourceTable& newTable) noexcept;

    void setRateState (int newState) noexcept       { rateState = newState; }
    bool isReady() const noexcept                   { return rateState != NotReady; }

    VoiceData& getVoice (int voiceIndex) noexcept   { return voices[(size_t) juce::jlimit (0, maxVoices - 1, voiceIndex)]; }

    /** At a note-on: queries the source for the voice, lets both ramps reach their targets
        and takes the voice's first value; with the polyphonic flag the read position starts
        at the event's control-rate position.
    */
    void startVoice (int voiceIndex, const OrvoEvent& noteOn, bool polyphonic) noexcept;

    /** Writes the voice's values of the block in place (a single sample as one frame). */
    void process (int voiceIndex, float* data, int numSamples) noexcept;

    /** The voice's next single value. */
    float processFrame (int voiceIndex) noexcept;

    /** The first value of the last block or frame, and whether one was written since the
        flag was last cleared.
    */
    float getLastValue() const noexcept             { return lastValue; }
    bool hasChanged() const noexcept                { return changed; }
    void clearChanged() noexcept                    { changed = false; }

    //==============================================================================
    /** Combines the modulation with the target values in place: the modulation buffer ends
        holding the effective modulation (the scale factor, or the added amount).
    */
    static void applyMode (int mode, bool inverted, float scaleAnchor, float* target,
                           float* modulation, const float* intensity, int numValues) noexcept;

private:
    /** The voice's query of the bound source for the event; empty when none is bound. */
    GlobalModulatorContainer::SourceQuery querySource (const OrvoEvent& e) const noexcept;

    void advance (VoiceData& v, int numRead) const noexcept;
    float scaleByIntensities (VoiceData& v, float x) const noexcept;
    void storeLastValue (float v) noexcept          { lastValue = v; changed = true; }

    Role role;
    int sourceIndex = -1;
    int rateState = NotReady;
    GlobalModulatorContainer::SourceTable table;
    std::array<VoiceData, maxVoices> voices {};
    float lastValue = 0.0f;
    bool changed = false;
};

} // namespace orvo
