/*
 * Drives a scripted two-page dialog through a content component and compares what is painted, what
 * the dialog holds and what the script's callbacks log. Statements go in through run() or
 * evaluateLocked(), clicks go to the component a hit test finds, and heard() reads the log back.
 * Showing, closing and callbacks travel over the message loop, so tests wait for a condition
 * before they use a dialog. Pointers into a dialog last only until it closes, is rebuilt or turns
 * to another page. Tests that build repeatedly reset content before the next build.
 */
#include "scripting/processors/wrappers/MultipageDialogWrapper.h"

#include "ui/multipage/Dialog.h"
#include "ui/multipage/ModalPopup.h"
#include "ui/multipage/PageBase.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/TextInput.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

using Backdrop = ScriptingApi::Content::ScriptMultipageDialog::Backdrop;

/** An interface of 600 x 400 whose script builds the two-page dialog "Dlg" (a text input, then
    a text) of 500 x 300 over all of it, and logs what its callbacks hear into "heard".
*/
struct MultipageDialogWrapperTest  : public InterfaceFixture
{
    // The code in more runs after both pages and the finish callback exist, so it can use dlg, p1,
    // p2 and t.
    void buildWithDialog (const juce::String& more = {})
    {
        // Only the two heights are set here. The widths the tests expect, 600 for the component
        // and 500 for the dialog, are the defaults.
        build ("var heard = [];\n"
               "function onName (id, value) { heard.push (id + \"=\" + value); }\n"
               "const var dlg = Content.addMultipageDialog (\"Dlg\", 0, 0);\n"
               "dlg.set (\"height\", 400);\n"
               "dlg.set (\"DialogHeight\", 300);\n"
               "const var p1 = dlg.addPage();\n"
               "const var t = dlg.add (p1, \"TextInput\", { \"ID\": \"name\", \"Text\": \"Name\", \"CallOnTyping\": true, \"Callback\": onName });\n"
               "const var p2 = dlg.addPage();\n"
               "dlg.add (p2, \"SimpleText\", { \"Text\": \"Second page\" });\n"
               "dlg.bindCallback (\"onFinish\", function (done, state) { heard.push (\"finish \" + done + \" \" + state.name); }, false);\n"
               + more);
        // JUCE's hit test skips invisible components, so clickAt() needs the content to be visible
        // even though there is no window.
        content->setVisible (true);
        runMessageLoopFor (50);
    }

    Backdrop* backdrop() const                  { return get<Backdrop> ("Dlg"); }
    // Null both when the interface has no such component and when the component has no dialog
    // open. As the lookup goes through content, a view must exist.
    multipage::Dialog* dialog() const           { auto* b = backdrop(); return b != nullptr ? b->getDialog() : nullptr; }

    // Written on one line, so the log can be compared with a literal such as ["name=ann"]; an
    // empty log gives [].
    juce::String heard()                        { return juce::JSON::toString (instrument.evaluateLocked ("heard"), true); }

    bool waitUntilHeard (const juce::String& expected)
    {
        // The whole log has to match, so an extra or repeated entry fails the wait just as a
        // missing one does.
        return runMessageLoopUntil ([&] { return heard() == expected; }, 3000);
    }

    /** Presses and releases the mouse on whatever the interface shows at the point. */
    juce::Component* clickAt (juce::Point<int> p)
    {
        // Finds the deepest visible component at the point. Callers compare the result with the
        // button they aimed at, which also shows that nothing lies over it.
        auto* target = content->getComponentAt (p);

        if (target == nullptr)
            return nullptr;

        // Mouse events carry positions relative to the component that receives them, so the point
        // is converted from content's coordinates.
        const auto local = target->getLocalPoint (content.get(), p).toFloat();
        const auto event = [&] (juce::ModifierKeys mods)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     target, target, juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 1, false);
        };

        // The handlers are called directly on the target, so no real mouse input is needed and the
        // click is complete when clickAt() returns.
        target->mouseDown (event (juce::ModifierKeys::leftButtonModifier));
        target->mouseUp (event ({}));
        return target;
    }

    juce::Point<int> centreOf (juce::Component& c) const
    {
        return content->getLocalArea (&c, c.getLocalBounds()).getCentre();
    }
};

