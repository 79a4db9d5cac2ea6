/*
 * Exercises OpaqueNode, a holder that keeps an object of whatever type it is given, either inside
 * its own bytes or on the heap, and forwards calls to it. Small probe types stand at the receiving
 * end: they record in static members what the holder did to them, so a test can still read the
 * result after the object is gone. The usual path is create, which readies storage, constructs the
 * object and collects its parameter list, then prepare, initialise or handleModulation, and at
 * last the destructor. Further tests fix the byte offsets of the holder's fields and fill its
 * libraryRecord by hand, then pass it through adoptLibraryRecord. The statics outlive each test,
 * so counts have to be cleared before they are compared.
 */
#include "lattix/core/OpaqueNode.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

namespace
{
/** Counts its constructions, destructions, prepares and resets; Size bytes of state. */
template <int Size>
struct Probe
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::String getDescription()    { return "probe"; }

    Probe()
    {
        // The bytes are tested before anything writes to them: the member has no initialiser, so
        // the loop meets what the holder left there.
        ++constructed;

        // the storage handed to the constructor is zeroed
        for (auto b : bytes)
            allZero = allZero && b == 0;

        // Dirties the storage, so a later object in the same place finds 0xcd unless the holder
        // clears it in between.
        std::memset (bytes, 0xcd, sizeof (bytes));
    }

    ~Probe()                                { ++destroyed; }

    // Logs a letter and does not call reset itself, so an 'r' that follows a 'p' comes from the
    // holder.
    void prepare (PrepareSpecs)             { log.push_back ('p'); }
    void reset() noexcept                   { log.push_back ('r'); }
    void process (BlockData&) noexcept      {}
    void processMonoFrame (float&) noexcept {}
    void processStereoFrame (float&, float&) noexcept {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}
    bool handleModulation (double&) noexcept { return false; }

    void createParameters (parameter::data::List& l)
    {
        ++parameterCalls;
        l.add (parameter::data ("First"));
        l.add (parameter::data ("Second"));
    }

    unsigned char bytes[Size - 8];     // left as the holder hands the storage over
    // Brings the object to exactly Size bytes, for example 104 + 8 = 112, so Size has to be above
    // 8. These eight bytes are neither checked nor filled; allZero speaks for the first Size - 8.
    char padding[8];

    // Each Size is a class of its own with its own counters, so tests that use different sizes do
    // not disturb each other. Types derived from a Probe share the counters of their base.
    static inline int constructed = 0, destroyed = 0, parameterCalls = 0;
    // Sticky: one dirty byte turns it false for all later constructions, until clearCounts sets it
    // again.
    static inline bool allZero = true;
    static inline std::vector<char> log;
};

// Starts the counters of one Size afresh. It does not touch living objects: one created before the
// call still adds to destroyed when it goes.
template <int Size>
void clearCounts()
{
    Probe<Size>::constructed = Probe<Size>::destroyed = Probe<Size>::parameterCalls = 0;
    Probe<Size>::allZero = true;
    Probe<Size>::log.clear();
}

/** 127 bytes that it fills, after checking that they came zeroed. */
struct Odd
{
    static constexpr bool isPolyphonic = false, isProcessingOrvoEvent = false, isNormalisedModulation = false;
    static juce::String getDescription()    { return {}; }
    // The flag is combined over all constructions and not set back, so one look at the end covers
    // every Odd made so far.
    Odd()                                   { for (auto b : bytes) zero = zero && b == 0; std::memset (bytes, 0xab, sizeof (bytes)); }
    void prepare (PrepareSpecs) {}
    void reset() noexcept {}
    void process (BlockData&) noexcept {}
    void processMonoFrame (float&) noexcept {}
    void processStereoFrame (float&, float&) noexcept {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}
    bool handleModulation (double&) noexcept { return false; }
    void createParameters (parameter::data::List&) {}
    // An array of single bytes needs no padding, which makes the object exactly 127 bytes, the
    // largest size below the limit of 128.
    unsigned char bytes[127];
    static inline bool zero = true;
};

// Tells by address whether the object lies within the holder's own bytes. The range is half open:
// an address just behind the holder counts as outside.
bool isInside (const OpaqueNode& n)
{
    auto* p = static_cast<const char*> (n.getObjectPtr());
    auto* begin = reinterpret_cast<const char*> (&n);
    return p >= begin && p < begin + sizeof (OpaqueNode);
}
}

