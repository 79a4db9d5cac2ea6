/*
 * Runs each math operator node over a swept test signal and compares the result with a
 * double-precision formula, then pins the mapper, the per-voice values and the factory that lists
 * and creates the nodes. A table of type-erased cases lets one loop drive many node types through
 * both block and single-frame processing. The operators work in place, so expected values are
 * computed from a regenerated input rather than from the buffer. The factory tests register the
 * node library themselves before they create nodes by path, and so do not depend on the order in
 * which tests run.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/math/MathFactory.h"
#include "lattix/nodes/math/MapNode.h"
#include "lattix/nodes/math/OpNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lattix;

namespace
{
using O = math::Operations;

/** An operation type erased for the table: block and frame processing at a value. */
struct OpCase
{
    const char* id;
    float value;
    // Evaluated in double precision, so the rounding of the reference stays well below the
    // tolerance of the comparison.
    std::function<double (double x, double v)> expected;
    std::function<void (float*, int, float)> block;
    std::function<void (float&, float)> frame;
};

// The operation type lives on only inside the two lambdas, which is what lets cases of different
// node types share one vector. Neither lambda captures anything: each call builds its own node and
// sets the value again, so no state passes from one block or frame to the next.
template <typename Op>
OpCase makeCase (float value, std::function<double (double, double)> expected)
{
    return { Op::getId().toString().toRawUTF8(), value, std::move (expected),
             [] (float* d, int n, float v)
             {
                 // One voice is enough here, as these cases never select a voice.
                 math::OpNode<Op, 1> node;
                 node.setValue (v);
                 float* ch[1] = { d };
                 BlockData b { ch, nullptr, n, 0, 1 };
                 node.process (b);
             },
             [] (float& x, float v)
             {
                 math::OpNode<Op, 1> node;
                 node.setValue (v);
                 node.processMonoFrame (x);
             } };
}

std::vector<OpCase> allCases()
{
    // fmod and div appear twice because a value of zero takes a path of its own: fmod then passes
    // the input through, where std::fmod (x, 0) would give NaN, and div gives silence instead of
    // infinity. Operators that ignore their value are listed with an arbitrary one.
    return {
        makeCase<O::add> (0.25f, [] (double x, double v) { return x + v; }),
        makeCase<O::fill1> (0.3f, [] (double, double) { return 1.0; }),
        makeCase<O::tanh> (0.7f, [] (double x, double v) { return std::tanh (v * x); }),
        makeCase<O::fmod> (0.3f, [] (double x, double v) { return std::fmod (x, v); }),
        makeCase<O::fmod> (0.0f, [] (double x, double) { return x; }),
        makeCase<O::mul> (0.5f, [] (double x, double v) { return x * v; }),
        makeCase<O::sub> (0.25f, [] (double x, double v) { return x - v; }),
        makeCase<O::div> (0.5f, [] (double x, double v) { return x / v; }),
        makeCase<O::div> (0.0f, [] (double, double) { return 0.0; }),
        makeCase<O::clip> (0.5f, [] (double x, double v) { return juce::jlimit (-v, v, x); }),
        makeCase<O::clear> (1.0f, [] (double, double) { return 0.0; }),
        makeCase<O::sin> (0.5f, [] (double x, double) { return std::sin (x); }),
        makeCase<O::pi> (2.0f, [] (double x, double v) { return x * v * juce::MathConstants<double>::pi; }),
        makeCase<O::sig2mod> (0.0f, [] (double x, double) { return 0.5 * x + 0.5; }),
        makeCase<O::mod2sig> (0.0f, [] (double x, double) { return 2.0 * x - 1.0; }),
        makeCase<O::rect> (0.0f, [] (double x, double) { return x >= 0.5 ? 1.0 : 0.0; }),
        makeCase<O::mod_inv> (0.0f, [] (double x, double) { return 1.0 - x; }),
        makeCase<O::inv> (0.0f, [] (double x, double) { return -x; }),
        makeCase<O::abs> (0.0f, [] (double x, double) { return std::abs (x); }),
        makeCase<O::square> (0.0f, [] (double x, double) { return x * x; }),
        makeCase<O::sqrt> (0.0f, [] (double x, double) { return std::sqrt (std::abs (x)); }),
        makeCase<O::pow> (2.0f, [] (double x, double v) { return std::pow (x, v); }),
        makeCase<O::intensity> (0.3f, [] (double x, double v) { return 1.0 - v + v * x; }),
    };
}

