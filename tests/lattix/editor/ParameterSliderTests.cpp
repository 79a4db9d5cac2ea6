#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;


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
    rig.network->getUndoManager (true)->clearUndoHistory();
    const auto before = rig.network->getValueTree().toXmlString();
    const auto valueBefore = (double) rig.gainTree()["Value"];

    auto& knob = *rig.knob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseAt (knob, centre, centre));

    for (int step = 1; step <= 8; ++step)
        knob.mouseDrag (mouseAt (knob, centre + juce::Point<float> (0.0f, 10.0f * (float) step), centre,
                                 juce::ModifierKeys::leftButtonModifier, true));

    knob.mouseUp (mouseAt (knob, centre + juce::Point<float> (0.0f, 80.0f), centre));

    const auto valueAfter = (double) rig.gainTree()["Value"];
    EXPECT_LT (valueAfter, valueBefore);   // dragging down turns it down
    EXPECT_DOUBLE_EQ (knob.getValue(), valueAfter);
    EXPECT_NE (rig.network->getValueTree().toXmlString(), before);

    while (rig.network->undo()) {}

    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    EXPECT_DOUBLE_EQ (knob.getValue(), valueBefore);
}

TEST (ParameterSlider, FollowsTheTreeAndIsDisabledWhileAConnectionDrivesIt)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    const auto target = (rig.knob->getMinimum() + rig.knob->getMaximum()) * 0.5;

    rig.gainTree().setProperty ("Value", target, nullptr);
    EXPECT_DOUBLE_EQ (rig.knob->getValue(), target);

    rig.gainTree().setProperty ("Automated", true, nullptr);
    EXPECT_FALSE (rig.knob->isEnabled());
    rig.gainTree().setProperty ("Automated", false, nullptr);
    EXPECT_TRUE (rig.knob->isEnabled());
    EXPECT_EQ (rig.knob->getTooltip(), "g." + rig.knob->getName());
}

TEST (DefaultParameterNodeComponent, SizesItsGridAsTheCanvasDoes)
{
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
        network->getUndoManager (true)->clearUndoHistory();
        orvo::MessageWithIcon::setAnswerProvider ([this] (auto, const juce::String& title, const juce::String&)
        {
            titles.add (title);
            return juce::var();
        });
    }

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

    juce::ValueTree macroConnections() const
    {
        return node ("k")->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
    }

    void drop (ParameterSlider& target, juce::Component& source)
    {
        const juce::DragAndDropTarget::SourceDetails details (macro->dragger.createDragDescription(), &source, {});
        ASSERT_TRUE (target.isInterestedInDragSource (details));
        target.itemDragEnter (details);
        EXPECT_TRUE (target.isDragHovering());
        target.itemDropped (details);
        EXPECT_FALSE (target.isDragHovering());
    }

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

    EXPECT_TRUE (rig.titles.isEmpty()) << rig.titles.joinIntoString (",");
    EXPECT_TRUE (rig.gain->getDropResult().isObject());
    EXPECT_TRUE ((bool) rig.gain->getParameterTree()["Automated"]);
    ASSERT_EQ (rig.macroConnections().getNumChildren(), 1);
    EXPECT_EQ (rig.macroConnections().getChild (0)["NodeId"].toString(), "a");
    EXPECT_EQ (rig.macroConnections().getChild (0)["ParameterId"].toString(), rig.gain->getParameterTree()["ID"].toString());

    // A driven knob takes no second source.
    const juce::DragAndDropTarget::SourceDetails again (rig.macro->dragger.createDragDescription(), &rig.macro->dragger, {});
    EXPECT_FALSE (rig.gain->isInterestedInDragSource (again));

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
    rig.drop (*rig.gain, source);

    EXPECT_EQ (rig.titles, juce::StringArray ("Can't assign to itself"));
    EXPECT_EQ (orvo::MessageWithIcon::getTypeOfLastAnsweredWindow(), (int) orvo::MessageWithIcon::Error);
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (ParameterSlider, OnlyADescriptionNamingASourceInterestsAKnob)
{
    KnobRig rig;
    ASSERT_NE (rig.knob, nullptr);
    auto* named = new juce::DynamicObject();
    named->setProperty ("ID", "mod");
    auto* unnamed = new juce::DynamicObject();
    unnamed->setProperty ("Automated", true);

    EXPECT_TRUE (rig.knob->acceptsConnection (juce::var (named)));
    EXPECT_FALSE (rig.knob->acceptsConnection (juce::var (unnamed)));
    EXPECT_FALSE (rig.knob->acceptsConnection (juce::var ("mod")));
}

