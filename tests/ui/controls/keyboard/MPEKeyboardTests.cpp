/*
 * Checks how the on-screen MPE keyboard turns MIDI messages and mouse gestures into a list of
 * touches, and how it places and paints them. Most tests call the keyboard directly and read the
 * list back by index, so results show at once. Where an instrument renders MIDI, the audio side
 * only queues messages, and the list changes after the message loop has drained them. The expected
 * coordinates rest on bounds of 240 by 100, set before touches are added, and on C2 (36) as the
 * lowest key.
 */
#include "ui/controls/keyboard/MPEKeyboard.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace mpe_keyboard_tests
{

/** A keyboard of 24 key widths of 10 pixels, 100 pixels high, from C2 (36). */
struct MPEKeyboardTest  : public ::testing::Test
{
    MPEKeyboardTest()   { keyboard.setBounds (0, 0, 240, 100); }

    // Built without an instrument, so only the test itself adds touches. GoogleTest makes a new
    // fixture for each test, which therefore starts with an empty list and the default channel
    // range.
    MPEKeyboard keyboard;
};

TEST_F (MPEKeyboardTest, OnlyMemberChannelsAreShown)
{
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (keyboard.getNumTouches(), 0) << "channel 1 is the master channel";

    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (16, 61, (juce::uint8) 100));
    EXPECT_EQ (keyboard.getNumTouches(), 2);

    // Channels 16 and 2 now each lie one step outside the range, so neither new note gets in. The
    // count of 2 is that of the touches listed before, which the narrower range does not remove.
    keyboard.setChannelRange (3, 15);
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (16, 62, (juce::uint8) 100));
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (2, 63, (juce::uint8) 100));
    EXPECT_EQ (keyboard.getNumTouches(), 2);
}

TEST_F (MPEKeyboardTest, NoteOnIsRecordedOnceAtItsKeyCentre)
{
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (2, 38, (juce::uint8) 90));
    // The same note on the same channel is dropped, so four messages leave three touches and the
    // black key has index 1.
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (2, 38, (juce::uint8) 90));
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (3, 37, (juce::uint8) 90));
    // Key 30 lies past the 24 shown. Its touch is still listed, but starts at 0, 0.
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (4, 36 + 30, (juce::uint8) 90));

    ASSERT_EQ (keyboard.getNumTouches(), 3);

    const auto& white = keyboard.getTouch (0);
    // Note 38 is key 2, so its centre is 2 * 10 + 5 = 25 across and 100 / 2 = 50 down.
    EXPECT_EQ (white.startX, 25);
    EXPECT_EQ (white.startY, 50);
    EXPECT_EQ (white.strike, 90);
    EXPECT_EQ (white.source, -1);
    EXPECT_EQ (white.slide, 64);
    EXPECT_EQ (white.pitchBend, 8192);

    const auto& black = keyboard.getTouch (1);
    EXPECT_EQ (black.startX, 15);
    EXPECT_EQ (black.startY, 25) << "a black key is half as high";

    const auto& outside = keyboard.getTouch (2);
    EXPECT_EQ (outside.startX, 0);
    EXPECT_EQ (outside.startY, 0);
}

TEST_F (MPEKeyboardTest, GesturesMoveTheTouchesOfTheirChannel)
{
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 90));
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (3, 50, (juce::uint8) 90));
    const auto startX = keyboard.getTouch (0).startX;
    const auto startY = keyboard.getTouch (0).startY;

    keyboard.addTouchFromMessage (juce::MidiMessage::pitchWheel (2, 16383));
    // The top of the wheel is one step short of a full bend: (16383 - 8192) / 8192 * 48 is 47.99
    // key widths, or 479.9 pixels, hence the tolerance of 1. The position is not clamped to the
    // 240 pixels of the component.
    EXPECT_NEAR (keyboard.getTouch (0).currentX - startX, 48 * 10, 1) << "about 48 key widths";
    EXPECT_EQ (keyboard.getTouch (1).currentX, keyboard.getTouch (1).startX) << "another channel";

    keyboard.addTouchFromMessage (juce::MidiMessage::pitchWheel (2, 8192));
    EXPECT_EQ (keyboard.getTouch (0).currentX, startX);

    keyboard.addTouchFromMessage (juce::MidiMessage::controllerEvent (2, 74, 64));
    EXPECT_EQ (keyboard.getTouch (0).currentY, startY);
    keyboard.addTouchFromMessage (juce::MidiMessage::controllerEvent (2, 74, 0));
    // Slide moves the touch down as its value falls, by one key height over 64 steps: 50 + 64 / 64
    // * 100 = 150, three times startY.
    EXPECT_EQ (keyboard.getTouch (0).currentY, 3 * startY);

    keyboard.addTouchFromMessage (juce::MidiMessage::channelPressureChange (2, 77));
    EXPECT_EQ (keyboard.getTouch (0).pressure, 77);
    EXPECT_EQ (keyboard.getTouch (1).pressure, 0);
}

