#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using testing::InterfaceScript;

/** The line (from 1) of the init code that holds the component's creation place, or 0. */
int creationLine (InterfaceScript& s, const char* componentName)
{
    auto* c = s.content().getComponentById (componentName);

    if (c == nullptr)
        return -1;

    const auto where = c->getLocation();
    const auto text = s.script->getSnippet (0)->getSnippetText();

    if (where.charNumber <= 0 || where.charNumber >= text.length())
        return 0;

    return text.substring (0, where.charNumber).retainCharacters ("\n").length() + 1;
}

} // namespace

// Each component points the debugger at the line that created it: also in a loop, where the
// call place is told only on its first run, and in a function that several lines call.
TEST (ScriptComponentCreationLocation, EachComponentRemembersTheLineThatCreatedIt)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("var a = 1;\n"                                                   // 1
                                     "const var knob = Content.addKnob(\"Knob1\", 0, 0);\n"          // 2
                                     "const var button = Content.addButton(\"Button1\", 0, 50);\n"   // 3
                                     "for (i = 0; i < 3; i++)\n"                                     // 4
                                     "{\n"                                                           // 5
                                     "    Content.addLabel(\"Label\" + i, 0, 100 + 20 * i);\n"       // 6
                                     "    Content.addKnob(\"LoopKnob\" + i, 100, 100 + 20 * i);\n"   // 7
                                     "}\n"                                                           // 8
                                     "inline function make(name) { return Content.addPanel(name, 0, 0); }\n"  // 9
                                     "const var p1 = make(\"Panel1\");\n"                            // 10
                                     "const var p2 = make(\"Panel2\");\n"));                         // 11

    struct Case { const char* name; int line; };
    const Case cases[] = {
        { "Knob1", 2 }, { "Button1", 3 },
        { "Label0", 6 }, { "Label1", 6 }, { "Label2", 6 },
        { "LoopKnob0", 7 }, { "LoopKnob1", 7 }, { "LoopKnob2", 7 },
        { "Panel1", 9 }, { "Panel2", 9 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (creationLine (s, c.name), c.line) << c.name;
}

// A place run again after another place made a component of the same type still gives its
// own line: here a helper function's add call, with a direct add of that type between its runs.
TEST (ScriptComponentCreationLocation, APlaceRunAgainAfterAnotherPlaceOfTheSameTypeKeepsItsLine)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("inline function make(name) { return Content.addKnob(name, 0, 0); }\n"  // 1
                                     "const var a = make(\"A\");\n"                                          // 2
                                     "const var b = Content.addKnob(\"B\", 0, 50);\n"                        // 3
                                     "const var c = make(\"C\");\n"                                          // 4
                                     "for (i = 0; i < 2; i++)\n"                                             // 5
                                     "{\n"                                                                   // 6
                                     "    Content.addKnob(\"L\" + i, 0, 0);\n"                               // 7
                                     "    make(\"M\" + i);\n"                                                // 8
                                     "}\n"));                                                                // 9

    struct Case { const char* name; int line; };
    const Case cases[] = { { "A", 1 }, { "B", 3 }, { "C", 1 }, { "L0", 7 }, { "M0", 1 }, { "L1", 7 }, { "M1", 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (creationLine (s, c.name), c.line) << c.name;
}

// A recompile of moved code moves the places; a second add of the same name in one compile
// keeps the place of the first.
TEST (ScriptComponentCreationLocation, ARecompileTakesTheNewPlacesAndARepeatedAddKeepsTheFirst)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var knob = Content.addKnob(\"Knob1\", 0, 0);\n"));
    EXPECT_EQ (creationLine (s, "Knob1"), 1);

    ASSERT_TRUE (s.compileInterface ("var a = 1;\n"
                                     "var b = 2;\n"
                                     "const var knob = Content.addKnob(\"Knob1\", 0, 0);\n"
                                     "Content.addKnob(\"Knob1\", 10, 10);\n"));
    EXPECT_EQ (creationLine (s, "Knob1"), 3);
}

// Methods that make no component are not remembered, and outside the init callback nothing is.
TEST (ScriptComponentCreationLocation, OnlyAddCallsInTheInitCallbackAreRemembered)
{
    InterfaceScript s;
    auto& content = s.content();

    struct Case { const char* member; bool creation; bool recorded; };
    const Case cases[] = {
        { "addKnob", true, true },
        { "addDynamicContainer", true, true },
        { "getComponent", true, false },
        { "addVisualGuide", true, false },
        { "addKnob", false, false },
    };

    for (const auto& c : cases)
    {
        if (c.creation)
            content.beginInitialization();
        else
            content.endInitialization();

        EXPECT_EQ (content.addLocationForFunctionCall (c.member, { "Script.js", 12 }), c.recorded) << c.member;
    }
}

} // namespace orvo

namespace orvo
{

// The debugger reads the place on the message thread while a compile on the script thread
// sets it: it reads one whole place, never a file of one and a position of another.
TEST (ScriptComponentCreationLocationConcurrency, TheDebuggerReadsWholePlacesWhileACompileSetsThem)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("Content.addTestComponent(\"C\", 0, 0);"));
    auto* c = s.content().getComponentById ("C");
    ASSERT_NE (c, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto where = c->getLocation();

            if (where.fileName.isNotEmpty() && where.fileName != "File" + juce::String (where.charNumber % 7))
                ++torn;
        }
    });

    for (int i = 0; i < 20000; ++i)
        c->setCreationLocation ({ "File" + juce::String (i % 7), i }, i);

    done = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
}

// Whole recompiles that move the add calls while another thread keeps reading the places of
// the components they keep: each read is one of the places a compile gave.
TEST (ScriptComponentCreationLocationConcurrency, PlacesReadWhileRecompilesMoveTheAddCalls)
{
    InterfaceScript s;
    const auto codeFor = [] (int padding)
    {
        return juce::String::repeatedString ("\n", padding)
             + "inline function make(n) { return Content.addKnob(n, 0, 0); }\n"
               "const var a = make(\"A\");\n"
               "const var b = Content.addKnob(\"B\", 0, 0);\n";
    };

    ASSERT_TRUE (s.compileInterface (codeFor (0)));
    Content::ScriptComponent::Ptr a (s.content().getComponentById ("A"));
    ASSERT_NE (a, nullptr);

    // The place each padding gives, taken one compile at a time.
    juce::Array<int> places;

    for (int padding = 0; padding < 4; ++padding)
    {
        ASSERT_TRUE (s.compileInterface (codeFor (padding)));
        places.addIfNotAlreadyThere (a->getLocation().charNumber);
    }

    ASSERT_EQ (places.size(), 4);

    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
            if (! places.contains (a->getLocation().charNumber))
                ++wrong;
    });

    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (s.compileInterface (codeFor (i % 4)));

    done = true;
    reader.join();
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (s.content().getComponentById ("A"), a.get());
}

} // namespace orvo

