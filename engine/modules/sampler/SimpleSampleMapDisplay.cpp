/*
 * Draws a multi-sample buffer's items from a cached path. Buffer events, a resize and a change of
 * buffer lead to rebuildItems, which scales key and velocity ranges to the area set by resized;
 * paint then fills that path without touching the buffer. The buffer is held weakly and may vanish
 * while the display lives.
 */
#include "engine/modules/sampler/SimpleSampleMapDisplay.h"

namespace orvo
{

SimpleSampleMapDisplay::~SimpleSampleMapDisplay()
{
    setComplexDataUIBase (nullptr);
}

void SimpleSampleMapDisplay::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // The listener is removed before the reference is overwritten, or the old buffer would keep
    // calling a display that may be gone.
    if (auto* old = buffer.get())
        old->getUpdater().removeEventListener (this);

    buffer = dynamic_cast<MultiChannelAudioBuffer*> (newData);

    if (auto* b = buffer.get())
        b->getUpdater().addEventListener (this);

    rebuildItems();
}

void SimpleSampleMapDisplay::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    if (t == ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        return;

    // Events may come from a loading thread; the rectangles are rebuilt on the message thread.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        if (buffer != nullptr)
            rebuildItems();
    }
    else
    {
        // The component or its buffer may be deleted before the queued call runs, so both are
        // tested again there.
        juce::Component::SafePointer<SimpleSampleMapDisplay> safeThis (this);
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr && safeThis->buffer != nullptr)
                safeThis->rebuildItems();
        });
    }
}

void SimpleSampleMapDisplay::rebuildItems()
{
    juce::Array<MultiChannelAudioBuffer::XYZItem> items;

    if (auto* b = getBuffer())
    {
        // Only the copy is made under the lock; the path is built after its release.
        const SpinReadWriteLock::ScopedReadLock sl (b->getDataLock());
        items = b->getXYZItems();
    }

    path.clear();

    const auto sx = area.getWidth() / 128.0f;
    const auto sy = area.getHeight() / 128.0f;

    for (const auto& item : items)
    {
        const auto x = (float) item.keyRange[0] * sx + area.getX() + 1.0f;
        const auto y = area.getY() + area.getHeight() - (float) item.veloRange[1] * sy + 1.0f;
        // The upper bound is exclusive: at 2 pixels per key, keys 60 to 71 are stored as 60 and 72
        // and give 24 - 2 = 22 pixels. A single key gives 0, and the limit stops narrower ones
        // going negative.
        const auto w = juce::jmax ((float) (item.keyRange[1] - item.keyRange[0]) * sx - 2.0f, 0.0f);
        const auto h = juce::jmax ((float) (item.veloRange[1] - item.veloRange[0]) * sy - 2.0f, 0.0f);
        path.addRoundedRectangle (x, y, w, h, sx * 0.3f, sx * 0.3f);
    }

    repaint();
}

void SimpleSampleMapDisplay::resized()
{
    const auto b = getLocalBounds().toFloat();
    area = { b.getX() + 3.0f, b.getY() + 3.0f, juce::jmax (0.0f, b.getWidth() - 6.0f), juce::jmax (0.0f, b.getHeight() - 6.0f) };
    rebuildItems();
}

void SimpleSampleMapDisplay::paint (juce::Graphics& g)
{
    const auto outer = area.expanded (3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRect (outer, 1.0f);
    g.fillRect (outer);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillPath (path);
}

void SimpleSampleMapDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* b = getBuffer())
        b->fromBase64String ({});
}

} // namespace orvo
