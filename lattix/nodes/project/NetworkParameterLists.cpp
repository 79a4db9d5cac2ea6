/*
 * Keeps the input ranges of the compiled networks as constant row arrays and turns them into
 * parameter descriptions. The tables array ties a network id to its rows and their count; getTable
 * searches it, getNetworkIds lists its ids, and createParameters walks the rows found and appends
 * a description for each. Nothing here changes after start-up apart from the id list, which is
 * built on first use. Row order is part of the data, because later steps address the parameters by
 * index.
 */
#include "lattix/nodes/project/NetworkParameterLists.h"

namespace project
{

namespace
{
using Row = NetworkParameterLists::Row;

// the ranges are exact: the skews put a chosen value at the knob's middle position
const Row autoPanner[] =
{
    { "KnbDryWet_InputRange", 0, 100 },
    { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
    { "KnbDepth_InputRange", 0, 100 },
};

// A row's position is the parameter's index, so a plain forward in the middle needs its own row
// too: the Depth range sits at index 5 only because five rows come before it. The Identity row
// carries a name although its range is also 0 to 1.
const Row chorus[] =
{
    { "KnbDryWet_InputRange", 0, 100, 0.1 },
    { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
    { "KnbFeedback_InputRange", 0, 100, 0.1 },
    { "KnbDepth_InputRange", 0, 100, 1 },
    { nullptr, 0, 1 },
    { "Identity", 0, 1 },
};

// These rows equal those of colorTube, but each id points at its own array, so a change to one
// leaves the other network alone.
const Row colorDiode[] = { { "KnbDryWet_InputRange", 0, 100 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 } };
const Row colorTube[] = { { "KnbDryWet_InputRange", 0, 100 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 } };

const Row comp[] =
{
    { "KnbDryWet_InputRange", 0, 100, 0.1 },
    { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
};

const Row convolutionSpace[] =
{
    { "KnbAmount_InputRange", 0, 100 },
    { "Predelay_InputRange", 0, 200, 1 },
    { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
};

const Row glistenReverb[] =
{
    { "KnbDryWet_InputRange", 0, 100 },
    { "KnbDecay_InputRange", 0, 100 },
    { "KnbShimmer_InputRange", 0, 100 },
    { "KnbPitch_InputRange", -24, 24 },
    { "KnbFineTune_InputRange", -100, 100, 0.01 },
    { nullptr, 0, 1 },
};

const Row grains[] =
{
    { "KnbDryWet_InputRange", 0, 100 },
    { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
};

const Row hazeDistortion[] =
{
    { "KnbDryWet_InputRange", 0, 100 },
    { nullptr, 0, 1 },
    { "KnbHaze_InputRange", 0, 100 },
    { nullptr, 0, 1 },
};

const Row lushReverb[] =
{
    { "KnbDryWet_InputRange", 0, 100, 0.1 },
    { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
};

const Row simpleReverb[] =
{
    { "KnbDryWet_InputRange", 0, 100, 0.1 },
    { "KnbDamp_InputRange", 0, 100, 0.1 },
    { "KnbWidth_InputRange", 0, 100, 0.1 },
    { "KnbSize_InputRange", 0, 100, 0.1 },
};

const Row widener[] =
{
    { "KnbDryWet_InputRange", 0, 100 },
    { nullptr, 0, 1 }, { nullptr, 0, 1 },
    { "KnbMidSideBalance_InputRange", 0, 100, 0.1 },
    { nullptr, 0, 1 },
};

// The skew is the fifth member, so the interval's 0 is written out to reach it. By the usual
// formula, start + (end - start) * position^(1 / skew), the Speed row has its middle at 10 + 770 *
// 0.5^(1 / 1.01897), about 400.
const Row wowFilter[] =
{
    { "KnbDryWet_InputRange", 0, 100, 0.1 },
    { "KnbWow_InputRange", 0, 100, 0.1 },
    { "KnbIntensity_InputRange", 0, 100, 0.1 },
    { "KnbSpeed_InputRange", 10, 780, 0, 1.01897 },
    { nullptr, 0, 1 },
};

// The lists below are known by their ranges only; their input ranges stay unnamed here.
const Row infiniteReverb[] =
{
    { nullptr, 0, 100, 0.1 }, { nullptr, 0, 100, 0.1 }, { nullptr, 0, 100 }, { nullptr, 0, 100 },
    { nullptr, 0, 100, 0.01 }, { nullptr, 0, 10, 0, 0.30103 }, { nullptr, 0, 100, 0.01 },
    { nullptr, 0, 1450, 0, 0.30103 },
};

const Row pingPongDelay[] =
{
    { nullptr, 0, 100, 0.1 }, { nullptr, 0, 2000, 1 }, { nullptr, 0, 2000, 1 },
    { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
    { nullptr, 0, 100, 0.1 }, { nullptr, 0, 1 },
};

const Row tremolo[] =
{
    { nullptr, 0, 100, 0.1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
    { nullptr, 1, 4, 1 }, { nullptr, 0, 100, 0.1 }, { nullptr, 0, 100, 0.1 }, { nullptr, 0, 100, 0.1 },
};

const Row reverbPlate[] =
{
    { nullptr, 0, 100 }, { nullptr, 0, 100 }, { nullptr, 0, 100 }, { nullptr, 0, 1 },
    { nullptr, 0, 100 }, { nullptr, 0, 100 }, { nullptr, -15, 15 },
};

const Row vibrato[] =
{
    { nullptr, 0, 100, 0.1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
    { nullptr, 0, 100, 0.1 }, { nullptr, 0, 100, 0.1 }, { nullptr, 0, 100 },
};

// A skew of 0.5 puts a quarter of the range at the middle position: 2000 * 0.5^2 = 500.
const Row pitchReflections[] =
{
    { nullptr, 0, 100, 0.1 }, { nullptr, 0, 2000, 0, 0.5 }, { nullptr, 0, 1 }, { nullptr, 0, 1 },
    { nullptr, -48, 48 }, { nullptr, 0, 100 },
};

// The two skewed rows have their middles at about 1000 (100 + 4900 * 0.1837) and about -6 (-15 +
// 15 * 0.6).
const Row shredDistortion[] =
{
    { nullptr, 0, 100 }, { nullptr, 0, 100 }, { nullptr, 100, 5000, 0, 0.409034 },
    { nullptr, -15, 0, 0, 1.35692 },
};

// Points at a row array without owning it. The arrays have static storage, so the pointers handed
// out by getTable need no cleanup by the caller.
struct NamedTable
{
    const char* id;
    const Row* rows;
    int numRows;
};

// Takes the array by reference so that N is deduced from it; passed as a plain pointer, the length
// would be lost and have to be kept in step by hand.
template <size_t N>
constexpr NamedTable named (const char* id, const Row (&rows)[N]) noexcept  { return { id, rows, (int) N }; }

// The order here is the order getNetworkIds reports. A new network needs its row array above and a
// line here, otherwise getTable treats its id as unknown.
const NamedTable tables[] =
{
    named ("AutoPanner", autoPanner),
    named ("Chorus", chorus),
    named ("ColorDiode", colorDiode),
    named ("ColorTube", colorTube),
    named ("Comp", comp),
    named ("ConvolutionSpace", convolutionSpace),
    named ("GlistenReverb", glistenReverb),
    named ("Grains", grains),
    named ("HazeDistortion", hazeDistortion),
    named ("LushReverb", lushReverb),
    named ("SimpleReverb", simpleReverb),
    named ("Widener", widener),
    named ("WowFilter", wowFilter),
    named ("InfiniteReverb", infiniteReverb),
    named ("PingPongDelay", pingPongDelay),
    named ("Tremolo", tremolo),
    named ("ReverbPlate", reverbPlate),
    named ("Vibrato", vibrato),
    named ("PitchReflections", pitchReflections),
    named ("ShredDistortion", shredDistortion),
};
} // namespace

NetworkParameterLists::Table NetworkParameterLists::getTable (const juce::String& networkId) noexcept
{
    // The comparison is case-sensitive and covers the whole id, so "chorus" does not find
    // "Chorus".
    for (const auto& t : tables)
        if (networkId == t.id)
            return { t.rows, t.numRows };

    return { nullptr, 0 };
}

const juce::StringArray& NetworkParameterLists::getNetworkIds()
{
    // Built on the first call and then kept, so the returned reference stays valid; C++ guards the
    // initialisation of a local static against concurrent first calls.
    static const juce::StringArray ids = []
    {
        juce::StringArray s;

        for (const auto& t : tables)
            s.add (t.id);

        return s;
    }();

    return ids;
}

void NetworkParameterLists::createParameters (const juce::String& networkId, lattix::parameter::ParameterInfo::List& list)
{
    const auto [rows, numRows] = getTable (networkId);

    // For an id without a table numRows is 0, so the null row pointer is not read and the list
    // stays as it was.
    for (int i = 0; i < numRows; ++i)
    {
        const auto& r = rows[i];
        lattix::parameter::ParameterInfo p (placeholderName);
        // A plain forward arrives with Row's defaults, interval 0 and skew 1. The inputRange name
        // is not passed on; the description keeps the placeholder name.
        p.setRange (lattix::ParameterRange (r.start, r.end, r.interval, r.skew));
        p.inverted = false;
        list.add (p);
    }
}

} // namespace project
