/*
 * Feeds a SliderPack hand-made mouse events and timer ticks, then checks the values in its data,
 * the undo history, the layout and the painted pixels. PackFixture joins a data object, an undo
 * manager and a pack whose geometry turns pixels into easy numbers: makeEvent takes a position,
 * valueAtY gives the value expected there. A gesture is sent as press, drag and release, and the
 * undo checks come after the release. A changed slider count reaches the pack through
 * timerCallback, which the tests call themselves instead of waiting for a timer.
 */
#include "ui/data_editors/SliderPack.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    /** A mouse event on the pack at a position, made without a window. */
    juce::MouseEvent makeEvent (SliderPack& pack, juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                juce::Point<float> downPos = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &pack, &pack, now, downPos, now, 1, false);
    }

    /** The value at a mouse height of a pack 100 px high in the range 0..1. */
    float valueAtY (float y)     { return (100.0f - y) / 100.0f; }

    // Ten sliders on 100 x 100 px: a column takes 10 px with its gap, and one pixel of height is
    // worth 0.01.
    struct PackFixture
    {
        PackFixture()
        {
            data->setUndoManager (&um);
            data->setNumSliders (10);
            pack.timerCallback();       // the rebuild the new count asked for
            pack.setSize (100, 100);

            // Start from zero so that a slider touched by a gesture stands out. The mouse-up test
            // also counts on this set-up leaving nothing to undo.
            for (int i = 0; i < 10; ++i)
                data->setValue (i, 0.0f, juce::dontSendNotification);

            // The values above were written without a notification, so the pack is told by hand to
            // take them over.
            pack.updateSliders();
        }

        // A mouse x well inside the slider's column: slider 2 gives 25, slider 7 gives 75.
        float x (int slider) const      { return (float) slider * 10.0f + 5.0f; }

        // The order matters: members are destroyed from last to first, so the undo manager
        // outlives the data that was given its address, and the data exists before the pack is
        // built from it.
        juce::UndoManager um;
        SliderPackData::Ptr data { new SliderPackData() };
        SliderPack pack { data.get() };
    };
}

TEST (SliderPack, APackWithoutDataShows128SlidersAtOne)
{
    SliderPack pack;
    EXPECT_EQ (pack.getNumSliders(), 128);
    // Without data from outside, the pack still has a data object to return, and its count
    // matches.
    EXPECT_EQ (pack.getData()->getNumSliders(), 128);
    EXPECT_EQ (pack.getSlider (127)->getValue(), 1.0);
}

TEST (SliderPack, AFastDragFillsTheSkippedSlidersOnAStraightLineInOneUndoStep)
{
    PackFixture f;

    f.pack.mouseDown (makeEvent (f.pack, { f.x (2), 80.0f }));
    // One jump from x 25 to x 75: no event falls on sliders 3 to 6, so their values must come from
    // the line between the two positions.
    f.pack.mouseDrag (makeEvent (f.pack, { f.x (7), 30.0f }));
    f.pack.mouseUp (makeEvent (f.pack, { f.x (7), 30.0f }));

    // 0.2 and 0.7. The tolerance of 0.011 is just over one pixel of height.
    const auto v2 = valueAtY (80.0f), v7 = valueAtY (30.0f);
    EXPECT_NEAR (f.data->getValue (2), v2, 0.011);
    EXPECT_NEAR (f.data->getValue (7), v7, 0.011);

    // Slider 3 is a fifth of the way from 2 to 7: 0.2 + 0.2 * 0.5 = 0.3.
    for (int k = 3; k < 7; ++k)
        EXPECT_NEAR (f.data->getValue (k), v2 + (float) (k - 2) / 5.0f * (v7 - v2), 0.011) << k;

    // The neighbours just outside the dragged span keep their zero.
    EXPECT_EQ (f.data->getValue (1), 0.0f);
    EXPECT_EQ (f.data->getValue (8), 0.0f);

    ASSERT_TRUE (f.um.canUndo());
    f.um.undo();

    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (f.data->getValue (k), 0.0f) << "the whole drag is one step: " << k;
}

