/*
 * Installs custom automation slots from JSON and checks what a host then sees: which slots become
 * parameters, in what order, in which groups and under which numbers. The fixture's installSlots
 * fills either its own processor or one passed in, and the tests read the result back through
 * JUCE's parameter list. Two further tests cover the latency delay of the output and the offline
 * flag.
 */
#include "tests/app/frontend/support/ParamsHostParameterFixture.h"
#include "engine/main_controller/services/SampleManager.h"
#include "tests/support/AudioRendering.h"

namespace orvo::testing
{
namespace
{

// Slots count from 0 to 5. The two members of Tone sit apart, at 1 and 4, so that gathering them
// changes the order, and slot 2 opts out of host automation.
const char* const groupedSlots = R"([
    {"ID": "First", "connections": []},
    {"ID": "Filter", "pluginParameterGroup": "Tone", "connections": []},
    {"ID": "Hidden", "allowHostAutomation": false, "connections": []},
    {"ID": "Last", "connections": []},
    {"ID": "Drive", "pluginParameterGroup": "Tone", "connections": []},
    {"ID": "Width", "pluginParameterGroup": "Space", "connections": []}
])";

// Gives the ids in the order of the host's flat parameter list. Parameters without an id are
// skipped.
juce::StringArray getParameterIds (juce::AudioProcessor& p)
{
    juce::StringArray ids;

    for (auto* parameter : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    return ids;
}

TEST_F (ParamsHostParameterTest, ExposedSlotsBecomeHostParametersNumberedInTreeOrder)
{
    installSlots (groupedSlots);

    // The groups gather their members where the group first appears.
    EXPECT_EQ (getParameterIds (processor), juce::StringArray ({ "First", "Filter", "Drive", "Last", "Width" }));

    struct Expected { const char* group; int sourceIndex; };
    // The source index is the slot's place in the JSON, not among the parameters. Drive is
    // parameter 2 but slot 4, and the hidden slot 2 leaves a gap.
    const Expected expected[] = { { "", 0 }, { "Tone", 1 }, { "Tone", 4 }, { "", 3 }, { "Space", 5 } };

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        auto* p = getParameter (i);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getPluginParameterIndex(), i);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getParameterKind(), OrvoPluginParameterBase::customAutomationKind);
        EXPECT_EQ (p->getGroupName(), juce::String (expected[i].group));
        EXPECT_EQ (p->getSourceIndex(), expected[i].sourceIndex);
        EXPECT_EQ (p->getName (100), p->paramID);
        EXPECT_EQ (p->getFullName(), p->paramID);
        EXPECT_TRUE (p->getLabel().isEmpty());
    }

    // Passing false asks for the top-level groups alone, without searching inside them.
    const auto groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 2);

    for (int i = 0; i < 2; ++i)
    {
        const juce::String name (i == 0 ? "Tone" : "Space");
        EXPECT_EQ (groups[i]->getID(), name);
        EXPECT_EQ (groups[i]->getName(), name);
        EXPECT_TRUE (groups[i]->getSeparator().isEmpty());
    }
}

TEST_F (ParamsHostParameterTest, TheSortFunctionOrdersTheParametersBeforeTheyAreGrouped)
{
    struct Case { OrvoPluginParameterBase::SortFunction sort; juce::StringArray expected; };
    // The first case reverses the slots to Width, Drive, Last, Filter, First. Grouping then pulls
    // Filter up to Drive, where Tone first appears.
    const Case cases[] = {
        { [] (auto* a, auto* b) { return OrvoPluginParameterBase::compareByIndex (b, a); },
          { "Width", "Drive", "Filter", "Last", "First" } },
        // A function that finds everything equal keeps the slot order; so does none at all.
        { [] (auto*, auto*) { return 0; }, { "First", "Filter", "Drive", "Last", "Width" } },
        { {}, { "First", "Filter", "Drive", "Last", "Width" } },
        // By name, as a script might sort them.
        { [] (auto* a, auto* b) { return a->getFullName().compare (b->getFullName()); },
          { "Drive", "Filter", "First", "Last", "Width" } },
    };

    for (const auto& c : cases)
    {
        FrontendProcessor p ({});
        // Set before the slots are installed, since the order is read right after installing them.
        p.getUserPresetHandler().setPluginParameterSortFunction (c.sort);
        installSlots (p, groupedSlots);
        EXPECT_EQ (getParameterIds (p), c.expected);
    }
}

TEST_F (ParamsHostParameterTest, AnInconsistentSortFunctionStillGivesEveryParameterOnce)
{
    juce::Random random (42);
    // Gives -1, 0 or 1 at random, so it can contradict itself between calls. The fixed seed
    // repeats the same sequence in each run.
    processor.getUserPresetHandler().setPluginParameterSortFunction ([&random] (auto*, auto*) { return random.nextInt (3) - 1; });

    installSlots (groupedSlots);

    auto ids = getParameterIds (processor);
    // The order is arbitrary with such a function, so the ids are sorted and only completeness and
    // duplicates are checked.
    ids.sort (false);
    EXPECT_EQ (ids, juce::StringArray ({ "Drive", "Filter", "First", "Last", "Width" }));
}

TEST_F (ParamsHostParameterTest, ALatencyDelaysTheInstrumentsOutputByExactlyThatManySamples)
{
    // Not a multiple of the block size of 512, so delayed samples have to carry over from one
    // block to the next.
    constexpr int latency = 300;
    constexpr int numSamples = 8192;

    FrontendProcessor delayed { createSinePreset() };
    delayed.setLatencySamples (latency);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 1024);

    juce::AudioSampleBuffer outputs[2];
    FrontendProcessor* processors[] = { &processor, &delayed };

    for (int i = 0; i < 2; ++i)
    {
        processors[i]->prepareToPlay (44100.0, 512);
        outputs[i] = renderInBlocks (*processors[i], midi, numSamples, 512);
    }

    // Makes sure that there is a tone to compare; two silent outputs would match at any delay.
    ASSERT_GT (outputs[0].getRMSLevel (0, 2048, 4096), 0.1f);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (outputs[1].getSample (channel, i), 0.0f) << i;

        // Compared exactly, as a delay only moves samples. Sample 1324 of the delayed output has
        // to equal sample 1024 of the other.
        for (int i = latency; i < numSamples; ++i)
            ASSERT_EQ (outputs[1].getSample (channel, i), outputs[0].getSample (channel, i - latency)) << i;
    }

    // Back to no latency: the output is no longer delayed.
    delayed.setLatencySamples (0);
    juce::AudioSampleBuffer impulse (2, 16);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    // Calls the delay stage directly, so the impulse doesn't pass through the synth.
    delayed.delayOutput (impulse);
    EXPECT_EQ (impulse.getSample (0, 0), 1.0f);
}

TEST_F (ParamsHostParameterTest, TheOfflineModeIsStoredAsTheSampleManagersRequest)
{
    for (const bool offline : { true, false })
    {
        processor.setNonRealtime (offline);
        EXPECT_EQ (processor.getSampleManager().isNonRealtime(), offline);
        // The qualified call reads the flag of the JUCE base class, so both places have to agree.
        // Going from true to false also covers switching back.
        EXPECT_EQ (processor.juce::AudioProcessor::isNonRealtime(), offline);
    }
}

} // namespace
} // namespace orvo::testing
