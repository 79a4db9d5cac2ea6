// A stand-in for the external ONNX inference library, built as a shared object for the loader's
// tests. It implements the six entry points and records what it was called with in a log the
// tests read through "fakeGetLog" and clear with "fakeReset".
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
    std::string callLog;
    int nextHandle = 1;
    int handles[16];
}

#define FAKE_EXPORT extern "C" __attribute__ ((visibility ("default")))

FAKE_EXPORT const char* fakeGetLog()    { return callLog.c_str(); }
FAKE_EXPORT void fakeReset()            { callLog.clear(); nextHandle = 1; }

/** Bytes starting with "bad" make no model; any other bytes make one. */
FAKE_EXPORT void* loadModel (const void* data, uint64_t numBytes)
{
    const std::string text (static_cast<const char*> (data), numBytes);
    callLog += "load:" + text + ";";

    if (text.rfind ("bad", 0) == 0)
        return nullptr;

    auto* handle = &handles[nextHandle % 16];
    *handle = nextHandle++;
    return handle;
}

/** Without a model: "no model made" with a length that cuts it to "no model", or, when the
    model bytes were "badzero", a text with a zero byte after "bad".
*/
FAKE_EXPORT bool getError (void* model, char* buffer, uint64_t* length)
{
    if (model != nullptr)
        return true;

    if (callLog.find ("load:badzero;") != std::string::npos)
    {
        std::memcpy (buffer, "bad\0more", 8);
        *length = 8;
        return false;
    }

    std::strcpy (buffer, "no model made");
    *length = 8;
    return false;
}

/** Checks that the image is a PNG file; the outputs are 0.5 * index + the model's number. */
FAKE_EXPORT bool runModel (void* model, const void* png, uint64_t numBytes, int numOutputs, bool flag)
{
    const bool isPng = numBytes > 8 && std::memcmp (png, "\x89PNG", 4) == 0;
    callLog += "run:" + std::to_string (*static_cast<int*> (model)) + "," + std::to_string (numOutputs) + ","
             + (flag ? "1" : "0") + (isPng ? ",png;" : ",other;");
    return isPng;
}

FAKE_EXPORT void getOutput (void* model, float* output)
{
    callLog += "output;";

    for (int i = 0; i < 3; ++i)
        output[i] = 0.5f * (float) i + (float) *static_cast<int*> (model);
}

FAKE_EXPORT void destroyModel (void* model)
{
    callLog += "destroy:" + std::to_string (*static_cast<int*> (model)) + ";";
}

struct Statistics { int numInputs, numOutputs, unused, numParameters; };

FAKE_EXPORT void getStatistics (void*, Statistics* s)
{
    s->numInputs = 2;
    s->numOutputs = 3;
    s->numParameters = 1234;
}
