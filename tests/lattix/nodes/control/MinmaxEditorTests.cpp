/*
 * Checks the control.minmax editor: its layout, the curve it draws for a range, and what choosing
 * a preset writes back. Most tests use a view that puts the editor into a fake parameter source,
 * sets the six values there, initialises the editor and ticks it once, after which its paths can
 * be inspected or painted. Presets go the other way, from the editor into the source's value tree
 * through its undo manager. Two tests leave the editor without a source, to see what it does
 * before initialise().
 */
#include "lattix/nodes/control/MinmaxEditor.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/editors/ComplexDataLafFactory.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace lattix;
using controltest::isReddish;
using controltest::paintOf;

namespace
{
// A minmax editor inside a source with six parameters, ready to be inspected once constructed.
struct MinmaxView
{
    /** Value, Minimum, Maximum, Skew, Step, Polarity. */
    MinmaxView (std::array<double, 6> values)
    {
        juce::ValueTree parameters (PropertyIds::Parameters);

        // The order is the parameter index: source.values uses the same positions, and the preset
        // test reads the tree's children by them.
        for (auto id : { "Value", "Minimum", "Maximum", "Skew", "Step", "Polarity" })
            parameters.appendChild (juce::ValueTree (PropertyIds::Parameter).setProperty (PropertyIds::ID, id, nullptr), nullptr);

        source.tree.appendChild (parameters, nullptr);
        source.setSize (256, 100);
        source.setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
        source.addAndMakeVisible (editor);

        // The values have to be in place before the tick below, which builds the paths from them.
        for (size_t i = 0; i < 6; ++i)
            source.values[i] = values[i];

        editor.initialise (&source);
        editor.timerCallback();
    }

    /** The distinct heights the curve steps through (the four pinning points left out). */
    std::set<float> levels() const
    {
        // Heights are rounded to hundredths, so that float noise along one flat step does not
        // count as several levels. Only lineTo elements are looked at; the starts of sub-paths are
        // skipped.
        std::set<float> ys;
        juce::Path::Iterator it (editor.fullPath);

        while (it.next())
            if (it.elementType == juce::Path::Iterator::lineTo)
                ys.insert (std::round (it.y1 * 100.0f) / 100.0f);

        return ys;
    }

    // Declared before the editor and so destroyed after it: the editor is a child of the source
    // and was initialised with its address.
    controltest::Source source;
    control::minmax_editor editor { nullptr };
};
}

TEST (MinmaxEditor, TheFactoryMakesItWithThePresetsInItsBox)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto create = factory->getCreator ("control.minmax");
    ASSERT_NE (create, nullptr);

    // Both arguments are null: the editor must come up without a node behind it.
    std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
    auto* minmax = dynamic_cast<control::minmax_editor*> (editor.get());
    ASSERT_NE (minmax, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 256, 100));

    const auto presets = RangePreset::createPresetList();
    ASSERT_EQ (minmax->presetBox.getNumItems(), presets.size());
    EXPECT_EQ (minmax->presetBox.getItemText (0), presets[0].name);
    // juce::ComboBox keeps the id 0 for "nothing selected", so ids are the preset's index plus
    // one.
    EXPECT_EQ (minmax->presetBox.getItemId (0), presets[0].index + 1);

    // the box takes the bottom 28 pixels, 10 short of the right edge; the graph ends 10 above it
    EXPECT_EQ (minmax->presetBox.getBounds(), juce::Rectangle<int> (0, 72, 246, 28));
    EXPECT_EQ (minmax->graphArea, juce::Rectangle<float> (0.0f, 0.0f, 256.0f, 62.0f));
}

TEST (MinmaxEditor, AStepOfAQuarterDrawsAStaircaseOfFiveLevels)
{
    // A step of 0.25 from 0 to 1 allows 0, 0.25, 0.5, 0.75 and 1, which makes five heights. With a
    // step of 0 the curve is not quantised and passes through many more.
    MinmaxView stepped ({ 0.5, 0.0, 1.0, 1.0, 0.25, 0.0 });
    EXPECT_EQ (stepped.levels().size(), 5u);

    MinmaxView smooth ({ 0.5, 0.0, 1.0, 1.0, 0.0, 0.0 });
    EXPECT_GT (smooth.levels().size(), 50u);
}

TEST (MinmaxEditor, AMinimumAtOrAboveTheMaximumLeavesTheGraphEmpty)
{
    // The minimum 2.0 lies above the maximum 1.0, so there is no range to draw. Painting must
    // still work with both paths empty.
    MinmaxView view ({ 0.5, 2.0, 1.0, 1.0, 0.0, 0.0 });
    EXPECT_TRUE (view.editor.fullPath.isEmpty());
    EXPECT_TRUE (view.editor.activePath.isEmpty());

    const auto img = paintOf (view.editor);
    EXPECT_EQ (img.getPixelAt (200, 20), juce::Colour (0xff262626)) << "only the background";
}

