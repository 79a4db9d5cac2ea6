/*
 * Shows a connected audio buffer as a waveform with an adjustable range, and loads files into it
 * from drops, drags or a file browser. Range changes run both ways: the buffer's range is copied
 * to sample area 0 by updateRanges(), and a change made in the area goes back through
 * rangeChanged(). The buffer's notifications may come from any thread, so their handlers do their
 * work on the message thread or post it there. Prompt, file name and loop markers are painted over
 * the waveform.
 */
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"

#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

const juce::String MultiChannelAudioBufferDisplay::promptText ("Drop audio file or Right click to open browser");

namespace
{
    /** Two arrows chasing each other round a loop. */
    juce::Path createLoopIcon()
    {
        juce::Path p;
        // Angles run clockwise from the top, so this arc is the right half of the loop and the
        // next one the left. The 0.3 radians left out at each end keep the two apart.
        p.addCentredArc (10.0f, 5.0f, 8.0f, 4.0f, 0.0f, 0.3f, juce::MathConstants<float>::pi - 0.3f, true);
        p.addTriangle (1.0f, 3.0f, 4.0f, 7.0f, 0.0f, 8.0f);
        p.addCentredArc (10.0f, 5.0f, 8.0f, 4.0f, 0.0f, juce::MathConstants<float>::pi + 0.3f,
                         juce::MathConstants<float>::twoPi - 0.3f, true);
        p.addTriangle (19.0f, 7.0f, 16.0f, 3.0f, 20.0f, 2.0f);

        return p;
    }

    // Turns the lines into an outline that fillPath() can draw; filling the bare arcs would give
    // solid shapes.
    juce::Path strokeIcon (const juce::Path& outline)
    {
        juce::Path stroked;
        juce::PathStrokeType (1.5f).createStrokedPath (stroked, outline);
        return stroked;
    }
}

//==============================================================================
MultiChannelAudioBufferDisplay::MultiChannelAudioBufferDisplay()
    : loopIcon (strokeIcon (createLoopIcon()))
{
    setColour (0, bgColour);

    auto* laf = new BufferLookAndFeel();
    setSpecialLookAndFeel (laf, true);

    setOpaque (true);

    // Area 0 stands for the buffer's range throughout this class, so it has to exist before a
    // buffer is connected.
    areas.add (new SampleArea (0, *this));
    addAndMakeVisible (areas[0]);
    areas[0]->setAreaEnabled (true);
    // The display listens to its own areas; this is how rangeChanged() gets called.
    addAreaListener (this);

    // The weak reference's shared part is made here, on the message thread: notifications from
    // other threads only read it when they post their work here.
    juce::Component::SafePointer<MultiChannelAudioBufferDisplay> reference (this);
    juce::ignoreUnused (reference);
}

MultiChannelAudioBufferDisplay::~MultiChannelAudioBufferDisplay()
{
    // Deregistering comes first, so that no notification reaches a display that is being taken
    // apart.
    if (auto* b = getConnectedBuffer())
        b->removeListener (this);

    connectedBuffer = nullptr;
    removeAreaListener (this);

    // Components keep a plain pointer to their look-and-feel, so both let go of it before it can
    // be deleted.
    thumbnail->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    thumbnail->setBuffer ({}, {});
}

//==============================================================================
void MultiChannelAudioBufferDisplay::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // The cast yields null for data of another type and for null itself, and both leave the
    // present buffer connected. Only setAudioBuffer (nullptr) disconnects it.
    if (auto* b = dynamic_cast<MultiChannelAudioBuffer*> (newData))
        setAudioBuffer (b);
}

void MultiChannelAudioBufferDisplay::setAudioBuffer (MultiChannelAudioBuffer* newBuffer)
{
    // Connecting the same buffer again changes nothing and does not repeat the listener
    // registration or the thumbnail update.
    if (newBuffer == getConnectedBuffer())
        return;

    if (auto* old = getConnectedBuffer())
        old->removeListener (this);

    connectedBuffer = newBuffer;
    // Also called for a null buffer, where it empties the thumbnail and the range of area 0.
    bufferWasLoaded();

    if (newBuffer != nullptr)
        newBuffer->addListener (this);
}

void MultiChannelAudioBufferDisplay::setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn)
{
    // The thumbnail needs it set directly: paintOverChildren() looks for its drawing methods in
    // the thumbnail's look-and-feel.
    thumbnail->setLookAndFeel (laf);
    ComplexDataUIBase::EditorBase::setSpecialLookAndFeel (laf, shouldOwn);
    setLookAndFeel (laf);
}

