/*
 * Holds what the dialogs of one description share, such as the global state object, assets, script
 * engine, listeners and log, and runs their jobs on a background thread. addJob puts a job in the
 * queue and starts the thread if none is active. run works through the queue and posts
 * onJobsFinished to the message thread, where buttons are enabled and dialogs may move on. jobLock
 * guards the queue, the finished list, the current job and the flag for an active thread. Dialogs
 * are held weakly, so each use tests whether the dialog still exists.
 */
#include "ui/multipage/State.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "ui/multipage/ApiObject.h"
#include "ui/multipage/Dialog.h"
#include "ui/multipage/Dom.h"
#include "ui/multipage/PageBase.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/StyleSheetTemplates.h"

namespace orvo::multipage
{

namespace
{
    // The top value has depth 0, so containers down to depth 64 pass, and the 10001st container
    // counted is the first to fail.
    constexpr int maxLoggedDepth = 64, maxLoggedContainers = 10000;

    /** Whether v's objects and arrays, counted once per path, stay within the budget: a value
        that a script built with cycles or many paths to one object would never end as text.
    */
    bool fitsInText (const juce::var& v, int depth, int& numContainersLeft)
    {
        const auto* a = v.getArray();
        auto* obj = v.getDynamicObject();

        // Plain values end the recursion and cost nothing from the budget.
        if (a == nullptr && obj == nullptr)
            return true;

        // The depth ends a cycle, the count ends a wide graph: if both properties of each object
        // point to the next object, 14 levels already make 16383 paths.
        if (depth > maxLoggedDepth || --numContainersLeft < 0)
            return false;

        if (a != nullptr)
        {
            for (const auto& item : *a)
                if (! fitsInText (item, depth + 1, numContainersLeft))
                    return false;

            return true;
        }

        for (const auto& p : obj->getProperties())
            if (! fitsInText (p.value, depth + 1, numContainersLeft))
                return false;

        return true;
    }

    juce::String loggedText (const juce::var& v)
    {
        // Each value gets a fresh budget, so one huge argument does not hide the others in the
        // same log line.
        int numContainersLeft = maxLoggedContainers;
        return fitsInText (v, 0, numContainersLeft) ? juce::JSON::toString (v, true, 15) : juce::String ("(too large to show)");
    }

    /** The id inside an asset reference "${" + id + "}". */
    juce::String idOfReference (const juce::String& reference)
    {
        // For "${logo}" this takes characters 2 to 5 and gives "logo". The form is not tested
        // here.
        return reference.substring (2, reference.length() - 1);
    }

