/*
 * Draws knobs, sliders, buttons, cables and glowing paths in one common style. The rotary path
 * runs from drawRotarySlider(), which reads the modulation state from the slider's properties, to
 * the static drawVectorRotaryKnob(), which composes the knob from arcs and a pointer. These shapes
 * are built in a unit square and scaled to the target at drawing time, with lone corner points
 * that keep their proportions and positions equal. The ring and the pointer are created once in
 * the constructor and copied for each knob.
 */
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include "ui/data_editors/LatoFonts.h"

#include <cmath>

namespace orvo
{

namespace
{
    // The angles count clockwise from the top, in radians: the knob starts at -135 degrees and
    // covers 270. A value of 0.5 gives angle 0, straight up, and 1.0 gives +135 degrees.
    constexpr float knobStartAngle = -2.356194490192345f;
    constexpr float knobAngleRange = 4.71238898038469f;

    float knobAngle (double v) noexcept      { return (float) v * knobAngleRange + knobStartAngle; }

    // Scaling divides by the size of the path's bounds, so an empty path or a collapsed area would
    // give infinite or NaN coordinates. The checks for finite values also stop such numbers from
    // spreading further.
    bool isValidArea (const juce::Rectangle<float>& r) noexcept
    {
        return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth())
            && std::isfinite (r.getHeight()) && r.getWidth() > 0.0f && r.getHeight() > 0.0f;
    }

    /** Scales the path to the area keeping its proportions, when both have a finite area. */
    void scaleToFitIfValid (juce::Path& p, juce::Rectangle<float> area)
    {
        if (isValidArea (p.getBounds()) && isValidArea (area))
            p.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), true);
    }

    /** An arc path whose bounds are the unit square whatever the arc, so that every arc of a
        knob scales the same.
    */
    juce::Path createUnitArc (float from, float to, bool withArc)
    {
        juce::Path p;
        p.startNewSubPath (0.0f, 0.0f);
        p.startNewSubPath (1.0f, 1.0f);

        if (withArc)
            p.addCentredArc (0.5f, 0.5f, 0.5f, 0.5f, 0.0f, from, to, true);

        return p;
    }

    /** The knob's pointer: a slim rounded bar from the centre towards the knob's maximum,
        so that the knob's rotation by the value brings it to its place.
    */
    juce::Path createPointerPath()
    {
        juce::Path bar;
        // The bar stands upright above the centre; turning it by +135 degrees makes it point at
        // the maximum. drawVectorRotaryKnob() turns it back from there.
        bar.addRoundedRectangle (0.46f, 0.04f, 0.08f, 0.42f, 0.04f);
        bar.applyTransform (juce::AffineTransform::rotation (-knobStartAngle, 0.5f, 0.5f));

        juce::Path p;
        // The two corner points give the pointer the bounds of the full unit square. Scaled by its
        // own bounds, the slim bar would fill the whole knob.
        p.startNewSubPath (0.0f, 0.0f);
        p.startNewSubPath (1.0f, 1.0f);
        p.addPath (bar);
        return p;
    }

    /** The plug at a cable's end: a ring with a dot. */
    juce::Path createPlugPath()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        p.addEllipse (0.2f, 0.2f, 0.6f, 0.6f);
        // With the even-odd rule, overlapping shapes alternate between filled and empty: the outer
        // ellipse is filled, the second cuts a hole into it, and the third is filled again as the
        // dot.
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.35f, 0.35f, 0.3f, 0.3f);
        return p;
    }
}

//==============================================================================
GlobalOrvoLookAndFeel::KnobState GlobalOrvoLookAndFeel::KnobState::fromProperties (const juce::NamedValueSet& properties)
{
    // A property that is missing takes the default given here, so a slider without any modulation
    // properties gets a state that is drawn as a plain knob.
    KnobState s;
    s.valueNormalized = (double) properties.getWithDefault ("valueNormalized", 0.0);
    s.scaledValue = (double) properties.getWithDefault ("scaledValue", 1.0);
    s.addValue = (double) properties.getWithDefault ("addValue", 0.0);
    s.modulationActive = (bool) properties.getWithDefault ("modulationActive", false);
    s.lastModValue = (double) properties.getWithDefault ("lastModValue", 0.0);
    s.modMinValue = juce::jlimit (0.0, 1.0, (double) properties.getWithDefault ("modMinValue", 0.0));
    // Keeps the maximum from falling below the minimum: 0.7 and 0.4 become 0.7 and 0.7. Equal
    // limits mean that there is no modulation range, and drawVectorRotaryKnob() then draws the
    // ordinary value arc.
    s.modMaxValue = juce::jmax (s.modMinValue, juce::jlimit (0.0, 1.0, (double) properties.getWithDefault ("modMaxValue", 0.0)));
    return s;
}

