// Feeds arbitrary text to the fixed-layout objects as a script hands them over: the first line is
// a prototype (a JSON object of member names and default values), the rest a base-64 block text.
// Whatever layout comes out, the records must hold their members, element access must stay
// inside them, and a block must read back what it wrote.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/objects/fixobj/Factory.h"
#include "scripting/objects/fixobj/FixObjectStack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
    using namespace orvo::fixobj;

    /** Reads and writes every member of the object, its elements and one past them. */
    void touchMembers (ObjectReference& o, int seed)
    {
        for (auto* item : o.getLayout())
        {
            auto* m = o.getMember (item->id);

            if (m == nullptr)
                __builtin_trap();

            const auto value = o.getDotProperty (item->id);
            o.assign (item->id, seed % 3 == 0 ? juce::var (seed * 0.37) : juce::var (seed));

            for (int i = -1; i <= m->getNumChildren(); ++i)
            {
                m->assign (i, seed - i);
                juce::ignoreUnused (m->getAssignedValue (i));
            }

            if (item->offset < 0 || item->offset + item->getByteSize() > o.getElementSize())
                __builtin_trap();

            juce::ignoreUnused (value);
        }

        juce::MemoryOutputStream json;
        o.writeAsJSON (json, 1, (seed & 1) != 0, 3);
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText ("{\"id\": 0, \"gain\": 0.5, \"on\": false}\n16.AAAAAAAAAAAAAAAAAAAAAA"),
        FuzzCorpus::fromText ("{\"a\": [1, 2, 3], \"b\": [0.5, 0.25], \"c\": [[1]]}\nid,gain"),
        FuzzCorpus::fromText ("{\"s\": \"text\", \"o\": {\"x\": 1}, \"e\": []}\n-1."),
        FuzzCorpus::fromText ("{}\n0."),
        FuzzCorpus::fromText ("[1, 2]\n99999999999."),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = orvo::JsonReader::textFromBytes (data, size);
    const auto newLine = text.indexOfChar ('\n');
    const auto prototypeText = newLine < 0 ? text : text.substring (0, newLine);
    const auto rest = newLine < 0 ? juce::String() : text.substring (newLine + 1);

    Factory::Ptr factory (new Factory (nullptr, nullptr, orvo::JsonReader::parse (prototypeText)));

    int recordSize = 0;

    for (auto* item : factory->getLayout())
    {
        if (item->offset != recordSize)
            __builtin_trap();

        recordSize += item->getByteSize();
    }

    if (factory->getInitResult().failed())
    {
        if (! factory->create().isUndefined() || ! factory->createArray (2).isUndefined())
            __builtin_trap();

        return 0;
    }

    const auto seed = (int) (size % 251);
    const auto length = (int) (size % 7);

    auto single = factory->create();
    auto* o = ObjectReference::fromVar (single);

    if (o == nullptr || o->getElementSize() != recordSize)
        __builtin_trap();

    touchMembers (*o, seed);

    // The rest of the text names members to compare by, and is a block text to load.
    factory->setCompareFunction (rest.upToFirstOccurrenceOf (".", false, false));

    auto arrayValue = factory->createArray (length);
    auto stackValue = factory->createStack (length);
    auto* a = dynamic_cast<Array*> (arrayValue.getObject());
    auto* st = dynamic_cast<Stack*> (stackValue.getObject());

    if (a == nullptr || st == nullptr || a->size() != length)
        __builtin_trap();

    for (int i = 0; i < length; ++i)
    {
        touchMembers (*a->getItem (i), seed + i);
        st->insert (juce::var (a->getItem (i)));
    }

    a->sort();
    st->sort();

    if (a->indexOf (single) < -1 || st->size() > juce::jmax (0, length - 1))
        __builtin_trap();

    st->set (single);
    st->remove (single);
    st->removeElement (seed % 3);

    const auto block = a->toBase64();
    const auto numBytes = (size_t) (recordSize * length);
    juce::MemoryBlock before;

    if (numBytes > 0)
        before.append (a->getBlock(), numBytes);

    a->fromBase64 (rest);

    if (! a->fromBase64 (block) || (numBytes > 0 && std::memcmp (a->getBlock(), before.getData(), numBytes) != 0))
        __builtin_trap();

    juce::MemoryOutputStream json;
    a->writeAsJSON (json, 0, false, 3);
    return 0;
}
