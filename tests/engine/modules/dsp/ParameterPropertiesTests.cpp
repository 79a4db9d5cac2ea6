/*
 * Exercises the table that links a network's parameters to modulation slots, each slot with a
 * mode, a colour and a connection. The table is filled from a value tree, from a list, by single
 * registrations or from its binary form, and then queried by parameter index or by slot index, two
 * numberings that need not agree. The connections also decide whether the stored modulation block
 * size counts at all: with nothing connected, the host's block is used. The last test covers the
 * separate choice between a single value and a buffer of values.
 */
#include "engine/modules/dsp/ParameterProperties.h"

#include <gtest/gtest.h>

#include <limits>

namespace lattix::modulation
{
namespace
{

using PP = ParameterProperties;

/** A network tree whose parameters carry the given mode names (empty: no property). */
juce::ValueTree makeNetworkTree (const juce::var& blockSize, std::initializer_list<const char*> modes)
{
    juce::ValueTree network ("Network");

    // A void size leaves the property out, which gives the tests a tree that never stored one.
    if (! blockSize.isVoid())
        network.setProperty ("ModulationBlockSize", blockSize, nullptr);

    juce::ValueTree node ("Node");
    juce::ValueTree parameters ("Parameters");

    for (auto* mode : modes)
    {
        juce::ValueTree p ("Parameter");

        if (*mode != 0)
            p.setProperty ("ExternalModulation", juce::String (mode), nullptr);

        // Connections is present but empty, so a parameter counts as unconnected until a test adds
        // a child to it.
        p.addChild (juce::ValueTree ("Connections"), -1, nullptr);
        parameters.addChild (p, -1, nullptr);
    }

    node.addChild (parameters, -1, nullptr);
    network.addChild (node, -1, nullptr);
    return network;
}

TEST (ParameterProperties, StoredBlockSizesBecomePowersOfTwoFrom8To1024)
{
    struct Case { juce::var stored; int expected; };
    const Case cases[] = { { 100, 128 }, { 5, 8 }, { 4000, 1024 }, { 0, 0 }, { 64, 64 }, { {}, 0 } };

    for (const auto& c : cases)
    {
        PP props;
        props.restoreFromValueTree (makeNetworkTree (c.stored, {}));
        // The tree has no parameters, so one is registered and connected by hand; otherwise every
        // row would answer with the host's 2048. That host block exceeds the largest size, 1024,
        // so it never hides the rounding: 100 goes up to 128, 5 to 8, and 4000 down to 1024.
        props.registerParameter (0, PP::Gain);
        props.setConnected (0, true);

        EXPECT_EQ (props.getModulationBlockSize (2048), c.expected == 0 ? 2048 : c.expected) << c.stored.toString();
    }

    PP props;
    // Through the setter, 0 is raised to the smallest size, 8, as the connected case below shows;
    // a 0 stored in the tree stands for the host's block instead.
    props.setModulationBlockSize (0);
    EXPECT_EQ (props.getModulationBlockSize (4096), 4096) << "nothing connected: the host's block";
    props.registerParameter (3, PP::Offset);
    props.setConnected (3, true);
    EXPECT_EQ (props.getModulationBlockSize (4096), 8);

    props.setModulationBlockSize (128);
    EXPECT_EQ (props.getModulationBlockSize (64), 64) << "a larger stored size gives the block";
    EXPECT_EQ (props.getModulationBlockSize (512), 128);
}

TEST (ParameterProperties, OnlyParametersWithAKnownModeGetSlotsInTreeOrder)
{
    PP props;
    // Slots are handed out without gaps: parameters 0, 4 and 5 get slots 0, 1 and 2, and the three
    // between them get none.
    props.restoreFromValueTree (makeNetworkTree (0, { "Gain", "Disabled", "Wobble", "", "Pan", "Combined" }));

    EXPECT_EQ (props.getNumSlots(), 3);

    struct Case { int parameter; int mode; int slot; };
    const Case cases[] = { { 0, PP::Gain, 0 }, { 1, 0, -1 }, { 2, 0, -1 }, { 3, 0, -1 }, { 4, PP::Pan, 1 }, { 5, PP::Combined, 2 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (props.getMode (c.parameter), c.mode) << c.parameter;
        EXPECT_EQ (props.getSlot (c.parameter), c.slot) << c.parameter;

        if (c.slot >= 0)
        {
            EXPECT_EQ (props.getParameter (c.slot), c.parameter);
        }
    }

    EXPECT_FALSE (props.isSlotConnected (0)) << "empty Connections";
}

TEST (ParameterProperties, TheTreeGivesConnectionsAndColours)
{
    auto tree = makeNetworkTree (0, { "Offset", "Gain" });
    // Value trees are handles to shared data, so the edits made through this one show up in tree;
    // they must come before the restore, which reads it.
    auto parameters = tree.getChildWithName ("Node").getChildWithName ("Parameters");
    parameters.getChild (1).getChildWithName ("Connections").addChild (juce::ValueTree ("Connection"), -1, nullptr);
    parameters.getChild (1).setProperty ("ModColour", 3, nullptr);

    PP props;
    props.restoreFromValueTree (tree);

    EXPECT_FALSE (props.isSlotConnected (0));
    EXPECT_TRUE (props.isSlotConnected (1));
    EXPECT_EQ (props.getColour (0), PP::getDefaultColour());
    EXPECT_EQ (props.getColour (1), juce::Colour (0xff7559a4));
}

TEST (ParameterProperties, TheBinaryFormKeepsEachSlotsColourAndConnection)
{
    PP source;
    source.initFromList ({ { 0, PP::Gain, 1, 1 }, { 2, PP::Pan, 9, 0 } });
    source.setModulationBlockSize (64);

    juce::MemoryOutputStream out;
    source.writeToStream (out);

    // One marker byte, a 4-byte block size and three tables of 16 bytes for mode, connection and
    // colour make 53 bytes, however many slots are in use.
    ASSERT_EQ ((int) out.getDataSize(), 1 + 4 + 3 * 16);
    const auto* bytes = static_cast<const juce::uint8*> (out.getData());
    EXPECT_EQ (bytes[0], 0x3a);
    EXPECT_EQ (bytes[1], 64);       // little-endian block size
    EXPECT_EQ (bytes[2], 0);

    PP restored;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    restored.readFromStream (in);

    EXPECT_EQ (restored.getSlot (2), 1);
    EXPECT_EQ (restored.getMode (2), PP::Pan);
    EXPECT_TRUE (restored.isSlotConnected (1));
    EXPECT_FALSE (restored.isSlotConnected (0));
    EXPECT_EQ (restored.getColour (2), juce::Colour (0xff22aa88));
    EXPECT_EQ (restored.getColour (0), juce::Colour (0xffc65638));
    EXPECT_EQ (restored.getModulationBlockSize (1024), 64);

    // Anything but the marker leaves the table alone.
    const juce::uint8 wrong[] = { 0x00, 1, 2, 3 };
    juce::MemoryInputStream bad (wrong, sizeof (wrong), false);
    restored.readFromStream (bad);
    EXPECT_EQ (restored.getNumSlots(), 2);
}

// The reader gives the slots in parameter order; a table registered in another order must
// still come back with each parameter's own colour and connection.
TEST (ParameterProperties, TheBinaryFormKeepsEachParametersColourAndConnectionWhateverTheRegistrationOrder)
{
    PP source;
    source.initFromList ({ { 5, PP::Gain, 3, 0 }, { 1, PP::Offset, 6, 1 }, { 3, PP::Pan, 8, 0 } });

    juce::MemoryOutputStream out;
    source.writeToStream (out);

    PP restored;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    restored.readFromStream (in);

    ASSERT_EQ (restored.getNumSlots(), 3);

    for (int p : { 5, 1, 3 })
    {
        EXPECT_EQ (restored.getMode (p), source.getMode (p)) << p;
        EXPECT_EQ (restored.getColour (p), source.getColour (p)) << p;
        // Slot numbers differ between the two tables: parameter 5 has slot 0 in the source but
        // slot 2 after reading, behind 1 and 3. Each table must therefore be asked for its own
        // slot.
        EXPECT_EQ (restored.isSlotConnected (restored.getSlot (p)), source.isSlotConnected (source.getSlot (p))) << p;
    }

    // Written again, the restored table gives the same bytes.
    juce::MemoryOutputStream again;
    restored.writeToStream (again);
    EXPECT_EQ (again.getMemoryBlock(), out.getMemoryBlock());
}

TEST (ParameterProperties, ABinaryFormWithANegativeBlockSizeNeverGivesANegativeBlock)
{
    // The binary form comes with compiled networks from outside: a block size below zero must
    // not become the size the modulated parameters are processed in.
    for (const int stored : { -64, std::numeric_limits<int>::min(), -1 })
    {
        // The form is built by hand to get the negative size into it: marker, block size, then the
        // mode, connection and colour tables. Only parameter 0 has a mode, so it takes slot 0.
        juce::MemoryOutputStream out;
        out.writeByte (0x3a);
        out.writeInt (stored);

        juce::uint8 modes[16] = { PP::Gain }, connected[16] = { 1 }, colours[16] = {};
        out.write (modes, 16);
        out.write (connected, 16);
        out.write (colours, 16);

        PP restored;
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        restored.readFromStream (in);

        // Without a connection the answer would be 512 whatever the stored size, and the next
        // check would prove nothing.
        ASSERT_TRUE (restored.isSlotConnected (0));
        EXPECT_EQ (restored.getModulationBlockSize (512), 512) << stored;

        // Kept as stored, so that the table writes the bytes it read.
        juce::MemoryOutputStream again;
        restored.writeToStream (again);
        EXPECT_EQ (again.getMemoryBlock(), out.getMemoryBlock()) << stored;
    }
}

TEST (ParameterProperties, QueriesOutsideTheTableAnswerNone)
{
    PP props;
    EXPECT_EQ (props.getSlot (0), -1);
    EXPECT_EQ (props.getParameter (0), -1);

    props.registerParameter (16, PP::Gain);     // beyond the sixteen
    props.registerParameter (1, 0);             // mode 0
    EXPECT_EQ (props.getNumSlots(), 0);

    props.registerParameter (1, PP::Gain);
    props.registerParameter (1, PP::Gain);      // a second slot for the same parameter
    // Registering does not look for an existing entry, so the count grows with every accepted
    // call; the two rejected calls above took no slot.
    EXPECT_EQ (props.getNumSlots(), 2);
    EXPECT_EQ (props.getParameter (1), 1);

    // -1 is also what getSlot() returns for a parameter without a slot, so its answer can be
    // passed on to the slot queries without a check in between.
    for (int index : { -1, 64, 1000, -7 })
    {
        EXPECT_EQ (props.getMode (index), 0) << index;
        EXPECT_EQ (props.getSlot (index), -1) << index;
        EXPECT_EQ (props.getParameter (index), -1) << index;
        EXPECT_FALSE (props.isSlotUsed (index)) << index;
        EXPECT_FALSE (props.isSlotConnected (index)) << index;
    }

    props.setColour (1, 42);
    EXPECT_EQ (props.getColour (1), PP::getDefaultColour()) << "no palette entry";
    // Names are matched by case, and an unknown name gives 0, the mode that registerParameter()
    // refuses.
    EXPECT_EQ (PP::getModeFromName ("Pan"), (int) PP::Pan);
    EXPECT_EQ (PP::getModeFromName ("pan"), 0);
}

TEST (ParameterProperties, APolyStateIsNothingAValueOrABuffer)
{
    const float values[] = { 0.1f, 0.2f };
    int count = 2, zero = 0;
    int owner = 0;

    struct Case { PP::SourceRecord source; int kind; int count; const float* values; float constant; };

    // The owner is looked at first: without one the state is none, even with values at hand. A
    // buffer then needs both a values pointer and a count above 0, and leaves the constant at 0;
    // if either is missing, the constant is used and count and values are cleared.
    const Case cases[] = {
        { { nullptr, values, 0.5f, &count }, PP::PolyState::none, 0, nullptr, 0.0f },
        { { &owner, values, 0.5f, &count }, PP::PolyState::valueBuffer, 2, values, 0.0f },
        { { &owner, values, 0.5f, &zero }, PP::PolyState::singleValue, 0, nullptr, 0.5f },
        { { &owner, nullptr, 0.75f, &count }, PP::PolyState::singleValue, 0, nullptr, 0.75f },
        { { &owner, values, 0.25f, nullptr }, PP::PolyState::singleValue, 0, nullptr, 0.25f },
    };

    for (const auto& c : cases)
    {
        const auto s = PP::queryPolyState (c.source);
        EXPECT_EQ (s.kind, c.kind);
        EXPECT_EQ (s.count, c.count);
        // The pointers themselves are compared: the state refers to the source's values and does
        // not copy them, so they must outlive it.
        EXPECT_EQ (s.values, c.values);
        EXPECT_EQ (s.constant, c.constant);
    }
}

} // namespace
} // namespace lattix::modulation
