#include "lattix/nodes/dll/DynamicLibraryHostFactory.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace lattix::dll;

namespace
{
    const juce::File workingLibrary (LATTIX_TEST_NODE_LIBRARY);
    const juce::File otherVersionLibrary (LATTIX_TEST_NODE_LIBRARY_OTHER_VERSION);
    const juce::File missingFunctionLibrary (LATTIX_TEST_NODE_LIBRARY_MISSING_FUNCTION);

    /** The test library's call log, read through a second handle on the same loaded library. */
    juce::String readLog()
    {
        juce::DynamicLibrary lib (workingLibrary.getFullPathName());
        auto* f = reinterpret_cast<const char* (*)()> (lib.getFunction ("testGetLog"));
        return f != nullptr ? juce::String (f()) : juce::String ("<no log>");
    }

    /** Empties the test library's log and gives it back its error of the first load: the
        library is never unloaded, so a test that reads them starts from here, not from
        whatever an earlier test (or an earlier repeat) left in them.
    */
    void resetLibraryState()
    {
        juce::DynamicLibrary lib (workingLibrary.getFullPathName());
        auto* f = reinterpret_cast<void (*)()> (lib.getFunction ("testResetState"));
        ASSERT_NE (f, nullptr);
        f();
    }

    /** A factory's answers to every operation, for comparing with the defaults. */
    void expectDefaults (DynamicLibraryHostFactory& f, int expectedHash)
    {
        OpaqueNode node;
        EXPECT_EQ (f.getNumNodes(), 0);
        EXPECT_TRUE (f.getId (0).isEmpty());
        EXPECT_FALSE (f.initOpaqueNode (&node, 0, true));
        EXPECT_EQ (f.getNumDataObjects (0, 0), 0);
        EXPECT_EQ (f.getWrapperType (1), 0);
        EXPECT_EQ (f.getHash (0), expectedHash);
        EXPECT_EQ (f.getError().code, 0u);
        EXPECT_FALSE (f.isThirdPartyNode (1));
        f.clearError();
        f.deInitOpaqueNode (&node);
    }
}

TEST (ProjectDll, LoadsALibraryOfTheRightVersionAndListsItsNodes)
{
    ASSERT_TRUE (workingLibrary.existsAsFile()) << workingLibrary.getFullPathName();
    ProjectDll::Ptr dll (new ProjectDll (workingLibrary));
    ASSERT_TRUE (dll->getResult().wasOk()) << dll->getResult().getErrorMessage();

    DynamicLibraryHostFactory factory (dll);
    ASSERT_EQ (factory.getNumNodes(), 2);
    EXPECT_EQ (factory.getId (0), "poly_gain");
    EXPECT_EQ (factory.getId (1), "mod_source");
    EXPECT_TRUE (factory.getId (2).isEmpty());
    EXPECT_EQ (factory.getWrapperType (0), 0);
    EXPECT_EQ (factory.getWrapperType (1), 1);
    EXPECT_EQ (factory.getHash (1), 1001);
    EXPECT_FALSE (factory.isThirdPartyNode (0));
    EXPECT_TRUE (factory.isThirdPartyNode (1));
    EXPECT_FALSE (factory.isThirdPartyNode (2));
    EXPECT_FALSE (factory.isThirdPartyNode (-1));
}

TEST (ProjectDll, FillsAnOpaqueNodeWithTheLibrarysSlotCountsAndPolyphony)
{
    // the registry lives while someone holds it, as the main controller does
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    DynamicLibraryHostFactory factory (new ProjectDll (workingLibrary));
    resetLibraryState();

    OpaqueNode poly, mod;
    ASSERT_TRUE (factory.initOpaqueNode (&poly, 0, true));
    ASSERT_TRUE (factory.initOpaqueNode (&mod, 1, false));

    EXPECT_TRUE (poly.canBePolyphonic);
    EXPECT_EQ (poly.getNumDataObjects (kurn::ExternalData::DataType::Table), 2);
    EXPECT_EQ (poly.getNumDataObjects (kurn::ExternalData::DataType::FilterCoefficients), 1);
    EXPECT_EQ (poly.getNumDataObjects (kurn::ExternalData::DataType::SliderPack), 0);
    EXPECT_FALSE (mod.canBePolyphonic);
    EXPECT_FALSE (mod.hasComplexData());

    // a polyphonic node type is listed once, however often it is made
    ASSERT_TRUE (factory.initOpaqueNode (&poly, 0, false));
    EXPECT_EQ (factory.getPolyphonicNodeIds(), juce::StringArray ({ "poly_gain" }));
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("poly_gain", "IsPolyphonic"));
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("mod_source", "IsPolyphonic"));

    // the second build of the same node frees the library's first object before the release
    factory.deInitOpaqueNode (&poly);
    EXPECT_EQ (readLog(), "init:0:poly;init:1:mono;init:0:mono;destroy;deinit;");

    EXPECT_EQ (factory.getError().code, (uint32_t) Error::InitialisationError);
    EXPECT_EQ (factory.getError().actual, 2);
    factory.clearError();
    EXPECT_EQ (factory.getError().code, 0u);
}

TEST (ProjectDll, RefusesMissingLibrariesOtherVersionsAndMissingEntryPoints)
{
    const auto missingFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no_such_nodes.so");

    struct Case { juce::File file; juce::String message; };
    const Case cases[] = {
        { missingFile, "Can't find DLL file " + missingFile.getFullPathName() },
        { juce::File(), "Can't find DLL file " },
        { otherVersionLibrary, "DLL Version mismatch. The DLL API has changed Reexport your nodes in order to use the dll." },
        { missingFunctionLibrary, "Can't find function getNumDataObjects() in " + missingFunctionLibrary.getFileName() },
    };

    for (const auto& c : cases)
    {
        ProjectDll::Ptr dll (new ProjectDll (c.file));
        EXPECT_TRUE (dll->getResult().failed()) << c.message;
        EXPECT_EQ (dll->getResult().getErrorMessage(), c.message);

        DynamicLibraryHostFactory factory (dll);
        expectDefaults (factory, 0);
    }
}

TEST (ProjectDll, AFactoryWithoutLibraryAnswersTheDefaultsWithItsOwnHash)
{
    DynamicLibraryHostFactory factory (nullptr);
    expectDefaults (factory, -1);
}
