/*
 * Draws a wavetable as a stack of waveforms, one path per displayed table, with the currently
 * played one emphasised. The timer asks the data source for a sound and a position: a new sound
 * makes rebuildPaths() compute the paths and their guide lines, while a new position only changes
 * currentIndex and repaints. paint() draws the stack directly or from a prerendered image, then
 * lays the current path and its glowing neighbours on top. It talks to the drawing methods through
 * the flags prerendering, highlighted and neighbour, which are set only for the span of a call.
 * The panel at the end stores and restores the settings and connects the component to a synth.
 */
#include "ui/floating_tiles/panels/WaterfallComponent.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

namespace
{
    namespace AlphaKeys
    {
        static const juce::Identifier SmoothRange ("SmoothRange");
        static const juce::Identifier NeighbourGlow ("NeighbourGlow");
        static const juce::Identifier FillGain ("FillGain");
        static const juce::Identifier FillGainCenter ("FillGainCenter");
        static const juce::Identifier Decay3D ("Decay3D");
        static const juce::Identifier PeakGain ("PeakGain");
        static const juce::Identifier ActiveGlowRadius ("ActiveGlowRadius");
        static const juce::Identifier ActiveGlowColour ("ActiveGlowColour");
        static const juce::Identifier HighlightColour ("HighlightColour");
        static const juce::Identifier PrerenderBackground ("PrerenderBackground");
        static const juce::Identifier NumHighlights ("NumHighlights");
    }

    /** A stored number, or the fallback for anything else (NaN and infinities included). */
    float readFloat (const juce::var& obj, const juce::Identifier& id, float fallback)
    {
        const auto v = obj.getProperty (id, fallback);

        // Strings, arrays and objects are refused here; a bool is accepted and reads as 0 or 1.
        if (! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
            return fallback;

        const auto d = (double) v;
        return std::isfinite (d) ? (float) juce::jlimit (-1.0e6, 1.0e6, d) : fallback;
    }

    // Accepts the number that toJSON() writes or a string starting with "0x". A negative number is
    // taken as a signed 32-bit colour: -1 becomes 0xffffffff, opaque white.
    juce::Colour readColour (const juce::var& obj, const juce::Identifier& id, juce::Colour fallback)
    {
        const auto v = obj.getProperty (id, juce::var());

        if (v.isInt() || v.isInt64() || v.isDouble())
        {
            const auto d = (double) v;

            // The limits come before the cast because converting a double that does not fit into
            // the integer type is undefined.
            if (std::isfinite (d))
                return juce::Colour ((juce::uint32) (juce::int64) juce::jlimit (-4294967296.0, 4294967295.0, d));
        }

        if (v.isString() && v.toString().startsWith ("0x"))
            return juce::Colour ((juce::uint32) v.toString().getHexValue64());

        return fallback;
    }

    /** Two numbers from a stored array, or the fallback. */
    juce::Point<float> readPoint (const juce::var& v, juce::Point<float> fallback)
    {
        if (auto* a = v.getArray())
        {
            if (a->size() >= 2)
            {
                const auto x = (double) a->getReference (0), y = (double) a->getReference (1);

                if (std::isfinite (x) && std::isfinite (y))
                    return { (float) juce::jlimit (-1.0e4, 1.0e4, x), (float) juce::jlimit (-1.0e4, 1.0e4, y) };
            }
        }

        return fallback;
    }

    juce::var pointToVar (juce::Point<float> p)
    {
        return juce::Array<juce::var> { (double) p.x, (double) p.y };
    }

    /** The most paths a stored layout can ask for: each is a full path of the component's width. */
    constexpr int maxDisplayTables = 512;
}

//==============================================================================
void WaterfallComponent::AlphaData::fromJSON (const juce::var& obj)
{
    using namespace AlphaKeys;

    // The two ends are sorted, so getGlow() can rely on a span that is never negative. If either
    // end is not a finite number, both keep their present values.
    if (auto* range = obj.getProperty (SmoothRange, juce::var()).getArray())
    {
        if (range->size() >= 2)
        {
            const auto& a = range->getReference (0);
            const auto& b = range->getReference (1);
            auto isNumber = [] (const juce::var& v) { return (v.isDouble() || v.isInt() || v.isInt64()) && std::isfinite ((double) v); };

            if (isNumber (a) && isNumber (b))
            {
                smoothMin = (float) juce::jmin ((double) a, (double) b);
                smoothMax = (float) juce::jmax ((double) a, (double) b);
            }
        }
    }

    // The present value of each field serves as its fallback, so a key that is absent leaves that
    // field unchanged.
    neighbourGlow = readFloat (obj, NeighbourGlow, neighbourGlow);
    fillGain = readFloat (obj, FillGain, fillGain);
    fillGainCenter = readFloat (obj, FillGainCenter, fillGainCenter);
    decay3D = readFloat (obj, Decay3D, decay3D);
    peakGain = readFloat (obj, PeakGain, peakGain);
    activeGlowRadius = juce::jlimit (0.0f, 100.0f, readFloat (obj, ActiveGlowRadius, activeGlowRadius));
    activeGlowColour = readColour (obj, ActiveGlowColour, activeGlowColour);
    highlightColour = readColour (obj, HighlightColour, highlightColour);
    prerenderBackground = (bool) obj.getProperty (PrerenderBackground, prerenderBackground);
    // Limited as a float before the cast, so that a huge stored number cannot overflow the int.
    numHighlights = (int) juce::jlimit (0.0f, (float) maxDisplayTables, readFloat (obj, NumHighlights, (float) numHighlights));
}

juce::var WaterfallComponent::AlphaData::toJSON() const
{
    using namespace AlphaKeys;

    // The returned var holds a reference to the object and frees it with the last copy.
    auto* o = new juce::DynamicObject();
    o->setProperty (SmoothRange, juce::Array<juce::var> { (double) smoothMin, (double) smoothMax });
    o->setProperty (NeighbourGlow, neighbourGlow);
    o->setProperty (FillGain, fillGain);
    o->setProperty (FillGainCenter, fillGainCenter);
    o->setProperty (Decay3D, decay3D);
    o->setProperty (PeakGain, peakGain);
    o->setProperty (ActiveGlowRadius, activeGlowRadius);
    // Stored as 64 bits because an opaque colour such as 0xffffffff exceeds the largest signed
    // 32-bit number.
    o->setProperty (ActiveGlowColour, (juce::int64) activeGlowColour.getARGB());
    o->setProperty (HighlightColour, (juce::int64) highlightColour.getARGB());
    o->setProperty (PrerenderBackground, prerenderBackground);
    o->setProperty (NumHighlights, numHighlights);
    return juce::var (o);
}

// Returns how strongly a path glows, from 0 to 1, falling with its distance from the current path.
// A neighbourGlow of zero turns the glow off for the current path as well.
float WaterfallComponent::AlphaData::getGlow (int pathIndex, int current, int numPaths) const
{
    if (neighbourGlow == 0.0f)
        return 0.0f;

    if (pathIndex == current)
        return 1.0f;

    if (numPaths <= 0)
        return 0.0f;

    const auto span = smoothMax - smoothMin;
    // With 32 paths and a distance of 8, nearness is 0.75. For a smooth range of 0.5 to 1 this
    // gives x = 0.5, which the smoothstep curve below keeps at 0.5 before neighbourGlow scales it.
    // A range without width acts as a hard threshold, which also avoids dividing by zero.
    const auto nearness = 1.0f - (float) std::abs (current - pathIndex) / (float) numPaths;
    const auto x = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (nearness - smoothMin) / span) : (nearness >= smoothMax ? 1.0f : 0.0f);
    return juce::jlimit (0.0f, 1.0f, x * x * (3.0f - 2.0f * x) * neighbourGlow);
}

