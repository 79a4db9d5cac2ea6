/*
 * Checks how the draw functions and style sheets that a script gives to a look-and-feel object
 * reach the screen, and what is painted when they cannot run. A typical test compiles a short
 * script, fetches the C++ object through the script variable's name, paints into a small image and
 * compares single pixels, a style-sheet variable or the flag that tells whether the script was
 * called. Calls go to the object directly (drawWith), through a Laf with a black fill as fallback
 * (paintThrough), or to the style-sheet methods (StyledEditor with paintWith). Changes made
 * through property trees are checked after the message loop has run, because they are delivered
 * there. The script fixture holds the engine and the controller, so the order in which locals and
 * members are destroyed matters throughout.
 */
#include "scripting/components/ScriptedLookAndFeel.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/DialogLookAndFeel.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"
#include "language/interpreter/autocomplete/TokenProvider.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"
#include "ui/controls/GlobalLookAndFeelReset.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/FilterDragOverlay.h"
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"

#include <atomic>
#include <functional>
#include <thread>

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using ScriptingObjects::ScriptedLookAndFeel;

// Fully opaque primaries, the same values the scripts pass to g.fillAll. An opaque fill leaves the
// exact colour in the image, so the tests can compare pixels for equality without a tolerance.
const juce::Colour red (0xffff0000);
const juce::Colour green (0xff00ff00);
const juce::Colour blue (0xff0000ff);

ScriptedLookAndFeel::Ptr lookAndFeel (InterfaceScript& s, const char* name)
{
    // A variable that holds no object, or an object of another type, ends as a null pointer here,
    // because the cast of a null or foreign object gives null. Callers that go on to use the
    // result check it first where the type is in question.
    return dynamic_cast<ScriptedLookAndFeel*> (s.evaluate (name).getObject());
}

/** Calls the draw function into a small image and gives back its centre pixel. */
juce::Colour drawWith (ScriptedLookAndFeel& laf, const char* function, juce::var obj = new juce::DynamicObject(),
                       bool* called = nullptr)
{
    // The image starts cleared, so a pixel that nobody painted reads as transparent and cannot be
    // taken for one of the test colours.
    juce::Image img (juce::Image::ARGB, 8, 8, true);

    {
        // The braces end the graphics context before the pixel is read, since an image type may
        // hold drawing back until its context is gone.
        juce::Graphics g (img);
        // No component is passed, so the function sees just the keys of obj. The tests that need a
        // parent, component properties or a drawing remembered for one control call with a
        // component instead.
        const bool r = laf.callWithGraphics (g, function, obj, nullptr);

        // The flag is the return value of callWithGraphics. It is needed beside the pixel because
        // a call that paints the last good drawing also returns true, while false tells the caller
        // to draw built-in.
        if (called != nullptr)
            *called = r;
    }

    // The pixel at (4, 4) lies in the middle of the 8 by 8 image, away from edges that could be
    // blended.
    return img.getPixelAt (4, 4);
}

/** A content component with a style-sheet root, as the interface has one. */
struct StyledContent  : public juce::Component,
                        public simple_css::CSSRootComponent
{
};

//==============================================================================
TEST (ScriptedLookAndFeel, TheGlobalCallGivesOneObjectAndTheLocalCallANewOneEachTime)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var g1 = Engine.createGlobalScriptLookAndFeel();
const var g2 = Engine.createGlobalScriptLookAndFeel();
const var l1 = Content.createLocalLookAndFeel();
const var l2 = Content.createLocalLookAndFeel();
)"));

    // The first fetch is asserted to be non-null, because two null pointers would also compare
    // equal in the next check.
    auto g1 = lookAndFeel (s, "g1");
    ASSERT_NE (g1, nullptr);
    EXPECT_EQ (g1, lookAndFeel (s, "g2"));
    EXPECT_TRUE (g1->isGlobalObject());
    // The controller has to give out the very object the script holds, so the addresses are
    // compared and not some property of the objects.
    EXPECT_EQ (ScriptedLookAndFeel::getGlobal (&s.instrument), g1.get());
    EXPECT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (s.instrument.getGlobalLookAndFeel()), nullptr)
        << "the controller draws through a Laf";

    auto l1 = lookAndFeel (s, "l1");
    ASSERT_NE (l1, nullptr);
    // Two local calls in one script have to give two objects, otherwise a function registered for
    // one control would also change the other.
    EXPECT_NE (l1, lookAndFeel (s, "l2"));
    EXPECT_FALSE (l1->isGlobalObject());
}

// Each script call is made in a fresh instrument first, so that one call cannot hide the effect of
// another. A second script then makes several calls on one object and reads the result from the
// C++ side.
TEST (ScriptedLookAndFeel, ScriptMethodsChangeTheObjectAsTheScriptAsks)
{
    struct Case
    {
        const char* code;
        const char* expression;
        juce::var expected;
    };

    // The expression is evaluated after the compile. For the style-sheet property it is the
    // constant 1, so that row only shows that the script compiles; the stored value is checked
    // further down. The other rows ask for an image that was not loaded and expect false, not an
    // error.
    const Case cases[] = {
        { "laf.registerFunction(\"drawX\", 42);", "laf.isImageLoaded(\"x\")", false },
        { "laf.setStyleSheetProperty(\"c\", 0xFF112233, \"color\");", "1", 1 },
        { "laf.unloadAllImages();", "laf.isImageLoaded(\"\")", false },
        { "laf.loadImage(\"{PROJECT_FOLDER}missing.png\", \"M\");", "laf.isImageLoaded(\"M\")", false },
    };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (juce::String ("const var laf = Content.createLocalLookAndFeel();\n") + c.code));
        EXPECT_EQ (s.evaluate (c.expression), c.expected) << c.code;
    }

    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawX", 42);
laf.setStyleSheetProperty("c", 0xFF112233, "color");
laf.setStyleSheetProperty("plain", 12, "");
)"));

    auto laf = lookAndFeel (s, "laf");
    EXPECT_FALSE (laf->hasFunctionsRegistered()) << "a number is no function";
    // The type argument decides the stored form. With "color" the number 0xFF112233 becomes the
    // text "#FF112233", which a style sheet can read; with an empty type the number 12 stays 12.
    EXPECT_EQ (laf->getAdditionalProperties()["c"].toString(), "#FF112233");
    EXPECT_EQ ((int) laf->getAdditionalProperties()["plain"], 12);
}

// A path has to be turned into text before it can be a style-sheet variable. The script computes
// the expected text itself with toBase64, so the test depends on both sides using the same
// encoding and not on a fixed string. A value that is no path passes through unchanged, even
// though the type says "path".
TEST (ScriptedLookAndFeel, APathPropertyIsStoredAsThePathsBase64Text)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
const var p = Content.createPath();
p.addTriangle([0, 0], [1, 0], [0, 1]);
laf.setStyleSheetProperty("icon", p, "path");
laf.setStyleSheetProperty("notAPath", "text", "path");
const var expected = p.toBase64();
)"));

    auto laf = lookAndFeel (s, "laf");
    const auto stored = laf->getAdditionalProperties()["icon"];
    EXPECT_TRUE (stored.isString()) << "a text, not the path object";
    EXPECT_EQ (stored.toString(), s.evaluate ("expected").toString());
    EXPECT_EQ (laf->getAdditionalProperties()["notAPath"].toString(), "text");
}

// The size comes from a script and can be any number. Finite sizes are moved to the nearest limit,
// so 0 and -5 give the minimum and 1.0e9 the maximum. The square root of -1 and the division by
// zero give no finite number and therefore no nearest limit, so they end at the default height.
TEST (ScriptedLookAndFeel, TheGlobalFontKeepsAHeightAFontCanHave)
{
    struct Case
    {
        const char* size;
        float expected;
    };

    const Case cases[] = {
        { "22.0", 22.0f },
        { "0", ScriptedLookAndFeel::minimumFontHeight },
        { "-5", ScriptedLookAndFeel::minimumFontHeight },
        { "1.0e9", ScriptedLookAndFeel::maximumFontHeight },
        { "Math.sqrt(-1)", ScriptedLookAndFeel::defaultFontHeight },
        { "1.0 / 0.0", ScriptedLookAndFeel::defaultFontHeight },
    };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        // The size is pasted into the script as source text, which lets a row hold an expression
        // such as 1.0 / 0.0 that the script engine evaluates itself.
        ASSERT_TRUE (s.compileInterface (juce::String ("const var laf = Content.createLocalLookAndFeel();\n"
                                                       "laf.setGlobalFont(\"NoSuchFont\", ") + c.size + ");"));
        EXPECT_FLOAT_EQ (lookAndFeel (s, "laf")->getGlobalFont().getHeight(), c.expected) << c.size;
    }
}

// The debugger reads the object as a tree with one child for each registered function, in the
// order of registration: index 1 is drawComboBox. Index 2 is one past the end and has to give null
// rather than read outside the list.
TEST (ScriptedLookAndFeel, TheDebuggerShowsTheRegisteredFunctionsAsChildren)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawToggleButton", function(g, obj) {});
laf.registerFunction("drawComboBox", function(g, obj) {});
)"));

    auto laf = lookAndFeel (s, "laf");
    EXPECT_EQ (laf->getObjectName().toString(), "ScriptLookAndFeel");
    ASSERT_EQ (laf->getNumChildElements(), 2);
    EXPECT_EQ (laf->getChildElement (1)->getTextForName(), "%PARENT%.drawComboBox");
    EXPECT_EQ (laf->getChildElement (2), nullptr);
    // The count and the last name pin the list of draw functions. Adding, removing or moving a
    // name has to be followed here, and the test of the editor's tokens below compares against the
    // same list.
    EXPECT_EQ (ScriptedLookAndFeel::getAllFunctionNames().size(), 65);
    EXPECT_EQ (ScriptedLookAndFeel::getAllFunctionNames().getLast().toString(), "drawFlexAhdsrText");
}

// Compares the editor's suggestions with the full list of draw functions for a global object, a
// local object and a plain script object. The plain object is the counter-check: tokens have to
// depend on the type of the value, not on there being a variable.
TEST (ScriptedLookAndFeel, TheEditorOffersTheRegistrationOfEveryDrawFunctionOfEachLookAndFeelObject)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Engine.createGlobalScriptLookAndFeel();
const var localLaf = Content.createLocalLookAndFeel();
const var plain = { "x": 1 };
)"));

    auto* engine = s.script->getScriptEngine();
    ASSERT_NE (engine, nullptr);
    // The token provider works from the engine's debug information, so this is brought up to date
    // with the variables of the script just compiled before any tokens are asked for.
    engine->rebuildDebugInformation();

    OrvoJavascriptEngine::TokenProvider provider (engine);
    mcl::TokenCollection::List tokens;
    provider.addTokens (tokens);

    const auto& names = ScriptedLookAndFeel::getAllFunctionNames();

    for (const auto* objectName : { "laf", "localLaf", "plain" })
    {
        juce::StringArray offered;

        // A token belongs to an object by its dotPrefix, the text in front of the dot. Tokens of
        // other kinds fail the cast and are passed over.
        for (auto* t : tokens)
            if (auto* l = dynamic_cast<const LookAndFeelToken*> (t); l != nullptr && l->dotPrefix == objectName)
                offered.add (t->text);

        if (juce::String (objectName) == "plain")
        {
            EXPECT_TRUE (offered.isEmpty()) << "an object that is no look-and-feel offers no draw functions";
            continue;
        }

        // The equal count and the search for each name below work together: the search finds
        // missing names, the count finds extra or repeated ones.
        EXPECT_EQ (offered.size(), names.size()) << objectName;

        for (const auto& name : names)
        {
            // The offered text is the complete call, so that choosing it leaves an empty function
            // body to fill in. For the last name in the list and the object laf it starts with
            // laf.registerFunction("drawFlexAhdsrText", function(g, obj). The line breaks, the tab
            // and the blank are part of the comparison.
            const auto text = juce::String (objectName) + ".registerFunction(\"" + name.toString()
                            + "\", function(g, obj)\n{\n\t \n});";
            const int index = offered.indexOf (text);
            ASSERT_GE (index, 0) << text;

            for (auto* t : tokens)
                if (t->text == text)
                {
                    EXPECT_TRUE (t->description.startsWith ("Override the paint routine for `" + name.toString() + "`"));
                }
        }
    }
}

