/*
 * Shows and plays the notes of the main controller's keyboard state. A note change on any thread
 * sets a flag and requests the pooled timer; its next tick compares the state with the bits last
 * shown, repaints the visible keys that differ and stops the timer once no change is waiting.
 * Painting goes through the toolkit's key drawing back into drawWhiteNote and drawBlackNote, which
 * try a key image first, then the keyboard look-and-feel, then the toolkit's own drawing. The
 * constructor registers two listeners with the state, and the destructor has to remove both.
 */
#include "ui/controls/keyboard/CustomKeyboard.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

CustomKeyboard::CustomKeyboard (MainController* mainController)
    : juce::MidiKeyboardComponent (mainController->getKeyboardState(), horizontalKeyboard),
      mc (mainController),
      keyboardState (mainController->getKeyboardState()),
      keyRepainter (*this, mainController->getGlobalUIUpdater())
{
    setLookAndFeel (&keyboardLookAndFeel);
    setOpaque (true);

    juce::MidiKeyboardComponent::setLowestVisibleKey (keyboardState.getLowestKeyToDisplay());

    keyboardState.addChangeListener (this);

    // The toolkit polls the state 20 times a second; a start of the repainter per change
    // replaces that.
    keyboardState.addListener (&keyRepainter);
    getStatePollTimer().stopTimer();

    // Notes held already are drawn by the first paint; from here on each change is seen.
    repaintChangedKeys();
}

CustomKeyboard::~CustomKeyboard()
{
    // Removed under the state's lock: no note change reaches the repainter after this.
    keyboardState.removeListener (&keyRepainter);
    keyboardState.removeChangeListener (this);
    // The look-and-feel is a member and is destroyed before the component base, which must not
    // keep a pointer to it.
    setLookAndFeel (nullptr);
}

juce::Timer& CustomKeyboard::getStatePollTimer()
{
    // The base is private; only an explicit cast of this form may name it.
    return (juce::Timer&) static_cast<juce::MidiKeyboardComponent&> (*this);
}

void CustomKeyboard::repaintChangedKeys()
{
    const auto channels = getMidiChannelsToDisplay();

    // Keys outside the range are followed too, for when the range grows.
    for (int note = 0; note <= highestNote; ++note)
    {
        // The channels are a bit mask: a key counts as down while its note is held on at least one
        // displayed channel.
        const auto isDown = keyboardState.isNoteOnForChannels (channels, note);

        if (keysShownDown[(size_t) note] == isDown)
            continue;

        keysShownDown[(size_t) note] = isDown;

        if (note >= getRangeStart() && note <= getRangeEnd())
            repaint (getRectangleForKey (note).getSmallestIntegerContainer());
    }
}

void CustomKeyboard::KeyRepainter::noteChanged() noexcept
{
    // The flag is set before the start is requested: in the other order a tick in between could
    // find nothing to do and stop, leaving the key unpainted.
    notesChanged.store (true);
    requestStart();
}

void CustomKeyboard::KeyRepainter::timerCallback()
{
    // Cleared before the scan, not after it, so a note that changes while the keys are compared
    // sets the flag again and is not lost.
    if (notesChanged.exchange (false))
        keyboard.repaintChangedKeys();

    // A change came in during the scan: the timer keeps running and the next tick handles it.
    if (notesChanged.load())
        return;

    // Stopped before the last look: a change from now on finds it stopped and starts it.
    stop();
    // Keeps the read of the flag below from moving ahead of the stop, which would let a change
    // slip between the two.
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (notesChanged.load())
        start();
}

bool CustomKeyboard::isPollingTheState() const
{
    return const_cast<CustomKeyboard*> (this)->getStatePollTimer().isTimerRunning();
}

//==============================================================================
void CustomKeyboard::setLowestVisibleKey (int lowestNote)
{
    // The base class has to be named here: an unqualified call would be this override calling
    // itself without end.
    juce::MidiKeyboardComponent::setLowestVisibleKey (lowestNote);
}

