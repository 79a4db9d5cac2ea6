/*
 * Checks core::clock_ramp against a ramp computed from tempo, sample rate and position alone. A
 * ClockHost plays the host: its syncer holds tempo and transport, and its handler carries the
 * syncer into prepare(), after which the ramp is one of the syncer's listeners. renderClock then
 * runs the ramp by block or by frame and collects audio and modulation values for comparison with
 * expectedClockValue. Tests that use a host declare it before the ramp, because the ramp takes
 * itself off the syncer when it is destroyed.
 */
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/ClockRampNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lattix;

namespace
{
/** A host clock: the relay that the network's specs carry, with its tempo and transport. */
struct ClockHost
{
    ClockHost (double bpm, bool playing, double position, bool polyphonic = false)
        : handler (polyphonic)
    {
        // Tempo and transport are set before a ramp is prepared, so the ramp has to pick up a
        // clock that is already running or stopped.
        syncer.onTempoChange (bpm);
        syncer.onTransportChange (playing, position);
        handler.setTempoSyncer (&syncer);
    }

    // Declared before the handler, which is given a pointer to it, so the syncer is destroyed
    // last.
    kurn::Types::DllBoundaryTempoSyncer syncer;
    VoiceIndexHandler handler;
};

/** Renders n samples over two channels holding `input` (0: frame by frame), and the
    modulation value after each block.
*/
template <typename T>
std::vector<float> renderClock (T& r, int n, int blockLength, float input = 0.0f, std::vector<double>* mods = nullptr)
{
    // The constant in the second channel makes a stray write to it visible.
    std::vector<float> first ((size_t) n, input), second ((size_t) n, 0.25f);

    // A blockLength of 0 still steps by one sample, as a frame. The last block is cut to what is
    // left: 9000 samples in blocks of 4096 end with one of 808.
    for (int start = 0; start < n; start += juce::jmax (1, blockLength))
    {
        const auto len = blockLength == 0 ? 1 : juce::jmin (blockLength, n - start);

        if (blockLength == 0)
        {
            r.processStereoFrame (first[(size_t) start], second[(size_t) start]);
        }
        else
        {
            float* ch[2] = { first.data() + start, second.data() + start };
            BlockData d { ch, nullptr, len, 0, 2 };
            r.process (d);
        }

        double v = -1.0;
        EXPECT_TRUE (r.handleModulation (v));

        // The value is repeated for every sample of its block, so mods[n] is the modulation value
        // of the block that holds sample n.
        if (mods != nullptr)
            mods->insert (mods->end(), (size_t) len, v);
    }

    for (auto s : second)
        EXPECT_EQ (s, 0.25f) << "only the first channel is written";

    return first;
}

double clockCycleDistance (double a, double b)
{
    // The ramp wraps at 1, so 0.9999 and 0.0001 are 0.0002 apart and not 0.9998; rounding at the
    // wrap then does not fail a comparison.
    const auto d = std::abs (a - b);
    return juce::jmin (d, std::abs (1.0 - d));
}

/** The ramp's value at sample n (0-based) from the host's tempo and position alone. */
double expectedClockValue (double bpm, double sampleRate, int tempoIndex, double multiplier, double start, int n)
{
    // The ramp advances before it writes, hence n + 1: at 120 bpm and 48 kHz, sample 0 is already
    // 1/24000 of a quarter past the start.
    const auto quarters = start + (n + 1) * bpm / (60.0 * sampleRate);
    // The divisor is the cycle's length in quarters, so a multiplier of 3 makes the ramp three
    // times slower.
    const auto cycles = quarters / ((double) orvo::TempoSyncer::getTempoFactor (tempoIndex) * multiplier);
    return cycles - std::floor (cycles);
}
}

