/*
 * Turns filter coefficients into a drawn response curve. Changes arrive from a listened-to data
 * object or from the direct setters and are stored in FilterInfo bands; most of them then set
 * pathDirty and trigger an async update. handleAsyncUpdate() rebuilds filterPath once for however
 * many triggers came before it, and paint() draws the stored path through whichever
 * LookAndFeelMethods getMethods() finds. The curve, the vertical grid lines and the tooltip share
 * one logarithmic x mapping, so a change to xToFrequency() needs the same change in
 * frequencyToX().
 */
#include "ui/data_editors/FilterGraph.h"

#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Tells whether a set describes no filter: five zero coefficients and no response function.
    // onComplexDataEvent() disables such a band, because its zero magnitude would otherwise turn
    // the whole product in updateFilterPath() to zero.
    bool isZero (const FilterDataObject::DisplayCoefficients& c) noexcept
    {
        for (auto v : c.coefficients.coefficients)
            if (v != 0.0f)
                return false;

        return c.responseFunction == nullptr;
    }

    // The comparison is exact, without a tolerance, so the smallest coefficient change counts as a
    // new response. setCoefficients() uses it to avoid a rebuild when a caller delivers the same
    // set again.
    bool isSame (const FilterInfo& band, const FilterDataObject::DisplayCoefficients& c) noexcept
    {
        for (int i = 0; i < 5; ++i)
            if (band.responseCoefficients[i] != c.coefficients.coefficients[i])
                return false;

        return band.responseOrder == c.numStages && band.responseObject == c.object && band.responseFunction == c.responseFunction;
    }

    /** A band set by a type setter draws its type curve: the set of its type coefficients. */
    FilterDataObject::DisplayCoefficients getTypeSet (const FilterInfo& band)
    {
        FilterDataObject::DisplayCoefficients c;

        for (int i = 0; i < 5; ++i)
            c.coefficients.coefficients[i] = band.typeCoefficients[i];

        // The stage count becomes the exponent of the magnitude, so 1 leaves the single biquad's
        // response as it is.
        c.numStages = 1;
        return c;
    }
}

//==============================================================================
void FilterGraph::LookAndFeelMethods::drawFilterBackground (juce::Graphics& g, FilterGraph& fg)
{
    if (fg.flatDesign)
    {
        g.fillAll (fg.findColour (bgColour));
        return;
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff444444), 0.0f, 0.0f,
                                             juce::Colour (0xff222222), 0.0f, (float) fg.getHeight(), false));
    g.fillAll();
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha (0.4f));
    g.drawRect (fg.getLocalBounds(), 1);
}

void FilterGraph::LookAndFeelMethods::drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p)
{
    if (fg.flatDesign)
    {
        g.setColour (fg.findColour (fillColour));
        g.fillPath (p);
        g.setColour (fg.findColour (lineColour));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        return;
    }

    GlobalOrvoLookAndFeel::drawHighlightedPath (g, p);
}

void FilterGraph::LookAndFeelMethods::drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& gridPath)
{
    g.setColour (juce::Colour (0x22ffffff));
    g.setFont (LatoFonts::getRegular (13.0f));

    // With a range of 18 the labels read "18.0dB" at the top and "-18.0dB" at the bottom.
    const auto text = juce::String (fg.getGainRange(), 1) + "dB";
    const auto w = juce::jmin (fg.getWidth(), 300) - 8;
    const auto h = juce::jmin (18, fg.getHeight() - 8);

    g.drawText (text, 4, 4, w, h, juce::Justification::left, false);
    g.drawText ("-" + text, 4, fg.getHeight() - 4 - h, w, h, juce::Justification::left, false);

    g.strokePath (gridPath, juce::PathStrokeType (0.5f));
}

