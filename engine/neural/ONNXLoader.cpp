/*
 * Hands model bytes and PNG-encoded images to a dynamically opened C library and turns its answers
 * into a juce::Result. The constructor opens the library, loadModel obtains the opaque handle that
 * later calls pass back, and unloadModel gives it up. These steps share status: a library that did
 * not open, a failed function lookup and the text fetched by checkError all end there, and a later
 * checkError replaces what was stored.
 */
#include "engine/neural/ONNXLoader.h"

#include <cstdint>

namespace orvo
{

namespace ONNXFunctions
{
    using LoadModel = void* (const void* data, uint64_t numBytes);
    using GetError = bool (void* model, char* buffer, uint64_t* length);
    using RunModel = bool (void* model, const void* pngData, uint64_t numBytes, int numOutputs, bool flag);
    using GetOutput = void (void* model, float* output);
    using DestroyModel = void (void* model);
    using GetStatistics = void (void* model, ONNXLoader::ModelStatistics* statistics);
}

// The library fills the record by position, so field order matters as much as size: with 4-byte
// ints, numOutputs lies at byte 4 and numParameters at byte 12.
static_assert (sizeof (ONNXLoader::ModelStatistics) == 16, "the library writes a 16-byte record");

juce::String ONNXLoader::getLibraryFileName()
{
   #if JUCE_WINDOWS
    return "onnx_orvo_library.dll";
   #elif JUCE_MAC
    return "onnx_orvo_library.dylib";
   #else
    return "onnx_orvo_library.so";
   #endif
}

juce::Result ONNXLoader::LibraryHolder::loadLibrary (const juce::File& folder)
{
    if (dll != nullptr)
        return result;

    // An unusable folder leaves result untouched, so ok can come back while dll is still null; the
    // constructor tests dll as well for that reason.
    if (! juce::File::isAbsolutePath (folder.getFullPathName()) || ! folder.isDirectory())
        return result;

    const auto file = folder.getChildFile (getLibraryFileName());

    if (! file.existsAsFile())
    {
        result = juce::Result::fail ("Missing dynamic library " + file.getFullPathName());
        return result;
    }

    dll = std::make_unique<juce::DynamicLibrary>();

    // A failed open drops the object again, because the other methods take a non-null dll to mean
    // an open library.
    if (dll->open (file.getFullPathName()))
        result = juce::Result::ok();
    else
        dll.reset();

    return result;
}

//==============================================================================
ONNXLoader::ONNXLoader (const juce::File& folder)
{
    status = library->loadLibrary (folder);

    if (! status.failed() && library->dll == nullptr)
        status = juce::Result::fail ("dll could not open");
}

ONNXLoader::~ONNXLoader()
{
    // The destructor body runs before the library member is released, so destroyModel can still be
    // looked up here.
    unloadModel();
}

// FunctionType must match the exported function's real signature, since the cast checks nothing. A
// failed lookup returns null and records the name in status.
template <typename FunctionType>
FunctionType* ONNXLoader::getFunction (const char* name)
{
    // Leaves status alone, which keeps the reason the constructor stored for the absent library.
    if (library->dll == nullptr)
        return nullptr;

    if (auto* f = library->dll->getFunction (name))
        return reinterpret_cast<FunctionType*> (f);

    status = juce::Result::fail ("Can't find function " + juce::String (name));
    return nullptr;
}

void ONNXLoader::unloadModel()
{
    if (modelHandle != nullptr)
        if (auto* destroy = getFunction<ONNXFunctions::DestroyModel> ("destroyModel"))
            destroy (modelHandle);

    // With the handle cleared, a second call does nothing, such as the destructor's after an
    // explicit unload.
    modelHandle = nullptr;
}

void ONNXLoader::checkError()
{
    auto* getError = getFunction<ONNXFunctions::GetError> ("getError");

    if (getError == nullptr)
        return;

    char buffer[errorBufferSize] = {};
    uint64_t length = 0;

    // A true return counts as success and wipes an earlier failure from status.
    if (getError (modelHandle, buffer, &length))
    {
        status = juce::Result::ok();
        return;
    }

    // The library's length is not trusted beyond the buffer it was given.
    const auto numBytes = (size_t) juce::jmin<uint64_t> (length, errorBufferSize);
    // The text ends at the first zero byte or at the capped length: a reported length of 5000 is
    // cut to 2048, and a zero at index 12 gives end = 12.
    size_t end = 0;

    while (end < numBytes && buffer[end] != 0)
        ++end;

    status = juce::Result::fail (juce::String::fromUTF8 (buffer, (int) end));
}

juce::Result ONNXLoader::loadModel (const juce::MemoryBlock& modelData)
{
    unloadModel();

    if (library->dll != nullptr)
    {
        if (auto* load = getFunction<ONNXFunctions::LoadModel> ("loadModel"))
        {
            modelHandle = load (modelData.getData(), (uint64_t) modelData.getSize());
            checkError();
        }
    }

    return status;
}

bool ONNXLoader::processImage (const juce::Image& image, std::vector<float>& outputValues, bool flag)
{
    if (modelHandle == nullptr)
        return ! status.failed();

    auto* run = getFunction<ONNXFunctions::RunModel> ("runModel");

    if (run == nullptr)
        return false;

    if (image.getFormat() != juce::Image::ARGB)
    {
        status = juce::Result::fail ("The image must have ARGB pixel format to be consistent between Windows / macOS");
        return false;
    }

    juce::MemoryOutputStream png (256);
    juce::PNGImageFormat().writeImageToStream (image, png);

    // getOutput receives only a raw pointer, so the vector's size, passed to runModel as the
    // output count, is what ties the two calls together.
    if (run (modelHandle, png.getData(), (uint64_t) png.getDataSize(), (int) outputValues.size(), flag))
        if (auto* getOutput = getFunction<ONNXFunctions::GetOutput> ("getOutput"))
            getOutput (modelHandle, outputValues.data());

    checkError();
    return ! status.failed();
}

juce::var ONNXLoader::getStatistics()
{
    // Without a model the record keeps its default member values, so the numbers mean something
    // only when "loaded" is true.
    ModelStatistics statistics;

    if (modelHandle != nullptr)
        if (auto* get = getFunction<ONNXFunctions::GetStatistics> ("getStatistics"))
            get (modelHandle, &statistics);

    auto* object = new juce::DynamicObject();
    object->setProperty ("loaded", modelHandle != nullptr);
    object->setProperty ("numInputs", statistics.numInputs);
    object->setProperty ("numParameters", statistics.numParameters);
    object->setProperty ("numOutputs", statistics.numOutputs);
    return juce::var (object);
}

} // namespace orvo
