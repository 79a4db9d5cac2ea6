/*
 * Checks that a script component, its wrapper and the control on screen stay in step when
 * properties, z-level, keys, focus, cursors or visibility change, and that the value popup has the
 * right text, size and place. Each test builds a script, fetches wrapper or control by name, acts
 * on one side and looks at the other. Many effects arrive through the message loop: an expected
 * one is awaited with runMessageLoopUntil, while a fixed runMessageLoopFor gives an unwanted one
 * time to show. Tests that build in a loop fetch their pointers again after each build. The last
 * test adds a second thread that plays the script's part.
 */
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/OvSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::testing
{

using ScriptCreatedComponentWrapperTest = InterfaceFixture;

TEST_F (ScriptCreatedComponentWrapperTest, OnlyChangesOfTheComponentsOwnTreeReachTheControl)
{
    build ("const var K = Content.addKnob(\"K\", 10, 10);");
    auto* w = wrapperNamed ("K");
    ASSERT_NE (w, nullptr);
    auto tree = w->getScriptComponent()->getPropertyValueTree();

    // A listener on a ValueTree also hears changes in its subtrees. The child uses the same
    // property name, so the wrapper can tell the two apart only by looking at which tree changed.
    juce::ValueTree child ("Child");
    tree.appendChild (child, nullptr);
    child.setProperty ("x", 300, nullptr);
    // There is no event to wait for when nothing should happen. The pause lets a wrong update
    // arrive before x is compared with the 10 from the script.
    runMessageLoopFor (100);
    EXPECT_EQ (w->getComponent()->getX(), 10);

    tree.setProperty ("x", 300, nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([w] { return w->getComponent()->getX() == 300; }));
}

TEST_F (ScriptCreatedComponentWrapperTest, ZLevelsMoveTheControlAmongItsSiblings)
{
    build ("const var A = Content.addKnob(\"A\", 0, 0);\nconst var B = Content.addKnob(\"B\", 0, 60);\nconst var C = Content.addKnob(\"C\", 0, 120);");
    auto* w = wrapperNamed ("B");
    ASSERT_NE (w, nullptr);
    auto* b = w->getComponent();

    // A false in atFront or atBack means that this end is not checked, not that the control must
    // be elsewhere.
    struct Case { int level; bool alwaysOnTop; bool atFront; bool atBack; };
    // The rows run in order on one control, because level 1 keeps the position it finds: at the
    // front after level 3, at the back after level 0. B is made between A and C, so it starts at
    // neither end among the knobs.
    const Case cases[] = {
        { 3, true,  true,  false },   // always on top
        { 1, false, true,  false },   // default: clears always-on-top, stays where it is
        { 0, false, false, true },    // back
        { 1, false, false, true },
        { 2, false, true,  false },   // front
    };

    for (const auto& c : cases)
    {
        w->zLevelChanged (c.level);
        runMessageLoopFor (20);

        // The last child is drawn on top and index 0 lies behind all the others.
        const auto index = content->getIndexOfChildComponent (b);
        EXPECT_EQ (b->isAlwaysOnTop(), c.alwaysOnTop) << c.level;

        if (c.atFront)
        {
            EXPECT_EQ (index, content->getNumChildComponents() - 1) << c.level;
        }

        if (c.atBack)
        {
            EXPECT_EQ (index, 0) << c.level;
        }
    }
}

TEST_F (ScriptCreatedComponentWrapperTest, TheValuePopupFitsItsTextAndGoesAfterTheDrag)
{
    build ("const var K = Content.addKnob(\"K\", 100, 100);\nK.set(\"showValuePopup\", \"Above\");\nK.setValue(0.5);");
    auto* w = wrapperNamed ("K");
    auto* s = get<OvSlider> ("K");
    ASSERT_NE (s, nullptr);

    w->showPopup();
    auto* popup = w->getValuePopup();
    ASSERT_NE (popup, nullptr);
    // The popup is a child of the interface, not of the knob, so the knob does not clip it and
    // both bounds can be compared in the same coordinates.
    EXPECT_EQ (popup->getParentComponent(), content.get());
    EXPECT_TRUE (popup->isAlwaysOnTop());

    // The default margin of 3: the text's width plus 2 * 3 + 5, the font's height plus 2 * 3.
    const auto& font = content->getValuePopupProperties()->getFont();
    // The slider formats the expected text itself, so the test does not depend on the number
    // format.
    const auto text = s->getTextFromValue (s->getValue());
    EXPECT_EQ (popup->getCurrentText(), text);
    EXPECT_EQ (popup->getWidth(), font.getStringWidth (text) + 11);
    EXPECT_EQ (popup->getHeight(), (int) font.getHeight() + 6);

    // Centred above the knob, 25 pixels up.
    EXPECT_EQ (popup->getX(), s->getBounds().getCentreX() - popup->getWidth() / 2);
    // The knob's top is at 100 and 100 - 25 gives 75; the popup's own height plays no part.
    EXPECT_EQ (popup->getY(), 75);

    // A new value shows within a refresh.
    s->setValue (0.75, juce::dontSendNotification);
    // The slider was changed without a notification, so the popup can learn of the value only by
    // asking the slider again.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return popup->getCurrentText() == s->getTextFromValue (0.75); }, 500));

    w->closePopupSoon();
    // Closing is delayed: the popup is still there right after the call and goes within the second
    // allowed below. The popup pointer must not be used after that.
    EXPECT_NE (w->getValuePopup(), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([w] { return w->getValuePopup() == nullptr; }, 1000));
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ScriptCreatedComponentWrapperTest, KeyPressesReachTheScriptAsTheConsumedKeysSay)
{
    // The consumed keys are pasted into the script as source, which is why the single words carry
    // quotes of their own and the lists carry brackets.
    struct Case { const char* consumed; int keyCode; bool consumedByControl; bool reachesScript; };
    // Two answers vary independently. With "all" the script hears the key and the control keeps
    // it; with "all_nonexclusive" the script hears it but the key travels on; with a list, a key
    // that is not in it does neither.
    const Case cases[] = {
        { "\"all\"",              'A', true,  true },
        { "\"all_nonexclusive\"", 'A', false, true },
        { "[\"B\"]",              'A', false, false },
        { "[\"B\"]",              'B', true,  true },
    };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        // A name of its own per case keeps the state of an earlier knob out of the next one. The
        // counter starts at 0 again because each build runs its declaration.
        const auto name = "K" + juce::String (caseIndex++);
        build ("const var K = Content.addKnob(\"" + name + "\", 0, 0);\n"
               "reg keys = 0;\n"
               "K.setKeyPressCallback(function(event) { keys = keys + 1; });\n"
               "K.setConsumedKeyPresses(" + c.consumed + ");");

        auto* w = wrapperNamed (name);
        ASSERT_NE (w, nullptr);
        EXPECT_TRUE (w->getComponent()->getWantsKeyboardFocus()) << c.consumed;

        // The return value tells JUCE whether the key is used up; false lets it go on to the
        // parent components.
        EXPECT_EQ (w->keyPressed (juce::KeyPress (c.keyCode), w->getComponent()), c.consumedByControl) << c.consumed;
        // The callback runs later. An expected call gets up to 2000 ms, an unwanted one only 200
        // ms to turn up. The result of the wait is ignored, since the exact count below decides.
        runMessageLoopUntil ([this] { return (int) instrument.evaluateLocked ("keys") > 0; }, c.reachesScript ? 2000 : 200);
        EXPECT_EQ ((int) instrument.evaluateLocked ("keys"), c.reachesScript ? 1 : 0) << c.consumed;
    }
}