    bool isOnMessageThread()
    {
        // Asking for the manager must not create one; when there is none, the answer is false.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }
}

//==============================================================================
State::Job::Job (State& owner, const juce::var& elementInfo)
    : state (owner),
      info (elementInfo)
{
}

State::Job::~Job() = default;

void State::Job::setMessage (const juce::String& newMessage)
{
    // A disabled job leaves both the stored message and the log untouched.
    if (! enabled)
        return;

    publishProgress();

    {
        // The lock covers the assignment alone and is free again before the log is told, so a
        // listener that asks for the message does not meet a held lock.
        const juce::ScopedLock sl (messageLock);
        message = newMessage;
    }

    state.eventLogger.sendMessage (juce::sendNotificationAsync, MessageType::ProgressMessage, newMessage);
}

void State::Job::updateProgressBar (juce::ProgressBar& bar) const
{
    const auto text = getMessage();

    // An empty message leaves the bar's present text in place.
    if (text.isNotEmpty())
        bar.setTextToDisplay (text);
}

juce::String State::Job::getMessage() const
{
    // The job thread may set the message while another thread reads it, so the copy to return is
    // made under the lock.
    const juce::ScopedLock sl (messageLock);
    return message;
}

//==============================================================================
State::State (const juce::var& description, const juce::File& rootDirectory)
    : juce::Thread ("Tasks"),
      currentRootDirectory (rootDirectory)
{
    eventLogger.setEnableQueue();
    // The first load takes the same path as a later reset, with no thread to stop and no dialogs
    // to tell.
    reset (description);
}

State::~State()
{
    // The thread must be stopped and the dialogs told while the members they use still exist.
    cancelAndClear();
    eventLogger.removeAllListeners();
    // Callbacks already posted to the message thread hold weak references, which become null here,
    // so they do nothing when they run later.
    masterReference.clear();
}

void State::reset (const juce::var& description)
{
    stopThread (stopTimeoutMs);
    cancelAndClear();

    // After the clean-up, whose log lines belong to what is being reset: consoles start
    // empty, also for a fresh state.
    eventLogger.sendMessage (juce::sendNotificationSync, MessageType::Clear, juce::String());

    const auto stored = description[PropertyId::GlobalState];
    // The stored object is cloned, so running the dialog does not change the description. Without
    // a stored object the state is a new empty one, so it can take properties either way.
    setGlobalState (stored.isObject() ? stored.clone() : juce::var (new juce::DynamicObject()));

    assets.clear();

    // A missing or non-array entry gives a null pointer and leaves the asset list empty.
    if (auto* entries = description[PropertyId::Assets].getArray())
        for (const auto& entry : *entries)
            assets.add (Asset::fromJSON (entry, currentRootDirectory));

    currentPageIndex = 0;
}

// Ends a session in a fixed order: stop the thread, empty the queue, report the finish, then drop
// callbacks, dialogs and temporary files.
void State::cancelAndClear()
{
    stopThread (stopTimeoutMs);

    {
        // leaveQueue expects this lock to be held. Forgetting the finished jobs lets the same job
        // objects run again.
        const juce::ScopedLock sl (jobLock);
        currentJob = nullptr;
        finishedJobs.clear();
        leaveQueue();
    }

    juce::var args[] = { false, globalState };
    // Must come before the callbacks are cleared below, or a bound "onFinish" would not be found.
    // Its arguments are false and the global state.
    callNativeFunction ("onFinish", juce::var::NativeFunctionArgs (juce::var(), args, 2));

    // A copy: a dialog may leave the list from its finish callback.
    const auto dialogs = currentDialogs;

    for (auto& d : dialogs)
        if (auto* dialog = d.get())
            dialog->onStateFinished (3);

    // Dropped after the dialogs' finish calls, which may still use them.
    customCallbacks.clear();
    currentDialogs.clear();
    temporaryFiles.clear();
    result = {};
}

//==============================================================================
void State::addJob (Job::Ptr job, bool addFirst)
{
    if (job == nullptr)
        return;

    bool needsThread = false;

    {
        // With job 1 running in a queue of four, addFirst inserts at index 2. After leaveQueue the
        // running index is -1, so the same sum gives index 0.
        const juce::ScopedLock sl (jobLock);

        // A job that has succeeded is not run a second time until cancelAndClear empties this
        // list.
        if (finishedJobs.contains (job.get()))
            return;

        // While the queue runs, the front is the place after the running job, so that the new
        // job runs next and no queued job is passed over. A job still queued (a stopped thread
        // leaves its queue) is not added again, but gets a thread when none is running.
        if (! jobs.contains (job.get()))
            jobs.insert (addFirst ? runningIndex + 1 : jobs.size(), job.get());

        // Decided under the lock the job thread leaves under: a job queued after that decision
        // gets a thread of its own instead of being cleared with the old queue.
        needsThread = ! jobThreadActive;
        // Set before the thread starts, so a second caller arriving meanwhile just queues its job.
        jobThreadActive = true;
    }

    if (needsThread)
    {
        // The buttons stay disabled while the queue runs and are enabled again in onJobsFinished.
        for (auto& d : currentDialogs)
        {
            if (auto* dialog = d.get())
            {
                // Old errors are removed, so that the error test in onJobsFinished sees those from
                // this run.
                dialog->setCurrentErrorElement (nullptr);
                dialog->repaint();
                dialog->getNextButton().setEnabled (false);
                dialog->getPrevButton().setEnabled (false);
            }
        }

        // A thread that has just left the queue only posts its follow-up before it ends.
        waitForThreadToExit (stopTimeoutMs);

        if (! startThread (jobThreadPriority))
        {
            logMessage (MessageType::ProgressMessage, "The job thread could not be started: the queued jobs wait for the next job");

            const juce::ScopedLock sl (jobLock);
            // Taking the flag back lets the next addJob try again; the jobs stay in the queue.
            jobThreadActive = false;
        }
    }
}

// The caller must hold jobLock. The three values change together: an empty queue with the flag
// still set would leave the next job without a thread.
void State::leaveQueue()
{
    jobs.clear();
    runningIndex = -1;
    jobThreadActive = false;
}

State::Job::Ptr State::getJob (const juce::var& info) const
{
    const juce::ScopedLock sl (jobLock);

    // Queued jobs are searched before finished ones. The returned pointer counts as a reference,
    // so the job outlives the lock.
    for (auto* list : { &jobs, &finishedJobs })
        for (auto* j : *list)
            if (matches (*j, info))
                return j;

    return nullptr;
}

bool State::matches (const Job& job, const juce::var& info)
{
    // The ID alone decides, so two elements need different IDs to have jobs of their own.
    return job.getInfo()[PropertyId::ID] == info[PropertyId::ID];
}

bool State::isFinished (const Job& job) const
{
    const juce::ScopedLock sl (jobLock);
    // Compares the job object itself, unlike getJob, which goes by ID.
    return finishedJobs.contains (&job);
}

State::Job::Ptr State::getCurrentJob() const
{
    const juce::ScopedLock sl (jobLock);
    return currentJob;
}

// The thread's body. Jobs stay in the list after they have run and an index moves along it, so
// jobs added meanwhile are picked up and a queued job can be recognised.
void State::run()
{
    for (int i = 0;; ++i)
    {
        Job::Ptr job;
        int numJobs = 0;
        bool alreadyFinished = false;

        {
            const juce::ScopedLock sl (jobLock);

            // The size is read afresh each round, since jobs may be added while one runs. Finding
            // the end and leaving the queue happen under one lock, so no job can slip in between.
            if (i >= jobs.size())
            {
                leaveQueue();
                break;
            }

            job = jobs[i];
            numJobs = jobs.size();
            currentJob = job;
            runningIndex = i;
            // A thread started after a stop begins at index 0 again, and this test keeps it from
            // repeating the jobs that the earlier one completed.
            alreadyFinished = finishedJobs.contains (job.get());
        }

        auto jobResult = juce::Result::ok();

        if (! alreadyFinished)
        {
            // Runs without the lock, so other threads can add jobs or ask for the current one in
            // the meantime.
            jobResult = runJob (*job);

            // Stopped: the queue stays as it is, and the next added job starts a thread again.
            if (threadShouldExit())
            {
                // This exit posts no follow-up, so the dialogs do not navigate after a stop.
                const juce::ScopedLock sl (jobLock);
                jobThreadActive = false;
                return;
            }
        }

        {
            const juce::ScopedLock sl (jobLock);

            // A failed job is not recorded, so it can be added and run again.
            if (jobResult.wasOk())
                finishedJobs.addIfNotAlreadyThere (job.get());

            currentJob = nullptr;

            // The rest of the queue is dropped with the failed job; a job added after this
            // starts a new thread.
            if (jobResult.failed())
                leaveQueue();
        }

        if (jobResult.failed())
        {
            // A failure cancels a navigation that was waiting for the jobs, while the follow-up
            // below is still posted.
            navigateOnFinish = false;
            break;
        }

        totalProgress = (double) i / (double) numJobs;
    }

    // Called on the job thread, after the queue has been left and before the follow-up is posted.
    if (onJobThreadLeaving)
        onJobThreadLeaving();

    // The state may be deleted before the message thread gets to the callback, so it is held
    // weakly.
    juce::WeakReference<State> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* s = safeThis.get())
            s->onJobsFinished();
    });
}

