#include "engine/main_controller/dialogs/TooltipBar.h"

#include "engine/main_controller/dialogs/ModalBaseWindow.h"

namespace orvo
{

namespace
{
    /** A round information sign: a ring with a dot and a bar inside, in a 24 x 24 box. */
    juce::Path createInfoIcon()
    {
        juce::Path p;
        p.setUsingNonZeroWinding (false);
        p.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
        p.addEllipse (2.5f, 2.5f, 19.0f, 19.0f);
        p.addEllipse (10.5f, 5.5f, 3.0f, 3.0f);
        p.addRoundedRectangle (10.75f, 10.5f, 2.5f, 8.5f, 1.0f);
        return p;
    }

    juce::Colour fadedColour (juce::Colour c, float alpha)
    {
        // The fade level runs from 3 down to 0: the colour stays at its own alpha until the
        // level falls near 1.
        return c.withAlpha (juce::jlimit (0.0f, 1.0f, c.getFloatAlpha() * alpha));
    }
}

//==============================================================================
TooltipBar::LookAndFeelMethods::LookAndFeelMethods()
    : infoIcon (createInfoIcon())
{
}

void TooltipBar::DefaultLookAndFeel::drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float alpha,
                                                     const juce::String& text)
{
    g.setColour (fadedColour (bar.findColour (backgroundColourId), alpha));
    g.fillAll();

    auto x = 0;
    const auto w = bar.getWidth();
    const auto h = bar.getHeight();

    if (bar.isShowingInfoIcon())
    {
        const auto iconArea = juce::Rectangle<float> (4.0f, 4.0f, (float) h - 8.0f, (float) h - 8.0f);
        auto icon = infoIcon;
        icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));

        g.setColour (fadedColour (bar.findColour (iconColourId), alpha));
        g.fillPath (icon);
        x = 24;
    }

    g.setColour (fadedColour (bar.findColour (textColourId), alpha));
    g.setFont (bar.getFont());
    g.drawText (text, x + 4, 0, w - x, h, juce::Justification::centredLeft, true);
}

//==============================================================================
TooltipBar::TooltipBar()
    : defaultLookAndFeel (std::make_unique<DefaultLookAndFeel>())
{
    setLookAndFeel (defaultLookAndFeel.get());

    setColour (backgroundColourId, juce::Colour (0xff383838));
    setColour (iconColourId, juce::Colours::white.withAlpha (0.2f));
    setColour (textColourId, juce::Colours::white.withAlpha (0.8f));

    startTimer (pollIntervalMs);
}

TooltipBar::~TooltipBar()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void TooltipBar::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void TooltipBar::timerCallback()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    lastMousePosition = source.getScreenPosition().roundToInt();

    auto* underMouse = source.isMouse() ? source.getComponentUnderMouse() : nullptr;

    auto* window = dynamic_cast<juce::Component*> (findParentComponentOfClass<ModalBaseWindow>());

    if (window == nullptr || underMouse == nullptr)
        return;

    if (underMouse != window && ! window->isParentOf (underMouse))
        return;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (underMouse))
        setTooltip (client->getTooltip());
    else
        clearTooltip();
}

void TooltipBar::setTooltip (const juce::String& text)
{
    if (text.isEmpty())
    {
        clearTooltip();
        return;
    }

    isFading = false;
    fadeCounter = fullFadeLevel;

    if (text != currentText)
    {
        currentText = text;
        repaint();
    }
}

void TooltipBar::clearTooltip()
{
    if (currentText.isEmpty())
        return;

    if (! isFading)
    {
        isFading = true;
        fadeCounter = fullFadeLevel;
        repaint();
        return;
    }

    fadeCounter -= fadeStep;

    if (fadeCounter <= 0.0f)
    {
        fadeCounter = 0.0f;
        isFading = false;
        currentText.clear();
    }

    repaint();
}

void TooltipBar::paint (juce::Graphics& g)
{
    if (currentText.isEmpty())
        return;

    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawTooltipBar (g, *this, fadeCounter, currentText);
}

} // namespace orvo