// The script hears of focus only when the control gains or loses it: a focus change among
// other components, or a second one to the control, sends nothing.
TEST_F (ScriptCreatedComponentWrapperTest, OnlyGainingOrLosingTheFocusReachesTheKeyCallback)
{
    build ("const var K = Content.addKnob(\"K\", 0, 0);\n"
           "const var heard = [];\n"
           "K.setKeyPressCallback(function(event) { if (event.isFocusChange) heard.push(event.hasFocus ? \"gained\" : \"lost\"); });\n"
           "K.setConsumedKeyPresses(\"all\");");

    auto* w = wrapperNamed ("K");
    ASSERT_NE (w, nullptr);
    auto* control = w->getComponent();
    juce::Component other;

    // In order: other sends nothing, control sends "gained", the second control nothing, other
    // "lost", the second other and null nothing, control "gained" again. The null needs the cast
    // because the list's elements must have one type.
    for (auto* focused : { &other, control, control, &other, &other, (juce::Component*) nullptr, control })
        w->globalFocusChanged (focused);

    // Joining the entries into one text compares their number and order at once and shows them
    // when the check fails.
    const auto heard = [this] { return instrument.evaluateLocked ("heard.join(\",\")").toString(); };
    EXPECT_TRUE (runMessageLoopUntil ([&] { return heard() == "gained,lost,gained"; }, 3000)) << heard();
    // The wait above ends as soon as the text matches; this pause would reveal a surplus entry
    // that comes late.
    runMessageLoopFor (100);
    EXPECT_EQ (heard(), "gained,lost,gained");
}

