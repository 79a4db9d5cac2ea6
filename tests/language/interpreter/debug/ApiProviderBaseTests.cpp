/*
 * Tests the link between a provider of debug entries, the holder that owns it and the views that
 * show it. The holder tests cover registration, views and holders that go away in either order,
 * and the write lock flag that readers watch during a compile. The provider tests look up objects
 * by name, list the entries of a real script engine, and check the code and documentation texts
 * made from a method's ValueTree.
 */
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/debug/ApiProviderBase.h"
#include "language/interpreter/debug/ObjectDebugInformation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace orvo
{

namespace
{
    // The engine is a member, so the provider pointer is valid just as long as the holder lives.
    struct EngineHolder  : public ApiProviderBase::Holder
    {
        ApiProviderBase* getProviderBase() override      { return &engine; }
        OrvoJavascriptEngine engine;
    };

    // Counts the notifications, so a test can tell a view that was told twice from one that was
    // told once.
    struct CountingView  : public ApiProviderBase::ApiComponentBase
    {
        using ApiComponentBase::ApiComponentBase;

        void providerWasRebuilt() override              { ++rebuilt; }
        void providerCleared() override                 { ++cleared; }

        int rebuilt = 0, cleared = 0;
    };

    // A provider with nothing but a list, so lookups run on the base class's own code.
    struct Provider  : public ApiProviderBase
    {
        int getNumDebugObjects() const override         { return entries.size(); }
        DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index]; }
        DebugInformationBase::List entries;
    };

    // Type name and value are fixed, which makes the hover text predictable. Object name and
    // instance name are separate, because a lookup may match either one.
    struct LookupObject  : public DebugableObjectBase
    {
        LookupObject (juce::Identifier object, juce::Identifier instance, bool hidden = false)
            : objectName (object), instanceName (instance), isHidden (hidden) {}

        juce::Identifier getObjectName() const override     { return objectName; }
        juce::Identifier getInstanceName() const override   { return instanceName; }
        juce::String getDebugTypeName() const override      { return "Kind"; }
        juce::String getDebugValue() const override         { return "42"; }
        bool isHiddenFromAutocomplete() const override      { return isHidden; }

        juce::Identifier objectName, instanceName;
        bool isHidden;
    };

    // A null returnType leaves the property out, while an empty one stores it as an empty text;
    // the documentation test uses both.
    juce::ValueTree method (const char* name, const char* arguments, const char* description, const char* returnType)
    {
        juce::ValueTree m ("method");
        m.setProperty ("name", name, nullptr);
        m.setProperty ("arguments", arguments, nullptr);
        m.setProperty ("description", description, nullptr);

        if (returnType != nullptr)
            m.setProperty ("returnType", returnType, nullptr);

        return m;
    }
} // namespace

TEST (ApiProviderHolder, KeepsOneRegistrationPerViewAndTellsOnlyLiveViews)
{
    EngineHolder holder;
    // Held by pointer so that it can be destroyed in the middle of the test while the holder lives
    // on.
    auto first = std::make_unique<CountingView> (&holder);
    CountingView second (&holder);

    first->setHolderOfComponent (&holder);      // registering again keeps one entry
    EXPECT_EQ (holder.getNumRegisteredComponents(), 2);

    holder.notifyComponentsRebuilt();
    holder.notifyComponentsCleared();
    EXPECT_EQ (first->rebuilt, 1);
    EXPECT_EQ (second.cleared, 1);

    // The view's destructor has to take it off the holder's list. Otherwise the next notification
    // would reach a deleted object.
    first.reset();
    EXPECT_EQ (holder.getNumRegisteredComponents(), 1);

    holder.notifyComponentsRebuilt();
    // The second view has now been told of both rebuilds; registering the first view twice had no
    // effect on it.
    EXPECT_EQ (second.rebuilt, 2);
    EXPECT_EQ (second.getProvider(), &holder.engine);
}

