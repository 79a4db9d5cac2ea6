/*
 * Builds one toggle per name, stacks them in a column and passes clicks and timer ticks to a
 * single listener. All toggles share one look-and-feel object, which also holds the optional font,
 * so setFont() restyles the whole list at once. A rebuild deletes the old toggles and numbers the
 * new ones from zero. The listener is a plain pointer: it may be null, and otherwise must stay
 * alive while clicks or ticks can arrive.
 */
#include "engine/main_controller/settings/ToggleButtonList.h"

namespace orvo
{

/** Black text and tick on the toggles. */
class ToggleButtonList::BlackTextLookAndFeel  : public juce::LookAndFeel_V4
{
public:
    BlackTextLookAndFeel()
    {
        setColour (juce::ToggleButton::textColourId, juce::Colours::black);
        setColour (juce::ToggleButton::tickColourId, juce::Colours::black);
        setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::black.withAlpha (0.5f));
    }

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool highlighted, bool down) override
    {
        if (! font.has_value())
        {
            juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
            return;
        }

        // the default drawing with the list's font in place of its fixed text size
        const auto tickWidth = juce::jmin (20.0f, (float) button.getHeight() * 0.75f);

        // A toggle 26 pixels high gets a 19.5 pixel box at y 3.25, and its text starts 30 pixels
        // from the left.
        drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                     button.getToggleState(), button.isEnabled(), highlighted, down);

        g.setColour (button.findColour (juce::ToggleButton::textColourId));
        g.setFont (*font);

        // This has to follow setColour(), which would otherwise replace the reduced opacity.
        if (! button.isEnabled())
            g.setOpacity (0.5f);

        g.drawFittedText (button.getButtonText(),
                          button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                          juce::Justification::centredLeft, 10);
    }

    std::optional<juce::Font> font;
};

//==============================================================================
ToggleButtonList::ToggleButtonList (const juce::StringArray& names, Listener* listenerToUse)
    : listener (listenerToUse),
      toggleLookAndFeel (std::make_unique<BlackTextLookAndFeel>())
{
    rebuildList (names);
}

ToggleButtonList::~ToggleButtonList()
{
    stopTimer();
}

void ToggleButtonList::rebuildList (const juce::StringArray& names)
{
    // Deletes the toggles, so a pointer taken from getButton() before a rebuild must not be used
    // after it.
    buttons.clear();

    for (int i = 0; i < names.size(); ++i)
    {
        auto* b = buttons.add (new juce::ToggleButton (names[i]));
        b->setClickingTogglesState (true);
        b->setLookAndFeel (toggleLookAndFeel.get());

        // The toggle flips before onClick runs, so the listener receives the new state. The
        // captured index stays right because a rebuild replaces the toggles and does not reorder
        // them.
        b->onClick = [this, i, b]
        {
            if (listener != nullptr)
                listener->toggleButtonWasClicked (this, i, b->getToggleState());
        };

        addAndMakeVisible (b);
    }

    setSize (toggleWidth, rowHeight * names.size());
    // setSize() calls resized() only when the size changes; with as many names as before, the new
    // toggles would be left without bounds.
    resized();
}

void ToggleButtonList::setValue (int index, bool value, juce::NotificationType notify)
{
    if (auto* b = buttons[index])
        b->setToggleState (value, notify);
}

void ToggleButtonList::setFont (const juce::Font& newFont)
{
    static_cast<BlackTextLookAndFeel*> (toggleLookAndFeel.get())->font = newFont;
    repaint();
}

std::optional<juce::Font> ToggleButtonList::getFont() const
{
    return static_cast<BlackTextLookAndFeel*> (toggleLookAndFeel.get())->font;
}

void ToggleButtonList::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setBounds (0, i * rowHeight, toggleWidth, toggleHeight);
}

void ToggleButtonList::timerCallback()
{
    if (listener != nullptr)
        listener->periodicCheckCallback (this);
}

} // namespace orvo
