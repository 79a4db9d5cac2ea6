#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/runtime_target/RuntimeTargetConnection.h"
#include "engine/modules/dsp/ParameterProperties.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/modules/dsp/ParameterProperties.h"
#include "lattix/core/LibraryNodeRecord.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace lattix
{

class NodeBase;

/** A node object of any type behind a table of its entry points.

    The object is made by `create<T>` (off the audio thread); afterwards every call goes
    through a plain function pointer. T provides `prepare (PrepareSpecs)`, `reset()`,
    `process (BlockData&)`, `processMonoFrame (float&)`, `processStereoFrame (float&, float&)`,
    `handleOrvoEvent (orvo::OrvoEvent&)`, `bool handleModulation (double&)` (true when it has a
    new value), `createParameters (parameter::data::List&)` (a compiled network has
    `describeParameters` instead), `getDescription()` and the flags
    `isPolyphonic`, `isProcessingOrvoEvent` and `isNormalisedModulation` (static constexpr bools).
    A T with complex data declares `numTables`, `numSliderPacks`, `numAudioFiles`, `numFilters`
    or `numDisplayBuffers` (static constexpr ints) and takes its objects through
    `setExternalData (kurn::ExternalData::DataType, orvo::ComplexDataUIBase*, int index)`.
    Optional: `initialise (NodeBase*)` (called once with the hosting node),
    `loadParameterProperties (modulation::ParameterProperties&)` (fills the per-parameter
    modulation properties once the object exists), `numChannels` (static constexpr int, the channel count it is built for),
    `hasTail` and `canBeSuspended` (static constexpr bools) and
    `connectToRuntimeTarget (bool add, const orvo::runtime_target::connection&)` for a node
    that consumes a runtime source (a global cable, a global modulator).

    The object lives in the holder's own storage: one below inlineObjectLimit bytes inside the
    holder (creating it allocates nothing), a larger one in a single zeroed heap block. Either
    way it is 16-byte aligned and constructed in zeroed memory. The holder keeps copies of the
    parameter descriptions the object made when it was created, sorted by index.

    Its fields keep one fixed 64-bit layout of 664 bytes (OpaqueNodeLayout names the offsets).
    A compiled node library never writes them: it fills the plain libraryRecord behind them,
    from which the host builds the node.
*/
class OpaqueNode
{
public:
    /** Objects of this size and more get a heap block. */
    static constexpr size_t inlineObjectLimit = 128;

    /** The alignment of every object. */
    static constexpr size_t objectAlignment = 16;

    OpaqueNode() = default;

    virtual ~OpaqueNode()
    {
        callDestructor();
        std::free (heapBuffer);
    }

    template <typename T>
    void create()
    {
        callDestructor();
        allocateObjectSize (sizeof (T), alignof (T));
        new (object) T();

        // set only once the object exists: a constructor that throws leaves nothing to destroy
        destructFunc = [] (void* o) { static_cast<T*> (o)->~T(); };

        // an editor of a type with a mothernode part works on that part, also when a data
        // wrapper holds it
        if constexpr (std::is_base_of_v<mothernode, T>)
            motherNode = static_cast<mothernode*> (static_cast<T*> (object));
        else if constexpr (requires (T& t) { { t.getMotherNode() } -> std::same_as<mothernode*>; })
            motherNode = static_cast<T*> (object)->getMotherNode();
        else
            motherNode = nullptr;

        prepareFunc = [] (void* o, PrepareSpecs s) { static_cast<T*> (o)->prepare (s); };
        resetFunc = [] (void* o) { static_cast<T*> (o)->reset(); };
        processFunc = [] (void* o, BlockData& d) { static_cast<T*> (o)->process (d); };
        monoFrameFunc = [] (void* o, float* d) { static_cast<T*> (o)->processMonoFrame (d[0]); };
        stereoFrameFunc = [] (void* o, float* d) { static_cast<T*> (o)->processStereoFrame (d[0], d[1]); };
        eventFunc = [] (void* o, orvo::OrvoEvent& e) { static_cast<T*> (o)->handleOrvoEvent (e); };
        modFunc = [] (void* o, double& v) -> int
        {
            const auto r = static_cast<T*> (o)->handleModulation (v);

            if constexpr (std::is_same_v<std::remove_const_t<decltype (r)>, bool>)
                return r ? 1 : 0;
            else
                return (int) r;
        };

        if constexpr (requires (T& t, NodeBase* n) { t.initialise (n); })
            initFunc = [] (void* o, NodeBase* n) { static_cast<T*> (o)->initialise (n); };
        else
            initFunc = [] (void*, NodeBase*) {};

        description = T::getDescription();
        isPoly = T::isPolyphonic;
        isProcessingEvents = T::isProcessingOrvoEvent;
        normalisedModulation = T::isNormalisedModulation;

        if constexpr (requires { T::numTables; })          numDataObjects[0] = T::numTables;
        if constexpr (requires { T::numSliderPacks; })     numDataObjects[1] = T::numSliderPacks;
        if constexpr (requires { T::numAudioFiles; })      numDataObjects[2] = T::numAudioFiles;
        if constexpr (requires { T::numFilters; })         numDataObjects[3] = T::numFilters;
        if constexpr (requires { T::numDisplayBuffers; })  numDataObjects[4] = T::numDisplayBuffers;

        if constexpr (requires (T& t, orvo::ComplexDataUIBase* o) { t.setExternalData (kurn::ExternalData::DataType::Table, o, 0); })
            externalDataFunc = [] (void* o, kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int i)
            {
                static_cast<T*> (o)->setExternalData (t, d, i);
            };
        else
            externalDataFunc = nullptr;

        if constexpr (requires (T& t, const orvo::runtime_target::connection& c) { t.connectToRuntimeTarget (true, c); })
            runtimeTargetFunc = [] (void* o, bool add, const orvo::runtime_target::connection& c)
            {
                static_cast<T*> (o)->connectToRuntimeTarget (add, c);
            };
        else
            runtimeTargetFunc = nullptr;

        // only compile-time constants count: a member of the same name is the object's own state
        if constexpr (requires { { &T::numChannels } -> std::same_as<const int*>; })      numChannels = T::numChannels;
        if constexpr (requires { { &T::hasTail } -> std::same_as<const bool*>; })         hasTail = T::hasTail;
        if constexpr (requires { { &T::canBeSuspended } -> std::same_as<const bool*>; })  canBeSuspended = T::canBeSuspended;

        parameterProperties.reset();

        if constexpr (requires (T& t, modulation::ParameterProperties& p) { t.loadParameterProperties (p); })
            static_cast<T*> (object)->loadParameterProperties (parameterProperties);

        parameter::data::List l;

        // a compiled network describes its parameters itself; every other type creates them
        if constexpr (requires (T& t, parameter::data::List& list) { t.describeParameters (list); })
            static_cast<T*> (object)->describeParameters (l);
        else
            static_cast<T*> (object)->createParameters (l);

        // A description that names no index takes its position in the list: the builders
        // append in the order stored networks keep. A type whose single parameter stands
        // without an index keeps -1 (one record sorts the same either way).
        if constexpr (! leavesParameterIndexUnset<T>())
            for (int i = 0; i < l.size(); ++i)
                if (l.getReference (i).index < 0)
                    l.getReference (i).index = i;

        fillParameterList (l);
    }

    /** True for a type (or the type a data wrapper holds) that declares
        `leavesParameterIndexUnset`: its parameter keeps the index -1 it was made with.
    */
    template <typename T>
    static constexpr bool leavesParameterIndexUnset()
    {
        if constexpr (requires { { T::leavesParameterIndexUnset } -> std::convertible_to<bool>; })
            return (bool) T::leavesParameterIndexUnset;
        else if constexpr (requires { typename T::WrappedType; })
            return leavesParameterIndexUnset<typename T::WrappedType>();
        else
            return false;
    }

    //==============================================================================
    /** Builds the node from what a compiled node library left in libraryRecord: the host's own
        description, parameters and storage around the library's plain functions. Without an
        object or a process function in the record it only takes the polyphony flag, gives an
        object it cannot run back to the library's destroy function and answers false.
    */
    bool adoptLibraryRecord()
    {
        canBePolyphonic = libraryRecord.canBePolyphonic != 0;

        if (libraryRecord.object == nullptr || libraryRecord.process == nullptr)
        {
            // an object the host cannot run is still the library's to free
            if (libraryRecord.object != nullptr && libraryRecord.destroy != nullptr)
                libraryRecord.destroy (libraryRecord.object);

            libraryRecord.object = nullptr;
            return false;
        }

        struct Holder
        {
            struct ParameterTarget { const dll::LibraryNodeRecord* record; int index; };

            explicit Holder (const dll::LibraryNodeRecord& r) : record (r)
            {
                for (int i = 0; i < dll::LibraryNodeRecord::maxParameters; ++i)
                    targets[(size_t) i] = { &record, i };
            }

            ~Holder()
            {
                if (record.destroy != nullptr)
                    record.destroy (record.object);
            }

            dll::LibraryNodeRecord record;
            std::array<ParameterTarget, (size_t) dll::LibraryNodeRecord::maxParameters> targets;
        };

        const auto r = libraryRecord;
        libraryRecord.object = nullptr;     // the holder owns it from here

        callDestructor();
        allocateObjectSize (sizeof (Holder), alignof (Holder));
        new (object) Holder (r);
        destructFunc = [] (void* o) { static_cast<Holder*> (o)->~Holder(); };

        prepareFunc = [] (void* o, PrepareSpecs s)
        {
            const auto& rec = static_cast<Holder*> (o)->record;

            if (rec.prepare != nullptr)
                rec.prepare (rec.object, s.sampleRate, s.blockSize, s.numChannels);
        };

        resetFunc = [] (void* o)
        {
            const auto& rec = static_cast<Holder*> (o)->record;

            if (rec.reset != nullptr)
                rec.reset (rec.object);
        };

        processFunc = [] (void* o, BlockData& d)
        {
            const auto& rec = static_cast<Holder*> (o)->record;
            rec.process (rec.object, d.channels, d.numChannels, d.numSamples);
        };

        monoFrameFunc = [] (void* o, float* d)
        {
            const auto& rec = static_cast<Holder*> (o)->record;
            float* channels[1] = { d };
            rec.process (rec.object, channels, 1, 1);
        };

        stereoFrameFunc = [] (void* o, float* d)
        {
            const auto& rec = static_cast<Holder*> (o)->record;
            float* channels[2] = { d, d + 1 };
            rec.process (rec.object, channels, 2, 1);
        };

        eventFunc = [] (void*, orvo::OrvoEvent&) {};
        modFunc = [] (void*, double&) { return 0; };

        const auto buildParameters = [] (void* o, parameter::data::List& l)
        {
            auto* h = static_cast<Holder*> (o);
            const auto& rec = h->record;
            const auto n = juce::jlimit (0, dll::LibraryNodeRecord::maxParameters, rec.numParameters);

            for (int i = 0; i < n; ++i)
            {
                const auto& p = rec.parameters[i];
                ParameterRange range (p.minimum, p.maximum, p.interval, p.skew);
                parameter::data pd (juce::String::fromUTF8 (p.id, (int) strnlen (p.id, sizeof (p.id))), range, p.defaultValue);

                if (rec.setParameter != nullptr)
                    pd.callback = { &h->targets[(size_t) i], [] (void* t, double v)
                    {
                        const auto* target = static_cast<Holder::ParameterTarget*> (t);
                        target->record->setParameter (target->record->object, target->index, v);
                    } };

                l.add (pd);
            }
        };

        externalDataFunc = nullptr;
        runtimeTargetFunc = nullptr;

        description = juce::String::fromUTF8 (r.description, (int) strnlen (r.description, sizeof (r.description)));
        isPoly = r.isPolyphonic != 0;
        isProcessingEvents = false;
        normalisedModulation = false;
        numChannels = r.numChannels;
        hasTail = r.hasTail != 0;
        canBeSuspended = r.canBeSuspended != 0;
        initFunc = nullptr;
        parameterProperties.reset();

        parameter::data::List l;
        buildParameters (object, l);

        for (int i = 0; i < l.size(); ++i)
            if (l.getReference (i).index < 0)
                l.getReference (i).index = i;

        fillParameterList (l);
        return true;
    }

    //==============================================================================
    /** Gives the storage for an object of the size: the same size keeps what there is; below
        inlineObjectLimit the inline buffer (a previous heap block is freed), else a new zeroed
        heap block. A type aligned to more than 16 bytes always gets a heap block with room to
        align it. Call it after callDestructor() and before constructing the object in place.
    */
    void allocateObjectSize (size_t size, size_t alignment = objectAlignment)
    {
        alignment = std::max (alignment, objectAlignment);

        // the storage stays when it already suits: an over-aligned object needs its heap block
        if (size == objectSize && object != nullptr
             && reinterpret_cast<uintptr_t> (object) % alignment == 0
             && (alignment == objectAlignment || heapBuffer != nullptr))
            return;

        if (size >= inlineObjectLimit || alignment > objectAlignment)
        {
            auto* newBlock = std::calloc (size + alignment, 1);

            if (newBlock == nullptr)
                throw std::bad_alloc();

            std::free (heapBuffer);
            heapBuffer = newBlock;
            object = heapBuffer;
        }
        else
        {
            std::free (heapBuffer);
            heapBuffer = nullptr;
            object = inlineBuffer;
        }

        objectSize = size;

        if (const auto misalignment = reinterpret_cast<uintptr_t> (object) % alignment; misalignment != 0)
            object = static_cast<char*> (object) + (alignment - misalignment);
    }

    /** Destroys the object in place and gives back its storage and parameter list; nothing
        without object or destructor. The other entry points and flags stay.
    */
    void callDestructor()
    {
        if (destructFunc == nullptr || object == nullptr)
            return;

        destructFunc (object);
        destructFunc = nullptr;
        motherNode = nullptr;

        std::free (heapBuffer);
        heapBuffer = nullptr;
        std::memset (inlineBuffer, 0, sizeof (inlineBuffer));
        object = nullptr;
        objectSize = 0;
        parameters.clear();
        parameterProperties.reset();
    }

    /** Sorts the list in place by index (equal indexes by name) and keeps copies of it. */
    void fillParameterList (parameter::data::List& list)
    {
        std::sort (list.begin(), list.end(), [] (const parameter::data& a, const parameter::data& b)
        {
            if (a.index != b.index)
                return a.index < b.index;

            return std::strcmp (a.id.toRawUTF8(), b.id.toRawUTF8()) < 0;
        });

        parameters = list;
        numParameters = list.size();
    }

    /** Connects the object to the node that hosts it; the node creators call it right after
        the creation.
    */
    void initialise (NodeBase* hostingNode)
    {
        if (initFunc != nullptr && object != nullptr)
            initFunc (object, hostingNode);
    }

    /** The per-parameter modulation properties (compiled networks fill them). */
    modulation::ParameterProperties& getParameterProperties() noexcept      { return parameterProperties; }

    /** The object seen as its mother-node base, or the object itself. */
    void* getMotherNodeOrObject() const noexcept        { return motherNode != nullptr ? motherNode : object; }

    /** The object's mothernode part; null when its type has none (or for a library's object). */
    mothernode* getMotherNode() const noexcept          { return static_cast<mothernode*> (motherNode); }

    /** Appends a copy of every description, in order. */
    void getParameterList (parameter::data::List& list) const
    {
        list.addArray (parameters);
    }

    int getNumParameters() const noexcept               { return numParameters; }

    /** The storage the object was placed in. */
    size_t getObjectSize() const noexcept               { return objectSize; }
    bool isObjectOnHeap() const noexcept                { return heapBuffer != nullptr; }

    /** How many data objects of the type the object declares. */
    int getNumDataObjects (kurn::ExternalData::DataType t) const noexcept
    {
        const auto i = (int) t;
        return juce::isPositiveAndBelow (i, kurn::ExternalData::numDataTypes) ? numDataObjects[(size_t) i] : 0;
    }

    /** Sets the slots of a type the node gets; factories set them after the creation. */
    void setNumDataObjects (kurn::ExternalData::DataType t, int num) noexcept
    {
        const auto i = (int) t;

        if (juce::isPositiveAndBelow (i, kurn::ExternalData::numDataTypes))
            numDataObjects[(size_t) i] = num;
    }

    bool hasComplexData() const noexcept
    {
        for (auto n : numDataObjects)
            if (n > 0)
                return true;

        return false;
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index)
    {
        if (externalDataFunc != nullptr)
            externalDataFunc (object, t, d, index);
    }

    /** Offers the object a runtime source to connect to or drop; ignored by an object that
        takes none.
    */
    void connectToRuntimeTarget (bool add, const orvo::runtime_target::connection& c)
    {
        if (runtimeTargetFunc != nullptr)
            runtimeTargetFunc (object, add, c);
    }

    bool hasRuntimeTargetHook() const noexcept          { return runtimeTargetFunc != nullptr; }

    bool isCreated() const noexcept                     { return object != nullptr; }
    void* getObjectPtr() const noexcept                 { return object; }

    /** Prepares the object and then always resets it; nothing without a prepare entry. May
        throw the node's lattix::Error.
    */
    void prepare (PrepareSpecs s)
    {
        if (prepareFunc == nullptr)
            return;

        prepareFunc (object, s);

        if (resetFunc != nullptr)
            resetFunc (object);
    }

    void reset() noexcept                               { if (resetFunc != nullptr) resetFunc (object); }
    void process (BlockData& d) noexcept                { if (processFunc != nullptr) processFunc (object, d); }
    /** The object's frame function for one or two channels (null for other counts or none),
        to be called with getObjectPtr(): a frame container calls it without the node between.
    */
    using FrameFunction = void (*) (void*, float*);
    FrameFunction getFrameFunction (int numFrameChannels) const noexcept
    {
        return numFrameChannels == 1 ? monoFrameFunc : numFrameChannels == 2 ? stereoFrameFunc : nullptr;
    }

    void processMonoFrame (float* d) noexcept           { if (monoFrameFunc != nullptr) monoFrameFunc (object, d); }
    void processStereoFrame (float* d) noexcept         { if (stereoFrameFunc != nullptr) stereoFrameFunc (object, d); }
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept  { if (eventFunc != nullptr) eventFunc (object, e); }

    /** Greater than 0 when the object has a new modulation value, written into v. */
    int handleModulation (double& v) noexcept           { return modFunc != nullptr ? modFunc (object, v) : 0; }

    /** A copy of the descriptions kept at the creation. */
    parameter::data::List createParameters() const
    {
        parameter::data::List l;
        getParameterList (l);
        return l;
    }

    const juce::String& getDescription() const noexcept { return description; }
    bool isPolyphonic() const noexcept                  { return isPoly; }
    bool isProcessingOrvoEvent() const noexcept         { return isProcessingEvents; }
    bool isNormalisedModulation() const noexcept        { return normalisedModulation; }

private:
    friend struct OpaqueNodeLayout;

    // the order and widths below are shared with compiled node libraries: see OpaqueNodeLayout
    modulation::ParameterProperties parameterProperties;
    juce::String description;
    void* motherNode = nullptr;
    void* object = nullptr;
    uint64_t objectSize = 0;
    unsigned char inlineBuffer[inlineObjectLimit + objectAlignment] {};
    void* heapBuffer = nullptr;
    bool isPoly = false;

public:
    /** The node type has a polyphonic variant; set by the factory that created the object. */
    bool canBePolyphonic = false;

    /** The node rings on after its input stops (hosts report it as their tail). */
    bool hasTail = true;

    /** A host may skip the node while its input stays silent. */
    bool canBeSuspended = false;

private:
    void (*eventFunc) (void*, orvo::OrvoEvent&) = nullptr;
    void (*destructFunc) (void*) = nullptr;
    void (*prepareFunc) (void*, PrepareSpecs) = nullptr;
    void (*resetFunc) (void*) = nullptr;
    void (*processFunc) (void*, BlockData&) = nullptr;
    void (*monoFrameFunc) (void*, float*) = nullptr;
    void (*stereoFrameFunc) (void*, float*) = nullptr;
    void (*initFunc) (void*, NodeBase*) = nullptr;
    void (*externalDataFunc) (void*, kurn::ExternalData::DataType, orvo::ComplexDataUIBase*, int) = nullptr;
    void (*runtimeTargetFunc) (void*, bool, const orvo::runtime_target::connection&) = nullptr;
    int (*modFunc) (void*, double&) = nullptr;
    parameter::data::List parameters;
    bool isProcessingEvents = false, normalisedModulation = false;

public:
    /** The channel count the node is built for; -1 takes any. */
    int numChannels = -1;

private:
    int numParameters = 0;
    std::array<int, kurn::ExternalData::numDataTypes> numDataObjects {};

public:
    /** What a compiled node library fills, its only way to fill a node: the library is handed a
        pointer to this record, never to the node (see adoptLibraryRecord()). It follows the
        shared layout, which it leaves as it is.
    */
    dll::LibraryNodeRecord libraryRecord {};

private:
    JUCE_DECLARE_NON_COPYABLE (OpaqueNode)
};

//==============================================================================
/** The byte offsets of the record that compiled node libraries share with the host. */
#if JUCE_GCC || JUCE_CLANG
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

struct OpaqueNodeLayout
{
    static constexpr size_t size = sizeof (OpaqueNode);
    static constexpr size_t parameterProperties = offsetof (OpaqueNode, parameterProperties);
    static constexpr size_t description = offsetof (OpaqueNode, description);
    static constexpr size_t motherNode = offsetof (OpaqueNode, motherNode);
    static constexpr size_t object = offsetof (OpaqueNode, object);
    static constexpr size_t objectSize = offsetof (OpaqueNode, objectSize);
    static constexpr size_t inlineBuffer = offsetof (OpaqueNode, inlineBuffer);
    static constexpr size_t heapBuffer = offsetof (OpaqueNode, heapBuffer);
    static constexpr size_t isPoly = offsetof (OpaqueNode, isPoly);
    static constexpr size_t canBePolyphonic = offsetof (OpaqueNode, canBePolyphonic);
    static constexpr size_t hasTail = offsetof (OpaqueNode, hasTail);
    static constexpr size_t canBeSuspended = offsetof (OpaqueNode, canBeSuspended);
    static constexpr size_t eventFunc = offsetof (OpaqueNode, eventFunc);
    static constexpr size_t destructFunc = offsetof (OpaqueNode, destructFunc);
    static constexpr size_t prepareFunc = offsetof (OpaqueNode, prepareFunc);
    static constexpr size_t resetFunc = offsetof (OpaqueNode, resetFunc);
    static constexpr size_t processFunc = offsetof (OpaqueNode, processFunc);
    static constexpr size_t monoFrameFunc = offsetof (OpaqueNode, monoFrameFunc);
    static constexpr size_t stereoFrameFunc = offsetof (OpaqueNode, stereoFrameFunc);
    static constexpr size_t initFunc = offsetof (OpaqueNode, initFunc);
    static constexpr size_t externalDataFunc = offsetof (OpaqueNode, externalDataFunc);
    static constexpr size_t runtimeTargetFunc = offsetof (OpaqueNode, runtimeTargetFunc);
    static constexpr size_t modFunc = offsetof (OpaqueNode, modFunc);
    static constexpr size_t parameters = offsetof (OpaqueNode, parameters);
    static constexpr size_t isProcessingEvents = offsetof (OpaqueNode, isProcessingEvents);
    static constexpr size_t isNormalisedModulation = offsetof (OpaqueNode, normalisedModulation);
    static constexpr size_t numChannels = offsetof (OpaqueNode, numChannels);
    static constexpr size_t numParameters = offsetof (OpaqueNode, numParameters);
    static constexpr size_t numDataObjects = offsetof (OpaqueNode, numDataObjects);
    static constexpr size_t libraryRecord = offsetof (OpaqueNode, libraryRecord);
};

#if JUCE_GCC || JUCE_CLANG
 #pragma GCC diagnostic pop
#endif

static_assert (sizeof (void*) != 8 || OpaqueNodeLayout::libraryRecord == 664,
               "the fixed layout ends where the library record begins");

} // namespace lattix
