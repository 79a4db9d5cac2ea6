/*
 * Drives a sampler's waveform display with a real audio file and checks the ranges, pixels,
 * tooltips and gains that come out. The fixture writes the file, adds a sound for it and builds a
 * waveform on the same sampler; a test then sets properties, calls setSoundToDisplay and reads the
 * areas or a painted snapshot. The thumbnail and some changes arrive through the message loop, so
 * tests that depend on them run it first. Later tests use a timeline that holds its own waveform,
 * a ruler and an envelope editor. Two tests delete the sampler or the sound while it is shown.
 */
#include "ui/data_editors/SamplerDisplayWithTimeline.h"
#include "ui/data_editors/SamplerSoundWaveform.h"

#include "engine/foundation/complex_data/Table.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/sampler/sampler/EnvelopeTable.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace orvo::testing
{
namespace
{

/** The file has 8821 samples and the waveform is 882 pixels wide, so that sample s sits at
    x = s / 10 in the areas' placement (x = width * s / (total - 1)).
*/
constexpr int fileLength = 8821;
constexpr int displayWidth = 882;
constexpr int displayHeight = 100;

/** A sampler with one sound of a file whose first half is silent and whose second half is a
    loud sine, shown in a waveform of 882 x 100 pixels.
*/
struct SamplerSoundWaveformTest  : public ::testing::Test
{
    // No sound is shown yet when this returns: each test calls setSoundToDisplay itself, after
    // setting the properties it needs.
    SamplerSoundWaveformTest()
    {
        juce::AudioBuffer<float> signal (2, fileLength);
        signal.clear();

        // The sine starts at sample 4410, which is pixel 441. One period is 100 samples or 10
        // pixels, so a stretch of 100 pixels in the loud half spans ten full swings.
        for (int c = 0; c < 2; ++c)
            for (int i = fileLength / 2; i < fileLength; ++i)
                signal.setSample (c, i, 0.9f * (float) std::sin (juce::MathConstants<double>::twoPi * i / 100.0));

        file = rig.writeFile ("halfsine", signal);
        sound = rig.addSound ({ file }, 60);

        waveform = std::make_unique<SamplerSoundWaveform> (rig.sampler);
        waveform->setSize (displayWidth, displayHeight);
        // Snapping is off so that the tests can expect exact sample positions.
        waveform->setSnapToZeroCrossing (false);
    }

    ~SamplerSoundWaveformTest() override
    {
        // The waveform was built on the rig's sampler, so it goes while that sampler still exists.
        waveform = nullptr;
    }

    // Takes whole numbers only; a test that needs a fraction, an infinity or a table writes the
    // property another way.
    void set (const juce::Identifier& id, int value)    { sound->setSampleProperty (id, value, false); }

    /** A typical mapping: play 1000 ... 7000, start modulation 1000, loop 3000 ... 6000 with a
        crossfade of 500.
    */
    void setTypicalRanges()
    {
        set (SampleIds::SampleStart, 1000);
        set (SampleIds::SampleEnd, 7000);
        set (SampleIds::SampleStartMod, 1000);
        set (SampleIds::LoopEnabled, 1);
        set (SampleIds::LoopStart, 3000);
        set (SampleIds::LoopEnd, 6000);
        set (SampleIds::LoopXFade, 500);
    }

    /** An area's bounds in the waveform's coordinates (areas 1 to 3 live inside area 0). */
    juce::Rectangle<int> boundsOf (int area) const
    {
        return waveform->getLocalArea (waveform->getSampleArea (area)->getParentComponent(),
                                       waveform->getSampleArea (area)->getBounds());
    }

    juce::Image paint() const
    {
        // At scale 1 a pixel of the image is one unit of the component, so the tests can use the
        // same coordinates for both.
        return waveform->createComponentSnapshot (waveform->getLocalBounds(), true, 1.0f);
    }

    // Builds an event for calling a mouse handler directly, without a real pointer. The position
    // is relative to c, which serves as both the event's component and its originator, and the
    // press position equals the current one, so the event is not a drag.
    static juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return { source, position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 1, false };
    }

    static bool isNear (juce::Colour a, juce::Colour b, int tolerance = 40)
    {
        // Each channel is compared on its own and must differ by less than the tolerance; alpha is
        // ignored. The slack absorbs blending with whatever lies under a translucent or smoothed
        // colour.
        return std::abs (a.getRed() - b.getRed()) < tolerance && std::abs (a.getGreen() - b.getGreen()) < tolerance
            && std::abs (a.getBlue() - b.getBlue()) < tolerance;
    }

    // Declared first and so destroyed last, after the waveform that uses its sampler.
    SamplerRig rig;
    juce::File file;
    // Doesn't keep the sound alive, so a test that clears the sampler's sounds must also reset
    // this pointer.
    ModulatorSamplerSound* sound = nullptr;
    std::unique_ptr<SamplerSoundWaveform> waveform;
};

} // namespace