//==============================================================================
FilterGraph::FilterGraph (int numFiltersToUse, int drawTypeToUse)
    : drawType (drawTypeToUse),
      numFilters (numFiltersToUse)
{
    getProperties().set ("class", ".filtergraph");
    setSpecialLookAndFeel (new DefaultLookAndFeel(), true);
    setOpaque (true);

    setColour (bgColour, juce::Colour (0xff333333));
    setColour (lineColour, juce::Colour (0xffffffff));
    setColour (fillColour, juce::Colours::white.withAlpha (0.5f));
    setColour (gridColour, juce::Colours::white.withAlpha (0.2f));
    setColour (textColour, juce::Colour (0xffffffff));

    setSize (500, 300);
}

FilterGraph::~FilterGraph()
{
    // The updater keeps a pointer to this listener, so the graph has to leave it before it is
    // destroyed.
    if (data != nullptr)
        data->getUpdater().removeEventListener (this);

    setLookAndFeel (nullptr);
}

// Looks for drawing methods in the special look and feel first, then in the component's current
// one, and falls back to the defaultMethods member. The result is therefore never null, and
// paint() uses it unchecked. The casts are dynamic because LookAndFeelMethods is a separate base
// that a look and feel may or may not have.
FilterGraph::LookAndFeelMethods* FilterGraph::getMethods()
{
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (getSpecialLookAndFeel()))
        return m;

    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return m;

    return &defaultMethods;
}

//==============================================================================
void FilterGraph::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Leaves the old source before data is replaced; afterwards there would be no pointer left to
    // unregister with.
    if (data != nullptr)
        data->getUpdater().removeEventListener (this);

    bands.clear();
    numFilters = 0;
    repaint();

    // When this gives null, the graph stays empty and listens to nothing, since the bands were
    // already cleared above.
    data = FilterDataObject::fromComplexData (newData);

    if (data == nullptr)
        return;

    for (int i = 0; i < data->getNumFilters(); ++i)
        bands.add (new FilterInfo())->setFromIIRCoefficients (data->getCoefficients (i));

    numFilters = bands.size();
    data->getUpdater().addEventListener (this);
    repaint();
}

void FilterGraph::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    if (t != ComplexDataUIUpdaterBase::EventType::DisplayIndex || data == nullptr)
        return;

    // The number of filters can change between events. The bands are recreated only then;
    // otherwise the existing objects are refilled, so pointers handed out by getBand() survive an
    // ordinary update.
    const auto n = data->getNumFilters();

    if (n != numFilters)
    {
        bands.clear();

        for (int i = 0; i < n; ++i)
            bands.add (new FilterInfo());

        numFilters = n;
    }

    for (int i = 0; i < bands.size(); ++i)
    {
        const auto c = data->getCoefficients (i);
        auto* band = bands.getUnchecked (i);

        // A source that has no sample rate yet leaves the band at its previous one, because
        // getMagnitudeAndPhase() evaluates every frequency as 0 Hz when the rate is not positive.
        if (data->getSampleRate() > 0.0)
            band->setSampleRate (data->getSampleRate());

        band->enabled = ! isZero (c);
        band->setFromIIRCoefficients (c);
    }

    // The flag must be set before the trigger, since handleAsyncUpdate() does nothing without it.
    // Several events in a row end in one rebuild.
    pathDirty = true;
    triggerAsyncUpdate();
}

void FilterGraph::addFilter (int type)
{
    auto* band = bands.add (new FilterInfo());
    // The type setter has to run first: it fills typeCoefficients, which getTypeSet() then copies
    // into the set the response is computed from.
    band->setFilterType (100.0, type);

    // Without a delivered set the band would answer no response at all: it draws its type.
    band->setFromIIRCoefficients (getTypeSet (*band));
    numFilters = bands.size();
}

void FilterGraph::addEqBand (int type)
{
    auto* band = bands.add (new FilterInfo());
    band->setShelfOrPeak (100.0, 1.0, 0.0f, type);
    band->setFromIIRCoefficients (getTypeSet (*band));
    numFilters = bands.size();
}

