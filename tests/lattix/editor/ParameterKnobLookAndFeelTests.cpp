#include "lattix/editor/ParameterKnobLookAndFeel.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
struct KnobWithLabel
{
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
