/*
 * Filters, masks, adds noise to and resamples images, working on the stored pixel bytes. The 3x3
 * filters share one driver that reads the old image, writes a new one and swaps the caller's
 * handle; the sharpness step repeats them on a handle of its own and copies the outcome into the
 * target's open bitmap. Masking draws the path into a scratch slot of the target and multiplies
 * the pixels by it. Resizing builds one weight table per axis, then runs a horizontal pass into
 * floats and a vertical pass into the new image.
 */
#include "ui/image_effects/FilterEffects.h"

#include "engine/foundation/graphics/StackBlur.h"
#include "ui/image_effects/ImageLimits.h"
#include "ui/image_effects/PixelAccess.h"

#include <vector>

namespace orvo::ImageEffects
{

namespace
{
    /** Runs a 3x3 kernel from the source into a new image of its format and size. */
    template <typename Kernel>
    void filter3x3 (juce::Image& image, juce::ThreadPool* pool, Kernel&& kernel)
    {
        const auto format = image.getFormat();

        if (format != juce::Image::ARGB && format != juce::Image::RGB)
            return;

        const int width = image.getWidth();
        const int height = image.getHeight();
        const bool hasAlpha = format == juce::Image::ARGB;

        // The kernel needs unfiltered neighbours, so the output goes to a separate image; writing
        // in place would feed already filtered bytes into the next pixels.
        juce::Image result (format, width, height, true);

        {
            const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);

            // Rows may run on several pool threads at once. Each reads the shared source and
            // writes just its own output row, so a kernel must not change shared state.
            parallelForRows (0, height, 1, poolForSize (pool, width, height), [&] (int y)
            {
                // Clamping the index repeats the edge row: for y = 0 the first two pointers are
                // both row 0.
                const juce::uint8* rows[3] = { src.getLinePointer (juce::jmax (0, y - 1)),
                                               src.getLinePointer (y),
                                               src.getLinePointer (juce::jmin (height - 1, y + 1)) };
                auto* out = dst.getLinePointer (y);

                for (int x = 0; x < width; ++x, out += dst.pixelStride)
                {
                    const int cols[3] = { juce::jmax (0, x - 1) * src.pixelStride,
                                          x * src.pixelStride,
                                          juce::jmin (width - 1, x + 1) * src.pixelStride };

                    // A kernel may leave the byte range: sharpening 200 among four neighbours of
                    // 100 gives 1000 - 400 = 600, stored as 255.
                    for (int c = 0; c < 3; ++c)
                        out[c] = clampInt (kernel (rows, cols, c));

                    if (hasAlpha)
                        out[alphaByte] = rows[1][cols[1] + alphaByte];
                }
            });
        }

        // Only the caller's handle moves to the new image; other handles to the old pixels still
        // show the unfiltered picture.
        image = result;
    }

