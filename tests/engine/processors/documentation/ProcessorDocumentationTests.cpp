/*
 * Tests the Markdown text and help buttons made from processor documentation. Entries are written
 * by hand, filled in from a module's parameters and chains, or both, and the rendered text is
 * compared in whole or in part. The button tests check which text a button shows, how it follows
 * the component it is attached to, and where its icons come from.
 */
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/markdown/MarkdownGlobalPathProvider.h"
#include "tests/engine/processors/support/ChainsTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** The test module with three described attributes and its two internal chains. */
class DescribedModule  : public testing::ChainsTestModule
{
public:
    explicit DescribedModule (MainController* mc)
        : ChainsTestModule (mc, "Described")
    {
        // The base module already brings "Gain" at index 0, so these two become 1 and 2. The
        // descriptions are matched by index, and there are three of them for the three names.
        parameterNames.add ("Pan");
        parameterNames.add ("Width");
        parameterDescriptions.addArray ({ "the gain", "the pan", "the width" });
    }
};

class OnlyMidiConstrainer  : public FactoryType::Constrainer
{
public:
    // Goes by prefix, so "TestMidiWhole" is permitted too, while "TestModule" is not.
    bool isTypePermitted (const juce::Identifier& t) const override    { return t.toString().startsWith ("TestMidi"); }
    juce::String getDescription() const override                        { return "Only MIDI"; }
};

class DocumentationTest  : public ::testing::Test
{
protected:
    ~DocumentationTest() override
    {
        // The module goes first and the message loop runs next, while the controller it was built
        // with still exists.
        module.reset();
        testing::runMessageLoopFor (20);
    }

    testing::ChainsTestController mc;
    std::unique_ptr<DescribedModule> module = std::make_unique<DescribedModule> (&mc);
};

} // namespace

TEST (ProcessorDocumentation, WithoutEntriesOnlyTitleAndDescriptionAreRendered)
{
    ProcessorDocumentation doc;
    doc.setName ("Sine Wave Generator");
    doc.addLine ("A simple generator.");
    doc.addLine ("Second line.");

    // getMarkdownText() covers only the tables, so it is empty without entries; the title and the
    // added lines appear in the full text only.
    EXPECT_TRUE (doc.getMarkdownText().isEmpty());
    EXPECT_EQ (doc.getFullMarkdownText(), "# Sine Wave Generator\nA simple generator.\nSecond line.\n\n");
}

TEST_F (DocumentationTest, FilledFromAModuleRendersBothTables)
{
    ProcessorDocumentation doc;
    doc.fillMissingParameters (module.get());

    // Compared character by character, so the space after each heading and the dashes of the
    // divider rows count. A chain without a constrainer shows "All types", and a missing
    // description shows a dash.
    const juce::String expected =
        "## Parameters \n"
        "| `#` | ID | Description |\n"
        "| - | --- | ----------- |\n"
        "| 0 | `Gain` | the gain |\n"
        "| 1 | `Pan` | the pan |\n"
        "| 2 | `Width` | the width |\n"
        "## Chains \n"
        "| `#` | ID | Restriction | Description |\n"
        "| - | --- | ----- | ----------- |\n"
        "| 0 | Midi Processor | All types | - |\n"
        "| 1 | Modules | All types | - |\n";

    EXPECT_EQ (doc.getMarkdownText(), expected);
    EXPECT_EQ (doc.getNumParameters(), 3);
    EXPECT_EQ (doc.getParameterId (1), juce::Identifier ("Pan"));
    // Three parameters use positions 0 to 2, so 3 is one past the end and gives a null identifier.
    EXPECT_TRUE (doc.getParameterId (3).isNull());
}

TEST_F (DocumentationTest, ChainRowsShowTheConstrainerAndOffsetsHideHandWrittenRows)
{
    module->getModuleChain().getFactoryType()->setConstrainer (new OnlyMidiConstrainer());

    ProcessorDocumentation doc;
    doc.addParameter ({ 0, "Hidden", "Hidden", "left out", {} });
    doc.addChain ({ 0, {}, "HiddenChain", "left out", "none" });
    // Leaves out the rows below index 1 in both tables, which hides the hand-written entries at 0.
    // The remaining rows keep their numbers: "Modules" is still 1 and "Width" still 2.
    doc.setOffset (1, 1);
    doc.fillMissingParameters (module.get());

    const auto text = doc.getMarkdownText();
    EXPECT_FALSE (text.contains ("Hidden"));
    EXPECT_FALSE (text.contains ("`Gain`"));
    EXPECT_TRUE (text.contains ("| 1 | Modules | Only MIDI | - |\n"));
    EXPECT_TRUE (text.contains ("| 2 | `Width` | the width |\n"));
}

