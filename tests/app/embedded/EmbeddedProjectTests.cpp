#include "app/embedded/EmbeddedProject.h"
#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/AudioRendering.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

TEST (EmbeddedProject, ThePresetExpandsToTheRepositoryProjectTree)
{
    const auto file = juce::File (ORVO_TEST_DATA_DIR).getSiblingFile ("..").getChildFile ("project/ModuleTree.xml");
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr) << file.getFullPathName();

    EXPECT_TRUE (EmbeddedProject::getModuleTreePreset().isEquivalentTo (juce::ValueTree::fromXml (*xml)));
}

TEST (EmbeddedProject, TheDefaultProjectPlaysASineAtTheNotesPitch)
{
    // Keeps the settings files the processor reads and writes out of the user's folder.
    testing::ScopedSettingsFolder settingsFolder;

    auto instrument = createFrontendProcessor();
    ASSERT_NE (instrument, nullptr);
    ASSERT_EQ (instrument->getMainSynthChain()->getHandler()->getNumProcessors(), 1);

    instrument->prepareToPlay (sampleRate, blockSize);

    // The first block after the build carries the rebuild's all-notes-off; the note comes later.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 2 * blockSize);
    const auto output = testing::renderInBlocks (*instrument, midi, 16384, blockSize);

    EXPECT_EQ (output.getMagnitude (0, 0, 2 * blockSize), 0.0f);
    EXPECT_GT (output.getRMSLevel (0, 4096, 8192), 0.1f);
    EXPECT_GT (output.getRMSLevel (1, 4096, 8192), 0.1f);
    EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, 4096), 8192, sampleRate), 440.0, 1.0);
}

} // namespace
} // namespace orvo