//==============================================================================
TEST_F (SamplerSoundWaveformTest, TheFourAreasSitAtTheSoundsRanges)
{
    struct Case
    {
        const char* what;
        bool reversed, loopEnabled;
        juce::Range<int> play, startMod, loop, crossfade;
        bool loopVisible;
    };

    // The start modulation of 1000 gives 1000 + 1000 = 2000 as its end when playing forward, and
    // 7000 - 1000 = 6000 as its start in reverse. The crossfade of 500 begins at 3000 - 500 =
    // 2500, or ends at 6000 + 500 = 6500 in reverse.
    const Case cases[] = {
        { "forward: the start modulation follows the start, the crossfade ends at the loop start",
          false, true, { 1000, 7000 }, { 1000, 2000 }, { 3000, 6000 }, { 2500, 3000 }, true },
        { "reversed: the start modulation ends at the end, the crossfade starts at the loop end",
          true, true, { 1000, 7000 }, { 6000, 7000 }, { 3000, 6000 }, { 6000, 6500 }, true },
        { "without a loop the loop area is hidden", false, false, { 1000, 7000 }, { 1000, 2000 }, { 3000, 6000 }, { 2500, 3000 }, false },
    };

    for (const auto& c : cases)
    {
        setTypicalRanges();
        set (SampleIds::LoopEnabled, c.loopEnabled ? 1 : 0);
        sound->setPlayReversed (c.reversed);
        // The sound is shown again after its properties change, so the checks don't depend on the
        // areas following a change while it is on display.
        waveform->setSoundToDisplay (sound);

        ASSERT_EQ (waveform->getCurrentSound(), sound) << c.what;
        EXPECT_EQ (waveform->getTotalSampleAmount(), fileLength) << c.what;

        const juce::Range<int> expected[] = { c.play, c.startMod, c.loop, c.crossfade };

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (waveform->getSampleArea (i)->getSampleRange(), expected[i]) << c.what << ", area " << i;
            // Dividing by 10 turns samples into pixels: the play range 1000 to 7000 sits at x 100
            // with a width of 600.
            EXPECT_EQ (boundsOf (i), juce::Rectangle<int> (expected[i].getStart() / 10, 0, expected[i].getLength() / 10, displayHeight))
                << c.what << ", area " << i;
        }

        EXPECT_EQ (waveform->getSampleArea (2)->isVisible(), c.loopVisible) << c.what;

        // Only the edge at the far side of the play direction can be dragged.
        auto* startMod = waveform->getSampleArea (1);
        EXPECT_EQ (startMod->getLeftEdge().isVisible(), c.reversed) << c.what;
        EXPECT_EQ (startMod->getRightEdge().isVisible(), ! c.reversed) << c.what;
    }
}

TEST_F (SamplerSoundWaveformTest, ThePaintedAreasShowTheirColoursAtTheirRanges)
{
    setTypicalRanges();
    waveform->setSoundToDisplay (sound);
    const auto image = paint();

    // The same values that ColoursById expects for the ids 4 and 5; change them together.
    const juce::Colour startModColour (0xff5e892f), loopColour (0xff59a2b1);

    // The start modulation's dashes run along its top from x 100, the loop's bars from x 300.
    EXPECT_TRUE (isNear (image.getPixelAt (102, 1), startModColour)) << image.getPixelAt (102, 1).toString();
    EXPECT_TRUE (isNear (image.getPixelAt (310, 4), loopColour)) << image.getPixelAt (310, 4).toString();

    // Between the two, and before the play range, neither colour.
    for (auto x : { 50, 220 })
        for (const auto& c : { startModColour, loopColour })
            EXPECT_FALSE (isNear (image.getPixelAt (x, 4), c, 25)) << x << ": " << image.getPixelAt (x, 4).toString();
}

