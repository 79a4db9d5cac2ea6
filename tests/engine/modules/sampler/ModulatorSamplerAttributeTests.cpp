/*
 * Sets each parameter of a sampler to the value it already has and checks that a listener hears
 * every index once, in order. The listener is registered for all indexes, and synchronous dispatch
 * fills its record before the comparison.
 */
#include "engine/modules/sampler/ModulatorSampler.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** Records the attribute indexes a module announces. */
struct AttributeRecorder  : public Processor::AttributeListener
{
    using Processor::AttributeListener::AttributeListener;
    void attributeChanged (Processor*, juce::uint16 index) override    { heard.push_back (index); }
    std::vector<int> heard;
};

TEST (ModulatorSamplerAttributes, AChangeOfEveryNamedAttributeReachesADispatchListener)
{
    testing::TestMainController mc;
    ModulatorSampler sampler (&mc, "Sampler", 8);
    sampler.prepareToPlay (44100.0, 512);

    AttributeRecorder recorder (mc.getRootDispatcher());
    std::vector<juce::uint16> indexes;
    std::vector<int> expected;

    for (int i = 0; i < sampler.getNumParameters(); ++i)
    {
        indexes.push_back ((juce::uint16) i);
        expected.push_back (i);
    }

    // Ties the loop's bound to the enum: a parameter that getNumParameters leaves out would
    // otherwise go untested.
    ASSERT_EQ (sampler.getNumParameters(), (int) ModulatorSampler::numModulatorSamplerParameters);
    sampler.addAttributeListener (&recorder, indexes.data(), (int) indexes.size(), dispatch::DispatchType::sync);

    // Each attribute keeps its value: only the announcement is under test.
    for (int i = 0; i < sampler.getNumParameters(); ++i)
        sampler.setAttribute (i, sampler.getAttribute (i), dispatch::DispatchType::sync);

    // Comparing whole vectors also catches an index announced twice or in the wrong order.
    EXPECT_EQ (recorder.heard, expected);
    sampler.removeAttributeListener (&recorder, dispatch::DispatchType::sync);
}

} // namespace
} // namespace orvo