//==============================================================================
GlobalOrvoLookAndFeel::GlobalOrvoLookAndFeel()
    : pointerPath (createPointerPath())
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff252525));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff999999));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff999999));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff252525));

    comboBoxFont = LatoFonts::getRegular (13.0f);

    // The lone point makes the ring's bounds the full unit square.
    ringPath.startNewSubPath (0.5f, 1.0f);
    // The arc alone would end at a height of about 0.85, because its lower part is open, and would
    // then be stretched differently from the value arcs that lie on it.
    ringPath.addArc (0.0f, 0.0f, 1.0f, 1.0f, -2.3561945f, 2.3561945f, true);
}

void GlobalOrvoLookAndFeel::setDefaultColours (juce::Component& c)
{
    // Colours set on the component itself take precedence over those of its look and feel.
    c.setColour (componentBackgroundColour, juce::Colour (0x00000000));
    c.setColour (itemColour1, juce::Colour (0x66333333));
    c.setColour (itemColour2, juce::Colour (0xfb111111));
    c.setColour (bgColour, juce::Colours::white.withAlpha (0.3f));
    c.setColour (textColour, juce::Colours::white);
}

//==============================================================================
void GlobalOrvoLookAndFeel::drawVectorRotaryKnob (juce::Graphics& g, const GlobalOrvoLookAndFeel& laf, juce::Rectangle<float> area,
                                                  bool bipolar, bool isDown, bool isOver, bool enabled, const KnobState& state)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto c = state.valueNormalized;
    // The distance from the resting position, from 0 to 1. On a bipolar knob both 0.25 and 0.75
    // give 0.5. It makes the body and the arcs brighter the further the knob is turned.
    const auto d = bipolar ? std::abs (c - 0.5) * 2.0 : c;
    const auto e = (float) juce::jlimit (0.0, 1.0, d);
    // The unit for all insets and most line widths, so the knob keeps its look at any size: 48
    // pixels give a gap of 3.
    const auto gap = w / 16.0f;

    g.setColour (juce::Colour (0x33000000));
    g.fillEllipse (x + gap, y + gap, juce::jmax (0.0f, w - 2.0f * gap), juce::jmax (0.0f, h - 2.0f * gap));

    // Runs from 0.3 to 0.6 with the value, plus 0.2 while pressed, so it stays within the valid
    // alpha range.
    const auto bodyAlpha = 0.3f * e + 0.3f + (isDown ? 0.2f : 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff666666).withAlpha (bodyAlpha), 0.0f, 0.0f,
                                             juce::Colour (0xff111111), 0.0f, h, false));
    g.fillEllipse (x + 2.0f * gap, y + 2.0f * gap, juce::jmax (0.0f, w - 4.0f * gap), juce::jmax (0.0f, h - 4.0f * gap));

    juce::Path valueArc, modArc, offsetArc;

    if (state.modMinValue != state.modMaxValue)
    {
        // With a modulation range, the value arc shows that range and the modulation arc runs from
        // the knob's value to the modulated one. The offset arc stays empty in this mode.
        valueArc = createUnitArc (knobAngle (state.modMinValue), knobAngle (state.modMaxValue), true);
        modArc = createUnitArc (knobAngle (c), knobAngle (state.scaledValue + state.addValue), true);
    }
    else
    {
        // Angles of the arcs: start is the resting position, end the knob's value, s the scaled
        // value, and t the scaled value with the offset added, limited to the knob's range.
        auto start = knobStartAngle;
        auto end = knobAngle (c);
        auto s = knobAngle (state.scaledValue);
        auto t = knobAngle (juce::jlimit (0.0, 1.0, state.modulationActive ? state.scaledValue + state.addValue : c));

        if (bipolar)
        {
            // A bipolar knob rests at the top, so its arcs grow to either side from there.
            start = 0.0f;

            if (c == 0.5)
            {
                // An exactly centred bipolar knob would have an arc without length; a short mark
                // around the top shows instead. Since s and t become equal, no offset arc is drawn
                // either.
                start = -0.04f;
                end = s = t = 0.04f;
            }
        }

        valueArc = createUnitArc (start, end, true);

        if (state.modulationActive)
        {
            // The modulation arc covers the scaled value and the offset arc continues from its
            // end. With a scaled value of 0.5 and an offset of 0.2 on a unipolar knob, the first
            // ends at angle 0 and the second at 0.7 * 4.712 - 2.356, about 0.94.
            modArc = createUnitArc (start, s, true);

            if (s != t)
                offsetArc = createUnitArc (s, t, true);
        }
    }

    const juce::Rectangle<float> arcArea (x + gap, y + gap, w - 2.0f * gap, h - 2.0f * gap);
    auto ring = laf.getRingPath();

    // All four paths go into the same square, and because each non-empty one has unit bounds they
    // lie exactly on one circle. Arcs that were not created have empty bounds and are skipped.
    for (auto* p : { &ring, &valueArc, &modArc, &offsetArc })
        scaleToFitIfValid (*p, arcArea);

    g.setColour (juce::Colour (0xff111118));
    g.strokePath (ring, juce::PathStrokeType (2.0f * gap));

    const auto arcColour = juce::Colour (isOver ? 0xff9099aa : 0xff808899);
    const auto thickness = gap * (isOver ? 1.55f : 1.4f);
    const auto strongAlpha = 0.5f * e + 0.5f;

    g.setColour (arcColour.withAlpha (0.1f));
    g.strokePath (valueArc, juce::PathStrokeType (thickness));
    // Under modulation the value arc turns grey and steps back, so that the modulation arc drawn
    // over it stands out.
    g.setColour (state.modulationActive ? juce::Colour (0xff444444) : arcColour.withAlpha (strongAlpha));
    g.strokePath (valueArc, juce::PathStrokeType (thickness));

    if (state.modulationActive)
    {
        g.setColour (arcColour.withAlpha (strongAlpha));
        g.strokePath (modArc, juce::PathStrokeType (3.8f));
    }

    if (state.addValue != 0.0)
    {
        // Asks whether the offset moves the value away from the resting position. On a bipolar
        // knob at 0.3 an offset of -0.1 does and extends the arc in the bright colour; +0.1 moves
        // back towards the centre and covers that piece in grey.
        const auto outward = (! bipolar || c > 0.5) ? state.addValue >= 0.0 : state.addValue <= 0.0;
        const auto base = outward ? arcColour.withAlpha (strongAlpha) : juce::Colour (0xff444444);
        g.setColour (base.withMultipliedBrightness (1.3f));
        g.strokePath (offsetArc, juce::PathStrokeType (3.8f));
    }

    if (enabled)
    {
        auto pointer = laf.getPointerPath();
        scaleToFitIfValid (pointer, { x + thickness, y + thickness, w - 2.0f * thickness, h - 2.0f * thickness });
        // The stored pointer shows the maximum, so it is turned back by the part of the range that
        // is missing: not at all at 1.0, by 135 degrees at 0.5, which points up, and by 270
        // degrees at 0.
        pointer.applyTransform (juce::AffineTransform::rotation ((float) (1.0 - c) * -1.5f * juce::MathConstants<float>::pi,
                                                                 x + w * 0.5f, y + h * 0.5f));
        g.setColour (juce::Colour (isDown ? 0xffb2b2b2 : 0xffaaaaaa));
        g.fillPath (pointer);
    }
    else
    {
        // A disabled knob shows a ring in place of the pointer.
        g.setColour (juce::Colour (0xff888888));
        g.drawEllipse (x + 2.9f * gap, y + 2.9f * gap, w - 5.8f * gap, h - 5.8f * gap, 1.6f * gap);
    }
}