TEST_F (SamplerSoundWaveformTest, TheWaveformOfTheSoundIsDrawnWhereItSounds)
{
    waveform->setSoundToDisplay (sound);
    // The thumbnail's path isn't there as soon as the sound is set. Painting before it arrives
    // could show an empty display, and the row counts below would then say nothing about the wave.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! waveform->getThumbnail()->getLeftWaveform().isEmpty(); }));

    const auto image = paint();
    const auto background = juce::Colour (0xff383838);

    // The sine fills most of the height in the second half; the silent half shows only the
    // centre lines of the channels.
    auto countDrawnRows = [&] (int fromX, int toX)
    {
        int rows = 0;

        for (int y = 0; y < displayHeight; ++y)
        {
            for (int x = fromX; x < toX; ++x)
            {
                // One differing pixel is enough for a row, and leaving the inner loop there keeps
                // the row from being counted twice.
                if (! isNear (image.getPixelAt (x, y), background, 12))
                {
                    ++rows;
                    break;
                }
            }
        }

        return rows;
    };

    // Columns 600 to 700 show samples 6000 to 7000, inside the sine; columns 100 to 200 show
    // samples 1000 to 2000, inside the silence. Both ranges stay well clear of the border at pixel
    // 441.
    EXPECT_GT (countDrawnRows (600, 700), 40);
    EXPECT_LE (countDrawnRows (100, 200), 8);
}

TEST_F (SamplerSoundWaveformTest, TheDisplayGainFollowsVolumeNormalisationAndZoom)
{
    struct Case { int volume; float zoom; float expected; };

    // The zoom multiplies the volume's gain, so 0 dB at zoom 2 gives 2. At -6 dB the gain is about
    // 0.5, and -100 dB is where JUCE's conversion reaches exactly zero.
    const Case cases[] = { { 0, 1.0f, 1.0f }, { -6, 1.0f, juce::Decibels::decibelsToGain (-6.0f) }, { -100, 1.0f, 0.0f },
                           { 0, 2.0f, 2.0f } };

    for (const auto& c : cases)
    {
        // The gain is taken as the sound is shown and as the zoom changes.
        set (SampleIds::Volume, c.volume);
        waveform->setSoundToDisplay (sound);
        waveform->setVerticalZoom (c.zoom);
        EXPECT_NEAR (waveform->getCurrentDisplayGain(), c.expected, 1.0e-4f) << c.volume << " dB, zoom " << c.zoom;
        EXPECT_NEAR (waveform->getThumbnail()->getRenderOptions().displayGain, c.expected, 1.0e-4f) << c.volume;
    }

    // None of the cases turns normalisation on, so its factor must have stayed neutral.
    EXPECT_EQ (waveform->getNormalisationGain(), 1.0f);
}

TEST_F (SamplerSoundWaveformTest, AStoredVolumeFarOutOfRangeGivesTheGainTheSoundPlaysWith)
{
    // As a map file may hold them: the sound plays one above its range at the range's top
    // (18 dB) and one that is not a number at 0 dB; the waveform shows the same.
    struct Case { const char* stored; float expected; };
    const Case cases[] = { { "1000", juce::Decibels::decibelsToGain (18.0f) }, { "inf", 1.0f }, { "nan", 1.0f } };

    for (const auto& c : cases)
    {
        juce::ValueTree tree (sound->getSampleTree());
        // The fixture's set() takes an int, which can't hold these values, so the parsed double
        // goes straight into the tree. Copies of a ValueTree share their data, so writing through
        // this copy reaches the tree it was taken from.
        tree.setProperty (SampleIds::Volume, juce::var (std::strtod (c.stored, nullptr)), nullptr);
        waveform->setSoundToDisplay (sound);

        EXPECT_NEAR (waveform->getCurrentDisplayGain(), c.expected, 1.0e-4f) << c.stored;
        // Checked apart from the gain above, because the thumbnail holds its own copy in its
        // render options.
        EXPECT_TRUE (std::isfinite (waveform->getThumbnail()->getRenderOptions().displayGain)) << c.stored;
    }
}

