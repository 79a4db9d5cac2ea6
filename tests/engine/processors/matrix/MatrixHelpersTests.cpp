/*
 * Covers the helpers of the modulation matrix: range presets, JSON defaults, the tree of
 * connections, drag marks on components and the text shown for intensities. Ranges turn a preset
 * name or an object into input and output ranges, and the JSON defaults use them to bring
 * intensities into the normalised domain. Connections are children of one value tree, which the
 * helpers search, reuse and remove by target id and source index. Drag state is kept as a property
 * on each target component, so the tests read it from there.
 */
#include "engine/processors/matrix/IntensityTextConverter.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "engine/processors/matrix/MatrixProperties.h"
#include "engine/processors/matrix/ModulationDrag.h"
#include "engine/processors/matrix/RangeData.h"
#include "tests/engine/processors/support/ModbaseTestModulators.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using namespace MatrixIds::Helpers;
using testing::ModbaseTestController;

//==============================================================================
TEST (MatrixRangeData, PresetsGiveTheirRangesConvertersAndZeroPoints)
{
    struct Case
    {
        int index;
        double inStart, inEnd, inInterval, inSkew;
        double outStart, outEnd;
        const char* converter;
        bool midZero;
    };

    // JUCE places the middle of a skewed range at start + length * 0.5^(1 / skew). A skew of
    // 11.2023 thus puts the middle of -100..0 at -6, 11.8957 puts that of -100..6 at 0, and
    // 0.29985 puts that of 20..20000 at 2000. For pitch, an octave is 1 in the output, so one
    // semitone is 1/12.
    const Case cases[] = {
        { RangeData::NormalizedPercentage, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, "NormalizedPercentage", false },
        { RangeData::Gain0dB, -100.0, 0.0, 0.0, 11.2023, 0.0, 1.0, "Decibel", false },
        { RangeData::Gain6dB, -100.0, 6.0, 0.0, 11.8957, 0.0, 2.0, "Decibel", false },
        { RangeData::Pitch1Octave, -12.0, 12.0, 1.0, 1.0, -1.0, 1.0, "Semitones", true },
        { RangeData::Pitch1Semitone, -1.0, 1.0, 0.01, 1.0, -1.0 / 12.0, 1.0 / 12.0, "Semitones", true },
        { RangeData::FilterFreqLog, 20.0, 20000.0, 0.0, 0.2998514912584123, 0.0, 1.0, "Frequency", false },
        { RangeData::Stereo, -100.0, 100.0, 0.0, 1.0, 0.0, 1.0, "Pan", true },
    };

    for (const auto& c : cases)
    {
        const auto name = RangeData::getPresetNames()[c.index];
        const auto d = RangeData::fromVar (name);

        EXPECT_EQ (d.inputRange.rng.start, c.inStart) << name;
        EXPECT_EQ (d.inputRange.rng.end, c.inEnd) << name;
        EXPECT_EQ (d.inputRange.rng.interval, c.inInterval) << name;
        // The skews are listed with rounded digits, so they get a tolerance while the limits must
        // match exactly.
        EXPECT_NEAR (d.inputRange.rng.skew, c.inSkew, 1.0e-4) << name;
        EXPECT_DOUBLE_EQ (d.outputRange.rng.start, c.outStart) << name;
        EXPECT_DOUBLE_EQ (d.outputRange.rng.end, c.outEnd) << name;
        EXPECT_EQ (d.textConverter, juce::String (c.converter)) << name;
        EXPECT_EQ (d.useMidPositionAsZero, c.midZero) << name;
        // A preset is expanded into its values when read, and the name is not kept.
        EXPECT_TRUE (d.presetName.isEmpty()) << name;
    }

    EXPECT_EQ (RangeData::getPresetNames().size(), 9);
}

