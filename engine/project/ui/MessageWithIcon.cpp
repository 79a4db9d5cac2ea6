/*
 * Shows modal message, yes/no and name windows, with a replaceable function that can answer them
 * in place of the user. Each of the three entry points offers its window to getAnswer() first,
 * showMessageWindow() only once it is on the message thread. If nobody answers, it checks for a
 * display and then runs an AlertWindow whose body is a MessageWithIcon. The body takes its icon
 * and text style from a look-and-feel, measures the markdown once to fix its size and draws both
 * in paint(). The answering function is shared by all threads behind a spin lock.
 */
#include "engine/project/ui/MessageWithIcon.h"

#include "engine/markdown/MarkdownRenderer.h"

namespace orvo
{

namespace
{
    constexpr const char* okButtonText = "OK";
    constexpr const char* cancelButtonText = "Cancel";
    constexpr const char* nameEditorId = "Name";
    constexpr const char* customNameTitle = "Enter Name";
    constexpr int okResult = 1;
    constexpr int cancelResult = 0;
    constexpr int textMargin = 10;
    constexpr float textAlpha = 0.8f;

    // The engine's light text colour.
    const juce::Colour engineTextColour (0xFFDDDDDD);

    // Guards answerProvider only; lastAnsweredType is atomic and is read and written without it.
    juce::SpinLock providerLock;
    MessageWithIcon::AnswerProvider answerProvider;
    std::atomic<int> lastAnsweredType { -1 };

    /** False in a program without a display (no X server, or DISPLAY pointing nowhere): a
        window there has no screen to lay itself out on and would crash. Call it on the message
        thread.
    */
    bool canShowWindows()
    {
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }

    // The image starts out transparent, so only the disc and its glyph cover what lies behind.
    // With a 48 pixel icon the 2 pixel inset leaves a 44 pixel disc.
    juce::Image drawIcon (juce::Colour colour, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& drawGlyph)
    {
        juce::Image img (juce::Image::ARGB, MessageWithIcon::iconSize, MessageWithIcon::iconSize, true);
        juce::Graphics g (img);
        const auto area = img.getBounds().toFloat().reduced (2.0f);

        g.setColour (colour);
        g.fillEllipse (area);
        g.setColour (juce::Colours::white);
        drawGlyph (g, area);
        return img;
    }

    void drawCentredText (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& glyph)
    {
        // On the 44 pixel disc the glyph gets a font height of 30.8.
        g.setFont (juce::Font (area.getHeight() * 0.7f, juce::Font::bold));
        g.drawText (glyph, area, juce::Justification::centred);
    }
}

//==============================================================================
juce::Image MessageWithIcon::LookAndFeelMethods::getIconForType (int type)
{
    switch (type)
    {
        case Info:
            return drawIcon (juce::Colour (0xFF3A7BD5), [] (juce::Graphics& g, juce::Rectangle<float> a) { drawCentredText (g, a, "i"); });
        case Warning:
            return drawIcon (juce::Colour (0xFFE0A800), [] (juce::Graphics& g, juce::Rectangle<float> a) { drawCentredText (g, a, "!"); });
        case Question:
            return drawIcon (juce::Colour (0xFF4CAF50), [] (juce::Graphics& g, juce::Rectangle<float> a) { drawCentredText (g, a, "?"); });
        case Error:
            return drawIcon (juce::Colour (0xFFD32F2F), [] (juce::Graphics& g, juce::Rectangle<float> a)
            {
                // Takes 30% off each side: 13.2 of 44 pixels, so the cross spans the middle 17.6.
                const auto cross = a.reduced (a.getWidth() * 0.3f);
                g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 4.0f);
                g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 4.0f);
            });
        default:
            break;
    }

    // The null image is a valid answer: paint() then draws no icon and gives the text the full
    // width.
    return {};
}