TEST_F (SamplerSoundWaveformTest, TheReleaseStartIsMarkedAtItsSample)
{
    setTypicalRanges();
    const juce::Colour marker (SamplerSoundWaveform::releaseStartColour);

    // Zero means that no release start is set. That pass shows that the two sampled pixels don't
    // have the marker's colour anyway.
    for (auto releaseStart : { 0, 4410 })
    {
        set (SampleIds::ReleaseStart, releaseStart);
        waveform->setSoundToDisplay (sound);
        const auto image = paint();

        // x = width * 4410 / 8821
        const auto x = (int) (882.0 * 4410.0 / 8821.0);
        // The position 440.95 is cut to 440. The flag is sampled 15 pixels to the right of the
        // line near the top, the line itself much lower at y 60.
        const auto flagged = isNear (image.getPixelAt (x + 15, 3), marker, 50);
        const auto lined = isNear (image.getPixelAt (x, 60), marker, 50);

        EXPECT_EQ (flagged, releaseStart != 0) << image.getPixelAt (x + 15, 3).toString();
        EXPECT_EQ (lined, releaseStart != 0) << image.getPixelAt (x, 60).toString();
    }
}

TEST_F (SamplerSoundWaveformTest, TheHoverLineSaysWhatAClickWouldSet)
{
    // The tooltip tells the time under the mouse, while hoverX is held inside the range the area
    // allows. At x 50 the text says 50 / 882 * 8821 = 500, but the line stays at 150, sample 1500,
    // which equals the sample start of 1000 plus the crossfade of 500. A hoverX of -1 means that
    // there is no line.
    struct Case
    {
        const char* what;
        int clickArea;
        bool rightButton, shift, releaseMode;
        float mouseX;
        const char* tooltip;
        int hoverX;
    };

    // Format 0: the time text is the sample count, x / 882 * 8821 rounded.
    const Case cases[] = {
        { "a click in the play range sets its start", 0, false, false, false, 300.0f, "Set SampleStart to 3000", 300 },
        { "with the right button its end", 0, true, false, false, 300.0f, "Set SampleEnd to 3000", 300 },
        { "left of the loop start's allowed range the line stays at its minimum", 2, false, false, false, 50.0f,
          "Set LoopStart to 500", 150 },
        { "the start modulation's range starts at the sample start", 1, false, false, false, 20.0f,
          "Set SampleStartMod to 200", 100 },
        { "with no area the time alone", 4, false, false, false, 300.0f, "3000", -1 },
        { "the release start mode", 4, false, false, true, 300.0f, "Click to set release start offset from 3000", 300 },
        { "a modifier previews", 0, false, true, false, 300.0f, "Click to preview from 3000", 300 },
    };

    setTypicalRanges();
    waveform->setSoundToDisplay (sound);
    waveform->setTimeFormat (0);

    for (const auto& c : cases)
    {
        // With true, choosing the active area again would switch it off, and the second case would
        // lose the area 0 that the first one chose.
        waveform->setClickArea (c.clickArea, false);
        // Set in every pass, so that the release mode of one case doesn't carry over into the
        // next.
        waveform->setReleaseStartMode (c.releaseMode);

        auto mods = juce::ModifierKeys();

        if (c.rightButton)
            mods = mods.withFlags (juce::ModifierKeys::rightButtonModifier);

        if (c.shift)
            mods = mods.withFlags (juce::ModifierKeys::shiftModifier);

        // The handler is called directly, so its results can be read at once without running the
        // message loop.
        waveform->mouseMove (makeEvent (*waveform, { c.mouseX, 50.0f }, mods));

        EXPECT_EQ (waveform->getTooltip(), juce::String (c.tooltip)) << c.what;
        EXPECT_EQ (waveform->getHoverX(), c.hoverX) << c.what;
        EXPECT_EQ (waveform->isPreviewModifierDown(), c.shift) << c.what;
    }

    waveform->mouseExit (makeEvent (*waveform, { 0.0f, 0.0f }));
    EXPECT_EQ (waveform->getHoverX(), -1);
}