TEST (OpaqueNode, ObjectsBelow128BytesLiveInsideTheHolderAndLargerOnesOnTheHeap)
{
    // The cases depend on exact sizes on either side of 128. If a member added to Probe changed
    // them, this stops the build before the test checks the wrong side.
    static_assert (sizeof (Probe<112>) == 112 && sizeof (Probe<128>) == 128);

    struct Case { int size; bool onHeap; };

    OpaqueNode n;

    // Compares the holder's own flag with the address of the object, so a flag that disagrees with
    // the real place fails. SCOPED_TRACE adds the size to each failure message.
    const auto check = [&] (bool onHeap, int size)
    {
        SCOPED_TRACE (size);
        EXPECT_EQ (n.isObjectOnHeap(), onHeap);
        EXPECT_EQ (isInside (n), ! onHeap);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (n.getObjectPtr()) % OpaqueNode::objectAlignment, 0u);
        EXPECT_EQ (n.getObjectSize(), (size_t) size);
    };

    // One holder goes through all the moves: inline, to the heap, to a larger heap block and back
    // inline. Each create replaces the object before it.
    n.create<Probe<112>>();
    check (false, 112);
    n.create<Probe<128>>();
    check (true, 128);
    n.create<Probe<200>>();
    check (true, 200);
    n.create<Probe<16>>();     // back from the heap: the block is freed
    check (false, 16);
}

TEST (OpaqueNode, AnObjectOf127BytesStaysInlineAndEachObjectGetsZeroedStorage)
{
    static_assert (sizeof (Odd) == 127);

    OpaqueNode n;
    n.create<Odd>();
    EXPECT_FALSE (n.isObjectOnHeap());
    n.create<Odd>();     // the second object meets no bytes of the first
    EXPECT_TRUE (Odd::zero);

    n.create<Probe<200>>();
    // Cleared between the two creations, so allZero speaks for the second object alone. Both have
    // 200 bytes, the case in which a kept heap block would still carry the first object's 0xcd.
    clearCounts<200>();
    n.create<Probe<200>>();
    EXPECT_TRUE (Probe<200>::allZero);
}

TEST (OpaqueNode, AnOveralignedObjectGetsAnAlignedHeapBlock)
{
    OpaqueNode n;
    // 64 bytes would fit inline by size; the alignment in the second argument is what sends them
    // to the heap.
    n.allocateObjectSize (64, 64);
    EXPECT_TRUE (n.isObjectOnHeap());
    EXPECT_EQ (reinterpret_cast<uintptr_t> (n.getObjectPtr()) % 64, 0u);
}

TEST (OpaqueNode, AllocatingTheSameSizeAgainKeepsTheStorage)
{
    OpaqueNode n;
    // Works on the storage alone, with no object constructed in it. 300 bytes lie on the heap, the
    // same request keeps the address, and 40 bytes move back into the holder.
    n.allocateObjectSize (300);
    auto* first = n.getObjectPtr();
    n.allocateObjectSize (300);
    EXPECT_EQ (n.getObjectPtr(), first);
    n.allocateObjectSize (40);
    EXPECT_TRUE (isInside (n));
}

TEST (OpaqueNode, EachObjectIsDestroyedOnceWhateverCallsTheDestructor)
{
    clearCounts<64>();

    {
        OpaqueNode n;
        n.create<Probe<64>>();
        // Replacing destroys the first object, hence two constructions against one destruction.
        n.create<Probe<64>>();
        EXPECT_EQ (Probe<64>::constructed, 2);
        EXPECT_EQ (Probe<64>::destroyed, 1);

        n.callDestructor();
        // The second call finds no object and must leave the count at 2.
        n.callDestructor();
        EXPECT_EQ (Probe<64>::destroyed, 2);
        EXPECT_FALSE (n.isCreated());

        // Gives the holder's destructor an object to destroy when the scope ends, which takes the
        // count from 2 to 3.
        n.create<Probe<64>>();
    }

    EXPECT_EQ (Probe<64>::destroyed, 3);
}

TEST (OpaqueNode, PrepareAlwaysResetsAfterwardsAndNothingRunsWithoutAnObject)
{
    OpaqueNode empty;
    // Without an object these calls must return quietly, and the parameter list is empty rather
    // than an error.
    empty.prepare ({ 44100.0, 512, 2, nullptr });
    empty.reset();
    EXPECT_TRUE (empty.createParameters().isEmpty());

    clearCounts<32>();
    OpaqueNode n;
    n.create<Probe<32>>();
    n.prepare ({ 44100.0, 512, 2, nullptr });
    EXPECT_EQ (Probe<32>::log, std::vector<char> ({ 'p', 'r' }));
}