    /** Copies the pixels of an image of the same format and size into the target's bitmap. */
    void copyIntoTarget (ImageTarget& target, const juce::Image& filtered)
    {
        const juce::Image::BitmapData src (filtered, juce::Image::BitmapData::readOnly);
        auto& dst = target.bitmap;
        // The row length uses the target's pixel stride, so both bitmaps need the same pixel
        // layout. Copying row by row lets their line strides differ.
        const auto numBytes = (size_t) juce::jmin (src.width, dst.width) * (size_t) dst.pixelStride;

        for (int y = 0; y < juce::jmin (src.height, dst.height); ++y)
            std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), numBytes);
    }

    /** One axis of the resampler: a tent filter as wide as the scale (at least one pixel). */
    struct ResampleAxis
    {
        // Target pixel i reads counts[i] source samples from starts[i] on, with weights that begin
        // at weights[indices[i]]. Both lengths must be above 0.
        ResampleAxis (int sourceLength, int targetLength)
        {
            const double ratio = (double) sourceLength / (double) targetLength;
            // When shrinking, the tent widens with the ratio so that no source sample is skipped;
            // when enlarging it stays at one pixel, which is linear interpolation.
            const double radius = juce::jmax (1.0, ratio);
            starts.resize ((size_t) targetLength);
            counts.resize ((size_t) targetLength);

            for (int i = 0; i < targetLength; ++i)
            {
                // Maps pixel centres, not left edges. Shrinking 4 samples to 2 gives ratio 2 and
                // radius 2; for i = 0 the centre is 0.5, so samples 0 to 2 get the weights 0.75,
                // 0.75 and 0.25.
                const double centre = (i + 0.5) * ratio - 0.5;
                const int first = juce::jmax (0, (int) std::ceil (centre - radius));
                const int last = juce::jmin (sourceLength - 1, (int) std::floor (centre + radius));
                const auto start = weights.size();
                double sum = 0.0;

                for (int s = first; s <= last; ++s)
                {
                    const auto w = juce::jmax (0.0, 1.0 - std::abs (s - centre) / radius);
                    weights.push_back ((float) w);
                    sum += w;
                }

                // A centre between two samples of an upscale can leave a single zero weight.
                if (sum <= 0.0)
                {
                    // The nearest sample at full weight avoids a division by zero below. This path
                    // pushes its own index too, because indices must keep one entry per target
                    // pixel.
                    weights.resize (start);
                    weights.push_back (1.0f);
                    starts[(size_t) i] = juce::jlimit (0, sourceLength - 1, juce::roundToInt (centre));
                    counts[(size_t) i] = 1;
                    indices.push_back (start);
                    continue;
                }

                // Weights that add up to 1 keep flat areas at their value and stop the border from
                // darkening where the tent is cut off. A sum of 1.75 turns 0.75, 0.75 and 0.25
                // into about 0.43, 0.43 and 0.14.
                for (auto k = start; k < weights.size(); ++k)
                    weights[k] = (float) (weights[k] / sum);

                starts[(size_t) i] = first;
                counts[(size_t) i] = (int) (weights.size() - start);
                indices.push_back (start);
            }
        }

        std::vector<int> starts, counts;
        std::vector<size_t> indices;
        std::vector<float> weights;
    };
}

//==============================================================================
void blur3x3 (juce::Image& image, juce::ThreadPool* pool)
{
    filter3x3 (image, pool, [] (const juce::uint8* const* rows, const int* cols, int c)
    {
        int sum = 0;

        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                sum += rows[j][cols[i] + c];

        // Integer division rounds down: a single 255 among eight zeros gives 28.
        return sum / 9;
    });
}

void sharpen3x3 (juce::Image& image, juce::ThreadPool* pool)
{
    filter3x3 (image, pool, [] (const juce::uint8* const* rows, const int* cols, int c)
    {
        // In a flat area this is 5c - 4c = c, so only differences between neighbours are
        // amplified.
        return 5 * rows[1][cols[1] + c] - rows[0][cols[1] + c] - rows[1][cols[0] + c]
               - rows[1][cols[2] + c] - rows[2][cols[1] + c];
    });
}

