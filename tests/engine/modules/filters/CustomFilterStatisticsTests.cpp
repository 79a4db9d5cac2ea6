/*
 * Builds filter statistics from JSON descriptions and checks what they report. A small effect that
 * does no audio work holds the description, and createFilterStatistics turns it into an object
 * answering questions about bands, types, parameter indices, drag actions and coefficients. The
 * tests set a description first and create the statistics afterwards, except where
 * applyDescription changes an existing object. Coefficients take a longer path: a filter source is
 * attached to a data object of the effect, and the description names that object by its slot.
 */
#include "engine/modules/filters/ProcessorWithCustomFilterStatistics.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace custom_filter_statistics_tests
{

/** An effect whose bands are described by a custom description, with data objects on demand. */
class DescribedFilterEffect  : public MasterEffectProcessor,
                               public ProcessorWithDynamicExternalData,
                               public ProcessorWithCustomFilterStatistics
{
public:
    explicit DescribedFilterEffect (MainController* mc)
        : MasterEffectProcessor (mc, "Described"),
          ProcessorWithDynamicExternalData (mc)
    {
        // Runs in the constructor body, so the three bases are already constructed by then.
        completeChainSetup();
    }

    // These overrides are stubs that satisfy the base interfaces; the tests below don't call them
    // directly.
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return "Described"; }
    juce::String getDescription() const override            { return {}; }
    bool hasTail() const override                           { return false; }
    float getAttribute (int) const override                 { return 0.0f; }
    void applyAttribute (int, float) override               {}
    void applyEffect (juce::AudioSampleBuffer&, int, int) override {}
};

/** A filter source with a fixed curve. */
struct FixedCurve  : public FilterDataObject::Broadcaster
{
    FilterDataObject::DisplayCoefficients getDisplayCoefficients() override
    {
        FilterDataObject::DisplayCoefficients c;
        c.coefficients = juce::IIRCoefficients::makeLowPass (44100.0, 500.0);
        // Two stages act as a marker: the coefficient test tells this curve from an empty answer,
        // which reports 0 stages.
        c.numStages = 2;
        return c;
    }
};

juce::var parse (const char* json)
{
    return juce::JSON::parse (juce::String (json));
}

// The controller is declared before the effect because the effect takes its address on
// construction. Members are destroyed in reverse order, so the controller also outlives the
// effect.
struct StatsFixture
{
    testing::TestMainController mc;
    DescribedFilterEffect fx { &mc };
};

TEST (CustomFilterStatistics, TheDefaultDescriptionOffersOneBandOfTheEqualiserTypes)
{
    StatsFixture f;
    auto stats = f.fx.createFilterStatistics();

    EXPECT_EQ (stats->getNumFilterBands(), 1);
    EXPECT_EQ (stats->getTypeList(), (juce::StringArray { "Low Pass", "High Pass", "Low Shelf", "High Shelf", "Peak" }));
    EXPECT_EQ (stats->getTypeName (4), "Peak");
    // Index 12 fits five attributes per band with Q in third place: 2 * 5 + 2. Band 2 gets an
    // index although the description offers one band, so the lookup isn't limited by the band
    // count.
    EXPECT_EQ (stats->getParameterIndex (2, ProcessorFilterStatistics::Q), 12);
    EXPECT_EQ (stats->getFFTBuffer(), nullptr) << "no display buffer is named";

    // Listed in the order of the drag action values. The loop below runs to numDragActions, so an
    // action added there needs an entry here too, or the loop reads past the array.
    const int expectedDrag[] = { ProcessorFilterStatistics::Freq, ProcessorFilterStatistics::Gain, ProcessorFilterStatistics::Q,
                                 ProcessorFilterStatistics::Enabled, ProcessorFilterStatistics::None };

    for (int a = 0; a < ProcessorFilterStatistics::numDragActions; ++a)
        EXPECT_EQ (stats->getDragParameter (a), expectedDrag[a]) << a;

    stats->addFilterBand (0, 100.0, 1.0);
    EXPECT_EQ (stats->getNumFilterBands(), 1) << "bands belong to the description";
}

