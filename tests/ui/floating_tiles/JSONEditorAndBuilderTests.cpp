/*
 * Checks two pieces of the floating tile UI without a user: the JSON text editor, which parses its
 * document and hands the result to a callback, and the builder, which adds tiles to a root tile
 * and addresses them by index. The editor tests drive an apply through F5, the button or
 * applyChanges and then look at the callback, the recorded message windows or the status label.
 * Button clicks, timed hints and popup closing need the message loop to run before their results
 * can be checked. In the builder tests index 0 is the root, and -1 or a null tile reports that an
 * index can't be used.
 */
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "ui/floating_tiles/TileLayoutBuilder.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** Records the message windows instead of showing them. */
struct RecordedMessages
{
    // Construct this before the action that may open a message window. The provider is installed
    // through a static function, so it applies to the whole process while the object lives.
    RecordedMessages()
    {
        // The lambda captures this, so the object must stay at its address until the destructor
        // has replaced the provider.
        MessageWithIcon::setAnswerProvider ([this] (auto, const juce::String& title, const juce::String& message)
        {
            titles.add (title);
            messages.add (message);
            // A void var is the answer given for the window, so no button choice is simulated.
            return juce::var();
        });
    }

    ~RecordedMessages()
    {
        // Without this reset a message from a later test would write into the destroyed string
        // arrays.
        MessageWithIcon::setAnswerProvider ({});
    }

    // Parallel lists: entry i of both belongs to the same message window.
    juce::StringArray titles, messages;
};
} // namespace

TEST (JSONEditor, ShowsTheValueAsJsonAndAppliesEditedTextThroughTheCallback)
{
    JSONEditor editor (parseLayout (R"({"a": 1.5, "b": [true]})"));
    // A new editor starts read-only; setEditable (true) below opens it for typing.
    EXPECT_TRUE (editor.getEditor().isReadOnly());
    // The text is parsed again before comparing, so the check does not depend on spacing or line
    // breaks in the JSON.
    EXPECT_EQ (juce::JSON::parse (editor.getDocument().getAllContent())["a"], juce::var (1.5));

    juce::var received;
    editor.setEditable (true);
    // The second argument decides whether a successful apply also closes the surrounding popup;
    // false keeps the editor open.
    editor.setCallback ([&received] (const juce::var& v) { received = v; }, false);
    editor.getDocument().replaceAllContent (R"({"c": 3})");

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_EQ ((int) received["c"], 3);
}

TEST (JSONEditor, InvalidJsonShowsTheParserErrorAndCallsNothing)
{
    RecordedMessages recorded;
    JSONEditor editor (juce::var (1));

    int calls = 0;
    editor.setCallback ([&calls] (const juce::var&) { ++calls; }, false);
    editor.getDocument().replaceAllContent ("{ \"a\": ");
    // triggerClick posts a message instead of clicking at once, so the loop has to run before the
    // results are read.
    editor.getApplyButton().triggerClick();
    runMessageLoopFor (20);

    EXPECT_EQ (calls, 0);
    // Comparing the whole list also proves that one window was opened, not several. It is an
    // ASSERT because the next line reads entry 0.
    ASSERT_EQ (recorded.titles, juce::StringArray ("JSON Parser Error"));
    EXPECT_TRUE (recorded.messages[0].isNotEmpty());
}

TEST (JSONEditor, TextNestedTooDeepShowsAnErrorInsteadOfOverflowingTheStack)
{
    RecordedMessages recorded;
    JSONEditor editor (juce::var (1));

    int calls = 0;
    editor.setCallback ([&calls] (const juce::var&) { ++calls; }, false);
    // One bracket per line: the nesting is as deep, but the code editor tokenises line by
    // line, and one line of 200,000 characters took it minutes.
    editor.getDocument().replaceAllContent (juce::String::repeatedString ("[\n", 200000));
    editor.getApplyButton().triggerClick();
    runMessageLoopFor (20);

    EXPECT_EQ (calls, 0);
    ASSERT_EQ (recorded.titles, juce::StringArray ("JSON Parser Error"));
    EXPECT_TRUE (recorded.messages[0].isNotEmpty());
}

TEST (JSONEditor, WithoutACallbackApplyDoesNothingAndF5IsNotUsed)
{
    RecordedMessages recorded;
    JSONEditor editor (juce::var (1));
    editor.getDocument().replaceAllContent ("not json");

    // With no callback the key is reported as unused, so a parent component can still handle F5.
    // The text is never parsed either, or "not json" would have recorded an error.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_TRUE (recorded.titles.isEmpty());
}