TEST (MatrixRangeData, PresetLosesItsNameInTheObjectFormWhichReadsBackEqual)
{
    const auto d = RangeData::fromVar ("Pitch1Semitone");
    const auto v = d.toVar();

    ASSERT_TRUE (v.isObject());
    EXPECT_EQ (v["mode"].toString(), juce::String ("Semitones"));
    EXPECT_TRUE ((bool) v["UseMidPositionAsZero"]);

    // Goes through JSON text and not just the var, so the values must also survive being printed
    // and parsed.
    const auto back = RangeData::fromVar (juce::JSON::parse (juce::JSON::toString (v)));
    EXPECT_TRUE (back.inputRange == d.inputRange);
    EXPECT_TRUE (back.outputRange == d.outputRange);
    EXPECT_EQ (back.textConverter, d.textConverter);

    RangeData named;
    // With a name set, toVar() writes that name alone instead of the object with its ranges.
    named.presetName = "Stereo";
    EXPECT_EQ (named.toVar().toString(), juce::String ("Stereo"));

    // An unknown name is no error: it gives default data, with an input range ending at 1 and no
    // converter.
    const auto unknown = RangeData::fromVar ("NoSuchPreset");
    EXPECT_TRUE (unknown.textConverter.isEmpty());
    EXPECT_EQ (unknown.inputRange.rng.end, 1.0);

    juce::ValueTree in ("Input"), out ("Output");
    // The data is split over two trees, and both are needed to read it back.
    d.storeToValueTrees (in, out);
    const auto fromTrees = RangeData::fromValueTrees (in, out);
    EXPECT_TRUE (fromTrees.inputRange == d.inputRange);
    EXPECT_TRUE (fromTrees.useMidPositionAsZero);
    EXPECT_EQ (fromTrees.textConverter, juce::String ("Semitones"));
}

//==============================================================================
TEST (MatrixProperties, JsonDefaultsAreConvertedIntoTheNormalisedDomain)
{
    Properties p;
    // Cutoff's initial value comes before its range in this text, yet converting it needs that
    // range, so the result must not depend on the order of the keys.
    p.fromJSON (juce::JSON::parse (R"({
        "SelectableSources": false,
        "DefaultInitValues": {
            "Cutoff": { "Intensity": 50, "IsNormalized": false, "Mode": "Bipolar" },
            "Gain":   { "Intensity": 0.25, "Mode": "Unipolar" },
            "Odd":    { "Intensity": 0.5, "Mode": "Sideways" }
        },
        "RangeProperties": {
            "Cutoff": { "InputRange": { "MinValue": 0, "MaxValue": 100 }, "OutputRange": {}, "mode": "Frequency", "UseMidPositionAsZero": true },
            "Gain": "Gain0dB"
        }
    })"));

    EXPECT_FALSE (p.selectableSources);

    const auto cutoff = p.getDefaultInitValue ("Cutoff");
    EXPECT_EQ (cutoff.mode, (int) DefaultInitValue::Bipolar);
    // 50 is the middle of 0..100, and as this range counts its middle as zero, the intensity
    // becomes 0 and not 0.5.
    EXPECT_FLOAT_EQ (cutoff.intensity, 0.0f);

    const auto gain = p.getDefaultInitValue ("Gain");
    EXPECT_EQ (gain.mode, (int) DefaultInitValue::Unipolar);
    // Without an IsNormalized entry the value is taken as normalised already, so 0.25 stays as it
    // is although Gain has a range of its own.
    EXPECT_FLOAT_EQ (gain.intensity, 0.25f);

    // A mode name that is not recognised falls back to None.
    EXPECT_EQ (p.getDefaultInitValue ("Odd").mode, (int) DefaultInitValue::None);

    const auto missing = p.getDefaultInitValue ("Missing");
    EXPECT_EQ (missing.mode, (int) DefaultInitValue::None);
    EXPECT_EQ (missing.intensity, 0.0f);
    EXPECT_TRUE (missing.isNormalized);

    // The second part of the pair says whether the target has a range. Check it before using the
    // first.
    EXPECT_TRUE (p.getRangeData ("Gain").second);
    EXPECT_EQ (p.getRangeData ("Gain").first.textConverter, juce::String ("Decibel"));
    EXPECT_FALSE (p.getRangeData ("Missing").second);

    // Loading replaces everything: what the new object leaves out returns to its default instead
    // of keeping the earlier value.
    p.fromJSON (juce::var (new juce::DynamicObject()));
    EXPECT_TRUE (p.selectableSources);
    EXPECT_TRUE (p.defaultInitValues.empty());
    EXPECT_TRUE (p.rangeProperties.empty());
}

//==============================================================================
class MatrixConnections  : public ::testing::Test
{
protected:
    // Counts children that match both the target and the source. A source index of -1 finds
    // connections that have no source yet.
    int countOf (const juce::String& target, int source) const
    {
        int n = 0;

        for (const auto& c : tree)
            if (c[MatrixIds::TargetId].toString() == target && (int) c[MatrixIds::SourceIndex] == source)
                ++n;

        return n;
    }

    ModbaseTestController mc;
    juce::ValueTree tree { "MatrixData" };
};

