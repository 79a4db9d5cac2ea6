#include "engine/main_controller/services/HostStateIds.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/XWindowScreenshot.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
        return withComponentState (newComponent);
    }

    /** The component's whole state: the instrument's tree, then the wrapper's private data. */
    const juce::MemoryBlock& getComponentState() const noexcept    { return component; }

    /** The host chunk with the component's state replaced. */
    juce::MemoryBlock withComponentState (const juce::MemoryBlock& newComponent) const
    {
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

    juce::OwnedArray<juce::PluginDescription> findTypes (const juce::String& bundle = ORVO_PLUGIN_BUNDLE)
    {
        juce::OwnedArray<juce::PluginDescription> types;

        if (auto* format = formats.getFormat (0))
            format->findAllTypesForFile (types, bundle);

        return types;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::String& bundle = ORVO_PLUGIN_BUNDLE)
    {
        const auto types = findTypes (bundle);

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

    /** The instrument's sample folder: "Samples" in its application-data folder, which follows
        the configuration folder that the fixture points at a temporary folder. The folder is
        named after the engine's company and product, whatever the bundle is called.
    */
    static juce::File getSampleFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Varno Audio").getChildFile ("Varno Audio Instrument").getChildFile ("Samples");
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

TEST_F (PluginHost, ANoteRendersTheSampledToneAtItsPitch)
{
    // The default project's sample bank, where the set-up installs it.
    ASSERT_TRUE (testing::installDefaultSampleBank (getSampleFolder()));

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 2);

    instance->prepareToPlay (sampleRate, blockSize);

    // The first block after the build carries the rebuild's all-notes-off; the note comes later.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 2 * blockSize);
    const auto output = testing::renderInBlocks (*instance, midi, 16384, blockSize);

    instance->releaseResources();

    EXPECT_EQ (output.getMagnitude (0, 0, 2 * blockSize), 0.0f);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_GT (output.getRMSLevel (channel, 2048, 8192), 0.02f) << "channel " << channel;
        EXPECT_NEAR (testing::measurePitch (output.getReadPointer (channel, 2048), 8192, sampleRate), testing::getKeyFrequency (60), 2.6)
            << "channel " << channel;
    }
}

TEST_F (PluginHost, TheInterfaceKnobsAreHostParametersAndTheStateRestoresByteForByte)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);

    // The knobs' plug-in parameter names, in the interface's order.
    const struct { const char* name; } knobs[] { { "Attack" }, { "Release" }, { "Cutoff" }, { "Reverb Mix" } };

    juce::Array<juce::AudioProcessorParameter*> parameters;

    for (const auto& k : knobs)
    {
        juce::AudioProcessorParameter* found = nullptr;

        for (auto* p : first->getParameters())
            if (p->getName (100) == k.name)
                found = p;

        ASSERT_NE (found, nullptr) << k.name;
        EXPECT_TRUE (found->isAutomatable()) << k.name;
        parameters.add (found);
    }

    // The host moves every knob; a new instance given the stored state hands back the same bytes.
    const float hostValues[] { 0.3f, 0.7f, 0.45f, 0.6f };

    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (hostValues[i]);

    // The host's changes reach the instrument with the next block; the knobs keep their steps.
    first->prepareToPlay (sampleRate, blockSize);
    testing::renderInBlocks (*first, {}, 4 * blockSize, blockSize);
    first->releaseResources();

    juce::Array<float> normalisedValues;

    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_NEAR (parameters[i]->getValue(), hostValues[i], 0.01f) << knobs[i].name;
        normalisedValues.add (parameters[i]->getValue());
    }

    const auto chunk = getState (*first);
    const auto before = chunk;
    first.reset();

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (getState (*second), before);

    // And the host sees the knobs where it left them, on the knobs' steps.
    for (int i = 0; i < (int) std::size (knobs); ++i)
        for (auto* p : second->getParameters())
            if (p->getName (100) == knobs[i].name)
            {
                EXPECT_NEAR (p->getValue(), normalisedValues[i], 0.005f) << knobs[i].name;
            }
}

TEST_F (PluginHost, TheHostIsToldTheTailOfTheReleaseAndTheReverb)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    // The default project's gain envelope releases over 600 ms and its reverb rings on.
    EXPECT_NEAR (instance->getTailLengthSeconds(), 0.6 + 1.0, 0.01);

    instance->releaseResources();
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

