/*
 * Each draw callback with a script counterpart runs the same sequence: ask functionDefined, pack
 * the component's state into a dynamic object, and hand it to callScripted. A true result ends the
 * paint; otherwise control falls through to the built-in base class drawing, so something is drawn
 * even while the script is busy or after it fails. Callbacks that only handle text ask
 * scriptDrawsFunction instead and stay out of the way when the script has drawn the text itself.
 * The property names set here are what script functions read, so renaming or dropping one changes
 * what existing scripts receive.
 */
#include "scripting/components/ScriptedLookAndFeel.h"

#include "engine/processors/modulator_chain/ModulationDisplayValue.h"
#include "scripting/components/PathObject.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace orvo::ScriptingObjects
{

// The scripted drawing of popup menus, buttons, sliders, combo boxes and number tags.

namespace
{
    /** Buttons of the preset browser fall back to the browser's own button drawing. */
    bool isInPresetBrowserTile (juce::Component& b)
    {
        // Only the nearest enclosing tile counts. A button in a tile with other content gets false
        // even if a preset browser tile lies further up, and so does one in a tile without
        // content.
        if (auto* tile = b.findParentComponentOfClass<FloatingTile>())
            if (auto* content = tile->getContent())
                return content->getPanelTypeId() == juce::Identifier ("PresetBrowser");

        return false;
    }

    // Keys under which the script finds the colours. The integers below are the IDs those colours
    // are looked up by on the component, not colour values themselves.
    const juce::Identifier bgColourId ("bgColour"), itemColour1Id ("itemColour1"), itemColour2Id ("itemColour2"),
                           textColourId ("textColour");

    constexpr int bgColour = 0xff123535, itemColour1 = 0xff123533, itemColour2 = 0xff123534, textColour = 0xff123536;

    juce::var toArea (juce::Rectangle<float> r)
    {
        // The order is x, y, width, height, the form scripts receive every area in: a rectangle at
        // (10, 20) of size 100 by 30 arrives as [10, 20, 100, 30].
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    juce::var toArea (juce::Rectangle<int> r)     { return toArea (r.toFloat()); }

    // Widened to 64 bits because an opaque colour does not fit a signed 32-bit integer: 0xff000000
    // has to arrive as 4278190080, not as a negative number.
    juce::var toArgb (juce::Colour c)             { return (juce::int64) c.getARGB(); }

    // Writes all four keys whatever the component has set; a colour not specified on the component
    // itself arrives as 0, so a script can count on the keys being there.
    void setStandardColours (juce::DynamicObject* obj, juce::Component& c)
    {
        using Laf = ScriptedLookAndFeel::Laf;
        Laf::setColourOrBlack (obj, bgColourId, c, bgColour);
        Laf::setColourOrBlack (obj, itemColour1Id, c, itemColour1);
        Laf::setColourOrBlack (obj, itemColour2Id, c, itemColour2);
        Laf::setColourOrBlack (obj, textColourId, c, textColour);
    }

    /** The slider's value without the assertion JUCE makes for two-value styles. */
    double currentValue (juce::Slider& s)
    {
        return (double) s.getValueObject().getValue();
    }

    /** The modulation state a slider's owner left in its properties, with the slider's own
        normalised value when no modulation is active.
    */
    void writeModulationKeys (juce::DynamicObject* obj, juce::Slider& s)
    {
        // While modulation is active the normalised value stored by the owner is kept. Otherwise
        // it is replaced by one worked out from the slider now, so it matches the value being
        // painted.
        auto d = ModulationDisplayValue::readFromProperties (s.getProperties());

        if (! d.modulationActive)
            d.valueNormalized = ScriptedLookAndFeel::Laf::normalise (s, currentValue (s));

        // Writes straight into the property set of the object the script gets, so a key set both
        // here and by the caller keeps whichever value was written last.
        d.writeToObject (obj->getProperties());
    }
}

// Maps a value to 0..1 along the slider's skewed range. With a range of 0 to 10 and a skew of 0.5,
// a value of 2.5 gives a proportion of 0.25 and then 0.25 to the power of 0.5, which is 0.5.
double ScriptedLookAndFeel::Laf::normalise (const juce::Slider& s, double v)
{
    const auto range = s.getMaximum() - s.getMinimum();
    // An empty range gives 0 instead of a division by zero. The limit has to come before the power
    // below, as a negative proportion with a fractional skew would give NaN.
    auto p = range > 0.0 ? juce::jlimit (0.0, 1.0, (v - s.getMinimum()) / range) : 0.0;
    const auto skew = s.getSkewFactor();

    if (skew != 1.0)
        p = std::pow (p, skew);

    return p;
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Static, so the identifier is looked up in JUCE's string pool once and not at every paint;
    // the same holds for the names in the other callbacks.
    static const juce::Identifier name ("drawPopupMenuBackground");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        // The var owns the counted object from here on, which frees it on the early return as well
        // as on the way to the built-in drawing.
        juce::var props (obj);
        obj->setProperty ("width", width);
        obj->setProperty ("height", height);

        // Can still be false after functionDefined said yes: the locks are tried anew in each
        // call, and the script thread may have taken them in between. There is no component to
        // pass, as JUCE's callback does not supply one.
        if (callScripted (g, name, props, nullptr))
            return;
    }

    AlertWindowLookAndFeel::drawPopupMenuBackground (g, width, height);
}

// The shortcut text and the item's own text colour are not passed to the script; they only reach
// the built-in drawing at the end.
void ScriptedLookAndFeel::Laf::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                  bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                                  const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    static const juce::Identifier name ("drawPopupMenuItem");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        obj->setProperty ("area", toArea (area));
        obj->setProperty ("isSeparator", isSeparator);
        obj->setProperty ("isSectionHeader", false);
        obj->setProperty ("isActive", isActive);
        obj->setProperty ("isHighlighted", isHighlighted);
        obj->setProperty ("isTicked", isTicked);
        obj->setProperty ("hasSubMenu", hasSubMenu);
        obj->setProperty ("text", text);

        // Stays undefined for an item without an icon, or with an icon that is not a DrawablePath,
        // so a script must test it before drawing it.
        juce::var path;

        if (auto* drawablePath = dynamic_cast<const juce::DrawablePath*> (icon))
        {
            // A fresh counted reference keeps the look-and-feel alive while its script processor
            // is used. It may be null if the locks have become busy since the test above; the item
            // then goes on without a path.
            if (auto o = getForCall())
            {
                auto* p = new PathObject (o->getScriptProcessor());
                // The var takes ownership before the path is filled in; the raw pointer stays
                // valid for the next line because the var holds a count.
                path = juce::var (p);
                p->setPath (drawablePath->getPath());
            }
        }

        obj->setProperty ("path", path);

        if (callScripted (g, name, props, nullptr))
            return;
    }

    PopupLookAndFeel::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                         shortcutKeyText, icon, textColourToUse);
}