TEST (ApiProviderHolder, AViewOutlivingItsHolderFindsNoProvider)
{
    auto holder = std::make_unique<EngineHolder>();
    CountingView view (holder.get());

    // The view is still alive and was given the holder's address. It has to notice that the holder
    // is gone instead of following the old pointer.
    holder.reset();
    EXPECT_EQ (view.getProvider(), nullptr);
}

// The inner lock must put back the value it found, true, and not simply clear the flag. Clearing
// it would tell readers that the compile was over while the outer lock was still held.
TEST (ApiProviderHolder, NestedWriteLocksRestoreTheEnclosingFlag)
{
    EngineHolder holder;
    EXPECT_FALSE (holder.isWriteLockActive());

    {
        ApiProviderBase::Holder::ScopedDebugWriteLock outer (holder);
        EXPECT_TRUE (holder.isWriteLockActive());

        {
            ApiProviderBase::Holder::ScopedDebugWriteLock inner (holder);
            EXPECT_TRUE (holder.isWriteLockActive());
        }

        EXPECT_TRUE (holder.isWriteLockActive());
    }

    EXPECT_FALSE (holder.isWriteLockActive());
    EXPECT_TRUE (holder.getDebugLock().tryEnterWrite());
    // A successful try takes the lock, so it is given back here.
    holder.getDebugLock().exitWrite();
}

// The flag has to be set before the writer waits for the lock. If it were set afterwards, a reader
// would hold the lock without knowing that a compile needs it.
TEST (ApiProviderHolder, AViewThatReadsSeesTheFlagOfACompileWaitingOnAnotherThreadConcurrency)
{
    EngineHolder holder;
    std::atomic<bool> compiled { false };
    std::unique_ptr<std::thread> compiler;

    {
        // A view searching the entries holds the read lock and gives up when a compile waits.
        const juce::ScopedReadLock reading (holder.getDebugLock());

        // The thread object is declared outside the block, so that it can be joined after the read
        // lock has been released.
        compiler = std::make_unique<std::thread> ([&]
        {
            const ApiProviderBase::Holder::ScopedDebugWriteLock writing (holder);
            // Reached only once the write lock has been granted, so it tells waiting from writing.
            compiled = true;
        });

        const auto start = juce::Time::getMillisecondCounter();

        // The wait ends after 5 seconds, so a flag that is not set fails the test instead of
        // hanging it.
        while (! holder.isWriteLockActive() && juce::Time::getMillisecondCounter() - start < 5000)
            std::this_thread::yield();

        EXPECT_TRUE (holder.isWriteLockActive());
        // The flag is up but the compile hasn't begun, because this thread still reads.
        EXPECT_FALSE (compiled.load());
    }

    // Joining inside the block above would deadlock: the writer would wait for the read lock and
    // this thread for the writer.
    compiler->join();
    EXPECT_TRUE (compiled.load());
    EXPECT_FALSE (holder.isWriteLockActive());
}

TEST (ApiProvider, LooksUpObjectsByObjectOrInstanceNameAndSkipsHiddenOnes)
{
    LookupObject shown ("Engine", "engineInstance");
    LookupObject hidden ("Secret", "Secret", true);

    Provider p;
    // An entry without an object comes first, so the lookup has to step over it to reach the
    // others.
    p.entries.add (new ObjectDebugInformation (nullptr));
    p.entries.add (new ObjectDebugInformation (&hidden));
    p.entries.add (new ObjectDebugInformation (&shown));

    EXPECT_EQ (p.getDebugObject ("Engine"), &shown);
    EXPECT_EQ (p.getDebugObject ("engineInstance"), &shown);
    // The name matches, but the object is hidden from autocomplete and is therefore not found.
    EXPECT_EQ (p.getDebugObject ("Secret"), nullptr);
    EXPECT_EQ (p.getDebugObject (""), nullptr);
    EXPECT_EQ (p.getDebugObject ("nothing"), nullptr);

    EXPECT_EQ (p.getHoverText ("Engine"), "Kind engineInstance: 42");
    EXPECT_TRUE (p.getHoverText ("nothing").isEmpty());

    juce::Colour colour;
    // Starts as a value that is not a badge letter, so the check proves that the base class has
    // written it.
    char letter = 0;
    p.getColourAndLetterForType (3, colour, letter);
    EXPECT_EQ (colour, juce::Colours::white);
    EXPECT_EQ (letter, 'U');
}