TEST_F (MPEKeyboardTest, NoteOffRemovesEveryTouchOfItsNoteAndChannel)
{
    MPEKeyboard::Touch t;
    t.channel = 2;
    t.noteNumber = 60;

    for (int source : { 1, 2 })
    {
        t.source = source;
        ASSERT_TRUE (keyboard.addTouch (t)) << "two sources may hold the same note";
    }

    // Shares the channel but not the note, to show that a note off must match both.
    t.source = 3;
    t.noteNumber = 61;
    keyboard.addTouch (t);

    keyboard.addTouchFromMessage (juce::MidiMessage::noteOff (2, 60));
    ASSERT_EQ (keyboard.getNumTouches(), 1);
    EXPECT_EQ (keyboard.getTouch (0).noteNumber, 61);
}

TEST_F (MPEKeyboardTest, RemovingKeepsTheListDenseAndZeroesTheFreedPlace)
{
    EXPECT_FALSE (keyboard.removeTouch (0));

    MPEKeyboard::Touch t;
    t.channel = 2;
    t.noteNumber = 60;
    keyboard.addTouch (t);

    EXPECT_TRUE (keyboard.removeTouch (0));
    EXPECT_EQ (keyboard.getNumTouches(), 0);
    // Index 0 is past the end of the emptied list, yet may still be read. Only the count tells
    // which places are in use.
    EXPECT_EQ (keyboard.getTouch (0).source, 0) << "zeroed, not reset to the defaults";
    EXPECT_EQ (keyboard.getTouch (0).noteNumber, 0);
}

TEST_F (MPEKeyboardTest, AFullListOverwritesItsLastPlace)
{
    MPEKeyboard::Touch t;
    t.channel = 2;

    for (int i = 0; i < MPEKeyboard::maxTouches; ++i)
    {
        t.noteNumber = i % 128;
        // Notes repeat after 128 touches, so the channel steps up with them: i = 127 is note 127
        // on channel 2, i = 128 would be note 0 on channel 3. No pair occurs twice, so none can be
        // dropped as a duplicate.
        t.channel = 2 + i / 128;
        keyboard.addTouch (t);
    }

    // The count stops one short of maxTouches: the last touch is written to the final place but
    // not counted.
    EXPECT_EQ (keyboard.getNumTouches(), MPEKeyboard::maxTouches - 1);
    EXPECT_EQ (keyboard.getTouch (MPEKeyboard::maxTouches - 2).noteNumber, 126);
    EXPECT_EQ (keyboard.getTouch (MPEKeyboard::maxTouches - 1).noteNumber, 127);
}

TEST_F (MPEKeyboardTest, QueuedMessagesAreAppliedInOrderWhenDrained)
{
    keyboard.queueMessage (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90));
    // Order matters here: applied before the note on, the slide would find no touch on channel 2.
    keyboard.queueMessage (juce::MidiMessage::controllerEvent (2, 74, 32));
    EXPECT_EQ (keyboard.getNumTouches(), 0);

    keyboard.drainQueue();
    ASSERT_EQ (keyboard.getNumTouches(), 1);
    EXPECT_EQ (keyboard.getTouch (0).slide, 32);
}