TEST_F (PluginHost, AStateWithADamagedPrivateDataLengthChangesNothing)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto before = getState (*instance);

    // A state that would change the channel filter, were it taken.
    const HostChunk saved (before);
    auto state = saved.getInstrumentState();
    ASSERT_TRUE (state.hasType (HostStateIds::ControlData));
    state.setProperty (HostStateIds::MidiChannelFilterData, 1 << 1, nullptr);
    const HostChunk edited (saved.withInstrumentState (state));
    const auto& component = edited.getComponentState();

    // The wrapper ends the state with its private data's length and a 15-character mark;
    // before the private data stands a zero word.
    constexpr size_t markLength = 15;
    ASSERT_GT (component.getSize(), markLength + 16);
    const auto lengthOffset = component.getSize() - markLength - sizeof (juce::uint64);
    const auto room = (juce::uint64) lengthOffset - sizeof (juce::uint64);

    juce::uint64 storedLength = 0;
    std::memcpy (&storedLength, component.begin() + lengthOffset, sizeof (storedLength));
    ASSERT_LT (storedLength, room);

    // Lengths that reach one byte, a little and far before the state's start, and one that
    // leaves no room for the zero word.
    const juce::uint64 damagedLengths[] { room + 1, room + 64, (juce::uint64) 1 << 40, ~(juce::uint64) 0, room + 4 };

    for (const auto length : damagedLengths)
    {
        SCOPED_TRACE ("stored length " + juce::String ((juce::int64) length));
        auto damaged = component;
        std::memcpy (damaged.begin() + lengthOffset, &length, sizeof (length));

        const auto chunk = edited.withComponentState (damaged);
        instance->setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_EQ (getState (*instance), before);
    }
}

//==============================================================================
/** The plug-in built from the interface test project: its interface script plays a sine. */
class LongBlockPluginHost  : public PluginHost
{
protected:
    static constexpr int announcedBlockSize = 256;
};

TEST_F (LongBlockPluginHost, ABlockLongerThanTheAnnouncedMaximumRendersWhole)
{
    auto instance = createInstance (ORVO_INTERFACE_PLUGIN_BUNDLE);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, announcedBlockSize);

    // Hosts that break their promise send blocks of any length; the note comes in the middle
    // of each, so the block must be rendered over all of its length, events in place.
    for (const int length : { 1000, 16384 })
    {
        SCOPED_TRACE ("a block of " + juce::String (length) + " samples");

        // The first block after the build carries the rebuild's all-notes-off.
        testing::renderInBlocks (*instance, {}, 4 * announcedBlockSize, announcedBlockSize);

        const auto notePosition = length / 2 + 3;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), notePosition);
        midi.addEvent (juce::MidiMessage::noteOff (1, 69), length - 1);

        juce::AudioSampleBuffer block (2, length);
        block.clear();
        instance->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (block.getMagnitude (channel, 0, notePosition - 8), 0.0f) << "channel " << channel;
            EXPECT_GT (block.getRMSLevel (channel, notePosition + 64, length - notePosition - 64), 0.01f) << "channel " << channel;
        }

        // Its release ends in the blocks that follow.
        const auto after = testing::renderInBlocks (*instance, {}, (int) sampleRate, announcedBlockSize);
        EXPECT_EQ (after.getMagnitude (0, after.getNumSamples() - 4096, 4096), 0.0f);
    }

    instance->releaseResources();
}

//==============================================================================
/** The plug-in built from the sampler test project: one sampler whose map, in the project's
    sample-map pool, plays "A3.wav" (root 57) on the keys up to 65 and "A5.wav" (root 81) above.
    The test writes those two sines into the sample folder that the plug-in reads.
*/
class SamplerPluginHost  : public PluginHost
{
protected:
    /** A two-second stereo sine of the given frequency as a 24-bit WAV file. */
    static void writeSine (const juce::File& file, double frequency)
    {
        const auto numSamples = 2 * (int) sampleRate;
        juce::AudioBuffer<float> signal (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                signal.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        ASSERT_NE (stream, nullptr) << file.getFullPathName();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, numSamples);
    }

    void SetUp() override
    {
        ASSERT_TRUE (getSampleFolder().createDirectory());
        writeSine (getSampleFolder().getChildFile ("A3.wav"), 220.0);
        writeSine (getSampleFolder().getChildFile ("A5.wav"), 880.0);
    }

