/*
 * Checks how dotted text becomes a path of four levels: which texts parse, what each level then
 * matches, and which texts throw a juce::Result instead. The tables run one text per row and
 * compare every level through describe(). A last test destroys the source of a copy first, then
 * reads the copy.
 */
#include "engine/foundation/dispatch/DispatchPath.h"

#include <gtest/gtest.h>

using namespace orvo::dispatch;

namespace
{
    const char* const wild = "*";

    // A literal level is put in brackets, so an empty level gives "[]" while a wildcard gives "*",
    // and a failed comparison shows which of the two was parsed.
    juce::String describe (const HashedCharPtr& level)
    {
        return level.isWildcard() ? juce::String (wild) : "[" + level.toString() + "]";
    }
}

TEST (DispatchPath, DefaultPathIsFourWildcards)
{
    const DispatchPath path;

    for (int i = 0; i < DispatchPath::numLevels; ++i)
        EXPECT_TRUE (path[i].isWildcard());
}

TEST (DispatchPath, ParsesDottedTextIntoFourLevels)
{
    struct Case { const char* text; const char* levels[4]; };

    // Levels the text doesn't reach are wildcards, but a trailing dot opens one more, empty level:
    // "a" gives [a] * * * and "a." gives [a] [] * *.
    const Case cases[] = {
        { "modules.*.*.*",     { "[modules]", wild, wild, wild } },
        { "modules.Sine.bypassed.*", { "[modules]", "[Sine]", "[bypassed]", wild } },
        { "a..b",              { "[a]", "[]", "[b]", wild } },        // empty second level
        { "a.b.c.d.e.f",       { "[a]", "[b]", "[c]", "[d]" } },      // beyond four ignored
        { "a",                 { "[a]", wild, wild, wild } },
        { "ab*.c",             { wild, "[c]", wild, wild } },         // star inside a token
        { "a.",                { "[a]", "[]", wild, wild } },
    };

    for (const auto& c : cases)
    {
        const DispatchPath path (c.text);

        for (int i = 0; i < DispatchPath::numLevels; ++i)
            EXPECT_EQ (describe (path[i]), juce::String (c.levels[i])) << c.text << " level " << i;
    }
}

TEST (DispatchPath, EmptyLevelIsAValidKeyOnlyMatchingEmptyText)
{
    const DispatchPath path ("a..b");

    EXPECT_EQ (path[1].getType(), CharPtr::Type::SubString);
    EXPECT_TRUE (path[1].matches (HashedCharPtr ("")));
    EXPECT_FALSE (path[1].matches (HashedCharPtr ("x")));
}

TEST (DispatchPath, MalformedTextThrowsAFailedResult)
{
    struct Case { const char* text; const char* error; };

    // A star that begins a level must be the whole level, so "a.*b" fails after the star, whereas
    // "ab*" in the table above parses as a wildcard.
    const Case cases[] = {
        { ".a",     "expected token" },
        { "a.*b",   "expected '.'" },
        { "**",     "expected '.'" },
    };

    for (const auto& c : cases)
    {
        try
        {
            DispatchPath p (c.text);
            // Reached only when the constructor didn't throw; without it a text that parses would
            // pass unnoticed.
            ADD_FAILURE() << c.text << " parsed";
        }
        catch (const juce::Result& r)
        {
            EXPECT_TRUE (r.failed());
            EXPECT_EQ (r.getErrorMessage(), juce::String (c.error)) << c.text;
        }
    }
}

TEST (DispatchPath, CopyOwnsItsTextAndKeepsItsLevels)
{
    auto original = std::make_unique<DispatchPath> ("modules.Reverb.attribute.*");
    const DispatchPath copy (*original);
    DispatchPath assigned;
    assigned = *original;
    // The original goes before anything is read, so levels that still pointed into its text would
    // be dangling here.
    original.reset();

    // The cast only adds const: both list elements need the same pointer type for the list's type
    // to be deduced.
    for (const DispatchPath* p : { &copy, const_cast<const DispatchPath*> (&assigned) })
    {
        EXPECT_EQ ((*p)[1].toString(), "Reverb");
        EXPECT_TRUE ((*p)[1].matches (HashedCharPtr ("Reverb")));
        EXPECT_GE ((*p)[1].get(), p->getText().get());
        EXPECT_TRUE ((*p)[3].isWildcard());
    }
}
