#pragma once

#include "engine/foundation/runtime_target/RuntimeTargetConnection.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orvo
{

/** A named, reference-counted holder of the instances of one neural model.

    Scripts get a network from the main controller's Registry by name, load a model into it and
    run frames through instance 0; neural nodes find it as a runtime-target source of type 3,
    clone it with one instance per channel and run their samples through their clone. The audio
    thread's process() makes one non-blocking try of the lock and skips the frame while a writer
    swaps instances; loaders build and clone new instances before they take the write lock and
    delete the old ones after releasing it.
*/
class NeuralNetwork  : public juce::ReferenceCountedObject,
                       public runtime_target::source_base
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NeuralNetwork>;

    /** The runtime-target type of networks, which the neural nodes accept. */
    static constexpr int runtimeTargetType = 3;

    //==============================================================================
    /** The interface of every model kind. */
    struct ModelBase
    {
        virtual ~ModelBase() = default;

        /** Clears histories and recurrent state. */
        virtual void reset() = 0;

        /** One frame: getNumInputs() values in, getNumOutputs() values out; the pointers may be
            the same. Audio-thread safe in every model kind.
        */
        virtual void process (const float* input, float* output) = 0;

        virtual int getNumInputs() const = 0;
        virtual int getNumOutputs() const = 0;

        /** A new, independent instance of the same model with a fresh state. */
        virtual std::unique_ptr<ModelBase> clone() = 0;

        /** Loads the weights from JSON text. */
        virtual juce::Result loadWeights (const juce::String& jsonText) = 0;
    };

    //==============================================================================
    /** Creates the first model of new networks: an EmptyModel unless a keyed creator exists. */
    struct ModelFactory
    {
        using Creator = std::function<ModelBase*()>;

        ModelFactory();

        /** The creator of the first keyed entry with this id, else the default creator. */
        std::unique_ptr<ModelBase> create (const juce::Identifier& id);

        Creator defaultCreator;
        juce::Array<std::pair<juce::Identifier, Creator>> keyedCreators;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelFactory)
    };

    //==============================================================================
    /** Every network of a main controller, by name and in creation order. Not thread safe:
        the message and scripting threads use it one at a time.
    */
    struct Registry
    {
        Registry();
        ~Registry();

        /** The network with this id, created when there is none. Never null. */
        Ptr getOrCreate (const juce::Identifier& id);

        /** The ids of every network, in creation order. */
        juce::StringArray getIdList() const;

        std::unique_ptr<ModelFactory> factory;
        juce::ReferenceCountedArray<NeuralNetwork> networks;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Registry)
    };

    //==============================================================================
    NeuralNetwork (const juce::Identifier& id, ModelFactory* factory);
    ~NeuralNetwork() override;

    /** A new network of the same id with n instances, each a clone of instance 0. */
    Ptr clone (int numInstances);

    int getNumInputs() const;
    int getNumOutputs() const;

    /** Resets one instance, or every instance for -1. */
    void reset (int index);

    /** Runs one frame through an instance; skips it while a writer holds the lock or for an
        index outside the instances, leaving the output as it was. Audio-thread safe: never
        allocates or waits.
    */
    void process (int index, const float* input, float* output) noexcept;

    /** process() for callers whose buffers hold a known number of values: the frame runs only
        when the instance reads at most numInputsAvailable values and writes at most
        roomForOutputs, checked inside the same single try of the lock as the frame, so a model
        swapped in meanwhile can never run past the buffers. Returns whether the frame ran.
        Audio-thread safe: never allocates or waits.
    */
    bool processWithin (int index, const float* input, int numInputsAvailable,
                        float* output, int roomForOutputs) noexcept;

    /** Instance 0's counts with one try of the lock; false, leaving both alone, while a writer
        holds it. Audio-thread safe: never waits.
    */
    bool tryGetNumInputsAndOutputs (int& numInputs, int& numOutputs) const noexcept;

    /** Runs n frames of silence through one instance (or every one for -1). */
    void processSilence (int index, int numFrames);

    /** Replaces every instance with an EmptyModel, keeping their number. */
    void clearModel();

    /** Gives the network as many instances of the new model as it had, cloned from this one. */
    juce::Result replaceModels (std::unique_ptr<ModelBase> firstInstance);

    /** Loads the weights into every instance, then resets them; the last instance's result. */
    juce::Result loadWeights (const juce::String& jsonText);

    /** Changes the number of instances (unless forced, not for single-instance networks). */
    void setNumInstances (int numInstances, bool force);

    //==============================================================================
    /** Builds layer-list models from a description value. */
    juce::Result build (const juce::var& description);

    /** Builds TensorFlow-format models from a model document value. */
    juce::Result loadTensorFlowModel (const juce::var& modelDocument);

    /** Builds WaveNet amp models from a description with its "weights". */
    juce::Result loadNAMModel (const juce::var& description);

    /** Builds layer-list models from an object with the PyTorch listing "layers" and the
        "weights" document, then loads the weights.
    */
    juce::Result loadPytorchModel (const juce::var& model);

    /** The description of instance 0's layer stack, undefined for other model kinds. */
    juce::var getModelJSON() const;

    /** The description value of the PyTorch listing a file holds. */
    static juce::var createModelJSONFromTextFile (const juce::File& file);

    //==============================================================================
    int getNumInstances() const noexcept                { return models.size(); }
    ModelBase* getModel (int index) const noexcept      { return models[index]; }
    const juce::Identifier& getId() const noexcept      { return id; }

    int getRuntimeHash() const override                 { return id.toString().hashCode(); }
    int getType() const override                        { return runtimeTargetType; }

    /** When non-zero, nodes ask for one instance per voice; nothing sets it. */
    int useSingleInstance = 0;

private:
    void swapModels (juce::OwnedArray<ModelBase>& newModels);

    template <typename Function>
    juce::Result buildGuarded (Function&& createFirstInstance);

    ModelFactory* factory;
    mutable SpinReadWriteLock lock;
    const juce::Identifier id;
    juce::OwnedArray<ModelBase> models;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeuralNetwork)
};

//==============================================================================
/** The placeholder model of a network that holds no model yet. */
struct EmptyModel  : public NeuralNetwork::ModelBase
{
    void reset() override {}
    void process (const float*, float*) override {}
    int getNumInputs() const override   { return 0; }
    int getNumOutputs() const override  { return 0; }
    std::unique_ptr<ModelBase> clone() override     { return std::make_unique<EmptyModel>(); }
    juce::Result loadWeights (const juce::String&) override   { return juce::Result::fail ("network is not initialised"); }
};

} // namespace orvo