TEST_F (MatrixConnections, NewConnectionHasEveryPropertyInOrder)
{
    const auto c = getOrCreateConnection (tree, &mc, "Target", 2);

    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (c.getType(), MatrixIds::Connection);

    // The order is checked as well as the names, since getPropertyName() goes by position.
    const juce::StringArray expected { "TargetId", "Mode", "SourceIndex", "Intensity", "AuxIndex", "AuxIntensity", "Inverted" };

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (c.getPropertyName (i).toString(), expected[i]);

    EXPECT_EQ ((int) c[MatrixIds::Mode], (int) DefaultInitValue::None);
    EXPECT_EQ ((int) c[MatrixIds::AuxIndex], -1);
    EXPECT_FALSE ((bool) c[MatrixIds::Inverted]);
}

TEST_F (MatrixConnections, ExistingConnectionIsReturnedAndEmptyOnesAreReused)
{
    // A source of -1 does not match an existing empty connection, so the second call adds another
    // one.
    getOrCreateConnection (tree, &mc, "Target", -1);
    getOrCreateConnection (tree, &mc, "Target", -1);
    EXPECT_EQ (countOf ("Target", -1), 2);

    // Starts a new transaction so that the undo at the end takes back only the reuse, not the two
    // creations above.
    mc.getControlUndoManager()->beginNewTransaction();
    auto reused = getOrCreateConnection (tree, &mc, "Target", 3);
    // Still two children: the first empty connection was given source 3 and nothing was added.
    EXPECT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.indexOf (reused), 0);
    EXPECT_EQ ((int) reused[MatrixIds::SourceIndex], 3);

    // Comparing ValueTrees with == asks for the same underlying node, so this proves that no equal
    // copy was made.
    EXPECT_EQ (getOrCreateConnection (tree, &mc, "Target", 3), reused);
    EXPECT_EQ (getOrCreateConnection (tree, &mc, "", 3), reused);
    EXPECT_EQ (getConnection (tree, 3, ""), reused);
    EXPECT_FALSE (getConnection (tree, 3, "Other").isValid());

    // The reuse went through the controller's undo manager.
    mc.getControlUndoManager()->undo();
    EXPECT_EQ (countOf ("Target", -1), 2);
}

TEST_F (MatrixConnections, RemovalsFindTheirTargets)
{
    // The order of creation matters for the removal of the last connection. Leaving out A1, the
    // rest is A0, B0, A2, B1, so the last one of A is A2.
    for (auto [target, source] : { std::pair { "A", 0 }, { "B", 0 }, { "A", 1 }, { "A", 2 }, { "B", 1 } })
        getOrCreateConnection (tree, &mc, target, source);

    EXPECT_TRUE (removeConnection (tree, nullptr, "A", 1));
    // The return value tells whether something was removed, so repeating the call gives false.
    EXPECT_FALSE (removeConnection (tree, nullptr, "A", 1));
    EXPECT_EQ (countOf ("A", 0) + countOf ("A", 2), 2);

    EXPECT_TRUE (removeLastConnection (tree, nullptr, "A"));
    EXPECT_EQ (countOf ("A", 2), 0);
    EXPECT_EQ (countOf ("A", 0), 1);

    EXPECT_TRUE (removeAllConnections (tree, nullptr, "B"));
    // Both connections of B are gone and only A0 remains.
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_FALSE (removeAllConnections (tree, nullptr, "B"));

    EXPECT_TRUE (removeAllConnections (tree, nullptr, ""));
    EXPECT_EQ (tree.getNumChildren(), 0);
}

TEST_F (MatrixConnections, WithoutAContainerTheListsStayEmpty)
{
    // A new controller has no matrix container, so the lookup gives an invalid tree, and the
    // functions below must cope with that.
    EXPECT_FALSE (getConnectionTree (&mc).isValid());

    juce::StringArray sources, targets;
    getSourceNames (&mc, sources);
    getTargetIds (&mc, targets, AllTargets);

    EXPECT_TRUE (sources.isEmpty());
    EXPECT_TRUE (targets.isEmpty());
    EXPECT_EQ (getTargetType (&mc, ""), 0);
    EXPECT_EQ (getTargetType (&mc, "Slider1"), 2);
}

//==============================================================================
struct DragTargetSlider  : public juce::Component,
                           public ModulationDragTarget
{
};

