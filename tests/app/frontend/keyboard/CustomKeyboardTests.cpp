/*
 * Tests the on-screen keyboard against a real instrument: clicks go through the keyboard into the
 * shared keyboard state, and the rendered audio shows whether the right note sounds. In the other
 * direction, notes set in that state have to repaint their keys and choose the pressed images.
 * Tests that click or watch repaints use the fixture with a desktop window, the rest work on the
 * component alone. Key images reach the instrument through an embedded pool, which has to be
 * restored before custom graphics are switched on.
 */
#include "ui/controls/keyboard/CustomKeyboard.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "tests/app/frontend/support/UiTestHelpers.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

struct CustomKeyboardTest  : public ::testing::Test
{
    CustomKeyboardTest()
    {
        keyboard.setBounds (0, 0, 800, 72);
        instrument.prepareToPlay (sampleRate, blockSize);

        // The first blocks after the build carry the rebuild's all-notes-off.
        render (2 * blockSize);
    }

    juce::AudioSampleBuffer render (int numSamples)
    {
        return testing::renderInBlocks (instrument, {}, numSamples, blockSize);
    }

    // Calls the mouse handlers directly with an event at the centre of the key. The note has to
    // lie in the visible range, and the keyboard needs its window for the key to be found, so
    // tests that click use CustomKeyboardOnScreen.
    void click (int note, bool isDown)
    {
        const auto centre = keyboard.getRectangleForKey (note).getCentre();

        if (isDown)
            keyboard.mouseDown (testing::createMouseEvent (keyboard, centre, true));
        else
            keyboard.mouseUp (testing::createMouseEvent (keyboard, centre, false));
    }

    // The keyboard points to the instrument, which needs the settings folder, so the members are
    // built in this order and destroyed in reverse.
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { testing::createSinePreset() };
    CustomKeyboard keyboard { &instrument };
};

/** The keyboard in a window of its own, so that the toolkit's hit test finds its keys. */
struct CustomKeyboardOnScreen  : public CustomKeyboardTest
{
    CustomKeyboardOnScreen()
    {
        keyboard.setVisible (true);
        keyboard.addToDesktop (0);
    }

    ~CustomKeyboardOnScreen() override
    {
        // Runs before the base class destroys the keyboard, so the window is gone first.
        keyboard.removeFromDesktop();
    }
};

