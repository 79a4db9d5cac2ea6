/*
 * Shows one script component's text, name and value, polling on a timer and painting from what the
 * last successful poll stored. A tick that gets the script lock refreshes the stored text and
 * value and raises the flash level when the value moved; a tick that does not get it only fades
 * the flash. Painting reads the stored text and value and asks the component just for its name.
 */
#include "scripting/components/debug_views/ComponentValueDisplay.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/main_controller/threading/LockHelpers.h"

namespace orvo
{
namespace ScriptingObjects
{

ComponentValueDisplay::ComponentValueDisplay (ScriptingApi::Content::ScriptComponent* c, int width, int height)
    : MapItemWithScriptComponentConnection (c, width, height)
{
    if (c != nullptr)
    {
        // Starting from the current value keeps the first tick from flashing unless the value has
        // moved since.
        lastValue = c->getValueNormalized();
        text = c->getScriptObjectProperty ("text").toString();
    }
}

void ComponentValueDisplay::timerCallback()
{
    // The script sets the value on its own thread: while it holds its lock the value is not
    // read, and the flash goes on fading.
    const auto* scriptLock = scriptLockOf (component.get());
    // With no script lock to take, the tick locks this local one instead, which is free, so the
    // same code path serves both cases.
    juce::CriticalSection unused;
    const LockHelpers::ScopedTrySectionLock sl (scriptLock != nullptr ? *scriptLock : unused);

    if (auto* sc = sl.isLocked() ? component.get() : nullptr)
    {
        const auto v = sc->getValueNormalized();
        const auto newText = sc->getScriptObjectProperty ("text").toString();

        if (newText != text)
        {
            text = newText;
            repaint();
        }

        if (v != lastValue)
        {
            lastValue = v;
            flash = 1.0f;
            repaint();
        }
    }

    // The first step down happens in the tick that saw the change.
    if (flash > 0.0f)
    {
        // A change sets 1.0, so the first paint after it sees 0.95; after about 20 ticks the level
        // is zero and the repaints stop.
        flash = juce::jmax (0.0f, flash - 0.05f);
        repaint();
    }
}

juce::Rectangle<float> ComponentValueDisplay::getMeterArea() const
{
    auto area = getLocalBounds().reduced (8).toFloat();
    // At 170 x 52 the strip runs from x 112 to 162, and the centred meter starts at 114.5, 19.
    auto right = area.getWidth() > 50.0f ? area.removeFromRight (50.0f) : area;
    return right.withSizeKeepingCentre (45.0f, 14.0f);
}

void ComponentValueDisplay::paint (juce::Graphics& g)
{
    auto* sc = component.get();

    if (sc == nullptr)
        return;

    auto area = getLocalBounds().reduced (8).toFloat();

    // The same 50 pixel test as in getMeterArea(), so the text ends where the meter's strip
    // begins.
    if (area.getWidth() > 50.0f)
        area.removeFromRight (50.0f);

    auto top = area.removeFromTop (area.getHeight() * 0.5f);

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (LatoFonts::getBold (14.0f));
    g.drawText (text, top, juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText (sc->getObjectName().toString(), area, juce::Justification::centredLeft, true);

    const auto meter = getMeterArea();
    const auto c = juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, 0.2f + 0.8f * flash));
    g.setColour (c);
    g.drawRoundedRectangle (meter, 7.0f, 1.0f);

    // A value of 0.5 gives 19.5 pixels. The upper limit leaves 3 pixels free at both ends of the
    // 45 pixel meter; a NaN passes through jlimit() and is caught by isfinite() below.
    const auto w = juce::jlimit (8.0f, 39.0f, (float) lastValue * 39.0f);
    g.fillRoundedRectangle (meter.getX() + 3.0f, meter.getY() + 3.0f, std::isfinite (w) ? w : 8.0f, 8.0f, 4.0f);
}

} // namespace ScriptingObjects
} // namespace orvo
