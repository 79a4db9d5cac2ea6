/*
 * Turns a JSON model description into a chain of layers and fills a single dense layer from a
 * weights document. parseJson walks the layers in order, carrying the current value count from one
 * to the next: each create function takes it as its input count, and the built layer's out_size
 * replaces it. The small readers at the top check types, shapes and ranges and throw through fail,
 * so the create functions can index and narrow without further tests. One Budget is shared by the
 * whole parse, and storage must be charged to it before it is allocated.
 */
#include "engine/neural/rtneural/RTNeuralJsonParser.h"

#include "engine/neural/rtneural/RTNeuralActivations.h"
#include "engine/neural/rtneural/RTNeuralBatchNorm.h"
#include "engine/neural/rtneural/RTNeuralConv1D.h"
#include "engine/neural/rtneural/RTNeuralConv2D.h"
#include "engine/neural/rtneural/RTNeuralGRU.h"
#include "engine/neural/rtneural/RTNeuralLSTM.h"

#include <cmath>
#include <stdexcept>

namespace RTNeural
{

namespace
{
    using json = nlohmann::json;

    // Being noreturn, it lets the readers below use a failed test as a plain guard. The thrown
    // type derives from std::exception, as the JSON library's own errors do, so a caller can catch
    // both kinds in one place.
    [[noreturn]] void fail (const std::string& message)
    {
        throw std::runtime_error (message);
    }

    // Booleans, strings and null are not numbers to the JSON library and are refused here.
    float toFloat (const json& value, const std::string& what)
    {
        if (! value.is_number())
            fail (what + " holds a value that is not a number");

        const auto f = value.get<float>();

        // The test follows the conversion because a value can be finite as a double and still
        // overflow a float: 1e300 becomes infinity and is refused.
        if (! std::isfinite (f))
            fail (what + " holds a value that is not a finite float");

        return f;
    }

    // Returns a reference into the document, not a copy, so the document must outlive its use. The
    // bounds test is needed because the library's const index operator does not check array
    // positions.
    const json& elementAt (const json& array, size_t index, const std::string& what)
    {
        if (! array.is_array() || index >= array.size())
            fail (what + " is missing");

        return array[index];
    }

    void expectArray (const json& value, size_t size, const std::string& what)
    {
        if (! value.is_array())
            fail (what + " is not an array");

        if (value.size() != size)
            fail (what + " has " + std::to_string (value.size()) + " elements, expected " + std::to_string (size));
    }

    // The length must match exactly, so a caller may hand the result's data() to code that reads
    // size values.
    std::vector<float> readVector (const json& value, int size, const std::string& what)
    {
        expectArray (value, (size_t) size, what);
        std::vector<float> v;
        v.reserve ((size_t) size);

        for (auto& e : value)
            v.push_back (toFloat (e, what));

        return v;
    }

    /** Checks a matrix's shape and values, calling set (row, column, value) for each. */
    template <typename Setter>
    void readMatrix (const json& value, int rows, int columns, const std::string& what, Setter&& set)
    {
        expectArray (value, (size_t) rows, what);

        // All row lengths are checked before the first call of set, so the unchecked indexing
        // below stays inside the arrays.
        for (auto& row : value)
            expectArray (row, (size_t) columns, what + " row");

        // Values are checked one at a time between calls of set, so a bad number in row 2 throws
        // after rows 0 and 1 have been delivered. A target that must not be left half written has
        // to buffer them, as loadDense does.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                set (r, c, toFloat (value[(size_t) r][(size_t) c], what));
    }

    // Accepts integers only: 3 and [3] give 3, while 3.0 is refused because JSON stores it as a
    // float.
    int readSize (const json& value, const std::string& what, int minimum = 1)
    {
        const json* v = &value;

        // Sizes written as tuples ([3]) count by their first element.
        if (v->is_array())
            v = &elementAt (*v, 0, what);

        if (! v->is_number_integer())
            fail (what + " is not a whole number");

        const auto n = v->get<long long>();

        // The range is tested in 64 bits before narrowing; 4294967297 cast straight to int would
        // typically turn into 1 and pass.
        if (n < minimum || n > maxLayerSize)
            fail (what + " is " + std::to_string (n) + ", outside " + std::to_string (minimum) + " to " + std::to_string (maxLayerSize));

        return (int) n;
    }