// An inline sheet has no file, yet it needs a name that changes when its code changes. Setting the
// same code twice has to give the same name, and other code another one.
TEST (ScriptedLookAndFeel, InlineStyleSheetsAreNamedByTheHashOfTheirCode)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
)"));

    auto laf = lookAndFeel (s, "laf");
    const juce::String code ("button { background: red; }");

    laf->setInlineStyleSheet (code);
    const auto first = laf->getCurrentStyleSheetFile();
    laf->setInlineStyleSheet (code);

    // The hash is a signed 64-bit number. The cast to unsigned keeps a minus sign out of the
    // expected name when the hash is negative.
    EXPECT_EQ (first, "inline_" + juce::String ((juce::uint64) code.hashCode64()));
    EXPECT_EQ (laf->getCurrentStyleSheetFile(), first);
    EXPECT_TRUE (laf->hasStyleSheetCode());

    laf->setInlineStyleSheet ("label { color: blue; }");
    EXPECT_NE (laf->getCurrentStyleSheetFile(), first);

    // Going from a valid inline sheet to a missing file replaces both the name and the code. The
    // old sheet must not stay in force under the new name.
    laf->setStyleSheet ("missing.txt");
    EXPECT_EQ (laf->getCurrentStyleSheetFile(), "missing.txt") << "a name without .css is still taken";
    EXPECT_FALSE (laf->hasStyleSheetCode()) << "a missing file gives an empty sheet";
}

TEST (ScriptedLookAndFeel, StyleSheetsParsedWhileTheScriptCompilesDoNotWaitForThemselves)
{
    // The compile holds the render lock for writing; the parse writes it again on that thread.
    InterfaceScript s;
    // If the parse waited for a lock its own thread holds, the compile would not return, so an
    // error here shows as a test that hangs rather than as a failed check.
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
laf.setInlineStyleSheet("button { background: red; }");
)"));

    EXPECT_TRUE (lookAndFeel (s, "laf")->hasStyleSheetCode());
}

//==============================================================================
TEST (ScriptedLookAndFeelDispatch, ADrawFunctionPaintsWhatItRecordedAndTheSecondRegistrationWins)
{
    // The same name is registered twice with red and then green, so the centre pixel tells which
    // of the two functions ran. The third function returns a value and goes through the call
    // without graphics.
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawToggleButton", function(g, obj) { g.fillAll(0xFFFF0000); });
laf.registerFunction("drawToggleButton", function(g, obj) { g.fillAll(0xFF00FF00); });
laf.registerFunction("getIdealPopupMenuItemSize", function(obj) { return 17; });
)"));

    auto laf = lookAndFeel (s, "laf");
    ASSERT_TRUE (laf->hasFunctionsRegistered());

    bool called = false;
    EXPECT_EQ (drawWith (*laf, "drawToggleButton", new juce::DynamicObject(), &called), green);
    EXPECT_TRUE (called);

    drawWith (*laf, "drawToggleButton");
    // The two draws above share a name and have no component, so they have to reuse one graphics
    // object. A new one for each repaint would make the number grow with each frame.
    EXPECT_EQ (laf->getNumGraphicsObjects(), 1) << "one graphics object serves every repaint";

    drawWith (*laf, "drawComboBox", new juce::DynamicObject(), &called);
    EXPECT_FALSE (called) << "no function of that name";

    // A void argument is enough, as the function ignores its parameter. A name without a function
    // gives a void result, which a caller can tell from a returned 17.
    const juce::var arg;
    EXPECT_EQ ((int) laf->callWithoutGraphics ("getIdealPopupMenuItemSize", &arg, 1), 17);
    EXPECT_TRUE (laf->callWithoutGraphics ("nothing", &arg, 1).isVoid());
}

// Follows one function through success, error and the calls after the error. The function reads
// the script variable fail, so the test can make it fail and recover without registering it again,
// because a new registration is a different situation from a function that works again by itself.
TEST (ScriptedLookAndFeelDispatch, AThrowingDrawFunctionShowsTheLastDrawingOnceThenTheBuiltInDrawingForGood)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
reg fail = false;
laf.registerFunction("drawToggleButton", function(g, obj)
{
    if (fail) { g.fillAll(0xFF0000FF); thisFunctionDoesNotExist(); }
    g.fillAll(0xFF00FF00);
});
)"));

    auto laf = lookAndFeel (s, "laf");
    // This good call is needed first: it leaves the green drawing that the failing call below
    // falls back to.
    EXPECT_EQ (drawWith (*laf, "drawToggleButton"), green);

    s.evaluate ("fail = true");

    bool called = false;
    // In the failing call the function fills with blue before it reaches the unknown name. Green
    // shows that the half-recorded drawing was thrown away and the earlier one painted. The flag
    // is true because something was painted, so the caller must not draw built-in on top of it.
    EXPECT_EQ (drawWith (*laf, "drawToggleButton", new juce::DynamicObject(), &called), green)
        << "the failing call paints the last good drawing";
    EXPECT_TRUE (called);
    EXPECT_TRUE (laf->getLastResult().failed());

    // The cause of the error is removed before the next call. The flag is still false, which shows
    // that the function is given up by its earlier failure and not tested anew at each repaint.
    s.evaluate ("fail = false");
    drawWith (*laf, "drawToggleButton", new juce::DynamicObject(), &called);
    EXPECT_FALSE (called) << "built-in from now on, even when the function would work again";
}

// A loop without end has to be handled like an error. One function hangs only once the variable
// hang is set, so that a good drawing exists first; the other hangs from its first call and has no
// drawing to fall back to, so its result is void.
TEST (ScriptedLookAndFeelDispatch, ADrawFunctionThatNeverReturnsIsCutOffAndTheBuiltInDrawingTakesOver)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
reg hang = false;
laf.registerFunction("drawToggleButton", function(g, obj)
{
    g.fillAll(0xFF00FF00);
    while (hang) { g.fillAll(0xFF0000FF); }
});
laf.registerFunction("getIdealPopupMenuItemSize", function(obj) { while (true) {} return 17; });
)"));

    auto laf = lookAndFeel (s, "laf");
    EXPECT_EQ (drawWith (*laf, "drawToggleButton"), green);

    // The paint runs on the message thread and holds the script lock: a loop without end would
    // freeze the interface and the script thread for good.
    const juce::var arg;
    auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (laf->callWithoutGraphics ("getIdealPopupMenuItemSize", &arg, 1).isVoid());
    // The bound is three times the limit of one call. That leaves room for a busy machine and for
    // the work around the call, yet still fails if the limit is not applied.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3.0 * ScriptedLookAndFeel::drawCallTimeLimitMs);

    s.evaluate ("hang = true");

    start = juce::Time::getMillisecondCounterHiRes();
    bool called = false;
    // The loop keeps filling with blue until it is stopped, so green can only come from the
    // drawing made before hang was set.
    EXPECT_EQ (drawWith (*laf, "drawToggleButton", new juce::DynamicObject(), &called), green)
        << "the cut-off call paints the last good drawing";
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3.0 * ScriptedLookAndFeel::drawCallTimeLimitMs);
    EXPECT_TRUE (called);
    EXPECT_TRUE (laf->getLastResult().failed());

    drawWith (*laf, "drawToggleButton", new juce::DynamicObject(), &called);
    EXPECT_FALSE (called) << "built-in from now on";

    // Calls of the script's own callbacks stay without a limit after the draw call.
    EXPECT_EQ ((int) s.evaluate ("1 + 1"), 2);
}

// The object handed to a draw function is filled from several sources, and the test sets a clash
// on purpose: the component's property "text" says one thing and the caller's object another. The
// caller's key has to win, while "custom", which only the component has, is added.
TEST (ScriptedLookAndFeelDispatch, TheObjectGetsTheComponentPropertiesButNoColourEntriesAndKeepsItsOwnKeys)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
reg seen;
laf.registerFunction("drawToggleButton", function(g, obj) { seen = obj; });
)"));

    auto laf = lookAndFeel (s, "laf");

    juce::Component parent, child;
    parent.setName ("ParentName");
    parent.setComponentID ("parentId");
    parent.addAndMakeVisible (child);
    child.getProperties().set ("custom", 5);
    child.getProperties().set ("text", "fromComponent");
    // JUCE keeps a colour set on a component among the component's properties, under a name that
    // starts with "jcclr". This call creates such an entry, so that the loop below has something
    // it could find.
    child.setColour (juce::ToggleButton::tickColourId, red);

    auto* obj = new juce::DynamicObject();
    // The var shares ownership of the object, so the raw pointer obj stays valid for as long as
    // props lives.
    juce::var props (obj);
    obj->setProperty ("text", "fromOverride");

    juce::Image img (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (img);
    ASSERT_TRUE (laf->callWithGraphics (g, "drawToggleButton", props, &child));

    // The function stored its second argument in the script variable seen, so this reads exactly
    // what a script author would get.
    auto seen = s.evaluate ("seen");
    EXPECT_EQ (seen["parentName"].toString(), "ParentName") << "the parent's name, not its id";
    EXPECT_EQ ((int) seen["custom"], 5);
    EXPECT_EQ (seen["text"].toString(), "fromOverride");

    for (const auto& p : seen.getDynamicObject()->getProperties())
        EXPECT_FALSE (p.name.toString().contains ("jcclr")) << p.name.toString();

    // A component without a parent has no parent name. The key has to be missing altogether, not
    // present with an empty text, so that a script can tell the two cases apart.
    juce::Component orphan;
    auto* obj2 = new juce::DynamicObject();
    ASSERT_TRUE (laf->callWithGraphics (g, "drawToggleButton", juce::var (obj2), &orphan));
    EXPECT_FALSE (s.evaluate ("seen").hasProperty ("parentName"));
}

// Two static helpers fill the object for a draw function. The first writes a colour as a number
// and gives 0 when the component does not have that colour itself, instead of asking the
// look-and-feel for a default. The second writes the id and tells by its result whether there was
// one.
TEST (ScriptedLookAndFeelDispatch, ColoursNeverSetOnTheComponentReadAsZero)
{
    juce::Component c;
    c.setColour (GlobalOrvoLookAndFeel::bgColour, juce::Colour (0xff112233));

    auto* obj = new juce::DynamicObject();
    juce::var keep (obj);
    ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "bgColour", c, GlobalOrvoLookAndFeel::bgColour);
    ScriptedLookAndFeel::Laf::setColourOrBlack (obj, "textColour", c, GlobalOrvoLookAndFeel::textColour);

    // As a signed 32-bit number 0xff112233 would be -15654349. The cast to 64 bits on both sides
    // checks that the script gets 4279312947, the same value as the literal 0xFF112233 in script
    // code.
    EXPECT_EQ ((juce::int64) obj->getProperty ("bgColour"), (juce::int64) 0xff112233) << "positive 64-bit ARGB";
    EXPECT_EQ ((juce::int64) obj->getProperty ("textColour"), 0);

    EXPECT_FALSE (ScriptedLookAndFeel::Laf::setIdProperty (obj, c)) << "no id and no floating tile";
    c.setComponentID ("knob");
    EXPECT_TRUE (ScriptedLookAndFeel::Laf::setIdProperty (obj, c));
    EXPECT_EQ (obj->getProperty ("id").toString(), "knob");
}

// Painting must not wait for the script side. Each of the two locks is held in turn by another
// thread while the test paints, and both times the call is skipped, the function counts as not
// defined and the paint returns at once.
TEST (ScriptedLookAndFeelDispatch, WhileTheScriptThreadHoldsTheScriptLockTheBuiltInDrawingRuns)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
reg numCalls = 0;
laf.registerFunction("drawToggleButton", function(g, obj) { numCalls++; g.fillAll(0xFF00FF00); });
)"));

    auto laf = lookAndFeel (s, "laf");
    auto* queue = s.instrument.getJavascriptThreadPool();
    ASSERT_NE (queue, nullptr);

    struct Holder
    {
        std::function<void()> take, release;
    };

    const Holder holders[] = {
        { [queue] { queue->getScriptLock()->enter(); }, [queue] { queue->getScriptLock()->exit(); } },
        { [queue] { queue->getLookAndFeelRenderLock()->enterWrite(); }, [queue] { queue->getLookAndFeelRenderLock()->exitWrite(); } },
    };

    for (const auto& h : holders)
    {
        // Both flags are declared before the thread that uses them, so they outlive it. The first
        // says that the lock is held, the second that the thread may let it go.
        std::atomic<bool> taken { false }, done { false };

        // The lock is taken on a thread of its own. Taken on the painting thread it would prove
        // nothing, since a lock can often be entered again by the thread that already holds it.
        std::thread scriptThread ([&]
        {
            h.take();
            taken = true;

            while (! done)
                std::this_thread::yield();

            h.release();
        });

        // Painting before the lock is really held would let the function run now and then, so the
        // test waits for the thread's signal first.
        while (! taken)
            std::this_thread::yield();

        bool called = true;
        drawWith (*laf, "drawToggleButton", new juce::DynamicObject(), &called);
        // Between the start of the thread and its join the checks are EXPECT, not ASSERT. A
        // failing ASSERT returns from the test at once, and destroying a std::thread that has not
        // been joined ends the whole program.
        EXPECT_FALSE (called) << "skipped, the caller draws built-in";
        EXPECT_FALSE (laf->isFunctionDefined ("drawToggleButton"));

        done = true;
        scriptThread.join();
    }

    // The pixel and the flag show what was painted; the counter shows that the function did not
    // run in either round, not even with its result thrown away.
    EXPECT_EQ ((int) s.evaluate ("numCalls"), 0);

    bool called = false;
    EXPECT_EQ (drawWith (*laf, "drawToggleButton", new juce::DynamicObject(), &called), green);
    EXPECT_TRUE (called) << "once the locks are free again";
}