// The guide lines must go through the same transforms as their path, because gradients and
// wireframe are placed by them.
void WaterfallComponent::PathRecord::applyTransform (const juce::AffineTransform& t)
{
    for (auto* l : { &top, &middle, &bottom })
        l->applyTransform (t);
}

//==============================================================================
WaterfallComponent::WaterfallComponent (MainController* mc, WavetableSound::Ptr initialSound)
    : PooledUIUpdater::SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr),
      ControlledObject (mc),
      sound (std::move (initialSound))
{
    // This value holds until a panel restore replaces alphaData as a whole.
    alphaData.peakGain = 7.0f;
    setOpaque (true);
    setColour (backgroundColour, juce::Colour (0xff222222));
    setColour (lineColour, juce::Colours::white);
    setColour (inactiveColour, juce::Colours::white.withAlpha (0.08f));
    setColour (frameColour, juce::Colours::white.withAlpha (0.05f));
    setColour (textColour, juce::Colours::white.withAlpha (0.2f));
    // The formats are needed only to recognise the extensions of dragged files.
    formatManager.registerBasicFormats();
}

WaterfallComponent::~WaterfallComponent()
{
    // Stopped first, so that no timer callback can reach members that are being destroyed.
    stop();
}

// Only marks the component for repainting; the paths take up the new displacement in the next
// rebuildPaths().
void WaterfallComponent::setDisplacement (juce::Point<float> newDisplacement)
{
    if (newDisplacement != displacement)
    {
        displacement = newDisplacement;
        repaint();
    }
}

WaterfallComponent::LookAndFeelMethods& WaterfallComponent::getMethods()
{
    // A look and feel that also implements the drawing methods replaces the built-in ones.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    return defaultMethods;
}

