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

juce::var parsed (const char* json)
{
    return juce::JSON::parse (juce::String (json));
}

// An array or object handed over is the caller's own, which it changes right after (as a
// script's next callback may): the message thread receives a new value as it was handed over,
// while the audio thread reads back its own.
TEST (AudioPropertyHandOver, AnArrayOrObjectArrivesAsItWasHandedOverWhateverTheCallerDoesWithItAfter)
{
    const char* values[] = { "[1, 2.5, \"three\", [4, 5], { \"n\": 6 }]",
                             "{ \"a\": [1, 2], \"b\": { \"c\": true }, \"d\": \"text\" }" };

    for (const auto* json : values)
    {
        AudioPropertyHandOver h;
        addSlots (h, 3);

        auto own = parsed (json);
        const auto asHandedOver = juce::JSON::toString (own, true);
        h.handOver (1, own, true);

        juce::var readBack;
        ASSERT_TRUE (h.readBack (1, readBack)) << json;
        EXPECT_TRUE (readBack.getArray() == own.getArray() && readBack.getDynamicObject() == own.getDynamicObject()) << json;

        if (auto* items = own.getArray())
        {
            items->set (0, 100);
            items->getReference (3).getArray()->clear();
            items->getReference (4).getDynamicObject()->setProperty ("n", 7);
            items->add (8);
        }
        else
        {
            own.getDynamicObject()->getProperty ("a").getArray()->add (3);
            own.getDynamicObject()->getProperty ("b").getDynamicObject()->setProperty ("c", false);
            own.getDynamicObject()->removeProperty ("d");
        }

        const auto applied = applyAll (h);
        ASSERT_EQ (applied.size(), 1) << json;
        EXPECT_EQ (juce::JSON::toString (applied[0].value, true), asHandedOver) << json;
        EXPECT_FALSE (applied[0].value.getArray() != nullptr && applied[0].value.getArray() == own.getArray()) << json;
        EXPECT_FALSE (applied[0].value.getDynamicObject() != nullptr && applied[0].value.getDynamicObject() == own.getDynamicObject()) << json;
    }
}

// What doesn't fit is refused and reported on the message thread, and the property keeps the
// value it waited with: an array too large, a function, binary data, and more arrays waiting
// than the shared byte blocks hold. Once the message thread took them the blocks serve again.
TEST (AudioPropertyHandOver, RefusedValuesAreReportedOnTheMessageThread)
{
    juce::Array<juce::var> many;

    for (int i = 0; i < 200; ++i)
        many.add (i);

    struct Case
    {
        const char* name;
        std::vector<juce::var> arrays;   // each to its own property
        int expectedRefused;
    };

    const std::vector<Case> cases {
        { "too large", { juce::var (many) }, 1 },
        { "a function", { juce::var (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); })) }, 1 },
        { "binary data", { juce::var (juce::MemoryBlock (4)) }, 1 },
        { "more than the blocks", { parsed ("[1]"), parsed ("[2]"), parsed ("[3]"), parsed ("[4]"), parsed ("{\"a\": 5}"), parsed ("[6]") }, 2 },
        { "all fit", { parsed ("[1]"), parsed ("\"text\""), parsed ("{\"a\": 5}") }, 0 },
        // ten slots: the eleventh and twelfth waiting property find none
        { "numbers past every slot", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 2 },
    };

    for (const auto& c : cases)
    {
        int reported = 0, reports = 0;
        AudioPropertyHandOver h ([&] (int n) { reported += n; ++reports; });
        addSlots (h, 10);

        auto numTaken = h.handOver (0, 42, true) ? 1 : 0;

        for (size_t i = 0; i < c.arrays.size(); ++i)
            numTaken += h.handOver (c.arrays.size() == 1 ? 0 : (int) i + 1, c.arrays[i], true) ? 1 : 0;

        // The caller hears of each refusal at once, as the report counts it later.
        EXPECT_EQ (numTaken, (int) c.arrays.size() + 1 - c.expectedRefused) << c.name;
        EXPECT_TRUE (h.hasPendingChanges()) << c.name;
        const auto applied = applyAll (h);
        EXPECT_EQ (reported, c.expectedRefused) << c.name;
        EXPECT_EQ (reports, c.expectedRefused > 0 ? 1 : 0) << c.name;

        if (c.arrays.size() == 1)
        {
            ASSERT_EQ (applied.size(), 1) << c.name;
            EXPECT_EQ (applied[0].value, juce::var (42)) << c.name;
        }
        else
        {
            EXPECT_EQ (applied.size(), (int) c.arrays.size() + 1 - c.expectedRefused) << c.name;
        }

        // Taken: the blocks are free for as many again.
        for (int i = 0; i < 4; ++i)
            h.handOver (i + 1, parsed ("[1, 2]"), true);

        EXPECT_EQ (applyAll (h).size(), 4) << c.name;
        EXPECT_EQ (reported, c.expectedRefused) << c.name;
    }
}

