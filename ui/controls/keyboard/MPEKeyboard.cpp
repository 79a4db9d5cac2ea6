/*
 * Keeps a list of touches and draws them over 25 keys. MIDI enters through handleRawMidiInput() or
 * queueMessage(), waits in pendingMessages, and reaches the list when drainQueue() runs on the
 * message thread. Mouse presses bypass the queue: they edit the list directly and send their notes
 * to the controller's keyboard state. Both paths share addTouch() and removeTouch(), which keep
 * the live touches packed in the first numTouches places, so drawing and searching stop at that
 * count.
 */
#include "ui/controls/keyboard/MPEKeyboard.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

namespace
{
    /** Every word 0: what a freed place holds (not the defaults of a new touch). */
    MPEKeyboard::Touch zeroedTouch() noexcept
    {
        // The thirteen values follow the field order of Touch. The source becomes 0 here, which
        // can also be a mouse index, so a place means something only below numTouches.
        return { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    }
}

} // namespace orvo

namespace orvo
{

MPEKeyboard::MPEKeyboard (MainController* mc)
    : mainController (mc)
{
    setColour (bgColour, juce::Colours::black);
    setColour (whiteKeyColour, juce::Colours::white.withAlpha (0.8f));
    setColour (blackKeyColour, juce::Colours::darkgrey);
    setColour (touchColour, juce::Colours::orange);
    clearTouches();

    if (mainController != nullptr)
    {
        drainer = std::make_unique<Drainer> (mainController->getGlobalUIUpdater(), *this);
        // Registered last, because a message may arrive on another thread at once and
        // handleRawMidiInput() reads drainer.
        mainController->getKeyboardState().addRawMidiListener (this);
    }
}

MPEKeyboard::~MPEKeyboard()
{
    // Removed first: the removal waits for a delivery under way, so none reaches a dying keyboard.
    if (mainController != nullptr)
        mainController->getKeyboardState().removeRawMidiListener (this);

    drainer.reset();
    clearTouches();
}

void MPEKeyboard::handleRawMidiInput (const juce::MidiMessage& m) noexcept
{
    // Pushed before the wake-up: in the other order a tick could drain an empty queue and rest
    // while this message still waits.
    pendingMessages.push (m);

    // Stopped after each drain; a message pushed after the last look starts it again.
    if (drainer != nullptr)
        drainer->requestStart();
}

bool MPEKeyboard::isBlackKey (int offset) noexcept
{
    // The pattern of two octaves from a C.
    static constexpr bool black[numKeyWidths + 1] = { false, true, false, true, false, false, true, false, true, false, true, false,
                                                      false, true, false, true, false, false, true, false, true, false, true, false, false };

    return juce::isPositiveAndBelow (offset, numKeyWidths + 1) && black[offset];
}

//==============================================================================
void MPEKeyboard::queueMessage (const juce::MidiMessage& m)
{
    pendingMessages.push (m);
}

void MPEKeyboard::drainQueue()
{
    pendingMessages.callForEveryElementInQueue ([this] (juce::MidiMessage& m) { return addTouchFromMessage (m); });
    repaint();
}

MultithreadedQueueHelpers::ReturnStatus MPEKeyboard::addTouchFromMessage (const juce::MidiMessage& m)
{
    using Status = MultithreadedQueueHelpers::ReturnStatus;

    const auto channel = m.getChannel();

    // Messages without a channel, such as SysEx, report 0 and end here too, since lowestChannel is
    // at least 1.
    if (channel < lowestChannel || channel > highestChannel)
        return Status::Continue;

    if (m.isNoteOn())
    {
        const auto offset = m.getNoteNumber() - lowKey;
        Touch t;

        if (juce::isPositiveAndNotGreaterThan (offset, numKeyWidths))
        {
            const auto w = getKeyWidth();
            const auto h = (float) getHeight() * (isBlackKey (offset) ? 0.5f : 1.0f);

            // The middle of the key: at a width of 480 a key is 20 wide, so offset 2 starts at x =
            // 50.
            t.startX = t.currentX = (int) (w * 0.5f + (float) offset * w);
            t.startY = t.currentY = (int) (h * 0.5f);
        }

        t.channel = channel;
        t.noteNumber = m.getNoteNumber();
        t.strike = m.getVelocity();
        addTouch (t);
        return Status::Continue;
    }

    // JUCE also counts a note-on with velocity 0 as a note-off, and isNoteOn() above rejects it,
    // so such a message ends the touch.
    if (m.isNoteOff())
    {
        for (int i = 0; i < numTouches;)
        {
            const auto& t = touches[(size_t) i];

            // The last touch moves into the removed place, so the place is looked at again.
            if (t.noteNumber == m.getNoteNumber() && t.channel == channel && removeTouch (i))
                continue;

            ++i;
        }

        return Status::Continue;
    }

    const auto w = getKeyWidth();

    // These messages carry no note number, so the channel alone picks the touch; two notes sharing
    // a channel move together.
    for (int i = 0; i < numTouches; ++i)
    {
        auto& t = touches[(size_t) i];

        if (t.channel != channel)
            continue;

        if (m.isPitchWheel())
        {
            t.pitchBend = m.getPitchWheelValue();
            // At 4096 steps from the centre the touch moves by 24 keys, so a full bend spans about
            // 48 keys: 12288 with keys 20 wide adds 480 to startX.
            t.currentX = (int) ((float) (t.pitchBend - 8192) / 4096.0f * (float) numKeyWidths * w + (float) t.startX);
        }
        else if (m.isChannelPressure())
        {
            t.pressure = m.getChannelPressureValue();
        }
        else if (m.isControllerOfType (74))
        {
            t.slide = m.getControllerValue();
            // 64 leaves the touch at startY, 96 lifts it to the top edge (32 * 0.03125 = 1) and 32
            // puts it at twice startY.
            t.currentY = (int) ((float) t.startY - (float) (t.slide - 64) * 0.03125f * (float) t.startY);
        }
    }

    return Status::Continue;
}

bool MPEKeyboard::addTouch (const Touch& t)
{
    // A source of -1 on either side matches any other, so a mouse touch and a MIDI touch of the
    // same note and channel count as one.
    for (int i = 0; i < numTouches; ++i)
    {
        const auto& existing = touches[(size_t) i];

        if (existing.noteNumber == t.noteNumber && existing.channel == t.channel
             && (t.source == -1 || existing.source == -1 || existing.source == t.source))
            return false;
    }

    touches[(size_t) numTouches] = t;
    // The count stops at 255, so touches[numTouches] stays inside the array of 256.
    numTouches = juce::jmin (numTouches + 1, maxTouches - 1);
    return true;
}

bool MPEKeyboard::removeTouch (int index)
{
    if (index >= numTouches || index < 0)
        return false;

    // Lowered first, so numTouches is the index of the last touch; if that is the one removed, it
    // is copied onto itself and then zeroed.
    numTouches = juce::jmax (0, numTouches - 1);
    touches[(size_t) index] = touches[(size_t) numTouches];
    touches[(size_t) numTouches] = zeroedTouch();
    return true;
}

void MPEKeyboard::clearTouches()
{
    for (int i = 0; i < numTouches; ++i)
        touches[(size_t) i] = zeroedTouch();
}

//==============================================================================
void MPEKeyboard::paint (juce::Graphics& g)
{
    const auto w = getKeyWidth();

    g.fillAll (findColour (bgColour));

    for (int i = 0; i <= numKeyWidths; ++i)
    {
        const auto h = isBlackKey (i) ? (float) getHeight() * 0.5f : (float) getHeight();
        g.setColour (findColour (isBlackKey (i) ? blackKeyColour : whiteKeyColour));
        g.fillRect (juce::Rectangle<float> ((float) i * w + 1.0f, 0.0f, w - 2.0f, h));
    }

    for (int i = 0; i < numTouches; ++i)
    {
        const auto& t = touches[(size_t) i];
        const auto radius = 4.0f + (float) t.pressure / 127.0f * w * 0.5f;

        g.setColour (findColour (touchColour));
        g.fillEllipse ((float) t.currentX - radius, (float) t.currentY - radius, radius * 2.0f, radius * 2.0f);
    }
}

//==============================================================================
int MPEKeyboard::findTouchOfSource (int source) const noexcept
{
    for (int i = 0; i < numTouches; ++i)
        if (touches[(size_t) i].source == source)
            return i;

    return -1;
}

void MPEKeyboard::mouseDown (const juce::MouseEvent& e)
{
    const auto w = getKeyWidth();

    if (w <= 0.0f || getHeight() <= 0)
        return;

    const auto offset = (int) ((float) e.x / w);

    if (! juce::isPositiveAndNotGreaterThan (offset, numKeyWidths))
        return;

    const auto note = lowKey + offset;

    if (! juce::isPositiveAndBelow (note, 128))
        return;

    Touch t;
    t.source = e.source.getIndex();
    t.channel = nextChannel;
    t.noteNumber = note;
    // A press halfway down a keyboard 100 high gives 63; the floor of 1 matters because velocity 0
    // would mean note-off.
    t.strike = juce::jlimit (1, 127, (int) (127.0f * (float) e.y / (float) getHeight()));
    t.startX = t.currentX = e.x;
    t.startY = t.currentY = e.y;

    if (! addTouch (t))
        return;

    nextChannel = nextChannel >= highestChannel ? lowestChannel : nextChannel + 1;

    if (mainController != nullptr)
        mainController->getKeyboardState().noteOn (t.channel, note, (float) t.strike / 127.0f);

    repaint();
}

void MPEKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    const auto index = findTouchOfSource (e.source.getIndex());

    if (index == -1)
        return;

    auto& t = touches[(size_t) index];
    t.currentX = e.x;
    t.currentY = e.y;
    repaint();
}

void MPEKeyboard::mouseUp (const juce::MouseEvent& e)
{
    const auto index = findTouchOfSource (e.source.getIndex());

    if (index == -1)
        return;

    // A copy, because removeTouch() overwrites this place before the note-off below needs the
    // channel and the note.
    const auto t = touches[(size_t) index];
    removeTouch (index);

    if (mainController != nullptr)
        mainController->getKeyboardState().noteOff (t.channel, t.noteNumber, 0.0f);

    repaint();
}

} // namespace orvo
