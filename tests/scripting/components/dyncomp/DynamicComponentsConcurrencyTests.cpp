#include "engine/modules/effects/SlotFX.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "scripting/components/GraphicsObject.h"
#include "scripting/components/dyncomp/DragContainerHandler.h"
#include "tests/scripting/components/dyncomp/DynCompFixture.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace orvo::testing
{
namespace
{

using dyncomp::Data;

// Refresh messages sent from several threads at once each reach their component once, on the
// message thread, and only the component of their node.
TEST (DynamicComponentsConcurrency, RefreshMessagesFromSeveralThreadsAllArriveOnTheMessageThread)
{
    DynCompData d (R"([ { "id": "a", "type": "Plain" }, { "id": "b", "type": "Plain" },
                        { "id": "c", "type": "Plain" }, { "id": "e", "type": "Plain" } ])");
    dyncomp::Root root (d.data);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return root.getNumChildBases() == 4; }));
    runMessageLoopFor (30);

    const char* ids[] = { "a", "b", "c", "e" };
    juce::Array<juce::ValueTree> nodes;
    juce::Array<int> before;

    for (auto* id : ids)
    {
        nodes.add (d.node (id));
        before.add (findWidget (root, id)->shown.size());
    }

    constexpr int messagesPerThread = 60;   // four threads stay below the queue's 512
    std::atomic<bool> go { false };
    std::vector<std::thread> senders;

    for (int t = 0; t < 4; ++t)
    {
        senders.emplace_back ([&, t]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < messagesPerThread; ++i)
                d.data->sendRefresh (nodes[t], Data::RefreshType::changed, false);
        });
    }

    go = true;

    for (auto& s : senders)
        s.join();

    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        for (int t = 0; t < 4; ++t)
            if (findWidget (root, ids[t])->shown.size() < before[t] + messagesPerThread)
                return false;

        return true;
    }, 10000));

    runMessageLoopFor (50);

    for (int t = 0; t < 4; ++t)
        EXPECT_EQ (findWidget (root, ids[t])->shown.size(), before[t] + messagesPerThread) << ids[t];
}

// A script thread builds a tree and edits it (nodes with defaults, drag container items,
// values) while the message thread sends refreshes of another data; afterwards the message
// thread builds the components of the edited tree and finds every edit.
TEST (DynamicComponentsConcurrency, ATreeEditedOnTheScriptThreadIsBuiltOnTheMessageThread)
{
    DynCompData shown (R"([ { "id": "x", "type": "Plain" } ])");
    dyncomp::Root shownRoot (shown.data);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shownRoot.getNumChildBases() == 1; }));

    Data::Ptr edited;
    std::atomic<bool> done { false };

    std::thread script ([&]
    {
        edited = new Data (&shown.instrument, juce::JSON::parse (R"([ { "id": "rack", "type": "DragContainer", "max": 8 } ])"),
                           { 0, 0, 300, 300 });
        DynCompData::registerTestTypes (*edited);

        auto rack = edited->getRootTree().getChild (0);

        for (int i = 0; i < 6; ++i)
        {
            juce::ValueTree item ("Component");
            item.setProperty ("id", "item" + juce::String (i), nullptr)
                .setProperty ("type", "Plain", nullptr)
                .setProperty ("height", 30, nullptr)
                .setProperty ("defaultValue", i, nullptr);
            rack.appendChild (item, nullptr);
            shown.data->sendRefresh (shown.node ("x"), Data::RefreshType::changed, false);
        }

        rack.removeChild (rack.getChildWithProperty ("id", "item2"), nullptr);
        edited->getValueTree().setProperty ("item0", 42, nullptr);
        done = true;
    });

    // The message thread keeps delivering meanwhile.
    while (! done.load())
        runMessageLoopFor (2);

    script.join();

    ASSERT_EQ (edited->getNumHandlers(), 1);
    EXPECT_EQ (juce::JSON::toString (edited->getValueTree()["rack"], true), "[0, 1, 3, 4, 5]");
    EXPECT_FALSE (edited->getValueTree().hasProperty ("item2"));

    {
        dyncomp::Root root (edited);
        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            return root.getNumChildBases() == 1 && root.getChildBase (0)->getNumChildBases() == 5;
        }));

        auto* item0 = findWidget (root, "item0");
        ASSERT_NE (item0, nullptr);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! item0->shown.isEmpty() && (int) item0->shown.getLast() == 42; }));
    }

    edited = nullptr;
}