TEST (OpaqueNode, TheParameterListIsMadeOnceAtCreationAndHandedOutInOrder)
{
    clearCounts<48>();
    OpaqueNode n;
    n.create<Probe<48>>();
    EXPECT_EQ (n.getNumParameters(), 2);

    const auto a = n.createParameters();
    const auto b = n.createParameters();
    // Still one call after create and two requests: the later lists come from what the holder
    // kept, not from asking the object again.
    EXPECT_EQ (Probe<48>::parameterCalls, 1);
    ASSERT_EQ (a.size(), 2);
    EXPECT_EQ (a[0].id, "First");
    EXPECT_EQ (b[1].id, "Second");

    parameter::data::List appended;
    appended.add (parameter::data ("Before"));
    // Appends to the caller's list: "Before" stays at index 0 and the two parameters follow, 1 + 2
    // = 3.
    n.getParameterList (appended);
    EXPECT_EQ (appended.size(), 3);
    EXPECT_EQ (appended[1].id, "First");
}

TEST (OpaqueNode, KeepsTheRecordLayoutThatCompiledLibrariesShare)
{
    // Pairs the offset the holder really has with the number it must have; field just names the
    // entry in a failure message.
    struct Expected { size_t actual, offset; const char* field; };

    // Offsets are in bytes, with pointers of eight bytes. The order, type and size of a field all
    // count: another pointer before eventFunc would move it from 528 to 536 and push the fields
    // behind it along. The gap from canBeSuspended at 523 to eventFunc at 528 is alignment
    // padding.
    const Expected table[] = {
        { OpaqueNodeLayout::parameterProperties, 8, "parameterProperties" },
        { OpaqueNodeLayout::description, 336, "description" },
        { OpaqueNodeLayout::motherNode, 344, "motherNode" },
        { OpaqueNodeLayout::object, 352, "object" },
        { OpaqueNodeLayout::objectSize, 360, "objectSize" },
        { OpaqueNodeLayout::inlineBuffer, 368, "inlineBuffer" },
        { OpaqueNodeLayout::heapBuffer, 512, "heapBuffer" },
        { OpaqueNodeLayout::isPoly, 520, "isPoly" },
        { OpaqueNodeLayout::canBePolyphonic, 521, "canBePolyphonic" },
        { OpaqueNodeLayout::hasTail, 522, "hasTail" },
        { OpaqueNodeLayout::canBeSuspended, 523, "canBeSuspended" },
        { OpaqueNodeLayout::eventFunc, 528, "eventFunc" },
        { OpaqueNodeLayout::destructFunc, 536, "destructFunc" },
        { OpaqueNodeLayout::prepareFunc, 544, "prepareFunc" },
        { OpaqueNodeLayout::resetFunc, 552, "resetFunc" },
        { OpaqueNodeLayout::processFunc, 560, "processFunc" },
        { OpaqueNodeLayout::monoFrameFunc, 568, "monoFrameFunc" },
        { OpaqueNodeLayout::stereoFrameFunc, 576, "stereoFrameFunc" },
        { OpaqueNodeLayout::initFunc, 584, "initFunc" },
        { OpaqueNodeLayout::externalDataFunc, 592, "externalDataFunc" },
        { OpaqueNodeLayout::runtimeTargetFunc, 600, "runtimeTargetFunc" },
        { OpaqueNodeLayout::modFunc, 608, "modFunc" },
        { OpaqueNodeLayout::parameters, 616, "parameters" },
        { OpaqueNodeLayout::isProcessingEvents, 632, "isProcessingEvents" },
        { OpaqueNodeLayout::isNormalisedModulation, 633, "isNormalisedModulation" },
        { OpaqueNodeLayout::numChannels, 636, "numChannels" },
        { OpaqueNodeLayout::numParameters, 640, "numParameters" },
        { OpaqueNodeLayout::numDataObjects, 644, "numDataObjects" },
        { OpaqueNodeLayout::libraryRecord, 664, "libraryRecord (the host's own, behind the shared 664 bytes)" },
    };

    for (const auto& e : table)
        EXPECT_EQ (e.actual, e.offset) << e.field;

    // The state of a holder before any create, which code that looks at an empty node relies on.
    OpaqueNode n;
    EXPECT_TRUE (n.hasTail);
    EXPECT_FALSE (n.canBePolyphonic || n.canBeSuspended || n.isPolyphonic() || n.isNormalisedModulation());
    EXPECT_EQ (n.numChannels, -1);
    EXPECT_EQ (n.getMotherNodeOrObject(), nullptr);
}