// A script callback runs on the script thread under the script lock: a control repainted
// meanwhile keeps the look its function last drew instead of flickering to the built-in one.
TEST (ScriptedLookAndFeelDispatch, WhileTheScriptThreadRunsAFunctionThatDrewBeforeShowsItsLastDrawing)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
reg numCalls = 0;
laf.registerFunction("drawToggleButton", function(g, obj) { numCalls++; g.fillAll(0xFF00FF00); });
laf.registerFunction("drawComboBox", function(g, obj) { numCalls++; g.fillAll(0xFF0000FF); });
)"));

    auto object = lookAndFeel (s, "laf");
    // The drawing is asked for through a Laf as well as from the object itself, because a real
    // control goes through the look-and-feel and the component it passes takes part in finding its
    // last drawing.
    auto made = object->createScriptedLookAndFeel();
    auto& laf = dynamic_cast<ScriptedLookAndFeel::Laf&> (*made);
    auto* queue = s.instrument.getJavascriptThreadPool();
    ASSERT_NE (queue, nullptr);

    // One button lives through the whole test. The remembered drawing belongs to a component, so a
    // new component for each paint would have nothing to show.
    juce::Component button;
    button.setSize (8, 8);

    /** The override's protocol on a lasting component: the centre pixel, black when built-in. */
    auto paintButton = [&] (const char* function)
    {
        juce::Image img (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (img);

        // functionDefined is asked first and the call is made only if it says yes. While the
        // script lock is held, both have to succeed for a function that drew before, or the black
        // fill would show.
        if (! (laf.functionDefined (function) && laf.callScripted (g, function, new juce::DynamicObject(), &button)))
            g.fillAll (juce::Colours::black);

        return img.getPixelAt (4, 4);
    };

    ASSERT_EQ (paintButton ("drawToggleButton"), green);
    ASSERT_EQ (drawWith (*object, "drawToggleButton"), green);
    // Two paints have run the toggle function, one through the button and one without a component.
    // Both leave a last drawing, and the number 2 is the mark against which the locked phase is
    // compared at the end.
    ASSERT_EQ ((int) s.evaluate ("numCalls"), 2);

    struct Case
    {
        const char* name;
        std::function<void()> take, release;
        bool lastDrawingShown;
    };

    // The two locks lead to different results. Under the script lock the remembered drawing may be
    // shown; under the write lock of the renderer it may not be read, so the built-in drawing is
    // expected.
    const Case cases[] = {
        { "script lock", [queue] { queue->getScriptLock()->enter(); }, [queue] { queue->getScriptLock()->exit(); }, true },
        { "render write lock", [queue] { queue->getLookAndFeelRenderLock()->enterWrite(); },
                               [queue] { queue->getLookAndFeelRenderLock()->exitWrite(); }, false },
    };

    for (const auto& c : cases)
    {
        std::atomic<bool> taken { false }, done { false };

        std::thread scriptThread ([&]
        {
            c.take();
            taken = true;

            while (! done)
                std::this_thread::yield();

            c.release();
        });

        while (! taken)
            std::this_thread::yield();

        bool called = false;
        // This call passes no component, so it checks the last drawing kept for such calls, apart
        // from the one kept for the button.
        const auto drawn = drawWith (*object, "drawToggleButton", new juce::DynamicObject(), &called);

        if (c.lastDrawingShown)
        {
            EXPECT_EQ (paintButton ("drawToggleButton"), green) << c.name << ": the last drawing of the button";
            EXPECT_EQ (drawn, green) << c.name;
            EXPECT_TRUE (called) << c.name;
            // The combo box function has been registered but has not run yet, so there is no
            // drawing to repeat. The button's toggle drawing must not be used for it either.
            EXPECT_EQ (paintButton ("drawComboBox"), juce::Colours::black) << c.name << ": never drawn, so built-in";
        }
        else
        {
            EXPECT_EQ (paintButton ("drawToggleButton"), juce::Colours::black) << c.name << ": the cache may be emptied";
            EXPECT_FALSE (called) << c.name;
        }

        done = true;
        scriptThread.join();
    }

    // The count is read before the last paint, which runs the combo box function and would raise
    // it to 3.
    EXPECT_EQ ((int) s.evaluate ("numCalls"), 2) << "no function ran while the script side was busy";
    EXPECT_EQ (paintButton ("drawComboBox"), blue);
}

// A control made where a deleted one lived has never been drawn by the script: while the
// script thread is busy it draws built-in, not the drawing of the control that went.
TEST (ScriptedLookAndFeelDispatch, AControlAtTheAddressOfADeletedOneDoesNotShowItsLastDrawing)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawToggleButton", function(g, obj) { g.fillAll(0xFF00FF00); });
)"));

    auto object = lookAndFeel (s, "laf");
    auto made = object->createScriptedLookAndFeel();
    auto& laf = dynamic_cast<ScriptedLookAndFeel::Laf&> (*made);
    auto* queue = s.instrument.getJavascriptThreadPool();
    ASSERT_NE (queue, nullptr);

    // The same storage for both controls, as the allocator may well give it.
    alignas (juce::Component) unsigned char storage[sizeof (juce::Component)];

    auto paint = [&] (juce::Component& c)
    {
        juce::Image img (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (img);

        if (! (laf.functionDefined ("drawToggleButton")
                && laf.callScripted (g, "drawToggleButton", new juce::DynamicObject(), &c)))
            g.fillAll (juce::Colours::black);

        return img.getPixelAt (4, 4);
    };

    auto* first = new (storage) juce::Component();
    first->setSize (8, 8);
    // The first control has to be drawn by the script, otherwise there would be no old drawing
    // that the second one could wrongly show.
    ASSERT_EQ (paint (*first), green);
    // A control built by placement new is ended by calling its destructor. The storage stays, and
    // the next control is built at the same address with the same size, so neither address nor
    // size tells the two apart.
    first->~Component();

    auto* second = new (storage) juce::Component();
    second->setSize (8, 8);

    std::atomic<bool> taken { false }, done { false };

    std::thread scriptThread ([&]
    {
        queue->getScriptLock()->enter();
        taken = true;

        while (! done)
            std::this_thread::yield();

        queue->getScriptLock()->exit();
    });

    while (! taken)
        std::this_thread::yield();

    // The script lock is held, so only a remembered drawing could give green here. Black shows
    // that what was remembered went with the first control. The check is an EXPECT so that the
    // thread is still joined if it fails.
    EXPECT_EQ (paint (*second), juce::Colours::black) << "the deleted control's drawing";

    done = true;
    scriptThread.join();

    EXPECT_EQ (paint (*second), green) << "drawn by the script once it is free";
    // The array knows nothing of the component in it, so the destructor has to be called by hand
    // here as well.
    second->~Component();
}

//==============================================================================
/** One draw override's protocol through the look-and-feel: the scripted drawing when the call
    is made, a black fill (standing for the built-in drawing) otherwise.
*/
juce::Colour paintThrough (juce::LookAndFeel& lookAndFeel, const char* function = "drawAlertWindow")
{
    // The cast is to a reference, so a look-and-feel that is no Laf throws and fails the test at
    // this point instead of quietly painting black.
    auto& laf = dynamic_cast<ScriptedLookAndFeel::Laf&> (lookAndFeel);

    // The component is new for each call and has no earlier drawing, so the result shows the state
    // of the look-and-feel at this moment.
    juce::Component c;
    c.setSize (8, 8);

    juce::Image img (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (img);

    if (! (laf.functionDefined (function) && laf.callScripted (g, function, new juce::DynamicObject(), &c)))
        g.fillAll (juce::Colours::black);

    return img.getPixelAt (4, 4);
}

TEST (ScriptedLookAndFeelGlobal, EveryLafFollowsTheGlobalObjectAndItsFontUntilItIsRemoved)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Engine.createGlobalScriptLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(0xFF0000FF); });
laf.setGlobalFont("NoSuchFont", 22.0);
)"));

    // This Laf is given the controller and no object. It finds the global object through the
    // controller, which is why it can lose it later without being told.
    ScriptedLookAndFeel::Laf laf (&s.instrument);
    EXPECT_EQ (paintThrough (laf), blue);
    EXPECT_FLOAT_EQ (laf.getPopupMenuFont().getHeight(), 22.0f);

    juce::Component root;
    GlobalLookAndFeelReset::resetGlobalLookAndFeel (s.instrument, &root);

    // After the reset the same Laf has no object, its drawing is no longer the script's, and its
    // font goes from the script's 22 back to the built-in 14. All three are checked on the one
    // instance that worked before, because controls keep their Laf across a reset.
    EXPECT_EQ (laf.get(), nullptr);
    EXPECT_NE (paintThrough (laf), blue) << "built-in alert box";
    EXPECT_FLOAT_EQ (laf.getPopupMenuFont().getHeight(), 14.0f);
}

// The hook gives a look-and-feel only if there is a global object. The same instrument is compiled
// twice, first with a local object and then with a global one, so the difference can only come
// from the kind of object.
TEST (ScriptedLookAndFeelGlobal, TheControlHooksKnowTheScriptedLookAndFeels)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var laf = Content.createLocalLookAndFeel();"));

    EXPECT_EQ (ScriptedLookAndFeelHooks::createForNumberTag (&s.instrument), nullptr) << "no global object";

    ASSERT_TRUE (s.compileInterface ("const var laf = Engine.createGlobalScriptLookAndFeel();"));
    auto tag = ScriptedLookAndFeelHooks::createForNumberTag (&s.instrument);
    EXPECT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (tag.get()), nullptr);
}

TEST (ScriptedLookAndFeelGlobal, AnOverlayDrawsThroughTheGlobalObjectAndWithTheAlertLookWithoutOne)
{
    // Being an alert look is not enough, as a scripted look-and-feel could pass that test too. The
    // second cast rules out the scripted ones, so that true means the plain alert look.
    auto isAlertLookOnly = [] (juce::LookAndFeel* l)
    {
        return dynamic_cast<AlertWindowLookAndFeel*> (l) != nullptr
            && dynamic_cast<ScriptedLookAndFeel::LafBase*> (l) == nullptr;
    };

    // A null controller is allowed and gives the plain alert look, so an overlay has something to
    // draw with even where no controller exists.
    auto noController = ScriptedLookAndFeel::createLookAndFeelForController (nullptr);
    EXPECT_TRUE (isAlertLookOnly (noController.get()));

    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var localLaf = Content.createLocalLookAndFeel();"));
    EXPECT_TRUE (isAlertLookOnly (ScriptedLookAndFeel::createLookAndFeelForController (&s.instrument).get()))
        << "a local object is no global look";

    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Engine.createGlobalScriptLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(0xFF0000FF); });
)"));

    auto overlay = ScriptedLookAndFeel::createLookAndFeelForController (&s.instrument);
    ASSERT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (overlay.get()), nullptr);
    EXPECT_EQ (paintThrough (*overlay), blue);

    // The preset browser panel asks the same function through the controls' hook.
    FloatingTile tile (&s.instrument, nullptr);
    PresetBrowserPanel panel (&tile);
    EXPECT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (&panel.getBrowser().getLookAndFeel()), nullptr);
}

// The dialogs choose their look when it is created. The same controller is therefore asked twice,
// before and after a script has made the global object, and only the second result is a Laf.
TEST (ScriptedLookAndFeelGlobal, TheEnginesDialogsTakeTheGlobalLookWhenThereIsOne)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var x = 1;"));

    // Without a global object the dialogs keep the look the interface installed.
    auto plain = DialogLookAndFeel::createForController (&s.instrument);
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::LafBase*> (plain.get()), nullptr);

    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Engine.createGlobalScriptLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(0xFF0000FF); });
)"));

    auto scripted = DialogLookAndFeel::createForController (&s.instrument);
    ASSERT_NE (dynamic_cast<ScriptedLookAndFeel::Laf*> (scripted.get()), nullptr);
    EXPECT_EQ (paintThrough (*scripted), blue);
}