    /** Plays each key of the table alone at the host's rate and checks that it sounds at its
        pitch and stops after its release: offline as a host renders a bounce (the voices then
        read the disk in the block), or in real time, where the plug-in's loading thread
        streams the samples while the blocks come at the pace of the audio.
    */
    static void playEachKey (juce::AudioPluginInstance& instance, bool offline, double hostRate)
    {
        instance.setNonRealtime (offline);
        instance.prepareToPlay (hostRate, blockSize);

        // Each sample at its root, and each shifted by the distance of the key from its root.
        const struct { int key; double frequency; } cases[] {
            { 57, 220.0 }, { 60, 220.0 * std::pow (2.0, 3.0 / 12.0) },
            { 81, 880.0 }, { 72, 880.0 * std::pow (2.0, -9.0 / 12.0) } };

        constexpr int noteOffPosition = 16384;

        for (const auto& c : cases)
        {
            // The first block after the build carries the rebuild's all-notes-off; the note
            // comes later, and its release ends before the next case.
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, c.key, 1.0f), 2 * blockSize);
            midi.addEvent (juce::MidiMessage::noteOff (1, c.key), noteOffPosition);
            const auto output = offline ? testing::renderInBlocks (instance, midi, noteOffPosition + 8192, blockSize)
                                        : renderInRealTime (instance, midi, noteOffPosition + 8192, hostRate);

            EXPECT_EQ (output.getMagnitude (0, 0, 2 * blockSize), 0.0f) << "key " << c.key;

            for (int channel = 0; channel < 2; ++channel)
            {
                EXPECT_GT (output.getRMSLevel (channel, 4096, 8192), 0.05f) << "key " << c.key << ", channel " << channel;
                EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (channel, 4096), 8192, hostRate), c.frequency, 1.0)
                    << "key " << c.key << ", channel " << channel;
                EXPECT_EQ (output.getMagnitude (channel, noteOffPosition + 4096, 4096), 0.0f)
                    << "key " << c.key << ", channel " << channel << " still sounds after its release";
            }
        }

        instance.releaseResources();
    }

    /** Renders in host blocks, each taking at least as long as its audio plays, as an audio
        device paces them. A late block is not caught up by quicker ones, so a stalled test
        thread cannot outrun the loading thread.
    */
    static juce::AudioSampleBuffer renderInRealTime (juce::AudioPluginInstance& instance, const juce::MidiBuffer& input,
                                                     int totalSamples, double hostRate)
    {
        juce::AudioSampleBuffer output (2, totalSamples);
        const auto blockMilliseconds = 1000.0 * blockSize / hostRate;

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto blockEnd = juce::Time::getMillisecondCounterHiRes() + blockMilliseconds;

            juce::MidiBuffer midi;
            midi.addEvents (input, start, blockSize, -start);

            const auto block = testing::renderInBlocks (instance, midi, blockSize, blockSize);

            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, start, block, channel, 0, juce::jmin (blockSize, totalSamples - start));

            while (juce::Time::getMillisecondCounterHiRes() < blockEnd)
                juce::Thread::sleep (1);
        }

        return output;
    }
};

TEST_F (SamplerPluginHost, EachKeyOfTheMapSoundsAtItsPitchThroughTheHostCalls)
{
    auto instance = createInstance (ORVO_SAMPLER_PLUGIN_BUNDLE);
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 2);

    // One instance, as a host keeps it when its settings change. The samples are at 44.1 kHz;
    // a host that switches to another rate hears them at the same pitch.
    const struct { bool offline; double hostRate; } cases[] { { true, sampleRate }, { false, sampleRate }, { true, 48000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.offline ? "offline" : "real time") + " at " + juce::String (c.hostRate) + " Hz");
        playEachKey (*instance, c.offline, c.hostRate);
    }
}

TEST_F (SamplerPluginHost, AnInstanceRestoredFromAHostChunkPlaysTheMap)
{
    // As a host reopens a project: a new instance, given the chunk that an earlier one stored.
    auto first = createInstance (ORVO_SAMPLER_PLUGIN_BUNDLE);
    ASSERT_NE (first, nullptr);
    const auto chunk = getState (*first);
    first.reset();

    ASSERT_TRUE (HostChunk (chunk).getInstrumentState().hasType (HostStateIds::ControlData));

    auto second = createInstance (ORVO_SAMPLER_PLUGIN_BUNDLE);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());

    playEachKey (*second, true, sampleRate);
    EXPECT_EQ (getState (*second), chunk);
}