// Runs one job and turns both ways of failing, a returned result and a thrown one, into a returned
// result that run can test.
juce::Result State::runJob (Job& job)
{
    const auto repaintDialogs = [this]
    {
        juce::WeakReference<State> safeThis (this);

        // Repainting belongs on the message thread, so it is posted rather than done here.
        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* s = safeThis.get())
                for (auto& d : s->currentDialogs)
                    if (auto* dialog = d.get())
                        dialog->repaint();
        });
    };

    try
    {
        auto r = job.run();
        // Progress is published before the repaint is posted, and the failure path below keeps the
        // same order.
        job.publishProgress();
        repaintDialogs();
        return r;
    }
    catch (const juce::Result& failure)
    {
        job.publishProgress();
        // The thrown text is logged here, before the result is passed on to run.
        logMessage (MessageType::ProgressMessage, "ERROR: " + failure.getErrorMessage());
        repaintDialogs();
        return failure;
    }
}

void State::onJobsFinished()
{
    // A copy, because navigating may close a dialog and so change the list.
    const auto dialogs = currentDialogs;

    for (auto& d : dialogs)
    {
        if (auto* dialog = d.get())
        {
            auto* error = dialog->getCurrentErrorElement();
            // An error on an element with the trigger "OnCall" does not block the next button; an
            // error on other elements does.
            const auto errorIsCalledLater = error != nullptr && error->getInfoObject()[PropertyId::EventTrigger].toString() == "OnCall";
            dialog->getNextButton().setEnabled (error == nullptr || errorIsCalledLater);
            dialog->getPrevButton().setEnabled (true);

            if (navigateOnFinish)
                dialog->navigate (true);
        }
    }

    // The request holds for one run of the queue and must be made again for the next.
    navigateOnFinish = false;
}

