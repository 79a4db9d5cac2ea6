/*
 * Runs a dialog's job, run(), on a LoadingThread or, for a synchronous dialog, directly in the OK
 * click. When the job returns, its thread triggers an async update, and handleAsyncUpdate()
 * finishes or discards the run on the message thread. The thread pointer is replaced under
 * threadLock, since the job and its helpers read it too, and a joined thread is kept until the
 * dialog dies. AdditionalRow lays out extra controls in columns and forwards its button clicks to
 * the dialog.
 */
#include "engine/main_controller/dialogs/DialogWindowWithBackgroundThread.h"

#include "engine/main_controller/dialogs/CooperativeThreadStop.h"
#include "engine/main_controller/dialogs/DialogLookAndFeel.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/DelayedFunctionCaller.h"
#include "engine/foundation/helpers/PluginHostHelpers.h"

#include <cmath>

namespace orvo
{

namespace
{
    /** The colours that the shared look-and-feel reads from every control of a dialog. */
    struct FrameworkColour
    {
        // The table casts its ids to int because such hex literals are unsigned, and a narrowing
        // conversion is not allowed inside braces.
        int id;
        juce::Colour colour;
    };

    const FrameworkColour dialogFrameworkColours[] =
    {
        { (int) 0xff123532, juce::Colour (0x00000000) },
        { (int) 0xff123533, juce::Colour (0x66333333) },
        { (int) 0xff123534, juce::Colour (0xfb111111) },
        { (int) 0xff123535, juce::Colours::white.withAlpha (0.3f) },
        { (int) 0xff123536, juce::Colours::white }
    };

    void setDialogFrameworkColours (juce::Component& c)
    {
        for (const auto& fc : dialogFrameworkColours)
            c.setColour (fc.id, fc.colour);
    }

}

//==============================================================================
class DialogWindowWithBackgroundThread::AdditionalRow::Column  : public juce::Component
{
public:
    static constexpr int labelHeight = 16;
    static constexpr int helpButtonSpace = 18;

    // Takes ownership of the control, which must not be null. A help button is made only for a
    // labelled column and stays hidden until setHelpText() gives it a text; resized() relies on a
    // non-empty label meaning that the button exists.
    Column (juce::Component* controlToOwn, const juce::String& labelText, int fixedWidth)
        : control (controlToOwn),
          label (labelText),
          width (fixedWidth)
    {
        addAndMakeVisible (*control);

        if (label.isNotEmpty())
        {
            helpButton = std::make_unique<MarkdownHelpButton>();
            addChildComponent (*helpButton);
        }
    }

    // A width of zero or less marks a column that shares the space left over by the fixed ones.
    bool hasFixedWidth() const noexcept     { return width > 0; }

    MarkdownHelpButton* getHelpButton() const noexcept     { return helpButton.get(); }

    void setHelpStyle (const MarkdownStyleData& style)
    {
        if (helpButton != nullptr)
            helpButton->setStyleData (style);
    }
    int getFixedWidth() const noexcept      { return width; }

    void setHelpText (const juce::String& text)
    {
        if (helpButton != nullptr)
        {
            helpButton->setHelpText (text);
            helpButton->setVisible (true);
        }
    }

    void paint (juce::Graphics& g) override
    {
        if (label.isEmpty())
            return;

        // The label strip stops short of the help button. In a column of 150 x 40 the text gets
        // 132 x 16, the button sits at x = 134 and the control fills 150 x 24 below. The jmin()
        // calls keep the strip within a column smaller than that.
        auto strip = getLocalBounds().removeFromTop (juce::jmin (labelHeight, getHeight()));
        strip.removeFromRight (juce::jmin (helpButtonSpace, getWidth()));

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (label, strip, juce::Justification::centredLeft, true);
    }

    void resized() override
    {
        auto area = getLocalBounds();

        if (label.isEmpty())
        {
            control->setBounds (area);
            return;
        }

        auto buttonSize = juce::jmin (labelHeight, getWidth());
        helpButton->setBounds (getWidth() - buttonSize, 0, buttonSize, juce::jmin (labelHeight, getHeight()));

        area.removeFromTop (juce::jmin (labelHeight, getHeight()));
        control->setBounds (area);
    }

private:
    std::unique_ptr<juce::Component> control;
    const juce::String label;
    const int width;
    std::unique_ptr<MarkdownHelpButton> helpButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Column)
};

