/*
 * Paints shadows by drawing an outline into a one-channel coverage mask, blurring it and filling
 * it with the shadow's colour. Rendering hashes the path and the shadow list, and rebuilds the
 * masks through createMask when the hash or the count differs; otherwise it just draws the cached
 * ones. Text becomes a glyph path and takes the same route. The renderer's kind, not a shadow's
 * inner flag, decides between drop and inner.
 */
#include "ui/css/ShadowRenderer.h"

#include "engine/foundation/graphics/StackBlur.h"

namespace orvo::simple_css
{

namespace
{
    // Whatever shapes a mask has to go into this hash, or a changed shadow would be drawn with its
    // old mask.
    juce::int64 hashOf (const juce::Path& path, const std::vector<ShadowParameters>& shadows)
    {
        juce::MemoryOutputStream out;
        path.writePathToStream (out);

        for (auto& s : shadows)
        {
            out.writeInt ((int) s.colour.getARGB());
            out.writeInt (s.radius);
            out.writeInt (s.offset.x);
            out.writeInt (s.offset.y);
            out.writeInt (s.spread);
        }

        auto block = out.getMemoryBlock();
        return (juce::int64) std::hash<std::string_view>() ({ (const char*) block.getData(), block.getSize() });
    }

    void invert (juce::Image& mask)
    {
        juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < data.height; ++y)
        {
            auto* line = data.getLinePointer (y);

            for (int x = 0; x < data.width; ++x)
                line[x * data.pixelStride] = (juce::uint8) (255 - line[x * data.pixelStride]);
        }
    }
}

// Indices skipped by growth hold default shadows. The list never shrinks here, so a shorter one
// also needs setNumShadows.
void ShadowRenderer::setShadow (int index, const ShadowParameters& p)
{
    if (index < 0)
        return;

    if ((size_t) index >= shadows.size())
        shadows.resize ((size_t) index + 1);

    shadows[(size_t) index] = p;
}

void ShadowRenderer::setNumShadows (int num)
{
    if (num >= 0 && (size_t) num < shadows.size())
        shadows.resize ((size_t) num);
}

ShadowRenderer::CachedMask ShadowRenderer::createMask (const juce::Path& path, const ShadowParameters& p, juce::int64 pixelBudget) const
{
    // Offsets and spreads come from style sheets and may hold any number.
    const auto pathBounds = path.getBounds();
    const auto limit = (float) maxCoordinate;

    // The negated form also refuses NaN bounds, which fail every comparison, before they are
    // converted to integers.
    if (! (pathBounds.getX() > -limit && pathBounds.getY() > -limit
            && pathBounds.getRight() < limit && pathBounds.getBottom() < limit))
        return {};

    auto radius = juce::jlimit (0, StackBlur::maxRadius, p.radius);
    auto spread = juce::jlimit (0, maxCoordinate, p.spread);
    const juce::Point<int> offset (juce::jlimit (-maxCoordinate, maxCoordinate, p.offset.x),
                                   juce::jlimit (-maxCoordinate, maxCoordinate, p.offset.y));
    // Room on each side for blur and spread, plus two pixels: radius 4 and spread 3 give 9, so a
    // 100 x 20 path at whole coordinates gets a 118 x 38 mask.
    auto margin = radius + spread + 2;
    auto bounds = pathBounds.getSmallestIntegerContainer().expanded (margin);

    // An inner shadow's hole is moved within its mask, which must grow to hold it; a drop shadow's
    // mask keeps its size and its origin moves instead.
    if (kind == Kind::Inner)
        bounds = bounds.expanded (std::abs (offset.x), std::abs (offset.y));

    // Shadows of boxes beyond any screen are not drawn: sizes come from style sheets.
    if (bounds.isEmpty() || bounds.getWidth() > maxMaskSide || bounds.getHeight() > maxMaskSide
         || (juce::int64) bounds.getWidth() * bounds.getHeight() > juce::jmin (maxMaskPixels, pixelBudget))
        return {};

    juce::Image mask (juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true);

    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        auto toMask = juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY());

        if (kind == Kind::Drop)
        {
            mg.fillPath (path, toMask);

            // The stroke is centred on the outline, so a spread of 3 takes a width of 6 to reach 3
            // pixels outwards.
            if (spread > 0)
                mg.strokePath (path, juce::PathStrokeType ((float) spread * 2.0f), toMask);
        }
        else
        {
            // The shadow falls from the outside of the outline, moved by the offset; a spread
            // makes the lit hole smaller.
            auto moved = toMask.translated ((float) offset.x, (float) offset.y);
            mg.fillPath (path, moved);
        }
    }

    if (kind == Kind::Inner)
    {
        // Turns the filled shape into a hole. The spread stroke has to come after this: inverted
        // with the rest, it would widen the hole instead of narrowing it.
        invert (mask);

        if (spread > 0)
        {
            juce::Graphics mg (mask);
            mg.setColour (juce::Colours::white);
            mg.strokePath (path, juce::PathStrokeType ((float) spread * 2.0f),
                           juce::AffineTransform::translation ((float) (offset.x - bounds.getX()),
                                                               (float) (offset.y - bounds.getY())));
        }
    }

    if (radius > 0)
        StackBlur::blurSingleChannel (mask, juce::jmax (StackBlur::minRadius, radius));

    auto origin = bounds.getPosition();

    if (kind == Kind::Drop)
        origin += offset;

    return { mask, origin };
}

void ShadowRenderer::render (juce::Graphics& g, const juce::Path& path)
{
    if (shadows.empty() || path.isEmpty())
        return;

    auto hash = hashOf (path, shadows);

    // The count test also forces the first build, when no mask is cached yet.
    if (hash != cachedHash || cachedMasks.size() != shadows.size())
    {
        cachedMasks.clear();
        auto budget = maxTotalMaskPixels;

        for (auto& s : shadows)
        {
            // A refused shadow still takes a slot, which keeps mask and shadow indices equal. Its
            // null image counts as 0 x 0 pixels, so a smaller shadow after it may still fit the
            // budget.
            cachedMasks.push_back (createMask (path, s, budget));
            budget -= (juce::int64) cachedMasks.back().image.getWidth() * cachedMasks.back().image.getHeight();
        }

        cachedHash = hash;
    }

    juce::Graphics::ScopedSaveState ss (g);

    // The inverted mask is also lit outside the outline; the clip keeps that part from being
    // painted.
    if (kind == Kind::Inner)
        g.reduceClipRegion (path);

    for (size_t i = 0; i < shadows.size(); ++i)
    {
        auto& m = cachedMasks[i];

        if (! m.image.isValid())
            continue;

        g.setColour (shadows[i].colour);
        // The last argument makes the mask a stencil for the current colour.
        g.drawImageAt (m.image, m.origin.x, m.origin.y, true);
    }
}

juce::int64 ShadowRenderer::getNumCachedMaskPixels() const noexcept
{
    juce::int64 n = 0;

    for (auto& m : cachedMasks)
        n += (juce::int64) m.image.getWidth() * m.image.getHeight();

    return n;
}

void ShadowRenderer::render (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                             juce::Rectangle<float> area, juce::Justification justification)
{
    if (shadows.empty() || text.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    // Laid out from the origin with a width of a million, so the area's width does not shorten the
    // text; justifyGlyphs then moves the line into the area.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e6f, true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);

    juce::Path path;
    glyphs.createPath (path);
    render (g, path);
}

} // namespace orvo::simple_css
