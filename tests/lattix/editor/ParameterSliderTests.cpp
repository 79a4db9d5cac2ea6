#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;


TEST (ParameterSlider, EveryParameterOfAPlainNodeGetsAKnobWithItsRange)
{
    KnobRig rig;
    ASSERT_NE (rig.nodeComponent, nullptr);
    ASSERT_EQ (rig.nodeComponent->getNumSliders(), rig.node ("g")->getNumParameters());
    ASSERT_NE (rig.knob, nullptr);

    EXPECT_EQ (rig.knob->getName(), rig.gainTree()["ID"].toString());
    EXPECT_DOUBLE_EQ (rig.knob->getMinimum(), (double) rig.gainTree()["MinValue"]);
    EXPECT_DOUBLE_EQ (rig.knob->getMaximum(), (double) rig.gainTree()["MaxValue"]);
    EXPECT_TRUE (rig.knob->isEnabled());
}

TEST (ParameterSlider, TurningTheKnobEditsTheTreeAndUndoRestoresItExactly)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    rig.network->getUndoManager (true)->clearUndoHistory();
    const auto before = rig.network->getValueTree().toXmlString();
    const auto valueBefore = (double) rig.gainTree()["Value"];

    auto& knob = *rig.knob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseAt (knob, centre, centre));

    for (int step = 1; step <= 8; ++step)
        knob.mouseDrag (mouseAt (knob, centre + juce::Point<float> (0.0f, 10.0f * (float) step), centre,
                                 juce::ModifierKeys::leftButtonModifier, true));

    knob.mouseUp (mouseAt (knob, centre + juce::Point<float> (0.0f, 80.0f), centre));

    const auto valueAfter = (double) rig.gainTree()["Value"];
    EXPECT_LT (valueAfter, valueBefore);   // dragging down turns it down
    EXPECT_DOUBLE_EQ (knob.getValue(), valueAfter);
    EXPECT_NE (rig.network->getValueTree().toXmlString(), before);

    while (rig.network->undo()) {}

    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    EXPECT_DOUBLE_EQ (knob.getValue(), valueBefore);
}

TEST (ParameterSlider, FollowsTheTreeAndIsDisabledWhileAConnectionDrivesIt)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    const auto target = (rig.knob->getMinimum() + rig.knob->getMaximum()) * 0.5;

    rig.gainTree().setProperty ("Value", target, nullptr);
    EXPECT_DOUBLE_EQ (rig.knob->getValue(), target);

    rig.gainTree().setProperty ("Automated", true, nullptr);
    EXPECT_FALSE (rig.knob->isEnabled());
    rig.gainTree().setProperty ("Automated", false, nullptr);
    EXPECT_TRUE (rig.knob->isEnabled());
    EXPECT_EQ (rig.knob->getTooltip(), "g." + rig.knob->getName());
}

TEST (DefaultParameterNodeComponent, SizesItsGridAsTheCanvasDoes)
{
    struct Case { int n; int w; int h; };

    for (auto c : { Case { 0, 276, 44 }, Case { 1, 120, 110 }, Case { 6, 320, 186 }, Case { 7, 420, 186 },
                    Case { 9, 320, 262 }, Case { 11, 520, 262 } })
        EXPECT_EQ (DefaultParameterNodeComponent::getDefaultBounds (c.n, { 5, 6 }), juce::Rectangle<int> (5, 6, c.w, c.h)) << c.n;
}
