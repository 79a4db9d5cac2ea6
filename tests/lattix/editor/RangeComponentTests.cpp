/*
 * Drives the range overlay of a parameter knob the way a user would, with synthetic mouse events,
 * menu ids and typed text, and checks the parameter's tree, the overlay's state and its painted
 * pixels. Most of it runs on a rig that opens a sticky overlay over a gain knob and keeps the
 * network's XML from just before. Fades and glides are stepped by calling the timer callback by
 * hand, so they take no real time. Overlay edits go through the network's undo manager, which lets
 * two tests undo everything and compare the XML with an earlier snapshot.
 */
#include "lattix/editor/RangeComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;
using RangeComponent = ParameterSlider::RangeComponent;

namespace
{
/** The knob rig with a sticky overlay open over the gain knob (-100..0). */
struct OverlayRig  : public KnobRig
{
    // The order matters: the history is emptied before the snapshot is taken, and the overlay
    // opens after it. Undoing until nothing is left therefore ends at treeBefore and not at some
    // state from the setup.
    OverlayRig()
    {
        network->getUndoManager (true)->clearUndoHistory();
        treeBefore = network->getValueTree().toXmlString();
        knob->showRangeComponent (false);
        overlay = knob->getRangeComponent();
    }

    /** A left-button drag of the overlay from a point by an offset, in eight steps. */
    void drag (juce::Point<float> from, juce::Point<float> by, juce::ModifierKeys extra = {})
    {
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        // Every event also carries the press point, so the overlay can work from the distance to
        // where the drag began.
        overlay->mouseDown (mouseAt (*overlay, from, from, mods));

        // Step 8 reaches the full offset and mouseUp repeats that position, so the release adds no
        // movement. A drag by 40 pixels goes in steps of 5.
        for (int step = 1; step <= 8; ++step)
            overlay->mouseDrag (mouseAt (*overlay, from + by * ((float) step / 8.0f), from, mods, true));

        overlay->mouseUp (mouseAt (*overlay, from + by, from, mods, true));
    }

    // Ten ticks take the fade to its end and stop the timer. A test that wants to see the timer
    // start for something else has to call this first.
    void finishFadeIn()
    {
        for (int i = 0; i < 10; ++i)
            overlay->timerCallback();
    }

    // Reads the tree anew at each call, so it gives what has been written and not what the overlay
    // shows.
    double stored (const char* id) const    { return (double) gainTree()[id]; }

    // The bar's left edge stands for the minimum and its right edge for the maximum. Both are
    // worked out at the time of the call, since the bar moves with the range.
    juce::Point<float> startHandle() const  { auto r = overlay->getRangeBarArea (true); return { r.getX(), r.getCentreY() }; }
    juce::Point<float> endHandle() const    { auto r = overlay->getRangeBarArea (true); return { r.getRight(), r.getCentreY() }; }

    juce::String treeBefore;
    // Belongs to the knob; the pointer is of no use once the knob closes its overlay.
    RangeComponent* overlay = nullptr;
};

// Also searches submenus. The two flags are written only when the item is found, so check the
// result before reading them; otherwise they still hold the values from an earlier call.
bool menuHasItem (const juce::PopupMenu& m, int id, bool& enabled, bool& ticked)
{
    for (juce::PopupMenu::MenuItemIterator it (m, true); it.next();)
    {
        auto& item = it.getItem();

        if (item.itemID == id)
        {
            enabled = item.isEnabled;
            ticked = item.isTicked;
            return true;
        }
    }

    return false;
}
} // namespace

