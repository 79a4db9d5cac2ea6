/*
 * Checks the parameter knobs without a desktop window: mouse events, drops and timer ticks are
 * passed to the components by direct calls, and results are read from the value tree, the knob or
 * a painted image. Knob and tree are tested in both directions, along with connections, external
 * modulation, flashing, text conversion and learning. Tree changes made on the message thread show
 * in the knob at once, while those from another thread, and a driven knob's tooltip, are awaited
 * with the message loop running. Tests that count undo steps clear the history first, and message
 * boxes are answered by a provider that has to be removed again.
 */
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "lattix/editor/MacroPropertyEditor.h"
#include "script_editor/ZoomableViewport.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "tests/lattix/editor/ProcessorNetworkRig.h"
#include "scripting/components/ScriptComponentEditBroadcaster.h"
#include "scripting/components/ScriptSlider.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lattix;
using namespace edtest;


// The expected name and range are read from the tree and not written out, so the test holds
// whatever range the gain node declares.
TEST (ParameterSlider, EveryParameterOfAPlainNodeGetsAKnobWithItsRange)
{
    KnobRig rig;
    ASSERT_NE (rig.nodeComponent, nullptr);
    ASSERT_EQ (rig.nodeComponent->getNumSliders(), rig.node ("g")->getNumParameters());
    ASSERT_NE (rig.knob, nullptr);

    EXPECT_EQ (rig.knob->getName(), rig.gainTree()["ID"].toString());
    EXPECT_DOUBLE_EQ (rig.knob->getMinimum(), (double) rig.gainTree()["MinValue"]);
    EXPECT_DOUBLE_EQ (rig.knob->getMaximum(), (double) rig.gainTree()["MaxValue"]);
    EXPECT_TRUE (rig.knob->isEnabled());
}

TEST (ParameterSlider, TurningTheKnobEditsTheTreeAndUndoRestoresItExactly)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    // The undo loop below runs until nothing is left, so anything recorded before this point would
    // be undone as well and the XML would not match.
    rig.network->getUndoManager (true)->clearUndoHistory();
    const auto before = rig.network->getValueTree().toXmlString();
    const auto valueBefore = (double) rig.gainTree()["Value"];

    auto& knob = *rig.knob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // The third argument stays at the press position through the whole gesture; the drag distance
    // is measured from there.
    knob.mouseDown (mouseAt (knob, centre, centre));

    for (int step = 1; step <= 8; ++step)
        knob.mouseDrag (mouseAt (knob, centre + juce::Point<float> (0.0f, 10.0f * (float) step), centre,
                                 juce::ModifierKeys::leftButtonModifier, true));

    // Released where the last of the eight 10 pixel steps ended, 80 pixels below the press, so the
    // release adds no movement.
    knob.mouseUp (mouseAt (knob, centre + juce::Point<float> (0.0f, 80.0f), centre));

    const auto valueAfter = (double) rig.gainTree()["Value"];
    EXPECT_LT (valueAfter, valueBefore);   // dragging down turns it down
    EXPECT_DOUBLE_EQ (knob.getValue(), valueAfter);
    EXPECT_NE (rig.network->getValueTree().toXmlString(), before);

    // The drag may have recorded one step or several, so this undoes until undo() reports that
    // nothing was left.
    while (rig.network->undo()) {}

    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    EXPECT_DOUBLE_EQ (knob.getValue(), valueBefore);
}

TEST (ParameterSlider, FollowsTheTreeAndIsDisabledWhileAConnectionDrivesIt)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    const auto target = (rig.knob->getMinimum() + rig.knob->getMaximum()) * 0.5;

    // On the message thread the knob follows within the setProperty call, which is why the check
    // needs no message loop.
    rig.gainTree().setProperty ("Value", target, nullptr);
    EXPECT_DOUBLE_EQ (rig.knob->getValue(), target);

    rig.gainTree().setProperty ("Automated", true, nullptr);
    EXPECT_FALSE (rig.knob->isEnabled());
    rig.gainTree().setProperty ("Automated", false, nullptr);
    EXPECT_TRUE (rig.knob->isEnabled());
    // With the connection gone the tooltip is back to its plain form, the node's ID, a dot and the
    // parameter's name.
    EXPECT_EQ (rig.knob->getTooltip(), "g." + rig.knob->getName());
}

// A script's setValueSync or addConnectionFrom on the script thread: the knob, which the
// message thread paints, changes only on the message thread.
TEST (ParameterSliderConcurrency, ATreeChangeOnAnotherThreadReachesTheKnobOnTheMessageThread)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    const auto before = rig.knob->getValue();
    const auto target = (rig.knob->getMinimum() + rig.knob->getMaximum()) * 0.5;
    // If the knob already stood at the target, the checks below could not tell an early move from
    // none.
    ASSERT_NE (before, target);

    std::thread script ([&]
    {
        rig.gainTree().setProperty ("Value", target, nullptr);
        rig.gainTree().setProperty ("Automated", true, nullptr);
    });
    // After the join both tree changes are complete, but the message loop has not run yet. The
    // knob must therefore still show its old value and be enabled.
    script.join();

    EXPECT_EQ (rig.knob->getValue(), before) << "the knob moved on the script thread";
    EXPECT_TRUE (rig.knob->isEnabled());

    // Both changes have to arrive, so they are awaited together in one condition.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.knob->getValue() == target && ! rig.knob->isEnabled(); }));
}

