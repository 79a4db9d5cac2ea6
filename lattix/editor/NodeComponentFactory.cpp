/*
 * Turns an icon name into a juce::Path built from rectangles, ellipses, arrows and stroked lines.
 * createPath brings the name into one form and compares it with the table from getTableNames;
 * createTablePath then picks the shape and the small helpers draw it. Names with "fix" or "frame"
 * and the orientation arrows are tested after the table, so a later match replaces an earlier one.
 * Several shapes cut their holes by even-odd winding instead of drawing in a second colour. An
 * unknown name gives an empty path.
 */
#include "lattix/editor/NodeComponentFactory.h"

namespace lattix
{

namespace
{
juce::Path box (float x, float y, float w, float h, float corner = 1.0f)
{
    juce::Path p;
    p.addRoundedRectangle (x, y, w, h, corner);
    return p;
}

// Turns a line without area into the outline of its stroke, so that it can be joined with filled
// shapes in one path.
juce::Path stroked (const juce::Path& src, float thickness)
{
    juce::Path p;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, src);
    return p;
}

juce::Path powerIcon()
{
    juce::Path arc;
    // Angles count clockwise from the top, so the ring stays open by 0.6 radians on either side of
    // twelve o'clock. The bar added below runs through that gap, centred on the same x: 7.2 + 1.6
    // / 2 = 8.
    arc.addCentredArc (8.0f, 9.0f, 6.0f, 6.0f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
    auto p = stroked (arc, 1.6f);
    p.addRoundedRectangle (7.2f, 0.0f, 1.6f, 8.0f, 0.8f);
    return p;
}

juce::Path gotoIcon()
{
    juce::Path p;
    // The arrow's tip ends at x = 14, exactly where the bar begins.
    p.addArrow ({ 0.0f, 8.0f, 14.0f, 8.0f }, 2.0f, 7.0f, 5.0f);
    p.addRectangle (14.0f, 0.0f, 2.0f, 16.0f);
    return p;
}

juce::Path moveIcon()
{
    juce::Path p;

    for (int i = 0; i < 3; ++i)
        p.addRectangle (0.0f, (float) i * 5.0f, 14.0f, 2.0f);

    return p;
}

juce::Path oldNodeIcon()
{
    juce::Path p;

    for (int i = 0; i < 3; ++i)
        p.addEllipse ((float) i * 5.0f, 0.0f, 3.0f, 3.0f);

    return p;
}

// Lanes are 4 thick and start every 6 units, which leaves gaps of 2. Three lanes span 2 * 6 + 4 =
// 16, as much as a lane is long, so that icon is square; two lanes span only 10.
juce::Path lanes (int numLanes, bool vertical)
{
    juce::Path p;

    for (int i = 0; i < numLanes; ++i)
        p.addRoundedRectangle (vertical ? (float) i * 6.0f : 0.0f, vertical ? 0.0f : (float) i * 6.0f,
                               vertical ? 4.0f : 16.0f, vertical ? 16.0f : 4.0f, 1.0f);

    return p;
}

// One bar for each step of the factor, rising from left to right and all standing on y = 16.
// Factor 2 gives a step of 8: bars at x = 0 and 8, 7.5 wide, 8 and 16 high.
juce::Path oversampleIcon (int factor)
{
    juce::Path p;
    const auto step = 16.0f / (float) factor;

    // The gap of 0.5 comes off the bar's width; the lower limit of 0.5 takes over once a step is
    // narrower than 1, which is above factor 16.
    for (int i = 0; i < factor; ++i)
        p.addRectangle ((float) i * step, 16.0f - (float) (i + 1) * (16.0f / (float) factor), juce::jmax (0.5f, step - 0.5f),
                        (float) (i + 1) * (16.0f / (float) factor));

    return p;
}

juce::Path crossIcon (float thickness)
{
    juce::Path c;
    c.startNewSubPath (0.0f, 0.0f);
    c.lineTo (12.0f, 12.0f);
    // A new sub-path keeps the two diagonals apart; a plain lineTo would also draw an edge between
    // them.
    c.startNewSubPath (12.0f, 0.0f);
    c.lineTo (0.0f, 12.0f);
    return stroked (c, thickness);
}

// Expects a name exactly as the table spells it. Some names share a drawing: "on", "soft_bypass"
// and "branch" get the power icon, "goto" and "drag" the arrow.
juce::Path createTablePath (const juce::String& name)
{
    if (name == "on" || name == "soft_bypass" || name == "branch")   return powerIcon();
    if (name == "goto" || name == "drag")                           return gotoIcon();
    if (name == "move")                                             return moveIcon();
    if (name == "oldnode")                                          return oldNodeIcon();
    if (name == "fold")
    {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 12.0f, 0.0f, 6.0f, 8.0f);
        return p;
    }
    if (name == "close")                                            return crossIcon (2.0f);
    if (name == "delete")                                           return crossIcon (1.4f);
    if (name == "parameter")
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 14.0f, 14.0f);
        p.addRectangle (6.0f, 2.0f, 2.0f, 6.0f);
        // With even-odd filling, an area covered twice is left empty, so the small bar becomes a
        // notch in the disc. Under the default non-zero rule it would vanish into it.
        p.setUsingNonZeroWinding (false);
        return p;
    }
    if (name == "split")                                            return lanes (3, true);
    if (name == "multi")                                            return lanes (2, true);
    if (name == "chain")                                            return lanes (3, false);
    if (name == "freeze")                                           return box (0.0f, 0.0f, 14.0f, 14.0f, 3.0f);
    if (name == "modchain")
    {
        auto p = lanes (2, false);
        p.addEllipse (12.0f, 10.0f, 6.0f, 6.0f);
        return p;
    }
    if (name == "midichain")
    {
        auto p = lanes (2, false);
        p.addRectangle (12.0f, 8.0f, 2.0f, 8.0f);
        p.addRectangle (15.0f, 8.0f, 2.0f, 8.0f);
        return p;
    }
    if (name == "oversample2x")                                     return oversampleIcon (2);
    if (name == "oversample4x")                                     return oversampleIcon (4);
    if (name == "oversample8x")                                     return oversampleIcon (8);
    if (name == "clipboard")
    {
        auto p = box (0.0f, 2.0f, 12.0f, 14.0f);
        p.addRectangle (3.0f, 0.0f, 6.0f, 3.0f);
        return p;
    }
    if (name == "newnode")
    {
        auto p = box (0.0f, 0.0f, 16.0f, 16.0f, 3.0f);
        p.addRectangle (7.0f, 3.0f, 2.0f, 10.0f);
        p.addRectangle (3.0f, 7.0f, 10.0f, 2.0f);
        p.setUsingNonZeroWinding (false);
        return p;
    }
    if (name == "clone")
    {
        auto p = box (0.0f, 0.0f, 10.0f, 10.0f);
        // The winding rule stays at its default here: the two boxes overlap from 5 to 10 and the
        // overlap must stay filled.
        p.addPath (box (5.0f, 5.0f, 10.0f, 10.0f));
        return p;
    }
    if (name == "local")
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 6.0f, 6.0f);
        p.addEllipse (10.0f, 10.0f, 6.0f, 6.0f);
        juce::Path link;
        link.startNewSubPath (3.0f, 3.0f);
        link.lineTo (13.0f, 13.0f);
        p.addPath (stroked (link, 1.5f));
        return p;
    }
    if (name == "next")
    {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 6.0f, 5.0f, 0.0f, 10.0f);
        return p;
    }
    if (name == "workspace")
    {
        auto p = box (0.0f, 0.0f, 16.0f, 12.0f);
        p.addRectangle (2.0f, 2.0f, 12.0f, 2.0f);
        p.setUsingNonZeroWinding (false);
        return p;
    }

    return {};
}