void ScriptedLookAndFeel::Laf::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                           const juce::String& sectionName)
{
    // Section headers share the script function of ordinary items. The script tells them apart by
    // isSectionHeader, which is true only here, with the state flags all false.
    static const juce::Identifier name ("drawPopupMenuItem");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        obj->setProperty ("area", toArea (area));
        obj->setProperty ("isSeparator", false);
        obj->setProperty ("isSectionHeader", true);
        obj->setProperty ("isActive", false);
        obj->setProperty ("isHighlighted", false);
        obj->setProperty ("isTicked", false);
        obj->setProperty ("hasSubMenu", false);
        obj->setProperty ("text", sectionName);

        if (callScripted (g, name, props, nullptr))
            return;
    }

    PopupLookAndFeel::drawPopupMenuSectionHeader (g, area, sectionName);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown)
{
    static const juce::Identifier name ("drawToggleButton");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, b);
        obj->setProperty ("area", toArea (b.getLocalBounds()));
        obj->setProperty ("enabled", b.isEnabled());
        obj->setProperty ("text", b.getButtonText());
        obj->setProperty ("over", isHighlighted);
        // Asks the button itself, children included, and not the isDown argument, which only the
        // built-in drawing below uses.
        obj->setProperty ("down", b.isMouseButtonDown (true));
        obj->setProperty ("value", (bool) b.getToggleStateValue().getValue());
        setStandardColours (obj, b);
        addParentFloatingTile (obj, b);

        if (callScripted (g, name, props, &b))
            return;
    }

    GlobalOrvoLookAndFeel::drawToggleButton (g, b, isHighlighted, isDown);
}