    // Only the last entry counts, so the leading ones may be null: [null, null, 8] gives 8. A
    // missing key throws from at().
    int readLastOfShape (const json& layer, const char* key)
    {
        const auto& shape = layer.at (key);

        if (! shape.is_array() || shape.empty())
            fail (std::string (key) + " is not an array with a size");

        return readSize (shape.back(), key);
    }

    // The default is used only when the key is absent; a key that is present but malformed or
    // below minimum still throws.
    int readInt (const json& layer, const char* key, int defaultValue, int minimum)
    {
        if (! layer.contains (key))
            return defaultValue;

        return readSize (layer.at (key), key, minimum);
    }

    /** Counts parameters against the model's budget before their storage is allocated. */
    struct Budget
    {
        // Charges the product of the factors, with unused ones left at 1. A refused charge throws
        // before used changes.
        void take (long long a, long long b = 1, long long c = 1, long long d = 1)
        {
            const auto n = a * b * c * d;   // each factor is at most maxLayerSize: no overflow below 2^64

            // Negative factors are tested one by one because two of them would multiply to a
            // positive count. With 16777000 already used, 216 remain, so a charge of 217 is
            // refused.
            if (a < 0 || b < 0 || c < 0 || d < 0 || n > maxModelParameters - used)
                fail ("the model needs more than " + std::to_string (maxModelParameters) + " parameters");

            used += n;
        }

        // The running total over all layers of one document, not of a single layer.
        long long used = 0;
    };

    // Names match exactly, including case. Any other name gives null, which parseJson takes as no
    // layer to add.
    std::unique_ptr<Layer<float>> createActivation (const std::string& name, int size)
    {
        if (name == "tanh")      return std::make_unique<TanhActivation<float>> (size);
        if (name == "relu")      return std::make_unique<ReLuActivation<float>> (size);
        if (name == "sigmoid")   return std::make_unique<SigmoidActivation<float>> (size);
        if (name == "softmax")   return std::make_unique<SoftmaxActivation<float>> (size);
        if (name == "elu")       return std::make_unique<ELuActivation<float>> (size);
        return {};
    }

    // The document's kernel has one row per input and one column per output, while setWeight takes
    // the output first, so the setter swaps the indices.
    std::unique_ptr<Layer<float>> createDense (const json& layer, int in, Budget& budget)
    {
        const int out = readLastOfShape (layer, "shape");
        // The extra input stands for the bias: 3 inputs and 2 outputs cost 4 * 2 = 8, which is 6
        // weights and 2 biases.
        budget.take (in + 1, out);

        const auto& weights = layer.at ("weights");
        auto dense = std::make_unique<Dense<float>> (in, out);
        readMatrix (elementAt (weights, 0, "dense kernel"), in, out, "dense kernel",
                    [&] (int i, int o, float v) { dense->setWeight (o, i, v); });
        const auto bias = readVector (elementAt (weights, 1, "dense bias"), out, "dense bias");
        dense->setBias (bias.data());
        return dense;
    }

    // The kernel is nested as [step][input within group][output], and setWeight takes these in the
    // reverse order.
    std::unique_ptr<Layer<float>> createConv1D (const json& layer, int in, Budget& budget)
    {
        const int out = readLastOfShape (layer, "shape");
        const int kernel = readSize (layer.at ("kernel_size"), "kernel_size");
        const int dilation = readInt (layer, "dilation", 1, 1);
        const int groups = readInt (layer, "groups", 1, 1);

        // Must precede the division below, which would otherwise drop a remainder: 5 inputs in 2
        // groups would become 2 per group.
        if (in % groups != 0 || out % groups != 0)
            fail ("conv1d groups do not divide its inputs and outputs");

        const int inPerGroup = in / groups;
        budget.take (kernel, inPerGroup, out);
        budget.take (out);
        // Charges the input history the dilated kernel spans: kernel 3 with dilation 2 reaches
        // over (3 - 1) * 2 + 1 = 5 frames of in values. The cast keeps the product out of int
        // range trouble.
        budget.take ((long long) (kernel - 1) * dilation + 1, in);

        const auto& weights = layer.at ("weights");
        const auto& kernelValues = elementAt (weights, 0, "conv1d kernel");
        expectArray (kernelValues, (size_t) kernel, "conv1d kernel");

        auto conv = std::make_unique<Conv1D<float>> (in, out, kernel, dilation, groups);

        // The outer array's length was checked above; readMatrix checks the shape of each step's
        // matrix.
        for (int k = 0; k < kernel; ++k)
            readMatrix (kernelValues[(size_t) k], inPerGroup, out, "conv1d kernel",
                        [&] (int i, int o, float v) { conv->setWeight (o, i, k, v); });

        conv->setBias (readVector (elementAt (weights, 1, "conv1d bias"), out, "conv1d bias"));
        return conv;
    }