void applySharpness (ImageTarget& target, int delta)
{
    const auto format = target.image.getFormat();

    if (delta == 0 || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return;

    // A negative delta is limited before its sign is flipped, since negating the lowest int would
    // overflow. A delta of -3 gives 3 passes, and 250 gives 100.
    const int passes = juce::jmin (ImageLimits::maxSharpnessPasses, delta > 0 ? delta : -(juce::jmax (delta, -ImageLimits::maxSharpnessPasses)));
    // Shares the target's pixels at first; the first pass points it to a new image, so the target
    // stays unchanged until the final copy.
    juce::Image work = target.image;

    for (int i = 0; i < passes; ++i)
    {
        if (delta > 0)
            sharpen3x3 (work, nullptr);
        else
            blur3x3 (work, nullptr);
    }

    copyIntoTarget (target, work);
}

void applyBlur (juce::Image& image, int radius)
{
    // A negative radius stands for a huge one, which the blur limits to its largest.
    const int r = radius < 0 ? StackBlur::maxRadius : radius;

    switch (image.getFormat())
    {
        case juce::Image::ARGB:             StackBlur::blurARGB (image, r); break;
        case juce::Image::RGB:              StackBlur::blurRGB (image, r); break;
        case juce::Image::SingleChannel:    StackBlur::blurSingleChannel (image, r); break;
        case juce::Image::UnknownFormat:
        default:                            break;
    }
}

void applyBlur (ImageTarget& target, int radius)
{
    // The handle shares its pixels with target.bitmap, so later effects that read the bitmap see
    // the blur.
    applyBlur (target.image, radius);
}

void gaussianBlur (ImageTarget& target, int radius)
{
    // A radius of 0 must stop here, since applyBlur raises small radii to the blur's minimum and
    // would still soften the image.
    if (radius != 0)
        applyBlur (target, radius);
}

// Gives the same result as gaussianBlur for the same radius, as both end in the same stack blur.
void boxBlur (ImageTarget& target, int radius)
{
    if (radius != 0)
        applyBlur (target, radius);
}

//==============================================================================
void prepareMaskImage (juce::Image& image, int width, int height)
{
    // Reuse saves an allocation, but the old coverage must be wiped or the previous path would
    // remain in the mask.
    if (image.getFormat() == juce::Image::SingleChannel && image.getWidth() == width && image.getHeight() == height)
        image.clear ({ 0, 0, width, height });
    else
        image = juce::Image (juce::Image::SingleChannel, juce::jmax (1, width), juce::jmax (1, height), true);
}

void applyMask (ImageTarget& target, const juce::Path& path, bool invert, bool scaleToFit)
{
    const int width = target.getWidth();
    const int height = target.getHeight();

    if (width <= 0 || height <= 0)
        return;

    // Advances the target's cursor, so a later effect gets another slot while reserved ones
    // remain. The stack still owns the slot.
    auto* scratch = target.getNextScratchImage();
    auto maskPath = path;

    if (scaleToFit)
    {
        const auto b = maskPath.getBounds();
        const bool finite = std::isfinite (b.getX()) && std::isfinite (b.getY())
                            && std::isfinite (b.getWidth()) && std::isfinite (b.getHeight());

        // An empty or non-finite box gives no usable scale, so such a path is filled as it stands.
        // A 10 x 20 path in a 100 x 100 image grows to 50 x 100, centred with 25 pixels on either
        // side.
        if (finite && ! b.isEmpty())
            maskPath.scaleToFit (0.0f, 0.0f, (float) width, (float) height, true);
    }
    else if (target.scaleFactor != 1.0f && target.scaleFactor > 0.0f && std::isfinite (target.scaleFactor))
    {
        // The layer's image has physical pixels; the path comes in the panel's coordinates.
        maskPath.applyTransform (juce::AffineTransform::scale (target.scaleFactor));
    }

    prepareMaskImage (scratch->image, width, height);

    {
        // The context ends with this scope, so drawing is finished before the mask is read below.
        // Opaque white stores the path's coverage: 255 inside, 0 outside, values between along the
        // edges.
        juce::Graphics g (scratch->image);
        g.setColour (juce::Colours::white);
        g.fillPath (maskPath);
    }

    const juce::Image::BitmapData mask (scratch->image, juce::Image::BitmapData::readOnly);
    auto& bitmap = target.bitmap;

    for (int y = 0; y < height; ++y)
    {
        auto* p = bitmap.getLinePointer (y);
        const auto* m = mask.getLinePointer (y);

        for (int x = 0; x < width; ++x, p += bitmap.pixelStride, m += mask.pixelStride)
        {
            float factor = (float) *m / 255.0f;

            if (invert)
                factor = 1.0f - factor;

            // Alpha is scaled along with the colours, which keeps premultiplied pixels consistent.
            // With a mask byte of 128, a value of 200 becomes 100, or 99 when inverted, as the
            // cast drops the fraction.
            for (int c = 0; c < bitmap.pixelStride; ++c)
                p[c] = clampInt ((int) ((float) p[c] * factor));
        }
    }
}

void applyNoise (ImageTarget& target, float amount)
{
    const auto format = target.bitmap.pixelFormat;

    if (format != juce::Image::ARGB && format != juce::Image::RGB)
        return;

    const float a = ImageLimits::finiteOrZero (amount);
    juce::Random random;
    // A fresh seed per call means that the same image gets a different pattern each time it is
    // drawn.
    random.setSeedRandomly();

    forEachBitmapPixel (target.bitmap, [&] (juce::uint8* p)
    {
        const float u = random.nextFloat();
        // The limit keeps a huge amount within what an int can hold, also after the pixel byte is
        // added. With u = 0.75 and an amount of 0.5 the offset is 0.5 * 0.5 * 128 = 32.
        const auto n = juce::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, (u * 2.0f - 1.0f) * a * 128.0f));

        for (int c = 0; c < 3; ++c)
            p[c] = clampInt (p[c] + n);
    });
}

