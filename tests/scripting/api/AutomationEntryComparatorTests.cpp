/*
 * Checks that automation entries are ordered by the index of the slot their id names. Three slots
 * are registered with the preset handler, then pairs of entries are compared through a comparator
 * built on that handler, and finally a whole list is sorted with it.
 */
#include "scripting/api/AutomationEntryComparator.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvo
{

TEST (AutomationEntryComparator, OrdersEntriesBySlotIndexWithUnknownIdsAtSlotZero)
{
    testing::TestMainController mc;
    auto& presets = mc.getUserPresetHandler();
    presets.setUseCustomUserPresetModel (true, false);

    using Slot = MainController::UserPresetHandler::CustomAutomationData;
    Slot::List list;
    const auto json = juce::JSON::parse (R"([{"ID": "Gain", "connections": []},
                                              {"ID": "Pan", "connections": []},
                                              {"ID": "Width", "connections": []}])");

    for (int i = 0; i < json.size(); ++i)
        list.add (new Slot (&mc, i, json[i], list));

    ASSERT_TRUE (presets.setCustomAutomation (list));

    auto entry = [] (const char* id)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", id);
        // The value is the same in each entry, so only the id can decide the order.
        o->setProperty ("value", 0.5);
        return juce::var (o);
    };

    // The slots are Gain 0, Pan 1 and Width 2. Unknown counts as 0, so it ties with Gain and comes
    // before Pan. Width against Unknown is 2 against 0 yet answers 1: a sign, not the difference.
    struct Case { const char* first; const char* second; int expected; };
    const Case cases[] = {
        { "Gain", "Pan", -1 },
        { "Width", "Pan", 1 },
        { "Pan", "Pan", 0 },
        { "Unknown", "Gain", 0 },
        { "Unknown", "Pan", -1 },
        { "Width", "Unknown", 1 },
    };

    const AutomationEntryComparator comparator (presets);

    for (const auto& c : cases)
        EXPECT_EQ (comparator.compareElements (entry (c.first), entry (c.second)), c.expected) << c.first << " / " << c.second;

    std::vector<juce::var> entries { entry ("Width"), entry ("Gain"), entry ("Pan") };
    // stable_sort needs a strict less-than, so a tie, answered as 0, must count as false.
    std::stable_sort (entries.begin(), entries.end(), [&] (const juce::var& a, const juce::var& b)
    {
        return comparator.compareElements (a, b) < 0;
    });

    EXPECT_EQ (entries[0]["id"].toString() + entries[1]["id"].toString() + entries[2]["id"].toString(), "GainPanWidth");
}

} // namespace orvo
