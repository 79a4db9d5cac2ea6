/*
 * Saves the controller's state as a host would and inspects the tree that can be read back from
 * the bytes. The tests fix the order of properties and child sections, the packing of the channel
 * filter into one integer, and the form in which the preset path is stored. Tests that vary the
 * input set it on a controller first and then save, so each check covers the whole way from setter
 * to stored value.
 */
#include "tests/engine/main_controller/support/TreeopsTestModules.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{
    // Goes through the binary form rather than looking at a live tree, so what the tests compare
    // has survived being written and read.
    juce::ValueTree save (MainController& mc, int program = 0)
    {
        juce::MemoryBlock data;
        mc.saveToMemoryBlock (data, program);
        return juce::ValueTree::readFromData (data.getData(), data.getSize());
    }

    // Keeps the order of the children, so comparing the result with a list also checks their
    // sequence.
    juce::StringArray getChildTypes (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types;
    }

    juce::StringArray getPropertyNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());

        return names;
    }

    /** Macros take part in the host state only while the section is on. */
    void enableMacros (TreeopsTestController& mc)
    {
        mc.getMacroManager().setMacroChain (mc.getMainSynthChain());
        mc.getMacroManager().setMacrosEnabled (true);
    }
}

TEST (HostState, WritesItsPartsInTheStoredOrder)
{
    TreeopsTestController mc;
    const auto state = save (mc, 3);

    EXPECT_TRUE (state.hasType (HostStateIds::ControlData));

    // No expansion is current, so "CurrentExpansion" is absent.
    const juce::StringArray expectedProperties { "MidiChannelFilterData", "Program", "HostTempo", "UserPreset", "Version" };
    EXPECT_EQ (getPropertyNames (state), expectedProperties);

    // The macro section is off by default, so the macros stay out.
    const juce::StringArray expectedChildren { "Modules", "MidiAutomation", "InterfaceData", "MPEData" };
    EXPECT_EQ (getChildTypes (state), expectedChildren);

    enableMacros (mc);
    // Switching the macros on must append their section at the end and leave the four before it
    // where they were.
    auto withMacros = expectedChildren;
    withMacros.add ("macro_controls");
    EXPECT_EQ (getChildTypes (save (mc, 3)), withMacros);

    EXPECT_EQ ((int) state[HostStateIds::Program], 3);
    EXPECT_EQ (state[HostStateIds::Version].toString(), "1.0.0");

    const auto content = state.getChildWithName (HostStateIds::InterfaceData).getChild (0);
    EXPECT_EQ (content[HostStateIds::Processor].toString(), "Interface");
    EXPECT_TRUE (content.hasType ("Content"));
}

TEST (HostState, StoresChannelFilterAndTempo)
{
    const struct
    {
        const char* name;
        bool allChannels;
        int numChannelsEnabled;
        double tempo;
        // Bit 0 is the flag for all channels and bit n is channel n. All channels alone gives 1,
        // channel 1 alone gives 2, and all 17 bits give 131071, which is 2^17 - 1.
        int expectedChannelData;
    } cases[] = {
        { "defaults",                    true,  0,  GlobalSettingManager::unsetBPM, 1 },
        { "all channels and every flag", true,  16, 120.0,                          131071 },
        { "channel 1 only",              false, 1,  60.0,                           2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new controller for each case keeps the channel flags of one case out of the next.
        TreeopsTestController mc;
        auto& channels = mc.getMainSynthChain()->getActiveChannelData();
        channels.setEnableAllChannels (c.allChannels);

        // The setter counts channels from zero, so index 0 is MIDI channel 1 and ends up in bit 1.
        for (int i = 0; i < c.numChannelsEnabled; ++i)
            channels.setEnableMidiChannel (i, true);

        mc.setGlobalBPM (c.tempo);

        const auto state = save (mc);

        EXPECT_EQ ((int) state[HostStateIds::MidiChannelFilterData], c.expectedChannelData);
        // Compared exactly, since the tempo is stored as a double; the unset value is expected to
        // be written as it is.
        EXPECT_EQ ((double) state[HostStateIds::HostTempo], c.tempo);
    }
}

TEST (HostState, StoresThePresetRelativeToTheUserPresetFolderOnlyWhenInside)
{
    TreeopsTestController mc;
    const auto folder = mc.getUserPresetFolder();
    // Lies in the temp directory, so no relative path applies and the full path is expected
    // instead.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Elsewhere.preset");

    const struct { juce::File file; juce::String expected; } cases[] = {
        { folder.getChildFile ("Pads/Warm.preset"), "Pads/Warm.preset" },
        { folder.getChildFile ("Top.preset"),       "Top.preset" },
        { outside,                                  outside.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // Only the path matters here: the test creates none of these files.
        mc.getUserPresetHandler().setCurrentPresetFile (c.file);

        juce::MemoryBlock data;
        mc.saveToMemoryBlock (data, 0);
        const auto state = juce::ValueTree::readFromData (data.getData(), data.getSize());
        EXPECT_EQ (state[HostStateIds::UserPreset].toString(), c.expected);
    }
}