TEST (DefaultParameterNodeComponent, SizesItsGridAsTheCanvasDoes)
{
    // The expected sizes fit 100 per column plus 20 in width and 76 per row plus 34 in height.
    // Seven parameters give 4 columns and 2 rows, so 420 by 186; eleven give 5 columns and 3 rows,
    // so 520 by 262. A node without parameters has a size of its own, and the position is passed
    // through unchanged.
    struct Case { int n; int w; int h; };

    for (auto c : { Case { 0, 276, 44 }, Case { 1, 120, 110 }, Case { 6, 320, 186 }, Case { 7, 420, 186 },
                    Case { 9, 320, 262 }, Case { 11, 520, 262 } })
        EXPECT_EQ (DefaultParameterNodeComponent::getDefaultBounds (c.n, { 5, 6 }), juce::Rectangle<int> (5, 6, c.w, c.h)) << c.n;
}

namespace
{
/** A chain "k" whose macro "M" is shown in its parameter area, with two gains inside. */
struct MacroDropRig  : public GraphRig
{
    MacroDropRig() : GraphRig (makeRoot())
    {
        network->setUndoEnabled (true);
        auto* k = dynamic_cast<ContainerComponent*> (component ("k"));
        macro = dynamic_cast<MacroParameterSlider*> (k->getParameterComponent()->getSlider (0));
        gain = dynamic_cast<DefaultParameterNodeComponent*> (component ("a"))->getSlider (0);
        // Comes after the setup, so that the first undo in a test takes back the test's own edit.
        network->getUndoManager (true)->clearUndoHistory();
        // Answers message boxes without showing them and keeps their titles, so a test can tell a
        // refused drop from an accepted one.
        orvo::MessageWithIcon::setAnswerProvider ([this] (auto, const juce::String& title, const juce::String&)
        {
            titles.add (title);
            return juce::var();
        });
    }

    // The provider captures this rig, so it must be removed before the rig is gone.
    ~MacroDropRig()  { orvo::MessageWithIcon::setAnswerProvider ({}); }

    static juce::ValueTree makeRoot()
    {
        auto k = makeNode ("container.chain", "k", { nettest::makeLinearGain ("a"), nettest::makeLinearGain ("b") });
        juce::ValueTree parameters ("Parameters");
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "M", nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.5, nullptr);
        parameters.addChild (p, -1, nullptr);
        k.addChild (parameters, -1, nullptr);
        k.setProperty ("ShowParameters", true, nullptr);
        return makeNode ("container.chain", "net", { k });
    }

    // Looks the list up afresh on each call. If the macro has no Connections child, the result is
    // an invalid tree, which reports zero children.
    juce::ValueTree macroConnections() const
    {
        return node ("k")->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
    }

    // Makes the calls that a drag container would make, in their order: the interest check, enter,
    // then drop. The description is that of the macro in every case; the source component only
    // tells where the drag began, which is what the test of a refused drop varies.
    void drop (ParameterSlider& target, juce::Component& source)
    {
        const juce::DragAndDropTarget::SourceDetails details (macro->dragger.createDragDescription(), &source, {});
        // A failed ASSERT leaves only this function, so the calling test goes on and its own
        // checks report the missing effect.
        ASSERT_TRUE (target.isInterestedInDragSource (details));
        target.itemDragEnter (details);
        EXPECT_TRUE (target.isDragHovering());
        target.itemDropped (details);
        EXPECT_FALSE (target.isDragHovering());
    }

    // Both knobs are borrowed from the graph's components and looked up once, in the constructor.
    MacroParameterSlider* macro = nullptr;
    ParameterSlider* gain = nullptr;
    juce::StringArray titles;
};
} // namespace