TEST_F (ScriptCreatedComponentWrapperTest, AGlobalKeyCallbackTakesOnlyItsOwnModifiers)
{
    build ("const var K = Content.addKnob(\"K\", 0, 0);\n"
           "reg pressed = 0;\n"
           "Content.setKeyPressCallback(\"F5\", function(event) { pressed = pressed + 1; });");

    // The callback is registered for plain F5, so F5 with shift must be refused. It is sent first,
    // so that the count of exactly 1 below also shows that it did not reach the script.
    EXPECT_FALSE (content->keyPressed (juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (content->keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_TRUE (runMessageLoopUntil ([this] { return (int) instrument.evaluateLocked ("pressed") == 1; }));
}

TEST_F (ScriptCreatedComponentWrapperTest, FadesHideAndShowTheControl)
{
    build ("const var K = Content.addKnob(\"K\", 0, 0);");
    auto* c = componentNamed ("K");
    ASSERT_NE (c, nullptr);

    run ("K.fadeComponent(false, 50)");
    // The control stays visible while the 50 ms fade runs and is hidden only at its end.
    EXPECT_TRUE (runMessageLoopUntil ([c] { return ! c->isVisible(); }));

    run ("K.fadeComponent(true, 50)");
    // Visibility alone would hold from the start of the fade, so the alpha is awaited too. It has
    // to end at exactly 1, not merely near it.
    EXPECT_TRUE (runMessageLoopUntil ([c] { return c->isVisible() && c->getAlpha() == 1.0f; }));
}

TEST_F (ScriptCreatedComponentWrapperTest, TheValuePopupTakesTheInterfaceStyle)
{
    build ("Content.setValuePopupData({\"margin\": 5, \"fontSize\": 20});\n"
           "const var K = Content.addKnob(\"K\", 100, 100);\nK.set(\"showValuePopup\", \"Above\");");
    auto* w = wrapperNamed ("K");
    ASSERT_NE (w, nullptr);

    w->showPopup();
    auto* popup = w->getValuePopup();
    ASSERT_NE (popup, nullptr);

    const auto& font = content->getValuePopupProperties()->getFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
    // With the margin of 5 the width adds 2 * 5 + 5 = 15 to the text and the height adds 2 * 5 =
    // 10 to the font.
    EXPECT_EQ (popup->getWidth(), font.getStringWidth (popup->getCurrentText()) + 15);
    EXPECT_EQ (popup->getHeight(), (int) font.getHeight() + 10);
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ScriptCreatedComponentWrapperTest, ControlsInsideAPanelTakeItsCursorButButtonsKeepTheirOwn)
{
    build ("const var P = Content.addPanel(\"P\", 0, 0);\n"
           "P.setMouseCursor(\"CrosshairCursor\", 0xFFFFFFFF, [0.5, 0.5]);\n"
           "const var K = Content.addKnob(\"K\", 0, 0);\nK.set(\"parentComponent\", \"P\");\n"
           "const var B = Content.addButton(\"B\", 0, 60);\nB.set(\"parentComponent\", \"P\");\nB.set(\"mouseCursor\", \"PointingHandCursor\");\n"
           "const var C = Content.addButton(\"C\", 0, 90);\nC.set(\"parentComponent\", \"P\");\nC.set(\"mouseCursor\", \"ParentCursor\");\n"
           "const var Outside = Content.addKnob(\"Outside\", 300, 0);");

    const juce::MouseCursor crosshair (juce::MouseCursor::CrosshairCursor);

    struct Case { const char* name; bool takesPanelCursor; };
    // K sets no cursor and takes the panel's. B names a cursor and keeps it. C is a button too but
    // asks for "ParentCursor", so it gets the panel's. Outside has no panel as its parent and is
    // left alone.
    const Case cases[] = { { "K", true }, { "B", false }, { "C", true }, { "Outside", false } };

    for (const auto& c : cases)
    {
        auto* comp = componentNamed (c.name);
        ASSERT_NE (comp, nullptr) << c.name;
        EXPECT_EQ (comp->getMouseCursor() == crosshair, c.takesPanelCursor) << c.name;
    }

    // Above, B only had to differ from the crosshair; here it has to show the very cursor it asked
    // for.
    EXPECT_TRUE (componentNamed ("B")->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ScriptCreatedComponentWrapperTest, AStyleSheetWithALabelRuleSizesAndDrawsTheValuePopup)
{
    struct Case { const char* css; bool bySheet; };
    // Both rows give the knob a style sheet. Only the label rule hands the popup to the sheet; a
    // sheet that styles just the slider leaves size, shadow and drawing of the popup to the
    // interface.
    const Case cases[] = {
        { ".scriptslider { background: #333333; } label { background: #00FF00; padding: 10px; }", true },
        { ".scriptslider { background: #333333; }", false },     // no label rule: the interface's popup
    };

    for (const auto& c : cases)
    {
        build (juce::String ("const var K = Content.addKnob(\"K\", 100, 100);\nK.set(\"showValuePopup\", \"Above\");\n"
                             "const var laf = Content.createLocalLookAndFeel();\nlaf.setInlineStyleSheet(\"")
               + c.css + "\");\nK.setLocalLookAndFeel(laf);\nK.setValue(0.5);");
        auto* w = wrapperNamed ("K");
        auto* s = get<OvSlider> ("K");
        ASSERT_NE (s, nullptr) << c.css;

        w->showPopup();
        auto* popup = w->getValuePopup();
        ASSERT_NE (popup, nullptr) << c.css;

        const auto text = s->getTextFromValue (s->getValue());
        EXPECT_EQ (popup->getCurrentText(), text) << c.css;
        EXPECT_EQ (popup->isDrawnByStyleSheet(), c.bySheet) << c.css;
        EXPECT_EQ (popup->hasShadow(), ! c.bySheet) << c.css;

        const auto& font = content->getValuePopupProperties()->getFont();
        // The same sum as for the interface's default style: a margin of 3 gives 2 * 3 + 5 = 11.
        const auto defaultWidth = font.getStringWidth (text) + 11;

        if (c.bySheet)
        {
            // The padding of 10 on each side makes it larger than the text, and the sheet
            // fills it.
            EXPECT_GE (popup->getWidth(), 20 + 1) << c.css;
            // Two paddings of 10 make 20, and at least one pixel must be left for the text. The
            // exact size depends on the sheet's font, so only this lower limit is checked.
            EXPECT_GE (popup->getHeight(), 20 + 1) << c.css;

            // The popup is painted alone into a cleared image of its own size, so no pixel of the
            // interface can get into the probe.
            juce::Image image (juce::Image::ARGB, popup->getWidth(), popup->getHeight(), true);
            juce::Graphics g (image);
            popup->paintEntireComponent (g, false);
            // The pixel (2, 2) lies within the padding of 10, clear of the text, so it shows the
            // plain background.
            EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xFF00FF00)) << c.css;
        }
        else
        {
            EXPECT_EQ (popup->getWidth(), defaultWidth) << c.css;
            EXPECT_EQ (popup->getHeight(), (int) font.getHeight() + 6) << c.css;
        }

        // The text follows the value either way.
        s->setValue (0.75, juce::dontSendNotification);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return popup->getCurrentText() == s->getTextFromValue (0.75); }, 500)) << c.css;
    }
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ScriptCreatedComponentWrapperTest, APathCursorIsThePathFilledIntoEightyPixelsWithItsHotSpotAtTheFractions)
{
    // Both functions are static and need only this info, so the first part works without a script
    // or a control.
    ScriptingApi::Content::ScriptPanel::MouseCursorInfo info;
    info.path.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    info.colour = 0xFFFF0000;

    const auto image = ScriptCreatedComponentWrapper::createCursorImage (info);
    EXPECT_EQ (image.getWidth(), 80);
    EXPECT_EQ (image.getHeight(), 80);
    EXPECT_EQ (image.getPixelAt (40, 40), juce::Colour (0xFFFF0000));
    // The 10 x 10 square must be stretched over the whole image. Unscaled it would end at pixel 9,
    // and both the centre and this pixel near the bottom left corner would stay empty.
    EXPECT_EQ (image.getPixelAt (2, 77), juce::Colour (0xFFFF0000));

    struct Case { float x, y; juce::Point<int> spot; };
    // The spot is the fraction times 80, held between 0 and 79: 0.25 gives 20, while 1.0 gives 80,
    // one past the last pixel, and becomes 79. The product of 1.0e30 does not fit an int, so it
    // has to be limited before it is converted.
    const Case cases[] = {
        { 0.5f, 0.5f, { 40, 40 } },
        { 0.0f, 0.25f, { 0, 20 } },
        { 1.0f, 2.0f, { 79, 79 } },       // past the edge: held inside the image
        { -3.0f, 1.0e30f, { 0, 79 } },
    };

    for (const auto& c : cases)
    {
        info.hitPointX = c.x;
        info.hitPointY = c.y;
        EXPECT_EQ (ScriptCreatedComponentWrapper::getCursorHotSpot (info), c.spot) << c.x << ", " << c.y;
    }

    // On screen the panel's control takes a cursor of its own instead of a standard one.
    build ("const var P = Content.addPanel(\"P\", 0, 0);\nconst var arrow = Content.createPath();\n"
           "arrow.addRectangle([0, 0, 10, 10]);\nP.setMouseCursor(arrow, 0xFFFF0000, [0.5, 0.5]);");
    auto* c = componentNamed ("P");
    ASSERT_NE (c, nullptr);
    // A cursor made from an image has no standard counterpart to compare with, so the test only
    // rules out two standard ones.
    EXPECT_NE (c->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_NE (c->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
}

using ScriptCreatedComponentWrapperConcurrency = InterfaceFixture;

// The script grabs and drops a control's focus on its own thread while the message thread
// hears focus changes: the focus is changed on the message thread only.
TEST_F (ScriptCreatedComponentWrapperConcurrency, FocusRequestsFromTheScriptThreadReachTheMessageThread)
{
    build ("const var K = Content.addKnob(\"K\", 0, 0);");
    auto* w = wrapperNamed ("K");
    ASSERT_NE (w, nullptr);
    // The control and the script component are fetched before the thread starts, so the thread
    // itself looks nothing up.
    auto* control = w->getComponent();
    auto* knob = w->getScriptComponent();
    juce::Component other;
    // Written by one thread and read by the other, so it has to be atomic.
    std::atomic<bool> done { false };

    std::thread scriptSide ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            knob->loseFocus();
            knob->grabFocus();
        }

        done = true;
    });

    // This thread keeps reporting focus changes while the other one sends 600 requests. Running
    // the loop for 0 ms in each round lets the requests be handled in between instead of piling up
    // until the end.
    while (! done.load())
    {
        w->globalFocusChanged (&other);
        w->globalFocusChanged (control);
        runMessageLoopFor (0);
    }

    // The thread uses locals of this test by reference and has to end before they go.
    scriptSide.join();
    // Requests still waiting are handled while the interface exists. No value is compared
    // afterwards: the test is about both sides getting through to the end.
    runMessageLoopFor (100);
}

} // namespace orvo::testing
