#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

/** Reads SVG documents from outside bytes for JUCE's SVG parser, refusing those it cannot
    survive. Every SVG that does not come from this program goes through here: a script's
    SVG objects as well as the pictures of documentation pages.
*/
struct SvgReader
{
    /** The drawable of an SVG document, or none for a text that is no XML or no SVG document,
        or whose references make it unsafe to parse (see isSafeToParse()). Message thread.
    */
    static std::unique_ptr<juce::Drawable> parse (const juce::String& svgText);

    /** JUCE's SVG parser follows every reference of an element (used elements, gradients it
        inherits from, clip paths, fills) recursively: false for a document whose references
        lead back to an element they start from, or that would expand to more than
        maxExpandedElements elements or nest deeper than maxExpandedDepth. The parser also
        stores the bounds of every shape as integers: false as well for a document whose
        coordinates, with its transforms and view boxes, may reach past maxExtent. And it
        searches the whole text of the document's style elements for every style property it
        looks up on an element with a class, and on each of its ancestors with one, and copies
        that text for each style element: false for a document where that could take more
        than maxStyleWork characters. A group's drawing takes time in the square of its
        shapes: false as well when the squares of all groups' numbers of shapes add up to more
        than maxGroupWork.
    */
    static bool isSafeToParse (const juce::XmlElement& document);

    static constexpr int maxExpandedElements = 200000;
    static constexpr int maxExpandedDepth = 512;
    static constexpr double maxExtent = 1.0e8;
    static constexpr double maxStyleWork = 1.0e8;
    static constexpr double maxGroupWork = 2.5e7;

    /** JUCE cuts every dashed stroke into its dashes while it reads the document: a document
        whose shapes would be cut into more dashes than this draws nothing.
    */
    static constexpr double maxDashes = 2.0e5;

    /** Draws a drawable where it was fitted, with the opacity, within the area it fills only:
        JUCE turns the area it may draw into to the drawable's own coordinates as integers,
        and an area much larger than the fitted image overflows them when the image's shapes
        reach far. A drawable scaled by more than maxExtent draws nothing.
    */
    static void drawFitted (const juce::Drawable& drawable, juce::Graphics& g, float opacity);
};

} // namespace orvo
