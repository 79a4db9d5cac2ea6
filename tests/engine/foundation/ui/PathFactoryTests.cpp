/*
 * Checks how PathFactory fits paths into areas and how its records turn names into ids. The
 * scaling tests run tables of paths and areas through scalePath, which changes the path in place
 * and reports success as a bool. A refused path must come out exactly as it went in, so those
 * tests keep a copy of its text or bounds to compare with. The last test covers the ids and key
 * presses of the Description and KeyMapping records.
 */
#include "engine/foundation/ui/PathFactory.h"

#include <gtest/gtest.h>

#include <limits>

using orvo::PathFactory;

namespace
{
    juce::Path makeRectanglePath (float x, float y, float w, float h)
    {
        juce::Path p;
        p.addRectangle (x, y, w, h);
        return p;
    }
}

TEST (PathFactory, ScalePathFitsTheAreaKeepingProportions)
{
    // The path is twice as wide as it is high, so the width sets the scale: 100 / 20 = 5, against
    // 100 / 10 = 10 for the height. The result is 100 by 50, centred vertically at 50.
    auto path = makeRectanglePath (5.0f, 5.0f, 20.0f, 10.0f);

    EXPECT_TRUE (PathFactory::scalePath (path, { 0.0f, 0.0f, 100.0f, 100.0f }));

    const auto bounds = path.getBounds();
    EXPECT_FLOAT_EQ (bounds.getWidth(), 100.0f);
    EXPECT_FLOAT_EQ (bounds.getHeight(), 50.0f);
    EXPECT_FLOAT_EQ (bounds.getCentreY(), 50.0f);
}

TEST (PathFactory, InvalidAreasLeaveThePathUnchanged)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The smallest positive float: not zero, but below the normal range, so a test against zero
    // alone would let it through.
    const auto subnormal = std::numeric_limits<float>::denorm_min();

    struct Case { const char* name; juce::Path path; juce::Rectangle<float> area; bool valid; };

    // The flag is the expected answer of both isValidPathArea and scalePath. An empty path counts
    // as valid because it has nothing to scale, whereas an area with a zero side or a coordinate
    // that is not a normal number is refused.
    const Case cases[] =
    {
        { "empty path into a square",   juce::Path(),                         { 0, 0, 10, 10 },        true },
        { "zero width",                 makeRectanglePath (0, 0, 4, 4),       { 0, 0, 0, 10 },         false },
        { "zero height",                makeRectanglePath (0, 0, 4, 4),       { 0, 0, 10, 0 },         false },
        { "infinite area",              makeRectanglePath (0, 0, 4, 4),       { 0, 0, inf, 10 },       false },
        { "NaN position",               makeRectanglePath (0, 0, 4, 4),       { nan, 0, 10, 10 },      false },
        { "subnormal position",         makeRectanglePath (0, 0, 4, 4),       { subnormal, 0, 10, 10 }, false },
        { "path with subnormal bounds", makeRectanglePath (subnormal, 0, 4, 4), { 0, 0, 10, 10 },      false },
        { "path at infinity",           makeRectanglePath (inf, 0, 4, 4),     { 0, 0, 10, 10 },        false },
    };

    for (const auto& c : cases)
    {
        auto path = c.path;
        // Text can be compared even when a path holds infinities or NaN, while a NaN coordinate
        // compares unequal to itself.
        const auto before = path.toString();

        EXPECT_EQ (PathFactory::isValidPathArea (path, c.area), c.valid) << c.name;
        EXPECT_EQ (PathFactory::scalePath (path, c.area), c.valid) << c.name;

        if (! c.valid)
        {
            EXPECT_EQ (path.toString(), before) << c.name;
        }
    }
}