TEST_F (MultipageDialogWrapperTest, AnUnshownDialogCoversNothing)
{
    build ({});
    // The reference picture comes from an interface without any components; the second build then
    // has to match it pixel for pixel at the sampled points.
    const auto bare = paint();
    content.reset();

    buildWithDialog();
    auto* b = backdrop();
    ASSERT_NE (b, nullptr);
    // The component already has its full bounds while hidden, but the dialog inside it is created
    // only when it is shown.
    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    EXPECT_EQ (b->getDialog(), nullptr);
    EXPECT_FALSE (b->isVisible());

    // The interface is painted as if there were no dialog at all.
    const auto image = paint();

    for (const auto p : { juce::Point<int> (10, 10), juce::Point<int> (300, 200) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), bare.getPixelAt (p.x, p.y));
}

TEST_F (MultipageDialogWrapperTest, ShowBuildsTheDialogCentredOnADarkBackdrop)
{
    buildWithDialog();
    const auto before = paint().getPixelAt (10, 10);

    run ("dlg.show (false);");
    auto* b = backdrop();
    ASSERT_TRUE (runMessageLoopUntil ([b] { return b->getDialog() != nullptr && b->isVisible(); }));

    auto* d = b->getDialog();
    // Centred in 600 x 400: (600 - 500) / 2 = 50 and (400 - 300) / 2 = 50. The point (10, 10) used
    // below therefore lies on the backdrop and (300, 200) in the dialog.
    EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (50, 50, 500, 300));
    EXPECT_TRUE (b->closesOnClick());
    EXPECT_EQ (d->getNumPages(), 2);
    ASSERT_NE (d->getCurrentPage(), nullptr);
    EXPECT_NE (multipage::Dialog::findPageBaseForID (*d, "name"), nullptr);

    // Beside the dialog the interface is darkened, nearly black; the dialog paints its own body.
    runMessageLoopFor (50);
    const auto image = paint();
    const auto beside = image.getPixelAt (10, 10);
    EXPECT_LT (beside.getBrightness(), 0.15f);
    EXPECT_NE (beside, before);
    EXPECT_NE (image.getPixelAt (300, 200), beside);
}

TEST_F (MultipageDialogWrapperTest, TheBackdropRepaintsWithTheBackgroundColourTheScriptSets)
{
    buildWithDialog();
    run ("dlg.show (false);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));

    struct Case { const char* statement; juce::uint32 expected; };

    // The colour comes as a hex string, as a number and as a decimal string; 4294901760 is
    // 0xffff0000. All three are fully opaque, so the painted pixel must equal the colour exactly,
    // whatever lies beneath.
    const Case cases[] = { { "dlg.set (\"bgColour\", \"0xff00ff00\");", 0xff00ff00 },
                           { "dlg.set (\"bgColour\", 0xff0000ff); dlg.sendRepaintMessage();", 0xff0000ff },
                           { "dlg.set (\"bgColour\", \"4294901760\"); dlg.sendRepaintMessage();", 0xffff0000 } };

    for (const auto& c : cases)
    {
        run (c.statement);
        // The backdrop is looked up again on each try and the colour may arrive later than run()
        // returns, hence a wait and not a plain check.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return backdrop()->getBackgroundColour().getARGB() == c.expected; })) << c.statement;
        runMessageLoopFor (20);

        // Beside the dialog the backdrop shows the colour; the dialog's style sheet gets it too.
        EXPECT_EQ (paint().getPixelAt (10, 10).getARGB(), c.expected) << c.statement;
        ASSERT_NE (dialog(), nullptr);
        EXPECT_EQ (dialog()->getStyleData().bgColour.getARGB(), c.expected) << c.statement;
    }
}

TEST_F (MultipageDialogWrapperTest, TheUserTypesGoesOnAndBackAndFinishesAndTheScriptHearsIt)
{
    buildWithDialog();
    run ("dlg.show (false);");
    auto* b = backdrop();
    ASSERT_TRUE (runMessageLoopUntil ([b] { return b->getDialog() != nullptr; }));
    auto* d = b->getDialog();
    runMessageLoopFor (50);

    // Typing into the page's text input reaches the state and, after the pause, the script.
    auto* input = dynamic_cast<multipage::factory::TextInput*> (multipage::Dialog::findPageBaseForID (*d, "name"));
    ASSERT_NE (input, nullptr);
    // The hit test must return the editor itself; a label or the backdrop lying over it would take
    // the user's clicks.
    EXPECT_EQ (content->getComponentAt (centreOf (input->editor())), &input->editor());
    clickAt (centreOf (input->editor()));
    input->editor().insertTextAtCaret ("ann");
    // The callback follows the typing after a pause, and the three letters inserted together must
    // give a single entry.
    ASSERT_TRUE (waitUntilHeard (R"(["name=ann"])")) << heard();
    EXPECT_EQ (instrument.evaluateLocked ("dlg.getState().name").toString(), "ann");

    // Next, at the point where the interface paints it.
    ASSERT_EQ (clickAt (centreOf (d->getNextButton())), &d->getNextButton());
    // The search covers only the page on display, so the input of the first page is gone. The
    // change of page happens within the click, without running the loop.
    EXPECT_EQ (multipage::Dialog::findPageBaseForID (*d, "name"), nullptr);
    EXPECT_EQ (d->getNextButton().getButtonText(), "Finish");

    ASSERT_EQ (clickAt (centreOf (d->getPrevButton())), &d->getPrevButton());
    // Going back creates the page's elements anew, so the earlier input pointer must not be used.
    // The text found in the new editor was kept by the state.
    input = dynamic_cast<multipage::factory::TextInput*> (multipage::Dialog::findPageBaseForID (*d, "name"));
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->editor().getText(), "ann");

    // The same button first leads to the second page and then, as Finish, ends the dialog.
    clickAt (centreOf (d->getNextButton()));
    ASSERT_EQ (clickAt (centreOf (d->getNextButton())), &d->getNextButton());

    // The finish reaches the script, then the dialog closes and the component hides.
    ASSERT_TRUE (runMessageLoopUntil ([b] { return b->getDialog() == nullptr; }, 3000));
    // The script's true joins the string as 1, followed by the name from the state. The earlier
    // typing entry is still in the log, because nothing clears it.
    ASSERT_TRUE (waitUntilHeard (R"(["name=ann", "finish 1 ann"])")) << heard();
    runMessageLoopFor (100);
    // Closing must also reach the script's own visible property, not just the component on screen.
    EXPECT_FALSE ((bool) instrument.evaluateLocked ("dlg.get (\"visible\")"));
    EXPECT_FALSE (b->isVisible());
}

