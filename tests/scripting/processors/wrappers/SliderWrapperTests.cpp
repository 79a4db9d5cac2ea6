#include "scripting/processors/wrappers/SliderWrapper.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/OvSlider.h"
#include "ui/data_editors/FilmstripLookAndFeel.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

using SliderWrapperTest = InterfaceFixture;

TEST_F (SliderWrapperTest, RangePropertiesGiveTheControlItsRangeSkewAndMode)
{
    struct Case
    {
        const char* setup;
        double start, end, skew;
        OvSlider::Mode mode;
    };

    const Case cases[] = {
        // The middle position maps to the centre of the travel.
        { "S.set(\"max\", 100); S.set(\"middlePosition\", 25);",                       0.0, 100.0, 0.5, OvSlider::Linear },
        { "S.set(\"max\", 100);",                                                        0.0, 100.0, 1.0, OvSlider::Linear },
        // A middle position at the minimum leaves the range linear.
        { "S.set(\"max\", 100); S.set(\"middlePosition\", 0);",                        0.0, 100.0, 1.0, OvSlider::Linear },
        // Tempo sync covers the tempo indices within the range only.
        { "S.setMode(\"TempoSync\"); S.set(\"min\", -3); S.set(\"max\", 40);",         0.0, 18.0, 1.0, OvSlider::TempoSync },
        // A range that maps nothing gives a linear 0 to 1 control.
        { "S.set(\"min\", 5); S.set(\"max\", 5);",                                      0.0, 1.0, 1.0, OvSlider::Linear },
        { "S.set(\"min\", -20000000); S.set(\"max\", 1);",                              0.0, 1.0, 1.0, OvSlider::Linear },
    };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        // A knob of its own per case, whatever the instrument kept of the earlier compiles.
        const auto name = "S" + juce::String (caseIndex++);
        build ("const var S = Content.addKnob(\"" + name + "\", 0, 0);\n" + c.setup);
        auto* s = get<OvSlider> (name);
        ASSERT_NE (s, nullptr) << c.setup;

        EXPECT_DOUBLE_EQ (s->getMinimum(), c.start) << c.setup;
        EXPECT_DOUBLE_EQ (s->getMaximum(), c.end) << c.setup;
        EXPECT_NEAR (s->getSkewFactor(), c.skew, 1e-9) << c.setup;
        EXPECT_EQ (s->getMode(), c.mode) << c.setup;
    }
}

TEST_F (SliderWrapperTest, AnEmptyRangeDisablesTheControlUntilItIsShownAgain)
{
    build ("const var S = Content.addKnob(\"S\", 0, 0);");
    auto* s = get<OvSlider> ("S");
    ASSERT_NE (s, nullptr);
    EXPECT_TRUE (s->isEnabled());

    run ("S.set(\"max\", 0)");
    EXPECT_FALSE (s->isEnabled());
    EXPECT_DOUBLE_EQ (s->getMaximum(), 1.0);

    // The next visibility update of the interface applies "enabled" again.
    content->syncScriptComponent (nullptr);
    EXPECT_TRUE (s->isEnabled());
}

TEST_F (SliderWrapperTest, MouseSensitivityScalesTheDragDistance)
{
    struct Case { double sensitivity; int distance; };
    const Case cases[] = { { 2.0, 500 }, { 0.001, 1 }, { 0.5, 125 } };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        const auto name = "S" + juce::String (caseIndex++);
        build ("const var S = Content.addKnob(\"" + name + "\", 0, 0);\nS.set(\"mouseSensitivity\", " + juce::String (c.sensitivity) + ");");
        auto* s = get<OvSlider> (name);
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->getMouseDragSensitivity(), c.distance) << c.sensitivity;
    }
}