TEST (ParameterSlider, AMacroDroppedOnAKnobConnectsItAndUndoRestoresTheTree)
{
    MacroDropRig rig;
    ASSERT_NE (rig.macro, nullptr);
    ASSERT_NE (rig.gain, nullptr);
    const auto before = rig.network->getValueTree().toXmlString();

    rig.drop (*rig.gain, rig.macro->dragger);

    // No title means that no message box was asked for, so the drop was not refused.
    EXPECT_TRUE (rig.titles.isEmpty()) << rig.titles.joinIntoString (",");
    EXPECT_TRUE (rig.gain->getDropResult().isObject());
    EXPECT_TRUE ((bool) rig.gain->getParameterTree()["Automated"]);
    ASSERT_EQ (rig.macroConnections().getNumChildren(), 1);
    EXPECT_EQ (rig.macroConnections().getChild (0)["NodeId"].toString(), "a");
    EXPECT_EQ (rig.macroConnections().getChild (0)["ParameterId"].toString(), rig.gain->getParameterTree()["ID"].toString());

    // A driven knob takes no second source.
    const juce::DragAndDropTarget::SourceDetails again (rig.macro->dragger.createDragDescription(), &rig.macro->dragger, {});
    EXPECT_FALSE (rig.gain->isInterestedInDragSource (again));

    // The connection and the target's Automated flag have to be one undo step, since a single undo
    // must give back the exact tree.
    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (ParameterSlider, ADropFromTheKnobsOwnNodeIsRefused)
{
    MacroDropRig rig;
    ASSERT_NE (rig.gain, nullptr);
    const auto before = rig.network->getValueTree().toXmlString();

    // a drag source inside the gain's own node component
    juce::Component source;
    rig.component ("a")->addAndMakeVisible (source);
    // The description still names the macro and the knob still shows interest. What gets the drop
    // refused is that the source component lies inside node "a", which also holds the target knob.
    rig.drop (*rig.gain, source);

    EXPECT_EQ (rig.titles, juce::StringArray ("Can't assign to itself"));
    EXPECT_EQ (orvo::MessageWithIcon::getTypeOfLastAnsweredWindow(), (int) orvo::MessageWithIcon::Error);
    // A refusal must leave no trace, such as a half-made connection or a set Automated flag.
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (ParameterSlider, OnlyADescriptionNamingASourceInterestsAKnob)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    // A var shares ownership of the object it is given. Each object is wrapped once below, in a
    // temporary, and is deleted with it, so neither can be used again afterwards.
    auto* named = new juce::DynamicObject();
    named->setProperty ("ID", "mod");
    auto* unnamed = new juce::DynamicObject();
    unnamed->setProperty ("Automated", true);

    EXPECT_TRUE (rig.knob->acceptsConnection (juce::var (named)));
    EXPECT_FALSE (rig.knob->acceptsConnection (juce::var (unnamed)));
    // A bare string is refused even though it equals the accepted object's ID: the name has to be
    // a property of an object.
    EXPECT_FALSE (rig.knob->acceptsConnection (juce::var ("mod")));
}

namespace
{
/** Records which external modulation slot a knob asks for; has no chains to give. */
struct ModulationHolder  : public nettest::TestNetworkHolder
{
    // Returning null lets a test show that the knob leaves the parameter alone even when its slot
    // has no chain.
    orvo::ModulatorChain* getExternalModulationChain (int slotIndex) override
    {
        askedSlots.add (slotIndex);
        return nullptr;
    }

    juce::Array<int> askedSlots;
};
} // namespace

TEST (ParameterSlider, AnExternallyModulatedKnobLeavesTheParameterValueAlone)
{
    ModulationHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") })));
    network->setUndoEnabled (true);
    // The knob is built straight on the node, without a graph around it. The holder is declared
    // earlier and so outlives it.
    ParameterSlider knob (network->findNodeById ("g"), 0);
    auto tree = knob.getParameterTree();
    const auto value = (double) tree["Value"];
    const auto middle = (knob.getMinimum() + knob.getMaximum()) * 0.5;

    knob.setModulationIndex (2);
    knob.setValue (middle, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) tree["Value"], value);
    // Exactly one request for slot 2: setting the index and then the value must not ask twice.
    EXPECT_EQ (holder.askedSlots, juce::Array<int> ({ 2 }));

    // the tree's value no longer moves the knob either
    tree.setProperty ("Value", knob.getMinimum(), nullptr);
    EXPECT_DOUBLE_EQ (knob.getValue(), middle);

    // without the modulation the knob edits the parameter again
    knob.setModulationIndex (-1);
    // An index of -1 takes the knob out of its slot, so this edit reaches the tree and the count
    // of requests below stays at 1.
    knob.setValue (knob.getMaximum(), juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) tree["Value"], knob.getMaximum());
    EXPECT_EQ (holder.askedSlots.size(), 1);
}

namespace
{
/** The brightest white alpha in the knob's paint at the top of its change ring. */
float ringBrightness (ParameterSlider& knob)
{
    const auto area = knob.getLookAndFeel().getSliderLayout (knob).sliderBounds.toFloat();
    // Centres a square of knobSize in the slider area horizontally.
    const auto knobX = area.getX() + (area.getWidth() - (float) ParameterSlider::knobSize) * 0.5f;
    // The last term is zero when the area is at least as high as the knob. In a lower area it is
    // negative and moves the knob up by half of what is missing, so 8 pixels too few give -4.
    const auto knobY = area.getY() + 3.0f + (juce::jmin (area.getHeight(), (float) ParameterSlider::knobSize) - (float) ParameterSlider::knobSize) * 0.5f;
    const auto image = paint (knob);
    // Keeps the maximum of a few rows in one column, so that a softened edge row does not lower
    // the result.
    float brightest = 0.0f;

    // the ring's top edge, 4 pixels thick around y = knob y + 8.8
    for (int y = (int) (knobY + 7.0f); y <= (int) (knobY + 10.0f); ++y)
        brightest = juce::jmax (brightest, image.getPixelAt (juce::roundToInt (knobX + 24.0f), y).getBrightness());

    return brightest;
}
} // namespace

