/*
 * Pins down how loosely typed property values become colours and ints, how a node inherits its
 * colour, and which defaults properties get. The conversions and the default values are checked
 * with tables of cases, whose value or id is printed on failure. The other tests build small
 * ValueTrees by hand, since their results depend on where a node sits among its parents.
 */
#include "lattix/core/PropertyHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using lattix::PropertyHelpers;

TEST (PropertyHelpers, ColoursAreReadFromIntegersAndTextsOnly)
{
    struct Case { juce::var value; juce::uint32 argb; };

    // The int case is negative, -15654349, yet must give back the same 32 bits. Texts may be
    // hexadecimal or decimal: 4278190335 is 0xff000000 + 255, so opaque blue. A double, a bool or
    // an object gives 0, fully transparent.
    const Case cases[] = {
        { juce::var ((int) 0xff112233), 0xff112233 },
        { juce::var ((juce::int64) 0xff445566), 0xff445566 },
        { juce::var ("0xFF778899"), 0xff778899 },
        { juce::var ("4278190335"), 0xff0000ff },
        { juce::var (0.5), 0 },
        { juce::var (true), 0 },
        { juce::var (new juce::DynamicObject()), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PropertyHelpers::getColourFromVar (c.value).getARGB(), c.argb) << c.value.toString();
}

TEST (PropertyHelpers, StoredNumbersBecomeIntsWithoutAnUndefinedConversion)
{
    constexpr auto intMin = std::numeric_limits<int>::min(), intMax = std::numeric_limits<int>::max();
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    struct Case { juce::var value; int expected; };

    // Finite values outside the int range stop at its nearest end: 1 << 40 becomes intMax, while
    // 2.0e9 still fits. Fractions are cut towards zero, so -3.9 gives -3 and not -4. NaN, the
    // infinities and a void value give the fallback passed in. The text 1e400 is too large for a
    // double and takes the fallback too, whereas the twenty nines are still finite and clamp.
    const Case cases[] = {
        { juce::var (7), 7 },
        { juce::var (-3.9), -3 },
        { juce::var (2.0e9), 2000000000 },
        { juce::var (1.0e300), intMax },
        { juce::var (-1.0e300), intMin },
        { juce::var ((juce::int64) 1 << 40), intMax },
        { juce::var (nan), -1 },
        { juce::var (inf), -1 },
        { juce::var (-inf), -1 },
        { juce::var ("12"), 12 },
        { juce::var ("99999999999999999999"), intMax },
        { juce::var ("1e400"), -1 },
        { juce::var(), -1 },
        { juce::var (true), 1 },
    };

    // The fallback -1 is not the converted result of any case, so seeing it proves that the
    // fallback was taken.
    for (const auto& c : cases)
        EXPECT_EQ (PropertyHelpers::toIntClamped (c.value, -1), c.expected) << c.value.toString();
}

TEST (PropertyHelpers, ANodesColourIsTheFirstVisibleOneOnTheWayUp)
{
    juce::ValueTree top ("Node"), middle ("Node"), bottom ("Node");
    top.addChild (middle, -1, nullptr);
    middle.addChild (bottom, -1, nullptr);

    // With no colour set anywhere on the way up, the result is transparent.
    EXPECT_TRUE (PropertyHelpers::getColour (bottom).isTransparent());

    top.setProperty ("NodeColour", (juce::int64) 0xff00ff00, nullptr);
    // A stored 0 has no alpha and does not end the search: from bottom, which has no colour, it
    // passes middle and arrives at the green of top.
    middle.setProperty ("NodeColour", 0, nullptr);
    EXPECT_EQ (PropertyHelpers::getColour (bottom).getARGB(), 0xff00ff00u);
}

TEST (PropertyHelpers, OnlyParametersOfTheRootGetTheModulationAndPageDefaults)
{
    // A ValueTree is a handle to shared data, so adding to this by-value copy changes the caller's
    // tree, and the returned handle refers to the parameter now inside it.
    auto makeParameterOf = [] (juce::ValueTree node)
    {
        juce::ValueTree p ("Parameter");
        // Set beforehand to show that filling in defaults does not overwrite what is there.
        p.setProperty ("MinValue", 2.0, nullptr);
        node.getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);
        return p;
    };

    // The root is the node directly below the Network tree; nested sits one level deeper, in the
    // root's Nodes child.
    juce::ValueTree network ("Network"), root ("Node"), nested ("Node");
    network.addChild (root, -1, nullptr);
    root.getOrCreateChildWithName ("Nodes", nullptr).addChild (nested, -1, nullptr);

    auto rootParameter = makeParameterOf (root);
    auto nestedParameter = makeParameterOf (nested);

    for (auto p : { rootParameter, nestedParameter })
        PropertyHelpers::setDefaultProperties (p, nullptr);

    for (auto p : { rootParameter, nestedParameter })
    {
        EXPECT_EQ ((double) p["MinValue"], 2.0) << "present properties stay";
        // A property without a default is left out rather than filled with a guess.
        EXPECT_TRUE (p["MaxValue"].isVoid());
        EXPECT_EQ ((double) p["SkewFactor"], 1.0);
        EXPECT_EQ (p["TextToValueConverter"].toString(), "Undefined");
        EXPECT_FALSE ((bool) p["Inverted"]);
    }

    EXPECT_EQ (rootParameter["ExternalModulation"].toString(), "Disabled");
    EXPECT_EQ ((int) rootParameter["ModColour"], 0);
    EXPECT_TRUE (rootParameter.hasProperty ("Page"));
    EXPECT_FALSE (nestedParameter.hasProperty ("ExternalModulation"));
    EXPECT_FALSE (nestedParameter.hasProperty ("ModColour"));

    // A tree that is not a parameter gets no properties from the same call.
    juce::ValueTree node ("Node");
    PropertyHelpers::setDefaultProperties (node, nullptr);
    EXPECT_EQ (node.getNumProperties(), 0);
}

