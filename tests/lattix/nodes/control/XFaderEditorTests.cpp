/*
 * Tests the crossfader's editor: its size, its two combo boxes, the gain curve it draws for each
 * output and the dots that mark the current input. A source component with its own property tree
 * takes the place of a real node. The tests change that tree, let posted calls run where the
 * editor updates later, and then read the editor's boxes, paths or painted pixels. The number of
 * curves comes from the switch targets in the tree, not from the count property alone.
 */
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/control/XFaderEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/editors/ExtraDragWrapper.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

namespace
{
// Runs the message loop for 30 ms, so that updates posted by a tree change have happened before
// the test looks at the editor.
void deliverPostedCalls()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

// Replaces all outputs by n empty ones; calling it again sets a new total instead of adding to the
// old one.
void setNumOutputs (controltest::Source& node, int n)
{
    auto targets = node.tree.getOrCreateChildWithName (PropertyIds::SwitchTargets, nullptr);
    targets.removeAllChildren (nullptr);

    for (int i = 0; i < n; ++i)
        targets.addChild (juce::ValueTree ("SwitchTarget"), -1, nullptr);
}

// Changes a mode property that is already in the tree and does not add one, so the tests call it
// after the editor has been initialised.
void setMode (controltest::Source& node, const juce::String& mode)
{
    node.tree.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, mode, nullptr);
}

/** The curve's height (0 ... 1 before scaling) at point i of 256. */
float heightAt (const juce::Path& p, int i)
{
    // Counts only line segments, so the path's starting point is not point 0. The sign is flipped
    // because y grows downwards in a path. If there are too few points the result is NaN, which
    // fails any nearness check.
    juce::Path::Iterator it (p);
    int index = -1;

    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo && ++index == i)
            return -it.y1;

    return std::numeric_limits<float>::quiet_NaN();
}
}

TEST (XFaderEditor, TheFactoryMakesItForTheCrossfaderAtItsSizeAboveTheOutputList)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto create = factory->getCreator ("control.xfader");
    ASSERT_NE (create, nullptr);
    std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
    // The factory returns the editor inside a wrapper, which is 210 high against the editor's 120
    // and so leaves 90 pixels below it.
    auto* inner = findWrappedEditor<control::xfader_editor> (editor.get());
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getBounds(), juce::Rectangle<int> (0, 0, 200, 120));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 200, 210));
}

// With no outputs in the tree, initialising writes a count of 2 but draws no curves, since those
// wait for the outputs themselves.
TEST (XFaderEditor, ANewNodeGetsTwoOutputsAndTheBoxesShowModeAndCount)
{
    controltest::Source node;
    control::xfader_editor editor (nullptr);
    editor.initialise (&node);
    deliverPostedCalls();

    const auto props = node.tree.getChildWithName (PropertyIds::Properties);
    EXPECT_EQ ((int) props.getChildWithProperty (PropertyIds::ID, "NumParameters")[PropertyIds::Value], 2);
    EXPECT_EQ (editor.modeSelector.getText(), "Linear");
    EXPECT_EQ (editor.numSelector.getText(), "2");
    EXPECT_EQ (editor.getModeIndex(), 1);
    EXPECT_TRUE (editor.paths.isEmpty()) << "no outputs exist yet";

    // the combo boxes share the top row: the count takes the right 80 pixels
    EXPECT_EQ (editor.numSelector.getBounds(), juce::Rectangle<int> (118, 2, 80, 24));
    EXPECT_EQ (editor.modeSelector.getBounds(), juce::Rectangle<int> (2, 2, 116, 24));
}

