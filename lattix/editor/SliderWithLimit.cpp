/*
 * Shows one numeric property of a parameter's value tree as a bar slider and writes edits back
 * through an undo manager. The constructor works out a range from the tree, then binds the
 * slider's value object to the property, so dragged and typed values go straight into the tree.
 * Two listeners carry changes the other way: one replaces the text converter, the other
 * recalculates the range. Typed text passes through getValueFromText, which can widen the range
 * before Slider limits the number to it.
 */
#include "lattix/editor/SliderWithLimit.h"

#include "lattix/core/parameter/ParameterData.h"

#include <cmath>

namespace lattix
{

namespace
{
double getNumber (const juce::ValueTree& t, const char* id, double defaultValue)
{
    return t.hasProperty (id) ? (double) t[id] : defaultValue;
}

/** The larger of a value and a stored bound; a bound that is not a number gives the value. */
double upperOf (const juce::var& value, const juce::ValueTree& t, const char* id, double defaultValue)
{
    const auto bound = t.hasProperty (id) ? t[id] : juce::var (defaultValue);

    // Both sides must be numeric to be compared. A value of 3 with a bound of 1 gives 3, so a
    // stored value above its maximum still fits the bar.
    if ((value.isDouble() || value.isInt() || value.isInt64()) && (bound.isDouble() || bound.isInt() || bound.isInt64()))
        return juce::jmax ((double) value, (double) bound);

    return (double) value;
}

void setOrderedRange (juce::Slider& s, double a, double b, double interval)
{
    const auto lower = juce::jmin (a, b), upper = juce::jmax (a, b);

    // A range of zero width (bounds stored the wrong way round) is not taken: the bar keeps
    // its last range rather than moving the stored value.
    if (upper > lower)
        s.setRange (lower, upper, interval);
}
} // namespace

juce::String SliderWithLimit::formatValueAsCode (double v)
{
    // 12.0004 becomes "12." because its fraction is below 0.001, while 0.25 takes the 15-decimal
    // form and loses its zeros. 11.9996 is not nearly whole, since the fraction is measured from
    // the truncated 11.
    const auto whole = std::floor (v) == v;
    const auto nearlyWhole = std::abs (v) > 10.0 && std::abs (v - std::trunc (v)) < 0.001;

    if (whole || nearlyWhole)
        return juce::String ((juce::int64) std::trunc (v)) + ".";

    auto text = juce::String (v, 15);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0");

    return text;
}

//==============================================================================
SliderWithLimit::SliderWithLimitSetter::SliderWithLimitSetter()
{
    setSliderStyle (juce::Slider::LinearBar);
    setLookAndFeel (&laf);
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff666666));
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xff90ffb1));
}

SliderWithLimit::SliderWithLimitSetter::~SliderWithLimitSetter()
{
    // laf is a member and is destroyed before the Slider base, which must not keep pointing at it.
    setLookAndFeel (nullptr);
}

juce::String SliderWithLimit::SliderWithLimitSetter::getTextFromValue (double value)
{
    if (converter.active)
        return converter.getTextForValue (value);

    return formatValueAsCode (value);
}

double SliderWithLimit::SliderWithLimitSetter::getValueFromText (const juce::String& text)
{
    if (converter.active)
        return converter.getValueForText (text);

    const auto b = text.getDoubleValue();

    // "inf", "nan" or a number past double's range would widen the range to nothing usable
    // and be stored: such a text keeps the value
    if (! std::isfinite (b))
        return getValue();

    // Counts the typed decimals, at most 4, for an interval one digit finer: 0.25 becomes 2.5,
    // then 25, so n is 2 and the interval 0.001. Slider snaps to its interval, so a coarser one
    // could round the typed number.
    int n = 0;
    auto copy = b;

    while (n < 4 && copy != std::floor (copy))
    {
        copy *= 10.0;
        ++n;
    }

    const auto interval = std::pow (10.0, -(double) (n + 1));

    // A typed number outside the range widens it instead of being cut to it.
    if (b < getMinimum())
        setRange (b, getMaximum(), interval);

    // Also runs for a number inside the range, because the new interval has to be set.
    setRange (getMinimum(), juce::jmax (b, getMaximum()), interval);
    return b;
}