TEST_F (SamplerSoundWaveformTest, TheHoverLabelIsDrawnInTheClickAreasColour)
{
    setTypicalRanges();
    waveform->setSoundToDisplay (sound);
    waveform->setTimeFormat (0);
    waveform->setClickArea (2, false);
    waveform->mouseMove (makeEvent (*waveform, { 400.0f, 50.0f }));
    // The pixel checks below are placed relative to a line at 400 and would mean nothing if the
    // line had been held elsewhere.
    ASSERT_EQ (waveform->getHoverX(), 400);

    const auto image = paint();
    const juce::Colour loopColour (0xff59a2b1);

    // The label box is filled in the line colour from the line on, 20 pixels high; the line
    // below it is dashed: 4 pixels drawn, 2 not.
    EXPECT_EQ (image.getPixelAt (403, 10), loopColour);
    // Both samples fit dashes counted in steps of six from the top of the image: rows 24 to 27 are
    // drawn, 28 and 29 are not.
    EXPECT_EQ (image.getPixelAt (400, 25), loopColour);
    EXPECT_NE (image.getPixelAt (400, 28), loopColour);
    // Just right of the line and below the box, so the fill must have ended.
    EXPECT_NE (image.getPixelAt (403, 30), loopColour);
}

TEST_F (SamplerSoundWaveformTest, ChoosingTheActiveClickAreaAgainChoosesNone)
{
    waveform->setSoundToDisplay (sound);

    // The second argument allows toggling: with true a repeated choice clears the area, with false
    // it leaves the area chosen. The cursor and the enabled state of the four areas follow the
    // result.
    waveform->setClickArea (2, true);
    EXPECT_EQ (waveform->getClickArea(), 2);
    EXPECT_TRUE (waveform->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::CrosshairCursor));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (waveform->getSampleArea (i)->isAreaEnabled(), i == 2) << i;

    waveform->setClickArea (2, false);
    EXPECT_EQ (waveform->getClickArea(), 2);

    waveform->setClickArea (2, true);
    EXPECT_EQ (waveform->getClickArea(), SamplerSoundWaveform::noClickArea);
    EXPECT_TRUE (waveform->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (waveform->getSampleArea (i)->isAreaEnabled()) << i;
}

TEST_F (SamplerSoundWaveformTest, ASoundWithAMissingSampleLeavesTheDisplayEmpty)
{
    // A good sound is shown first, so that the empty state below has to come from clearing and not
    // from a display that never held anything.
    setTypicalRanges();
    waveform->setSoundToDisplay (sound);
    ASSERT_FALSE (boundsOf (0).isEmpty());

    // This file is never written, so the sound refers to a path that doesn't exist.
    auto* missing = rig.addSound ({ rig.folder.getChildFile ("nothere.wav") }, 60);
    waveform->setSoundToDisplay (missing);

    EXPECT_EQ (waveform->getCurrentSound(), nullptr);
    // The total is -1 when no sound is shown, which sets it apart from a sound of length zero.
    EXPECT_EQ (waveform->getTotalSampleAmount(), -1);
    EXPECT_TRUE (waveform->getThumbnail()->isEmpty());

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (waveform->getSampleArea (i)->getBounds().isEmpty()) << i;

    // Hovering and painting without a sound do nothing.
    waveform->setClickArea (0, false);
    // A click area is active here, so the missing sound is what keeps the hover line away.
    waveform->mouseMove (makeEvent (*waveform, { 300.0f, 50.0f }));
    EXPECT_EQ (waveform->getHoverX(), -1);
    // The image is dropped: the point is that painting finishes without a sound.
    paint();
}

TEST_F (SamplerSoundWaveformTest, ASoundNoReaderCanBeMadeForLeavesTheDisplayEmpty)
{
    setTypicalRanges();
    waveform->setSoundToDisplay (sound);
    // The old waveform must really be there first, or its absence at the end would prove nothing.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! waveform->getThumbnail()->getLeftWaveform().isEmpty(); }));
    ASSERT_FALSE (boundsOf (0).isEmpty());

    // The file was found when the sound was made, but holds no audio by the time it is shown.
    auto unreadable = rig.writeFile ("unreadable", SamplerRig::makeSine (fileLength, 100.0));
    auto* broken = rig.addSound ({ unreadable }, 61);
    // The order matters: the sound is made while the file still holds audio, and only then is the
    // content replaced by text. The file therefore exists but can't be read, unlike the missing
    // file in the test before.
    ASSERT_TRUE (unreadable.replaceWithText ("no audio in here"));

    waveform->setSoundToDisplay (broken);

    EXPECT_EQ (waveform->getCurrentSound(), nullptr);
    EXPECT_EQ (waveform->getTotalSampleAmount(), -1);
    EXPECT_TRUE (waveform->getThumbnail()->isEmpty());

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (waveform->getSampleArea (i)->getBounds().isEmpty()) << i;

    // Neither the old waveform nor its areas are drawn.
    runMessageLoopFor (100);
    // The message loop has just run for a while, so that a late thumbnail update from the first
    // sound would show up in this image.
    const auto image = paint();
    int drawn = 0;

    for (int y = 0; y < displayHeight; ++y)
        for (int x = 0; x < displayWidth; ++x)
            if (! isNear (image.getPixelAt (x, y), juce::Colour (0xff383838), 12))
                ++drawn;

    // Not even a centre line may remain, so the limit is zero rather than a tolerance.
    EXPECT_EQ (drawn, 0);
}

