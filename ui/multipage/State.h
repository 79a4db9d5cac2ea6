#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/sampler/archive/PemraArchiver.h"
#include "ui/multipage/Asset.h"
#include "ui/multipage/MessageType.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace orvo::multipage
{

class Dialog;

/** What all dialogs of one wizard share: the global values elements read and write, the assets,
    the queue of background jobs with its thread "Tasks", the event log that consoles and log
    files show, and the named callbacks a host binds. It is reference-counted and outlives its
    dialogs.

    The message thread creates it, queues jobs and reads their progress; the job thread runs one
    job at a time and logs through logMessage, which delivers asynchronously off the message
    thread.
*/
class State  : public juce::Thread,
               public juce::ReferenceCountedObject,
               public pemra::PemraArchiver::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<State>;

    /** A unit of background work, run on the thread "Tasks". Its body watches the state's
        threadShouldExit() so that a cancel ends it within a second.
    */
    class Job  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Job>;

        Job (State& owner, const juce::var& elementInfo);
        ~Job() override;

        /** Stores the text, which progress bars then show, and logs it. */
        virtual void setMessage (const juce::String& newMessage);

        /** The body; a failure is returned or thrown as a juce::Result. */
        virtual juce::Result run() = 0;

        /** Written by the job thread (0 to 1), read for display. While the job is disabled
            (a sequence runs one of its steps on it) this is a scratch value nobody shows.
        */
        double& getProgress() noexcept   { return enabled ? progress : scratchProgress; }

        /** Job thread: the progress written so far becomes what the other threads read. The
            job's status texts and stop checks do it, so a task's loop needs nothing more.
        */
        void publishProgress() const noexcept   { shownProgress.store (progress); }

        /** Any thread: the progress as the job thread last published it. */
        double getShownProgress() const noexcept   { return shownProgress.load(); }

        /** Disabled, the job ignores status texts and its progress goes to the scratch value. */
        void setEnabled (bool shouldBeEnabled) noexcept   { enabled = shouldBeEnabled; }
        bool isEnabled() const noexcept   { return enabled; }

        const juce::var& getInfo() const noexcept   { return info; }

        /** A sequence hands its job to each step with the step's description. */
        void setInfo (const juce::var& newInfo)   { info = newInfo; }

        /** Shows the status text in the bar once the job has written one. */
        void updateProgressBar (juce::ProgressBar& bar) const;
        juce::String getMessage() const;

        State& getState() noexcept   { return state; }

    protected:
        State& state;

    private:
        juce::String message;
        mutable juce::CriticalSection messageLock;
        std::atomic<bool> enabled { true };
        double progress = 0.0;
        double scratchProgress = 0.0;
        mutable std::atomic<double> shownProgress { 0.0 };
        juce::var info;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
    };

    using NativeCallback = juce::var::NativeFunction;
    using EventLogger = LambdaBroadcaster<MessageType, juce::String>;

    /** Loads the description; relative asset paths resolve against the root directory. */
    State (const juce::var& description, const juce::File& rootDirectory = {});
    ~State() override;

    //==============================================================================
    /** Stops the jobs, clears everything that came from a description and loads this one. */
    void reset (const juce::var& description);

    /** Stops the thread, drops every job, calls "onFinish" with false and the global state,
        forgets the callbacks and deletes the temporary files.
    */
    void cancelAndClear();

    //==============================================================================
    /** Queues the job (at the front, it runs next) unless it is queued or already succeeded,
        and starts the thread when it is not running.
    */
    void addJob (Job::Ptr job, bool addFirst = false);

    /** The queued, else the finished, job whose element has the info's ID. */
    Job::Ptr getJob (const juce::var& info) const;

    static bool matches (const Job& job, const juce::var& info);

    bool isFinished (const Job& job) const;
    Job::Ptr getCurrentJob() const;
    double getTotalProgress() const noexcept   { return totalProgress.load(); }

    /** When set before the queue runs out, dialogs move on after it. */
    void setNavigateOnFinish (bool shouldNavigate) noexcept   { navigateOnFinish = shouldNavigate; }
    bool getNavigateOnFinish() const noexcept   { return navigateOnFinish.load(); }

    //==============================================================================
    /** Dialogs enter when they are built and leave when they are deleted. */
    void registerDialog (Dialog* d);
    void unregisterDialog (Dialog* d);
    int getNumDialogs() const noexcept   { return currentDialogs.size(); }

    /** Any thread: the dialogs built on this state and not yet deleted, also those that a
        finish has already let go of.
    */
    int getNumDialogsAlive() const noexcept   { return numDialogsAlive.load(); }

    /** Calls the function with every dialog that still exists, in registration order. */
    void forEachDialog (const std::function<void (Dialog&)>& f);

    //==============================================================================
    /** Sends the message to the log, at once on the message thread, else asynchronously. */
    void logMessage (MessageType type, const juce::String& text);

    /** From now on every log message is appended to the file (the first file set stays). */
    void addFileLogger (const juce::File& file);

    /** One line per file a task wrote ("+") or removed ("-"). */
    juce::String getFileLog() const;
    void addFileToLog (const juce::File& f, bool created);

    EventLogger& getEventLogger() noexcept   { return eventLogger; }

    //==============================================================================
    /** Any thread: a script reads it while the message thread may replace it. */
    juce::var getGlobalState() const
    {
        const juce::SpinLock::ScopedLockType sl (globalStateLock);
        return globalState;
    }

    /** Replaces the global state object; a modal popup's page initialises on its own one.
        The old one goes outside the lock.
    */
    void setGlobalState (const juce::var& newState)
    {
        auto replaced = newState;
        const juce::SpinLock::ScopedLockType sl (globalStateLock);
        std::swap (globalState, replaced);
    }

    /** The object under the id in the global state, created there when missing. */
    juce::var getGlobalSubState (const juce::Identifier& id);

    int getCurrentPageIndex() const noexcept   { return currentPageIndex.load(); }
    void setCurrentPageIndex (int newIndex) noexcept   { currentPageIndex.store (newIndex); }

    const Asset::List& getAssets() const noexcept   { return assets; }

    /** Appends an asset, as a payload reader does after the description reset the list. */
    void addAsset (Asset::Ptr a)   { assets.add (a); }
    juce::File getRootDirectory() const   { return currentRootDirectory; }

    /** The text of a Text or CSS asset a reference names; the reference itself when none. */
    juce::String loadText (const juce::String& reference, bool reloadFromFile);

    /** The image of the asset a reference names, or null. */
    juce::Image loadImage (const juce::String& reference) const;

    /** The font of the Font asset a reference names; the built-in face at 13 px otherwise. */
    juce::Font loadFont (const juce::String& fontName) const;

    /** A CSS asset's sheet or a template by its exact name, with the additional style. */
    simple_css::StyleSheet::Collection getStyleSheet (const juce::String& name, const juce::String& additionalStyle) const;

    /** The asset a text property of the description refers to, or null. */
    Asset::Ptr getAsset (const juce::var& description, const juce::Identifier& propertyId) const;

    /** "None" and one reference per asset of the type, each on its own line. */
    juce::String getAssetReferenceList (Asset::Type type) const;

    //==============================================================================
    /** The dialogs' script engine, made on first use with the objects "Console" and "state". */
    juce::JavascriptEngine& getJavascriptEngine();

    /** Calls every listener of the event type, group by group, with a new empty this-object;
        a failing call ends its group.
    */
    void callEventListeners (const juce::String& eventType, const juce::Array<juce::var>& args);

    //==============================================================================
    /** Binds the function to the name; an empty function unbinds it. */
    void bindCallback (const juce::String& name, const NativeCallback& f);
    bool hasCustomCallback (const juce::String& name) const;

    /** Calls the bound function and returns true; logs the call and returns false when the
        name is not bound.
    */
    bool callNativeFunction (const juce::String& name, const juce::var::NativeFunctionArgs& args, juce::var* result = nullptr);

    //==============================================================================
    /** The table of script event listeners, by group. */
    void setCurrentEventGroup (const juce::String& groupId) { currentEventGroup = groupId; }
    void ensureEventGroup();
    void addEventListener (const juce::String& eventType, const juce::var& function);
    void removeEventListener (const juce::String& eventType, const juce::var& function);
    void clearEventListeners (const juce::String& groupId);
    int getNumEventListeners (const juce::String& eventType) const;

    //==============================================================================
    /** Files kept by downloads; deleting the state deletes them. */
    void addTemporaryFile (std::unique_ptr<juce::TemporaryFile> f);

    juce::String getResult() const   { return result; }

    /** Creates the content of placeholders no content type of the dialog supplies; no one in
        this system sets it.
    */
    std::function<juce::Component* (const juce::String& contentType)> placeholderContentCreator;

    /** Called on the job thread when it has found no more jobs, just before it ends: tests set
        it to add a job at exactly that moment.
    */
    std::function<void()> onJobThreadLeaving;

    static constexpr int stopTimeoutMs = 1000;
    /** A little above normal, as the old 0 to 10 scale's 6 was. */
    static constexpr auto jobThreadPriority = juce::Thread::Priority::high;