MessageWithIcon::MessageStyleData MessageWithIcon::LookAndFeelMethods::getMessageStyleData()
{
    MessageStyleData s;
    s.fontSize = defaultFontSize;
    s.textColour = engineTextColour.withAlpha (textAlpha);
    return s;
}

//==============================================================================
MessageWithIcon::MessageWithIcon (int type, const juce::String& message, juce::LookAndFeel* look)
    : messageType (type),
      text (message)
{
    auto& methods = getMethods (look);
    icon = methods.getIconForType (messageType);
    style = methods.getMessageStyleData();

    renderer = std::make_unique<MarkdownRenderer> (text);
    renderer->setStyleData (style);
    renderer->parse();

    // Three margins: left, between icon and text, and right. That makes 400 - 48 - 30 = 322, the
    // width paint() has left beside an icon, so the two must change together.
    const auto textWidth = bodyWidth - iconSize - 3 * textMargin;
    const auto textHeight = renderer->getHeightForWidth ((float) textWidth, true);
    // A short text still leaves room for the icon: the height is at least 48 + 20 = 68.
    setSize (bodyWidth, juce::jmax (iconSize, (int) std::ceil (textHeight)) + 2 * textMargin);
}

MessageWithIcon::~MessageWithIcon() = default;

void MessageWithIcon::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().reduced (textMargin);

    if (icon.isValid())
    {
        g.drawImageAt (icon, area.getX(), area.getY());
        area.removeFromLeft (iconSize + textMargin);
    }

    // The returned height is not needed here; the call prepares the renderer for the width it is
    // about to draw at. That is 322 beside an icon but 380 without one, which differs from the
    // width measured in the constructor.
    renderer->getHeightForWidth ((float) area.getWidth());
    renderer->draw (g, area.toFloat());
}

//==============================================================================
MessageWithIcon::LookAndFeelMethods& MessageWithIcon::getMethods (juce::LookAndFeel* look)
{
    // A null look fails this cast as well, so it falls through to the default look and then to the
    // built-in methods.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (look))
        return *m;

    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return *m;

    static LookAndFeelMethods defaultMethods;
    return defaultMethods;
}

// Returns false and leaves the answer untouched when no provider is set; the caller then goes on
// to its own window.
bool MessageWithIcon::getAnswer (WindowKind kind, int type, const juce::String& title, const juce::String& message, juce::var& answer)
{
    AnswerProvider provider;

    {
        const juce::SpinLock::ScopedLockType sl (providerLock);
        // Works on a copy so that the provider runs after the lock is released. The spin lock is
        // not re-entrant: a provider that calls setAnswerProvider() would otherwise wait for
        // itself forever.
        provider = answerProvider;
    }

    if (! provider)
        return false;

    // Stored before the call, so the provider can already ask for the type of the window it is
    // answering.
    lastAnsweredType = type;
    answer = provider (kind, title, message);
    return true;
}

int MessageWithIcon::getTypeOfLastAnsweredWindow() noexcept
{
    return lastAnsweredType;
}

void MessageWithIcon::setAnswerProvider (AnswerProvider newProvider)
{
    const juce::SpinLock::ScopedLockType sl (providerLock);
    answerProvider = std::move (newProvider);
}

//==============================================================================
void MessageWithIcon::showMessageWindow (const juce::String& title, const juce::String& message, int type,
                                         juce::LookAndFeel* look)
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // The lambda holds copies of the texts, as the caller's may be gone when it runs. The look
        // is left out for the same reason: nothing keeps it alive until then.
        juce::MessageManager::callAsync ([title, message, type] { showMessageWindow (title, message, type); });
        return;
    }

    juce::var answer;

    if (getAnswer (WindowKind::message, type, title, message, answer))
        return;

    if (! canShowWindows())
    {
        juce::Logger::writeToLog (title + ": " + message);
        return;
    }

    juce::AlertWindow w (title, {}, juce::MessageBoxIconType::NoIcon);
    w.setLookAndFeel (look);
    // The window does not own its custom component. The body lives on this stack frame, which the
    // modal loop keeps in place while the window is shown.
    MessageWithIcon body (type, message, look);
    w.addCustomComponent (&body);
    w.addButton (okButtonText, okResult, juce::KeyPress (juce::KeyPress::returnKey));
   #if JUCE_MODAL_LOOPS_PERMITTED
    w.runModalLoop();
   #endif
    w.setLookAndFeel (nullptr);
}