TEST (ApiProvider, TheScriptEngineListsItsEntriesAndBadgesThroughTheProvider)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var x = 5; const var c = 3; reg r = 1;").wasOk());
    engine.rebuildDebugInformation();

    // The calls go through the base class, as a view would make them, so they reach the engine's
    // overrides.
    ApiProviderBase& provider = engine;
    ASSERT_GT (provider.getNumDebugObjects(), 0);

    juce::StringArray names;

    for (int i = 0; i < provider.getNumDebugObjects(); ++i)
        if (auto e = provider.getDebugInformation (i))
            names.add (e->getTextForName());

    EXPECT_TRUE (names.contains ("x"));
    EXPECT_TRUE (names.contains ("c"));
    EXPECT_TRUE (names.contains ("r"));

    juce::Colour colour;
    char letter = 0;
    provider.getColourAndLetterForType (0, colour, letter);
    EXPECT_EQ (letter, 'R');
    EXPECT_EQ (colour, juce::Colours::red.withAlpha (0.6f).withBrightness (0.8f));
    // Type 42 has no badge of its own in the engine and falls back to V, whereas the base class
    // above gave U.
    provider.getColourAndLetterForType (42, colour, letter);
    EXPECT_EQ (letter, 'V');
}

// For the four setters the arguments text is dropped and a function with fitting parameter names
// is written out, with an empty line indented by a tab for the body. Another method, such as
// getWidth, gets its name and arguments as they stand.
TEST (ApiProvider, InsertsCallbackBlocksForTheFourCallbackSetters)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };

    const Case cases[] =
    {
        { "setMouseCallback",   "Content.setMouseCallback(function(event)\n{\n\t\n});\n" },
        { "setLoadingCallback", "Content.setLoadingCallback(function(isPreloading)\n{\n\t\n});\n" },
        { "setTimerCallback",   "Content.setTimerCallback(function()\n{\n\t\n});\n" },
        { "setPaintRoutine",    "Content.setPaintRoutine(function(g)\n{\n\t\n});\n" },
        { "getWidth",           "Content.getWidth(int index)" },
    };

    for (auto& c : cases)
        EXPECT_EQ (ApiProviderBase::createCodeToInsert (method (c.name, "(int index)", "", nullptr), "Content"),
                   juce::String (c.expected)) << c.name;
}

// In the multi-line form a missing return type is shown as void. In the short form it is left out,
// and a type that is present, such as int, is added on a line of its own. The class name Synth
// appears in none of the texts.
TEST (ApiProvider, DocumentationTextHasHeadingsInMultiLineFormAndOnlyTheDescriptionOtherwise)
{
    const auto textColour = juce::Colours::white;

    auto multi = ApiProviderBase::createDocumentationText (method ("play", "(int note)", "Plays.", nullptr), "Synth", true, textColour);
    EXPECT_EQ (multi.getText(), "Name:\n  play(int note)\n\nDescription:\n  Plays.\n\nReturn Type:\n  void");
    EXPECT_EQ (multi.getLineSpacing(), 1.5f);
    ASSERT_EQ (multi.getNumAttributes(), 7);
    EXPECT_EQ (multi.getAttribute (1).font.getTypefaceName(), "Consolas");
    EXPECT_EQ (multi.getAttribute (2).colour, textColour.withAlpha (0.6f));

    auto single = ApiProviderBase::createDocumentationText (method ("play", "()", "Plays.", ""), "Synth", false, textColour);
    EXPECT_EQ (single.getText(), "Plays.");
    EXPECT_EQ (single.getJustification(), juce::Justification::centredLeft);

    auto typed = ApiProviderBase::createDocumentationText (method ("get", "()", "Gets.", "int"), "Synth", false, textColour);
    EXPECT_EQ (typed.getText(), "Gets.\nReturn Type: int");
}

} // namespace orvo
