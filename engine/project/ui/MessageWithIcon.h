#pragma once

#include "engine/markdown/MarkdownStyleData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvo
{

class MarkdownRenderer;

/** The engine's alert windows: a message, rendered as markdown, beside an icon of its type,
    with "OK" (and "Cancel" for questions), shown modally on the message thread.

    The component itself is the body of such a window. Tests and headless runs answer the
    windows through setAnswerProvider() instead of showing them. Without a display no window
    is shown: a message goes to the log (the error output when the program has no logger), a
    question is answered "Cancel" and a name window empty.
*/
class MessageWithIcon  : public juce::Component
{
public:
    /** The icon types; any other number draws no icon. */
    enum Type
    {
        Info = 0,
        Warning,
        Question,
        Error,
        numTypes
    };

    /** The markdown style of the message body. */
    using MessageStyleData = MarkdownStyleData;

    /** What a look-and-feel may change about the windows; the defaults draw the icons in
        code.
    */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** The icon of a type (0 info, 1 warning, 2 question, 3 error); a null image for any
            other type.
        */
        virtual juce::Image getIconForType (int type);

        /** The default markdown style with font size 14 and a light text colour at alpha 0.8. */
        virtual MessageStyleData getMessageStyleData();
    };

    /** The windows that an answer provider answers. */
    enum class WindowKind
    {
        message,
        yesNo,
        customName
    };

    /** Answers a window instead of showing it: the result is ignored for messages, a bool
        for yes/no questions and the entered text (empty for Cancel) for names.
    */
    using AnswerProvider = std::function<juce::var (WindowKind kind, const juce::String& title, const juce::String& message)>;

    static constexpr float defaultFontSize = 14.0f;
    static constexpr int iconSize = 48;
    static constexpr int bodyWidth = 400;

    /** The body, styled by the look's methods (the default look's when it has none). */
    MessageWithIcon (int type, const juce::String& message, juce::LookAndFeel* look = nullptr);
    ~MessageWithIcon() override;

    void paint (juce::Graphics& g) override;

    //==============================================================================
    /** A modal window with the message and an "OK" button (Return). Called off the message
        thread it posts itself there and returns at once (with the default look then). A look
        given draws the window and styles the message; it must outlive the window.
    */
    static void showMessageWindow (const juce::String& title, const juce::String& message, int type = Info,
                                   juce::LookAndFeel* look = nullptr);

    /** A modal question with "OK" (Return) and "Cancel" (Escape); true for OK. Off the
        message thread nobody can answer, so it gives false. The look as for showMessageWindow().
    */
    static bool showYesNoWindow (const juce::String& title, const juce::String& message, int type = Question,
                                 juce::LookAndFeel* look = nullptr);

    /** Asks for a name with the type word filled in; the entered text, or empty for Cancel.
        An empty message asks for "the unique Name for the " + type word.
    */
    static juce::String getCustomName (const juce::String& typeName, const juce::String& message = {});

    /** Replaces the windows with an answering function; an empty function shows them again. */
    static void setAnswerProvider (AnswerProvider newProvider);

    /** The icon type of the last window that the answer provider answered (-1 before the
        first, and for name windows, which have none); lets tests check the icon a step shows.
    */
    static int getTypeOfLastAnsweredWindow() noexcept;

private:
    static LookAndFeelMethods& getMethods (juce::LookAndFeel* look);
    static bool getAnswer (WindowKind kind, int type, const juce::String& title, const juce::String& message, juce::var& answer);

    const int messageType;
    const juce::String text;
    juce::Image icon;
    MessageStyleData style;
    std::unique_ptr<MarkdownRenderer> renderer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageWithIcon)
};

} // namespace orvo
