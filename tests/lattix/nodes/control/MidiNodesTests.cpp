/*
 * Feeds single events to the control.midi and control.midi_cc nodes and checks the values they
 * produce, without rendering audio. The two nodes deliver differently: the first is asked with
 * handleModulation() after an event, the second pushes into its connected target, where a sink
 * records what arrives. Modes and parameters are changed on the network's node, events go to the
 * object inside it, and both act on the same state, so the steps of a test build on each other. A
 * further test prepares networks with various parents to find where control.midi reports an error.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/MidiNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace midi_nodes_tests
{
using Event = orvo::OrvoEvent;
using Type = orvo::OrvoEvent::Type;
using MidiNode = control::midi<midi_logic::dynamic>;
using MidiCC = control::midi_cc<parameter::dynamic_base_holder>;

// Connects itself as the target of a node's output and records every value in order.
struct MidiSink
{
    // The callback keeps a plain pointer to this sink, so the sink must stay where it is while the
    // node can still send. Clearing comes after connecting, to drop a value that setTarget()
    // itself may have sent.
    explicit MidiSink (parameter::dynamic_base_holder& holder)
    {
        holder.setTarget (new parameter::dynamic_base ({ this, [] (void* o, double v) { static_cast<MidiSink*> (o)->values.push_back (v); } }));
        values.clear();
    }

    // Empties the record as it returns it, so each check sees only what came since the last one.
    std::vector<double> take()      { return std::exchange (values, {}); }

    std::vector<double> values;
};

/** A node made by its path inside a container of the given path, in a network of the polyphony. */
struct MidiRig
{
    // The polyphony goes to the holder in the initialiser list, before the network is created from
    // it.
    MidiRig (const juce::String& path, const juce::String& parentPath = "container.midichain", bool poly = false)
        : holder (poly)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (parentPath, "parent", { nettest::makeNode (path, "n") }) })));
        node = network->findNodeById ("n");
    }

    // T is not checked: it has to be the exact type that the node's path creates. The node must
    // also exist and be a WrapperNode, which is why tests assert on the node before they call
    // this.
    template <typename T>
    T& object()                             { return *static_cast<T*> (dynamic_cast<WrapperNode*> (node)->getObjectPtr()); }

    // Changes the node's property tree, not the object. The tests send their next event directly
    // afterwards, so they rely on the mode being in force when this returns.
    void setMode (const juce::String& m)
    {
        node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode").setProperty (PropertyIds::Value, m, nullptr);
    }

    // Returns the error the network holds for this one node after preparing, with code OK if there
    // is none. The block size goes up before it is used: 513 on the first call, 514 on the second.
    Error prepare()
    {
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, ++preparedBlockSize);
        return network->getErrorHandler().getErrorForNode (node);
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* node = nullptr;
    int preparedBlockSize = 512;    // a new size each time, so that every call prepares again
};

/** What the node offers after the event: the value, or nothing. */
std::vector<double> modulationAfter (MidiNode& m, Event e)
{
    m.handleOrvoEvent (e);
    double v = 0.0;

    // "Nothing new" becomes an empty vector, so a single comparison checks both whether a value
    // was offered and which.
    if (m.handleModulation (v))
        return { v };

    return {};
}

Event noteOn (int number, int velocity, int id = 1)
{
    Event e (Type::NoteOn, number, velocity, 1);
    e.setEventId ((uint16_t) id);
    return e;
}
} // namespace midi_nodes_tests

using namespace midi_nodes_tests;

TEST (MidiNode, EachModeComputesItsValueFromTheNoteEvents)
{
    MidiRig rig ("control.midi");
    ASSERT_NE (rig.node, nullptr);
    auto& m = rig.object<MidiNode>();
    EXPECT_EQ (m.logic.getMode(), midi_logic::dynamic::Gate);

    // gate: 1 on a note-on, 0 on its note-off, nothing for a second note-on at 1
    EXPECT_EQ (modulationAfter (m, noteOn (60, 100)), std::vector<double> { 1.0 });
    // The gate is already at 1, so there is no change to offer.
    EXPECT_TRUE (modulationAfter (m, noteOn (62, 90)).empty());
    // Held notes are not counted: 60 and 62 were both started, yet the note-off for 60 alone
    // closes the gate.
    EXPECT_EQ (modulationAfter (m, Event (Type::NoteOff, 60, 0, 1)), std::vector<double> { 0.0 });
    EXPECT_TRUE (modulationAfter (m, Event (Type::Controller, 1, 64, 1)).empty());

    rig.setMode ("Velocity");
    // The division is done in float and then widened, as the comparison is exact; 100.0 / 127.0 in
    // double would be a slightly different number.
    EXPECT_EQ (modulationAfter (m, noteOn (60, 100)), std::vector<double> { (double) (100.0f / 127.0f) });
    EXPECT_TRUE (modulationAfter (m, Event (Type::NoteOff, 60, 50, 1)).empty()) << "note-offs give no velocity";

    rig.setMode ("NoteNumber");
    auto transposed = noteOn (60, 100);
    transposed.setTransposeAmount (12);
    // The transposition counts: 60 + 12 = 72, divided by 127.
    EXPECT_EQ (modulationAfter (m, transposed), std::vector<double> { (double) (72.0f / 127.0f) });

    rig.setMode ("Frequency");
    const auto a = noteOn (69, 100);
    // 440 Hz over 20000 gives 0.022, rounded to float before the exact comparison.
    EXPECT_EQ (modulationAfter (m, a), std::vector<double> { (double) (float) (a.getFrequency() / 20000.0) });
    EXPECT_NEAR (a.getFrequency(), 440.0, 1e-9);

    rig.setMode ("Random");

    for (int i = 0; i < 50; ++i)
    {
        m.handleOrvoEvent (*std::make_unique<Event> (noteOn (60, 100)));
        // Starts at -1.0, outside the range of the random values, so a value left untouched can be
        // told from one that was written.
        double v = -1.0;
        m.handleModulation (v);
        EXPECT_TRUE (v == -1.0 || (v >= 0.0 && v < 1.0)) << v;
    }

    // a text that is no mode keeps the mode
    rig.setMode ("Velocity");
    // Velocity was chosen first because a new node starts as Gate: falling back to the starting
    // mode would show up here.
    rig.setMode ("no such mode");
    EXPECT_EQ (m.logic.getMode(), midi_logic::dynamic::Velocity);
}

