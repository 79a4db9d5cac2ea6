/*
 * Exercises how a NetworkHolder creates, activates, restores and swaps its networks, and how it
 * passes a voice resetter on to them, on one thread and against others. The single-threaded tests
 * compare pointers and ids after the calls. The concurrent ones let other threads render, edit or
 * read while the holder is changed; atomics tell the threads when to stop, and the joins come
 * before the locals go away. In the resetter tests, withAudioNetwork() opens a read, and a change
 * made inside it has to wait for other readers but not for its own.
 */
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace lattix;

TEST (NetworkHolder, GetOrCreateByIdReturnsTheSameNetworkAndMakesItActive)
{
    nettest::TestNetworkHolder holder;
    auto* x = holder.getOrCreate ("x");
    EXPECT_EQ (holder.getOrCreate ("x"), x);
    EXPECT_EQ (holder.getActiveNetwork(), x);

    auto* y = holder.getOrCreate ("y");
    EXPECT_NE (y, x);
    EXPECT_EQ (holder.getActiveNetwork(), y);
    EXPECT_EQ (holder.getNetworkIds(), juce::StringArray ({ "x", "y" }));

    // x exists already, yet asking by id activates it again: the active network follows the latest
    // request, not the latest creation.
    EXPECT_EQ (holder.getOrCreate ("x"), x);
    EXPECT_EQ (holder.getActiveNetwork(), x);

    // the new network's root is a chain named after it
    EXPECT_EQ (x->getRootNode()->getValueTree()["FactoryPath"].toString(), "container.chain");
    EXPECT_EQ (x->getRootNode()->getId(), "x");
}

TEST (NetworkHolder, GetOrCreateWithAnOwnedTreeIdDoesNotActivate)
{
    nettest::TestNetworkHolder holder;
    auto* x = holder.getOrCreate ("x");
    holder.getOrCreate ("y");

    auto tree = nettest::makeNetwork ("x", nettest::makeNode ("container.chain", "x"));
    EXPECT_EQ (holder.getOrCreate (tree), x);
    EXPECT_NE (holder.getActiveNetwork(), x);
}