TEST_F (MultipageDialogWrapperTest, TheScriptDrivesTheShownDialog)
{
    buildWithDialog();
    run ("dlg.show (false);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));

    // A value set by the script shows in the page's input.
    run ("dlg.setElementValue (t, \"bob\");");
    auto* input = dynamic_cast<multipage::factory::TextInput*> (multipage::Dialog::findPageBaseForID (*dialog(), "name"));
    ASSERT_NE (input, nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([input] { return input->editor().getText() == "bob"; }));

    run ("dlg.navigate (1, false);");
    // The caption changes to Finish on the last page, which makes it a sign that the navigation
    // has arrived.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return dialog()->getNextButton().getButtonText() == "Finish"; }));
    EXPECT_EQ (multipage::Dialog::findPageBaseForID (*dialog(), "name"), nullptr);

    // A property that shapes the dialog builds it again, at its new size.
    run ("dlg.set (\"DialogWidth\", 300);");
    // The old dialog is 500 wide, so waiting for a width of 300 tells the rebuilt one from it.
    // Centred again, its x is (600 - 300) / 2 = 150.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr && dialog()->getWidth() == 300; }));
    EXPECT_EQ (dialog()->getBounds(), juce::Rectangle<int> (150, 50, 300, 300));

    run ("dlg.cancel();");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() == nullptr && ! backdrop()->isVisible(); }));
}

TEST_F (MultipageDialogWrapperTest, AClickBesideTheDialogClosesItUnlessClosingAsks)
{
    // With ConfirmClose on, a click on the backdrop must leave the dialog open; with it off, the
    // click closes it.
    struct Case { bool confirmClose; bool closes; };
    const Case cases[] = { { false, true }, { true, false } };

    for (const auto& c : cases)
    {
        buildWithDialog (juce::String ("dlg.set (\"ConfirmClose\", ") + (c.confirmClose ? "true" : "false") + ");\n");
        run ("dlg.show (false);");
        auto* b = backdrop();
        ASSERT_TRUE (runMessageLoopUntil ([b] { return b->getDialog() != nullptr; }));
        EXPECT_EQ (b->closesOnClick(), c.closes);

        // (10, 10) is outside the dialog, which starts at (50, 50), so the backdrop itself must
        // receive the click.
        EXPECT_EQ (clickAt ({ 10, 10 }), b);
        // A fixed time, because in the second case nothing is expected to happen and there is no
        // condition to wait for.
        runMessageLoopFor (150);
        EXPECT_EQ (b->getDialog() == nullptr, c.closes) << c.confirmClose;
        EXPECT_EQ (instrument.evaluateLocked ("dlg.get (\"visible\")"), juce::var (! c.closes));

        // Drops the view of this round before the next build compiles a new script.
        content.reset();
    }
}