void State::forEachDialog (const std::function<void (Dialog&)>& f)
{
    // The copy lets the function close or open dialogs while the loop runs, and dialogs deleted on
    // the way are skipped.
    const auto dialogs = currentDialogs;

    for (auto& d : dialogs)
        if (auto* dialog = d.get())
            f (*dialog);
}

juce::JavascriptEngine& State::getJavascriptEngine()
{
    // Created on first use, so a dialog without scripts never pays for an engine.
    if (javascriptEngine == nullptr)
    {
        logMessage (MessageType::Javascript, "Prepare Javascript execution...");
        javascriptEngine = std::make_unique<juce::JavascriptEngine>();
        javascriptEngine->registerNativeObject ("Console", new LogFunction (*this));
        javascriptEngine->registerNativeObject ("document", new Dom (*this));
        // The engine gets the live object and not a copy, so what a script writes to "state" lands
        // in the global state.
        javascriptEngine->registerNativeObject ("state", globalState.getDynamicObject());
    }

    return *javascriptEngine;
}

void State::callEventListeners (const juce::String& eventType, const juce::Array<juce::var>& args)
{
    auto& engine = getJavascriptEngine();

    for (auto& [groupId, group] : eventListeners)
    {
        // A copy: a listener may change the table.
        const auto entries = group;

        for (const auto& entry : entries)
        {
            if (entry.first != eventType)
                continue;

            auto callResult = juce::Result::ok();
            // Each call gets a new empty object as its "this", so listeners share nothing through
            // it.
            const juce::var thisObject (new juce::DynamicObject());
            engine.callFunctionObject (thisObject.getDynamicObject(), entry.second,
                                       juce::var::NativeFunctionArgs (thisObject, args.begin(), args.size()), &callResult);

            // A failing listener ends its own group for this event; the loop then goes on with the
            // next group.
            if (callResult.failed())
                break;
        }
    }
}

void State::registerDialog (Dialog* d)
{
    // Counted apart from the list, because cancelAndClear empties the list while the dialogs
    // themselves may live on.
    ++numDialogsAlive;
    currentDialogs.add (d);
}

void State::unregisterDialog (Dialog* d)
{
    --numDialogsAlive;

    // Walks backwards so that a removal does not shift entries still to be visited. Null entries
    // go too, since the weak reference to a dialog being destroyed may already be empty.
    for (int i = currentDialogs.size(); --i >= 0;)
        if (currentDialogs.getReference (i).get() == d || currentDialogs.getReference (i).get() == nullptr)
            currentDialogs.remove (i);
}