TEST (ParameterSlider, AnAutomatedKnobFlashesARingWhenItsValueMovesByMoreThanOnePercentOfItsRange)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    auto& knob = *rig.knob;
    // With a range of 100, one percent is a value step of 1.0; the cases below rely on that.
    ASSERT_DOUBLE_EQ (knob.getMaximum() - knob.getMinimum(), 100.0);

    rig.gainTree().setProperty ("Value", -50.0, nullptr);
    rig.gainTree().setProperty ("Automated", true, nullptr);
    ASSERT_DOUBLE_EQ (knob.getValueToDisplay(), -50.0);

    // Measured while the knob is already driven but has not ticked yet, so the flash is the only
    // thing that differs from the next paint.
    const auto dark = ringBrightness (knob);
    knob.timerCallback();
    EXPECT_FLOAT_EQ (knob.getFlash(), 1.0f);
    EXPECT_GT (ringBrightness (knob), dark + 0.3f);

    // the ring fades by 0.08 a tick while the value rests
    for (int i = 0; i < 13; ++i)
        knob.timerCallback();

    // Twelve ticks of 0.08 leave 0.04 of the full flash, and the thirteenth would go below zero,
    // so the value has to stop at 0.
    EXPECT_FLOAT_EQ (knob.getFlash(), 0.0f);
    EXPECT_FLOAT_EQ (ringBrightness (knob), dark);

    struct Case { double value; float flashAfter; };
    // The order matters, because the distance is taken from the value at the last flash and not
    // from the last tick. -49.0 is 1.0 away from -50.0 and does not flash, so -50.0 stays the
    // reference. -48.99 is then 1.01 away and flashes, although it is only 0.01 from the value
    // before it.
    const Case cases[] = {
        { -49.0, 0.0f },      // exactly 1 % of the range since the last flash: no flash
        { -48.99, 1.0f },     // 1.01 %
    };

    for (auto c : cases)
    {
        rig.gainTree().setProperty ("Value", c.value, nullptr);
        knob.timerCallback();
        EXPECT_FLOAT_EQ (knob.getFlash(), c.flashAfter) << c.value;
    }

    // a knob that nothing drives draws no ring, whatever its flash
    rig.gainTree().setProperty ("Automated", false, nullptr);
    // The last case left the flash at its full value, so the next paint would show a ring if the
    // knob drew one.
    EXPECT_GT (knob.getFlash(), 0.0f);
    const auto undrivenWhileFlashing = ringBrightness (knob);

    for (int i = 0; i < 13; ++i)
        knob.timerCallback();

    EXPECT_FLOAT_EQ (knob.getFlash(), 0.0f);
    // Compares a paint with the flash on and one with it run down to zero. Equal brightness shows
    // that the flash has no effect on a knob that is not driven.
    EXPECT_FLOAT_EQ (undrivenWhileFlashing, ringBrightness (knob));
}

TEST (ParameterSlider, AKnobWithAModulationSlotButNoQueryStillFlashesOnValueMoves)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    auto& knob = *rig.knob;

    // a processor without a query for the slot gives the knob nothing to show instead
    knob.setModulationIndex (2);
    knob.setModulationQuery (nullptr, nullptr);
    // Automated is not set in this test: the flash value rises on the move alone, and whether a
    // ring is drawn is a separate matter.
    rig.gainTree().setProperty ("Value", -50.0, nullptr);
    knob.timerCallback();
    EXPECT_FLOAT_EQ (knob.getFlash(), 1.0f);

    // The value has not moved since the last tick, so the flash loses exactly one step.
    knob.timerCallback();
    EXPECT_FLOAT_EQ (knob.getFlash(), 1.0f - ParameterSlider::flashDecay);
}

TEST (ParameterSlider, AParameterItsNodeSendsUnscaledIsMarkedInTheKnobsTopRightCorner)
{
    // the trait table lives while someone holds it
    juce::SharedResourcePointer<NodeTraitRegistry> traits;
    // Done before the rig is built, so that the nodes it creates come from registered factories.
    NodeLibrary::registerFactories();
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("control.unscaler", "u"), nettest::makeLinearGain ("g") }));

    auto markerPixels = [&] (const char* id)
    {
        auto* c = dynamic_cast<DefaultParameterNodeComponent*> (rig.component (id));
        auto* knob = c != nullptr ? c->getSlider (0) : nullptr;

        // -1 fails both checks below, which ask for more than 10 and for exactly 0, so a missing
        // knob is reported and does not crash the test.
        if (knob == nullptr)
            return -1;

        // The same bounds for both knobs, so that the corner that is counted has the same place
        // and size.
        knob->setBounds (0, 0, 100, 72);
        const auto area = knob->getLookAndFeel().getSliderLayout (*knob).sliderBounds;
        const auto image = paint (*knob);
        // Counts the painted pixels of the 10 by 10 square in the top right corner of the slider
        // area, so at most 100.
        int count = 0;

        for (int y = area.getY(); y < area.getY() + 10; ++y)
            for (int x = area.getRight() - 10; x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++count;

        return count;
    };

    EXPECT_GT (markerPixels ("u"), 10);
    // Exactly zero for the ordinary gain shows that nothing else is painted in that corner, so the
    // pixels counted for "u" come from the marker.
    EXPECT_EQ (markerPixels ("g"), 0);
}