float inputAt (int i, bool nonNegative)
{
    // The slow sine sweeps up to about 1.5 in both directions and the fast one roughens it. The
    // signal therefore crosses the clip limit of 0.5, the rect threshold and several fmod periods.
    const auto x = 1.3f * std::sin (0.0173f * (float) i) + 0.2f * std::sin (0.71f * (float) i);
    return nonNegative ? std::abs (x) : x;
}
}

TEST (MathNodes, EveryOperatorMatchesItsFormulaInBlocksOfEverySizeAndInFrames)
{
    constexpr int length = 4096;

    for (const auto& c : allCases())
    {
        // The sqrt formula in the table takes the absolute value first, while the node yields NaN
        // for a negative input, so the two can be compared on non-negative samples only.
        const bool nonNegative = juce::String (c.id) == "sqrt";

        // Zero is a marker for the frame path, not a block length. Sizes 3 and 1000 do not divide
        // 4096, so their last blocks are short: one sample and 96 samples.
        for (int blockSize : { 1, 2, 3, 64, 1000, 4096, 0 })
        {
            std::vector<float> data ((size_t) length);

            // The input is written afresh for each block size, since processing overwrites it.
            for (int i = 0; i < length; ++i)
                data[(size_t) i] = inputAt (i, nonNegative);

            if (blockSize == 0)
                for (auto& x : data)
                    c.frame (x, c.value);
            else
                for (int pos = 0; pos < length; pos += blockSize)
                    c.block (data.data() + pos, juce::jmin (blockSize, length - pos), c.value);

            for (int i = 0; i < length; ++i)
            {
                // The input is computed again because the buffer now holds the output.
                const auto expected = c.expected ((double) inputAt (i, nonNegative), (double) c.value);
                // The tolerance is absolute up to a magnitude of 1 and relative above it. An
                // expected value of 9 would be allowed an error of 1.8e-5.
                ASSERT_NEAR (data[(size_t) i], expected, 2e-6 * juce::jmax (1.0, std::abs (expected)))
                    << c.id << " value " << c.value << " block size " << blockSize << " sample " << i;
            }
        }
    }
}

TEST (MathNodes, EdgeValuesBehaveAsTheirNodesPromise)
{
    // Both helpers take the node and the sample by value, so each check starts with a fresh node
    // and gets the processed sample back.
    auto frame = [] (auto node, float v, float x) { node.setValue (v); node.processMonoFrame (x); return x; };
    auto block = [] (auto node, float v, float x) { node.setValue (v); float* ch[1] = { &x }; BlockData d { ch, nullptr, 1, 0, 1 }; node.process (d); return x; };

    EXPECT_EQ (frame (math::OpNode<O::clip, 1>(), 0.5f, 0.8f), 0.5f);
    EXPECT_EQ (block (math::OpNode<O::clip, 1>(), 0.5f, -0.8f), -0.5f);
    EXPECT_EQ (frame (math::OpNode<O::div, 1>(), -1.0f, 0.8f), 0.0f) << "a negative divisor silences";
    // std::fmod keeps the sign of the dividend, so a negative divisor gives the same result as a
    // positive one: 0.8 leaves about 0.2. Unlike div, this operator does not treat a negative
    // value as zero.
    EXPECT_EQ (frame (math::OpNode<O::fmod, 1>(), -0.3f, 0.8f), std::fmod (0.8f, -0.3f));
    // The threshold itself counts as high; the next check shows that a value just below it does
    // not.
    EXPECT_EQ (frame (math::OpNode<O::rect, 1>(), 0.0f, 0.5f), 1.0f);
    EXPECT_EQ (frame (math::OpNode<O::rect, 1>(), 0.0f, 0.4999f), 0.0f);
    EXPECT_TRUE (std::isnan (frame (math::OpNode<O::sqrt, 1>(), 0.0f, -1.0f)));
    // A negative base with a fractional exponent has no real result, but an exponent of zero gives
    // 1 for any base, as the next line expects.
    EXPECT_TRUE (std::isnan (block (math::OpNode<O::pow, 1>(), 0.5f, -2.0f)));
    EXPECT_EQ (block (math::OpNode<O::pow, 1>(), 0.0f, -2.0f), 1.0f);

    const auto absOfMinusZero = block (math::OpNode<O::abs, 1>(), 0.0f, -0.0f);
    // The sign bit is tested directly because -0.0 compares equal to 0.0, so an equality check
    // could not tell them apart.
    EXPECT_FALSE (std::signbit (absOfMinusZero));

    // the defaults of "Value" the parameter builder hands out, 2 for pi although the range ends at 1
    math::OpNode<O::pi, 1> pi;
    parameter::data::List list;
    pi.createParameters (list);
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (list[0].id, "Value");
    // Sends the default through the parameter's callback, the way a value reaches the node from
    // outside. An input of 1 then becomes 1 * 2 * pi, about 6.2831855.
    list[0].callback.call (list[0].defaultValue);
    float x = 1.0f;
    pi.processMonoFrame (x);
    EXPECT_FLOAT_EQ (x, 6.2831855f);
}