// The function names laf, so the object holds the function and the function's scope holds the
// object. If compiling anew did not drop the registered functions, the two would keep each other
// alive and old drawing code would stay in use.
TEST (ScriptedLookAndFeelGlobal, ARecompileWithoutRegistrationLetsTheOldFunctionsGo)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Engine.createGlobalScriptLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { laf.isImageLoaded("x"); g.fillAll(0xFF0000FF); });
)"));

    // The pointer keeps the object alive across both compiles. That also makes the comparison of
    // addresses further down meaningful, since a freed object's address could be given to a new
    // one.
    ScriptedLookAndFeel::Ptr global (ScriptedLookAndFeel::getGlobal (&s.instrument));
    ASSERT_NE (global, nullptr);
    EXPECT_TRUE (global->isFunctionDefined ("drawAlertWindow"));

    // The function's scope holds the object that holds the function: the recompile breaks it.
    ASSERT_TRUE (s.compileInterface ("const var x = 1;"));
    EXPECT_FALSE (global->isFunctionDefined ("drawAlertWindow"));

    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Engine.createGlobalScriptLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(0xFF00FF00); });
)"));
    // A new script gets the object the controller already has, and only its functions are new.
    // Everything that draws through the controller's global object therefore sees the new
    // functions without being set up again.
    EXPECT_EQ (ScriptedLookAndFeel::getGlobal (&s.instrument), global.get()) << "the controller keeps its object";
    EXPECT_TRUE (global->isFunctionDefined ("drawAlertWindow"));
}

TEST (ScriptedLookAndFeelGlobal, ClearingTheInstrumentLetsTheGlobalObjectGo)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Engine.createGlobalScriptLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(0xFF0000FF); });
)"));

    // A weak reference watches the object without keeping it alive. A counted pointer would make
    // the last check of this test impossible to pass.
    juce::WeakReference<ScriptedLookAndFeel> global (ScriptedLookAndFeel::getGlobal (&s.instrument));
    ASSERT_NE (global.get(), nullptr);

    s.instrument.clearPreset (juce::dontSendNotification);
    // The fixture's own hold on the script processor has to go as well, or the script and the
    // variable laf in it would live on.
    s.script = nullptr;

    // Part of the clean-up may be left to the message thread, so the loop lets messages run in
    // steps of 20 ms. It stops as soon as the object is gone and gives up after 50 steps, about
    // one second.
    for (int i = 0; i < 50 && global.get() != nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (ScriptedLookAndFeel::getGlobal (&s.instrument), nullptr)
        << "a script of the next instrument must not find the old object, whose script is gone";
    EXPECT_EQ (global.get(), nullptr);

    ScriptedLookAndFeel::Laf laf (&s.instrument);
    EXPECT_NE (paintThrough (laf), blue) << "built-in drawing";
}

//==============================================================================
TEST (ScriptedLookAndFeelLocal, TheComponentGetsScriptedStyleSheetOrCombinedDrawingByTheObjectsState)
{
    struct Case
    {
        const char* code;
        const char* kind;
    };

    // The three rows cover the states of the object that matter here: functions only, a sheet
    // only, or both. The look-and-feel is attached to the component after this code has run, so
    // the choice is made from the finished object.
    const Case cases[] = {
        { "laf.registerFunction(\"drawToggleButton\", function(g, obj) {});", "local" },
        { "laf.setInlineStyleSheet(\"button { background: red; }\");", "css" },
        { "laf.setInlineStyleSheet(\"button { background: red; }\"); laf.registerFunction(\"drawToggleButton\", function(g, obj) {});", "combined" },
    };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (juce::String ("const var a = Content.addTestComponent(\"A\", 0, 0);\n"
                                                       "const var laf = Content.createLocalLookAndFeel();\n")
                                         + c.code + "\na.setLocalLookAndFeel(laf);"));

        // The look-and-feel for a style sheet needs a root that holds the parsed sheets, and the
        // component on screen has to be inside it before the look-and-feel is made.
        StyledContent content;
        juce::Component onScreen;
        content.addAndMakeVisible (onScreen);

        auto made = s.component ("A")->createLocalLookAndFeel (&content, &onScreen);
        ASSERT_NE (made, nullptr) << c.code;

        // The combined type is asked for first, so that its name stays right even if it also
        // passes one of the later casts.
        const juce::String kind = dynamic_cast<ScriptedLookAndFeel::CombinedLaf*> (made.get()) != nullptr ? "combined"
                                : dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (made.get()) != nullptr     ? "css"
                                : dynamic_cast<ScriptedLookAndFeel::LocalLaf*> (made.get()) != nullptr   ? "local"
                                                                                                          : "other";
        EXPECT_EQ (kind, c.kind) << c.code;

        auto* holder = dynamic_cast<ScriptedLookAndFeelHooks::StyleSheetHolder*> (made.get());
        ASSERT_NE (holder, nullptr);
        // Each of the three kinds can be asked for its style-sheet part, but only the two made
        // with a sheet have one. Callers therefore have to check the returned pointer for null.
        EXPECT_EQ (holder->getStyleSheetLookAndFeel() != nullptr, juce::String (c.kind) != "local") << c.code;
    }
}

TEST (ScriptedLookAndFeelLocal, ALocalLafWhoseObjectIsGoneDrawsBuiltInWithTheBuiltInFont)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(0xFF0000FF); });
laf.setGlobalFont("NoSuchFont", 30.0);
)"));

    // The counted pointer that the helper returns lives only until the end of this statement, so
    // from here on the test itself keeps no reference to the object.
    auto made = lookAndFeel (s, "laf")->createScriptedLookAndFeel();
    EXPECT_EQ (paintThrough (*made), blue);
    EXPECT_FLOAT_EQ (made->getPopupMenuFont().getHeight(), 30.0f);

    // The script declares laf with var and not const var, so that it can be overwritten here. Its
    // function does not mention laf, so no cycle keeps the object alive after this assignment.
    s.evaluate ("laf = 0");

    EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::LocalLaf*> (made.get())->get(), nullptr);
    // With the object gone the look-and-feel still has to answer: get() gives null, the alert box
    // is not the script's blue, and the font goes from 30 back to 14.
    EXPECT_NE (paintThrough (*made), blue);
    EXPECT_FLOAT_EQ (made->getPopupMenuFont().getHeight(), 14.0f);
}

// A local look-and-feel keeps its object alive, so the object can outlive the script, its
// engine and the controller when the component's owner lets the look-and-feel go last: the
// object then lets go of its functions and graphics objects without any of them, and a
// function that names the object holds no cycle past the engine (the leak checker sees it).
TEST (ScriptedLookAndFeelLocal, AnObjectOutlivingItsControllerGoesCleanlyWithItsLastLookAndFeel)
{
    // The fixture is held by a pointer so that the test can end it at a chosen moment, ahead of
    // the look-and-feel.
    auto s = std::make_unique<InterfaceScript>();
    ASSERT_TRUE (s->compileInterface (R"(
var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(laf != 0 ? 0xFF0000FF : 0); });
)"));

    auto made = lookAndFeel (*s, "laf")->createScriptedLookAndFeel();
    EXPECT_EQ (paintThrough (*made), blue) << "a graphics object is cached for the call";

    // The order of these two lines is what is tested: script, engine and controller go first, the
    // look-and-feel after them. There is no check behind them; the test passes if the second line
    // can clean up without touching anything the first has destroyed.
    s.reset();
    made.reset();
}

