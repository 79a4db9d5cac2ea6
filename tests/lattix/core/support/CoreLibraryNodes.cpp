#include "lattix/core/DspNetwork.h"
#include "lattix/nodes/core/LibraryCoreFactory.h"

namespace
{
// The handy nodes these tests build ("core.gain" first of all) are the node library's.
const bool coreNodesInstalled = []
{
    lattix::DspNetwork::addLibraryFactory ([] (lattix::DspNetwork* n) -> lattix::NodeFactory* { return new lattix::core::LibraryFactory (n); });
    return true;
}();
} // namespace
