/*
 * Checks the view that shows a Markdown code block: its collapsed and full height, its expand
 * button, its background and its choice of tokeniser. Some tests build the view directly. Others
 * go through a MarkdownRenderer, in the order target component, height, updateCreatedComponents,
 * after which the view is a child of the target. The last test measures on a second thread and
 * compares the result with the message thread's.
 */
#include "tools/docs/MarkdownCodeComponentBase.h"

#include "tools/docs/MarkdownElements.h"
#include "tools/docs/MarkdownRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

// There is no line break after the last line, so the text has exactly n lines: 2 gives "int x0 =
// 0;" and "int x1 = 1;".
juce::String linesOfCode (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("int x" + juce::String (i) + " = " + juce::String (i) + ";");

    return lines.joinIntoString ("\n");
}

TEST (MarkdownCodeComponentBase, AListingOfMoreThanTwentyLinesIsCollapsedUntilItsButtonIsPressed)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    struct Case { int lines; bool collapsed; };
    // 20 and 21 lie on either side of the limit.
    const Case cases[] = { { 1, false }, { 20, false }, { 21, true }, { 40, true } };

    for (const auto& c : cases)
    {
        MarkdownCodeComponentBase code (MarkdownParser::CodeBlock::Cpp, linesOfCode (c.lines), 18.0f, nullptr);
        code.initialiseEditor();
        code.addChildren();
        code.setSize (400, code.getPreferredHeight());

        const auto lineHeight = code.getEditor()->getLineHeight();
        ASSERT_GT (lineHeight, 0);
        EXPECT_EQ (code.isCollapsed(), c.collapsed) << c.lines;
        // A collapsed view is two lines high, a full one two lines higher than its code: 20 lines
        // give 22 line heights, 21 lines give 2.
        EXPECT_EQ (code.getPreferredHeight(), lineHeight * (c.collapsed ? 2 : c.lines + 2)) << c.lines;
        EXPECT_EQ (code.getExpandButton()->isVisible(), c.collapsed);
        EXPECT_TRUE (code.getEditor()->isReadOnly());

        if (c.collapsed)
        {
            EXPECT_EQ (code.getExpandButton()->getWidth(), 130);
            code.getExpandButton()->triggerClick();
            // triggerClick only posts the click, so the message loop has to run before the view
            // expands.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_FALSE (code.isCollapsed());
            EXPECT_EQ (code.getPreferredHeight(), lineHeight * (c.lines + 2));
        }
    }
}

TEST (MarkdownCodeComponentBase, ExpandingABlockMakesItsDocumentTaller)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("");
    r.setNewText ("Before.\n\n```cpp\n" + linesOfCode (30) + "\n```\n\nAfter.\n");

    juce::Component target;
    target.setSize (500, 2000);
    r.setTargetComponent (&target);
    const auto collapsedHeight = r.getHeightForWidth (500.0f);
    r.updateCreatedComponents();

    // Only the code block becomes a component; the paragraphs around it do not.
    ASSERT_EQ (target.getNumChildComponents(), 1);
    auto* code = dynamic_cast<MarkdownCodeComponentBase*> (target.getChildComponent (0));
    ASSERT_NE (code, nullptr);
    EXPECT_EQ (code->getWidth(), 500);

    code->getExpandButton()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto lineHeight = (float) code->getEditor()->getLineHeight();
    // The block grows from 2 to 30 + 2 line heights, so the document gains 30. The renderer must
    // therefore not answer with the height it worked out before the click.
    EXPECT_FLOAT_EQ (r.getHeightForWidth (500.0f), collapsedHeight + 30.0f * lineHeight);
    // The target is declared after the renderer and so destroyed first; the renderer has to let go
    // of it before that.
    r.setTargetComponent (nullptr);
}

TEST (MarkdownCodeComponentBase, TheCodeViewPaintsItsDarkBackgroundWhereTheRendererPlacedIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("");
    r.setNewText ("```xml\n<a/>\n```\n");

    juce::Component target;
    target.setSize (300, 300);
    r.setTargetComponent (&target);
    const auto height = r.getHeightForWidth (300.0f);
    r.updateCreatedComponents();

    const auto* block = r.getElements()[0];
    const auto top = (int) block->getTopMargin();
    // The block is the only element, so the document is its top margin and its height, and the
    // view starts at y = top margin.
    EXPECT_FLOAT_EQ (height, block->getTopMargin() + block->getLastHeight());

    const auto image = target.createComponentSnapshot (target.getLocalBounds());
    // x = 250 is well to the right of the short code, so the pixel shows the background and no
    // letter. Three pixels higher lies the margin, which must not have that colour.
    EXPECT_EQ (image.getPixelAt (250, top + 3), juce::Colour (0xff262626));
    EXPECT_NE (image.getPixelAt (250, top - 3), juce::Colour (0xff262626));
    r.setTargetComponent (nullptr);
}

TEST (MarkdownCodeComponentBase, KindsWithoutATokeniserHereAskTheRegisteredFactory)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // -1 means that the factory was not asked.
    int asked = -1;
    {
        // A reference to a factory that the views share, so what is assigned here applies to each
        // view made afterwards.
        auto& factory = MarkdownCodeComponentBase::getTokeniserFactory();
        factory = [&asked] (int kind) -> juce::CodeTokeniser* { asked = kind; return new juce::CPlusPlusCodeTokeniser(); };

        MarkdownCodeComponentBase script (MarkdownParser::CodeBlock::ScriptContent, "x", 18.0f, nullptr);
        EXPECT_EQ (asked, (int) MarkdownParser::CodeBlock::ScriptContent);

        asked = -1;
        MarkdownCodeComponentBase plain (MarkdownParser::CodeBlock::Plain, "x", 18.0f, nullptr);
        MarkdownCodeComponentBase xml (MarkdownParser::CodeBlock::Xml, "<a/>", 18.0f, nullptr);
        EXPECT_EQ (asked, -1);

        // The function refers to the local "asked", so it must not stay registered after this
        // test.
        factory = nullptr;
    }
}

// Measuring on another thread made the view under the message manager's lock: a script
// thread that held its draw action's lock then waited for ever on a message thread that
// waited for that lock.
TEST (MarkdownCodeComponentBaseConcurrency, AnotherThreadMeasuresTheViewsHeightWithoutMakingIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    // 3 lines are shown in full and 30 collapse, so both ways to work out the height are measured.
    for (const auto lines : { 3, 30 })
    {
        const auto text = "```cpp\n" + linesOfCode (lines) + "\n```\n";

        MarkdownRenderer onMessageThread ("");
        onMessageThread.setNewText (text);
        const auto expected = onMessageThread.getHeightForWidth (400.0f);

        MarkdownRenderer elsewhere ("");
        elsewhere.setNewText (text);
        // Both start with values that fail the checks below, so the worker has to replace them.
        std::atomic<float> measured { -1.0f };
        std::atomic<bool> madeView { true };

        std::thread worker ([&]
        {
            measured = elsewhere.getHeightForWidth (400.0f);
            // Off the message thread createComponent has to give nullptr instead of a view.
            madeView = elsewhere.getElements()[0]->createComponent (400) != nullptr;
        });

        // The message thread is busy meanwhile, as a drawing host waiting for a lock would be.
        worker.join();

        EXPECT_FLOAT_EQ (measured.load(), expected) << lines;
        EXPECT_FALSE (madeView.load());
    }
}

} // namespace
} // namespace orvo