//==============================================================================
DialogWindowWithBackgroundThread::DialogWindowWithBackgroundThread (const juce::String& title, bool isSynchronous,
                                                                    MainController* controller)
    : juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon),
      synchronous (isSynchronous),
      lookAndFeel (DialogLookAndFeel::createForController (controller))
{
    // The component stores only a plain pointer to the look, which is why the destructor resets it
    // before the lookAndFeel member is destroyed.
    setLookAndFeel (lookAndFeel.get());

    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (backgroundColour));
    setColour (juce::AlertWindow::textColourId, juce::Colours::white);

    // By default a logged message becomes the status text. showStatusMessage() in turn calls
    // logFunction with isLogging set, and the check here ends that circle: log, show, log again,
    // stop. The safe pointer turns a copy of the function that outlives the dialog into a no-op.
    logFunction = [safeThis = juce::Component::SafePointer<DialogWindowWithBackgroundThread> (this)] (const juce::String& m)
    {
        if (auto* d = safeThis.getComponent())
            if (! d->isLogging)
                d->showStatusMessage (m);
    };

    // Inside a host a text field of the dialog would keep the keyboard focus and swallow the
    // host's key commands; the dialog's own controls take it back when clicked.
    if (PluginHostHelpers::isRunningAsPlugin())
        new DelayedFunctionCaller ([] { juce::Component::unfocusAllComponents(); }, focusReleaseDelayMs);
}

DialogWindowWithBackgroundThread::~DialogWindowWithBackgroundThread()
{
    cancelPendingUpdate();

    if (thread != nullptr)
    {
        // Never end the job by force: it runs code of this object.
        stopThreadCooperatively (*thread, timeoutMs);
    }

    {
        // Deleted outside the lock: a job thread that outlived its stop may still ask for it.
        std::unique_ptr<LoadingThread> last;
        // Both locals are declared outside the locked block, so their destructors run after
        // threadLock has been released.
        std::vector<std::unique_ptr<LoadingThread>> ended;

        {
            const juce::ScopedLock sl (threadLock);
            last = std::move (thread);
            ended.swap (endedThreads);
        }
    }

    additionalFinishCallback = {};
    logFunction = {};
    setLookAndFeel (nullptr);
}

//==============================================================================
void DialogWindowWithBackgroundThread::addBasicComponents (bool addOkButton)
{
    addTextEditor (statusEditorName, {}, statusLabel);

    if (auto* status = getTextEditor (statusEditorName))
        status->setReadOnly (true);

    addProgressBarComponent (progress);

    if (addOkButton)
    {
        addButton (okButtonName, 1, juce::KeyPress (juce::KeyPress::returnKey));

        if (auto* ok = findButton (okButtonName))
            ok->addListener (this);
    }

    addButton (cancelButtonName, 0, juce::KeyPress (juce::KeyPress::escapeKey));

    if (auto* cancel = findButton (cancelButtonName))
        cancel->addListener (this);

    // Colours the controls that exist now and their direct children; a control added later is not
    // reached by this pass.
    for (auto* child : getChildren())
    {
        setDialogFrameworkColours (*child);

        for (auto* grandChild : child->getChildren())
            setDialogFrameworkColours (*grandChild);
    }
}