TEST_F (MultipageDialogWrapperTest, AClickOnTheDialogItselfNeverClosesIt)
{
    buildWithDialog();
    run ("dlg.show (false);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));
    runMessageLoopFor (50);
    // Makes sure the backdrop would react to a click; otherwise the clicks below would prove
    // nothing.
    ASSERT_TRUE (backdrop()->closesOnClick());

    const auto area = content->getLocalArea (dialog(), dialog()->getLocalBounds());

    // Three corners, each 5 pixels inside, and the centre. The bottom right is (550, 350) less 5,
    // giving (545, 345), still within the dialog.
    for (const auto p : { area.getTopLeft() + juce::Point<int> (5, 5), area.getCentre(),
                          area.getBottomRight() - juce::Point<int> (5, 5), juce::Point<int> (area.getX() + 5, area.getBottom() - 5) })
    {
        EXPECT_NE (clickAt (p), backdrop()) << p.toString();
        runMessageLoopFor (100);
        // Stops at the first point that closes the dialog, since the others need it open.
        ASSERT_NE (dialog(), nullptr) << p.toString();
    }
}

TEST_F (MultipageDialogWrapperTest, AViewMadeWhileTheDialogIsShownShowsItAtOnce)
{
    buildWithDialog();
    run ("dlg.show (false);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));

    // The new view is constructed before the assignment destroys the old one, so for a moment both
    // show the same script component.
    content = std::make_unique<ScriptContentComponent> (instrument.script);
    content->setSize (600, 400);

    // No message has to arrive first.
    ASSERT_NE (dialog(), nullptr);
    // Checked without running the loop: the constructor and setSize() alone must bring up the
    // dialog with its final bounds.
    EXPECT_TRUE (backdrop()->isVisible());
    EXPECT_EQ (dialog()->getBounds(), juce::Rectangle<int> (50, 50, 500, 300));
}

TEST_F (MultipageDialogWrapperTest, AModalPageShowsOverTheOpenDialogAndReportsToTheScript)
{
    buildWithDialog ("const var m = dlg.addModalPage();\n"
                     "dlg.add (m, \"TextInput\", { \"ID\": \"extra\" });\n"
                     "function onModal (index, state) { heard.push (\"modal \" + index + \" \" + state.extra); }\n");

    // Without an open dialog nothing is shown; a normal page is never shown as modal.
    run ("dlg.showModalPage (m, { \"extra\": \"x\" }, onModal);");
    run ("dlg.show (false);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));
    // The request made before the dialog opened is dropped, not kept until there is a dialog to
    // show it on.
    EXPECT_EQ (dialog()->getModalPopup(), nullptr);

    // p1 is an ordinary page, so the request is ignored although the dialog is now open.
    run ("dlg.showModalPage (p1, {}, onModal);");
    EXPECT_EQ (dialog()->getModalPopup(), nullptr);

    run ("dlg.showModalPage (m, { \"extra\": \"x\" }, onModal);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog()->getModalPopup() != nullptr; }));
    auto* popup = dialog()->getModalPopup();
    EXPECT_TRUE (popup->isVisible());
    // The input is looked for in the popup and not in the dialog, which proves that the modal page
    // was built there.
    EXPECT_NE (multipage::Dialog::findPageBaseForID (*popup, "extra"), nullptr);

    // Confirming the popup runs the page's check, which calls the script with the page and its state.
    EXPECT_EQ (clickAt (centreOf (popup->getOkButton())), &popup->getOkButton());
    // The index is that of m: p1, t, p2 and the text element were added before it and take 0 to 3.
    // The x is the value handed to showModalPage(), returned through the popup's state.
    ASSERT_TRUE (waitUntilHeard (R"(["modal 4 x"])")) << heard();
}


TEST_F (MultipageDialogWrapperTest, TheScriptHearsEachEndOfTheDialogOnce)
{
    // How the dialog ends, and what the script's finish hears: one report, never a finish
    // followed by a contradicting cancel.
    struct Case { const char* name; const char* expected; };
    // Nothing is typed in these cases, so state.name is empty and each entry ends in a space. The
    // 1 or 0 is the done flag: finished or cancelled.
    const Case cases[] = { { "finish", R"(["finish 1 "])" },
                           { "dialogCancel", R"(["finish 0 "])" },
                           { "scriptCancel", R"(["finish 0 "])" } };

    for (const auto& c : cases)
    {
        buildWithDialog();
        run ("dlg.show (false);");
        ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));
        runMessageLoopFor (50);

        const juce::String name (c.name);

        if (name == "finish")
        {
            // The first click goes to the second page, the second one finishes.
            clickAt (centreOf (dialog()->getNextButton()));
            clickAt (centreOf (dialog()->getNextButton()));
        }
        else if (name == "dialogCancel")
        {
            // Cancels from the dialog's side, while the last case cancels from the script; both
            // must give the same report.
            dialog()->cancel();
        }
        else
        {
            run ("dlg.cancel();");
        }

        ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() == nullptr; }, 3000)) << c.name;
        // Time for a second report to arrive after the close, which the comparison with the full
        // log would then reveal.
        runMessageLoopFor (300);
        EXPECT_EQ (heard(), juce::String (c.expected)) << c.name;

        content.reset();
    }
}