    std::unique_ptr<Layer<float>> createConv2D (const json& layer, int in, Budget& budget)
    {
        const int kernelTime = readSize (layer.at ("kernel_size_time"), "kernel_size_time");
        const int kernelFeature = readSize (layer.at ("kernel_size_feature"), "kernel_size_feature");
        const int dilation = readInt (layer, "dilation", 1, 1);
        const int stride = readInt (layer, "strides", 1, 1);
        const int filtersIn = readSize (layer.at ("num_filters_in"), "num_filters_in");
        const int featuresIn = readSize (layer.at ("num_features_in"), "num_features_in");
        const int filtersOut = readSize (layer.at ("num_filters_out"), "num_filters_out");
        // A missing padding key, or any value other than "valid", counts as not valid.
        const bool valid = layer.contains ("padding") && layer.at ("padding") == "valid";

        // The incoming frame is flat, so its length must equal filters times features. The product
        // is taken in 64 bits because two sizes of 65536 would overflow an int.
        if ((long long) filtersIn * featuresIn != in)
            fail ("conv2d expects " + std::to_string ((long long) filtersIn * featuresIn) + " inputs, the layer before gives " + std::to_string (in));

        const int featuresOut = Conv2D<float>::getNumFeaturesOut (featuresIn, kernelFeature, stride, valid);

        // Bounds the flattened output before the layer is built, since that count becomes the next
        // layer's input size.
        if (featuresOut < 1 || (long long) featuresOut * filtersOut > maxLayerSize)
            fail ("conv2d has no valid output size");

        budget.take (kernelTime, kernelFeature, filtersIn, filtersOut);
        budget.take ((long long) (kernelTime - 1) * dilation + 1, in);

        const auto& weights = layer.at ("weights");
        const auto& kernelValues = elementAt (weights, 0, "conv2d kernel");
        expectArray (kernelValues, (size_t) kernelTime, "conv2d kernel");

        // Both outer dimensions must be checked before the loops below index them; readMatrix
        // covers the two inner ones.
        for (auto& row : kernelValues)
            expectArray (row, (size_t) kernelFeature, "conv2d kernel row");

        auto conv = std::make_unique<Conv2D<float>> (filtersIn, filtersOut, featuresIn, kernelTime, kernelFeature, dilation, stride, valid);

        for (int kt = 0; kt < kernelTime; ++kt)
            for (int kf = 0; kf < kernelFeature; ++kf)
                readMatrix (kernelValues[(size_t) kt][(size_t) kf], filtersIn, filtersOut, "conv2d kernel",
                            [&] (int ci, int co, float v) { conv->setWeight (kt, kf, ci, co, v); });

        conv->setBias (readVector (elementAt (weights, 1, "conv2d bias"), filtersOut, "conv2d bias"));
        return conv;
    }