void ScriptedLookAndFeel::Laf::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour,
                                                     bool isHighlighted, bool isDown)
{
    static const juce::Identifier name ("drawDialogButton");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, b);
        obj->setProperty ("area", toArea (b.getLocalBounds()));
        obj->setProperty ("text", b.getButtonText());
        obj->setProperty ("enabled", b.isEnabled());
        obj->setProperty ("over", isHighlighted);
        obj->setProperty ("down", isDown);
        obj->setProperty ("value", b.getToggleState());
        // The background is the colour JUCE hands in, while the text colour is the preset
        // browser's fixed one. Colours set on the button are not looked up here, unlike in
        // drawToggleButton.
        obj->setProperty ("bgColour", toArgb (backgroundColour));
        obj->setProperty ("textColour", toArgb (PresetBrowserLookAndFeelMethods::textColour));
        addParentFloatingTile (obj, b);

        if (callScripted (g, name, props, &b))
            return;
    }

    // drawButtonText makes the same choice with the same test. Keep the two in step, or a button
    // gets the background of one style and the text of the other.
    if (isInPresetBrowserTile (b))
        drawPresetBrowserButtonBackground (g, b);
    else
        AlertWindowLookAndFeel::drawButtonBackground (g, b, backgroundColour, isHighlighted, isDown);
}

// JUCE's TextButton paints its background first and its text second, so the scripted call for this
// button has already been made when this runs. The name asked for must stay the one used in
// drawButtonBackground.
void ScriptedLookAndFeel::Laf::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown)
{
    // The scripted background drew the text already; after a failed call the built-in
    // background was drawn and gets its text here.
    if (scriptDrawsFunction ("drawDialogButton"))
        return;

    if (isInPresetBrowserTile (b))
        drawPresetBrowserButtonText (g, b, isHighlighted, isDown);
    else
        AlertWindowLookAndFeel::drawButtonText (g, b, isHighlighted, isDown);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                                 juce::Slider& s)
{
    static const juce::Identifier name ("drawRotarySlider");

    if (functionDefined (name))
    {
        // The script gets the whole local bounds as its area, part of which a text box would
        // cover. The test keeps later paints from setting the style again once the box is gone.
        if (s.getTextBoxPosition() != juce::Slider::NoTextBox)
            s.setTextBoxStyle (juce::Slider::NoTextBox, false, -1, -1);

        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, s);
        obj->setProperty ("enabled", s.isEnabled());
        obj->setProperty ("text", s.getName());
        obj->setProperty ("area", toArea (s.getLocalBounds()));
        obj->setProperty ("valueAsText", s.getTextFromValue (currentValue (s)));
        obj->setProperty ("value", currentValue (s));
        writeModulationKeys (obj, s);
        // The same text as valueAsText under a second key; the suffix on its own follows in the
        // next property.
        obj->setProperty ("valueSuffixString", s.getTextFromValue (currentValue (s)));
        obj->setProperty ("suffix", s.getTextValueSuffix());
        obj->setProperty ("skew", s.getSkewFactor());
        obj->setProperty ("min", s.getMinimum());
        obj->setProperty ("max", s.getMaximum());
        obj->setProperty ("clicked", s.isMouseButtonDown (false));
        obj->setProperty ("hover", s.isMouseOver (false));
        setStandardColours (obj, s);
        addParentFloatingTile (obj, s);

        if (callScripted (g, name, props, &s))
            return;
    }

    juce::ignoreUnused (x, y, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
    // Only the size and the slider carry information into the built-in drawing. Position and
    // angles are replaced by -1, so a change to those arguments has no effect on what is drawn.
    GlobalOrvoLookAndFeel::drawRotarySlider (g, -1, -1, width, height, -1.0f, -1.0f, -1.0f, s);
}

