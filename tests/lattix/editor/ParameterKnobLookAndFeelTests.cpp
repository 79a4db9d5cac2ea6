/*
 * Checks the text box of a parameter knob, which shows the name until it is edited, and the
 * drawing of the knob, which takes its value from the connected parameter. The text box is tested
 * on a bare slider with a label made by the look and feel, and again on a rig's knob tied to a
 * gain parameter. Drawing is tested by painting the knob in two states and comparing the images
 * pixel by pixel. Where a result arrives as a message, the test runs the message loop before
 * reading it.
 */
#include "lattix/editor/ParameterKnobLookAndFeel.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
struct KnobWithLabel
{
    // The label is requested from the look and feel directly, so this struct owns it and not the
    // slider. The slider gets its name, range and value first, because the label takes its texts
    // from them.
    KnobWithLabel()
    {
        slider.setName ("Frequency");
        slider.setRange (20.0, 20000.0, 0.1);
        slider.setValue (440.0, juce::dontSendNotification);
        slider.setLookAndFeel (&laf);
        label.reset (dynamic_cast<ParameterKnobLookAndFeel::SliderLabel*> (laf.createSliderTextBox (slider)));
        label->setBounds (0, 0, 100, 18);
        label->setEditable (true);
        parent.setSize (200, 100);
        parent.addAndMakeVisible (*label);
    }

    ~KnobWithLabel()
    {
        // The label goes while the slider and its parent still exist, then the slider lets go of
        // the look and feel, which must outlive its users. Declaring laf first also makes it the
        // last member destroyed.
        label = nullptr;
        slider.setLookAndFeel (nullptr);
    }

    ParameterKnobLookAndFeel laf;
    juce::Slider slider;
    juce::Component parent;
    std::unique_ptr<ParameterKnobLookAndFeel::SliderLabel> label;
};
} // namespace

TEST (ParameterKnobLookAndFeel, TheTextBoxStartsWithTheKnobsNameAndIsCentred)
{
    KnobWithLabel k;
    ASSERT_NE (k.label, nullptr);
    EXPECT_EQ (k.label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (k.label->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xff90ffb1));

    orvo::testing::runMessageLoopFor (20);
    EXPECT_EQ (k.label->getText(), "Frequency");
    // isActive() is true while the label shows its own text and false while its editor is open.
    EXPECT_TRUE (k.label->isActive());
}

TEST (ParameterKnobLookAndFeel, OpeningTheEditorShowsTheValueSelectedOverTheWholeLabel)
{
    KnobWithLabel k;
    orvo::testing::runMessageLoopFor (20);

    k.label->showEditor();
    auto* editor = k.label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_FALSE (k.label->isActive());
    EXPECT_EQ (editor->getText(), k.slider.getTextFromValue (440.0));
    // The whole text is selected, so the first typed character replaces the old value.
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, editor->getText().length()));
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (editor->getBounds(), k.label->getLocalBounds());

    // while editing, the label does not follow the mouse or the value
    k.slider.setValue (1000.0, juce::dontSendNotification);
    k.label->updateText();
    EXPECT_EQ (editor->getText(), k.slider.getTextFromValue (440.0));

    editor->setText ("880", juce::dontSendNotification);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    orvo::testing::runMessageLoopFor (20);   // the editor reports its return key as a message
    EXPECT_TRUE (k.label->isActive());
    EXPECT_EQ (k.label->getCurrentTextEditor(), nullptr);

    k.label->updateText();
    EXPECT_EQ (k.label->getText(), "Frequency");   // the mouse is elsewhere
}

//==============================================================================
namespace
{
/** The bounds of every pixel that differs between two images of one size. */
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    // Remains empty for equal images, which the tests take as "drawn the same". Differences at (3,
    // 4) and (10, 6) give the rectangle (3, 4, 8, 3). The loops use the size of the first image,
    // so both must match.
    juce::Rectangle<int> area;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}

// A Slider keeps its text box as a child and has no getter for it, so the direct children are
// searched by type. Returns null if the slider has no such label.
ParameterKnobLookAndFeel::SliderLabel* textBoxOf (juce::Slider& s)
{
    for (auto* c : s.getChildren())
        if (auto* l = dynamic_cast<ParameterKnobLookAndFeel::SliderLabel*> (c))
            return l;

    return nullptr;
}
} // namespace