void CustomKeyboard::setKeyRange (int newLowKey, int newHighKey)
{
    // The two ends are limited separately, so they can cross: 100 and 10 are both accepted, and
    // the range shown is then 100 to 100. With 0 and 128 the range shown ends at 127, while
    // getHighKey() still answers 128.
    lowKey = juce::jlimit (minLowKey, maxLowKey, newLowKey);
    hiKey = juce::jlimit (minHighKey, maxHighKey, newHighKey);

    // The keyboard can show no key above 127, and a range whose end lies below its start
    // would leave it without a valid visible key: it then shows the low key alone.
    const auto shownHighKey = juce::jmax (lowKey, juce::jmin (highestNote, hiKey));
    setAvailableRange (lowKey, shownHighKey);
}

void CustomKeyboard::setKeyWidth (float newKeyWidth)
{
    juce::MidiKeyboardComponent::setKeyWidth (newKeyWidth);
}

void CustomKeyboard::setOctaveNumberDisplayed (bool shouldDisplay)
{
    displayOctaveNumber = shouldDisplay;
    repaint();
}

void CustomKeyboard::setBlackKeyRatio (float ratioOfWhiteKeyLength)
{
    setBlackNoteLengthProportion (ratioOfWhiteKeyLength);
}

void CustomKeyboard::setMidiChannel (int newChannel)
{
    juce::MidiKeyboardComponent::setMidiChannel (newChannel);
}

bool CustomKeyboard::isUsingFlatStyle() const
{
    return keyboardLookAndFeel.useFlatStyle;
}

void CustomKeyboard::setUseVectorGraphics (bool, bool useFlatStyle)
{
    // The first argument is ignored, as isUsingVectorGraphics() answers true in either case.
    keyboardLookAndFeel.useFlatStyle = useFlatStyle;

    // In the flat style the keys are drawn as separate tiles over whatever lies behind.
    setColour (whiteNoteColourId, useFlatStyle ? juce::Colours::transparentBlack : juce::Colours::white);
    // An opaque component has to cover its whole area. The flat style's transparent fill does not,
    // so the parent must be painted behind it.
    setOpaque (! useFlatStyle);
    repaint();
}

//==============================================================================
FileHandlerBase& CustomKeyboard::getImageSource()
{
    auto& expansions = mc->getExpansionHandler();

    // In full expansion mode without a current expansion, the project's file handler below is
    // used.
    if (expansions.isFullExpansionMode())
        if (auto* e = expansions.getCurrentExpansion())
            return *e;

    return mc->getSampleManager().getFileHandler();
}

void CustomKeyboard::setCustomGraphics (bool shouldUseCustomGraphics)
{
    // Switching off only clears this flag: the loaded images stay in their arrays, and
    // drawKeyImage() no longer looks at them.
    useCustomGraphics = shouldUseCustomGraphics;

    if (useCustomGraphics)
    {
        auto& source = getImageSource();
        auto& pool = source.getPoolCollection().getImagePool();

        const auto load = [&] (const char* prefix, int pitchClass)
        {
            // For the up prefix and pitch class 3 this gives the project folder wildcard followed
            // by "keyboard/up_3.png".
            const auto name = PooledFileReference::projectFolderWildcard + juce::String (prefix)
                                + juce::String (pitchClass) + imageExtension;

            return pool.loadFromReference (PooledFileReference (&source, name, FileHandlerBase::Images),
                                           ImagePool::LoadAndCacheWeak);
        };

        for (int i = 0; i < numPitchClasses; ++i)
        {
            upImages[(size_t) i] = load (upImagePrefix, i);
            downImages[(size_t) i] = load (downImagePrefix, i);
        }
    }

    repaint();
}

juce::Image CustomKeyboard::getKeyImage (int pitchClass, bool isDown) const
{
    if (! juce::isPositiveAndBelow (pitchClass, numPitchClasses))
        return {};

    const auto& handle = isDown ? downImages[(size_t) pitchClass] : upImages[(size_t) pitchClass];

    // A handle without data, from an image not loaded or not found, leads to the invalid image
    // below.
    if (auto* image = handle.getData())
        return *image;

    return {};
}

