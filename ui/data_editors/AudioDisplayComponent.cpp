/*
 * Shows a waveform with sample ranges laid over it that can be dragged by their edges. An area
 * keeps its range in samples, and the display places it by converting that range to pixels.
 * Dragging goes the other way: the edge changes the bounds, checkBounds corrects them, and
 * releasing the mouse turns them back into samples and notifies the listeners. The pressed area
 * must become the current one first, since listeners receive its index. Area 0 also sets the
 * thumbnail's range and carries the playback line.
 */
#include "ui/data_editors/AudioDisplayComponent.h"

#include <cmath>

namespace orvo
{

//==============================================================================
namespace
{
    // Set only while an edge paints itself. The look-and-feel callback receives just sizes and
    // flags, and can find out through this which edge it is drawing.
    AudioDisplayComponent::SampleArea::AreaEdge* edgeBeingPainted = nullptr;
}

AudioDisplayComponent::SampleArea::AreaEdge* AudioDisplayComponent::SampleArea::AreaEdge::getEdgeBeingPainted() noexcept
{
    return edgeBeingPainted;
}

void AudioDisplayComponent::SampleArea::AreaEdge::paint (juce::Graphics& g)
{
    // Puts the previous value back when paint ends, however it is left.
    const juce::ScopedValueSetter<AreaEdge*> painting (edgeBeingPainted, this);
    juce::ResizableEdgeComponent::paint (g);
}

//==============================================================================
void AudioDisplayComponent::SampleArea::EdgeLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool,
                                                                                          bool isMouseOver, bool isMouseDragging)
{
    if (isMouseDragging)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRect (0, 0, w, h);

        g.setColour (juce::Colours::white.withAlpha (0.7f));
        // The line marks the outer side of the dragged edge: x = 0 for the left one, the last
        // pixel column for the right one.
        const auto x = area->wasLeftEdgeClicked() ? 0.0f : (float) (w - 1);
        g.drawLine (x, 0.0f, x, (float) h);
        return;
    }

    g.setColour (isMouseOver ? getAreaColour (area->getAreaIndex()).withAlpha (0.2f) : juce::Colours::transparentBlack);
    g.fillRect (0, 0, w, h);
}

//==============================================================================
AudioDisplayComponent::SampleArea::SampleArea (int index, AudioDisplayComponent& parentDisplay)
    : leftEdge (this, juce::ResizableEdgeComponent::leftEdge),
      rightEdge (this, juce::ResizableEdgeComponent::rightEdge),
      edgeLaf (*this),
      parent (&parentDisplay),
      areaIndex (index)
{
    // The band itself lets clicks through to the waveform; only its edges take them.
    setInterceptsMouseClicks (false, true);

    for (auto* edge : { &leftEdge, &rightEdge })
    {
        edge->setLookAndFeel (&edgeLaf);
        // The area hears the edges' mouse events this way, and tells the two apart by the event's
        // component.
        edge->addMouseListener (this, false);
        addAndMakeVisible (edge);
    }

    setAreaEnabled (false);
}

AudioDisplayComponent::SampleArea::~SampleArea()
{
    // The listener and the edge look-and-feel are parts of this object, so the edges let go of
    // both before the members are destroyed.
    for (auto* edge : { &leftEdge, &rightEdge })
    {
        edge->removeMouseListener (this);
        edge->setLookAndFeel (nullptr);
    }
}

void AudioDisplayComponent::SampleArea::setEdgeLookAndFeel (juce::LookAndFeel* laf)
{
    // Null brings back the area's own edge look.
    for (auto* edge : { &leftEdge, &rightEdge })
        edge->setLookAndFeel (laf != nullptr ? laf : &edgeLaf);
}

void AudioDisplayComponent::SampleArea::setSampleRange (juce::Range<int> newRange)
{
    // Only the stored range changes here; the bounds follow when the display next calls
    // refreshSampleAreaBounds.
    sampleRange = newRange;
    repaint();
}

void AudioDisplayComponent::SampleArea::setAreaEnabled (bool shouldBeEnabled)
{
    areaEnabled = shouldBeEnabled;
    leftEdge.setInterceptsMouseClicks (areaEnabled, false);
    rightEdge.setInterceptsMouseClicks (areaEnabled, false);
    repaint();
}