//==============================================================================
void State::logMessage (MessageType type, const juce::String& text)
{
    // On the message thread listeners are called at once and in order with the caller; from the
    // job thread the line is handed over asynchronously.
    eventLogger.sendMessage (isOnMessageThread() ? juce::sendNotificationSync : juce::sendNotificationAsync, type, text);
}

void State::addFileLogger (const juce::File& file)
{
    // The first file stays in use, and later calls do nothing.
    if (logFile != juce::File())
        return;

    logFile = file;
    eventLogger.sendMessage (juce::sendNotificationSync, MessageType::Navigation, "Added file logger " + file.getFullPathName());

    // Replaces the previous content, so the file starts with this session.
    logFile.replaceWithText ("Logfile " + juce::Time::getCurrentTime().toISO8601 (true) + "\n\n", false, false, "\n");

    eventLogger.addListener (*this, [] (State& s, MessageType, const juce::String& text)
    {
        // Opened for each line, and JUCE places the stream at the end of an existing file, so
        // lines are appended. The flush puts each one on disk before the next.
        juce::FileOutputStream out (s.logFile, 16384);

        if (out.openedOk())
        {
            out << text << "\n";
            out.flush();
        }
    });
}

juce::String State::getFileLog() const
{
    juce::String log;

    // One line per file in the order added, with "+" for a created file and "-" for the rest, for
    // example "+/tmp/a.txt".
    for (const auto& entry : fileLog)
        log << (entry.second ? "+" : "-") << entry.first.getFullPathName() << "\n";

    return log;
}

void State::addFileToLog (const juce::File& f, bool created)
{
    fileLog.add ({ f, created });
}

//==============================================================================
juce::var State::getGlobalSubState (const juce::Identifier& id)
{
    if (auto* object = globalState.getDynamicObject())
    {
        // An existing value is returned as it is, whatever its type.
        if (object->hasProperty (id))
            return object->getProperty (id);

        // The stored and the returned value refer to the same object, so writing into the result
        // changes the global state.
        juce::var sub (new juce::DynamicObject());
        object->setProperty (id, sub);
        return sub;
    }

    return {};
}

Asset::Ptr State::findAssetById (const juce::String& id) const
{
    // The first match wins if two assets share an id.
    for (auto* a : assets)
        if (a->id == id)
            return a;

    return nullptr;
}

juce::String State::loadText (const juce::String& reference, bool reloadFromFile)
{
    // "None" is the first entry of the lists from getAssetReferenceList and stands for no choice.
    if (reference.isEmpty() || reference == "None")
        return {};

    const auto id = idOfReference (reference);

    // Matches by id or by the end of the file name, so "main.css" also finds an asset stored as
    // "styles/main.css".
    for (auto* a : assets)
        if ((a->type == Asset::Type::Text || a->type == Asset::Type::CSS)
            && (a->id == id || a->filename.endsWith (reference)))
            return a->toText (reloadFromFile);

    // Text that names no asset is returned unchanged, so a literal text can be given in place of a
    // reference.
    return reference;
}

juce::Image State::loadImage (const juce::String& reference) const
{
    if (reference.isEmpty() || reference == "None")
        return {};

    if (auto a = findAssetById (idOfReference (reference)))
        return a->toImage();

    // An unknown id gives a null image, the same as no choice.
    return {};
}

juce::Font State::loadFont (const juce::String& fontName) const
{
    if (fontName.startsWith ("${"))
        if (auto a = findAssetById (idOfReference (fontName)))
            return a->toFont();

    // Reached by a name that is no reference and by a reference without an asset, so the caller
    // gets a usable font in both cases.
    return LatoFonts::getRegular (13.0f);
}

// The name is either an asset reference or the name of a built-in template. The additional style
// is passed on in both cases, and an unknown name of either kind gives an empty collection.
simple_css::StyleSheet::Collection State::getStyleSheet (const juce::String& name, const juce::String& additionalStyle) const
{
    if (name.startsWith ("${"))
    {
        if (auto a = findAssetById (idOfReference (name)))
            return a->toStyleSheet (additionalStyle);

        return {};
    }

    // A negative index means that no template has this name.
    const auto index = StyleSheetTemplates::getTemplateIndex (name);

    if (index < 0)
        return {};

    return StyleSheetTemplates::getTemplateCollection (index, additionalStyle);
}

