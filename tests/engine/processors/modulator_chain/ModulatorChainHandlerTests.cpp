/*
 * Exercises how a modulation chain's handler adds, removes, bypasses and clears modulators, and
 * how the chain's factory offers types to add. The fixture takes a gain chain from an owner's
 * slot, hands modulators over to the handler and keeps raw pointers to compare against the chain
 * and its active lists. A recording listener captures the notifications, so both their order and
 * the pointers they carry can be checked. Later tests cover the fixed-size active list by itself,
 * the merged type menus, the constrainer's path to each kind's factory, and the value text of a
 * table modulator that joins a chain.
 */
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulator_chain/ModulatorChainFactoryType.h"
#include "engine/processors/base/LookupTableProcessor.h"

#include "tests/engine/processors/support/ModchainTestModules.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
namespace
{

using testing::ModchainEnvelope;
using testing::ModchainOwner;
using testing::ModchainTestController;
using testing::ModchainTimeVariant;
using testing::ModchainVoiceStart;

/** Records what a handler tells its listeners. */
struct RecordingListener  : public Chain::Handler::Listener
{
    // The pointer is stored and later compared, but not dereferenced, so an entry may name a
    // processor that has been deleted since.
    void processorChanged (Chain::Handler::EventType t, Processor* p) override
    {
        events.emplace_back (t, p);
    }

