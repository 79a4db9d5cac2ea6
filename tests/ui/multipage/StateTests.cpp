/*
 * Drives the state object through its job queue, event log, callbacks, assets, style sheets, fonts
 * and event listeners. Jobs run on the state's own thread while the tests sit on the message
 * thread, so a test first waits for the job thread and then pumps the message loop before it reads
 * results. The helpers at the top supply jobs that record their runs, a log listener and
 * descriptions with embedded assets. Several tests hold a job at a known point to make a race
 * between the two threads repeatable.
 */
#include "ui/multipage/State.h"

#include "ui/multipage/PropertyIds.h"

#include <gtest/gtest.h>

#include <atomic>

namespace orvo::multipage
{

namespace
{
    /** A job that records its runs in a shared list and fails when told to. */
    struct RecordingJob  : public State::Job
    {
        RecordingJob (State& s, const juce::String& jobId, juce::StringArray& runLog, bool shouldFail = false, bool shouldThrow = false)
            : State::Job (s, infoFor (jobId)), id (jobId), log (runLog), fail (shouldFail), throwFailure (shouldThrow)
        {
        }

        // Builds a new object on each call, so looking up a job with infoFor ("b") works by the ID
        // inside the description and not by object identity.
        static juce::var infoFor (const juce::String& jobId)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty (PropertyId::ID, jobId);
            return juce::var (o);
        }

        juce::Result run() override
        {
            {
                // Jobs add to the list on the job thread. The tests read it without this lock, so
                // they have to wait for that thread to stop first.
                const juce::ScopedLock sl (lock);
                log.add (id);
            }

            // Throws a juce::Result, the second way for a job to report failure. The run is
            // already recorded by then, so a throwing job still shows up in the list.
            if (throwFailure)
                throw juce::Result::fail (id + " broke");

            return fail ? juce::Result::fail (id + " failed") : juce::Result::ok();
        }

        juce::String id;
        // Held by reference, so the list has to outlive the job. The tests declare it ahead of the
        // state for that reason.
        juce::StringArray& log;
        bool fail, throwFailure;
        static inline juce::CriticalSection lock;
    };