//==============================================================================
void WaterfallComponent::rebuildPaths()
{
    // Everything is built in local arrays and swapped in at the end. When there is no sound, no
    // table or no width, they stay empty, which clears the old stack and brings up the notice in
    // the background.
    juce::Array<juce::Path> newPaths;
    juce::Array<PathRecord> newRecords;

    const auto left = (float) getLocalBounds().getX() + margin, top = (float) getLocalBounds().getY() + margin;
    const auto w = juce::jmax (0.0f, (float) getWidth() - 2.0f * margin);
    const auto h = juce::jmax (0.0f, (float) getHeight() - 2.0f * margin);
    const auto mid = top + h * 0.5f;
    const auto numDisplay = juce::jlimit (0, maxDisplayTables, numDisplayTables);
    // The distance in pixels between two points of a path. The lower limit keeps the loop over x
    // advancing, and a value that is not finite falls back to 2.
    const auto step = juce::jlimit (0.25f, 8.0f, std::isfinite (downsamplingFactor) ? downsamplingFactor : 2.0f);

    stereo = sound != nullptr && sound->isStereo();

    if (sound != nullptr && sound->getTableAmount() > 0 && numDisplay > 0 && w > 0.0f)
    {
        const auto numTables = sound->getTableAmount();
        const auto length = sound->getTableSize();
        const auto numSamples = stereo ? length * 2 : length;

        float maxGain = 0.0f;

        // The overall peak serves only to detect a sound that is silent throughout, for which no
        // path is built.
        for (int t = 0; t < numTables; ++t)
            maxGain = juce::jmax (maxGain, sound->getTablePeak (t));

        // Channel 0, then channel 1 of a stereo sound, side by side.
        auto sampleAt = [&] (int table, int s)
        {
            // Interpolation asks for the sample after the last one, so the index is held inside
            // the data. With a stereo table of 2048 samples, index 2050 reads sample 2 of channel
            // 1.
            s = juce::jlimit (0, numSamples - 1, s);
            const auto channel = s < length ? 0 : 1;
            const auto* data = sound->getTableData (channel, table);
            return data != nullptr ? data[s - channel * length] : 0.0f;
        };

        auto valueAt = [&] (int table, float position)
        {
            const auto index = (int) position;
            const auto fraction = position - (float) index;
            return (1.0f - fraction) * sampleAt (table, index) + fraction * sampleAt (table, index + 1);
        };

        for (int i = 0; maxGain != 0.0f && length > 0 && i < numDisplay; ++i)
        {
            int table = 0, next = 0;
            float fraction = 0.0f;

            if (numTables == numDisplay)
            {
                table = sound->getReversed() == 0.0f ? i : numTables - 1 - i;
                next = table;
            }
            else
            {
                // Spreads the tables over the displayed paths. With 10 tables and 32 paths, path 5
                // lies at t = 1.5625, which blends table 1 with 56 percent of table 2. With 256
                // tables the step is exactly 8 and nothing is blended.
                const auto t = (double) numTables * (double) i / (double) numDisplay;
                table = juce::jlimit (0, numTables - 1, (int) t);
                next = juce::jmin (table + 1, numTables - 1);
                fraction = (float) (t - (double) (int) t);
            }

            // The last table has no successor to blend with, and a tiny fraction is not worth a
            // second lookup per point.
            const auto interpolate = fraction > 0.001f && next != table;
            auto gain = sound->getTablePeak (table);

            if (interpolate)
                gain += fraction * (sound->getTablePeak (next) - gain);

            // Silent tables leave no path, so there can be fewer paths than numDisplay. Code that
            // indexes the paths must therefore go by paths.size().
            if (gain == 0.0f)
                continue;

            juce::Path p;
            // The first two start points draw nothing but stretch the path's bounds over the full
            // height, so that what is placed by getBounds() does not move with the loudness of the
            // wave. The third one begins the actual curve.
            p.startNewSubPath (left, top);
            p.startNewSubPath (left, top + h);
            p.startNewSubPath (left, mid);

            for (float x = 0.0f; x < w; x += step)
            {
                const auto position = x / w * (float) numSamples;
                auto value = valueAt (table, position);

                if (interpolate)
                    value += fraction * (valueAt (next, position) - value);

                // A value of 1 lands on the top line, 0 on the middle and -1 on the bottom.
                p.lineTo (left + x, top + (1.0f - value) * h * 0.5f);
            }

            // Ending on the middle line, where the curve began, lets the fill close along that
            // line.
            p.lineTo (left + w, mid);
            newPaths.add (p);

            PathRecord r;
            r.top = { left, top, left + w, top };
            r.middle = { left, mid, left + w, mid };
            r.bottom = { left, top + h, left + w, top + h };
            newRecords.add (r);
        }

        // Each path sheared and shifted by its place in the stack, the stack fitted into the area.
        juce::RectangleList<float> frames;
        const auto numPaths = newPaths.size();

        for (int j = 0; j < numPaths; ++j)
        {
            // Scaled so that skipped silent tables do not shrink the stack: with 32 display tables
            // but 16 paths, path 1 is shifted by two displacements, which is (1, -2) for a
            // displacement of (0.5, -1).
            const auto shift = displacement * ((float) j * (float) numDisplay / (float) numPaths);
            // The shear adds isometricFactor times x to y, so the paths slant along their length;
            // the shift comes after it and is not slanted itself.
            const auto t = juce::AffineTransform::shear (0.0f, isometricFactor).translated (shift);
            newPaths.getReference (j).applyTransform (t);

            auto& r = newRecords.getReference (j);
            r.applyTransform (t);

            const auto frame = juce::Rectangle<float> (r.top.getStart(), r.bottom.getEnd());

            if (frame.getWidth() > 0.0f && frame.getHeight() > 0.0f)
                frames.add (frame);
        }

        const auto stack = frames.getBounds();

        // A stack without area has no usable corner points for the fit, which would have to divide
        // by its size.
        if (! stack.isEmpty())
        {
            // Maps three corners of the stack's bounds onto the area inside the margin. Width and
            // height scale independently, so the stack fills the area whatever the displacement or
            // slant.
            const auto fit = juce::AffineTransform::fromTargetPoints (stack.getTopLeft(), { left, top },
                                                                      stack.getTopRight(), { left + w, top },
                                                                      stack.getBottomLeft(), { left, top + h });

            for (auto& p : newPaths)
                p.applyTransform (fit);

            for (auto& r : newRecords)
                r.applyTransform (fit);
        }
    }

    // Paths and records are swapped together, since both are addressed by the same index.
    paths.swapWith (newPaths);
    pathRecords.swapWith (newRecords);

    // Only a stack is worth an image; the empty notice is drawn directly.
    backgroundImage = {};

    if (alphaData.prerenderBackground && ! paths.isEmpty() && getWidth() > 0 && getHeight() > 0)
    {
        // The snapshot calls paint() again. The flag makes that pass draw the whole stack without
        // a current path and return before the overlay, so the image stays valid while the
        // position moves. The pass also fills highlightIndexes, which later paints from the image
        // still use.
        const juce::ScopedValueSetter<bool> svs (prerendering, true);
        backgroundImage = createComponentSnapshot (getLocalBounds(), true, 2.0f);
    }

    // The glow effect belongs to the drawing methods, so its colour and radius are copied to the
    // custom ones, if there are any, and to the built-in ones.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        m->glow.colour = alphaData.activeGlowColour;
        m->glow.radius = (int) alphaData.activeGlowRadius;
    }

    defaultMethods.glow.colour = alphaData.activeGlowColour;
    defaultMethods.glow.radius = (int) alphaData.activeGlowRadius;

    repaint();
}