void FilterGraph::clearBands()
{
    bands.clear();
    numFilters = 0;
    pathDirty = true;
    triggerAsyncUpdate();
}

void FilterGraph::setCoefficients (int bandIndex, double sampleRate, const FilterDataObject::DisplayCoefficients& c)
{
    // OwnedArray's index operator returns null for an index out of range, so an unknown band is
    // ignored.
    auto* band = bands[bandIndex];

    if (band == nullptr || isSame (*band, c))
        return;

    band->setSampleRate (sampleRate);
    band->setFromIIRCoefficients (c);
    pathDirty = true;
    triggerAsyncUpdate();
}

void FilterGraph::setBypassed (bool shouldBeBypassed)
{
    if (bypassed == shouldBeBypassed)
        return;

    bypassed = shouldBeBypassed;
    repaint();
    pathDirty = true;
    triggerAsyncUpdate();
}

void FilterGraph::setGainRange (float r)
{
    // The range comes from stored layouts and scripts: a grid line per 3 dB of a huge range
    // would be drawn one by one (and overflow the path), so the count stops where lines
    // would lie closer than any display shows them.
    static constexpr float maxGridLines = 1000.0f;

    // For r = 24 the range becomes 18 dB and the line count 18 / 3 + 1 = 7, which are also the
    // initial values of the two members.
    gainRange = r - 6.0f;
    numGridLines = juce::roundToInt (juce::jlimit (-maxGridLines, maxGridLines, (r - 6.0f) / 3.0f)) + 1;
    repaint();
}

//==============================================================================
float FilterGraph::xToFrequency (float x) const
{
    const auto w = (float) getWidth() - 5.0f;
    return lowFrequency * std::pow (highFrequency / lowFrequency, w > 0.0f ? (x - 2.5f) / w : 0.0f);
}

// The inverse of xToFrequency(). The frequency must be above zero because of the logarithm.
float FilterGraph::frequencyToX (float f) const
{
    return std::log (f / lowFrequency) / std::log (highFrequency / lowFrequency) * ((float) getWidth() - 5.0f) + 2.5f;
}

// Maps the top edge to +range, the middle to 0 and the bottom edge to -range, and clamps positions
// outside. With a height of 300 and a range of 18, y = 75 gives 18 - 36 * 0.25 = 9 dB. The zero
// height check prevents a division by zero.
float FilterGraph::yToGain (float y, float height, float range)
{
    if (height == 0.0f)
        return 0.0f;

    return range - 2.0f * range * juce::jlimit (0.0f, 1.0f, y / height);
}

// The inverse of yToGain() inside the range: 9 dB at a height of 300 and a range of 18 gives 300 *
// (0.5 - 0.25) = 75. The range must not be zero.
float FilterGraph::gainToY (float gain, float height, float range)
{
    return juce::jlimit (0.0f, height, height * (0.5f - gain / (2.0f * range)));
}

juce::Array<float> FilterGraph::getGridFrequencies() const
{
    juce::Array<float> result;
    const auto d = std::pow (10.0f, std::floor (std::log10 (lowFrequency)));

    // Steps by the decade of the current frequency, starting at the first multiple above
    // lowFrequency. From 20 Hz to 20 kHz this gives 30, 40 up to 100, then 200, 300 up to 1000,
    // then 2000 and so on to 10000; both ends are left out. The small addend keeps a power of ten
    // whose logarithm rounds just below a whole number from taking the step of the decade before.
    for (auto f = (std::floor (lowFrequency / d) + 1.0f) * d; f < highFrequency; f += std::pow (10.0f, std::floor (std::log10 (f) + 1.0e-6f)))
        result.add (f);

    return result;
}