TEST (SliderPack, ToggleModeFlipsBetweenMinimumMiddleAndMaximum)
{
    PackFixture f;
    f.pack.setToggleMaxMode (true);

    struct Case { juce::ModifierKeys mods; float expected; };
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The cases build on each other, so their order counts: a plain click takes 0 to 1, a Shift
    // click takes 1 to the middle, and a second Shift click takes the middle to 0.
    const Case cases[] = { { juce::ModifierKeys::leftButtonModifier, 1.0f }, { shift, 0.5f }, { shift, 0.0f } };

    f.data->setValue (4, 0.0f, juce::dontSendNotification);
    f.pack.updateSliders();

    for (const auto& c : cases)
    {
        f.pack.mouseDown (makeEvent (f.pack, { f.x (4), 50.0f }, c.mods));
        f.pack.mouseUp (makeEvent (f.pack, { f.x (4), 50.0f }, c.mods));
        EXPECT_EQ (f.data->getValue (4), c.expected);
    }

    // A double click does nothing in toggle mode.
    f.pack.mouseDoubleClick (makeEvent (f.pack, { f.x (4), 50.0f }, shift));
    EXPECT_EQ (f.data->getValue (4), 0.0f);
}

TEST (SliderPack, ARightButtonLineSetsEveryColumnItCrosses)
{
    struct Case { bool shift; float endY; };
    // Without Shift the line slopes from 20 down to 80. With Shift it stays at its starting
    // height, so the same end point gives 0.8 in every column.
    const Case cases[] = { { false, 80.0f }, { true, 80.0f } };

    for (const auto& c : cases)
    {
        // A new fixture per case, so that values and undo steps of the first line do not reach the
        // second.
        PackFixture f;
        const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | (c.shift ? juce::ModifierKeys::shiftModifier : 0));

        f.pack.mouseDown (makeEvent (f.pack, { 1.0f, 20.0f }, right));
        f.pack.mouseDrag (makeEvent (f.pack, { 99.0f, c.endY }, right));
        f.pack.mouseUp (makeEvent (f.pack, { 99.0f, c.endY }, right));

        for (int k = 0; k < 10; ++k)
        {
            const auto cx = f.x (k) - 0.5f;     // the column's centre: columns are 9 px wide
            // For slider 5 without Shift: cx is 54.5, y is 20 + 53.5 / 98 * 60 = 52.8, and the
            // value is about 0.47.
            const auto y = c.shift ? 20.0f : 20.0f + (cx - 1.0f) / 98.0f * (c.endY - 20.0f);
            EXPECT_NEAR (f.data->getValue (k), valueAtY (y), 0.011) << k << (c.shift ? " shift" : "");
        }

        f.um.undo();
        EXPECT_EQ (f.data->getValue (5), 0.0f) << "the line is one undo step";
    }
}

TEST (SliderPack, WithCallbackOnMouseUpTheDataChangesOnlyAtMouseUp)
{
    PackFixture f;
    f.pack.setCallbackOnMouseUp (true);

    f.pack.mouseDown (makeEvent (f.pack, { f.x (3), 50.0f }));
    f.pack.mouseDrag (makeEvent (f.pack, { f.x (4), 40.0f }));
    // Press and drag have passed over both sliders, yet neither the data nor the undo history has
    // seen a change.
    EXPECT_EQ (f.data->getValue (3), 0.0f);
    EXPECT_EQ (f.data->getValue (4), 0.0f);
    EXPECT_FALSE (f.um.canUndo());

    f.pack.mouseUp (makeEvent (f.pack, { f.x (4), 40.0f }));
    // Both sliders arrive with the release, each with the height the mouse had over it: 50 gives
    // 0.5 and 40 gives 0.6.
    EXPECT_NEAR (f.data->getValue (3), 0.5f, 0.011);
    EXPECT_NEAR (f.data->getValue (4), 0.6f, 0.011);

    // A single undo takes back both sliders.
    f.um.undo();
    EXPECT_EQ (f.data->getValue (3), 0.0f);
    EXPECT_EQ (f.data->getValue (4), 0.0f);
}

TEST (SliderPack, AShiftDoubleClickResetsEverySlider)
{
    PackFixture f;
    // 0.75 has an exact binary form, so the checks below can compare with EXPECT_EQ.
    f.data->setDefaultValue (0.75);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    f.pack.mouseDoubleClick (makeEvent (f.pack, { f.x (2), 50.0f }, juce::ModifierKeys::leftButtonModifier, { f.x (2), 50.0f }));
    // Without Shift the reset stays with the slider under the mouse.
    EXPECT_EQ (f.data->getValue (2), 0.75f);
    EXPECT_EQ (f.data->getValue (3), 0.0f);

    f.pack.mouseDoubleClick (makeEvent (f.pack, { f.x (2), 50.0f }, shift));

    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (f.data->getValue (k), 0.75f) << k;
}

TEST (SliderPack, ThePopupShowsTheDraggedIndexAndValueWithTheStepsDecimals)
{
    PackFixture f;
    f.pack.mouseDown (makeEvent (f.pack, { f.x (3), 50.0f }));
    // Read while the button is down. The index counts from zero, as in getSlider.
    EXPECT_EQ (f.pack.getPopupText(), " #3: 0.50 ");

    f.pack.setSuffix ("dB");
    // The suffix follows the number directly, before the closing space.
    EXPECT_EQ (f.pack.getPopupText(), " #3: 0.50dB ");
    f.pack.mouseUp (makeEvent (f.pack, { f.x (3), 50.0f }));
}

