#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvo
{

/** Runs ONNX models on images through the external ONNX inference library, a shared library
    the product does not build. The library is opened once per process from the folder given
    to the first loader and reached through six C functions looked up by name at each call;
    every problem becomes the loader's status. Used by the scripting layer's neural-network
    object from one thread at a time, never on the audio thread.
*/
class ONNXLoader  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ONNXLoader>;

    /** The file name of the library in the application-data folder. */
    static juce::String getLibraryFileName();

    /** The record the library fills for "getStatistics"; bytes 8 to 11 are not used. */
    struct ModelStatistics
    {
        int numInputs = 1;
        int numOutputs = 921;
        int unused = 0;
        int numParameters = 91020042;
    };

    /** The process-wide open library. */
    struct LibraryHolder
    {
        /** Opens the library from the folder once; later calls return the first success. */
        juce::Result loadLibrary (const juce::File& folder);

        juce::Result result = juce::Result::ok();
        std::unique_ptr<juce::DynamicLibrary> dll;
    };

    explicit ONNXLoader (const juce::File& folder);
    ~ONNXLoader() override;

    /** Loads a model from its bytes, after unloading the one before. */
    juce::Result loadModel (const juce::MemoryBlock& modelData);

    /** Runs the model on an ARGB image, filling the already-sized output vector. */
    bool processImage (const juce::Image& image, std::vector<float>& outputValues, bool flag);

    juce::Result getStatus() const      { return status; }

    /** "loaded", "numInputs", "numParameters" and "numOutputs". */
    juce::var getStatistics();

    void unloadModel();
    void checkError();

    static constexpr size_t errorBufferSize = 2048;

private:
    template <typename FunctionType>
    FunctionType* getFunction (const char* name);

    juce::SharedResourcePointer<LibraryHolder> library;
    juce::Result status = juce::Result::ok();
    void* modelHandle = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ONNXLoader)
};

} // namespace orvo
