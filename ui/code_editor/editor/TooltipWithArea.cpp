/*
 * Watches the mouse over the owner and its children, asks the Client under it for tooltip data,
 * and swaps the shown tooltip from a timer. mouseMove() only records what is wanted in current and
 * position, and timerCallback() alone creates the Display. Each new id restarts the 400 ms wait,
 * so sweeping across several areas shows nothing until the mouse settles.
 */
#include "ui/code_editor/editor/TooltipWithArea.h"

namespace mcl
{

TooltipWithArea::Display::Display (const Data& d)
    : font (14.0f), data (d)
{
    setSize (juce::roundToInt (font.getStringWidthFloat (data.text) + 20.0f), (int) (font.getHeight() + 10.0f));
}

void TooltipWithArea::Display::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat();
    g.fillAll (juce::Colours::white.withAlpha (0.85f));
    g.setFont (font);
    g.setColour (juce::Colour (0xFF000000));
    auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.drawRect (b, scale > 0.0f ? std::floor (scale) / scale : 1.0f);
    g.drawText (data.text, b, juce::Justification::centred, true);
}

//==============================================================================
TooltipWithArea::TooltipWithArea (juce::Component& owner)
    : parent (owner)
{
    parent.addMouseListener (this, true);
}

TooltipWithArea::~TooltipWithArea()
{
    parent.removeMouseListener (this);
    removeDisplay();
}

void TooltipWithArea::mouseMove (const juce::MouseEvent& e)
{
    auto* client = dynamic_cast<Client*> (e.eventComponent);

    if (client == nullptr)
        return;

    auto d = client->getTooltip (e.position);

    if (d.id != current.id)
    {
        current = d;
        // The client answers in its own coordinates, while the Display is placed in those of the
        // parent.
        auto p = parent.getLocalPoint (e.eventComponent, d.relativePosition);
        position = { (int) p.x, (int) p.y };
        startTimer (400);
    }
}

void TooltipWithArea::removeDisplay()
{
    if (display != nullptr)
    {
        // fadeOut() animates a snapshot, so the component itself can be removed and deleted at
        // once.
        juce::Desktop::getInstance().getAnimator().fadeOut (display.get(), 300);
        parent.removeChildComponent (display.get());
        display.reset();
    }
}

void TooltipWithArea::timerCallback()
{
    stopTimer();

    // A mouse resting on the tooltip keeps it open even if another id is wanted.
    if (display != nullptr && (display->data.id == current.id || display->isMouseOver (true)))
        return;

    removeDisplay();

    if (current.id.isValid())
    {
        display = std::make_unique<Display> (current);
        parent.addAndMakeVisible (display.get());
        display->setTopLeftPosition (position);
    }
}

void TooltipWithArea::hide()
{
    removeDisplay();
}

} // namespace mcl