TEST (JSONEditor, TheChangeHintWaitsForTheFirstSecond)
{
    JSONEditor editor (juce::var (1));
    // An edit within the first second after construction leaves the status empty, which keeps the
    // initial filling of the document from looking like a user change.
    editor.getDocument().insertText (0, " ");
    EXPECT_EQ (editor.getStatusLabel().getText(), "");

    // 1050 ms steps just past the one second limit. The hint needs a new edit after it, since the
    // earlier one is not reported later.
    runMessageLoopFor (1050);
    editor.getDocument().insertText (0, " ");
    EXPECT_EQ (editor.getStatusLabel().getText(), "Press F5 or Apply to apply the changes");
    EXPECT_EQ (editor.getStatusLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0x22ff0000));
}

TEST (JSONEditor, ClosingAfterApplyClosesTheSurroundingPopupLater)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "Spacer"})"));
    root.setSize (800, 600);

    auto* editor = new JSONEditor (parseLayout (R"({"a": 1})"));
    editor->setSize (300, 300);
    editor->setCallback ([] (const juce::var&) {}, true);
    root.showComponentInPopup (editor, &root, { 100, 100 });
    ASSERT_TRUE (root.isPopupShown());

    // The popup must still be there when applyChanges returns, because the editor inside it is
    // running that method; closing follows from the message loop within a second.
    ASSERT_TRUE (editor->applyChanges());
    EXPECT_TRUE (root.isPopupShown());
    EXPECT_TRUE (runMessageLoopUntil ([&root] { return ! root.isPopupShown(); }, 1000));
}

TEST (JSONEditor, TheLayoutPutsTheApplyButtonAndStatusBelowTheEditor)
{
    JSONEditor editor (juce::var (1));
    editor.setSize (300, 400);

    // The bottom row is 24 pixels high, so it starts at 400 - 24 = 376. The button takes the right
    // 50 of 300 pixels and the label the remaining 250.
    EXPECT_EQ (editor.getApplyButton().getBounds(), juce::Rectangle<int> (250, 376, 50, 24));
    EXPECT_EQ (editor.getStatusLabel().getBounds(), juce::Rectangle<int> (0, 376, 250, 24));
    EXPECT_EQ (editor.getEditor().getBounds(), juce::Rectangle<int> (0, 0, 300, 376));
}

//==============================================================================
TEST (TileLayoutBuilder, AddsChildrenToContainersOnly)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": []})"));
    TileLayoutBuilder builder (&root);

    // addChild returns the index of the new tile, and later calls use it as the parent index.
    EXPECT_EQ (builder.addChild (0, PanelTypeIds::Tabs), 1);
    auto* tabs = dynamic_cast<FloatingTabComponent*> (builder.getTile (1)->getContent());
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (tabs->getNumComponents(), 0);

    EXPECT_EQ (builder.addChild (1, PanelTypeIds::Spacer), 2);
    EXPECT_EQ (builder.addChild (2, PanelTypeIds::Spacer), -1);    // a spacer holds no tiles
    EXPECT_EQ (builder.addChild (7, PanelTypeIds::Spacer), -1);
    // An unknown type still creates a tile, with a spacer as its content, so the index advances to
    // 3. The two refused calls above used up no index.
    EXPECT_EQ (builder.addChild (0, "NoSuchPanel"), 3);
    EXPECT_EQ (builder.getTile (3)->getContent()->getPanelTypeId(), PanelTypeIds::Spacer);
}

TEST (TileLayoutBuilder, TilesDestroyedByTheirContainerAreGoneFromTheBuilder)
{
    FloatingTile root (nullptr, nullptr, parseLayout (R"({"Type": "VerticalTile", "Content": []})"));
    TileLayoutBuilder builder (&root);

    const auto row = builder.addChild (0, PanelTypeIds::HorizontalTile);
    const auto leaf = builder.addChild (row, PanelTypeIds::Spacer);
    ASSERT_NE (builder.getTile (leaf), nullptr);

    // The container deletes the row and, with it, the leaf inside, behind the builder's back.
    containerOf (root)->clear();

    EXPECT_EQ (builder.getTile (row), nullptr);
    EXPECT_EQ (builder.getTile (leaf), nullptr);
    // A dead index gives -1 just like one that was never handed out.
    EXPECT_EQ (builder.addChild (row, PanelTypeIds::Spacer), -1);

    EXPECT_FALSE (builder.setContentTypeToTabs (row));
    EXPECT_TRUE (builder.setContentTypeToTabs (0));
    // The root's content is a tab container now, so containerOf must be asked again instead of
    // keeping a pointer from before the change.
    EXPECT_EQ (containerOf (root)->getNumComponents(), 0);
}

} // namespace orvo::testing
