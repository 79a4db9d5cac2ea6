/*
 * Walks a Dialog through the pages of a JSON description and checks how it steps, finishes, sizes
 * and paints itself, moves the keyboard focus and finds style sheet resources. The navigation
 * tests share a fixture that pairs a State with a Dialog and records navigation messages, page
 * loads and finish calls in lists, so that whole sequences can be compared. Tests that look at a
 * page call refreshCurrentPage first, then set the outcome of the page's check and call navigate.
 * Where work is delayed or comes from a job, the test runs the message loop before it looks.
 */
#include "ui/multipage/Dialog.h"

#include "MultipageTestElements.h"
#include "ui/multipage/PropertyIds.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    using testing::TestElement;

    // The tests tell the pages apart by these IDs; the position in Children is the page index,
    // counted from 0.
    const char* threePages = R"({
        "Properties": { "Header": "Setup", "Subtitle": "Three steps" },
        "Children": [ { "Type": "List", "ID": "one" }, { "Type": "List", "ID": "two" }, { "Type": "List", "ID": "three" } ]
    })";

    struct DialogFixture
    {
        // The description is parsed twice, so state and dialog start from separate object trees.
        explicit DialogFixture (const char* description = threePages)
            : state (new State (juce::JSON::parse (description))),
              dialog (juce::JSON::parse (description), *state, true)
        {
            // Comes before any test asks for a page: page() casts to TestElement and would give
            // null for an element of another class.
            testing::useTestElements (dialog);

            state->getEventLogger().addListener (*this, [] (DialogFixture& f, MessageType t, const juce::String& text)
            {
                // Other log messages are dropped, so they can't disturb the expected sequence of
                // steps.
                if (t == MessageType::Navigation)
                    f.navigation.add (text);
            }, false);

            state->bindCallback ("onPageLoad", [this] (const juce::var::NativeFunctionArgs& a)
            {
                pageLoads.add ((int) a.arguments[0]);
                return juce::var();
            });

            state->bindCallback ("onFinish", [this] (const juce::var::NativeFunctionArgs& a)
            {
                finishes.add ((bool) a.arguments[0]);
                return juce::var();
            });
        }

        ~DialogFixture()
        {
            // The state outlives this fixture's lists, which its callbacks fill.
            state->bindCallback ("onPageLoad", {});
            state->bindCallback ("onFinish", {});
            // Weak references to the fixture read null from here on, while its members still
            // exist. JUCE expects this call in the destructor of a weak-referenceable class.
            masterReference.clear();
        }

        // Null if no page is shown or the page is no TestElement. Tests call this again after each
        // step instead of keeping the pointer, as the dialog moves to another page.
        TestElement* page() { return dynamic_cast<TestElement*> (dialog.getCurrentPage()); }

        // The order of these members matters. The state is built before the dialog that takes a
        // reference to it, and destruction runs backwards: the lists go first, then the dialog,
        // then this reference to the state.
        State::Ptr state;
        Dialog dialog;
        juce::StringArray navigation;
        juce::Array<int> pageLoads;
        juce::Array<bool> finishes;

        JUCE_DECLARE_WEAK_REFERENCEABLE (DialogFixture)
    };
}

TEST (Dialog, ShowsThePagesInOrderAndFinishesAfterTheLast)
{
    DialogFixture f;
    int finishCallbacks = 0;
    f.dialog.setFinishCallback ([&] { ++finishCallbacks; });

    ASSERT_TRUE (f.dialog.refreshCurrentPage());
    EXPECT_EQ (f.page()->getId().toString(), "one");
    EXPECT_FALSE (f.dialog.getPrevButton().isEnabled());
    EXPECT_EQ (f.dialog.getNextButton().getButtonText(), "Next");

    EXPECT_TRUE (f.dialog.navigate (true));
    EXPECT_EQ (f.page()->getId().toString(), "two");
    EXPECT_TRUE (f.dialog.getPrevButton().isEnabled());
    // The middle page of three, index 1, reads 0.5, which fits index / (pages - 1) = 1 / 2.
    EXPECT_DOUBLE_EQ (f.dialog.getProgressValue(), 0.5);

    EXPECT_TRUE (f.dialog.navigate (true));
    EXPECT_EQ (f.dialog.getNextButton().getButtonText(), "Finish");

    // A step past the last page adds no fourth navigation message and no fourth page load; it
    // finishes the dialog, and onFinish receives true.
    EXPECT_TRUE (f.dialog.navigate (true));
    // The log counts pages from 1, while onPageLoad gets the index from 0.
    EXPECT_EQ (f.navigation, juce::StringArray ({ "Goto page 1", "Goto page 2", "Goto page 3" }));
    EXPECT_EQ (f.pageLoads, juce::Array<int> ({ 0, 1, 2 }));
    EXPECT_EQ (f.finishes, juce::Array<bool> ({ true }));
    EXPECT_TRUE (f.dialog.isFinishing());

    // The finish callback comes later.
    EXPECT_EQ (finishCallbacks, 0);
    // The callback needs the message loop. The extra 300 ms leave room for a slow machine, and a
    // count of exactly 1 also rules out a second call in that time.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (Dialog::finishDelayMs + 300);
    EXPECT_EQ (finishCallbacks, 1);
}