// Every way a waiting array leaves its slot gives its byte block back: after each, as many
// arrays as there are blocks still wait at once, none refused.
TEST (AudioPropertyHandOver, AnArrayThatStopsWaitingGivesItsByteBlockBack)
{
    struct Case
    {
        const char* name;
        int numSlots;
        std::function<void (AudioPropertyHandOver&)> run;
    };

    const std::vector<Case> cases {
        { "stored by another thread", 10, [] (AudioPropertyHandOver& h) { h.handOver (0, parsed ("[1]"), true); h.supersede (0); } },
        { "read back, then stored by another thread", 10, [] (AudioPropertyHandOver& h)
          {
              h.handOver (0, parsed ("[1]"), true);
              juce::var v;
              h.readBack (0, v);
              h.supersede (0);
          } },
        { "replaced by an array", 10, [] (AudioPropertyHandOver& h) { for (int i = 0; i < 9; ++i) h.handOver (0, parsed ("[1]"), true); } },
        { "replaced in place, no spare slot", 5, [] (AudioPropertyHandOver& h) { for (int i = 0; i < 9; ++i) h.handOver (0, parsed ("{\"a\": 1}"), true); } },
        { "replaced by a number", 10, [] (AudioPropertyHandOver& h) { h.handOver (0, parsed ("[1]"), true); h.handOver (0, 3, true); } },
        { "replaced by a refused value", 10, [] (AudioPropertyHandOver& h) { h.handOver (0, parsed ("[1]"), true); h.handOver (0, juce::var (juce::MemoryBlock (4)), true); } },
        { "taken", 10, [] (AudioPropertyHandOver& h) { h.handOver (0, parsed ("[1]"), true); } },
    };

    for (const auto& c : cases)
    {
        int reported = 0;
        AudioPropertyHandOver h ([&] (int n) { reported += n; });
        addSlots (h, c.numSlots);

        for (int round = 0; round < 3; ++round)
        {
            c.run (h);
            applyAll (h);
        }

        reported = 0;

        for (int i = 0; i < 4; ++i)
            h.handOver (i + 1, parsed ("[1, 2]"), true);

        EXPECT_EQ (applyAll (h).size(), 4) << c.name;
        EXPECT_EQ (reported, 0) << c.name;
    }
}

// With four arrays of four properties holding every byte block, one of them set again takes
// the block its own waiting value gives up, with spare slots or none; a value too large for it
// is refused and leaves the waiting one whole.
TEST (AudioPropertyHandOver, AnArraySetAgainWhileEveryBlockWaitsTakesItsOwnBlock)
{
    juce::Array<juce::var> many;

    for (int i = 0; i < 200; ++i)
        many.add (i);

    struct Case
    {
        const char* name;
        int numSlots;
        juce::var setAgain;
        const char* expected;
        int expectedRefused;
    };

    const Case cases[] = {
        { "spare slots",            10, parsed ("[20, 21]"),    "[20, 21]",   0 },
        { "no spare slot",           4, parsed ("{\"b\": 2}"), "{\"b\": 2}", 0 },
        { "too large, spare slots", 10, juce::var (many),       "[2]",        1 },
        { "too large, no spare",     4, juce::var (many),       "[2]",        1 },
    };

    for (const auto& c : cases)
    {
        int reported = 0;
        AudioPropertyHandOver h ([&] (int n) { reported += n; });
        addSlots (h, c.numSlots);

        for (int i = 0; i < 4; ++i)
            h.handOver (i, parsed (juce::String ("[" + juce::String (i) + "]").toRawUTF8()), true);

        h.handOver (2, c.setAgain, true);

        const auto applied = applyAll (h);
        EXPECT_EQ (reported, c.expectedRefused) << c.name;
        ASSERT_EQ (applied.size(), 4) << c.name;

        for (const auto& a : applied)
        {
            const auto expected = a.index == 2 ? juce::String (c.expected) : "[" + juce::String (a.index) + "]";
            EXPECT_EQ (juce::JSON::toString (a.value, true), juce::JSON::toString (parsed (expected.toRawUTF8()), true)) << c.name << ", property " << a.index;
        }

        // Every block came back.
        reported = 0;

        for (int i = 0; i < 4; ++i)
            h.handOver (i, parsed ("[1, 2]"), true);

        EXPECT_EQ (applyAll (h).size(), 4) << c.name;
        EXPECT_EQ (reported, 0) << c.name;
    }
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

// A thread in the audio thread's place hands the same array over again and again and changes
// it right after each time, as a script's note callback may, while the message thread takes
// the hand-over: every array taken is whole (as handed over), and nothing is read while it is
// written (ThreadSanitizer).
TEST (AudioPropertyHandOverConcurrency, AnArrayChangedAfterItWasHandedOverArrivesWhole)
{
    // One property, and four that hold every block, so that each set again takes its own block.
    for (const int numProperties : { 1, 4 })
    {
        AudioPropertyHandOver h;
        addSlots (h, numProperties + 2);

        auto* nested = new juce::DynamicObject();
        nested->setProperty ("n", 0);
        juce::var own (juce::Array<juce::var> { 0, 0, 0, juce::var (nested) });
        std::atomic<bool> done { false };
        int numTaken = 0, numBroken = 0;

        std::thread audioSide ([&]
        {
            auto* items = own.getArray();

            for (int i = 1; i <= 5000; ++i)
            {
                for (int j = 0; j < 3; ++j)
                    items->set (j, i);

                nested->setProperty ("n", i);
                h.handOver (i % numProperties, own, true);

                // Changed at once, as the script's next line may.
                for (int j = 0; j < 3; ++j)
                    items->set (j, -i);

                nested->setProperty ("n", -i);
            }

            done.store (true);
        });

        const auto take = [&]
        {
            h.applyPendingChanges ([&] (int, const juce::var& v, bool, bool)
            {
                ++numTaken;
                const auto first = (int) v[0];

                if (v.size() != 4 || first <= 0 || (int) v[1] != first || (int) v[2] != first || (int) v[3]["n"] != first)
                    ++numBroken;
            });
        };

        while (! done.load())
            take();

        audioSide.join();
        take();

        EXPECT_GT (numTaken, 0) << numProperties;
        EXPECT_EQ (numBroken, 0) << numProperties;
    }
}

} // namespace
} // namespace orvo
