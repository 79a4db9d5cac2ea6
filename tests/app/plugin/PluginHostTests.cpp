#include "engine/main_controller/services/HostStateIds.h"
#include "tests/support/AudioRendering.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvo
{
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** Points the home and configuration folders at a temporary folder while the test runs, so
    that the settings the loaded instrument reads and writes stay out of the user's folder
    (the plug-in carries its own copy of JUCE, which no in-process setting reaches).
*/
struct ScopedHomeFolder
{
    ScopedHomeFolder()
    {
        folder.createDirectory();

        for (auto* name : names)
        {
            auto* value = std::getenv (name);
            previous.add (value != nullptr ? juce::String (value) : juce::String());
            ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~ScopedHomeFolder()
    {
        for (int i = 0; i < (int) std::size (names); ++i)
        {
            if (previous[i].isEmpty())
                ::unsetenv (names[i]);
            else
                ::setenv (names[i], previous[i].toRawUTF8(), 1);
        }

        folder.deleteRecursively();
    }

    static constexpr const char* names[] { "HOME", "XDG_CONFIG_HOME" };

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("OrvoPluginHost-" + juce::Uuid().toString()) };
    juce::StringArray previous;
};

/** The instrument's own state inside the chunk a JUCE host stores: the host keeps the
    component's state base64 encoded in an "IComponent" element, and the wrapper appends its
    private data after the instrument's tree.
*/
struct HostChunk
{
    explicit HostChunk (const juce::MemoryBlock& hostState)
        : xml (juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* element = getComponentElement())
            component.fromBase64Encoding (element->getAllSubText());
    }

    juce::ValueTree getInstrumentState() const
    {
        return juce::ValueTree::readFromData (component.getData(), component.getSize());
    }

    /** The host chunk with the instrument's tree replaced and the wrapper's data kept. */
    juce::MemoryBlock withInstrumentState (const juce::ValueTree& state) const
    {
        const auto oldTree = writeTree (getInstrumentState());
        const auto newTree = writeTree (state);

        auto newComponent = newTree;
        newComponent.append (component.begin() + oldTree.getSize(), component.getSize() - oldTree.getSize());

        auto newXml = *xml;
        auto* element = newXml.getChildByName (componentTag);
        element->deleteAllChildElements();
        element->addTextElement (newComponent.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (newXml, result);
        return result;
    }

private:
    juce::XmlElement* getComponentElement() const
    {
        return xml != nullptr ? xml->getChildByName (componentTag) : nullptr;
    }

    static juce::MemoryBlock writeTree (const juce::ValueTree& tree)
    {
        juce::MemoryBlock data;
        juce::MemoryOutputStream output (data, false);
        tree.writeToStream (output);
        output.flush();
        return data;
    }

    static constexpr const char* componentTag = "IComponent";

    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock component;
};

/** A host built on JUCE's plug-in hosting that loads the built VST3 bundle. */
class PluginHost  : public ::testing::Test
{
protected:
    PluginHost()
    {
        formats.addFormat (new juce::VST3PluginFormat());
    }

    juce::OwnedArray<juce::PluginDescription> findTypes()
    {
        juce::OwnedArray<juce::PluginDescription> types;

        if (auto* format = formats.getFormat (0))
            format->findAllTypesForFile (types, ORVO_PLUGIN_BUNDLE);

        return types;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        const auto types = findTypes();

        if (types.isEmpty())
            return {};

        juce::String error;
        auto instance = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    static juce::MemoryBlock getState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    ScopedHomeFolder home;
    juce::AudioPluginFormatManager formats;
};

TEST_F (PluginHost, TheBundleDescribesOneInstrument)
{
    const auto types = findTypes();
    ASSERT_EQ (types.size(), 1) << ORVO_PLUGIN_BUNDLE;

    const auto& type = *types[0];
    EXPECT_EQ (type.pluginFormatName, "VST3");
    EXPECT_TRUE (type.isInstrument);
    EXPECT_EQ (type.name, "Varno Audio Instrument");
    EXPECT_EQ (type.manufacturerName, "Varno Audio");
}

TEST_F (PluginHost, ANoteRendersAtItsPitch)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 2);

    instance->prepareToPlay (sampleRate, blockSize);

    // The first block after the build carries the rebuild's all-notes-off; the note comes later.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 2 * blockSize);
    const auto output = testing::renderInBlocks (*instance, midi, 16384, blockSize);

    instance->releaseResources();

    EXPECT_EQ (output.getMagnitude (0, 0, 2 * blockSize), 0.0f);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_GT (output.getRMSLevel (channel, 4096, 8192), 0.1f) << "channel " << channel;
        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (channel, 4096), 8192, sampleRate), 440.0, 1.0)
            << "channel " << channel;
    }
}

TEST_F (PluginHost, AHostEditedStateRestoresIntoANewInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    const HostChunk saved (getState (*first));
    first.reset();

    // A state that differs from a new instance's own: only MIDI channel 1 enabled, so that a
    // restore that did nothing would read back the defaults.
    auto state = saved.getInstrumentState();
    ASSERT_TRUE (state.hasType (HostStateIds::ControlData));
    ASSERT_EQ ((int) state[HostStateIds::MidiChannelFilterData], 1);
    state.setProperty (HostStateIds::MidiChannelFilterData, 1 << 1, nullptr);
    const auto edited = saved.withInstrumentState (state);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (edited.getData(), (int) edited.getSize());

    EXPECT_EQ (getState (*second), edited);
}

} // namespace
} // namespace orvo
