/*
 * Builds a one-component interface from script text, takes the JUCE component that shows it and
 * checks that the two agree in both directions: properties and values set by script reach the
 * button, combo box or label, and clicks or typed text reach the script's control callback.
 * build() takes the init code and, where needed, the callback body; run() then executes more
 * script on the same interface. State therefore carries on within a test, and later expectations
 * rest on earlier calls. What arrives through the callback is awaited on the message loop instead
 * of being read at once.
 */
#include "scripting/processors/wrappers/ButtonWrapper.h"
#include "scripting/processors/wrappers/ComboBoxWrapper.h"
#include "scripting/processors/wrappers/LabelWrapper.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/OvComboBox.h"
#include "ui/controls/OvToggleButton.h"
#include "ui/controls/panels/MultilineLabel.h"
#include "ui/data_editors/FilmstripLookAndFeel.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

using WrapperTypesTest = InterfaceFixture;

TEST_F (WrapperTypesTest, AButtonNotSavedInPresetsCannotBeLearned)
{
    build ("const var B = Content.addButton(\"B\", 0, 0);");
    auto* b = get<OvToggleButton> ("B");
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (b->canBeMidiLearned());

    run ("B.set(\"saveInPreset\", false);");
    EXPECT_FALSE (b->canBeMidiLearned());

    struct Case { const char* code; bool momentary, onMouseDown; int radioGroup; };
    // The cases run in order on one button, so the properties add up: the second row still expects
    // momentary from the first, and the third keeps both flags while the radio group goes from 0
    // to 4.
    const Case cases[] = {
        { "B.set(\"isMomentary\", true);",     true,  false, 0 },
        { "B.set(\"setValueOnClick\", true);", true,  true,  0 },
        { "B.set(\"radioGroup\", 4);",         true,  true,  4 },
    };

    for (const auto& c : cases)
    {
        run (c.code);
        EXPECT_EQ (b->getIsMomentary(), c.momentary) << c.code;
        EXPECT_EQ (b->getTriggeredOnMouseDown(), c.onMouseDown) << c.code;
        EXPECT_EQ (b->getRadioGroupId(), c.radioGroup) << c.code;
    }
}

TEST_F (WrapperTypesTest, AButtonClickReachesTheScript)
{
    build ("const var B = Content.addButton(\"B\", 0, 0);\nreg clicked = 0;",
           "if (number == B) clicked = value;");
    auto* b = get<OvToggleButton> ("B");
    ASSERT_NE (b, nullptr);

    // triggerClick() only posts a message, so nothing has changed when it returns. The wait below
    // delivers the click and gives the callback time to store the value.
    b->triggerClick();

    EXPECT_TRUE (runMessageLoopUntil ([this] { return (int) instrument.evaluateLocked ("clicked") == 1; }));
    EXPECT_TRUE (b->getToggleState());
}

// A button with a two-frame filmstrip (20 x 20 frames, red over blue) set by the script shows
// the off frame or the on frame. "isVertical" alone does not rebuild the strip.
TEST_F (WrapperTypesTest, AFilmstripButtonShowsTheFrameOfItsValue)
{
    const juce::Colour red (0xffff0000), blue (0xff0000ff);

    const juce::TemporaryFile file (".png");
    {
        juce::Image strip (juce::Image::ARGB, 20, 40, true);
        strip.clear ({ 0, 0, 20, 20 }, red);
        strip.clear ({ 0, 20, 20, 20 }, blue);

        // The stream must be closed before the script loads the image; the inner scope ends its
        // life here, which flushes the PNG to disk.
        juce::FileOutputStream out (file.getFile());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (strip, out));
    }

    // Backslashes of a Windows path would be read as escapes inside the script's string literal,
    // hence the forward slashes. The height of 100 leaves room for the 80 pixel high frames of the
    // last check.
    build ("const var B = Content.addButton(\"B\", 100, 50);\n"
           "B.set(\"height\", 100);\n"
           "B.set(\"numStrips\", 2);\n"
           "B.set(\"filmstripImage\", \"" + file.getFile().getFullPathName().replace ("\\", "/") + "\");");

    auto* b = get<OvToggleButton> ("B");
    ASSERT_NE (b, nullptr);
    EXPECT_NE (dynamic_cast<FilmstripLookAndFeel*> (&b->getLookAndFeel()), nullptr);

    struct Case { const char* code; juce::Colour expected; };
    const Case cases[] = {
        { "B.setValue(0);",                 red },
        { "B.setValue(1);",                 blue },
        { "B.set(\"isVertical\", false);",  blue },
        // Now the strip is rebuilt side by side: the on frame is the right half, red at its top.
        { "B.set(\"scaleFactor\", 2);",     red },
    };

    for (const auto& c : cases)
    {
        run (c.code);
        const auto image = paint();
        const auto at = b->getPosition() + juce::Point<int> (5, 5);
        EXPECT_EQ (image.getPixelAt (at.x, at.y), c.expected) << c.code << ": " << image.getPixelAt (at.x, at.y).toDisplayString (true);
    }

    // Side by side at scale 2 the 10 x 40 frames reach 80 pixels down: blue at the bottom.
    const auto image = paint();
    // At scale 2, row 60 falls on source row 30, in the blue half that starts at row 20; row 5 in
    // the last case fell on row 2, in the red half.
    const auto low = b->getPosition() + juce::Point<int> (5, 60);
    EXPECT_EQ (image.getPixelAt (low.x, low.y), blue);
}

