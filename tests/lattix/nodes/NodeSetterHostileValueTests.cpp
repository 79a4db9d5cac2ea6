// A script's 1/0 or 0/0 reaching a node's parameter: the node keeps its last finite value, so
// its output stays finite while the value is set and after the value is set back.
#include "lattix/nodes/core/PhasorNode.h"
#include "lattix/nodes/fx/PhaseDelayNode.h"
#include "lattix/nodes/fx/ReverbNode.h"
#include "lattix/nodes/jdsp/JChorus.h"
#include "tests/lattix/nodes/fx/support/FxRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace lattix;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

/** Whether every sample of the signal is finite. */
bool isFinite (const fxtest::Signal& s)
{
    for (const auto& c : s)
        for (const auto x : c)
            if (! std::isfinite (x))
                return false;

    return true;
}

/** A prepared node of the library with its parameters, rendered in 64-sample blocks of two channels. */
template <typename N>
struct Prepared
{
    Prepared()
    {
        node->createParameters (parameters);
        node->prepare ({ 44100.0, 512, 2, nullptr });
        node->reset();
    }

    /** The parameter's callback set to v, then two seconds rendered: whether all of it was finite. */
    bool rendersFiniteAt (const juce::String& parameterId, double v)
    {
        for (auto& p : parameters)
            if (p.id == parameterId)
                p.callback.call (v);

        auto s = fxtest::makeSignal (2, 88200);
        fxtest::render (*node, s, 64);
        return isFinite (s);
    }

    double getDefault (const juce::String& parameterId) const
    {
        for (const auto& p : parameters)
            if (p.id == parameterId)
                return p.defaultValue;

        ADD_FAILURE() << "no parameter " << parameterId;
        return 0.0;
    }

    std::unique_ptr<N> node = std::make_unique<N>();
    parameter::data::List parameters;
};

struct Case
{
    const char* node;
    const char* parameter;
    double hostile;
};

/** Sets the hostile value, renders, sets the default back and renders again. */
template <typename N>
void expectFiniteThroughout (const Case& c)
{
    Prepared<N> n;
    EXPECT_TRUE (n.rendersFiniteAt (c.parameter, c.hostile)) << c.node << " " << c.parameter << " at " << c.hostile;
    EXPECT_TRUE (n.rendersFiniteAt (c.parameter, n.getDefault (c.parameter))) << c.node << " " << c.parameter << " set back from " << c.hostile;
}
}

TEST (NodeSetterHostileValue, ANonFiniteValueIsIgnoredAndTheNodeStaysFinite)
{
    const Case cases[] = {
        { "phasor", "Frequency", infinity }, { "phasor", "Frequency", -infinity }, { "phasor", "Frequency", notANumber },
        { "phasor", "Freq Ratio", infinity }, { "phasor", "Freq Ratio", notANumber },
        { "phasor", "Phase", infinity }, { "phasor", "Phase", notANumber },
        { "reverb", "Damping", notANumber }, { "reverb", "Width", notANumber }, { "reverb", "Size", notANumber },
        { "phase_delay", "Frequency", infinity }, { "phase_delay", "Frequency", -infinity }, { "phase_delay", "Frequency", notANumber },
        { "jchorus", "CentreDelay", notANumber }, { "jchorus", "Depth", notANumber }, { "jchorus", "Feedback", notANumber },
        { "jchorus", "Rate", notANumber }, { "jchorus", "Mix", notANumber },
    };

    for (const auto& c : cases)
    {
        const juce::String id (c.node);

        if (id == "phasor")
            expectFiniteThroughout<core::phasor<1>> (c);
        else if (id == "reverb")
            expectFiniteThroughout<fx::reverb> (c);
        else if (id == "phase_delay")
            expectFiniteThroughout<fx::phase_delay<1>> (c);
        else
            expectFiniteThroughout<jdsp::jchorus> (c);
    }
}
