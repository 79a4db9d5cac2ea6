/*
 * Tests how a factory looks up, filters, lists, creates and names processor types. A small factory
 * with entries chosen by each test is combined with constrainers that refuse one type. Positions
 * refer to the full list, while menu ids count through the permitted types in factory order,
 * whatever order the menu shows. The tests also follow who owns a constrainer and when it is
 * deleted.
 */
#include "engine/processors/chains/FactoryType.h"
#include "tests/engine/processors/support/ChainsTestModules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** A factory whose entries the test chooses; it creates test MIDI processors. */
class ListFactory  : public FactoryType
{
public:
    ListFactory (Processor* ownerProcessor, std::initializer_list<TypeEntry> entries)
        : FactoryType (ownerProcessor), types (entries)
    {
    }

    // Takes an index into the full list and does not ask the constrainer. An index out of range or
    // an owner that is gone gives a null pointer.
    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& newId) override
    {
        if (! juce::isPositiveAndBelow (typeIndex, types.size()) || getOwnerProcessor() == nullptr)
            return {};

        // The entry's type is passed on to the new processor, so a test can tell from getType()
        // which entry was used.
        return std::make_unique<testing::ChainsTestMidiProcessor> (getOwnerProcessor()->getMainController(), newId,
                                                                   types.getReference (typeIndex).type);
    }

    const juce::Array<TypeEntry>& listTypes() const override    { return types; }

private:
    juce::Array<TypeEntry> types;
};

/** Refuses one type id; records its own deletion. */
class RefusingConstrainer  : public FactoryType::Constrainer
{
public:
    RefusingConstrainer (juce::Identifier refused, bool* deletedFlag = nullptr)
        : refusedType (refused), deleted (deletedFlag)
    {
    }

    ~RefusingConstrainer() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    bool isTypePermitted (const juce::Identifier& typeId) const override   { return typeId != refusedType; }
    juce::String getDescription() const override                            { return "No " + refusedType.toString(); }

private:
    juce::Identifier refusedType;
    // Not owned and may be null. The destructor writes through it, so the flag has to outlive the
    // constrainer.
    bool* deleted;
};

struct MenuItem
{
    int id;
    juce::String text;
};

// Copies the top-level items in the order shown; the iterator does not enter submenus by default.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
        items.push_back ({ it.getItem().itemID, it.getItem().text });

    return items;
}

class FactoryTypeTest  : public ::testing::Test
{
protected:
    testing::ChainsTestController mc;
    testing::ChainsTestMidiProcessor owner { &mc, "Owner" };
};

} // namespace

TEST_F (FactoryTypeTest, ConstrainerHidesTypesButNotTheirPositions)
{
    ListFactory f (&owner, { { "A", "Alpha" }, { "B", "Beta" }, { "C", "Gamma" } });
    f.setConstrainer (new RefusingConstrainer ("B"));

    // "B" keeps index 1 although it is refused. Only the permitted list closes the gap, with "C"
    // at position 1 there and 2 in the full list.
    EXPECT_EQ (f.indexOfType ("B"), 1);
    EXPECT_FALSE (f.isTypePermitted ("B"));
    EXPECT_TRUE (f.isTypePermitted ("C"));
    EXPECT_EQ (f.getNumTypes(), 2);

    const auto permitted = f.getPermittedTypes();
    ASSERT_EQ (permitted.size(), 2);
    EXPECT_EQ (permitted[0].type, juce::Identifier ("A"));
    EXPECT_EQ (permitted[1].type, juce::Identifier ("C"));

    EXPECT_EQ (f.indexOfType ("Unknown"), -1);
    EXPECT_FALSE (f.isTypePermitted ("Unknown"));
}

TEST_F (FactoryTypeTest, MenuListsTypesByNameWithIdsInFactoryOrder)
{
    ListFactory f (&owner, { { "TypeC", "C" }, { "TypeA", "A" }, { "TypeB", "B" } });

    juce::PopupMenu menu;
    // The call returns the next free id: three items starting at 1 take ids 1 to 3, which gives 4.
    EXPECT_EQ (f.addTypesToMenu (menu, 1), 4);

    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 3u);
    // "A" is shown first but is second in the factory, so its id is 1 + 1 = 2.
    EXPECT_EQ (items[0].text, "A");  EXPECT_EQ (items[0].id, 2);
    EXPECT_EQ (items[1].text, "B");  EXPECT_EQ (items[1].id, 3);
    EXPECT_EQ (items[2].text, "C");  EXPECT_EQ (items[2].id, 1);

    // Menu results map back through the permitted list.
    EXPECT_EQ (f.getTypeFromMenuResult (2), juce::Identifier ("TypeA"));
    EXPECT_EQ (f.getNameFromMenuResult (1), "C");
    // JUCE reports 0 when a menu is dismissed without a choice, and 4 is one past the last id.
    // Both have to give an empty result.
    EXPECT_TRUE (f.getTypeFromMenuResult (0).isNull());
    EXPECT_TRUE (f.getNameFromMenuResult (4).isEmpty());
}

