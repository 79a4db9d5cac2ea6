/*
 * Converts between layer records, description values and RTNeural layer stacks. Records come from
 * a description or a printed PyTorch listing, and createModel checks them in order while adding
 * one layer for each. applyWeights then pairs records and layers by index, so the list must not
 * change between the two calls. A record's name links it to its entries in the weights document.
 */
#include "engine/neural/LayerInfo.h"

#include "engine/neural/rtneural/RTNeuralActivations.h"
#include "engine/neural/rtneural/RTNeuralJsonParser.h"

namespace orvo
{

namespace LayerIds
{
    static const juce::Identifier Linear ("Linear");
    static const juce::Identifier Tanh ("Tanh");
    static const juce::Identifier ReLU ("ReLU");
    static const juce::Identifier Sigmoid ("Sigmoid");
    static const juce::Identifier Sequential ("Sequential");
}

namespace LayerProperties
{
    static const juce::Identifier type ("type");
    static const juce::Identifier name ("name");
    static const juce::Identifier inputs ("inputs");
    static const juce::Identifier outputs ("outputs");
    static const juce::Identifier isActivation ("isActivation");
}

// JUCE's Identifier asserts on an empty string, so an empty text becomes the null identifier,
// which createModel refuses as an unknown kind.
static juce::Identifier toIdentifier (const juce::String& text)
{
    return text.isEmpty() ? juce::Identifier() : juce::Identifier (text);
}

LayerInfoList::LayerInfoList (const juce::var& description)
{
    if (! description.isArray())
        return;

    for (const auto& element : *description.getArray())
    {
        LayerInfo info;
        // A missing property reads as a void value, which turns into an empty text, 0 or false
        // instead of an error.
        info.type = toIdentifier (element[LayerProperties::type].toString());
        info.name = element[LayerProperties::name].toString();
        info.inputs = (int) element[LayerProperties::inputs];
        info.outputs = (int) element[LayerProperties::outputs];
        info.isActivation = (bool) element[LayerProperties::isActivation];
        add (info);
    }
}

// Works line by line. The lines "(net): Sequential(" and "(0): Linear(in_features=4,
// out_features=8, bias=True)" give one record named "net.0" of kind Linear with 4 inputs and 8
// outputs.
void LayerInfoList::parsePytorchText (const juce::String& text)
{
    juce::String prefix;
    LayerInfoList parsed;

    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trim();

        // A closing line ends the container, so the names after it get no prefix.
        if (line.startsWith (")") && prefix.isNotEmpty())
            prefix = {};

        // This passes over the module's own heading, closing brackets and blank lines.
        if (! line.startsWith ("("))
            continue;

        auto parts = juce::StringArray::fromTokens (line, ":", "");
        // StringArray gives an empty string for an index out of range, so a line without a colon
        // yields a record with no kind rather than a bad access.
        auto part = [&] (int i) { return parts[i]; };

        LayerInfo info;
        info.name = (prefix.isNotEmpty() ? prefix + "." : juce::String()) + part (0).removeCharacters ("()");

        const auto kind = part (1);
        info.type = toIdentifier (kind.upToFirstOccurrenceOf ("(", false, false).trim());

        // Cutting at the last closing bracket keeps brackets inside the arguments. "Tanh()" leaves
        // nothing, so its sizes stay 0 until the loop over the parsed records fills them in.
        const auto arguments = kind.fromFirstOccurrenceOf ("(", false, false)
                                   .upToLastOccurrenceOf (")", false, false).trim();

        for (auto argument : juce::StringArray::fromTokens (arguments, ",", ""))
        {
            argument = argument.trim();
            const auto key = argument.upToFirstOccurrenceOf ("=", false, false);
            const auto value = argument.fromFirstOccurrenceOf ("=", false, false);

            // The leading digits only; a number beyond an int reads as the largest int, which
            // building the stack refuses.
            auto number = [&]
            {
                const auto digits = value.initialSectionContainingOnly ("0123456789");
                return digits.length() > 9 ? std::numeric_limits<int>::max() : digits.getIntValue();
            };

            // Other arguments, such as bias, are skipped.
            if (key == "in_features")
                info.inputs = number();
            else if (key == "out_features")
                info.outputs = number();
        }

        // The name already holds any outer prefix, so a container "b" inside "a" gives its layers
        // the prefix "a.b".
        if (info.type == LayerIds::Sequential)
            prefix = info.name;

        parsed.add (info);
    }