// Variables reach a component's sheet from two sides: properties set on the script object ("size")
// and colours in the component's own data ("bgColour"). The test changes both after the
// look-and-feel was made, then changes the class, which gives the component another sheet.
TEST (ScriptedLookAndFeelLocal, StyleSheetVariablesFollowTheObjectAndTheComponentColours)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var a = Content.addTestComponent("A", 0, 0);
const var laf = Content.createLocalLookAndFeel();
laf.setInlineStyleSheet(".scripttestcomponent { background: var(--bgColour); } .other { color: red; }");
laf.setStyleSheetProperty("size", 12, "");
a.setLocalLookAndFeel(laf);
)"));

    StyledContent content;
    juce::Component onScreen;
    content.addAndMakeVisible (onScreen);

    auto* component = s.component ("A");
    auto made = component->createLocalLookAndFeel (&content, &onScreen);
    ASSERT_NE (dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (made.get()), nullptr);

    auto sheet = content.css.getForComponent (&onScreen);
    ASSERT_NE (sheet, nullptr);

    auto variable = [&] (const char* name)
    {
        auto current = content.css.getForComponent (&onScreen);
        return current != nullptr && current->getVariables() != nullptr ? current->getVariables()->getProperty (name).toString()
                                                                           : juce::String ("<none>");
    };

    EXPECT_EQ (variable ("size"), "12");

    component->getPropertyValueTree().setProperty ("bgColour", (juce::int64) 0xFF112233, nullptr);
    lookAndFeel (s, "laf")->setStyleSheetProperty ("size", 20, "");
    // The changes are delivered through the message loop, so it has to run before they can be
    // seen. The number 0xFF112233 then reads "#FF112233" and the size has gone from 12 to 20.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    EXPECT_EQ (variable ("bgColour"), "#FF112233");
    EXPECT_EQ (variable ("size"), "20");

    // One text with two class names separated by a blank has to become an array of two entries on
    // the component.
    component->getStyleSheetProperties().setProperty ("class", ".scripttestcomponent .other", nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    const auto classes = onScreen.getProperties()["class"];
    ASSERT_TRUE (classes.isArray());
    EXPECT_EQ (classes.size(), 2);
    EXPECT_EQ (variable ("bgColour"), "#FF112233") << "the new sheet keeps the variables";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

/** A CSSLaf for one component inside a styled content, built from a style sheet. */
struct StyledEditor
{
    StyledEditor (const juce::String& css, juce::Component& c, const juce::String& id = {})
    {
        // EXPECT is used because an ASSERT returns from the function it stands in, which a
        // constructor does not allow.
        EXPECT_TRUE (s.compileInterface ("const var laf = Content.createLocalLookAndFeel();"));
        object = dynamic_cast<ScriptedLookAndFeel*> (s.evaluate ("laf").getObject());
        // The sheet is set before the CSSLaf is made and the component is put into the content
        // before that too, since both are handed to its constructor.
        object->setInlineStyleSheet (css);

        content.setSize (200, 200);
        content.addAndMakeVisible (c);

        // An id is needed only for sheets that address the component as "#name". Without one,
        // rules can still match by class or by element.
        if (id.isNotEmpty())
            data.setProperty ("id", id, nullptr);

        laf = std::make_unique<ScriptedLookAndFeel::CSSLaf> (*object, content, c, data,
                                                             juce::ValueTree ("ComponentStyleSheetProperties"));
    }

    // Members are destroyed in reverse order: the look-and-feel first, then the content, the
    // object, the script fixture and last the data. The look-and-feel is built from all the
    // others, so new members have to be placed with this order in mind.
    juce::ValueTree data { "Component" };
    testing::InterfaceScript s;
    ScriptedLookAndFeel::Ptr object;
    StyledContent content;
    std::unique_ptr<ScriptedLookAndFeel::CSSLaf> laf;
};

// A point and a mid point have separate rules, and neither may stand in for the other. The second
// row therefore gives only the mid point a rule; its transparent colour is no expected pixel but a
// mark that chooses the other branch below.
TEST (ScriptedLookAndFeelCSSEditors, TablePointsComeFromTheirRuleOrTheBuiltInDrawingAndReadTheColours)
{
    struct Case
    {
        const char* css;
        juce::Colour expectedCentre;
    };

    const Case cases[] = {
        { ".tablepoint { background: #00FF00; }", juce::Colour (0xff00ff00) },
        { ".tablemidpoint { background: #0000FF; }", juce::Colour() },   // no point rule: built-in
    };

    for (const auto& c : cases)
    {
        TableEditor te;
        te.setSize (100, 50);
        StyledEditor e (c.css, te);

        juce::Image img (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (img);
            // The point covers 10 to 20 in both directions, so (15, 15) is its centre and lies
            // inside a square as well as a round shape.
            e.laf->drawTablePoint (g, te, { 10.0f, 10.0f, 10.0f, 10.0f }, false, false, false);
        }

        if (c.expectedCentre.isOpaque())
        {
            EXPECT_EQ (img.getPixelAt (15, 15), c.expectedCentre) << c.css;

            auto sheet = e.content.css.getWithAllStates (&te, simple_css::Selector (simple_css::SelectorType::Class, "tablepoint"));
            ASSERT_NE (sheet, nullptr);

            // The variables are written while the point is drawn, so a changed colour can be seen
            // only after another draw. The lambda does both steps in that order.
            auto variableAfterDrawing = [&]
            {
                juce::Graphics g (img);
                e.laf->drawTablePoint (g, te, { 10.0f, 10.0f, 10.0f, 10.0f }, false, false, false);
                return sheet->getVariables()->getProperty ("bgColour").toString();
            };

            // The colour is removed first to get the state "not set" for certain, whatever the
            // editor starts with. Once set, it is written as "0xFF112233", while colours from the
            // component's data are written with "#" in other tests of this code.
            te.removeColour (0x400);
            EXPECT_EQ (variableAfterDrawing(), "transparent") << "a colour not set on the editor";
            te.setColour (0x400, juce::Colour (0xff112233));
            EXPECT_EQ (variableAfterDrawing(), "0xFF112233");
        }
        else
        {
            EXPECT_NE (img.getPixelAt (15, 15), juce::Colour (0xff0000ff)) << c.css;
        }
    }
}

// The table's value label comes from the element "label", placed by the sheet inside the
// editor; without that rule the built-in label is drawn in its text box; neither draws when
// the editor hides its value labels.
TEST (ScriptedLookAndFeelCSSEditors, TheTableValueLabelComesFromTheLabelRuleOnlyWhileValuesShow)
{
    struct Case { const char* css; bool shown; const char* drawn; };

    // Rule or no rule is combined with labels shown or hidden. The two hidden rows expect an empty
    // image, so the switch of the editor has to win over the sheet as well as over the built-in
    // label.
    const Case cases[] = {
        { "label { background: #00FF00; text-align: center; vertical-align: top; }", true, "rule" },
        { "label { background: #00FF00; }", false, "nothing" },
        { ".tablepoint { background: #00FF00; }", true, "built-in" },
        { ".tablepoint { background: #00FF00; }", false, "nothing" },
    };

    for (const auto& c : cases)
    {
        TableEditor te;
        te.setSize (100, 50);
        te.setShowValueLabel (c.shown);
        // The built-in box gets a colour that occurs in none of the sheets, so that blue pixels
        // can only come from it.
        te.setColour (TableEditor::overlayBgColour, juce::Colour (0xff0000ff));
        StyledEditor e (c.css, te);

        juce::Image img (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (img);
            e.laf->drawTableValueLabel (g, te, juce::Font (12.0f), "0.5", { 70, 30, 20, 10 });
        }

        // These counters hide the colour constants of the same names, which is why the colours are
        // written out in the loop.
        int green = 0, blue = 0, drawn = 0;
        juce::Rectangle<int> greenArea;

        for (int y = 0; y < 50; ++y)
        {
            for (int x = 0; x < 100; ++x)
            {
                const auto p = img.getPixelAt (x, y);
                drawn += p.isTransparent() ? 0 : 1;

                if (p == juce::Colour (0xff00ff00))
                {
                    ++green;
                    // The first green pixel starts the area and each later one widens it, so at
                    // the end it is the smallest box around the label drawn by the rule.
                    greenArea = greenArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                    : greenArea.getUnion ({ x, y, 1, 1 });
                }

                blue += p == juce::Colour (0xff0000ff) ? 1 : 0;
            }
        }

        const juce::String what (c.drawn);

        if (what == "rule")
        {
            EXPECT_GT (green, 0) << c.css;
            EXPECT_EQ (blue, 0) << c.css;
            // The text box passed in starts at y = 30 and has its centre at x = 80. A label that
            // begins above y = 5 and is centred near 50 in a width of 100 must have been placed by
            // the rule. The tolerance of 3 allows for rounding of the text's width.
            EXPECT_LT (greenArea.getY(), 5) << "at the top of the editor, not in the text box";
            EXPECT_NEAR (greenArea.getCentreX(), 50, 3) << "centred in the editor";
        }
        else if (what == "built-in")
        {
            EXPECT_EQ (green, 0) << c.css;
            // The text box has 200 pixels, of which the text covers some and its blended edges
            // more, so a loose lower bound is used instead of a count.
            EXPECT_GT (blue, 20) << "the built-in box";
            EXPECT_TRUE (img.getPixelAt (50, 10).isTransparent()) << "only in its text box";
        }
        else
        {
            EXPECT_EQ (drawn, 0) << c.css;
        }
    }
}

/** Paints into an image of the component's size. */
template <typename Fn>
juce::Image paintWith (juce::Component& c, Fn&& fn)
{
    // An image needs at least one pixel in each direction, so a component without a size gets a 1
    // by 1 image instead of an invalid one.
    juce::Image img (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (img);
    fn (g);
    return img;
}

juce::String variableOf (simple_css::StyleSheet::Ptr sheet, const char* name)
{
    return sheet != nullptr && sheet->getVariables() != nullptr ? sheet->getVariables()->getProperty (name).toString()
                                                                : juce::String ("<none>");
}

juce::Path pathFromVariable (const juce::String& text)
{
    juce::MemoryBlock mb;
    mb.fromBase64Encoding (text);
    juce::Path p;
    p.loadPathFromData (mb.getData(), mb.getSize());
    return p;
}

// The opaque colours that "#00FF00" and "#0000FF" in the sheets produce.
const juce::Colour sheetGreen (0xff00ff00);
const juce::Colour sheetBlue (0xff0000ff);

// The pack's background comes from its sheet; its sliders get the class "packslider" once,
// while the first has no class, and take the pack's variables; the element "label" places
// the value label. A pack whose first slider has a class keeps classes and label area.
TEST (ScriptedLookAndFeelCSSEditors, ASliderPacksSlidersGetThePackClassOnceAndTheLabelRulePlacesItsValueLabel)
{
    struct Case { bool firstHasClass; };

    for (const auto c : { Case { false }, Case { true } })
    {
        SliderPack pack;
        pack.setNumSliders (4);
        pack.setSize (160, 80);
        StyledEditor e ("#pack { background: #00FF00; } .packslider { color: red; } "
                        "label { background: #0000FF; text-align: right; vertical-align: top; }",
                        pack, "pack");

        // Only the first slider gets a class here, as it alone decides whether the pack hands out
        // its own. The last slider is inspected later and must then have none at all.
        if (c.firstHasClass)
            simple_css::ComponentStyleProperties::writeClassSelectors (*pack.getSlider (0),
                                                                      { simple_css::Selector (simple_css::SelectorType::Class, "mine") }, false);

        // The default label area and the variable "size" are fixed before the paint, because
        // painting the background is what gives the sliders their class, passes on the variables
        // and moves the label area.
        const auto defaultArea = pack.getValueLabelArea();
        e.content.css.getForComponent (&pack)->setPropertyVariable ("size", "3");

        const auto img = paintWith (pack, [&] (juce::Graphics& g) { e.laf->drawSliderPackBackground (g, pack); });
        EXPECT_EQ (img.getPixelAt (80, 40), sheetGreen);

        const auto classes = simple_css::ComponentStyleProperties::getClassSelectorsForComponent (*pack.getSlider (3));

        if (c.firstHasClass)
        {
            EXPECT_TRUE (classes.empty()) << "left as they were";
            EXPECT_EQ (pack.getValueLabelArea(), defaultArea);
        }
        else
        {
            ASSERT_EQ (classes.size(), 1u);
            EXPECT_EQ (classes[0].name, "packslider");
            EXPECT_EQ (variableOf (e.content.css.getForComponent (pack.getSlider (3)), "size"), "3") << "the pack's variables";

            const auto area = pack.getValueLabelArea();
            // The rule aligns the label right and top, so the area ends at the pack's width of 160
            // and starts at y = 0. It is narrower than the pack, so it was measured from a text
            // and not just set to the full width.
            EXPECT_NE (area, defaultArea);
            EXPECT_EQ (area.getRight(), 160) << "right-aligned by the rule";
            EXPECT_EQ (area.getY(), 0);
            EXPECT_LT (area.getWidth(), 160);
        }
    }

    // Without a sheet the built-in background.
    SliderPack pack;
    pack.setSize (160, 80);
    StyledEditor e (".other { background: #00FF00; }", pack, "pack");
    const auto img = paintWith (pack, [&] (juce::Graphics& g) { e.laf->drawSliderPackBackground (g, pack); });
    EXPECT_NE (img.getPixelAt (80, 40), sheetGreen);
}

// A colour set on the script component reaches the pack's sheet and its sliders' sheets.
TEST (ScriptedLookAndFeelCSSEditors, AColourOfASliderPackReachesTheSheetsOfItsSliders)
{
    SliderPack pack;
    pack.setNumSliders (3);
    pack.setSize (90, 40);
    StyledEditor e ("#pack { background: #000000; } .packslider { color: red; }", pack, "pack");
    // The sliders get their class with this first paint. Without it they would have no sheet that
    // the colour could reach.
    paintWith (pack, [&] (juce::Graphics& g) { e.laf->drawSliderPackBackground (g, pack); });

    // The colour is set in the component's data, not on the pack, which is the way a script sets
    // it. After the message loop has run, the pack and each of its sliders show the same text.
    e.data.setProperty ("itemColour", (juce::int64) 0xFF112233, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    EXPECT_EQ (variableOf (e.content.css.getForComponent (&pack), "itemColour"), "#FF112233");

    for (int i = 0; i < pack.getNumSliders(); ++i)
        EXPECT_EQ (variableOf (e.content.css.getForComponent (pack.getSlider (i)), "itemColour"), "#FF112233") << i;
}

TEST (ScriptedLookAndFeelCSSEditors, TheSliderPackFlashAndRightClickLineBecomeVariablesOfTheirSheets)
{
    SliderPack pack;
    pack.setNumSliders (4);
    pack.setSize (160, 80);
    StyledEditor e ("#pack { background: #000000; } .packslider { color: red; } .sliderpackline { background: #00FF00; border-size: 4; }",
                    pack, "pack");

    // The flash value is written to the sheet of a single slider, so the sliders need their class
    // from a background paint first.
    paintWith (pack, [&] (juce::Graphics& g) { e.laf->drawSliderPackBackground (g, pack); });

    const auto img = paintWith (pack, [&] (juce::Graphics& g)
    {
        e.laf->drawSliderPackFlashOverlay (g, pack, 2, { 80, 0, 40, 80 }, 0.25f);
        e.laf->drawSliderPackRightClickLine (g, pack, { 0.0f, 40.0f, 160.0f, 40.0f });
    });

    // Only slider 2 was named in the call. Its value 0.25 is written with four decimals, a fixed
    // form that a style sheet can use in calculations.
    EXPECT_EQ (variableOf (e.content.css.getForComponent (pack.getSlider (2)), "flash"), "0.2500");

    auto line = e.content.css.getWithAllStates (&pack, simple_css::Selector (simple_css::SelectorType::Class, "sliderpackline"));
    const auto p = pathFromVariable (variableOf (line, "linePath"));
    // The line alone would have a box just 4 pixels high. With the pack's corners in the path its
    // bounds are the full 160 by 80, so fitting the path to the pack does not stretch or move the
    // line.
    EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0, 0, 160, 80)) << "the pack's corners";
    // With a border size of 4 the line at y = 40 reaches from 38 to 42, so 41.5 lies inside and 45
    // outside.
    EXPECT_TRUE (p.contains (80.0f, 41.5f)) << "the line, as thick as the border size";
    EXPECT_FALSE (p.contains (80.0f, 45.0f));
    EXPECT_EQ (img.getPixelAt (80, 60), sheetGreen) << "the box over the pack";
}

// The filter graph draws its background, path and grid from its sheet, with the paths as
// variables; without a sheet the built-in drawing.
TEST (ScriptedLookAndFeelCSSEditors, AFilterGraphDrawsFromItsSheetWithItsPathsAsVariables)
{
    // Both rounds draw the same three parts, and the only difference is whether the selector fits
    // the id. In the second round the sheet is there but does not apply, which has to count as no
    // sheet.
    for (const bool withSheet : { true, false })
    {
        FilterGraph fg;
        fg.setSize (100, 50);
        StyledEditor e (withSheet ? "#fg { background: #00FF00; }" : ".x { background: #00FF00; }", fg, "fg");

        juce::Path p;
        p.addRectangle (10.0f, 10.0f, 20.0f, 20.0f);

        const auto img = paintWith (fg, [&] (juce::Graphics& g)
        {
            e.laf->drawFilterBackground (g, fg);
            e.laf->drawFilterPath (g, fg, p);
            e.laf->drawFilterGridLines (g, fg, p);
        });

        auto sheet = e.content.css.getForComponent (&fg);

        if (withSheet)
        {
            // The pixel (90, 45) lies outside the path, which covers 10 to 30, so it shows the
            // background of the graph.
            EXPECT_EQ (img.getPixelAt (90, 45), sheetGreen);
            EXPECT_EQ (pathFromVariable (variableOf (sheet, "filterPath")).getBounds(), p.getBounds());
            EXPECT_EQ (pathFromVariable (variableOf (sheet, "gridLines")).getBounds(), p.getBounds());
        }
        else
        {
            EXPECT_NE (img.getPixelAt (90, 45), sheetGreen);
        }
    }
}

// The waveform is drawn from the sheet of the display it sits in: no background of its own,
// the path as "waveformPath" with the disabled state for an area that is not enabled, the ruler
// from ".playhead" at its relative position.
TEST (ScriptedLookAndFeelCSSEditors, AWaveformDrawsFromItsDisplaysSheetWithTheDisabledStateAndThePlayhead)
{
    juce::Component display;
    display.setSize (100, 50);
    StyledEditor e ("#wave { background: #00FF00; } #wave:disabled { background: #0000FF; } .playhead { background: #FF0000; }",
                    display, "wave");

    // Any display type: the thumbnail looks for the nearest buffer display above it.
    MultiChannelAudioBufferDisplay buffer;
    buffer.setBounds (0, 0, 100, 50);
    display.addAndMakeVisible (buffer);
    // The look-and-feel the helper made for the outer component is replaced by one for the buffer
    // display, with the same id "wave". The thumbnail inside has no sheet of its own and has to
    // find this one by going up.
    e.laf = std::make_unique<ScriptedLookAndFeel::CSSLaf> (*e.object, e.content, buffer, juce::ValueTree ("Component").setProperty ("id", "wave", nullptr),
                                                           juce::ValueTree ("ComponentStyleSheetProperties"));
    auto* th = buffer.getThumbnail();
    ASSERT_NE (th, nullptr);
    th->setBounds (0, 0, 100, 50);

    // Two areas with a gap between 40 and 60. Each is probed in its middle, and the gap shows
    // whether a background was painted behind them.
    juce::Path left, right;
    left.addRectangle (0.0f, 0.0f, 40.0f, 50.0f);
    right.addRectangle (60.0f, 0.0f, 40.0f, 50.0f);

    const auto img = paintWith (*th, [&] (juce::Graphics& g)
    {
        e.laf->drawThumbnailBackground (g, *th, true, { 0, 0, 100, 50 });
        e.laf->drawThumbnailPath (g, *th, true, left);
        // The flag is false for the right area, which selects the rule with ":disabled". It is
        // also drawn last, and as both areas write to the same variable, "waveformPath" holds the
        // right path afterwards.
        e.laf->drawThumbnailPath (g, *th, false, right);
    });

    EXPECT_EQ (img.getPixelAt (20, 25), sheetGreen);
    EXPECT_EQ (img.getPixelAt (80, 25), sheetBlue) << "an area that is not enabled";
    EXPECT_TRUE (img.getPixelAt (50, 25).isTransparent()) << "no background with a sheet";
    EXPECT_EQ (pathFromVariable (variableOf (e.content.css.getForComponent (&buffer), "waveformPath")).getBounds(), right.getBounds());

    // The ruler is given in pixels and stored relative to the width: 25 of 100 gives "0.2500".
    paintWith (*th, [&] (juce::Graphics& g) { e.laf->drawThumbnailRuler (g, *th, 25); });
    auto playhead = e.content.css.getWithAllStates (th, simple_css::Selector (simple_css::SelectorType::Class, "playhead"));
    EXPECT_EQ (variableOf (playhead, "playhead"), "0.2500");
}

// Rows come from the element "tr" with their state, the tag font from ".tag-button", the
// dialog's title strip from "#modal-title"; without rules the browser's own drawing.
TEST (ScriptedLookAndFeelCSSEditors, PresetBrowserRowsTagsAndDialogsDrawFromTheirRules)
{
    juce::Component browserPart;
    browserPart.setSize (100, 60);
    StyledEditor e ("#part { background: #000000; } tr { background: #00FF00; } tr:checked { background: #0000FF; } "
                    ".tag-button { font-size: 20px; } #modal-title { background: #FF0000; font-size: 12px; } "
                    "#modal-text { background: #00FF00; }",
                    browserPart, "part");

    // The two rows differ in their position and in the selected flag, so one image shows both the
    // plain and the ":checked" rule. Below y = 40 there is no row and nothing may be painted.
    auto img = paintWith (browserPart, [&] (juce::Graphics& g)
    {
        e.laf->drawPresetBrowserListItem (g, browserPart, 0, 0, "A", { 0, 0, 100, 20 }, false, false, false);
        e.laf->drawPresetBrowserListItem (g, browserPart, 0, 1, "B", { 0, 20, 100, 20 }, true, false, false);
    });

    EXPECT_EQ (img.getPixelAt (90, 10), sheetGreen);
    EXPECT_EQ (img.getPixelAt (90, 30), sheetBlue) << "the selected row";
    EXPECT_TRUE (img.getPixelAt (90, 50).isTransparent()) << "only in the rows' areas";
    EXPECT_FLOAT_EQ (e.laf->getTagFont (browserPart).getHeight(), 20.0f);

    img = paintWith (browserPart, [&] (juce::Graphics& g)
    {
        // The text area and the title come from two rules and share one rectangle: the strip takes
        // the top as its font needs it, the text gets the rest.
        e.laf->drawPresetBrowserDialog (g, browserPart, { 0, 0, 100, 60 }, {}, "Title", "Text");
    });

    // Probed at its left end, which the centred title's glyphs never reach.
    EXPECT_EQ (img.getPixelAt (2, 2), juce::Colour (0xffff0000)) << "the title strip at the top";
    EXPECT_EQ (img.getPixelAt (50, 55), sheetGreen) << "the text below it";

    juce::Component plain;
    plain.setSize (100, 60);
    // The sheet has rules, but none for rows or tags. The row is drawn as selected, so a blue
    // pixel would mean that a rule of the first sheet was still in use.
    StyledEditor none (".other { background: #00FF00; }", plain, "plain");
    img = paintWith (plain, [&] (juce::Graphics& g)
    {
        none.laf->drawPresetBrowserListItem (g, plain, 0, 0, "A", { 0, 0, 100, 20 }, true, false, false);
    });

    EXPECT_NE (img.getPixelAt (90, 10), sheetBlue);
    EXPECT_FLOAT_EQ (none.laf->getTagFont (plain).getHeight(), 14.0f) << "the browser's font at 14";
}

// With both a style sheet and functions, an editor's method is the script's drawing while a
// function of its name is registered (the built-in one for the editors that have no scripted
// drawing yet, the filter graph) and the style sheet's otherwise; the editors find these
// methods on the look-and-feel they paint with.
TEST (ScriptedLookAndFeelCombined, EditorMethodsAreScriptedWhereAFunctionIsRegisteredAndFromTheSheetElsewhere)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
laf.setInlineStyleSheet(".tablepoint { background: #00FF00; } .tablemidpoint { background: #00FF00; } #pack { background: #00FF00; } #fg { background: #00FF00; }");
laf.registerFunction("drawTablePoint", function(g, obj) { g.fillAll(0xFFFF0000); });
laf.registerFunction("drawFilterBackground", function(g, obj) { g.fillAll(0xFFFF0000); });
laf.registerFunction("drawFilterPath", function(g, obj) { g.fillAll(0xFFFF0000); });
laf.registerFunction("drawFilterGridLines", function(g, obj) { g.fillAll(0xFFFF0000); });
)"));

    auto object = lookAndFeel (s, "laf");
    StyledContent content;
    content.setSize (200, 200);

    TableEditor te;
    te.setSize (100, 50);
    content.addAndMakeVisible (te);
    ScriptedLookAndFeel::CombinedLaf tableLaf (*object, content, te, juce::ValueTree ("Component"),
                                               juce::ValueTree ("ComponentStyleSheetProperties"));

    auto img = paintWith (te, [&] (juce::Graphics& g)
    {
        // The scripted point is drawn first, so that its fill could not cover the mid point if it
        // reached beyond its own area.
        tableLaf.drawTablePoint (g, te, { 10, 10, 10, 10 }, false, false, false);
        tableLaf.drawTableMidPoint (g, te, { 40, 10, 10, 10 }, false, false);
    });

    EXPECT_EQ (img.getPixelAt (15, 15), juce::Colour (0xffff0000)) << "registered: the scripted point";
    EXPECT_EQ (img.getPixelAt (45, 15), sheetGreen) << "not registered: the sheet";

    // Real editors painting with the combined look-and-feel.
    struct Case { juce::Component* editor; const char* id; bool fromSheet; };

    SliderPack pack;
    FilterGraph fg;
    // The pack has no function registered, so its background comes from the sheet. The graph has
    // functions for all its parts, so its sheet must not be used although the id fits.
    const Case cases[] = { { &pack, "pack", true }, { &fg, "fg", false } };

    for (const auto& c : cases)
    {
        c.editor->setSize (100, 50);
        content.addAndMakeVisible (*c.editor);

        juce::ValueTree data ("Component");
        data.setProperty ("id", c.id, nullptr);
        ScriptedLookAndFeel::CombinedLaf combined (*object, content, *c.editor, data, juce::ValueTree ("ComponentStyleSheetProperties"));
        // Editors look on their special look-and-feel first, where the script components put theirs.
        auto* editor = dynamic_cast<ComplexDataUIBase::EditorBase*> (c.editor);
        ASSERT_NE (editor, nullptr);
        // From here the editor paints through the combined look-and-feel by itself. The test calls
        // only paint, so it also checks that the editor finds these methods.
        editor->setSpecialLookAndFeel (&combined, false);

        juce::Image editorImage (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (editorImage);
            c.editor->paint (g);
        }

        EXPECT_EQ (editorImage.getPixelAt (95, 2) == sheetGreen, c.fromSheet) << c.id;
        // The look-and-feel ends with this round of the loop while the editor lives on, so the
        // editor's pointer to it has to be cleared first.
        editor->setSpecialLookAndFeel (nullptr, false);
    }
}