TEST (ParameterSlider, TheIconFactoryAnswersItsTwoIdsAndNothingElse)
{
    ParameterSlider::ParameterIcons icons;
    EXPECT_FALSE (icons.createPath ("range").isEmpty());
    EXPECT_FALSE (icons.createPath ("unscaled").isEmpty());
    // An unknown id gives an empty path, so a caller can tell it from a real icon.
    EXPECT_TRUE (icons.createPath ("other").isEmpty());
}

//==============================================================================
TEST (ParameterSlider, TheTextToValueConverterShowsAndReadsTheValueBothWays)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    auto& knob = *rig.knob;
    // Kept as the text without a converter, for comparison here and again after the unknown mode.
    const auto plain = knob.getTextFromValue (-20.0);
    EXPECT_EQ (plain, "-20.0");

    const auto decibel = orvo::ValueToTextConverter::createForMode ("Decibel");
    ASSERT_TRUE (decibel.active);
    // If the decibel text equalled the plain one, the checks below would pass without any
    // converter in the knob.
    ASSERT_NE (decibel.getTextForValue (-20.0), plain);

    // The knob is not rebuilt after this, so it has to pick up a changed converter while it lives.
    rig.gainTree().setProperty ("TextToValueConverter", "Decibel", nullptr);
    EXPECT_EQ (knob.getTextFromValue (-20.0), decibel.getTextForValue (-20.0));
    EXPECT_DOUBLE_EQ (knob.getValueFromText (decibel.getTextForValue (-35.0)), decibel.getValueForText (decibel.getTextForValue (-35.0)));
    // The text is rounded, so the value read back is only close to -35. The check before it
    // therefore compares with the converter's own reading.
    EXPECT_NEAR (knob.getValueFromText (decibel.getTextForValue (-35.0)), -35.0, 0.1);

    // an unknown converter name is no converter
    rig.gainTree().setProperty ("TextToValueConverter", "NoSuchMode", nullptr);
    EXPECT_EQ (knob.getTextFromValue (-20.0), plain);
}

// The phase delay's "Frequency" knob shows its value as a frequency, in both voice forms.
TEST (ParameterSlider, ThePhaseDelaysFrequencyKnobShowsHertz)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("fx.phase_delay", "p") }));
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("p"));
    ASSERT_NE (box, nullptr);
    // With a single parameter, slider 0 can only be the one under test.
    ASSERT_EQ (box->getNumSliders(), 1);
    auto* knob = box->getSlider (0);
    EXPECT_EQ (knob->getName(), "Frequency");

    // The cases cover the three forms of the text: no decimals at 400, one decimal at 20, and
    // division by 1000 with a kHz suffix at 2500.
    struct Case { double value; const char* text; };

    for (auto c : { Case { 400.0, "400 Hz" }, Case { 20.0, "20.0 Hz" }, Case { 2500.0, "2.5 kHz" } })
        EXPECT_EQ (knob->getTextFromValue (c.value), juce::String (c.text)) << c.value;

    // Reading works with the suffix as well: 1.2 times 1000 gives 1200.
    EXPECT_NEAR (knob->getValueFromText ("1.2 kHz"), 1200.0, 1.0e-6);
}

namespace
{
/** A modulation query that answers a set record and records the drags it is given. */
struct FakeQuery  : public orvo::ModulationDisplayValue::QueryFunction
{
    // Ignores its arguments and returns the stored record, which a test changes between ticks. The
    // counter is mutable because this method is const.
    orvo::ModulationDisplayValue getDisplayValue (orvo::Processor*, double, juce::NormalisableRange<double>) const override
    {
        ++numAsked;
        return record;
    }

    // Keeps the start flag and the distance of each call in order, so a test can check the whole
    // gesture afterwards.
    bool applyIntensityDrag (orvo::Processor*, bool start, double delta) override
    {
        drags.push_back ({ start, delta });
        return true;
    }

    orvo::ModulationDisplayValue record;
    mutable int numAsked = 0;
    std::vector<std::pair<bool, double>> drags;
};
} // namespace

TEST (ParameterSlider, AnExternallyModulatedKnobShowsWhatItsModulationQueryReports)
{
    ModulationHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") })));
    ParameterSlider knob (network->findNodeById ("g"), 0);
    knob.setSize (100, 72);

    juce::ReferenceCountedObjectPtr<FakeQuery> query (new FakeQuery());
    query->record.valueNormalized = 0.25;
    query->record.modulationActive = true;
    query->record.modMinValue = 0.1;
    query->record.modMaxValue = 0.9;

    knob.setModulationIndex (0);
    knob.setModulationQuery (query.get(), nullptr);
    // The tick is called by hand. It asks the query and copies the record into the knob's
    // properties, where the checks below read it.
    knob.timerCallback();

    const auto& props = knob.getProperties();
    EXPECT_DOUBLE_EQ ((double) props["valueNormalized"], 0.25);
    EXPECT_TRUE ((bool) props["modulationActive"]);
    EXPECT_DOUBLE_EQ ((double) props["modMinValue"], 0.1);
    EXPECT_DOUBLE_EQ ((double) props["modMaxValue"], 0.9);

    // only the compared fields count: a new last value alone writes nothing
    query->record.lastModValue = 0.7;
    knob.timerCallback();
    EXPECT_DOUBLE_EQ ((double) props["lastModValue"], 0.0);

    // A compared field changes now, and the whole record is written, so the 0.7 set before the
    // last tick arrives with it.
    query->record.valueNormalized = 0.75;
    knob.timerCallback();
    EXPECT_DOUBLE_EQ ((double) props["valueNormalized"], 0.75);
    EXPECT_DOUBLE_EQ ((double) props["lastModValue"], 0.7);
    // One request for each of the three ticks, including the one that wrote nothing.
    EXPECT_EQ (query->numAsked, 3);
}

