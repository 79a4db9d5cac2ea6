/*
 * Shows the values of a SliderPackData as a row of vertical bars and lets the mouse draw into
 * them. The sliders take no mouse events: the pack's own handlers turn x into a slider and y into
 * a value and set that slider, and sliderValueChanged() passes the value on to the data. In the
 * other direction the data's listener callbacks set the sliders without a notification, which
 * keeps the two from calling each other in a circle. With callbackOnMouseUp set, a drag changes
 * only the sliders until mouseUp() writes the whole row. New data or a new slider count just marks
 * a rebuild, which the timer carries out; the same timer fades the flashes.
 */
#include "ui/data_editors/SliderPack.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "ui/data_editors/StyleClassWriter.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Each value the sliders take from the data passes through here first: in rebuildSliders(),
    // updateSliderRanges(), updateSliders() and sliderPackChanged().
    float sanitised (float v) noexcept
    {
        return FloatSanitizers::sanitizeFloatNumber (v);
    }

    /** The area a line needs repainted: its bounds grown by 5 px. */
    juce::Rectangle<int> getLineArea (juce::Line<float> l)
    {
        // The margin covers the 4-pixel squares drawn around the line's ends, which reach beyond
        // its bounds. A line from (10, 40) to (30, 20) gives x 5, y 15 and a size of 30 by 30.
        return { juce::roundToInt (juce::jmin (l.getStartX(), l.getEndX())) - 5,
                 juce::roundToInt (juce::jmin (l.getStartY(), l.getEndY())) - 5,
                 juce::roundToInt (std::abs (l.getStartX() - l.getEndX())) + 10,
                 juce::roundToInt (std::abs (l.getStartY() - l.getEndY())) + 10 };
    }

    constexpr int timerInterval = 30;
    constexpr int numDefaultSliders = 128;
}

//==============================================================================
void SliderPack::LookAndFeelMethods::drawSliderPackBackground (juce::Graphics& g, SliderPack& s)
{
    const auto c = s.findColour (juce::Slider::backgroundColourId);
    g.setGradientFill (juce::ColourGradient (c, 0.0f, 0.0f, c.withMultipliedBrightness (0.8f), 0.0f, (float) s.getHeight(), false));
    g.fillAll();

    g.setColour (s.findColour (juce::Slider::textBoxOutlineColourId));
    g.drawRect (s.getLocalBounds(), 1);
}

void SliderPack::LookAndFeelMethods::drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack&, int,
                                                                 juce::Rectangle<int> sliderBounds, float intensity)
{
    g.setColour (juce::Colours::white.withAlpha (intensity));
    g.fillRect (sliderBounds);
}

void SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack&, juce::Line<float> l)
{
    const auto square = [] (juce::Point<float> p)    { return juce::Rectangle<float> (4.0f, 4.0f).withCentre (p); };

    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawLine (l, 1.0f);
    g.drawRoundedRectangle (square (l.getStart()), 2.0f, 1.0f);
    g.drawRoundedRectangle (square (l.getEnd()), 2.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.fillRoundedRectangle (square (l.getStart()), 2.0f);
    g.fillRoundedRectangle (square (l.getEnd()), 2.0f);
}

void SliderPack::LookAndFeelMethods::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& text)
{
    // A monospaced face, so that the box keeps its width while the digits change.
    const juce::Font f (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain);
    const auto w = f.getStringWidth (text);
    const juce::Rectangle<int> box (s.getWidth() - w, 0, w, 18);

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.fillRect (box);
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.drawRect (box, 1);
    g.setColour (juce::Colours::black);
    g.setFont (f);
    g.drawText (text, box, juce::Justification::centredRight, true);
}

