/*
 * Checks buttons, tag lists and choices that are built from JSON descriptions inside a
 * TaskFixture, whose optional argument is the global state they start from. An element restores
 * its stored value when it is made; a click or check() writes the value back, and the tests read
 * it with f.global(). triggerClick() only posts a message, so the dispatch loop runs briefly
 * before a result is read. The icon tests look at the path the icon factory returns, or paint the
 * button into an image or a recording context.
 */
#include "ui/multipage/elements/Button.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/Action.h"
#include "ui/multipage/elements/Container.h"
#include "TaskFixture.h"
#include "tests/support/FilledPathRecorder.h"

#include <limits>

namespace orvo::multipage::factory
{

using testing::TaskFixture;

namespace
{
    // Returning false from the callback keeps the walk going, so the array ends up with each T in
    // the tree. The tests index the result and so rely on the walk visiting children in the order
    // the JSON lists them.
    template <typename T>
    juce::Array<T*> find (juce::Component& root)
    {
        juce::Array<T*> found;
        callRecursive<T> (&root, [&] (T* t) { found.add (t); return false; });
        return found;
    }
}

TEST (Button, ButtonsWithOneIdFormARadioGroup)
{
    // The stored 0 is the index of the ticked button in the group, so A starts ticked.
    TaskFixture f (R"({"pick": 0})");
    auto& list = f.make<List> (R"({"Type": "List", "Children": [{"Type": "Button", "ID": "pick", "Text": "A"},
                                                               {"Type": "Button", "ID": "pick", "Text": "B"},
                                                               {"Type": "Button", "ID": "alone"}]})");
    auto buttons = find<Button> (list);
    ASSERT_EQ (buttons.size(), 3);

    // Two buttons share "pick", which gives a group of 2 with indices 0 and 1. An ID used once
    // makes no group, which getGroupIndex() reports as -1.
    EXPECT_EQ (buttons[0]->getNumGroupButtons(), 2);
    EXPECT_EQ (buttons[1]->getGroupIndex(), 1);
    EXPECT_EQ (buttons[2]->getGroupIndex(), -1);
    EXPECT_TRUE (buttons[0]->getButton().getToggleState());

    // Clicking B must replace the stored 0 with B's index 1 and untick A, as the group has one
    // value for both buttons.
    buttons[1]->getButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    EXPECT_EQ ((int) f.global ("pick"), 1);
    EXPECT_FALSE (buttons[0]->getButton().getToggleState());
    EXPECT_TRUE (buttons[1]->getButton().getToggleState());
}

TEST (Button, ARequiredButtonMustBeTicked)
{
    TaskFixture f;
    auto& single = f.make<Button> (R"({"Type": "Button", "ID": "agree", "Required": true})");
    EXPECT_EQ (single.check (f.state->getGlobalState()).getErrorMessage(), "You need to tick this button");

    // Without a notification no click handling runs, so the true found in the global state below
    // was written by check().
    single.getButton().setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (single.check (f.state->getGlobalState()).wasOk());
    EXPECT_EQ (f.global ("agree"), juce::var (true));

    // Neither button of the group is ticked. The group fails as a whole, with a message of its own
    // instead of the one for a single button.
    auto& list = f.make<List> (R"({"Type": "List", "Children": [{"Type": "Button", "ID": "g", "Required": true},
                                                               {"Type": "Button", "ID": "g", "Required": true}]})");
    EXPECT_EQ (list.check (f.state->getGlobalState()).getErrorMessage(), "You need to select one option");
}

