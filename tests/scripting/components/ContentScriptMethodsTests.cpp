/*
 * Drives the script-side Content object from C++: a test compiles a small interface script,
 * evaluates further expressions against it under the script lock, and compares the JSON text of
 * the answer or the state that the C++ content object reports. Recorder structs stand in for the
 * views that listen for sizes, screenshots, guides, drags and text input. Results that arrive by
 * message need the message loop to run before they are checked. Several case tables run against
 * one script, so a row there starts from the state its predecessor left. The concurrency test at
 * the end uses no script and calls the static screen query from a second thread.
 */
#include "scripting/components/ScreenshotListener.h"
#include "scripting/components/TextInputData.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using Content = ScriptingApi::Content;

// The six coordinates all differ, so a recorded area such as "5 6 0 0" tells which component it
// came from. "MyKnob2" contains "Knob" for the pattern lookups, and the creation order is the
// order in which getAllComponents lists them. The const names stay usable in expressions evaluated
// after the compile.
const juce::String threeComponents = R"(
const var knob = Content.addTestComponent("Knob", 1, 2);
const var myKnob2 = Content.addTestComponent("MyKnob2", 3, 4);
const var button = Content.addTestComponent("Button", 5, 6);
)";

// Puts the whole value on one line, so arrays compare as plain text. Strings keep their quotes,
// which keeps the text "false" apart from the boolean false.
juce::String json (const juce::var& v)     { return juce::JSON::toString (v, true); }

// Keeps the sizes in order of arrival, so a size that is sent twice shows up as an additional
// entry instead of overwriting the first.
struct SizeRecorder
{
    juce::Array<juce::Point<int>> sizes;
    JUCE_DECLARE_WEAK_REFERENCEABLE (SizeRecorder)
};

// Logs all callbacks into one list, so a joined string checks both which calls came and their
// order across the different kinds.
struct GuideAndShotRecorder  : public ScreenshotListener
{
    // Logs the file name without its folder, because the temporary folder has another name in each
    // run. An area of 1, 2, 3, 4 gives "write shot.png 1 2 3 4".
    void writeScreenshot (const juce::File& target, juce::Rectangle<float> area) override
    {
        calls.add ("write " + target.getFileName() + " " + area.toString());
    }

    void beginScreenshot() override     { calls.add ("begin"); }
    int waitForScreenshot() override    { calls.add ("wait"); return 0; }
    void guidesChanged() override       { calls.add ("guides"); }

    juce::StringArray calls;
};

//==============================================================================
TEST (ContentScriptMethods, AddMethodsPlaceAtZeroWithOneArgumentAndReuseANameDuringOnInit)
{
    struct Case { const char* code; const char* expected; };
    // A missing coordinate counts as zero. In the third row the second call with the name "B"
    // returns the object made by the first and moves it to 10, 20, so no duplicate appears.
    const Case cases[] = {
        { "var r = Content.addTestComponent(\"B\"); r = [r.get(\"x\"), r.get(\"y\")];", "[0, 0]" },
        { "var r = Content.addTestComponent(\"C\", 5); r = [r.get(\"x\"), r.get(\"y\")];", "[5, 0]" },
        { "var first = Content.addTestComponent(\"B\"); var r = Content.addTestComponent(\"B\", 10, 20);"
          "r = [r == first, r.get(\"x\"), r.get(\"y\")];", "[true, 10, 20]" },
    };

    for (const auto& c : cases)
    {
        // A fresh script per case keeps a "B" from an earlier row from being the one that a later
        // row reuses.
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (c.code));
        EXPECT_EQ (json (s.evaluateLocked ("r")), c.expected) << c.code;
    }
}

TEST (ContentScriptMethods, AddMethodsAfterOnInitAddNothing)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (threeComponents));

    // The node count is taken before the late call, as a refused component must leave no trace in
    // the property tree either, not only in the component list.
    const auto numNodes = s.content().getContentProperties().getNumChildren();
    EXPECT_TRUE (s.evaluateLocked ("Content.addTestComponent(\"Late\", 1, 1)").isUndefined());
    EXPECT_EQ (s.content().getNumComponents(), 3);
    EXPECT_EQ (s.content().getContentProperties().getNumChildren(), numNodes);
}