TEST_F (MultipageDialogWrapperTest, ShowingAndHidingManyTimesLeavesOneDialogThatWorks)
{
    buildWithDialog();

    // The last round, 29, is not a multiple of 3 and ends with a cancel, so the show after the
    // loop starts from a hidden dialog.
    for (int i = 0; i < 30; ++i)
    {
        run ("dlg.show (false);");

        // Every third round the screen does not catch up before the next message.
        if (i % 3 == 0)
            run ("dlg.cancel(); dlg.show (true); dlg.set (\"FontSize\", 18);");
        else
            run ("dlg.cancel();");
    }

    run ("dlg.show (false);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));
    runMessageLoopFor (100);
    // The script's dlg is the native component itself, which gives access to the state shared with
    // the dialogs that show it.
    auto* component = dynamic_cast<ScriptingApi::Content::ScriptMultipageDialog*> (instrument.evaluateLocked ("dlg").getObject());
    ASSERT_NE (component, nullptr);
    auto& state = component->getOrCreateState();
    // A dialog left over from any of the rounds would still be counted here.
    EXPECT_EQ (state.getNumDialogs(), 1);

    auto* input = dynamic_cast<multipage::factory::TextInput*> (multipage::Dialog::findPageBaseForID (*dialog(), "name"));
    ASSERT_NE (input, nullptr);
    input->editor().insertTextAtCaret ("z");

    // Each hide that arrived was one end of the dialog; the value typed now still arrives.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return heard().endsWith (R"("name=z"])"); }, 3000)) << heard();
}

TEST_F (MultipageDialogWrapperTest, ARecompileWhileTheDialogIsShownCallsNothingIntoTheOldScript)
{
    buildWithDialog();
    run ("dlg.show (false);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));
    runMessageLoopFor (50);

    // A typed value whose callback is still queued, and a modal page on its way, when the script goes.
    auto* input = dynamic_cast<multipage::factory::TextInput*> (multipage::Dialog::findPageBaseForID (*dialog(), "name"));
    ASSERT_NE (input, nullptr);
    // The compile follows without running the loop, so the pause before the callback is not over
    // when the script is replaced.
    input->editor().insertTextAtCaret ("q");

    // The new script uses the name Dlg again but does not show it, and declares its own empty log.
    // From here on heard() and dialog() refer to the new script.
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("var heard = [];\nContent.addMultipageDialog (\"Dlg\", 0, 0);\n",
                                                                              {}, {}, {}, {}, {}));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    // Longer than the typing pause, so a callback that survived the recompile would have run by
    // now.
    runMessageLoopFor (500);

    EXPECT_EQ (heard(), "[]");
    EXPECT_EQ (dialog(), nullptr);
}

TEST_F (MultipageDialogWrapperTest, ARecompileBetweenTheFinishAndTheCloseOrBeforeAModalPageArrivesHarmsNothing)
{
    // One round recompiles while the close is pending, the other while a modal page is still on
    // its way.
    for (const auto modal : { false, true })
    {
        buildWithDialog ("const var m = dlg.addModalPage();\n"
                         "dlg.add (m, \"TextInput\", { \"ID\": \"extra\" });\n");
        run ("dlg.show (false);");
        ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));
        runMessageLoopFor (50);

        if (modal)
        {
            // Not run(), which would run the message loop for 100 ms and let the modal page arrive
            // before the compile.
            instrument.evaluateLocked ("dlg.showModalPage (m, {}, function (i, s) { heard.push (i); });");
        }
        else
        {
            // The last page's finish: the close follows after a pause.
            clickAt (centreOf (dialog()->getNextButton()));
            clickAt (centreOf (dialog()->getNextButton()));
        }

        // The new script has no dialog at all, so whatever is still queued finds its component
        // gone.
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("var heard = [];\n", {}, {}, {}, {}, {}));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        runMessageLoopFor (600);
        EXPECT_EQ (heard(), "[]") << modal;

        content.reset();
        // Gives leftovers a chance to run once more with the view destroyed, before the next round
        // builds a new one.
        runMessageLoopFor (50);
    }
}