// A failed check makes navigate return false, keeps page and index, and records the page as the
// error element.
TEST (Dialog, AFailingPageCheckKeepsThePage)
{
    DialogFixture f;
    f.dialog.refreshCurrentPage();
    f.page()->checkResult = juce::Result::fail ("fill it in");

    EXPECT_FALSE (f.dialog.navigate (true));
    EXPECT_EQ (f.page()->getId().toString(), "one");
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), f.page());
    EXPECT_EQ (f.state->getCurrentPageIndex(), 0);

    // Going back needs no check.
    f.page()->checkResult = juce::Result::ok();
    // Two steps lead from index 0 to 2, so that the step back has to land on "two".
    f.dialog.navigate (true);
    f.dialog.navigate (true);
    // This would block a step forward. Going back succeeds in spite of it and leaves no error
    // element.
    f.page()->checkResult = juce::Result::fail ("never checked");
    EXPECT_TRUE (f.dialog.navigate (false));
    EXPECT_EQ (f.page()->getId().toString(), "two");
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), nullptr);
}

// The help under the element toggles on its button; a failure must show, also when the
// popup of the last failure is still open.
TEST (Dialog, EveryFailedStepShowsItsMessage)
{
    DialogFixture f;
    f.dialog.refreshCurrentPage();
    f.page()->checkResult = juce::Result::fail ("fill it in");

    // The first text comes twice on purpose: the second failure meets a popup that is already open
    // with the same text, where a plain toggle would close it. The third failure has to replace
    // the text.
    for (auto message : { "fill it in", "fill it in", "still empty" })
    {
        f.page()->checkResult = juce::Result::fail (message);
        EXPECT_FALSE (f.dialog.navigate (true));

        ASSERT_NE (f.page()->getModalHelp(), nullptr) << message;
        EXPECT_EQ (f.page()->getModalHelp()->display.renderer.getCurrentText (true), juce::String (message));
    }
}

// Here false doesn't mean a failed check: the state remembers the wish to move on, and both
// buttons stay off in the meantime.
TEST (Dialog, APageThatWaitsForAJobDefersTheStep)
{
    DialogFixture f;
    f.dialog.refreshCurrentPage();
    f.page()->waiting = true;

    EXPECT_FALSE (f.dialog.navigate (true));
    EXPECT_TRUE (f.state->getNavigateOnFinish());
    EXPECT_FALSE (f.dialog.getNextButton().isEnabled());
    EXPECT_FALSE (f.dialog.getPrevButton().isEnabled());
}

TEST (Dialog, MovesOnWhenTheJobItWaitedForHasRun)
{
    struct QuickJob  : public State::Job
    {
        using State::Job::Job;
        juce::Result run() override { return juce::Result::ok(); }
    };

    DialogFixture f;
    f.dialog.refreshCurrentPage();
    f.page()->waiting = true;
    f.dialog.navigate (true);
    // Reset before the job is added, so that the step taken after the job isn't deferred again.
    f.page()->waiting = false;

    f.state->addJob (new QuickJob (*f.state, {}));

    // Polls for at most 400 * 5 ms = 2 seconds, so a job that hangs leads to failed expectations
    // and not to an endless loop.
    for (int i = 0; i < 400 && f.state->isThreadRunning(); ++i)
        juce::Thread::sleep (5);

    // Lets the messages that follow the job's end be handled before the page is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (f.page()->getId().toString(), "two");
    EXPECT_TRUE (f.dialog.getNextButton().isEnabled());
    EXPECT_FALSE (f.state->getNavigateOnFinish());
}

TEST (Dialog, ADescriptionWithoutPagesShowsNoneUnlessAnEmptyPageIsAdded)
{
    State::Ptr s (new State (juce::var()));

    // With false as the last argument a description without children stays without pages: there is
    // nothing to refresh, and the check fails with its own message. With true, one page of type
    // List is added.
    Dialog without (juce::var(), *s, false);
    EXPECT_EQ (without.getNumPages(), 0);
    EXPECT_FALSE (without.refreshCurrentPage());
    EXPECT_EQ (without.checkCurrentPage().getErrorMessage(), "No page");

    Dialog with (juce::var(), *s, true);
    ASSERT_EQ (with.getNumPages(), 1);
    EXPECT_EQ (with.getPageInfo (0)->data[PropertyId::Type].toString(), "List");
}

