#include "CoreApiScript.h"

#include "engine/main_controller/presets/UserPresetHandler.h"
#include "tests/support/TestInstrumentProcessor.h"

namespace orvo
{
namespace
{

TEST (EngineUserPresetTags, AnArrayOfTagsBecomesTheHandlersListAndAnythingElseIsIgnored)
{
    testing::TestInstrumentProcessor mc;
    CoreApiScript script { &mc };

    struct Case { const char* code; const char* list; };

    const Case cases[] =
    {
        { "Engine.setUserPresetTagList ([\"Pad\", \"Lead\", 5]);",   "Pad,Lead,5" },
        { "Engine.setUserPresetTagList (\"Bass\");",                 "Pad,Lead,5" },
        { "Engine.setUserPresetTagList ({ tags: [\"Bass\"] });",     "Pad,Lead,5" },
        { "Engine.setUserPresetTagList ([\"Keys\", \"Keys\", \"\"]);", "Keys" },
        { "Engine.setUserPresetTagList ([]);",                       "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (script.run (c.code), "") << c.code;
        EXPECT_EQ (mc.getUserPresetHandler().getTagList().joinIntoString (","), c.list) << c.code;
    }

    EXPECT_TRUE (script.errors.isEmpty()) << script.errors.joinIntoString ("|");
}

} // namespace
} // namespace orvo
