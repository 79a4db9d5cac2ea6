// The reverb networks' decay times against the host's rate: a network hands its rate to the
// effect inside, whose lengths follow it, so a tail dies away as fast at 96 kHz as at 48 kHz.
#include "lattix/nodes/project/networks/GlistenReverb.h"
#include "lattix/nodes/project/networks/InfiniteReverb.h"
#include "lattix/nodes/project/networks/LushReverb.h"
#include "lattix/nodes/project/networks/ReverbHall.h"
#include "lattix/nodes/project/networks/ReverbPlate.h"
#include "lattix/nodes/project/networks/SimpleReverb.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace reverb_networks_across_rates_tests
{
using network_rig::makeSpecs;
using network_rig::render;

/** Renders an impulse through a network, wet only, its other knobs as given; returns the left
    output followed by the right one.
*/
template <typename Network>
std::vector<float> impulseResponse (double rate, double seconds, std::vector<std::pair<int, double>> knobs)
{
    auto n = std::make_unique<Network>();
    n->setParameter (0, 100.0);     // every reverb network's first knob is its dry/wet mix

    for (auto& k : knobs)
        n->setParameter (k.first, k.second);

    n->prepare (makeSpecs (512, 2, nullptr, rate));
    n->reset();

    // the knobs' glides settle before the impulse
    const auto settle = (size_t) (0.5 * rate);
    render (*n, std::vector<float> (settle), std::vector<float> (settle), 512);

    const auto length = (size_t) (seconds * rate);
    std::vector<float> l (length), r (length);
    l[0] = r[0] = 1.0f;
    return render (*n, l, r, 512);
}

/** A band-pass about 1 kHz: the decay time is measured in that band. */
std::vector<double> bandAround1k (const float* x, size_t length, double rate)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
    const auto alpha = std::sin (w) / (2.0 * 1.41);
    const auto a0 = 1.0 + alpha, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0, b0 = alpha / a0;
    std::vector<double> y (length);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    for (size_t i = 0; i < length; ++i)
    {
        y[i] = b0 * (x[i] - x2) - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x[i]; y2 = y1; y1 = y[i];
    }

    return y;
}

/** The decay time from the backward-integrated energy of both channels: -5 to -35 dB, doubled. */
double rt60 (const std::vector<float>& out, double rate)
{
    const auto length = out.size() / 2;
    const auto l = bandAround1k (out.data(), length, rate), r = bandAround1k (out.data() + length, length, rate);
    std::vector<double> tail (length + 1, 0.0);

    for (size_t i = length; i-- > 0;)
        tail[i] = tail[i + 1] + l[i] * l[i] + r[i] * r[i];

    const auto timeAt = [&] (double db)
    {
        for (size_t i = 0; i < length; ++i)
            if (10.0 * std::log10 (tail[i] / tail[0]) <= db)
                return (double) i / rate;

        return -1.0;
    };

    const auto t5 = timeAt (-5.0), t35 = timeAt (-35.0);
    return t5 < 0 || t35 < 0 ? -1.0 : 2.0 * (t35 - t5);
}

TEST (ReverbNetworksAcrossRates, DecayTimeHoldsAt96kHz)
{
    struct Network
    {
        const char* name;
        std::function<std::vector<float> (double rate)> impulseResponse;
    };

    const Network networks[] = {
        { "GlistenReverb", [] (double rate) { return impulseResponse<GlistenReverb_impl::instance<1>> (rate, 6.0, { { 1, 20.0 }, { 2, 0.0 } }); } },
        { "InfiniteReverb", [] (double rate) { return impulseResponse<InfiniteReverb_impl::instance<1>> (rate, 8.0, {}); } },
        { "LushReverb", [] (double rate) { return impulseResponse<LushReverb_impl::instance<1>> (rate, 6.0, { { 1, 2.0 } }); } },
        { "SimpleReverb", [] (double rate) { return impulseResponse<SimpleReverb_impl::instance<1>> (rate, 4.0, {}); } },
        { "ReverbHall", [] (double rate) { return impulseResponse<ReverbHall_impl::instance<1>> (rate, 6.0, {}); } },
        { "ReverbPlate", [] (double rate) { return impulseResponse<ReverbPlate_impl::instance<1>> (rate, 6.0, {}); } },
    };

    for (auto& n : networks)
    {
        const auto reference = rt60 (n.impulseResponse (48000.0), 48000.0);
        ASSERT_GT (reference, 0.2) << n.name;

        const auto rt = rt60 (n.impulseResponse (96000.0), 96000.0);
        EXPECT_NEAR (rt, reference, 0.05 * reference) << n.name << " at 96 kHz (48 kHz: " << reference << " s)";
    }
}

} // namespace reverb_networks_across_rates_tests
