// Feeds arbitrary bytes to the readers of neural model files: a choice byte picks the layer-list
// description (read by the guarded JSON reader, as outside texts are, with a weights document
// after the first newline), the printed PyTorch listing,
// the TensorFlow-format model document or the WaveNet amp model's weights. Whatever a reader
// accepts must run a frame; sizes a document only claims must not take memory.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "engine/neural/DynamicModel.h"
#include "engine/neural/LayerInfo.h"
#include "engine/neural/NAMModel.h"
#include "engine/neural/TensorFlowModel.h"

#include <cstddef>
#include <cstdint>

namespace
{
    // Sizes chain from layer to layer, 1 to 8 to 8 to 1. The names "net.0" and "net.2" are the
    // prefixes of the keys in the weights below; the Tanh layer has no weights and so no keys
    // there.
    const char* description = R"([{"type": "Linear", "name": "net.0", "inputs": 1, "outputs": 8, "isActivation": false},
{"type": "Tanh", "name": "net.1", "inputs": 8, "outputs": 8, "isActivation": true},
{"type": "Linear", "name": "net.2", "inputs": 8, "outputs": 1, "isActivation": false}])";

    // A weight matrix has one row per output and one column per input: eight rows of one for
    // "net.0", one row of eight for "net.2". A bias has one number per output.
    const char* weights = R"({"net.0.weight": [[1],[2],[3],[4],[5],[6],[7],[8]], "net.0.bias": [0,0,0,0,0,0,0,0],)"
                          R"( "net.2.weight": [[1,2,3,4,5,6,7,8]], "net.2.bias": [0.5]})";

    const char* listing = "Model(\n  (net): Sequential(\n    (0): Linear(in_features=1, out_features=8, bias=True)\n"
                          "    (1): Tanh()\n    (2): Linear(in_features=8, out_features=1, bias=True)\n  )\n)";

    // Each layer's last shape entry is the next one's input size: 2, 2, 2, 1, 2, 2, 2 from the
    // input on. The recurrent rows hold a group of units for each gate: the GRU's 3 times 2 units
    // make 6 numbers, the LSTM's 4 times 1 unit make 4.
    const char* tensorFlow = R"({"in_shape": [null, 2], "layers": [
{"type": "conv1d", "shape": [null, null, 2], "kernel_size": [2], "dilation": [2], "weights": [[[[1, 0], [0, 1]], [[0.5, 0], [0, 0.5]]], [0, 0]]},
{"type": "gru", "shape": [null, null, 2], "weights": [[[1,0,0,1,0,0],[0,1,0,0,1,0]], [[1,0,0,1,0,0],[0,1,0,0,1,0]], [[0,0,0,0,0,0],[0,0,0,0,0,0]]]},
{"type": "lstm", "shape": [null, null, 1], "weights": [[[1,0,0,1],[0,1,0,0]], [[1,0,0,1]], [0,0,0,0]]},
{"type": "dense", "shape": [null, 2], "activation": "softmax", "weights": [[[1, 2]], [0, 0]]},
{"type": "prelu", "shape": [null, 2], "weights": [[0.1, 0.2]]},
{"type": "batchnorm", "shape": [null, 2], "epsilon": 0.001, "weights": [[1, 1], [0, 0], [0, 0], [1, 1]]}]})";

    // Writes exactly as many values as the model has weights, by its own constant, so the seed
    // keeps fitting if that changes. The values cycle from 0 to 0.06: index 8 gives 0.01.
    juce::String namWeights()
    {
        juce::String text ("{\"weights\": [");

        for (int i = 0; i < orvo::NAMWaveNet::numWeights; ++i)
            text << (i > 0 ? "," : "") << juce::String ((i % 7) * 0.01f);

        return text + "]}";
    }

    void runFrames (orvo::NeuralNetwork::ModelBase& model)
    {
        // One element more than the model reports, so that a model with no inputs or outputs still
        // gets a valid pointer.
        std::vector<float> in ((size_t) model.getNumInputs() + 1, 0.5f), out ((size_t) model.getNumOutputs() + 1);

        // Repeated so that the later frames meet the state the earlier ones left in recurrent and
        // convolution layers.
        for (int i = 0; i < 3; ++i)
            model.process (in.data(), out.data());

        model.reset();
    }

    template <typename Function>
    void guarded (Function&& f)
    {
        // Only a juce::Result counts as a reader's refusal. Any other exception passes through and
        // ends the run.
        try
        {
            f();
        }
        catch (const juce::Result&)
        {
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // The choice bytes match the cases of the switch below. The description loses its line breaks
    // because case 0 splits at the first one, which would otherwise cut the list off after its
    // first layer.
    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (juce::String (description).removeCharacters ("\n") + "\n" + weights)),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (listing)),
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText (tensorFlow)),
        FuzzCorpus::withChoice (3, FuzzCorpus::fromText (namWeights())),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The choice byte has to exist, and size - 1 would wrap around at zero. A single byte goes on
    // with an empty text.
    if (size < 1)
        return 0;

    // Model texts reach the readers as script strings or through the file reader, which both
    // hold valid UTF-8.
    const auto* start = reinterpret_cast<const char*> (data + 1);

    if (! juce::CharPointer_UTF8::isValidString (start, (int) size - 1))
        return 0;

    const auto text = juce::String::fromUTF8 (start, (int) size - 1);

    switch (data[0] % 4)
    {
        case 0:
            guarded ([&]
            {
                // Without a newline the whole text is the description and the weights text is
                // empty.
                orvo::DynamicModel model (orvo::JsonReader::parse (text.upToFirstOccurrenceOf ("\n", false, false)));
                model.loadWeights (text.fromFirstOccurrenceOf ("\n", false, false));
                runFrames (model);
                // The clone is a temporary that lives until runFrames() returns. It is taken after
                // the original has run and been reset.
                runFrames (*model.clone());
            });
            break;

        case 1:
            guarded ([&]
            {
                orvo::LayerInfoList list;
                list.parsePytorchText (text);
                // The listing holds no weights and none are loaded, so the frames run on what the
                // constructor set up.
                orvo::DynamicModel model (list.toVar());
                runFrames (model);
            });
            break;

        case 2:
            guarded ([&]
            {
                nlohmann::json document;

                // The parser reports bad syntax with its own exception type, which guarded() does
                // not catch. Only the parse is covered: a std::exception from the model itself
                // still ends the run.
                try
                {
                    document = nlohmann::json::parse (text.toStdString());
                }
                catch (const std::exception&)
                {
                    return;
                }

                orvo::TensorFlowModel model (document);
                runFrames (model);
            });
            break;

        // Reached by remainder 3 alone, for instance a choice byte of 7. No guard surrounds it, so
        // even a juce::Result would end the run, and the frame is processed whatever loadWeights()
        // made of the text.
        default:
        {
            auto model = std::make_unique<orvo::NAMModel> (juce::var());
            model->loadWeights (text);
            float x = 0.25f, y = 0.0f;
            model->process (&x, &y);
            break;
        }
    }

    return 0;
}
