/*
 * Draws and measures popup menus, menu bars, combo boxes and tooltips, mostly as dark surfaces
 * with soft vertical gradients. Menu code goes through getPopupMenuFont(), which derives its font
 * from comboBoxFont and the device type, so measuring and drawing start from the same font. Combo
 * boxes use a second path: drawComboBox() finds the text colour and paints the box and arrow,
 * while positionComboBoxText() and drawComboBoxTextWhenNothingSelected() share one text area
 * beside them. Sizes that appear in two methods have to change together.
 */
#include "ui/data_editors/PopupLookAndFeel.h"

#include "engine/foundation/helpers/DeviceType.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

#include <cmath>

namespace orvo
{

namespace
{
    bool isDesktop() noexcept     { return DeviceType::getCurrent() == DeviceType::Desktop; }

    /** Fills the rectangle with a vertical gradient of the colour, its brightness multiplied
        by top at the top and by bottom at the bottom.
    */
    void fillBrightnessGradient (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, float top, float bottom)
    {
        g.setGradientFill (juce::ColourGradient (c.withMultipliedBrightness (top), 0.0f, r.getY(),
                                                 c.withMultipliedBrightness (bottom), 0.0f, r.getBottom(), false));
        g.fillRect (r);
    }
}

PopupLookAndFeel::PopupLookAndFeel()
    : comboBoxFont (LatoFonts::getBold (14.0f))
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff333333));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff333333));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffaaaaaa));
}

//==============================================================================
void PopupLookAndFeel::drawControlBackground (juce::Graphics& g, int x, int y, int width, int height,
                                              juce::Component* c, bool isDown)
{
    using Ids = GlobalOrvoLookAndFeel::FrameworkColourIds;

    // With a component, the colours are looked up through its parents too; without one, fixed dark
    // defaults apply. A press lightens the bottom more than the top, which flattens the gradient.
    auto top = c != nullptr ? c->findColour (Ids::itemColour1, true) : juce::Colour (0x66333333);
    auto bottom = c != nullptr ? c->findColour (Ids::itemColour2, true) : juce::Colour (0xfb111111);

    bottom = bottom.withMultipliedBrightness (isDown ? 1.9f : 1.0f);
    top = top.withMultipliedBrightness (isDown ? 1.6f : 1.1f);

    // Fixed coordinates, so that controls side by side share one shading.
    g.setGradientFill (juce::ColourGradient (top, 64.0f, 8.0f, bottom, 64.0f, (float) height + 32.0f, false));
    g.fillRect (x, y, width, height);

    g.setColour (c != nullptr ? c->findColour (Ids::bgColour, true) : juce::Colours::white.withAlpha (0.3f));

    if (width > 0 && height > 0)
        g.drawRect (x, y, width, height, 1);
}

int PopupLookAndFeel::showAtComponent (juce::PopupMenu& menu, juce::Component* c, bool alignToComponent)
{
    auto options = juce::PopupMenu::Options().withTargetComponent (c);

    // This has to follow withTargetComponent(), which sets the target area as well. The area
    // becomes an empty rectangle at the mouse, so the menu opens there while the component stays
    // its target.
    if (! alignToComponent)
        options = options.withTargetScreenArea (juce::Rectangle<int> (juce::Desktop::getMousePosition(), juce::Desktop::getMousePosition()));

   #if JUCE_MODAL_LOOPS_PERMITTED
    return menu.showMenu (options);
   #else
    menu.showMenuAsync (options);
    // The menu is still open at this point, so 0 says nothing about the user's choice. Only the
    // modal branch returns the chosen id.
    return 0;
   #endif
}

//==============================================================================
void PopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto bg = findColour (juce::PopupMenu::backgroundColourId);
    g.setGradientFill (juce::ColourGradient (bg.withMultipliedBrightness (1.1f), 0.0f, 0.0f,
                                             bg.withMultipliedBrightness (0.9f), 0.0f, (float) height, false));
    g.fillAll();

    g.setColour (juce::Colour (0xff555555));
    g.drawRect (0, 0, width, height, 1);
    g.setColour (findColour (juce::PopupMenu::textColourId));
}

void PopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                          bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (juce::Colour (0x55999999));
        g.fillRect (area.getX(), area.getY() + area.getHeight() / 2 - 1, area.getWidth(), 1);
        return;
    }

    // The item's own colour applies while it isn't highlighted; the highlight below replaces it so
    // that the text stays readable on the light bar.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        const auto hl = findColour (juce::PopupMenu::highlightedBackgroundColourId);
        g.setGradientFill (juce::ColourGradient (hl.withMultipliedBrightness (1.4f), 0.0f, (float) r.getY(),
                                                 hl.withMultipliedBrightness (1.1f), 0.0f, (float) r.getBottom(), false));
        g.fillRect (r);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour);

    // The opacity has to be set after the colour, because setColour() would bring back full
    // strength.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();
    // The text may fill at most 1 / 1.3 of the item: a height of 16 limits the font to about 12.3,
    // while at 20 a 14 point font stays as it is.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The icon column is cut off even when there is neither icon nor tick, so the texts of all
    // items line up. An item 24 high has r 22 high, so the column is 27 wide and the icon gets 21
    // x 16.
    auto iconArea = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4)).reduced (3).toFloat();

    if (icon != nullptr)
    {
        // A plain path is filled with the item's current colour and follows highlighting and
        // dimming. Other drawables keep their own colours and are shrunk to fit but not enlarged.
        // An icon takes the place of the tick.
        if (auto* dp = dynamic_cast<const juce::DrawablePath*> (icon))
        {
            auto p = dp->getPath();
            p.scaleToFit (iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(), true);
            g.fillPath (p);
        }
        else
        {
            icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        }
    }
    else if (isTicked)
    {
        auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // The arrow takes its strip off r before the text is drawn, so the text can't run into it.
        // Its size follows the font's ascent.
        const auto a = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) a).getX();
        const auto m = (float) r.getCentreY();

        juce::Path p;
        p.addTriangle (x, m - a * 0.5f, x, m + a * 0.5f, x + a * 0.6f, m);
        g.fillPath (p);
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is drawn in the same rectangle as the text, against the right edge, and is
        // made smaller and narrower to leave the text more room.
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void PopupLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colours::white);
    // Using 80 percent of the height lifts the bottom-aligned name off the items below: an area 24
    // high gives 19.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

juce::Font PopupLookAndFeel::getPopupMenuFont()
{
    // Just this typeface gets a size by device; a different font in comboBoxFont keeps the height
    // it was given.
    if (comboBoxFont.getTypefaceName() == "Oxygen")
        return comboBoxFont.withHeight (isDesktop() ? 16.0f : 24.0f);

    return comboBoxFont;
}

void PopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                  int& idealWidth, int& idealHeight)
{
    // This comes before the separator check, so away from the desktop a separator is 28 high like
    // the other items.
    if (! isDesktop())
    {
        idealHeight = 28;
        idealWidth = getPopupMenuFont().getStringWidth (text) + 50;
        return;
    }

    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    // Without a standard height the font decides: 14 * 1.3 rounds to 18. With one, the font
    // shrinks by the same 1.3 as in drawPopupMenuItem(); keep the two factors equal, because the
    // width measured here is for the text drawn there.
    if (standardMenuItemHeight <= 0)
        standardMenuItemHeight = juce::roundToInt (font.getHeight() * 1.3f);
    else if (font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = juce::jmax (standardMenuItemHeight, 18);
    // Twice the height is added for what surrounds the text. At 18 that is 36: 2 for the border,
    // 20 for the icon column, 3 for the right margin and 11 to spare.
    idealWidth = font.getStringWidth (text) + idealHeight * 2;
}

void PopupLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    const juce::Colour c (0xff282828);

    g.setColour (c);
    g.fillRect (0, 0, width, 1);
    g.fillRect (0, height - 1, width, 1);

    g.setGradientFill (juce::ColourGradient (c, 0.0f, 0.0f, c.darker (0.13f), 0.0f, (float) height, false));
    // The gradient fills the space between the two edge lines; jmax() keeps the height from going
    // negative in a bar less than 2 pixels high.
    g.fillRect (0, 1, width, juce::jmax (0, height - 2));

    g.setColour (juce::Colour (0xff959595));
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
}

void PopupLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                        bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& bar)
{
    // The disabled state is tested first, so a disabled bar shows no highlight under the mouse.
    // The gradient further down uses the same 1.4 and 1.1 as a highlighted popup item, so an open
    // menu and its title match.
    if (! bar.isEnabled())
    {
        g.setColour (findColour (juce::PopupMenu::textColourId));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        fillBrightnessGradient (g, { 0.0f, 0.0f, (float) width, (float) height },
                                findColour (juce::PopupMenu::highlightedBackgroundColourId), 1.4f, 1.1f);
        g.setColour (juce::Colour (0xff444444));
    }
    else
    {
        g.setColour (juce::Colour (0xffbdbdbd));
    }

    g.setFont (getPopupMenuFont());
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

juce::Component* PopupLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A parent set in the options wins over this choice, and options without a target component go
    // on to the base class.
    const auto type = DeviceType::getCurrent();

    // The plug-in variants of tablets and phones have no desktop for a menu window.
    if ((type == DeviceType::iPadAUv3 || type == DeviceType::iPhoneAUv3)
        && options.getParentComponent() == nullptr && options.getTargetComponent() != nullptr)
        return options.getTargetComponent()->getTopLevelComponent();

    return juce::LookAndFeel_V3::getParentComponentForMenuOptions (options);
}