void MultiChannelAudioBufferDisplay::setBackgroundColour (juce::Colour c)
{
    bgColour = c;
    // paint() reads colour 0 back into bgColour, so setting the member alone would be undone at
    // the next paint.
    setColour (0, c);
    repaint();
}

//==============================================================================
juce::Range<int> MultiChannelAudioBufferDisplay::getEffectiveLoop (const MultiChannelAudioBuffer& b)
{
    return b.getLoopRange (false);
}

void MultiChannelAudioBufferDisplay::updateThumbnailAndLoop()
{
    auto* b = getConnectedBuffer();

    juce::var left, right;

    if (b != nullptr)
    {
        // The thumbnail refers to the buffer's channels; it copies nothing.
        left = b->getChannelBuffer (0, true);

        // A mono buffer leaves the right channel void.
        if (b->getFullBuffer().getNumChannels() >= 2)
            right = b->getChannelBuffer (1, true);

        thumbnail->setBuffer (b->getSampleRate(), left, right);
    }
    else
    {
        thumbnail->setBuffer ({}, {});
    }

    // A loop that covers exactly the current range is not marked: with a range of 0 ... 1000, a
    // loop of 0 ... 1000 shows nothing and one of 200 ... 800 does.
    const auto shouldShowLoop = b != nullptr && getEffectiveLoop (*b) != b->getCurrentRange();

    if (shouldShowLoop != showLoop)
    {
        showLoop = shouldShowLoop;

        // The display may be deleted before the posted repaint runs; the safe pointer is null by
        // then.
        juce::Component::SafePointer<MultiChannelAudioBufferDisplay> safeThis (this);
        juce::MessageManager::callAsync ([safeThis] { if (safeThis != nullptr) safeThis->repaint(); });
    }

    updateRanges (nullptr);
}

void MultiChannelAudioBufferDisplay::bufferWasLoaded()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        updateThumbnailAndLoop();
        return;
    }

    // The posted function gets the display as its argument instead of capturing this.
    asyncTarget.callAsync ([] (MultiChannelAudioBufferDisplay& d) { d.updateThumbnailAndLoop(); });
}

void MultiChannelAudioBufferDisplay::bufferWasModified()
{
    // A loop or range set by a script arrives on its thread; the areas are moved here.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Calls itself again on the message thread, where the check above lets it through.
        asyncTarget.callAsync ([] (MultiChannelAudioBufferDisplay& d) { d.bufferWasModified(); });
        return;
    }

    updateRanges (nullptr);
}

void MultiChannelAudioBufferDisplay::sampleIndexChanged (int sampleIndex)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        asyncTarget.callAsync ([sampleIndex] (MultiChannelAudioBufferDisplay& d) { d.sampleIndexChanged (sampleIndex); });
        return;
    }

    if (auto* b = getConnectedBuffer())
    {
        // The position is a fraction of the current range: index 500 in a range of 2000 samples
        // gives 0.25. An empty range is left out, as it would divide by zero.
        const auto length = b->getCurrentRange().getLength();

        if (length > 0)
            setPlaybackPosition ((double) sampleIndex / (double) length);
    }
}

void MultiChannelAudioBufferDisplay::rangeChanged (AudioDisplayComponent*, int)
{
    // Whichever area reported the change, the range of area 0 is what the buffer receives.
    if (auto* b = getConnectedBuffer())
        b->setRange (getSampleArea (0)->getSampleRange());
}

void MultiChannelAudioBufferDisplay::updateRanges (SampleArea* areaToSkip)
{
    auto* b = getConnectedBuffer();
    auto* main = getSampleArea (0);

    if (main == nullptr)
        return;

    main->setSampleRange (b != nullptr ? b->getCurrentRange() : juce::Range<int>());
    refreshSampleAreaBounds (areaToSkip);
}

double MultiChannelAudioBufferDisplay::getSampleRate() const
{
    auto* b = getConnectedBuffer();
    return b != nullptr ? b->getSampleRate() : 0.0;
}