TEST (Button, ATriggerStoresTrueAndPerformsOnlyTheFirstActionWithItsId)
{
    TaskFixture f;
    juce::StringArray calls;
    // Both callbacks capture the local array by reference and record their name, so the array
    // shows which actions ran and in what order.
    f.state->bindCallback ("first", [&] (const juce::var::NativeFunctionArgs&) { calls.add ("first"); return juce::var(); });
    f.state->bindCallback ("second", [&] (const juce::var::NativeFunctionArgs&) { calls.add ("second"); return juce::var(); });

    // The two functions and the trigger share the ID "go", which is how the trigger finds its
    // action. Making them must not run them: the array is expected to hold a single entry after
    // the click.
    f.make<JavascriptFunction> (R"({"Type": "JavascriptFunction", "ID": "go", "EventTrigger": "OnCall", "Code": "{BIND::first}"})");
    f.make<JavascriptFunction> (R"({"Type": "JavascriptFunction", "ID": "go", "EventTrigger": "OnCall", "Code": "{BIND::second}"})");
    auto& trigger = f.make<Button> (R"({"Type": "Button", "ButtonType": "Text", "ID": "go", "Trigger": true})");

    EXPECT_EQ (trigger.getButtonType(), "Text");
    trigger.getButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    EXPECT_EQ (calls, juce::StringArray ({ "first" }));
    EXPECT_EQ (f.global ("go"), juce::var (true));
    // A trigger doesn't stay ticked after the click, although true is stored under its ID.
    EXPECT_FALSE (trigger.getButton().getToggleState());
    EXPECT_TRUE (trigger.check (f.state->getGlobalState()).wasOk());

    // The fixture is declared before the array and so outlives it. Unbinding here keeps the state
    // from holding callbacks that refer to a destroyed array.
    f.state->bindCallback ("first", {});
    f.state->bindCallback ("second", {});
}

// In JUCE's text form of a memory block the byte count stands before the dot. Four characters of 6
// bits carry 3 bytes, against the 2000000000 claimed here.
TEST (Button, AnIconWhoseSizeItsDataCannotFillShowsThePlaceholderWithoutAllocatingIt)
{
    TaskFixture f;
    // JUCE would allocate the two gigabytes the size claims before reading a character.
    auto& icon = f.make<Button> (R"({"Type": "Button", "ButtonType": "Icon", "ID": "i", "Icon": "2000000000.AAAA"})");

    // The factory is asked directly, so the path can be measured before the button scales it to
    // its own size.
    const auto shape = Button::IconFactory (&f.dialog, icon.getInfoObject()).createPath ({});
    EXPECT_NEAR (shape.getBounds().getWidth(), 256.0f, 1.0f);
}

TEST (Button, AnIconButtonWithoutIconShowsThePlaceholder)
{
    TaskFixture f;
    auto& icon = f.make<Button> (R"({"Type": "Button", "ButtonType": "Icon", "ID": "i", "NoLabel": true})");
    EXPECT_EQ (icon.getButtonType(), "Icon");

    const auto shape = Button::IconFactory (&f.dialog, icon.getInfoObject()).createPath ({});
    EXPECT_FALSE (shape.isEmpty());
    EXPECT_NEAR (shape.getBounds().getWidth(), 256.0f, 1.0f);

    // At 32 by 32 the centre is (16, 16), and (10, 16) lies between the cross and the left corner
    // pieces. The second limit is 32 of 255 and not zero, so faint coverage from a soft edge still
    // passes.
    icon.getButton().setBounds (0, 0, 32, 32);
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    icon.getButton().paintEntireComponent (g, false);

    // The cross at the centre and the corner pieces are drawn; between them stays empty.
    EXPECT_GT (image.getPixelAt (16, 16).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (10, 16).getAlpha(), 32);
}