// The preset browser's parts of a combined look-and-feel are the script's drawing where a
// function of their name is registered and the style sheet's elsewhere.
TEST (ScriptedLookAndFeelCombined, PresetBrowserPartsAreScriptedWhereAFunctionIsRegistered)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
laf.setInlineStyleSheet("tr { background: #00FF00; } .tag-button { background: #00FF00; }");
laf.registerFunction("drawPresetBrowserTag", function(g, obj) { g.fillAll(0xFFFF0000); });
)"));

    auto object = lookAndFeel (s, "laf");
    StyledContent content;
    content.setSize (200, 200);

    juce::Component part;
    part.setSize (100, 40);
    content.addAndMakeVisible (part);
    ScriptedLookAndFeel::CombinedLaf combined (*object, content, part, juce::ValueTree ("Component"),
                                               juce::ValueTree ("ComponentStyleSheetProperties"));

    auto img = paintWith (part, [&] (juce::Graphics& g)
    {
        // The tag fills its area with red through the script and the row below comes from the
        // sheet. Drawing the tag first keeps its fill from covering the row, whatever its extent.
        combined.drawPresetBrowserTag (g, part, false, false, false, false, "Tag", { 0, 0, 100, 20 });
        combined.drawPresetBrowserListItem (g, part, 0, 0, "A", { 0, 20, 100, 20 }, false, false, false);
    });

    EXPECT_EQ (img.getPixelAt (50, 10), juce::Colour (0xffff0000)) << "registered: the scripted tag";
    EXPECT_EQ (img.getPixelAt (90, 30), sheetGreen) << "not registered: the sheet's row";
}

TEST (ScriptedLookAndFeelCSSEditors, ABlackKeyIsDrawnTenPixelsBeyondItsBoundsAndTheResizerIsRedWithoutARule)
{
    juce::Component keyboard;
    keyboard.setSize (100, 100);
    StyledEditor e (".blackkey { background: #00FF00; }", keyboard);

    juce::Image img (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (img);
        // The origin is moved by 20 so that the part of the key drawn at negative coordinates
        // falls inside the image. A key of 10 by 10 then covers 10 to 40 in the image: 12 and 38
        // are inside, 45 is outside.
        g.setOrigin (20, 20);
        e.laf->drawBlackNote (nullptr, &keyboard, 61, g, 0, 0, 10, 10, false, false);
    }

    EXPECT_EQ (img.getPixelAt (12, 12), juce::Colour (0xff00ff00)) << "from x = -10";
    EXPECT_EQ (img.getPixelAt (38, 38), juce::Colour (0xff00ff00)) << "to the width + 10";
    EXPECT_TRUE (img.getPixelAt (45, 45).isTransparent());

    juce::Image bar (juce::Image::ARGB, 6, 20, true);
    {
        juce::Graphics g (bar);
        // The sheet has only a rule for the black key, so the bar falls back to red. It is drawn
        // as a vertical bar with neither hover nor drag, so the colour does not depend on the
        // mouse.
        e.laf->drawStretchableLayoutResizerBar (g, 6, 20, true, false, false);
    }

    EXPECT_EQ (bar.getPixelAt (3, 10), juce::Colour (0xffff0000));
}

