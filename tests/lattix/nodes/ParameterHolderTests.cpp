#include "lattix/core/ParameterHolder.h"
#include "lattix/nodes/core/FixDelayNode.h"
#include "lattix/nodes/core/Mono2StereoNode.h"
#include "lattix/nodes/dynamics/DynamicsWrapper.h"
#include "lattix/nodes/fx/HaasNode.h"
#include "lattix/nodes/fx/PitchShiftNode.h"
#include "lattix/nodes/fx/ReverbNode.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

namespace
{
juce::StringArray idsOf (const parameter::data::List& list)
{
    juce::StringArray ids;

    for (const auto& d : list)
        ids.add (d.id);

    return ids;
}

/** The descriptions an object gives through its parameter-holder base equal its own, and
    appending leaves what the list held.
*/
template <typename T>
void expectSameDescriptionsThroughTheBase (const char* name)
{
    static_assert (std::is_base_of_v<OrvoDspBase, T>);

    auto object = std::make_unique<T>();
    parameter::data::List direct, throughBase;
    object->createParameters (direct);

    throughBase.add (parameter::data ("Before"));
    ParameterHolder& holder = *object;
    holder.createParameters (throughBase);

    auto expected = idsOf (direct);
    expected.insert (0, "Before");
    EXPECT_EQ (idsOf (throughBase), expected) << name;
}
} // namespace

// The plain DSP objects describe their parameters through the one base the node framework
// knows; the base alone describes none.
TEST (ParameterHolder, ThePlainDspObjectsDescribeTheirParametersThroughTheBase)
{
    expectSameDescriptionsThroughTheBase<core::fix_delay> ("fix_delay");
    expectSameDescriptionsThroughTheBase<core::mono2stereo> ("mono2stereo");
    expectSameDescriptionsThroughTheBase<fx::haas<1>> ("haas");
    expectSameDescriptionsThroughTheBase<fx::haas<256>> ("haas 256");
    expectSameDescriptionsThroughTheBase<fx::pitch_shift<1>> ("pitch_shift");
    expectSameDescriptionsThroughTheBase<fx::reverb> ("reverb");
    expectSameDescriptionsThroughTheBase<dynamics::comp> ("comp");
    expectSameDescriptionsThroughTheBase<dynamics::gate> ("gate");

    OrvoDspBase plain;
    parameter::data::List list;
    static_cast<ParameterHolder&> (plain).createParameters (list);
    EXPECT_TRUE (list.isEmpty());
}