    // Serves both recurrent kinds; numGates must fit LayerType, 3 for GRU and 4 for LSTM. Matrix
    // columns run gate by gate: with 8 outputs, column 17 is gate 2, output 1.
    template <typename LayerType>
    std::unique_ptr<Layer<float>> createRecurrent (const json& layer, int in, int numGates, Budget& budget)
    {
        const int out = readLastOfShape (layer, "shape");
        // Covers the input kernel, the recurrent kernel and two bias rows. The LSTM has just one
        // bias row, so its charge is slightly high: 1 input and 8 outputs cost 11 * 4 * 8 = 352
        // for 320 stored weights.
        budget.take (in + out + 2, numGates, out);
        // Charges working state as well: for an LSTM this is 10 values per output, which covers
        // its four gates, hidden and cell value.
        budget.take (2 * numGates + 2, out);

        const auto& weights = layer.at ("weights");
        const auto name = std::string (numGates == 3 ? "gru" : "lstm");
        auto recurrent = std::make_unique<LayerType> (in, out);

        readMatrix (elementAt (weights, 0, name + " kernel"), in, numGates * out, name + " kernel",
                    [&] (int r, int c, float v) { recurrent->setWVal (r, c, v); });
        readMatrix (elementAt (weights, 1, name + " recurrent kernel"), out, numGates * out, name + " recurrent kernel",
                    [&] (int r, int c, float v) { recurrent->setUVal (r, c, v); });

        // The choice is made at compile time because the two setBVal signatures differ: the GRU
        // takes a row and a column, the LSTM a column alone, so the other branch would not
        // compile.
        if constexpr (std::is_same_v<LayerType, GRULayer<float>>)
        {
            readMatrix (elementAt (weights, 2, "gru bias"), 2, numGates * out, "gru bias",
                        [&] (int r, int c, float v) { recurrent->setBVal (r, c, v); });
        }
        else
        {
            const auto bias = readVector (elementAt (weights, 2, "lstm bias"), numGates * out, "lstm bias");

            for (size_t c = 0; c < bias.size(); ++c)
                recurrent->setBVal ((int) c, bias[c]);
        }

        return recurrent;
    }

    // Flattens any nesting depth in document order, so [[0.1], [0.2]] and [0.1, 0.2] give the same
    // list.
    void collectNumbers (const json& value, std::vector<float>& target, size_t limit, const std::string& what)
    {
        if (value.is_array())
        {
            for (auto& e : value)
                collectNumbers (e, target, limit, what);

            return;
        }

        // Tested before each append, so target never grows past limit, however long the document's
        // array is.
        if (target.size() >= limit)
            fail (what + " holds more values than the layer");

        target.push_back (toFloat (value, what));
    }

    std::unique_ptr<Layer<float>> createPRelu (const json& layer, int in, Budget& budget)
    {
        budget.take (in);
        std::vector<float> alpha;
        collectNumbers (elementAt (layer.at ("weights"), 0, "prelu alpha"), alpha, (size_t) in, "prelu alpha");

        // Nested empty arrays pass collectNumbers without adding a value. Any count from 1 to in
        // goes on to setAlphaVals.
        if (alpha.empty())
            fail ("prelu alpha is empty");

        auto prelu = std::make_unique<PReLUActivation<float>> (in);
        prelu->setAlphaVals (alpha);
        return prelu;
    }