// Searches direct children only, so a button inside an AdditionalRow is not found. Returns null
// when no name matches.
juce::TextButton* DialogWindowWithBackgroundThread::findButton (const juce::String& name) const
{
    for (auto* child : getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            if (b->getName() == name)
                return b;

    return nullptr;
}

void DialogWindowWithBackgroundThread::showStatusMessage (const juce::String& message)
{
    // Gives up when the job is being stopped, so that a job that reports while the message
    // thread waits for it cannot deadlock: a helper thread of the job reports too, so the
    // job's thread's stop ends the wait as well as the calling thread's.
    juce::Thread* job = nullptr;

    {
        const juce::ScopedLock sl (threadLock);
        // Only the pointer is copied under threadLock. Waiting for the message thread with the
        // lock held could deadlock, as the message thread takes the same lock. The pointer stays
        // valid after a join because joinAndDeleteThread() keeps the ended thread.
        job = thread.get();
    }

    const LockHelpers::ScopedMessageManagerLock mmLock (nullptr, job);

    if (! mmLock.lockWasGained())
        return;

    if (auto* status = getTextEditor (statusEditorName))
        status->setText (message, juce::dontSendNotification);

    if (isLogging || ! logFunction)
        return;

    // Set around the call so that a log function which leads back here updates the text but does
    // not log again.
    isLogging = true;
    logFunction (message);
    isLogging = false;
}

// Polled by the job to learn that it should return. Without a thread the answer is false, so a
// synchronous run that has no thread is not asked to stop.
bool DialogWindowWithBackgroundThread::threadShouldExit() const
{
    const juce::ScopedLock sl (threadLock);
    return thread != nullptr && thread->threadShouldExit();
}

juce::Thread* DialogWindowWithBackgroundThread::getCurrentThread() const noexcept
{
    const juce::ScopedLock sl (threadLock);
    return thread.get();
}

// Waits on the job thread's own event. stopThreadCooperatively() notifies that event, so a job
// pausing here wakes up as soon as it is stopped instead of sleeping out its time.
void DialogWindowWithBackgroundThread::wait (int milliseconds)
{
    if (thread != nullptr)
        thread->wait (milliseconds);
}

//==============================================================================
void DialogWindowWithBackgroundThread::runThread()
{
    stopThread();
    startNewThread();
}

void DialogWindowWithBackgroundThread::startNewThread()
{
    // Expects that no thread is held: runThread() has moved the old one away, and the OK click
    // checks for null.
    auto t = std::make_unique<LoadingThread> (*this);
    auto* started = t.get();

    {
        const juce::ScopedLock sl (threadLock);
        thread = std::move (t);
    }

    // Started only after the pointer is stored, so that the job's first threadShouldExit() or
    // showStatusMessage() already finds its thread.
    started->startThread();
}

// Runs the job and its finish on the calling thread, without the async update and so without
// additionalFinishCallback.
void DialogWindowWithBackgroundThread::runSynchronous (bool deleteAfterwards)
{
    run();
    threadFinished();

    if (deleteAfterwards)
        destroy();
}

void DialogWindowWithBackgroundThread::stopThread()
{
    joinAndDeleteThread();
}

void DialogWindowWithBackgroundThread::joinAndDeleteThread()
{
    if (thread == nullptr)
        return;

    // Joined without holding threadLock, because the job takes that lock in threadShouldExit() and
    // could otherwise never return.
    stopThreadCooperatively (*thread, timeoutMs);

    const juce::ScopedLock sl (threadLock);
    // The thread object is kept, not deleted: getCurrentThread() and showStatusMessage() use its
    // pointer after releasing the lock. The destructor frees it.
    endedThreads.push_back (std::move (thread));
}

// Only requests the stop and does not join, so the job itself may call it. The flag is set before
// the signal, so that the async update following the job's return finds it and discards the run.
void DialogWindowWithBackgroundThread::cancelThread()
{
    cancelled = true;

    if (thread != nullptr)
        thread->signalThreadShouldExit();
}

//==============================================================================
void DialogWindowWithBackgroundThread::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    if (name == okButtonName)
    {
        // A refusal leaves the dialog open with no job started.
        if (! checkConditionsBeforeStartingThread())
            return;

        if (synchronous)
        {
            // This call ends in destroy(), so nothing may touch the dialog after it.
            runSynchronous (true);
            return;
        }

        // A second OK click during a run finds the thread and starts no second job.
        if (thread == nullptr)
            startNewThread();
    }
    else if (name == cancelButtonName)
    {
        // Joined before destroy(), since the job runs code of this object.
        stopThread();
        destroy();
    }
    else
    {
        resultButtonClicked (name);
    }
}

void DialogWindowWithBackgroundThread::handleAsyncUpdate()
{
    // A cancelled run skips threadFinished(), the callback and destroy(), so the dialog stays
    // open, and with the thread moved away a new OK click can start the job again.
    if (cancelled)
    {
        cancelled = false;
        joinAndDeleteThread();
        return;
    }

    threadFinished();

    if (additionalFinishCallback)
        additionalFinishCallback();

    // Comes last because the steps before it still use the dialog.
    if (destroyWhenFinished)
        destroy();
}

float DialogWindowWithBackgroundThread::getDesktopScaleFactor() const
{
    // The component's own scale is the square root of its transform's area factor.
    const auto ownScale = std::sqrt (std::abs (getTransform().getDeterminant()));
    return ownScale * juce::Desktop::getInstance().getGlobalScaleFactor();
}

//==============================================================================
DialogWindowWithBackgroundThread::LoadingThread::LoadingThread (DialogWindowWithBackgroundThread& dialogToRun)
    : juce::Thread (dialogToRun.getName()),
      dialog (dialogToRun)
{
}

void DialogWindowWithBackgroundThread::LoadingThread::run()
{
    dialog.run();
    // Triggered after a cancelled job too, since the clean-up in handleAsyncUpdate() depends on
    // it.
    dialog.triggerAsyncUpdate();
}

//==============================================================================
DialogWindowWithBackgroundThread::AdditionalRow::AdditionalRow (DialogWindowWithBackgroundThread* parentDialog)
    : parent (parentDialog)
{
}

// Defined here because deleting the columns needs the complete Column type, which only this file
// has.
DialogWindowWithBackgroundThread::AdditionalRow::~AdditionalRow() = default;