TEST (NetworkHolder, RestoringThreeNetworksMakesTheThirdActive)
{
    juce::ValueTree state ("Processor");
    juce::ValueTree list ("Networks");

    for (auto id : { "a", "b", "c" })
        list.addChild (nettest::makeNetwork (id, nettest::makeNode ("container.chain", id)), -1, nullptr);

    state.addChild (list, -1, nullptr);

    nettest::TestNetworkHolder holder;
    // Must be gone afterwards: restoring replaces the networks held before instead of adding to
    // them.
    holder.getOrCreate ("old");
    holder.restoreNetworks (state);

    EXPECT_EQ (holder.getNetworkIds(), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (holder.getActiveNetwork()->getId(), "c");

    // later edits never reach the stored tree
    holder.getActiveNetwork()->getValueTree().setProperty ("Edited", true, nullptr);
    // Child 2 is "c", the active network, so this fails if the network works on the stored tree
    // itself.
    EXPECT_FALSE (list.getChild (2).hasProperty ("Edited"));
}

TEST (NetworkHolder, UnresolvedReferenceEndsRestoring)
{
    juce::ValueTree state ("Processor");
    juce::ValueTree list ("Networks");
    list.addChild (nettest::makeNetwork ("a", nettest::makeNode ("container.chain", "a")), -1, nullptr);
    // A Network tree with an ID but no root node inside is a reference, and nothing here is called
    // "elsewhere". Restoring stops there: "a" stays, and "c" is left out although its own tree is
    // complete.
    juce::ValueTree reference ("Network");
    reference.setProperty ("ID", "elsewhere", nullptr);
    list.addChild (reference, -1, nullptr);
    list.addChild (nettest::makeNetwork ("c", nettest::makeNode ("container.chain", "c")), -1, nullptr);
    state.addChild (list, -1, nullptr);

    nettest::TestNetworkHolder holder;
    holder.restoreNetworks (state);
    EXPECT_EQ (holder.getNetworkIds(), juce::StringArray ({ "a" }));
}

TEST (NetworkHolder, StateWithoutNetworksLeavesTheCurrentOnes)
{
    nettest::TestNetworkHolder holder;
    holder.getOrCreate ("x");
    holder.restoreNetworks (juce::ValueTree ("Processor"));
    EXPECT_EQ (holder.getNumNetworks(), 1);

    juce::ValueTree saved ("Processor");
    nettest::TestNetworkHolder empty;
    empty.saveNetworks (saved);
    EXPECT_EQ (saved.getNumChildren(), 0);
}

TEST (NetworkHolder, SwapMovesTheActiveNetworkIntoTheDebuggedSlot)
{
    nettest::TestNetworkHolder holder;
    auto* x = holder.getOrCreate ("x");
    holder.swapActiveAndDebugged();

    // The debugged slot was empty, so the swap leaves no active network;
    // getActiveOrDebuggedNetwork() then falls back to the other slot.
    EXPECT_EQ (holder.getActiveNetwork(), nullptr);
    EXPECT_EQ (holder.getDebuggedNetwork(), x);
    EXPECT_EQ (holder.getActiveOrDebuggedNetwork(), x);
}

TEST (NetworkHolder, ActiveNetworkChangesWhileTheAudioThreadReadsItConcurrency)
{
    // a script's onInit makes networks active while the audio thread renders the active one
    nettest::TestNetworkHolder holder;

    for (auto id : { "a", "b" })
    {
        // Both networks are created and prepared before the thread starts, with the same two
        // channels and 32 samples as its buffer. The loop below only switches between them, so no
        // network has to be created or deleted while the audio thread holds a plain pointer.
        auto* n = holder.getOrCreate (id);
        n->setChannelCount (2);
        n->prepareToPlay (44100.0, 32);
    }

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 32);

        while (running.load())
            if (auto* n = holder.getActiveNetwork())
                n->process (b, nullptr, 0);
    });

    for (int i = 0; i < 5000; ++i)
    {
        // With i = 0, "a" becomes active and is then swapped out, which leaves the active slot
        // empty until i = 1. The audio loop tests for null for this reason.
        holder.getOrCreate ((i % 2) == 0 ? "a" : "b");

        if (i % 100 == 0)
            holder.swapActiveAndDebugged();
    }

    running = false;
    audio.join();
    EXPECT_EQ (holder.getNumNetworks(), 2);
}

TEST (NetworkHolder, ReconnectingAndClosingWhileAScriptCreatesAndRemovesNodesConcurrency)
{
    // A module moved to another sound generator reconnects its nodes, and one being deleted
    // closes them, while its script thread adds and removes nodes of the same network.
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    std::atomic<bool> running { true };
    std::atomic<int> numEdits { 0 };

    std::thread script ([&]
    {
        // i = 0 adds g0, i = 1 adds g1 and removes g0, i = 2 adds g2, i = 3 adds g3 and removes
        // g2. The even ids keep coming and going while the odd ones stay, and no more than eight
        // ids are in use.
        for (int i = 0; running.load(); ++i)
        {
            const auto id = "g" + juce::String (i % 8);
            n->createFromValueTree (false, nettest::makeNode ("core.gain", id));

            if (i % 2 == 1)
                n->removeNodeIfUnused ("g" + juce::String ((i - 1) % 8));

            ++numEdits;
        }
    });

    int numCallbacks = 0;

    // Both counts have to reach 300, so a script thread that starts late still overlaps with the
    // reconnecting.
    for (int i = 0; i < 300 || numEdits.load() < 300; ++i)
        holder.reconnectRuntimeTargets ([&] { ++numCallbacks; });

    holder.closeRuntimeTargets();
    EXPECT_TRUE (holder.areRuntimeTargetsClosed());

    running = false;
    script.join();

    const auto numBeforeClosing = numCallbacks;
    EXPECT_GE (numBeforeClosing, 300);

    holder.reconnectRuntimeTargets ([&] { ++numCallbacks; });
    EXPECT_EQ (numCallbacks, numBeforeClosing) << "nothing runs once closed";
}