    std::vector<std::pair<Chain::Handler::EventType, Processor*>> events;
};

/** A voice-start modulator with a lookup table, as table-driven modulators have. */
struct TableVoiceStart  : public ModchainVoiceStart,
                          public LookupTableProcessor
{
    // Modulation is a virtual base, so this most derived class has to initialise it itself; an
    // initialiser for it further up the hierarchy is ignored. The same mode goes to
    // ModchainVoiceStart as well, to keep the two in step.
    TableVoiceStart (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
        : Modulation (modulationMode),
          ModchainVoiceStart (mc, id, voiceAmount, modulationMode),
          LookupTableProcessor (mc, 1)
    {}
};

// Gives each test a fresh, empty gain chain with eight voices. Modulators belong to the chain once
// added, so the pointers held by tests are for comparison and access, not for deletion.
class ModulatorChainHandlerTest  : public ::testing::Test
{
protected:
    // The chain and handler pointers are borrowed from the owner's slot and stay null until this
    // body has run.
    ModulatorChainHandlerTest()
    {
        chain = owner.addSlot ("Gain Modulation", Modulation::GainMode).getChain();
        handler = &chain->getModulatorChainHandler();
    }

    template <class ModulatorType, typename... Args>
    std::unique_ptr<ModulatorType> make (Args&&... args)
    {
        // The running counter gives each modulator its own id within a test: Mod0, Mod1 and so on.
        return std::make_unique<ModulatorType> (&mc, "Mod" + juce::String (counter++), std::forward<Args> (args)...);
    }

    // Builds a modulator and passes it to the handler in front of the sibling; a null sibling
    // appends it. The arguments after the sibling go to the modulator's constructor.
    template <class ModulatorType, typename... Args>
    ModulatorType* add (Processor* sibling, Args&&... args)
    {
        auto m = make<ModulatorType> (std::forward<Args> (args)...);
        // Taken before release(), after which the unique_ptr is empty and the handler has the
        // modulator.
        auto* raw = m.get();
        handler->add (m.release(), sibling);
        return raw;
    }

    template <int N>
    static std::vector<Modulator*> entries (const ModulatorChain::ActiveList<N>& list)
    {
        // Copied in list order, so a comparison with a vector checks the order as well as the
        // contents.
        return { list.begin(), list.end() };
    }

    // Has to come before the owner, which is built with its address. Members are destroyed in
    // reverse, so the owner and its chains go while the controller still exists.
    ModchainTestController mc;
    ModchainOwner owner { &mc, 8 };
    ModulatorChain* chain = nullptr;
    ModulatorChain::ModulatorChainHandler* handler = nullptr;
    int counter = 0;
};

TEST_F (ModulatorChainHandlerTest, AddInsertsBeforeTheSiblingInTheChainAndItsActiveLists)
{
    auto* a = add<ModchainVoiceStart> (nullptr, 8, 0);
    auto* b = add<ModchainVoiceStart> (nullptr, 8, 0);
    auto* env = add<ModchainEnvelope> (nullptr, 8, 0);
    // Naming b as the sibling puts c at index 1 and moves b and env up by one: a, b, env becomes
    // a, c, b, env.
    auto* c = add<ModchainVoiceStart> (b, 8, 0);

    ASSERT_EQ (chain->getNumChildProcessors(), 4);
    EXPECT_EQ (chain->getChildProcessor (0), a);
    EXPECT_EQ (chain->getChildProcessor (1), c);
    EXPECT_EQ (chain->getChildProcessor (2), b);
    EXPECT_EQ (chain->getChildProcessor (3), env);
    // Index 4 equals the number of children, so this is the first invalid index, and it yields
    // null.
    EXPECT_EQ (chain->getChildProcessor (4), nullptr);

    // The per-kind list follows the chain order too. Had c just been appended to it, the list
    // would read a, b, c.
    EXPECT_EQ (entries (handler->activeVoiceStart), (std::vector<Modulator*> { a, c, b }));
    EXPECT_EQ (entries (handler->activeAll), (std::vector<Modulator*> { a, c, b, env }));
    EXPECT_EQ (entries (handler->activePolyEnvelopes), (std::vector<Modulator*> { env }));

    EXPECT_TRUE (chain->hasActiveVoiceStartMods());
    EXPECT_TRUE (chain->hasActivePolyEnvelopes());
    EXPECT_FALSE (chain->hasActiveTimeVariantMods());
    EXPECT_TRUE (chain->checkModulatorStructure());

    // Added modulators are linked, coloured and take the chain's auxiliary value.
    EXPECT_EQ (c->findAncestor (false), chain);
    EXPECT_EQ (c->getColour(), chain->getColour());
}

TEST_F (ModulatorChainHandlerTest, AddPreparesTheModulatorOfAPreparedChain)
{
    // Both calls come before the add, so the envelope missed them and can have these values only
    // if adding a modulator passes them on.
    chain->prepareToPlay (48000.0, 128);
    chain->setAuxiliaryValue (0.5f);

    auto* env = add<ModchainEnvelope> (nullptr, 8, 0);

    EXPECT_DOUBLE_EQ (env->getSampleRate(), 48000.0);
    EXPECT_EQ (env->getBlockSize(), 128);
    EXPECT_FLOAT_EQ (env->getAuxiliaryValue(), 0.5f);
}

// The voice amount decides the list: an envelope made for eight voices counts as polyphonic, one
// made for a single voice as monophonic. A time-variant modulator has a list of its own.
TEST_F (ModulatorChainHandlerTest, EnvelopesAreSortedByTheMonophonicTest)
{
    auto* poly = add<ModchainEnvelope> (nullptr, 8, 0);
    auto* oneVoice = add<ModchainEnvelope> (nullptr, 1, 0);
    auto* tv = add<ModchainTimeVariant> (nullptr, 0);

    EXPECT_EQ (entries (handler->activePolyEnvelopes), (std::vector<Modulator*> { poly }));
    EXPECT_EQ (entries (handler->activeMonoEnvelopes), (std::vector<Modulator*> { oneVoice }));
    EXPECT_EQ (entries (handler->activeTimeVariant), (std::vector<Modulator*> { tv }));
    EXPECT_TRUE (chain->hasMonophonicTimeModulation());
}

TEST_F (ModulatorChainHandlerTest, BypassingTheOnlyEnvelopeClearsTheFlagsAndUnbypassingRestoresItsPlace)
{
    RecordingListener listener;
    handler->addListener (&listener);

    auto* env = add<ModchainEnvelope> (nullptr, 8, 0);
    auto* tv = add<ModchainTimeVariant> (nullptr, 0);
    // With the time-variant modulator out of the way, the envelope is the one active entry, so
    // bypassing it next leaves the whole chain inactive.
    tv->setBypassed (true, dispatch::DispatchType::sync);
    ASSERT_TRUE (chain->hasActivePolyEnvelopes());

    env->setBypassed (true, dispatch::DispatchType::sync);

    EXPECT_FALSE (chain->hasActivePolyEnvelopes());
    EXPECT_FALSE (chain->isActive());
    EXPECT_TRUE (handler->activeAll.isEmpty());
    EXPECT_TRUE (mc.isAllNotesOffPending());

    // Un-bypassed in the reverse of the chain order on purpose. The list must still read env, tv,
    // which shows that a returning modulator takes its place from the chain and not from the time
    // it came back.
    tv->setBypassed (false, dispatch::DispatchType::sync);
    env->setBypassed (false, dispatch::DispatchType::sync);

    EXPECT_TRUE (chain->hasActivePolyEnvelopes());
    EXPECT_EQ (entries (handler->activeAll), (std::vector<Modulator*> { env, tv }));

    // The two adds are recorded as well, so the bypass events are filtered out: two modulators,
    // each switched off and on once, make four.
    const auto bypassEvents = std::count_if (listener.events.begin(), listener.events.end(),
                                             [] (auto& e) { return e.first == Chain::Handler::ProcessorBypassChanged; });
    EXPECT_EQ (bypassEvents, 4);

    // The listener lives on the stack while the chain belongs to the fixture and outlives it, so
    // it has to be unregistered before the test body ends.
    handler->removeListener (&listener);
}

TEST_F (ModulatorChainHandlerTest, RemoveTakesTheModulatorOutOfEveryListAndTellsTheListeners)
{
    RecordingListener listener;
    handler->addListener (&listener);

    auto* a = add<ModchainVoiceStart> (nullptr, 8, 0);
    auto* b = add<ModchainVoiceStart> (nullptr, 8, 0);

    // Passing false leaves the modulator alive and hands it back, so the unique_ptr below takes
    // over its deletion. Passing true, as for b further down, lets the handler delete it.
    handler->remove (a, false);
    std::unique_ptr<Processor> removed (a);

    EXPECT_EQ (chain->getNumChildProcessors(), 1);
    EXPECT_EQ (entries (handler->activeVoiceStart), (std::vector<Modulator*> { b }));
    EXPECT_TRUE (chain->checkModulatorStructure());

    handler->remove (b, true);
    EXPECT_FALSE (chain->isActive());
    EXPECT_FALSE (handler->hasActiveVoiceStart());

    using E = Chain::Handler::EventType;
    // A removal sends two events. The first carries the modulator in both cases; the second
    // repeats the pointer when the modulator was handed back, and carries null when the handler
    // deleted it.
    const std::vector<std::pair<E, Processor*>> expected { { E::ProcessorAdded, a },   { E::ProcessorAdded, b },
                                                           { E::ProcessorRemoved, a }, { E::ProcessorRemoved, a },
                                                           { E::ProcessorRemoved, b }, { E::ProcessorRemoved, nullptr } };
    EXPECT_EQ (listener.events, expected);

    handler->removeListener (&listener);
}

TEST_F (ModulatorChainHandlerTest, ClearDeletesEveryModulator)
{
    // One modulator of each kind, so that clearing has to reach the voice-start, envelope and
    // time-variant lists as well as the combined one.
    add<ModchainVoiceStart> (nullptr, 8, 0);
    add<ModchainEnvelope> (nullptr, 8, 0);
    add<ModchainTimeVariant> (nullptr, 0);

    handler->clear();

    EXPECT_EQ (chain->getNumChildProcessors(), 0);
    EXPECT_FALSE (handler->hasAnyActive());
    EXPECT_TRUE (handler->activeAll.isEmpty());
}

TEST_F (ModulatorChainHandlerTest, AddIsRefusedOnceAKindHoldsAsManyModulatorsAsItsListCanRun)
{
    // Taken from maxNumEntries and not from listCapacity, because a list holds fewer entries than
    // its template argument: an ActiveList<4> is full at three.
    constexpr int limit = ModulatorChain::ActiveList<ModulatorChain::ModulatorChainHandler::listCapacity>::maxNumEntries;

    Modulator* last = nullptr;

    for (int i = 0; i < limit; ++i)
    {
        last = add<ModchainVoiceStart> (nullptr, 8, 0);
        // The add itself reports nothing back, so the outcome is read from the handler after each
        // one. The assertion stops at the first refusal and prints its index.
        ASSERT_TRUE (handler->getLastAddResult().wasOk()) << i;
    }

    // Registered after the chain has been filled, so anything it records must come from the
    // refused add.
    RecordingListener listener;
    handler->addListener (&listener);

    // A bypassed extra one would still need a place once it is un-bypassed.
    auto refused = make<ModchainVoiceStart> (8, 0);
    // canAdd() only asks: the unique_ptr still owns the modulator here and gives it up in the add
    // that follows.
    EXPECT_TRUE (handler->canAdd (refused.get()).failed());

    handler->add (refused.release(), nullptr);

    EXPECT_TRUE (handler->getLastAddResult().failed());
    // The message has to name the limit, so that a user can learn how many modulators of a kind
    // fit.
    EXPECT_TRUE (handler->getLastAddResult().getErrorMessage().contains (juce::String (limit)));
    EXPECT_EQ (chain->getNumChildProcessors(), limit);
    EXPECT_EQ (handler->activeVoiceStart.size(), limit);
    // The final place still holds the modulator added last, so the refused one has not pushed out
    // or replaced an entry.
    EXPECT_EQ (handler->activeVoiceStart[limit - 1], last);
    EXPECT_TRUE (listener.events.empty());

    // Other kinds have lists of their own.
    add<ModchainEnvelope> (nullptr, 8, 0);
    // A success also replaces the earlier failure in the stored result, so the result describes
    // the latest add and does not stay failed.
    EXPECT_TRUE (handler->getLastAddResult().wasOk());
    EXPECT_TRUE (chain->hasActivePolyEnvelopes());

    handler->removeListener (&listener);
}

TEST_F (ModulatorChainHandlerTest, ActiveListRefusesDuplicatesAndMovesTheLastEntryOnRemove)
{
    // These live on the stack and join no chain. The list only refers to them, so it must not
    // delete its entries.
    ModchainVoiceStart a (&mc, "a", 8, 0), b (&mc, "b", 8, 0), c (&mc, "c", 8, 0);
    ModulatorChain::ActiveList<4> list;

    EXPECT_TRUE (list.insert (&a));
    EXPECT_FALSE (list.insert (&a));
    EXPECT_TRUE (list.insert (&b));
    EXPECT_TRUE (list.insert (&c));
    EXPECT_FALSE (list.insert (&a));        // full at capacity - 1
    EXPECT_EQ (list.size(), 3);

    // Removal fills the gap with the last entry: a, b, c becomes c, b, and the vacated index 2
    // reads as null. The order is therefore not kept, so a caller that needs chain order has to
    // restore it separately.
    EXPECT_TRUE (list.remove (&a));
    EXPECT_EQ (list[0], &c);
    EXPECT_EQ (list[2], nullptr);
    EXPECT_EQ (list.size(), 2);
}

TEST_F (ModulatorChainHandlerTest, FactoryTypeMergesTheThreeKindsIntoSubMenus)
{
    // The chain hands out its factory through a general type, so the cast also checks that a chain
    // uses the merging factory by default.
    auto* factory = dynamic_cast<ModulatorChainFactoryType*> (chain->getFactoryType());
    ASSERT_NE (factory, nullptr);

    VoiceStartModulatorFactoryType voiceStart (8, 0, &owner);
    TimeVariantModulatorFactoryType timeVariant (8, 0, &owner);
    EnvelopeModulatorFactoryType envelopes (8, 0, &owner);

    const int numVoiceStart = voiceStart.listTypes().size();
    // Counted from the separate factories and not written as fixed numbers, so new modulator types
    // don't break the test.
    const int numTotal = numVoiceStart + timeVariant.listTypes().size() + envelopes.listTypes().size();

    ASSERT_EQ (factory->listTypes().size(), numTotal);
    // The merged list puts the voice-start types first, so the index just after them holds the
    // first time-variant type.
    EXPECT_EQ (factory->listTypes()[numVoiceStart].type, timeVariant.listTypes()[0].type);

    // Item numbers run on from one kind's sub-menu to the next (menus reserve the id 0).
    constexpr int startId = 1;
    juce::PopupMenu menu;
    // The return value is the next free id. With ten types and a start id of 1, the items would
    // take 1 to 10 and the call would return 11.
    EXPECT_EQ (factory->addTypesToMenu (menu, startId), startId + numTotal);

    juce::StringArray names;
    // Starts at the largest int so that the first id found replaces it. If the sub-menu is absent
    // or empty, it stays there and the comparison below fails.
    int lowestTimeVariantId = std::numeric_limits<int>::max();

    // This iterator doesn't descend into sub-menus, so names receives just the top-level entries,
    // in menu order.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        names.add (item.text);

        if (item.text == "TimeVariant" && item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                lowestTimeVariantId = juce::jmin (lowestTimeVariantId, sub.getItem().itemID);
    }

    EXPECT_EQ (names, juce::StringArray ({ "VoiceStart", "TimeVariant", "Envelopes" }));
    EXPECT_EQ (lowestTimeVariantId, startId + numVoiceStart);

    // Valid indices run from 0 to numTotal - 1, so these are the nearest invalid ones on either
    // side. Both must give null and not reach into one of the merged factories.
    EXPECT_EQ (factory->createProcessor (numTotal, "x"), nullptr);
    EXPECT_EQ (factory->createProcessor (-1, "x"), nullptr);
}

namespace
{
    /** Refuses one type and says when it is deleted. */
    struct RefusingConstrainer  : public FactoryType::Constrainer
    {
        // The flag belongs to the caller and has to outlive the constrainer, whose destructor
        // writes to it. Without a flag, deletion goes unreported.
        RefusingConstrainer (juce::Identifier refusedType, bool* deletedFlag = nullptr)
            : refused (refusedType), deleted (deletedFlag) {}

        ~RefusingConstrainer() override
        {
            if (deleted != nullptr)
                *deleted = true;
        }

        bool isTypePermitted (const juce::Identifier& t) const override    { return t != refused; }
        juce::String getDescription() const override                      { return "test"; }

        juce::Identifier refused;
        bool* deleted;
    };

    // Collects the texts of the items that can be chosen. The iterator descends into sub-menus,
    // and entries that merely open one are skipped.
    juce::StringArray menuItemNames (const juce::PopupMenu& menu)
    {
        juce::StringArray names;

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().subMenu == nullptr)
                names.add (it.getItem().text);

        return names;
    }
}

TEST_F (ModulatorChainHandlerTest, ConstrainerOfTheChainFactoryReachesEachKindsFactory)
{
    // A factory of its own, so the constrainers set here don't touch the fixture's chain.
    ModulatorChainFactoryType factory (8, 0, &owner);
    bool firstDeleted = false;
    factory.setConstrainer (new RefusingConstrainer ("Velocity", &firstDeleted));

    juce::PopupMenu menu;
    factory.addTypesToMenu (menu, 1);
    const auto names = menuItemNames (menu);

    EXPECT_FALSE (names.contains ("Velocity Modulator")) << "the voice-start sub-menu still offers it";
    EXPECT_TRUE (names.contains ("Constant"));
    // The refusal goes by type, "Velocity", while the menu shows the name "Velocity Modulator".
    // Creation is checked too, because hiding a menu item would not stop a direct request for the
    // type.
    EXPECT_EQ (factory.createFromType ("Velocity", "refused"), nullptr);

    // The factory owns its constrainer: setting another one deletes the first, which the flag
    // reports.
    factory.setConstrainer (new RefusingConstrainer ("Constant"));
    EXPECT_TRUE (firstDeleted);

    // A new menu is needed because the first one keeps the items it was filled with under the old
    // constrainer.
    juce::PopupMenu second;
    factory.addTypesToMenu (second, 1);
    EXPECT_FALSE (menuItemNames (second).contains ("Constant"));
}

TEST_F (ModulatorChainHandlerTest, VoiceStartChainOffersOnlyVoiceStartTypes)
{
    chain->setIsVoiceStartChain (true);
    // The factory is fetched anew after each switch, because its concrete type depends on the
    // flag. A pointer kept from before the switch can't be relied on.
    EXPECT_NE (dynamic_cast<VoiceStartModulatorFactoryType*> (chain->getFactoryType()), nullptr);

    chain->setIsVoiceStartChain (false);
    EXPECT_NE (dynamic_cast<ModulatorChainFactoryType*> (chain->getFactoryType()), nullptr);
}

TEST_F (ModulatorChainHandlerTest, AnAddedTableModulatorShowsItsValuesWithTheChainsConverter)
{
    // The "f " prefix marks text that went through the chain's converter, which tells it apart
    // from the table's default text, such as 25% for 0.25.
    const ModulatorChain::ModulatorChainHandler::TableConverterFunction withPrefix = [] (float v)
    {
        return "f " + juce::String (v, 2);
    };

    // For example, gain at half intensity with a table value of 0 gives 1 - 0.5 + 0.5 * 0 = 0.5,
    // and bipolar pitch at half intensity with a value of 1 gives (1 - 0.5) * 2 * 0.5 = 0.5. At no
    // intensity a gain modulator has no effect, so its text shows 1 whatever the table holds.
    struct Case { const char* name; int mode; float intensity; bool bipolar; bool withFunction; float tableValue; const char* expected; };

    // The text shows what the modulator makes of the table value with its intensity i: a gain
    // chain 1 - i + i * v; pitch and pan (v - 0.5) * 2i when bipolar, else i * v.
    const Case cases[] = {
        { "gain",                       Modulation::GainMode,  1.0f, false, true,  0.25f, "f 0.25" },
        { "gain at half intensity",     Modulation::GainMode,  0.5f, false, true,  0.0f,  "f 0.50" },
        { "gain at no intensity",       Modulation::GainMode,  0.0f, false, true,  0.25f, "f 1.00" },
        { "pitch",                      Modulation::PitchMode, 1.0f, true,  true,  0.75f, "f 0.50" },
        { "pitch at half intensity",    Modulation::PitchMode, 0.5f, true,  true,  1.0f,  "f 0.50" },
        { "unipolar pitch",             Modulation::PitchMode, 0.5f, false, true,  0.5f,  "f 0.25" },
        { "pan",                        Modulation::PanMode,   1.0f, true,  true,  0.0f,  "f -1.00" },
        { "no chain converter",         Modulation::GainMode,  1.0f, false, false, 0.25f, "25%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a new chain in its own mode, so a converter set for one case can't affect
        // the last one, which needs a chain without any.
        auto* tableChain = owner.addSlot (c.name, c.mode).getChain();
        auto& tableHandler = tableChain->getModulatorChainHandler();

        // Installed before the modulator arrives, so the table can only get it through the add.
        if (c.withFunction)
            tableHandler.setTableConverterFunction (withPrefix);

        auto m = std::make_unique<TableVoiceStart> (&mc, juce::String ("Table ") + c.name, 8, c.mode);
        // Both pointers are taken before release() empties the unique_ptr; the chain keeps the
        // objects alive after that.
        auto* table = m->getTableUnchecked (0);
        auto* modulator = m.get();
        tableHandler.add (m.release(), nullptr);

        // Set after the modulator joined the chain: the text reads them when it is made.
        modulator->setIntensity (c.intensity);
        modulator->setIsBipolar (c.bipolar);

        EXPECT_EQ (table->getYValueText (c.tableValue), c.expected);
    }
}

} // namespace
} // namespace orvo