void MultiChannelAudioBufferDisplay::setRangeAndVisibility (juce::Range<int> newRange)
{
    auto* main = getSampleArea (0);
    auto* b = getConnectedBuffer();

    // Without a buffer, or with one whose reference is empty, there is no range to adjust and the
    // area is hidden.
    main->setVisible (b != nullptr && b->toBase64String().isNotEmpty());

    if (newRange != main->getSampleRange())
    {
        main->setSampleRange (newRange);
        main->repaint();
        refreshSampleAreaBounds (nullptr);
    }
}

//==============================================================================
juce::String MultiChannelAudioBufferDisplay::getCurrentReference() const
{
    auto* b = getConnectedBuffer();

    if (b == nullptr)
        return {};

    // A reference of "-1" counts as no file, so callers need to test only for an empty string.
    const auto reference = b->toBase64String();
    return reference == "-1" ? juce::String() : reference;
}

juce::String MultiChannelAudioBufferDisplay::getFileNameToShow (const juce::String& reference)
{
    // "{X}drums\kick.wav" becomes "{X}drums/kick.wav", then "drums/kick.wav", then "kick.wav". A
    // step that finds no match keeps the whole string, so a bare file name passes unchanged.
    return reference.replaceCharacter ('\\', '/')
                    .fromLastOccurrenceOf ("}", false, false)
                    .fromLastOccurrenceOf ("/", false, false);
}

void MultiChannelAudioBufferDisplay::loadFile (const juce::String& reference)
{
    if (auto* b = getConnectedBuffer())
    {
        // Loads made through this display use the undo manager; the setting is switched off again
        // afterwards, so it does not carry over to other loads of the buffer.
        b->setUseUndoManagerForLoads (true);
        b->fromBase64String (reference);

        // The buffer is fetched again in case the load has disconnected it; b is not used after
        // the call.
        if (auto* stillThere = getConnectedBuffer())
            stillThere->setUseUndoManagerForLoads (false);
    }
}

bool MultiChannelAudioBufferDisplay::isAudioFile (const juce::String& path)
{
    // Tested first because juce::File expects an absolute path. Relative paths, empty text and
    // dragged descriptions that are no path end here.
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File f (path);

    if (! f.existsAsFile())
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The manager takes ownership of the format; false means that it is not the default one.
    formats.registerFormat (new pemra::OrvoLosslessAudioFormat(), false);

    // Decided by the file extension alone; the file is not opened.
    return formats.findFormatForFileExtension (f.getFileExtension()) != nullptr;
}

//==============================================================================
bool MultiChannelAudioBufferDisplay::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A drag of several files is refused as a whole, as there is one buffer to fill.
    return files.size() == 1 && isAudioFile (files[0]);
}

void MultiChannelAudioBufferDisplay::filesDropped (const juce::StringArray& files, int, int)
{
    // Whatever the drag source let through, only an audio file is loaded.
    if (isInterestedInFileDrag (files))
        loadFile (files[0]);
}

bool MultiChannelAudioBufferDisplay::isInterestedInDragSource (const SourceDetails& details)
{
    return isAudioFile (details.description.toString());
}

void MultiChannelAudioBufferDisplay::itemDragEnter (const SourceDetails& details)
{
    dragOver = isInterestedInDragSource (details);
    repaint();
}

void MultiChannelAudioBufferDisplay::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void MultiChannelAudioBufferDisplay::itemDropped (const SourceDetails& details)
{
    // Cleared before the check, so the highlight goes away even when the dropped item is refused.
    dragOver = false;

    if (isInterestedInDragSource (details))
        loadFile (details.description.toString());

    repaint();
}

void MultiChannelAudioBufferDisplay::mouseDown (const juce::MouseEvent& e)
{
    auto* b = getConnectedBuffer();

    // The provider supplies the browser's starting folder, so without one no browser is opened.
    if (b == nullptr || b->getProvider() == nullptr)
        return;

    // A right click or a click with ctrl asks for the browser in any case, a plain left click only
    // with loadWithLeftClick set.
    const auto wantsBrowser = e.mods.isRightButtonDown() || e.mods.isCtrlDown() || (loadWithLeftClick && e.mods.isLeftButtonDown());

    if (! wantsBrowser)
        return;

    auto provider = b->getProvider();
    auto start = provider->getRootDirectory();

    // The browser starts beside the current file if that still exists on disk, otherwise in the
    // provider's root folder.
    if (const auto current = getCurrentReference(); current.isNotEmpty())
        if (const auto f = provider->parseFileReference (current); f.existsAsFile())
            start = f.getParentDirectory();

    // Held in a member because launchAsync() returns at once, and the chooser must live until its
    // callback has run.
    fileChooser = std::make_unique<juce::FileChooser> ("Load File", start, "*.wav;*.aif;*.aiff;*.WAV;*.AIFF;*.pemra;*.flac;*.PEMRA;*.FLAC", true);

    juce::Component::SafePointer<MultiChannelAudioBufferDisplay> safeThis (this);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
    {
        if (safeThis == nullptr)
            return;

        // Cancelling gives an empty path, which isAudioFile() refuses as not absolute, so the
        // buffer stays as it is.
        const auto path = chooser.getResult().getFullPathName();

        // A choice that is not an audio file is refused before it reaches the buffer.
        if (isAudioFile (path))
            safeThis->loadFile (path);
    });
}

void MultiChannelAudioBufferDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    loadFile ({});
}

void MultiChannelAudioBufferDisplay::paint (juce::Graphics& g)
{
    bgColour = findColour (0);
    g.fillAll (bgColour);

    if (dragOver)
    {
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.drawRect (getLocalBounds(), 2);
    }
}

void MultiChannelAudioBufferDisplay::paintOverChildren (juce::Graphics& g)
{
    auto* methods = dynamic_cast<OrvoAudioThumbnail::LookAndFeelMethods*> (&thumbnail->getLookAndFeel());
    auto* b = getConnectedBuffer();

    // A look-and-feel without the thumbnail's drawing methods gets no overlay at all, the loop
    // markers included.
    if (methods == nullptr)
        return;

    const auto font = LatoFonts::getRegular (14.0f);
    const auto promptWidth = font.getStringWidth (promptText);

    // The text box is 20 px wider than the text and needs some room beside it: a 100-px prompt
    // shows from a width of 131 on, and at a width of 200 its box starts at x = 40.
    if (promptWidth + 30 < getWidth() && (b == nullptr || b->getBuffer().getNumSamples() == 0))
        methods->drawThumbnailText (g, *thumbnail, promptText,
                                    juce::Rectangle<int> ((getWidth() - promptWidth - 20) / 2, (getHeight() - 20) / 2, promptWidth + 20, 20).toFloat());

    if (thumbnail->getTotalLength() != 0.0)
        AudioDisplayComponent::paintOverChildren (g);

    if (const auto reference = getCurrentReference(); showFileName && reference.isNotEmpty())
    {
        const auto name = getFileNameToShow (reference);
        const auto w = font.getStringWidth (name);
        // The box is 20 px wider than the name and ends 5 px before the right edge.
        methods->drawThumbnailText (g, *thumbnail, name, juce::Rectangle<int> (getWidth() - w - 25, 5, w + 20, 20).toFloat());
    }

    // The sample count is a divisor below, so an empty buffer must not get there.
    if (showLoop && b != nullptr && b->getFullBuffer().getNumChannels() > 0 && b->getFullBuffer().getNumSamples() > 0)
    {
        const auto loop = getEffectiveLoop (*b);
        // The scale spans the full buffer, not the current range: 48000 samples on 480 px give
        // 0.01, and a loop of 12000 ... 36000 is drawn at x = 120 and x = 360.
        const auto scale = (float) getWidth() / (float) b->getFullBuffer().getNumSamples();

        // The end is worked out first because it limits the start, which therefore never lies to
        // its right.
        loopEndX = (float) loop.getEnd() * scale;
        loopStartX = juce::jmin ((float) loop.getStart() * scale, loopEndX);

        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawVerticalLine (juce::roundToInt (loopStartX), 0.0f, (float) getHeight());
        g.drawVerticalLine (juce::roundToInt (loopEndX), 0.0f, (float) getHeight());

        juce::Path markers;
        // The two triangles hang from the top edge and point into the loop, one from each line.
        markers.addTriangle (loopStartX + 1.0f, 0.0f, loopStartX + 11.0f, 0.0f, loopStartX + 1.0f, 10.0f);
        markers.addTriangle (loopEndX, 0.0f, loopEndX - 10.0f, 0.0f, loopEndX, 10.0f);
        g.fillPath (markers);

        // scaleToFit() changes the path in place, so a copy is scaled and the member keeps its
        // shape for the next paint.
        auto icon = loopIcon;
        icon.scaleToFit (loopStartX + 6.0f, 4.0f, 20.0f, 10.0f, true);
        g.fillPath (icon);
    }
}

} // namespace orvo