// Two threads register the graphics objects of panels (the script thread, and the audio thread
// for a paint routine set in a MIDI callback) while the message thread looks up their drawing
// handlers, as a panel does when it is built or repainted: each node gets one object, and a
// look-up finds nothing or that object's handler.
TEST (DynamicComponentsConcurrency, GraphicsObjectsRegisteredWhileTheMessageThreadLooksUpTheirHandlers)
{
    constexpr int numNodes = 300;
    juce::StringArray entries;

    for (int i = 0; i < numNodes; ++i)
        entries.add (R"({ "id": "p)" + juce::String (i) + R"(", "type": "Plain" })");

    DynCompData d ("[" + entries.joinIntoString (", ") + "]");
    std::vector<juce::ValueTree> nodes;

    for (int i = 0; i < numNodes; ++i)
    {
        nodes.push_back (d.node ("p" + juce::String (i)));
        ASSERT_TRUE (nodes.back().isValid()) << i;
    }

    std::atomic<bool> go { false };
    std::atomic<int> registering { 2 };
    std::vector<ScriptingObjects::GraphicsObject*> forward (numNodes), backward (numNodes);

    std::thread script ([&]
    {
        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < numNodes; ++i)
            forward[(size_t) i] = d.data->getGraphicsObject (nodes[(size_t) i], nullptr);

        --registering;
    });

    std::thread audio ([&]
    {
        while (! go.load())
            std::this_thread::yield();

        for (int i = numNodes; --i >= 0;)
            backward[(size_t) i] = d.data->getGraphicsObject (nodes[(size_t) i], nullptr);

        --registering;
    });

    std::vector<DrawActions::Handler*> seen (numNodes, nullptr);
    int changedHandlers = 0;
    go = true;

    while (registering.load() > 0)
    {
        for (int i = 0; i < numNodes; ++i)
        {
            if (auto* h = d.data->getDrawActionHandler (nodes[(size_t) i]))
            {
                auto& first = seen[(size_t) i];
                changedHandlers += (first != nullptr && first != h) ? 1 : 0;
                first = h;
            }
        }
    }

    script.join();
    audio.join();

    EXPECT_EQ (changedHandlers, 0);

    for (int i = 0; i < numNodes; ++i)
    {
        auto* object = forward[(size_t) i];
        ASSERT_NE (object, nullptr) << i;
        EXPECT_EQ (backward[(size_t) i], object) << i;
        EXPECT_EQ (d.data->getDrawActionHandler (nodes[(size_t) i]), &object->getDrawHandler()) << i;

        if (seen[(size_t) i] != nullptr)
        {
            EXPECT_EQ (seen[(size_t) i], &object->getDrawHandler()) << i;
        }
    }
}

// A script thread fills, reorders and empties an effect rack bound to a synthesiser's chain
// while the audio thread renders that synthesiser: effects are loaded into and taken out of
// the slots and the order is swapped without the audio thread seeing a half-made change.
TEST (DynamicComponentsConcurrency, AnEffectRackEditedOnTheScriptThreadWhileAudioRunsRacesNothing)
{
    ScriptProcessorInstrument s;
    juce::Array<SlotFX*> slots;

    for (int i = 0; i < 3; ++i)
    {
        auto* slot = new SlotFX (&s.instrument, "Slot" + juce::String (i));
        slots.add (slot);
        s.sine->getEffectChain()->getHandler()->add (slot, nullptr);
    }

    s.prepare();

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, ScriptProcessorInstrument::blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        while (! done.load() || blocks.load() < 8)
        {
            buffer.clear();
            s.instrument.processBlock (buffer, midi);
            midi.clear();
            ++blocks;
        }
    });

    Data::Ptr data;

    std::thread script ([&]
    {
        data = new Data (&s.instrument, juce::JSON::parse (R"([ { "id": "rack", "type": "DragContainer",
                                                                  "processorId": "Sine", "min": 0, "max": 3 } ])"),
                         { 0, 0, 300, 300 });
        auto rack = data->getRootTree().getChild (0);

        for (int round = 0; round < 6; ++round)
        {
            for (int i = 0; i < 3; ++i)
            {
                juce::ValueTree item ("Component");
                item.setProperty ("type", "Plain", nullptr).setProperty ("text", "SimpleGain", nullptr)
                    .setProperty ("height", 40, nullptr);
                rack.appendChild (item, nullptr);
            }

            data->getValueTree().setProperty ("rack", juce::JSON::parse ("[2, 0, 1]"), nullptr);
            data->getValueTree().setProperty ("rack", juce::JSON::parse ("[1]"), nullptr);

            if (round < 5)
                rack.removeAllChildren (nullptr);
        }

        done = true;
    });

    // Unloaded effects are deleted through the message thread meanwhile.
    while (! done.load())
        runMessageLoopFor (2);

    script.join();
    audio.join();
    runMessageLoopFor (50);

    EXPECT_GE (blocks.load(), 8);

    for (auto* slot : slots)
        EXPECT_EQ (slot->getCurrentEffectId(), "SimpleGain") << slot->getId();

    // The last order leaves slot 1 alone in the custom order; the other two are bypassed.
    EXPECT_FALSE (slots[1]->isBypassed());
    EXPECT_TRUE (slots[0]->isBypassed());
    EXPECT_TRUE (slots[2]->isBypassed());

    data = nullptr;
}

} // namespace
} // namespace orvo::testing
