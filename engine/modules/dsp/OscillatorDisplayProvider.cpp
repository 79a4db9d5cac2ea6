/*
 * Computes a 256-point picture of an oscillator's waveform and draws it. setDisplayBuffer() makes
 * the provider the writer of a ring buffer; setDisplayedVoiceData() then publishes the voice state
 * in atomics and requestDisplayRedraw() posts a message to the buffer's displays. No samples are
 * pushed into the buffer here: transformReadBuffer() computes them from the published state,
 * createPath() turns the read buffer into a path, and the component keeps that scaled path until
 * its next refresh(). The requesting side uses the raw pointer in currentBuffer, while rb holds
 * the counted reference.
 */
#include "engine/modules/dsp/OscillatorDisplayProvider.h"

#include <array>

namespace orvo
{

namespace
{
    /** The step between two display points, in table units: 256 points span one cycle. */
    constexpr double displayStep = (double) OscillatorWaveforms::tableSize / (double) OscillatorDisplayProvider::displayLength;

    /** The corrections of the display use a fixed width of one point. */
    constexpr double displayCorrectionWidth = 1.0 / (double) OscillatorDisplayProvider::displayLength;
}

//==============================================================================
OscillatorDisplayProvider::OscillatorDisplayProvider()
    : sinTable (getSharedSineTable())
{
}

// Gives up the writer role only while this provider still holds it: another writer may have taken
// the buffer over, and its registration must stay.
OscillatorDisplayProvider::~OscillatorDisplayProvider()
{
    if (rb != nullptr && rb->getCurrentWriter() == this)
        rb->setCurrentWriter (nullptr);
}

const float* OscillatorDisplayProvider::getSharedSineTable() noexcept
{
    // The lambda runs once, on the first call, and the language makes that initialisation
    // thread-safe. The constructor calls this function, so the table is built before a provider is
    // in use, and later calls return the same pointer.
    static const auto table = []
    {
        std::array<float, OscillatorWaveforms::tableSize> t {};

        // 1024 steps make half a cycle: i = 512 gives 1 and i = 1536 gives -1. The first value is
        // not repeated at the end, so interpolating readers must wrap the index, as sineAt() does
        // with its mask.
        for (int i = 0; i < OscillatorWaveforms::tableSize; ++i)
            t[(size_t) i] = (float) std::sin ((double) i * juce::MathConstants<double>::pi / 1024.0);

        return t;
    }();

    return table.data();
}

void OscillatorDisplayProvider::setDisplayBuffer (ComplexDataUIBase* data)
{
    // Buffers find the property object by class index; it is made here, in this area.
    static const bool registered = []
    {
        SimpleRingBuffer::registerPropertyObjectType (displayPropertyClassIndex, [] (SimpleRingBuffer::WriterBase* w)
        {
            return static_cast<SimpleRingBuffer::PropertyObject*> (new OscillatorDisplayObject (w));
        });

        return true;
    }();

    juce::ignoreUnused (registered);

    // The old buffer is released before the pointers change, otherwise it would keep this provider
    // as its writer. Passing the same buffer again releases it here and takes it again below.
    if (rb != nullptr && rb->getCurrentWriter() == this)
        rb->setCurrentWriter (nullptr);

    auto newBuffer = SimpleRingBuffer::fromComplexData (data);
    // Pairs with the acquire loads in requestDisplayRedraw() and flushPendingDisplayIndex(), which
    // read this pointer and leave rb alone.
    currentBuffer.store (newBuffer, std::memory_order_release);
    rb = newBuffer;

    if (rb != nullptr)
    {
        const SimpleRingBuffer::ScopedPropertyRefresh refresh (rb.get());
        rb->propertyObjectClassIndex = displayPropertyClassIndex;
        rb->setCurrentWriter (this);
    }
}

void OscillatorDisplayProvider::setDisplayedVoiceData (const OscillatorVoiceData& d) noexcept
{
    shownUptime.store (d.uptime, std::memory_order_relaxed);
    shownDelta.store (d.uptimeDelta, std::memory_order_relaxed);
    shownMultiplier.store (d.multiplier, std::memory_order_relaxed);
    shownPhaseOffset.store (d.phaseOffset, std::memory_order_relaxed);
    // Stored last, with release order: a reader that loads true also sees the four fields written
    // above.
    hasVoiceData.store (true, std::memory_order_release);
}

bool OscillatorDisplayProvider::getDisplayedVoiceData (OscillatorVoiceData& d) const noexcept
{
    // On false, d keeps what the caller put in it; requestDisplayRedraw() relies on this to
    // compare the struct's defaults.
    if (! hasVoiceData.load (std::memory_order_acquire))
        return false;

    d.uptime = shownUptime.load (std::memory_order_relaxed);
    d.uptimeDelta = shownDelta.load (std::memory_order_relaxed);
    d.multiplier = shownMultiplier.load (std::memory_order_relaxed);
    d.phaseOffset = shownPhaseOffset.load (std::memory_order_relaxed);
    return true;
}

void OscillatorDisplayProvider::requestDisplayRedraw (bool force) noexcept
{
    OscillatorVoiceData shown;
    getDisplayedVoiceData (shown);

    // Exact comparison suffices because the values are plain copies. lastRequestedMode starts at
    // -1, so a first request with a mode from 0 to 4 passes even when the voice data equals the
    // defaults.
    const auto unchanged = getMode() == lastRequestedMode && shown.uptime == lastRequested.uptime
                            && shown.uptimeDelta == lastRequested.uptimeDelta && shown.multiplier == lastRequested.multiplier
                            && shown.phaseOffset == lastRequested.phaseOffset;

    if (! force && unchanged)
        return;

    // Recorded before the deferral and buffer checks, so a deferred state counts as requested and
    // an unforced repeat of it returns above.
    lastRequested = shown;
    lastRequestedMode = getMode();

    if (deferUpdates)
    {
        // Several requests during one deferral collapse into this single flag.
        pendingUpdate = true;
        pendingDisplayValue = 0.0f;
        return;
    }

    if (auto* b = currentBuffer.load (std::memory_order_acquire))
        b->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationAsync, true);
}

