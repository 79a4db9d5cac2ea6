#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace RTNeural
{

/** The largest number of values one layer may hold or produce. Model documents come from
    outside, so every reader checks the sizes they claim against these before allocating.
*/
static constexpr long long maxLayerSize = 1 << 16;

/** The largest number of parameters (weights, biases, state values) of one model. */
static constexpr long long maxModelParameters = 1 << 24;

//==============================================================================
/** A zero-filled float array aligned to 32 bytes: the output buffer of one layer. */
template <typename T>
class AlignedBuffer
{
public:
    explicit AlignedBuffer (int numValues)
        : size (numValues)
    {
        const auto bytes = ((sizeof (T) * (size_t) (numValues > 0 ? numValues : 1) + 31) / 32) * 32;
        data.reset (static_cast<T*> (std::aligned_alloc (32, bytes)));

        if (data == nullptr)
            throw std::bad_alloc();

        std::memset (data.get(), 0, bytes);
    }

    T* get() const noexcept         { return data.get(); }
    int getSize() const noexcept    { return size; }

private:
    struct Free { void operator() (T* p) const noexcept { std::free (p); } };

    std::unique_ptr<T, Free> data;
    int size;
};

//==============================================================================
/** One layer of a stack: a fixed number of inputs and outputs, a forward pass from an input
    frame to an output frame and a state that reset() clears. forward() runs on the audio
    thread: it neither allocates nor locks.
*/
template <typename T>
class Layer
{
public:
    Layer (int numInputs, int numOutputs) noexcept : in_size (numInputs), out_size (numOutputs) {}
    virtual ~Layer() = default;

    /** The layer's kind as the model documents name it ("dense", "tanh", ...). */
    virtual std::string getName() const noexcept = 0;

    /** Clears the state of recurrent and stateful layers. */
    virtual void reset() noexcept {}

    /** Reads in_size values and writes out_size values; the two never overlap. */
    virtual void forward (const T* input, T* output) noexcept = 0;

    const int in_size;
    const int out_size;
};

//==============================================================================
/** A stack of layers run one after the other. Appending a layer allocates its zero-filled
    output buffer; the forward pass then allocates nothing.
*/
template <typename T>
class Model
{
public:
    explicit Model (int numInputs) noexcept : in_size (numInputs) {}

    /** Takes ownership of the layer and gives it its output buffer. */
    void addLayer (std::unique_ptr<Layer<T>> layer)
    {
        outputs.emplace_back (layer->out_size);
        layers.push_back (std::move (layer));
    }

    /** Resets every layer in order. */
    void reset() noexcept
    {
        for (auto& l : layers)
            l->reset();
    }

    /** Runs the stack on an input frame of getInSize() values and returns the first output
        (0 for a stack without layers). Audio-thread safe.
    */
    T forward (const T* input) noexcept
    {
        if (layers.empty())
            return T (0);

        layers[0]->forward (input, outputs[0].get());

        for (size_t i = 1; i < layers.size(); ++i)
            layers[i]->forward (outputs[i - 1].get(), outputs[i].get());

        return outputs.back().getSize() > 0 ? outputs.back().get()[0] : T (0);
    }

    /** The last layer's output buffer, or null without layers. */
    const T* getOutputs() const noexcept    { return layers.empty() ? nullptr : outputs.back().get(); }

    int getInSize() const noexcept          { return in_size; }
    int getOutSize() const noexcept         { return layers.empty() ? 0 : layers.back()->out_size; }

    std::vector<std::unique_ptr<Layer<T>>> layers;

private:
    std::vector<AlignedBuffer<T>> outputs;
    const int in_size;
};

} // namespace RTNeural
