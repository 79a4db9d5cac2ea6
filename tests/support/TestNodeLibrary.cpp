// A compiled node library for the library host's tests, built as a shared object in three
// forms: the working one, one that reports another API version (TEST_LIBRARY_VERSION) and
// one without "getNumDataObjects" (TEST_LIBRARY_WITHOUT_DATA_OBJECTS). It holds two node
// types: "poly_gain" (with a polyphonic variant, two tables and a filter) and "mod_source"
// (a modulation source, marked third-party). It records its calls in a log that the tests
// read through "testGetLog"; it calls nothing of the host, so it needs no symbols of it.
#include "lattix/core/Error.h"
#include "lattix/core/OpaqueNode.h"

#include <cstring>
#include <string>

#ifndef TEST_LIBRARY_VERSION
 #define TEST_LIBRARY_VERSION 6
#endif

namespace
{
    std::string callLog;
    lattix::Error lastError { lattix::Error::InitialisationError, 1, 2 };

    const char* const nodeIds[] = { "poly_gain", "mod_source" };
    constexpr int numNodes = 2;

    bool isNode (int index)     { return index >= 0 && index < numNodes; }
}

#define TEST_EXPORT extern "C" __attribute__ ((visibility ("default")))

TEST_EXPORT const char* testGetLog()    { return callLog.c_str(); }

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

TEST_EXPORT void initOpaqueNode (lattix::OpaqueNode* node, int index, bool polyphonic)
{
    callLog += "init:" + std::to_string (index) + (polyphonic ? ":poly;" : ":mono;");
    node->canBePolyphonic = index == 0;
}

TEST_EXPORT void deInitOpaqueNode (lattix::OpaqueNode*)  { callLog += "deinit;"; }

#ifndef TEST_LIBRARY_WITHOUT_DATA_OBJECTS
TEST_EXPORT int getNumDataObjects (int index, int dataType)
{
    if (index != 0)
        return 0;

    return dataType == 0 ? 2 : (dataType == 3 ? 1 : 0);
}
#endif

TEST_EXPORT lattix::Error getError()            { return lastError; }
TEST_EXPORT void clearError()                   { lastError = {}; callLog += "clearError;"; }
TEST_EXPORT bool isThirdPartyNode (int index)   { return index == 1; }
TEST_EXPORT int getDllVersionCounter()          { return TEST_LIBRARY_VERSION; }
