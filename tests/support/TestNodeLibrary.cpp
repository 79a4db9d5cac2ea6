// A compiled node library for the library host's tests, built as a shared object in three
// forms: the working one, one that reports another API version (TEST_LIBRARY_VERSION) and
// one without "getNumDataObjects" (TEST_LIBRARY_WITHOUT_DATA_OBJECTS). It holds two node
// types: "poly_gain" (with a polyphonic variant, two tables and a filter) and "mod_source"
// (a modulation source, marked third-party). It records its calls in a log that the tests
// read through "testGetLog". It fills nodes through the plain record of the opaque node
// only, so it uses and carries no JUCE code of its own: nothing of one copy of the runtime
// reaches the host's. "poly_gain" multiplies every channel by its "Gain" parameter (0 to 2,
// default 0.5) and adds a ramp that grows by 1/65536 per sample since its last reset, so that
// a host's block sizes can be compared sample by sample.
//
// Once opened, the library stays mapped until the process ends (the digit table behind
// std::to_string is a GNU unique symbol, which makes it undeletable), so its log and error
// outlive every host object: "testResetState" puts both back as they were at the first load.
#include "lattix/core/LibraryNodeRecord.h"

#include <cstdint>

#include <cstring>
#include <string>

#ifndef TEST_LIBRARY_VERSION
 #define TEST_LIBRARY_VERSION 6
#endif

namespace
{
    using PlainError = lattix::dll::LibraryError;

    constexpr uint32_t initialisationError = 8;

    constexpr PlainError errorAtLoad { initialisationError, 1, 2 };

    std::string callLog;
    PlainError lastError = errorAtLoad;

    const char* const nodeIds[] = { "poly_gain", "mod_source" };
    constexpr int numNodes = 2;

    bool isNode (int index)     { return index >= 0 && index < numNodes; }
}

#define TEST_EXPORT extern "C" __attribute__ ((visibility ("default")))

TEST_EXPORT const char* testGetLog()    { return callLog.c_str(); }
TEST_EXPORT void testResetState()       { callLog.clear(); lastError = errorAtLoad; }

TEST_EXPORT int getHash (int index)             { return isNode (index) ? 1000 + index : 0; }
TEST_EXPORT int getWrapperType (int index)      { return index == 1 ? 1 : 0; }
TEST_EXPORT int getNumNodes()                   { return numNodes; }

TEST_EXPORT size_t getNodeId (int index, char* buffer)
{
    if (! isNode (index))
        return 0;

    const auto length = std::strlen (nodeIds[index]);
    std::memcpy (buffer, nodeIds[index], length + 1);
    return length;
}

namespace
{
    struct GainObject
    {
        double gain = 0.5;
        long position = 0;
    };

    void destroyGain (void* o)              { delete static_cast<GainObject*> (o); callLog += "destroy;"; }
    void prepareGain (void* o, double, int, int)  { static_cast<GainObject*> (o)->position = 0; }
    void resetGain (void* o)                { static_cast<GainObject*> (o)->position = 0; }
    void setGainParameter (void* o, int index, double v)  { if (index == 0) static_cast<GainObject*> (o)->gain = v; }

    void processGain (void* o, float** channels, int numChannels, int numSamples)
    {
        auto* g = static_cast<GainObject*> (o);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto ramp = (float) ((double) (g->position + i) / 65536.0);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = (float) g->gain * channels[c][i] + ramp;
        }

        g->position += numSamples;
    }

    void copyText (char* destination, const char* text)
    {
        std::strncpy (destination, text, (size_t) lattix::dll::LibraryNodeRecord::maxTextLength - 1);
    }
}

// The host hands over the node's plain record, never the node.
TEST_EXPORT void initOpaqueNode (lattix::dll::LibraryNodeRecord* record, int index, bool polyphonic)
{
    callLog += "init:" + std::to_string (index) + (polyphonic ? ":poly;" : ":mono;");
    auto& r = *record;
    r.canBePolyphonic = index == 0 ? 1 : 0;

    if (index != 0)
        return;

    r.object = new GainObject();
    r.destroy = destroyGain;
    r.prepare = prepareGain;
    r.reset = resetGain;
    r.process = processGain;
    r.setParameter = setGainParameter;
    r.numParameters = 1;
    copyText (r.parameters[0].id, "Gain");
    r.parameters[0].minimum = 0.0;
    r.parameters[0].maximum = 2.0;
    r.parameters[0].interval = 0.0;
    r.parameters[0].skew = 1.0;
    r.parameters[0].defaultValue = 0.5;
    r.numChannels = -1;
    r.hasTail = 0;
    r.canBeSuspended = 0;
    r.isPolyphonic = 0;
    copyText (r.description, "a gain from a library");
}

TEST_EXPORT void deInitOpaqueNode (lattix::dll::LibraryNodeRecord*)  { callLog += "deinit;"; }

#ifndef TEST_LIBRARY_WITHOUT_DATA_OBJECTS
TEST_EXPORT int getNumDataObjects (int index, int dataType)
{
    if (index != 0)
        return 0;

    return dataType == 0 ? 2 : (dataType == 3 ? 1 : 0);
}
#endif

TEST_EXPORT PlainError getError()               { return lastError; }
TEST_EXPORT void clearError()                   { lastError = { 0, 0, 0 }; callLog += "clearError;"; }
TEST_EXPORT bool isThirdPartyNode (int index)   { return index == 1; }
TEST_EXPORT int getDllVersionCounter()          { return TEST_LIBRARY_VERSION; }