//==============================================================================
/** A new equaliser in the script's instrument, for an overlay to show. The overlay goes inside
    the styled component, as it sits inside the floating tile a script styles.
*/
CurveEq* addEqualiser (testing::InterfaceScript& s)
{
    auto* eq = new CurveEq (&s.instrument, "EQ");
    // The equaliser is handed to the chain's handler and no test deletes it. The returned pointer
    // is for use while the instrument in s exists.
    s.instrument.getMainSynthChain()->getEffectChain()->getHandler()->add (eq, nullptr);
    return eq;
}

simple_css::StyleSheet::Ptr filterHandleSheet (StyledEditor& e, FilterDragOverlay& overlay)
{
    // The handle is no component of its own. Its rule is found from the overlay together with the
    // class name, so all handles of an overlay share one sheet and its variables.
    return e.content.css.getWithAllStates (&overlay, simple_css::Selector (simple_css::SelectorType::Class, "filterHandle"));
}

bool containsColour (const juce::Image& img, juce::Colour c)
{
    // Only exact matches count. Blended edge pixels are passed over, so true means that some pixel
    // was fully painted in this colour.
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y) == c)
                return true;

    return false;
}

// Each state of a band's handle picks its own rule: hover, not enabled, selected and dragged
// are the hover, disabled, focus and active classes; the handle's box is its area only.
TEST (ScriptedLookAndFeelCSSEditors, AFilterHandleIsDrawnInTheColourOfItsState)
{
    juce::Component holder;
    StyledEditor e (".filterHandle { background: #808080; } .filterHandle:hover { background: #FF0000; } "
                    ".filterHandle:disabled { background: #00FF00; } .filterHandle:focus { background: #0000FF; } "
                    ".filterHandle:active { background: #FFFF00; }",
                    holder);
    auto* eq = addEqualiser (e.s);
    // The overlay is declared after the editor helper and is therefore destroyed before it, while
    // the equaliser it shows still exists. The other filter handle tests keep this order too.
    FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
    overlay.setSize (200, 100);
    holder.addAndMakeVisible (overlay);

    struct Case
    {
        const char* name;
        bool selected, enabled, dragging, hover;
        juce::Colour expected;
    };

    // Each row sets just the flags for one state, so a wrong colour points directly at the flag
    // that was mapped wrongly. The plain row has enabled set to true, as leaving it out is a state
    // of its own.
    const Case cases[] = {
        { "plain", false, true, false, false, juce::Colour (0xff808080) },
        { "hover", false, true, false, true, juce::Colour (0xffff0000) },
        { "not enabled", false, false, false, false, juce::Colour (0xff00ff00) },
        { "selected", true, true, false, false, juce::Colour (0xff0000ff) },
        { "dragged", false, true, true, false, juce::Colour (0xffffff00) },
    };

    for (const auto& c : cases)
    {
        FilterDragOverlay::DragHandleState d;
        d.selected = c.selected;
        d.enabled = c.enabled;
        d.down = c.dragging;
        d.hover = c.hover;

        const auto img = paintWith (overlay, [&] (juce::Graphics& g)
        {
            e.laf->drawFilterDragHandle (g, overlay, 0, { 50.0f, 40.0f, 24.0f, 24.0f }, d);
        });

        // The handle covers 50 to 74 by 40 to 64. Its centre and its top left corner must have the
        // colour; two pixels to the left of it and two below it must be empty.
        EXPECT_EQ (img.getPixelAt (62, 52), c.expected) << c.name;
        EXPECT_EQ (img.getPixelAt (51, 41), c.expected) << c.name << ": the whole handle area";
        EXPECT_TRUE (img.getPixelAt (48, 52).isTransparent()) << c.name << ": nothing beside it";
        EXPECT_TRUE (img.getPixelAt (62, 66).isTransparent()) << c.name;
    }
}

// The band's values reach the sheet as texts: the frequency in Hz with a decimal below 30 Hz,
// rounded below 1 kHz and in kHz above; Q with one decimal; the gain in dB with a sign, one
// decimal below 18 dB and "-INF" from -120 dB down; the handle's index.
TEST (ScriptedLookAndFeelCSSEditors, TheFilterHandleVariablesHoldTheBandsValuesAsText)
{
    juce::Component holder;
    StyledEditor e (".filterHandle { background: #00FF00; }", holder);
    auto* eq = addEqualiser (e.s);
    FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
    overlay.setSize (200, 100);
    holder.addAndMakeVisible (overlay);

    struct Case
    {
        float frequency, q, gain;
        int index;
        const char* type;
        const char* frequencyText;
        const char* qText;
        const char* gainText;
    };

    // The rows sit on both sides of each limit. The form is chosen from the value before rounding:
    // 29.96 is below 30 and reads "30.0 Hz", while 30 reads "30 Hz"; 999.6 reads "1000 Hz" and not
    // "1.0 kHz"; 17.96 reads "+18.0 dB" and 18 reads "+18 dB". The limit of 18 dB is compared with
    // the sign, so -119.9 keeps its decimal.
    const Case cases[] = {
        { 12.34f, 0.707f, -3.04f, 0, "Low Pass", "12.3 Hz", "0.7", "-3.0 dB" },
        { 29.96f, 1.0f, 0.0f, 1, "High Pass", "30.0 Hz", "1.0", "+0.0 dB" },
        { 30.0f, 2.26f, 17.96f, 2, "Peak", "30 Hz", "2.3", "+18.0 dB" },
        { 440.4f, 4.0f, 18.0f, 3, "Peak", "440 Hz", "4.0", "+18 dB" },
        { 999.6f, 0.3f, 23.6f, 4, "Low Shelf", "1000 Hz", "0.3", "+24 dB" },
        { 2500.0f, 9.0f, -119.9f, 5, "High Shelf", "2.5 kHz", "9.0", "-119.9 dB" },
        { 18000.0f, 1.0f, -120.0f, 6, "Notch", "18.0 kHz", "1.0", "-INF dB" },
        { 18000.0f, 1.0f, -200.0f, 7, "Notch", "18.0 kHz", "1.0", "-INF dB" },
    };

    for (const auto& c : cases)
    {
        FilterDragOverlay::DragHandleState d;
        d.frequency = c.frequency;
        d.q = c.q;
        d.gain = c.gain;
        d.type = c.type;

        // The image is not used here. The paint is made only because drawing a handle writes its
        // variables to the sheet.
        paintWith (overlay, [&] (juce::Graphics& g)
        {
            e.laf->drawFilterDragHandle (g, overlay, c.index, { 50.0f, 40.0f, 24.0f, 24.0f }, d);
        });

        auto sheet = filterHandleSheet (e, overlay);
        ASSERT_NE (sheet, nullptr);
        EXPECT_EQ (variableOf (sheet, "frequency"), c.frequencyText) << c.frequency;
        EXPECT_EQ (variableOf (sheet, "q"), c.qText) << c.q;
        EXPECT_EQ (variableOf (sheet, "gain"), c.gainText) << c.gain;
        EXPECT_EQ (variableOf (sheet, "index"), juce::String (c.index));
        EXPECT_EQ (variableOf (sheet, "type"), c.type);
    }
}

// A gain is shown as its own value where JUCE's decibel text would not: a negative zero is no
// "+-0.0", and whole numbers beyond an int's range neither wrap round nor lose their sign.
TEST (ScriptedLookAndFeelCSSEditors, AFilterHandleGainOfNegativeZeroOrBeyondAnIntReadsAsItsValue)
{
    juce::Component holder;
    StyledEditor e (".filterHandle { background: #00FF00; }", holder);
    auto* eq = addEqualiser (e.s);
    FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
    overlay.setSize (200, 100);
    holder.addAndMakeVisible (overlay);

    struct Case
    {
        float gain;
        const char* gainText;
    };

    // 1.0e9 still fits an int, whose largest value is 2147483647, and is written in full; 3.0e9
    // does not and changes to the short form with an exponent. Minus infinity lies below -120 dB
    // and reads "-INF", plus infinity keeps its sign, and a value that is no number has none.
    const Case cases[] = {
        { -0.0f, "+0.0 dB" },
        { 1.0e9f, "+1000000000 dB" },
        { 3.0e9f, "+3e+09 dB" },
        { 3.4e38f, "+3.4e+38 dB" },
        { std::numeric_limits<float>::infinity(), "+inf dB" },
        { -std::numeric_limits<float>::infinity(), "-INF dB" },
        { std::numeric_limits<float>::quiet_NaN(), "nan dB" },
    };

    for (const auto& c : cases)
    {
        FilterDragOverlay::DragHandleState d;
        d.gain = c.gain;

        paintWith (overlay, [&] (juce::Graphics& g)
        {
            e.laf->drawFilterDragHandle (g, overlay, 0, { 50.0f, 40.0f, 24.0f, 24.0f }, d);
        });

        EXPECT_EQ (variableOf (filterHandleSheet (e, overlay), "gain"), juce::String (c.gainText)) << c.gain;
    }
}

// However far its offsets push a label, it keeps its size and ends up at the overlay's edge:
// the label is measured where it is drawn, not where the offset would put it.
TEST (ScriptedLookAndFeelCSSEditors, AFilterHandleLabelPushedFarOutsideStaysWholeAtTheOverlaysEdge)
{
    struct Case
    {
        const char* offset;
        juce::Point<int> inside, outside;
    };

    // The label is about 15 by 10 pixels, the handle centred at (100, 50) in a 200 by 100 overlay.
    const Case cases[] = {
        { "top: 1e9px", { 100, 95 }, { 100, 85 } },
        { "bottom: 1e9px", { 100, 5 }, { 100, 15 } },
        { "left: 1e9px", { 195, 50 }, { 180, 50 } },
        { "right: 1e9px", { 5, 50 }, { 20, 50 } },
        { "top: 1e9px; left: 1e9px", { 195, 95 }, { 100, 50 } },
    };

    for (const auto& c : cases)
    {
        juce::Component holder;
        // Text and background have the same blue, so a probe gives the same colour whether it hits
        // a letter or the box.
        StyledEditor e (juce::String (".filterHandle::before { content: 'abc'; background: #0000FF; color: #0000FF; font-size: 10px; ")
                            + c.offset + "; }",
                        holder);
        auto* eq = addEqualiser (e.s);
        FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
        overlay.setSize (200, 100);
        holder.addAndMakeVisible (overlay);

        FilterDragOverlay::DragHandleState d;
        const auto img = paintWith (overlay, [&] (juce::Graphics& g)
        {
            e.laf->drawFilterDragHandle (g, overlay, 0, juce::Rectangle<float> (24.0f, 24.0f).withCentre ({ 100.0f, 50.0f }), d);
        });

        EXPECT_EQ (img.getPixelAt (c.inside.x, c.inside.y), sheetBlue) << c.offset;
        EXPECT_FALSE (img.getPixelAt (c.outside.x, c.outside.y) == sheetBlue) << c.offset;
    }
}

// A pseudo element with a text content is a label: a box the size of its text, centred on the
// handle, moved by its offsets and kept inside the overlay, with the text in it. The element
// without a text is drawn over the handle; a pseudo element without one is not drawn at all.
TEST (ScriptedLookAndFeelCSSEditors, AFilterHandleLabelIsCentredOnTheHandleMovedByItsOffsetsAndKeptInsideTheOverlay)
{
    juce::Component holder;
    StyledEditor e (".filterHandle { background: #00FF00; } "
                    ".filterHandle::before { content: var(--frequency); background: #0000FF; color: #0000FF; "
                    "font-size: 10px; top: -30px; } "
                    ".filterHandle::after { background: #FF0000; }",
                    holder);
    auto* eq = addEqualiser (e.s);
    FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
    overlay.setSize (200, 100);
    holder.addAndMakeVisible (overlay);

    FilterDragOverlay::DragHandleState d;
    d.frequency = 1000.0f;

    // The handle is placed in the middle and so near to each side that a centred label would stick
    // out, which makes the overlay's edge decide its position.
    struct Case
    {
        const char* name;
        float handleCentreX;
    };

    const Case cases[] = { { "in the middle", 100.0f }, { "at the right edge", 195.0f }, { "at the left edge", 4.0f } };

    for (const auto& c : cases)
    {
        const auto handle = juce::Rectangle<float> (24.0f, 24.0f).withCentre ({ c.handleCentreX, 60.0f });
        const auto img = paintWith (overlay, [&] (juce::Graphics& g)
        {
            e.laf->drawFilterDragHandle (g, overlay, 0, handle, d);
        });

        auto sheet = filterHandleSheet (e, overlay);
        ASSERT_NE (sheet, nullptr);
        // The size is measured with the sheet itself, because it depends on the font of the
        // machine. The text is what 1000 Hz turns into, and the minimum width of 10 guards against
        // an empty measurement that would make the probes meaningless.
        const auto size = sheet->getAreaForText ("1.0 kHz", simple_css::PseudoState (0, simple_css::PseudoElementType::Before));
        ASSERT_GT (size.getWidth(), 10.0f);

        // Repeats the placement rule in numbers: the handle's centre at y = 60 and the offset of
        // -30 give a centre at y = 30, and the box is then moved back inside 200 by 100. With the
        // handle at x = 195 its right edge ends at 200.
        const auto expected = size.withCentre ({ c.handleCentreX, 30.0f }).constrainedWithin ({ 0.0f, 0.0f, 200.0f, 100.0f });
        const auto y = juce::roundToInt (expected.getCentreY());

        // The probes stay a pixel or two away from the computed edges on either side, so that
        // rounding and blended borders cannot change the result.
        EXPECT_EQ (img.getPixelAt (juce::roundToInt (expected.getX()) + 1, y), sheetBlue) << c.name;
        EXPECT_EQ (img.getPixelAt (juce::roundToInt (expected.getRight()) - 2, y), sheetBlue) << c.name;
        EXPECT_FALSE (img.getPixelAt (juce::roundToInt (expected.getX()) - 3, y) == sheetBlue) << c.name;
        EXPECT_FALSE (img.getPixelAt (juce::roundToInt (expected.getRight()) + 2, y) == sheetBlue) << c.name;
        EXPECT_FALSE (img.getPixelAt (juce::roundToInt (expected.getCentreX()), juce::roundToInt (expected.getBottom()) + 3) == sheetBlue)
            << c.name << ": moved up by its offset";
        EXPECT_EQ (img.getPixelAt (juce::roundToInt (c.handleCentreX), 60), sheetGreen) << c.name << ": the handle itself";
        EXPECT_FALSE (containsColour (img, juce::Colour (0xffff0000))) << c.name << ": no text, no pseudo element";
    }
}

