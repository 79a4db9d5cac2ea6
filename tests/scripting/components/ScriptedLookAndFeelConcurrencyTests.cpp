#include "scripting/components/ScriptedLookAndFeel.h"

#include "engine/main_controller/MainController.h"
#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using ScriptingObjects::ScriptedLookAndFeel;

/** Paints one scripted draw call through the look-and-feel; true when the script drew. */
bool paintOnce (ScriptedLookAndFeel::Laf& laf)
{
    juce::Component c;
    c.setSize (8, 8);

    juce::Image img (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (img);

    static const juce::Identifier name ("drawAlertWindow");
    return laf.functionDefined (name) && laf.callScripted (g, name, new juce::DynamicObject(), &c);
}

// The message thread paints through a local look-and-feel while a script thread changes the
// object's functions and style sheet under the script lock and finally lets the object go
// there, as a recompile does. Run under ThreadSanitizer and AddressSanitizer.
TEST (ScriptedLookAndFeelConcurrency, PaintsWhileTheScriptThreadChangesAndFinallyDeletesTheObjectNeverTouchItHalfDone)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(0xFF00FF00); });
)"));

    ScriptedLookAndFeel::Ptr object (dynamic_cast<ScriptedLookAndFeel*> (s.evaluate ("laf").getObject()));
    ASSERT_NE (object, nullptr);

    auto made = object->createScriptedLookAndFeel();
    auto& laf = dynamic_cast<ScriptedLookAndFeel::Laf&> (*made);

    auto& scriptLock = *s.instrument.getJavascriptThreadPool()->getScriptLock();
    std::atomic<bool> finished { false };
    constexpr int numChanges = 200;

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < numChanges; ++i)
        {
            const juce::ScopedLock sl (scriptLock);

            if (i % 2 == 0)
                s.evaluate ("laf.registerFunction(\"drawAlertWindow\", function(g, obj) { g.fillAll(0xFF0000FF); })");
            else
                object->setInlineStyleSheet ("button { background: #" + juce::String (i) + "; }");
        }

        {
            const juce::ScopedLock sl (scriptLock);
            s.evaluate ("laf = 0");
            object = nullptr;
        }

        finished = true;
    });

    int numScripted = 0;

    while (! finished)
        numScripted += paintOnce (laf) ? 1 : 0;

    scriptThread.join();

    EXPECT_FALSE (paintOnce (laf)) << "the object is gone: built-in drawing";
    EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::LocalLaf&> (laf).get(), nullptr);
    juce::ignoreUnused (numScripted);
}

// Style sheets parsed on another thread take the render lock for writing; the paints only try
// it and never see the graphics cache being emptied.
TEST (ScriptedLookAndFeelConcurrency, StyleSheetsParsedOnAnotherThreadNeverEmptyTheCacheUnderAPaint)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Engine.createGlobalScriptLookAndFeel();
laf.registerFunction("drawAlertWindow", function(g, obj) { g.fillAll(0xFF00FF00); });
)"));

    ScriptedLookAndFeel::Ptr object (ScriptedLookAndFeel::getGlobal (&s.instrument));
    ASSERT_NE (object, nullptr);

    ScriptedLookAndFeel::Laf laf (&s.instrument);
    std::atomic<bool> finished { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < 300; ++i)
            object->setInlineStyleSheet ("label { color: #" + juce::String (i % 10) + "; }");

        finished = true;
    });

    int numScripted = 0;

    while (! finished)
        numScripted += paintOnce (laf) ? 1 : 0;

    writer.join();

    EXPECT_TRUE (paintOnce (laf));
    juce::ignoreUnused (numScripted);
}

// The script thread sets the global font under the script lock while the message thread asks
// the look-and-feel for its fonts. Run under ThreadSanitizer.
TEST (ScriptedLookAndFeelConcurrency, FontsAskedForWhileTheScriptSetsTheGlobalFontAreWhole)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var laf = Content.createLocalLookAndFeel();"));

    ScriptedLookAndFeel::Ptr object (dynamic_cast<ScriptedLookAndFeel*> (s.evaluate ("laf").getObject()));
    ASSERT_NE (object, nullptr);

    auto made = object->createScriptedLookAndFeel();
    auto& scriptLock = *s.instrument.getJavascriptThreadPool()->getScriptLock();
    std::atomic<bool> finished { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            {
                const juce::ScopedLock sl (scriptLock);
                object->setGlobalFont ("NoSuchFont" + juce::String (i % 7), 10.0f + (float) (i % 20));
            }

            std::this_thread::yield();
        }

        finished = true;
    });

    while (! finished)
    {
        const auto h = made->getPopupMenuFont().getHeight();
        EXPECT_TRUE (h == 14.0f || (h >= 10.0f && h < 30.0f)) << h;
    }

    scriptThread.join();
    EXPECT_GE (made->getPopupMenuFont().getHeight(), 10.0f);
}