//==============================================================================
void SliderPack::SliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height,
                                                      float, float, float, const juce::Slider::SliderStyle style, juce::Slider& s)
{
    const auto min = s.getMinimum(), max = s.getMaximum();
    const auto range = max - min;
    const auto value = s.getValue();
    const auto bipolar = min < 0.0 && max > 0.0;
    // An empty range would divide by zero, so the bar is then drawn as at the minimum.
    const auto normalised = range != 0.0 ? (value - min) / range : 0.0;
    // This is the mapping juce::Slider uses from value to proportion, and getValueForHeight() goes
    // the other way. A one-sided bar therefore ends at the height the mouse chose, also with a
    // skew: in a range of 0 to 1 with skew 0.5, a value of 0.25 fills half the height.
    const auto p = (float) std::pow (juce::jlimit (0.0, 1.0, normalised), s.getSkewFactor());
    const auto enabled = s.isEnabled();

    if (style == juce::Slider::LinearBarVertical)
    {
        g.fillAll (s.findColour (juce::Slider::backgroundColourId));

        float top, barHeight;

        if (bipolar)
        {
            // The value is negated because y grows downwards, and the bar starts from the middle.
            // In a range of -1 to 1 a value of 0.5 gives u = 0.25, a bar from a quarter of the
            // height to the middle; -0.5 gives u = 0.75, a bar from the middle down to three
            // quarters.
            const auto u = (float) (range != 0.0 ? (-value - min) / range : 0.5);
            top = (float) height * juce::jmin (u, 0.5f);
            barHeight = (float) height * std::abs (0.5f - u);
        }
        else
        {
            barHeight = p * (float) height;
            top = (float) height - barHeight;
        }

        const auto c = s.findColour (juce::Slider::thumbColourId);
        g.setGradientFill (juce::ColourGradient (c.withMultipliedAlpha (enabled ? 1.0f : 0.4f), 0.0f, 0.0f,
                                                 c.withMultipliedAlpha (enabled ? 1.0f : 0.3f).withMultipliedBrightness (0.9f),
                                                 0.0f, (float) height, false));

        const juce::Rectangle<float> bar (0.0f, top, (float) width + 1.0f, barHeight + 1.0f);
        g.fillRect (bar);

        // On a bar of 4 pixels or less the outline would cover most of the fill, so it is left
        // out.
        if (width > 4)
        {
            g.setColour (s.findColour (juce::Slider::trackColourId));
            g.drawRect (bar, 1.0f);
        }

        return;
    }

    g.fillAll (juce::Colour (0xfb333333));

    const auto w = (float) width - 2.0f;
    float x = 2.0f, barWidth = w * p;

    if (bipolar)
    {
        // The same bar growing sideways from the centre, so the value isn't negated: 0.5 in a
        // range of -1 to 1 gives u = 0.75, a bar from the middle over a quarter of the width.
        const auto u = (float) normalised;
        x = w * juce::jmin (u, 0.5f) + 2.0f;
        barWidth = w * std::abs (0.5f - u);
    }

    const auto alpha = enabled ? 0.8f : 0.4f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff888888).withAlpha (alpha), 0.0f, 0.0f,
                                             juce::Colour (0xff666666).withAlpha (alpha), 0.0f, (float) height, false));
    g.fillRect (x, 2.0f, barWidth, (float) height - 2.0f);
}

//==============================================================================
SliderPack::SliderPack (SliderPackData* dataToUse)
    : dummyData (new SliderPackData())
{
    auto* laf = new SliderLookAndFeel();
    slaf = laf;
    // The base version is called directly, since there are no sliders yet that the pack's own
    // version would have to remake.
    EditorBase::setSpecialLookAndFeel (laf, true);

    if (dataToUse == nullptr)
    {
        // Without data the pack shows its own dummy with 128 sliders, so getData() is usable from
        // the start. The count is set before the pack starts listening, and the sliders are built
        // directly at the end of the constructor.
        dummyData->setNumSliders (numDefaultSliders);
        dataToUse = dummyData.get();
    }

    data = dataToUse;
    dataToUse->addListener (this);

    setRepaintsOnMouseActivity (true);
    // The colours must be set before rebuildSliders(), which copies them from the pack to the
    // sliders.
    setColour (juce::Slider::backgroundColourId, juce::Colour (0x22000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x33ffffff));
    setColour (juce::Slider::thumbColourId, juce::Colour (0x99ffffff));

    rebuildSliders();
}

SliderPack::~SliderPack()
{
    // The data can outlive the pack, so it must not keep a pointer to it as a listener.
    if (auto* d = getData())
        d->removeListener (this);

    // The sliders go first and then the look-and-feel is let go, because juce::Component requires
    // that a look-and-feel is no longer in use when it is deleted.
    sliders.clear();
    setLookAndFeel (nullptr);
}