void ScriptedLookAndFeel::Laf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float minSliderPos, float maxSliderPos,
                                                 const juce::Slider::SliderStyle style, juce::Slider& s)
{
    static const juce::Identifier name ("drawLinearSlider");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, s);
        obj->setProperty ("enabled", s.isEnabled());
        obj->setProperty ("text", s.getName());
        writeModulationKeys (obj, s);
        obj->setProperty ("area", toArea (s.getLocalBounds()));
        obj->setProperty ("valueAsText", s.getTextFromValue (currentValue (s)));
        obj->setProperty ("valueSuffixString", s.getTextFromValue (currentValue (s)));
        obj->setProperty ("suffix", s.getTextValueSuffix());
        obj->setProperty ("skew", s.getSkewFactor());
        obj->setProperty ("style", (int) style);
        obj->setProperty ("min", s.getMinimum());
        obj->setProperty ("max", s.getMaximum());
        obj->setProperty ("value", currentValue (s));

        // JUCE asserts when the minimum or maximum value is read from a single-value slider, so
        // every style but these two passes the fixed pair 0 and 1.
        const bool twoValues = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
        const auto rangeMin = twoValues ? s.getMinValue() : 0.0;
        const auto rangeMax = twoValues ? s.getMaxValue() : 1.0;
        obj->setProperty ("valueRangeStyleMin", rangeMin);
        obj->setProperty ("valueRangeStyleMax", rangeMax);
        // Uses the slider's own range and skew: thumbs at 25 and 75 on an unskewed range of 0 to
        // 100 arrive as 0.25 and 0.75.
        obj->setProperty ("valueRangeStyleMinNormalized", normalise (s, rangeMin));
        obj->setProperty ("valueRangeStyleMaxNormalized", normalise (s, rangeMax));
        obj->setProperty ("clicked", s.isMouseButtonDown (false));
        obj->setProperty ("hover", s.isMouseOver (false));
        setStandardColours (obj, s);

        // A slider of a pack is drawn in the pack's name and colours.
        if (auto* pack = s.findParentComponentOfClass<SliderPack>())
        {
            // Must come after the slider's own name and colours were written, as it overwrites
            // them. A colour the pack does not specify becomes 0; the slider's colour is not kept.
            obj->setProperty ("text", pack->getName());
            setColourOrBlack (obj, bgColourId, *pack, juce::Slider::backgroundColourId);
            setColourOrBlack (obj, itemColour1Id, *pack, juce::Slider::thumbColourId);
            setColourOrBlack (obj, itemColour2Id, *pack, juce::Slider::textBoxOutlineColourId);
            setColourOrBlack (obj, textColourId, *pack, juce::Slider::trackColourId);
        }

        addParentFloatingTile (obj, s);

        if (callScripted (g, name, props, &s))
            return;
    }

    juce::ignoreUnused (x, y, sliderPos, minSliderPos, maxSliderPos);
    GlobalOrvoLookAndFeel::drawLinearSlider (g, -1, -1, width, height, -1.0f, -1.0f, -1.0f, style, s);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                             int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    static const juce::Identifier name ("drawComboBox");

    if (functionDefined (name))
    {
        auto text = box.getText();

        // The script draws the placeholder too, so an empty text is replaced here: one wording for
        // a box with items but no selection, another for a box with no items.
        if (text.isEmpty())
            text = box.getNumItems() > 0 ? box.getTextWhenNothingSelected() : box.getTextWhenNoChoicesAvailable();

        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, box);
        obj->setProperty ("area", toArea (box.getLocalBounds()));
        obj->setProperty ("text", text);
        obj->setProperty ("active", box.getSelectedId() != 0);
        // A box without items is reported as disabled even when the component itself is enabled,
        // since there is nothing to choose.
        obj->setProperty ("enabled", box.isEnabled() && box.getNumItems() > 0);
        // Stays true while the mouse button is held or the menu is open, so the box does not lose
        // its highlight when the mouse moves off it into the popup.
        obj->setProperty ("hover", box.isMouseOver (true) || box.isMouseButtonDown (true) || box.isPopupActive());
        obj->setProperty ("down", box.isMouseButtonDown (true));
        setStandardColours (obj, box);
        addParentFloatingTile (obj, box);

        if (callScripted (g, name, props, &box))
            return;
    }

    PopupLookAndFeel::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

void ScriptedLookAndFeel::Laf::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label is a child component and paints over the box, so it would show the text a second
    // time on top of the script's drawing.
    if (scriptDrawsFunction ("drawComboBox"))
    {
        label.setVisible (false);
        return;
    }

    // Shown again when a failed call has put the box back to the built-in drawing.
    label.setVisible (true);
    PopupLookAndFeel::positionComboBoxText (box, label);
}

void ScriptedLookAndFeel::Laf::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // The placeholder is already part of the text that drawComboBox gave the script; going on
    // would draw it twice.
    if (scriptDrawsFunction ("drawComboBox"))
    {
        label.setVisible (false);
        return;
    }

    PopupLookAndFeel::drawComboBoxTextWhenNothingSelected (g, box, label);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawNumberTag (juce::Graphics& g, juce::Component& tag, const juce::Colour& colour,
                                              juce::Rectangle<int> area, int offset, int size, int number)
{
    static const juce::Identifier name ("drawNumberTag");

    // No test for the function first: the call itself tells whether there is one.
    if (number != -1 && get() != nullptr)
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        obj->setProperty ("area", toArea (area));
        // Tag numbers start at 1 and the script's index at 0: tag 3 arrives as macroIndex 2. A
        // number of -1 does not get here and goes straight to the built-in drawing.
        obj->setProperty ("macroIndex", number - 1);
        setStandardColours (obj, tag);

        if (callScripted (g, name, props, nullptr))
            return;
    }

    NumberTag::LookAndFeelMethods::drawNumberTag (g, tag, colour, area, offset, size, number);
}

} // namespace orvo::ScriptingObjects