    // Containers have to go before the sizes are filled in: they have no outputs of their own, and
    // an activation following one would inherit 0.
    parsed.removeIf ([] (const LayerInfo& l) { return l.type == LayerIds::Sequential; });

    // An activation prints no sizes and takes them from the record before it, in order, so a run
    // of activations passes the size along: after a Linear with 8 outputs, each gets 8 and 8. The
    // first record has no predecessor and stays as parsed.
    for (int i = 1; i < parsed.size(); ++i)
    {
        auto& info = parsed.getReference (i);

        if (info.inputs == 0)
        {
            info.isActivation = true;
            info.inputs = parsed.getReference (i - 1).outputs;
            info.outputs = info.inputs;
        }
    }

    // Appending comes last, so the sizes are derived only within this text and not from records
    // the list already held.
    addArray (parsed);
}

static juce::var toObject (const LayerInfo& info)
{
    auto* object = new juce::DynamicObject();
    // The null identifier is written as an empty text, which the constructor turns back into a
    // null identifier.
    object->setProperty (LayerProperties::type, info.type.isValid() ? info.type.toString() : juce::String());
    object->setProperty (LayerProperties::name, info.name);
    object->setProperty (LayerProperties::inputs, info.inputs);
    object->setProperty (LayerProperties::outputs, info.outputs);
    object->setProperty (LayerProperties::isActivation, info.isActivation);
    return juce::var (object);
}

juce::var LayerInfoList::toVar() const
{
    juce::Array<juce::var> elements;

    for (const auto& info : *this)
        elements.add (toObject (info));

    return juce::var (elements);
}

juce::var LayerInfoList::describeModel (const RTNeural::Model<float>& model)
{
    juce::Array<juce::var> elements;

    for (const auto& layer : model.layers)
    {
        LayerInfo info;
        info.name = juce::String (layer->getName());
        info.inputs = layer->in_size;
        info.outputs = layer->out_size;

        auto* l = layer.get();

        // The casts match only the exact template arguments that createModel uses; if one side
        // changes, the other has to follow. A layer of another class keeps an empty type and isn't
        // marked as an activation.
        if (dynamic_cast<RTNeural::Dense<float>*> (l) != nullptr)
            info.type = LayerIds::Linear;
        else if (dynamic_cast<RTNeural::TanhActivation<float, RTNeural::DefaultMathsProvider>*> (l) != nullptr)
            info.type = LayerIds::Tanh;
        else if (dynamic_cast<RTNeural::ReLuActivation<float>*> (l) != nullptr)
            info.type = LayerIds::ReLU;
        else if (dynamic_cast<RTNeural::SigmoidActivation<float, RTNeural::DefaultMathsProvider>*> (l) != nullptr)
            info.type = LayerIds::Sigmoid;

        info.isActivation = info.type.isValid() && info.type != LayerIds::Linear;
        elements.add (toObject (info));
    }

    return juce::var (elements);
}