TEST (MatrixModulationDrag, OnlyModulationDragsMarkTheSliders)
{
    juce::Component root, panel;
    DragTargetSlider first, second;
    juce::Component other;

    root.addAndMakeVisible (panel);
    // One target sits inside a panel and the other directly below the root, so the search has to
    // go through all levels.
    panel.addAndMakeVisible (first);
    root.addAndMakeVisible (second);
    root.addAndMakeVisible (other);

    EXPECT_EQ (getSourceIndexFromDragDescription (createDragDescription (4)), 4);

    auto* foreign = new juce::DynamicObject();
    foreign->setProperty ("Type", "FileDrag");
    foreign->setProperty ("SourceIndex", 4);
    // The var takes a reference to the object and deletes it with the last one, so the raw pointer
    // needs no delete.
    const juce::var foreignDrag (foreign);

    // The type is checked before the index. A foreign drag gives -1 even though it carries a
    // source index of 4.
    EXPECT_EQ (getSourceIndexFromDragDescription (foreignDrag), -1);
    setDragStateForSliders (&root, foreignDrag, 1);
    EXPECT_FALSE (first.getProperties().contains (MatrixIds::modulationDragState));

    // A modulation drag without a valid source marks nothing either.
    setDragStateForSliders (&root, createDragDescription (-1), 1);
    EXPECT_FALSE (first.getProperties().contains (MatrixIds::modulationDragState));

    setDragStateForSliders (&root, createDragDescription (2), 1);
    EXPECT_EQ ((int) first.getProperties()[MatrixIds::modulationDragState], 1);
    EXPECT_EQ ((int) second.getProperties()[MatrixIds::modulationDragState], 1);
    EXPECT_FALSE (other.getProperties().contains (MatrixIds::modulationDragState));

    // The component passed in is handled too, not just its children. State 0 is stored as a value;
    // the property is not removed.
    setDragStateForSliders (&second, createDragDescription (2), 0);
    EXPECT_EQ ((int) second.getProperties()[MatrixIds::modulationDragState], 0);

    // An empty SafePointer, as left behind when a component is deleted during a drag, must be
    // accepted and ignored.
    juce::Component::SafePointer<juce::Component> gone;
    setModulationDragState (gone, 1);
}

struct DragContainerPanel  : public juce::Component,
                             public juce::DragAndDropContainer
{
};

TEST (MatrixModulationDrag, ReleasingTheHandleClearsEveryMarkOfItsContainer)
{
    ModbaseTestController mc;
    DragContainerPanel container;
    juce::Component handle;
    DragTargetSlider slider;

    container.addAndMakeVisible (handle);
    container.addAndMakeVisible (slider);
    setModulationDragState (&slider, 1);

    // Only the handle is passed in. The slider is its sibling, so the marks have to be cleared
    // starting from the container around both.
    endModulationDrag (&handle, &mc);
    EXPECT_EQ ((int) slider.getProperties()[MatrixIds::modulationDragState], 0);
}

//==============================================================================
TEST (MatrixIntensityTextConverter, IntensitiesAreShownAsPercentOrAsTheTargetChange)
{
    ModbaseTestController mc;
    // Held by a unique_ptr so that the test can delete it while the converters still exist.
    auto target = std::make_unique<testing::ModbaseConstantTimeVariant> (&mc, "Target", Modulation::GainMode);

    TargetData data;
    data.processor = target.get();
    data.secondProcessor = target.get();
    data.parameterIndex = 0;
    data.textConverter = "NormalizedPercentage";
    data.parameterRange = juce::NormalisableRange<double> (0.0, 1.0);

    data.intensityMode = TargetData::Percent;
    IntensityTextConverter percent (&mc, data);
    EXPECT_EQ (percent.getText (0.25), juce::String ("25%"));
    // The percent sign is optional when text is read back.
    EXPECT_DOUBLE_EQ (percent.getValue ("25"), 0.25);

    percent.showInactiveForZero = true;
    EXPECT_EQ (percent.getText (0.0), juce::String ("Inactive"));

    data.intensityMode = TargetData::PlusMinus;
    IntensityTextConverter plusMinus (&mc, data);
    const auto converter = ValueToTextConverter::createForMode ("NormalizedPercentage");
    // 0.625 is 0.5 + 0.25 / 2: on a range of 0..1, an intensity of 0.25 moves the target by half
    // that amount from the middle. Signs are stripped from the converted text because the prefix
    // already has them.
    EXPECT_EQ (plusMinus.getText (0.25), "+-" + converter.getTextForValue (0.625).removeCharacters ("+-"));

    data.intensityMode = TargetData::Plain;
    IntensityTextConverter plain (&mc, data);
    // The way back: 0.75 is 0.5 + 0.5 / 2, so it reads as an intensity of 0.5. The tolerance
    // allows for digits lost when the value was turned into text.
    EXPECT_NEAR (plain.getValue (converter.getTextForValue (0.75)), 0.5, 0.02);

    // The converter outlives its target here, so it has to notice the deletion. It then shows a
    // fixed text and reads any input as 0.
    target.reset();
    EXPECT_EQ (plain.getText (0.25), juce::String ("disconnected"));
    EXPECT_EQ (plain.getValue ("50%"), 0.0);
}

} // namespace
} // namespace orvo