TEST (MathNodes, TheMapperClampsToTheInputRangeBeforeScaling)
{
    struct Case { float inStart, inEnd, outStart, outEnd, x, expected; };

    // In the second row x lies 0.2 above the input start and the range is 0.4 wide, which gives
    // 0.5. In the reversed rows the width is -0.4 for scaling and 0.4 for clamping: 0.8 gives 0.2
    // / -0.4 = -0.5, while 1.5 is first limited to 0.4 and gives -1.
    const Case cases[] = {
        { 0.2f, 0.6f, 0.0f, 1.0f, 0.1f, 0.0f },
        { 0.2f, 0.6f, 0.0f, 1.0f, 0.4f, 0.5f },
        { 0.2f, 0.6f, 0.0f, 1.0f, 0.9f, 1.0f },
        { 0.5f, 0.5f, 0.25f, 1.0f, 0.9f, 0.25f },              // equal input bounds: the output start
        { 0.6f, 0.2f, 0.0f, 1.0f, 0.1f, 0.0f },                // reversed: below the start gives the output start
        { 0.6f, 0.2f, 0.0f, 1.0f, 0.8f, -0.5f },               // above it: scaled by the negative factor
        { 0.6f, 0.2f, 0.0f, 1.0f, 1.5f, -1.0f },               // ... clamped to the distance
    };

    for (const auto& c : cases)
    {
        math::map m;
        // The bounds arrive one at a time, so the mapper passes through half-set ranges; only the
        // result after all four setters counts.
        m.setInputStart (c.inStart);
        m.setInputEnd (c.inEnd);
        m.setOutputStart (c.outStart);
        m.setOutputEnd (c.outEnd);

        float f = c.x;
        m.processMonoFrame (f);

        // The block path starts again from the original x, as the frame call has already
        // overwritten its own copy.
        float b = c.x;
        float* ch[1] = { &b };
        BlockData d { ch, nullptr, 1, 0, 1 };
        m.process (d);

        EXPECT_NEAR (f, c.expected, 1e-6f) << c.inStart << " " << c.inEnd << " " << c.x;
        EXPECT_NEAR (b, c.expected, 1e-6f) << c.inStart << " " << c.inEnd << " " << c.x;
    }
}

TEST (MathNodes, APolyphonicValueSetWhileAVoiceRendersChangesThatVoiceOnly)
{
    VoiceIndexHandler handler (true);
    math::OpNode<O::mul, 256> node;
    node.prepare ({ 44100.0, 64, 1, &handler });
    // No voice has been selected yet, so this value has to reach all voices; voices 4 and 255
    // still return it further down.
    node.setValue (0.5);

    handler.setVoiceIndex (3);
    node.setValue (0.25);

    auto valueOfVoice = [&] (int voice)
    {
        // Leaves the handler on the requested voice, so code after a call must select its own
        // voice if it depends on one.
        handler.setVoiceIndex (voice);
        float x = 1.0f;
        node.processMonoFrame (x);
        return x;
    };

    EXPECT_EQ (valueOfVoice (3), 0.25f);
    EXPECT_EQ (valueOfVoice (4), 0.5f);
    EXPECT_EQ (valueOfVoice (255), 0.5f);

    // from the thread that addresses all voices, every voice
    handler.setVoiceIndex (7);
    {
        // Voice 7 is still selected, yet within this scope the new value must also reach voices 3
        // and 200. The scope ends before the values are read back voice by voice.
        const VoiceIndexHandler::ScopedRenderingThread all (&handler);
        node.setValue (2.0);
    }
    EXPECT_EQ (valueOfVoice (3), 2.0f);
    EXPECT_EQ (valueOfVoice (200), 2.0f);
}

