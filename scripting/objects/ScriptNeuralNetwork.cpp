/*
 * Gives scripts an object that runs a neural network shared by id, and an ONNX model of its own
 * for FFT spectrum images. The constructor looks the network up and registers script functions
 * that forward to the methods. Building or loading a model goes to the shared network first;
 * updateBuffers() then sizes the buffers that process() works with. The ONNX path shares none of
 * this: loadOnnxModel() creates the loader and sets the output count that processFFTSpectrum()
 * relies on.
 */
#include "scripting/objects/ScriptNeuralNetwork.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"
#include "scripting/objects/ScriptFFT.h"
#include "scripting/objects/ScriptFile.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace neural_helpers
{
    using V = juce::var;

    // The cast is unchecked: it holds because the functions using it are registered by the
    // ScriptNeuralNetwork constructor on that same object.
    ScriptNeuralNetwork& netOf (ApiClass* a)    { return *static_cast<ScriptNeuralNetwork*> (a); }

    // Writes the value on one line with up to 15 decimal places, so that weights keep their
    // precision as text.
    juce::String toJsonText (const juce::var& v)
    {
        return juce::JSON::toString (v, true, 15);
    }
}

using namespace neural_helpers;

// A null controller or an empty id leaves network null. The functions are registered all the same,
// so the methods scripts call test it before use.
ScriptNeuralNetwork::ScriptNeuralNetwork (ScriptEngineOwner* owner, MainController* mc, const juce::String& networkId)
    : ConstScriptingObject (owner, 0),
      mainController (mc)
{
    if (mc != nullptr && networkId.isNotEmpty())
        network = mc->getNeuralNetworks().getOrCreate (juce::Identifier (networkId));

    addFunction1 ("process", [] (ApiClass* a, V input) -> V { return netOf (a).process (input); });
    addFunction0 ("clearModel", [] (ApiClass* a) -> V { netOf (a).clearModel(); return V::undefined(); });
    addFunction1 ("build", [] (ApiClass* a, V model) -> V { netOf (a).build (model); return V::undefined(); });
    addFunction0 ("reset", [] (ApiClass* a) -> V { netOf (a).reset(); return V::undefined(); });
    addFunction1 ("loadWeights", [] (ApiClass* a, V weights) -> V { netOf (a).loadWeights (weights); return V::undefined(); });
    addFunction1 ("createModelJSONFromTextFile", [] (ApiClass* a, V file) -> V { return netOf (a).createModelJSONFromTextFile (file); });
    addFunction1 ("loadTensorFlowModel", [] (ApiClass* a, V model) -> V { netOf (a).loadTensorFlowModel (model); return V::undefined(); });
    addFunction1 ("loadPytorchModel", [] (ApiClass* a, V model) -> V { netOf (a).loadPytorchModel (model); return V::undefined(); });
    addFunction1 ("loadNAMModel", [] (ApiClass* a, V model) -> V { netOf (a).loadNAMModel (model); return V::undefined(); });
    addFunction0 ("getModelJSON", [] (ApiClass* a) -> V { return netOf (a).getModelJSON(); });
    addFunction2 ("loadOnnxModel", [] (ApiClass* a, V data, V numOutputs) -> V { return netOf (a).loadOnnxModel (data, (int) numOutputs); });
    addFunction3 ("processFFTSpectrum", [] (ApiClass* a, V fft, V freq, V time) -> V
    {
        return netOf (a).processFFTSpectrum (fft, (int) freq, (int) time);
    });
}

ScriptNeuralNetwork::~ScriptNeuralNetwork() = default;

juce::Identifier ScriptNeuralNetwork::getObjectName() const
{
    static const juce::Identifier id ("NeuralNetwork");
    return id;
}

//==============================================================================
bool ScriptNeuralNetwork::processFrame (const juce::var& input, float* out, int roomForOutputs)
{
    // Needs a non-null network, which process() has checked. A result of false means that nothing
    // was run and out is untouched.
    const int numInputs = network->getNumInputs();

    // A model built through another object or node of the same id may be larger than this
    // object's buffers: such a frame is skipped rather than read or written past them.
    if (roomForOutputs < network->getNumOutputs())
        return false;

    if (numInputs == 1 && ! input.isArray() && ! juce::VariantBuffer::isBuffer (input))
    {
        const float value = (float) (double) input;
        network->process (0, &value, out);
        return true;
    }

    if (auto* array = input.getArray())
    {
        // Array elements are converted to float into the buffer made by updateBuffers(), as the
        // network reads consecutive floats. More elements than that buffer holds are refused, so
        // the loop below cannot write past it.
        auto* in = juce::VariantBuffer::getBuffer (inputBuffer);

        if (in == nullptr || array->size() > in->size || in->size < numInputs)
            return false;

        auto* samples = in->buffer.getWritePointer (0);

        for (int i = 0; i < array->size(); ++i)
            samples[i] = (float) (double) array->getReference (i);

        network->process (0, samples, out);
        return true;
    }

    if (auto* b = juce::VariantBuffer::getBuffer (input))
    {
        if (b->size <= numInputs)
            return false;

        network->process (0, b->buffer.getReadPointer (0), out);
        return true;
    }

    if (numInputs == 1)
    {
        const float value = (float) (double) input;
        network->process (0, &value, out);
        return true;
    }

    return false;
}