namespace
{
/** Records which external modulation slot a knob asks for; has no chains to give. */
struct ModulationHolder  : public nettest::TestNetworkHolder
{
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
    ParameterSlider knob (network->findNodeById ("g"), 0);
    auto tree = knob.getParameterTree();
    const auto value = (double) tree["Value"];
    const auto middle = (knob.getMinimum() + knob.getMaximum()) * 0.5;

    knob.setModulationIndex (2);
    knob.setValue (middle, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) tree["Value"], value);
    EXPECT_EQ (holder.askedSlots, juce::Array<int> ({ 2 }));

    // the tree's value no longer moves the knob either
    tree.setProperty ("Value", knob.getMinimum(), nullptr);
    EXPECT_DOUBLE_EQ (knob.getValue(), middle);

    // without the modulation the knob edits the parameter again
    knob.setModulationIndex (-1);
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
    const auto knobX = area.getX() + (area.getWidth() - (float) ParameterSlider::knobSize) * 0.5f;
    const auto knobY = area.getY() + 3.0f + (juce::jmin (area.getHeight(), (float) ParameterSlider::knobSize) - (float) ParameterSlider::knobSize) * 0.5f;
    const auto image = paint (knob);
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
    ASSERT_DOUBLE_EQ (knob.getMaximum() - knob.getMinimum(), 100.0);

    rig.gainTree().setProperty ("Value", -50.0, nullptr);
    rig.gainTree().setProperty ("Automated", true, nullptr);
    ASSERT_DOUBLE_EQ (knob.getValueToDisplay(), -50.0);

    const auto dark = ringBrightness (knob);
    knob.timerCallback();
    EXPECT_FLOAT_EQ (knob.getFlash(), 1.0f);
    EXPECT_GT (ringBrightness (knob), dark + 0.3f);

    // the ring fades by 0.08 a tick while the value rests
    for (int i = 0; i < 13; ++i)
        knob.timerCallback();

    EXPECT_FLOAT_EQ (knob.getFlash(), 0.0f);
    EXPECT_FLOAT_EQ (ringBrightness (knob), dark);

    struct Case { double value; float flashAfter; };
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
    EXPECT_GT (knob.getFlash(), 0.0f);
    const auto undrivenWhileFlashing = ringBrightness (knob);

    for (int i = 0; i < 13; ++i)
        knob.timerCallback();

    EXPECT_FLOAT_EQ (knob.getFlash(), 0.0f);
    EXPECT_FLOAT_EQ (undrivenWhileFlashing, ringBrightness (knob));
}

TEST (ParameterSlider, AParameterItsNodeSendsUnscaledIsMarkedInTheKnobsTopRightCorner)
{
    // the trait table lives while someone holds it
    juce::SharedResourcePointer<NodeTraitRegistry> traits;
    NodeLibrary::registerFactories();
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("control.unscaler", "u"), nettest::makeLinearGain ("g") }));

    auto markerPixels = [&] (const char* id)
    {
        auto* c = dynamic_cast<DefaultParameterNodeComponent*> (rig.component (id));
        auto* knob = c != nullptr ? c->getSlider (0) : nullptr;

        if (knob == nullptr)
            return -1;

        knob->setBounds (0, 0, 100, 72);
        const auto area = knob->getLookAndFeel().getSliderLayout (*knob).sliderBounds;
        const auto image = paint (*knob);
        int count = 0;

        for (int y = area.getY(); y < area.getY() + 10; ++y)
            for (int x = area.getRight() - 10; x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++count;

        return count;
    };

    EXPECT_GT (markerPixels ("u"), 10);
    EXPECT_EQ (markerPixels ("g"), 0);
}

TEST (ParameterSlider, TheIconFactoryAnswersItsTwoIdsAndNothingElse)
{
    ParameterSlider::ParameterIcons icons;
    EXPECT_FALSE (icons.createPath ("range").isEmpty());
    EXPECT_FALSE (icons.createPath ("unscaled").isEmpty());
    EXPECT_TRUE (icons.createPath ("other").isEmpty());
}