TEST (ContentScriptMethods, LookupsByNameAndPattern)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (threeComponents));

    struct Case { const char* expression; const char* expected; };
    // A pattern may match a part of the name: "Knob" finds Knob and MyKnob2, in creation order.
    // The lone bracket is no valid regular expression and gives an empty list instead of an error.
    // Exact lookups are case sensitive, so "button" is not found.
    const Case cases[] = {
        { "Content.getComponent(\"Knob\") == knob", "true" },
        { "Content.getAllComponents(\".*\").length", "3" },
        { "Content.getAllComponents(\".*\")[2] == button", "true" },
        { "Content.getAllComponents(\"Knob\").length", "2" },
        { "Content.getAllComponents(\"Knob\")[1] == myKnob2", "true" },
        { "Content.getAllComponents(\"[\").length", "0" },
        { "Content.componentExists(\"Button\")", "true" },
        { "Content.componentExists(\"button\")", "false" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (json (s.evaluateLocked (c.expression)), c.expected) << c.expression;

    // A missing name and a wrong number of arguments must not yield a component. The check accepts
    // whatever non-object value comes back.
    for (auto* expression : { "Content.getComponent(\"Missing\")", "Content.getComponent()", "Content.getComponent(\"Knob\", \"Button\")" })
        EXPECT_FALSE (s.evaluateLocked (expression).isObject()) << expression;
}

TEST (ContentScriptMethods, PropertiesFromJSONGoToTheNamedComponent)
{
    InterfaceScript s;
    // The compile has to succeed although the JSON has a key that the component does not know; the
    // known keys beside it still take effect.
    ASSERT_TRUE (s.compileInterface (threeComponents + "Content.setPropertiesFromJSON(\"Button\", { \"text\": \"Go\", \"width\": 80, \"unknown\": 1 });"));

    // Index 0 reads the text and index 6 the width. The text of Knob is still its own name, which
    // shows that the change did not spill over to another component.
    EXPECT_EQ (s.component ("Button")->getScriptObjectPropertyByIndex (0).toString(), "Go");
    EXPECT_EQ ((int) s.component ("Button")->getScriptObjectPropertyByIndex (6), 80);
    EXPECT_EQ (s.component ("Knob")->getScriptObjectPropertyByIndex (0).toString(), "Knob");
}

//==============================================================================
TEST (ContentScriptMethods, TheSizeIsSentOnlyWhenBothSidesAreSetAndItChanged)
{
    InterfaceScript s;
    // Starts with one side at zero, so that setting the width alone leaves the size incomplete.
    ASSERT_TRUE (s.compileInterface ("Content.setHeight(0);"));

    SizeRecorder recorder;
    s.content().interfaceSizeBroadcaster.addListener (recorder, [] (SizeRecorder& r, int w, int h) { r.sizes.add ({ w, h }); }, false);

    struct Case { const char* code; int numSizes; const char* size; };
    // The rows build on each other, and numSizes is the total so far. The width alone sends
    // nothing, the height completes 800 x 100, and repeating it adds nothing. The full screen call
    // changes the size that the script reads while the total stays at 2.
    const Case cases[] = {
        { "Content.setWidth(800);", 0, "[800, 0]" },
        { "Content.setHeight(100);", 1, "[800, 100]" },
        { "Content.setHeight(100);", 1, "[800, 100]" },
        { "Content.makeFrontInterface(640, 480);", 2, "[640, 480]" },
        { "Content.makeFullScreenInterface();", 2, "[1024, 768]" },
    };

    for (const auto& c : cases)
    {
        s.evaluateLocked (c.code);
        // Gives a size that travels by message time to arrive, and also lets a surplus one show up
        // before the count is compared.
        testing::runMessageLoopFor (30);
        EXPECT_EQ (recorder.sizes.size(), c.numSizes) << c.code;
        EXPECT_EQ (json (s.evaluateLocked ("Content.getInterfaceSize()")), c.size) << c.code;
    }

    EXPECT_EQ (recorder.sizes[0], juce::Point<int> (800, 100));
    EXPECT_TRUE (s.script->isFront());
}

TEST (ContentScriptMethods, VisualGuidesSpanTheInterfaceAndANumberRemovesThemAll)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("Content.makeFrontInterface(600, 400);"));

    GuideAndShotRecorder listener;
    // Registered twice on purpose of the count below: four guide calls must give four
    // notifications, not eight.
    s.content().addScreenshotListener (&listener);
    s.content().addScreenshotListener (&listener);

    // With two numbers the zero picks the direction: [0, 100] is a horizontal line at y = 100 over
    // the full width of 600, [50, 0] a vertical one at x = 50 over the full height of 400, both
    // one pixel thick. Four numbers are a rectangle. The colour may be a number or a hex string.
    s.evaluateLocked ("Content.addVisualGuide([0, 100], 0xFFFF0000);");
    s.evaluateLocked ("Content.addVisualGuide([50, 0], 0xFF00FF00);");
    s.evaluateLocked ("Content.addVisualGuide([1, 2, 3, 4], \"0xFF0000FF\");");

    const auto& guides = s.content().getVisualGuides();
    ASSERT_EQ (guides.size(), 3);
    EXPECT_EQ (guides[0].type, Content::VisualGuide::HorizontalLine);
    EXPECT_EQ (guides[0].area, juce::Rectangle<float> (0, 100, 600, 1));
    EXPECT_EQ (guides[0].colour, juce::Colour (0xFFFF0000));
    EXPECT_EQ (guides[1].type, Content::VisualGuide::VerticalLine);
    EXPECT_EQ (guides[1].area, juce::Rectangle<float> (50, 0, 1, 400));
    EXPECT_EQ (guides[2].type, Content::VisualGuide::Rectangle);
    EXPECT_EQ (guides[2].area, juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_EQ (guides[2].colour, juce::Colour (0xFF0000FF));

    // A plain number in place of the array removes all guides, and the listener is told about that
    // as well, which makes the fourth notification.
    s.evaluateLocked ("Content.addVisualGuide(0, 0);");
    EXPECT_TRUE (s.content().getVisualGuides().isEmpty());
    EXPECT_EQ (listener.calls.joinIntoString (" "), "guides guides guides guides");
    s.content().removeScreenshotListener (&listener);
}