TEST (ParameterSlider, CtrlDragsTheExternalModulationInsteadOfTheKnob)
{
    ModulationHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") })));
    ParameterSlider knob (network->findNodeById ("g"), 0);
    knob.setSize (100, 72);
    const auto value = knob.getValue();

    juce::ReferenceCountedObjectPtr<FakeQuery> query (new FakeQuery());
    knob.setModulationIndex (1);
    knob.setModulationQuery (query.get(), nullptr);

    // The left button is held together with ctrl, and the same modifiers go with press, drag and
    // release.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const juce::Point<float> start (50.0f, 30.0f);
    knob.mouseDown (mouseAt (knob, start, start, ctrl));
    knob.mouseDrag (mouseAt (knob, start + juce::Point<float> (20.0f, -10.0f), start, ctrl, true));
    knob.mouseUp (mouseAt (knob, start + juce::Point<float> (20.0f, -10.0f), start, ctrl));

    // The press records a start with distance 0 and the drag one further call; the release adds
    // none.
    ASSERT_EQ (query->drags.size(), 2u);
    EXPECT_TRUE (query->drags[0].first);
    EXPECT_DOUBLE_EQ (query->drags[0].second, 0.0);
    EXPECT_FALSE (query->drags[1].first);
    // Right and up both count as positive. Moving 20 to the right and 10 up gives 30, and divided
    // by 100 that is 0.3.
    EXPECT_DOUBLE_EQ (query->drags[1].second, (20.0 + 10.0) / 100.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), value);
}