// Draws a path with outline, frame, gradient fill and glow, all placed by the path's bounds. A
// path without width or height, or with coordinates that are not finite, is not drawn at all.
void GlobalOrvoLookAndFeel::drawHighlightedPath (juce::Graphics& g, const juce::Path& p)
{
    const auto b = p.getBounds();

    if (! isValidArea (b))
        return;

    const juce::Colour c (0xffd3d3d3);

    g.setColour (c.withAlpha (0.8f));
    g.strokePath (p, juce::PathStrokeType (1.0f));

    g.setColour (c.withAlpha (0.1f));
    g.drawRect (b.expanded (1.0f), 1.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x88ffffff), b.getX(), b.getY(),
                                             juce::Colour (0x11ffffff), b.getX(), b.getBottom(), false));
    g.fillPath (p);

    // A white shadow without an offset spreads evenly to all sides and appears as a glow.
    juce::DropShadow (juce::Colours::white.withAlpha (0.2f), 5, {}).drawForPath (g, p);
}

// Draws two plugs and the cable between them. The ends may come in either order, since the upper
// one is made the start. The velocity bends the cable, so a caller that animates it can let the
// cable swing.
juce::Point<float> GlobalOrvoLookAndFeel::drawCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                                     juce::Colour cableColour, float alpha, juce::Colour plugColour,
                                                     bool returnMidPoint, bool hanging, juce::Point<float> velocity)
{
    if (start.getCentreY() > end.getCentreY())
        std::swap (start, end);

    // The separate plug colour applies to fully opaque cables; a faded cable gives its own colour
    // to its plugs.
    const auto plugFill = alpha != 1.0f ? cableColour : plugColour;
    const auto plug = createPlugPath();

    for (auto r : { start, end })
    {
        g.setColour (juce::Colours::black.withAlpha (alpha));
        g.fillEllipse (r);

        // Each end scales a fresh copy, because scaling changes the path in place.
        auto p = plug;
        scaleToFitIfValid (p, r.expanded (1.5f));
        g.setColour (plugFill);
        g.fillPath (p);
    }

    const auto s = start.getCentre();
    const auto e = end.getCentre();

    juce::Path cable;
    cable.startNewSubPath (s);

    if (hanging)
    {
        // The control point lies below the lower end and pulls the curve into a sag. It starts 100
        // pixels down and rises by 4 pixels per unit of vertical speed: a speed of 10 leaves 60,
        // and from 25 on it is level with the lower end.
        cable.quadraticTo (start.getX() + (end.getX() - start.getX()) * 0.5f,
                           end.getY() + 100.0f - juce::jmin (4.0f * std::abs (velocity.getY()), 100.0f), e.x, e.y);
    }
    else
    {
        // Two curves meet in the middle and form an S. The velocity moves their control points in
        // opposite directions, so the halves bend against each other while the ends stay fixed.
        const auto mid = (s + e) * 0.5f;
        cable.quadraticTo (s.x + 0.2f * (e.x - s.x) - velocity.x, s.y - velocity.y, mid.x, mid.y);
        cable.quadraticTo (s.x + 0.8f * (e.x - s.x) + velocity.x, e.y + velocity.y, e.x, e.y);
    }

    const juce::PathStrokeType round (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (juce::Colours::black.withMultipliedAlpha (alpha));
    // The black stroke is one pixel wider than the coloured one drawn over it, which leaves half a
    // pixel of outline on each side.
    g.strokePath (cable, round);
    g.setColour (cableColour.withMultipliedAlpha (alpha));
    g.strokePath (cable, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Finds the middle by length along the curve, which for a sagging cable differs from the
    // middle of the straight line. Both calls need the same tolerance, or the halved length would
    // refer to a different flattening of the curve. Without the request the result is the origin.
    if (returnMidPoint)
        return cable.getPointAlongPath (cable.getLength (juce::AffineTransform(), 0.6f) * 0.5f, juce::AffineTransform(), 0.6f);

    return {};
}

void GlobalOrvoLookAndFeel::drawHeaderBar (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x06ffffff), 0.0f, (float) area.getY(),
                                             juce::Colour (0x10000000), 0.0f, (float) area.getBottom(), false));
    g.fillRect (area);

    g.setColour (juce::Colour (0x10ffffff));
    g.drawHorizontalLine (area.getY(), (float) area.getX(), (float) area.getRight());
    g.setColour (juce::Colour (0x58000000));
    // The bottom coordinate lies just outside the area, so the last row inside it is one less.
    g.drawHorizontalLine (area.getBottom() - 1, (float) area.getX(), (float) area.getRight());
}