SliderPackData* SliderPack::getData() const noexcept
{
    // The static_cast relies on data holding a SliderPackData, which both assignments in this
    // class keep to; setComplexDataUIBase() filters other types out with a dynamic_cast. The
    // result can be null, and callers have to test it.
    return static_cast<SliderPackData*> (data.get());
}

void SliderPack::setSliderPackData (SliderPackData* newData)
{
    if (newData == getData())
        return;

    if (auto* old = getData())
        old->removeListener (this);

    // The old sliders stay until the timer's next tick rebuilds them from the new data. Listening
    // moves over at once, so no callback of the old data arrives in between.
    data = newData;
    rebuildPending = true;
    startTimer (timerInterval);

    if (newData != nullptr)
        newData->addListener (this);
}

void SliderPack::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Data of another type, and null as well, is ignored, and the present data stays. To detach
    // the pack, call setSliderPackData() with null.
    if (auto* d = dynamic_cast<SliderPackData*> (newData))
        setSliderPackData (d);
}

void SliderPack::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    EditorBase::setSpecialLookAndFeel (laf, shouldOwn);
    slaf = laf;

    // The sliders take the new look when they are made again.
    sliders.clear();

    // Clearing alone would leave the pack empty: rebuildSliders() makes the sliders again and
    // gives them the style class if the new look-and-feel writes one.
    if (getData() != nullptr)
        rebuildSliders();
}

SliderPack::LookAndFeelMethods* SliderPack::getMethods()
{
    // The look set for this pack wins, then the one inherited through the component tree. If
    // neither has the drawing methods the result is null, and paint() and paintOverChildren() draw
    // nothing.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (slaf))
        return m;

    return dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());
}

//==============================================================================
void SliderPack::setNumSliders (int numSliders)
{
    if (auto* d = getData())
        d->setNumSliders (numSliders);
}

double SliderPack::getValue (int sliderIndex)
{
    auto* d = getData();
    return d != nullptr ? (double) d->getValue (sliderIndex) : 0.0;
}

void SliderPack::setValue (int sliderIndex, double newValue)
{
    // Only the data is written here. The slider on screen follows when the data reports the
    // change.
    if (auto* d = getData())
        d->setValue (sliderIndex, (float) newValue, juce::sendNotificationAsync, false);
}

void SliderPack::setFlashActive (bool shouldBeActive)
{
    if (auto* d = getData())
        d->setFlashActive (shouldBeActive);
}

void SliderPack::setShowValueOverlay (bool shouldShow)
{
    if (auto* d = getData())
        d->setShowValueOverlay (shouldShow);
}

void SliderPack::setStepSize (double stepSize)
{
    if (auto* d = getData())
    {
        // The step is part of the data's range, so the ends are read and passed back unchanged.
        // The sliders hold copies of the range and have to be updated as well.
        const auto r = d->getRange();
        d->setRange (r.getStart(), r.getEnd(), stepSize);
        updateSliderRanges();
    }
}

void SliderPack::addListener (SliderPackData::Listener* l)
{
    if (auto* d = getData())
        d->addListener (l);
}

void SliderPack::removeListener (SliderPackData::Listener* l)
{
    if (auto* d = getData())
        d->removeListener (l);
}

void SliderPack::setSliderWidths (const juce::var& newWidths)
{
    sliderWidths = newWidths;
    resized();
}

void SliderPack::setColourForSliders (int colourId, juce::Colour c)
{
    setColour (colourId, c);
    updateSliderColours();
}

void SliderPack::updateSliderColours()
{
    for (auto* s : sliders)
    {
        // The sliders don't look up the pack's colours when they draw, so each change of a pack
        // colour has to be copied to them. The outline is made transparent, because the pack draws
        // its own border.
        s->setColour (juce::Slider::backgroundColourId, findColour (juce::Slider::backgroundColourId));
        s->setColour (juce::Slider::thumbColourId, findColour (juce::Slider::thumbColourId));
        s->setColour (juce::Slider::trackColourId, findColour (juce::Slider::trackColourId));
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    }
}

void SliderPack::updateSliderRanges()
{
    auto* d = getData();

    if (d == nullptr)
        return;

    const auto r = d->getRange();

    for (int i = 0; i < sliders.size(); ++i)
    {
        auto* s = sliders.getUnchecked (i);
        // The range goes first: a juce::Slider clamps and snaps a value to the range it has when
        // the value is set.
        s->setRange (r.getStart(), r.getEnd(), d->getStepSize());
        s->setValue (sanitised (d->getValue (i)), juce::dontSendNotification);
        s->repaint();
    }

    repaint();
}