// Each layer is created only after its record has passed the checks on kind, sizes, chaining and
// total, so an oversized layer is refused before its memory is taken.
std::unique_ptr<RTNeural::Model<float>> LayerInfoList::createModel() const
{
    auto model = std::make_unique<RTNeural::Model<float>> (getNumInputs());
    long long parameters = 0;

    auto checkSize = [] (const LayerInfo& info, int value)
    {
        if (value < 0 || value > RTNeural::maxLayerSize)
            throw juce::Result::fail ("Layer " + info.name + " has a size outside 0 to " + juce::String (RTNeural::maxLayerSize));
    };

    for (int i = 0; i < size(); ++i)
    {
        const auto& info = getReference (i);
        std::unique_ptr<RTNeural::Layer<float>> layer;

        // The branches that create the layer end in a plain else for Sigmoid and rely on this
        // test. A new kind needs an entry here and a branch there.
        const bool known = info.type == LayerIds::Linear || info.type == LayerIds::Tanh
                        || info.type == LayerIds::ReLU || info.type == LayerIds::Sigmoid;

        if (! known)
            throw juce::Result::fail ("Can't create layer with ID " + (info.type.isValid() ? info.type.toString() : juce::String()));

        checkSize (info, info.inputs);

        // A layer reads the whole output buffer of the one before it: the sizes must chain.
        if (i > 0 && info.inputs != model->layers.back()->out_size)
            throw juce::Result::fail ("Layer " + info.name + " takes " + juce::String (info.inputs)
                                        + " inputs, the layer before gives " + juce::String (model->layers.back()->out_size));

        // Weights, biases and every layer's frame buffer count alike: a short description
        // listing many wide activations must not take gigabytes.
        if (info.type == LayerIds::Linear)
            checkSize (info, info.outputs);

        // The 2 stands for the bias and the output value of each output. A Linear from 4 to 8
        // counts (4 + 2) * 8 = 48, and a Tanh behind it adds 8. The product is taken in 64 bits
        // because it could overflow an int.
        parameters += info.type == LayerIds::Linear ? ((long long) info.inputs + 2) * info.outputs
                                                    : (long long) info.inputs;

        if (parameters > RTNeural::maxModelParameters)
            throw juce::Result::fail ("The model needs more than " + juce::String (RTNeural::maxModelParameters) + " weights");

        if (info.type == LayerIds::Linear)
            layer = std::make_unique<RTNeural::Dense<float>> (info.inputs, info.outputs);
        else if (info.type == LayerIds::Tanh)     layer = std::make_unique<RTNeural::TanhActivation<float, RTNeural::DefaultMathsProvider>> (info.inputs);
        else if (info.type == LayerIds::ReLU)     layer = std::make_unique<RTNeural::ReLuActivation<float>> (info.inputs);
        else                                      layer = std::make_unique<RTNeural::SigmoidActivation<float, RTNeural::DefaultMathsProvider>> (info.inputs);

        model->addLayer (std::move (layer));
    }

    // An activation's announced outputs aren't compared with its inputs above, so a final Tanh
    // with 8 inputs and 10 outputs is caught here. DynamicModel copies the announced number from
    // the stack's output, and a larger one would read past its end.
    if (getNumOutputs() > model->getOutSize())
        throw juce::Result::fail ("The model announces " + juce::String (getNumOutputs()) + " outputs, its last layer gives "
                                    + juce::String (model->getOutSize()));

    return model;
}

juce::Result LayerInfoList::applyWeights (RTNeural::Model<float>& model, const nlohmann::json& weights) const
{
    // Both limits are checked, so a list longer than the stack never reaches a layer that doesn't
    // exist.
    for (int i = 0; i < size() && i < (int) model.layers.size(); ++i)
    {
        const auto& info = getReference (i);

        // The flag decides, not the kind: a Tanh record without it goes on to the next test and
        // fails as an unknown type.
        if (info.isActivation)
            continue;

        if (info.type != LayerIds::Linear)
            return juce::Result::fail ("Unknown type " + (info.type.isValid() ? info.type.toString() : juce::String()));

        // The cast confirms that the layer at this index really is a dense one, in case the stack
        // was built from another list.
        auto* dense = dynamic_cast<RTNeural::Dense<float>*> (model.layers[(size_t) i].get());

        if (dense == nullptr)
            return juce::Result::fail ("Unknown type " + info.type.toString());

        try
        {
            // The dot completes the key prefix: the record "net.0" looks up keys that begin with
            // "net.0.". Anything thrown for a standard exception ends the loop as a failed result.
            RTNeural::torch_helpers::loadDense (weights, (info.name + ".").toStdString(), *dense);
        }
        catch (const std::exception& e)
        {
            return juce::Result::fail (e.what());
        }
    }

    return juce::Result::ok();
}

} // namespace orvo
