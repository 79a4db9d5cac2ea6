/*
 * Tests three small helpers of the script interface without compiling a script: a meter that
 * follows a modulator's output level, a provider of fonts, style sheets and images, and a wrapper
 * that sizes the editor inside it.
 */
#include "engine/processors/modulators/ConstantModulator.h"
#include "scripting/components/ControlledDataProvider.h"
#include "scripting/components/ModulatorPeakMeter.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

/** A modulator whose output level the test sets. */
struct LevelModulator  : public ConstantModulator
{
    // Modulation is a virtual base, so this most derived class has to initialise it itself; the
    // call inside ConstantModulator's constructor is skipped.
    explicit LevelModulator (MainController* mc)
        : Modulation (Modulation::GainMode), ConstantModulator (mc, "Level", 1, Modulation::GainMode) {}
    void setOutputLevel (float level)      { displayValues[1].store (level); }
};

} // namespace

TEST (ModulatorPeakMeter, FollowsTheOutputLevelAndKeepsTheLastOneWhenTheModulatorGoes)
{
    TestInstrumentProcessor mc;
    auto mod = std::make_unique<LevelModulator> (&mc);
    ModulatorPeakMeter meter (mod.get(), mc.getGlobalUIUpdater());
    meter.setSize (80, 12);

    EXPECT_EQ (meter.getMeter().getBounds(), meter.getLocalBounds());

    mod->setOutputLevel (0.25f);
    // Calling the timer by hand updates the meter at once, with no message loop and no waiting.
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getMeter().getLeftLevel(), 0.25f);
    EXPECT_FLOAT_EQ (meter.getMeter().getRightLevel(), 0.0f);

    // The meter outlives its modulator here. The next tick has to notice that and leave the shown
    // level at 0.25.
    mod.reset();
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getMeter().getLeftLevel(), 0.25f);
}

TEST (ControlledDataProvider, ServesFontsAndGivesAnEmptyImageForAMissingOne)
{
    TestInstrumentProcessor mc;
    ControlledDataProvider provider (&mc);

    EXPECT_FLOAT_EQ (provider.loadFont ("Lato Bold", {}).getHeight(), ControlledDataProvider::fontSize);
    EXPECT_TRUE (provider.importStyleSheet ("other.css").isEmpty());
    // A missing file gives a null image, not an error.
    EXPECT_TRUE (provider.loadImage ("{PROJECT_FOLDER}no_such_image.png").isNull());
}

TEST (PrefferedSizeWrapper, GivesTheEditorItsPreferredSizeAndTheWholeArea)
{
    using Wrapper = ComplexDataUIBase::EditorBase::PrefferedSizeWrapper<juce::Label>;

    Wrapper wrapper (std::make_unique<juce::Label>());
    // A plain label brings no size of its own to this test, and the wrapper starts at 200 by 100.
    EXPECT_EQ (wrapper.getWidth(), 200);
    EXPECT_EQ (wrapper.getHeight(), 100);
    EXPECT_EQ (wrapper.getEditor()->getBounds(), wrapper.getLocalBounds());

    wrapper.setSize (300, 40);
    EXPECT_EQ (wrapper.getEditor()->getBounds(), juce::Rectangle<int> (0, 0, 300, 40));
}

} // namespace orvo::testing
