/*
 * Carries waveform values from a module to its displays by way of one atomic flag. Table edits and
 * triggerWaveformUpdate() only raise the flag; the updater's next tick clears it and lets
 * updateData() fetch the values and hand them out. Displays are held weakly, and their number
 * decides whether the updater runs. A display buffer takes a second path: its property object asks
 * the broadcaster for the first waveform directly, without the flag.
 */
#include "engine/foundation/ui/WaveformComponent.h"

#include "engine/foundation/complex_data/ComplexDataUIBase.h"

namespace orvo
{

namespace
{
    float identity (float x) noexcept     { return x; }
}

WaveformComponent::Broadcaster::Broadcaster()
    : scaleFunction (identity),
      updater (*this)
{
}

WaveformComponent::Broadcaster::~Broadcaster()
{
    // No tick may reach the half-destroyed module.
    updater.detach();
    // From here on weak references to this broadcaster read as null, so a property object that
    // outlives it finds no source.
    masterReference.clear();
}

void WaveformComponent::Broadcaster::addWaveformListener (Display* d)
{
    if (d == nullptr)
        return;

    for (auto& c : components)
        if (c.get() == d)
            return;

    components.add (d);

    // The exchange lets only the first display start the timer; later ones find the flag already
    // set.
    if (! updater.running.exchange (true))
        updater.start (updateInterval);
}

void WaveformComponent::Broadcaster::removeWaveformListener (Display* d)
{
    // Going backwards keeps the remaining indices right after a removal. Entries of deleted
    // displays go too, otherwise they would keep the list from becoming empty and the updater from
    // stopping.
    for (int i = components.size(); --i >= 0;)
        if (components.getReference (i).get() == d || components.getReference (i).get() == nullptr)
            components.remove (i);

    if (components.isEmpty() && updater.running.exchange (false))
        updater.stop();
}

bool WaveformComponent::Broadcaster::isUpdaterRunning() const noexcept
{
    return updater.running.load() && ! updater.isSuspended();
}

void WaveformComponent::Broadcaster::updateData()
{
    // The count is read again after each display: a display's values may change it.
    for (int i = 0; i < getNumWaveformDisplays(); ++i)
    {
        // These defaults reach the displays when the module leaves them untouched, so a display
        // has to accept null with 0 values.
        const float* values = nullptr;
        int numValues = 0;
        float normalizeValue = 1.0f;
        getWaveformTableValues (i, &values, numValues, normalizeValue);

        // A display may unregister itself (or another) while it takes its values.
        const auto current = components;

        // The copy holds weak references, so a display deleted during this loop reads as null and
        // is skipped.
        for (const auto& c : current)
            if (auto* d = c.get())
                if (d->getWaveformDisplayIndex() == i)
                    d->setWaveformTableValues (values, numValues, normalizeValue);
    }
}

void WaveformComponent::Broadcaster::onSuspendStateChanged (bool suspended)
{
    // The pending flag is left alone, so a change raised during suspension waits for the first
    // tick afterwards.
    updater.suspendTimer (suspended);
}

void WaveformComponent::Broadcaster::Updater::timerCallback()
{
    // The flag is cleared before the push, so a change raised while the values are handed out is
    // kept for the next tick. getAndClearTableChangedFlag() takes the same flag: a change it has
    // reported is not pushed again.
    if (pending.exchange (false))
        parent.updateData();
}

void WaveformComponent::Broadcaster::setScaleFunction (ScaleFunction f)
{
    // Calling an empty std::function throws, so getScaledValue() relies on a callable always being
    // stored.
    scaleFunction = f ? std::move (f) : ScaleFunction (identity);
}

void WaveformComponent::Broadcaster::connectWaveformUpdaterToComplexUI (ComplexDataUIBase* data, bool enable)
{
    if (data == nullptr)
        return;

    if (enable)
    {
        data->getUpdater().addEventListener (&updater);

        // Disabling later removes only the listener; the property object stays with the buffer.
        if (auto* ringBuffer = SimpleRingBuffer::fromComplexData (data))
            ringBuffer->setPropertyObject (new BroadcasterPropertyObject (this));
    }
    else
        data->getUpdater().removeEventListener (&updater);
}

void WaveformComponent::Broadcaster::Updater::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    // A moved display position leaves the values as they are and needs no new push.
    if (t != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        pending.store (true);
}

//==============================================================================
WaveformComponent::Broadcaster::BroadcasterPropertyObject::BroadcasterPropertyObject (Broadcaster* source)
    : broadcaster (source)
{
}

WaveformComponent::Broadcaster::BroadcasterPropertyObject::~BroadcasterPropertyObject() = default;

bool WaveformComponent::Broadcaster::BroadcasterPropertyObject::validateInt (const juce::Identifier& id, int& value) const
{
    return forceFixedShape (id, value, (int) numDisplayValues, 1, true);
}

void WaveformComponent::Broadcaster::BroadcasterPropertyObject::transformReadBuffer (juce::AudioSampleBuffer& b)
{
    auto* source = broadcaster.get();

    // A longer buffer is accepted, but only its first 128 samples are written.
    if (source == nullptr || b.getNumChannels() == 0 || b.getNumSamples() < numDisplayValues)
        return;

    const float* values = nullptr;
    int numValues = 0;
    float normalizeValue = 1.0f;
    source->getWaveformTableValues (0, &values, numValues, normalizeValue);

    // copyFrom also marks the buffer as holding data.
    if (values != nullptr && numValues == numDisplayValues)
        b.copyFrom (0, 0, values, numDisplayValues);
}

juce::Path WaveformComponent::Broadcaster::BroadcasterPropertyObject::createPath (juce::Range<int>, juce::Range<float>,
                                                                                juce::Rectangle<float> targetBounds,
                                                                                double startValue) const
{
    auto* source = broadcaster.get();

    if (source == nullptr)
        return {};

    const float* values = nullptr;
    int numValues = 0;
    float normalizeValue = 1.0f;
    source->getWaveformTableValues (0, &values, numValues, normalizeValue);

    juce::Path p;

    // The first points fix the path's vertical extent.
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (0.0f, -1.0f);
    p.startNewSubPath (0.0f, (float) -startValue);

    // Values are negated because y grows downwards in JUCE. With a start value of 0 and a target
    // of height 100 at y 0, a flat waveform of 0.5 lies at -0.5 within the extent -1 to 0 and
    // lands at y 50.
    if (values != nullptr)
        for (int i = 0; i < numValues; ++i)
            p.lineTo ((float) i, -values[i]);

    const auto bounds = p.getBounds();

    // Without values, or with a single one, all points share x 0 and the width is 0; scaling would
    // then divide by zero.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f && targetBounds.getWidth() > 0.0f && targetBounds.getHeight() > 0.0f)
        p.scaleToFit (targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return p;
}

} // namespace orvo