/** A content component with a style-sheet root. */
struct StyledRoot  : public juce::Component,
                     public simple_css::CSSRootComponent
{
};

// Style-sheet look-and-feels come and go on the message thread while the script sets the
// object's style-sheet properties on its own thread. Run under ThreadSanitizer and
// AddressSanitizer.
TEST (ScriptedLookAndFeelConcurrency, StyleSheetLookAndFeelsComeAndGoWhileTheScriptSetsProperties)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var a = Content.addTestComponent("A", 0, 0);
const var laf = Content.createLocalLookAndFeel();
laf.setInlineStyleSheet(".scripttestcomponent { background: var(--size); }");
a.setLocalLookAndFeel(laf);
)"));

    ScriptedLookAndFeel::Ptr object (dynamic_cast<ScriptedLookAndFeel*> (s.evaluate ("laf").getObject()));
    ASSERT_NE (object, nullptr);

    auto& scriptLock = *s.instrument.getJavascriptThreadPool()->getScriptLock();
    std::atomic<bool> finished { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 3000; ++i)
        {
            const juce::ScopedLock sl (scriptLock);
            object->setStyleSheetProperty ("size", i, "");
        }

        finished = true;
    });

    StyledRoot root;
    juce::Component onScreen;
    root.addAndMakeVisible (onScreen);

    int numMade = 0;

    // at least once: on a loaded machine the script thread may be done before the first round
    do
    {
        auto made = s.component ("A")->createLocalLookAndFeel (&root, &onScreen);
        numMade += dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (made.get()) != nullptr ? 1 : 0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    while (! finished);

    scriptThread.join();
    EXPECT_GT (numMade, 0);

    auto made = s.component ("A")->createLocalLookAndFeel (&root, &onScreen);
    object->setStyleSheetProperty ("size", 77, "");

    // The value goes over as a message: a loaded machine may take a while to deliver it.
    auto lastSize = [&]() -> juce::String
    {
        auto sheet = root.css.getForComponent (&onScreen);
        return sheet != nullptr && sheet->getVariables() != nullptr ? sheet->getVariables()->getProperty ("size").toString()
                                                                     : juce::String();
    };

    for (int i = 0; i < 500 && lastSize() != "77"; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (lastSize(), "77") << "the last value arrives";
}

// The last reference to a local object goes on another thread, outside the script's locks (as
// when a processor's engine is reset on the loading thread), while the message thread asks the
// look-and-feel made from it for its font. Run under AddressSanitizer: a look-and-feel that
// took a counted reference after reading a count above zero could meet the other thread's
// last release in between and delete the object a second time.
TEST (ScriptedLookAndFeelConcurrency, ALocalObjectLetGoOnAnotherThreadIsNeverUsedAfterwards)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var x = 1;"));

    for (int round = 0; round < 400; ++round)
    {
        ScriptedLookAndFeel::Ptr object (dynamic_cast<ScriptedLookAndFeel*> (
            ScriptedLookAndFeel::createLocal (s.script, &s.instrument).getObject()));
        ASSERT_NE (object, nullptr);

        auto made = object->createScriptedLookAndFeel();
        std::atomic<bool> go { false };

        std::thread dropper ([&]
        {
            while (! go)
                std::this_thread::yield();

            for (int i = 0; i < round % 50; ++i)
                std::this_thread::yield();

            object = nullptr;
        });

        go = true;

        for (int i = 0; i < 300; ++i)
            made->getPopupMenuFont();

        dropper.join();
        EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::LocalLaf&> (*made).get(), nullptr);
    }
}

} // namespace
} // namespace orvo

#include "ui/controls/ScriptedLookAndFeelHooks.h"

