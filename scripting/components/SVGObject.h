#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <memory>

namespace orvo::ScriptingObjects
{

/** The script object "SVG": one vector image that a paint routine draws with the graphics
    object's drawSVG, fitted into a rectangle.

    Scripts make it with Content.createSVG from an SVG text compressed with zstd (no dictionary)
    and base64-encoded as JUCE's memory blocks write it. The text is decoded at once, on the
    thread that makes the object; it is parsed on the message thread, shortly after, since the
    drawable it gives is only ever used there. Until then, and for good when the data is broken,
    the object draws nothing.
*/
class SVGObject  : public ConstScriptingObject
{
public:
    SVGObject (ScriptEngineOwner* owner, const juce::String& base64Data);
    ~SVGObject() override;

    juce::Identifier getObjectName() const override;

    /** The SVG object a script value holds, or none. */
    static SVGObject* fromVar (const juce::var& value) noexcept;

    /** The SVG text inside the data, or an empty text when it is no base64 text, does not
        expand or is not UTF-8.
    */
    static juce::String decode (const juce::String& base64Data);

    /** The data form of an SVG text (what decode() reads back). */
    static juce::String encode (const juce::String& svgText);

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

    //==============================================================================
    /** Fits the drawable into the bounds (centred, keeping its proportions) when they differ
        from those of the last call, then draws it with the opacity. Nothing without a drawable
        or into empty bounds. Message thread.
    */
    void draw (juce::Graphics& g, juce::Rectangle<float> bounds, float opacity);

    /** Draws a drawable where it was fitted, with the opacity, within the area it fills only:
        JUCE turns the area it may draw into to the drawable's own coordinates as integers,
        and an area much larger than the fitted image overflows them when the image's shapes
        reach far. A drawable scaled by more than maxExtent draws nothing.
    */
    static void drawFitted (const juce::Drawable& drawable, juce::Graphics& g, float opacity);

    /** The parsed image, or null. Message thread. */
    juce::Drawable* getDrawable() const noexcept             { return drawable.get(); }

    /** The bounds the drawable was last fitted to. Message thread. */
    juce::Rectangle<float> getLastBounds() const noexcept    { return lastBounds; }

private:
    /** What the posted parse shares with the object: the parse is skipped once the object
        has gone, whichever thread let it go.
    */
    struct Pending
    {
        juce::CriticalSection lock;
        SVGObject* object = nullptr;
    };

    std::shared_ptr<Pending> pending;
    std::unique_ptr<juce::Drawable> drawable;
    juce::Rectangle<float> lastBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVGObject)
};

} // namespace orvo::ScriptingObjects
