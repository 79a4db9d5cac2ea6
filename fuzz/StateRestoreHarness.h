#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "fuzz/FuzzCorpus.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvo::fuzzing
{

/** The harness of the fuzz targets that restore a processor's stored state, as a preset or a
    host's saved state brings it. The first byte of an input picks one of the target's
    processor types; the rest is read as a binary value tree (by the engine's guarded reader,
    as presets are) and restored into a new processor of that type, which the target then
    plays, and which stores its state again.

    `create (int type)` gives the new processor as a unique pointer.
*/
struct StateRestoreHarness
{
    /** A note, a controller, the note's release and all notes off, to play a restored
        processor with.
    */
    static const std::array<OrvoEvent, 4>& getEvents()
    {
        static const std::array<OrvoEvent, 4> events {
            OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1),
            OrvoEvent (OrvoEvent::Type::Controller, 1, 64, 1),
            OrvoEvent (OrvoEvent::Type::NoteOff, 60, 64, 1),
            OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1),
        };

        return events;
    }

    /** Writes the state each type stores as a seed, after setUp (processor, type) has set the
        new processor up.
    */
    template <typename Create, typename SetUp>
    static void writeSeeds (int argc, char** argv, int numTypes, Create&& create, SetUp&& setUp)
    {
        juce::Array<juce::MemoryBlock> seeds;

        for (int i = 0; i < numTypes; ++i)
        {
            auto p = create (i);
            setUp (*p, i);
            seeds.add (FuzzCorpus::withChoice ((std::uint8_t) i, FuzzCorpus::fromTree (p->exportState())));
        }

        FuzzCorpus::writeSeeds (argc, argv, seeds);
    }

    /** Restores one input into a new processor of the type it picks, plays it and stores
        its state again.
    */
    template <typename Create, typename Play>
    static int restoreAndPlay (const std::uint8_t* data, std::size_t size, int numTypes, Create&& create, Play&& play)
    {
        if (size == 0)
            return 0;

        auto p = create ((int) data[0] % numTypes);

        const auto tree = ValueTreeReader::readFromData (data + 1, size - 1);
        p->restoreState (tree);
        play (*p);
        p->exportState();
        return 0;
    }
};

} // namespace orvo::fuzzing
