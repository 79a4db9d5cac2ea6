#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/MacroParameterSlider.h"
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
