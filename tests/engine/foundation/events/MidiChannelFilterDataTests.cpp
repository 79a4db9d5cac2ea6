/*
 * Checks the channel filter record, which packs a switch for all channels and sixteen
 * single-channel flags into one integer. The tests restore and export that integer, then change
 * the switch and the flags separately to show that neither disturbs the other.
 */
#include "engine/foundation/events/MidiChannelFilterData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using orvo::MidiChannelFilterData;

TEST (MidiChannelFilterData, NewRecordPassesEverythingAndExportsOne)
{
    MidiChannelFilterData data;

    EXPECT_TRUE (data.areAllChannelsEnabled());
    EXPECT_EQ (data.exportData(), 1);

    // The switch for all channels doesn't set the single flags, so they read false although
    // everything passes.
    for (int i = 0; i < MidiChannelFilterData::numChannels; ++i)
        EXPECT_FALSE (data.isChannelEnabled (i));
}

TEST (MidiChannelFilterData, StoredFormRoundTrips)
{
    const struct
    {
        int stored;
        bool allChannels;
        std::vector<int> enabledIndexes;
        int exported;
    }
    // Bit 0 is the switch for all channels and bit i + 1 is channel index i, so 0b110 enables
    // indexes 0 and 1. All 17 bits set give 0x1FFFF, which is what -1 exports.
    cases[] =
    {
        { 1,                 true,  {},                    1 },
        { 0b110,             false, { 0, 1 },              0b110 },
        { 1 << 16,           false, { 15 },                65536 },
        { (1 << 17) | 0b101, true,  { 1 },                 0b101 },    // bits above 16 are ignored
        { -1,                true,  { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, 0x1FFFF },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        MidiChannelFilterData data;
        data.restoreFromData (c.stored);

        EXPECT_EQ (data.areAllChannelsEnabled(), c.allChannels);

        for (int i = 0; i < MidiChannelFilterData::numChannels; ++i)
            EXPECT_EQ (data.isChannelEnabled (i), std::find (c.enabledIndexes.begin(), c.enabledIndexes.end(), i) != c.enabledIndexes.end()) << i;

        EXPECT_EQ (data.exportData(), c.exported);
    }
}

TEST (MidiChannelFilterData, SwitchingAllChannelsKeepsTheSelection)
{
    MidiChannelFilterData data;
    data.setEnableMidiChannel (15, true);
    data.setEnableAllChannels (false);
    EXPECT_EQ (data.exportData(), 1 << 16);

    // Turning the switch on and off again must leave flag 15 untouched.
    data.setEnableAllChannels (true);
    data.setEnableAllChannels (false);
    EXPECT_TRUE (data.isChannelEnabled (15));
    EXPECT_FALSE (data.areAllChannelsEnabled());
}

TEST (MidiChannelFilterData, IndexesOutsideTheSixteenChannelsAreNeverEnabled)
{
    MidiChannelFilterData data;
    data.setEnableMidiChannel (16, true);
    data.setEnableMidiChannel (-1, true);

    EXPECT_FALSE (data.isChannelEnabled (16));
    EXPECT_FALSE (data.isChannelEnabled (-1));
    // A write for index -1 would land on bit 0 if it were shifted like the others, so the exported
    // value is checked as well.
    EXPECT_EQ (data.exportData(), 1);
}