TEST (ParameterSlider, ShiftOpensTheTextBox)
{
    KnobRig rig;
    auto& knob = *rig.knob;
    const juce::Point<float> p (50.0f, 30.0f);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    // The text box is found among the slider's children by its type; if there were several labels,
    // the last would be taken.
    juce::Label* label = nullptr;

    for (auto* c : knob.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            label = l;

    ASSERT_NE (label, nullptr);
    // Checked before the press, so that the editor found afterwards must have been opened by it.
    EXPECT_EQ (label->getCurrentTextEditor(), nullptr);
    const auto value = knob.getValue();

    knob.mouseDown (mouseAt (knob, p, p, shift));
    EXPECT_NE (label->getCurrentTextEditor(), nullptr);
    EXPECT_DOUBLE_EQ (knob.getValue(), value);
    // Closes the editor and discards its text, so the test ends without an edit to the parameter.
    label->hideEditor (true);
}

TEST (ParameterSlider, ARightClickOpensEditParameterInTheViewport)
{
    KnobRig rig;
    // The viewport takes the graph over, so the rig must let go of it or both would delete it. The
    // knob lives on inside the graph and stays usable.
    auto* graph = rig.graph.release();
    orvo::ZoomableViewport viewport (graph);
    viewport.setSize (1200, 900);
    auto& knob = *rig.knob;
    const juce::Point<float> p (50.0f, 30.0f);

    knob.mouseDown (mouseAt (knob, p, p, juce::ModifierKeys::rightButtonModifier));
    auto* editor = dynamic_cast<MacroPropertyEditor*> (viewport.getCurrentModalWindow());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Parameter");

    // Closes the editor while the viewport and the knob it was opened from still exist.
    viewport.setCurrentModalWindow (nullptr, {});
    rig.knob = nullptr;
    rig.nodeComponent = nullptr;   // the viewport owns the graph that held them
}

TEST (ParameterSlider, InProbeModeAClickMarksTheParameterInsteadOfTurningTheKnob)
{
    KnobRig rig;
    auto& knob = *rig.knob;
    auto* parameter = knob.getParameter();
    ASSERT_NE (parameter, nullptr);
    const juce::Point<float> p (50.0f, 30.0f);
    const auto value = knob.getValue();
    rig.graph->probeMode = true;

    // The first click marks the parameter and the second takes the mark off again, so one pass
    // through the loop covers both directions of the toggle.
    for (auto marked : { true, false })
    {
        knob.mouseDown (mouseAt (knob, p, p));
        knob.mouseUp (mouseAt (knob, p, p));
        EXPECT_EQ (parameter->isMarked, marked);
    }

    EXPECT_DOUBLE_EQ (knob.getValue(), value);

    // an automated knob is not marked
    rig.gainTree().setProperty ("Automated", true, nullptr);
    knob.mouseDown (mouseAt (knob, p, p));
    // The loop left the parameter unmarked, so a click that still toggled would have marked it
    // here.
    EXPECT_FALSE (parameter->isMarked);
}

TEST (ParameterSlider, ADoubleClickOnADrivenKnobRemovesTheConnectionWhenItsSourceShows)
{
    MacroDropRig rig;
    rig.drop (*rig.gain, rig.macro->dragger);
    ASSERT_EQ (rig.macroConnections().getNumChildren(), 1);
    // The drop has made the gain a driven knob, and it is disabled for that reason. The double
    // click must work on it all the same.
    ASSERT_FALSE (rig.gain->isEnabled());
    const juce::Point<float> p (50.0f, 30.0f);

    rig.gain->mouseDoubleClick (mouseAt (*rig.gain, p, p));
    // The macro k.M is on display, because the rig sets ShowParameters, so the double click may
    // disconnect at once.
    EXPECT_EQ (rig.macroConnections().getNumChildren(), 0);
    // The flag has to go with the connection, or the knob would stay disabled with nothing driving
    // it.
    EXPECT_FALSE ((bool) rig.gain->getParameterTree()["Automated"]);
    EXPECT_TRUE (rig.titles.isEmpty());
}

TEST (ParameterSlider, ADoubleClickOnADrivenKnobWhoseMacroIsHiddenShowsTheMacrosInstead)
{
    MacroDropRig rig;
    rig.drop (*rig.gain, rig.macro->dragger);
    rig.node ("k")->getValueTree().setProperty ("ShowParameters", false, nullptr);
    // Drops the record of the connection, so that the undo at the end can only concern the double
    // click.
    rig.network->getUndoManager (true)->clearUndoHistory();
    const juce::Point<float> p (50.0f, 30.0f);

    rig.gain->mouseDoubleClick (mouseAt (*rig.gain, p, p));
    // The connection survives: while its source is hidden, the double click only brings the source
    // into view.
    EXPECT_EQ (rig.macroConnections().getNumChildren(), 1);
    EXPECT_TRUE ((bool) rig.node ("k")->getValueTree()["ShowParameters"]);

    // Showing the macros is an undoable edit of its own.
    rig.network->undo();
    EXPECT_FALSE ((bool) rig.node ("k")->getValueTree()["ShowParameters"]);
}

TEST (ParameterSlider, ADoubleClickOnAKnobDrivenFromAFoldedContainerUnfoldsItInsteadOfDisconnecting)
{
    // a source "m" inside the folded container "f" drives the gain "g" outside it
    auto m = makeNode ("container.chain", "m");
    // This connection is kept with the source node, in a ModulationTargets list, and not under a
    // macro parameter as in the tests above.
    juce::ValueTree targets ("ModulationTargets");
    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "g", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    targets.addChild (c, -1, nullptr);
    m.addChild (targets, -1, nullptr);
    auto f = makeNode ("container.chain", "f", { m });
    f.setProperty ("Folded", true, nullptr);
    auto g = nettest::makeLinearGain ("g");
    // The tree is written by hand, so the target's flag has to be set here for the knob to start
    // as a driven one.
    g.getChildWithName ("Parameters").getChild (0).setProperty ("Automated", true, nullptr);

    GraphRig rig (makeNode ("container.chain", "net", { f, g }));
    // Folding hides the container's content from view only; the node inside must still exist in
    // the network.
    ASSERT_NE (rig.node ("m"), nullptr);
    rig.network->setUndoEnabled (true);
    auto* knob = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("g"))->getSlider (0);
    ASSERT_FALSE (knob->isEnabled());
    const juce::Point<float> p (50.0f, 30.0f);

    knob->mouseDoubleClick (mouseAt (*knob, p, p));
    EXPECT_FALSE ((bool) rig.node ("f")->getValueTree()["Folded"]);
    // The first double click only unfolds, so the connection is still in the list.
    EXPECT_EQ (rig.node ("m")->getValueTree().getChildWithName ("ModulationTargets").getNumChildren(), 1);

    // now the source shows: the next double click disconnects
    knob = dynamic_cast<DefaultParameterNodeComponent*> (rig.component ("g"))->getSlider (0);
    knob->mouseDoubleClick (mouseAt (*knob, p, p));
    EXPECT_EQ (rig.node ("m")->getValueTree().getChildWithName ("ModulationTargets").getNumChildren(), 0);
}