//==============================================================================
/** The plug-in built from the interface test project: its interface script offers the knob
    "Volume", connected to the sine generator's "Gain" (0.25 at first), as the host parameter
    "Sine Volume".
*/
class InterfacePluginHost  : public PluginHost
{
protected:
    static float renderNoteLevel (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (sampleRate, blockSize);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 2 * blockSize);
        midi.addEvent (juce::MidiMessage::noteOff (1, 69), 12288);
        const auto output = testing::renderInBlocks (instance, midi, 16384, blockSize);

        instance.releaseResources();
        return output.getRMSLevel (0, 4096, 8192);
    }

    /** The only parameter of that name, or none. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        juce::AudioProcessorParameter* found = nullptr;

        for (auto* p : instance.getParameters())
        {
            if (p->getName (100) == name)
            {
                EXPECT_EQ (found, nullptr) << "two parameters named " << name;
                found = p;
            }
        }

        return found;
    }

    /** The value of the interface component in the instrument's part of the host chunk. */
    static juce::var getStoredComponentValue (const juce::MemoryBlock& chunk, const juce::String& componentId)
    {
        const auto interfaceData = HostChunk (chunk).getInstrumentState().getChildWithName (HostStateIds::InterfaceData);
        const auto content = interfaceData.getChildWithProperty (HostStateIds::Processor, "Interface");
        return content.getChildWithProperty ("id", componentId).getProperty ("value");
    }
};

TEST_F (InterfacePluginHost, AutomatingAnInterfaceKnobMovesTheKnobAndItsModuleAttribute)
{
    auto instance = createInstance (ORVO_INTERFACE_PLUGIN_BUNDLE);
    ASSERT_NE (instance, nullptr);

    // Beside the parameters JUCE's wrapper adds for MIDI controllers.
    auto* volume = findParameter (*instance, "Sine Volume");
    ASSERT_NE (volume, nullptr);
    EXPECT_NEAR (volume->getValue(), 0.25f, 1.0e-4f);

    const auto quietLevel = renderNoteLevel (*instance);
    ASSERT_GT (quietLevel, 0.01f);

    // The host's change reaches the plug-in with the next block, on its audio thread.
    volume->setValue (1.0f);
    const auto loudLevel = renderNoteLevel (*instance);

    EXPECT_NEAR (loudLevel / quietLevel, 4.0f, 0.1f) << "the sine's gain did not follow the knob";
    EXPECT_NEAR (volume->getValue(), 1.0f, 1.0e-4f);

    const auto chunk = getState (*instance);
    EXPECT_NEAR ((double) getStoredComponentValue (chunk, "Volume"), 1.0, 1.0e-4);

    // A project reopened: the knob, its attribute and the host parameter come back.
    instance.reset();
    auto second = createInstance (ORVO_INTERFACE_PLUGIN_BUNDLE);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());

    auto* restored = findParameter (*second, "Sine Volume");
    ASSERT_NE (restored, nullptr);
    EXPECT_NEAR (restored->getValue(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (renderNoteLevel (*second) / quietLevel, 4.0f, 0.1f);
}

//==============================================================================
/** The number of pixels in the area that differ between two images of one size. */
int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++n;

    return n;
}

/** Opens the hosted instance's editor in a window of the host, waits until the plug-in has
    painted into it and returns what the X server shows of the window. The editor is closed
    again before this returns.
*/
juce::Image showEditorAndTakeScreenshot (juce::AudioPluginInstance& instance, juce::Rectangle<int>& editorBounds)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

    if (editor == nullptr)
        return {};

    editorBounds = editor->getLocalBounds();
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);

    juce::Image shot;
    auto* peer = editor->getPeer();

    // The plug-in's own window is mapped inside the host's and painted by the plug-in's
    // message handling, which the host's loop runs: wait until it shows a steady picture.
    if (peer != nullptr)
    {
        testing::runMessageLoopFor (1500);
        shot = testing::takeWindowScreenshot (*peer);

        for (int i = 0; i < 10; ++i)
        {
            testing::runMessageLoopFor (300);
            const auto next = testing::takeWindowScreenshot (*peer);
            const auto steady = next.isValid() && shot.isValid() && next.getBounds() == shot.getBounds()
                             && countDifferences (next, shot, shot.getBounds()) == 0;
            shot = next;

            if (steady)
                break;
        }
    }

    editor = nullptr;
    testing::runMessageLoopFor (200);
    return shot;
}