/** Writes the key images of a project: every up image one colour, every down image another. */
void writeKeyImages (const juce::File& imageFolder, juce::Colour up, juce::Colour down, int numPitchClasses)
{
    // Writes keyboard/up_0.png, keyboard/down_0.png and so on, one pair per pitch class. With
    // numPitchClasses at 2 only C and C# get images.
    for (int i = 0; i < numPitchClasses; ++i)
    {
        for (const bool isDown : { false, true })
        {
            juce::Image image (juce::Image::ARGB, 8, 8, true);
            image.clear (image.getBounds(), isDown ? down : up);

            const auto file = imageFolder.getChildFile (juce::String (isDown ? "keyboard/down_" : "keyboard/up_") + juce::String (i) + ".png");
            file.getParentDirectory().createDirectory();

            // A FileOutputStream appends to a file that already exists, so the folder has to be a
            // fresh one. The stream is closed at the end of each round, which completes the file
            // before the pool reads it.
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
}

/** Builds the embedded image pool of an exported project from the files below a project
    folder and hands it to the instrument, as the program does at start-up.
*/
void embedProjectImages (FrontendProcessor& instrument, const juce::File& projectRoot)
{
    // The images take the route of an export: loaded from the folder into a project's pool, packed
    // into one memory block, then restored into the instrument's own file handler. The project
    // pool is only needed until the block is written.
    testing::UiProjectFolder project (&instrument, projectRoot);
    auto& pool = project.getPoolCollection().getImagePool();
    pool.loadAllFilesFromProjectFolder();

    juce::MemoryBlock data;
    ASSERT_TRUE (pool.getDataProvider()->createPoolData (data).wasOk());

    // The cast to a reference throws if the instrument has another kind of file handler.
    auto& handler = dynamic_cast<FrontendHandler&> (instrument.getSampleManager().getFileHandler());
    ASSERT_TRUE (handler.restorePool (FileHandlerBase::Images, data).wasOk());
}
} // namespace

TEST_F (CustomKeyboardTest, NothingPollsTheKeyboardStateWhileNoNoteChanges)
{
    EXPECT_FALSE (keyboard.isPollingTheState());
}

TEST_F (CustomKeyboardOnScreen, ANoteChangedOnAnotherThreadRepaintsJustThatKey)
{
    // Records the clip area of each paint before painting as usual, which shows how much of the
    // keyboard a repaint covered.
    struct PaintRecordingKeyboard  : public CustomKeyboard
    {
        using CustomKeyboard::CustomKeyboard;

        void paint (juce::Graphics& g) override
        {
            clips.add (g.getClipBounds());
            CustomKeyboard::paint (g);
        }

        juce::Array<juce::Rectangle<int>> clips;
    };

    // A note held before the keyboard exists, then one played and released, then the held
    // one released.
    instrument.getKeyboardState().noteOn (1, 64, 1.0f);

    PaintRecordingKeyboard watched { &instrument };
    watched.setBounds (0, 100, 800, 72);
    watched.setVisible (true);
    watched.addToDesktop (0);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! watched.clips.isEmpty(); }, 5000));

    // The window's own first paints may come late on a loaded machine: wait until none has
    // come for 300 ms, so that only the notes' repaints are recorded below.
    for (int waited = 0; waited < 5000; waited += 300)
    {
        // Each round runs the loop for 300 ms and stops once no paint was added. At most 17 rounds
        // are run, so a window that never settles can't hang the test.
        const auto numBefore = watched.clips.size();
        testing::runMessageLoopFor (300);

        if (watched.clips.size() == numBefore)
            break;
    }

    struct Step { int note; bool isOn; };
    juce::Array<juce::Rectangle<int>> keysChangedSoFar;

    // The last step releases note 64, which was pressed before this keyboard was created, so the
    // keyboard has to know about notes it never saw start.
    for (const auto step : { Step { 61, true }, Step { 61, false }, Step { 64, false } })
    {
        // The list is cleared and read on the message thread, where paint also runs, so it needs
        // no lock.
        watched.clips.clear();

        std::thread audio ([this, step]
        {
            if (step.isOn)
                instrument.getKeyboardState().noteOn (1, step.note, 1.0f);
            else
                instrument.getKeyboardState().noteOff (1, step.note, 0.0f);
        });

        // The note change is complete before the message loop runs again, so the repaint can only
        // arrive in the wait below.
        audio.join();

        // Key areas have fractional edges while clip areas are whole pixels, so the key is rounded
        // outwards and given one more pixel on each side.
        const auto key = watched.getRectangleForKey (step.note).getSmallestIntegerContainer().expanded (1);
        keysChangedSoFar.add (key);

        // Counts only a clip lying wholly inside the key. A repaint of the whole window doesn't
        // contain itself in the key and so can't end the wait.
        const auto paintedTheKey = [&]
        {
            for (const auto& clip : watched.clips)
                if (key.contains (clip))
                    return true;

            return false;
        };

        EXPECT_TRUE (testing::runMessageLoopUntil (paintedTheKey, 5000)) << step.note;

        // On a loaded machine an earlier step's repaint or a paint the window system asks for
        // (the whole window) may still arrive here; anything else is a repaint too wide.
        for (const auto& clip : watched.clips)
        {
            auto allowed = clip == watched.getLocalBounds();

            // Keys of earlier steps are allowed too. In the second step, for example, a late
            // repaint from pressing 61 may still come in.
            for (const auto& k : keysChangedSoFar)
                allowed = allowed || k.contains (clip);

            EXPECT_TRUE (allowed) << clip.toString() << " is not inside " << key.toString();
        }
    }

    watched.removeFromDesktop();
}

TEST_F (CustomKeyboardOnScreen, ClickingAKeyPlaysThatNoteUntilItIsReleased)
{
    click (69, true);
    EXPECT_TRUE (instrument.getKeyboardState().isNoteOn (1, 69));

    const auto held = render (16384);
    // Skips the first 4096 samples, about 93 ms, so that the start of the note affects neither
    // level nor pitch. Note 69 is the A at 440 Hz.
    EXPECT_GT (held.getRMSLevel (0, 4096, 8192), 0.1f);
    EXPECT_NEAR (testing::measureFrequency (held.getReadPointer (0, 4096), 8192, sampleRate), 440.0, 1.0);

    click (69, false);
    EXPECT_FALSE (instrument.getKeyboardState().isNoteOn (1, 69));

    // Renders about 1.5 seconds and checks only the last 4096 samples, which leaves room for the
    // release to fade out.
    const auto released = render (65536);
    EXPECT_LT (released.getMagnitude (0, 65536 - 4096, 4096), 0.001f);
}