TEST (RangeComponent, LiesOverTheKnobAndFadesInWhileTheKnobFadesOut)
{
    OverlayRig rig;
    ASSERT_NE (rig.overlay, nullptr);
    // The overlay is a sibling of the knob, not its child: a component's alpha also applies to its
    // children, so a child would vanish along with the fading knob.
    EXPECT_EQ (rig.overlay->getParentComponent(), rig.knob->getParentComponent());
    EXPECT_EQ (rig.overlay->getBounds(), rig.knob->getBounds());
    EXPECT_FLOAT_EQ (rig.overlay->getFadeAlpha(), 0.15f);

    for (int i = 0; i < 10; ++i)
        rig.overlay->timerCallback();

    EXPECT_FLOAT_EQ (rig.overlay->getFadeAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (rig.knob->getAlpha(), 0.0f);
    EXPECT_FALSE (rig.overlay->isTimerRunning());
}

// The handles are probed 5 pixels inside the bar, where the skew zone in the middle must not win.
// The point at y = 68 lies in the strip below the curve, and x = 150 lies beside the overlay.
TEST (RangeComponent, ZonesAreTheHandlesTheMiddleAndTheValueStrip)
{
    OverlayRig rig;
    auto& o = *rig.overlay;
    const auto area = o.getRangeBarArea (true);

    EXPECT_EQ (o.getHitZone (rig.startHandle() + juce::Point<float> (5.0f, 0.0f)), RangeComponent::startZone);
    EXPECT_EQ (o.getHitZone (rig.endHandle() - juce::Point<float> (5.0f, 0.0f)), RangeComponent::endZone);
    EXPECT_EQ (o.getHitZone (area.getCentre()), RangeComponent::skewZone);
    EXPECT_EQ (o.getHitZone ({ 50.0f, 68.0f }), RangeComponent::valueZone);
    EXPECT_EQ (o.getHitZone ({ 150.0f, 10.0f }), RangeComponent::noZone);
}

// A handle stops a twentieth of the range short of the other. With -100..0 that gap is 5, so the
// start ends at -5 and the end at -95, however far the mouse goes.
TEST (RangeComponent, AHandleCannotPassTheOther)
{
    struct Case { bool startHandle; float dx; double min; double max; };

    for (auto c : { Case { true, 500.0f, -5.0, 0.0 }, Case { false, -500.0f, -100.0, -95.0 } })
    {
        // A new rig for each case, so the second drag starts from -100..0 again.
        OverlayRig rig;
        rig.drag (c.startHandle ? rig.startHandle() : rig.endHandle(), { c.dx, 0.0f });
        EXPECT_NEAR (rig.stored ("MinValue"), c.min, 1.0e-9) << c.startHandle;
        EXPECT_NEAR (rig.stored ("MaxValue"), c.max, 1.0e-9) << c.startHandle;
    }
}

TEST (RangeComponent, DraggingBeyondTheEdgeWidensTheRangeAndTheHandlesGlideBack)
{
    OverlayRig rig;
    // With the fade over and its timer stopped, a timer running after the drag can only be the
    // glide.
    rig.finishFadeIn();
    const auto width = rig.overlay->getRangeArea().getWidth();
    // Half a width beyond the right edge adds half of the span of 100, which moves the maximum
    // from 0 to 50.
    rig.drag (rig.endHandle(), { width * 0.5f, 0.0f });

    EXPECT_NEAR (rig.stored ("MaxValue"), 50.0, 1.0e-9);
    EXPECT_NEAR (rig.overlay->getCommittedRange().end, 50.0, 1.0e-9);
    EXPECT_TRUE (rig.overlay->isTimerRunning());

    // The bound of 40 ticks keeps a glide that does not end from hanging the test; the check after
    // the loop then fails instead.
    for (int i = 0; i < 40 && rig.overlay->isTimerRunning(); ++i)
        rig.overlay->timerCallback();

    EXPECT_FALSE (rig.overlay->isTimerRunning());
    // The edited range is in proportions of the committed one, so 0 and 1 mean that the handles
    // are back at the edges.
    EXPECT_DOUBLE_EQ (rig.overlay->getEditedRange().start, 0.0);
    EXPECT_DOUBLE_EQ (rig.overlay->getEditedRange().end, 1.0);
    EXPECT_NEAR (rig.stored ("MaxValue"), 50.0, 1.0e-9);   // the range keeps its new end
    EXPECT_NEAR (rig.knob->getMaximum(), 50.0, 1.0e-9);
}

TEST (RangeComponent, CtrlSnapsHandleMovesToQuartersOfTheWidth)
{
    OverlayRig rig;
    const auto width = rig.overlay->getRangeArea().getWidth();
    // A third of the width would give 33 without the modifier; the nearest quarter is 0.25, which
    // gives 25.
    rig.drag (rig.endHandle(), { width * 0.33f, 0.0f }, juce::ModifierKeys::ctrlModifier);
    EXPECT_NEAR (rig.stored ("MaxValue"), 25.0, 1.0e-9);
}

TEST (RangeComponent, OneContentHeightUpDoublesTheSkewWhichNeverDropsBelowAThousandth)
{
    {
        OverlayRig rig;
        const auto h = rig.overlay->getRangeArea().getHeight();
        // Up is negative y. The skew starts at 1, so one content height doubles it to 2.
        rig.drag (rig.overlay->getRangeBarArea (true).getCentre(), { 0.0f, -h });
        EXPECT_NEAR (rig.stored ("SkewFactor"), 2.0, 1.0e-9);
    }
    {
        OverlayRig rig;
        const auto h = rig.overlay->getRangeArea().getHeight();
        rig.drag (rig.overlay->getRangeBarArea (true).getCentre(), { 0.0f, h * 20.0f });
        // The near check alone would accept a value a hair below the floor; this one does not.
        EXPECT_GE (rig.stored ("SkewFactor"), 0.001);
        EXPECT_NEAR (rig.stored ("SkewFactor"), 0.001, 1.0e-9);
    }
}

// The flags start out opposite to what the first checks expect, so a value left unwritten would
// show.
TEST (RangeComponent, MenuDisablesResetSkewAtOneAndCopyWithoutAConnection)
{
    OverlayRig rig;
    bool enabled = true, ticked = false;

    auto menu = rig.overlay->createMenu();
    ASSERT_TRUE (menuHasItem (menu, 6, enabled, ticked));
    EXPECT_FALSE (enabled);
    ASSERT_TRUE (menuHasItem (menu, 7, enabled, ticked));
    EXPECT_FALSE (enabled);
    ASSERT_TRUE (menuHasItem (menu, 1, enabled, ticked));
    EXPECT_TRUE (ticked);   // a sticky overlay
    EXPECT_FALSE (menuHasItem (menu, 6000, enabled, ticked));   // not a macro of the root

    rig.gainTree().setProperty ("SkewFactor", 0.5, nullptr);
    // A menu is a picture of the state at its creation, so it has to be built again after the skew
    // has changed.
    menu = rig.overlay->createMenu();
    ASSERT_TRUE (menuHasItem (menu, 6, enabled, ticked));
    EXPECT_TRUE (enabled);
}

TEST (RangeComponent, MenuChoicesWriteTheirNamesAndValuesThroughTheUndoManager)
{
    OverlayRig rig;
    rig.gainTree().setProperty ("Value", -30.0, nullptr);
    // Value was set without undo after the rig took its snapshot, so this test needs a cleared
    // history and a snapshot of its own to compare with at the end.
    rig.network->getUndoManager (true)->clearUndoHistory();
    const auto before = rig.network->getValueTree().toXmlString();

    struct Case { int id; const char* property; juce::var expected; };

    // The cases share one rig and build on each other. 8 makes the current value of -30 the
    // default, and 5 swaps the ends, so MinValue goes from -100 to 0; it comes last because the
    // check below needs the inverted range.
    for (auto c : { Case { 5000, "TextToValueConverter", "Undefined" }, Case { 5006, "TextToValueConverter", "Decibel" },
                    Case { 8, "DefaultValue", -30.0 }, Case { 5, "MinValue", 0.0 } })
    {
        rig.overlay->handleMenuResult (c.id);
        EXPECT_EQ (rig.gainTree()[c.property], c.expected) << c.id;
    }

    EXPECT_TRUE (ParameterRange::isInverted (rig.gainTree()));

    rig.overlay->handleMenuResult (9003);   // "Decibel Gain"
    // The preset replaces the inverted range, so the minimum is back at -100.
    EXPECT_NEAR (rig.stored ("MinValue"), -100.0, 1.0e-9);
    EXPECT_NEAR (rig.stored ("StepSize"), 0.1, 1.0e-9);
    EXPECT_NE (rig.stored ("SkewFactor"), 1.0);

    rig.overlay->handleMenuResult (4);   // back to the range it opened with
    EXPECT_NEAR (rig.stored ("SkewFactor"), 1.0, 1.0e-9);

    // undo() returns false once the history is empty, which ends the loop.
    while (rig.network->undo()) {}
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

// Modulation modes are offered only for parameters of the root node, so this test builds a root
// with a parameter instead of using the gain knob.
TEST (RangeComponent, ARootMacroOffersTheExternalModulationModesAndWritesDisabled)
{
    auto root = makeNode ("container.chain", "net");
    juce::ValueTree parameters ("Parameters");
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Macro", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    parameters.addChild (p, -1, nullptr);
    root.addChild (parameters, -1, nullptr);

    GraphRig rig (root);
    // The overlay is placed in the knob's parent, so the knob needs one. Declared in this order,
    // the knob is destroyed before the parent and the network it refers to.
    juce::Component parent;
    ParameterSlider knob (rig.network->getRootNode(), 0);
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 100, 72);
    knob.showRangeComponent (false);
    ASSERT_NE (knob.getRangeComponent(), nullptr);

    bool enabled = false, ticked = false;
    auto menu = knob.getRangeComponent()->createMenu();
    ASSERT_TRUE (menuHasItem (menu, 6000, enabled, ticked));
    EXPECT_TRUE (ticked);   // an empty mode counts as "Disabled"
    ASSERT_TRUE (menuHasItem (menu, 6004, enabled, ticked));

    // The ids 6000 to 6004 stand for the five modes in order. Choosing the first writes the text
    // "Disabled" and does not remove the property.
    knob.getRangeComponent()->handleMenuResult (6002);
    EXPECT_EQ (knob.getParameterTree()["ExternalModulation"].toString(), "Gain");
    knob.getRangeComponent()->handleMenuResult (6000);
    EXPECT_EQ (knob.getParameterTree()["ExternalModulation"].toString(), "Disabled");
}

TEST (RangeComponent, DragEditsAreUndoneToTheFirstTreeByteForByte)
{
    OverlayRig rig;
    const auto width = rig.overlay->getRangeArea().getWidth();
    // A quarter of the width inwards is 25 of the span of 100, so the minimum goes to -75.
    rig.drag (rig.startHandle(), { width * 0.25f, 0.0f });
    rig.drag (rig.overlay->getRangeBarArea (true).getCentre(), { 0.0f, -10.0f });
    rig.drag ({ 50.0f, 68.0f }, { 10.0f, 0.0f });   // the value strip sets the value

    // Makes sure the drags did change the tree; otherwise the comparison after the undo would pass
    // without proving anything.
    EXPECT_NE (rig.network->getValueTree().toXmlString(), rig.treeBefore);

    while (rig.network->undo()) {}
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), rig.treeBefore);
}