namespace orvo
{

// The first script of the process installs the controls' hooks on its own thread while the
// message thread may already build controls and overlays that ask them. Run it alone (a fresh
// process: the hooks are installed once) under ThreadSanitizer.
TEST (ScriptedLookAndFeelConcurrency, HooksInstalledByAFirstScriptOnAnotherThreadAreReadWhole)
{
    std::atomic<bool> started { false };

    std::thread scriptThread ([&]
    {
        started = true;
        ScriptingObjects::ScriptedLookAndFeel::installControlHooks();
    });

    while (! started)
        std::this_thread::yield();

    for (int i = 0; i < 2000; ++i)
    {
        auto overlay = ScriptedLookAndFeelHooks::createForOverlay (nullptr);
        auto tag = ScriptedLookAndFeelHooks::createForNumberTag (nullptr);
        EXPECT_EQ (tag, nullptr);
    }

    scriptThread.join();
    EXPECT_NE (ScriptedLookAndFeelHooks::createForOverlay (nullptr), nullptr);
}

} // namespace orvo

#include "tests/support/TestMainController.h"
#include "ui/controls/GlobalLookAndFeelReset.h"

namespace orvo
{

// The same first install against the message thread resetting a controller's look, which asks
// the test for scripted look-and-feels. A fresh process, under ThreadSanitizer.
TEST (ScriptedLookAndFeelConcurrency, TheScriptedLookTestInstalledOnAnotherThreadIsReadWhole)
{
    testing::TestMainController mc;
    ScriptingObjects::ScriptedLookAndFeel::Laf scripted (&mc);
    juce::Component root, child;
    root.addAndMakeVisible (child);
    child.setLookAndFeel (&scripted);

    // The script thread installs once the message thread is resetting.
    std::atomic<bool> resetting { false };

    std::thread scriptThread ([&]
    {
        while (! resetting)
            std::this_thread::yield();

        ScriptingObjects::ScriptedLookAndFeel::installControlHooks();
    });

    for (int i = 0; i < 200; ++i)
    {
        GlobalLookAndFeelReset::resetGlobalLookAndFeel (mc, &root);
        resetting = true;
    }

    scriptThread.join();

    // Once the test is there, the scripted child is given the global look.
    GlobalLookAndFeelReset::resetGlobalLookAndFeel (mc, &root);
    EXPECT_EQ (&child.getLookAndFeel(), mc.getGlobalLookAndFeel());
    child.setLookAndFeel (nullptr);
}


// A draw function may keep its graphics object; the script thread then records into it under
// the script lock while the message thread paints the last drawing (the lock being busy) or
// calls the function again. Run under ThreadSanitizer.
TEST (ScriptedLookAndFeelConcurrency, AKeptGraphicsObjectRecordedOnTheScriptThreadWhileTheLastDrawingIsPainted)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var laf = Content.createLocalLookAndFeel();
reg kept = 0;
laf.registerFunction("drawAlertWindow", function(g, obj) { kept = g; g.fillAll(0xFF00FF00); });
)"));

    ScriptedLookAndFeel::Ptr object (dynamic_cast<ScriptedLookAndFeel*> (s.evaluate ("laf").getObject()));
    ASSERT_NE (object, nullptr);

    auto made = object->createScriptedLookAndFeel();
    auto& laf = dynamic_cast<ScriptedLookAndFeel::Laf&> (*made);

    juce::Component c;
    c.setSize (8, 8);

    auto paint = [&]
    {
        juce::Image img (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (img);
        static const juce::Identifier name ("drawAlertWindow");

        if (! (laf.functionDefined (name) && laf.callScripted (g, name, new juce::DynamicObject(), &c)))
            g.fillAll (juce::Colours::black);

        return img.getPixelAt (4, 4);
    };

    ASSERT_EQ (paint(), juce::Colour (0xff00ff00));

    auto& scriptLock = *s.instrument.getJavascriptThreadPool()->getScriptLock();
    std::atomic<bool> finished { false };

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            const juce::ScopedLock sl (scriptLock);
            s.evaluate ("kept.fillAll(0xFFFF0000); kept.fillRect([0, 0, 2, 2]);");
        }

        finished = true;
    });

    int numOther = 0;

    while (! finished)
    {
        const auto p = paint();
        numOther += (p == juce::Colour (0xff00ff00)) ? 0 : 1;
    }

    scriptThread.join();

    EXPECT_EQ (numOther, 0) << "every paint shows the function's own last drawing";
    EXPECT_EQ (paint(), juce::Colour (0xff00ff00));
}

} // namespace orvo
