/*
 * Checks that an EventConsole mirrors the log messages of a State in its text document. Tests log
 * messages or send a clear, then compare the whole text; each message follows a line break, so the
 * text begins with one. Messages logged on the test's own thread show at once, those from another
 * thread after the message loop has run.
 */
#include "ui/multipage/EventConsole.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

TEST (EventConsole, AFreshStateShowsNothing)
{
    State::Ptr s (new State (juce::var()));
    EventConsole console (*s);
    EXPECT_EQ (console.getDocument().getAllContent(), "");
    EXPECT_EQ (console.getName(), "Console");
    EXPECT_TRUE (console.getEditor().isReadOnly());
}

TEST (EventConsole, ANewConsoleShowsOnlyTheLastMessageThenEveryLine)
{
    State::Ptr s (new State (juce::var()));
    s->logMessage (MessageType::Navigation, "Goto page 1");
    s->logMessage (MessageType::Navigation, "Goto page 2");

    // Two messages were logged before the console existed, but it starts with the last one only.
    EventConsole console (*s);
    EXPECT_EQ (console.getDocument().getAllContent(), "\nGoto page 2");

    s->logMessage (MessageType::ValueChange, "state.x = 1");
    EXPECT_EQ (console.getDocument().getAllContent(), "\nGoto page 2\nstate.x = 1");

    // Sent synchronously, so the document is already empty on the next line.
    s->getEventLogger().sendMessage (juce::sendNotificationSync, MessageType::Clear, juce::String());
    EXPECT_EQ (console.getDocument().getAllContent(), "");

    s->logMessage (MessageType::Javascript, "hello");
    EXPECT_EQ (console.getDocument().getAllContent(), "\nhello");
}

TEST (EventConsole, ClearingFromTheMenuLeavesTheStateAlone)
{
    State::Ptr s (new State (juce::var()));
    EventConsole console (*s);
    s->logMessage (MessageType::ActionEvent, "one");

    juce::PopupMenu menu;
    console.getEditor().addPopupMenuItems (menu, nullptr);
    // The iterator stands before the first item, so next() has to succeed before getItem() is
    // used.
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, EventConsole::clearConsoleItemId);
    EXPECT_EQ (it.getItem().text, "Clear console");

    console.getEditor().performPopupMenuAction (EventConsole::clearConsoleItemId);
    EXPECT_EQ (console.getDocument().getAllContent(), "");
    // Only this console's document was emptied; the logger still holds "one" as its last message.
    EXPECT_EQ (std::get<1> (s->getEventLogger().getLastValue()), "one");

    s->logMessage (MessageType::ActionEvent, "two");
    EXPECT_EQ (console.getDocument().getAllContent(), "\ntwo");
}

TEST (EventConsole, ConcurrencyMessagesFromOtherThreadsArriveLater)
{
    State::Ptr s (new State (juce::var()));
    EventConsole console (*s);

    std::thread t ([&] { for (int i = 0; i < 5; ++i) s->logMessage (MessageType::ProgressMessage, juce::String (i)); });
    // After the join all five messages have been logged, so a single run of the loop can deliver
    // them, in the order they were sent.
    t.join();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (console.getDocument().getAllContent(), "\n0\n1\n2\n3\n4");
}

TEST (EventConsole, PaintsItsDarkBackground)
{
    State::Ptr s (new State (juce::var()));
    EventConsole console (*s);
    console.setSize (200, 100);

    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    console.paintEntireComponent (g, true);
    EXPECT_EQ (image.getPixelAt (150, 80).getARGB(), 0xff161616u);
}

} // namespace orvo::multipage
