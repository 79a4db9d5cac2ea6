/*
 * Checks which look a slider hands to its assignment menu and which one its number tag wears after
 * the slider is bound to a parameter. The first test swaps the slider's own look and compares
 * addresses, so it tells two looks of the same type apart. In the second, the tag's look comes
 * from a function installed through a static call, which a scope guard takes away at the end of
 * the test.
 */
#include "ui/controls/OvSlider.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/StyleSheetLookAndFeel.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A stand-in for a scripted look that draws through a style sheet. */
struct HoldingLookAndFeel  : public juce::LookAndFeel_V3,
                             public ScriptedLookAndFeelHooks::StyleSheetHolder
{
    simple_css::StyleSheetLookAndFeel* getStyleSheetLookAndFeel() override   { return held; }
    simple_css::StyleSheetLookAndFeel* held = nullptr;
};

/** Removes the number tag function a test installed. */
struct ScopedNumberTagFactory
{
    explicit ScopedNumberTagFactory (ScriptedLookAndFeelHooks::NumberTagFactory f)
    {
        ScriptedLookAndFeelHooks::setNumberTagFactory (std::move (f));
    }

    // The installed function captures a local of the test by reference, so it must not stay behind
    // once that local is gone.
    ~ScopedNumberTagFactory()                  { ScriptedLookAndFeelHooks::setNumberTagFactory ({}); }
};
} // namespace

TEST (AssignmentMenuLookAndFeel, TheMenuUsesTheControlsStyleSheetLookElseTheGlobalOne)
{
    AutomationTestController mc;
    simple_css::CSSRootComponent root;
    simple_css::StyleSheetLookAndFeel css (root);
    HoldingLookAndFeel holder;

    OvSlider s;
    s.setup (mc.target, ModulatorSynth::KillFadeTime, "Fade");
    EXPECT_EQ (s.getAssignmentMenuLookAndFeel(), mc.getGlobalLookAndFeel());

    s.setLookAndFeel (&css);
    EXPECT_EQ (s.getAssignmentMenuLookAndFeel(), &css);

    s.setLookAndFeel (&holder);
    EXPECT_EQ (s.getAssignmentMenuLookAndFeel(), mc.getGlobalLookAndFeel()) << "a holder without a sheet";
    holder.held = &css;
    EXPECT_EQ (s.getAssignmentMenuLookAndFeel(), &css);

    // The slider does not own the look set on it; it lets go here, before css and holder end.
    s.setLookAndFeel (nullptr);
}

TEST (AssignmentMenuLookAndFeel, TheNumberTagTakesTheLookAScriptGivesIt)
{
    AutomationTestController mc;
    MainController* askedFor = nullptr;

    ScopedNumberTagFactory factory ([&askedFor] (MainController* c) -> std::unique_ptr<juce::LookAndFeel>
    {
        askedFor = c;
        return std::make_unique<juce::LookAndFeel_V3>();
    });

    OvSlider s;
    // Taken before setup, which is the call that asks the function for a look; the later
    // comparison needs the address from before.
    const auto* before = &s.getNumberTag().getLookAndFeel();
    s.setup (mc.target, ModulatorSynth::KillFadeTime, "Fade");

    EXPECT_EQ (askedFor, static_cast<MainController*> (&mc));
    const auto* scripted = &s.getNumberTag().getLookAndFeel();
    EXPECT_NE (scripted, before);
    EXPECT_NE (dynamic_cast<const juce::LookAndFeel_V3*> (scripted), nullptr);

    // Binding again replaces it without leaving the tag on a deleted look.
    s.setup (mc.target, ModulatorSynth::Gain, "Gain");
    EXPECT_NE (dynamic_cast<const juce::LookAndFeel_V3*> (&s.getNumberTag().getLookAndFeel()), nullptr);
}

} // namespace orvo::testing