TEST_F (MultipageDialogWrapperTest, AHostileDescriptionFromTheScriptIsRefusedOrShownWithoutHarm)
{
    // Cyclic, absurdly deep and wrongly typed descriptions: the script gets -1 or a dialog, never a crash.
    buildWithDialog ("var cyc = { \"Text\": \"c\" }; cyc.Children = [cyc];\n"
                     "var deep = { \"Text\": \"d\" };\n"
                     "for (i = 0; i < 20000; i++) deep = { \"Type\": \"List\", \"Children\": [deep] };\n"
                     "const var rCyc = dlg.add (p1, \"List\", cyc);\n"
                     "const var rDeep = dlg.add (p1, \"List\", deep);\n"
                     "var parent = p2;\n"
                     "var chainEnded = false;\n"
                     "for (i = 0; i < 20000; i++) { var n = dlg.add (parent, \"List\", {}); if (n < 0) { chainEnded = true; break; } parent = n; }\n"
                     "const var rTypes = dlg.add (p2, \"Button\", { \"ID\": [1, 2], \"Text\": { \"a\": 1 }, \"Children\": 5, \"Type\": 7 });\n"
                     "dlg.setElementProperty (t, \"Children\", cyc);\n");

    // A description that contains itself has no end, so add() must refuse it as a whole and return
    // -1.
    EXPECT_EQ (instrument.evaluateLocked ("rCyc"), juce::var (-1));
    // Refused for its depth alone: 20000 nested lists, without a cycle.
    EXPECT_EQ (instrument.evaluateLocked ("rDeep"), juce::var (-1));
    // Wrongly typed fields are not a reason to refuse; the element is added and gets a valid
    // index.
    EXPECT_GE ((int) instrument.evaluateLocked ("rTypes"), 0);
    // The same depth limit must hold when the nesting grows by one add() at a time. The script
    // loop stops at the first negative result, which has to come before 20000 levels.
    EXPECT_TRUE ((bool) instrument.evaluateLocked ("chainEnded"));

    run ("dlg.show (false);");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialog() != nullptr; }));
    // The second page holds the long chain of lists and the oddly typed button, so going there
    // makes the dialog build and paint them.
    run ("dlg.navigate (1, false);");
    runMessageLoopFor (200);
    paint();

    // Sizes and style values of the wrong kind or absurd size rebuild the dialog without harm.
    for (const auto* code : { "dlg.set (\"DialogWidth\", 100000000);", "dlg.set (\"DialogHeight\", -5);",
                              "dlg.set (\"DialogWidth\", \"abc\");", "dlg.set (\"FontSize\", -1000);",
                              "dlg.set (\"FontSize\", 1e9);", "dlg.set (\"StyleSheet\", [1, 2]);",
                              "dlg.set (\"Font\", {});", "dlg.set (\"textColour\", \"zz\");" })
    {
        // The settings add up: each rebuild also carries the bad values set before it.
        run (code);
        runMessageLoopFor (100);
        // Even an absurd value must leave a dialog open, and the next statement needs one to work
        // on.
        ASSERT_NE (dialog(), nullptr) << code;
        paint();
    }

    // The script's own cycle is its to break.
    run ("cyc.Children = [];");
}

} // namespace orvo::testing