TEST (ContentScriptMethods, AScreenshotRunsThreePassesAndCreatesItsDirectory)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (threeComponents));

    juce::TemporaryFile temporary;
    // TemporaryFile only picks an unused name and does not create anything there, so the path can
    // serve as a directory that does not exist yet.
    const auto directory = temporary.getFile();

    // Without a listener nothing happens, not even the directory.
    s.content().createScreenshot ({ 0, 0, 10, 10 }, directory, "shot.jpg");
    EXPECT_FALSE (directory.exists());

    GuideAndShotRecorder listener;
    s.content().addScreenshotListener (&listener);
    // The area comes from the component itself: the button sits at 5, 6 and has no size, hence "5
    // 6 0 0". The name asks for jpg, but the file handed to the listener ends in png.
    s.content().createScreenshot (Content::getScreenshotArea (juce::var (s.component ("Button"))), directory, "shot.jpg");

    EXPECT_TRUE (directory.isDirectory());
    EXPECT_EQ (listener.calls.joinIntoString (" | "), "begin | wait | write shot.png 5 6 0 0");
    // Removed by hand with its contents, as the path was used as a folder and not as the single
    // file that TemporaryFile manages.
    directory.deleteRecursively();
}

TEST (ContentScriptMethods, AScreenshotNameLeadingOutOfItsDirectoryWritesNothing)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (threeComponents));

    juce::TemporaryFile temporary;
    const auto directory = temporary.getFile();
    ASSERT_TRUE (directory.createDirectory());

    GuideAndShotRecorder listener;
    s.content().addScreenshotListener (&listener);

    struct Case { const char* name; const char* calls; };
    // A name may lead into a subfolder, as "inside/shot" does. What counts is where the path ends:
    // "a/../../out" goes one level down and two up, so it lands beside the directory. Refused
    // names, the empty one included, do not even reach the "begin" call.
    const Case cases[] = {
        { "inside/shot", "begin | wait | write shot.png 1 2 3 4" },
        { "../out",      "" },
        { "a/../../out", "" },
        { "/tmp/out",    "" },
        { "",            "" },
    };

    for (const auto& c : cases)
    {
        // The recorder serves all rows, so the calls of the previous one have to go first.
        listener.calls.clear();
        s.content().createScreenshot ({ 1, 2, 3, 4 }, directory, c.name);
        EXPECT_EQ (listener.calls.joinIntoString (" | "), juce::String (c.calls)) << c.name;
    }

    s.content().removeScreenshotListener (&listener);
    directory.deleteRecursively();
}