TEST (MinmaxEditor, ThePartUpToTheValueIsDrawnThick)
{
    // linear 0..1: the line runs from (10, 52) to (246, 10); value 0.5 reaches its middle
    MinmaxView view ({ 0.5, 0.0, 1.0, 1.0, 0.0, 0.0 });
    const auto img = paintOf (view.editor);

    // Height of the line at x: it rises 42 pixels over a width of 236. At x = 60.5 that is about
    // 43.0, and 1.5 further down is row 44, which only a thick line reaches. At x = 200.5 it is
    // about 18.1, so row 19 is tested. The value 0.5 lies at x = 128, between the two.
    const auto yAt = [] (float x) { return 52.0f - (x - 10.0f) / 236.0f * 42.0f; };
    EXPECT_TRUE (isReddish (img.getPixelAt (60, (int) (yAt (60.5f) + 1.5f)))) << "thick, below the value";
    EXPECT_FALSE (isReddish (img.getPixelAt (200, (int) (yAt (200.5f) + 1.5f)))) << "dashed only, above it";
}

TEST (MinmaxEditor, AnInvertedPresetWritesTheLargerBoundIntoTheMinimum)
{
    MinmaxView view ({ 0.5, 0.0, 1.0, 1.0, 0.0, 0.0 });

    RangePreset preset;
    preset.name = "Inverted";
    preset.range = ParameterRange (20.0, 200.0, 1.0);
    preset.range.inverted = true;
    preset.converterName = "Frequency";
    view.editor.applyPreset (preset);

    const auto parameters = view.source.tree.getChildWithName (PropertyIds::Parameters);
    // Children 1 and 2 are Minimum and Maximum, so the range 20 to 200 arrives swapped, as 200 and
    // 20. Child 5 is Polarity, set to 1 for the inversion, and child 4 is Step, which takes the
    // interval of 1.
    EXPECT_EQ ((double) parameters.getChild (1)[PropertyIds::Value], 200.0);
    EXPECT_EQ ((double) parameters.getChild (2)[PropertyIds::Value], 20.0);
    EXPECT_EQ ((double) parameters.getChild (5)[PropertyIds::Value], 1.0);
    EXPECT_EQ ((double) parameters.getChild (4)[PropertyIds::Value], 1.0);
    // The input is shown as a percentage whatever the preset, while the bounds take the preset's
    // own converter.
    EXPECT_EQ (parameters.getChild (0)[PropertyIds::TextToValueConverter].toString(), "NormalizedPercentage");
    EXPECT_EQ (parameters.getChild (2)[PropertyIds::TextToValueConverter].toString(), "Frequency");

    // Apart from its value, the parameter carries the range as properties. There the bounds are
    // not swapped: 20 to 200, with the inversion kept as a flag.
    const ParameterRange stored (parameters.getChild (1));
    EXPECT_EQ (stored.start, 20.0) << "the range itself, with its flags";
    EXPECT_EQ (stored.end, 200.0);
    EXPECT_TRUE (stored.inverted);

    EXPECT_TRUE (view.source.undoManager.canUndo());
}

TEST (MinmaxEditor, APresetBeforeInitialiseChangesNothing)
{
    control::minmax_editor editor (nullptr);
    // Copied before the call, because without a source the preset must leave even the editor's own
    // range alone.
    const auto before = editor.range;
    RangePreset preset;
    preset.range = ParameterRange (0.0, 10.0);
    editor.applyPreset (preset);
    EXPECT_EQ (editor.range, before);
}

TEST (MinmaxEditor, ThePresetBoxDrawsWithTheInstalledDataEditorLook)
{
    struct Look  : public juce::LookAndFeel_V4 {};

    // The function is installed globally, so the order counts: the first editor is made while it
    // is set, the second after it was taken out again. The first is examined only after that,
    // which shows that it keeps the look it got when it was made. Taking it out also keeps it from
    // reaching later tests.
    ComplexDataLafFactory::set ([] { return std::unique_ptr<juce::LookAndFeel> (new Look()); });
    control::minmax_editor styled (nullptr);
    ComplexDataLafFactory::set ({});
    control::minmax_editor plain (nullptr);

    EXPECT_NE (dynamic_cast<Look*> (&styled.presetBox.getLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<Look*> (&plain.presetBox.getLookAndFeel()), nullptr);
}