//==============================================================================
juce::Path PopupLookAndFeel::createComboBoxArrow()
{
    // The triangle points down, as y grows downwards. Its unit size means nothing by itself; the
    // caller scales it.
    juce::Path p;
    p.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.6f);
    return p;
}

void PopupLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                     int, int, int, int, juce::ComboBox& box)
{
    // A box nobody gave the framework text colour (the path box of a file chooser) would get
    // the look-and-feel's fallback, black, on the dark background: it gets white instead.
    auto textColour = juce::Colours::white;

    // The search starts at the box and stops at the nearest component with the colour set on
    // itself, so a box can override its panel.
    for (auto* c = (juce::Component*) &box; c != nullptr; c = c->getParentComponent())
    {
        if (c->isColourSpecified (GlobalOrvoLookAndFeel::textColour))
        {
            textColour = c->findColour (GlobalOrvoLookAndFeel::textColour);
            break;
        }
    }

    // Setting a colour inside a paint call doesn't cause endless repaints: JUCE reacts to
    // setColour() only when the value has changed.
    box.setColour (juce::ComboBox::textColourId, textColour);

    drawControlBackground (g, 0, 0, width, height - 2, &box, isButtonDown);

    auto arrow = createComboBoxArrow();
    // The arrow fits a 12 x 12 square that is centred in the height: a box 32 high places it from
    // y = 10 to 22. It begins 20 pixels from the right edge, exactly where the text area ends.
    arrow.scaleToFit ((float) (width - 20), (float) (height - 12) / 2.0f, 12.0f, 12.0f, true);
    g.setColour (textColour);
    g.fillPath (arrow);
}

juce::Font PopupLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return comboBoxFont;
}

void PopupLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Boxes under 20 pixels get margins of 2 instead of 5, or little text height would remain: 18
    // leaves 14 rather than 8. drawComboBoxTextWhenNothingSelected() repeats these bounds, so that
    // its text appears where a selected item's text would.
    if (box.getHeight() >= 20)
        label.setBounds (5, 5, box.getWidth() - 25, box.getHeight() - 10);
    else
        label.setBounds (5, 2, box.getWidth() - 25, box.getHeight() - 4);

    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options PopupLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V3::getOptionsForComboBoxPopupMenu (box, label);
    // The box's "popupAlignment" property moves the menu; a box without it, or with a value not
    // handled below, keeps the default place.
    const auto alignment = box.getProperties()["popupAlignment"].toString();

    if (alignment.isEmpty())
        return options;

    auto s = 1.0f;

    // The target area is in screen coordinates but the box's size is in its own, so the scales of
    // the box and all its parents are multiplied. At a total scale of 2, a box of 100 x 30 counts
    // as 200 x 60, and "topRight" moves the area by (200, -60).
    for (auto* c = static_cast<juce::Component*> (&box); c != nullptr; c = c->getParentComponent())
    {
        const auto t = c->getTransform();
        s *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    }

    auto area = options.getTargetScreenArea().toFloat();
    const auto w = (float) box.getWidth() * s;
    const auto h = (float) box.getHeight() * s;

    if (alignment == "topRight")
        area = area.translated (w, -h);
    else if (alignment == "bottomRight")
        area = area.translated (w, 0.0f);
    else if (alignment == "top")
        area = area.translated (0.0f, -h);
    else
        return options;

    return options.withTargetScreenArea (area.toNearestInt());
}

void PopupLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    const auto c = box.findColour (GlobalOrvoLookAndFeel::textColour, false);
    // Half the alpha sets this hint apart from a real selection.
    g.setColour (c.withMultipliedAlpha (0.5f));
    g.setFont (comboBoxFont);

    const auto area = box.getHeight() >= 20 ? juce::Rectangle<int> (5, 5, box.getWidth() - 25, box.getHeight() - 10)
                                            : juce::Rectangle<int> (5, 2, box.getWidth() - 25, box.getHeight() - 4);

    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(), 1);
}

void PopupLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colour (0xff444444));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawRect (0, 0, width, height, 1);
    g.setFont (LatoFonts::getBold (14.0f));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, true);
}

juce::Rectangle<int> PopupLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& c)
{
    // The label gets a third of the row, up to 200. On the right, a strip two pixels wider than
    // the row's height stays free: a row of 600 x 30 gives a content 368 wide that ends at 568.
    const auto w = juce::jmin (c.getWidth() / 3, 200);
    return { w, 1, c.getWidth() - c.getHeight() - w - 2, c.getHeight() - 3 };
}

} // namespace orvo
