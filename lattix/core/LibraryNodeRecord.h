#pragma once

namespace lattix::dll
{

//==============================================================================
/** What a compiled node library hands its host for one node: plain data and C functions only.

    A library is built with its own copy of every library code it uses (strings, lists, shared
    pointers, allocators' bookkeeping); none of those objects may cross into the host, which would
    free or copy them with its own copy. So the library's "initOpaqueNode" and "deInitOpaqueNode"
    are handed a pointer to this record of the host's OpaqueNode, never to the node itself; the
    library fills it, and the host builds the node's description, parameter list and storage
    from it on its own side. The header includes nothing, so a library can use it without
    linking anything.
*/
/** The error a library's "getError" returns: the node graph's error record as three plain
    32-bit integers (code, expected, actual).
*/
struct LibraryError
{
    unsigned int code;
    int expected;
    int actual;
};

struct LibraryNodeRecord
{
    static constexpr int maxParameters = 16;
    static constexpr int maxTextLength = 64;

    struct Parameter
    {
        char id[maxTextLength];
        double minimum, maximum, interval, skew, defaultValue;
    };

    /** The library's node object; null when the library filled nothing. */
    void* object;

    /** Frees the object with the library's own allocator; called once by the host. */
    void (*destroy) (void* object);

    void (*prepare) (void* object, double sampleRate, int blockSize, int numChannels);
    void (*reset) (void* object);

    /** Processes numSamples of each channel in place. */
    void (*process) (void* object, float** channels, int numChannels, int numSamples);

    /** Sets parameter index to a value of its range. */
    void (*setParameter) (void* object, int index, double value);

    int numParameters;
    Parameter parameters[maxParameters];

    /** The channel count the node is built for; -1 takes any. */
    int numChannels;
    int hasTail, canBeSuspended, isPolyphonic;

    /** The node type has a polyphonic variant. */
    int canBePolyphonic;
    char description[maxTextLength];
};

} // namespace lattix::dll