TEST_F (WrapperTypesTest, ReplacingComboBoxItemsKeepsTheSelectionAtTheValue)
{
    build ("const var C = Content.addComboBox(\"C\", 0, 0);\nC.set(\"items\", \"A\\nB\\nC\");");
    auto* cb = get<OvComboBox> ("C");
    ASSERT_NE (cb, nullptr);
    ASSERT_EQ (cb->getNumItems(), 3);

    run ("C.setValue(2)");
    EXPECT_EQ (cb->getSelectedId(), 2);

    // Item ids count from 1, so the value 2 means the second item: "B" in the old list, "Y" in the
    // new one. The id alone could be stale, which is why the text is compared too.
    run ("C.set(\"items\", \"X\\nY\\nZ\\nW\");");
    EXPECT_EQ (cb->getNumItems(), 4);
    EXPECT_EQ (cb->getSelectedId(), 2);
    EXPECT_EQ (cb->getText(), "Y");

    run ("C.set(\"popupAlignment\", \"bottom\");");
    EXPECT_EQ (cb->getProperties()["popupAlignment"].toString(), "bottom");
}

TEST_F (WrapperTypesTest, TypedLabelTextBecomesTheValueAndRunsTheCallback)
{
    build ("const var L = Content.addLabel(\"L\", 0, 0);\nL.set(\"editable\", true);\nreg typed = \"\";",
           "if (number == L) typed = value;");
    auto* l = get<MultilineLabel> ("L");
    ASSERT_NE (l, nullptr);
    EXPECT_TRUE (l->isEditableOnSingleClick());

    l->setText ("Hello", juce::sendNotificationSync);

    EXPECT_TRUE (runMessageLoopUntil ([this] { return instrument.evaluateLocked ("typed").toString() == "Hello"; }));
    EXPECT_EQ (wrapperNamed ("L")->getScriptComponent()->getValue().toString(), "Hello");
}

TEST_F (WrapperTypesTest, APasswordLabelHidesTheTextAndStillReportsIt)
{
    build ("const var L = Content.addLabel(\"L\", 0, 0);\nL.set(\"fontStyle\", \"Password\");\nL.set(\"editable\", true);");
    auto* l = get<MultilineLabel> ("L");
    ASSERT_NE (l, nullptr);
    EXPECT_TRUE (l->isPasswordMode());

    // The notification is synchronous, so the value can be read on the next line without running
    // the message loop.
    l->setText ("secret", juce::sendNotificationSync);
    EXPECT_EQ (wrapperNamed ("L")->getScriptComponent()->getValue().toString(), "secret");
}

TEST_F (WrapperTypesTest, WithUpdateEachKeyTheOpenEditorReportsChangedTextOncePerTick)
{
    build ("const var L = Content.addLabel(\"L\", 0, 0);\nL.set(\"editable\", true);\nL.set(\"updateEachKey\", true);\nreg reports = 0;",
           "if (number == L) reports++;");
    auto* l = get<MultilineLabel> ("L");
    auto* w = dynamic_cast<ScriptCreatedComponentWrappers::LabelWrapper*> (wrapperNamed ("L"));
    ASSERT_NE (l, nullptr);
    ASSERT_NE (w, nullptr);

    // JUCE gives keyboard focus only to a component that is on screen, so the content goes on the
    // desktop before the editor opens.
    content->addToDesktop (0);
    l->showEditor();
    auto* editor = l->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (w->isCheckingValue());

    // The false stops the editor from sending its own change message, so a report can only come
    // from the wrapper's checking. No message loop runs between the three changes, so the next
    // tick sees just "abc" and makes one report, not three.
    editor->setText ("a", false);
    editor->setText ("ab", false);
    editor->setText ("abc", false);
    runMessageLoopFor (450);

    EXPECT_EQ (wrapperNamed ("L")->getScriptComponent()->getValue().toString(), "abc");
    EXPECT_TRUE (runMessageLoopUntil ([this] { return (int) instrument.evaluateLocked ("reports") == 1; }));

    // Nothing changed since: no further report.
    runMessageLoopFor (400);
    EXPECT_EQ ((int) instrument.evaluateLocked ("reports"), 1);

    // The checking lasts as long as the editor is open, so it has to be off as soon as the editor
    // is closed.
    l->hideEditor (true);
    EXPECT_FALSE (w->isCheckingValue());
    content->removeFromDesktop();
}

} // namespace orvo::testing
