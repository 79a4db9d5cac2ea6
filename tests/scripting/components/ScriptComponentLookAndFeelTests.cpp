/*
 * Checks how colours, look-and-feel objects and style sheet data set on script components end up
 * in their stored properties and in what a look-and-feel source receives. The tests compile a
 * small interface script, change a component through script code or a direct C++ call, and then
 * read the result back from C++. Where a look and feel is involved, the source records what
 * createLocalLookAndFeel passes to it, so its recorded fields mean something only after that call.
 * Table-driven tests compile a new interface for each case, so no stored property carries over.
 */
#include "tests/scripting/components/InterfaceScriptFixture.h"
#include "ui/css/KeywordDatabase.h"

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using testing::TestLookAndFeelSource;
using Component = ScriptingApi::Content::ScriptComponent;

// Child is put below Panel by its parentComponent property, while Other stays outside, so one
// script covers both a component that inherits from Panel and one that must not.
const juce::String panelWithChild = R"(
const var panel = Content.addTestPanel("Panel", 0, 0);
const var child = Content.addTestComponent("Child", 0, 0);
const var other = Content.addTestComponent("Other", 0, 0);
child.set("parentComponent", "Panel");
)";

/** Gives the component a look-and-feel source as a script would hand it over. */
juce::ReferenceCountedObjectPtr<TestLookAndFeelSource> setLookAndFeel (InterfaceScript& s, const char* componentName, bool withStyleSheet)
{
    // The caller keeps this reference to compare object identity and to read what the source
    // recorded, also after a component has dropped it.
    juce::ReferenceCountedObjectPtr<TestLookAndFeelSource> laf (new TestLookAndFeelSource (withStyleSheet));
    s.component (componentName)->setLocalLookAndFeel (juce::var (laf.get()));
    return laf;
}

//==============================================================================
TEST (ScriptComponentLookAndFeel, SetColourStoresEvenTheDefaultAndOnlyTheFourColourIds)
{
    // A void expected value means that the call must leave the property with that id out of the
    // tree.
    struct Case { const char* code; const char* id; juce::var expected; };
    // Colours are compared as signed 32-bit values: 0xFF00FF00 is 4278255360, and minus 4294967296
    // that gives -16711936. 0x55FFFFFF has its top bit clear and stays positive.
    const Case cases[] = {
        { "a.setColour(0, 0x55FFFFFF);", "bgColour", (juce::int64) 0x55FFFFFF },
        { "a.setColour(1, 0xFF00FF00);", "itemColour", (juce::int64) -16711936 },
        { "a.setColour(3, 0x00000000);", "textColour", (juce::int64) 0 },
        { "a.setColour(4, 0xFF00FF00);", "bgColour", juce::var() },
        { "a.setColour(-1, 0xFF00FF00);", "bgColour", juce::var() },
    };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (juce::String ("const var a = Content.addTestComponent(\"A\", 0, 0);\n") + c.code));

        const auto tree = s.component ("A")->getPropertyValueTree();
        // Presence is checked separately because a missing property reads as void, which casts to
        // 0 and would pass for the stored colour 0x00000000.
        EXPECT_EQ (tree.hasProperty (c.id), ! c.expected.isVoid()) << c.code;

        if (! c.expected.isVoid())
        {
            EXPECT_EQ ((juce::int64) tree[c.id], (juce::int64) c.expected) << c.code;
        }
    }
}

TEST (ScriptComponentLookAndFeel, ALookAndFeelReachesEveryComponentBelowAndClearingItLeavesThem)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (panelWithChild));
    auto laf = setLookAndFeel (s, "Panel", false);

    EXPECT_EQ (s.component ("Panel")->getLocalLookAndFeel().getObject(), laf.get());
    EXPECT_EQ (s.component ("Child")->getLocalLookAndFeel().getObject(), laf.get());
    EXPECT_TRUE (s.component ("Other")->getLocalLookAndFeel().isVoid());

    // Setting passes the object down to Child, but clearing affects Panel alone: Child keeps its
    // own reference.
    s.evaluateLocked ("panel.setLocalLookAndFeel(0);");
    EXPECT_TRUE (s.component ("Panel")->getLocalLookAndFeel().isVoid());
    EXPECT_EQ (s.component ("Child")->getLocalLookAndFeel().getObject(), laf.get());
}

