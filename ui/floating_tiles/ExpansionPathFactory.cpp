/*
 * Builds small vector icons on a unit square and finds them by name. Both createPath() methods
 * pass an id table and an icon function to createPathFromTable(), which turns the position of the
 * matching id into a path. That position is the only link between an id and its shape. An unknown
 * name gives an empty path.
 */
#include "ui/floating_tiles/ExpansionPathFactory.h"

#include "engine/markdown/MarkdownLink.h"

namespace orvo
{

namespace
{
juce::Path arrow (bool left)
{
    // A curved arrow: undo points left, redo right.
    juce::Path p;
    p.startNewSubPath (left ? 0.9f : 0.1f, 0.8f);
    p.quadraticTo (left ? 0.9f : 0.1f, 0.3f, 0.5f, 0.3f);
    juce::Path stroked;
    // A path has no line width of its own, so the curve becomes a filled outline 0.12 wide, to
    // which the arrow head can be added.
    juce::PathStrokeType (0.12f).createStrokedPath (stroked, p);
    stroked.addTriangle (left ? 0.5f : 0.5f, 0.1f, left ? 0.2f : 0.8f, 0.3f, 0.5f, 0.5f);
    return stroked;
}

// A unit square with its top right corner cut off: 0.3 cuts from (0.7, 0) to (1, 0.3), and 0
// leaves a plain square.
juce::Path box (float cornerCut)
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (1.0f - cornerCut, 0.0f);
    p.lineTo (1.0f, cornerCut);
    p.lineTo (1.0f, 1.0f);
    p.lineTo (0.0f, 1.0f);
    p.closeSubPath();
    return p;
}

juce::Path expansionIcon (int index)
{
    juce::Path p;

    // The case numbers are positions in getIconIds(), so a changed order there has to be repeated
    // here.
    switch (index)
    {
        case 0:  p = box (0.3f); break;                                              // filebased
        case 1:  p = box (0.0f); p.addRectangle (0.2f, 0.45f, 0.6f, 0.1f); break;    // intermediate
        case 2:  p.addRectangle (0.15f, 0.45f, 0.7f, 0.55f);                         // encrypted: a lock
                 p.addRectangle (0.25f, 0.1f, 0.1f, 0.35f);
                 p.addRectangle (0.65f, 0.1f, 0.1f, 0.35f);
                 p.addRectangle (0.25f, 0.0f, 0.5f, 0.1f); break;
        case 3:  p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);                            // new: a plus
                 p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f); break;
        case 4:  p.addRectangle (0.0f, 0.2f, 0.4f, 0.1f);                            // open: a folder
                 p.addRectangle (0.0f, 0.3f, 1.0f, 0.7f); break;
        case 5:  p = ExpansionPathFactory::createRebuildIcon(); break;
        case 6:  p = arrow (true); break;                                            // undo
        case 7:  p = arrow (false); break;                                           // redo
        case 8:  p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f); break;          // encode
        default: break;
    }

    return p;
}

juce::Path poolIcon (int index)
{
    if (index == 0)
    {
        // preview: an eye
        juce::Path p;
        p.addEllipse (0.0f, 0.25f, 1.0f, 0.5f);
        // Even-odd filling turns the inner ellipse into a hole; with non-zero winding it would
        // vanish in the outer one.
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.35f, 0.35f, 0.3f, 0.3f);
        return p;
    }

    // The pool table has one other entry, "reload" at index 1.
    return ExpansionPathFactory::createRebuildIcon();
}
} // namespace

//==============================================================================
juce::Path createPathFromTable (juce::StringArray& registeredIds, const juce::String& requestedName,
                                const juce::StringArray& tableIds, const std::function<juce::Path (int)>& createIcon)
{
    const auto sanitised = MarkdownLink::getSanitizedFilename (requestedName);
    juce::Path p;

    // The loop runs on after a match, because the remaining ids still have to be registered. The
    // contains() check keeps repeated lookups from adding them twice.
    for (int i = 0; i < tableIds.size(); ++i)
    {
        if (! registeredIds.contains (tableIds[i]))
            registeredIds.add (tableIds[i]);

        // Only the request is converted, so the ids in a table must already be written in the
        // converted form to be found.
        if (sanitised == tableIds[i])
            p = createIcon (i);
    }

    return p;
}

const juce::StringArray& ExpansionPathFactory::getIconIds()
{
    static const juce::StringArray iconIds { "filebased", "intermediate", "encrypted", "new", "open",
                                             "rebuild", "undo", "redo", "encode" };
    return iconIds;
}

juce::Path ExpansionPathFactory::createRebuildIcon()
{
    juce::Path p;
    // JUCE measures arc angles clockwise from the top. The arc runs from 0.5 to 0.3 short of a
    // full turn, which leaves a gap of 0.8 radians around the top for the arrow head.
    p.addCentredArc (0.5f, 0.5f, 0.4f, 0.4f, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.3f, true);

    juce::Path stroked;
    juce::PathStrokeType (0.12f).createStrokedPath (stroked, p);
    stroked.addTriangle (0.5f, 0.0f, 0.8f, 0.1f, 0.5f, 0.25f);
    return stroked;
}

juce::Path ExpansionPathFactory::createPath (const juce::String& name)
{
    return createPathFromTable (ids, name, getIconIds(), expansionIcon);
}

juce::Path PoolTableHelpers::Factory::createPath (const juce::String& name)
{
    static const juce::StringArray poolIds { "preview", "reload" };
    return createPathFromTable (ids, name, poolIds, poolIcon);
}

} // namespace orvo