// The switch case shows the mapping: 0.99 * 3 = 2.97 falls in the last of three outputs, so output
// 2 has gain 1 and output 1 has 0. A single linear output fades out, giving 0.75 at 0.25, and an
// unknown mode gives 0.
TEST (XFaderEditor, EachOutputHasTheGainCurveOfTheNodesMode)
{
    struct Case { const char* mode; int numOutputs; int output; double input; double gain; };

    for (auto c : { Case { "Linear", 2, 0, 0.25, 0.75 }, Case { "Linear", 2, 1, 0.25, 0.25 }, Case { "Linear", 1, 0, 0.25, 0.75 },
                    Case { "Switch", 3, 2, 0.99, 1.0 }, Case { "Switch", 3, 1, 0.99, 0.0 }, Case { "Threshold", 3, 0, 0.0, 1.0 },
                    Case { "Overlap", 5, 1, 0.5, 0.0 }, Case { "Squared", 2, 0, 0.5, 0.25 }, Case { "Unknown", 2, 0, 0.25, 0.0 } })
    {
        controltest::Source node;
        setNumOutputs (node, c.numOutputs);
        control::xfader_editor editor (nullptr);
        editor.initialise (&node);
        setMode (node, c.mode);
        EXPECT_NEAR (editor.getGain (c.output, c.numOutputs, c.input), c.gain, 1.0e-9) << c.mode << " " << c.output << " of " << c.numOutputs;

        // the unscaled curves: point i is the gain at i / 256
        editor.setSize (0, 0);
        editor.rebuildPaths();
        ASSERT_EQ (editor.paths.size(), c.numOutputs);
        // 0.25 and 0.5 land exactly on points 64 and 128. 0.99 becomes point 253, an input of
        // about 0.988, which still selects the same switch output.
        EXPECT_NEAR (heightAt (editor.paths[c.output], (int) (c.input * 256.0)), (float) c.gain, 1.0e-6) << c.mode;
    }
}

TEST (XFaderEditor, TheCurvesFollowTheOutputsAndScaleIntoTheGraph)
{
    controltest::Source node;
    setNumOutputs (node, 3);
    control::xfader_editor editor (nullptr);
    editor.initialise (&node);
    ASSERT_EQ (editor.paths.size(), 3);

    // the first two curves reach 1 and fill the graph below the 36-pixel top; the last one
    // peaks at 1 - 2 / 256 (its input 255 / 256 of two steps) and stands as much lower on the same bottom
    EXPECT_EQ (editor.paths[0].getBounds(), juce::Rectangle<float> (2.0f, 36.0f, 196.0f, 82.0f));
    EXPECT_EQ (editor.paths[1].getBounds(), juce::Rectangle<float> (2.0f, 36.0f, 196.0f, 82.0f));
    EXPECT_NEAR (editor.paths[2].getBounds().getHeight(), 82.0f * (1.0f - 2.0f / 256.0f), 1.0e-3f);
    EXPECT_EQ (editor.paths[2].getBounds().getBottom(), 118.0f);

    setNumOutputs (node, 12);
    // The count is moved along with the outputs, so both agree when the posted update runs.
    node.tree.getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 12, nullptr);
    deliverPostedCalls();
    EXPECT_EQ (editor.paths.size(), 8) << "at most eight curves";

    setMode (node, "Nothing");
    deliverPostedCalls();

    for (const auto& p : editor.paths)
        EXPECT_EQ (p.getBounds().getHeight(), 0.0f) << "an unknown mode gives flat curves, which are not scaled";
}

TEST (XFaderEditor, PaintsTheCurvesAndADotWhereTheInputMeetsThem)
{
    controltest::Source node;
    node.setSize (200, 120);
    setNumOutputs (node, 2);
    control::xfader_editor editor (nullptr);
    node.addAndMakeVisible (editor);
    editor.initialise (&node);

    node.values[0] = 0.25;
    // Called by hand so that the editor reads the source's value now, without waiting for its
    // timer.
    editor.timerCallback();
    EXPECT_EQ (editor.inputValue, 0.25);

    const auto img = controltest::paintOf (editor);
    const auto background = juce::Colour (0xff262626);

    // graph 36 ... 118: output 0 at 0.75 stands at y = 118 - 0.75 * 82 = 56.5, output 1 at 0.25 at 97.5
    EXPECT_EQ (img.getPixelAt (150, 40), background) << "above both curves at the right";
    EXPECT_NE (img.getPixelAt (50, 110), background) << "under the curves";

    // the dots are opaque, the curves' fill is not
    const auto dotOf = [&] (int y) { return img.getPixelAt (50, y).getAlpha() == 255 && img.getPixelAt (50, y).getBrightness() > 0.85f; };
    // The centre at 56.5 lies between two pixel rows, so either may hold the dot. The input 0.25
    // is at x = 2 + 0.25 * 196 = 51, and column 50 is within the dot.
    EXPECT_TRUE (dotOf (56) || dotOf (57));
    EXPECT_TRUE (dotOf (97) || dotOf (98));
}