TEST (Dialog, TakesItsSizeFromTheLayoutAndExportsItsDescription)
{
    const auto description = juce::JSON::parse (R"({"LayoutData": {"DialogWidth": 640, "DialogHeight": 480},
                                                    "GlobalState": {"v": 1}, "Children": [{"Type": "List", "onValue": 2}]})");
    State::Ptr s (new State (description));
    Dialog d (description, *s, true);

    EXPECT_EQ (d.getWidth(), 640);
    EXPECT_EQ (d.getHeight(), 480);
    // Building the dialog is enough to register it with the state.
    EXPECT_EQ (s->getNumDialogs(), 1);

    const auto exported = d.exportAsJSON();
    EXPECT_EQ ((int) exported[PropertyId::GlobalState]["v"], 1);
    EXPECT_EQ (exported[PropertyId::Children].size(), 1);
    // The export keeps the page and the global state but drops the "onValue" entry of the child.
    EXPECT_FALSE (exported[PropertyId::Children][0].hasProperty ("onValue"));
}

TEST (Dialog, PaintsTheBodyStyleOfItsTemplate)
{
    struct Case { const char* sheet; juce::uint32 colour; };
    const Case cases[] = {
        { "Dark", 0xff333333 }, { "Bright", 0xffcccccf },
        { "None", 0x00000000 },    // a body rule without background
        { "dark", 0xffff0000 },    // no sheet at all: names match exactly
    };

    for (const auto& c : cases)
    {
        // For "Dark" the pieces join to {"LayoutData": {"StyleSheet": "Dark"}}.
        const auto description = juce::JSON::parse (juce::String (R"({"LayoutData": {"StyleSheet": ")") + c.sheet + "\"}}");
        State::Ptr s (new State (description));
        Dialog d (description, *s, true);
        d.loadStyleFromPositionInfo();

        // The image starts out fully transparent, so the expected 0x00000000 means that paint left
        // the centre pixel untouched.
        juce::Image image (juce::Image::ARGB, d.getWidth(), d.getHeight(), true);
        juce::Graphics g (image);
        d.paint (g);

        EXPECT_EQ (image.getPixelAt (d.getWidth() / 2, d.getHeight() / 2).getARGB(), c.colour) << c.sheet;
    }
}

TEST (Dialog, TheStateHandsTheFinishCallbackOverWhenCleared)
{
    DialogFixture f;
    int calls = 0;
    f.dialog.setFinishCallback ([&] { ++calls; });

    f.state->cancelAndClear();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (f.state->getNumDialogs(), 0);

    // A finish that arrives after the state was cleared must not run the callback again, so the
    // count stays 1.
    f.dialog.onStateFinished (3);
    EXPECT_EQ (calls, 1);
}

} // namespace orvo::multipage

namespace orvo::multipage
{

TEST (Dialog, TabMovesForwardThroughFocusableEnabledComponents)
{
    State::Ptr s (new State (juce::var()));
    Dialog d (juce::var(), *s, true);

    // Declared after the dialog and so destroyed before it; a juce::Component takes itself out of
    // its parent when destroyed.
    juce::Component first, disabled, nested, last;
    for (auto* c : { &first, &disabled, &nested, &last })
        c->setWantsKeyboardFocus (true);

    disabled.setEnabled (false);
    // The expected walk is depth first: "first", then "nested" inside it, then "last". "disabled"
    // wants the focus too but is passed over.
    d.getContentFlexbox().addAndMakeVisible (first);
    d.getContentFlexbox().addAndMakeVisible (disabled);
    first.addAndMakeVisible (nested);
    d.getContentFlexbox().addAndMakeVisible (last);

    Dialog::TabTraverser t (d);
    EXPECT_EQ (t.getDefaultComponent (nullptr), &d);
    EXPECT_EQ (t.getNextComponent (&first), &nested);
    EXPECT_EQ (t.getNextComponent (&nested), &last);
    // Null although two focusable components come before "last": the traverser only leads forward.
    EXPECT_EQ (t.getPreviousComponent (&last), nullptr);

    const auto all = t.getAllComponents (&d.getContentFlexbox());
    EXPECT_EQ (all, std::vector<juce::Component*> ({ &first, &nested, &last }));
}

TEST (Dialog, StyleSheetResourcesComeFromTheStatesAssets)
{
    Asset::Ptr css (new Asset());
    css->type = Asset::Type::CSS;
    css->id = "extra";
    // Four bytes are the text without its terminating zero.
    css->data.append ("a {}", 4);

    auto* d = new juce::DynamicObject();
    // The asset travels inside the description as JSON, and the state built from it has to restore
    // it.
    d->setProperty (PropertyId::Assets, juce::Array<juce::var> { css->toJSON (true, {}) });
    const juce::var description (d);

    State::Ptr s (new State (description));
    Dialog dialog (description, *s, true);
    // The caller owns the provider that createDataProvider returns.
    std::unique_ptr<simple_css::StyleSheet::Collection::DataProvider> provider (dialog.createDataProvider());

    // The asset is addressed by its id, as "${extra}". Asked for as an image, the same CSS asset
    // gives a null image, and a font that isn't among the assets comes back as Lato.
    EXPECT_EQ (provider->importStyleSheet ("${extra}"), "a {}");
    EXPECT_TRUE (provider->loadImage ("${extra}").isNull());
    EXPECT_EQ (provider->loadFont ("x", "Arial").getTypefaceName(), "Lato");
}

} // namespace orvo::multipage