namespace
{
/** Names its parameters with indexes given out of order and records its hosting node. */
struct Unordered  : public Probe<16>
{
    // Hides the function of the same name in Probe. Nothing here is virtual, so create has to be
    // given Unordered itself to reach this version.
    void createParameters (parameter::data::List& l)
    {
        // The three entries with index 1 come in neither sorted nor reversed name order, so
        // keeping the order of insertion would not pass.
        const std::pair<const char*, int> entries[] = { { "Two", 2 }, { "Zero", 0 }, { "OneB", 1 }, { "One", 1 }, { "OneA", 1 } };

        for (auto [name, index] : entries)
        {
            parameter::data d (name);
            d.index = index;
            l.add (d);
        }
    }

    // Stores the pointer without using what it points to, which lets the test pass a made-up
    // address.
    void initialise (NodeBase* n)       { host = n; }

    static inline NodeBase* host = nullptr;
};

/** Reports whatever modulation result it is given. */
struct Modulating  : public Probe<24>
{
    // Returns int where Probe returns bool, so that values such as -3 and 7 reach the holder as
    // they are; as a bool, -3 would become true. The value is written whatever the result says.
    int handleModulation (double& v) noexcept   { v = 0.5; return result; }
    static inline int result = 0;
};
}

TEST (OpaqueNode, SortsTheParameterListByIndexAndEqualIndexesByName)
{
    OpaqueNode n;
    n.create<Unordered>();
    ASSERT_EQ (n.getNumParameters(), 5);

    const auto l = n.createParameters();
    // Index 0 comes first, then the three with index 1 by name, One before OneA before OneB, then
    // index 2.
    const char* expected[] = { "Zero", "One", "OneA", "OneB", "Two" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (l[i].id, expected[i]) << i;

    // the caller's list is sorted in place
    parameter::data::List own;

    for (auto i : { 2, 0, 1 })
    {
        parameter::data d ("p" + juce::String (i));
        d.index = i;
        own.add (d);
    }

    // Sorts the list passed in and also makes it the node's own: the count falls from the 5 found
    // at creation to 3.
    n.fillParameterList (own);
    EXPECT_EQ (own[0].id + own[1].id + own[2].id, "p0p1p2");
    EXPECT_EQ (n.getNumParameters(), 3);
}

TEST (OpaqueNode, ParametersWithoutIndexKeepTheOrderTheyWereMadeIn)
{
    OpaqueNode n;
    n.create<Probe<40>>();
    const auto l = n.createParameters();
    ASSERT_EQ (l.size(), 2);
    // The probe sets no index; the list numbers the entries 0 and 1 as they were added.
    EXPECT_EQ (l[0].index, 0);
    EXPECT_EQ (l[1].id, "Second");
    EXPECT_EQ (l[1].index, 1);
}

TEST (OpaqueNode, InitialiseHandsTheHostingNodeToTheObject)
{
    OpaqueNode empty;
    empty.initialise (reinterpret_cast<NodeBase*> (0x10));     // no object: nothing to call

    OpaqueNode n;
    n.create<Unordered>();
    // The static may still hold a pointer from an earlier use, so it is emptied before the call
    // under test.
    Unordered::host = nullptr;
    auto* host = reinterpret_cast<NodeBase*> (0x1230);
    n.initialise (host);
    EXPECT_EQ (Unordered::host, host);

    OpaqueNode withoutHook;
    withoutHook.create<Probe<16>>();
    withoutHook.initialise (host);     // a type without the hook gets a call that does nothing
}

TEST (OpaqueNode, OnlyAPositiveModulationResultCountsAsANewValue)
{
    OpaqueNode n;
    n.create<Modulating>();

    // Zero and negative results mean no new value, although v is written each time; 7 counts just
    // as 1 does.
    for (auto [result, isNew] : { std::pair { 0, false }, { -3, false }, { 1, true }, { 7, true } })
    {
        Modulating::result = result;
        double v = 0.0;
        EXPECT_EQ (n.handleModulation (v) > 0, isNew) << result;
    }
}

//==============================================================================
namespace
{
// Supplies the functions and the object address that a library would put into its record. destroy
// counts its calls and ignores the pointer.
struct HostileLibrary
{
    static inline int destroyed = 0;
    static inline int object = 0;

    static void destroy (void*)                             { ++destroyed; }
    static void process (void*, float**, int, int)          {}
};
}

TEST (OpaqueNode, ALibraryObjectWithoutAProcessFunctionIsStillDestroyed)
{
    HostileLibrary::destroyed = 0;

    {
        OpaqueNode n;
        n.libraryRecord.object = &HostileLibrary::object;
        n.libraryRecord.destroy = HostileLibrary::destroy;
        // Without this function the record is refused, yet its object and destroy function are set
        // and still have to be honoured.
        n.libraryRecord.process = nullptr;

        EXPECT_FALSE (n.adoptLibraryRecord());
        EXPECT_FALSE (n.isCreated());
    }

    // Read after the holder is gone. The object may be destroyed on refusal or with the holder,
    // but exactly once in total.
    EXPECT_EQ (HostileLibrary::destroyed, 1);
}

TEST (OpaqueNode, AHostileParameterCountIsHeldToTheRecordAndNullSettersDoNothing)
{
    // The count is held to 0 to 16, the entries a record has room for: -5 gives 0, while 17 and 1
    // << 30 both give 16.
    for (auto [count, expected] : { std::pair { -5, 0 }, { 0, 0 }, { 3, 3 }, { 16, 16 }, { 17, 16 }, { 1 << 30, 16 } })
    {
        OpaqueNode n;
        n.libraryRecord.object = &HostileLibrary::object;
        n.libraryRecord.process = HostileLibrary::process;
        n.libraryRecord.numParameters = count;
        // Leaves no zero byte in the entries, so the length of an id has to be bounded by the
        // reader and not by a terminator.
        std::memset (n.libraryRecord.parameters, 'p', sizeof (n.libraryRecord.parameters));

        ASSERT_TRUE (n.adoptLibraryRecord());
        EXPECT_EQ (n.getNumParameters(), expected) << count;

        for (auto& p : n.createParameters())
        {
            EXPECT_LE (p.id.length(), dll::LibraryNodeRecord::maxTextLength);
            p.callback.call (0.5);     // no setter: a call that does nothing
        }
    }
}

TEST (OpaqueNode, AnUnterminatedDescriptionIsNotReadPastTheRecord)
{
    // The node sits in a larger buffer whose bytes behind it would continue a UTF-8 sequence
    // that the description's last byte starts.
    alignas (64) unsigned char storage[sizeof (OpaqueNode) + 16] {};
    const unsigned char behind[] = { 0x9f, 0x98, 0x80 };
    // Placed directly behind the node's last byte, where a read that runs on would find them.
    std::memcpy (storage + sizeof (OpaqueNode), behind, sizeof (behind));

    auto* n = new (storage) OpaqueNode();
    n->libraryRecord.object = &HostileLibrary::object;
    n->libraryRecord.process = HostileLibrary::process;
    auto& d = n->libraryRecord.description;
    std::memset (d, 'a', sizeof (d));
    // The byte 0xf0 announces a UTF-8 sequence of four bytes, of which the field holds just the
    // first. A decoder that trusts it would fetch three more from beyond the field.
    d[sizeof (d) - 1] = (char) 0xf0;

    auto& id = n->libraryRecord.parameters[0].id;
    std::memset (id, 'b', sizeof (id));
    id[sizeof (id) - 1] = (char) 0xf0;
    n->libraryRecord.numParameters = 1;

    ASSERT_TRUE (n->adoptLibraryRecord());

    const auto description = n->getDescription();
    // The last byte of the description joined with the three behind the node would decode to
    // 0x1f600, so finding that character shows that the read went too far.
    EXPECT_FALSE (description.containsChar ((juce::juce_wchar) 0x1f600)) << description;
    EXPECT_TRUE (description.startsWith (juce::String::repeatedString ("a", 63)));
    EXPECT_LE (description.length(), dll::LibraryNodeRecord::maxTextLength);

    const auto p = n->createParameters();
    ASSERT_EQ (p.size(), 1);
    EXPECT_TRUE (p[0].id.startsWith (juce::String::repeatedString ("b", 63)));
    EXPECT_LE (p[0].id.length(), dll::LibraryNodeRecord::maxTextLength);

    // Placement new leaves destruction to the caller; the array's own end would not run the
    // destructor.
    n->~OpaqueNode();
}
