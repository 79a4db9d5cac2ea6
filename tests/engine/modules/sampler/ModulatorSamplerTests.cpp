/*
 * Checks the sampler as a module of the engine, apart from which sounds it picks. It is created
 * through the synth factory, placed in a synth group, and driven through setAttribute() and
 * getAttribute(), where some values read back differently from how they were set. State tests
 * export a sampler, restore the tree into a second one and compare both exports as XML text. The
 * remaining tests cover the decibel storage of channel levels, the routing of mic positions, the
 * display selections, the memory text and the generated documentation.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace
{

using testing::TestMainController;
constexpr auto quiet = dispatch::DispatchType::ignore;

// The sampler is declared after the controller it points to, so it is destroyed first. Its 16
// voices are a number the tests below rely on.
struct ModulatorSamplerModule  : public ::testing::Test
{
    TestMainController mc;
    ModulatorSampler sampler { &mc, "Sampler", 16 };
};

// Comparing trees as text also catches a changed order of properties, not just changed values.
juce::String toXml (const juce::ValueTree& v)
{
    return v.toXmlString();
}

} // namespace

//==============================================================================
TEST (ModulatorSampler, IsCreatedByItsTypeIdThroughTheSynthFactory)
{
    // The types have to be registered before the factory is asked for its list, or the sampler
    // would be missing from it.
    registerModuleTypes();

    testing::TestInstrumentProcessor instrument;
    auto* factory = instrument.getMainSynthChain()->getFactoryType();
    const auto& types = factory->listTypes();

    // Stays -1 when the type is not listed, so the assertion below stops the test before the index
    // is used.
    int index = -1;

    for (int i = 0; i < types.size(); ++i)
        if (types[i].type == juce::Identifier ("StreamingSampler"))
            index = i;

    ASSERT_GE (index, 0);

    auto created = factory->createProcessor (index, "Sampler1");
    // The created pointer keeps the ownership; this one just gives access to the sampler's own
    // methods.
    auto* sampler = dynamic_cast<ModulatorSampler*> (created.get());

    ASSERT_NE (sampler, nullptr);
    EXPECT_EQ (sampler->getType().toString(), "StreamingSampler");
    // The name belongs to the type and does not follow the "Sampler1" given at creation.
    EXPECT_EQ (sampler->getName(), "Sampler");
    // Sample Start and Group Fade take the indexes 4 and 5, after the four children before them.
    // An index past the end answers null.
    EXPECT_EQ (sampler->getNumChildProcessors(), 6);
    EXPECT_EQ (sampler->getChildProcessor (4)->getId(), "Sample Start");
    EXPECT_EQ (sampler->getChildProcessor (5)->getId(), "Group Fade");
    EXPECT_EQ (sampler->getChildProcessor (6), nullptr);
    EXPECT_TRUE (sampler->getSampleStartChain()->isVoiceStartOnlyChain());
    EXPECT_EQ (sampler->getNumParameters(), ModulatorSampler::numModulatorSamplerParameters);
    EXPECT_EQ (sampler->getParameterId (ModulatorSampler::Timestretching).toString(), "Timestretching");
}

TEST_F (ModulatorSamplerModule, AttributesReadBackAsTheSpecialCasesSay)
{
    // Values out of range are moved to the nearest allowed one: 300 voices become 256, a limit of
    // 1 becomes 2 and 0 groups become 1. Switches turn 0.4 into 0 and 0.6 into 1. Timestretching
    // reads -1 even after it was set, just like the unknown index 40.
    const struct { int index; float value; float expected; } cases[] =
    {
        { ModulatorSampler::VoiceAmount,          300.0f, 256.0f },
        { ModulatorSampler::VoiceLimit,           1.0f,   2.0f },
        { ModulatorSampler::VoiceLimit,           40.0f,  40.0f },
        { ModulatorSampler::Timestretching,       1.0f,   -1.0f },
        { ModulatorSampler::RRGroupAmount,        0.0f,   1.0f },
        { ModulatorSampler::RRGroupAmount,        5.0f,   5.0f },
        { ModulatorSampler::LowPassEnvelopeOrder, 13.0f,  12.0f },
        { ModulatorSampler::PitchTracking,        0.4f,   0.0f },
        { ModulatorSampler::OneShot,              0.6f,   1.0f },
        { ModulatorSampler::Purged,               2.0f,   2.0f },
        { 40,                                     3.0f,   -1.0f },
    };

    for (const auto& c : cases)
    {
        sampler.setAttribute (c.index, c.value, quiet);
        EXPECT_EQ (sampler.getAttribute (c.index), c.expected) << "attribute " << c.index << " set to " << c.value;
    }
}

TEST_F (ModulatorSamplerModule, ANonFiniteValueLeavesTheWholeNumberAttributesAsTheyWere)
{
    // These attributes hold whole numbers, and converting NaN or infinity to an integer is
    // undefined in C++, so such a value has to be turned away before the conversion.
    for (int index : { ModulatorSampler::PreloadSize, ModulatorSampler::BufferSize, ModulatorSampler::VoiceAmount,
                       ModulatorSampler::RRGroupAmount, ModulatorSampler::SamplerRepeatMode, ModulatorSampler::Purged,
                       ModulatorSampler::LowPassEnvelopeOrder })
    {
        for (auto value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
        {
            // Read again for each value, so the check is against the state right before the call.
            // The comparison also fails if NaN was stored, because NaN never equals anything.
            const auto before = sampler.getAttribute (index);
            sampler.setAttribute (index, value, quiet);
            EXPECT_EQ (sampler.getAttribute (index), before) << "attribute " << index << " set to " << value;
        }
    }

    // Besides the attribute, the voices themselves must have survived the refused values.
    EXPECT_EQ (sampler.getNumVoices(), 16);
}

TEST (ModulatorSampler, InASynthGroupItTakesTheGroupsVoiceAmountWhenTheUserAgrees)
{
    registerModuleTypes();

    struct Case { const char* name; bool answer; bool withEffect; bool added; float voiceAmount; };

    // The third case shows that the question depends on the effect: the answer would be no, but
    // nobody is asked, and the sampler joins with its own 16 voices.
    const Case cases[] = {
        { "agreed", true, false, true, 256.0f },
        { "cancelled", false, false, false, 16.0f },
        { "bringing an effect", false, true, true, 16.0f },
    };

    for (const auto& c : cases)
    {
        // Each case has an instrument of its own, so a group or sampler from the case before
        // cannot influence it.
        testing::TestInstrumentProcessor instrument;
        auto* chain = instrument.getMainSynthChain();
        // release() gives up the ownership, and the group is then handed to the handler of the
        // chain.
        auto* group = dynamic_cast<ModulatorSynthGroup*> (chain->getFactoryType()->createFromType ("SynthGroup", "Group").release());
        ASSERT_NE (group, nullptr);
        chain->getHandler()->add (group, nullptr);
        ASSERT_EQ (group->getNumVoices(), 256) << "the group's voices, as the factory makes them";

        // 16 voices against the 256 of the group make the difference that leads to the question.
        auto* sampler = new ModulatorSampler (&instrument, "Sampler", 16);

        if (c.withEffect)
        {
            // The effect has to be in place before the sampler joins the group, because the
            // decision is made while it is added.
            auto* fx = sampler->getEffectChain();
            fx->getHandler()->add (fx->getFactoryType()->createFromType ("PolyphonicFilter", "Filter").release(), nullptr);
        }

        juce::StringArray questions;
        // The lambda holds references to this round's questions and case, so it must be removed
        // again before the round ends.
        MessageWithIcon::setAnswerProvider ([&] (MessageWithIcon::WindowKind kind, const juce::String& title, const juce::String&)
        {
            questions.add (title);
            // Just a yes/no window gets the answer of the case; another kind of window gets an
            // empty value.
            return kind == MessageWithIcon::WindowKind::yesNo ? juce::var (c.answer) : juce::var();
        });

        // A refused sampler is deleted during add(), which leaves the raw pointer dangling. The
        // weak reference turns null instead and can still be asked.
        juce::WeakReference<Processor> weak (sampler);
        group->getHandler()->add (sampler, nullptr);
        MessageWithIcon::setAnswerProvider ({});

        EXPECT_EQ (questions.contains ("Different Voice Amount detected"), ! c.withEffect) << c.name;
        ASSERT_EQ (group->getHandler()->getNumProcessors(), c.added ? 1 : 0) << c.name;

        if (! c.added)
        {
            EXPECT_EQ (weak.get(), nullptr) << c.name << ": the refused sampler is deleted";
            // Leaves before the checks below, which would use the deleted sampler.
            continue;
        }

        EXPECT_EQ (sampler->getAttribute (ModulatorSampler::VoiceAmount), c.voiceAmount) << c.name;

        // The carrier of the group's FM is known to be a sampler once the index names it.
        group->setAttribute (ModulatorSynthGroup::CarrierIndex, 1.0f, quiet);
        EXPECT_TRUE (group->isCarrierSampler()) << c.name;
        // Carrier indexes count from 1. The sampler is the one child of the group, so 2 names no
        // child and the answer turns false.
        group->setAttribute (ModulatorSynthGroup::CarrierIndex, 2.0f, quiet);
        EXPECT_FALSE (group->isCarrierSampler()) << c.name;
    }
}

TEST_F (ModulatorSamplerModule, TheVoiceAmountLowersAHigherVoiceLimit)
{
    // The limit may be set above the 16 voices present. It is the voice amount that brings it
    // down: 300 becomes 256 and leaves 200 alone, while 100 pulls it to 100.
    sampler.setAttribute (ModulatorSampler::VoiceLimit, 200.0f, quiet);
    sampler.setAttribute (ModulatorSampler::VoiceAmount, 300.0f, quiet);

    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::VoiceAmount), 256.0f);
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::VoiceLimit), 200.0f);

    sampler.setAttribute (ModulatorSampler::VoiceAmount, 100.0f, quiet);
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::VoiceLimit), 100.0f);
}

TEST_F (ModulatorSamplerModule, LazyLoadingReadsTwoAndLeavingItRunsTheRequestedPurge)
{
    // The attribute carries three states in one number: 0 is off, 1 is purged and 2 is lazy
    // loading, which does not count as purged.
    sampler.setAttribute (ModulatorSampler::Purged, 2.0f, quiet);
    EXPECT_TRUE (sampler.isLazyLoading());
    EXPECT_FALSE (sampler.isPurged());

    // Goes straight from lazy loading to purged, so one call has to end the first state and enter
    // the second.
    sampler.setAttribute (ModulatorSampler::Purged, 1.0f, quiet);
    EXPECT_FALSE (sampler.isLazyLoading());
    EXPECT_TRUE (sampler.isPurged());
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::Purged), 1.0f);

    sampler.setAttribute (ModulatorSampler::Purged, 0.0f, quiet);
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::Purged), 0.0f);
}

//==============================================================================
TEST_F (ModulatorSamplerModule, ExportRestoreExportGivesTheSameBytes)
{
    // The attributes are set to particular values before the export, so that a restored one can be
    // told from one that was merely left at its default.
    sampler.setAttribute (ModulatorSampler::PreloadSize, 4096.0f, quiet);
    sampler.setAttribute (ModulatorSampler::BufferSize, 2048.0f, quiet);
    sampler.setAttribute (ModulatorSampler::VoiceAmount, 32.0f, quiet);
    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, quiet);
    sampler.setAttribute (ModulatorSampler::SamplerRepeatMode, 1.0f, quiet);
    sampler.setAttribute (ModulatorSampler::PitchTracking, 0.0f, quiet);
    sampler.setAttribute (ModulatorSampler::OneShot, 1.0f, quiet);
    sampler.setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, quiet);
    sampler.setAttribute (ModulatorSampler::Reversed, 1.0f, quiet);
    sampler.setAttribute (ModulatorSampler::UseStaticMatrix, 1.0f, quiet);
    sampler.setMicPositionNames ({ "Close", "Room" });
    sampler.getCrossfadeTable (2)->restoreData ({});

    TimestretchOptions options;
    // With default options the saved state has no child for them, so they are changed here to
    // bring that child into the comparison.
    options.mode = (int) TimestretchOptions::Mode::TimeVariant;
    options.tonality = 0.5;
    sampler.setTimestretchOptions (options);

    const auto first = sampler.exportState();

    // Created with the same name, since the ID is part of the state.
    ModulatorSampler restored (&mc, "Sampler", 16);
    restored.restoreState (first);
    const auto second = restored.exportState();

    EXPECT_EQ (toXml (second), toXml (first));
    // Equal exports alone would also pass if both lost the same value, so some values are read
    // from the restored sampler directly.
    EXPECT_EQ (restored.getNumMicPositions(), 2);
    EXPECT_EQ (restored.getChannelData (1).suffix, "Room");
    EXPECT_EQ (restored.getAttribute (ModulatorSampler::RRGroupAmount), 3.0f);
}

TEST_F (ModulatorSamplerModule, EachPurgeStateRestoresAndSavesTheSameState)
{
    // Purged: 0 off, 1 purged, 2 lazy loading; each reached from another state first.
    for (auto mode : { 2.0f, 1.0f, 0.0f, 2.0f })
    {
        sampler.setAttribute (ModulatorSampler::Purged, mode, quiet);
        const auto first = sampler.exportState();

        // A fresh sampler for each mode makes sure that the state comes from the tree and not from
        // the round before.
        ModulatorSampler restored (&mc, "Sampler", 16);
        restored.restoreState (first);

        EXPECT_EQ (toXml (restored.exportState()), toXml (first)) << "mode " << mode;
        EXPECT_EQ (restored.getAttribute (ModulatorSampler::Purged), mode);
        EXPECT_EQ (restored.isLazyLoading(), mode == 2.0f);
        EXPECT_EQ (restored.isPurged(), mode == 1.0f);
    }
}

TEST_F (ModulatorSamplerModule, TheSavedStateHoldsTheAttributesInTheirStoredOrder)
{
    const auto v = sampler.exportState();

    // Just the relative order counts: other properties may stand between these.
    const char* expectedOrder[] = { "PreloadSize", "BufferSize", "VoiceAmount", "SamplerRepeatMode", "RRGroupAmount",
                                    "PitchTracking", "OneShot", "CrossfadeGroups", "Purged", "Reversed", "NumChannels",
                                    "UseStaticMatrix" };

    // Answers -1 for a missing property, so the loop below can tell a missing key from one in the
    // wrong place.
    auto indexOf = [&v] (const juce::Identifier& id)
    {
        for (int i = 0; i < v.getNumProperties(); ++i)
            if (v.getPropertyName (i) == id)
                return i;

        return -1;
    };

    // Starts below the first valid position, so a property at 0 passes the comparison.
    int last = -1;

    for (auto* id : expectedOrder)
    {
        const auto position = indexOf (juce::Identifier (id));
        ASSERT_GE (position, 0) << id;
        EXPECT_GT (position, last) << id;
        last = position;
    }

    // Options left at their defaults write no child, while the channels are saved even when there
    // is just one.
    EXPECT_FALSE (v.getChildWithName ("TimestretchOptions").isValid());
    EXPECT_EQ (v.getChildWithName ("channels").getNumChildren(), 1);
    // Table names count from 0, so this one belongs to the eighth group, the last with a crossfade
    // table.
    EXPECT_TRUE (v.hasProperty ("Group7Table"));
}

TEST_F (ModulatorSamplerModule, MissingKeysRestoreTheirOwnDefaults)
{
    sampler.setAttribute (ModulatorSampler::PreloadSize, 1234.0f, quiet);

    // Holds nothing but the type and the ID, so each attribute has to cope with its key being
    // absent.
    juce::ValueTree v ("Processor");
    v.setProperty ("Type", "StreamingSampler", nullptr);
    v.setProperty ("ID", "Sampler", nullptr);
    sampler.restoreState (v);

    // A missing preload size keeps the current value, which is why it was set to an odd number
    // first. The group amount, in contrast, falls back to a fixed value, 1.
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::PreloadSize), 1234.0f);
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::PitchTracking), 0.0f);
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::RRGroupAmount), 1.0f);
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::SamplerRepeatMode), 0.0f);
    EXPECT_EQ (sampler.getAttribute (ModulatorSampler::BufferSize), 4096.0f);
}

TEST_F (ModulatorSamplerModule, CrossfadeGroupsKeepTheGroupAmountAsSet)
{
    // A stored state with more groups than crossfade tables keeps them all.
    auto v = sampler.exportState();
    // 12 groups exceed the 8 crossfade tables. The amount must not be cut to 8 on restore, or the
    // upper groups would be lost once crossfading is switched off.
    v.setProperty ("CrossfadeGroups", 1.0, nullptr);
    v.setProperty ("RRGroupAmount", 12.0, nullptr);

    ModulatorSampler restored (&mc, "Sampler", 16);
    restored.restoreState (v);
    EXPECT_EQ (restored.getAttribute (ModulatorSampler::RRGroupAmount), 12.0f);

    // Switching crossfade groups on and off again leaves the amount alone.
    sampler.setAttribute (ModulatorSampler::RRGroupAmount, 12.0f, quiet);

    for (auto crossfade : { 1.0f, 0.0f })
    {
        sampler.setAttribute (ModulatorSampler::CrossfadeGroups, crossfade, quiet);
        EXPECT_EQ (sampler.getAttribute (ModulatorSampler::RRGroupAmount), 12.0f) << "crossfade groups " << crossfade;
    }
}

//==============================================================================
TEST (ModulatorSamplerChannelData, LevelsAreStoredInDecibelsWithASilenceFloor)
{
    // The stored value is 20 * log10 (gain), so 0.5 gives -6.0206. A gain of 0 has no finite
    // logarithm, and 1.0e-7 would be -140, so both end at the floor of -100.
    const struct { float gain; double storedDecibels; } cases[] =
    {
        { 1.0f, 0.0 },
        { 0.5f, -6.0206 },
        { 0.0f, -100.0 },
        { 1.0e-7f, -100.0 },
    };

    for (const auto& c : cases)
    {
        ModulatorSampler::ChannelData d;
        d.level = c.gain;
        d.suffix = "Room";
        d.enabled = false;

        const auto v = d.exportState();
        EXPECT_EQ (v.getType().toString(), "channelData");
        EXPECT_NEAR ((double) v.getProperty ("level"), c.storedDecibels, 1.0e-4) << c.gain;

        ModulatorSampler::ChannelData restored;
        restored.restoreState (v);
        EXPECT_NEAR (restored.level, c.gain < 1.0e-5f ? 0.0f : c.gain, 1.0e-6f) << c.gain;
        EXPECT_EQ (restored.suffix, "Room");
        EXPECT_FALSE (restored.enabled);
    }

    // A value below the floor is never written by the export, but a stored tree may hold one, and
    // it has to read as silence too.
    juce::ValueTree belowFloor ("channelData");
    belowFloor.setProperty ("level", -120.0, nullptr);
    ModulatorSampler::ChannelData d;
    d.restoreState (belowFloor);
    EXPECT_EQ (d.level, 0.0f);
}

TEST_F (ModulatorSamplerModule, MicPositionsAreMixedToStereoThroughTheMatrix)
{
    sampler.setMicPositionCount (2);

    auto& matrix = sampler.getMatrix();
    ASSERT_EQ (matrix.getNumSourceChannels(), 4);
    ASSERT_EQ (matrix.getNumDestinationChannels(), 2);

    // Two mic positions with two channels each make four sources. Source n goes to n % 2, so the
    // left and right sides of both positions meet in the same stereo pair.
    const int expectedDestination[] = { 0, 1, 0, 1 };

    for (int source = 0; source < 4; ++source)
        EXPECT_EQ (matrix.getConnectionForSourceChannel (source), expectedDestination[source]) << source;

    EXPECT_EQ (sampler.getNumMicPositions(), 2);
    // Comparing addresses shows that an index past the last position answers the first channel
    // itself and not a copy or an empty one.
    EXPECT_EQ (&sampler.getChannelData (5), &sampler.getChannelData (0));

    // Counts above 8 are cut to 8.
    sampler.setMicPositionCount (12);
    EXPECT_EQ (sampler.getNumMicPositions(), 8);
}

TEST_F (ModulatorSamplerModule, TheDisplaySelectionsToggleBetweenAValueAndNone)
{
    EXPECT_EQ (sampler.getDisplaySelection (SampleIds::RRGroup), -1);

    sampler.toggleDisplaySelection (SampleIds::RRGroup, 3);
    // Set through HiVel and read through LoVel below: both ids share one velocity selection.
    sampler.toggleDisplaySelection (SampleIds::HiVel, 90);
    EXPECT_EQ (sampler.getDisplaySelection (SampleIds::RRGroup), 3);
    EXPECT_EQ (sampler.getDisplaySelection (SampleIds::LoVel), 90);

    // A toggle with another value does not move the selection from 3 to 5; it clears it, and a
    // second toggle would be needed to select 5.
    sampler.toggleDisplaySelection (SampleIds::RRGroup, 5);
    EXPECT_EQ (sampler.getDisplaySelection (SampleIds::RRGroup), -1);
    // An id that was not toggled here can answer 0 rather than -1, so -1 as a sign for none does
    // not hold for every id.
    EXPECT_EQ (sampler.getDisplaySelection (SampleIds::Root), 0);
}

TEST_F (ModulatorSamplerModule, TheMemoryTextShowsMebibytesWithTwoDecimals)
{
    // No sounds have been loaded, so this checks the format at zero.
    EXPECT_EQ (sampler.getMemoryUsageText(), "0.00MB");
}

TEST_F (ModulatorSamplerModule, TheDocumentationDescribesEveryStoredAttributeAndBothChains)
{
    // The caller owns the documentation object, so the pointer is wrapped at once.
    std::unique_ptr<ProcessorDocumentation> doc (sampler.createDocumentation());
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTitle(), "Sampler");
    EXPECT_TRUE (doc->getDescription().contains ("- Round - Robin groups"));

    const auto text = doc->getMarkdownText();

    // The two chains are looked up with their table bars, so the words in running text would not
    // be enough to pass.
    for (auto* id : { "PreloadSize", "BufferSize", "VoiceAmount", "RRGroupAmount", "SamplerRepeatMode", "PitchTracking",
                      "OneShot", "CrossfadeGroups", "Purged", "Reversed", "UseStaticMatrix",
                      "| Sample Start |", "| Group Fade |" })
        EXPECT_TRUE (text.contains (id)) << id;
}

} // namespace orvo
