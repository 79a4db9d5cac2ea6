#pragma once

#include "ui/css/ShadowParser.h"

#include <juce_graphics/juce_graphics.h>

namespace orvo::simple_css
{

/** Draws the blurred drop or inner shadows of a box outline or a text with the foundation's
    stack blur. A state watcher keeps one per target and kind, so that the blurred masks of
    one paint are reused by the next while shape and shadows stay the same.
*/
class ShadowRenderer
{
public:
    enum class Kind { Drop, Inner };

    explicit ShadowRenderer (Kind k) : kind (k) {}

    /** Replaces the shadow at the index, growing the list to it. */
    void setShadow (int index, const ShadowParameters& p);

    /** Drops every shadow beyond the given count. */
    void setNumShadows (int num);

    /** Drop shadows go around the path, inner shadows inside it (clipped to it). */
    void render (juce::Graphics& g, const juce::Path& path);

    /** The shadows of a text in one line, laid out in the area as drawText would. */
    void render (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                 juce::Rectangle<float> area, juce::Justification justification);

    Kind getKind() const noexcept   { return kind; }

    /** The largest blurred mask drawn, per side and in all. */
    static constexpr int maxMaskSide = 4096;
    static constexpr juce::int64 maxMaskPixels = 8 * 1024 * 1024;

    /** The farthest from the origin a shadow is drawn, and the largest offset and spread taken:
        the graphics context's fixed-point coordinates overflow a little beyond eight million.
    */
    static constexpr int maxCoordinate = 1 << 20;

    /** The most mask pixels one renderer keeps for all its shadows: a sheet may list any
        number of shadows, and each is blurred and cached. Shadows past the budget are not drawn.
    */
    static constexpr juce::int64 maxTotalMaskPixels = 4 * maxMaskPixels;

    /** The pixels of the masks cached by the last render. */
    juce::int64 getNumCachedMaskPixels() const noexcept;

private:
    struct CachedMask
    {
        juce::Image image;
        juce::Point<int> origin;
    };

    CachedMask createMask (const juce::Path& path, const ShadowParameters& p, juce::int64 pixelBudget) const;

    Kind kind;
    std::vector<ShadowParameters> shadows;
    juce::int64 cachedHash = 0;
    std::vector<CachedMask> cachedMasks;

    JUCE_LEAK_DETECTOR (ShadowRenderer)
};

} // namespace orvo::simple_css