TEST (NetworkHolder, ReplacingTheAttachedObjectSendsTheHolderLater)
{
    struct Listener
    {
        juce::Array<NetworkHolder*> received;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    nettest::TestNetworkHolder holder;
    Listener listener;
    holder.changeBroadcaster.addListener (listener, [] (Listener& l, NetworkHolder* h) { l.received.add (h); }, false);

    EXPECT_EQ (holder.getAttachedObject(), nullptr);

    juce::DynamicObject::Ptr attached (new juce::DynamicObject());
    holder.setAttachedObject (attached.get());

    EXPECT_EQ (holder.getAttachedObject(), attached.get());
    EXPECT_TRUE (listener.received.isEmpty()) << "the listeners hear of it asynchronously";
    // Delivery needs the message loop, which runs here until the holder has arrived or the time
    // limit is reached.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! listener.received.isEmpty(); }, 500));
    EXPECT_EQ (listener.received.getFirst(), &holder);
}

namespace
{
struct SilentResetter  : public kurn::Types::VoiceResetter
{
    void onVoiceReset (bool, int) override      {}
    int getNumActiveVoices() const override     { return 0; }
    bool shouldResetVoices() const override     { return true; }
};
}

TEST (NetworkHolder, APolyphonicHolderHandsItsVoiceResetterToItsNetworks)
{
    // Declared before the holder, so it is destroyed after it; the holder and its networks hand
    // back this same pointer.
    SilentResetter resetter;
    nettest::TestNetworkHolder holder (true);

    // the network that is active when the resetter arrives
    auto* before = holder.getOrCreate ("before");
    holder.setVoiceResetter (&resetter);
    EXPECT_EQ (holder.getVoiceResetter(), &resetter);
    EXPECT_EQ (before->getVoiceIndexHandler().getVoiceResetter(), &resetter);

    // a network made afterwards
    auto* after = holder.getOrCreate ("after");
    EXPECT_EQ (after->getVoiceIndexHandler().getVoiceResetter(), &resetter);

    // networks restored from a state
    juce::ValueTree state ("Processor");
    holder.saveNetworks (state);
    holder.restoreNetworks (state);
    ASSERT_EQ (holder.getNumNetworks(), 2);

    for (int i = 0; i < holder.getNumNetworks(); ++i)
        EXPECT_EQ (holder.getNetwork (i)->getVoiceIndexHandler().getVoiceResetter(), &resetter) << i;
}

TEST (NetworkHolder, AHolderThatIsNotPolyphonicIgnoresAVoiceResetter)
{
    SilentResetter resetter;
    nettest::TestNetworkHolder holder (false);
    auto* n = holder.getOrCreate ("x");

    holder.setVoiceResetter (&resetter);
    // The holder doesn't even keep the pointer, so a network made later, as y below, gets none
    // either.
    EXPECT_EQ (holder.getVoiceResetter(), nullptr);
    EXPECT_EQ (n->getVoiceIndexHandler().getVoiceResetter(), nullptr);
    EXPECT_EQ (holder.getOrCreate ("y")->getVoiceIndexHandler().getVoiceResetter(), nullptr);
}

// A thread inside a read of the holder registers and forgets resetters while another thread
// reads the network's resetter in its own read: each change is an edit that waits until the
// other reader has left (it returns only after that), and the reader never meets a change
// half made (ThreadSanitizer).
TEST (NetworkHolder, AResetterChangedInsideAReadWaitsForTheOtherReadersConcurrency)
{
    SilentResetter first, second;
    nettest::TestNetworkHolder holder (true);
    auto* n = holder.getOrCreate ("x");

    // one reader that stays inside until told
    std::atomic<bool> inside { false }, leave { false }, left { false };

    // inside says that the read is open, leave lets it end, and left is set as the last step
    // within it. A change that returns while left is still false did not wait.
    std::thread reader ([&]
    {
        holder.withAudioNetwork ([&] (DspNetwork&)
        {
            inside = true;

            while (! leave.load())
                std::this_thread::yield();

            left = true;
        });
    });

    while (! inside.load())
        std::this_thread::yield();

    // The test thread will be blocked in setVoiceResetter() and can't release the reader itself,
    // so a third thread does it after 200 ms.
    std::thread releaser ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (200)); leave = true; });

    bool leftBeforeTheChange = false;

    const auto use = holder.withAudioNetwork ([&] (DspNetwork&)
    {
        holder.setVoiceResetter (&first);
        leftBeforeTheChange = left.load();
    });

    // Both joins come before the ASSERT, which returns from the test on failure; destroying a
    // std::thread that is still joinable ends the program.
    releaser.join();
    reader.join();
    ASSERT_EQ (use, NetworkHolder::AudioNetworkUse::used);
    EXPECT_TRUE (leftBeforeTheChange) << "the change did not wait for the other reader";
    EXPECT_EQ (n->getVoiceIndexHandler().getVoiceResetter(), &first);

    // many changes while the other thread reads the network's resetter
    std::atomic<bool> done { false };
    std::atomic<int> numStrange { 0 }, numReads { 0 };

    std::thread audio ([&]
    {
        while (! done.load())
        {
            holder.withAudioNetwork ([&] (DspNetwork& net)
            {
                // Null is a proper value too: i = 0 below sets &first and forgets it again.
                auto* r = net.getVoiceIndexHandler().getVoiceResetter();

                if (r != &first && r != &second && r != nullptr)
                    ++numStrange;

                ++numReads;
            });
        }
    });

    // The last round is i = 2999: odd, so it sets &second, and not divisible by 3, so nothing
    // forgets it. The final check rests on that; with 3001 rounds, i = 3000 would set &first and
    // forget it.
    for (int i = 0; i < 3000; ++i)
    {
        holder.withAudioNetwork ([&] (DspNetwork&)
        {
            holder.setVoiceResetter (i % 2 == 0 ? &first : &second);

            if (i % 3 == 0)
                holder.forgetVoiceResetter (i % 2 == 0 ? &first : &second);
        });
    }

    // Without this wait the rounds could finish before the audio thread got its first read, and
    // zero strange values would prove nothing.
    while (numReads.load() == 0)
        std::this_thread::yield();

    done = true;
    audio.join();

    EXPECT_EQ (numStrange.load(), 0);
    EXPECT_EQ (n->getVoiceIndexHandler().getVoiceResetter(), &second);
}