//==============================================================================
CustomKeyboardState::LookAndFeelBase* CustomKeyboard::getKeyboardDrawer()
{
    // Null when the look-and-feel in use, own or inherited, cannot draw keyboards; callers then
    // fall back to the toolkit.
    return dynamic_cast<CustomKeyboardState::LookAndFeelBase*> (&getLookAndFeel());
}

bool CustomKeyboard::drawKeyImage (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown)
{
    if (! useCustomGraphics)
        return false;

    // All octaves share the twelve images: notes 49 and 61 both use number 1.
    const auto image = getKeyImage (midiNoteNumber % numPitchClasses, isDown);

    if (! image.isValid())
        return false;

    g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    return true;
}

void CustomKeyboard::paint (juce::Graphics& g)
{
    auto* drawer = getKeyboardDrawer();

    if (drawer == nullptr)
    {
        juce::MidiKeyboardComponent::paint (g);
        return;
    }

    g.fillAll (findColour (whiteNoteColourId));
    drawer->drawKeyboardBackground (g, this, getWidth(), getHeight());

    // The keys are drawn by the toolkit's key drawing, which knows the pressed and hovered
    // keys and calls drawWhiteNote and drawBlackNote; black keys go over the white ones.
    auto& keys = static_cast<juce::KeyboardComponentBase&> (*this);

    for (const bool black : { false, true })
        for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
            if (juce::MidiMessage::isMidiNoteBlack (note) == black)
            {
                if (black)
                    keys.drawBlackKey (note, g, getRectangleForKey (note));
                else
                    keys.drawWhiteKey (note, g, getRectangleForKey (note));
            }
}

void CustomKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                    bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    if (! drawKeyImage (midiNoteNumber, g, area, isDown))
    {
        if (auto* drawer = getKeyboardDrawer())
        {
            const auto r = area.toNearestInt();
            drawer->drawWhiteNote (&keyboardState, this, midiNoteNumber, g, r.getX(), r.getY(),
                                   r.getWidth(), r.getHeight(), isDown, isOver);
        }
        else
        {
            juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);
            // The toolkit's drawing writes the key's text itself, so the label below is skipped.
            return;
        }
    }

    // Reached after a key image as well as after the drawer, so the label lies on top of either.
    // Multiples of 12 are the C keys.
    if (displayOctaveNumber && midiNoteNumber % numPitchClasses == 0)
    {
        g.setColour (textColour);
        // The text shrinks with narrow keys: a width of 10 gives a height of 9, a width of 20
        // stays at 12.
        g.setFont (juce::Font (juce::jmin (12.0f, getKeyWidth() * 0.9f)));
        g.drawText (getWhiteNoteText (midiNoteNumber), area.withTrimmedBottom (2.0f),
                    juce::Justification::centredBottom, false);
    }
}

void CustomKeyboard::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                    bool isDown, bool isOver, juce::Colour noteFillColour)
{
    if (drawKeyImage (midiNoteNumber, g, area, isDown))
        return;

    if (auto* drawer = getKeyboardDrawer())
    {
        const auto r = area.toNearestInt();
        drawer->drawBlackNote (&keyboardState, this, midiNoteNumber, g, r.getX(), r.getY(),
                               r.getWidth(), r.getHeight(), isDown, isOver);
        return;
    }

    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);
}

//==============================================================================
bool CustomKeyboard::mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&)
{
    // True lets the toolkit press the key and release it with the mouse.
    if (! toggleMode)
        return true;

    const auto channel = getMidiChannel();

    // Asks the state, not a record of clicks, so a click also switches off a note that another
    // source holds on this channel.
    if (keyboardState.isNoteOn (channel, midiNoteNumber))
        keyboardState.noteOff (channel, midiNoteNumber, 0.0f);
    else
        keyboardState.noteOn (channel, midiNoteNumber, toggleVelocity);

    // False keeps the toolkit from pressing the key as well, which would release it again on mouse
    // up.
    return false;
}

bool CustomKeyboard::mouseDraggedToKey (int, const juce::MouseEvent&)
{
    return ! toggleMode;
}

void CustomKeyboard::changeListenerCallback (SafeChangeBroadcaster*)
{
    // The callback does not tell what changed, so the whole keyboard is repainted.
    repaint();
}

} // namespace orvo
