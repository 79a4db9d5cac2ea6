#pragma once

#include "engine/modules/routing/GlobalRoutingManager.h"
#include "language/interpreter/ScriptingObject.h"
#include "engine/neural/NeuralNetwork.h"
#include "engine/neural/ONNXLoader.h"

#include <vector>

namespace orvo
{

class MainController;

namespace ScriptingObjects
{

/** The script's "NeuralNetwork" object, made by Engine.createNeuralNetwork (id).

    It drives the named network of the main controller's registry, so every object and node of
    the same id shares one model: a model built here is the one the nodes run. It runs instance
    0 of the network on numbers, arrays and buffers, and ONNX models on FFT spectrum images
    through the external inference library. process() allocates nothing and skips the frame
    while another thread replaces the model, so a script may call it from a MIDI callback.
*/
class ScriptNeuralNetwork  : public ConstScriptingObject
{
public:
    /** The largest number of values an ONNX model may announce. */
    static constexpr int maxOnnxOutputs = 1 << 20;

    ScriptNeuralNetwork (ScriptEngineOwner* owner, MainController* mc, const juce::String& networkId);
    ~ScriptNeuralNetwork() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override      { return network != nullptr; }

    //==============================================================================
    /** One frame: a number (one input), an array or a buffer; see the class description. */
    juce::var process (const juce::var& input);

    void clearModel();
    void build (const juce::var& modelJSON);
    void reset();
    void loadWeights (const juce::var& weightData);
    juce::var createModelJSONFromTextFile (const juce::var& fileObject);
    void loadTensorFlowModel (const juce::var& modelJSON);
    void loadPytorchModel (const juce::var& modelJSON);
    void loadNAMModel (const juce::var& modelJSON);
    juce::var getModelJSON();
    bool loadOnnxModel (const juce::var& base64Data, int numOutputValues);
    juce::var processFFTSpectrum (const juce::var& fftObject, int numFreqPixels, int numTimePixels);

    //==============================================================================
    /** A global cable's target that runs the network on each value the cable carries: as
        the number of a one-input model, or as the first input of a wider one (the other
        inputs keep what the input buffer holds). Does nothing once the object is gone.
        Called on the cable's sending thread, which may be the audio thread; it allocates
        nothing and skips the frame while the model is being replaced.
    */
    class CableInputCallback  : public lattix::routing::GlobalRoutingManager::CableTargetBase
    {
    public:
        explicit CableInputCallback (ScriptNeuralNetwork& owner);

        juce::String getTargetId() const override;
        void sendValue (double value) override;
        juce::Path getTargetIcon() const override;

    private:
        juce::WeakReference<ScriptNeuralNetwork> object;

        JUCE_DECLARE_NON_COPYABLE (CableInputCallback)
    };

    //==============================================================================
    NeuralNetwork* getNetwork() const noexcept          { return network.get(); }
    const juce::var& getInputBuffer() const noexcept    { return inputBuffer; }
    const juce::var& getOutputBuffer() const noexcept   { return outputBuffer; }

    /** The last soft report (composed and dropped otherwise). */
    const juce::String& getLastReport() const noexcept  { return lastReport; }

private:
    void updateBuffers();
    void reportSilently (const juce::String& message)   { lastReport = message; }

    /** Runs one frame when the input holds at least the network's inputs and out has room. */
    bool processFrame (const juce::var& input, int numInputs, float* out, int roomForOutputs);

    juce::var inputBuffer, outputBuffer;
    NeuralNetwork::Ptr network;
    ONNXLoader::Ptr onnx;
    std::vector<float> onnxOutput;
    MainController* mainController;
    juce::String lastReport;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptNeuralNetwork)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptNeuralNetwork)
};

} // namespace ScriptingObjects
} // namespace orvo