TEST (ParameterSlider, ANetworkMacroHandsItselfToTheControlThatLearns)
{
    auto root = makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") });
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Volume", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 2.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    root.getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);
    ProcessorNetworkRig rig (root);

    auto* content = rig.fx->getScriptingContent();
    ASSERT_NE (content, nullptr);
    content->beginInitialization();
    auto* learning = content->addComponent<orvo::ScriptingApi::Content::ScriptSlider> ("Learner", 0, 0);
    auto* b = rig.instrument.instrument.getScriptComponentEditBroadcaster();
    ASSERT_NE (b, nullptr);
    // Has to be set before the click, since it is the click that hands the parameter to whichever
    // control is learning.
    b->setCurrentlyLearnedComponent (learning);

    // Built on the network's root node, whose parameter 0 is Volume. The second half of the test
    // uses a knob of an inner node for contrast.
    ParameterSlider knob (rig.network->getRootNode(), 0);
    knob.setSize (100, 72);
    const juce::Point<float> at (50.0f, 30.0f);
    knob.mouseDown (mouseAt (knob, at, at));
    knob.mouseUp (mouseAt (knob, at, at));

    // The learning control receives the processor's ID, the parameter's ID, a label, the range
    // and, further down, the current value.
    EXPECT_EQ (learning->getScriptObjectProperty ("processorId").toString(), "NetFX");
    EXPECT_EQ (learning->getScriptObjectProperty ("parameterId").toString(), "Volume");
    EXPECT_EQ (learning->getScriptObjectProperty ("text").toString(), "Volume");
    EXPECT_DOUBLE_EQ ((double) learning->getScriptObjectProperty ("max"), 2.0);
    EXPECT_NEAR ((double) learning->getValue(), 0.5, 1e-6);
    // One click ends the learning, so a second click cannot assign the same control again.
    EXPECT_EQ (b->getCurrentlyLearnedComponent(), nullptr);

    // a knob of another node hands nothing over
    auto* other = content->addComponent<orvo::ScriptingApi::Content::ScriptSlider> ("Other", 0, 0);
    b->setCurrentlyLearnedComponent (other);
    // The value is read before the click and not assumed, so the check holds whatever a new
    // control starts with.
    const auto untouched = other->getScriptObjectProperty ("processorId").toString();
    ParameterSlider gain (rig.network->findNodeById ("g"), 0);
    gain.setSize (100, 72);
    gain.mouseDown (mouseAt (gain, at, at));
    gain.mouseUp (mouseAt (gain, at, at));
    EXPECT_EQ (other->getScriptObjectProperty ("processorId").toString(), untouched);
    // The learning control is still waiting, since the inner node's knob did not use it up.
    EXPECT_EQ (b->getCurrentlyLearnedComponent(), other);
    b->setCurrentlyLearnedComponent (other);
}

TEST (ParameterSlider, ADoubleClickOnALaterCloneAsksForTheFirstCloneAndGoesOn)
{
    // "g2" sits in the second of two clone chains. It is marked as driven by hand, because its
    // connection is written straight into the tree as well.
    auto g2 = nettest::makeLinearGain ("g2");
    g2.getChildWithName ("Parameters").getChild (0).setProperty ("Automated", true, nullptr);
    auto clones = makeNode ("container.clone", "cl", { makeNode ("container.chain", "c1", { nettest::makeLinearGain ("g1") }),
                                                       makeNode ("container.chain", "c2", { g2 }) });
    auto root = makeNode ("container.chain", "net", { clones });
    root.setProperty ("ShowParameters", true, nullptr);

    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "M", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    juce::ValueTree c ("Connection");
    // The root's macro M names the later clone's gain as its target, which is the situation that
    // the message is about.
    c.setProperty ("NodeId", "g2", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    p.getOrCreateChildWithName ("Connections", nullptr).addChild (c, -1, nullptr);
    root.getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);

    GraphRig rig (root);
    juce::StringArray titles;
    // Title and text are joined so that one comparison covers both. The lambda refers to a local
    // list and is taken out again right after the double click.
    orvo::MessageWithIcon::setAnswerProvider ([&] (auto, const juce::String& title, const juce::String& text)
    {
        titles.add (title + ": " + text);
        return juce::var();
    });

    ParameterSlider knob (rig.node ("g2"), 0);
    knob.setSize (100, 72);
    ASSERT_FALSE (knob.isEnabled());
    const juce::Point<float> at (50.0f, 30.0f);
    knob.mouseDoubleClick (mouseAt (knob, at, at));
    orvo::MessageWithIcon::setAnswerProvider ({});

    EXPECT_EQ (titles, juce::StringArray ("Use the first clone: Double click on the first clone parameter to remove the connection"));
    // The message is for information only and not an error, which fits with the double click
    // carrying on afterwards.
    EXPECT_EQ (orvo::MessageWithIcon::getTypeOfLastAnsweredWindow(), (int) orvo::MessageWithIcon::Info);
    EXPECT_EQ (rig.network->getRootNode()->getValueTree().getChildWithName ("Parameters").getChild (0)
                   .getChildWithName ("Connections").getNumChildren(), 0) << "the double click still goes on";
}

TEST (ParameterSlider, ADrivenKnobsTooltipNamesItsSourceFromTheOutside)
{
    MacroDropRig rig;
    // Kept so that the later checks compare with this knob's own text plus the added source.
    const auto plain = rig.gain->getTooltip();
    EXPECT_EQ (plain, "a." + rig.gain->getName());

    rig.drop (*rig.gain, rig.macro->dragger);
    // The tooltip is awaited and not read straight after the drop. The source is given as a path
    // from the outside in: network, container, macro.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.gain->getTooltip() == plain + " - connected to: net.k.M"; }))
        << rig.gain->getTooltip();

    // a renamed macro is named so
    rig.node ("k")->getValueTree().getChildWithName ("Parameters").getChild (0).setProperty ("Name", "Depth", nullptr);
    // The added Connection names no target. It changes the macro's list after the rename, and the
    // new name is expected once both changes are made.
    rig.node ("k")->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections")
        .addChild (juce::ValueTree ("Connection"), -1, nullptr);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.gain->getTooltip() == plain + " - connected to: net.k.Depth"; }))
        << rig.gain->getTooltip();
}