void SliderPack::updateSliders()
{
    if (auto* d = getData())
        for (int i = 0; i < sliders.size(); ++i)
            sliders.getUnchecked (i)->setValue (sanitised (d->getValue (i)), juce::dontSendNotification);
}

int SliderPack::getSliderState (juce::Slider* s) const
{
    const auto index = sliders.indexOf (s);

    // During a drag the hover is ignored: with slider 5 dragged and the mouse last seen over
    // slider 2, 5 gives 24 and 2 gives 0.
    if (currentlyDragging)
        return index == currentlyDraggedSlider ? 24 : 0;

    return index == hoveredSlider ? 8 : 0;
}

juce::String SliderPack::getPopupText() const
{
    const auto* d = getData();
    const auto step = d != nullptr ? d->getStepSize() : 0.01;
    // A step of 0.01 gives 2 decimals, 0.1 gives 1 and 1 gives none. The test for a positive step
    // keeps log10() from returning minus infinity.
    const auto decimals = step > 0.0 ? -juce::roundToInt (std::log10 (step)) : 0;

    return " #" + juce::String (currentlyDraggedSlider) + ": " + juce::String (currentlyDraggedSliderValue, decimals) + suffix + " ";
}

//==============================================================================
int SliderPack::getSliderIndexForX (float x) const
{
    // The limit just below 1 keeps the right edge inside the last slider: with 128 sliders, x at
    // the full width gives 127, where a proportion of 1 would give 128.
    const auto f = getWidth() > 0 ? juce::jlimit (0.0f, 0.999f, x / (float) getWidth()) : 0.0f;

    if (auto* widths = sliderWidths.getArray())
    {
        // The array holds the borders as proportions of the width, beginning with the left edge.
        // With 0, 0.25 and 1 a position of 0.1 gives slider 0 and 0.5 gives slider 1.
        for (int i = 1; i < widths->size(); ++i)
            if (f <= (float) (*widths)[i])
                return i - 1;

        return 0;
    }

    return (int) (f * (float) sliders.size());
}

double SliderPack::getValueForHeight (int sliderIndex, float y) const
{
    auto* s = sliders[sliderIndex];

    // An index without a slider gives a null pointer from the array, so callers needn't check the
    // index first.
    if (s == nullptr || getHeight() <= 0)
        return 0.0;

    // y counts from the top and the value from the bottom: at a height of 200, y 50 is a
    // proportion of 0.75. The slider turns that into a value with its own range and skew.
    return s->proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double) (getHeight() - y) / (double) getHeight()));
}

juce::NotificationType SliderPack::getSliderNotification() const noexcept
{
    // With callbackOnMouseUp the slider stays silent, so sliderValueChanged() isn't called and the
    // data keeps its old values during the drag.
    return callbackOnMouseUp ? juce::dontSendNotification : juce::sendNotificationSync;
}

void SliderPack::repaintWithPopup (juce::Rectangle<int> area)
{
    repaint (area);

    // The popup sits in the top right corner, over columns that may be far from the changed one,
    // so its area needs a repaint of its own.
    if (! popupArea.isEmpty())
        repaint (popupArea);
}

void SliderPack::mouseMove (const juce::MouseEvent& e)
{
    const auto i = getSliderIndexForX ((float) e.x);
    shiftHover = e.mods.isShiftDown();

    // Hovering with shift shows the value popup without a drag. It reuses the fields
    // getPopupText() reads but leaves currentlyDragging alone, so getSliderState() still reports a
    // hover.
    if (shiftHover)
    {
        if (auto* s = sliders[i])
        {
            currentlyDraggedSlider = i;
            currentlyDraggedSliderValue = s->getValue();
        }

        repaint();
    }

    if (i != hoveredSlider)
    {
        // hoveredSlider is -1 when the mouse wasn't over the pack; the array then gives null and
        // only the new column is repainted.
        if (auto* old = sliders[hoveredSlider])
            repaintWithPopup (old->getBounds());

        if (auto* now = sliders[i])
            repaintWithPopup (now->getBounds());

        hoveredSlider = i;
    }
}

