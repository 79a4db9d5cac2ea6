/*
 * Shows one sampler sound as a waveform and keeps its four sample areas, the display gain, the
 * playback position and the hover line in step with it. The way in is setSoundToDisplay(): it
 * checks the sound's files, hands a reader to the thumbnail, notes the length and rate and then
 * lets refreshSampleAreaBounds() read the ranges from the sound's properties. From then on a timer
 * polls the sampler for the playing position, while mouseMove() works out hoverX, which
 * paintOverChildren() draws. These paths share sound, timeProperties and clickArea; with a null
 * sound they fall back to neutral values or draw no markers.
 */
#include "ui/data_editors/SamplerSoundWaveform.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/sampler/SampleMap.h"
#include "ui/data_editors/LatoFonts.h"

#include <cmath>

namespace orvo
{

namespace
{
    /** The hover line: pieces of this length, one every dashStep pixels. */
    constexpr int dashLength = 4;
    constexpr int dashStep = 6;

    // The side of the square cursor image. The hot spot is half of it, so the clicked point is
    // (15, 15).
    constexpr int previewCursorSize = 30;
}

//==============================================================================
SamplerSoundWaveform::SamplerSoundWaveform (ModulatorSampler* samplerToShow)
    : ownLaf (std::make_unique<SamplerLaf>()),
      sampler (samplerToShow)
{
    // PlayArea has to come first: the other areas are added as its children, so areas[PlayArea]
    // must exist by then. Their bounds are therefore relative to the play area, and paint() has to
    // add its x to get a position in this component.
    for (int i = 0; i < numAreas; ++i)
    {
        auto* area = areas.add (new SampleArea (i, *this));

        if (i == PlayArea)
            addAndMakeVisible (area);
        else
            areas[PlayArea]->addAndMakeVisible (area);
    }

    // Colour id 0 is the background that paint() fills the whole component with.
    setColour (0, juce::Colour (0xff383838));
    thumbnail->setLookAndFeel (ownLaf.get());

    // A null sampler is accepted. The timer runs all the same, and timerCallback() returns at its
    // own null check.
    if (samplerToShow != nullptr)
        samplerToShow->addDeleteListener (this);

    areas[PlayArea]->setAreaEnabled (false);
    startTimer (timerIntervalMs);
}

SamplerSoundWaveform::~SamplerSoundWaveform()
{
    stopTimer();
    crossfadeListener.reset();

    if (auto* s = sampler.get())
        s->removeDeleteListener (this);

    // The thumbnail and the areas draw with the own look-and-feel: they let go of it first.
    thumbnail->setLookAndFeel (nullptr);
    areas.clear();
    sound = nullptr;
}

//==============================================================================
void SamplerSoundWaveform::setSoundToDisplay (ModulatorSamplerSound* s, int micIndex)
{
    // Position, length and rate are reset before the early returns below. A sound that can't be
    // shown so leaves the rate at 0, for which getTimeString() gives an empty text.
    setPlaybackPosition (0.0);
    timeProperties.sampleLength = 0.0;
    timeProperties.sampleRate = 0.0;
    sound = s;

    if (auto* smp = sampler.get(); smp != nullptr && smp->getSampleMap() != nullptr)
    {
        // The listener is called asynchronously, perhaps after this component is deleted, so the
        // callback holds a SafePointer and tests it instead of capturing this.
        juce::Component::SafePointer<SamplerSoundWaveform> safeThis (this);

        // The crossfade gamma is listened for on the sample map's tree and is no property of the
        // sound, which is why updateAreaRanges() doesn't set it. A void value leaves the area's
        // gamma as it is.
        crossfadeListener.setCallback (smp->getSampleMap()->getTree(), { SampleMap::Ids::CrossfadeGamma },
                                       valuetree::AsyncMode::Asynchronously,
                                       [safeThis] (const juce::Identifier&, const juce::var& v)
        {
            if (safeThis != nullptr && ! v.isVoid())
                safeThis->getSampleArea (LoopCrossfadeArea)->setGamma ((float) v);
        });
    }

    // One absent or missing microphone position empties the whole display, even when the one asked
    // for is there: with three positions of which the third is missing, micIndex 0 shows nothing
    // either.
    auto allFound = sound != nullptr && sound->getNumMicPositions() > 0;

    if (allFound)
        for (int i = 0; i < sound->getNumMicPositions(); ++i)
            if (auto* mic = sound->getMicPosition (i); mic == nullptr || mic->isMissing())
                allFound = false;

    if (! allFound)
    {
        clearDisplay();
        return;
    }

    const auto reversed = isSoundReversed();
    auto* startArea = getSampleArea (SampleStartArea);
    auto* fadeArea = getSampleArea (LoopCrossfadeArea);

    // The modulated start and the crossfade sit at the end of the play direction: only their
    // edge on that side can be dragged.
    startArea->getLeftEdge().setVisible (reversed);
    fadeArea->getRightEdge().setVisible (reversed);
    startArea->getRightEdge().setVisible (! reversed);
    fadeArea->getLeftEdge().setVisible (! reversed);

    // With three positions a micIndex of 5 is clamped to 2. The clamp needs at least one position,
    // or its upper limit would be -1; the check above has made sure of that.
    auto* mic = sound->getMicPosition (juce::jlimit (0, sound->getNumMicPositions() - 1, micIndex));
    std::unique_ptr<juce::AudioFormatReader> reader (mic->createReaderForPreview());

    // Nothing of the sound shown before may stay on show.
    if (reader == nullptr)
    {
        clearDisplay();
        return;
    }

    // The reader counts in 64 bits. Clamping before the cast keeps a very long file from wrapping
    // to a negative length.
    numSamples = (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX, reader->lengthInSamples);
    updateDisplayGain();
    // release() gives the reader away, so it can't be used after this line; its length was read
    // above for that reason.
    thumbnail->setReader (reader.release(), numSamples);

    // Length and rate come from position 0 whatever microphone is drawn. getTotalSampleAmount()
    // measures the same position, so the time texts and the release-start marker share one scale.
    timeProperties.sampleLength = (double) sound->getMicPosition (0)->getFileLength();
    timeProperties.sampleRate = sound->getMicPosition (0)->getSampleRate();

    refreshSampleAreaBounds (nullptr);
}

void SamplerSoundWaveform::clearDisplay()
{
    // From here getCurrentSound() gives null, and the sound is freed if this was the last
    // reference to it.
    sound = nullptr;

    for (auto* area : areas)
        area->setBounds ({});

    thumbnail->clear();
    repaint();
}

bool SamplerSoundWaveform::isSoundReversed() const
{
    // The first microphone position speaks for the whole sound; without one the sound counts as
    // playing forwards.
    auto* first = sound != nullptr ? sound->getMicPosition (0) : nullptr;
    return first != nullptr && first->isReversed();
}

int SamplerSoundWaveform::getSampleProperty (const juce::Identifier& id) const
{
    return sound != nullptr ? sound->getPropertyAsInt (id) : 0;
}

//==============================================================================
void SamplerSoundWaveform::setClickArea (int newArea, bool toggle)
{
    // With LoopArea (2) chosen, a second call with 2 becomes 4, which is noClickArea. A caller
    // that wants the area to stay chosen on a repeated call has to pass false for toggle.
    if (toggle && newArea == clickArea)
        newArea = noClickArea;

    // Values out of range are not refused: a negative one ends as PlayArea and one above 4 as no
    // area.
    clickArea = juce::jlimit (0, (int) noClickArea, newArea);

    // noClickArea is one past the last index, so with it this loop disables all areas.
    for (int i = 0; i < areas.size(); ++i)
        areas[i]->setAreaEnabled (i == clickArea);

    setMouseCursor (clickArea != noClickArea ? juce::MouseCursor::CrosshairCursor
                                             : juce::MouseCursor::DraggingHandCursor);
}

juce::Identifier SamplerSoundWaveform::getSampleIdForClick (int area, const juce::MouseEvent& e)
{
    // The button matters only for the play and loop areas, which have two ends to set. The
    // crossfade area and noClickArea give an empty identifier, and mouseMove() then hides the
    // hover line.
    const auto right = e.mods.isRightButtonDown();

    switch (area)
    {
        case PlayArea:          return right ? SampleIds::SampleEnd : SampleIds::SampleStart;
        case SampleStartArea:   return SampleIds::SampleStartMod;
        case LoopArea:          return right ? SampleIds::LoopEnd : SampleIds::LoopStart;
        default:                return {};
    }
}

//==============================================================================
void SamplerSoundWaveform::setVerticalZoom (float newZoom)
{
    // One that is not finite would make the display gain so.
    if (newZoom == verticalZoom || ! std::isfinite (newZoom))
        return;

    // The thumbnail doesn't ask for the gain, it is handed over: here when the zoom changes and in
    // setSoundToDisplay() for a new sound.
    verticalZoom = newZoom;
    updateDisplayGain();
}

float SamplerSoundWaveform::getNormalisationGain() const
{
    return sound != nullptr && sound->isNormalized() ? sound->getNormalizationGain() : 1.0f;
}

float SamplerSoundWaveform::getCurrentDisplayGain() const
{
    // Without a sound only the zoom counts, so a zoom set beforehand is kept and applied to the
    // next sound.
    if (sound == nullptr)
        return verticalZoom;

    // Read as the sound plays it: a stored value (a map file may hold any) that is not a
    // number counts as 0 dB, and one above the range is clamped, or its gain would be infinite.
    auto volume = (double) sound->getSampleProperty (SampleIds::Volume);
    volume = std::isfinite (volume) ? juce::jmin (volume, (double) sound->getAllowedRange (SampleIds::Volume).getEnd()) : 0.0;

    // The test is made on the double, so a hugely negative stored volume gives 0 and never reaches
    // the conversion to float.
    const auto volumeGain = volume <= -100.0 ? 0.0f : juce::Decibels::decibelsToGain ((float) volume, -100.0f);

    // For example, a normalisation gain of 2, a volume of -6 dB (about 0.5) and a zoom of 1 give a
    // display gain of about 1.
    return getNormalisationGain() * volumeGain * verticalZoom;
}

void SamplerSoundWaveform::updateDisplayGain()
{
    thumbnail->setDisplayGain (getCurrentDisplayGain());
}

//==============================================================================
void SamplerSoundWaveform::makeInterfaceComponent()
{
    onInterface = true;
    // An opaque component must cover all of its pixels itself. The fillAll() in paint() does so as
    // long as colour 0 has no transparency.
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::NormalCursor);