TEST_F (SamplerSoundWaveformTest, AZoomThatIsNotANumberKeepsTheZoomBefore)
{
    waveform->setSoundToDisplay (sound);
    // A zoom other than 1 is used so that falling back to the neutral value would be noticed.
    waveform->setVerticalZoom (2.0f);

    for (const auto z : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        waveform->setVerticalZoom (z);
        EXPECT_EQ (waveform->getVerticalZoom(), 2.0f) << z;
        EXPECT_NEAR (waveform->getCurrentDisplayGain(), 2.0f, 1.0e-4f) << z;
        EXPECT_NEAR (waveform->getThumbnail()->getRenderOptions().displayGain, 2.0f, 1.0e-4f) << z;
    }
}

TEST_F (SamplerSoundWaveformTest, TheSoundsCrossfadeGammaShapesTheCrossfadeArea)
{
    waveform->setSoundToDisplay (sound);
    // The gamma is written to the sample map's tree and not to the sound. It reaches the crossfade
    // area through the message loop, so the test waits for it instead of reading it at once.
    rig.sampler->getSampleMap()->getTree().setProperty (SampleMap::Ids::CrossfadeGamma, 2.0f, nullptr);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return waveform->getSampleArea (3)->getGamma() == 2.0f; }));
}

TEST_F (SamplerSoundWaveformTest, AWaveformWhoseSamplerIsDeletedDropsItsSound)
{
    TestMainController mc;
    // This test has its own sampler, so that it can delete it without touching the one the fixture
    // still needs.
    auto sampler = std::make_unique<ModulatorSampler> (&mc, "Gone", 4);
    SamplerSoundWaveform w (sampler.get());
    w.setSize (displayWidth, displayHeight);

    StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), rig.soundPool));
    mic->checkFileReference();
    ModulatorSamplerSound::MicSounds mics;
    mics.add (mic);
    // This reference keeps the sound alive past the sampler. A null current sound at the end
    // therefore means that the waveform let go of it, not that the sound itself was destroyed.
    ModulatorSamplerSound::Ptr held (new ModulatorSamplerSound (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1), nullptr, mics));
    sampler->addSamplerSound (held.get());

    w.setSoundToDisplay (held.get());
    ASSERT_EQ (w.getCurrentSound(), held.get());

    // The listeners are told while the sampler still exists; after the next line there is nothing
    // left to ask.
    sampler->notifyDeleteListeners();
    sampler = nullptr;

    EXPECT_EQ (w.getCurrentSound(), nullptr);
    EXPECT_EQ (w.getSampler(), nullptr);

    // The timer and the painting find nothing to read.
    w.timerCallback();
    w.createComponentSnapshot (w.getLocalBounds(), true, 1.0f);
}

//==============================================================================
TEST (SamplerSoundWaveformTime, TimeStringsInEachFormat)
{
    struct Case
    {
        int format;
        double sampleRate, length;
        float x;
        const char* expected;
    };

    // x is a fraction of the length. Format 0 gives samples, 1 milliseconds, and 2 minutes,
    // seconds and milliseconds: 66150 samples at 44100 Hz are 1.5 s, so "00:01:500". A rate of
    // zero or less gives an empty text, even in format 0, where the count itself needs no rate.
    const Case cases[] = {
        { 0, 44100.0, 88200.0, 0.5f, "44100" },
        { 1, 44100.0, 44100.0, 0.5f, "500 ms" },
        { 2, 44100.0, 66150.0, 1.0f, "00:01:500" },
        { 2, 48000.0, 48000.0 * 75.0, 1.0f, "01:15:000" },
        { 2, 44100.0, 44100.0, 0.001f, "00:00:001" },
        { 0, 0.0, 88200.0, 0.5f, "" },
        { 1, -1.0, 88200.0, 0.5f, "" },
    };

    for (const auto& c : cases)
    {
        SamplerSoundWaveform::TimeProperties p;
        p.format = c.format;
        p.sampleRate = c.sampleRate;
        p.sampleLength = c.length;

        EXPECT_EQ (SamplerSoundWaveform::getTimeString (p, c.x), juce::String (c.expected)) << c.format << ", " << c.sampleRate;
    }
}

