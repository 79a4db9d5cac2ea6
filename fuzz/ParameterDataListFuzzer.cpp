// Reads the parameter lists that compiled networks embed in their byte-stream form, from
// arbitrary bytes. Every record read must come back the same after writing the list again,
// and its tree form must read back to the same name, page and sub-group.
#include "lattix/core/parameter/ParameterData.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
using lattix::parameter::ParameterData;

bool sameRecord (const ParameterData& a, const ParameterData& b)
{
    return a.index == b.index && a.converter == b.converter && a.hasId == b.hasId
        && std::memcmp (a.id, b.id, sizeof (a.id)) == 0
        && std::memcmp (a.page, b.page, sizeof (a.page)) == 0
        && std::memcmp (a.subGroup, b.subGroup, sizeof (a.subGroup)) == 0
        && std::memcmp (&a.min, &b.min, sizeof (float)) == 0
        && std::memcmp (&a.max, &b.max, sizeof (float)) == 0
        && std::memcmp (&a.defaultValue, &b.defaultValue, sizeof (float)) == 0
        && std::memcmp (&a.skew, &b.skew, sizeof (float)) == 0
        && std::memcmp (&a.interval, &b.interval, sizeof (float)) == 0;
}

juce::MemoryBlock seedList()
{
    ParameterData a ("Frequency", lattix::ParameterRange (20.0, 20000.0, 0.0, 0.2299));
    a.index = 0;
    a.converter = 1;
    a.setPageAndSubGroup ("Main", "Filter");

    ParameterData b ("Q");
    b.index = 1;
    b.setSubGroup ("Filter");

    return ParameterData::writeList ({ a, b });
}
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    orvo::fuzzing::FuzzCorpus::writeSeeds (*argc, *argv, { seedList() });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock block (data, size);
    const auto list = ParameterData::createList (block);

    // A named record takes at least marker, converter, index and one name byte; a record cut
    // off after its name reads the rest as zeros.
    if ((size_t) list.size() > size / 7)
        __builtin_trap();

    const auto again = ParameterData::createList (ParameterData::writeList (list));

    if (again.size() != list.size())
        __builtin_trap();

    for (int i = 0; i < list.size(); ++i)
    {
        if (! list[i].hasId || ! sameRecord (list[i], again[i]))
            __builtin_trap();

        const ParameterData fromTree (list[i].toValueTree());

        if (fromTree.getId() != list[i].getId() || fromTree.getPageAndSubGroup() != list[i].getPageAndSubGroup())
            __builtin_trap();
    }

    return 0;
}
