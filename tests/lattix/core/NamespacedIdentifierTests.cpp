/*
 * Checks that "::"-separated names split into namespaces and a final id, and that joining the
 * parts again gives an equal identifier.
 */
#include "lattix/core/NamespacedIdentifier.h"

#include <gtest/gtest.h>

using lattix::NamespacedIdentifier;

TEST (NamespacedIdentifier, ParsesTheLastPartAsTheIdAndTheOthersAsNamespaces)
{
    struct Case { const char* text; juce::StringArray namespaces; const char* id; };

    // A single colon separates as well and empty parts are dropped, so "::a::::b::" keeps just "a"
    // and "b". Empty text gives no namespaces and a null id.
    const Case cases[] = {
        { "control::locked_mod", { "control" }, "locked_mod" },
        { "a::b::c", { "a", "b" }, "c" },
        { "xfader", {}, "xfader" },
        { "", {}, "" },
        { "a:b", { "a" }, "b" },
        { "::a::::b::", { "a" }, "b" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = NamespacedIdentifier::fromString (c.text);

        juce::StringArray namespaces;
        for (const auto& n : parsed.namespaces)
            namespaces.add (n.toString());

        EXPECT_EQ (namespaces, c.namespaces) << c.text;
        EXPECT_EQ (parsed.id.toString(), juce::String (c.id)) << c.text;
        EXPECT_EQ (parsed.id.isNull(), juce::String (c.id).isEmpty()) << c.text;
    }
}

TEST (NamespacedIdentifier, ItsTextFormJoinsEveryPartAndParsesBackToItself)
{
    for (auto text : { "a::b::c", "control::locked_mod", "xfader" })
    {
        const auto parsed = NamespacedIdentifier::fromString (text);
        EXPECT_EQ (parsed.toString(), juce::String (text));
        EXPECT_EQ (NamespacedIdentifier::fromString (parsed.toString()), parsed);
    }

    // Writing uses "::" even where one colon was read, so the text can change while the parts stay
    // the same.
    EXPECT_EQ (NamespacedIdentifier::fromString ("a:b").toString(), "a::b");
    EXPECT_NE (NamespacedIdentifier::fromString ("a::c"), NamespacedIdentifier::fromString ("b::c"));
}
