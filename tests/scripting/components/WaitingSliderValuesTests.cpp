#include "scripting/components/WaitingSliderValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

juce::var makeArray (int num, double value)
{
    juce::Array<juce::var> a;

    for (int i = 0; i < num; ++i)
        a.add (value);

    return a;
}

// The audio thread changes the waiting values while the message thread stores them, again and
// again: whatever is stored last is the audio thread's last state, each stored state is one the
// audio thread made (never half of one), and ThreadSanitizer finds no unguarded access.
TEST (WaitingSliderValuesConcurrency, TheLastChangeIsStoredLastWhileTheMessageThreadStoresEarlierOnes)
{
    WaitingSliderValues waiting;
    std::atomic<bool> done { false };
    constexpr int numSliders = 300;
    constexpr int numRounds = 4000;

    std::thread audio ([&]
    {
        const auto array = makeArray (numSliders, 0.0);

        for (int round = 1; round <= numRounds; ++round)
        {
            if ((round % 50) == 1)
                EXPECT_TRUE (waiting.setAll (array, (juce::uint32) round));

            // Every value carries the round: a state stored whole has one round throughout.
            if (! waiting.change ([round] (float* values, int num)
                                  {
                                      for (int i = 0; i < num; ++i)
                                          values[i] = (float) round;
                                  }))
                EXPECT_TRUE (waiting.setAll (makeArray (numSliders, (double) round), (juce::uint32) round));
        }

        done = true;
    });

    std::vector<float> stored;
    int numTorn = 0, numStored = 0;

    const auto take = [&]
    {
        waiting.takeAll ([&] (const float* values, int num, juce::uint32)
        {
            ++numStored;
            stored.assign (values, values + num);

            for (int i = 1; i < num; ++i)
                if (values[i] != values[0])
                    ++numTorn;
        });
    };

    while (! done)
        take();

    audio.join();
    take();

    EXPECT_TRUE (waiting.isEmpty());
    EXPECT_EQ (numTorn, 0);
    EXPECT_GT (numStored, 0);
    ASSERT_EQ ((int) stored.size(), numSliders);
    EXPECT_EQ (stored.front(), (float) numRounds) << "the last change comes last";
}

// An array longer than a pack can hold never waits, and what waits is sanitised.
TEST (WaitingSliderValues, OnlyArraysAPackCanHoldWaitSanitised)
{
    WaitingSliderValues waiting;

    EXPECT_FALSE (waiting.setAll (makeArray (WaitingSliderValues::maxNumValues + 1, 0.5), 1));
    EXPECT_FALSE (waiting.setAll (0.5, 1));
    EXPECT_TRUE (waiting.isEmpty());

    juce::Array<juce::var> values { 0.5, std::numeric_limits<double>::quiet_NaN() };
    ASSERT_TRUE (waiting.setAll (values, 7));
    ASSERT_TRUE (waiting.setAll (makeArray (WaitingSliderValues::maxNumValues, 0.25), 8));
    ASSERT_TRUE (waiting.setAll (values, 9));

    int numTaken = 0;

    waiting.takeAll ([&] (const float* v, int num, juce::uint32 setNumber)
    {
        ++numTaken;
        EXPECT_EQ (num, 2);
        EXPECT_EQ (setNumber, 9u);
        EXPECT_EQ (v[0], 0.5f);
        EXPECT_EQ (v[1], 0.0f) << "NaN waits as 0";
    });

    EXPECT_EQ (numTaken, 1) << "a whole array replaces the waiting one";
    EXPECT_FALSE (waiting.change ([] (float*, int) {})) << "nothing waits once stored";
}

} // namespace
} // namespace orvo