    thumbnail->setRebuildOnResize (false);
    thumbnail->setDrawHorizontalLines (true);
    thumbnail->setScaleVertically (true);
    thumbnail->setColour (0, juce::Colours::transparentBlack);
    thumbnail->setColour (2, juce::Colours::transparentBlack);
    thumbnail->setColour (1, juce::Colours::white.withAlpha (0.7f));

    // The old one goes only after the thumbnail has let go of it.
    auto newLaf = std::make_unique<SamplerLaf>();
    thumbnail->setLookAndFeel (newLaf.get());
    ownLaf = std::move (newLaf);
}

//==============================================================================
void SamplerSoundWaveform::updateAreaRanges()
{
    using namespace SampleIds;

    // The sound must not be null here; refreshSampleAreaBounds() tests that before it calls. The
    // values come straight from the sound's properties, so the jmax() calls below turn an end that
    // lies before its start into an empty range.
    const auto start = getSampleProperty (SampleStart);
    const auto end = getSampleProperty (SampleEnd);
    const auto startMod = getSampleProperty (SampleStartMod);
    const auto reversed = isSoundReversed();

    auto* play = getSampleArea (PlayArea);
    play->setSampleRange ({ start, juce::jmax (start, end) });
    // Despite the method's name both ranges are given in samples: the first is for the left edge,
    // the second for the right one.
    play->setAllowedPixelRanges (sound->getAllowedRange (SampleStart), sound->getAllowedRange (SampleEnd));

    auto* startArea = getSampleArea (SampleStartArea);

    if (! reversed)
    {
        // SampleStartMod is a length counted from SampleStart: start 1000 and modulation 500 give
        // the area 1000 to 1500. The allowed range for its right edge is moved by the start for
        // the same reason.
        startArea->setSampleRange ({ start, juce::jmax (start, start + startMod) });
        startArea->setAllowedPixelRanges (sound->getAllowedRange (SampleStart),
                                          sound->getAllowedRange (SampleStartMod) + start);
    }
    else
    {
        // Played backwards, the sound begins at SampleEnd, so the modulation reaches down from
        // there: end 9000 and modulation 500 give 8500 to 9000.
        const auto modStart = end - startMod;
        startArea->setSampleRange ({ modStart, juce::jmax (modStart, end) });
        startArea->setAllowedPixelRanges ({ 0, end }, sound->getAllowedRange (SampleEnd));
    }

    const auto loopStart = getSampleProperty (LoopStart);
    const auto loopEnd = getSampleProperty (LoopEnd);
    const auto fade = getSampleProperty (LoopXFade);

    auto* loop = getSampleArea (LoopArea);
    loop->setVisible ((bool) sound->getSampleProperty (LoopEnabled));
    loop->setSampleRange ({ loopStart, juce::jmax (loopStart, loopEnd) });
    loop->setAllowedPixelRanges (sound->getAllowedRange (LoopStart), sound->getAllowedRange (LoopEnd));

    // The fade lies just outside the loop, on the side playback comes from. A loop from 2000 to
    // 8000 with a fade of 300 gives 1700 to 2000 forwards and 8000 to 8300 reversed; a negative
    // fade counts as 0.
    auto* fadeArea = getSampleArea (LoopCrossfadeArea);
    fadeArea->setReversed (reversed);

    if (reversed)
        fadeArea->setSampleRange ({ loopEnd, loopEnd + juce::jmax (0, fade) });
    else
        fadeArea->setSampleRange ({ loopStart - juce::jmax (0, fade), loopStart });
}