TEST (ParameterKnobLookAndFeel, AParameterKnobIsDrawnInItsSquareFromTheParametersValue)
{
    edtest::KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    ASSERT_NE (dynamic_cast<ParameterKnobLookAndFeel*> (&rig.knob->getLookAndFeel()), nullptr);

    rig.gainTree().setProperty ("Value", rig.knob->getMinimum(), nullptr);
    const auto atMinimum = edtest::paint (*rig.knob);
    rig.gainTree().setProperty ("Value", rig.knob->getMaximum(), nullptr);
    const auto atMaximum = edtest::paint (*rig.knob);

    // 100 x 72 with the 18 pixel text box below: the 48 pixel knob sits centred, 3 down
    const auto changed = differingArea (atMinimum, atMaximum);
    // The square comes from (100 - 48) / 2 = 26 and (72 - 18 - 48) / 2 = 3. The text box is part
    // of both images, so one that followed the value would put differences outside the square. The
    // check for an empty area matters because two equal images would prove nothing about the
    // drawing.
    EXPECT_FALSE (changed.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (26, 3, 48, 48).contains (changed)) << changed.toString();
}

TEST (ParameterKnobLookAndFeel, ASliderWithoutAParameterDrawsNoKnob)
{
    ParameterKnobLookAndFeel laf;
    juce::Slider plain (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    plain.setLookAndFeel (&laf);
    plain.setBounds (0, 0, 100, 72);

    const auto image = edtest::paint (plain);

    // Full transparency is required of every pixel; ASSERT ends the test at the first failure
    // instead of reporting thousands.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    plain.setLookAndFeel (nullptr);
}

TEST (ParameterKnobLookAndFeel, AKnobsTextBoxShowsItsNameAndTypingSetsTheParameter)
{
    edtest::KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    auto* label = textBoxOf (*rig.knob);
    ASSERT_NE (label, nullptr);

    orvo::testing::runMessageLoopFor (20);
    EXPECT_EQ (label->getText(), rig.knob->getName());

    // a value change does not replace the name while the mouse is elsewhere, nor does one
    // that bypasses the tree
    rig.gainTree().setProperty ("Value", -6.0, nullptr);
    EXPECT_EQ (label->getText(), rig.knob->getName());
    rig.knob->setValue (-7.0, juce::dontSendNotification);
    EXPECT_EQ (label->getText(), rig.knob->getName());
    // Back to the value in the tree, so that the editor opened next starts from -6.
    rig.knob->setValue (-6.0, juce::dontSendNotification);

    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), rig.knob->getTextFromValue (-6.0));

    editor->setText ("-12", juce::dontSendNotification);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    orvo::testing::runMessageLoopFor (20);

    // The typed text has travelled from the label through the slider to the parameter's tree, not
    // just into the knob.
    EXPECT_DOUBLE_EQ ((double) rig.gainTree()["Value"], -12.0);
    EXPECT_TRUE (label->isActive());
}

TEST (ParameterKnobLookAndFeel, AKnobFollowsItsParameterUnlessAModulatorDrivesIt)
{
    edtest::KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    auto& knob = *rig.knob;

    rig.gainTree().setProperty ("Value", knob.getMinimum(), nullptr);
    const auto atMinimum = edtest::paint (knob);
    rig.gainTree().setProperty ("Value", knob.getMaximum(), nullptr);
    const auto atMaximum = edtest::paint (knob);
    // These two images are the references for everything below, so the test stops if they cannot
    // be told apart.
    ASSERT_FALSE (differingArea (atMinimum, atMaximum).isEmpty());

    // the knob alone moved back: it still shows what the parameter reports
    knob.setValue (knob.getMinimum(), juce::dontSendNotification);
    // The knob's own value is now the minimum while the tree still holds the maximum, and the
    // picture must match the tree.
    EXPECT_TRUE (differingArea (edtest::paint (knob), atMaximum).isEmpty());

    // driven from outside, it shows its own value while the record is not active...
    knob.setModulationIndex (0);
    knob.getProperties().set ("valueNormalized", 1.0);
    knob.getProperties().set ("modulationActive", false);
    // The knob was left at its minimum, so matching that image shows that both the parameter's
    // maximum and the recorded 1.0 are ignored.
    EXPECT_TRUE (differingArea (edtest::paint (knob), atMinimum).isEmpty());

    // ...and the modulation record once it is
    knob.getProperties().set ("modulationActive", true);
    // Only the flag has changed since the last picture, so the difference comes from the recorded
    // 1.0 being drawn.
    EXPECT_FALSE (differingArea (edtest::paint (knob), atMinimum).isEmpty());
}