//==============================================================================
TEST_F (SamplerSoundWaveformTest, TheTimelineDrawsA24PixelRulerAboveTheWaveform)
{
    // The timeline makes its own waveform, separate from the fixture's, so sounds have to be set
    // on the one it returns.
    SamplerDisplayWithTimeline timeline (rig.sampler);
    timeline.setSize (600, 200);

    auto* w = timeline.getWaveform();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (0, 24, 600, 176));

    timeline.setSize (600, 10);
    // With less than 24 pixels the ruler takes all the height there is, and the waveform gets a
    // height of zero instead of a negative one.
    EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (0, 10, 600, 0));
    timeline.setSize (600, 200);

    // Looks for a label by its ink. The callers start 6 pixels right of a tick to leave the tick
    // out, and the alpha limit of 40 ignores faint marks.
    auto rulerHasText = [&] (int fromX, int toX)
    {
        const auto image = timeline.createComponentSnapshot ({ 0, 0, 600, 24 }, true, 1.0f);

        for (int y = 4; y < 20; ++y)
            for (int x = fromX; x < toX; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                    return true;

        return false;
    };

    // Without a sound there is no rate: the labels are empty, only the faint ticks remain.
    EXPECT_FALSE (rulerHasText (6, 150));

    // The sound brings the sample rate that the labels need, so the same regions now hold text.
    w->setSoundToDisplay (sound);
    EXPECT_TRUE (rulerHasText (6, 150));
    EXPECT_TRUE (rulerHasText (206, 350));

    // A tick at x = 0, 200, 400 from y 3 down, nothing between them.
    const auto image = timeline.createComponentSnapshot ({ 0, 0, 600, 24 }, true, 1.0f);
    EXPECT_GT (image.getPixelAt (200, 2 + 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (200, 1).getAlpha(), 0);
}

TEST_F (SamplerSoundWaveformTest, TheRulersMenuSetsTheFormatOfRulerAndWaveform)
{
    SamplerDisplayWithTimeline timeline (rig.sampler);
    EXPECT_EQ (timeline.getTimeFormat(), 2);

    struct Case { int choice, format; };
    // A choice is the format plus one, because JUCE reserves 0 for a menu closed without choosing.
    // The last case passes that 0 and must keep format 2 from the case before.
    const Case cases[] = { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 0, 2 } };

    for (const auto& c : cases)
    {
        timeline.applyFormatChoice (c.choice);
        EXPECT_EQ (timeline.getTimeFormat(), c.format) << c.choice;
        EXPECT_EQ (timeline.getWaveform()->getTimeProperties().format, c.format) << c.choice;

        const auto menu = timeline.createFormatMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        // Stays 0 if no item is ticked, which matches no format and fails the check below.
        int ticked = 0;

        while (it.next())
            if (it.getItem().isTicked)
                ticked = it.getItem().itemID;

        EXPECT_EQ (ticked, c.format + 1) << c.choice;
    }
}

TEST (SamplerDisplayWithTimeline, ColoursById)
{
    struct Case { int id; juce::uint32 argb; };

    // The last three ids have no colour of their own and fall back to white, which is also the
    // colour of id 3.
    const Case cases[] = { { 3, 0xffffffff }, { 4, 0xff5e892f }, { 5, 0xff59a2b1 }, { 6, 0xffcfc75c },
                           { 8, 0xffbe952c }, { 9, 0xff7559a4 }, { 10, 0xff3a6666 },
                           { 7, 0xffffffff }, { 2, 0xffffffff }, { 11, 0xffffffff } };

    for (const auto& c : cases)
        EXPECT_EQ (SamplerDisplayWithTimeline::getColourForId (c.id).getARGB(), c.argb) << c.id;
}

