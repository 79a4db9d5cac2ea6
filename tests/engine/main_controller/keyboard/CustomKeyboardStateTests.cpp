/*
 * Checks the key colours, change messages, MIDI merging and key drawing that go with
 * CustomKeyboardState. The first tests use a state alone, the audio tests use the one a
 * SpineTestController holds, and a fixture draws single keys into cleared images and probes their
 * pixels. Where change messages are counted, the test pumps the message loop itself, since they
 * arrive there and not inside the setter. The last test presses keys on a second thread while the
 * test thread renders blocks, and compares the totals after joining.
 */
#include "engine/main_controller/keyboard/CustomKeyboardState.h"

#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvo
{
namespace
{

// Counts callbacks rather than changes, so several changes merged into one message add one. A
// plain int is enough, as the callbacks run while the test itself pumps the message loop.
struct CountingChangeListener  : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override    { ++numCalls; }

    int numCalls = 0;
};

//==============================================================================
TEST (CustomKeyboardState, StartsWithoutKeyColoursAndShowsKey40First)
{
    CustomKeyboardState state;

    for (int note = 0; note < CustomKeyboardState::numKeys; ++note)
        ASSERT_FALSE (state.isColourDefinedForKey (note)) << note;

    EXPECT_EQ (state.getLowestKeyToDisplay(), 40);
}

TEST (CustomKeyboardState, StoresKeyColoursOnlyForNotesZeroTo127)
{
    struct Case { int note; bool stored; };
    // Both ends of the valid range, the first value past each end, and one far outside.
    const Case cases[] = { { 0, true }, { 127, true }, { 128, false }, { -1, false }, { 1000, false } };

    for (const auto& c : cases)
    {
        // A fresh state for each case, so that a colour stored by one case cannot satisfy or spoil
        // the next.
        CustomKeyboardState state;
        state.setColourForSingleKey (c.note, juce::Colours::red);

        // Looks at the whole range and not just at the note set, so a rejected note that landed on
        // another key would show: after 127 only key 127 may have a colour, after 128 none.
        for (int note = 0; note < CustomKeyboardState::numKeys; ++note)
            ASSERT_EQ (state.isColourDefinedForKey (note), c.stored && note == c.note) << c.note << " / " << note;

        // The getter accepts notes outside the range too and answers transparent black for them,
        // the same value that stands for a key without a colour.
        EXPECT_EQ (state.getColourForSingleKey (c.note), c.stored ? juce::Colours::red : juce::Colours::transparentBlack);
        EXPECT_EQ (state.getLowestKeyToDisplay(), 40);
    }
}

TEST (CustomKeyboardState, KeySetBackToTransparentBlackHasNoColour)
{
    CustomKeyboardState state;
    state.setColourForSingleKey (60, juce::Colours::blue);
    ASSERT_TRUE (state.isColourDefinedForKey (60));

    state.setColourForSingleKey (60, juce::Colours::transparentBlack);
    EXPECT_FALSE (state.isColourDefinedForKey (60));

    // Only the exact transparent black means "no colour".
    state.setColourForSingleKey (60, juce::Colours::white.withAlpha ((juce::uint8) 0));
    // White with alpha 0 keeps its red, green and blue, so it differs from transparent black
    // although it is just as invisible. A check of the alpha alone would fail here.
    EXPECT_TRUE (state.isColourDefinedForKey (60));
}

TEST (CustomKeyboardState, ColourChangesPostOneCoalescedMessageAndTheLowestKeyNone)
{
    CustomKeyboardState state;
    CountingChangeListener listener;
    state.addChangeListener (&listener);

    // The 128 messages of the construction arrive as one.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numCalls > 0; }));
    // Keeps the loop running after the first callback, so that a second message still on its way
    // would be counted before the check.
    testing::runMessageLoopFor (30);
    EXPECT_EQ (listener.numCalls, 1);

    state.setLowestKeyToDisplay (12);
    testing::runMessageLoopFor (30);
    // The count stays at 1: the lowest key changes without a message to the listeners.
    EXPECT_EQ (listener.numCalls, 1);
    EXPECT_EQ (state.getLowestKeyToDisplay(), 12);

    // An ignored note still asks the keyboards to repaint.
    state.setColourForSingleKey (128, juce::Colours::red);
    // Note 128 stores no colour, yet the count goes from 1 to 2.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numCalls == 2; }));

    // The listener is declared after the state and is therefore destroyed first, so it is taken
    // off while both still exist.
    state.removeChangeListener (&listener);
}

//==============================================================================
// The audio callback merges the on-screen keys into each block and releases them all when
// every note is stopped; these tests make the same calls on the controller's state.

TEST (CustomKeyboardStateAudio, KeysPressedOnScreenAreMergedIntoTheBlockOnce)
{
    testing::SpineTestController controller;
    auto& state = controller.getKeyboardState();
    constexpr int blockSize = 512;

    // The screen key uses channel 1 and note 60, the host channel 2 and note 64, so the two can be
    // told apart in the merged block.
    state.noteOn (1, 60, 0.5f);

    juce::MidiBuffer hostMidi;
    hostMidi.addEvent (juce::MidiMessage::noteOn (2, 64, 0.8f), 10);

    // With the last argument true, as in JUCE's keyboard state, the waiting screen keys are added
    // to the buffer. The same call takes the host's notes into the state, which isNoteOn shows
    // below.
    state.processNextMidiBuffer (hostMidi, 0, blockSize, true);

    bool foundScreenNote = false, foundHostNote = false;

    for (const auto meta : hostMidi)
    {
        const auto m = meta.getMessage();
        EXPECT_TRUE (juce::isPositiveAndBelow (meta.samplePosition, blockSize));
        foundScreenNote |= m.isNoteOn() && m.getNoteNumber() == 60 && m.getChannel() == 1;
        foundHostNote   |= m.isNoteOn() && m.getNoteNumber() == 64 && m.getChannel() == 2;
    }

    EXPECT_TRUE (foundScreenNote);
    EXPECT_TRUE (foundHostNote);
    EXPECT_TRUE (state.isNoteOn (2, 64)); // the keyboards show the host's notes too

    // The first block has used up the waiting key. If it stayed queued, the note would start again
    // with each block.
    juce::MidiBuffer nextBlock;
    state.processNextMidiBuffer (nextBlock, 0, blockSize, true);
    EXPECT_TRUE (nextBlock.isEmpty());
}

TEST (CustomKeyboardStateAudio, AllNotesOffReleasesEveryHeldKey)
{
    testing::SpineTestController controller;
    auto& state = controller.getKeyboardState();

    state.noteOn (1, 60, 0.5f);
    state.noteOn (16, 100, 0.5f);

    // Channel 0 stands for all channels, which is why keys are held on both the first and the last
    // channel, 1 and 16.
    state.allNotesOff (0);
    state.reset();

    EXPECT_FALSE (state.isNoteOn (1, 60));
    EXPECT_FALSE (state.isNoteOn (16, 100));

    // The two presses were never taken by a block. They must not turn up as note-ons after the
    // release, or the keys would sound with nobody holding them.
    juce::MidiBuffer midi;
    state.processNextMidiBuffer (midi, 0, 512, true);

    // Note-offs are allowed here, and so is an empty buffer.
    for (const auto meta : midi)
        EXPECT_FALSE (meta.getMessage().isNoteOn());
}

//==============================================================================
class KeyboardLookAndFeel  : public ::testing::Test
{
protected:
    static constexpr int keyWidth = 20;
    static constexpr int whiteKeyHeight = 100;
    static constexpr int blackKeyHeight = 60;
    static constexpr int testNote = 60;

    // The height goes to the drawing call only; the image keeps the full key height, so rows
    // outside a shorter key can still be probed. The image starts cleared, so an untouched pixel
    // has alpha 0.
    juce::Image drawWhite (bool isDown, bool isOver, int height = whiteKeyHeight)
    {
        juce::Image image (juce::Image::ARGB, keyWidth, whiteKeyHeight, true);
        juce::Graphics g (image);
        laf.drawWhiteNote (&state, nullptr, testNote, g, 0, 0, keyWidth, height, isDown, isOver);
        return image;
    }

    juce::Image drawBlack (bool isDown, bool isOver, int height = blackKeyHeight)
    {
        juce::Image image (juce::Image::ARGB, keyWidth, blackKeyHeight, true);
        juce::Graphics g (image);
        laf.drawBlackNote (&state, nullptr, testNote, g, 0, 0, keyWidth, height, isDown, isOver);
        return image;
    }

    // Looks from the given row down and ignores the rows above it; one pixel with any alpha is
    // enough for false.
    static bool isEmpty (const juce::Image& image, int fromRow = 0)
    {
        for (int y = fromRow; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    // Shared by the draws of one test, so a colour or style stays set until it is changed.
    // GoogleTest builds a new fixture for each test, so nothing carries over to the next one.
    CustomKeyboardState state;
    CustomKeyboardState::LookAndFeelBase laf;
};

TEST_F (KeyboardLookAndFeel, PressedWhiteKeyIsFullHeightAndDarkerAtTheBottom)
{
    const auto released = drawWhite (false, false);
    const auto pressed = drawWhite (true, false);

    // A released key stops h / 20 = 5 pixels above the bottom.
    EXPECT_EQ (released.getPixelAt (keyWidth / 2, 97).getAlpha(), 0);
    // Row 97 lies in the bottom strip, rows 95 to 99, that a released key leaves clear and a
    // pressed one fills.
    EXPECT_EQ (pressed.getPixelAt (keyWidth / 2, 97).getAlpha(), 0xff);
    EXPECT_EQ (released.getPixelAt (keyWidth / 2, 93).getAlpha(), 0xff);

    // The sum is an int, so it cannot wrap at 255. The pressed key has to be more than 16 levels
    // darker.
    EXPECT_LT (pressed.getPixelAt (keyWidth / 2, 90).getGreen() + 0x10,
               released.getPixelAt (keyWidth / 2, 90).getGreen());
}

TEST_F (KeyboardLookAndFeel, PressedBlackKeyHasAFlatTopFace)
{
    const auto released = drawBlack (false, false);
    const auto pressed = drawBlack (true, false);

    // The body outside the top face is plain dark grey either way.
    EXPECT_EQ (released.getPixelAt (1, 20), juce::Colour (0xff333333));
    EXPECT_EQ (pressed.getPixelAt (1, 20), juce::Colour (0xff333333));

    EXPECT_EQ (pressed.getPixelAt (keyWidth / 2, 38), juce::Colour (0xff333333));
    // The released face must be lighter than the body by more than 8 levels, so above 0x3b, while
    // the pressed face has exactly the body's grey at this point.
    EXPECT_GT (released.getPixelAt (keyWidth / 2, 38).getGreen(), 0x33 + 0x08);
}

TEST_F (KeyboardLookAndFeel, KeyColourAndHoverCoverTheKey)
{
    struct Case { bool white; bool over; bool coloured; juce::Point<int> probe; };
    // The hovered black key is probed at column 1, on the plain body beside its top face; the
    // coloured one is probed in the middle of the face.
    const Case cases[] = { { true,  false, true,  { 10, 50 } },
                           { false, false, true,  { 10, 20 } },
                           { true,  true,  false, { 10, 50 } },
                           { false, true,  false, { 1, 20 } } };

    for (const auto& c : cases)
    {
        // The state outlives each case, so the cases without a colour must clear the blue left by
        // the earlier ones.
        state.setColourForSingleKey (testNote, c.coloured ? juce::Colours::blue : juce::Colours::transparentBlack);

        const auto plain = c.white ? drawWhite (false, false) : drawBlack (false, false);
        const auto image = c.white ? drawWhite (false, c.over) : drawBlack (false, c.over);
        const auto pixel = image.getPixelAt (c.probe.x, c.probe.y);

        if (c.coloured)
        {
            EXPECT_EQ (pixel, juce::Colours::blue) << c.white;
        }
        else
        {
            const auto base = plain.getPixelAt (c.probe.x, c.probe.y);
            // The key is grey without the hover, so red above green shows a red tint, and the
            // lower green shows that it was blended over the key.
            EXPECT_GT (pixel.getRed(), pixel.getGreen()) << c.white;
            EXPECT_LT (pixel.getGreen(), base.getGreen()) << c.white;
        }
    }
}

TEST_F (KeyboardLookAndFeel, FlatStyleFillsKeysWithItsColours)
{
    laf.useFlatStyle = true;
    laf.downColour = juce::Colours::green;

    struct Case { bool white; bool down; juce::Colour expected; };
    // The expected colours for released keys are read from the object under test, so the cases
    // hold for whatever defaults it has.
    const Case cases[] = { { true,  false, laf.flatKeyColour },
                           { true,  true,  juce::Colours::green },
                           { false, false, laf.flatBlackKeyColour },
                           { false, true,  juce::Colours::green } };

    for (const auto& c : cases)
    {
        const auto image = c.white ? drawWhite (c.down, false) : drawBlack (c.down, false);
        EXPECT_EQ (image.getPixelAt (keyWidth / 2, 30), c.expected) << c.white << c.down;

        // The white key's top stays free of the fill (one pixel plus an inset of four).
        if (c.white)
        {
            EXPECT_EQ (image.getPixelAt (keyWidth / 2, 2).getAlpha(), 0);
        }
    }
}

TEST_F (KeyboardLookAndFeel, ZeroHeightFlatKeysDrawNothingBelowTheirTop)
{
    laf.useFlatStyle = true;
    laf.downColour = juce::Colours::green;

    // Height 0 is less than the inset of the flat fill. Rows 0 to 2 may still be touched, but from
    // row 3 down the image must stay clear.
    EXPECT_TRUE (isEmpty (drawWhite (true, false, 0), 3));
    EXPECT_TRUE (isEmpty (drawBlack (true, false, 0), 3));
}

TEST_F (KeyboardLookAndFeel, BackgroundShadowsBothEdgesExceptInFlatStyle)
{
    constexpr int width = 100, height = 40;

    for (const bool flat : { false, true })
    {
        laf.useFlatStyle = flat;
        juce::Image image (juce::Image::ARGB, width, height, true);

        {
            // The context has its own scope, so the drawing is finished before any pixel is read.
            juce::Graphics g (image);
            laf.drawKeyboardBackground (g, nullptr, width, height);
        }

        if (flat)
        {
            EXPECT_TRUE (isEmpty (image));
            continue;
        }

        // The outermost columns, 0 and 99, carry a pure black shadow; by column 8 it has already
        // faded to nothing.
        for (const int x : { 0, width - 1 })
        {
            const auto pixel = image.getPixelAt (x, height - 1);
            EXPECT_GT (pixel.getAlpha(), 0x50) << x;
            EXPECT_EQ (pixel.getBrightness(), 0.0f) << x;
        }

        EXPECT_EQ (image.getPixelAt (8, height / 2).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (width / 2, height / 2).getAlpha(), 0);
    }
}

} // namespace
//==============================================================================
TEST (CustomKeyboardStateConcurrency, KeysPressedOnScreenWhileBlocksRenderAllReachTheBlocksOnce)
{
    CustomKeyboardState state;
    constexpr int numPresses = 2000;
    // Atomic because the screen thread writes it while the test thread reads it. The two counters
    // are plain ints, as render() runs on the test thread alone.
    std::atomic<bool> pressing { true };
    int noteOns = 0, noteOffs = 0;

    std::thread screen ([&]
    {
        // Quick for a hand, but with gaps in which the audio side gets the lock: a press that
        // waits longer than half a second for a block is dropped (as JUCE's keyboard state
        // drops it), which a sanitizer tree on a loaded machine would otherwise reach.
        for (int i = 0; i < numPresses; ++i)
        {
            // Walks through notes 60 to 71, so i = 13 plays 61, and releases each at once: 2000
            // presses must give 2000 note-ons and 2000 note-offs.
            state.noteOn (1, 60 + i % 12, 0.7f);
            state.noteOff (1, 60 + i % 12, 0.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }

        pressing = false;
    });

    const auto render = [&]
    {
        juce::MidiBuffer midi;
        // The host's note starts and ends inside the same 64-sample block, so it must not be held
        // once the block is done.
        midi.addEvent (juce::MidiMessage::noteOn (2, 40, 0.5f), 0);
        midi.addEvent (juce::MidiMessage::noteOff (2, 40), 8);
        state.processNextMidiBufferWithoutWaiting (midi, 64, false);

        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();

            // Counts the screen's events only; the host's pair on channel 2 comes with each block.
            if (m.getChannel() == 1)
            {
                noteOns += m.isNoteOn() ? 1 : 0;
                noteOffs += m.isNoteOff() ? 1 : 0;
            }
        }
    };

    while (pressing)
        render();

    // After the join nothing more is queued, so one further block collects the presses that came
    // after the loop's last one. Without it the totals could fall short.
    screen.join();
    render();

    // Equality catches a lost press as well as one delivered twice.
    EXPECT_EQ (noteOns, numPresses);
    EXPECT_EQ (noteOffs, numPresses);
    EXPECT_FALSE (state.isNoteOn (2, 40));
}

} // namespace orvo