TEST (ContentScriptMethods, ScriptsTakeScreenshotsIntoAFileObjectsDirectoryOnly)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (threeComponents));

    juce::TemporaryFile temporary;
    const auto directory = temporary.getFile();
    const auto path = directory.getFullPathName();

    GuideAndShotRecorder listener;
    s.content().addScreenshotListener (&listener);

    // The code is a juce::String here because the rows are put together at run time from the
    // temporary path; a raw pointer would outlive the joined text.
    struct Case { juce::String code; const char* calls; };

    // The area may be a component or an array of four numbers. The third row passes the very same
    // directory as plain text and is refused, since scripts have to hand over a file object. The
    // last two show that the rules for the name hold on this route too.
    const Case cases[] = {
        { "Content.createScreenshot(button, FileSystem.fromAbsolutePath('" + path + "'), 'shot')", "begin | wait | write shot.png 5 6 0 0" },
        { "Content.createScreenshot([1, 2, 3, 4], FileSystem.fromAbsolutePath('" + path + "'), 'a.jpg')", "begin | wait | write a.png 1 2 3 4" },
        { "Content.createScreenshot(button, '" + path + "', 'shot')",                                  "" },
        { "Content.createScreenshot(button, FileSystem.fromAbsolutePath('" + path + "'), '../out')",   "" },
        { "Content.createScreenshot(button, FileSystem.fromAbsolutePath('" + path + "'), '/tmp/out')", "" },
    };

    for (const auto& c : cases)
    {
        listener.calls.clear();
        s.evaluateLocked (c.code + ";");
        EXPECT_EQ (listener.calls.joinIntoString (" | "), juce::String (c.calls)) << c.code;
    }

    s.content().removeScreenshotListener (&listener);
    directory.deleteRecursively();
}

//==============================================================================
TEST (ContentScriptMethods, KeyPressCallbacksAreOnePerKey)
{
    // F5 is set twice, first to f and then to g. A key can be given by its name or as an object
    // with a key code and modifier flags.
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("inline function f(e) {}\ninline function g(e) {}\n"
                                     "Content.setKeyPressCallback(\"F5\", f);\n"
                                     "Content.setKeyPressCallback(\"F5\", g);\n"
                                     "Content.setKeyPressCallback({ \"keyCode\": 65, \"shift\": true }, f);"));

    // Two entries from three calls: the second F5 call replaced the function in the existing
    // entry, which kept its place at index 0.
    const auto& callbacks = s.content().getKeyPressCallbacks();
    ASSERT_EQ (callbacks.size(), 2);
    EXPECT_EQ (callbacks[0].key, juce::KeyPress (juce::KeyPress::F5Key));
    // Compares the object pointers, so the entry must hold the very function g and not merely an
    // equal one.
    EXPECT_EQ (callbacks[0].function.getObject(), s.evaluateLocked ("g").getObject());
    EXPECT_EQ (callbacks[1].key, juce::KeyPress (65, juce::ModifierKeys::shiftModifier, 0));

    // Passing undefined instead of a function takes the entry out, and the one for key code 65
    // moves up to index 0.
    s.evaluateLocked ("Content.setKeyPressCallback(\"F5\", undefined);");
    ASSERT_EQ (s.content().getKeyPressCallbacks().size(), 1);
    EXPECT_EQ (s.content().getKeyPressCallbacks()[0].key.getKeyCode(), 65);
}