TEST_F (MPEKeyboardTest, KeyboardInterfaceShowsTwoOctavesFromTheLowestKey)
{
    EXPECT_TRUE (keyboard.isMPEKeyboard());
    EXPECT_EQ (keyboard.getLowKey(), 36);
    EXPECT_EQ (keyboard.getHighKey(), 60);
    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 10.0f);
    EXPECT_FLOAT_EQ (keyboard.getBlackKeyRatio(), 0.5f);
    EXPECT_EQ (keyboard.getMidiChannel(), -1);

    // Only the low end decides what is shown: the high key becomes 48 + 24 = 72, not 100.
    keyboard.setRange (48, 100);
    EXPECT_EQ (keyboard.getHighKey(), 72);
    keyboard.setLowestVisibleKey (24);
    EXPECT_EQ (keyboard.getLowKey(), 24);

    keyboard.setMidiChannel (5);
    EXPECT_EQ (keyboard.getExtraSetting(), 5);
    EXPECT_EQ (keyboard.getMidiChannel(), -1);

    juce::Array<int> black;

    for (int i = 0; i <= 24; ++i)
        if (MPEKeyboard::isBlackKey (i))
            black.add (i);

    EXPECT_EQ (black, juce::Array<int> ({ 1, 3, 6, 8, 10, 13, 15, 18, 20, 22 }));
}

//==============================================================================
/** An instrument rendering 512-sample blocks, whose MIDI input a keyboard may hear. */
struct PlayingInstrument
{
    PlayingInstrument()     { instrument.prepareToPlay (44100.0, 512); }

    // Renders 1024 samples as two blocks, so an event at sample 600 falls in the second.
    void play (const juce::MidiBuffer& midi)    { instrument.renderInBlocks (midi, 1024, 512); }

    testing::TestInstrumentProcessor instrument;
};

TEST (MPEKeyboardInput, TheInstrumentsMidiInputShowsAsTouchesOnceTheQueueIsDrained)
{
    PlayingInstrument p;
    // Declared after the instrument and so destroyed before it; the keyboard must not outlive the
    // processor it was given.
    MPEKeyboard keyboard (&p.instrument);
    keyboard.setBounds (0, 0, 240, 100);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::channelPressureChange (2, 77), 600);
    p.play (midi);

    EXPECT_EQ (keyboard.getNumTouches(), 0) << "the audio thread only queues";
    // Pressure is the last event in the buffer, so once it shows, both note ons have been dealt
    // with and the count below is final.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return keyboard.getTouch (0).pressure == 77; }));
    EXPECT_EQ (keyboard.getNumTouches(), 1) << "channel 1 is no member channel";
    EXPECT_EQ (keyboard.getTouch (0).noteNumber, 48);

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (2, 48), 0);
    p.play (off);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return keyboard.getNumTouches() == 0; }));
}

TEST (MPEKeyboardConcurrency, KeyboardsComeAndGoWhileTheInstrumentPlays)
{
    PlayingInstrument p;
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (2 + i % 8, 40 + i % 20, (juce::uint8) 90), 0);
            midi.addEvent (juce::MidiMessage::pitchWheel (2 + i % 8, (i * 97) % 16384), 100);
            // Ends the note begun 36 passes earlier. At i = 36 this is channel 2 + 40 % 8 = 2 and
            // note 40 + 40 % 20 = 40, as started at i = 0. The pairs repeat every 40 passes, so
            // each note ends before it starts again.
            midi.addEvent (juce::MidiMessage::noteOff (2 + (i + 4) % 8, 40 + (i + 4) % 20), 300);
            p.play (midi);
            ++numBlocks;
        }
    });

    // Each pass attaches a keyboard to the playing instrument, lets the message loop run briefly
    // and destroys it, so both ends of its life overlap with rendering. Touches are not checked,
    // as their timing varies.
    for (int k = 0; k < 30; ++k)
    {
        MPEKeyboard keyboard (&p.instrument);
        keyboard.setBounds (0, 0, 240, 100);
        testing::runMessageLoopFor (5);
    }

    // The flag must be set before the join, or the thread would loop forever. The join must come
    // before the locals go out of scope, because the thread uses them by reference.
    stop = true;
    audio.join();
    EXPECT_GT (numBlocks.load(), 0);
}

namespace
{
    // Builds a left-button event at a position within c. The press position equals the current
    // one, so even a drag made here reports no distance from its start.
    juce::MouseEvent mouseAt (juce::Component& c, int x, int y)
    {
        const juce::Point<float> pos ((float) x, (float) y);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pos, now, 1, false);
    }
}

