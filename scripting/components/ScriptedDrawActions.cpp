#include "scripting/components/ScriptedDrawActions.h"

#include "engine/foundation/spectrogram/Spectrum2D.h"
#include "scripting/components/SVGObject.h"
#include "scripting/components/ScriptGraphicsLimits.h"

namespace orvo::ScriptedDrawActions
{

namespace Limits = ScriptGraphicsLimits;

//==============================================================================
void setOpacity::perform (juce::Graphics& g)
{
    // Kept as given; the context can only use 0 to 1, and NaN would reach its alpha rounding.
    g.setOpacity (Limits::limitFloat (alpha, 0.0f, 1.0f));
}

void addTransform::perform (juce::Graphics& g)
{
    const float m[] = { transform.mat00, transform.mat01, transform.mat02, transform.mat10, transform.mat11, transform.mat12 };

    for (auto v : m)
        if (! std::isfinite (v))
            return;

    if (transform.getDeterminant() == 0.0f)
        return;

    // Many rotations and flips compose into a transform that moves the drawing so far that
    // JUCE's fixed-point renderer overflows: one that would take the visible area (in the
    // coordinates the following actions draw in) past the limit is left out.
    const auto visible = g.getClipBounds().toFloat().transformedBy (transform.inverted());
    const auto inRange = [] (float v) { return std::abs (v) <= Limits::maxTransformedCoordinate; };

    if (visible.isEmpty() || ! (inRange (visible.getX()) && inRange (visible.getY())
                                && inRange (visible.getRight()) && inRange (visible.getBottom())))
        return;

    g.addTransform (transform);
}

void drawEllipse::perform (juce::Graphics& g)
{
    g.drawEllipse (area, Limits::limitThickness (lineThickness));
}

void fillRoundedRect::perform (juce::Graphics& g)
{
    if (flags.allRounded)
    {
        g.fillRoundedRectangle (area, cornerSize);
    }
    else if (flags.anyCorner())
    {
        juce::Path p;
        p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerSize, cornerSize,
                               flags.topLeft, flags.topRight, flags.bottomLeft, flags.bottomRight);
        g.fillPath (p);
    }
    else
    {
        g.fillRect (area);
    }
}

void drawRoundedRectangle::perform (juce::Graphics& g)
{
    if (flags.allRounded)
    {
        g.drawRoundedRectangle (area, cornerSize, borderSize);
    }
    else if (flags.anyCorner())
    {
        juce::Path p;
        p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerSize, cornerSize,
                               flags.topLeft, flags.topRight, flags.bottomLeft, flags.bottomRight);
        g.strokePath (p, juce::PathStrokeType (borderSize));
    }
    else
    {
        g.drawRect (area, borderSize);
    }
}

//==============================================================================
void drawFittedText::perform (juce::Graphics& g)
{
    g.drawFittedText (text, area, justification, maxLines, Limits::limitFloat (minHorizontalScale, 0.0f, 1.0f));
}

void drawMultiLineText::perform (juce::Graphics& g)
{
    g.drawMultiLineText (text, x, y, maxWidth, justification, Limits::limitCoordinate (leading));
}

//==============================================================================
namespace
{

/** A single-channel image of the area with the shape (grown by the spread) filled white. */
juce::Image renderShapeMask (const juce::Path& shape, juce::Rectangle<int> area, int spread)
{
    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    juce::Graphics mg (mask);
    mg.setOrigin (-area.getPosition());
    mg.setColour (juce::Colours::white);
    mg.fillPath (shape);

    if (spread > 0)
        mg.strokePath (shape, juce::PathStrokeType ((float) (2 * spread)));

    return mask;
}

/** The outside of the shape (shrunk by the spread) in the area, as a single-channel mask. */
juce::Image renderOutsideMask (const juce::Path& shape, juce::Rectangle<int> area, int spread)
{
    auto inside = renderShapeMask (shape, area, 0);
    juce::Image outside (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);

    juce::Image grownEdge;

    if (spread > 0)
    {
        grownEdge = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        juce::Graphics eg (grownEdge);
        eg.setOrigin (-area.getPosition());
        eg.setColour (juce::Colours::white);
        eg.strokePath (shape, juce::PathStrokeType ((float) (2 * spread)));
    }

    const juce::Image::BitmapData src (inside, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dst (outside, juce::Image::BitmapData::writeOnly);
    std::unique_ptr<juce::Image::BitmapData> edge;

    if (grownEdge.isValid())
        edge = std::make_unique<juce::Image::BitmapData> (grownEdge, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            auto v = (juce::uint8) (255 - *src.getPixelPointer (x, y));

            if (edge != nullptr)
                v = juce::jmax (v, *edge->getPixelPointer (x, y));

            *dst.getPixelPointer (x, y) = v;
        }
    }

    return outside;
}

/** The coloured, blurred mask as an image of the mask's size. */
juce::Image renderShadowImage (const juce::Image& mask, juce::Colour colour, int radius)
{
    juce::Image shadow (juce::Image::ARGB, mask.getWidth(), mask.getHeight(), true);
    juce::Graphics sg (shadow);

    if (radius > 0)
    {
        juce::DropShadow (colour, radius, {}).drawForImage (sg, mask);
    }
    else
    {
        sg.setColour (colour);
        sg.drawImageAt (mask, 0, 0, true);
    }

    return shadow;
}

} // namespace

