#include "lattix/nodes/voices/VoiceData.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lattix;

namespace voice_data_tests
{
/** Marks each element with its position, so that a visit shows which voices it reached. */
template <int NV>
VoiceData<int, NV> makeNumbered (VoiceIndexHandler* h)
{
    VoiceData<int, NV> d;
    d.prepare (h);

    for (int i = 0; i < NV; ++i)
        d.getAll()[(size_t) i] = i;

    return d;
}

template <int NV>
std::vector<int> visit (VoiceData<int, NV>& d)
{
    std::vector<int> seen;

    for (auto& e : d)
        seen.push_back (e);

    return seen;
}
} // namespace voice_data_tests

using namespace voice_data_tests;

TEST (VoiceData, TheRenderingThreadAddressesEveryVoiceAndAnotherThreadTheRenderedOne)
{
    VoiceIndexHandler handler (true);
    auto d = makeNumbered<256> (&handler);
    handler.setVoiceIndex (5);

    {
        const VoiceIndexHandler::ScopedRenderingThread srt (&handler);
        EXPECT_EQ (d.get(), 0);
        EXPECT_EQ (d.computeVoiceIndex(), -1);
        EXPECT_EQ (visit (d).size(), 256u);
    }

    // the scope is gone: this thread now counts as any other one
    EXPECT_EQ (d.get(), 5);
    EXPECT_EQ (visit (d), std::vector<int> { 5 });

    // a thread other than the marked one reaches the rendered voice as well
    int fromOther = -100;
    {
        const VoiceIndexHandler::ScopedRenderingThread srt (&handler);
        std::thread t ([&] { fromOther = d.get(); });
        t.join();
    }
    EXPECT_EQ (fromOther, 5);
}

TEST (VoiceData, WithoutHandlerOrWhenDisabledTheFirstElementOrAllAreAddressed)
{
    struct Case { bool withHandler; bool enabled; int voice; int expectedIndex; size_t expectedVisits; };

    const Case cases[] = {
        { false, true, 5, -1, 256 },    // no handler: every voice
        { true, false, 5, 0, 1 },       // disabled: the voice index is not stored, and times 0 is 0
        { true, true, -1, -1, 256 },    // outside a voice
        { true, true, 255, 255, 1 },
    };

    for (const auto& c : cases)
    {
        VoiceIndexHandler handler (c.enabled);
        handler.setVoiceIndex (c.voice);
        auto d = makeNumbered<256> (c.withHandler ? &handler : nullptr);

        EXPECT_EQ (d.computeVoiceIndex(), c.expectedIndex) << c.withHandler << c.enabled << c.voice;
        EXPECT_EQ (d.get(), juce::jmax (0, c.expectedIndex));
        EXPECT_EQ (visit (d).size(), c.expectedVisits);
    }

    // a one-voice store always has its one element
    VoiceIndexHandler handler (true);
    handler.setVoiceIndex (7);
    auto mono = makeNumbered<1> (&handler);
    EXPECT_EQ (visit (mono), std::vector<int> { 0 });
}

TEST (VoiceData, AWalkFromAnotherThreadStaysInsideTheVoicesWhileTheRenderedVoiceChanges)
{
    // the audio thread switches voices and reads its element while another thread walks the
    // elements in scope: the walk ends where its own start said, never past the last voice
    VoiceIndexHandler handler (true);
    auto data = makeNumbered<256> (&handler);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        for (int v = 0; ! stop.load(); v = (v + 37) % 256)
        {
            handler.setVoiceIndex (v);
            juce::ignoreUnused (data.get());
            handler.setVoiceIndex (-1);
            juce::ignoreUnused (data.get());
        }
    });

    int overruns = 0, badCounts = 0;
    const auto* first = data.getAll().data();

    for (int i = 0; i < 2000000 && overruns == 0; ++i)
    {
        int count = 0;

        for (auto& e : data)
        {
            if (&e < first || &e >= first + 256 || ++count > 256)
            {
                ++overruns;
                break;
            }
        }

        badCounts += (count != 1 && count != 256 && overruns == 0) ? 1 : 0;
    }

    stop = true;
    audio.join();

    EXPECT_EQ (overruns, 0);
    EXPECT_EQ (badCounts, 0) << "a walk visits one voice or all of them";
}
