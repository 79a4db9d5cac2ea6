#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace orvo
{

/** The note state shared by every on-screen keyboard of the instrument.

    The held notes live in the juce::MidiKeyboardState part: the audio callback merges the keys
    pressed on screen into each block's MIDI (processNextMidiBufferWithoutWaiting) and releases them all when
    every note is stopped. On top of that it stores a colour per key, which scripts set, and
    the lowest key the keyboards show. Colours and the lowest key belong to the message thread;
    a colour change posts a coalesced change message so that the keyboards repaint.
*/
class CustomKeyboardState  : public SafeChangeBroadcaster,
                             public juce::MidiKeyboardState
{
public:
    static constexpr int numKeys = 128;
    static constexpr int defaultLowestKeyToDisplay = 40;

    /** The drawing interface of the on-screen keyboards, with the built-in drawing.

        The instrument's keyboard look-and-feel and the scripted look-and-feel derive from it:
        they set the flat-style flag and colours, or replace the three drawings.
    */
    class LookAndFeelBase
    {
    public:
        LookAndFeelBase() = default;
        virtual ~LookAndFeelBase() = default;

        /** The side shadows of the keyboard (nothing in flat style). */
        virtual void drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height);

        /** Draws one white key within the pixel bounds x, y, w, h. */
        virtual void drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                    juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver);

        /** Draws one black key within the pixel bounds x, y, w, h. */
        virtual void drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                    juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver);

        bool useFlatStyle = false;
        juce::Colour flatKeyColour { 0xff646464 };
        juce::Colour flatBlackKeyColour { 0xff8b0000 };

        /** The hover highlight, and the key outline in flat style. */
        juce::Colour overlayColour { juce::Colour (0xffff0000).withAlpha (0.12f) };

        /** The fill of pressed keys in flat style. */
        juce::Colour downColour { juce::Colours::transparentBlack };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelBase)
    };

    //==============================================================================
    /** Hears every short MIDI message that reaches the instrument, on the audio thread. The
        MPE keyboard queues them for its display.
    */
    class RawMidiListener
    {
    public:
        virtual ~RawMidiListener() = default;

        /** Audio thread: must neither block nor allocate. */
        virtual void handleRawMidiInput (const juce::MidiMessage& m) noexcept = 0;
    };

    /** Message thread; a listener must be removed before it is destroyed. */
    void addRawMidiListener (RawMidiListener* l);

    /** Message thread; waits for a delivery under way to end, so the listener is free after it. */
    void removeRawMidiListener (RawMidiListener* l);

    /** Passes the block's short messages to the raw MIDI listeners. Audio thread: when a
        listener is being added or removed at that moment the block is not shown (only the
        display misses it).
    */
    void sendRawMidi (const juce::MidiBuffer& midi) noexcept;

    /** The audio callback's step: resets the keys when asked, shows the block's incoming notes
        on the keyboards and merges the keys pressed on screen into the block, as
        processNextMidiBuffer does, but never waits. While another thread holds the key states
        (the on-screen keyboard pressing a key), the step moves to the next block: the incoming
        notes are kept until then (up to maxHeldBackMessages), the reset too, and the keys
        pressed on screen stay queued; a reset that moved also drops a key pressed on screen in
        between. Audio thread only.
    */
    void processNextMidiBufferWithoutWaiting (juce::MidiBuffer& midi, int numSamples, bool resetFirst) noexcept;

    static constexpr int maxHeldBackMessages = 512;

    //==============================================================================
    CustomKeyboardState();
    ~CustomKeyboardState() override;

    /** The colour stored for the note; transparent black when it has none. Notes outside
        0..127 answer transparent black.
    */
    juce::Colour getColourForSingleKey (int noteNumber) const noexcept;

    /** True when the note has a colour other than transparent black. */
    bool isColourDefinedForKey (int noteNumber) const noexcept;

    /** Stores the colour for notes 0..127 (others are ignored) and posts a change message
        either way. Message thread.
    */
    void setColourForSingleKey (int noteNumber, juce::Colour colourToUse);

    /** Stores the lowest key the keyboards show; sends no message. */
    void setLowestKeyToDisplay (int lowestKey) noexcept      { lowestKeyToDisplay = lowestKey; }
    int getLowestKeyToDisplay() const noexcept               { return lowestKeyToDisplay; }

private:
    std::array<juce::Colour, numKeys> keyColours;
    int lowestKeyToDisplay = defaultLowestKeyToDisplay;

    // The audio thread's part of a step that had to wait for the next block.
    std::array<std::array<juce::uint8, 3>, maxHeldBackMessages> heldBackMessages {};
    std::array<int, maxHeldBackMessages> heldBackSizes {};
    int numHeldBackMessages = 0;
    bool resetHeldBack = false;

    SpinReadWriteLock rawMidiLock;
    juce::Array<RawMidiListener*> rawMidiListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKeyboardState)
};

} // namespace orvo