void SliderPack::mouseExit (const juce::MouseEvent&)
{
    currentlyDragging = false;
    shiftHover = false;
    hoveredSlider = -1;
    repaint();
}

void SliderPack::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    auto* d = getData();

    // One gesture, one undo step.
    if (d != nullptr)
        if (auto* um = d->getUndoManager (true))
            um->beginNewTransaction();

    const auto x = (float) e.x, y = (float) e.y;

    if (toggleMaxMode)
    {
        const auto i = getSliderIndexForX (x);

        if (auto* s = sliders[i])
        {
            const auto min = s->getMinimum(), max = s->getMaximum();
            const auto mid = min + (max - min) * 0.5;
            const auto v = s->getValue();

            // The value is chosen once per press and kept for the whole drag, so all columns
            // passed get the same one. In a range of 0 to 1 a plain click turns 0 and 0.5 into 1
            // and anything else into 0; with shift or alt, 0.5 becomes 0 and anything else 0.5.
            if (! (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown()))
                toggleValue = (v == min || v == mid) ? max : min;
            else
                toggleValue = (v == mid && v != min) ? min : mid;
        }
    }

    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        // The line starts with no length, so nothing is drawn or applied until the mouse moves. A
        // start other than (0, 0) is what tells mouseDrag() and mouseUp() that this gesture draws
        // a line.
        rightClickLine = { x, y, x, y };
        repaint();
        return;
    }

    // Clearing the line marks the gesture as a normal drag for the handlers that follow.
    rightClickLine = {};
    const auto i = getSliderIndexForX (x);

    if (! callbackOnMouseUp && d != nullptr)
        d->setDisplayedIndex (i);

    if (auto* s = sliders[i])
    {
        const auto v = toggleMaxMode ? toggleValue : getValueForHeight (i, y);
        currentlyDragging = true;
        currentlyDraggedSlider = i;
        s->setValue (v, getSliderNotification());
        // The value is read back because the slider may have clamped it or snapped it to its step;
        // the popup then shows what was really set.
        currentlyDraggedSliderValue = s->getValue();
        // The starting point for mouseDrag(), which fills the columns between two mouse events
        // from here.
        lastDragIndex = i;
        lastDragValue = (float) currentlyDraggedSliderValue;
    }

    repaint();
}

void SliderPack::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    auto x = (float) e.x, y = (float) e.y;
    const auto yc = juce::jlimit (0.0f, (float) getHeight(), y);

    if (rightClickLine.getStart() != juce::Point<float>())
    {
        // The end is kept within the pack when the mouse leaves it, so the line stays visible up
        // to the edge.
        if (x < 0.0f || y < 0.0f || x >= (float) getWidth())
        {
            x = juce::jlimit (0.0f, (float) getWidth(), x);
            y = yc;
        }
        else if (y >= (float) getHeight())
        {
            y = yc;
        }

        // The area is repainted before and after the end moves: first to erase the old line, then
        // to draw the new one. Shift keeps the line horizontal at the height where it began.
        repaintWithPopup (getLineArea (rightClickLine));
        rightClickLine.setEnd (x, e.mods.isShiftDown() ? rightClickLine.getStartY() : y);
        repaintWithPopup (getLineArea (rightClickLine));
        return;
    }

    if (! getLocalBounds().toFloat().contains (x, y))
        y = yc;

    // The index is also limited to the sliders there are, as one found through custom widths
    // depends on that array and not on the slider count. In an empty pack it is 0, which gives a
    // null slider and ends the method.
    const auto i = juce::jlimit (0, juce::jmax (0, sliders.size() - 1), getSliderIndexForX (x));
    auto* s = sliders[i];

    if (s == nullptr)
        return;

    const auto v = toggleMaxMode ? toggleValue : getValueForHeight (i, y);

    if (auto* previous = sliders[currentlyDraggedSlider])
        repaintWithPopup (previous->getBounds());

    currentlyDragging = true;
    currentlyDraggedSlider = i;
    s->setValue (v, getSliderNotification());
    currentlyDraggedSliderValue = s->getValue();
    repaintWithPopup (s->getBounds());

    // A fast drag can jump over columns, and these are filled on a straight line between the two
    // values. From slider 2 at 0.2 to slider 6 at 1.0, sliders 3, 4 and 5 get 0.4, 0.6 and 0.8.
    // Ordering the pair as lo and hi makes this work in both directions.
    if (lastDragIndex >= 0 && std::abs (lastDragIndex - i) > 1)
    {
        const auto lo = juce::jmin (lastDragIndex, i);
        const auto hi = juce::jmax (lastDragIndex, i);
        const auto vLo = lo == lastDragIndex ? (double) lastDragValue : currentlyDraggedSliderValue;
        const auto vHi = hi == lastDragIndex ? (double) lastDragValue : currentlyDraggedSliderValue;

        for (int k = lo + 1; k < hi; ++k)
            if (auto* between = sliders[k])
                between->setValue (vLo + (double) (k - lo) / (double) (hi - lo) * (vHi - vLo), getSliderNotification());
    }

    lastDragValue = (float) currentlyDraggedSliderValue;
    lastDragIndex = i;
}