TEST_F (FactoryTypeTest, MenuSortsNamesNaturallyIgnoringCase)
{
    ListFactory f (&owner, { { "F10", "Filter 10" }, { "F2", "filter 2" }, { "Z", "Zeta" }, { "Al", "alpha" } });

    juce::PopupMenu menu;
    EXPECT_EQ (f.addTypesToMenu (menu, 10), 14);

    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "alpha");
    EXPECT_EQ (items[1].text, "filter 2");
    // A plain comparison of characters would put "Filter 10" before "filter 2", because '1' sorts
    // before '2'. Here the digits are compared as numbers. It still has id 10, being the first
    // factory entry.
    EXPECT_EQ (items[2].text, "Filter 10");
    EXPECT_EQ (items[3].text, "Zeta");
    EXPECT_EQ (items[2].id, 10);
}

TEST_F (FactoryTypeTest, UnownedConstrainerIsUsedWhileTheOwnedOneIsKept)
{
    bool ownedDeleted = false;
    // Declared outside the block below so that it outlives the factory, which uses it without
    // owning it.
    RefusingConstrainer unowned ("A");

    {
        ListFactory f (&owner, { { "A", "Alpha" }, { "B", "Beta" } });
        auto* owned = new RefusingConstrainer ("B", &ownedDeleted);

        f.setConstrainer (owned, true);
        f.setConstrainer (&unowned, false);

        EXPECT_FALSE (f.isTypePermitted ("A"));
        EXPECT_TRUE (f.isTypePermitted ("B"));
        // The unowned constrainer decides what is permitted, while getConstrainer() still returns
        // the owned one.
        EXPECT_EQ (f.getConstrainer(), owned);
        EXPECT_FALSE (ownedDeleted);
    }

    // The owned constrainer goes with the factory at the end of the block, not when the unowned
    // one was set.
    EXPECT_TRUE (ownedDeleted);
}

TEST_F (FactoryTypeTest, ReplacingAnOwnedConstrainerDeletesTheOldOne)
{
    bool firstDeleted = false;
    ListFactory f (&owner, { { "A", "Alpha" } });

    f.setConstrainer (new RefusingConstrainer ("A", &firstDeleted));
    f.setConstrainer (new RefusingConstrainer ("B"));

    EXPECT_TRUE (firstDeleted);
    // "A" was refused by the first constrainer only, so permitting it shows that the second one is
    // in force.
    EXPECT_TRUE (f.isTypePermitted ("A"));
}

TEST_F (FactoryTypeTest, CreatesByTypeIdAndNothingForUnknownTypes)
{
    ListFactory f (&owner, { { "A", "Alpha" }, { "B", "Beta" } });

    auto p = f.createFromType ("B", "Second");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getType(), juce::Identifier ("B"));
    EXPECT_EQ (p->getId(), "Second");

    EXPECT_EQ (f.createFromType ("Unknown", "x"), nullptr);
    EXPECT_EQ (f.createProcessor (-1, "x"), nullptr);
    EXPECT_EQ (f.createProcessor (2, "x"), nullptr);
}

TEST_F (FactoryTypeTest, UniqueNameOfAProcessorOutsideTheTreeStripsTheTrailingNumber)
{
    struct Case { const char* id; const char* name; const char* expected; };

    // A name that is not empty is used instead of the ID. The text is cut at its first digit and a
    // 1 is added: "Gain3" becomes "Gain1", and "A0B" becomes "A1" because the cut takes the "B" as
    // well.
    const Case cases[] = {
        { "Gain3", "",         "Gain1" },
        { "LFO", "",           "LFO1" },
        { "A0B", "",           "A1" },
        { "Whatever", "Env12", "Env1" },
    };

    for (const auto& c : cases)
    {
        testing::ChainsTestMidiProcessor p (&mc, c.id);
        EXPECT_EQ (FactoryType::getUniqueName (&p, c.name), c.expected) << c.id << " / " << c.name;
    }
}

} // namespace orvo
