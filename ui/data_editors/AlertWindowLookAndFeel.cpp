/*
 * Paints alert windows, text buttons, menu backgrounds and progress bars from a dark and a bright
 * colour, with Lato fonts in fixed sizes. The constructor copies the pair into the popup menu's
 * colour ids, swapped for the highlighted item. The menu background is looked up by id when
 * painted, while alert boxes and progress bars read the two members directly. Buttons prefer
 * colours set on the button itself.
 */
#include "ui/data_editors/AlertWindowLookAndFeel.h"

#include "engine/foundation/helpers/DeviceType.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

AlertWindowLookAndFeel::AlertWindowLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, dark);
    setColour (juce::PopupMenu::textColourId, bright);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, bright);
    setColour (juce::PopupMenu::highlightedTextColourId, dark);
    setColour (juce::PopupMenu::headerTextColourId, dark);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1).withAlpha (0.5f));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
}

void AlertWindowLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& w, const juce::Rectangle<int>& textArea,
                                           juce::TextLayout& layout)
{
    g.setGradientFill (juce::ColourGradient (dark.withMultipliedBrightness (1.4f), 0.0f, 0.0f,
                                             dark, 0.0f, (float) w.getHeight(), false));
    g.fillAll();

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillRect (0, 0, w.getWidth(), 37);

    // The layout arrives with its own colours, so they are replaced before it is drawn. Only the
    // first run of a line is changed, and lines without runs are skipped because getUnchecked does
    // no range check.
    for (int i = 0; i < layout.getNumLines(); ++i)
        if (auto& line = layout.getLine (i); line.runs.size() > 0)
            line.runs.getUnchecked (0)->colour = bright;

    layout.draw (g, textArea.toFloat());

    // Drawn last, so that neither the gradient nor the title strip covers the outline.
    g.setColour (bright);
    g.drawRect (0, 0, w.getWidth(), w.getHeight(), 1);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowTitleFont()
{
    return LatoFonts::getBold (DeviceType::getCurrent() == DeviceType::Desktop ? 17.0f : 24.0f);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowMessageFont()  { return LatoFonts::getBold (14.0f); }
juce::Font AlertWindowLookAndFeel::getAlertWindowFont()         { return LatoFonts::getBold (14.0f); }

void AlertWindowLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                   bool isHighlighted, bool isDown)
{
    // The colour passed in is ignored: a colour specified on the button wins, otherwise the bright
    // one is used.
    auto c = b.isColourSpecified (GlobalOrvoLookAndFeel::componentBackgroundColour)
                ? b.findColour (GlobalOrvoLookAndFeel::componentBackgroundColour)
                : bright;

    c = c.withMultipliedSaturation (b.hasKeyboardFocus (true) ? 1.3f : 0.9f)
         .withMultipliedAlpha (b.isEnabled() ? 0.9f : 0.5f);

    // Pressed takes precedence over hovered and gives the stronger contrast, 0.2 against 0.1.
    if (isDown || isHighlighted)
        c = c.contrasting (isDown ? 0.2f : 0.1f);

    g.setColour (c);
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), 3.0f);
}

juce::Font AlertWindowLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // Goes through the virtual method, so a subclass that changes the alert font changes the
    // button text with it.
    return getAlertWindowFont();
}

void AlertWindowLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const auto font = getTextButtonFont (b, b.getHeight());
    g.setFont (font);

    const auto c = b.isColourSpecified (GlobalOrvoLookAndFeel::textColour) ? b.findColour (GlobalOrvoLookAndFeel::textColour)
                                                                          : dark;
    g.setColour (c.withMultipliedAlpha (b.isEnabled() ? 1.0f : 0.5f));

    // For a free-standing button of 100 x 28 with a font height of 14, yIndent is 4, cornerSize 14
    // and fontHeight 8. Both side indents are min (8, 2 + 7) = 8, which leaves 84 for the text. A
    // side connected to another button gets min (8, 2 + 3) = 5.
    const auto yIndent = juce::jmin (4, b.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (b.getHeight(), b.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (b.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (b.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = b.getWidth() - leftIndent - rightIndent;

    // A button narrower than its two indents gets no text.
    if (textWidth > 0)
        g.drawFittedText (b.getButtonText(), leftIndent, yIndent, textWidth, b.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

void AlertWindowLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font AlertWindowLookAndFeel::getPopupMenuFont()                { return LatoFonts::getBold (14.0f); }
juce::Font AlertWindowLookAndFeel::getComboBoxFont (juce::ComboBox&) { return LatoFonts::getRegular (13.0f); }

void AlertWindowLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height,
                                              double progress, const juce::String& textToShow)
{
    g.fillAll (dark);

    // Values outside this range, a finished 1.0 included, show no bar, only the background and the
    // text.
    if (progress >= 0.0 && progress < 1.0)
    {
        g.setColour (bright);
        g.drawRect (0, 0, width, height, 1);

        g.setGradientFill (juce::ColourGradient (bright, 0.0f, 0.0f, bright.withAlpha (0.6f), 0.0f, (float) height, false));
        // The bar keeps 2 px clear of the outline: at a width of 200 and a progress of 0.25 it is
        // 196 * 0.25 = 49 px wide.
        g.fillRect (2, 2, (int) ((double) (width - 4) * progress), height - 4);
    }

    if (textToShow.isNotEmpty())
    {
        // The text may lie across both the bar and the background, so its colour is chosen to
        // contrast with both.
        g.setColour (juce::Colour::contrasting (bright, dark));
        g.setFont (LatoFonts::getRegular (13.0f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

} // namespace orvo
