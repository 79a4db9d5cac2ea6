#pragma once

#include "engine/neural/rtneural/RTNeuralDense.h"

#include <nlohmann/json.hpp>

namespace RTNeural
{

namespace json_parser
{
    /** Builds a layer stack from a model document: "in_shape" (its last element is the input
        count) and "layers", each with "type", "shape" (its last element is the output count),
        "weights" and optionally "activation". Every size and weight array is checked before
        anything is allocated; a document that claims more than maxLayerSize values for a layer
        or maxModelParameters in all, holds a weight that is not a finite float or has arrays
        of the wrong sizes throws a std::exception whose text says what is wrong.
    */
    std::unique_ptr<Model<float>> parseJson (const nlohmann::json& document, bool debug = false);
}

namespace torch_helpers
{
    /** Loads a dense layer's weights from a PyTorch-style document: prefix + "weight" holds one
        row per output of one number per input, prefix + "bias" one number per output. The
        weights are set before the bias is read, so a missing bias leaves the new weights in
        place. Throws a std::exception naming the member that is missing or malformed.
    */
    void loadDense (const nlohmann::json& document, const std::string& prefix, Dense<float>& dense);
}

} // namespace RTNeural