bool MessageWithIcon::showYesNoWindow (const juce::String& title, const juce::String& message, int type,
                                       juce::LookAndFeel* look)
{
    juce::var answer;

    // Comes before the thread check, so a provider can also answer questions asked off the message
    // thread, and must be ready to be called there.
    if (getAnswer (WindowKind::yesNo, type, title, message, answer))
        return (bool) answer;

    // Nobody can answer without a window: the choice that changes nothing.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread() || ! canShowWindows())
        return false;

    juce::AlertWindow w (title, {}, juce::MessageBoxIconType::NoIcon);
    w.setLookAndFeel (look);
    MessageWithIcon body (type, message, look);
    w.addCustomComponent (&body);
    w.addButton (okButtonText, okResult, juce::KeyPress (juce::KeyPress::returnKey));
    w.addButton (cancelButtonText, cancelResult, juce::KeyPress (juce::KeyPress::escapeKey));
   #if JUCE_MODAL_LOOPS_PERMITTED
    // Anything but the OK button's result counts as no.
    const auto ok = w.runModalLoop() == okResult;
   #else
    const auto ok = false;
   #endif
    w.setLookAndFeel (nullptr);
    return ok;
}

juce::String MessageWithIcon::getCustomName (const juce::String& typeName, const juce::String& message)
{
    // For the type word "Module" the default reads "Enter the unique Name for the Module." with
    // the CamelCase hint on a second line.
    const auto text = message.isNotEmpty() ? message
                                           : "Enter the unique Name for the " + typeName + ".\nCamelCase is recommended.";
    juce::var answer;

    // The -1 is what getTypeOfLastAnsweredWindow() reports for name windows, although the real
    // window shows the question icon.
    if (getAnswer (WindowKind::customName, -1, customNameTitle, text, answer))
        return answer.toString();

    if (! juce::MessageManager::getInstance()->isThisTheMessageThread() || ! canShowWindows())
        return {};

    juce::AlertWindow w (customNameTitle, {}, juce::MessageBoxIconType::NoIcon);
    MessageWithIcon body (Question, text);
    w.addCustomComponent (&body);
    w.addTextEditor (nameEditorId, typeName, nameEditorId);

    // Filling the field posts an update of its value that would set the proposal again when
    // it arrives: keys handled before it would be lost. Deliver it now.
    if (auto* editor = w.getTextEditor (nameEditorId))
        editor->getTextValue().getValueSource().sendChangeMessage (true);

    w.addButton (okButtonText, okResult, juce::KeyPress (juce::KeyPress::returnKey));
    w.addButton (cancelButtonText, cancelResult, juce::KeyPress (juce::KeyPress::escapeKey));
   #if JUCE_MODAL_LOOPS_PERMITTED
    // The window would give the keys to its first button: a name typed at once would be lost
    // and Return would take the proposal. The field gets them, its proposal selected, so that
    // typing replaces it and the arrow keys edit it.
    w.enterModalState (true);

    if (auto* editor = w.getTextEditor (nameEditorId))
    {
        editor->grabKeyboardFocus();
        editor->selectAll();
    }

    // The window is modal already, so this only waits for a button. The text comes back as typed,
    // untrimmed and unchecked; OK on an empty field can't be told from Cancel.
    if (w.runModalLoop() == okResult)
        return w.getTextEditorContents (nameEditorId);
   #endif
    return {};
}

} // namespace orvo