void ShadowParameters::render (juce::Graphics& g, const juce::Path& shape, Cache& cache) const
{
    if (shape.isEmpty() || ! Limits::isDrawable (shape))
        return;

    const auto r = juce::jlimit (0, Limits::maxBlurRadius, radius);
    const auto s = juce::jlimit (0, Limits::maxShadowSpread, spread);
    const auto shapeArea = shape.getBounds().getSmallestIntegerContainer();
    const auto clip = g.getClipBounds();

    // Only the mask under the visible shadow is made (the shadow is drawn moved by the offset),
    // so a huge shape or offset never becomes a huge image. An inner shadow shows only inside
    // the shape; its mask is the outside of the shape, which holds anywhere.
    auto area = inner ? (shapeArea.getIntersection (clip).expanded (r + 2) - offset)
                      : shapeArea.expanded (r + s + 2).getIntersection (clip.expanded (r + 2) - offset);

    area.setSize (juce::jmin (area.getWidth(), Limits::maxImageSize), juce::jmin (area.getHeight(), Limits::maxImageSize));

    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    // JUCE's blur reads past the ends of rows and columns shorter than three pixels.
    area.setSize (juce::jmax (3, area.getWidth()), juce::jmax (3, area.getHeight()));

    if (! cache.image.isValid() || cache.area != area || cache.shapeBounds != shape.getBounds())
    {
        const auto mask = inner ? renderOutsideMask (shape, area, s) : renderShapeMask (shape, area, s);
        cache.image = renderShadowImage (mask, colour, r);
        cache.area = area;
        cache.shapeBounds = shape.getBounds();
        ++cache.numRenders;
    }

    juce::Graphics::ScopedSaveState sss (g);

    if (inner)
        g.reduceClipRegion (shape);

    g.drawImageAt (cache.image, area.getX() + offset.x, area.getY() + offset.y);
}

void drawTextShadow::perform (juce::Graphics& g)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f, area.getWidth(), true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);

    juce::Path p;
    glyphs.createPath (p);
    shadow.render (g, p, cache);
}

void addDropShadowFromAlpha::perform (juce::Graphics&)
{
    if (mainImage.getWidth() < 1 || mainImage.getHeight() < 1 || ! cachedImage.isValid())
        return;

    const auto s = scaleFactor > 0.0f && std::isfinite (scaleFactor) ? scaleFactor : 1.0f;
    const auto scaledRadius = juce::jmin (Limits::maxBlurRadius, (int) ((float) shadow.radius * s));

    if (scaledRadius <= 0)
        return;

    // The main image holds device pixels, already moved by every transform recorded before
    // this action. The shadow goes pixel for pixel into the action's image (its own, or the
    // layer's): through the context, a rotation or translation recorded earlier would move it
    // a second time, away from what casts it.
    juce::Graphics ig (cachedImage);

    // JUCE's blur reads past the ends of rows and columns shorter than three pixels: a smaller
    // image is blurred inside a transparent margin.
    auto source = mainImage;

    if (source.getWidth() < 3 || source.getHeight() < 3)
    {
        source = juce::Image (juce::Image::ARGB, juce::jmax (3, mainImage.getWidth()), juce::jmax (3, mainImage.getHeight()), true);
        juce::Graphics pg (source);
        pg.drawImageAt (mainImage, 0, 0);
    }

    juce::DropShadow (shadow.colour, scaledRadius, shadow.offset).drawForImage (ig, source);
}

void drawRepaintMarker::perform (juce::Graphics& g)
{
    g.fillAll (juce::Colour::fromHSV (juce::Random::getSystemRandom().nextFloat(), 0.33f, 0.5f, 0.3f));
}

//==============================================================================
void drawImage::perform (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    const auto dest = Limits::truncateRectangle (area);
    const auto sourceHeight = Limits::limitInt ((double) zoom * (double) area.getHeight(), 0, Limits::maxImageSize * 16);

    g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(),
                 0, yOffset, image.getWidth(), sourceHeight, false);
}

void drawImageWithin::perform (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    const auto dest = Limits::truncateRectangle (area);
    g.drawImageWithin (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), placement, false);
}

void drawSVG::perform (juce::Graphics& g)
{
    if (auto* svg = ScriptingObjects::SVGObject::fromVar (svgObject))
        svg->draw (g, bounds, opacity);
}

void drawFFTSpectrum::perform (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    const auto quality = (juce::Graphics::ResamplingQuality) juce::jlimit (0, 2, resamplingQuality);
    Spectrum2D::drawSpectrumImage (g, image, Limits::roundRectangle (area), quality);
}

} // namespace orvo::ScriptedDrawActions