TEST (RangeComponent, TypingAnEndIntoTheTextStripCommitsIt)
{
    OverlayRig rig;
    rig.overlay->showEditor (RangeComponent::endZone);
    ASSERT_NE (rig.overlay->getTextEditor(), nullptr);
    EXPECT_EQ (rig.overlay->getTextEditor()->getBounds(), rig.overlay->getTextStrip());

    rig.overlay->getTextEditor()->setText ("-20", juce::dontSendNotification);
    rig.overlay->textEditorReturnKeyPressed (*rig.overlay->getTextEditor());
    EXPECT_NEAR (rig.stored ("MaxValue"), -20.0, 1.0e-9);

    // The end is stored within the handler, but the editor is gone only after the message loop has
    // run.
    rig.settle();
    EXPECT_EQ (rig.overlay->getTextEditor(), nullptr);
}

TEST (RangeComponent, ATemporaryOverlayClosesAfterTheMouseLeftIt)
{
    KnobRig rig;
    rig.knob->showRangeComponent (true);
    auto* overlay = rig.knob->getRangeComponent();
    ASSERT_NE (overlay, nullptr);

    // Finishes the fade first, so the timer seen running after the mouse exit is the one that
    // closes the overlay.
    for (int i = 0; i < 10; ++i)
        overlay->timerCallback();

    overlay->mouseExit (mouseAt (*overlay, { 150.0f, 10.0f }, { 150.0f, 10.0f }, {}));
    EXPECT_TRUE (overlay->isTimerRunning());

    // Asks the knob and not the local pointer, which dangles as soon as the overlay closes. This
    // is the one place where the closing delay runs in real time, for at most three seconds.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.knob->getRangeComponent() == nullptr; }, 3000));
    EXPECT_FLOAT_EQ (rig.knob->getAlpha(), 1.0f);
}