TEST_F (CustomKeyboardOnScreen, TheKeyboardPlaysOnItsMidiChannel)
{
    keyboard.setMidiChannel (5);
    click (81, true);

    EXPECT_EQ (keyboard.getMidiChannel(), 5);
    EXPECT_TRUE (instrument.getKeyboardState().isNoteOn (5, 81));
    EXPECT_FALSE (instrument.getKeyboardState().isNoteOn (1, 81));

    const auto held = render (16384);
    // Note 81 is twelve semitones above 69, so its frequency is twice 440 Hz; the tolerance is
    // doubled with it.
    EXPECT_NEAR (testing::measureFrequency (held.getReadPointer (0, 4096), 8192, sampleRate), 880.0, 2.0);
}

TEST_F (CustomKeyboardOnScreen, InToggleModeAClickSwitchesTheKeyAndReleasingTheMouseKeepsIt)
{
    keyboard.setToggleMode (true);
    EXPECT_TRUE (keyboard.isToggleMode());

    click (69, true);
    // Releasing the mouse must not send a note-off here. The first click leaves the note on, and
    // only the next press on the same key ends it.
    click (69, false);
    EXPECT_TRUE (instrument.getKeyboardState().isNoteOn (1, 69));
    EXPECT_GT (render (8192).getRMSLevel (0, 4096, 4096), 0.1f);

    click (69, true);
    click (69, false);
    EXPECT_FALSE (instrument.getKeyboardState().isNoteOn (1, 69));
}

TEST_F (CustomKeyboardTest, KeyRangeIsLimitedAndShowsOnlyPlayableKeys)
{
    struct Case
    {
        int low, high;
        int storedLow, storedHigh;
        int shownStart, shownEnd;
    };

    // The start is kept within 0 to 100 and the end within 10 to 128, each on its own: -5 becomes
    // 0, 150 becomes 100, 5 becomes 10 and 200 becomes 128. The range shown ends at 127 at most,
    // the highest MIDI note, even where 128 is stored.
    const Case cases[] = {
        { -5, 200,   0, 128,   0, 127 },
        {  0,   5,   0,  10,   0,  10 },
        { 21, 108,  21, 108,  21, 108 },
        { 150, 127, 100, 127, 100, 127 },
        // A range that ends below its start shows the low key alone.
        { 90,  20,  90,  20,  90,  90 },
    };

    for (const auto& c : cases)
    {
        keyboard.setKeyRange (c.low, c.high);

        EXPECT_EQ (keyboard.getLowKey(), c.storedLow) << c.low << ".." << c.high;
        EXPECT_EQ (keyboard.getHighKey(), c.storedHigh) << c.low << ".." << c.high;
        EXPECT_EQ (keyboard.getRangeStart(), c.shownStart) << c.low << ".." << c.high;
        EXPECT_EQ (keyboard.getRangeEnd(), c.shownEnd) << c.low << ".." << c.high;
    }
}

TEST_F (CustomKeyboardTest, StartsAtTheKeyboardStatesLowestKeyAndKeepsTheSetters)
{
    // Compared with the keyboard state's own value instead of a fixed number, so the test holds
    // for whatever start key the instrument sets.
    EXPECT_EQ (keyboard.getLowestVisibleKey(), instrument.getKeyboardState().getLowestKeyToDisplay());

    keyboard.setKeyWidth (20.0f);
    keyboard.setBlackKeyRatio (0.6f);
    keyboard.setOctaveNumberDisplayed (true);
    keyboard.setLowestVisibleKey (48);

    EXPECT_FLOAT_EQ (keyboard.getKeyWidth(), 20.0f);
    EXPECT_FLOAT_EQ (keyboard.getBlackKeyRatio(), 0.6f);
    EXPECT_TRUE (keyboard.isOctaveNumberDisplayed());
    EXPECT_EQ (keyboard.getLowestVisibleKey(), 48);
    EXPECT_FALSE (keyboard.isMPEKeyboard());
    EXPECT_TRUE (keyboard.isUsingVectorGraphics());
}

