/*
 * Manages the model instances of named networks and guards them with a read-write lock. The
 * registry hands out one network per id, and each network gets its first instance from the shared
 * factory. Most changes of model or instance count build a complete new array first and publish it
 * through swapModels(), while loadWeights() changes the instances in place under the write lock.
 * Frame calls try the lock once and give up when a writer on another thread has it.
 */
#include "engine/neural/NeuralNetwork.h"

namespace orvo
{

//==============================================================================
NeuralNetwork::ModelFactory::ModelFactory()
    : defaultCreator ([] () -> ModelBase* { return new EmptyModel(); })
{
}

std::unique_ptr<NeuralNetwork::ModelBase> NeuralNetwork::ModelFactory::create (const juce::Identifier& networkId)
{
    // Entries are searched in order, so a later entry with the same id is never reached.
    for (auto& entry : keyedCreators)
        if (entry.first == networkId)
            return std::unique_ptr<ModelBase> (entry.second());

    return std::unique_ptr<ModelBase> (defaultCreator());
}

//==============================================================================
NeuralNetwork::Registry::Registry()
    : factory (std::make_unique<ModelFactory>())
{
}

NeuralNetwork::Registry::~Registry()
{
    // The factory goes first: no network is created or cloned once the registry is gone.
    factory.reset();
    networks.clear();
}

NeuralNetwork::Ptr NeuralNetwork::Registry::getOrCreate (const juce::Identifier& networkId)
{
    for (auto* n : networks)
        if (n->getId() == networkId)
            return n;

    // The network holds the factory as a raw pointer, which it also hands on to its clones.
    Ptr n (new NeuralNetwork (networkId, factory.get()));
    networks.add (n);
    return n;
}

juce::StringArray NeuralNetwork::Registry::getIdList() const
{
    juce::StringArray ids;

    for (auto* n : networks)
        ids.add (n->getId().toString());

    return ids;
}

//==============================================================================
NeuralNetwork::NeuralNetwork (const juce::Identifier& networkId, ModelFactory* modelFactory)
    : factory (modelFactory), id (networkId)
{
    lock.setEnabled (true);
    // A new network starts with one instance, which the first-instance queries and cloning rely
    // on.
    models.add (factory->create (id).release());
}

NeuralNetwork::~NeuralNetwork()
{
    SpinReadWriteLock::ScopedWriteLock sl (lock);
    // The write lock keeps the instances from being deleted while a reader is inside a frame.
    models.clear();
}

NeuralNetwork::Ptr NeuralNetwork::clone (int numInstances)
{
    Ptr copy (new NeuralNetwork (id, factory));
    copy->useSingleInstance = useSingleInstance;
    // The constructor has already made a first instance through the factory; it is removed so that
    // the copy holds only clones of this network's instance 0.
    copy->models.clear();

    // An empty source gives an empty copy, whatever number is asked for.
    for (int i = 0; i < numInstances && ! models.isEmpty(); ++i)
        copy->models.add (models[0]->clone().release());

    return copy;
}

int NeuralNetwork::getNumInputs() const
{
    SpinReadWriteLock::ScopedReadLock sl (lock);
    return models.isEmpty() ? 0 : models[0]->getNumInputs();
}

int NeuralNetwork::getNumOutputs() const
{
    SpinReadWriteLock::ScopedReadLock sl (lock);
    return models.isEmpty() ? 0 : models[0]->getNumOutputs();
}

void NeuralNetwork::reset (int index)
{
    SpinReadWriteLock::ScopedReadLock sl (lock);

    if (index == -1)
    {
        for (auto* m : models)
            m->reset();
    }
    else if (juce::isPositiveAndBelow (index, models.size()))
    {
        models[index]->reset();
    }
}

void NeuralNetwork::process (int index, const float* input, float* output) noexcept
{
    if (lock.tryEnterRead())
    {
        if (juce::isPositiveAndBelow (index, models.size()))
            models.getUnchecked (index)->process (input, output);

        // Each successful try must be paired with this exit, also when the index was out of range
        // and no frame ran.
        lock.exitRead();
    }
    else if (lock.isWriteLockedByCurrentThread() && juce::isPositiveAndBelow (index, models.size()))
    {
        // The thread that holds the write lock may still run frames: no other thread can be
        // changing the instances then.
        models.getUnchecked (index)->process (input, output);
    }
}

bool NeuralNetwork::processWithin (int index, const float* input, int numInputsAvailable,
                                   float* output, int roomForOutputs) noexcept
{
    // Both lock paths below share this check, so the sizes compared belong to the very instance
    // that runs. An EmptyModel needs 0 values and always fits: the call returns true and leaves
    // the output untouched.
    auto runIfFits = [&]
    {
        if (! juce::isPositiveAndBelow (index, models.size()))
            return false;

        auto* m = models.getUnchecked (index);

        if (m->getNumInputs() > numInputsAvailable || m->getNumOutputs() > roomForOutputs)
            return false;

        m->process (input, output);
        return true;
    };

    if (lock.tryEnterRead())
    {
        const bool ran = runIfFits();
        lock.exitRead();
        return ran;
    }

    return lock.isWriteLockedByCurrentThread() && runIfFits();
}

bool NeuralNetwork::tryGetNumInputsAndOutputs (int& numInputs, int& numOutputs) const noexcept
{
    auto read = [&]
    {
        numInputs = models.isEmpty() ? 0 : models.getUnchecked (0)->getNumInputs();
        numOutputs = models.isEmpty() ? 0 : models.getUnchecked (0)->getNumOutputs();
        // Always true, so that the writer's path below can return it directly.
        return true;
    };

    if (lock.tryEnterRead())
    {
        read();
        lock.exitRead();
        return true;
    }

    return lock.isWriteLockedByCurrentThread() && read();
}

void NeuralNetwork::processSilence (int index, int numFrames)
{
    if (numFrames == 0)
        return;

    SpinReadWriteLock::ScopedReadLock sl (lock);

    auto run = [numFrames] (ModelBase& m)
    {
        // Models with wider frames get a whole zero frame, not the single value the nodes use.
        float scratch[64] = {};
        // A model with more than 64 inputs or outputs is skipped altogether, as its frame would
        // overrun the scratch buffer.
        const bool fits = m.getNumInputs() <= 64 && m.getNumOutputs() <= 64;

        for (int i = 0; i < numFrames && fits; ++i)
        {
            // The model writes its output over its input here, so without a clear before each
            // frame the second one would be fed the first one's output.
            juce::FloatVectorOperations::clear (scratch, 64);
            m.process (scratch, scratch);
        }
    };

    if (index == -1)
    {
        for (auto* m : models)
            run (*m);
    }
    else if (juce::isPositiveAndBelow (index, models.size()))
    {
        run (*models[index]);
    }
}

void NeuralNetwork::swapModels (juce::OwnedArray<ModelBase>& newModels)
{
    {
        // Only the exchange of the arrays happens under the lock, which keeps the time in which
        // frames are skipped short. Afterwards newModels holds the old instances.
        SpinReadWriteLock::ScopedWriteLock sl (lock);
        models.swapWith (newModels);
    }

    // The old instances are deleted outside the exclusive section.
    newModels.clear();
}

void NeuralNetwork::clearModel()
{
    juce::OwnedArray<ModelBase> newModels;

    for (int i = 0; i < models.size(); ++i)
        newModels.add (new EmptyModel());

    swapModels (newModels);
}

juce::Result NeuralNetwork::replaceModels (std::unique_ptr<ModelBase> firstInstance)
{
    juce::OwnedArray<ModelBase> newModels;
    newModels.add (firstInstance.release());

    // The clones come from the new first instance, not from the current models. With 4 current
    // instances, 3 clones are added; with none, the network still ends up with one.
    while (newModels.size() < models.size())
        newModels.add (newModels[0]->clone().release());

    swapModels (newModels);
    return juce::Result::ok();
}

juce::Result NeuralNetwork::loadWeights (const juce::String& jsonText)
{
    auto result = juce::Result::ok();

    {
        // The lock is held while every instance parses the text, so process() calls from other
        // threads skip their frames until the load ends.
        SpinReadWriteLock::ScopedWriteLock sl (lock);

        for (auto* m : models)
            result = m->loadWeights (jsonText);
    }

    // This waits until the write lock is released, because reset() takes the read lock itself. It
    // runs after a failed load too.
    reset (-1);
    return result;
}

void NeuralNetwork::setNumInstances (int numInstances, bool force)
{
    // Zero or negative counts, an unchanged count and a network without an instance to clone
    // change nothing, even when forced.
    if (numInstances <= 0 || (! force && useSingleInstance > 0) || numInstances == models.size() || models.isEmpty())
        return;

    juce::OwnedArray<ModelBase> newModels;

    for (int i = 0; i < numInstances; ++i)
    {
        auto* m = newModels.add (models[0]->clone().release());
        // Resetting before the swap keeps slow work, such as a prewarm, outside the lock while the
        // old instances go on running. Going from 1 to 2 instances makes two new clones, so
        // pointers from getModel() don't survive the call.
        m->reset();
    }

    swapModels (newModels);
}

} // namespace orvo