TEST (ContentScriptMethods, CallAfterDelayCallsOnceLater)
{
    InterfaceScript s;
    // args starts at -1, so a call without arguments, which stores 0, can be told from no call at
    // all.
    ASSERT_TRUE (s.compileInterface ("var calls = 0;\nvar args = -1;\n"
                                     "function later() { calls = calls + 1; args = arguments.length; }"));

    EXPECT_TRUE (s.evaluateLocked ("Content.callAfterDelay(200, later)").isVoid());
    // A quarter of the delay has passed at most by intent of the numbers, 50 of 200 ms, so the
    // function must not have run yet.
    testing::runMessageLoopFor (50);
    EXPECT_EQ ((int) s.evaluateLocked ("calls"), 0);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("calls") == 1; }));
    EXPECT_EQ ((int) s.evaluateLocked ("args"), 0);
    // Waits longer than the delay once more: a timer that kept repeating would raise the count to
    // 2 in this time.
    testing::runMessageLoopFor (250);
    EXPECT_EQ ((int) s.evaluateLocked ("calls"), 1);
}

TEST (ContentScriptMethods, DragQueriesWithoutARunningDragAnswerNothing)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (threeComponents));

    EXPECT_EQ (json (s.evaluateLocked ("Content.refreshDragImage()")), "false");
    EXPECT_EQ (json (s.evaluateLocked ("Content.getComponentUnderDrag()")), "\"\"");

    struct Dragging  : public Content::RebuildListener
    {
        void contentWasRebuilt() override {}

        // Answers true for the actions 2 and 3 and writes the name for 3 alone. The two queries
        // below return exactly these answers, which shows that they come from the listener and not
        // from the content.
        bool onDragAction (int action, Content::ScriptComponent*, juce::var& data) override
        {
            if (action == 3)
                data = "Knob";

            return action == 2 || action == 3;
        }
    };

    Dragging view;
    s.content().addRebuildListener (&view);
    EXPECT_EQ (json (s.evaluateLocked ("Content.refreshDragImage()")), "true");
    EXPECT_EQ (json (s.evaluateLocked ("Content.getComponentUnderDrag()")), "\"Knob\"");
    s.content().removeRebuildListener (&view);
}

TEST (ContentScriptMethods, ModalTextInputReachesTheViewAndAnswersOnce)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (threeComponents + "var answers = [];\n"
                                     "inline function onText(ok, text) { answers.push([ok, text]); }"));

    // Holds on to the request that the broadcaster delivers, so the test can act on it after the
    // delivery has returned.
    struct View
    {
        Content::TextInputDataBase::Ptr request;
        JUCE_DECLARE_WEAK_REFERENCEABLE (View)
    };

    View view;
    s.content().textInputBroadcaster.addListener (view, [] (View& v, Content::TextInputDataBase::Ptr r) { v.request = r; }, false);

    // The width of 0 makes the editor take the full width of its parent: in a parent of 200 x 100
    // it becomes 200 x 20. The text "hello" is the start value and also what the answer carries
    // when nobody edits it.
    s.evaluateLocked ("Content.showModalTextInput({ \"parentComponent\": \"Knob\", \"text\": \"hello\", \"width\": 0 }, onText);");
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return view.request != nullptr; }));
    EXPECT_EQ (view.request->getParentComponentId(), "Knob");

    juce::Component parent;
    parent.setSize (200, 100);
    // The second show must do nothing; otherwise the parent would hold two editors.
    view.request->show (&parent);
    view.request->show (&parent);
    EXPECT_TRUE (view.request->hasBeenShown());
    ASSERT_EQ (parent.getNumChildComponents(), 1);
    EXPECT_EQ (parent.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 200, 20));

    // The view knows only the base type. Ending the input is a matter of the concrete type, so the
    // test casts down to play the user's part.
    auto* data = dynamic_cast<TextInputData*> (view.request.get());
    ASSERT_NE (data, nullptr);
    // The first finish decides the answer and takes the editor off the parent. The second, with
    // the opposite result, must not be passed on to the script.
    data->finish (false);
    data->finish (true);

    EXPECT_EQ (parent.getNumChildComponents(), 0);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("answers.length") == 1; }));
    // Leaves time for a second answer to arrive, so that the comparison of the whole array would
    // catch it.
    testing::runMessageLoopFor (50);
    EXPECT_EQ (json (s.evaluateLocked ("answers")), "[[false, \"hello\"]]");
}

