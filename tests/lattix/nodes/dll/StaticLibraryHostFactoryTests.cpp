/*
 * Registers two filters in a small factory and checks what it answers by index, for valid entries
 * and for indices outside the list. Nodes are built into OpaqueNode objects, which then tell which
 * variant they received.
 */
#include "lattix/nodes/dll/StaticLibraryHostFactory.h"
#include "lattix/nodes/filters/FilterNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace lattix::dll;

namespace
{
struct TwoFilters  : public StaticLibraryHostFactory
{
    TwoFilters()
    {
        // Registration order sets the index: svf is 0 and has both variants, biquad is 1 and has a
        // monophonic one alone.
        registerNode<filters::svf, filters::svf_poly> ("svf");
        registerNode<filters::biquad> ("biquad", true);
    }
};
}

TEST (StaticLibraryHostFactory, CreatesTheVariantAskedForOrFallsBackToTheMonophonicOne)
{
    TwoFilters factory;
    ASSERT_EQ (factory.getNumNodes(), 2);
    EXPECT_EQ (factory.getId (0), "svf");
    EXPECT_EQ (factory.getWrapperType (1), 1);
    EXPECT_EQ (factory.getHash (0), -1);

    OpaqueNode poly, fallback;
    ASSERT_TRUE (factory.initOpaqueNode (&poly, 0, true));
    EXPECT_TRUE (poly.isPolyphonic());
    EXPECT_TRUE (poly.canBePolyphonic);
    EXPECT_EQ (poly.getNumDataObjects (kurn::ExternalData::DataType::FilterCoefficients), 1);

    // Asking for polyphony still succeeds here; the node just reports that it is monophonic.
    ASSERT_TRUE (factory.initOpaqueNode (&fallback, 1, true));
    EXPECT_FALSE (fallback.isPolyphonic());
    EXPECT_FALSE (fallback.canBePolyphonic);
}

TEST (StaticLibraryHostFactory, AnIndexOutsideTheListIsAnEmptyItem)
{
    TwoFilters factory;
    OpaqueNode node;

    // One past the end and one below the start; neither may create the node or leave an error
    // behind.
    for (int index : { 2, -1 })
    {
        EXPECT_TRUE (factory.getId (index).isEmpty());
        EXPECT_EQ (factory.getNumDataObjects (index, 3), 0);
        EXPECT_EQ (factory.getWrapperType (index), 0);
        EXPECT_FALSE (factory.initOpaqueNode (&node, index, false));
    }

    EXPECT_FALSE (node.isCreated());
    EXPECT_EQ (factory.getError().code, 0u);
    EXPECT_FALSE (factory.isThirdPartyNode (0));
}