    // In the plain form each input is its own filter with one feature; the 2D form reads both
    // counts and requires their product to equal in.
    std::unique_ptr<Layer<float>> createBatchNorm (const json& layer, int in, bool twoD, Budget& budget)
    {
        int filters = in, features = 1;

        if (twoD)
        {
            filters = readSize (layer.at ("num_filters_in"), "num_filters_in");
            features = readSize (layer.at ("num_features_in"), "num_features_in");

            if ((long long) filters * features != in)
                fail ("batchnorm2d expects " + std::to_string ((long long) filters * features) + " inputs, the layer before gives " + std::to_string (in));
        }

        budget.take (5, filters);
        const auto& weights = layer.at ("weights");

        if (! weights.is_array() || (weights.size() != 4 && weights.size() != 2))
            fail ("batchnorm weights must hold gamma, beta, mean and variance, or mean and variance");

        auto norm = std::make_unique<BatchNormLayer<float>> (filters, features, twoD);
        // Walks the weights in order, so mean and variance are found at 2 and 3 after gamma and
        // beta, or at 0 and 1 without them.
        size_t next = 0;

        if (weights.size() == 4)
        {
            norm->setGamma (readVector (weights[next++], filters, "batchnorm gamma"));
            norm->setBeta (readVector (weights[next++], filters, "batchnorm beta"));
        }

        norm->setRunningMean (readVector (weights[next++], filters, "batchnorm mean"));
        auto variance = readVector (weights[next], filters, "batchnorm variance");
        const float epsilon = layer.contains ("epsilon") ? toFloat (layer.at ("epsilon"), "epsilon") : 0.001f;

        // Checks the sum, not the variance alone: a variance of 0 passes with the default epsilon
        // of 0.001 but fails with an epsilon of 0.
        for (auto v : variance)
            if (! (v + epsilon > 0.0f))
                fail ("batchnorm variance plus epsilon must be positive");

        norm->setRunningVariance (variance);
        norm->setEpsilon (epsilon);
        return norm;
    }
}

//==============================================================================
std::unique_ptr<Model<float>> json_parser::parseJson (const nlohmann::json& document, bool /*debug*/)
{
    if (! document.is_object())
        fail ("the model document is not an object");

    const int numInputs = readLastOfShape (document, "in_shape");
    const auto& layers = document.at ("layers");

    if (! layers.is_array())
        fail ("layers is not an array");

    Budget budget;
    // Held locally until the end, so an exception in a later layer also frees the layers already
    // added.
    auto model = std::make_unique<Model<float>> (numInputs);
    // The value count at the current point of the chain. With 3 inputs, a dense layer of 8 outputs
    // and "tanh", it goes from 3 to 8, and the activation is built with 8.
    int size = numInputs;

    for (auto& layer : layers)
    {
        if (! layer.is_object())
            fail ("a layer is not an object");

        const auto type = layer.at ("type").get<std::string>();
        std::unique_ptr<Layer<float>> created;

        if (type == "dense" || type == "time-distributed-dense")   created = createDense (layer, size, budget);
        else if (type == "conv1d")                                  created = createConv1D (layer, size, budget);
        else if (type == "conv2d")                                  created = createConv2D (layer, size, budget);
        else if (type == "gru")                                     created = createRecurrent<GRULayer<float>> (layer, size, 3, budget);
        else if (type == "lstm")                                    created = createRecurrent<LSTMLayer<float>> (layer, size, 4, budget);
        else if (type == "prelu")                                   created = createPRelu (layer, size, budget);
        else if (type == "batchnorm")                               created = createBatchNorm (layer, size, false, budget);
        else if (type == "batchnorm2d")                             created = createBatchNorm (layer, size, true, budget);

        // An unrecognised type leaves created null: no layer is added and size stays, but its
        // activation is still handled below.
        if (created != nullptr)
        {
            // Charges the output buffer that addLayer allocates. out_size must be read before the
            // move, which leaves created null.
            budget.take (created->out_size);
            size = created->out_size;
            model->addLayer (std::move (created));
        }

        if (layer.contains ("activation"))
        {
            const auto& name = layer.at ("activation");

            // A null or otherwise non-string activation adds nothing.
            if (name.is_string())
                if (auto activation = createActivation (name.get<std::string>(), size))
                {
                    budget.take (size);
                    model->addLayer (std::move (activation));
                }
        }
    }

    return model;
}

// The prefix is joined to the names as it stands, so it must bring its own separator, as in "fc1."
// for "fc1.weight". Rows are outputs here, the transpose of the kernel createDense reads.
void torch_helpers::loadDense (const nlohmann::json& document, const std::string& prefix, Dense<float>& dense)
{
    if (! document.is_object())
        fail ("the weights document is not an object");

    const auto weightKey = prefix + "weight";
    const auto biasKey = prefix + "bias";

    // Every value is checked before the first is written: a malformed matrix leaves the layer as it was.
    std::vector<float> values;
    values.reserve ((size_t) dense.in_size * (size_t) dense.out_size);
    readMatrix (document.at (weightKey), dense.out_size, dense.in_size, weightKey,
                [&] (int, int, float v) { values.push_back (v); });

    // readMatrix delivered the values row by row, so with 3 inputs the weight of output 1 and
    // input 2 is at 1 * 3 + 2 = 5.
    for (int o = 0; o < dense.out_size; ++o)
        for (int i = 0; i < dense.in_size; ++i)
            dense.setWeight (o, i, values[(size_t) o * (size_t) dense.in_size + (size_t) i]);

    const auto bias = readVector (document.at (biasKey), dense.out_size, biasKey);
    dense.setBias (bias.data());
}

} // namespace RTNeural
