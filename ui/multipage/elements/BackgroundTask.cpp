#include "ui/multipage/elements/BackgroundTask.h"

#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"
#include "engine/foundation/variant/IntFromVar.h"
#include "ui/multipage/Factory.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/DisplayElements.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::multipage::factory
{

namespace
{
    const simple_css::FlexboxComponent::VisibleState shown { true, false, false }, hiddenState { false, true, false };

    BackgroundTask* findTaskIn (Dialog& d, const juce::var& info)
    {
        BackgroundTask* found = nullptr;

        callRecursive<BackgroundTask> (&d, [&] (BackgroundTask* t)
        {
            if (t->getInfoObject().getDynamicObject() != info.getDynamicObject())
                return false;

            found = t;
            return true;
        });

        return found;
    }

    /** Runs f with every task element showing the job's description, later on the message thread. */
    void postToTasks (State& s, const juce::var& info, std::function<void (BackgroundTask&)> f)
    {
        juce::WeakReference<State> safeState (&s);

        juce::MessageManager::callAsync ([safeState, info, f]
        {
            if (auto* st = safeState.get())
                st->forEachDialog ([&] (Dialog& d)
                {
                    if (auto* t = findTaskIn (d, info))
                        f (*t);
                });
        });
    }
}

//==============================================================================
juce::Result BackgroundTask::WaitJob::run()
{
    const auto description = getInfo();
    const auto idText = description[PropertyId::ID].toString();

    if (state.getNumDialogs() > 0)
    {
        juce::String typeDescription;
        bool deactivated = false;

        {
            // The tree belongs to the message thread; without the lock (a stop request is
            // waiting for this thread) the element counts as gone and the job runs.
            const ExitAwareMessageManagerLock mml;

            if (mml.lockWasGained())
            {
                if (auto* t = findTask())
                {
                    typeDescription = t->getDescription();
                    deactivated = t->getEventTrigger() != EventTrigger::OnCall && ! t->getId().isNull()
                                  && ! (bool) t->getStateObject().getProperty (t->getId(), true);
                }
            }
        }

        if (deactivated)
        {
            state.logMessage (MessageType::ActionEvent, "skip deactivated background task: " + typeDescription + " (" + idText + " == false)");
            return juce::Result::ok();
        }

        state.logMessage (MessageType::ActionEvent, "Background task: " + typeDescription);
        postToTasks (state, description, [] (BackgroundTask& t) { t.showButtons (false, true); });
    }

    auto result = juce::Result::ok();

    try
    {
        if (taskFunction)
            result = taskFunction (*this);
    }
    catch (const juce::Result& thrown)
    {
        result = thrown;
    }

    if (result.failed())
        return failed ? result : abort (result.getErrorMessage());

    postToTasks (state, description, [] (BackgroundTask& t)
    {
        t.showButtons (false, false);
        t.setFinished (true);
    });

    getProgress() = 1.0;
    return juce::Result::ok();
}

juce::Result BackgroundTask::WaitJob::abort (const juce::String& errorMessage)
{
    failed = true;
    state.logMessage (MessageType::ProgressMessage, "ERROR: " + errorMessage);

    postToTasks (state, getInfo(), [errorMessage] (BackgroundTask& t)
    {
        t.getRootDialog().setCurrentErrorElement (&t);

        // The newest failure is the one to read: a stop ends the task with its own failure
        // first, and the popup must then say that the user cancelled it.
        t.showFailureInModalHelp (errorMessage);

        t.showButtons (true, false);
    });

    return juce::Result::fail (errorMessage);
}

juce::String BackgroundTask::WaitJob::evaluate (const juce::String& text) const
{
    return MarkdownText::resolveStateVariables (text, state);
}

juce::URL BackgroundTask::WaitJob::getSourceURL() const
{
    const auto text = evaluate (getInfo()[PropertyId::Source].toString());
    return juce::URL::isProbablyAWebsiteURL (text) ? juce::URL (text) : juce::URL();
}

juce::File BackgroundTask::WaitJob::getFileFromProperty (const juce::Identifier& id) const
{
    const auto text = evaluate (getInfo()[id].toString());
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

BackgroundTask* BackgroundTask::WaitJob::findTask() const
{
    BackgroundTask* found = nullptr;

    state.forEachDialog ([&] (Dialog& d)
    {
        if (found == nullptr)
            found = findTaskIn (d, getInfo());
    });

    return found;
}

bool BackgroundTask::WaitJob::shouldExit() const
{
    if (juce::Thread::getCurrentThread() != &state)
        return false;

    publishProgress();
    return state.threadShouldExit();
}

void BackgroundTask::WaitJob::writeGlobalValue (const juce::Identifier& id, const juce::var& value)
{
    // Made at once, as the next job reads it; without the lock (a stop request is waiting for
    // this thread) the value is not written.
    const ExitAwareMessageManagerLock mml;

    if (mml.lockWasGained())
        if (auto* obj = state.getGlobalState().getDynamicObject())
            obj->setProperty (id, value);
}

void BackgroundTask::WaitJob::wait (int milliseconds) const
{
    if (juce::Thread::getCurrentThread() == &state)
        state.wait (milliseconds);
    else
        juce::Thread::sleep (milliseconds);
}

juce::Result BackgroundTask::WaitJob::simulate (const juce::String& status)
{
    setMessage (status);

    for (int i = 0; i < 30; ++i)
    {
        getProgress() = (double) i / 30.0;
        wait (50);
    }

    getProgress() = 1.0;
    setMessage ("Done");
    return juce::Result::ok();
}

//==============================================================================
BackgroundTask::BackgroundTask (Dialog& d, int w, const juce::var& description)
    : Action (d, w, description),
      retryButton ("retry", nullptr, d),
      stopButton ("stop", nullptr, d)
{
    auto* s = d.getState();
    jassert (s != nullptr);

    // Tasks without an ID each have their own job: an empty ID names no job to share.
    if (description[PropertyId::ID].toString().isNotEmpty())
    {
        if (auto existing = s->getJob (description))
        {
            job = dynamic_cast<WaitJob*> (existing.get());

            if (job != nullptr)
                finished = s->isFinished (*job);
        }
    }

    if (job == nullptr)
        job = new WaitJob (*s, description);

    // The bar reads its value on the message thread; the job thread writes the job's own.
    displayedProgress = job->getShownProgress();
    progressBar = std::make_unique<juce::ProgressBar> (displayedProgress);
    progressCopier.onTimer = [this] { displayedProgress = job->getShownProgress(); };
    progressCopier.startTimer (progressCopyIntervalMs);

    if (const auto emptyText = description[PropertyId::EmptyText].toString(); emptyText.isNotEmpty())
        progressBar->setTextToDisplay (emptyText);

    retryButton.onClick = [this] { retry(); };
    stopButton.onClick = [this] { stop(); };

    labelText = description[PropertyId::Text].toString();
    textElementType = (int) simple_css::ElementType::Label;
    label = addTextElement ({ ".label" }, labelText);

    if (labelText.isEmpty())
        childVisibility[label] = hiddenState;

    addFlexItem (*progressBar);
    addFlexItem (retryButton);
    addFlexItem (stopButton);

    if (job->failed)
    {
        showButtons (true, false);
        d.setCurrentErrorElement (this);
    }
    else
    {
        showButtons (false, s->getCurrentJob().get() == job.get());
    }

    simple_css::ComponentStyleProperties::setInlineStyle (*this, "display: flex; width: 100%; height: auto; gap: 10px;");
    simple_css::ComponentStyleProperties::setInlineStyle (*progressBar, "flex-grow: 1; height: 32px;");
    simple_css::ComponentStyleProperties::writeSelectorsToProperties (retryButton, { ".retry-button" });
    simple_css::ComponentStyleProperties::writeSelectorsToProperties (stopButton, { ".stop-button" });
    setSize (w, 0);
}

BackgroundTask::~BackgroundTask()
{
    removeChildComponent (progressBar.get());
    removeChildComponent (&retryButton);
    removeChildComponent (&stopButton);
}

void BackgroundTask::showButtons (bool showRetry, bool showStop)
{
    childVisibility[&retryButton] = showRetry ? shown : hiddenState;
    childVisibility[&stopButton] = showStop ? shown : hiddenState;
    retryButton.setVisible (showRetry);
    stopButton.setVisible (showStop);
    rebuildLayout();
}

void BackgroundTask::postInit()
{
    actionFunction = [] (Dialog::PageBase* p, const juce::var&)
    {
        auto& t = *static_cast<BackgroundTask*> (p);
        auto* s = t.getRootDialog().getState();

        if (s != nullptr && ! t.finished && s->getCurrentJob().get() != t.job.get())
            s->addJob (t.job.get());

        return juce::Result::ok();
    };

    applyButtonColours (stopButton);
    Action::postInit();
}

bool BackgroundTask::waitsForJob() const
{
    return eventTrigger == EventTrigger::OnSubmit && ! finished && active;
}

juce::Result BackgroundTask::checkGlobalState (const juce::var& globalState)
{
    return Action::checkGlobalState (globalState);
}

void BackgroundTask::setActive (bool shouldBeActive)
{
    active = shouldBeActive;

    if (! active)
        progressBar->setTextToDisplay ("This step is inactive");

    label->setEnabled (active);
    progressBar->setEnabled (active);
}

void BackgroundTask::paint (juce::Graphics& g)
{
    FlexboxComponent::paint (g);
    job->updateProgressBar (*progressBar);
}

void BackgroundTask::resized()
{
    applyButtonColours (retryButton);
    applyButtonColours (stopButton);
    FlexboxComponent::resized();
}

void BackgroundTask::retry()
{
    finished = false;
    job->failed = false;

    if (auto* s = rootDialog.getState())
        s->addJob (job.get(), true);

    rootDialog.setCurrentErrorElement (nullptr);
    hideModalHelp();
    showButtons (false, true);
}

void BackgroundTask::stop()
{
    auto& s = job->getState();
    s.stopThread (State::stopTimeoutMs);
    job->abort ("This action was cancelled by the user");
}

//==============================================================================
LambdaTask::LambdaTask (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    job->taskFunction = [] (WaitJob& j)
    {
        auto& s = j.getState();
        const auto info = j.getInfo();
        const auto fn = info[PropertyId::Function];
        const auto idText = info[PropertyId::ID].toString();
        auto globalState = s.getGlobalState();
        juce::var result;

        if (fn.isMethod())
        {
            s.logMessage (MessageType::ActionEvent, "Call lambda " + idText);
            result = fn.getNativeFunction() (juce::var::NativeFunctionArgs (globalState, nullptr, 0));
        }
        else if (fn.toString().isNotEmpty() && s.hasCustomCallback (fn.toString()))
        {
            s.logMessage (MessageType::ActionEvent, "Call lambda " + idText);
            s.callNativeFunction (fn.toString(), juce::var::NativeFunctionArgs (globalState, nullptr, 0), &result);
        }
        else
        {
            return j.simulate ("Empty lambda, simulating...");
        }

        // The message thread reads and writes the state as the dialog shows it.
        if (! result.isUndefined() && idText.isNotEmpty())
            j.writeGlobalValue (idText, result);

        return juce::Result::ok();
    };
}

//==============================================================================
CommandLineTask::CommandLineTask (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    if (auto* obj = infoObject.getDynamicObject(); obj != nullptr && ! obj->hasProperty (PropertyId::Code))
        obj->setProperty (PropertyId::Code, "");

    job->taskFunction = [] (WaitJob& j)
    {
        const auto command = j.getInfo()[PropertyId::Code].toString();

        if (command.trim().isEmpty())
            return juce::Result::fail ("Command is empty");

        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return juce::Result::fail ("command wasn't found");

        process.waitForProcessToFinish (500);
        const auto output = process.readAllProcessOutput();
        j.getState().logMessage (MessageType::ActionEvent, output);

        return process.getExitCode() == 0 ? juce::Result::ok() : juce::Result::fail (output);
    };
}

//==============================================================================
CoallascatedTask::CoallascatedTask (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    if (auto* obj = infoObject.getDynamicObject(); obj != nullptr && ! obj->getProperty (PropertyId::Children).isArray())
        obj->setProperty (PropertyId::Children, juce::var (juce::Array<juce::var>()));

    Factory f;

    if (auto* list = infoObject[PropertyId::Children].getArray())
    {
        for (const auto& childData : *list)
        {
            auto record = f.create (childData);

            if (record == nullptr)
                continue;

            auto element = record->create (d, w);

            if (auto* a = dynamic_cast<Action*> (element.get()))
            {
                childActions.add (a);
                addFlexItem (*a);
                childVisibility[a] = hiddenState;
                children.add (element.release());
            }
        }
    }

    job->taskFunction = [this] (WaitJob& j) { return runChildren (j); };
}

CoallascatedTask::~CoallascatedTask()
{
    // The job walks this element's children on the job thread: while it is queued or running,
    // the thread must stop before they go. The job outlives this element and must not call back.
    auto& s = job->getState();

    if (s.isThreadRunning() && ! s.isFinished (*job))
        s.stopThread (State::stopTimeoutMs);

    job->taskFunction = nullptr;
}

juce::Result CoallascatedTask::runChildren (WaitJob& j)
{
    auto& s = j.getState();
    const auto ownInfo = j.getInfo();
    const auto n = childActions.size();

    for (int i = 0; i < n; ++i)
    {
        if (j.shouldExit())
            return juce::Result::fail ("Aborted");

        auto* child = childActions[i];
        const auto childInfo = child->getInfoObject();
        const auto childId = childInfo[PropertyId::ID].toString();

        j.getProgress() = (double) i / (double) n;
        j.setMessage (childInfo[PropertyId::Text].toString());

        const auto globalState = s.getGlobalState();

        if (childId.isNotEmpty() && globalState.hasProperty (childId)
            && (bool) globalState[juce::Identifier (childId)] == (bool) childInfo[PropertyId::SkipIfTrue])
        {
            s.logMessage (MessageType::ActionEvent, "Skip child action " + childId);
            continue;
        }

        s.logMessage (MessageType::ActionEvent, "Perform child action " + childId);

        if (auto* childTask = dynamic_cast<BackgroundTask*> (child))
        {
            auto childFunction = childTask->getJob().taskFunction;

            if (! childFunction)
                continue;

            j.setEnabled (false);
            j.setInfo (childInfo);

            auto r = juce::Result::ok();

            try
            {
                r = childFunction (j);
            }
            catch (const juce::Result& thrown)
            {
                r = thrown;
            }

            j.setEnabled (true);
            j.setInfo (ownInfo);

            if (r.failed())
                return r;
        }
        else
        {
            const ExitAwareMessageManagerLock mml;

            if (! mml.lockWasGained())
                return juce::Result::fail ("Aborted");

            child->perform();
        }
    }

    j.setMessage ("Done");
    return juce::Result::ok();
}

//==============================================================================
DummyWait::DummyWait (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    job->taskFunction = [] (WaitJob& j)
    {
        const auto info = j.getInfo();
        // A stored description's numbers may be NaN or past an int.
        const auto numTodo = IntFromVar::clamped (info[PropertyId::NumTodo], 0);
        const auto steps = numTodo == 0 ? 100 : numTodo;
        const auto waitTime = IntFromVar::clamped (info[PropertyId::WaitTime], 0);
        const auto waitMs = waitTime < 4 ? 30 : waitTime;
        const auto failIndex = IntFromVar::clamped (info[PropertyId::FailIndex], 0);
        const auto failAt = failIndex != 0 ? failIndex : -1;

        for (int i = 0; i < steps; ++i)
        {
            if (j.shouldExit())
                return juce::Result::fail ("aborted");

            j.getProgress() = (double) i / (double) juce::jmax (steps - 1, 1);
            j.wait (waitMs);

            if (i == failAt)
                return j.abort (lostConnectionMessage);
        }

        return juce::Result::ok();
    };
}

} // namespace orvo::multipage::factory
