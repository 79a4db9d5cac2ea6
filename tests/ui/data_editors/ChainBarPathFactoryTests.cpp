/*
 * Checks how icon ids turn into paths, how a shape button paints those paths in its on and off
 * states, and how modulators find their icon through an installed factory. Paths are compared by
 * their serialised bytes, while button colours are read back from one pixel of an offscreen image.
 * The last test changes the icon factory that all processors share, so it clears that factory both
 * before and after its checks.
 */
#include "engine/foundation/ui/ShapeButtonShadow.h"
#include "ui/data_editors/ChainBarPathFactory.h"
#include "ui/data_editors/OrvoShapeButton.h"
#include "engine/processors/base/ProcessorIcons.h"
#include "tests/engine/processors/support/ModbaseTestModulators.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    /** Equal up to the rounding of the premultiplied image. */
    bool nearly (juce::Colour a, juce::Colour b)
    {
        // Alpha has the tighter limit. At half alpha, one step of a premultiplied channel becomes
        // about two steps once it is divided by the alpha again, so colours need the wider margin
        // of 3.
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= 3 && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= 3
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= 3 && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= 1;
    }

    // Equality is exact: the same elements in the same order with the same coordinates. Two empty
    // paths also compare as equal, so a caller has to check for emptiness separately.
    bool samePath (const juce::Path& a, const juce::Path& b)
    {
        juce::MemoryOutputStream sa, sb;
        a.writePathToStream (sa);
        b.writePathToStream (sb);
        return sa.getMemoryBlock() == sb.getMemoryBlock();
    }

    /** The colour the button paints its shape with, probed inside the lower right corner
        (inside the "gain" triangle), without the drop shadow that would blend it.
    */
    juce::Colour centreColour (OrvoShapeButton& b)
    {
        // This takes the effect off the button for good, so a test that looks at the shadow must
        // not call this helper first.
        b.setComponentEffect (nullptr);
        // The image starts out transparent, so the alpha of the probed pixel is the alpha the
        // button painted with. For a button of 40 x 40 the probe is pixel (30, 30).
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        b.paintEntireComponent (g, false);
        return image.getPixelAt (b.getWidth() * 3 / 4, b.getHeight() * 3 / 4);
    }
}

TEST (ChainBarPathFactory, IdsAreComparedInTheirLinkFormAndEveryLookupRegistersAllOnce)
{
    ChainBarPathFactory f;
    EXPECT_EQ (f.getId(), "Processor Icons");

    const auto gain = f.createPath ("gain");
    EXPECT_FALSE (gain.isEmpty());

    for (auto id : { "Gain", "gain/", "GAIN" })
        EXPECT_TRUE (samePath (f.createPath (id), gain)) << id;

    EXPECT_TRUE (samePath (f.createPath ("Sample Start"), f.createPath ("sample-start")));
    EXPECT_TRUE (samePath (f.createPath ("combined"), f.createPath ("offset")));
    EXPECT_TRUE (samePath (f.createPath ("osc"), f.createPath ("pitch")));
    // Two different icons must differ, otherwise the equalities above would prove nothing.
    EXPECT_FALSE (samePath (f.createPath ("gain"), f.createPath ("pitch")));

    // Failed lookups are repeated so that the list checked next would show any id added by a miss
    // or registered twice.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (f.createPath ("no-such-icon").isEmpty());

    EXPECT_EQ (f.getIds(), ChainBarPathFactory::getKnownIds());
    EXPECT_EQ (f.getIds().size(), 19);

    for (const auto& id : ChainBarPathFactory::getKnownIds())
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;
}

TEST (OrvoShapeButton, AFreshButtonIsOffAndItsColoursFollowTheState)
{
    ChainBarPathFactory f;
    OrvoShapeButton b ("gain", nullptr, f);
    b.setSize (40, 40);

    EXPECT_FALSE (b.getToggleState());
    EXPECT_TRUE (nearly (centreColour (b), juce::Colours::white.withAlpha (0.5f))) << "normal colour: white at half alpha";

    b.setToggleStateAndUpdateIcon (true);
    EXPECT_TRUE (b.getToggleState());
    EXPECT_TRUE (nearly (centreColour (b), juce::Colour (0xff90ffb1).withAlpha (0.8f)));

    // Already on: a new colour shows only when forced.
    b.onColour = juce::Colours::red;
    b.setToggleStateAndUpdateIcon (true);
    // The first on colour has a green of 0xff and red has none, so any green left means the old
    // colour is still in use.
    EXPECT_NE (centreColour (b).getGreen(), 0);
    b.setToggleStateAndUpdateIcon (true, true);
    EXPECT_TRUE (nearly (centreColour (b), juce::Colours::red.withAlpha (0.8f)));
}

TEST (OrvoShapeButton, ClickingInToggleModeShowsTheOtherShape)
{
    ChainBarPathFactory f;
    OrvoShapeButton b ("gain", nullptr, f, "envelope");
    b.setSize (40, 40);
    b.setToggleModeWithColourChange (true);

    // Off shows the second icon: the envelope leaves that corner of the triangle empty.
    const auto offCentre = centreColour (b).getAlpha();

    // The click is delivered as a message, so the state changes during the dispatch loop below and
    // not in this call.
    b.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_TRUE (b.getToggleState());
    EXPECT_NE (centreColour (b).getAlpha(), offCentre);

    b.setToggleModeWithColourChange (false);
}

TEST (OrvoShapeButton, AButtonKeepsTheShadowThatPaintsAtAnySizeAcrossItsShapeChanges)
{
    ChainBarPathFactory f;
    OrvoShapeButton b ("gain", nullptr, f, "envelope");
    b.setToggleModeWithColourChange (true);

    for (auto on : { false, true, false })
    {
        // Forcing the update makes the first pass rebuild the shape too, although the button is
        // already off.
        b.setToggleStateAndUpdateIcon (on, true);
        EXPECT_NE (dynamic_cast<ShapeButtonShadow*> (b.getComponentEffect()), nullptr) << on;
    }

    b.setToggleModeWithColourChange (false);
}

// The three modulator kinds draw their icon from the installed factory; without one they have
// none.
TEST (ChainBarPathFactory, ModulatorsOfEachKindDrawTheirIconOnceTheFactoryIsInstalled)
{
    orvo::testing::TestMainController mc;
    const auto mode = Modulation::GainMode;
    orvo::testing::ModbaseVelocityModulator voiceStart (&mc, "v", 4, mode);
    orvo::testing::ModbaseConstantTimeVariant timeVariant (&mc, "t", mode);
    orvo::testing::ModbaseCountingEnvelope envelope (&mc, "e", 4, mode);

    // The cases hold references, so the modulators must outlive this array.
    const struct { const Processor& module; const char* iconId; } cases[] = {
        { voiceStart, "voice-start-modulator" }, { timeVariant, "time-variant-modulator" }, { envelope, "envelope" } };

    // Start without a factory, whatever ran earlier in the same process.
    ProcessorIcons::setFactory ({});

    for (const auto& c : cases)
        EXPECT_TRUE (c.module.getIcon().isEmpty()) << c.iconId;

    ChainBarPathFactory::installAsProcessorIcons();
    // A separate instance shows that the icon depends on the id and not on which factory object
    // made it.
    ChainBarPathFactory factory;

    for (const auto& c : cases)
    {
        EXPECT_FALSE (c.module.getIcon().isEmpty()) << c.iconId;
        EXPECT_TRUE (samePath (c.module.getIcon(), factory.createPath (c.iconId))) << c.iconId;
    }

    ProcessorIcons::setFactory ({});
}
