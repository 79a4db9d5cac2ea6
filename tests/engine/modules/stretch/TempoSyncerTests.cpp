/*
 * Feeds tempo, transport and resync events by hand to two classes and checks what comes out. The
 * stretch player's syncer turns a host position in quarters into a read position inside a voice's
 * loop and raises that voice's resync flag. The relay passes changes on to the listeners
 * registered with it, and CountingListener records what arrives there. All tests but one run
 * without a host; the one that attaches the syncer to a main controller also needs JUCE
 * initialised.
 */
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "engine/modules/stretch/stretch_player.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

using Syncer = lattix::core::stretch_player<4>::tempo_syncer;
using kurn::Types::DllBoundaryTempoSyncer;

namespace
{

/** Counts the tempo events it receives. */
struct CountingListener : public orvo::TempoListener
{
    void onTempoChange (double bpm) override                    { tempos.push_back (bpm); }
    void onTransportChange (bool isPlaying, double ppq) override { transports.push_back ({ isPlaying, ppq }); }
    void onResync (double ppq) override                          { resyncs.push_back (ppq); }

    // Values are kept in order of arrival, not just counted, so a test can compare whole sequences
    // and see a dropped, repeated or swapped event.
    std::vector<double> tempos;
    std::vector<std::pair<bool, double>> transports;
    std::vector<double> resyncs;
};

void setLoop (Syncer& s, int voice, double sampleLength, double numQuarters)
{
    // The two fields fix how many samples a quarter spans: 48000 samples over 4 quarters gives
    // 12000. Set them before onResync(), which leaves a voice with 0 quarters alone.
    s.getVoiceState (voice).sampleLength = sampleLength;
    s.getVoiceState (voice).numQuarters = numQuarters;
}

} // namespace

//==============================================================================
TEST (StretchPlayerTempoSyncer, ResyncPlacesTheVoiceOnTheHostsGrid)
{
    // The host position wraps at the loop's 4 quarters, upwards too for a negative one: 6.0 is 2
    // quarters into the loop, 2 * 12000 = 24000; -1.0 becomes 3, so 36000; 9.5 becomes 1.5, so
    // 18000.
    const struct { double ppq; float position; } cases[] =
    {
        { 6.0, 24000.0f },
        { -1.0, 36000.0f },
        { 0.0, 0.0f },
        { 9.5, 18000.0f },
    };

    for (const auto& c : cases)
    {
        Syncer syncer;
        syncer.setVoiceIndex (1);
        setLoop (syncer, 1, 48000.0, 4.0);
        // Starts off the grid: a voice already at 0 would not move for quarter 0, and an unchanged
        // position raises no flag.
        syncer.getVoiceState (1).position = 1.0f;

        syncer.onResync (c.ppq);
        EXPECT_EQ (syncer.getVoiceState (1).position, c.position) << c.ppq;
        EXPECT_EQ (syncer.getVoiceState (1).resync, 1) << c.ppq;

        // Another voice isn't touched, and the same position asks for no new jump.
        EXPECT_EQ (syncer.getVoiceState (0).resync, 0);
        // Cleared by hand, as a flag left at 1 could not show whether the second call raised it
        // again.
        syncer.getVoiceState (1).resync = 0;
        syncer.onResync (c.ppq);
        EXPECT_EQ (syncer.getVoiceState (1).resync, 0) << c.ppq;
    }
}

TEST (StretchPlayerTempoSyncer, ResyncNeverPlacesTheVoiceOutsideItsSample)
{
    // A host a hair before the bar line gives a position that rounds up to the sample's end as
    // a float; a host position that is not a number gives none at all.
    const struct { double ppq; bool moves; } cases[] =
    {
        { -1.0e-9, true },
        { 4.0 - 1.0e-12, true },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { std::numeric_limits<double>::infinity(), false },
    };

    for (const auto& c : cases)
    {
        Syncer syncer;
        syncer.setVoiceIndex (0);
        setLoop (syncer, 0, 48000.0, 4.0);
        // A valid position that neither finite case lands on, so an ignored host position shows as
        // no move. The case -1.0e-9 wraps to just under 4 quarters, about 47999.99999 samples;
        // floats near 48000 lie 1/256 apart, so a plain cast would give 48000, one past the last
        // index.
        syncer.getVoiceState (0).position = 100.0f;

        syncer.onResync (c.ppq);
        const auto position = syncer.getVoiceState (0).position;

        // Comparisons with NaN are false, so these two checks also fail if NaN reached the
        // position.
        EXPECT_GE (position, 0.0f) << c.ppq;
        EXPECT_LT (position, 48000.0f) << c.ppq;
        EXPECT_EQ (syncer.getVoiceState (0).resync, c.moves ? 1 : 0) << c.ppq;
    }
}