//==============================================================================
juce::Image resize (const juce::Image& source, int newWidth, int newHeight)
{
    int channels = 0;

    switch (source.getFormat())
    {
        case juce::Image::ARGB:             channels = 4; break;
        case juce::Image::RGB:              channels = 3; break;
        case juce::Image::SingleChannel:    channels = 1; break;
        case juce::Image::UnknownFormat:
        default:                            return {};
    }

    if (newWidth <= 0 || newHeight <= 0)
        return {};

    const int width = source.getWidth();
    const int height = source.getHeight();
    // The axes are independent, so each weight table is built once and reused for all rows or
    // columns.
    const ResampleAxis horizontal (width, newWidth), vertical (height, newHeight);

    // Horizontal pass into floats, one row of the new width per source row.
    std::vector<float> rows ((size_t) newWidth * (size_t) height * (size_t) channels);

    {
        const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < height; ++y)
        {
            const auto* line = src.getLinePointer (y);
            auto* out = rows.data() + (size_t) y * (size_t) newWidth * (size_t) channels;

            for (int x = 0; x < newWidth; ++x)
            {
                // The table lookup depends on x alone; the source steps by its pixel stride, while
                // the float buffer is packed with exactly `channels` values per pixel.
                const auto* w = horizontal.weights.data() + horizontal.indices[(size_t) x];
                const int first = horizontal.starts[(size_t) x];

                for (int c = 0; c < channels; ++c)
                {
                    float sum = 0.0f;

                    for (int k = 0; k < horizontal.counts[(size_t) x]; ++k)
                        sum += w[k] * line[(first + k) * src.pixelStride + c];

                    out[x * channels + c] = sum;
                }
            }
        }
    }

    juce::Image result (source.getFormat(), newWidth, newHeight, true);
    juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < newHeight; ++y)
    {
        const auto* w = vertical.weights.data() + vertical.indices[(size_t) y];
        const int first = vertical.starts[(size_t) y];
        auto* line = dst.getLinePointer (y);

        for (int x = 0; x < newWidth; ++x)
        {
            for (int c = 0; c < channels; ++c)
            {
                float sum = 0.0f;

                // Blends whole rows of the float buffer, which were not rounded after the first
                // pass, so rounding happens just once.
                for (int k = 0; k < vertical.counts[(size_t) y]; ++k)
                    sum += w[k] * rows[((size_t) (first + k) * (size_t) newWidth + (size_t) x) * (size_t) channels + (size_t) c];

                // Adding 0.5 before the cut to a whole byte rounds to nearest: 127.6 becomes 128.
                line[x * dst.pixelStride + c] = clampByte (sum + 0.5);
            }
        }
    }

    return result;
}

juce::Image rescale (const juce::Image& source, float factor)
{
    const float w = (float) source.getWidth() * factor;
    const float h = (float) source.getHeight() * factor;

    // A factor that is no number has no size to round to.
    if (! (std::isfinite (w) && std::isfinite (h)) || w > (float) std::numeric_limits<int>::max() || h > (float) std::numeric_limits<int>::max())
        return {};

    // A zero or negative factor, or one so small that a side rounds to 0, ends as a null image
    // from resize.
    return resize (source, juce::roundToInt (w), juce::roundToInt (h));
}

} // namespace orvo::ImageEffects