void SliderPack::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    currentlyDragging = false;

    // Without a line the gesture was a normal drag, and the data already has the values unless
    // callbackOnMouseUp held them back. In that case the whole row goes over in one call.
    if (rightClickLine.getStart() == juce::Point<float>())
    {
        if (callbackOnMouseUp)
        {
            if (auto* d = getData())
            {
                juce::Array<float> values;

                for (auto* s : sliders)
                    values.add ((float) s->getValue());

                d->setFromFloatArray (values, juce::sendNotificationAsync, true);
            }
        }

        repaint();
        return;
    }

    applyRightClickLine();
}

void SliderPack::applyRightClickLine()
{
    auto* d = getData();

    // A right click without a movement has no length and changes nothing.
    if (d != nullptr && rightClickLine.getLength() > 0.0f)
    {
        juce::Array<float> values;
        const auto l = rightClickLine;

        for (int i = 0; i < sliders.size(); ++i)
        {
            auto* s = sliders.getUnchecked (i);
            const auto column = juce::Rectangle<float> ((float) s->getX(), 0.0f, (float) s->getWidth(), (float) getHeight());

            const auto crosses = [&] (juce::Line<float> edge)   { return l.intersects (edge); };
            // A column counts as touched if the line starts or ends in it or crosses one of its
            // borders. The border tests are needed for columns the line passes through without an
            // end in them.
            const auto touched = column.contains (l.getStart()) || column.contains (l.getEnd())
                              || crosses ({ column.getTopLeft(), column.getTopRight() })
                              || crosses ({ column.getTopRight(), column.getBottomRight() })
                              || crosses ({ column.getBottomLeft(), column.getBottomRight() })
                              || crosses ({ column.getTopLeft(), column.getBottomLeft() });

            if (! touched)
            {
                // The array is matched to the sliders by position, so an untouched column must
                // still add its present value, or the later ones would shift.
                values.add ((float) s->getValue());
                continue;
            }

            // The height where the line's extension meets the column's centre.
            const auto cx = column.getCentreX();
            // For a line from (10, 80) to (50, 40) and a centre at 20, y is 80 + 10 / 40 * -40 =
            // 70, which in a height of 100 is a proportion of 0.3. A vertical line has no slope to
            // follow, so its end height is taken.
            const auto dx = l.getEndX() - l.getStartX();
            const auto y = dx != 0.0f ? l.getStartY() + (cx - l.getStartX()) / dx * (l.getEndY() - l.getStartY())
                                      : l.getEndY();

            values.add ((float) getValueForHeight (i, y));
        }

        d->setFromFloatArray (values, juce::sendNotificationAsync, true);
        // The notification is asynchronous, so the sliders are brought up to date here and don't
        // wait for it.
        updateSliders();
    }

    rightClickLine = {};
    repaint();
}

void SliderPack::mouseDoubleClick (const juce::MouseEvent& e)
{
    // In toggle mode the two clicks of a double click have each set a value already; a reset to
    // the default would override them.
    if (! isEnabled() || toggleMaxMode)
        return;

    auto* d = getData();

    if (d == nullptr)
        return;

    const auto defaultValue = (float) d->getDefaultValue();

    if (e.mods.isShiftDown())
    {
        for (int i = 0; i < d->getNumSliders(); ++i)
            d->setValue (i, defaultValue, juce::sendNotificationAsync, false);
    }
    else if (getWidth() > 0)
    {
        d->setValue ((int) ((float) e.getMouseDownX() / (float) getWidth() * (float) sliders.size()), defaultValue,
                     juce::sendNotificationAsync, false);
    }

    updateSliders();
}

