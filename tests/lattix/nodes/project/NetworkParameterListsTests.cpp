/*
 * Checks the parameter lists that NetworkParameterLists::createParameters appends for a network
 * id. The first test walks the table in cases and compares count, order and range of each
 * parameter, then makes sure the table covers as many networks as the code does. The second test
 * covers what the table can't show: existing items stay, ids without a list add nothing, and each
 * id with a list is a network entry in project::Factory.
 */
#include "lattix/nodes/project/NetworkParameterLists.h"
#include "lattix/nodes/project/ProjectFactory.h"

#include <gtest/gtest.h>

namespace
{
// One row stands for one parameter. The values are held as double and cast to float for the
// comparison, because the checks are made in float.
struct Expected
{
    double start, end, interval, skew;
};

// The position of a row is the position of the parameter, so inserting a row shifts the
// expectation for all rows after it.
struct NetworkCase
{
    const char* id;
    std::vector<Expected> rows;
};

// Ranges per network parameter, copied from the networks' parameter tables.
const Expected unit { 0, 1, 0, 1 };
// knob and knobTenth cover the same 0 to 100 and differ only in their interval, 0 against 0.1, so
// mixing them up fails the interval check and no other.
const Expected knob { 0, 100, 0, 1 };
const Expected knobTenth { 0, 100, 0.1, 1 };

// The number of entries is compared with getNetworkIds() below, so a network that gains a list
// also needs a row here.
const NetworkCase cases[] =
{
    { "AutoPanner", { knob, unit, unit, unit, unit, knob } },
    { "Chorus", { knobTenth, unit, unit, unit, knobTenth, { 0, 100, 1, 1 }, unit, unit } },
    { "ColorDiode", { knob, unit, unit, unit, unit } },
    { "ColorTube", { knob, unit, unit, unit, unit } },
    { "Comp", { knobTenth, unit, unit, unit, unit, unit, unit } },
    { "ConvolutionSpace", { knob, { 0, 200, 1, 1 }, unit, unit, unit } },
    { "GlistenReverb", { knob, knob, knob, { -24, 24, 0, 1 }, { -100, 100, 0.01, 1 }, unit } },
    { "Grains", { knob, unit, unit, unit, unit, unit, unit } },
    { "HazeDistortion", { knob, unit, knob, unit } },
    { "LushReverb", { knobTenth, unit, unit, unit, unit, unit, unit } },
    { "SimpleReverb", { knobTenth, knobTenth, knobTenth, knobTenth } },
    { "Widener", { knob, unit, unit, knobTenth, unit } },
    { "WowFilter", { knobTenth, knobTenth, knobTenth, { 10, 780, 0, 1.01897 }, unit } },
    { "InfiniteReverb", { knobTenth, knobTenth, knob, knob, { 0, 100, 0.01, 1 }, { 0, 10, 0, 0.30103 }, { 0, 100, 0.01, 1 }, { 0, 1450, 0, 0.30103 } } },
    { "PingPongDelay", { knobTenth, { 0, 2000, 1, 1 }, { 0, 2000, 1, 1 }, unit, unit, unit, knobTenth, unit } },
    { "Tremolo", { knobTenth, unit, unit, unit, { 1, 4, 1, 1 }, knobTenth, knobTenth, knobTenth } },
    { "ReverbPlate", { knob, knob, knob, unit, knob, knob, { -15, 15, 0, 1 } } },
    { "Vibrato", { knobTenth, unit, unit, unit, knobTenth, knobTenth, knob } },
    { "PitchReflections", { knobTenth, { 0, 2000, 0, 0.5 }, unit, unit, { -48, 48, 0, 1 }, knob } },
    { "ShredDistortion", { knob, knob, { 100, 5000, 0, 0.409034 }, { -15, 0, 0, 1.35692 } } },
};
} // namespace

TEST (NetworkParameterLists, EveryNetworkYieldsItsParametersInOrderWithTheirRanges)
{
    for (const auto& c : cases)
    {
        // Each case needs a fresh list, as createParameters appends and would otherwise add to the
        // rows of the previous network.
        lattix::parameter::ParameterInfo::List l;
        project::NetworkParameterLists::createParameters (c.id, l);

        // The count has to be asserted before the loop, which runs to l.size() and indexes c.rows
        // with it. A longer list would read past the end of the rows.
        ASSERT_EQ (l.size(), (int) c.rows.size()) << c.id;

        for (int i = 0; i < l.size(); ++i)
        {
            const auto& p = l.getReference (i);
            const auto& e = c.rows[(size_t) i];
            // The checks below print no context of their own. The trace adds it, for example "Comp
            // #0".
            SCOPED_TRACE (juce::String (c.id) + " #" + juce::String (i));

            // Index and id are the same for every parameter, so neither tells two of them apart
            // and only the position in the list does.
            EXPECT_EQ (p.index, -1);
            EXPECT_EQ (p.getId(), "plainUnNamed");
            EXPECT_TRUE (p.hasId);
            EXPECT_FLOAT_EQ (p.min, (float) e.start);
            EXPECT_FLOAT_EQ (p.max, (float) e.end);
            EXPECT_FLOAT_EQ (p.interval, (float) e.interval);
            EXPECT_FLOAT_EQ (p.skew, (float) e.skew);
            EXPECT_FALSE (p.inverted);
            // The default is 0 even where the range leaves 0 out, as for the WowFilter parameter
            // that runs from 10 to 780.
            EXPECT_FLOAT_EQ (p.defaultValue, 0.0f);
            EXPECT_TRUE (p.valueNames.isEmpty());
        }
    }

    // The loop above visits only the networks in the table, so a list without a row would go
    // unnoticed without this count.
    EXPECT_EQ (project::NetworkParameterLists::getNetworkIds().size(), (int) std::size (cases));
}

TEST (NetworkParameterLists, AppendsWithoutClearingAndKnowsOnlyTheRegisteredNetworks)
{
    lattix::parameter::ParameterInfo::List l;
    l.add (lattix::parameter::ParameterInfo ("kept"));

    project::NetworkParameterLists::createParameters ("HazeDistortion", l);
    // One item was there before and HazeDistortion adds four, which makes five.
    ASSERT_EQ (l.size(), 5);
    EXPECT_EQ (l.getReference (0).getId(), "kept");

    // lists built inside their instances, and ids that name no network, add nothing
    for (const auto* id : { "ToneCore", "MultiTapDelay", "ReverbHall", "VFSlotRadio", "VFSlotTelephone", "zitaRev", "" })
    {
        project::NetworkParameterLists::createParameters (id, l);
        // The count stays at 5 through the whole loop, since l is shared by all ids and any
        // addition would also fail the ids that follow.
        EXPECT_EQ (l.size(), 5) << id;
    }

    // every network with a list here is a network entry of the registry
    juce::StringArray registered;

    for (const auto& e : project::Factory::getEntries())
        if (e.kind == project::Factory::Kind::Network)
            registered.add (e.id);

    // The check goes one way only: a registry entry such as ReverbHall may have no list here.
    for (const auto& id : project::NetworkParameterLists::getNetworkIds())
        EXPECT_TRUE (registered.contains (id)) << id;
}
