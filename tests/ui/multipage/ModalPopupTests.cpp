#include "ui/multipage/ModalPopup.h"

#include "MultipageTestElements.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    using testing::TestElement;

    struct PopupFixture
    {
        PopupFixture()
        {
            dialog.setSize (800, 600);
        }

        TestElement* content() const
        {
            return dialog.getModalPopup() != nullptr ? dynamic_cast<TestElement*> (dialog.getModalPopup()->getContentPage()) : nullptr;
        }

        static void settle()
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        }

        State::Ptr state { new State (juce::JSON::parse (R"({"GlobalState": {"g": 1}})")) };
        Dialog dialog { juce::var(), *state, true };
    };
}

TEST (ModalPopup, OkChecksThePageAndClosesOnlyOnSuccess)
{
    PopupFixture f;
    f.dialog.showModalPopup (true, testing::makeTestRecord (R"({"ID": "confirm"})"));

    ASSERT_NE (f.content(), nullptr);
    EXPECT_TRUE (f.dialog.getModalPopup()->getOkButton().isVisible());
    EXPECT_EQ (f.dialog.getModalPopup()->getBounds(), f.dialog.getLocalBounds());

    f.content()->checkResult = juce::Result::fail ("Not yet");
    f.dialog.getModalPopup()->getOkButton().triggerClick();
    PopupFixture::settle();
    ASSERT_NE (f.dialog.getModalPopup(), nullptr);
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), f.content());

    // Without a state object of its own the page is checked against the global state.
    EXPECT_EQ ((int) f.content()->lastChecked["g"], 1);

    f.content()->checkResult = juce::Result::ok();
    f.dialog.getModalPopup()->getOkButton().triggerClick();
    PopupFixture::settle();
    EXPECT_EQ (f.dialog.getModalPopup(), nullptr);
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), nullptr);
}

TEST (ModalPopup, APopupWithoutButtonsClosesOnEscapeOrABackgroundClick)
{
    PopupFixture f;

    f.dialog.showModalPopup (false, testing::makeTestRecord (R"({})"));
    EXPECT_FALSE (f.dialog.getModalPopup()->getOkButton().isVisible());
    EXPECT_FALSE (f.dialog.getModalPopup()->getCancelButton().isVisible());
    EXPECT_TRUE (f.dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    PopupFixture::settle();
    EXPECT_EQ (f.dialog.getModalPopup(), nullptr);

    f.dialog.showModalPopup (false, testing::makeTestRecord (R"({})"));
    auto* popup = f.dialog.getModalPopup();
    const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     popup, popup, juce::Time::getCurrentTime(), { 2.0f, 2.0f }, juce::Time::getCurrentTime(), 1, false);
    popup->mouseDown (e);
    PopupFixture::settle();
    EXPECT_EQ (f.dialog.getModalPopup(), nullptr);
}

TEST (ModalPopup, ThePageInitialisesIntoItsRecordsStateObject)
{
    PopupFixture f;
    auto record = testing::makeTestRecord (R"({"ID": "answer", "Value": 42})");
    const auto own = juce::var (new juce::DynamicObject());
    record->setStateObject (own);

    f.dialog.showModalPopup (true, record);

    EXPECT_EQ ((int) own["answer"], 42);
    EXPECT_FALSE (f.state->getGlobalState().hasProperty ("answer"));
    EXPECT_EQ ((int) f.state->getGlobalState()["g"], 1);   // restored after the initialisation

    f.dialog.getModalPopup()->onOk();
    EXPECT_EQ ((int) f.content()->lastChecked["answer"], 42);
}

TEST (ModalPopup, ANewPageRemovesThePopup)
{
    State::Ptr s (new State (juce::var()));
    Dialog d (juce::JSON::parse (R"({"Children": [{"Type": "List"}]})"), *s, true);
    testing::useTestElements (d);

    d.showModalPopup (true, testing::makeTestRecord (R"({})"));
    ASSERT_NE (d.getModalPopup(), nullptr);
    d.refreshCurrentPage();
    EXPECT_EQ (d.getModalPopup(), nullptr);

    // A record that makes no page leaves the popup empty; OK does nothing.
    d.showModalPopup (true, new Dialog::PageInfo (juce::var()));
    ASSERT_NE (d.getModalPopup(), nullptr);
    EXPECT_EQ (d.getModalPopup()->getContentPage(), nullptr);
    d.getModalPopup()->onOk();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_NE (d.getModalPopup(), nullptr);
}

} // namespace orvo::multipage
