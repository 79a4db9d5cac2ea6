/*
 * Tests the effect editors by the curves they build and by the pixels they paint. An editor placed
 * inside an EditorSource takes its parameters from the values array by index, so a test writes
 * values, then calls rebuildPath for the raw points or timerCallback followed by a paint for the
 * image. The raw curves hold 100 points with y growing downward, which is why a sine appears as 1
 * - sin. Without such a parent the editors fall back to zeros and must still give a usable curve.
 */
#include "lattix/core/NodeEditorOverrides.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/fx/BitcrushEditor.h"
#include "lattix/nodes/fx/PhaseDelayEditor.h"
#include "lattix/nodes/fx/SampleAndHoldEditor.h"
#include "tests/lattix/nodes/fx/support/EditorSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

using namespace lattix;

namespace
{
const auto background = juce::Colour (0xff262626);

/** The distinct heights of a curve, to a small tolerance. */
std::set<int> levelsOf (const juce::Path& p)
{
    // Heights are rounded to thousandths and kept as integers, so float noise within one stair
    // does not count as a second level. Levels closer than 0.001 could merge; the finest case here
    // has steps of about 1/84.
    std::set<int> levels;

    for (auto pt : fxtest::pointsOf (p))
        levels.insert ((int) std::round (pt.y * 1000.0f));

    return levels;
}
}

TEST (EffectEditors, TheFactoryMakesEachForItsPathAtItsSize)
{
    NodeLibrary::registerFactories();
    juce::SharedResourcePointer<NodeEditorOverrides> overrides;

    // The editor type differs per row, so each row carries its own cast as a captureless lambda,
    // which converts to a plain function pointer.
    struct Case { const char* path; bool (*isRightType) (juce::Component*); };

    for (auto c : { Case { "fx.bitcrush", [] (juce::Component* e) { return dynamic_cast<fx::bitcrush_editor*> (e) != nullptr; } },
                    Case { "fx.sampleandhold", [] (juce::Component* e) { return dynamic_cast<fx::sampleandhold_editor*> (e) != nullptr; } },
                    Case { "fx.phase_delay", [] (juce::Component* e) { return dynamic_cast<fx::phase_delay_editor*> (e) != nullptr; } } })
    {
        auto create = overrides->getEditorFactory (juce::ValueTree ("Node").setProperty ("FactoryPath", c.path, nullptr));
        ASSERT_NE (create, nullptr) << c.path;
        // The caller owns the component the factory returns.
        std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
        EXPECT_TRUE (c.isRightType (editor.get())) << c.path;
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 128, 100)) << c.path;
    }
}

TEST (EffectEditors, TheBitcrusherDrawsFewerStepsAtALowerDepthAndTheModeShiftsThem)
{
    fxtest::EditorSource source;
    source.setSize (128, 100);
    fx::bitcrush_editor editor (nullptr);
    // The editor must be a child of the source before its curve is built, or it would read zeros.
    source.addAndMakeVisible (editor);

    // Depth 4 gives 2^1.6, about 3.03 steps, depth 10 gives 2^4 = 16 and depth 16 gives 2^6.4,
    // about 84.4. The tolerance of one level below allows for a partial step at an end of the
    // ramp.
    struct Case { double depth, mode; size_t levels; };

    // 2^(d / 2.5) steps over the ramp's unit span
    for (auto c : { Case { 4.0, 0.0, 4 }, Case { 10.0, 0.0, 16 }, Case { 10.0, 1.0, 16 }, Case { 16.0, 0.0, 85 } })
    {
        source.values[0] = c.depth;
        source.values[1] = c.mode;
        juce::Path curve;
        editor.rebuildPath (curve);
        ASSERT_EQ (fxtest::pointsOf (curve).size(), 100u);
        EXPECT_NEAR ((double) levelsOf (curve).size(), (double) c.levels, 1.0) << c.depth << " " << c.mode;
    }

    // "DC" sits half a step below the ceiling, "Bipolar" truncates: on a negative ramp they differ by half a step
    source.values[0] = 10.0;
    source.values[1] = 0.0;
    juce::Path dc, bipolar;
    editor.rebuildPath (dc);
    source.values[1] = 1.0;
    editor.rebuildPath (bipolar);
    // DC lies half of 1/16 lower, and lower means a larger y, so the difference is +0.03125.
    EXPECT_NEAR (fxtest::pointsOf (dc)[0].y - fxtest::pointsOf (bipolar)[0].y, 0.5f / 16.0f, 1.0e-4);

    // painted: the staircase fills the editor from the bottom left to the top right
    source.values[0] = 4.0;
    source.values[1] = 0.0;
    // The timer callback is called by hand to bring the stored curve up to date with the new
    // values before painting.
    editor.timerCallback();
    const auto img = fxtest::paintOf (editor);
    const auto left = fxtest::litRows (img, 10, background);
    const auto right = fxtest::litRows (img, 117, background);
    ASSERT_FALSE (left.empty());
    ASSERT_FALSE (right.empty());
    // Row 0 is the top. The topmost lit row near the left edge lies below row 80, and the lowest
    // lit row near the right edge lies above row 20.
    EXPECT_GT (left.front(), 80);
    EXPECT_LT (right.back(), 20);
}