TEST (StretchPlayerTempoSyncer, WithoutAVoiceIndexEveryVoiceResyncs)
{
    Syncer syncer;
    EXPECT_EQ (syncer.getVoiceIndex(), -1);

    for (int v = 0; v < 4; ++v)
        setLoop (syncer, v, 1000.0 * (v + 1), 2.0);

    // A voice without a loop length keeps its state.
    setLoop (syncer, 3, 1000.0, 0.0);

    // With the index at -1 the call goes to all voices. One quarter is half of each 2-quarter
    // loop: 500, 1000 and 1500 samples.
    syncer.onResync (1.0);

    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ (syncer.getVoiceState (v).position, 500.0f * (v + 1)) << v;
        EXPECT_EQ (syncer.getVoiceState (v).resync, 1) << v;
    }

    EXPECT_EQ (syncer.getVoiceState (3).position, 0.0f);
    EXPECT_EQ (syncer.getVoiceState (3).resync, 0);
}

TEST (StretchPlayerTempoSyncer, OnlyAStartingTransportMovesThePosition)
{
    Syncer syncer;
    setLoop (syncer, 0, 48000.0, 4.0);
    EXPECT_EQ (syncer.getTempo(), 120.0);

    syncer.onTempoChange (90.0);
    EXPECT_EQ (syncer.getTempo(), 90.0);

    // Quarter 6 would map to 24000, so a syncer that ignored the play flag would visibly move the
    // voice here.
    syncer.onTransportChange (false, 6.0);
    EXPECT_FALSE (syncer.isPlaying());
    EXPECT_EQ (syncer.getVoiceState (0).position, 0.0f);
    EXPECT_EQ (syncer.getVoiceState (0).resync, 0);

    syncer.onTransportChange (true, 6.0);
    EXPECT_TRUE (syncer.isPlaying());
    EXPECT_EQ (syncer.getVoiceState (0).position, 24000.0f);
}

TEST (StretchPlayerTempoSyncer, LeavesItsTempoSourceWhenDestroyed)
{
    // Declared first so that it is destroyed last: JUCE has to stay initialised while the
    // controller exists.
    const juce::ScopedJuceInitialiser_GUI juce;
    orvo::testing::TestMainController mc;

    auto syncer = std::make_unique<Syncer>();
    syncer->setTempoSource (&mc);
    EXPECT_EQ (syncer->getTempo(), mc.getBpm());

    mc.sendTransportMessage (true);
    EXPECT_TRUE (syncer->isPlaying());

    // Once detached, the stop message below must not arrive, so the syncer keeps the last state it
    // heard: playing.
    syncer->setTempoSource (nullptr);
    mc.sendTransportMessage (false);
    EXPECT_TRUE (syncer->isPlaying());

    syncer->setTempoSource (&mc);
    // Destroyed while still attached. The message after it has no expectation of its own: it would
    // call into freed memory if the destructor left the syncer registered.
    syncer.reset();
    mc.sendTransportMessage (true);
}