TEST (SliderPack, SliderWidthsSetTheColumnsWithAMinimumOfFivePixels)
{
    SliderPackData::Ptr data (new SliderPackData());
    data->setNumSliders (2);
    SliderPack pack (data.get());
    pack.setSize (200, 50);

    // The entries are column borders as fractions of the width, so two sliders need three of them:
    // 0.5 * 200 puts the inner border at 100.
    pack.setSliderWidths (juce::Array<juce::var> { 0.0, 0.5, 1.0 });
    EXPECT_EQ (pack.getSlider (0)->getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (pack.getSlider (1)->getBounds(), juce::Rectangle<int> (100, 0, 100, 50));
    EXPECT_EQ (pack.getSliderIndexForX (150.0f), 1);

    // 0.01 * 200 would be a column of 2 px, which is raised to 5.
    pack.setSliderWidths (juce::Array<juce::var> { 0.0, 0.01, 1.0 });
    EXPECT_EQ (pack.getSlider (0)->getWidth(), 5);

    // An empty array returns to even columns: 200 / 2 = 100 px, less the gap.
    pack.setSliderWidths ({});
    EXPECT_EQ (pack.getSlider (0)->getBounds(), juce::Rectangle<int> (0, 0, 99, 50)) << "evenly, with a 1 px gap";
}

TEST (SliderPack, BarsAreDrawnUpToTheirValues)
{
    SliderPackData::Ptr data (new SliderPackData());
    data->setNumSliders (2);
    data->setValue (0, 0.25f, juce::dontSendNotification);
    data->setValue (1, 1.0f, juce::dontSendNotification);

    SliderPack pack (data.get());
    pack.setSize (100, 100);
    // Black and white lie far from the brightness limits below, so smoothing at the edges cannot
    // decide the result.
    pack.setColourForSliders (juce::Slider::thumbColourId, juce::Colours::white);
    pack.setColourForSliders (juce::Slider::backgroundColourId, juce::Colours::black);

    juce::Image image (juce::Image::ARGB, 100, 100, true);

    {
        juce::Graphics g (image);
        pack.paintEntireComponent (g, true);
    }

    // With two columns of about 50 px, x 25 and 75 are near their middles. The value 0.25 fills
    // the lowest quarter, from y 75 down: 90 is inside, 40 is above.
    EXPECT_GT (image.getPixelAt (25, 90).getBrightness(), 0.8f) << "inside the first bar";
    EXPECT_LT (image.getPixelAt (25, 40).getBrightness(), 0.2f) << "above the first bar";
    EXPECT_GT (image.getPixelAt (75, 10).getBrightness(), 0.8f) << "the full bar";
}

TEST (SliderPack, TheStateBitsMarkTheDraggedAndTheHoveredSlider)
{
    PackFixture f;
    // No button in the modifiers: a plain hover.
    f.pack.mouseMove (makeEvent (f.pack, { f.x (6), 50.0f }, {}));
    EXPECT_EQ (f.pack.getSliderState (f.pack.getSlider (6)), 8);
    EXPECT_EQ (f.pack.getSliderState (f.pack.getSlider (5)), 0);

    f.pack.mouseDown (makeEvent (f.pack, { f.x (2), 50.0f }));
    // 24 is 16 + 8: the bit of the hovered slider plus the one for being dragged.
    EXPECT_EQ (f.pack.getSliderState (f.pack.getSlider (2)), 24);
    // The press alone moved the hover from slider 6 to 2, with no mouseMove in between.
    EXPECT_EQ (f.pack.getSliderState (f.pack.getSlider (6)), 0);
    f.pack.mouseUp (makeEvent (f.pack, { f.x (2), 50.0f }));
}

TEST (SliderPack, ANewCountOfTheDataRebuildsTheSlidersOnTheNextTick)
{
    PackFixture f;
    f.data->setNumSliders (4);
    f.pack.timerCallback();
    EXPECT_EQ (f.pack.getNumSliders(), 4);

    SliderPackData::Ptr other (new SliderPackData());
    other->setNumSliders (7);
    // Swapping the data object also goes through the tick: the count of 7 is checked after it.
    f.pack.setComplexDataUIBase (other.get());
    f.pack.timerCallback();
    EXPECT_EQ (f.pack.getNumSliders(), 7);
    EXPECT_EQ (f.pack.getData(), other.get());
}