TEST (CustomFilterStatistics, TheParameterOrderAndOffsetPlaceTheBandAttributes)
{
    StatsFixture f;
    // Two names in the order make two attributes per band, starting at offset 2. Gain of band 1 is
    // therefore 2 + 1 * 2 + 1 = 5, and Q, which the order leaves out, gives -1.
    f.fx.setFilterStatisticsDescription (parse (R"({ "ParameterOrder": ["Freq", "Gain"], "FirstBandOffset": 2, "NumFilterBands": 3 })"));
    auto stats = f.fx.createFilterStatistics();

    EXPECT_EQ (stats->getNumFilterBands(), 3);
    EXPECT_EQ (stats->getParameterIndex (1, ProcessorFilterStatistics::Gain), 5);
    EXPECT_EQ (stats->getParameterIndex (0, ProcessorFilterStatistics::Freq), 2);
    EXPECT_EQ (stats->getParameterIndex (0, ProcessorFilterStatistics::Q), -1);
    EXPECT_TRUE (stats->getTypeList().isEmpty());
    EXPECT_EQ (stats->getDragParameter (ProcessorFilterStatistics::DragX), (int) ProcessorFilterStatistics::None)
        << "a description without drag actions never had a map";
}

TEST (CustomFilterStatistics, ADescriptionWithoutDragActionsKeepsTheOldMap)
{
    StatsFixture f;
    // Covers three cases at once: a known name is used, an unknown name becomes None, and a key
    // that is left out falls back to its default.
    f.fx.setFilterStatisticsDescription (parse (R"({ "DragActions": { "DragX": "Q", "DragY": "Nonsense" } })"));

    auto stats = f.fx.createFilterStatistics();
    auto* custom = dynamic_cast<ProcessorWithCustomFilterStatistics::CustomFilterStats*> (stats.get());
    ASSERT_NE (custom, nullptr);

    EXPECT_EQ (custom->getDragParameter (ProcessorFilterStatistics::DragX), (int) ProcessorFilterStatistics::Q);
    EXPECT_EQ (custom->getDragParameter (ProcessorFilterStatistics::DragY), (int) ProcessorFilterStatistics::None);
    EXPECT_EQ (custom->getDragParameter (ProcessorFilterStatistics::DoubleClick), (int) ProcessorFilterStatistics::Enabled)
        << "a missing key takes its default";

    // Applied to the same object, since the map to be kept lives there. Q on DragX differs from
    // the default Freq, so a reset to the defaults would show.
    custom->applyDescription (parse (R"({ "NumFilterBands": 2 })"));
    EXPECT_EQ (custom->getDragParameter (ProcessorFilterStatistics::DragX), (int) ProcessorFilterStatistics::Q);
    EXPECT_EQ (custom->getNumFilterBands(), 2);
}

TEST (CustomFilterStatistics, CoefficientsComeFromTheNamedFilterDataObject)
{
    StatsFixture f;
    // Asking for index 1 makes the effect provide that data object, which the description below
    // then finds by slot.
    auto* data = FilterDataObject::fromComplexData (f.fx.getComplexDataObject (kurn::ExternalData::DataType::FilterCoefficients, 1));
    ASSERT_NE (data, nullptr);

    FixedCurve curve;
    FilterDataObject::addFilterSource (&curve, data);
    // Sent after the source is attached and before the coefficients are read.
    data->onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 0.0);

    f.fx.setFilterStatisticsDescription (parse (R"({ "FilterDataSlot": 1 })"));
    auto stats = f.fx.createFilterStatistics();

    EXPECT_EQ (stats->getCoefficients (0).numStages, 2);
    EXPECT_EQ (stats->getCoefficients (1).numStages, 0) << "past the sources";

    // Slot 2 was never requested from the effect. The lookup must then yield empty coefficients
    // instead of failing.
    f.fx.setFilterStatisticsDescription (parse (R"({ "FilterDataSlot": 2 })"));
    EXPECT_EQ (f.fx.createFilterStatistics()->getCoefficients (0).numStages, 0) << "no such data object";
}

} // namespace custom_filter_statistics_tests
} // namespace orvo