TEST (PropertyHelpers, EveryNodeAndParameterPropertyHasItsDefaultOfItsType)
{
    struct Case { const char* id; juce::var value; };

    const Case cases[] = {
        { "Comment", juce::String() }, { "NodeColour", 0 }, { "Folded", false }, { "Expression", juce::String() },
        { "Page", juce::String() }, { "CurrentPageIndex", 0 }, { "SubGroup", juce::String() }, { "SkewFactor", 1.0 },
        { "StepSize", 0.0 }, { "Inverted", false }, { "EmbeddedData", -1 }, { "Automated", false },
        { "HasTail", true }, { "SuspendOnSilence", false }, { "AllowCompilation", false },
        { "AllowPolyphonic", false }, { "CompileChannelAmount", 2 }, { "TextToValueConverter", "Undefined" },
        { "ModulationBlockSize", 0 }, { "ExternalModulation", "Disabled" }, { "ModColour", 0 },
    };

    for (const auto& c : cases)
    {
        const auto value = PropertyHelpers::getDefaultValue (c.id);
        // Equality alone is too weak here, because juce::var compares across types: 0 equals both
        // false and 0.0. The type is therefore checked separately.
        EXPECT_TRUE (value.hasSameTypeAs (c.value)) << c.id;
        EXPECT_EQ (value, c.value) << c.id;
    }

    EXPECT_TRUE (PropertyHelpers::getDefaultValue ("SkewFactor").isDouble());
    EXPECT_TRUE (PropertyHelpers::getDefaultValue ("EmbeddedData").isInt());

    // Ids outside the table give void, and the lookup is case-sensitive: Comment has a default,
    // comment has none.
    for (auto other : { "Value", "ID", "comment" })
        EXPECT_TRUE (PropertyHelpers::getDefaultValue (other).isVoid()) << other;
}