TEST_F (SamplerSoundWaveformTest, AnEnvelopeIsShownOnlyForATableOfTheSound)
{
    SamplerDisplayWithTimeline timeline (rig.sampler);
    timeline.setSize (600, 200);

    // The sound has no envelope tables yet.
    timeline.setEnvelope (0, sound, true);
    EXPECT_EQ (timeline.getEnvelopeEditor(), nullptr);

    juce::Array<juce::var> points;
    points.add (juce::Array<juce::var> { 0.0f, 0.5f, 0.5f });
    points.add (juce::Array<juce::var> { 1.0f, 0.5f, 0.5f });
    const auto curve = Table::convertArrayToBase64 (points);

    sound->setSampleProperty (SampleIds::GainTable, curve, false);
    // The property is stored first and then applied. The assertion below confirms that the table
    // exists, so the empty editors for the types 1 and 6 can't be blamed on a missing curve.
    sound->applyPropertyValue (SampleIds::GainTable, curve);
    ASSERT_NE (sound->getEnvelope (0), nullptr);

    // Only the types 0 to 5 have tables; the pitch table (1) does not exist.
    timeline.setEnvelope (1, sound, true);
    EXPECT_EQ (timeline.getEnvelopeEditor(), nullptr);
    timeline.setEnvelope (6, sound, true);
    EXPECT_EQ (timeline.getEnvelopeEditor(), nullptr);

    timeline.setEnvelope (0, sound, true);
    ASSERT_NE (timeline.getEnvelopeEditor(), nullptr);
    // One pixel wider and taller than the waveform, which is 600 x 176 at this size.
    EXPECT_EQ (timeline.getEnvelopeEditor()->getBounds(), juce::Rectangle<int> (0, 24, 601, 177));
    // The colour that ColoursById expects for id 8.
    EXPECT_EQ (timeline.getEnvelopeEditor()->findColour (TableEditor::lineColour), juce::Colour (0xffbe952c));

    // Passing false removes the editor although the sound and its table are still there.
    timeline.setEnvelope (0, sound, false);
    EXPECT_EQ (timeline.getEnvelopeEditor(), nullptr);
    EXPECT_EQ (timeline.getEnvelopeType(), 0);
}

TEST_F (SamplerSoundWaveformTest, AnEnvelopeOfASoundThatIsDeletedReadsNothingOfIt)
{
    SamplerDisplayWithTimeline timeline (rig.sampler);
    timeline.setSize (600, 200);

    juce::Array<juce::var> points;
    points.add (juce::Array<juce::var> { 0.0f, 0.2f, 0.5f });
    points.add (juce::Array<juce::var> { 1.0f, 0.8f, 0.5f });
    const auto curve = Table::convertArrayToBase64 (points);

    sound->setSampleProperty (SampleIds::GainTable, curve, false);
    sound->applyPropertyValue (SampleIds::GainTable, curve);
    timeline.setEnvelope (0, sound, true);
    ASSERT_NE (timeline.getEnvelopeEditor(), nullptr);

    // A weak reference becomes null when the sound is destroyed and doesn't delay that itself.
    juce::WeakReference<ModulatorSamplerSound> held (sound);
    // Kept as a raw pointer across the deletion, so the timeline must leave this editor in place
    // when the sound goes; only its table may vanish.
    auto* editor = timeline.getEnvelopeEditor();
    ASSERT_NE (editor->getEditedTable(), nullptr);

    // The map is cleared as a replaced one would be: the sound goes while its curve shows.
    rig.sampler->deleteAllSounds();
    // The fixture's pointer would dangle from here on.
    sound = nullptr;
    // The sound need not be gone when deleteAllSounds returns, so the message loop runs until the
    // last reference is released.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return held.get() == nullptr; }));

    // Painting, hovering and the editor's own updates find nothing of the gone sound.
    runMessageLoopFor (100);
    EXPECT_EQ (editor->getEditedTable(), nullptr);
    timeline.createComponentSnapshot (timeline.getLocalBounds(), true, 1.0f);
    // Hovering may change what is painted, so the snapshot is taken once more afterwards.
    editor->mouseMove (makeEvent (*editor, { 300.0f, 80.0f }));
    timeline.createComponentSnapshot (timeline.getLocalBounds(), true, 1.0f);
    // A null sound removes the editor even when the envelope is asked to be shown.
    timeline.setEnvelope (0, nullptr, true);
    EXPECT_EQ (timeline.getEnvelopeEditor(), nullptr);
}

} // namespace orvo::testing
