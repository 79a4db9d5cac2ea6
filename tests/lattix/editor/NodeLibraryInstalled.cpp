#include "lattix/nodes/NodeLibrary.h"

#include <gtest/gtest.h>

namespace
{
// Every test of this program may build library nodes ("core.gain" above all) without setting
// the library up itself, whichever test runs first or alone.
struct NodeLibraryInstalled  : public ::testing::Environment
{
    void SetUp() override       { lattix::NodeLibrary::registerFactories(); }
};

const auto* const installed = ::testing::AddGlobalTestEnvironment (new NodeLibraryInstalled());
} // namespace
