// Feeds arbitrary text to the script MIDI list's Base64 reader, as scripts restore a list they
// stored earlier. Whatever loads must keep the count of set slots in step with the slots, and
// store and load back to the same list.
#include "fuzz/FuzzCorpus.h"
#include "scripting/api/MidiList.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::ScriptingObjects::MidiList;

    juce::String storedList()
    {
        MidiList list (nullptr);
        list.setValue (0, 1);
        list.setValue (60, 127);
        list.setValue (127, -2);
        return list.getBase64String();
    }

    int countSet (const MidiList& list)
    {
        int n = 0;

        for (int i = 0; i < MidiList::numSlots; ++i)
            if (list.getValue (i) != MidiList::emptyValue)
                ++n;

        return n;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (storedList()),
        FuzzCorpus::fromText (storedList().substring (0, 100)),
        FuzzCorpus::fromText (storedList() + storedList()),
        FuzzCorpus::fromText ("AAAA"),
        FuzzCorpus::fromText ("=A=="),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    MidiList list (nullptr);
    list.restoreFromBase64String (text);

    if (list.getNumSetValues() != countSet (list) || list.isEmpty() != (list.getNumSetValues() == 0))
        __builtin_trap();

    const auto stored = list.getBase64String();

    if (stored.length() != 684)
        __builtin_trap();

    MidiList again (nullptr);
    again.restoreFromBase64String (stored);

    for (int i = 0; i < MidiList::numSlots; ++i)
        if (again.getValue (i) != list.getValue (i))
            __builtin_trap();

    return 0;
}
