#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::testing
{

/** A host play head whose answer the test sets before each simulated block. */
class TempoTestPlayHead  : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override    { return answer; }

    /** Answers a playing (or stopped) position from now on. */
    void set (bool playing, double ppq, double bpm = 120.0, int numerator = 4, int denominator = 4,
              double ppqOfLastBarStart = 0.0)
    {
        PositionInfo p;
        p.setIsPlaying (playing);
        p.setPpqPosition (ppq);
        p.setBpm (bpm);
        p.setTimeSignature (TimeSignature { numerator, denominator });
        p.setPpqPositionOfLastBarStart (ppqOfLastBarStart);
        answer = p;
    }

    /** The host gives no position from now on. */
    void answerNothing()                                          { answer = {}; }

private:
    juce::Optional<PositionInfo> answer;
};

} // namespace orvo::testing
