#include "engine/foundation/ui/WaveformComponent.h"
#include "engine/foundation/complex_data/SliderPackData.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** A broadcaster with one fixed table of three values. */
struct ThreeValues  : public WaveformComponent::Broadcaster
{
    void getWaveformTableValues (int, float const** values, int& numValues, float& normalizeValue) override
    {
        *values = table;
        numValues = 3;
        normalizeValue = 1.0f;
    }

    float table[3] = { 0.0f, 0.5f, 1.0f };
};

TEST (WaveformBroadcaster, ValuesShowUnchangedUntilAScaleFunctionIsGiven)
{
    ThreeValues b;
    EXPECT_EQ (b.getNumWaveformDisplays(), 1);

    for (const auto x : { -2.0f, 0.0f, 0.25f, 1.0f })
        EXPECT_EQ (b.getScaledValue (x), x);

    b.setScaleFunction ([] (float x) { return 2.0f * x - 1.0f; });
    EXPECT_EQ (b.getScaledValue (0.0f), -1.0f);
    EXPECT_EQ (b.getScaledValue (0.75f), 0.5f);

    b.setScaleFunction ({});
    EXPECT_EQ (b.getScaledValue (0.75f), 0.75f) << "an empty function is the identity again";
}

TEST (WaveformBroadcaster, EditsOfConnectedDataRaiseTheFlagOnceButDisplayPositionsDoNot)
{
    ThreeValues b;
    SliderPackData::Ptr data (new SliderPackData());

    EXPECT_FALSE (b.getAndClearTableChangedFlag());
    b.triggerWaveformUpdate();
    b.triggerWaveformUpdate();
    EXPECT_TRUE (b.getAndClearTableChangedFlag());
    EXPECT_FALSE (b.getAndClearTableChangedFlag()) << "two changes between polls are one redraw";

    b.connectWaveformUpdaterToComplexUI (nullptr, true);
    b.connectWaveformUpdaterToComplexUI (data.get(), true);

    data->getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync, true);
    EXPECT_FALSE (b.getAndClearTableChangedFlag()) << "a new read position is not a new waveform";

    data->setValue (2, 0.25f, juce::sendNotificationSync);
    EXPECT_TRUE (b.getAndClearTableChangedFlag());

    data->getUpdater().sendContentRedirectedMessage();
    EXPECT_TRUE (b.getAndClearTableChangedFlag());

    b.connectWaveformUpdaterToComplexUI (data.get(), false);
    data->setValue (3, 0.5f, juce::sendNotificationSync);
    EXPECT_FALSE (b.getAndClearTableChangedFlag()) << "disconnected";
}

} // namespace
} // namespace orvo
