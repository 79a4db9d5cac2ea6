/*
 * Tests how LayerInfoList turns a PyTorch text listing or a JSON-style description into layer
 * records, and how it writes records back out. Parsed lists are compared field by field through
 * expectRecords. The last test goes the whole way from listing to records to a built model and
 * back to a description, where the names come from the built layers and no longer from the
 * listing.
 */
#include "engine/neural/LayerInfo.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// The plain form of a record; an empty type string stands for a record without a valid type.
struct Expected
{
    const char* type;
    const char* name;
    int inputs, outputs;
    bool isActivation;
};

// Compares in order. The size assertion leaves this helper at once, so the loop never reads past
// the end of a shorter list.
void expectRecords (const LayerInfoList& list, std::initializer_list<Expected> expected)
{
    ASSERT_EQ (list.size(), (int) expected.size());
    int i = 0;

    for (const auto& e : expected)
    {
        const auto& r = list.getReference (i++);
        // A record without a type holds an invalid Identifier, which is mapped to an empty string
        // so it can be compared with "".
        EXPECT_EQ (r.type.isValid() ? r.type.toString() : juce::String(), juce::String (e.type)) << i;
        EXPECT_EQ (r.name, juce::String (e.name)) << i;
        EXPECT_EQ (r.inputs, e.inputs) << i;
        EXPECT_EQ (r.outputs, e.outputs) << i;
        EXPECT_EQ (r.isActivation, e.isActivation) << i;
    }
}

// The container's name becomes a prefix, so the three layers are called net.0, net.1 and net.2.
// Tanh lists no sizes and takes 8 from the layer before it.
const char* nestedListing = R"(Model(
  (net): Sequential(
    (0): Linear(in_features=1, out_features=8, bias=True)
    (1): Tanh()
    (2): Linear(in_features=8, out_features=1, bias=True)
  )
))";

TEST (LayerInfoList, PytorchListingOfANamedSequentialGivesPrefixedRecords)
{
    LayerInfoList list;
    list.parsePytorchText (nestedListing);
    expectRecords (list, { { "Linear", "net.0", 1, 8, false }, { "Tanh", "net.1", 8, 8, true }, { "Linear", "net.2", 8, 1, false } });
}

TEST (LayerInfoList, PytorchListingCasesTable)
{
    struct Case { const char* text; std::initializer_list<Expected> records; };

    // Sizes of a layer without in_features and out_features come from the outputs of the record
    // before it, as with ReLU taking 3 and 3 in the first case. With no record before it they stay
    // 0. An empty text gives an empty list.
    const Case cases[] = {
        // without the inner container the names are the indices
        { "Sequential(\n  (0): Linear(in_features=2, out_features=3, bias=True)\n  (1): ReLU()\n)",
          { { "Linear", "0", 2, 3, false }, { "ReLU", "1", 3, 3, true } } },
        // one closing line forgets every level of prefix
        { "M(\n (a): Sequential(\n  (b): Sequential(\n   (0): Linear(in_features=1, out_features=2)\n  )\n  (1): Sigmoid()\n ))",
          { { "Linear", "a.b.0", 1, 2, false }, { "Sigmoid", "1", 2, 2, true } } },
        // an activation first keeps its zero sizes and is not an activation
        { "S(\n (0): Tanh()\n (1): Linear(in_features=4, out_features=2)\n)",
          { { "Tanh", "0", 0, 0, false }, { "Linear", "1", 4, 2, false } } },
        // a kind outside the four ids is sized like an activation
        { "S(\n (0): Linear(in_features=4, out_features=2)\n (1): Dropout(p=0.5)\n)",
          { { "Linear", "0", 4, 2, false }, { "Dropout", "1", 2, 2, true } } },
        // a layer line without ':' has no type
        { "S(\n (xyz)\n)", { { "", "xyz", 0, 0, false } } },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        LayerInfoList list;
        list.parsePytorchText (c.text);
        SCOPED_TRACE (c.text);
        expectRecords (list, c.records);
    }
}

// The text "3" converts to the number 3 and the number 0 to false, and absent properties become an
// empty type, zero sizes and false. Writing the list back gives the converted values with all five
// properties present.
TEST (LayerInfoList, DescriptionValueRoundTripsWithConversions)
{
    const auto description = juce::JSON::parse (R"([{"type": "Linear", "name": "l", "inputs": "3", "outputs": 2, "isActivation": 0}, {"name": "n"}])");
    LayerInfoList list (description);
    expectRecords (list, { { "Linear", "l", 3, 2, false }, { "", "n", 0, 0, false } });

    EXPECT_EQ (juce::JSON::toString (list.toVar(), true),
               R"([{"type": "Linear", "name": "l", "inputs": 3, "outputs": 2, "isActivation": false}, {"type": "", "name": "n", "inputs": 0, "outputs": 0, "isActivation": false}])");
}

// A description that is not an array is not an error here: it acts like an empty one, and the
// counts must not reach for a first or last record.
TEST (LayerInfoList, NonArrayDescriptionGivesAnEmptyListWithZeroCounts)
{
    LayerInfoList list (juce::var ("text"));
    EXPECT_TRUE (list.isEmpty());
    EXPECT_EQ (list.getNumInputs(), 0);
    EXPECT_EQ (list.getNumOutputs(), 0);
}

TEST (LayerInfoList, DescribeModelReportsTheLayersOwnNames)
{
    LayerInfoList list;
    list.parsePytorchText (nestedListing);
    auto model = list.createModel();

    // The model reports "dense" and "tanh" where the listing gave net.0 and net.1, so the names in
    // this description do not match the weight keys of the listing. Types, sizes and order are
    // kept.
    const auto description = LayerInfoList::describeModel (*model);
    ASSERT_EQ (description.size(), 3);
    EXPECT_EQ (description[0]["name"].toString(), "dense");
    EXPECT_EQ (description[1]["name"].toString(), "tanh");
    EXPECT_EQ (description[1]["type"].toString(), "Tanh");
    EXPECT_TRUE ((bool) description[1]["isActivation"]);
    EXPECT_EQ ((int) description[2]["inputs"], 8);
    EXPECT_EQ ((int) description[2]["outputs"], 1);
}

} // namespace
} // namespace orvo