void GlobalOrvoLookAndFeel::setTextEditorColours (juce::TextEditor& ed)
{
    const juce::Colour accent (0xff90ffb1);

    ed.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    ed.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.45f));
    ed.setColour (juce::TextEditor::focusedOutlineColourId, accent);
    ed.setColour (juce::Label::outlineWhenEditingColourId, accent);
    ed.setColour (juce::TextEditor::outlineColourId, juce::Colours::black.withAlpha (0.8f));
    ed.setColour (juce::TextEditor::highlightColourId, accent);
    // In JUCE this font applies to text added later, so the editor should be styled before its
    // text is set.
    ed.setFont (LatoFonts::getBold (14.0f));
    ed.setSelectAllWhenFocused (true);
}

//==============================================================================
void GlobalOrvoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool)
{
    const auto width = b.getWidth(), height = b.getHeight();
    const auto on = b.getToggleState();

    // The hover flag gives the pressed shading.
    drawControlBackground (g, 0, 0, width, height - 2, &b, isHighlighted);

    g.setColour (juce::Colours::white.withAlpha (on ? 0.9f : 0.4f));
    g.setFont (LatoFonts::getRegular (13.0f));

    // The text area is 36 pixels narrower and 12 lower than the button; at 37 by 13 one pixel
    // remains, and anything smaller would make it empty or negative.
    if (height >= 13 && width >= 37)
        g.drawText (b.getButtonText(), 30, 6, width - 36, height - 12, juce::Justification::centredLeft, true);

    const auto s = juce::jmin (width, height);
    // Centres the 14 pixel disc in a square at the left end. For a button of 120 by 28 both
    // offsets are 12 / 2 + 1 = 7, and the 8 pixel dot sits 3 pixels further in.
    const auto px = (s - 16) / 2 + 1;
    const auto py = (height - 16) / 2 + 1;

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse ((float) px, (float) py, 14.0f, 14.0f);
    g.setColour (juce::Colours::white.withAlpha (on ? 0.8f : 0.2f));
    g.fillEllipse ((float) px + 3.0f, (float) py + 3.0f, 8.0f, 8.0f);
}

