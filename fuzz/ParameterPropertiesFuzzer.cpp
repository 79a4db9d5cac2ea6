// Feeds arbitrary bytes to the binary form of a network's parameter table, which compiled
// networks from outside carry: the table must stay within its sixteen slots, never hand out a
// block size outside the host's block, and write back the bytes it took.
#include "engine/modules/dsp/ParameterProperties.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using lattix::modulation::ParameterProperties;

    juce::MemoryBlock writeSeed()
    {
        ParameterProperties p;
        p.initFromList ({ { 0, ParameterProperties::Gain, 3, 0 }, { 2, ParameterProperties::Pan, 9, 1 } });
        p.setModulationBlockSize (64);

        juce::MemoryOutputStream out;
        p.writeToStream (out);
        return out.getMemoryBlock();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    orvo::fuzzing::FuzzCorpus::writeSeeds (*argc, *argv, { writeSeed() });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    ParameterProperties p;
    juce::MemoryInputStream in (data, size, false);
    p.readFromStream (in);

    if (p.getNumSlots() < 0 || p.getNumSlots() > 16)
        __builtin_trap();

    const auto block = p.getModulationBlockSize (512);

    if (block <= 0 || block > 512)
        __builtin_trap();

    for (int i = 0; i < 64; ++i)
    {
        p.getColour (i);
        p.isSlotConnected (i);
        p.getParameter (i);
    }

    // What it read it writes again, and reading that gives the same bytes once more.
    juce::MemoryOutputStream first;
    p.writeToStream (first);

    ParameterProperties q;
    juce::MemoryInputStream again (first.getData(), first.getDataSize(), false);
    q.readFromStream (again);

    juce::MemoryOutputStream second;
    q.writeToStream (second);

    if (first.getMemoryBlock() != second.getMemoryBlock())
        __builtin_trap();

    return 0;
}