TEST (MathNodes, TheFactoryMakesEveryOperatorInTheCataloguesOrder)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        ASSERT_NE (network, nullptr);

        const juce::StringArray expected { "add", "fill1", "tanh", "fmod", "mul", "sub", "div", "clip", "clear", "sin", "pi",
                                           "sig2mod", "mod2sig", "rect", "mod_inv", "inv", "abs", "square", "sqrt", "pow",
                                           "intensity", "map" };
        // The operators with a polyphonic form. The others, such as fill1 or map, stay monophonic
        // in a polyphonic network too.
        const juce::StringArray polyForms { "add", "tanh", "fmod", "mul", "sub", "div", "clip", "square", "sqrt", "pow", "intensity" };

        for (auto id : expected)
        {
            auto tree = nettest::makeNode ("math." + id, id + "1");
            // The first argument is the same in both rounds, so whether a node becomes polyphonic
            // depends on the network and on the operator.
            auto* n = network->createFromValueTree (true, tree, true);
            ASSERT_NE (n, nullptr) << id;
            EXPECT_EQ (n->getNodeDescription(), NodeCatalogue::find ("math." + id)->description) << id;
            EXPECT_EQ (n->isPolyphonic(), poly && polyForms.contains (id)) << id;
            // The mapper has a parameter for each end of its input and output ranges; an operator
            // has just its value.
            EXPECT_EQ (n->getNumParameters(), id == "map" ? 4 : 1) << id;
        }
    }
}

// The math factory alone sorts its lists after registering: natural order without regard to
// case, so "abs" comes first though "add" was registered first, and "mod_inv" before "mod2sig".
TEST (MathNodes, TheFactorysListsAreSortedByNodeIdAfterRegistration)
{
    math::Factory factory (nullptr);

    // The comparison is sensitive to order. The polyphonic ids below appear in this list as well,
    // since those operators exist in both forms.
    const juce::StringArray mono { "abs", "add", "clear", "clip", "div", "fill1", "fmod", "intensity", "inv", "map",
                                   "mod_inv", "mod2sig", "mul", "neural", "pack", "pi", "pow", "rect", "sig2mod", "sin",
                                   "sqrt", "square", "sub", "table", "tanh" };
    const juce::StringArray poly { "add", "clip", "div", "fmod", "intensity", "mul", "neural", "pow", "sqrt", "square", "sub", "tanh" };

    auto idsOf = [] (const juce::Array<NodeFactory::Item>& items)
    {
        juce::StringArray ids;

        for (const auto& item : items)
            ids.add (item.id.toString());

        return ids;
    };

    EXPECT_EQ (idsOf (factory.getMonoNodes()), mono) << idsOf (factory.getMonoNodes()).joinIntoString (", ");
    EXPECT_EQ (idsOf (factory.getPolyNodes()), poly) << idsOf (factory.getPolyNodes()).joinIntoString (", ");

    // the sort keeps each id with its own creator
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    // Ids from the front, the middle and the end of the sorted list. Had the sort moved ids
    // without their creators, the created node would carry the description of another entry.
    for (auto id : { "abs", "mod2sig", "table", "tanh" })
    {
        auto* n = network->createFromValueTree (false, nettest::makeNode (juce::String ("math.") + id, juce::String (id) + "1"), true);
        ASSERT_NE (n, nullptr) << id;
        EXPECT_EQ (n->getNodeDescription(), NodeCatalogue::find (juce::String ("math.") + id)->description) << id;
    }

    const auto listed = network->getAllModuleIds();
    EXPECT_LT (listed.indexOf ("math.abs"), listed.indexOf ("math.add")) << "the network lists the sorted order";
}

// Each operator's id is listed under "IsPolyphonic" once a node of it exists, in either voice
// form; the mapper, which keeps no voices, is not.
TEST (MathNodes, AnOperatorsIdIsListedUnderIsPolyphonicByEitherForm)
{
    // A shared resource is destroyed with its last pointer. This one keeps the registry alive
    // after the two nodes below are gone, so their entries can still be queried.
    juce::SharedResourcePointer<NodeTraitRegistry> keepsTheLists;
    { math::OpNode<O::add, 1> mono; }
    { math::OpNode<O::tanh, 256> poly; }

    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("add", "IsPolyphonic"));
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("tanh", "IsPolyphonic"));
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("map", "IsPolyphonic"));

    math::OpNode<O::mul, 1> node;
    // The weak reference must yield the address of the node's mothernode base, hence the cast
    // before comparing.
    juce::WeakReference<mothernode> editorsView (&node);
    EXPECT_EQ (editorsView.get(), static_cast<mothernode*> (&node)) << "editors reach the node through its master";
}
