#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/nodes/dll/DynamicLibraryHostFactory.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
const juce::File workingLibrary (LATTIX_TEST_NODE_LIBRARY);

std::unique_ptr<lattix::dll::FactoryBase> createLibraryFactory()
{
    return std::make_unique<lattix::dll::DynamicLibraryHostFactory> (new lattix::dll::ProjectDll (workingLibrary));
}

juce::String readLog()
{
    juce::DynamicLibrary lib (workingLibrary.getFullPathName());
    auto* f = reinterpret_cast<const char* (*)()> (lib.getFunction ("testGetLog"));
    return f != nullptr ? juce::String (f()) : juce::String ("<no log>");
}
}

// The test library fills no object into the node (it shares no JUCE with the host), so the
// host asks it and then discards the empty node.
TEST (DynamicLibraryHost, AHostListsTheLibrarysNetworksAndAsksTheLibraryToBuildOne)
{
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (&createLibraryFactory);

    {
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "Library FX");
        fx.prepareToPlay (44100.0, 64);

        EXPECT_EQ (fx.getModuleList(), juce::StringArray ({ "poly_gain", "mod_source" }));

        const auto before = readLog();
        EXPECT_FALSE (fx.setEffect ("poly_gain", false));
        EXPECT_TRUE (readLog().fromFirstOccurrenceOf (before, false, false).contains ("init:0:mono;"));
    }

    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}

} // namespace orvo