juce::var ScriptNeuralNetwork::process (const juce::var& input)
{
    if (network == nullptr)
        return {};

    if (network->getNumOutputs() == 1)
    {
        // A one-output model returns a number. Starting at zero makes a skipped frame yield 0.0
        // instead of an uninitialised value.
        float out = 0.0f;
        processFrame (input, &out, 1);
        return (double) out;
    }

    // The same buffer object is returned from frame to frame, so a script that keeps earlier
    // results must copy them. A skipped frame leaves the previous values in it.
    if (auto* out = juce::VariantBuffer::getBuffer (outputBuffer))
        processFrame (input, out->buffer.getWritePointer (0), out->size);

    return outputBuffer;
}

// Call this after the network has its new model, as the counts come from it; network must not be
// null. A model with 8 inputs and 1 output gets a new inputBuffer of 8 samples and leaves
// outputBuffer alone, because process() then returns a number.
void ScriptNeuralNetwork::updateBuffers()
{
    const int numInputs = network->getNumInputs();
    const int numOutputs = network->getNumOutputs();

    if (numInputs > 1)
        inputBuffer = juce::var (new juce::VariantBuffer (numInputs));

    if (numOutputs > 1)
        outputBuffer = juce::var (new juce::VariantBuffer (numOutputs));
}

void ScriptNeuralNetwork::clearModel()
{
    if (network != nullptr)
        network->clearModel();
}

void ScriptNeuralNetwork::build (const juce::var& modelJSON)
{
    if (network == nullptr)
        return;

    network->build (modelJSON);
    updateBuffers();
}

void ScriptNeuralNetwork::reset()
{
    if (network != nullptr)
        network->reset (-1);
}

void ScriptNeuralNetwork::loadWeights (const juce::var& weightData)
{
    if (network != nullptr)
        network->loadWeights (toJsonText (weightData));
}

// Works without a network, as the conversion is a static function of NeuralNetwork; anything but a
// file object gives undefined.
juce::var ScriptNeuralNetwork::createModelJSONFromTextFile (const juce::var& fileObject)
{
    if (auto* file = ScriptFile::getFileOf (fileObject))
        return NeuralNetwork::createModelJSONFromTextFile (*file);

    return juce::var::undefined();
}

void ScriptNeuralNetwork::loadTensorFlowModel (const juce::var& modelJSON)
{
    if (network == nullptr)
        return;

    network->loadTensorFlowModel (modelJSON);
    updateBuffers();
}

void ScriptNeuralNetwork::loadPytorchModel (const juce::var& modelJSON)
{
    if (network == nullptr)
        return;

    network->loadPytorchModel (modelJSON);
    updateBuffers();
}

void ScriptNeuralNetwork::loadNAMModel (const juce::var& modelJSON)
{
    if (network == nullptr)
        return;

    network->loadNAMModel (modelJSON);
    updateBuffers();
}

juce::var ScriptNeuralNetwork::getModelJSON()
{
    return network != nullptr ? network->getModelJSON() : juce::var::undefined();
}

//==============================================================================
bool ScriptNeuralNetwork::loadOnnxModel (const juce::var& base64Data, int numOutputValues)
{
    // The loader is created on first use and kept for later calls. Without one the load returns
    // false and leaves no report.
    if (onnx == nullptr && mainController != nullptr)
        onnx = mainController->createONNXLoader();

    if (onnx == nullptr)
        return false;

    // A negative or huge count from a script would size the vector past any real model.
    onnxOutput.assign ((size_t) juce::jlimit (0, maxOnnxOutputs, numOutputValues), 0.0f);

    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, base64Data.toString()))
    {
        reportSilently ("The model data is not valid Base64");
        return false;
    }

    const auto result = onnx->loadModel (decoded.getMemoryBlock());

    if (result.failed())
        reportSilently (result.getErrorMessage());

    return result.wasOk();
}

juce::var ScriptNeuralNetwork::processFFTSpectrum (const juce::var& fftObject, int numFreqPixels, int numTimePixels)
{
    auto* fft = ScriptFFT::fromVar (fftObject);

    // Both early exits return an empty array rather than undefined, so a script can read its
    // length without a type check.
    if (fft == nullptr)
    {
        reportSilently ("fftObject is not a FFT object.");
        return juce::var (juce::Array<juce::var>());
    }

    if (onnx == nullptr)
    {
        reportSilently ("ONNX model is not loaded. use loadOnnxModel() before calling this method");
        return juce::var (juce::Array<juce::var>());
    }

    // The spectrogram has its frequencies upwards: the time pixels are its width.
    auto image = fft->createSpectrumImage (false, numTimePixels, numFreqPixels);

    if (image.isValid() && image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);

    static const juce::Identifier colourScheme ("ColourScheme");
    // Greyscale is chosen when the scheme property is 0, and also when it is absent, since an
    // undefined value casts to 0. Without parameters the image counts as coloured.
    const bool greyscale = fft->getParameters() != nullptr && (int) fft->getParameters()->getProperty (colourScheme) == 0;

    if (! onnx->processImage (image, onnxOutput, greyscale))
        reportSilently (onnx->getStatus().getErrorMessage());

    // loadOnnxModel() sized onnxOutput: a count of 10 gives 10 entries, -5 gives none and 2000000
    // is cut to 1048576. The values are returned even when processImage() fails, with the failure
    // kept in the last report.
    juce::Array<juce::var> values;

    for (auto v : onnxOutput)
        values.add ((double) v);

    return juce::var (values);
}

} // namespace ScriptingObjects
} // namespace orvo
