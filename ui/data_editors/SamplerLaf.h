#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "ui/data_editors/OrvoAudioThumbnail.h"

namespace orvo
{

/** Draws rectangle outlines on whole physical pixels of the display, so that 1-pixel lines
    stay sharp at any display scale. It maps through the component's top-level component.
*/
class PixelSnappedDrawing
{
public:
    PixelSnappedDrawing (juce::Graphics& g, juce::Component& drawingComponent, float lineThickness = 1.0f);

    /** The outline of the area with its edges rounded to the display's pixels; when the
        rounding gives no number the area is drawn as it is, 1 pixel thick, and an area that
        is no number itself is not drawn.
    */
    void drawPixelSnappedRect (juce::Rectangle<float> area);

private:
    juce::Graphics& g;
    juce::Component& component;
    juce::Component* topLevel;
    float thickness;
    float scale;
};

//==============================================================================
/** The look of the sample waveform: a faint centre line, the wave in light grey whose
    strength follows the display gain, and the play, sample-start, loop and crossfade ranges
    with their icons ("loop", "samplestart", "xfade").
*/
class SamplerLaf  : public juce::LookAndFeel_V3,
                    public OrvoAudioThumbnail::LookAndFeelMethods,
                    public PathFactory
{
public:
    /** The kinds of range drawThumbnailRange() is given. */
    enum RangeKind { playArea = 0, sampleStartArea, loopArea, crossfadeArea };

    void drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailRectList (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::RectangleList<float>& rects) override;
    void drawThumbnailRange (juce::Graphics& g, OrvoAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                             juce::Colour c, bool areaEnabled) override;

    /** "loop", "samplestart" or "xfade" (exact text); an empty path for other names. */
    juce::Path createPath (const juce::String& name) override;

    /** The wave's colour at the thumbnail's display gain. */
    static juce::Colour getWaveColour (const OrvoAudioThumbnail& th, bool areaIsEnabled);
};

} // namespace orvo
