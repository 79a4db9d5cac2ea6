/*
 * Feeds a known sine to the file analyser and checks the result for each mode, both on a bare
 * analyser object and through a node in a network. The analysis runs inside setExternalData(), so
 * the mode has to be chosen before the file is handed over. The last test covers the other half of
 * the path, from the node's Mode property to the mode index in the analyser.
 */
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/FileAnalyser.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace file_analyser_tests
{
using Analyser = control::file_analyser<parameter::dynamic_base_holder, file_analysers::dynamic>;

/** One second of a 440 Hz sine at 0.75 at 44100 Hz, in two channels (the second at 0.25). */
juce::AudioSampleBuffer makeSine()
{
    juce::AudioSampleBuffer b (2, 44100);

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0);
        // The channels differ so that the peak tells them apart: 0.75 is the larger one, while an
        // average of both would give 0.5.
        b.setSample (0, i, 0.75f * s);
        b.setSample (1, i, 0.25f * s);
    }

    return b;
}
} // namespace file_analyser_tests

using namespace file_analyser_tests;

TEST (FileAnalyser, EachModeSendsItsResultWhenTheFileArrives)
{
    struct Case { int mode; double expected; double tolerance; };

    // Peak expects the louder channel's amplitude, pitch the 440 Hz within 5 Hz, and length 44100
    // samples at 44100 Hz, which is 1000 ms.
    for (auto c : { Case { 0, 0.75, 1e-4 }, Case { 1, 440.0, 5.0 }, Case { 2, 1000.0, 1e-9 } })
    {
        orvo::MultiChannelAudioBuffer file;
        file.loadBuffer (makeSine(), 44100.0, { 0, 44100 });

        // A new analyser for each mode, so no result can be left over from the case before. The
        // file is declared first and therefore outlives it.
        Analyser a;
        a.analyser.mode = c.mode;
        a.setExternalData (kurn::ExternalData::DataType::AudioFile, &file, 0);
        EXPECT_NEAR (a.lastResult, c.expected, c.tolerance) << "mode " << c.mode;
    }
}

TEST (FileAnalyser, AFileWithoutSamplesChangesNothing)
{
    orvo::MultiChannelAudioBuffer file;
    file.loadBuffer (makeSine(), 44100.0, { 0, 44100 });
    Analyser a;
    a.analyser.mode = 2;
    a.setExternalData (kurn::ExternalData::DataType::AudioFile, &file, 0);
    ASSERT_NEAR (a.lastResult, 1000.0, 1e-9);

    orvo::MultiChannelAudioBuffer empty;
    a.setExternalData (kurn::ExternalData::DataType::AudioFile, &empty, 0);
    EXPECT_NEAR (a.lastResult, 1000.0, 1e-9);
    // Neither an empty buffer nor a null pointer replaces the file: the last result and the
    // reference to the earlier file both stay.
    EXPECT_EQ (a.externalData.obj, &file);
    a.setExternalData (kurn::ExternalData::DataType::AudioFile, nullptr, 0);
    EXPECT_EQ (a.externalData.obj, &file);
}

TEST (FileAnalyser, TheNodeTakesItsModeFromItsProperty)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("control.file_analyser", "fa") })));
    auto* n = dynamic_cast<InterpretedCableNode*> (network->findNodeById ("fa"));
    ASSERT_NE (n, nullptr);
    // The reference is to the node's own analyser object, so each property change below can be
    // read from it directly.
    auto& a = *dynamic_cast<Analyser*> (static_cast<mothernode*> (n->getEditedObjectPtr()));
    EXPECT_EQ (a.analyser.mode, 0);

    struct Case { const char* name; int mode; };

    // Starting from mode 0, each entry differs from the mode before it, so a property change that
    // was ignored would fail.
    for (auto c : { Case { "Length", 2 }, Case { "Pitch", 1 }, Case { "Peak", 0 } })
    {
        n->getPropertyTree().getChildWithProperty ("ID", "Mode").setProperty ("Value", c.name, nullptr);
        EXPECT_EQ (a.analyser.mode, c.mode) << c.name;
    }
}