/** The share of the row's pixels in the span brighter than the level. */
float brightShare (const juce::Image& image, int y, juce::Range<int> xs, float level = 0.8f)
{
    int n = 0;

    for (int x = xs.getStart(); x < xs.getEnd(); ++x)
        if (image.getPixelAt (x, y).getBrightness() > level)
            ++n;

    return xs.isEmpty() ? 0.0f : (float) n / (float) xs.getLength();
}

TEST_F (InterfacePluginHost, TheEditorShowsItsRootTileContentAndTheNextEditorTheSameLayout)
{
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    auto instance = createInstance (ORVO_INTERFACE_PLUGIN_BUNDLE);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    juce::Rectangle<int> bounds;
    const auto first = showEditorAndTakeScreenshot (*instance, bounds);
    ASSERT_TRUE (first.isValid()) << "the host could not show the plug-in's editor";
    ASSERT_EQ (first.getBounds(), bounds);

    // Kept beside the test program for a look; nothing compares against it.
    const auto shotFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("hosted-editor.png");
    shotFile.deleteFile();
    {
        juce::PNGImageFormat png;
        juce::FileOutputStream out (shotFile);
        png.writeImageToStream (first, out);
    }
    RecordProperty ("screenshot", shotFile.getFullPathName().toStdString());

    // The editor's layout, from the top: the status strip, the root tile (the interface with
    // the preset browser beside it, above the keyboard, which ends the editor: the hidden
    // debug logger takes no place).
    constexpr int statusStripHeight = 24, keyboardHeight = 72;
    const auto w = bounds.getWidth();
    const auto keyboardTop = bounds.getHeight() - keyboardHeight;

    // The keyboard's white keys fill the lower half of its tile; above the tile nothing is
    // that bright across the width.
    EXPECT_GT (brightShare (first, keyboardTop + 60, { 0, w }), 0.6f);
    EXPECT_LT (brightShare (first, keyboardTop - 20, { 0, w }), 0.3f);

    // The upper row: the script interface its content's 600 pixels wide from the left, in
    // its grey, with the knob's value box where the script put the knob (10, 10); the preset
    // browser, black, in the rest.
    constexpr int interfaceWidth = 600;
    const auto interfaceGrey = first.getPixelAt (interfaceWidth / 2, 300);
    EXPECT_GT (interfaceGrey.getBrightness(), 0.08f) << interfaceGrey.toDisplayString (true);
    EXPECT_LT (interfaceGrey.getBrightness(), 0.3f) << interfaceGrey.toDisplayString (true);
    EXPECT_EQ (first.getPixelAt (20, statusStripHeight + 200), interfaceGrey);
    EXPECT_EQ (first.getPixelAt (interfaceWidth - 10, keyboardTop - 10), interfaceGrey);

    int knobTextPixels = 0;

    // The knob's name and value are drawn in light greys, well above the interface's grey.
    for (int y = statusStripHeight + 10; y < statusStripHeight + 58; ++y)
        knobTextPixels += (int) (brightShare (first, y, { 10, 138 }, 0.5f) * 128.0f);

    EXPECT_GT (knobTextPixels, 20) << "no name or value text beside the knob";

    const auto browserBlack = first.getPixelAt (interfaceWidth + (w - interfaceWidth) / 2, 200);
    EXPECT_LT (browserBlack.getBrightness(), 0.05f) << browserBlack.toDisplayString (true);
    EXPECT_LT (brightShare (first, 200, { interfaceWidth + 10, w - 10 }, 0.1f), 0.05f);

    // A second editor of the same instance restores the layout the first one closed with,
    // which the processor kept: the same picture, the status strip's live numbers aside. (The
    // editor's root layout has fixed tiles, so a host cannot change it from outside; a layout
    // that differs from the default is restored in FrontendProcessorEditorTest.)
    juce::Rectangle<int> secondBounds;
    const auto second = showEditorAndTakeScreenshot (*instance, secondBounds);
    ASSERT_TRUE (second.isValid());
    ASSERT_EQ (second.getBounds(), first.getBounds());
    EXPECT_EQ (countDifferences (first, second, first.getBounds().withTrimmedTop (statusStripHeight)), 0);
}

} // namespace
} // namespace orvo