//==============================================================================
void SliderPack::paint (juce::Graphics& g)
{
    if (auto* m = getMethods())
        m->drawSliderPackBackground (g, *this);
}

void SliderPack::paintOverChildren (juce::Graphics& g)
{
    auto* d = getData();
    auto* m = getMethods();

    // rebuildSliders() gives each slider one alpha. If the counts differ, for instance after the
    // sliders were cleared while there was no data, the unchecked access below would read out of
    // bounds.
    if (d == nullptr || m == nullptr || displayAlphas.size() != sliders.size())
        return;

    if (isTimerRunning() && d->isFlashActive())
    {
        for (int i = 0; i < sliders.size(); ++i)
        {
            const auto alpha = displayAlphas.getUnchecked (i);

            if (alpha <= 0.0f)
                continue;

            auto* s = sliders.getUnchecked (i);
            // The position is in the slider's own coordinates. It serves as the pack's y as well,
            // because resized() places each slider at y 0 with the full height.
            const auto pos = (int) s->getPositionOfValue (s->getValue());
            int top, height;

            if (s->getMinimum() < 0.0)
            {
                // With a negative minimum the flash covers the part between the value and the
                // middle: position 25 in a height of 100 gives top 25 and height 25.
                const auto mid = s->getHeight() / 2;
                top = juce::jmin (pos, mid);
                height = std::abs (pos - mid);
            }
            else
            {
                top = pos;
                height = s->getHeight() - pos;
            }

            m->drawSliderPackFlashOverlay (g, *this, i, { s->getX(), top, s->getWidth(), height }, alpha);
        }
    }

    // The line and the popup exclude each other, and a line being drawn takes precedence.
    if (rightClickLine.getLength() != 0.0f)
        m->drawSliderPackRightClickLine (g, *this, rightClickLine);
    else if ((currentlyDragging || shiftHover) && d->isValueOverlayShown())
        m->drawSliderPackTextPopup (g, *this, getPopupText());
}

void SliderPack::resized()
{
    // The default place for the popup, at most 100 by 40 pixels; an area set explicitly is left
    // alone.
    if (! valueLabelAreaIsSet)
        popupArea = getLocalBounds().removeFromTop (juce::jmin (getHeight(), 40)).removeFromRight (juce::jmin (getWidth(), 100));

    const auto num = sliders.size();

    if (num == 0)
        return;

    auto* widths = sliderWidths.getArray();

    // Custom widths need one border more than there are sliders. Anything else, including a value
    // that is no array, falls back to equal columns.
    if (widths == nullptr || widths->size() != num + 1)
    {
        const auto step = (double) getWidth() / (double) num;

        for (int k = 0; k < num; ++k)
        {
            const auto start = (double) k * step;
            // The fraction lost by rounding the start down is added to the width, so rounding
            // errors don't pile up, and 1 pixel is left as a gap. With 8 sliders in 100 pixels the
            // step is 12.5: slider 0 covers 0 to 11, slider 1 begins at 12 with a width of 12 and
            // slider 2 begins at 25.
            const auto frac = start - std::floor (start);
            sliders.getUnchecked (k)->setBounds ((int) std::floor (start), 0, (int) std::floor (frac + step) - 1, getHeight());
        }

        return;
    }

    int x = 0;

    for (int k = 0; k < num; ++k)
    {
        // Borders 0.25 and 0.5 in a width of 400 make a column of 100 pixels. Each column gets at
        // least 5, and x adds up the real widths, so neighbours don't overlap.
        const auto w = juce::jmax (juce::roundToInt (((double) (*widths)[k + 1] - (double) (*widths)[k]) * getWidth()), 5);
        sliders.getUnchecked (k)->setBounds (x, 0, w, getHeight());
        x += w;
    }
}