void WaterfallComponent::timerCallback()
{
    // Without a data source the component keeps showing the sound it was constructed with.
    if (! dataSource)
        return;

    const auto data = dataSource();

    // A changed sound is handled before the position, because the index below depends on the new
    // number of paths.
    if (data.sound != sound)
    {
        sound = data.sound;
        rebuildPaths();
    }

    const auto position = std::isfinite (data.position) ? juce::jlimit (0.0f, 1.0f, data.position) : 0.0f;
    // With 32 paths a position of 0.25 gives 7.75 and thus path 8. With no paths the result can be
    // 0 or -1, which paint() rejects by its range check.
    const auto newIndex = juce::roundToInt ((float) (paths.size() - 1) * position);

    if (newIndex != currentIndex)
    {
        currentIndex = newIndex;
        repaint();
    }
}

//==============================================================================
void WaterfallComponent::LookAndFeelMethods::drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wc, bool isEmpty)
{
    g.fillAll (wc.findColour (backgroundColour));

    if (isEmpty)
    {
        g.setColour (wc.findColour (textColour));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("No preview available", wc.getLocalBounds(), juce::Justification::centred);
        return;
    }

    if (wc.pathRecords.isEmpty())
        return;

    // The stack's wireframe: the frames of the first and the last path, joined at their ends.
    const auto& first = wc.pathRecords.getReference (0);
    // getLast() returns a copy; binding it to a const reference keeps it alive until the end of
    // the method.
    const auto& last = wc.pathRecords.getLast();

    g.setColour (wc.findColour (frameColour));

    for (const auto* r : { &first, &last })
    {
        g.drawLine ({ r->top.getStart(), r->bottom.getStart() });
        g.drawLine ({ r->top.getEnd(), r->bottom.getEnd() });
        g.drawLine (r->top);
        g.drawLine (r->bottom);
    }

    // Runs over the three guide lines through member pointers, joining each line of the first
    // record to the same line of the last.
    for (auto line : { &PathRecord::top, &PathRecord::middle, &PathRecord::bottom })
    {
        g.drawLine ({ (first.*line).getStart(), (last.*line).getStart() });
        g.drawLine ({ (first.*line).getEnd(), (last.*line).getEnd() });
    }
}