void FilterGraph::rebuildGridPath()
{
    gridPath.clear();

    const auto w = (float) getWidth(), h = (float) getHeight();

    for (int i = 1; i <= numGridLines; ++i)
    {
        // Spreads the lines evenly between the 2.5 pixel insets. With 7 lines and a height of 300
        // they lie 36.875 pixels apart, and the fourth falls on the centre at 150.
        const auto y = (float) i * (h - 5.0f) / (float) (numGridLines + 1) + 2.5f;
        gridPath.startNewSubPath (0.0f, y);
        gridPath.lineTo (w, y);
    }

    for (auto f : getGridFrequencies())
    {
        const auto x = frequencyToX (f);
        gridPath.startNewSubPath (x, 2.5f);
        gridPath.lineTo (x, h - 2.5f);
    }
}

// Builds the path of a neutral response, at half height, for a graph that is bypassed or has no
// enabled band.
void FilterGraph::buildFlatPath()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    filterPath.clear();

    if (drawType == line)
    {
        filterPath.startNewSubPath (-margin, h * 0.5f);
        filterPath.lineTo (w + margin, h * 0.5f);
    }
    else if (drawType == icon)
    {
        filterPath.addRectangle (0.0f, h * 0.5f, w, h * 0.5f);
    }
    else
    {
        // The rectangle reaches one pixel past the sides and the bottom, so that of its outline
        // only the centre line is visible.
        filterPath.addRectangle (-1.0f, h * 0.5f, w + 2.0f, h * 0.5f + 1.0f);
    }
}

// Samples the product of the enabled bands once per pixel column and joins the points. Without a
// usable size the old path is kept. It can be called directly; the async route merely delays and
// merges calls.
void FilterGraph::updateFilterPath()
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w < 1.0f || h < 1.0f)
        return;

    if (numFilters == 0 || bypassed)
    {
        buildFlatPath();
        repaint();
        return;
    }

    juce::Array<FilterInfo*> enabledBands;

    for (auto* b : bands)
        if (b->enabled)
            enabledBands.add (b);

    if (enabledBands.isEmpty())
    {
        buildFlatPath();
        repaint();
        return;
    }

    filterPath.clear();

    // A magnitude of zero has no finite decibel value, so a first band that is silent at the low
    // end leaves the path empty.
    if (enabledBands.getFirst()->getMagnitudeAndPhase (lowFrequency).first == 0.0)
    {
        repaint();
        return;
    }

    // Pixels per decibel, chosen so that +gainRange and -gainRange fall on the outermost
    // horizontal grid lines, not on the edges. With a height of 300, 7 lines and 18 dB this is
    // (150 - 36.875 - 2.5) / 18, about 6.15, which puts +18 dB at y = 39.375, exactly the first
    // line.
    const auto scale = (h * 0.5f - (h - 5.0f) / (float) (numGridLines + 1) - 2.5f) / gainRange;

    // These two lone points draw nothing but stretch the path's bounds over the whole component.
    // drawHighlightedPath() takes its frame and gradient from the bounds, which would otherwise
    // change with the curve.
    filterPath.startNewSubPath (-margin, -margin);
    filterPath.startNewSubPath (w + 2.0f * margin, h + 2.0f * margin);

    bool started = false;

    if (drawType == icon)
    {
        filterPath.startNewSubPath (0.0f, h);
        started = true;
    }
    else if (! fillToBottom)
    {
        filterPath.startNewSubPath (-margin, h * 0.5f);
        started = true;
    }

    float firstX = 0.0f, lastX = 0.0f, lastY = h * 0.5f;

    for (int xi = 0; (float) xi < w; ++xi)
    {
        const auto x = (float) xi;
        const auto f = xToFrequency (x);
        double product = 1.0;

        // Multiplying linear magnitudes equals adding decibels: bands of 2.0 and 0.5 cancel out to
        // 1.0, which is 0 dB.
        for (auto* b : enabledBands)
            product *= b->getMagnitudeAndPhase (f).first;

        auto y = h * 0.5f - (float) (20.0 * std::log10 (product)) * scale;

        // The negated comparison also catches NaN, which a plain y > h would let through. Points
        // below the bottom edge are left out, so the curve starts and ends where it is visible.
        if (fillToBottom && ! (y <= h))
            continue;

        y = std::isfinite (y) ? juce::jlimit (0.0f, h, y) : 0.0f;

        if (! started)
        {
            filterPath.startNewSubPath (x, y);
            firstX = x;
            started = true;
        }
        else
        {
            filterPath.lineTo (x, y);
        }

        lastX = x;
        lastY = y;
    }

    if (drawType == filledArea && fillToBottom)
    {
        // Drops from the last drawn column and returns under the first one, so the fill covers
        // just the columns that have a curve.
        filterPath.lineTo (lastX, h + margin);
        filterPath.lineTo (firstX, h + margin);
        filterPath.closeSubPath();
    }
    else if (drawType == filledArea)
    {
        // Returns to the centre line where the path began, so the area between the curve and 0 dB
        // is filled.
        filterPath.lineTo (w + margin, h * 0.5f);
        filterPath.closeSubPath();
    }
    else if (drawType == icon)
    {
        filterPath.lineTo (w, h);
        filterPath.closeSubPath();
    }
    else if (! fillToBottom)
    {
        filterPath.lineTo (w + margin, lastY);
        filterPath.lineTo (w + margin, h * 0.5f);
    }

    repaint();
}

