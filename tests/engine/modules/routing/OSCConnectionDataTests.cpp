/*
 * Parses short JSON snippets into OSCConnectionData records and checks the normalised domain, the
 * URL and port defaults, the parameter ranges and the equality operator. Every record is built
 * through read(), so the tests share no state.
 */
#include "engine/modules/routing/OSCConnectionData.h"

#include <gtest/gtest.h>

using lattix::OSCConnectionData;

namespace
{
OSCConnectionData::Ptr read (const char* json)
{
    return new OSCConnectionData (juce::JSON::parse (json));
}
}

TEST (OSCConnectionData, DomainsGetOneLeadingSlashAndLoseOneTrailingSlash)
{
    struct Case { const char* json; const char* domain; };
    // The leading slash is added where it is missing and one trailing slash is cut: "a//" becomes
    // "/a//" and then "/a/". A lone "/" ends up empty.
    const Case cases[] = {
        { R"({"Domain": "synth"})", "/synth" },
        { R"({"Domain": "/synth/"})", "/synth" },
        { R"({"Domain": "/"})", "" },
        { R"({"Domain": "//"})", "/" },
        { R"({"Domain": "a//"})", "/a/" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (read (c.json)->domain, juce::String (c.domain)) << c.json;
}

TEST (OSCConnectionData, PortsDecideWhetherValuesAreSent)
{
    const auto empty = read ("{}");
    EXPECT_EQ (empty->sourceURL + ":" + juce::String (empty->sourcePort), "127.0.0.1:9000");
    EXPECT_EQ (empty->targetURL, "127.0.0.1");
    EXPECT_EQ (empty->targetPort, -1);
    EXPECT_TRUE (empty->receiveOnly);
    EXPECT_TRUE (empty->parameterRanges.isEmpty());

    EXPECT_FALSE (read (R"({"TargetPort": 9001})")->receiveOnly);
    EXPECT_TRUE (read (R"({"TargetPort": -1})")->receiveOnly);
    // A port given as a string is converted to a number.
    EXPECT_EQ (read (R"({"SourcePort": "9005"})")->sourcePort, 9005);
}

TEST (OSCConnectionData, ParameterEntriesKeepTheirAddressAndRange)
{
    const auto d = read (R"({"Parameters": {"/gain": {"MinValue": -60, "MaxValue": 0},
                                            "/pan": {"MinValue": 1, "MaxValue": -1},
                                            "/none": 5}})");
    ASSERT_EQ (d->parameterRanges.size(), 3);

    struct Expected { const char* id; double start, end; bool inverted; };
    // The order follows the JSON object. "/pan" runs from 1 down to -1, so its bounds are stored
    // sorted as -1..1 with the inverted flag set. "/none" holds a plain number without bounds and
    // gets 0..1.
    const Expected expected[] = { { "/gain", -60.0, 0.0, false }, { "/pan", -1.0, 1.0, true }, { "/none", 0.0, 1.0, false } };

    for (int i = 0; i < 3; ++i)
    {
        const auto& e = d->parameterRanges.getReference (i);
        EXPECT_EQ (e.id, juce::String (expected[i].id));
        EXPECT_EQ (e.range.rng.start, expected[i].start) << expected[i].id;
        EXPECT_EQ (e.range.rng.end, expected[i].end) << expected[i].id;
        EXPECT_EQ (e.range.inverted, expected[i].inverted) << expected[i].id;
    }

    // An array has no property names to use as addresses, so it yields no entries.
    EXPECT_TRUE (read (R"({"Parameters": [1, 2]})")->parameterRanges.isEmpty());
}

TEST (OSCConnectionData, RecordsCompareFieldByFieldWithMissingEntriesAsDefaults)
{
    EXPECT_FALSE (*read (R"({"SourceURL": "10.0.0.2"})") == *read ("{}"));
    EXPECT_TRUE (*read (R"({"Domain": "x/"})") == *read (R"({"Domain": "/x"})"));

    const auto one = read (R"({"Parameters": {"/a": {"MinValue": 0, "MaxValue": 10}}})");
    const auto padded = read (R"({"Parameters": {"/a": {"MinValue": 0, "MaxValue": 10}}})");
    // The lists now hold one and two entries. The missing second one counts as a default entry,
    // and this must hold whichever record is on the left.
    padded->parameterRanges.add ({});     // an empty id with the range 0..1
    EXPECT_TRUE (*one == *padded);
    EXPECT_TRUE (*padded == *one);

    const auto otherSecond = read (R"({"Parameters": {"/a": {"MinValue": 0, "MaxValue": 10}, "/b": {}}})");
    // The second entry has the id "/b", which differs from the empty id of a default entry.
    EXPECT_FALSE (*one == *otherSecond);
}