TEST (EffectEditors, TheSampleAndHoldHoldsTheSineForATenthOfTheCounter)
{
    fxtest::EditorSource source;
    fx::sampleandhold_editor editor (nullptr);
    source.addAndMakeVisible (editor);

    // below 10 the sine is shown unchanged
    source.values[0] = 9.0;
    juce::Path plain;
    editor.rebuildPath (plain);
    const auto sine = fxtest::pointsOf (plain);
    ASSERT_EQ (sine.size(), 100u);

    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR (sine[(size_t) i].y, 1.0f - std::sin (juce::MathConstants<float>::twoPi * (float) i / 100.0f), 1.0e-6) << i;

    // 30 holds each captured value for three more points, starting from the held 0
    source.values[0] = 30.0;
    juce::Path held;
    editor.rebuildPath (held);
    const auto steps = fxtest::pointsOf (held);
    ASSERT_EQ (steps.size(), 100u);

    for (int i = 0; i < 100; ++i)
    {
        // The hold is 30 / 10 = 3 points. Points 0 to 2 show the initial 0, point 3 is captured
        // and repeated at 4, 5 and 6, then point 7 is captured: for i = 6, 6 - 3 % 4 = 3.
        const auto captured = i < 3 ? 0.0f : std::sin (juce::MathConstants<float>::twoPi * (float) (i - (i - 3) % 4) / 100.0f);
        EXPECT_NEAR (steps[(size_t) i].y, 1.0f - captured, 1.0e-6) << i;
    }

    // painted: a held curve still spans the editor's height
    source.setSize (128, 100);
    editor.timerCallback();
    const auto img = fxtest::paintOf (editor);
    EXPECT_FALSE (fxtest::litRows (img, 64, background).empty());
    // Around the middle the held sine is close to its zero crossing, so the line runs near half
    // height and row 8 stays background.
    EXPECT_EQ (img.getPixelAt (64, 8), background);
}

TEST (EffectEditors, ThePhaseDelayShiftsTheSineByHalfAPeriodPlusUpToFortyNinePoints)
{
    // The shift is flat outside 20 to 20000 Hz: 0 gives the same as 20, and 96000 the same as
    // 20000.
    struct Case { double frequency; int shift; };

    for (auto c : { Case { 0.0, 0 }, Case { 20.0, 0 }, Case { 500.0, 25 }, Case { 20000.0, 49 }, Case { 96000.0, 49 } })
        EXPECT_EQ (fx::phase_delay_editor::getShift (c.frequency), c.shift) << c.frequency;

    fxtest::EditorSource source;
    fx::phase_delay_editor editor (nullptr);
    source.addAndMakeVisible (editor);

    // The delay is the fixed half period of 50 points plus getShift: 50 + 0 at 10 Hz, 50 + 49 = 99
    // at 20000 Hz.
    for (auto [frequency, delay] : { std::pair { 10.0, 50 }, std::pair { 20000.0, 99 } })
    {
        source.values[0] = frequency;
        // rebuildPath also fills this member with the unshifted sine. It is emptied first so that
        // the count of 100 points below covers a single pass.
        editor.dashedPath.clear();
        juce::Path curve;
        editor.rebuildPath (curve);
        const auto shifted = fxtest::pointsOf (curve);
        const auto plain = fxtest::pointsOf (editor.dashedPath);
        ASSERT_EQ (shifted.size(), 100u);
        ASSERT_EQ (plain.size(), 100u);

        // The sine repeats after 100 points, so the index wraps: with a delay of 99, point 1
        // equals plain point 0.
        for (int j = 0; j < 100; ++j)
            EXPECT_FLOAT_EQ (shifted[(size_t) j].y, plain[(size_t) ((j + delay) % 100)].y) << frequency << " point " << j;
    }

    // painted at the lowest frequency, a tenth of the way in: the dashed sine is high, the
    // shifted one (half a period later) as low, and nothing lies between them
    source.setSize (128, 100);
    source.values[0] = 20.0;
    editor.timerCallback();
    const auto rows = fxtest::litRows (fxtest::paintOf (editor), 16, background);
    ASSERT_FALSE (rows.empty());
    EXPECT_LT (rows.front(), 35);
    EXPECT_GT (rows.back(), 65);

    // The curves must leave rows 40 to 60 empty here; a wrong shift would bring the second sine
    // into that band.
    for (auto y : rows)
        EXPECT_TRUE (y < 40 || y > 60) << y;
}

TEST (EffectEditors, OutsideANodeViewEveryParameterReadsZero)
{
    fx::bitcrush_editor crusher (nullptr);
    fx::sampleandhold_editor holder (nullptr);
    fx::phase_delay_editor delay (nullptr);

    for (auto* e : std::initializer_list<simple_visualiser*> { &crusher, &holder, &delay })
    {
        e->timerCallback();
        EXPECT_FALSE (e->curvePath.isEmpty());
        EXPECT_TRUE (e->curvePath.getBounds().getWidth() > 0.0f);
        // A zero parameter must not put NaN or infinity into the path.
        EXPECT_TRUE (std::isfinite (e->curvePath.getBounds().getHeight()));
    }
}