    /** Runs the message loop until the job thread has stopped and its follow-up was posted. */
    void waitForJobs (State& s)
    {
        // Polls for at most 400 times 5 ms, about two seconds, and then carries on without
        // reporting whether the thread really stopped. The assertions after the call have to show
        // that.
        for (int i = 0; i < 400 && s.isThreadRunning(); ++i)
            juce::Thread::sleep (5);

        // Messages posted by the job thread are delivered only while the message loop runs.
        // Without these 20 ms the log listeners would not have been called yet.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    struct LogRecorder
    {
        explicit LogRecorder (State& s)
        {
            // The listener may be called from the message loop later on, which is why the recorder
            // is weakly referenceable and clears its references before its message list is
            // destroyed.
            s.getEventLogger().addListener (*this, [] (LogRecorder& r, MessageType t, const juce::String& text)
            {
                r.messages.add ({ t, text });
            }, false);
        }

        ~LogRecorder()
        {
            masterReference.clear();
        }

        juce::StringArray textsOf (MessageType type) const
        {
            juce::StringArray texts;

            for (const auto& m : messages)
                if (m.first == type)
                    texts.add (m.second);

            return texts;
        }

        juce::Array<std::pair<MessageType, juce::String>> messages;
        JUCE_DECLARE_WEAK_REFERENCEABLE (LogRecorder)
    };

    juce::var describe (const juce::String& json)
    {
        return juce::JSON::parse (json);
    }

    Asset::Ptr textAsset (const juce::String& id, const juce::String& text, Asset::Type type = Asset::Type::Text)
    {
        Asset::Ptr a (new Asset());
        a->type = type;
        a->id = id;
        // Appends the UTF-8 bytes without a terminating null, so the reader has to take the length
        // from the block.
        a->data.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return a;
    }

    juce::var descriptionWithAssets (std::initializer_list<Asset::Ptr> list)
    {
        juce::Array<juce::var> entries;

        for (auto& a : list)
            entries.add (a->toJSON (true, {}));

        auto* d = new juce::DynamicObject();
        d->setProperty (PropertyId::Assets, entries);
        return juce::var (d);
    }
}

TEST (State, ResetTakesACopyOfTheGlobalStateOrAnEmptyObject)
{
    const auto description = describe (R"({"GlobalState": {"name": "x"}})");
    State::Ptr s (new State (description));

    EXPECT_EQ (s->getGlobalState()["name"].toString(), "x");

    // Changes the state's value while the description is still held here. It must go on saying
    // "x", which a shared object would not.
    s->getGlobalState().getDynamicObject()->setProperty ("name", "changed");
    EXPECT_EQ (description[PropertyId::GlobalState]["name"].toString(), "x");

    // A page index other than zero is needed to see that reset() sets it back.
    s->setCurrentPageIndex (3);
    s->reset (describe ("{}"));
    EXPECT_TRUE (s->getGlobalState().isObject());
    EXPECT_EQ (s->getGlobalState().getDynamicObject()->getProperties().size(), 0);
    EXPECT_EQ (s->getCurrentPageIndex(), 0);
}

TEST (State, RunsQueuedJobsOnceEach)
{
    juce::StringArray runs;
    State::Ptr s (new State (juce::var()));

    State::Job::Ptr a (new RecordingJob (*s, "a", runs));
    State::Job::Ptr b (new RecordingJob (*s, "b", runs));

    s->addJob (a);
    s->addJob (b);
    s->addJob (a);   // already queued or running
    waitForJobs (*s);

    EXPECT_EQ (runs, juce::StringArray ({ "a", "b" }));
    EXPECT_TRUE (s->isFinished (*a));
    // The description passed in is a fresh object with the same ID, and the lookup must still
    // return the very job that was added.
    EXPECT_EQ (s->getJob (RecordingJob::infoFor ("b")), b);

    // A job that succeeded is not queued again.
    s->addJob (a);
    waitForJobs (*s);
    EXPECT_EQ (runs, juce::StringArray ({ "a", "b" }));
    EXPECT_DOUBLE_EQ (s->getTotalProgress(), 0.5);
}

// The job thread found the queue empty and is about to end when the next job comes: that job
// must still run, on this thread or on a new one.
TEST (State, ConcurrencyAJobAddedWhileTheJobThreadLeavesStillRuns)
{
    juce::StringArray runs;
    State::Ptr s (new State (juce::var()));

    State::Job::Ptr a (new RecordingJob (*s, "a", runs));
    State::Job::Ptr b (new RecordingJob (*s, "b", runs));
    std::atomic<bool> leaving { false };

    // Holds the leaving thread until the message thread has queued the second job.
    s->onJobThreadLeaving = [&]
    {
        leaving = true;

        for (int i = 0; i < 5000 && s->getJob (RecordingJob::infoFor ("b")) == nullptr; ++i)
            juce::Thread::sleep (1);
    };

    // The hook has to be in place before this call, which starts the thread that will read it.
    s->addJob (a);

    // Waits until the thread has seen the empty queue, so that the next job is added inside the
    // gap and not before it.
    for (int i = 0; i < 5000 && ! leaving.load(); ++i)
        juce::Thread::sleep (1);

    ASSERT_TRUE (leaving.load());
    s->addJob (b);

    // Asks whether the job has finished, not whether a thread is running: between the old thread's
    // end and a new one's start there may be none, and waiting for that would end too early.
    for (int i = 0; i < 5000 && ! s->isFinished (*b); ++i)
        juce::Thread::sleep (1);

    waitForJobs (*s);
    EXPECT_EQ (runs, juce::StringArray ({ "a", "b" }));
    EXPECT_TRUE (s->isFinished (*b));
}

// A task's Stop button and a task element that goes away stop the job thread without clearing
// the queue: the jobs added afterwards, the stopped one among them (Retry), must still run.
TEST (State, ConcurrencyJobsAddedAfterTheJobThreadWasStoppedRun)
{
    struct StoppableJob  : public State::Job
    {
        using State::Job::Job;

        juce::Result run() override
        {
            // The first run waits for the stop; a run after a retry finishes at once.
            if (++runs == 1)
                while (! state.threadShouldExit())
                    juce::Thread::sleep (1);

            return juce::Result::ok();
        }

        // Atomic because the job thread counts while the test polls from the message thread.
        std::atomic<int> runs { 0 };
    };

    juce::StringArray runs;
    State::Ptr s (new State (juce::var()));
    // The raw pointer gives access to the run counter; the reference-counted pointer below does
    // the owning.
    auto* stoppable = new StoppableJob (*s, RecordingJob::infoFor ("stoppable"));
    State::Job::Ptr a (stoppable);
    State::Job::Ptr b (new RecordingJob (*s, "b", runs));

    s->addJob (a);

    // The stop must hit a job that is already running. Stopping earlier would test a thread that
    // had not yet taken the job.
    for (int i = 0; i < 5000 && stoppable->runs.load() == 0; ++i)
        juce::Thread::sleep (1);

    ASSERT_EQ (stoppable->runs.load(), 1);
    s->stopThread (State::stopTimeoutMs);
    ASSERT_FALSE (s->isThreadRunning());

    // Puts the stopped job at the front again, as a retry does. Its counter goes to 2, so this run
    // skips the waiting loop and finishes at once.
    s->addJob (a, true);
    s->addJob (b);

    for (int i = 0; i < 5000 && ! s->isFinished (*b); ++i)
        juce::Thread::sleep (1);

    waitForJobs (*s);
    EXPECT_TRUE (s->isFinished (*b));
    // Holds "b" alone because the stoppable job does not write to the list; its two runs are seen
    // in its own counter.
    EXPECT_EQ (runs, juce::StringArray ({ "b" }));
    EXPECT_TRUE (s->isFinished (*a));
    EXPECT_EQ (stoppable->runs.load(), 2);
}

TEST (State, AFailedJobStopsTheQueue)
{
    for (bool throwIt : { false, true })
    {
        juce::StringArray runs;
        State::Ptr s (new State (juce::var()));
        LogRecorder recorder (*s);

        State::Job::Ptr a (new RecordingJob (*s, "a", runs));
        // Exactly one of the two flags is set per pass: b returns a failure in the first pass and
        // throws in the second. The queue has to react the same way to both.
        State::Job::Ptr b (new RecordingJob (*s, "b", runs, ! throwIt, throwIt));
        State::Job::Ptr c (new RecordingJob (*s, "c", runs));

        // Switched on beforehand, so the false found afterwards shows that the failure cleared it.
        s->setNavigateOnFinish (true);
        s->addJob (a);
        s->addJob (b);
        s->addJob (c);
        waitForJobs (*s);

        EXPECT_EQ (runs, juce::StringArray ({ "a", "b" }));
        EXPECT_TRUE (s->isFinished (*a));
        EXPECT_FALSE (s->isFinished (*b));
        EXPECT_DOUBLE_EQ (s->getTotalProgress(), 0.0);
        EXPECT_FALSE (s->getNavigateOnFinish());
        EXPECT_EQ (s->getJob (RecordingJob::infoFor ("c")), nullptr);   // dropped with the queue

        if (throwIt)
        {
            EXPECT_TRUE (recorder.textsOf (MessageType::ProgressMessage).contains ("ERROR: b broke"));
        }
    }
}

TEST (State, AJobAddedFirstRunsNext)
{
    juce::StringArray runs;
    State::Ptr s (new State (juce::var()));

    // A job that queues another at the front while it runs.
    struct Queuer  : public RecordingJob
    {
        using RecordingJob::RecordingJob;

        juce::Result run() override
        {
            // Called on the job thread while this job is still running. Whether "later" is already
            // queued or comes afterwards, the front position puts "urgent" ahead of it.
            state.addJob (next, true);
            return RecordingJob::run();
        }

        State::Job::Ptr next;
    };

    auto* queuer = new Queuer (*s, "first", runs);
    State::Job::Ptr first (queuer);
    // Set before the job is added, because the job thread reads it as soon as the run begins.
    queuer->next = new RecordingJob (*s, "urgent", runs);

    s->addJob (first);
    s->addJob (new RecordingJob (*s, "later", runs));
    waitForJobs (*s);

    EXPECT_EQ (runs, juce::StringArray ({ "first", "urgent", "later" }));
}

TEST (State, CancellingStopsTheThreadAndForgetsTheJobs)
{
    struct WaitingJob  : public State::Job
    {
        using State::Job::Job;

        juce::Result run() override
        {
            started = true;

            // Returns only when the thread is asked to stop, which guarantees that the cancel
            // below interrupts a job in the middle of its run.
            while (! state.threadShouldExit())
                juce::Thread::sleep (1);

            return juce::Result::ok();
        }

        std::atomic<bool> started { false };
    };

    State::Ptr s (new State (juce::var()));
    auto* waiting = new WaitingJob (*s, {});
    State::Job::Ptr job (waiting);
    s->addJob (job);

    while (! waiting->started)
        juce::Thread::sleep (1);

    s->cancelAndClear();
    EXPECT_FALSE (s->isThreadRunning());
    // The run returned ok, yet a job cut short by a cancel does not count as finished. The pointer
    // held by the test keeps the job alive for this question after the state has dropped it.
    EXPECT_FALSE (s->isFinished (*job));
    EXPECT_EQ (s->getCurrentJob(), nullptr);
}

TEST (State, ConcurrencyLogMessagesFromTheJobThreadArriveOnTheMessageThreadInOrder)
{
    struct TalkingJob  : public State::Job
    {
        using State::Job::Job;

        juce::Result run() override
        {
            // A hundred messages in quick succession make lost or reordered ones visible: entry i
            // must hold the text of i.
            for (int i = 0; i < 100; ++i)
                state.logMessage (MessageType::ActionEvent, juce::String (i));

            // Reaches the listeners as a progress message, so it is looked up under a different
            // type than the numbers.
            setMessage ("done");
            return juce::Result::ok();
        }
    };

    State::Ptr s (new State (juce::var()));
    LogRecorder recorder (*s);

    s->addJob (new TalkingJob (*s, {}));
    waitForJobs (*s);

    const auto texts = recorder.textsOf (MessageType::ActionEvent);
    ASSERT_EQ (texts.size(), 100);

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (texts[i], juce::String (i));

    EXPECT_EQ (recorder.textsOf (MessageType::ProgressMessage), juce::StringArray ({ "done" }));
}

TEST (State, TheLogFileStartsWithItsHeaderAndKeepsTheFirstFile)
{
    // createTempFile() only picks an unused name, so the folder still has to be created.
    const auto folder = juce::File::createTempFile ("multipage-log");
    folder.createDirectory();
    const auto first = folder.getChildFile ("first.txt");
    const auto second = folder.getChildFile ("second.txt");

    {
        State::Ptr s (new State (juce::var()));
        s->addFileLogger (first);
        // A state takes one log file. The second call is ignored, and its file is not even
        // created.
        s->addFileLogger (second);
        s->logMessage (MessageType::ValueChange, "state.x = 1");
    }

    const auto lines = juce::StringArray::fromLines (first.loadFileAsString());
    ASSERT_GE (lines.size(), 4);
    EXPECT_TRUE (lines[0].startsWith ("Logfile "));
    // An unreadable ISO 8601 text gives a time of zero, so a positive value proves that the
    // header's time can be parsed.
    EXPECT_TRUE (juce::Time::fromISO8601 (lines[0].fromFirstOccurrenceOf ("Logfile ", false, false)).toMilliseconds() > 0) << lines[0];
    EXPECT_EQ (lines[1], "");
    EXPECT_EQ (lines[2], "Added file logger " + first.getFullPathName());
    EXPECT_EQ (lines[3], "state.x = 1");
    EXPECT_FALSE (second.exists());

    folder.deleteRecursively();
}

TEST (State, AnUnboundCallbackIsLoggedWithItsArguments)
{
    State::Ptr s (new State (juce::var()));
    LogRecorder recorder (*s);

    juce::var args[] = { 1, "a" };
    // False means that nothing was bound to the name. The call is logged instead, with its
    // arguments as JSON: the number bare and the string in quotes.
    EXPECT_FALSE (s->callNativeFunction ("x", juce::var::NativeFunctionArgs ({}, args, 2)));
    EXPECT_EQ (recorder.textsOf (MessageType::ActionEvent), juce::StringArray ({ "Firing custom callback: x - args: 1, \"a\"" }));

    s->bindCallback ("x", [] (const juce::var::NativeFunctionArgs& a) { return juce::var ((int) a.arguments[0] + 1); });
    juce::var result;
    EXPECT_TRUE (s->callNativeFunction ("x", juce::var::NativeFunctionArgs ({}, args, 2), &result));
    EXPECT_EQ ((int) result, 2);

    // Binding an empty function removes the entry, so the name counts as unbound again.
    s->bindCallback ("x", {});
    EXPECT_FALSE (s->hasCustomCallback ("x"));
}

TEST (State, CancellingCallsOnFinishWithFalseAndForgetsTheCallbacks)
{
    State::Ptr s (new State (describe (R"({"GlobalState": {"v": 4}})")));
    juce::var seenFlag, seenState;

    s->bindCallback ("onFinish", [&] (const juce::var::NativeFunctionArgs& a)
    {
        seenFlag = a.arguments[0];
        seenState = a.arguments[1];
        return juce::var();
    });

    s->cancelAndClear();
    // The callback has already run when cancelAndClear() returns, with no message loop in between.
    // It gets false and the global state, and is forgotten only after that call.
    EXPECT_TRUE (seenFlag.isBool());
    EXPECT_FALSE ((bool) seenFlag);
    EXPECT_EQ ((int) seenState["v"], 4);
    EXPECT_FALSE (s->hasCustomCallback ("onFinish"));
}

TEST (State, ResolvesTextReferences)
{
    State::Ptr s (new State (descriptionWithAssets ({ textAsset ("readme", "# Hi"), textAsset ("sheet", "a { color: red; }", Asset::Type::CSS),
                                                      textAsset ("blob", "bytes", Asset::Type::File) })));

    struct Case { const char* reference; const char* text; };

    // "None" and the empty text give no text. A reference that names no asset, or one that is not
    // text or CSS such as ${blob}, comes back unchanged, exactly like ordinary words.
    const Case cases[] = {
        { "", "" }, { "None", "" }, { "${readme}", "# Hi" }, { "${sheet}", "a { color: red; }" },
        { "${blob}", "${blob}" }, { "${missing}", "${missing}" }, { "plain words", "plain words" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (s->loadText (c.reference, false), c.text) << c.reference;
}

TEST (State, FindsStyleSheetsByExactNameOrAsset)
{
    State::Ptr s (new State (descriptionWithAssets ({ textAsset ("sheet", "#footer { background: #123456; }", Asset::Type::CSS) })));

    EXPECT_TRUE (s->getStyleSheet ("Dark", {}).isNotEmpty());
    // The built-in names are case-sensitive, and a name that matches nothing gives an empty sheet
    // rather than an error.
    EXPECT_FALSE (s->getStyleSheet ("dark", {}).isNotEmpty());
    EXPECT_FALSE (s->getStyleSheet ("${missing}", {}).isNotEmpty());

    // The second argument is additional CSS that joins the sheet: #title comes from it and #footer
    // from the asset.
    const auto fromAsset = s->getStyleSheet ("${sheet}", "#title { color: red; }");
    ASSERT_NE (fromAsset.getForSelector (simple_css::Selector ("#title")), nullptr);
    // The background shorthand is stored as background-color, and #123456 becomes an opaque colour
    // with FF as its alpha.
    EXPECT_EQ (fromAsset.getForSelector (simple_css::Selector ("#footer"))->getPropertyValue ({ "background-color", 0 }).valueText, "0xFF123456");
}

TEST (State, FindsAssetsOfDescriptionProperties)
{
    State::Ptr s (new State (descriptionWithAssets ({ textAsset ("a", "x"), textAsset ("b", "y", Asset::Type::CSS), textAsset ("c", "z") })));

    EXPECT_EQ (s->getAsset (describe (R"({"Source": "  ${b} "})"), PropertyId::Source)->id, "b");
    // The asset b exists, but without the ${} around it the text is not a reference and gives
    // null. Spaces around a proper reference, as in the line above, do no harm.
    EXPECT_EQ (s->getAsset (describe (R"({"Source": "b"})"), PropertyId::Source), nullptr);
    EXPECT_EQ (s->getAsset (describe (R"({"Source": "${zz}"})"), PropertyId::Source), nullptr);
    // Lists one type of asset at a time after a leading "None", so b is left out here because it
    // is CSS.
    EXPECT_EQ (s->getAssetReferenceList (Asset::Type::Text), "None\n${a}\n${c}\n");
    EXPECT_EQ (s->getAssetReferenceList (Asset::Type::Image), "None\n");
}

TEST (State, FontsNotNamingAFontAssetAreTheBuiltInFace)
{
    State::Ptr s (new State (descriptionWithAssets ({ textAsset ("notes", "x") })));

    // A plain font name, an unknown asset and an asset of another type all lead to the same
    // fallback face at height 13.
    for (auto* name : { "Arial", "${missing}", "${notes}" })
        EXPECT_FLOAT_EQ (s->loadFont (name).getHeight(), 13.0f) << name;

    EXPECT_EQ (s->loadFont ("Arial").getTypefaceName(), "Lato");
}

TEST (State, KeepsOneEntryPerEventListener)
{
    State::Ptr s (new State (juce::var()));
    // Plain strings serve as the functions, since the listeners are only stored, compared and
    // counted here and not called.
    const juce::var f1 ("function one"), f2 ("function two");

    s->setCurrentEventGroup ("page");
    s->addEventListener ("click", f1);
    // Repeats event, group and function, so it adds nothing. The same function under another group
    // does count: two entries from "page" and one from "other" make three.
    s->addEventListener ("click", f1);
    s->addEventListener ("click", f2);
    s->setCurrentEventGroup ("other");
    s->addEventListener ("click", f1);
    EXPECT_EQ (s->getNumEventListeners ("click"), 3);

    // Removes the function from both groups, which leaves f2 alone. Clearing "page" then takes
    // that one as well.
    s->removeEventListener ("click", f1);
    EXPECT_EQ (s->getNumEventListeners ("click"), 1);

    s->clearEventListeners ("page");
    EXPECT_EQ (s->getNumEventListeners ("click"), 0);
}

TEST (State, TheFileLogListsCreatedAndRemovedFiles)
{
    State::Ptr s (new State (juce::var()));
    // The flag selects the sign in front of the path, plus for created and minus for removed, and
    // entries keep the order in which they were added.
    s->addFileToLog (juce::File ("/tmp/a.txt"), true);
    s->addFileToLog (juce::File ("/tmp/b.txt"), false);
    EXPECT_EQ (s->getFileLog(), "+/tmp/a.txt\n-/tmp/b.txt\n");
}

} // namespace orvo::multipage
