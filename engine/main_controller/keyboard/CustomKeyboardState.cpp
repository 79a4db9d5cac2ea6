#include "engine/main_controller/keyboard/CustomKeyboardState.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include <algorithm>

namespace orvo
{

namespace
{
    bool isValidKey (int noteNumber) noexcept
    {
        return juce::isPositiveAndBelow (noteNumber, CustomKeyboardState::numKeys);
    }

    const juce::Colour noKeyColour { juce::Colours::transparentBlack };

    // JUCE keeps the lock of the key states private and takes it blocking; the audio thread
    // must only try it. An explicit instantiation may name a private member (access is not
    // checked there), which hands its address to the function below.
    using KeyStateLock = juce::CriticalSection juce::MidiKeyboardState::*;

    KeyStateLock getKeyStateLock() noexcept;

    template <KeyStateLock member>
    struct KeyStateLockAccess
    {
        friend KeyStateLock getKeyStateLock() noexcept   { return member; }
    };

    template struct KeyStateLockAccess<&juce::MidiKeyboardState::lock>;

    // The queue of keys pressed on screen, reached the same way: JUCE's own merge makes a
    // message object of every event of the block, and one of a system-exclusive message
    // longer than a pointer takes heap memory.
    using PressedKeyQueue = juce::MidiBuffer juce::MidiKeyboardState::*;

    PressedKeyQueue getPressedKeyQueue() noexcept;

    template <PressedKeyQueue member>
    struct PressedKeyQueueAccess
    {
        friend PressedKeyQueue getPressedKeyQueue() noexcept   { return member; }
    };

    template struct PressedKeyQueueAccess<&juce::MidiKeyboardState::eventsToAdd>;

    /** The messages that change what the keyboards show. */
    bool changesKeys (const juce::MidiMessage& m) noexcept
    {
        return m.isNoteOnOrOff() || m.isAllNotesOff() || m.isAllSoundOff();
    }
}

//==============================================================================
CustomKeyboardState::CustomKeyboardState()
{
    // Each call posts a change message; the broadcaster folds them into one delivery.
    for (int i = 0; i < numKeys; ++i)
        setColourForSingleKey (i, noKeyColour);
}

CustomKeyboardState::~CustomKeyboardState() = default;

juce::Colour CustomKeyboardState::getColourForSingleKey (int noteNumber) const noexcept
{
    return isValidKey (noteNumber) ? keyColours[(size_t) noteNumber] : noKeyColour;
}

bool CustomKeyboardState::isColourDefinedForKey (int noteNumber) const noexcept
{
    return getColourForSingleKey (noteNumber) != noKeyColour;
}

void CustomKeyboardState::setColourForSingleKey (int noteNumber, juce::Colour colourToUse)
{
    if (isValidKey (noteNumber))
        keyColours[(size_t) noteNumber] = colourToUse;

    triggerAsyncChangeMessage();
}

//==============================================================================
void CustomKeyboardState::LookAndFeelBase::drawKeyboardBackground (juce::Graphics& g, juce::Component*, int width, int height)
{
    if (useFlatStyle)
        return;

    constexpr float shadowWidth = 16.0f;
    constexpr float fadeLength = 5.0f;
    constexpr float gradientY = 80.0f;
    const juce::Colour shadow (0x7d000000);
    const auto w = (float) width;
    const auto h = (float) height;

    g.setGradientFill (juce::ColourGradient (shadow, 0.0f, gradientY,
                                             juce::Colours::transparentBlack, fadeLength, gradientY, false));
    g.fillRect (0.0f, 0.0f, shadowWidth, h);

    g.setGradientFill (juce::ColourGradient (shadow, w, gradientY,
                                             juce::Colours::transparentBlack, w - fadeLength, gradientY, false));
    g.fillRect (w - shadowWidth, 0.0f, shadowWidth, h);
}

void CustomKeyboardState::LookAndFeelBase::drawWhiteNote (CustomKeyboardState* state, juce::Component*, int midiNoteNumber,
                                                          juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver)
{
    if (useFlatStyle)
    {
        const auto corner = (float) juce::roundToInt ((float) w * 0.05f);
        const int innerHeight = juce::jmax (0, h - 2);
        const int topInset = juce::jmin (4, innerHeight);
        const juce::Rectangle<float> r ((float) (x + 2), (float) (y + 1 + topInset),
                                        (float) juce::jmax (0, w - 4), (float) (innerHeight - topInset));

        g.setColour (flatKeyColour);
        g.fillRoundedRectangle (r, corner);
        g.setColour (overlayColour);
        g.drawRoundedRectangle (r, corner, 1.0f);

        if (isDown)
        {
            g.setColour (downColour);
            g.fillRoundedRectangle (r, corner);
        }

        return;
    }

    const float corner = (float) w * 0.1f;
    const int keyHeight = isDown ? h : h - h / 20;

    // The top corners lie above the key, where the keyboard clips them away.
    const juce::Rectangle<float> r ((float) (x + 1), (float) y - corner, (float) (w - 2), (float) keyHeight + corner);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), 0.0f, 0.0f,
                                             juce::Colour (isDown ? 0xffaaaaaa : 0xffcccccc), 0.0f, (float) (y + keyHeight),
                                             false));
    g.fillRoundedRectangle (r, corner);

    if (isOver)
    {
        g.setColour (overlayColour);
        g.fillRoundedRectangle (r, corner);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.2f), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 8.0f, false));
    g.fillRect (x, y, w, 8);

    g.setColour (juce::Colour (0xff646464));
    g.drawLine ((float) x, (float) y, (float) (x + w), (float) y, 2.0f);

    if (state != nullptr && state->isColourDefinedForKey (midiNoteNumber))
    {
        g.setColour (state->getColourForSingleKey (midiNoteNumber));
        g.fillRoundedRectangle (r, corner);
    }
}