TEST (MPEKeyboardPlaying, APressPlaysTheKeyOnTheNextMemberChannelAndTheReleaseEndsIt)
{
    testing::TestInstrumentProcessor instrument;
    MPEKeyboard keyboard (&instrument);
    keyboard.setBounds (0, 0, 240, 100);
    keyboard.setChannelRange (3, 4);
    EXPECT_EQ (keyboard.getNextChannel(), 3);

    auto& state = instrument.getKeyboardState();

    // Key 2 above C2 (38), three quarters down the key.
    keyboard.mouseDown (mouseAt (keyboard, 25, 75));
    ASSERT_EQ (keyboard.getNumTouches(), 1);
    EXPECT_EQ (keyboard.getTouch (0).noteNumber, 38);
    EXPECT_EQ (keyboard.getTouch (0).channel, 3);
    // Strike follows the height of the press: 75 / 100 * 127 = 95.25, cut to 95.
    EXPECT_EQ (keyboard.getTouch (0).strike, 95);
    EXPECT_TRUE (state.isNoteOn (3, 38));
    EXPECT_EQ (keyboard.getNextChannel(), 4);

    keyboard.mouseDrag (mouseAt (keyboard, 40, 60));
    EXPECT_EQ (keyboard.getTouch (0).currentX, 40);

    // Released over key 4 (note 40), but the note that ends is 38: dragging moves the touch
    // without changing its note.
    keyboard.mouseUp (mouseAt (keyboard, 40, 60));
    EXPECT_EQ (keyboard.getNumTouches(), 0);
    EXPECT_FALSE (state.isNoteOn (3, 38));

    // The channel goes round the range, and a reset starts it again.
    keyboard.mouseDown (mouseAt (keyboard, 5, 50));
    keyboard.mouseUp (mouseAt (keyboard, 5, 50));
    // The press used channel 4, the end of the range, so the next one is 3 again.
    EXPECT_EQ (keyboard.getNextChannel(), 3);
    keyboard.mouseDown (mouseAt (keyboard, 5, 50));
    keyboard.mouseUp (mouseAt (keyboard, 5, 50));
    EXPECT_EQ (keyboard.getNextChannel(), 4);
    keyboard.resetNextChannel();
    EXPECT_EQ (keyboard.getNextChannel(), 3);

    // The echo of a played note from the instrument's MIDI adds no second touch.
    keyboard.mouseDown (mouseAt (keyboard, 25, 50));
    // After the reset the press used channel 3, so this message matches its note and channel. The
    // other velocity does not make it a new touch.
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (3, 38, (juce::uint8) 64));
    EXPECT_EQ (keyboard.getNumTouches(), 1);
    keyboard.mouseUp (mouseAt (keyboard, 25, 50));
}

TEST_F (MPEKeyboardTest, TheColourIdsPaintTheBackgroundTheKeysAndTheTouches)
{
    keyboard.setColour (MPEKeyboard::bgColour, juce::Colour (0xff102030));
    keyboard.setColour (MPEKeyboard::whiteKeyColour, juce::Colour (0xffff0000));
    keyboard.setColour (MPEKeyboard::blackKeyColour, juce::Colour (0xff00ff00));
    keyboard.setColour (MPEKeyboard::touchColour, juce::Colour (0xff0000ff));
    keyboard.addTouchFromMessage (juce::MidiMessage::noteOn (2, 36, (juce::uint8) 90));

    juce::Image image (juce::Image::ARGB, 240, 100, true);
    {
        juce::Graphics g (image);
        keyboard.paintEntireComponent (g, true);
    }

    // The sample points avoid each other's shapes: x = 0 is the edge of a key, 25 and 15 are the
    // centres of keys 2 and 1, and y = 20 is within the 50 pixels of a black key. All four colours
    // are opaque, so the pixels can be compared exactly.
    EXPECT_EQ (image.getPixelAt (0, 90), juce::Colour (0xff102030)) << "between the keys";
    EXPECT_EQ (image.getPixelAt (25, 90), juce::Colour (0xffff0000)) << "a white key";
    EXPECT_EQ (image.getPixelAt (15, 20), juce::Colour (0xff00ff00)) << "a black key";
    EXPECT_EQ (image.getPixelAt (5, 50), juce::Colour (0xff0000ff)) << "the touch at C2's centre";
}

} // namespace mpe_keyboard_tests
} // namespace orvo