void OscillatorDisplayProvider::flushPendingDisplayIndex() noexcept
{
    auto* b = currentBuffer.load (std::memory_order_acquire);

    // Without a buffer the request stays pending, so a flush after setDisplayBuffer() can still
    // send it.
    if (b == nullptr || ! pendingUpdate)
        return;

    pendingUpdate = false;
    b->getUpdater().sendDisplayIndexMessage (pendingDisplayValue, juce::sendNotificationAsync, true);
}

OscillatorDisplayProvider::ScopedDeferredDisplayUpdate::ScopedDeferredDisplayUpdate (OscillatorDisplayProvider& p) noexcept
    : provider (p), previous (p.deferUpdates)
{
    provider.deferUpdates = true;
}

OscillatorDisplayProvider::ScopedDeferredDisplayUpdate::~ScopedDeferredDisplayUpdate()
{
    provider.flushPendingDisplayIndex();
    // Restores the earlier state instead of writing false, so an enclosing scope, or an owner that
    // used setDisplayUpdatesDeferred(), keeps its deferral.
    provider.deferUpdates = previous;
}

//==============================================================================
OscillatorDisplayProvider::OscillatorDisplayObject::OscillatorDisplayObject (SimpleRingBuffer::WriterBase* provider)
    : PropertyObject (provider)
{
}

bool OscillatorDisplayProvider::OscillatorDisplayObject::validateInt (const juce::Identifier& id, int& value) const
{
    return forceFixedShape (id, value, displayLength, 1, false);
}

void OscillatorDisplayProvider::OscillatorDisplayObject::initialiseRingBuffer (SimpleRingBuffer* b)
{
    PropertyObject::initialiseRingBuffer (b);

    if (b != nullptr)
        b->setRingBufferSize (1, displayLength);
}

RingBufferComponentBase* OscillatorDisplayProvider::OscillatorDisplayObject::createComponent()
{
    return new osc_display();
}