int AudioDisplayComponent::SampleArea::getXForSample (int sample, bool relativeToAudioDisplayComponent) const
{
    const auto total = parent->getTotalSampleAmount();

    // A single sample (or none) has no extent: everything sits at the left edge.
    const auto proportion = total > 1 ? juce::jmin ((double) sample / (double) (total - 1), 1.0) : 0.0;
    // With 1001 samples on a width of 500, sample 250 is at 0.25 and gives x = 125. The last
    // sample, and any beyond it, gives the full width.
    const auto x = juce::roundToInt ((double) parent->getWidth() * proportion);

    if (relativeToAudioDisplayComponent)
        return x;

    // The area may sit in a component other than the display; x is then converted to that
    // component's coordinates, in which setBounds works.
    if (auto* p = getParentComponent(); p != nullptr && p != parent)
        return p->getLocalPoint (parent, juce::Point<int> (x, 0)).x;

    return x;
}

int AudioDisplayComponent::SampleArea::getSampleForX (int x, bool relativeToAudioDisplayComponent) const
{
    if (! relativeToAudioDisplayComponent)
        if (auto* p = getParentComponent(); p != nullptr && p != parent)
            x = parent->getLocalPoint (p, juce::Point<int> (x, 0)).x;

    const auto width = parent->getWidth();

    // A display that has no width yet would otherwise cause a division by zero.
    if (width <= 0)
        return 0;

    return (int) ((double) x / (double) width * (double) parent->getTotalSampleAmount());
}

void AudioDisplayComponent::SampleArea::setAllowedPixelRanges (juce::Range<int> startRange, juce::Range<int> endRange)
{
    // Two empty ranges lift the limits. If only one is empty the limits stay on, and that edge is
    // held at a single position.
    if (startRange.isEmpty() && endRange.isEmpty())
    {
        constrained = false;
        return;
    }

    constrained = true;
    // Stored as pixels, so the limits belong to the width the display has at this call.
    startLimits = { getXForSample (startRange.getStart(), false), getXForSample (startRange.getEnd(), false) };
    endLimits = { getXForSample (endRange.getStart(), false), getXForSample (endRange.getEnd(), false) };
}

void AudioDisplayComponent::SampleArea::setGamma (float newGamma)
{
    gamma = juce::jlimit (0.125f, 16.0f, newGamma);
    repaint();
}

void AudioDisplayComponent::SampleArea::setReversed (bool shouldBeReversed)
{
    reversed = shouldBeReversed;
    repaint();
}

void AudioDisplayComponent::SampleArea::checkBounds()
{
    auto x = getX();
    auto width = getWidth();
    const auto displayWidth = parent->getWidth();

    // The edge that is not being dragged stays in place. With a minimum of 10, a left edge dragged
    // to x = 100 and width 5 gives x = 95 and width 10, so the right side remains at 105.
    if (width < minimumWidth)
    {
        if (leftEdgeClicked)
            x = x + width - minimumWidth;

        width = minimumWidth;
    }

    if (x < 0)
    {
        // The width shrinks by the part that was outside, which keeps the right side still: x = -8
        // and width 50 become 0 and 42.
        width += x;
        x = 0;
    }

    if (x + width > displayWidth)
        width = displayWidth - x;

    if (constrained)
    {
        const auto right = x + width;

        // Range::contains leaves out the end, so the end is allowed separately. With limits of 20
        // to 60, a start at 10 moves to 20 and the right side stays. The right side is checked
        // only when the start needed no correction.
        if (! startLimits.contains (x) && x != startLimits.getEnd())
        {
            x = x < startLimits.getStart() ? startLimits.getStart() : startLimits.getEnd();
            width = right - x;
        }
        else if (! endLimits.contains (right) && right != endLimits.getEnd())
        {
            width = (right < endLimits.getStart() ? endLimits.getStart() : endLimits.getEnd()) - x;
        }
    }

    // The limits can put the start beyond the right side, which would make the width negative.
    setBounds (x, getY(), juce::jmax (0, width), getHeight());
}

juce::Colour AudioDisplayComponent::SampleArea::getAreaColour (int index)
{
    switch (index)
    {
        case 0:     return juce::Colour (0xffffffff);
        case 1:     return juce::Colour (0xff5e892f);
        case 2:     return juce::Colour (0xff59a2b1);
        case 3:     return juce::Colour (0xffcfc75c);
        default:    return juce::Colours::transparentBlack;
    }
}