Asset::Ptr State::getAsset (const juce::var& description, const juce::Identifier& propertyId) const
{
    const auto text = description[propertyId].toString().trim();

    // Null tells the caller that the property holds plain text and no reference. Blanks around the
    // text are removed first, so " ${logo} " still counts.
    if (! text.startsWith ("${"))
        return nullptr;

    return findAssetById (idOfReference (text));
}

juce::String State::getAssetReferenceList (Asset::Type type) const
{
    // Two images a and b give "None", "${a}" and "${b}" on a line each. The last line ends with a
    // newline too, so a caller can append entries directly.
    juce::String list ("None\n");

    for (auto* a : assets)
        if (a->type == type)
            list << "${" << a->id << "}\n";

    return list;
}

//==============================================================================
void State::bindCallback (const juce::String& name, const NativeCallback& f)
{
    // Binding an empty function removes the name, so hasCustomCallback is true just for names that
    // can be called.
    if (f)
        customCallbacks[name] = f;
    else
        customCallbacks.erase (name);
}

bool State::hasCustomCallback (const juce::String& name) const
{
    return customCallbacks.find (name) != customCallbacks.end();
}

// Returns whether a callback was bound. An unbound call is logged with its arguments, and
// resultToFill keeps its old content.
bool State::callNativeFunction (const juce::String& name, const juce::var::NativeFunctionArgs& args, juce::var* resultToFill)
{
    if (auto it = customCallbacks.find (name); it != customCallbacks.end())
    {
        // A copy: the callback may unbind itself.
        const auto f = it->second;
        const auto returned = f (args);

        if (resultToFill != nullptr)
            *resultToFill = returned;

        return true;
    }

    juce::StringArray texts;

    // The arguments are turned into text for unbound calls alone, and loggedText keeps a huge or
    // cyclic one from blocking the log.
    for (int i = 0; i < args.numArguments; ++i)
        texts.add (loggedText (args.arguments[i]));

    logMessage (MessageType::ActionEvent, "Firing custom callback: " + name + " - args: " + texts.joinIntoString (", "));
    return false;
}

//==============================================================================
void State::ensureEventGroup()
{
    // Indexing creates the group when it is missing and leaves an existing one as it is.
    eventListeners[currentEventGroup];
}

void State::addEventListener (const juce::String& eventType, const juce::var& function)
{
    auto& group = eventListeners[currentEventGroup];

    // The same function is kept once per event and group, so adding it again does not make it run
    // twice.
    for (const auto& entry : group)
        if (entry.first == eventType && entry.second == function)
            return;

    group.emplace_back (eventType, function);
}

void State::removeEventListener (const juce::String& eventType, const juce::var& function)
{
    // Searches each group, not just the current one, and goes backwards because erasing moves the
    // later entries down.
    for (auto& [groupId, group] : eventListeners)
        for (int i = (int) group.size() - 1; i >= 0; --i)
            if (group[(size_t) i].first == eventType && group[(size_t) i].second == function)
                group.erase (group.begin() + i);
}

void State::clearEventListeners (const juce::String& groupId)
{
    // Listeners added from now on belong to this group, so calling this again with the same id
    // removes them and leaves other groups alone.
    currentEventGroup = groupId;
    eventListeners[groupId].clear();
}

int State::getNumEventListeners (const juce::String& eventType) const
{
    int n = 0;

    for (const auto& [groupId, group] : eventListeners)
        for (const auto& entry : group)
            n += entry.first == eventType ? 1 : 0;

    return n;
}

void State::addTemporaryFile (std::unique_ptr<juce::TemporaryFile> f)
{
    // The list takes over the file object. Clearing the list in cancelAndClear destroys it, and a
    // JUCE TemporaryFile deletes its file at that point.
    temporaryFiles.add (f.release());
}

} // namespace orvo::multipage