TEST (ContentScriptMethods, DesktopQueriesReadTheMainDisplayAndTheMouse)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ({}));

    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);

    // The expected value is built as an array of x, y, width and height, the form in which the
    // script gets the bounds.
    const auto total = display->totalArea;
    EXPECT_EQ (json (s.evaluateLocked ("Content.getScreenBounds(true)")),
               json (juce::Array<juce::var> { total.getX(), total.getY(), total.getWidth(), total.getHeight() }));
    EXPECT_EQ ((int) s.evaluateLocked ("Content.isMouseDown()"), 0);
    EXPECT_FALSE ((bool) s.evaluateLocked ("Content.isCtrlDown()"));

    // A component under the mouse answers with its id and its tooltip.
    struct Tipped  : public juce::Component, public juce::SettableTooltipClient {};
    // The tooltip is read through JUCE's tooltip interface, so a bare Component would not do. The
    // window covers 100 to 300 on both axes, which puts the mouse position 150, 150 inside it.
    Tipped window;
    window.setComponentID ("Knob");
    window.setTooltip ("Turn me");
    window.setBounds (100, 100, 200, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 150.0f, 150.0f });
    // The window system needs the loop to show the window and to report the moved mouse.
    testing::runMessageLoopFor (100);

    // The X server is shared by the tests that run at once: another one may hold the mouse.
    if (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &window)
    {
        EXPECT_EQ (s.evaluateLocked ("Content.getComponentUnderMouse()").toString(), "Knob");
        EXPECT_EQ (s.evaluateLocked ("Content.getCurrentTooltip()").toString(), "Turn me");
    }

    window.removeFromDesktop();
}

TEST (ContentScriptMethods, ControlPresetsAreStoredAndAnUnknownOneRestoresNothing)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (threeComponents));

    juce::TemporaryFile temporary (".xml");
    // The path goes into a script string literal, where a backslash would start an escape
    // sequence.
    const auto path = temporary.getFile().getFullPathName().replace ("\\", "/");

    s.evaluateLocked ("knob.setValue(0.5)");
    s.evaluateLocked ("Content.storeAllControlsAsPreset(\"" + path + "\")");

    auto xml = juce::parseXML (temporary.getFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Preset"));
    EXPECT_NE (xml->getChildByName ("Content"), nullptr);

    // Moves the knob away from the stored 0.5, so a restore that took effect by mistake would be
    // seen. The unknown name must leave 0.25 in place and not reset it to a default.
    s.evaluateLocked ("knob.setValue(0.25)");
    s.evaluateLocked ("Content.restoreAllControlsFromPreset(\"NoSuchPreset\")");
    EXPECT_DOUBLE_EQ ((double) s.component ("Knob")->getValue(), 0.25);
}