TEST (ScriptComponentLookAndFeel, TheWrapperGetsNoneAScriptedOrAStyleSheetLookAndFeel)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (panelWithChild));
    juce::Component onScreen, contentComponent;

    EXPECT_EQ (s.component ("Panel")->createLocalLookAndFeel (&contentComponent, &onScreen), nullptr);

    auto scripted = setLookAndFeel (s, "Panel", false);
    EXPECT_NE (s.component ("Panel")->createLocalLookAndFeel (&contentComponent, &onScreen), nullptr);
    EXPECT_EQ (scripted->lastKind, "scripted");
    // A scripted look and feel leaves the tree without default colours, unlike the style sheet one
    // below.
    EXPECT_FALSE (s.component ("Panel")->getPropertyValueTree().hasProperty ("bgColour"));

    auto css = setLookAndFeel (s, "Other", true);
    EXPECT_NE (s.component ("Other")->createLocalLookAndFeel (&contentComponent, &onScreen), nullptr);
    EXPECT_EQ (css->lastKind, "css");

    // Every colour is stored for the style sheet, and defaults stay stored from now on.
    auto tree = s.component ("Other")->getPropertyValueTree();
    // ValueTree equality tests for the same underlying data, not equal content, so the source must
    // have been given the component's own tree rather than a copy.
    EXPECT_EQ (css->lastProperties, tree);
    EXPECT_EQ ((juce::int64) tree["bgColour"], (juce::int64) 0x55FFFFFF);
    EXPECT_TRUE (tree.hasProperty ("textColour"));

    // The tree variable shares the component's data, so it shows both changes without being
    // fetched again.
    s.evaluateLocked ("other.set(\"tooltip\", \"tip\")");
    s.evaluateLocked ("other.set(\"tooltip\", \"\")");
    EXPECT_TRUE (tree.hasProperty ("tooltip"));
    EXPECT_EQ (css->lastStyleSheetProperties["class"].toString(), ".scripttestcomponent ");
}

TEST (ScriptComponentLookAndFeel, StyleSheetClassesStartWithTheTypeClass)
{
    struct Case { const char* code; const char* expectedClass; };
    // The class text is the type class, a space and the string that was set, so an empty string
    // leaves the trailing space. A second call replaces the first: "two" does not follow "one".
    const Case cases[] = {
        { "a.setStyleSheetClass(\"big red\");", ".scripttestcomponent big red" },
        { "a.setStyleSheetClass(\"\");", ".scripttestcomponent " },
        { "a.setStyleSheetClass(\"one\"); a.setStyleSheetClass(\"two\");", ".scripttestcomponent two" },
    };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (juce::String ("const var a = Content.addTestComponent(\"A\", 0, 0);\n") + c.code));

        const auto sheet = s.component ("A")->getStyleSheetProperties();
        EXPECT_TRUE (sheet.hasType ("ComponentStyleSheetProperties"));
        EXPECT_EQ (sheet["class"].toString(), c.expectedClass) << c.code;
    }
}

TEST (ScriptComponentLookAndFeel, StyleSheetVariablesAreConvertedByTheirType)
{
    InterfaceScript s;
    // The third argument picks the conversion: "color" turns 0xFFFF0000 into #FFFF0000 with alpha
    // first, an empty type keeps "12px", and "path" given plain text keeps that text.
    ASSERT_TRUE (s.compileInterface ("const var a = Content.addTestComponent(\"A\", 0, 0);\n"
                                     "a.setStyleSheetProperty(\"accent\", 0xFFFF0000, \"color\");\n"
                                     "a.setStyleSheetProperty(\"gap\", \"12px\", \"\");\n"
                                     "a.setStyleSheetProperty(\"shape\", \"no path\", \"path\");\n"
                                     "const var p = Content.createPath();\n"
                                     "p.addRectangle([0, 0, 10, 20]);\n"
                                     "a.setStyleSheetProperty(\"icon\", p, \"path\");"));

    const auto sheet = s.component ("A")->getStyleSheetProperties();
    EXPECT_EQ (sheet["accent"].toString(), "#FFFF0000");
    EXPECT_EQ (sheet["gap"].toString(), "12px");
    EXPECT_EQ (sheet["shape"].toString(), "no path");

    // A path object: its stream form as base 64, which reads back as the same path.
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (sheet["icon"].toString()));
    juce::Path read;
    read.loadPathFromData (block.getData(), block.getSize());
    EXPECT_EQ (read.getBounds(), juce::Rectangle<float> (0, 0, 10, 20));
    // JUCE's own base 64 form starts with the decimal byte count and a dot, which
    // fromBase64Encoding needs to size the block; standard base 64 has no such prefix.
    EXPECT_TRUE (sheet["icon"].toString().startsWith (juce::String ((int) block.getSize()) + "."));
}

TEST (ScriptComponentLookAndFeel, APseudoStateIsParsedAndRepaints)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var a = Content.addTestComponent(\"A\", 0, 0);"));

    // The broadcaster's listener is tied to an object that can be weakly referenced, hence the
    // macro. The recorder is declared after the interface and so is destroyed before it.
    struct Recorder
    {
        int repaints = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Recorder)
    };

    Recorder recorder;
    s.component ("A")->repaintBroadcaster.addListener (recorder, [] (Recorder& r, bool) { ++r.repaints; }, false);

    s.evaluateLocked ("a.setStyleSheetPseudoState(\":hover:focus\");");
    EXPECT_EQ (s.component ("A")->getStyleSheetPseudoState(),
               simple_css::PseudoClassState::Hover | simple_css::PseudoClassState::Focus);
    // The state can be read at once, but the repaint is awaited on the message loop. Both pseudo
    // classes come from one call and must give a single repaint, as a count that jumps past 1
    // never meets the condition.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return recorder.repaints == 1; }));

    // An empty string resets both flags instead of adding to the earlier state.
    s.evaluateLocked ("a.setStyleSheetPseudoState(\"\");");
    EXPECT_EQ (s.component ("A")->getStyleSheetPseudoState(), 0);
}

} // namespace
} // namespace orvo