void SliderWithLimit::SliderWithLimitSetter::Laf::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                                   juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto range = s.getRange();
    // A range without length would divide by zero, so it draws an empty bar.
    auto p = range.getLength() > 0.0 ? juce::jlimit (0.0, 1.0, (s.getValue() - range.getStart()) / range.getLength()) : 0.0;

    if (s.getSkewFactor() != 1.0)
        p = std::pow (p, s.getSkewFactor());

    const auto bounds = s.getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff393939));
    g.fillRect (bounds);
    g.setColour (juce::Colour (0xff333333));
    g.drawRect (bounds, 1.0f);

    const auto bar = juce::Rectangle<float> (bounds.getX() + 2.0f, bounds.getY() + 2.0f,
                                             juce::jmax (0.0f, bounds.getWidth() - 4.0f), juce::jmax (0.0f, bounds.getHeight() - 4.0f));
    const auto left = bar.getX(), width = bar.getWidth();
    const auto centre = left + width * 0.5f;
    const auto e = left + (float) p * width;

    float from = left, to = e;

    // A range that crosses zero fills from the middle: in -1 to 1, a value of 0.5 gives p = 0.75
    // and fills from half to three quarters of the width.
    if (range.getStart() < 0.0 && range.getEnd() > 0.0)
    {
        if (s.getValue() > 0.0)
            from = centre, to = e;
        else
            from = e, to = centre;
    }

    g.setColour (juce::Colour (0xff646464));
    g.fillRect (juce::Rectangle<float> (from, bar.getY(), juce::jmax (0.0f, to - from), bar.getHeight()));
}

juce::Label* SliderWithLimit::SliderWithLimitSetter::Laf::createSliderTextBox (juce::Slider& s)
{
    auto* l = juce::LookAndFeel_V2::createSliderTextBox (s);
    l->setFont (juce::Font (14.0f, juce::Font::bold));
    return l;
}

//==============================================================================
SliderWithLimit::SliderWithLimit (juce::ValueTree d, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25),
      data (d)
{
    addAndMakeVisible (setter);

    converterWatcher.setCallback (data, { "TextToValueConverter" }, orvo::valuetree::AsyncMode::Asynchronously,
                                  [this] (const juce::Identifier&, const juce::var&)
                                  {
                                      setter.converter = parameter::ParameterInfo (parameter::ParameterData (data)).getConverter();
                                      // The value itself has not changed, so the text must be
                                      // refreshed explicitly.
                                      setter.updateText();
                                  });

    // Bars that edit a bound do not follow the bounds; they keep the range set below until a typed
    // number changes it.
    if (id.toString() != "MinValue" && id.toString() != "MaxValue")
        rangeWatcher.setCallback (data, { "MinValue", "MaxValue" }, orvo::valuetree::AsyncMode::Asynchronously,
                                  [this] (const juce::Identifier& changed, const juce::var& v) { updateRange (changed, v); });

    const auto v = data[id];
    // Including 0 lets the bar start at zero even when MinValue is 20.
    const auto lower = juce::jmin (getNumber (data, "MinValue", 0.0), (double) v, 0.0);
    const auto upper = upperOf (v, data, "MaxValue", 1.0);
    setOrderedRange (setter, lower, upper, getNumber (data, "StepSize", 0.01));

    setter.setScrollWheelEnabled (false);
    // Binding comes after the range: Slider writes a value it has limited back to its value
    // object, so a bound property could be cut to the default range.
    setter.getValueObject().referTo (data.getPropertyAsValue (id, um, true));
}

SliderWithLimit::~SliderWithLimit()
{
    // The callbacks use setter, which is destroyed before the watchers because it is declared
    // after them, so they are released here first.
    converterWatcher.reset();
    rangeWatcher.reset();
}

void SliderWithLimit::updateRange (const juce::Identifier&, const juce::var& x)
{
    // x is the bound that changed. MinValue set to 5 with MaxValue at 1 gives 5 for both ends,
    // which setOrderedRange does not apply.
    const auto lower = juce::jmin (getNumber (data, "MinValue", 0.0), (double) x);
    const auto upper = upperOf (x, data, "MaxValue", 1.0);
    setOrderedRange (setter, lower, upper, getNumber (data, "StepSize", 0.01));
}

} // namespace lattix