TEST_F (DocumentationTest, MismatchedDescriptionsShowADashAndParametersSortByIndex)
{
    ProcessorDocumentation doc;
    // Added before "Gain" but with index 5. getParameterId() takes a position in the sorted list,
    // so this entry is found at position 1, not 5.
    doc.addParameter ({ 5, "Extra", "Extra", "hand-written", {} });

    testing::ChainsTestModule plain (&mc, "Plain");
    doc.fillMissingParameters (&plain);

    EXPECT_EQ (doc.getParameterId (0), juce::Identifier ("Gain"));
    EXPECT_EQ (doc.getParameterId (1), juce::Identifier ("Extra"));
    EXPECT_TRUE (doc.getMarkdownText().contains ("| 0 | `Gain` | - |\n"));
}

TEST (ProcessorDocumentation, EntryHeadingsHaveTheMarkerOfTheirLevel)
{
    const ProcessorDocumentation::Entry e { 3, "Attack", "Attack Time", "The attack in ms.", {} };
    // The space at the start belongs to the body, so levels without a marker (0 and 4 here) give
    // text that begins with a space.
    const juce::String body = " Attack Time\nScripting ID: `Attack`  \n  \nThe attack in ms.";

    struct Case { int level; juce::String marker; };
    const Case cases[] = { { 1, "# " }, { 2, "## " }, { 3, "### " }, { 4, "" }, { 0, "" } };

    for (const auto& c : cases)
        EXPECT_EQ (e.createHeading (c.level), c.marker + body) << c.level;
}

TEST (ProcessorDocumentation, HelpButtonsShowTheFullTextOrTheParametersHeading)
{
    // JUCE components need the GUI set up. It is declared first, so it is shut down only after
    // every component below has been destroyed.
    const juce::ScopedJuceInitialiser_GUI gui;

    ProcessorDocumentation doc;
    doc.setName ("Envelope");
    doc.addParameter ({ 0, "Attack", "Attack Time", "The attack in ms.", {} });

    const auto whole = doc.createHelpButton();
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole->getParser()->getMarkdownCode(), doc.getFullMarkdownText());

    // The only parameter has index 0, so 1 is just past the end and -1 just before the start;
    // neither creates a button.
    EXPECT_EQ (doc.createHelpButtonForParameter (1, nullptr), nullptr);
    EXPECT_EQ (doc.createHelpButtonForParameter (-1, nullptr), nullptr);

    // Attached, the button goes with the knob: it hides with it and is deleted with it.
    juce::Component parent;
    auto knob = std::make_unique<juce::Component>();
    parent.setSize (200, 200);
    // The parent does not own the knob; the unique_ptr does, so resetting it below deletes the
    // knob and takes it out of the parent.
    parent.addAndMakeVisible (*knob);
    knob->setBounds (50, 50, 40, 40);

    // The button is deleted together with the knob. A SafePointer turns null then, where a raw
    // pointer would be left dangling for the last checks.
    juce::Component::SafePointer<MarkdownHelpButton> button (doc.createHelpButtonForParameter (0, knob.get()));
    ASSERT_NE (button.getComponent(), nullptr);
    EXPECT_EQ (button->getParser()->getMarkdownCode(), doc.getParameter (0)->createHeading (2));
    // The button sits beside the knob in the same parent, so the knob needs a parent before the
    // button is made.
    EXPECT_EQ (button->getParentComponent(), &parent);

    knob->setVisible (false);
    EXPECT_FALSE (button->isVisible());

    knob.reset();
    EXPECT_EQ (button.getComponent(), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST (ProcessorDocumentation, TheHelpButtonDrawsTheIconsOfTheSharedPathFactories)
{
    struct ProcessorIcons  : public PathFactory
    {
        juce::String getId() const override   { return "Processor Icons"; }

        juce::Path createPath (const juce::String& name) override
        {
            juce::Path p;

            // Other names give an empty path, so the icon can only be drawn if the lookup arrives
            // here with "envelope", without the "icon_" of the link.
            if (name == "envelope")
                p.addEllipse (0.0f, 0.0f, 8.0f, 8.0f);

            return p;
        }
    };

    // The interface's list of factories, as long as this provider keeps it.
    MarkdownParser::GlobalPathProvider interfaceIcons (nullptr);
    // Added through this provider but found by the button's own parser below, which works because
    // the list of factories is shared.
    interfaceIcons.getFactories().add (new ProcessorIcons());

    ProcessorDocumentation doc;
    doc.setName ("Envelope");
    const auto button = doc.createHelpButton();

    const auto icon = button->getParser()->resolveImage (MarkdownLink ({}, "/images/icon_envelope"), 24.0f);
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getWidth(), 24);
    // The ellipse is scaled up to the 24 pixel image, so the centre at (12, 12) lies inside it and
    // shows the opaque fill colour.
    EXPECT_EQ (icon.getPixelAt (12, 12).getARGB(), 0xff424242u);

    // Empties the shared list while the provider still exists, so this local factory is not left
    // in it for later tests.
    interfaceIcons.getFactories().clear();
}

} // namespace orvo