TEST_F (CustomKeyboardTest, FlatStyleMakesTheWhiteKeysTransparentAndTheKeyboardNotOpaque)
{
    EXPECT_TRUE (keyboard.isOpaque());

    // The second argument turns on the flat style. The first is false, yet the keyboard still
    // reports vector graphics, as no custom images were asked for.
    keyboard.setUseVectorGraphics (false, true);

    EXPECT_TRUE (keyboard.isUsingFlatStyle());
    EXPECT_TRUE (keyboard.getKeyboardLookAndFeel().useFlatStyle);
    EXPECT_TRUE (keyboard.isUsingVectorGraphics());
    // An opaque component promises JUCE to fill its whole area. With transparent white keys it
    // can't, so the flag has to follow the style in both directions.
    EXPECT_FALSE (keyboard.isOpaque());
    EXPECT_TRUE (keyboard.findColour (juce::MidiKeyboardComponent::whiteNoteColourId).isTransparent());

    keyboard.setUseVectorGraphics (true, false);
    EXPECT_FALSE (keyboard.isUsingFlatStyle());
    EXPECT_TRUE (keyboard.isOpaque());
}

TEST_F (CustomKeyboardTest, CustomGraphicsDrawTheProjectsKeyImages)
{
    const juce::TemporaryFile projectFolder;
    const auto root = projectFolder.getFile();
    // Both colours have full alpha, so the pixels can be compared exactly after the PNG round trip
    // and after drawing.
    const juce::Colour up (0xff10c020), down (0xff2040e0);

    writeKeyImages (root.getChildFile ("Images"), up, down, CustomKeyboard::numPitchClasses);
    embedProjectImages (instrument, root);

    keyboard.setCustomGraphics (true);
    EXPECT_TRUE (keyboard.isCustomGraphics());

    for (int i = 0; i < CustomKeyboard::numPitchClasses; ++i)
    {
        EXPECT_EQ (keyboard.getKeyImage (i, false).getPixelAt (2, 2), up) << i;
        EXPECT_EQ (keyboard.getKeyImage (i, true).getPixelAt (2, 2), down) << i;
    }

    // Note 60 is a C, pitch class 0, and is drawn with its down image; 62 is a D, pitch class 2,
    // and stays up. One snapshot thus covers both states.
    instrument.getKeyboardState().noteOn (1, 60, 1.0f);

    const auto snapshot = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    const auto pressed = keyboard.getRectangleForKey (60).getCentre().toInt();
    const auto released = keyboard.getRectangleForKey (62).getCentre().toInt();

    EXPECT_EQ (snapshot.getPixelAt (pressed.x, pressed.y), down);
    EXPECT_EQ (snapshot.getPixelAt (released.x, released.y), up);

    // TemporaryFile supplies the unique path but only deletes a plain file, so the folder made
    // there has to be removed with its content.
    root.deleteRecursively();
}

TEST_F (CustomKeyboardTest, MissingKeyImagesLeaveThoseKeysToTheLookAndFeel)
{
    const juce::TemporaryFile projectFolder;
    const auto root = projectFolder.getFile();
    const juce::Colour up (0xff10c020), down (0xff2040e0);

    // Only C and C# have images.
    writeKeyImages (root.getChildFile ("Images"), up, down, 2);
    embedProjectImages (instrument, root);

    keyboard.setCustomGraphics (true);

    EXPECT_TRUE (keyboard.getKeyImage (0, false).isValid());
    EXPECT_FALSE (keyboard.getKeyImage (2, false).isValid());
    // Asking for an index that has no image gives an invalid image, here for 2 inside the octave
    // and for 12 beyond it.
    EXPECT_FALSE (keyboard.getKeyImage (12, false).isValid());

    const auto snapshot = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    const auto withImage = keyboard.getRectangleForKey (60).getCentre().toInt();
    const auto withoutImage = keyboard.getRectangleForKey (62).getCentre().toInt();

    EXPECT_EQ (snapshot.getPixelAt (withImage.x, withImage.y), up);
    // Key 62 has no image, so the look and feel draws it and its centre must not have the colour
    // of the up images.
    EXPECT_NE (snapshot.getPixelAt (withoutImage.x, withoutImage.y), up);

    root.deleteRecursively();
}

TEST_F (CustomKeyboardTest, CustomGraphicsWithoutAnyImagesDrawTheDefaultKeys)
{
    keyboard.setCustomGraphics (true);

    EXPECT_TRUE (keyboard.isCustomGraphics());
    EXPECT_FALSE (keyboard.getKeyImage (0, true).isValid());

    // No pool was restored, so taking the snapshot runs the paint code with no image at all and
    // shows that it gets through.
    const auto snapshot = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
    EXPECT_FALSE (snapshot.getBounds().isEmpty());
}

} // namespace orvo