void OscillatorDisplayProvider::OscillatorDisplayObject::transformReadBuffer (juce::AudioSampleBuffer& b)
{
    auto* provider = getTypedWriter<OscillatorDisplayProvider>();

    if (provider == nullptr || b.getNumChannels() == 0)
        return;

    OscillatorVoiceData shown;

    // Returning early leaves the samples of the buffer as they were passed in.
    if (! provider->getDisplayedVoiceData (shown))
        return;

    const auto* data = &shown;

    using W = OscillatorWaveforms;
    const auto mode = provider->getMode();
    auto* points = b.getWritePointer (0);
    const auto numPoints = juce::jmin (b.getNumSamples(), displayLength);

    for (int i = 0; i < numPoints; ++i)
    {
        // displayStep is 2048 / 256 = 8 table units. With uptime 0, multiplier 1 and offset 512,
        // point 0 lies at u = 512, so t = 0.25 and the saw gives -0.5; point 128 lies at u = 1536,
        // so t = 0.75 and the saw gives 0.5. A multiplier of 2 fits two cycles into the points.
        const auto u = data->uptime + (double) i * displayStep * data->multiplier + data->phaseOffset;
        // The shape functions need t from 0 to 1. Rounding down also covers negative positions:
        // -0.25 cycles becomes 0.75.
        const auto t = W::fractionalPart (u / (double) W::tableSize);
        double v = 0.0;

        switch (mode)
        {
            // The sine takes u itself, as sineAt() wraps the position in table units; the other
            // shapes take the wrapped t.
            case (int) OscillatorMode::Sine:        v = W::sineAt (provider->sinTable, u); break;
            case (int) OscillatorMode::Saw:         v = W::sawAt (t, displayCorrectionWidth); break;
            case (int) OscillatorMode::Triangle:    v = W::triangleAt (t, displayCorrectionWidth); break;
            case (int) OscillatorMode::Square:      v = W::squareAt (t, displayCorrectionWidth); break;
            // Maps 0 ... 1 to -1 ... 1, so 0.25 becomes -0.5. New numbers are drawn on each call,
            // so the noise picture differs from read to read.
            case (int) OscillatorMode::Noise:       v = 2.0 * provider->getNoiseGenerator().nextDouble() - 1.0; break;
            default:                                break;
        }

        points[i] = (float) v;
    }
}

juce::Path OscillatorDisplayProvider::OscillatorDisplayObject::createPath (juce::Range<int>, juce::Range<float>,
                                                                          juce::Rectangle<float> targetBounds,
                                                                          double startValue) const
{
    auto* b = getRingBuffer();

    if (b == nullptr)
        return {};

    float values[displayLength] = {};

    {
        // The lock covers only the copy; the path is built from the local array after it is
        // released.
        const juce::ScopedLock sl (b->getReadLock());
        const auto& readBuffer = b->getReadBuffer();

        if (readBuffer.getNumChannels() > 0)
            juce::FloatVectorOperations::copy (values, readBuffer.getReadPointer (0), juce::jmin (displayLength, readBuffer.getNumSamples()));
    }

    juce::Path p;
    p.startNewSubPath (0.0f, (float) startValue);

    for (int i = 0; i < displayLength; ++i)
        p.lineTo ((float) i, -values[i]);

    p.lineTo ((float) (displayLength - 1), 0.0f);

    // The path's own bounds are stretched to the target, without keeping proportions, so a quiet
    // waveform would fill the height just like a full-scale one.
    if (! targetBounds.isEmpty())
        p.scaleToFit (targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return p;
}

//==============================================================================
OscillatorDisplayProvider::osc_display::osc_display() = default;

OscillatorDisplayProvider::osc_display::~osc_display() = default;

juce::Rectangle<float> OscillatorDisplayProvider::osc_display::getDrawingArea() const
{
    const juce::Rectangle<float> area (10.0f, 3.0f,
                                       (float) juce::jlimit (0, 180, getWidth() - 6),
                                       (float) juce::jmax (0, getHeight() - 6));

    // Centring replaces the origin 10, 3 given above, so only the size counts. At 300 x 60 the
    // size is 180 x 54, which puts the area at x = 60, y = 3.
    return area.withCentre (getLocalBounds().toFloat().getCentre());
}

void OscillatorDisplayProvider::osc_display::refresh()
{
    if (rb == nullptr)
        return;

    const auto area = getDrawingArea();

    // Without room inside the margins the path would keep its unscaled size of 256 pixels.
    if (area.isEmpty())
        waveform.clear();
    else if (auto obj = rb->getPropertyObject())
        waveform = obj->createPath ({ 0, displayLength }, { -1.0f, 1.0f }, area, 0.0);

    repaint();
}

// The stored path is already scaled to component pixels, so a new size needs a rebuilt path and
// not just a repaint.
void OscillatorDisplayProvider::osc_display::resized()
{
    refresh();
}

void OscillatorDisplayProvider::osc_display::paint (juce::Graphics& g)
{
    auto& methods = getDrawingMethods();

    methods.drawAnalyserBackground (g, *this, getDrawingArea());
    methods.drawAnalyserPath (g, *this, waveform);

    if (! gridPath.getBounds().isEmpty())
        methods.drawAnalyserGrid (g, *this, gridPath);
}

} // namespace orvo