TEST (Button, AnIconThatCannotBeFittedIntoTheButtonIsNotDrawn)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Turns a path into the text the Icon property takes: JUCE's binary path format, then the
    // memory block's text form.
    const auto base64Of = [] (const juce::Path& p)
    {
        juce::MemoryOutputStream mos;
        p.writePathToStream (mos);
        return mos.getMemoryBlock().toBase64Encoding();
    };

    // The first two points are finite, so looking at the start of the path alone would not reveal
    // the NaN.
    juce::Path withNaN;
    withNaN.startNewSubPath (0.0f, 0.0f);
    withNaN.lineTo (10.0f, 0.0f);
    withNaN.lineTo (nan, nan);
    withNaN.lineTo (0.0f, 10.0f);

    // Both points have the same y, so the height is 0. Floats near 7e18 are about 5.5e11 apart, so
    // an offset of a few pixels is lost in rounding.
    juce::Path farLine;
    farLine.startNewSubPath (0.0f, 7.0e18f);
    farLine.lineTo (10.0f, 7.0e18f);

    // So small that the scale into the button is beyond float range.
    juce::Path tinySquare;
    // Filling 32 pixels needs a scale of 32 / 2e-38 = 1.6e39, while the largest float is about
    // 3.4e38.
    tinySquare.addRectangle (0.0f, 0.0f, 2.0e-38f, 2.0e-38f);

    const struct { const char* name; juce::String base64; } cases[] = {
        { "NaN after the first point",       base64Of (withNaN) },
        { "a line with no height far away",  base64Of (farLine) },
        { "a square of 2e-38",               base64Of (tinySquare) },
    };

    for (const auto& c : cases)
    {
        TaskFixture f;
        auto& icon = f.make<Button> (R"({"Type": "Button", "ButtonType": "Icon", "ID": "i", "NoLabel": true, "Icon": ")"
                                     + c.base64 + "\"}");

        // The shadow paints the button into an image of its own: without it the fills reach
        // this context.
        icon.getButton().setBounds (0, 0, 32, 32);
        icon.getButton().setComponentEffect (nullptr);
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        orvo::testing::FilledPathRecorder context (image);

        {
            juce::Graphics g (context);
            icon.getButton().paintEntireComponent (g, false);
        }

        // Fills of the button itself may be recorded, but each must stay inside its 32 by 32 area.
        // An empty record passes too, as drawing nothing is allowed.
        for (const auto& b : context.filled)
            EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 32.0f, 32.0f).contains (b)) << c.name << ": " << b.toString();

        // The document keeps the icon text as it was written.
        EXPECT_EQ (icon.getInfoObject()[PropertyId::Icon].toString(), c.base64) << c.name;
    }
}

TEST (TagList, StoresTheTickedTagsInButtonOrder)
{
    // The stored order differs from that of Items on purpose: after the click on "b" the result
    // must be a, b, c, not c, a, b.
    TaskFixture f (R"({"tags": ["c", "a"]})");
    auto& tags = f.make<TagList> (R"({"Type": "TagList", "ID": "tags", "Items": ["a", "b", "c"]})");
    ASSERT_EQ (tags.getNumTags(), 3);

    EXPECT_TRUE (tags.getTag (0)->getToggleState());
    EXPECT_FALSE (tags.getTag (1)->getToggleState());
    EXPECT_TRUE (tags.getTag (2)->getToggleState());

    tags.getTag (1)->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (juce::JSON::toString (f.global ("tags"), true), R"(["a", "b", "c"])");
}

TEST (Choice, StoresByItsValueMode)
{
    struct Case { const char* mode; const char* stored; const char* restoredText; const char* nothingSelected; };
    // The stored text is pasted into the JSON as it stands, hence the inner quotes of "two". Index
    // counts from 0, so 1 restores "two"; ID counts from 1, so 3 restores "three". Modes are
    // case-sensitive: "index" restores nothing and stores nothing, which the null pointer marks.
    const Case cases[] = {
        { "Text", "\"two\"", "two", "\"\"" },
        { "Index", "1", "two", "-1" },
        { "ID", "3", "three", "0" },
        { "index", "1", "", nullptr },
    };

    for (const auto& c : cases)
    {
        TaskFixture f (juce::String (R"({"c": )") + c.stored + "}");
        auto& choice = f.make<Choice> (juce::String (R"({"Type": "Choice", "ID": "c", "Items": "one\ntwo\nthree", "ValueMode": ")") + c.mode + "\"}");
        EXPECT_EQ (choice.getComboBox().getText(), juce::String (c.restoredText)) << c.mode;

        // Starts without a stored value, so check() has to write what the mode uses for no
        // selection: -1 for Index, where 0 is the first item, and 0 for ID, where items start at
        // 1.
        TaskFixture empty;
        auto& unselected = empty.make<Choice> (juce::String (R"({"Type": "Choice", "ID": "c", "Items": "one\ntwo", "ValueMode": ")") + c.mode + "\"}");
        EXPECT_TRUE (unselected.check (empty.state->getGlobalState()).wasOk());

        if (c.nothingSelected == nullptr)
            EXPECT_FALSE (empty.state->getGlobalState().hasProperty ("c")) << c.mode;
        else
            EXPECT_EQ (juce::JSON::toString (empty.global ("c"), true), juce::String (c.nothingSelected)) << c.mode;
    }
}

} // namespace orvo::multipage::factory