void SliderPack::rebuildSliders()
{
    auto* d = getData();

    if (d == nullptr)
        return;

    const auto count = d->getNumSliders();
    // All flashes are reset and the array is sized to the new count, which paintOverChildren()
    // compares with the number of sliders.
    displayAlphas.clearQuick();
    displayAlphas.insertMultiple (0, 0.0f, count);

    // Sliders are removed and added only at the end, so the ones that stay keep their objects.
    while (sliders.size() > count)
        sliders.removeLast();

    const auto r = d->getRange();
    auto* classWriter = dynamic_cast<StyleClassWriter*> (&getLookAndFeel());
    int numAdded = 0;

    while (sliders.size() < count)
    {
        auto* s = sliders.add (new juce::Slider (juce::String (numAdded++)));

        // under a style sheet the sliders are drawn by the ".packslider" rules
        if (classWriter != nullptr)
            classWriter->addStyleClass (*s, "packslider");

        addAndMakeVisible (s);
        // Mouse events pass through to the pack. If a slider took them itself, one drag couldn't
        // run across several columns.
        s->setInterceptsMouseClicks (false, false);
        s->addListener (this);
        s->setSliderStyle (juce::Slider::LinearBarVertical);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        s->setRange (r.getStart(), r.getEnd(), d->getStepSize());
    }

    updateSliderColours();

    for (int i = 0; i < sliders.size(); ++i)
    {
        // Sliders that were kept still have the range of the former data, so all get the new one,
        // and before their value, which would otherwise be clamped to the old range.
        sliders.getUnchecked (i)->setRange (r.getStart(), r.getEnd(), d->getStepSize());
        sliders.getUnchecked (i)->setValue (sanitised (d->getValue (i)), juce::dontSendNotification);
    }

    if (getWidth() > 0)
        resized();
}

//==============================================================================
void SliderPack::sliderValueChanged (juce::Slider* s)
{
    const auto i = sliders.indexOf (s);

    // In toggle mode the chosen toggle value is stored and not the slider's own reading.
    if (auto* d = getData())
        d->setValue (i, (float) (toggleMaxMode ? toggleValue : s->getValue()),
                     callbackOnMouseUp ? juce::dontSendNotification : juce::sendNotificationSync,
                     ! callbackOnMouseUp);
}

void SliderPack::timerCallback()
{
    auto* d = getData();

    if (d == nullptr)
        return;

    if (rebuildPending)
    {
        // The rebuild sets all alphas to 0, so the code below finds nothing to fade in the same
        // tick.
        rebuildSliders();
        rebuildPending = false;
        stopTimer();
    }

    if (! d->isFlashActive())
        return;

    bool lowered = false;

    for (auto& a : displayAlphas)
    {
        if (a > 0.0f)
        {
            // A flash starts at 0.4 and loses 0.05 per tick of 30 ms, so it is gone after about
            // 240 ms. The timer stops once a tick finds nothing left to lower.
            a = juce::jmax (0.0f, a - 0.05f);
            lowered = true;
        }
    }

    if (lowered)
        repaint();
    else
        stopTimer();
}

void SliderPack::sliderPackChanged (SliderPackData* d, int)
{
    if (d == nullptr)
        return;

    for (int i = 0; i < sliders.size(); ++i)
    {
        // Setting without a notification is essential: otherwise sliderValueChanged() would write
        // the value straight back into the data that has just reported it.
        const auto v = (double) sanitised (d->getValue (i));

        if (sliders.getUnchecked (i)->getValue() != v)
            sliders.getUnchecked (i)->setValue (v, juce::dontSendNotification);
    }
}

void SliderPack::sliderAmountChanged (SliderPackData*, juce::var)
{
    // Several changes before the next tick lead to a single rebuild, as the flag is only set
    // again.
    rebuildPending = true;
    startTimer (timerInterval);
}

void SliderPack::displayedIndexChanged (SliderPackData*, int index)
{
    // The update runs later on the message thread, when the pack may be gone, so the callback
    // holds a weak reference and checks it first.
    juce::WeakReference<SliderPack> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, index]
    {
        auto* p = safeThis.get();

        if (p == nullptr)
            return;

        p->updateSliders();

        // A flash starts only when the index changes; the same index reported again just updates
        // the sliders. An index outside the row is remembered but has no column to flash.
        if (index != p->lastDisplayedIndex)
        {
            p->lastDisplayedIndex = index;

            if (juce::isPositiveAndBelow (index, p->displayAlphas.size()))
            {
                p->displayAlphas.set (index, 0.4f);
                p->startTimer (timerInterval);
            }
        }
    });
}

} // namespace orvo