void FilterGraph::handleAsyncUpdate()
{
    if (pathDirty)
    {
        pathDirty = false;
        updateFilterPath();
    }
}

void FilterGraph::resized()
{
    // The path holds pixel positions, so a new size needs a new path at once.
    updateFilterPath();
    repaint();
}

//==============================================================================
void FilterGraph::paint (juce::Graphics& g)
{
    if (drawType == icon)
    {
        g.fillAll (juce::Colour (0xff111111));
        const juce::ColourGradient grad (juce::Colour (0xaaffffff), 0.0f, 0.0f, juce::Colour (0x55ffffff), 0.0f, (float) getHeight(), false);
        g.setGradientFill (grad);
        g.fillPath (filterPath);
        g.drawRect (getLocalBounds(), 1);
        return;
    }

    auto* m = getMethods();
    m->drawFilterBackground (g, *this);

    if (showGridLines)
    {
        // Rebuilt at every paint, so changes to the size, the line count or the public frequency
        // members need no notification of their own.
        rebuildGridPath();
        m->drawFilterGridLines (g, *this, gridPath);
    }

    m->drawFilterPath (g, *this, filterPath);
}

juce::String FilterGraph::getTooltipTextAt (float x) const
{
    if (bands.isEmpty())
        return {};

    const auto f = xToFrequency (x);

    if (tooltipMode == 0)
    {
        double product = 1.0;

        // Magnitudes multiply across bands in series, while the phases further down add up.
        for (auto* b : bands)
            product *= b->getMagnitudeAndPhase (f).first;

        return juce::String (f, 1) + "Hz, " + juce::String (20.0 * std::log10 (product), 1) + "dB";
    }

    double phase = 0.0;

    for (auto* b : bands)
        phase += b->getMagnitudeAndPhase (f).second;

    // The phase is shown as a multiple of pi: -1.5708 reads as -0.50. The unit contains bytes
    // outside ASCII, which juce::String needs wrapped in CharPointer_UTF8.
    return juce::String (f, 1) + "Hz, " + juce::String (phase / juce::MathConstants<double>::pi, 2)
         + juce::String (juce::CharPointer_UTF8 ("\xcf\x80")) + "rad";
}

void FilterGraph::mouseMove (const juce::MouseEvent& e)
{
    if (drawType == icon)
        return;

    if (bands.size() > 0)
        setTooltip (getTooltipTextAt ((float) e.x));
}

} // namespace orvo