private:
    void run() override;
    juce::Result runJob (Job& job);
    void onJobsFinished();

    /** Under the job lock: the queue is cleared and the next added job starts the thread. */
    void leaveQueue();

    void showStatus (const juce::String& message) override   { logMessage (MessageType::ArchiveExtraction, message); }
    void writeLog (const juce::String& message) override     { logMessage (MessageType::ArchiveExtraction, message); }
    void reportError (const juce::String& message) override  { logMessage (MessageType::ArchiveExtraction, message); }

    Asset::Ptr findAssetById (const juce::String& id) const;

    //==============================================================================
    juce::File logFile;
    juce::File currentRootDirectory;
    Job::Ptr currentJob;
    std::atomic<bool> navigateOnFinish { false };
    std::atomic<double> totalProgress { 0.0 };
    juce::String result;
    juce::Array<juce::WeakReference<Dialog>> currentDialogs;
    std::atomic<int> numDialogsAlive { 0 };
    juce::var globalState;
    // Held only to copy or swap the value above, never while calling out.
    mutable juce::SpinLock globalStateLock;
    // A script asks for the page to show from its own thread while a dialog reads it.
    std::atomic<int> currentPageIndex { 0 };
    EventLogger eventLogger;
    Asset::List assets;

    juce::String currentEventGroup;
    std::map<juce::String, std::vector<std::pair<juce::String, juce::var>>> eventListeners;

    // Guards the two queues and the current job between the message thread and the job
    // thread; never held while a job runs.
    juce::CriticalSection jobLock;
    juce::ReferenceCountedArray<Job> jobs;
    juce::ReferenceCountedArray<Job> finishedJobs;
    int runningIndex = -1;
    bool jobThreadActive = false;       // from the add that starts the thread to its leaving

    std::unique_ptr<juce::JavascriptEngine> javascriptEngine;
    std::map<juce::String, NativeCallback> customCallbacks;
    juce::Array<std::pair<juce::File, bool>> fileLog;
    juce::OwnedArray<juce::TemporaryFile> temporaryFiles;

    JUCE_DECLARE_WEAK_REFERENCEABLE (State)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (State)
};

} // namespace orvo::multipage