// The element itself with a text content is drawn as a box around its text, centred on the
// handle, not over the handle's area.
TEST (ScriptedLookAndFeelCSSEditors, AFilterHandleWithATextContentIsABoxAroundItsTextNotTheHandleArea)
{
    juce::Component holder;
    StyledEditor e (".filterHandle { content: var(--type); background: #00FF00; color: #00FF00; font-size: 10px; }", holder);
    auto* eq = addEqualiser (e.s);
    FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
    overlay.setSize (200, 100);
    holder.addAndMakeVisible (overlay);

    FilterDragOverlay::DragHandleState d;
    d.type = "Peak";
    const juce::Rectangle<float> handle (88.0f, 28.0f, 24.0f, 24.0f);

    const auto img = paintWith (overlay, [&] (juce::Graphics& g) { e.laf->drawFilterDragHandle (g, overlay, 0, handle, d); });

    EXPECT_EQ (variableOf (filterHandleSheet (e, overlay), "type"), "Peak");
    // The handle covers 88 to 112 by 28 to 52 and the text box only a strip around y = 40. The
    // corner (89, 29) and the lower edge (100, 51) would both be green if the handle's area were
    // filled.
    EXPECT_EQ (img.getPixelAt (100, 40), sheetGreen) << "the text box around the handle's centre";
    EXPECT_TRUE (img.getPixelAt (89, 29).isTransparent()) << "not the handle's corner";
    EXPECT_TRUE (img.getPixelAt (100, 51).isTransparent()) << "only as high as the text";
}

// Without a ".filterHandle" rule (or with one for a different class) the handle is the
// overlay's own ring, pixel for pixel.
TEST (ScriptedLookAndFeelCSSEditors, WithoutAFilterHandleRuleTheBuiltInHandleIsDrawn)
{
    juce::Component holder;
    // The first class name begins with the right name but is longer, so a lookup that compared
    // only the beginning would wrongly use its rule.
    StyledEditor e (".filterHandleX { background: #00FF00; } .tablepoint { background: #00FF00; }", holder);
    auto* eq = addEqualiser (e.s);
    FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
    overlay.setSize (200, 100);
    holder.addAndMakeVisible (overlay);

    // The built-in drawing is called directly as the reference, so the test follows later changes
    // of its look without being edited.
    FilterDragOverlay::LookAndFeelMethods builtIn;

    for (const bool selectedAndEnabled : { true, false })
    {
        FilterDragOverlay::DragHandleState d;
        d.selected = selectedAndEnabled;
        d.enabled = selectedAndEnabled;
        const juce::Rectangle<float> handle (50.0f, 40.0f, 24.0f, 24.0f);

        const auto styled = paintWith (overlay, [&] (juce::Graphics& g) { e.laf->drawFilterDragHandle (g, overlay, 0, handle, d); });
        const auto plain = paintWith (overlay, [&] (juce::Graphics& g) { builtIn.drawFilterDragHandle (g, overlay, 0, handle, d); });

        // A selected, enabled handle is outlined in the overlay's handle colour; a disabled one
        // more faintly.
        if (selectedAndEnabled)
            ASSERT_TRUE (containsColour (plain, juce::Colours::white)) << "the outline in the overlay's handle colour";
        else
            ASSERT_FALSE (plain.getPixelAt (56, 52).isTransparent()) << "the outline's left edge";

        EXPECT_FALSE (containsColour (styled, sheetGreen));

        // Counting the differing pixels gives one failure with a number, where a check for each
        // pixel could print thousands of lines.
        int differing = 0;

        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                differing += styled.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << selectedAndEnabled;
    }
}

// The overlay finds the drawing on the look-and-feel it paints with: every band's handle comes
// from the rule, at the band's position and in its state.
TEST (ScriptedLookAndFeelCSSEditors, AnOverlayPaintingThroughTheStyleSheetLookAndFeelDrawsEachBandFromTheRule)
{
    juce::Component holder;
    StyledEditor e (".filterHandle { background: #00FF00; } .filterHandle:focus { background: #0000FF; }", holder);
    auto* eq = addEqualiser (e.s);
    // Two bands far apart in frequency and with opposite gains, so that their handles do not
    // overlap. The second one is selected below and has to take the ":focus" rule.
    eq->addFilterBand (200.0, 6.0);
    eq->addFilterBand (5000.0, -6.0);

    FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
    overlay.setSize (400, 200);
    holder.addAndMakeVisible (overlay);
    overlay.selectedIndex = 1;
    overlay.setLookAndFeel (e.laf.get());

    juce::Image img (juce::Image::ARGB, 400, 200, true);
    {
        juce::Graphics g (img);
        overlay.paintEntireComponent (g, false);
    }

    // The overlay must not keep pointing at a look-and-feel it does not own, so it is taken off as
    // soon as the painting is done.
    overlay.setLookAndFeel (nullptr);

    const auto bands = overlay.getBandInfoList (true);
    const auto first = overlay.getHandlePosition (bands[0]).toInt();
    const auto second = overlay.getHandlePosition (bands[1]).toInt();
    // If both handles had the same position, the two colour checks would look at one pixel, so the
    // positions are compared first.
    ASSERT_NE (first, second);
    EXPECT_EQ (img.getPixelAt (first.x, first.y), sheetGreen);
    EXPECT_EQ (img.getPixelAt (second.x, second.y), sheetBlue) << "the selected band";
    // The handles share one sheet, so each one drawn overwrites the variables of the one before.
    // After a full paint they hold the values of the second band, with index 1.
    EXPECT_EQ (variableOf (filterHandleSheet (e, overlay), "index"), "1") << "the last band drawn";
}

// A combined look-and-feel draws the handle through the function of its name while one is
// registered, with the handle's band and bounds, and from the sheet otherwise.
TEST (ScriptedLookAndFeelCombined, AFilterHandleIsScriptedWhileItsFunctionIsRegisteredAndFromTheSheetOtherwise)
{
    for (const bool registered : { true, false })
    {
        InterfaceScript s;
        // The two rounds differ only in the registration line, so the same object and sheet are
        // tested with and without the function.
        ASSERT_TRUE (s.compileInterface (juce::String (R"(
const var laf = Content.createLocalLookAndFeel();
laf.setInlineStyleSheet(".filterHandle { background: #00FF00; }");
var seenHandle = {};
)") + (registered ? "laf.registerFunction(\"drawFilterDragHandle\", function(g, obj) { g.fillAll(0xFFFF0000); seenHandle = obj; });" : "")));

        auto object = lookAndFeel (s, "laf");
        StyledContent content;
        content.setSize (200, 200);

        auto* eq = addEqualiser (s);
        FilterDragOverlay overlay (eq, eq->getFilterStatistics(), false);
        overlay.setSize (200, 100);
        content.addAndMakeVisible (overlay);

        ScriptedLookAndFeel::CombinedLaf combined (*object, content, overlay, juce::ValueTree ("Component"),
                                                   juce::ValueTree ("ComponentStyleSheetProperties"));

        FilterDragOverlay::DragHandleState d;
        const juce::Rectangle<float> handle (50.0f, 40.0f, 24.0f, 24.0f);
        const auto img = paintWith (overlay, [&] (juce::Graphics& g) { combined.drawFilterDragHandle (g, overlay, 0, handle, d); });

        // Both colours are checked in both rounds. That way a drawing that did nothing at all
        // would fail, and so would one where script and sheet both painted.
        EXPECT_EQ (img.getPixelAt (62, 52) == sheetGreen, ! registered) << registered;
        EXPECT_EQ (containsColour (img, juce::Colour (0xffff0000)), registered) << "the scripted drawing";

        if (registered)
        {
            // The rectangles arrive in the script as lists of x, y, width and height, so entry 2
            // is the width: 24 for the handle and 200 for the overlay.
            EXPECT_EQ ((int) s.evaluate ("seenHandle.index"), 0);
            EXPECT_EQ ((int) s.evaluate ("seenHandle.handle[2]"), 24);
            EXPECT_EQ ((int) s.evaluate ("seenHandle.area[2]"), 200) << "the overlay's bounds";
            EXPECT_TRUE ((bool) s.evaluate ("seenHandle.enabled"));
        }
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (ScriptedLookAndFeelLifetime, ObjectsWhoseFunctionsReferToThemGoWithTheirProcessor)
{
    struct Case
    {
        const char* code;
    };

    // The rows use the same function for a local and a global object, as the two are held by
    // different owners but can form the same cycle through the function's scope.
    const Case cases[] = {
        { "const var laf = Content.createLocalLookAndFeel();" },
        { "const var laf = Engine.createGlobalScriptLookAndFeel();" },
    };

    for (const auto& c : cases)
    {
        // The weak reference is declared outside the inner block, so it can be read after the
        // instrument and its script have gone.
        juce::WeakReference<ScriptedLookAndFeel> weak;

        {
            testing::InterfaceScript s;
            ASSERT_TRUE (s.compileInterface (juce::String (c.code) + R"(
laf.registerFunction("drawToggleButton", function(g, obj) { laf.isImageLoaded("x"); });
)"));

            // The raw pointer goes straight into the weak reference. No counted pointer is kept,
            // so the test itself does not prolong the object's life.
            weak = dynamic_cast<ScriptedLookAndFeel*> (s.evaluate ("laf").getObject());
            ASSERT_NE (weak.get(), nullptr);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (weak.get(), nullptr) << c.code;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{

// Objects and lists that hold themselves (a script's o.me = o) give a bounded token list, and a
// look-and-feel reached through such an object still offers its draw functions.
TEST (ScriptedLookAndFeel, TheEditorsTokensOfObjectsThatHoldThemselvesEnd)
{
    testing::InterfaceScript s;
    // The object holds itself under two names. A walk that followed both without noticing would
    // double its paths at each level and pass 100000 after 17 levels, so the limit below fails
    // even if the depth is bounded but large. The list does the same for array entries.
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
const var o = { "laf": laf };
o.me = o;
o.twice = o;
const var list = [1];
list.push(list);
)"));

    auto* engine = s.script->getScriptEngine();
    ASSERT_NE (engine, nullptr);
    engine->rebuildDebugInformation();

    OrvoJavascriptEngine::TokenProvider provider (engine);
    mcl::TokenCollection::List tokens;
    provider.addTokens (tokens);

    EXPECT_LT (tokens.size(), 100000);

    // The look-and-feel can also be reached as o.me.laf and further, but only the direct prefix
    // "o.laf" is counted. It has to offer each function once.
    int lafTokens = 0;

    for (auto* t : tokens)
        if (auto* l = dynamic_cast<const LookAndFeelToken*> (t); l != nullptr && l->dotPrefix == "o.laf")
            ++lafTokens;

    EXPECT_EQ (lafTokens, ScriptingObjects::ScriptedLookAndFeel::getAllFunctionNames().size());

    // The cycles would keep the objects alive past the instrument.
    tokens.clear();
    s.evaluate ("o.me = 0");
    s.evaluate ("o.twice = 0");
    s.evaluate ("list.pop()");
}

} // namespace orvo