void DialogWindowWithBackgroundThread::AdditionalRow::addComboBox (const juce::String& name, const juce::StringArray& items,
                                                                   const juce::String& label, int width)
{
    auto box = std::make_unique<juce::ComboBox> (name);
    box->addItemList (items, 1);

    // The dialog hears of changes only if its class is also a ComboBox::Listener; otherwise the
    // box works without one.
    if (auto* listener = dynamic_cast<juce::ComboBox::Listener*> (parent.getComponent()))
        box->addListener (listener);

    // The first item is preselected silently, so the listener is not called for this initial
    // choice.
    box->setSelectedItemIndex (0, juce::dontSendNotification);
    addCustomComponent (box.release(), label, width);
}

void DialogWindowWithBackgroundThread::AdditionalRow::addButton (const juce::String& name, const juce::KeyPress& shortcut,
                                                                 int width)
{
    auto button = std::make_unique<juce::TextButton> (name);
    // The row listens itself and passes the click on, where the dialog goes by the name: a row
    // button named like the OK or cancel button acts as that button, and others reach
    // resultButtonClicked().
    button->addListener (this);

    if (shortcut.isValid())
    {
        button->addShortcut (shortcut);
        button->setTooltip (name + " (" + shortcut.getTextDescription() + ")");
    }

    addCustomComponent (button.release(), {}, width);
}

void DialogWindowWithBackgroundThread::AdditionalRow::addTextEditor (const juce::String& name, const juce::String& text,
                                                                     const juce::String& label, int width)
{
    auto editor = std::make_unique<juce::TextEditor> (name);

    if (auto* d = parent.getComponent())
    {
        editor->setFont (d->getLookAndFeel().getAlertWindowMessageFont());
        editor->setColour (juce::TextEditor::outlineColourId, d->findColour (juce::ComboBox::outlineColourId));
    }

    editor->setText (text, false);
    editor->setCaretPosition (text.length());
    addCustomComponent (editor.release(), label, width);
}

void DialogWindowWithBackgroundThread::AdditionalRow::addCustomComponent (juce::Component* component,
                                                                          const juce::String& label, int width)
{
    // Takes ownership at once and hands it on to the new column; the component must not be null.
    std::unique_ptr<juce::Component> owned (component);
    owned->setVisible (true);

    auto* column = columns.add (new Column (owned.release(), label, width));
    addAndMakeVisible (column);
    // Adding a column does not change the row's own size, so JUCE would not call this by itself.
    resized();
}

void DialogWindowWithBackgroundThread::AdditionalRow::setInfoTextForLastComponent (const juce::String& markdownText)
{
    // Has an effect only if the last column was added with a label, as others have no help button.
    if (auto* last = columns.getLast())
        last->setHelpText (markdownText);
}

void DialogWindowWithBackgroundThread::AdditionalRow::setStyleDataForMarkdownHelp (const MarkdownStyleData& style)
{
    for (auto* c : columns)
        c->setHelpStyle (style);
}

MarkdownHelpButton* DialogWindowWithBackgroundThread::AdditionalRow::getHelpButton (int columnIndex) const
{
    // An index out of range gives null here, and a column without a label gives a null button.
    auto* c = columns[columnIndex];
    return c != nullptr ? c->getHelpButton() : nullptr;
}

void DialogWindowWithBackgroundThread::AdditionalRow::buttonClicked (juce::Button* button)
{
    if (auto* d = parent.getComponent())
        d->buttonClicked (button);
}

void DialogWindowWithBackgroundThread::AdditionalRow::resized()
{
    const auto totalWidth = getWidth();

    if (totalWidth == 0 || columns.isEmpty())
        return;

    // Gaps and fixed widths are taken off first, and the other columns share the rest equally.
    // With a width of 400, a gap g and columns of 100, auto and auto, each auto column gets (300 -
    // 2g) / 2. Integer division may leave a few pixels unused at the right.
    auto freeWidth = totalWidth - columnGap * (columns.size() - 1);
    auto numAutoColumns = 0;

    for (auto* c : columns)
    {
        if (c->hasFixedWidth())
            freeWidth -= c->getFixedWidth();
        else
            ++numAutoColumns;
    }

    // The test avoids a division by zero when all columns have a fixed width.
    const auto autoWidth = numAutoColumns > 0 ? freeWidth / numAutoColumns : 0;
    auto x = 0;

    for (auto* c : columns)
    {
        const auto w = c->hasFixedWidth() ? c->getFixedWidth() : autoWidth;
        c->setBounds (x, 0, w, getHeight());
        x += w + columnGap;
    }
}

} // namespace orvo