//==============================================================================
TEST (DllBoundaryTempoSyncer, ForwardsOnlyChangesOfTempoAndTransport)
{
    DllBoundaryTempoSyncer relay;
    CountingListener a, b;
    ASSERT_TRUE (relay.registerItem (&a));
    ASSERT_TRUE (relay.registerItem (&b));

    // Six of these eight calls get through. The second 120 and the second (true, 4.0) repeat the
    // stored state and are dropped; NaN differs from 120 and 5.0 from 4.0, so both count as
    // changes. Resyncs are requests, not state, and pass even when repeated.
    relay.onTempoChange (120.0);
    relay.onTempoChange (120.0);
    relay.onTempoChange (std::numeric_limits<double>::quiet_NaN());
    relay.onTransportChange (true, 4.0);
    relay.onTransportChange (true, 4.0);
    relay.onTransportChange (true, 5.0);
    relay.onResync (5.0);
    relay.onResync (5.0);

    for (auto* l : { &a, &b })
    {
        ASSERT_EQ (l->tempos.size(), 2u);
        EXPECT_EQ (l->tempos[0], 120.0);
        // NaN is not equal to itself, so EXPECT_EQ could not check this entry.
        EXPECT_TRUE (std::isnan (l->tempos[1]));
        EXPECT_EQ (l->transports, (std::vector<std::pair<bool, double>> { { true, 4.0 }, { true, 5.0 } }));
        EXPECT_EQ (l->resyncs, (std::vector<double> { 5.0, 5.0 }));
    }
}

TEST (DllBoundaryTempoSyncer, SkipsTargetsThatAreGoneAndStoresWithoutTargets)
{
    DllBoundaryTempoSyncer relay;
    relay.onTempoChange (100.0);
    relay.onTransportChange (true, 2.0);
    EXPECT_EQ (relay.getTempo(), 100.0);
    EXPECT_TRUE (relay.isPlaying());
    EXPECT_EQ (relay.getPosition(), 2.0);

    CountingListener kept;
    auto gone = std::make_unique<CountingListener>();
    // This target is freed below without being deregistered, so the relay itself has to notice
    // that it is gone.
    relay.registerItem (gone.get());
    relay.registerItem (&kept);
    gone.reset();

    relay.onResync (3.0);
    EXPECT_EQ (kept.resyncs, std::vector<double> { 3.0 });

    // The freed slot is taken again, and a deregistered target hears nothing.
    CountingListener later;
    relay.registerItem (&later);
    EXPECT_EQ (relay.getNumListeners(), 2);
    relay.deregisterItem (&kept);
    relay.onResync (4.0);
    EXPECT_EQ (kept.resyncs, std::vector<double> { 3.0 });
    EXPECT_EQ (later.resyncs, std::vector<double> { 4.0 });
}

TEST (DllBoundaryTempoSyncer, ATargetRegisteredTwiceHearsEachChangeOnce)
{
    DllBoundaryTempoSyncer relay;
    CountingListener a, b;
    ASSERT_TRUE (relay.registerItem (&a));
    // The second registration reports success but takes no slot: three calls leave two listeners.
    ASSERT_TRUE (relay.registerItem (&a));
    ASSERT_TRUE (relay.registerItem (&b));
    EXPECT_EQ (relay.getNumListeners(), 2);

    relay.onTempoChange (90.0);
    EXPECT_EQ (a.tempos, std::vector<double> { 90.0 });

    // one deregistration is enough to silence it
    relay.deregisterItem (&a);
    relay.onTempoChange (91.0);
    EXPECT_EQ (a.tempos, std::vector<double> { 90.0 });
    EXPECT_EQ (b.tempos, (std::vector<double> { 90.0, 91.0 }));
}

TEST (DllBoundaryTempoSyncer, HoldsAtMostItsNumberOfTargets)
{
    DllBoundaryTempoSyncer relay;
    // Sized once, one above the capacity: the relay keeps the addresses, and a vector that grew
    // would move its elements.
    std::vector<CountingListener> targets ((size_t) DllBoundaryTempoSyncer::maxNumListeners + 1);

    for (int i = 0; i < DllBoundaryTempoSyncer::maxNumListeners; ++i)
        ASSERT_TRUE (relay.registerItem (&targets[(size_t) i]));

    EXPECT_FALSE (relay.registerItem (&targets.back()));
    relay.onTempoChange (77.0);
    EXPECT_EQ (targets.front().tempos, std::vector<double> { 77.0 });
    EXPECT_EQ (targets[(size_t) DllBoundaryTempoSyncer::maxNumListeners - 1].tempos, std::vector<double> { 77.0 });
    EXPECT_TRUE (targets.back().tempos.empty());
}