void SamplerSoundWaveform::refreshSampleAreaBounds (SampleArea* areaToSkip)
{
    // The ranges have to be current before the base class places the areas. A skipped area still
    // gets its new range here; the skip is only passed on to the base class.
    if (sound != nullptr)
        updateAreaRanges();

    AudioDisplayComponent::refreshSampleAreaBounds (areaToSkip);
}

int SamplerSoundWaveform::getTotalSampleAmount() const
{
    // The result of -1 tells "no sound" from a sound of length 0; the painting code treats both as
    // nothing to mark.
    auto* first = sound != nullptr ? sound->getMicPosition (0) : nullptr;

    if (first == nullptr)
        return -1;

    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX, first->getFileLength());
}

//==============================================================================
void SamplerSoundWaveform::processorDeleted (Processor*)
{
    // The sound belongs to the sampler's map and the listener to its tree: both go now.
    stopTimer();
    crossfadeListener.reset();
    setSoundToDisplay (nullptr);
    // With this reference null the destructor leaves out removeDeleteListener(), and the timer
    // callback, should it run again, returns early.
    sampler = nullptr;
}

void SamplerSoundWaveform::timerCallback()
{
    auto* s = sampler.get();

    // A sampler deleted without telling its delete listeners: its sound is not shown on.
    if (s == nullptr)
    {
        if (sound != nullptr)
            setSoundToDisplay (nullptr);

        return;
    }

    // A preview counts as running while its buffer position is above 0; the repaint is needed only
    // when that state flips.
    const auto nowPreviewing = s->getMainController()->getPreviewBufferPosition() > 0;

    if (nowPreviewing != previewing)
    {
        previewing = nowPreviewing;
        repaint();
    }

    // Neither the voice nor its sound is read here: the voice may be rebuilt on the loading
    // thread, and the played sound is an address to compare, which may be gone already.
    if (s->getMostRecentVoice() == nullptr && ! previewing)
        return;

    // During a preview the last started sound is not compared, so the position is followed even if
    // the voices last played another sound.
    if (sound == nullptr || (! previewing && s->getLastStartedSound() != sound.get()))
    {
        setPlaybackPosition (0.0);
        return;
    }

    const auto offset = s->getSampleStartOffset();
    // A negative offset is stored as -1, for which paint() draws no marker. Otherwise it is a
    // proportion of the start area, mirrored for reversed sounds: 0.25 becomes 0.75.
    sampleStartPosition = offset < 0.0 ? -1.0 : (isSoundReversed() ? 1.0 - offset : offset);
    setPlaybackPosition (s->getPlaybackPosition());
}

