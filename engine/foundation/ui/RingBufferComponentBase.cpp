/*
 * Connects a display to its ring buffer and supplies its default drawing. Buffer events arrive in
 * onComplexDataEvent(), which passes refresh() on to the message thread. Painting runs separately:
 * a ScopedFrameReadLock guards the buffer while the methods from getDrawingMethods() ask the
 * display for its colours. The listener registration follows rb, so it is removed before rb
 * changes and added again afterwards.
 */
#include "engine/foundation/ui/RingBufferComponentBase.h"

#include "engine/foundation/notification/SafeAsyncCall.h"

namespace orvo
{

//==============================================================================
RingBufferComponentBase::LookAndFeelMethods::~LookAndFeelMethods() = default;

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& display,
                                                                           juce::Rectangle<float> area)
{
    g.setColour (display.getColourForAnalyserBase (bgColour));
    g.fillRect (area);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& display,
                                                                     const juce::Path& p)
{
    g.setColour (display.getColourForAnalyserBase (fillColour));
    g.fillPath (p);
}

void RingBufferComponentBase::LookAndFeelMethods::drawGonioMeterDots (juce::Graphics& g, RingBufferComponentBase& display,
                                                                       const juce::RectangleList<float>& dots, int trailIndex)
{
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f };

    // withAlpha() replaces the 5 % of the default fillColour rather than multiplying it: trail 0
    // draws at 1.0 and trail 5 at 0.05. The clamp keeps other indices inside the table.
    g.setColour (display.getColourForAnalyserBase (fillColour).withAlpha (alphas[juce::jlimit (0, 5, trailIndex)]));
    g.fillRectList (dots);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& display,
                                                                     const juce::Path& grid)
{
    g.setColour (display.getColourForAnalyserBase (lineColour));
    g.strokePath (grid, juce::PathStrokeType (1.0f));
}

//==============================================================================
namespace
{
    RingBufferComponentBase::LookAndFeelFactory& getDefaultLookAndFeelFactory()
    {
        // Built on first use, so a factory can be installed at any point of start-up; until then
        // it is empty and displays get no look-and-feel of their own.
        static RingBufferComponentBase::LookAndFeelFactory factory;
        return factory;
    }
}

void RingBufferComponentBase::setDefaultLookAndFeelFactory (LookAndFeelFactory newFactory)
{
    getDefaultLookAndFeelFactory() = std::move (newFactory);
}

std::unique_ptr<juce::LookAndFeel> RingBufferComponentBase::createDefaultLookAndFeel()
{
    if (auto& create = getDefaultLookAndFeelFactory())
        return create();

    return {};
}

//==============================================================================
RingBufferComponentBase::ScopedFrameReadLock::ScopedFrameReadLock (RingBufferComponentBase& display) noexcept
{
    // The display type is no component, so the cast crosses over to the component side of the
    // subclass.
    auto* c = dynamic_cast<juce::Component*> (&display);

    if (display.rb == nullptr || c == nullptr)
        return;

    auto& dataLock = display.rb->getDataLock();
    // The read count lasts as long as this object, which therefore has to stay in scope until the
    // frame is drawn.
    lock.emplace (dataLock);

    // A failed attempt still counts when this thread holds the write side, because no other thread
    // can then be resizing the data.
    if (lock->isHeld() || dataLock.isWriteLockedByCurrentThread())
        component = c;
}

//==============================================================================
RingBufferComponentBase::RingBufferComponentBase()
{
    // A resize of the buffer on another thread posts its refresh through onComplexDataEvent().
    SafeAsyncCall::prepareForCallsFromOtherThreads (*this);

    if (auto laf = createDefaultLookAndFeel())
        setSpecialLookAndFeel (laf.release(), true);
}

RingBufferComponentBase::~RingBufferComponentBase()
{
    // Weak references must read null before the rest is torn down, since refresh() has no
    // implementation left to call at this stage.
    masterReference.clear();

    if (rb != nullptr)
        rb->getUpdater().removeEventListener (this);

    rb = nullptr;
}

void RingBufferComponentBase::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Leaving first also keeps a repeated call with the same buffer from registering twice.
    if (rb != nullptr)
        rb->getUpdater().removeEventListener (this);

    rb = SimpleRingBuffer::fromComplexData (newData);

    if (rb != nullptr)
        rb->getUpdater().addEventListener (this);

    // Runs with a null rb too, so every refresh() has to cope with that.
    refresh();
}

void RingBufferComponentBase::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var)
{
    SafeAsyncCall::call (*this, [] (RingBufferComponentBase& r) { r.refresh(); });
}

juce::Colour RingBufferComponentBase::getColourForAnalyserBase (int colourId)
{
    switch (colourId)
    {
        // bgColour has no case and ends in the transparent default, so the default background fill
        // leaves no visible mark.
        case fillColour:    return juce::Colours::white.withAlpha (0.05f);
        case lineColour:    return juce::Colours::white.withAlpha (0.9f);
        default:            return juce::Colour (0x00000000);
    }
}

RingBufferComponentBase::LookAndFeelMethods& RingBufferComponentBase::getDrawingMethods()
{
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (getSpecialLookAndFeel()))
        return *m;

    if (auto* c = dynamic_cast<juce::Component*> (this))
        if (auto* m = dynamic_cast<LookAndFeelMethods*> (&c->getLookAndFeel()))
            return *m;

    // The default methods need no look-and-feel object of their own.
    static LookAndFeelMethods fallback;
    return fallback;
}

} // namespace orvo