TEST (MidiNode, PreparesOnlyInsideAMidiContext)
{
    struct Case { const char* parent; bool poly; bool fails; };

    const Case cases[] = {
        { "container.chain", false, true },         // no midichain above it
        { "container.midichain", false, false },
        { "container.chain", true, false },         // a polyphonic network is a MIDI context
        { "container.no_midi", true, true },        // "no_midi" ends the walk, even polyphonic
    };

    for (const auto& c : cases)
    {
        // Each case gets its own network, so no error is carried over from the one before.
        MidiRig rig ("control.midi", c.parent, c.poly);
        ASSERT_NE (rig.node, nullptr) << c.parent;
        const auto e = rig.prepare();
        EXPECT_EQ (e.code, c.fails ? (uint32_t) Error::NoMatchingParent : (uint32_t) Error::OK) << c.parent << " " << c.poly;

        if (c.fails)
        {
            // Compares the end only, so text in front of the message does not matter.
            EXPECT_TRUE (rig.network->getErrorHandler().getErrorMessageForNode (rig.node).endsWith ("Can't find suitable parent node"));
        }
    }

    // the paths are searched as texts
    MidiRig longer ("control.midi", "container.chain");
    // The container stays what it is and only its path text changes. The walk looks for
    // "midichain" anywhere in the text, so this path is accepted once the network is prepared
    // again.
    longer.network->findNodeById ("parent")->getValueTree().setProperty (PropertyIds::FactoryPath, "custom.midichain_of_mine", nullptr);
    EXPECT_EQ (longer.prepare().code, (uint32_t) Error::OK);

    // Holds both "midichain" and "no_midi"; the second one wins.
    longer.network->findNodeById ("parent")->getValueTree().setProperty (PropertyIds::FactoryPath, "custom.midichain_no_midi", nullptr);
    EXPECT_EQ (longer.prepare().code, (uint32_t) Error::NoMatchingParent);
}

TEST (MidiCCNode, FollowsTheControllerOrEventKindItsNumberSelects)
{
    MidiRig rig ("control.midi_cc", "container.chain");
    ASSERT_NE (rig.node, nullptr);
    EXPECT_EQ (rig.prepare().code, (uint32_t) Error::OK) << "it checks no context at prepare";

    auto& cc = rig.object<MidiCC>();
    MidiSink sink (*cc.output);

    auto bend = Event (Type::PitchBend, 0, 0, 1);
    // 8192 is the middle of the 14 bit wheel: 8192 / 16384 = 0.5.
    bend.setPitchWheelValue (8192);
    auto pressure = Event (Type::Aftertouch, 90, 0, 1);

    struct Case { double number; Event e; std::vector<double> sent; };

    // Numbers below 128 pick the controller of that number. Above them, 128 follows the pitch
    // wheel, 129 aftertouch, 130 the velocity of note-ons and 131 that of note-offs. A controller
    // event numbered 128 & 127 = 0 must not pass for 128, and 64.4 selects controller 64.
    const Case cases[] = {
        { 1, Event (Type::Controller, 1, 64, 1), { 64.0 / 127.0 } },
        { 1, Event (Type::Controller, 7, 64, 1), {} },
        { 7, Event (Type::Controller, 7, 127, 1), { 1.0 } },
        { 7, noteOn (60, 100), {} },
        { 128, bend, { 0.5 } },
        { 128, Event (Type::Controller, 128 & 127, 5, 1), {} },
        { 129, pressure, { 90.0 / 127.0 } },
        { 130, noteOn (60, 100), { 100.0 / 127.0 } },
        { 130, Event (Type::NoteOff, 60, 30, 1), {} },
        { 131, Event (Type::NoteOff, 60, 30, 1), { 30.0 / 127.0 } },
        { 131, noteOn (60, 100), {} },
        { 64.4, Event (Type::Controller, 64, 127, 1), { 1.0 } },
    };

    for (auto c : cases)
    {
        // The number is set before the event on one shared node. The sink collects over both
        // calls, so the expected lists also show that changing the number sends nothing by itself.
        rig.node->getParameterFromName ("CCNumber")->getDynamicParameter()->call (c.number);
        cc.handleOrvoEvent (c.e);
        EXPECT_EQ (sink.take(), c.sent) << c.number;
    }

    rig.node->getParameterFromName ("DefaultValue")->setValueSync (0.25);
    EXPECT_EQ (sink.take(), std::vector<double> { 0.25 }) << "sent at once, without any event";

    rig.node->getParameterFromName ("EnableMPE")->setValueSync (1.0);
    EXPECT_TRUE (cc.isMpeEnabled());
}