TEST (ClockRampNode, FollowsTheHostsTempoAndPositionAtEveryRateAndBlockSize)
{
    struct Case { double bpm, sampleRate; int tempoIndex; double multiplier, start; bool continuous; };
    const auto quarter = orvo::TempoSyncer::quarterIndex;

    for (auto c : { Case { 120.0, 48000.0, quarter, 1.0, 0.0, false },
                    Case { 120.0, 44100.0, quarter, 1.0, 2.5, true },
                    Case { 90.5, 96000.0, orvo::TempoSyncer::getTempoIndex ("1/8T"), 1.0, 1.25, false },
                    Case { 174.0, 44100.0, orvo::TempoSyncer::getTempoIndex ("1/1"), 3.0, 7.0, true },
                    Case { 60.0, 22050.0, orvo::TempoSyncer::getTempoIndex ("1/16"), 16.0, 0.5, false } })
    {
        for (auto blockLength : { 0, 1, 3, 64, 512, 4096 })
        {
            ClockHost host (c.bpm, true, c.start);
            core::clock_ramp<1> r;
            r.setTempo ((double) c.tempoIndex);
            r.setMultiplier (c.multiplier);
            r.setAddToSignal (1.0);
            // Both update modes must give the same ramp while the host runs steadily, so the
            // expected value does not depend on the mode.
            r.setUpdateMode (c.continuous ? 0.0 : 1.0);
            r.prepare ({ c.sampleRate, 4096, 2, &host.handler });

            std::vector<double> mods;
            const auto out = renderClock (r, 9000, blockLength, 0.0f, &mods);

            for (int n = 0; n < 9000; ++n)
            {
                const auto x = expectedClockValue (c.bpm, c.sampleRate, c.tempoIndex, c.multiplier, c.start, n);
                ASSERT_LT (clockCycleDistance (out[(size_t) n], x), 1.0e-4) << c.bpm << " bpm, block " << blockLength << ", sample " << n;
            }

            // the modulation value after each block is the block's last sample
            for (int n = 0; n < 9000; n += 997)
            {
                // Finds the end of the block holding n: with blocks of 512, n = 997 lies in the
                // second block, which ends at sample 1023. The final block ends at 8999.
                const auto last = blockLength <= 1 ? n : juce::jmin (9000, (n / blockLength + 1) * blockLength) - 1;
                ASSERT_NEAR (mods[(size_t) n], out[(size_t) last], 1.0e-6) << "block " << blockLength << ", sample " << n;
            }
        }
    }
}

TEST (ClockRampNode, OneCycleLasts24000SamplesAt120BpmAnd48kHz)
{
    ClockHost host (120.0, true, 0.0);
    core::clock_ramp<1> r;
    r.setAddToSignal (1.0);
    r.prepare ({ 48000.0, 4096, 2, &host.handler });

    const auto out = renderClock (r, 48000, 4096);
    EXPECT_NEAR (out[11999], 0.5f, 1.0e-4);
    // 24000 samples are exactly one cycle; rounding may leave the value just below 1 or at 0, so
    // the distance is taken around the wrap.
    EXPECT_LT (clockCycleDistance (out[23999], 0.0), 1.0e-4);
    EXPECT_NEAR (out[23998], 1.0f - 1.0f / 24000.0f, 1.0e-4);
}

TEST (ClockRampNode, TheHostsChangesTakeEffectAtTheNextSample)
{
    ClockHost host (120.0, true, 0.0);
    core::clock_ramp<1> r;
    r.setAddToSignal (1.0);
    r.prepare ({ 48000.0, 512, 2, &host.handler });
    renderClock (r, 100, 100);

    // a new tempo keeps the phase and changes the slope
    host.syncer.onTempoChange (240.0);
    // Two samples are enough to read the slope: 240 bpm are 4 quarters a second, so a cycle takes
    // 12000 samples.
    const auto faster = renderClock (r, 2, 2);
    EXPECT_NEAR (faster[1] - faster[0], 1.0 / 12000.0, 1.0e-6);

    // a resync restarts from the host's position
    host.syncer.onResync (3.25);
    const auto resynced = renderClock (r, 1, 1);
    EXPECT_NEAR (resynced[0], expectedClockValue (240.0, 48000.0, orvo::TempoSyncer::quarterIndex, 1.0, 3.25, 0), 1.0e-5);

    // a stop holds the current value
    host.syncer.onTransportChange (false, 3.25);
    const auto held = renderClock (r, 8, 8);

    // A stopped ramp must not drift at all, so the comparison is exact.
    for (auto s : held)
        EXPECT_EQ (s, resynced[0]);
}