// Paints from the slider's value and size. A two-value slider is handled completely in the first
// branch; the bar styles share the code after it, and any other style gets just the background and
// the frame.
void GlobalOrvoLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height,
                                              float, float minSliderPos, float maxSliderPos,
                                              const juce::Slider::SliderStyle style, juce::Slider& s)
{
    if (style == juce::Slider::TwoValueHorizontal)
    {
        g.fillAll (s.findColour (juce::Slider::backgroundColourId));

        g.setColour (s.findColour (juce::Slider::thumbColourId));
        // Reaches one pixel past each thumb position and past the top and bottom, so the lines and
        // the frame drawn afterwards cover its edges.
        g.fillRect (minSliderPos - 1.0f, -1.0f, maxSliderPos - minSliderPos + 2.0f, (float) height + 2.0f);

        g.setColour (s.findColour (juce::Slider::trackColourId));
        g.drawRect (0, 0, width, height, 1);
        g.drawVerticalLine ((int) minSliderPos, 0.0f, (float) height);
        g.drawVerticalLine ((int) maxSliderPos, 0.0f, (float) height);

        const auto decimals = juce::jmax (0, (int) -std::log10 (s.getInterval()));
        g.setColour (s.findColour (juce::Slider::textBoxTextColourId));
        g.setFont (LatoFonts::getRegular (13.0f));
        g.drawText (juce::String (s.getMinValue(), decimals) + " - " + juce::String (s.getMaxValue(), decimals),
                    0, 0, width, height, juce::Justification::centred, false);
        return;
    }

    if (! s.isEnabled())
        g.setOpacity (0.4f);

    const auto range = s.getMaximum() - s.getMinimum();
    // A slider whose limits are equal counts as being at its start, which avoids a division by
    // zero.
    const auto normalised = range != 0.0 ? (s.getValue() - s.getMinimum()) / range : 0.0;
    // Applies the slider's skew, so the bar matches the position under the mouse: value 25 of 0 to
    // 100 with a skew of 0.5 fills 0.25^0.5, half of the width.
    const auto p = (float) std::pow (juce::jlimit (0.0, 1.0, normalised), s.getSkewFactor());

    g.fillAll (s.findColour (juce::Slider::backgroundColourId).withMultipliedAlpha (s.isEnabled() ? 1.0f : 0.4f));

    g.setColour (s.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (s.isEnabled() ? 1.0f : 0.4f));

    if (style == juce::Slider::LinearBar)
        g.fillRect (0.0f, 0.0f, p * (float) width, (float) height);
    else if (style == juce::Slider::LinearBarVertical)
        g.fillRect (0.0f, (1.0f - p) * (float) height, (float) width, p * (float) height);

    g.setColour (s.findColour (juce::Slider::trackColourId).withMultipliedAlpha (s.isEnabled() ? 1.0f : 0.4f));
    g.drawRect (0, 0, width, height, 1);
}

void GlobalOrvoLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int,
                                              float, float, float, juce::Slider& s)
{
    // Compares before setting, because this runs during painting: changing the text box lays the
    // slider out again, which should happen once and not at every repaint.
    if (s.getTextBoxPosition() != juce::Slider::TextBoxRight || s.getTextBoxWidth() != 80 || s.getTextBoxHeight() != 28)
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 28);

    // The slider's own size: the area JUCE passes ends where the text box begins, and the
    // background and the name reach over the text box's side.
    const auto width = s.getWidth();
    const auto height = s.getHeight();

    const auto alpha = s.isEnabled() ? 1.0f : 0.4f;

    drawControlBackground (g, 12, 10, width - 12, 30, &s, false);

    const auto range = s.getMaximum() - s.getMinimum();
    const auto p = std::pow (juce::jlimit (0.0, 1.0, range != 0.0 ? (s.getValue() - s.getMinimum()) / range : 0.0), s.getSkewFactor());

    const juce::Rectangle<float> knobArea (0.0f, 2.0f, (float) juce::jmin (width, height), (float) height);
    // Limits that mirror each other, such as -12 and 12, make the knob bipolar, with its arcs
    // starting at the top.
    const auto bipolar = -s.getMinimum() == s.getMaximum();

    auto state = KnobState::fromProperties (s.getProperties());

    // Without modulation the slider's own position is used, so the property need not be kept up to
    // date. With it, the value from the properties stands.
    if (! state.modulationActive)
        state.valueNormalized = p;

    {
        const juce::Graphics::ScopedSaveState sss (g);

        if (alpha < 1.0f)
            g.beginTransparencyLayer (alpha);

        drawVectorRotaryKnob (g, *this, knobArea, bipolar, s.isMouseButtonDown (true), s.isMouseOver (false), s.isEnabled(), state);

        if (alpha < 1.0f)
            g.endTransparencyLayer();
    }

    // A missing property converts to 0, which draws no highlight. State 1 gives a faint and state
    // 2 a stronger overlay.
    const auto dragState = (int) s.getProperties()["modulationDragState"];

    if (dragState == 1 || dragState == 2)
    {
        g.setColour (juce::Colours::white.withAlpha (dragState == 1 ? 0.2f : 0.4f));
        g.fillRoundedRectangle (knobArea, (float) juce::jmin (width, height) * 0.5f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.7f * alpha));
    g.setFont (LatoFonts::getBold (14.0f));
    // The width of the name follows the slider: 128 pixels give 10 + 69 = 79.
    g.drawText (s.getName(), 45, 13, 10 + (int) (0.5391 * width), 12, juce::Justification::centred, true);
}

// Creates the value label, which the slider that asks for it takes over and deletes.
juce::Label* GlobalOrvoLookAndFeel::createSliderTextBox (juce::Slider& s)
{
    auto* label = new juce::Label ("Textbox");
    label->setFont (LatoFonts::getRegular (13.0f));
    label->setEditable (false);
    label->setJustificationType (juce::Justification::centred);

    juce::Colour text, highlightedText;

    if (s.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
    {
        // Rotary sliders use a fixed pale text, while all other styles follow the slider's own
        // text colour.
        text = juce::Colour (0x66ffffff);
        highlightedText = juce::Colours::black;
    }
    else
    {
        text = s.findColour (juce::Slider::textBoxTextColourId);
        // The selection is filled with the text colour itself, so the selected characters need a
        // contrasting one to stay readable.
        highlightedText = text.contrasting (1.0f);
    }

    label->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    label->setColour (juce::Label::textColourId, text);
    label->setColour (juce::Label::textWhenEditingColourId, text);
    label->setColour (juce::TextEditor::highlightColourId, text);
    label->setColour (juce::TextEditor::focusedOutlineColourId, text);
    label->setColour (juce::TextEditor::highlightedTextColourId, highlightedText);
    return label;
}

juce::Slider::SliderLayout GlobalOrvoLookAndFeel::getSliderLayout (juce::Slider& s)
{
    auto layout = juce::LookAndFeel_V3::getSliderLayout (s);

    // Only the vertical position of the rotary text box changes; the base class decides the rest.
    // It ends 3 pixels above the bottom: a slider 48 high with a box of 28 puts it at y = 17.
    if (s.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag)
        layout.textBoxBounds.setY (s.getHeight() - layout.textBoxBounds.getHeight() - 3);

    return layout;
}

} // namespace orvo