void CustomKeyboardState::LookAndFeelBase::drawBlackNote (CustomKeyboardState* state, juce::Component*, int midiNoteNumber,
                                                          juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver)
{
    if (useFlatStyle)
    {
        const auto corner = (float) juce::roundToInt ((float) w * 0.09f);
        const juce::Rectangle<float> r ((float) (x + 1), (float) (y + 1),
                                        (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2));

        g.setColour (flatBlackKeyColour);
        g.fillRoundedRectangle (r, corner);
        g.setColour (overlayColour);
        g.drawRoundedRectangle (r, corner, 1.0f);

        if (isDown)
        {
            g.setColour (downColour);
            g.fillRoundedRectangle (r, corner);
        }

        return;
    }

    const auto fx = (float) x;
    const auto fw = (float) w;
    const float corner = fw * 0.1f;
    const float bodyHeight = ((float) h - corner) * 0.9f;
    const float bevel = isDown ? 0.05f : (float) h * 0.18f;
    const float sideInset = fw * 0.22f;
    const float top = (float) y - corner;

    const juce::Rectangle<float> body (fx, top, fw, bodyHeight);
    const juce::Colour bodyColour (0xff333333);

    g.setColour (bodyColour);
    g.fillRoundedRectangle (body, corner);

    g.setGradientFill (juce::ColourGradient (bodyColour, 0.0f, 0.0f,
                                             isDown ? bodyColour : juce::Colour (0xff505050), 0.0f, (float) h, false));
    g.fillRect (juce::Rectangle<float> (fx + sideInset, top + bevel,
                                        juce::jmax (0.0f, fw - 2.0f * sideInset),
                                        juce::jmax (0.0f, bodyHeight - 2.0f * bevel)));

    if (isOver)
    {
        g.setColour (overlayColour);
        g.fillRoundedRectangle (body, corner);
    }

    const float bottom = top + bodyHeight;

    juce::Path frontFace;
    frontFace.startNewSubPath (fx, bottom);
    frontFace.lineTo (fx + sideInset, bottom - bevel);
    frontFace.lineTo (fx + fw - sideInset, bottom - bevel);
    frontFace.lineTo (fx + fw, bottom);
    frontFace.closeSubPath();

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x36), 0.0f, bottom - bevel,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, bottom, false));
    g.fillPath (frontFace);

    if (state != nullptr && state->isColourDefinedForKey (midiNoteNumber))
    {
        g.setColour (state->getColourForSingleKey (midiNoteNumber));
        g.fillRoundedRectangle (body, corner);
    }
}