void AudioDisplayComponent::SampleArea::mouseDown (const juce::MouseEvent& e)
{
    // mouseUp compares against this width to tell a resize from a plain click.
    dragStartWidth = getWidth();
    leftEdgeClicked = e.eventComponent == &leftEdge;
    parent->setCurrentArea (this);
}

void AudioDisplayComponent::SampleArea::mouseDrag (const juce::MouseEvent&)
{
    // JUCE calls the edge's own mouseDrag before its listeners, so the area already has its new
    // bounds and they can be corrected here.
    checkBounds();
    // This area is left out: its range is still the one from before the drag and would move it
    // back.
    parent->refreshSampleAreaBounds (this);
}

void AudioDisplayComponent::SampleArea::mouseUp (const juce::MouseEvent& e)
{
    checkBounds();
    leftEdgeClicked = e.eventComponent == &leftEdge;

    // A click leaves the range untouched. Converting it from pixels again could shift it by some
    // samples.
    if (getWidth() == dragStartWidth)
        return;

    if (leftEdgeClicked)
    {
        const auto start = getSampleForX (getX(), false);
        // A start dragged past the old end takes the end along, so the range never runs backwards;
        // the other branch does the same for the start.
        sampleRange = { start, juce::jmax (start, sampleRange.getEnd()) };
    }
    else
    {
        const auto end = getSampleForX (getRight(), false);
        sampleRange = { juce::jmin (end, sampleRange.getStart()), end };
    }

    parent->sendAreaChangedMessage();
}

void AudioDisplayComponent::SampleArea::paint (juce::Graphics& g)
{
    const auto colour = getAreaColour (areaIndex);

    // Area 3 is drawn as a fade curve, rising to the right or, when reversed, to the left. The
    // other areas are left to the thumbnail's look-and-feel.
    if (areaIndex == 3)
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        juce::Path fade;

        if (! reversed)
        {
            fade.startNewSubPath (0.0f, h);

            // A gamma of 1 is a straight line and needs one point. Otherwise the curve gets a
            // point every 3 px: with gamma 2 it has reached a quarter of the height at half the
            // width. At zero width the loop does not run, so nothing is divided by zero.
            if (gamma == 1.0f)
                fade.lineTo (w, 0.0f);
            else
                for (float x = 0.0f; x < w; x += 3.0f)
                    fade.lineTo (x, h - std::pow (x / w, gamma) * h);

            fade.lineTo (w, h);
        }
        else
        {
            fade.startNewSubPath (w, h);

            if (gamma == 1.0f)
            {
                fade.lineTo (0.0f, 0.0f);
            }
            else
            {
                for (float x = 0.0f; x < w; x += 3.0f)
                    fade.lineTo (w - x, h - std::pow (x / w, gamma) * h);
            }

            fade.lineTo (0.0f, h);
        }

        fade.closeSubPath();

        g.setColour (colour.withAlpha (areaEnabled ? 0.1f : 0.05f));
        g.fillPath (fade);
        g.setColour (colour.withAlpha (0.3f));
        g.strokePath (fade, juce::PathStrokeType (1.0f));
        return;
    }

    // Nothing is drawn if the thumbnail's look-and-feel does not implement the thumbnail methods.
    if (auto* methods = parent->getThumbnailMethods())
        methods->drawThumbnailRange (g, *parent->getThumbnail(), getLocalBounds().toFloat(), areaIndex, colour, areaEnabled);
}

void AudioDisplayComponent::SampleArea::resized()
{
    leftEdge.setBounds (0, 0, edgeWidth, getHeight());
    rightEdge.setBounds (getWidth() - edgeWidth, 0, edgeWidth, getHeight());
}

//==============================================================================
AudioDisplayComponent::AudioDisplayComponent()
    : thumbnail (std::make_unique<OrvoAudioThumbnail>())
{
    formatManager.registerBasicFormats();
    thumbnail->setLookAndFeel (&defaultLaf);
    addAndMakeVisible (*thumbnail);
}

AudioDisplayComponent::~AudioDisplayComponent()
{
    // Weak references are cleared first, so that nobody reaches the display through them while it
    // is taken apart. The thumbnail then drops the look-and-feel that belongs to this object, and
    // the areas go before the thumbnail they paint with.
    masterReference.clear();
    thumbnail->setLookAndFeel (nullptr);
    areas.clear();
    thumbnail = nullptr;
}