juce::Path fixedBlockIcon()
{
    auto p = box (0.0f, 0.0f, 16.0f, 16.0f, 2.0f);

    // The bars are centred on x = 4, 8 and 12 and cut the box into four columns. They stop 2 units
    // short of the top and bottom edges, which hold the columns together.
    for (int i = 1; i < 4; ++i)
        p.addRectangle ((float) i * 4.0f - 0.5f, 2.0f, 1.0f, 12.0f);

    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path swapOrientationIcon()
{
    // two arrows, one down and one to the right, that turn into each other
    juce::Path p;
    p.addArrow ({ 3.0f, 0.0f, 3.0f, 14.0f }, 2.0f, 6.0f, 4.0f);
    p.addArrow ({ 6.0f, 13.0f, 20.0f, 13.0f }, 2.0f, 6.0f, 4.0f);
    return p;
}

juce::Path frameIcon()
{
    auto p = box (0.0f, 0.0f, 16.0f, 16.0f, 2.0f);
    // The inner square becomes a hole, which leaves a border 3 units wide.
    p.addRectangle (3.0f, 3.0f, 10.0f, 10.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}
} // namespace

const juce::StringArray& NodeComponentFactory::getTableNames()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. A name added here also needs a branch in createTablePath, or its icon is empty.
    static const juce::StringArray names { "on", "fold", "close", "delete", "move", "soft_bypass", "goto", "parameter",
                                           "split", "freeze", "chain", "branch", "multi", "modchain", "midichain",
                                           "oversample2x", "oversample4x", "oversample8x", "clipboard", "newnode",
                                           "oldnode", "clone", "local", "drag", "next", "workspace" };
    return names;
}

juce::Path NodeComponentFactory::createPath (const juce::String& name)
{
    // a link is compared as it is; everything else in the link form the table names are in
    const auto normalised = name.startsWith ("http") ? name : toLinkForm (name);
    juce::Path p;

    // every call registers the whole table, whatever was asked for
    for (auto& row : getTableNames())
    {
        ids.addIfNotAlreadyThere (row);

        if (normalised == row)
            p = createTablePath (row);
    }

    // These tests come after the table and replace its result. "fix32" is no table name and gets
    // its icon only here; a name that starts with "fix" and also contains "frame" ends up with the
    // frame icon.
    if (normalised.startsWith ("fix"))
        p = fixedBlockIcon();

    if (normalised.contains ("frame"))
        p = frameIcon();

    // drawn by the containers that show a chain side by side; not an icon of the table
    if (normalised == "swap-orientation")
        p = swapOrientationIcon();

    return p;
}

juce::Array<orvo::PathFactory::Description> NodeComponentFactory::getDescriptionList() const
{
    // A separate, shorter list than the table: "close", "freeze" and "clone", among others, can be
    // drawn but are not described. A new table name does not appear here by itself.
    static const char* names[] = { "on", "fold", "delete", "move", "goto", "parameter", "split", "chain", "multi",
                                   "modchain", "midichain", "oversample2x", "oversample4x", "oversample8x", "newnode",
                                   "oldnode", "clipboard" };

    juce::Array<Description> list;

    for (auto* n : names)
        list.add ({ n, n });

    return list;
}

} // namespace lattix
