/*
 * Records a signal into a ring buffer and draws it as a filled curve. addValues() writes the
 * samples, refresh() turns the buffer into a path and asks for a repaint, and paint() draws that
 * stored path with its labels and readout. The writer and the destructor meet at writerLock:
 * writers hold its read side, and the destructor takes the write side before it drops the buffer.
 * The mouse handlers just change the readout, its pinning and the menu settings.
 */
#include "ui/data_editors/Plotter.h"

#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

Plotter::Plotter (PooledUIUpdater* updater)
    : font (LatoFonts::getBold (14.0f)),
      valueConverter ([] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; })
{
    setSpecialLookAndFeel (new GlobalOrvoLookAndFeel(), true);

    rb = new SimpleRingBuffer();
    rb->getUpdater().addEventListener (this);

    // An updater that the buffer already has is kept.
    if (updater != nullptr && rb->getUpdater().getGlobalUIUpdater() == nullptr)
        rb->setGlobalUIUpdater (updater);

    {
        const SpinReadWriteLock::ScopedWriteLock sl (rb->getDataLock());
        rb->setRingBufferSize (1, samplesPerSecond, false);
    }

    setName ("Plotter");
    setColour (backgroundColour, juce::Colour (0x00000000));
    setColour (pathColour1, juce::Colour (0x88ffffff));
    setColour (pathColour2, juce::Colour (0x44ffffff));
    setColour (textColour, juce::Colour (0xffffffff));
    setSize (380, 200);
}

Plotter::~Plotter()
{
    if (onDestroy)
    {
        // No write starts on a half-disconnected plotter.
        const SpinReadWriteLock::ScopedWriteLock sl (rb->getDataLock());
        onDestroy (*this);
    }

    // Taking the write side waits for addValues() calls still running, so none of them loses rb in
    // the middle of a write.
    const SpinReadWriteLock::ScopedWriteLock sl (writerLock);
    rb->getUpdater().removeEventListener (this);
    rb = nullptr;
    // JUCE requires a component to let go of its look-and-feel before that object is deleted.
    setLookAndFeel (nullptr);
}

void Plotter::addValues (const float* data, int startSample, int numSamples) noexcept
{
    const SpinReadWriteLock::ScopedReadLock sl (writerLock);

    if (rb != nullptr && data != nullptr)
    {
        // The offset goes into the pointer, so the buffer gets numSamples values beginning at
        // data[startSample].
        const float* channels[] = { data + startSample };
        rb->write (channels, 1, numSamples);
    }
}

// The length ids double as seconds: 2 sets 2 * 5512 = 11024 samples. Other ids change nothing.
void Plotter::applyMenuChoice (int itemId)
{
    if (itemId == 1024)
        active = ! active;
    else if (itemId == 1 || itemId == 2 || itemId == 4)
        rb->setRingBufferSize (1, itemId * samplesPerSecond, true);
}

juce::String Plotter::getTopLabel() const       { return valueConverter (1.0f); }
juce::String Plotter::getBottomLabel() const    { return valueConverter (mode == 1 || mode == 2 ? -1.0f : 0.0f); }

juce::String Plotter::getReadoutText (int y) const
{
    // The top edge is 1 and the bottom edge is 0, or -1 when the mode isn't 0. At y = 50 in a
    // height of 200, a is 0.25, which reads 0.75 in mode 0 and 0.5 in mode 1. A height of zero
    // reads as the top value.
    const auto a = getHeight() > 0 ? (float) y / (float) getHeight() : 0.0f;
    return valueConverter (mode != 0 ? 1.0f - 2.0f * a : 1.0f - a);
}

void Plotter::refresh()
{
    // Freezing stops the drawing but not the recording: addValues() goes on writing, and the old
    // path stays on show.
    if (! active || rb == nullptr)
        return;

    if (auto p = rb->getPropertyObject())
        path = p->createPath ({ 0, rb->getReadBuffer().getNumSamples() }, { 0.0f, 1.0f }, getLocalBounds().toFloat(), 0.0);

    repaint();
}

void Plotter::paint (juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods != nullptr)
        methods->drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    else if (! findColour (backgroundColour).isTransparent())
        g.fillAll (findColour (backgroundColour));

    const auto text = findColour (textColour);

    // A transparent text colour also hides the centre line and, further down, the readout.
    if (! text.isTransparent())
    {
        g.setColour (text);
        g.setFont (font);
        g.drawText (getTopLabel(), getLocalBounds(), juce::Justification::topRight, true);
        g.drawText (getBottomLabel(), getLocalBounds(), juce::Justification::bottomRight, true);

        if (mode != 0)
            g.drawHorizontalLine (getHeight() / 2, 0.0f, (float) getWidth());
    }

    if (methods != nullptr)
    {
        methods->drawAnalyserPath (g, *this, path);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (findColour (pathColour1), 0.0f, 0.0f, findColour (pathColour2), 0.0f, (float) getHeight(), false));
        g.fillPath (path);
    }

    // The point (0, 0) stands for no mouse, so that single pixel shows no readout. The box sits
    // centred with its lower edge about 10 pixels above the pointer, and near the edges it is
    // pushed back inside.
    if (mousePosition != juce::Point<int>() && ! text.isTransparent())
    {
        const auto readout = getReadoutText (mousePosition.y);
        const auto w = font.getStringWidth (readout) + 20;
        const auto h = (int) font.getHeight() + 4;
        const auto box = juce::Rectangle<int> (w, h).withCentre ({ mousePosition.x, mousePosition.y - 10 - h / 2 })
                                                    .constrainedWithin (getLocalBounds());

        g.setColour (findColour (pathColour1));
        g.fillRect (box);
        g.setColour (text);
        g.drawText (readout, box, juce::Justification::centred, false);
    }
}

void Plotter::mouseMove (const juce::MouseEvent& e)
{
    if (! readoutPinned)
    {
        mousePosition = e.getPosition();
        repaint();
    }
}

void Plotter::mouseExit (const juce::MouseEvent&)
{
    if (! readoutPinned)
        mousePosition = {};

    repaint();
}

void Plotter::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
    {
        // A click pins the readout where it is; mouseMove() and mouseExit() then leave the
        // position alone until the next click.
        readoutPinned = ! readoutPinned;
        return;
    }

    juce::PopupMenu m;
    m.setLookAndFeel (&menuLookAndFeel);

    const auto length = rb->getWriteBuffer().getNumSamples();
    m.addItem (1024, "Freeze", true, ! active);
    m.addItem (1, "1 Second", true, length == samplesPerSecond);
    m.addItem (2, "2 Seconds", true, length == 2 * samplesPerSecond);
    m.addItem (4, "4 Seconds", true, length == 4 * samplesPerSecond);

    // The menu returns at once and may outlive the plotter, hence the safe pointer. A result of 0
    // means that it was closed without a choice.
    juce::Component::SafePointer<Plotter> safeThis (this);
    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int result)
    {
        if (safeThis != nullptr && result != 0)
            safeThis->applyMenuChoice (result);
    });
}

} // namespace orvo