OrvoAudioThumbnail::LookAndFeelMethods* AudioDisplayComponent::getThumbnailMethods() const
{
    return thumbnail != nullptr ? dynamic_cast<OrvoAudioThumbnail::LookAndFeelMethods*> (&thumbnail->getLookAndFeel()) : nullptr;
}

void AudioDisplayComponent::sendAreaChangedMessage()
{
    const auto index = areas.indexOf (currentArea);

    // Runs backwards so that a listener can remove itself in the callback without another one
    // being skipped.
    for (int i = listeners.size(); --i >= 0;)
        listeners[i]->rangeChanged (this, index);

    repaint();
}

void AudioDisplayComponent::refreshSampleAreaBounds (SampleArea* areaToSkip)
{
    for (int i = 0; i < areas.size(); ++i)
    {
        auto* area = areas[i];

        if (area == areaToSkip)
            continue;

        const auto range = area->getSampleRange();
        const auto leftX = area->getXForSample (range.getStart(), false);
        const auto rightX = area->getXForSample (range.getEnd(), false);

        area->getLeftEdge().setTooltip (juce::String (range.getStart()));
        area->getRightEdge().setTooltip (juce::String (range.getEnd()));

        // The thumbnail takes the first area's range in pixels, not in samples.
        if (i == 0)
            thumbnail->setRange (leftX, rightX);

        area->setBounds (leftX, 0, rightX - leftX, getHeight());
    }

    repaint();
}

int AudioDisplayComponent::getTotalSampleAmount() const
{
    // Length in seconds times sample rate, cut to a whole number: 0.5 s at 44100 Hz gives 22050.
    return thumbnail != nullptr ? (int) (getSampleRate() * thumbnail->getTotalLength()) : 0;
}

void AudioDisplayComponent::setPlaybackPosition (double newPosition)
{
    if (newPosition == playbackPosition)
        return;

    playbackPosition = newPosition;

    // The display may be deleted before the message is handled; the pointer is null by then and
    // the repaint is skipped.
    juce::Component::SafePointer<AudioDisplayComponent> safeThis (this);
    juce::MessageManager::callAsync ([safeThis] { if (safeThis != nullptr) safeThis->repaint(); });
}

void AudioDisplayComponent::drawPlaybackPosition (juce::Graphics& g)
{
    auto* main = getSampleArea (0);

    // Position 0 counts as not playing and shows no line.
    if (playbackPosition <= 0.0 || main == nullptr || main->getWidth() == 0)
        return;

    playbackPosition = juce::jlimit (0.0, 1.0, playbackPosition);

    // The position is relative to the first area, not to the whole display: with the area at x =
    // 100 and 200 wide, 0.25 gives 150.
    if (auto* methods = getThumbnailMethods())
        methods->drawThumbnailRuler (g, *thumbnail, main->getX() + juce::roundToInt ((double) main->getWidth() * playbackPosition));
}

//==============================================================================
void AudioDisplayComponent::mouseMove (const juce::MouseEvent& e)
{
    // Maps the mouse to a sample over the full width; at zero width the last value stays.
    if (getWidth() > 0)
        hoverSample = (float) getTotalSampleAmount() * (float) e.x / (float) getWidth();
}

void AudioDisplayComponent::paintOverChildren (juce::Graphics& g)
{
    if (thumbnail->getTotalLength() == 0.0)
        return;

    const auto n = getTotalSampleAmount();

    // Very short audio: a line marks every sample.
    if (auto* main = getSampleArea (0); main != nullptr && n != 0 && (double) getWidth() / (double) n > 9.0)
    {
        // Reached only above 9 px per sample: a display 500 px wide shows the lines for up to 55
        // samples.
        g.setColour (juce::Colours::white.withAlpha (0.05f));

        for (int i = 0; i < n; ++i)
            g.drawVerticalLine (main->getXForSample (i, true), 0.0f, (float) getHeight());
    }

    drawPlaybackPosition (g);
}

void AudioDisplayComponent::resized()
{
    thumbnail->setBounds (getLocalBounds());
    // Null leaves no area out, so all of them are placed again for the new width.
    refreshSampleAreaBounds (nullptr);
    updateRanges (nullptr);
}

} // namespace orvo