// Another thread begins an edit of the holder while this one is inside a read, and then this
// one changes the resetter: the edit waits for this thread's count, so it steps back and the
// change goes first, then the edit; neither waits for the other for ever.
TEST (NetworkHolder, AResetterChangedInsideAReadWhileAnotherThreadBeginsAnEditGoesFirstConcurrency)
{
    SilentResetter resetter;
    nettest::TestNetworkHolder holder (true);
    auto* n = holder.getOrCreate ("x");

    std::atomic<bool> finished { false }, editDone { false }, changedBeforeTheEdit { false };
    std::thread editor;

    std::thread reader ([&]
    {
        holder.withAudioNetwork ([&] (DspNetwork&)
        {
            editor = std::thread ([&]
            {
                const orvo::SpinReadWriteLock::ScopedWriteLock sl (holder.getConnectionLock());
                editDone = true;
            });

            // the editor is waiting for this thread's count now
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            holder.setVoiceResetter (&resetter);
            // Read inside the callback, while this thread's read still holds the edit back; once
            // the callback returns, the editor may finish at any moment.
            changedBeforeTheEdit = ! editDone.load();
        });

        finished = true;
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    // Polls against a deadline instead of joining, since join() would hang for ever if the two
    // waited for each other.
    while (! (finished.load() && editDone.load()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    if (! (finished.load() && editDone.load()))
    {
        ADD_FAILURE() << "the change and the edit wait for each other";
        // Neither thread can be counted on to finish now and both use the locals, so the test
        // can't simply return.
        std::abort();
    }

    // The reader goes first because it is the thread that assigns editor.
    reader.join();
    editor.join();
    EXPECT_TRUE (changedBeforeTheEdit.load());
    EXPECT_EQ (n->getVoiceIndexHandler().getVoiceResetter(), &resetter);
}