TEST (RangeComponent, PaintsTheCurveOverTheDarkBackground)
{
    OverlayRig rig;

    for (int i = 0; i < 10; ++i)
        rig.overlay->timerCallback();

    // The image starts out fully transparent, so an alpha of 0 later proves that nothing was
    // painted there.
    juce::Image image (juce::Image::ARGB, 100, 72, true);
    {
        juce::Graphics g (image);
        rig.overlay->paint (g);
    }

    EXPECT_EQ (image.getPixelAt (10, 5).getARGB(), 0xff262626u);   // background in the content area
    EXPECT_EQ (image.getPixelAt (50, 70).getAlpha(), 0);           // the text strip stays clear

    // The linear curve runs from the bottom-left to the top-right of the range area.
    int bright = 0;

    // Only the rows above the text strip are counted. The background 0x26 has a brightness of
    // about 0.15, so the threshold of 0.4 leaves it out and keeps the curve.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 54; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.4f)
                ++bright;

    EXPECT_GT (bright, 20);
}

TEST (RangeComponent, TheKnobsRangeButtonOpensAStickyOverlayAndAltHoverATemporaryOne)
{
    KnobRig rig;
    auto& button = rig.knob->getRangeButton();
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (2, 2, 14, 14));

    button.mouseUp (mouseAt (button, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    ASSERT_NE (rig.knob->getRangeComponent(), nullptr);
    EXPECT_FALSE (rig.knob->getRangeComponent()->isTemporary());

    // The sticky overlay has to go first, or the checks after the hover could find it instead of a
    // new, temporary one.
    rig.knob->closeRangeComponent();
    rig.knob->mouseMove (mouseAt (*rig.knob, { 50.0f, 30.0f }, { 50.0f, 30.0f }, juce::ModifierKeys::altModifier));
    ASSERT_NE (rig.knob->getRangeComponent(), nullptr);
    EXPECT_TRUE (rig.knob->getRangeComponent()->isTemporary());
}