TEST (PathFactory, PathsThatCannotBeFittedAreRefusedAndLeftAsTheyAre)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Builds an open line through the points. The first point is read without a check, so the list
    // must not be empty.
    const auto polyline = [] (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path p;
        p.startNewSubPath (*points.begin());

        for (auto it = points.begin() + 1; it != points.end(); ++it)
            p.lineTo (*it);

        return p;
    };

    struct Case { const char* name; juce::Path path; bool fits; };

    // These paths are tried against an ordinary 100 by 100 area, so a refusal is due to the path
    // alone. The 4 by 4 triangle scales by 25 and fits. The 1e-37 square would need a scale of 100
    // / 1e-37 = 1e39, above the float limit of about 3.4e38.
    const Case cases[] =
    {
        { "a triangle",                           polyline ({ { 0, 0 }, { 4, 0 }, { 0, 4 } }),             true },
        // The bounds step over a NaN that is not the first point.
        { "NaN after the first point",            polyline ({ { 0, 0 }, { 4, 0 }, { nan, nan }, { 0, 4 } }), false },
        { "infinity after the first point",       polyline ({ { 0, 0 }, { inf, 0 }, { 0, 4 } }),           false },
        // Normal bounds so small that the scale into the area is beyond float range.
        { "a square of 1e-37",                    makeRectanglePath (0, 0, 1.0e-37f, 1.0e-37f),           false },
        // A line has no height to scale by: JUCE would leave it where it is.
        { "a line with no height far away",       polyline ({ { 0, 7.0e18f }, { 10, 7.0e18f } }),          false },
        { "a line with no width",                 polyline ({ { 3, 0 }, { 3, 10 } }),                      false },
    };

    for (const auto& c : cases)
    {
        auto path = c.path;
        const auto before = path.toString();

        EXPECT_EQ (PathFactory::scalePath (path, { 0.0f, 0.0f, 100.0f, 100.0f }), c.fits) << c.name;

        // An accepted path only has to end up inside the area; a refused one must keep its exact
        // text.
        if (c.fits)
            EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f).contains (path.getBounds())) << c.name;
        else
            EXPECT_EQ (path.toString(), before) << c.name;
    }
}

TEST (PathFactory, ScalePathToComponentUsesItsBoundsLessThePadding)
{
    juce::Component component;
    // The position (40, 40) must not show in the result: the path is placed in the component's own
    // coordinates, starting from (0, 0).
    component.setBounds (40, 40, 50, 30);

    auto path = makeRectanglePath (0, 0, 1, 1);
    EXPECT_TRUE (PathFactory::scalePathToComponent (path, &component, 5.0f));
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (15.0f, 5.0f, 20.0f, 20.0f));   // centred in (5, 5, 40, 20)

    auto untouched = makeRectanglePath (0, 0, 1, 1);
    // A padding of 20 on both sides takes 40 from a height of 30. This path is used for both
    // refused calls and must still be the unit square afterwards.
    EXPECT_FALSE (PathFactory::scalePathToComponent (untouched, &component, 20.0f));   // nothing left
    EXPECT_FALSE (PathFactory::scalePathToComponent (untouched, nullptr, 0.0f));
    EXPECT_EQ (untouched.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
}

TEST (PathFactory, RecordsTakeTheLinkFormOfTheName)
{
    struct Case { const char* name; const char* id; };

    // Letters become lower case, spaces become hyphens and punctuation is dropped. A trailing
    // slash and the .md extension go as well, but a slash between two parts stays.
    const Case cases[] =
    {
        { "Low Pass (12dB)",       "low-pass-12db" },
        { "What? Now: yes; no,",   "what-now-yes-no" },
        { "Folder/",               "folder" },
        { "readme.md",             "readme" },
        { "Scripting/API Docs.md", "scripting/api-docs" },
        { "already-fine",          "already-fine" },
    };

    for (const auto& c : cases)
    {
        const PathFactory::Description d (c.name, "Some text");
        EXPECT_EQ (d.id, juce::String (c.id)) << c.name;
        EXPECT_EQ (d.description, juce::String ("Some text"));

        const PathFactory::KeyMapping k (c.name, 'Z', juce::ModifierKeys::commandModifier);
        EXPECT_EQ (k.id, juce::String (c.id)) << c.name;
    }

    const PathFactory::KeyMapping k ("Undo", 'Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (k.key, juce::KeyPress ('Z', juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier), 0));
    // KeyPress equality accepts a text character of 0 on either side as a match for any other, so
    // the comparison above cannot prove that it is 0.
    EXPECT_EQ (k.key.getTextCharacter(), 0);
}
