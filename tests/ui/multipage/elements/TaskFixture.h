#pragma once

#include "ui/multipage/Factory.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/BackgroundTask.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvo::multipage::testing
{

/** A dialog without pages on a state with the given global values; elements are made by the
    real factory and placed in the dialog's content, and jobs are awaited with the message loop
    running.
*/
struct TaskFixture
{
    explicit TaskFixture (const juce::String& globalState = "{}", const juce::String& properties = "{}",
                          const juce::String& assets = "[]")
        : description (juce::JSON::parse (R"({"GlobalState": )" + globalState + R"(, "Properties": )" + properties
                                          + R"(, "Assets": )" + assets + "}")),
          state (new State (description))
    {
        dialog.setSize (800, 600);
        dialog.loadStyleFromPositionInfo();

        state->getEventLogger().addListener (*this, [] (TaskFixture& f, MessageType, const juce::String& text)
        {
            f.log.add (text);
        }, false);
    }

    ~TaskFixture()
    {
        state->stopThread (4000);
        elements.clear();
        masterReference.clear();
    }

    template <typename T>
    T& make (const juce::String& json)
    {
        const auto elementDescription = juce::JSON::parse (json);
        auto record = Factory().create (elementDescription);
        auto element = record->create (dialog, 400);
        auto* t = dynamic_cast<T*> (element.get());
        EXPECT_NE (t, nullptr) << json;
        dialog.getContentFlexbox().addFlexItem (*element);
        elements.add (element.release());
        t->postInit();
        return *t;
    }

    /** Runs the message loop until the job thread is idle and its posted messages are delivered. */
    bool waitForJobs (int timeoutMs = 20000)
    {
        auto* mm = juce::MessageManager::getInstance();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (state->isThreadRunning() && juce::Time::getMillisecondCounter() < end)
            mm->runDispatchLoopUntil (10);

        mm->runDispatchLoopUntil (50);
        return ! state->isThreadRunning();
    }

    juce::var global (const char* name) const   { return state->getGlobalState()[juce::Identifier (name)]; }

    bool logContains (const juce::String& text) const
    {
        for (const auto& l : log)
            if (l.contains (text))
                return true;

        return false;
    }

    juce::var description;
    State::Ptr state;
    Dialog dialog { description, *state, true };
    juce::OwnedArray<Dialog::PageBase> elements;
    juce::StringArray log;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TaskFixture)
};

inline void runMessages (int ms = 30)   { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** A fresh folder in the temporary folder, deleted with this object. */
struct TemporaryFolder
{
    TemporaryFolder()   { folder.createDirectory(); }
    ~TemporaryFolder()  { folder.deleteRecursively(); }

    juce::String path() const   { return folder.getFullPathName().replace ("\\", "/"); }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("multipage-task-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())) };
};

/** Points the home folder (and so the application-data folder) somewhere else for a while. */
struct ScopedHome
{
    explicit ScopedHome (const juce::File& f)
    {
        if (const auto* old = std::getenv ("HOME"))
            previous = old;

        setenv ("HOME", f.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()   { setenv ("HOME", previous.toRawUTF8(), 1); }

    juce::String previous;
};

/** A ZIP archive of (name, content) entries; names are stored exactly as given. */
inline juce::MemoryBlock makeZip (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content, strlen (content), true), 9, name, juce::Time());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

} // namespace orvo::multipage::testing