//==============================================================================
void CustomKeyboardState::addRawMidiListener (RawMidiListener* l)
{
    const SpinReadWriteLock::ScopedWriteLock sl (rawMidiLock);
    rawMidiListeners.addIfNotAlreadyThere (l);
}

void CustomKeyboardState::removeRawMidiListener (RawMidiListener* l)
{
    const SpinReadWriteLock::ScopedWriteLock sl (rawMidiLock);
    rawMidiListeners.removeAllInstancesOf (l);
}

ORVO_AUDIO_HOT_PATH void CustomKeyboardState::sendRawMidi (const juce::MidiBuffer& midi) noexcept
{
    if (midi.isEmpty())
        return;

    const SpinReadWriteLock::ScopedTryReadLock sl (rawMidiLock);

    if (! sl.isHeld() || rawMidiListeners.isEmpty())
        return;

    for (const auto metadata : midi)
    {
        // A message of up to three bytes lives inside juce::MidiMessage; a longer one (SysEx)
        // would allocate, and no keyboard shows it.
        if (metadata.numBytes > 3)
            continue;

        const juce::MidiMessage m (metadata.data, metadata.numBytes, 0.0);

        for (auto* l : rawMidiListeners)
            l->handleRawMidiInput (m);
    }
}

ORVO_AUDIO_HOT_PATH void CustomKeyboardState::processNextMidiBufferWithoutWaiting (juce::MidiBuffer& midi, int numSamples, bool resetFirst) noexcept
{
    const juce::GenericScopedTryLock<juce::CriticalSection> sl (this->*getKeyStateLock());

    if (! sl.isLocked())
    {
        // The reset opens this block: what was kept from before it would be undone by it.
        if (resetFirst)
        {
            resetHeldBack = true;
            numHeldBackMessages = 0;
        }

        for (const auto metadata : midi)
        {
            // Up to three bytes live inside juce::MidiMessage; a longer one changes no key.
            if (metadata.numBytes > 3 || numHeldBackMessages == maxHeldBackMessages)
                continue;

            const juce::MidiMessage m (metadata.data, metadata.numBytes, 0.0);

            if (! changesKeys (m))
                continue;

            auto& bytes = heldBackMessages[(size_t) numHeldBackMessages];
            std::copy (metadata.data, metadata.data + metadata.numBytes, bytes.begin());
            heldBackSizes[(size_t) numHeldBackMessages++] = metadata.numBytes;
        }

        return;
    }

    // The lock is recursive, so the calls below take it again without waiting. This block's
    // reset undoes what was kept from before it; a kept reset came before the kept notes.
    if (resetFirst || resetHeldBack)
        reset();

    if (! resetFirst)
        for (int i = 0; i < numHeldBackMessages; ++i)
            processNextMidiEvent (juce::MidiMessage (heldBackMessages[(size_t) i].data(), heldBackSizes[(size_t) i], 0.0));

    resetHeldBack = false;
    numHeldBackMessages = 0;

    // What processNextMidiBuffer does, read from the bytes: only messages of up to three bytes
    // change keys, and they live inside a message object without heap memory.
    for (const auto metadata : midi)
        if (metadata.numBytes <= 3)
            processNextMidiEvent (juce::MidiMessage (metadata.data, metadata.numBytes, 0.0));

    // The keys pressed on screen since the last block, spread over this one as JUCE does.
    auto& pressedKeys = this->*getPressedKeyQueue();

    if (! pressedKeys.isEmpty() && numSamples > 0)
    {
        const auto firstTime = pressedKeys.getFirstEventTime();
        const auto scaleFactor = numSamples / (double) (pressedKeys.getLastEventTime() + 1 - firstTime);

        for (const auto metadata : pressedKeys)
        {
            const auto position = juce::jlimit (0, numSamples - 1, juce::roundToInt ((metadata.samplePosition - firstTime) * scaleFactor));
            midi.addEvent (metadata.data, metadata.numBytes, position);
        }

        pressedKeys.clear();
    }
}

} // namespace orvo
