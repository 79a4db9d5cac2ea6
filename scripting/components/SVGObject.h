#pragma once

#include "engine/foundation/graphics/SvgReader.h"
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

    /** The drawable of an SVG document, or none when the shared reader refuses it
        (SvgReader::parse). Message thread.
    */
    static std::unique_ptr<juce::Drawable> parse (const juce::String& svgText)  { return SvgReader::parse (svgText); }

    /** See SvgReader::isSafeToParse(). */
    static bool isSafeToParse (const juce::XmlElement& document)                { return SvgReader::isSafeToParse (document); }

    static constexpr int maxExpandedElements = SvgReader::maxExpandedElements;
    static constexpr int maxExpandedDepth = SvgReader::maxExpandedDepth;
    static constexpr double maxExtent = SvgReader::maxExtent;
    static constexpr double maxStyleWork = SvgReader::maxStyleWork;
    static constexpr double maxGroupWork = SvgReader::maxGroupWork;
    static constexpr double maxDashes = SvgReader::maxDashes;

    //==============================================================================
    /** Fits the drawable into the bounds (centred, keeping its proportions) when they differ
        from those of the last call, then draws it with the opacity. Nothing without a drawable
        or into empty bounds. Message thread.
    */
    void draw (juce::Graphics& g, juce::Rectangle<float> bounds, float opacity);

    /** See SvgReader::drawFitted(). */
    static void drawFitted (const juce::Drawable& drawable, juce::Graphics& g, float opacity)
    {
        SvgReader::drawFitted (drawable, g, opacity);
    }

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
