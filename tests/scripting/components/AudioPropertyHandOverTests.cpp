#include "scripting/components/AudioPropertyHandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

struct AppliedChange
{
    int index;
    juce::var value;
};

juce::Array<AppliedChange> applyAll (AudioPropertyHandOver& h)
{
    juce::Array<AppliedChange> applied;
    h.applyPendingChanges ([&] (int index, const juce::var& v, bool, bool) { applied.add ({ index, v }); });
    return applied;
}

void addSlots (AudioPropertyHandOver& h, int numSlots)
{
    for (int i = 0; i < numSlots; ++i)
        h.addSlot();
}

// Each property's last value arrives once, in the order the properties were last set, and
// what another thread stored meanwhile drops the older one. Texts that later ones replace are
// kept for the message thread while spare slots last, and no property is lost past them.
TEST (AudioPropertyHandOver, TheLastValueOfEachPropertyArrivesInOrder)
{
    struct Case
    {
        const char* name;
        int numSlots;
        std::vector<std::pair<int, juce::var>> sets;
        std::vector<int> supersededIndexes;
        std::vector<std::pair<int, juce::var>> expected;
    };

    const std::vector<Case> cases {
        { "numbers in place", 4, { { 0, 1 }, { 1, 2.5 }, { 0, 3 } }, {}, { { 1, 2.5 }, { 0, 3 } } },
        { "texts replaced", 4, { { 2, "a" }, { 2, "b" }, { 2, "c" } }, {}, { { 2, "c" } } },
        { "texts past the spare slots", 2, { { 0, "a" }, { 1, "b" }, { 0, "c" }, { 1, "d" }, { 0, "e" } }, {}, { { 1, "d" }, { 0, "e" } } },
        { "a number after a text", 3, { { 0, "a" }, { 0, 7 } }, {}, { { 0, 7 } } },
        { "stored by another thread", 4, { { 0, 1 }, { 1, 2 } }, { 0 }, { { 1, 2 } } },
        { "the only one stored by another thread", 4, { { 0, 1 } }, { 0 }, {} },
    };

    for (const auto& c : cases)
    {
        AudioPropertyHandOver h;
        addSlots (h, c.numSlots);

        for (const auto& s : c.sets)
            h.handOver (s.first, s.second, true);

        for (auto i : c.supersededIndexes)
            h.supersede (i);

        EXPECT_EQ (h.hasPendingChanges(), ! c.expected.empty()) << c.name;

        const auto applied = applyAll (h);
        ASSERT_EQ ((size_t) applied.size(), c.expected.size()) << c.name;

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (applied[(int) i].index, c.expected[i].first) << c.name;
            EXPECT_EQ (applied[(int) i].value, c.expected[i].second) << c.name;
        }

        EXPECT_FALSE (h.hasPendingChanges()) << c.name;
        EXPECT_TRUE (applyAll (h).isEmpty()) << c.name;
    }
}

// The audio thread reads back what it set until the message thread took it, and nothing
// for a property it didn't set.
TEST (AudioPropertyHandOver, TheAudioThreadReadsBackWhatWaits)
{
    AudioPropertyHandOver h;
    addSlots (h, 3);

    juce::var v;
    EXPECT_FALSE (h.readBack (0, v));

    h.handOver (0, "shown", true);
    ASSERT_TRUE (h.readBack (0, v));
    EXPECT_EQ (v, juce::var ("shown"));
    EXPECT_FALSE (h.readBack (1, v));

    applyAll (h);
    EXPECT_FALSE (h.readBack (0, v));
}

// A thread in the audio thread's place hands changes over while the message thread takes
// them and the script thread stores the same properties: the last value of every property
// arrives once the audio side stops, and no slot is written and read at once.
TEST (AudioPropertyHandOverConcurrency, ChangesHandedOverWhileTakenAndSupersededArrive)
{
    constexpr int numProperties = 6;
    AudioPropertyHandOver h;
    addSlots (h, numProperties + 2);

    const juce::StringArray texts { "alpha", "beta", "gamma", "delta" };
    std::atomic<bool> done { false };
    juce::var lastApplied[numProperties];

    std::thread audioSide ([&]
    {
        juce::var read;

        for (int i = 0; i < 20000; ++i)
        {
            const auto index = i % numProperties;
            h.handOver (index, index % 2 == 0 ? juce::var (i) : juce::var (texts[i % texts.size()]), true);
            h.readBack (index, read);
        }

        // The last round, by number, so that the end is known.
        for (int index = 0; index < numProperties; ++index)
            h.handOver (index, 1000 + index, true);

        done.store (true);
    });

    std::thread scriptSide ([&]
    {
        for (int i = 0; ! done.load(); ++i)
            h.supersede (i % 3);
    });

    const auto take = [&]
    {
        h.applyPendingChanges ([&] (int index, const juce::var& v, bool, bool) { lastApplied[index] = v; });
    };

    while (! done.load())
        take();

    scriptSide.join();
    audioSide.join();
    take();

    // Those the script side didn't store may not be lost; those it did may have been dropped.
    for (int index = 3; index < numProperties; ++index)
        EXPECT_EQ (lastApplied[index], juce::var (1000 + index)) << index;

    EXPECT_FALSE (h.hasPendingChanges());
}

} // namespace
} // namespace orvo