//==============================================================================
int SamplerSoundWaveform::snapToZero (int sample) const
{
    return snapToZeroCrossing ? thumbnail->getNextZero (sample) : sample;
}

juce::MouseCursor SamplerSoundWaveform::createPreviewCursor()
{
    juce::Image image (juce::Image::ARGB, previewCursorSize, previewCursorSize, true);
    juce::Graphics g (image);

    // A speaker: a box and a cone.
    juce::Path icon;
    icon.addRectangle (4.0f, 11.0f, 6.0f, 8.0f);
    icon.addTriangle (8.0f, 15.0f, 18.0f, 5.0f, 18.0f, 25.0f);
    icon.addRectangle (21.0f, 13.0f, 2.0f, 4.0f);
    icon.addRectangle (25.0f, 10.0f, 2.0f, 10.0f);

    g.setColour (juce::Colours::white);
    g.fillPath (icon);

    return { image, previewCursorSize / 2, previewCursorSize / 2 };
}

void SamplerSoundWaveform::mouseMove (const juce::MouseEvent& e)
{
    AudioDisplayComponent::mouseMove (e);

    if (sound == nullptr || getWidth() <= 0)
    {
        repaint();
        return;
    }

    const auto width = (double) getWidth();
    const auto length = timeProperties.sampleLength;
    const auto t = getTimeString (timeProperties, (float) ((double) e.x / width));

    // The two helpers are each other's inverse apart from rounding. In a width of 800 with 48000
    // samples, x 200 is sample 12000; without a length each x maps to sample 0 and each sample to
    // x 0.
    auto xForSample = [&] (int sample) { return length > 0.0 ? juce::roundToInt (width * (double) sample / length) : 0; };
    auto sampleForX = [&] (int x) { return juce::roundToInt ((double) x / width * length); };

    if (releaseStartMode)
    {
        setTooltip ("Click to set release start offset from " + t);
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        // To snap, the mouse position goes to a sample, on to the zero crossing and back to
        // pixels, so the line stands where the value would land and not under the mouse.
        hoverX = snapToZeroCrossing ? xForSample (snapToZero (sampleForX (e.x))) : e.x;
        repaint();
        return;
    }

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
    {
        previewModifier = true;
        setTooltip ("Click to preview from " + t);
        setMouseCursor (createPreviewCursor());
        hoverX = e.x;
        repaint();
        return;
    }

    previewModifier = false;
    const auto id = getSampleIdForClick (clickArea, e);

    if (id.isValid())
    {
        auto v = sampleForX (e.x);
        auto range = sound->getAllowedRange (id);

        // SampleStartMod is relative: a start of 1000 and an allowed range of 0 to 500 become 1000
        // to 1500 on the waveform. While the mouse only hovers no button is down, so the play and
        // loop areas give their start property; their ranges are widened by the end's range
        // because a right click at the same place sets the end.
        if (id == SampleIds::SampleStartMod)
            range += getSampleProperty (SampleIds::SampleStart);
        else if (id == SampleIds::LoopStart)
            range = range.getUnionWith (sound->getAllowedRange (SampleIds::LoopEnd));
        else if (id == SampleIds::SampleStart)
            range = range.getUnionWith (sound->getAllowedRange (SampleIds::SampleEnd));

        v = juce::jmax (range.getStart(), juce::jmin (v, range.getEnd()));
        v = snapToZero (v);

        // The hover label is made from hoverX, so it shows the time of the snapped position.
        hoverX = xForSample (v);
        setTooltip ("Set " + id.toString() + " to " + t);
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    }
    else
    {
        hoverX = -1;
        setTooltip (t);
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    repaint();
}

void SamplerSoundWaveform::mouseExit (const juce::MouseEvent&)
{
    hoverX = -1;
    repaint();
}

//==============================================================================
juce::String SamplerSoundWaveform::getTimeString (const TimeProperties& p, float normalisedX)
{
    if (p.sampleRate <= 0.0)
        return {};

    // At a length of 96000 and a rate of 48000 a normalisedX of 0.5 gives "48000" in format 0 and
    // "1000 ms" in format 1.
    const auto samples = juce::roundToInt ((double) normalisedX * p.sampleLength);

    if (p.format == 0)
        return juce::String (samples);

    const auto ms = (juce::int64) juce::roundToInt ((double) samples / juce::jmax (p.sampleRate, 1.0) * 1000.0);

    if (p.format == 1)
        return juce::String (ms) + " ms";

    // The milliseconds are padded to three digits, so that 5 ms reads 005 and not 5.
    return juce::Time (ms).formatted ("%M:%S:") + juce::String (ms % 1000).paddedLeft ('0', 3);
}

juce::String SamplerSoundWaveform::getHoverText() const
{
    if (hoverX < 0 || getWidth() <= 0)
        return {};

    return getTimeString (timeProperties, (float) hoverX / (float) getWidth());
}

juce::Colour SamplerSoundWaveform::getHoverColour() const
{
    if (releaseStartMode)
        return juce::Colour (releaseStartColour);

    return SampleArea::getAreaColour (clickArea);
}

//==============================================================================
void SamplerSoundWaveform::paint (juce::Graphics& g)
{
    g.fillAll (findColour (0));

    auto* main = getSampleArea (PlayArea);
    auto* startArea = getSampleArea (SampleStartArea);

    if (getTotalSampleAmount() <= 0 || startArea->getSampleRange().isEmpty() || sampleStartPosition < 0.0)
        return;

    // The start area is a child of the play area, so both x positions are added: play area at 100,
    // start area at 20 within it, 200 wide and a position of 0.25 give x 170.
    const auto x = main->getX() + startArea->getX() + (int) ((double) startArea->getWidth() * sampleStartPosition);
    const auto c = SampleArea::getAreaColour (SampleStartArea);

    g.setColour (c);
    g.drawVerticalLine (x, 0.0f, (float) getHeight());
    g.setColour (c.withAlpha (0.3f));
    g.fillRect (x - 5, 1, 10, getHeight() - 2);
}

void SamplerSoundWaveform::paintOverChildren (juce::Graphics& g)
{
    AudioDisplayComponent::paintOverChildren (g);

    const auto total = getTotalSampleAmount();

    if (sound != nullptr && total > 0)
    {
        if (const auto releaseStart = getSampleProperty (SampleIds::ReleaseStart); releaseStart != 0)
        {
            // Pixels per sample. In a width of 800 with 48000 samples, a release start of 12000
            // lies at x 200 and a fade of 6000 is 100 pixels wide.
            const auto scale = (double) getWidth() / (double) total;
            const auto x = (float) (scale * (double) releaseStart);
            const auto c = juce::Colour (releaseStartColour);

            g.setColour (c.withAlpha (0.7f));
            g.drawVerticalLine ((int) x, 0.0f, (float) getHeight());
            g.fillRect (juce::Rectangle<float> (x, 0.0f, 30.0f, 7.0f));

            auto fadeLength = 0;
            auto gamma = 1.0f;

            if (auto* s = sampler.get(); s != nullptr && s->getSampleMap() != nullptr)
            {
                if (auto options = s->getSampleMap()->getReleaseStartOptions())
                {
                    fadeLength = options->releaseFadeTime;
                    gamma = options->fadeGamma;
                }
            }

            if (fadeLength > 0)
            {
                const juce::Rectangle<float> fadeArea (x, 0.0f, (float) (scale * (double) fadeLength), (float) getHeight());

                g.setColour (c.withAlpha (0.2f));
                g.fillRect (fadeArea);

                // The curve is built in a unit square and then scaled to the fade area, from its
                // top left down to its bottom right. A gamma of 1 puts the control point at (0.5,
                // 0.5), a straight line; 2 puts it at (0.5, 0.25), which bends it upwards. It is
                // stroked after the scaling, since otherwise the line's thickness would be
                // stretched too.
                juce::Path curve;
                curve.startNewSubPath (0.0f, 0.0f);
                curve.quadraticTo (0.5f, std::pow (0.5f, gamma), 1.0f, 1.0f);
                curve.applyTransform (juce::AffineTransform::scale (fadeArea.getWidth(), fadeArea.getHeight())
                                          .translated (fadeArea.getX(), fadeArea.getY()));

                g.setColour (c.withAlpha (0.7f));
                g.strokePath (curve, juce::PathStrokeType (1.0f));
            }
        }
    }

    if (hoverX == -1)
        return;

    // The second test is needed because mouseMove() returns early in release-start mode and can
    // leave previewModifier set from before.
    if (previewModifier && ! releaseStartMode)
    {
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.drawVerticalLine (hoverX, 0.0f, (float) getHeight());
        return;
    }

    const auto c = getHoverColour();
    g.setColour (c);

    // Dashes start at y 0, 6, 12 and so on. The last is cut at the bottom edge: in a height of 20
    // the one at 18 is 2 pixels long.
    for (int y = 0; y < getHeight(); y += dashStep)
        g.fillRect (hoverX, y, 1, juce::jmin (dashLength, getHeight() - y));

    const auto text = getHoverText();
    const auto font = LatoFonts::getBold (14.0f);
    const juce::Rectangle<int> box (hoverX, 0, font.getStringWidth (text) + 15, 20);

    g.fillRect (box);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred);
}

} // namespace orvo