void WaterfallComponent::LookAndFeelMethods::drawWavetablePath (juce::Graphics& g, WaterfallComponent& wc, const juce::Path& p,
                                                                int tableIndex, bool isStereo, int currentTableIndex, int numTables)
{
    const auto& ad = wc.alphaData;
    // While the background image is rendered no path counts as active and the glow is zero,
    // otherwise the image would freeze one position into it.
    const auto active = tableIndex == currentTableIndex && ! wc.prerendering;
    auto glowAmount = wc.prerendering ? 0.0f : ad.getGlow (tableIndex, currentTableIndex, numTables);
    const auto bounds = p.getBounds();

    if (active && isStereo)
    {
        g.setColour (wc.findColour (textColour));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("L    R", bounds.withHeight (20.0f), juce::Justification::centredTop, false);
        g.setColour (wc.findColour (frameColour));
        g.drawVerticalLine (juce::roundToInt (bounds.getCentreX()), bounds.getY(), bounds.getBottom());
        glowAmount = 1.0f;
    }

    const auto line = wc.findColour (lineColour);
    auto other = wc.findColour (inactiveColour);
    const auto thickness = active ? wc.lineThickness.x : wc.lineThickness.y;

    if (wc.highlighted && ! active)
        other = ad.highlightColour;

    // A neighbour is drawn over a stack that is already there, so it fades to transparent instead
    // of to the inactive colour, which would cover the path a second time. This takes precedence
    // over the highlight.
    if (wc.neighbour)
        other = juce::Colours::transparentBlack;

    // A glow of 1 gives the pure line colour and 0 the other one; 0.25 lies three quarters of the
    // way towards the other.
    auto colour = line.interpolatedWith (other, 1.0f - glowAmount);

    // A stored decay above one (or below zero) would wrap the alpha: the fade stops at transparent and opaque.
    if (! active)
        colour = colour.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, 1.0f - ad.decay3D * juce::jlimit (0.0f, 1.0f, (float) tableIndex / (float) juce::jmax (1, numTables))));

    // Gradients run along the normal of the path's top line, over the frame's height.
    juce::Point<float> from, to;

    // Any index with a record uses its transformed lines, so the gradient follows a slanted stack;
    // otherwise the vertical extent of the path's bounds is used.
    if (juce::isPositiveAndBelow (tableIndex, wc.pathRecords.size()))
    {
        const auto& r = wc.pathRecords.getReference (tableIndex);
        const auto direction = r.top.getEnd() - r.top.getStart();
        const auto length = direction.getDistanceFromOrigin();
        // The direction turned by a quarter: a top line running right, (1, 0), yields (0, 1),
        // which points down the screen into the frame. A line without length has no direction and
        // gets the same downward normal.
        const auto normal = length > 0.0f ? juce::Point<float> (-direction.y, direction.x) / length : juce::Point<float> (0.0f, 1.0f);
        from = r.top.getPointAlongLineProportionally (0.5f);
        to = from + normal * r.top.getStart().getDistanceFrom (r.bottom.getStart());
    }
    else
    {
        from = bounds.getCentre().withY (bounds.getY());
        to = bounds.getCentre().withY (bounds.getBottom());
    }

    const auto stroke = juce::PathStrokeType (thickness, juce::PathStrokeType::curved);

    // The gradient needs two distinct points, and a gain of 1 would change nothing. Otherwise the
    // line is brightened towards the top and plain in the middle; towards the bottom an inactive
    // path darkens while the active one keeps its colour.
    if (ad.peakGain != 1.0f && ! wc.neighbour && from != to)
    {
        juce::ColourGradient grad (colour.withMultipliedBrightness (ad.peakGain), from,
                                   active ? colour : colour.withMultipliedBrightness (1.0f / ad.peakGain), to, false);
        grad.addColour (0.5, colour);
        g.setGradientFill (grad);
    }
    else
    {
        g.setColour (colour);
    }

    g.strokePath (p, stroke);

    if (active && ! ad.activeGlowColour.isTransparent())
    {
        juce::Path stroked;
        // The glow is made for a filled shape, so the line is first turned into the outline of its
        // stroke.
        stroke.createStrokedPath (stroked, p);
        glow.drawForPath (g, stroked);
    }

    if (ad.fillGain > 0.001f && active && ! wc.neighbour)
    {
        // Works on a copy, since closing the path itself would add a line along the middle to
        // every later stroke.
        auto closed = p;
        closed.closeSubPath();

        if (ad.fillGain != ad.fillGainCenter && from != to)
        {
            // The gradient fades between the gain at both edges and the gain at the centre. The
            // products are limited because a stored gain may be far above 1 while an alpha may
            // not.
            const auto alpha = colour.getFloatAlpha();
            juce::ColourGradient grad (colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha * ad.fillGain)), from,
                                       colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha * ad.fillGain)), to, false);
            grad.addColour (0.5, colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha * ad.fillGainCenter)));
            g.setGradientFill (grad);
        }
        else
        {
            g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, ad.fillGain)));
        }

        g.fillPath (closed);
    }
}