TEST (ContentScriptMethods, PlainSettersAndClear)
{
    InterfaceScript s;
    // The toolbar and colour calls have no value checked below; for them the test asks only that
    // the script compiles and runs without an error.
    ASSERT_TRUE (s.compileInterface ("Content.setName(\"Main\");\n"
                                     "Content.setContentTooltip(\"Help\");\n"
                                     "Content.setValuePopupData({ \"fontSize\": 14 });\n"
                                     "Content.setUseHighResolutionForPanels(true);\n"
                                     "Content.setToolbarProperties({});\n"
                                     "Content.setColour(0, 0xFF00FF00);"));

    EXPECT_EQ (s.content().getContentName(), "Main");
    EXPECT_EQ (s.content().getContentTooltip(), "Help");
    EXPECT_EQ ((int) s.content().getValuePopupData()["fontSize"], 14);
    EXPECT_TRUE (s.content().isUsingHighResolutionForPanels());

    EXPECT_TRUE (s.content().hasMethod ("addTestComponent"));
    // Clearing the content takes the script methods themselves away, not only the components, so
    // later calls such as getComponent are no longer found on the object.
    s.evaluateLocked ("Content.clear();");
    EXPECT_FALSE (s.content().hasMethod ("addTestComponent"));
    EXPECT_FALSE (s.content().hasMethod ("getComponent"));
}

} // namespace
TEST (ContentScriptMethods, ValuePopupDataThatHoldsItselfGivesAScriptErrorNotACrash)
{
    InterfaceScript s;
    // Uses the plain compile instead of compileInterface because the error message is needed, not
    // only whether it worked.
    const auto failed = s.compile (s.makeScript ("var o = {}; o.me = o;\nContent.setValuePopupData(o);"));
    ASSERT_TRUE (failed.r.failed());
    EXPECT_TRUE (failed.r.getErrorMessage().contains ("The value holds itself")) << failed.r.getErrorMessage();
    // Breaks the cycle: a reference-counted object that holds itself never reaches a count of zero
    // and would not be freed.
    s.evaluateLocked ("o.me = 0");

    // The same instance must compile again after the failure and take over new data.
    ASSERT_TRUE (s.compileInterface ("Content.setValuePopupData({ \"fontSize\": 12 });"));
    EXPECT_EQ ((int) s.content().getValuePopupData()["fontSize"], 12);
}

} // namespace orvo

namespace orvo
{

// A script on its own thread asks for the screen while the message thread is busy (it may be
// waiting for the script lock that script holds): the answer may not wait for the message
// thread without end. Once the message thread answers, the call reads the displays itself.
TEST (ContentScriptMethodsConcurrency, ScreenBoundsAskedForOffTheMessageThreadNeverWaitForABusyMessageThreadForEver)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    // A machine without a screen has nothing to compare with, so the test is skipped there instead
    // of failing.
    if (display == nullptr)
        GTEST_SKIP() << "no display";

    const auto total = display->totalArea;
    const juce::var expected (juce::Array<juce::var> { total.getX(), total.getY(), total.getWidth(), total.getHeight() });
    // Called on the message thread first, where the answer needs no other thread.
    EXPECT_EQ (json (ScriptingApi::Content::getScreenBounds (true)), json (expected));

    for (const bool messageThreadBusy : { true, false })
    {
        // The flag is what both threads may touch at the same time. The plain answer is written
        // before the flag is set and read only after the join, so it needs no lock.
        std::atomic<bool> answered { false };
        juce::var answer;

        std::thread scriptSide ([&]
        {
            answer = ScriptingApi::Content::getScreenBounds (true);
            answered.store (true);
        });

        if (messageThreadBusy)
        {
            // Busy for three times the bound: no message is handled meanwhile.
            for (int waited = 0; waited < 3 * ScriptingApi::Content::screenBoundsWaitMs && ! answered.load(); waited += 10)
                juce::Thread::sleep (10);

            // No message was handled up to this point, so the other thread must have given up
            // waiting within the bound and answered by itself.
            EXPECT_TRUE (answered.load());
        }

        // The loop has to run before the join: joining at once would block the message thread that
        // the other side may be waiting for.
        while (! answered.load())
            testing::runMessageLoopFor (5);

        scriptSide.join();
        EXPECT_EQ (json (answer), json (expected)) << messageThreadBusy;
    }
}

} // namespace orvo
