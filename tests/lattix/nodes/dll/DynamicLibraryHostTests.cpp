/*
 * Runs a hardcoded effect host against a real test library on disk. A factory function is
 * registered globally, the host then lists and builds its networks through it, and the library's
 * own call log shows which calls crossed the boundary. The registration has to be in place before
 * a host is built and is taken back after the host is gone, so the tests nest their scopes in that
 * order.
 */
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

// Opening the file again gives a handle on the library that is already loaded, so the log read
// here is the one the host's calls wrote to. The text is copied into a juce::String before the
// handle closes.
juce::String readLog()
{
    juce::DynamicLibrary lib (workingLibrary.getFullPathName());
    auto* f = reinterpret_cast<const char* (*)()> (lib.getFunction ("testGetLog"));
    return f != nullptr ? juce::String (f()) : juce::String ("<no log>");
}
}

/** The library factory as every host's compiled-network factory, for one scope. */
struct ScopedLibraryFactory
{
    ScopedLibraryFactory()      { lattix::dll::FactoryBase::registerCompiledNetworkFactory (&createLibraryFactory); }
    ~ScopedLibraryFactory()     { lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr); }
};

// The library's "mod_source" fills nothing: the host discards the empty node.
TEST (DynamicLibraryHost, AHostListsTheLibrarysNetworksAndAsksTheLibraryToBuildOne)
{
    lattix::dll::FactoryBase::registerCompiledNetworkFactory (&createLibraryFactory);

    {
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "Library FX");
        fx.prepareToPlay (44100.0, 64);

        EXPECT_EQ (fx.getModuleList(), juce::StringArray ({ "poly_gain", "mod_source" }));

        // The log keeps growing while the library stays loaded, so the test looks at what was
        // added after this snapshot. With "init:0:mono;" before and "init:0:mono;destroy;" after,
        // the remainder is "destroy;".
        const auto before = readLog();
        EXPECT_TRUE (fx.setEffect ("poly_gain", false));
        EXPECT_TRUE (readLog().fromFirstOccurrenceOf (before, false, false).contains ("init:0:mono;"));
        EXPECT_FALSE (fx.setEffect ("mod_source", false));
    }

    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}

// Every object that crosses the boundary is plain data: the library holds no JUCE code whose
// strings or lists the host's copy would free.
TEST (DynamicLibraryHost, TheLibraryCarriesNoJuceCodeOfItsOwn)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (workingLibrary.loadFileAsData (bytes));
    // The size is passed explicitly because a binary contains zero bytes. The searched text is how
    // Itanium-style mangling begins names inside the juce namespace.
    const std::string contents (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_EQ (contents.find ("_ZN4juce"), std::string::npos);
}

TEST (DynamicLibraryHost, ALibraryNodeGetsTheHostsDescriptionParametersAndOwnership)
{
    ScopedLibraryFactory scope;
    testing::TestMainController mc;

    {
        HardcodedMasterFX fx (&mc, "Library FX");
        ASSERT_TRUE (fx.setEffect ("poly_gain", false));
        ASSERT_NE (fx.getOpaqueNode(), nullptr);
        EXPECT_EQ (fx.getOpaqueNode()->getDescription(), "a gain from a library");
        EXPECT_EQ (fx.getParameterId (0).toString(), "Gain");
        EXPECT_FLOAT_EQ (fx.getAttribute (0), 0.5f);
        EXPECT_EQ (fx.getParameterProperties()[0]["max"], juce::var (2.0));

        const auto before = readLog();
        fx.clearEffect();
        EXPECT_TRUE (readLog().fromFirstOccurrenceOf (before, false, false).contains ("destroy;"))
            << "the library frees its own object";
    }
}

// The same samples at every block size from 1 to 4096: the library's gain with its ramp.
TEST (DynamicLibraryHost, AHostProcessesAudioThroughALibraryNodeAtEveryBlockSize)
{
    ScopedLibraryFactory scope;
    constexpr int totalLength = 10000;

    for (const int blockSize : { 1, 7, 64, 512, 1300, 4096 })
    {
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "Library FX");
        fx.prepareToPlay (44100.0, blockSize);
        ASSERT_TRUE (fx.setEffect ("poly_gain", false));
        ASSERT_TRUE (fx.areChannelsOk());
        fx.setAttribute (0, 1.5f, dispatch::DispatchType::ignore);

        juce::AudioSampleBuffer output (2, totalLength);
        output.clear();

        for (int start = 0; start < totalLength; start += blockSize)
        {
            // The last block is shorter for the sizes that do not divide 10000: blocks of 64 end
            // with one of 16 samples, blocks of 4096 with one of 1808.
            const auto n = juce::jmin (blockSize, totalLength - start);
            juce::AudioSampleBuffer block (2, n);

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.25f, n);

            fx.applyEffect (block, 0, n);

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, start, block, c, 0, n);
        }

        float largestError = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < totalLength; ++i)
                largestError = juce::jmax (largestError, std::abs (output.getSample (c, i) - (0.375f + (float) i / 65536.0f)));

        EXPECT_LT (largestError, 1.0e-6f) << "blocks of " << blockSize;
    }
}

} // namespace orvo