TEST_F (SliderWrapperTest, TheValuePopupSitsWhereShowValuePopupSays)
{
    build ("const var S = Content.addKnob(\"S\", 100, 100);\nS.set(\"style\", \"Vertical\");\nS.setPosition(100, 100, 40, 120);");
    auto* w = wrapperNamed ("S");
    ASSERT_NE (w, nullptr);

    w->showPopup();
    auto* popup = w->getValuePopup();
    ASSERT_NE (popup, nullptr);
    const auto pw = popup->getWidth();
    const auto ph = popup->getHeight();
    const juce::Rectangle<int> area (100, 100, 40, 120);

    struct Case { const char* where; juce::Point<int> corner; };
    const Case cases[] = {
        { "Above", { 120 - pw / 2, 75 } },
        { "Below", { 120 - pw / 2, 230 } },      // a vertical bar: 10 below
        { "Left",  { 100 - pw - 10, 160 - ph / 2 } },
        { "Right", { 150, 160 - ph / 2 } },
        { "Elsewhere", { 120 - pw / 2, 230 } },
        { "No",    { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        run (juce::String ("S.set(\"showValuePopup\", \"") + c.where + "\");");
        EXPECT_EQ (w->getPopupPosition (area), c.corner) << c.where;
    }
}

TEST_F (SliderWrapperTest, ATooltipWithTheValuePlaceholderShowsTheValueText)
{
    build ("const var S = Content.addKnob(\"S\", 0, 0);\nS.setMode(\"Decibel\");\nS.set(\"tooltip\", \"Gain: {VALUE}\");");
    auto* s = get<OvSlider> ("S");
    ASSERT_NE (s, nullptr);

    run ("S.setValue(-6.0);");
    EXPECT_EQ (s->getTooltip(), "Gain: " + s->getTextFromValue (-6.0));
}

TEST_F (SliderWrapperTest, MovingTheKnobMovesTheConnectedAttribute)
{
    build (R"(
const var Knob = Content.addKnob("Knob", 10, 10);
Knob.set("processorId", "Sine");
Knob.set("parameterId", "Gain");
)");
    auto* s = get<OvSlider> ("Knob");
    ASSERT_NE (s, nullptr);

    s->setValue (0.3, juce::sendNotificationSync);

    EXPECT_TRUE (runMessageLoopUntil ([this] { return std::abs (instrument.sine->getAttribute (ModulatorSynth::Gain) - 0.3f) < 1e-4f; }))
        << instrument.sine->getAttribute (ModulatorSynth::Gain);
    EXPECT_NEAR ((double) wrapperNamed ("Knob")->getScriptComponent()->getValue(), 0.3, 1e-6);
}

// "sendValueOnDrag" false holds the module back while the knob is dragged and sets the value
// the drag ended at; true (the default) lets every step of the drag through.
TEST_F (SliderWrapperTest, WithoutSendValueOnDragTheAttributeMovesOnlyWhenTheDragEnds)
{
    // Each case drags to another value: a recompile gives the knob its last value back.
    struct Case { bool sendValueOnDrag; bool movesDuringDrag; float target; };
    const Case cases[] = { { true, true, 0.2f }, { false, false, 0.7f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sendValueOnDrag ? "sends on drag" : "sends at the end");
        build (juce::String (R"(
const var Knob = Content.addKnob("Knob", 10, 10);
Knob.set("processorId", "Sine");
Knob.set("parameterId", "Gain");
Knob.set("sendValueOnDrag", )") + (c.sendValueOnDrag ? "true" : "false") + ");");

        auto* s = get<OvSlider> ("Knob");
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->isSendingValueOnDrag(), c.sendValueOnDrag);
        instrument.sine->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::DispatchType::sync);

        s->sliderDragStarted (s);
        s->setValue (c.target, juce::sendNotificationSync);
        runMessageLoopFor (60);

        const auto duringDrag = instrument.sine->getAttribute (ModulatorSynth::Gain);
        EXPECT_EQ (std::abs (duringDrag - c.target) < 1e-4f, c.movesDuringDrag) << duringDrag;

        s->sliderDragEnded (s);
        EXPECT_TRUE (runMessageLoopUntil ([this, &c] { return std::abs (instrument.sine->getAttribute (ModulatorSynth::Gain) - c.target) < 1e-4f; }))
            << instrument.sine->getAttribute (ModulatorSynth::Gain);

        content = nullptr;
    }
}

//==============================================================================
// A knob with a filmstrip of three 20 x 20 frames (red, green and blue from the top) set by the
// script: the frame of the value is drawn at the slider's top left, at the strip's scale.
TEST_F (SliderWrapperTest, AFilmstripShowsTheFrameOfTheValueAtItsScale)
{
    const juce::Colour red (0xffff0000), green (0xff00ff00), blue (0xff0000ff);

    const juce::TemporaryFile file (".png");
    {
        juce::Image strip (juce::Image::ARGB, 20, 60, true);
        strip.clear ({ 0, 0, 20, 20 }, red);
        strip.clear ({ 0, 20, 20, 20 }, green);
        strip.clear ({ 0, 40, 20, 20 }, blue);

        juce::FileOutputStream out (file.getFile());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (strip, out));
    }

    build ("const var S = Content.addKnob(\"S\", 100, 50);\n"
           "S.set(\"numStrips\", 3);\n"
           "S.set(\"filmstripImage\", \"" + file.getFile().getFullPathName().replace ("\\", "/") + "\");");

    auto* s = get<OvSlider> ("S");
    ASSERT_NE (s, nullptr);
    EXPECT_NE (dynamic_cast<FilmstripLookAndFeel*> (&s->getLookAndFeel()), nullptr);

    struct Case { const char* code; juce::Point<int> at; juce::Colour expected; };
    const Case cases[] = {
        { "S.setValue(0);",                 { 10, 10 }, red },
        { "S.setValue(0.49);",              { 10, 10 }, red },      // the frame index is truncated
        { "S.setValue(0.5);",               { 10, 10 }, green },
        { "S.setValue(1);",                 { 10, 10 }, blue },
        { "S.set(\"scaleFactor\", 2);",     { 35, 22 }, blue },
        // Only the image, the strip count and the scale make a new strip: the same frames.
        { "S.set(\"isVertical\", false);",  { 35, 22 }, blue },
    };

    for (const auto& c : cases)
    {
        run (c.code);
        const auto image = paint();
        const auto at = c.at + s->getPosition();
        EXPECT_EQ (image.getPixelAt (at.x, at.y), c.expected) << c.code << ": " << image.getPixelAt (at.x, at.y).toDisplayString (true);
    }

    // The next new strip is read side by side: the last of three 6 x 60 frames, red at its top,
    // at scale 1.
    run ("S.set(\"scaleFactor\", 1);");
    const auto image = paint();
    const auto inside = s->getPosition() + juce::Point<int> (3, 10);
    const auto outside = s->getPosition() + juce::Point<int> (35, 22);
    EXPECT_EQ (image.getPixelAt (inside.x, inside.y), red);
    EXPECT_NE (image.getPixelAt (outside.x, outside.y), blue);
}

} // namespace orvo::testing