TEST (ClockRampNode, WhileStoppedShowsTheInactiveModesValue)
{
    struct Case { double mode; float value; };

    for (auto c : { Case { 1.0, 0.0f }, Case { 2.0, 1.0f } })
    {
        ClockHost host (120.0, false, 0.0);
        core::clock_ramp<1> r;
        r.setAddToSignal (1.0);
        r.setInactive (c.mode);
        r.prepare ({ 48000.0, 512, 2, &host.handler });

        std::vector<double> mods;
        const auto out = renderClock (r, 64, 16, 0.0f, &mods);

        for (int n = 0; n < 64; ++n)
        {
            EXPECT_EQ (out[(size_t) n], c.value);
            EXPECT_EQ (mods[(size_t) n], (double) c.value);
        }
    }
}

TEST (ClockRampNode, WithoutAddToSignalTheAudioPassesWhileTheModulationFollows)
{
    ClockHost host (120.0, true, 0.0);
    core::clock_ramp<1> r;
    r.prepare ({ 48000.0, 512, 2, &host.handler });

    std::vector<double> mods;
    const auto out = renderClock (r, 2400, 240, 0.3f, &mods);

    for (auto s : out)
        ASSERT_EQ (s, 0.3f);

    // Index 2399 holds the value after the tenth block of 240: 2400 of 24000 samples, so about
    // 0.1.
    EXPECT_NEAR (mods[2399], expectedClockValue (120.0, 48000.0, orvo::TempoSyncer::quarterIndex, 1.0, 0.0, 2399), 1.0e-5);
}

TEST (ClockRampNode, RegistersOnceAndLeavesTheSyncerAtDestruction)
{
    ClockHost host (120.0, true, 0.0);

    {
        core::clock_ramp<1> r;
        r.prepare ({ 48000.0, 512, 2, &host.handler });
        // Preparing again with the same handler must not add the ramp a second time.
        r.prepare ({ 44100.0, 512, 2, &host.handler });
        EXPECT_EQ (host.syncer.getNumListeners(), 1);
    }

    EXPECT_EQ (host.syncer.getNumListeners(), 0);
}

TEST (ClockRampNode, ANoteOnRestartsItsVoiceFromTheHostsPosition)
{
    ClockHost host (120.0, true, 0.0, true);
    core::clock_ramp<256> r;
    r.setAddToSignal (1.0);
    r.prepare ({ 48000.0, 512, 2, &host.handler });

    host.handler.setVoiceIndex (1);
    renderClock (r, 480, 480);
    host.handler.setVoiceIndex (4);
    renderClock (r, 480, 480);

    // the host has moved on to quarter 2.0; a note on voice 4 starts its ramp there
    host.syncer.onTransportChange (true, 2.0);
    host.syncer.onTransportChange (true, 2.5);
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    // The note acts on the handler's current voice, still 4 here, so it has to be sent before the
    // index changes.
    r.handleOrvoEvent (on);

    const auto started = renderClock (r, 1, 1);
    // The latest position counts: 2.5 plus one sample gives about 0.50004, while a start at 2.0
    // would give about 0.00004.
    EXPECT_NEAR (started[0], expectedClockValue (120.0, 48000.0, orvo::TempoSyncer::quarterIndex, 1.0, 2.5, 0), 1.0e-5);
    host.handler.setVoiceIndex (-1);
}

TEST (ClockRampNode, BothFormsAreCreatedByTheirFactoryPaths)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode ("core.clock_ramp", "c"), true));

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->isPolyphonic(), poly);
        EXPECT_EQ (n->getNodeDescription(), "Creates a ramp signal that is synced to the ORVO clock");
        EXPECT_TRUE (n->isProcessingOrvoEvent());

        // The tree given to the factory sets no parameters, so these are the defaults of a new
        // node.
        for (auto [name, value] : { std::pair { "Tempo", 5.0 }, std::pair { "Multiplier", 1.0 }, std::pair { "AddToSignal", 0.0 },
                                    std::pair { "UpdateMode", 1.0 }, std::pair { "Inactive", 0.0 } })
            EXPECT_EQ (n->getParameterFromName (name)->getValue(), value) << name;
    }
}