//==============================================================================
void WaterfallComponent::drawPath (juce::Graphics& g, LookAndFeelMethods& m, int index)
{
    // The order of paths is also the order of pathRecords, so the index lets the drawing method
    // find the matching guide lines.
    m.drawWavetablePath (g, *this, paths.getReference (index), index, stereo, currentIndex, paths.size());
}

void WaterfallComponent::paint (juce::Graphics& g)
{
    auto& m = getMethods();
    const auto numPaths = paths.size();

    // The stack is drawn directly when no image is wanted, while the image itself is being
    // rendered, or when none exists, as with an empty stack.
    if (! alphaData.prerenderBackground || prerendering || ! backgroundImage.isValid())
    {
        m.drawWavetableBackground (g, *this, paths.isEmpty());
        // The list is rebuilt with each full drawing and holds the drawn indexes from high to low.
        // The search for neighbours below depends on that order.
        highlightIndexes.clearQuick();

        if (numPaths > 0)
        {
            const auto numDisplay = juce::jlimit (0, maxDisplayTables, numDisplayTables);
            const auto step = numDisplay < 2 ? 0.0f : (float) numPaths / (float) numDisplay;
            // Whole-number division: 32 display tables and 4 highlights mark every eighth path.
            // More highlights than tables give 0, which turns highlighting off and keeps the
            // modulo below from dividing by zero.
            const auto highlightStep = alphaData.numHighlights > 0 ? numDisplay / alphaData.numHighlights : 0;
            const auto withHighlights = highlightStep > 0 && ! alphaData.highlightColour.isTransparent();
            int drawn = 0;

            // Counts down so that path 0 is painted last and lies in front.
            for (int k = numDisplay; --k >= 0;)
            {
                const auto index = juce::roundToInt ((float) k * step);

                // Rounding can reach past the end: with 16 paths and 32 display tables, k = 31
                // gives 15.5, which rounds to 16.
                if (index >= numPaths)
                    continue;

                highlightIndexes.add (index);
                ++drawn;

                const juce::ScopedValueSetter<bool> svs (highlighted, withHighlights && (numDisplay - drawn) % highlightStep == 0);
                drawPath (g, m, index);
            }
        }
    }
    else
    {
        // The image's edge pixels blend with what lies beneath when it is scaled down.
        g.fillAll (findColour (backgroundColour));
        g.drawImage (backgroundImage, getLocalBounds().toFloat());
    }

    // The image must hold the stack alone, and the current index may be out of range when there
    // are no paths.
    if (prerendering || ! juce::isPositiveAndBelow (currentIndex, numPaths))
        return;

    if (alphaData.neighbourGlow == 0.0f)
    {
        drawPath (g, m, currentIndex);
        return;
    }

    // Looks for the first entry below the current index. With the list 31 down to 0 and a current
    // index of 10 this is d = 22, the place of path 9; entries before it are 10 or higher.
    int d = -1;

    for (int i = 0; i < highlightIndexes.size(); ++i)
    {
        if (highlightIndexes[i] < currentIndex)
        {
            d = i;
            break;
        }
    }

    // With none below, every listed path lies above the current one.
    if (d == -1)
        d = highlightIndexes.size();

    auto drawNeighbour = [&] (int listIndex)
    {
        const auto index = highlightIndexes[listIndex];

        // The glow never grows with distance, so the first path too faint to see ends the loop in
        // that direction.
        if (alphaData.getGlow (index, currentIndex, numPaths) < 0.01f)
            return false;

        const juce::ScopedValueSetter<bool> svs (neighbour, true);
        drawPath (g, m, index);
        return true;
    };

    // At most seven entries behind, starting with the nearest. In the example above these are
    // paths 10 to 16.
    for (int i = d - 1; i >= juce::jmax (0, d - 7); --i)
        if (! drawNeighbour (i))
            break;

    // Drawn between the two loops so that it covers the paths behind it and is itself overlaid by
    // those in front, as in the stack.
    drawPath (g, m, currentIndex);

    for (int i = d; i < juce::jmin (highlightIndexes.size(), d + 8); ++i)
        if (! drawNeighbour (i))
            break;
}

//==============================================================================
bool WaterfallComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only the first file counts, and only its extension is examined; the file is not opened.
    if (! isEnabled() || files.isEmpty())
        return false;

    return formatManager.findFormatForFileExtension (juce::File (files[0]).getFileExtension()) != nullptr;
}

void WaterfallComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The check is repeated here, which also guarantees that files[0] exists.
    if (! isInterestedInFileDrag (files))
        return;

    // The processor is given the reference string made from the dropped file, not the plain path.
    PooledFileReference reference (getMainController(), files[0], FileHandlerBase::AudioFiles);
    const auto text = reference.getReferenceString();

    // Any holder of external data takes the file in its first audio slot; a wavetable synth that
    // is no such holder uses its own audio file. With no processor both casts give null and the
    // drop has no effect.
    if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (processor.get()))
    {
        if (auto* audioFile = holder->getAudioFile (0))
            audioFile->fromBase64String (text);
    }
    else if (auto* synth = dynamic_cast<WavetableSynth*> (processor.get()))
    {
        synth->getAudioFile().fromBase64String (text);
    }
}

//==============================================================================
WaterfallComponent::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    // createContentComponent() passes these on: itemColour1 becomes the line colour, itemColour2
    // the frame colour and itemColour3 the inactive colour.
    setDefaultPanelColour (bgColour, juce::Colour (0xff222222));
    setDefaultPanelColour (textColour, juce::Colours::white.withAlpha (0.5f));
    setDefaultPanelColour (itemColour1, juce::Colours::white);
    setDefaultPanelColour (itemColour2, juce::Colours::white.withAlpha (0.05f));
    setDefaultPanelColour (itemColour3, juce::Colours::white.withAlpha (0.0f));
}

void WaterfallComponent::Panel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<WavetableSynth> (moduleList);
}

void WaterfallComponent::Panel::fillIndexList (juce::StringArray& indexList)
{
    // A sound has no name of its own: it is offered by its root note.
    if (auto* synth = dynamic_cast<WavetableSynth*> (getConnectedProcessor()))
        for (auto note : synth->getWavetableRootNotes())
            indexList.add (juce::MidiMessage::getMidiNoteName (note, true, true, 3));
}

WaterfallComponent* WaterfallComponent::Panel::getWaterfall() const
{
    // Null when there is no content, for instance because no wavetable synth is connected.
    return dynamic_cast<WaterfallComponent*> (getContent());
}

namespace
{
    namespace WaterfallPanelIds
    {
        static const juce::Identifier Displacement ("Displacement");
        static const juce::Identifier LineThickness ("LineThickness");
        static const juce::Identifier IsometricFactor ("IsometricFactor");
        static const juce::Identifier AlphaData ("AlphaData");
        static const juce::Identifier NumDisplayTables ("NumDisplayTables");
        static const juce::Identifier DownsamplingFactor ("DownsamplingFactor");
        static const juce::Identifier GainGamma ("GainGamma");
        static const juce::Identifier Margin ("Margin");
    }

    float finiteOr (const juce::var& v, float fallback, float lo, float hi)
    {
        const auto d = (double) v;
        // Unlike readFloat() this refuses bools too. The value is limited as a double before it is
        // narrowed to float.
        return (v.isDouble() || v.isInt() || v.isInt64()) && std::isfinite (d) ? (float) juce::jlimit ((double) lo, (double) hi, d) : fallback;
    }
}

juce::var WaterfallComponent::Panel::getDefaultValue (int index) const
{
    // These defaults stand in for missing properties. restoreFromObject() repeats the numbers as
    // fallbacks for values of the wrong type, so both places must change together.
    switch (index)
    {
        case Displacement:          return pointToVar ({ 0.5f, -1.0f });
        case LineThickness:         return pointToVar ({ 2.0f, 1.0f });
        case IsometricFactor:       return 0.0;
        case AlphaDataId:           return WaterfallComponent::AlphaData().toJSON();
        case NumDisplayTables:      return 32;
        case DownsamplingFactor:    return 2.0;
        case GainGamma:             return 1.0;
        case Margin:                return 5.0;
        default:                    return PanelWithProcessorConnection::getDefaultValue (index);
    }
}

juce::Identifier WaterfallComponent::Panel::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case Displacement:          return WaterfallPanelIds::Displacement;
        case LineThickness:         return WaterfallPanelIds::LineThickness;
        case IsometricFactor:       return WaterfallPanelIds::IsometricFactor;
        case AlphaDataId:           return WaterfallPanelIds::AlphaData;
        case NumDisplayTables:      return WaterfallPanelIds::NumDisplayTables;
        case DownsamplingFactor:    return WaterfallPanelIds::DownsamplingFactor;
        case GainGamma:             return WaterfallPanelIds::GainGamma;
        case Margin:                return WaterfallPanelIds::Margin;
        default:                    return PanelWithProcessorConnection::getDefaultPropertyId (index);
    }
}

juce::var WaterfallComponent::Panel::storeToObject() const
{
    auto object = PanelWithProcessorConnection::storeToObject();
    auto* wc = getWaterfall();

    auto store = [&] (int index, const juce::var& v)
    {
        // Without a waterfall the values are void.
        if (auto* o = object.getDynamicObject())
            o->setProperty (getDefaultPropertyId (index), wc != nullptr ? v : juce::var());
    };

    // The arguments are evaluated before store() runs, so each one needs its own null test before
    // it touches the waterfall.
    store (Displacement, wc != nullptr ? pointToVar (wc->getDisplacement()) : juce::var());
    store (LineThickness, wc != nullptr ? pointToVar (wc->lineThickness) : juce::var());
    store (IsometricFactor, wc != nullptr ? juce::var (wc->isometricFactor) : juce::var());
    store (AlphaDataId, wc != nullptr ? wc->alphaData.toJSON() : juce::var());
    store (NumDisplayTables, wc != nullptr ? juce::var (wc->numDisplayTables) : juce::var());
    store (DownsamplingFactor, wc != nullptr ? juce::var (wc->downsamplingFactor) : juce::var());
    store (GainGamma, wc != nullptr ? juce::var (wc->gainGamma) : juce::var());
    store (Margin, wc != nullptr ? juce::var (wc->margin) : juce::var());
    return object;
}

void WaterfallComponent::Panel::restoreFromObject (const juce::var& object)
{
    PanelWithProcessorConnection::restoreFromObject (object);

    auto* wc = getWaterfall();

    if (wc == nullptr)
        return;

    const auto oldDisplacement = wc->getDisplacement();
    const auto displacement = readPoint (getPropertyWithDefault (object, Displacement), { 0.5f, -1.0f });
    wc->lineThickness = readPoint (getPropertyWithDefault (object, LineThickness), { 2.0f, 1.0f });
    // A stroke needs a width that is not negative, whereas readPoint() lets negative numbers
    // through.
    wc->lineThickness = { juce::jlimit (0.0f, 100.0f, wc->lineThickness.x), juce::jlimit (0.0f, 100.0f, wc->lineThickness.y) };
    wc->downsamplingFactor = finiteOr (getPropertyWithDefault (object, DownsamplingFactor), 2.0f, 0.25f, 8.0f);
    wc->numDisplayTables = (int) finiteOr (getPropertyWithDefault (object, NumDisplayTables), 32.0f, 0.0f, (float) maxDisplayTables);
    wc->isometricFactor = finiteOr (getPropertyWithDefault (object, IsometricFactor), 0.0f, -100.0f, 100.0f);
    wc->gainGamma = finiteOr (getPropertyWithDefault (object, GainGamma), 1.0f, -1.0e6f, 1.0e6f);
    wc->margin = finiteOr (getPropertyWithDefault (object, Margin), 5.0f, 0.0f, 1000.0f);

    // Starting from a fresh object means that keys missing in the stored data return to their
    // defaults instead of keeping the values of the previous layout.
    WaterfallComponent::AlphaData alpha;
    alpha.fromJSON (getPropertyWithDefault (object, AlphaDataId));
    wc->alphaData = alpha;

    if (displacement != oldDisplacement)
        wc->setDisplacement (displacement);

    // Called once, after all the fields are set, because the paths depend on most of them and each
    // rebuild may render a new image.
    wc->rebuildPaths();
    wc->repaint();
}

WaterfallComponent::DataSource WaterfallComponent::Panel::createDataSource (Processor* synth, int index)
{
    // The returned function may outlive the synth, so it holds only a weak reference. Once the
    // synth is gone it delivers empty data, and the next timer callback clears the stack.
    juce::WeakReference<Processor> weakSynth (synth);

    return [weakSynth, index]() -> DisplayData
    {
        // A negative index, meaning no selection, shows the first sound. The index is captured by
        // value, so choosing another sound needs a new data source.
        if (auto* s = dynamic_cast<WavetableSynth*> (weakSynth.get()))
            return { s->getDisplayTableIndex(), s->getWavetableSoundForDisplay (juce::jmax (0, index)) };

        return {};
    };
}

juce::Component* WaterfallComponent::Panel::createContentComponent (int index)
{
    auto* synth = dynamic_cast<WavetableSynth*> (getConnectedProcessor());

    if (synth == nullptr)
        return nullptr;

    auto* waterfall = new WaterfallComponent (getMainController(), synth->getWavetableSoundForDisplay (juce::jmax (0, index)));
    // A component with a translucent background must not claim to be opaque, or what lies beneath
    // it would not be painted.
    waterfall->setOpaque (getPanelColour (bgColour).isOpaque());
    waterfall->setColour (backgroundColour, getPanelColour (bgColour));
    waterfall->setColour (lineColour, getPanelColour (itemColour1));
    waterfall->setColour (frameColour, getPanelColour (itemColour2));
    waterfall->setColour (inactiveColour, getPanelColour (itemColour3));
    // The qualified name is needed because a plain textColour means the panel's own colour id
    // here.
    waterfall->setColour (WaterfallComponent::textColour, getPanelColour (textColour));
    // The processor receives dropped files, while the data source, made with the same index as the
    // initial sound, supplies the sound and position.
    waterfall->setProcessor (synth);
    waterfall->setDataSource (createDataSource (synth, index));
    return waterfall;
}

} // namespace orvo
