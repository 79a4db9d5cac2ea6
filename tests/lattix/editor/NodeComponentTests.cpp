/*
 * Checks the node box of the graph and its header: drops and clicks on the header, the error
 * overlay and its fix button, titles, tooltips, colours, repaints and listener lifetimes. Changes
 * are mostly made in the node's value tree or by calling mouse and drag handlers, and the result
 * is read from the component, from its painted image or back from the tree. Much of the component
 * reacts on a later message, so tests run the message loop between a change and its check.
 * Components can be replaced when the graph is rebuilt, so they are often looked up again by id
 * afterwards.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/editor/DynamicCableEditor.h"
#include "lattix/editor/NodePropertyContent.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "tests/lattix/editor/ProcessorNetworkRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace lattix;
using namespace edtest;

namespace
{
/** A root chain with the macro "Macro" and a soft bypass "g" (around a gain) that nothing
    drives yet: the node kind whose header takes a modulation source on its bypass button.
*/
juce::ValueTree macroAndGain()
{
    auto root = makeNode ("container.chain", "net", { makeNode ("container.soft_bypass", "g", { nettest::makeLinearGain ("x") }) });
    juce::ValueTree parameters ("Parameters");
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Macro", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    // The empty "Connections" child is where a dropped connection ends up; macroConnections()
    // below reads this same child.
    p.addChild (juce::ValueTree ("Connections"), -1, nullptr);
    parameters.addChild (p, -1, nullptr);
    root.addChild (parameters, -1, nullptr);
    return root;
}

// The graph of macroAndGain() with undo switched on, plus helpers that build drag details for a
// point of the header. The header pointer belongs to the component found at the start, so tests
// that let the graph react to a change look the component up again.
struct HeaderDropRig  : public GraphRig
{
    HeaderDropRig() : GraphRig (macroAndGain())
    {
        network->setUndoEnabled (true);
        header = &component ("g")->header;
    }

    // Describes a drag of the macro at a point in header coordinates. "net.Macro" joins the id of
    // the root node and the id of its parameter; the null is the source component.
    juce::DragAndDropTarget::SourceDetails at (juce::Point<int> p) const   { return { juce::var ("net.Macro"), nullptr, p }; }
    juce::Point<int> bypass() const             { return header->powerButton.getBounds().getCentre(); }
    juce::Point<int> title() const              { return header->getLocalBounds().getCentre(); }

    // A ValueTree is a handle to shared data, so each call shows the current connections of the
    // root's first parameter.
    juce::ValueTree macroConnections() const
    {
        return network->getRootNode()->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
    }

    NodeComponent::Header* header = nullptr;
};
} // namespace

TEST (NodeComponentHeader, AModulationSourceDroppedOnTheBypassButtonDrivesTheBypassUndoably)
{
    HeaderDropRig rig;
    const auto before = rig.network->getValueTree().toXmlString();
    auto& header = *rig.header;

    ASSERT_TRUE (header.isInterestedInDragSource (rig.at (rig.bypass())));
    header.itemDragEnter (rig.at (rig.bypass()));
    EXPECT_TRUE (header.isHoverOverPowerButton());

    header.itemDropped (rig.at (rig.bypass()));
    EXPECT_FALSE (header.isHoverOverPowerButton());

    ASSERT_EQ (rig.macroConnections().getNumChildren(), 1);
    EXPECT_EQ (rig.macroConnections().getChild (0)["NodeId"].toString(), "g");
    EXPECT_EQ (rig.macroConnections().getChild (0)["ParameterId"].toString(), "Bypassed");
    // The connection is checked from both ends: it is stored with the macro, and the target node
    // finds its source by searching back.
    EXPECT_EQ (rig.node ("g")->getDynamicBypassSource (true), "net.Macro");

    // Undoes until nothing is left, so the test does not depend on how many transactions the drop
    // used. The whole tree then has to match the one from before.
    while (rig.network->undo()) {}
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (NodeComponentHeader, OnlyASoftBypassTakesADragOnItsHeaderAndNeverFromACableEditor)
{
    HeaderDropRig rig;
    const auto details = rig.at (rig.bypass());
    EXPECT_TRUE (rig.header->isInterestedInDragSource (details));

    // the plain gain inside it does not
    EXPECT_FALSE (rig.component ("x")->header.isInterestedInDragSource (details));

    // nor does a soft bypass take what a dynamic cable editor drags
    NodeLibrary::registerFactories();
    GraphRig sendRig (makeNode ("container.chain", "net", { makeNode ("container.soft_bypass", "g"), makeNode ("routing.send", "s") }));
    orvo::PooledUIUpdater updater { false };
    cable::dynamic::editor cableEditor (sendRig.node ("s"), &updater);
    auto& softHeader = sendRig.component ("g")->header;
    // Description and position are the same as in the accepted case below; the source component is
    // what differs, so it alone causes the refusal.
    const juce::DragAndDropTarget::SourceDetails fromCable (juce::var ("net.Macro"), &cableEditor, softHeader.powerButton.getBounds().getCentre());
    EXPECT_FALSE (softHeader.isInterestedInDragSource (fromCable));
    EXPECT_TRUE (softHeader.isInterestedInDragSource ({ juce::var ("net.Macro"), nullptr, softHeader.powerButton.getBounds().getCentre() }));
}

TEST (NodeComponentHeader, ADragThatLeavesTheBypassButtonOrTheHeaderConnectsNothing)
{
    HeaderDropRig rig;
    const auto before = rig.network->getValueTree().toXmlString();
    auto& header = *rig.header;

    // Moving off the button onto the title clears the mark; a drop there does nothing.
    header.itemDragEnter (rig.at (rig.bypass()));
    // The drag is still over the header here, so the mark has to follow the position and not just
    // enter and exit.
    header.itemDragMove (rig.at (rig.title()));
    EXPECT_FALSE (header.isHoverOverPowerButton());
    header.itemDropped (rig.at (rig.title()));

    // Leaving the header clears the mark as well.
    header.itemDragMove (rig.at (rig.bypass()));
    EXPECT_TRUE (header.isHoverOverPowerButton());
    // The exit is reported with a position on the button, so the mark has to go because of the
    // exit itself, wherever the pointer was last seen.
    header.itemDragExit (rig.at (rig.bypass()));
    EXPECT_FALSE (header.isHoverOverPowerButton());

    EXPECT_EQ (rig.macroConnections().getNumChildren(), 0);
    // Comparing the whole tree also catches changes outside the macro's connections.
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (NodeComponentHeader, AHoverOverTheBypassButtonIsMarkedAroundIt)
{
    HeaderDropRig rig;
    auto& header = *rig.header;
    // the mark is a 1-pixel frame 3 pixels outside the button
    const auto ring = rig.header->powerButton.getBounds().getCentre().withY (rig.header->powerButton.getY() - 3);

    const auto plain = paint (header).getPixelAt (ring.x, ring.y);
    // The header is painted before, during and after the hover, and the same pixel is compared.
    // The last image has to equal the first, so no trace of the mark may stay behind.
    header.itemDragEnter (rig.at (rig.bypass()));
    const auto marked = paint (header).getPixelAt (ring.x, ring.y);
    header.itemDragExit (rig.at (rig.bypass()));

    EXPECT_NE (plain, marked);
    EXPECT_GT (marked.getGreen(), 200);
    EXPECT_EQ (paint (header).getPixelAt (ring.x, ring.y), plain);
}

//==============================================================================
namespace
{
/** A root chain with a gain "g" and a chain "c" (whose parameter button shows). */
struct ErrorRig  : public GraphRig
{
    ErrorRig() : GraphRig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g"), makeNode ("container.chain", "c") }))
    {
        network->setUndoEnabled (true);

        // added after the components, so it is told after them
        errors().addCustomErrorListener<Probe> (&probe, [] (Probe& p, NodeBase*, Error) { ++p.calls; }, false);
    }

    /** Counts the deliveries of the error handler. */
    struct Probe
    {
        int calls = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Probe)
    };

    /** The message loop until the error listeners were told of the last change. */
    bool waitForDelivery()
    {
        const auto before = probe.calls;
        return orvo::testing::runMessageLoopUntil ([&] { return probe.calls > before; });
    }

    NetworkErrorHandler& errors() const     { return network->getErrorHandler(); }

    Probe probe;

    /** The message loop until the error listeners were told (they tick with a timer). */
    bool waitFor (std::function<bool()> condition, int timeoutMs = 2000) const
    {
        return orvo::testing::runMessageLoopUntil (condition, timeoutMs);
    }
};

// Red has to lead both other channels by more than 20. The grey (85, 85, 85) fails because 85 is
// not above 105, while (120, 60, 60) passes because 120 is above 80.
bool isReddish (juce::Colour c)     { return c.getRed() > c.getGreen() + 20 && c.getRed() > c.getBlue() + 20; }
} // namespace

TEST (NodeComponentErrors, TheFixButtonShowsOnlyForErrorsWithAFix)
{
    struct Case { uint32_t code; bool fixable; };
    const Case cases[] = { { 1, true }, { 3, false }, { 15, false }, { 18, true }, { 19, true } };

    for (auto c : cases)
    {
        // A rig for each case, so no error of an earlier code is left on the node.
        ErrorRig rig;
        auto* g = rig.component ("g");
        ASSERT_NE (g, nullptr);
        EXPECT_FALSE (g->header.fixButton.isVisible());

        rig.errors().addError (rig.node ("g"), Error { c.code, 0, 0 });
        ASSERT_TRUE (rig.waitForDelivery());
        // The component is looked up again because it may have been replaced while the loop ran.
        g = rig.component ("g");
        ASSERT_NE (g, nullptr);

        EXPECT_EQ (g->header.fixButton.isVisible(), c.fixable) << "code " << c.code;
        EXPECT_EQ (g->header.fixButton.getButtonText(), "Auto Fix");

        if (c.fixable)
        {
            // the fix button takes the header's left 70 pixels and pushes the power button on
            EXPECT_EQ (g->header.fixButton.getBounds(), juce::Rectangle<int> (3, 3, 64, 18)) << "code " << c.code;
            // The 70 pixels are reduced by 3 on each side, which leaves a button 64 wide. The
            // power button then starts at 70 + 3 = 73 instead of 3.
            EXPECT_EQ (g->header.powerButton.getX(), 73) << "code " << c.code;
        }
        else
        {
            EXPECT_EQ (g->header.powerButton.getX(), 3) << "code " << c.code;
        }
    }
}

TEST (NodeComponentErrors, ANodeWithAnErrorPaintsTheRedOverlayAndItsMessage)
{
    ErrorRig rig;
    // A point in the body just below the header. It lies 5 pixels from the edges, outside the text
    // area that starts 20 pixels in, so letters can't disturb the colour test.
    const auto probe = juce::Point<int> (5, NodeComponent::headerHeight + 5);
    const auto before = paint (*rig.component ("c"));
    ASSERT_GT (before.getHeight(), probe.y);
    EXPECT_FALSE (isReddish (before.getPixelAt (probe.x, probe.y)));

    // kind 15 has no fix, but its message is shown all the same
    rig.errors().addError (rig.node ("c"), Error { Error::IllegalPolyphony, 0, 0 });
    // An erroneous container grows to at least 150 pixels to make room for its message, and that
    // growth is used as the sign that the error has arrived.
    ASSERT_TRUE (rig.waitFor ([&] { return rig.component ("c")->getHeight() >= 150; }));
    auto* c = rig.component ("c");

    const auto image = paint (*c);
    EXPECT_TRUE (isReddish (image.getPixelAt (probe.x, probe.y))) << image.getPixelAt (probe.x, probe.y).toString();
    EXPECT_FALSE (c->header.fixButton.isVisible());
    EXPECT_EQ (c->getOutlineColour(), juce::Colour (0xffff0000));
    EXPECT_EQ (c->getErrorMessage(), "c - Can't use this node in a polyphonic network");

    // the message is drawn inside the body, 20 pixels in: some pixels there are light
    const auto textArea = c->getLocalBounds().withTrimmedTop (NodeComponent::headerHeight).reduced (20);
    // Counts light pixels instead of comparing with a stored picture, so the test does not depend
    // on the exact font.
    int light = 0;

    for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
        for (int x = textArea.getX(); x < textArea.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                ++light;

    EXPECT_GT (light, 20);

    // the overlay goes with the error
    rig.errors().removeError (rig.node ("c"), Error::IllegalPolyphony);
    ASSERT_TRUE (rig.waitFor ([&] { return rig.component ("c")->getHeight() < 150; }));
    EXPECT_FALSE (isReddish (paint (*rig.component ("c")).getPixelAt (probe.x, probe.y)));
}

TEST (NodeComponentErrors, TheErrorMessageIsParsedOncePerMessageNotOnEveryPaint)
{
    ErrorRig rig;
    rig.errors().addError (rig.node ("c"), Error { Error::IllegalPolyphony, 0, 0 });
    ASSERT_TRUE (rig.waitFor ([&] { return rig.component ("c")->getHeight() >= 150; }));
    auto* c = rig.component ("c");

    paint (*c);
    // The renderer's address serves as the mark of a parse: as long as it stays the same, the text
    // was not parsed again.
    const auto* first = c->getErrorRenderer();
    ASSERT_NE (first, nullptr);

    for (int i = 0; i < 3; ++i)
        paint (*c);

    EXPECT_EQ (c->getErrorRenderer(), first) << "the same parsed text is drawn again";

    // another message is parsed anew
    rig.errors().addError (rig.node ("c"), Error { Error::ChannelMismatch, 2, 1 });
    // Waits for the text and not for the height, since the box is already tall from the first
    // error.
    ASSERT_TRUE (rig.waitFor ([&] { return c->getErrorMessage() != "c - Can't use this node in a polyphonic network"; }));
    paint (*c);
    EXPECT_NE (c->getErrorRenderer(), first);
}

TEST (NodeComponentErrors, TheGraphLaysOutAgainWhenAContainerGetsOrLosesAnError)
{
    ErrorRig rig;
    const auto plainHeight = rig.component ("c")->getHeight();
    // Makes sure the box starts below 150 pixels; otherwise the wait for at least 150 would pass
    // without any change.
    ASSERT_LT (plainHeight, 150);
    const auto rebuilds = rig.graph->getNumRebuilds();

    rig.errors().addError (rig.node ("c"), Error { Error::ChannelMismatch, 2, 1 });
    EXPECT_TRUE (rig.waitFor ([&] { return rig.component ("c")->getHeight() >= 150; }));
    // A rebuild would replace the node components, so the counter shows that the existing ones
    // were laid out again.
    EXPECT_EQ (rig.graph->getNumRebuilds(), rebuilds) << "a resize, not a rebuild";

    rig.errors().removeError (rig.node ("c"), Error::ChannelMismatch);
    EXPECT_TRUE (rig.waitFor ([&] { return rig.component ("c")->getHeight() == plainHeight; }));
}

TEST (NodeComponentErrors, AutoFixSetsTheCompileFlagAndClearsTheError)
{
    struct Case { uint32_t code; bool allowCompilation; };
    const Case cases[] = { { Error::CompilationRequired, true }, { Error::CompilationForbidden, false } };

    for (auto c : cases)
    {
        ErrorRig rig;
        // The flag starts at the opposite of the expected value, so the test can't pass unless the
        // fix really changes it.
        rig.network->getValueTree().setProperty ("AllowCompilation", ! c.allowCompilation, nullptr);
        rig.errors().addError (rig.node ("g"), Error { c.code, 0, 0 });
        ASSERT_TRUE (rig.waitFor ([&] { return rig.component ("g")->header.fixButton.isVisible(); }));

        rig.component ("g")->header.fixButton.triggerClick();
        // The click is posted as a message, so the error is still there right after
        // triggerClick(). Code 0 means the node has no error.
        EXPECT_TRUE (rig.waitFor ([&] { return rig.errors().getErrorForNode (rig.node ("g")).code == 0; })) << "code " << c.code;
        EXPECT_EQ ((bool) rig.network->getValueTree()["AllowCompilation"], c.allowCompilation) << "code " << c.code;
        EXPECT_TRUE (rig.waitFor ([&] { return ! rig.component ("g")->header.fixButton.isVisible(); })) << "code " << c.code;
    }
}

TEST (NodeComponentErrors, AnErrorOfAnotherNodeLeavesTheFixButtonOfThisOne)
{
    ErrorRig rig;
    rig.errors().addError (rig.node ("g"), Error { Error::CompilationRequired, 0, 0 });
    ASSERT_TRUE (rig.waitFor ([&] { return rig.component ("g")->header.fixButton.isVisible(); }));

    rig.errors().addError (rig.node ("c"), Error { Error::ChannelMismatch, 2, 1 });
    ASSERT_TRUE (rig.waitFor ([&] { return rig.component ("c")->getHeight() >= 150; }));
    // The second error was delivered while "g" still had its own, so a delivery about another node
    // must not reset this header.
    EXPECT_TRUE (rig.component ("g")->header.fixButton.isVisible());
}

TEST (NodeComponentErrors, ADeletedComponentIsNotCalledByTheErrorHandler)
{
    ErrorRig rig;
    // Counts are compared with this starting value because the graph's components and the probe
    // are already registered.
    const auto listeners = rig.errors().getNumErrorListeners();

    {
        // A node component registers itself when it is built and leaves when it is destroyed,
        // which the block makes happen before the next error is added.
        NodeComponent extra (rig.node ("g"));
        EXPECT_EQ (rig.errors().getNumErrorListeners(), listeners + 1);
    }

    EXPECT_EQ (rig.errors().getNumErrorListeners(), listeners);
    rig.errors().addError (rig.node ("g"), Error { Error::NoMatchingParent, 0, 0 });
    // The component in the graph still gets the error after the extra one has gone.
    EXPECT_TRUE (rig.waitFor ([&] { return rig.component ("g")->header.fixButton.isVisible(); }));
}

//==============================================================================
TEST (NodeComponentHeader, TheTooltipNamesTheIdOnlyWhenItDiffersFromTheName)
{
    struct Case { const char* name; const char* tooltip; };
    // With equal name and ID the ID is left out. "Loud" differs from "g", so "ID: g" is put
    // between the name and the type.
    const Case cases[] = { { "g", "g, Type: core.gain" }, { "Loud", "Loud, ID: g, Type: core.gain" } };

    for (auto c : cases)
    {
        auto gain = nettest::makeLinearGain ("g");
        gain.setProperty ("Name", c.name, nullptr);
        GraphRig rig (makeNode ("container.chain", "net", { gain }));
        EXPECT_EQ (rig.component ("g")->header.getTooltip(), juce::String (c.tooltip));
    }

    // a rename reaches the tooltip, and so does a new ID
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    auto& header = rig.component ("g")->header;
    rig.node ("g")->getValueTree().setProperty ("Name", "Soft", nullptr);
    // No message loop runs between the edit and this line, so the tooltip has to be right at once,
    // unlike the buttons tested further down.
    EXPECT_EQ (header.getTooltip(), "Soft, ID: g, Type: core.gain");
    rig.node ("g")->getValueTree().setProperty ("ID", "g7", nullptr);
    EXPECT_EQ (header.getTooltip(), "Soft, ID: g7, Type: core.gain");
}

TEST (NodeComponentHeader, AHeaderOfTwoHundredPixelsPlacesItsButtonsAndTitle)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c") }));
    auto& header = rig.component ("c")->header;
    header.setBounds (0, 0, 200, 24);
    header.resized();

    ASSERT_TRUE (header.parameterButton.isVisible());
    // Each button gets a square of 24 pixels reduced by 3 on each side. The squares start at 0, 24
    // and 200 - 24 = 176, so the buttons start at 3, 27 and 179, and the title follows the second
    // square at 48.
    EXPECT_EQ (header.powerButton.getBounds(), juce::Rectangle<int> (3, 3, 18, 18));
    EXPECT_EQ (header.parameterButton.getBounds(), juce::Rectangle<int> (27, 3, 18, 18));
    EXPECT_EQ (header.deleteButton.getBounds(), juce::Rectangle<int> (179, 3, 18, 18));
    EXPECT_EQ (header.getTitleArea().getX(), 48);
}

TEST (NodeComponentHeader, WhileTheNetworkProfilesTheTitleShowsTheShareOfTheBlock)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c") }));
    auto& header = rig.component ("c")->header;

    struct Case { bool profiling; double sampleRate; int blockSize; double ms; const char* title; };
    // The share is the processing time divided by the length of the block, blockSize / sampleRate.
    // 441 samples at 44100 Hz last 10 ms, so 12 ms give 120.0%: an overload is shown as it is and
    // not cut at 100. With a rate or block size of 0 there is no length to divide by, so the plain
    // name stays.
    const Case cases[] = {
        { true,  48000.0, 480, 2.5,    "c - 25.0%" },   // 2.5 ms of a 10 ms block
        { true,  48000.0, 480, 0.123,  "c - 1.2%" },
        { true,  44100.0, 441, 12.0,   "c - 120.0%" },
        { false, 48000.0, 480, 2.5,    "c" },
        { true,  0.0,     480, 2.5,    "c" },           // never timed: no rate, no share
        { true,  48000.0, 0,   2.5,    "c" },
    };

    for (auto& c : cases)
    {
        rig.network->setCpuProfilingEnabled (c.profiling);
        rig.node ("c")->setProcessingTime ({ c.sampleRate, c.blockSize, c.ms });
        EXPECT_EQ (header.getTitle(), c.title) << c.profiling << " " << c.sampleRate << " " << c.blockSize;
    }
}

TEST (NodeComponentHeader, APolyphonicNodeIsTitledPoly)
{
    nettest::TestNetworkHolder polyHolder (true);
    auto* network = polyHolder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("container.chain", "c") })));
    // Declared after the holder, so the graph is destroyed before the network it shows.
    DspNetworkGraph graph (network);
    auto* c = graph.findNodeComponent (network->findNodeById ("c"));
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->header.getTitle(), "c [poly]");

    GraphRig mono (makeNode ("container.chain", "net", { makeNode ("container.chain", "c") }));
    EXPECT_EQ (mono.component ("c")->header.getTitle(), "c");
}

TEST (NodeComponentHeader, CloneAndMidiIconsTakeRoomFromTheRight)
{
    NodeLibrary::registerFactories();

    struct Case { juce::ValueTree root; const char* id; int iconSquares; };
    // Each icon takes one square of 24 pixels on the right. The plain gain has one square; sitting
    // inside a clone adds one, and being a MIDI node adds one, so the MIDI node within a clone
    // reaches three.
    const Case cases[] = {
        { makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }), "g", 1 },
        { makeNode ("container.chain", "net", { makeNode ("container.clone", "cl", { makeNode ("container.chain", "g") }) }), "g", 2 },
        { makeNode ("container.chain", "net", { makeNode ("control.midi", "g") }), "g", 2 },
        { makeNode ("container.chain", "net", { makeNode ("container.clone", "cl", { makeNode ("container.chain", "x", { makeNode ("control.midi", "g") }) }) }), "g", 3 },
    };

    for (auto& c : cases)
    {
        GraphRig rig (c.root);
        auto* comp = rig.component (c.id);
        ASSERT_NE (comp, nullptr) << c.root.toXmlString();
        comp->header.setSize (300, 24);
        EXPECT_EQ (comp->header.getRightIconsWidth(), c.iconSquares * 24) << c.root.toXmlString();
        // The title starts at 24 or at the width of the right icons, whichever is larger: 24 for
        // one square, 72 for three.
        EXPECT_EQ (comp->header.getTitleArea().getX(), juce::jmax (24, c.iconSquares * 24)) << c.root.toXmlString();
    }
}

TEST (NodeComponentHeader, AMidiNodeReceivesEventsOnlyInsideAMidiChain)
{
    NodeLibrary::registerFactories();
    GraphRig plain (makeNode ("container.chain", "net", { makeNode ("control.midi", "m") }));
    EXPECT_FALSE (NodeComponent::Header::receivesMidi (*plain.node ("m")));

    GraphRig inChain (makeNode ("container.chain", "net", { makeNode ("container.midichain", "mc", { makeNode ("control.midi", "m") }) }));
    EXPECT_TRUE (NodeComponent::Header::receivesMidi (*inChain.node ("m")));

    // The outer container is a MIDI chain, but the no_midi container lies closer to the node and
    // cuts the events off.
    GraphRig blocked (makeNode ("container.midichain", "net", { makeNode ("container.no_midi", "nm", { makeNode ("control.midi", "m") }) }));
    EXPECT_FALSE (NodeComponent::Header::receivesMidi (*blocked.node ("m")));
}

TEST (NodeComponentHeader, ADrivenBypassHidesThePowerButtonAndADoubleClickThereRemovesTheConnection)
{
    HeaderDropRig rig;
    ASSERT_TRUE (rig.header->powerButton.isVisible());
    // The position is taken while the button is still visible, because the double click later has
    // to hit the place of the hidden button.
    const auto power = rig.bypass();

    rig.header->itemDragEnter (rig.at (power));
    rig.header->itemDropped (rig.at (power));
    ASSERT_EQ (rig.macroConnections().getNumChildren(), 1);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! rig.component ("g")->header.powerButton.isVisible(); }));

    // Looked up again, since the message loop has run since the rig stored its header pointer.
    auto& header = rig.component ("g")->header;
    header.mouseDoubleClick (mouseAt (header, power.toFloat(), power.toFloat()));
    EXPECT_EQ (rig.macroConnections().getNumChildren(), 0);
    EXPECT_EQ (rig.node ("g")->getDynamicBypassSource (true), "");
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return rig.component ("g")->header.powerButton.isVisible(); }));
}

TEST (NodeComponentHeader, ADoubleClickOnTheTitleFoldsTheNodeUndoably)
{
    HeaderDropRig rig;
    auto& header = *rig.header;
    header.mouseDoubleClick (mouseAt (header, rig.title().toFloat(), rig.title().toFloat()));
    EXPECT_TRUE ((bool) rig.node ("g")->getValueTree()["Folded"]);
    // One undo has to be enough, so the fold must be a single step for the user.
    rig.network->undo();
    EXPECT_FALSE ((bool) rig.node ("g")->getValueTree()["Folded"]);
}

TEST (NodeComponentHeader, RightClickingTheHeaderChangesNothingInAPlainNode)
{
    HeaderDropRig rig;
    const auto before = rig.network->getValueTree().toXmlString();
    auto& header = *rig.header;
    const auto p = rig.title().toFloat();
    header.mouseDown (mouseAt (header, p, p, juce::ModifierKeys::rightButtonModifier));
    header.mouseUp (mouseAt (header, p, p, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    EXPECT_TRUE (rig.network->getSelection().getNumSelected() == 0);
}

TEST (NodeComponent, TheNodeMenuListsItsItemsInOrder)
{
    HeaderDropRig rig;
    juce::PopupMenu m;
    rig.component ("g")->fillContextMenu (m);

    juce::StringArray items;

    // The iterator stays on the top level of the menu. Entries with ID 0 are headings that can't
    // be chosen. The IDs are not positions, as the jump from 12 to 18 shows, so inserting an item
    // must not shift the others.
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        items.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);

    EXPECT_EQ (items.joinIntoString ("|"), "3:Export as snippet|4:Export as template|6:Edit Properties|0:Wrap into container|9:Chain|10:Split|11:Multi|12:Frame|18:Oversample(4x)|0:Surround with nodes|19:send / receive|20:ms_encode / ms_decode");
}

TEST (NodeComponent, AnAltDragShowsTheCopyIconOverTheNode)
{
    HeaderDropRig rig;
    auto* g = rig.component ("g");
    auto& header = g->header;
    const auto start = rig.title().toFloat();
    const auto centre = g->getLocalBounds().getCentre();

    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    const auto noAlt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    header.mouseDown (mouseAt (header, start, start, noAlt));
    // The first drag event moves 40 pixels from the start to get the drag going, and the second
    // moves on from there. Both come without Alt, so the copy icon must not show yet.
    header.mouseDrag (mouseAt (header, start + juce::Point<float> (0.0f, 40.0f), start, noAlt, true));
    header.mouseDrag (mouseAt (header, start + juce::Point<float> (0.0f, 45.0f), start, noAlt, true));

    auto* dragged = rig.graph->getDraggedComponent();
    ASSERT_EQ (dragged, g);
    EXPECT_FALSE (dragged->isCopyDragShown());
    const auto moved = paint (*dragged);

    // The same position as the last move, now with Alt held, so the two pictures differ by the
    // icon and not by a moved box.
    dragged->header.mouseDrag (mouseAt (dragged->header, start + juce::Point<float> (0.0f, 45.0f), start, alt, true));
    EXPECT_TRUE (dragged->isCopyDragShown());
    const auto copied = paint (*dragged);

    // the white icon lies within 16 pixels of the middle of the box, and nowhere else
    int brighterInside = 0, brighterOutside = 0;

    for (int y = 0; y < copied.getHeight(); ++y)
    {
        for (int x = 0; x < copied.getWidth(); ++x)
        {
            // A pixel counts when it is brighter by more than 0.1 than before, which leaves out
            // small differences in drawing.
            if (copied.getPixelAt (x, y).getBrightness() <= moved.getPixelAt (x, y).getBrightness() + 0.1f)
                continue;

            // Allows 16 pixels to each side of the middle, a square of 33 x 33 pixels.
            if (std::abs (x - centre.x) <= 16 && std::abs (y - centre.y) <= 16)
                ++brighterInside;
            else
                ++brighterOutside;
        }
    }

    EXPECT_GT (brighterInside, 30);
    EXPECT_EQ (brighterOutside, 0);

    // without Alt the icon goes
    dragged->header.mouseDrag (mouseAt (dragged->header, start + juce::Point<float> (0.0f, 50.0f), start, noAlt, true));
    EXPECT_FALSE (dragged->isCopyDragShown());
    // Releases the mouse so the drag is over before the rig is destroyed.
    dragged->header.mouseUp (mouseAt (dragged->header, start, start, noAlt));
}

TEST (NodeComponent, TheNodeColourReachesTheEditorsInsideIt)
{
    NodeLibrary::registerFactories();
    auto bipolar = makeNode ("control.bipolar", "b");
    // Here the colour is stored as a 64-bit number and further down as a hex string; the component
    // has to understand both.
    bipolar.setProperty ("NodeColour", (juce::int64) 0xff3366cc, nullptr);
    GraphRig rig (makeNode ("container.chain", "net", { bipolar }));
    auto* comp = rig.component ("b");
    ASSERT_NE (comp, nullptr);

    LattixExtraComponentBase* editor = nullptr;
    // The lambda calls itself, so it is held in a std::function captured by reference. It visits
    // the children depth first and keeps the first editor it meets.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* e = dynamic_cast<LattixExtraComponentBase*> (child); e != nullptr && editor == nullptr)
                editor = e;

            find (*child);
        }
    };

    find (*comp);
    ASSERT_NE (editor, nullptr) << "the bipolar node shows its editor";

    EXPECT_EQ (comp->findColour (NodeComponent::nodeColourId), juce::Colour (0xff3366cc));
    // The argument is the fallback the editor uses when the node has no colour. Black differs from
    // the expected blue, so getting the blue proves that it came from the node.
    EXPECT_EQ (editor->findNodeColour (juce::Colours::black), juce::Colour (0xff3366cc));
    EXPECT_EQ (comp->header.headerColour, juce::Colour (0xff3366cc));

    // a new colour arrives on the next message, wherever it was stored
    rig.node ("b")->getValueTree().setProperty ("NodeColour", "0xff20c040", nullptr);
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (editor->findNodeColour (juce::Colours::black), juce::Colour (0xff20c040));
    EXPECT_EQ (comp->getOutlineColour(), juce::Colour (0xff20c040));

    // no colour: the editors use their own fallback, the outline is grey
    rig.node ("b")->getValueTree().setProperty ("NodeColour", 0, nullptr);
    // A stored 0 counts as no colour, so the editor falls back to the black it passes in while the
    // outline takes its own grey.
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (editor->findNodeColour (juce::Colours::black), juce::Colours::black);
    EXPECT_EQ (comp->getOutlineColour(), juce::Colour (0xff555555));
}

TEST (NodeComponent, TheNetworkRootIsOutlinedInItsProcessorsColour)
{
    ProcessorNetworkRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    auto* root = rig.component (rig.network->getRootNode());
    ASSERT_NE (root, nullptr);

    const auto colour = rig.fx->getColour();
    // If the processor's colour were the default grey, the next check could not tell the two
    // apart.
    ASSERT_NE (colour, juce::Colour (0xff555555));
    EXPECT_EQ (root->getOutlineColour(), colour);

    // its children keep their own outline
    EXPECT_EQ (rig.component (rig.network->findNodeById ("g"))->getOutlineColour(), juce::Colour (0xff555555));
}

TEST (NodeComponent, TheDocumentationLinkFollowsTheFactoryPath)
{
    HeaderDropRig rig;
    const auto link = rig.component ("x")->getLink();
    // The dot in the factory path becomes a slash: "core.gain" ends up as "core/gain" below the
    // list folder.
    EXPECT_TRUE (link.toString (orvo::MarkdownLink::Format::Everything).endsWith ("lattix/list/core/gain"))
        << link.toString (orvo::MarkdownLink::Format::Everything);

    // A component built on its own, outside any graph, has to give an empty link.
    NodeComponent loose (rig.node ("x"));
    EXPECT_TRUE (loose.getLink() == orvo::MarkdownLink());
}

TEST (NodeComponent, TheExportKindTellsChainsAndCompiledNodesApart)
{
    // the node types' traits live as long as someone holds the registry (the main controller)
    const juce::SharedResourcePointer<NodeTraitRegistry> traits;
    NodeLibrary::registerFactories();

    // Builds a timer whose "Mode" property is already in the tree when the network is created, so
    // no edit is needed afterwards.
    auto timerWithMode = [] (const char* id, const char* mode)
    {
        auto t = makeNode ("control.timer", id);
        juce::ValueTree property ("Property");
        property.setProperty ("ID", "Mode", nullptr);
        property.setProperty ("Value", mode, nullptr);
        t.getOrCreateChildWithName ("Properties", nullptr).addChild (property, -1, nullptr);
        return t;
    };

    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c"), nettest::makeLinearGain ("g"),
                                                          timerWithMode ("tc", "Custom"),
                                                          timerWithMode ("tp", "Ping") }));

    struct Case { const char* id; int kind; };

    // The two timers have the same type, yet "Custom" gives kind 2 and "Ping" gives 0, so the kind
    // depends on the mode and not just on the node type.
    for (auto c : { Case { "c", 1 }, Case { "g", 0 }, Case { "tc", 2 }, Case { "tp", 0 } })
    {
        ASSERT_NE (rig.node (c.id), nullptr) << c.id;
        EXPECT_EQ (DspNetworkGraph::Actions::getExportKind (rig.node (c.id)), c.kind) << c.id;
    }

    EXPECT_EQ (DspNetworkGraph::Actions::getExportKind (nullptr), 0);
}

TEST (NodeComponentHeader, ATransparentNodeColourPaintsTheHeaderGrey)
{
    struct Case { juce::var colour; juce::uint32 edge; };
    // The first colour is red with an alpha of 0. It is not zero as a number, yet it has to be
    // treated as no colour, just like the plain 0 in the last case.
    const Case cases[] = { { (juce::int64) 0x00ff0000, 0xff555555 }, { "0xff2040a0", 0xff2040a0 }, { 0, 0xff555555 } };

    for (auto& c : cases)
    {
        HeaderDropRig rig;
        rig.node ("x")->getValueTree().setProperty ("NodeColour", c.colour, nullptr);
        orvo::testing::runMessageLoopFor (30);
        auto& header = rig.component ("x")->header;

        // the left column is the outline colour, uncovered by the header's shade
        EXPECT_EQ (paint (header).getPixelAt (0, header.getHeight() / 2), juce::Colour (c.edge)) << c.colour.toString();
    }

    HeaderDropRig rig;
    auto* x = rig.component ("x");
    // While the header is dragged, a translucent grey takes the place of the node's own outline
    // colour. The flag is set by hand and reset so that the rig ends in its normal state.
    x->header.isDragging = true;
    EXPECT_EQ (x->getOutlineColour(), juce::Colour (0x88444444));
    x->header.isDragging = false;
}

namespace
{
/** How green the brightest pixel of the painted button is: the lit (on) icon is green, the
    unlit one white or grey.
*/
int greenestExcess (juce::Component& button)
{
    auto image = paint (button);
    int best = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            best = juce::jmax (best, (int) p.getGreen() - (int) p.getRed());
        }

    return best;
}
} // namespace

// The headers below belong to components of their own: a container in the graph rebuilds its
// children when "ShowParameters" changes, and a new header reads the tree afresh.
TEST (NodeComponentHeader, BypassAndShowParametersEditedInTheTreeReachTheButtonsOnTheNextMessage)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c"), nettest::makeLinearGain ("g") }));
    NodeComponent container (rig.node ("c")), gain (rig.node ("g"));

    struct Case { NodeComponent* component; const char* property; bool value; bool powerOn; bool showsParameters; };
    // The rows build on each other, so each lists the state of both buttons after all edits so
    // far. In the second row the power button is still off because the first row bypassed the
    // container. The power button shows the opposite of "Bypassed".
    const Case cases[] = {
        { &container, "Bypassed",       true,  false, false },
        { &container, "ShowParameters", true,  false, true },
        { &container, "Bypassed",       false, true,  true },
        { &container, "ShowParameters", false, true,  false },
        { &gain,      "Bypassed",       true,  false, false },
    };

    for (auto& c : cases)
    {
        auto& header = c.component->header;
        const auto id = c.component->getNode()->getId() + " " + c.property + " " + juce::String ((int) c.value);
        // The states are read before the edit, so the checks after it can tell that the tree's
        // notification left both buttons alone.
        const auto powerBefore = header.powerButton.getToggleState();
        const auto parametersBefore = header.parameterButton.getToggleState();
        c.component->getNode()->getValueTree().setProperty (c.property, c.value, nullptr);

        // nothing changes inside the tree's own notification
        EXPECT_EQ (header.powerButton.getToggleState(), powerBefore) << id;
        EXPECT_EQ (header.parameterButton.getToggleState(), parametersBefore) << id;

        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return header.powerButton.getToggleState() == c.powerOn
                                                                   && header.parameterButton.getToggleState() == c.showsParameters; })) << id;
    }
}

TEST (NodeComponentHeader, ANodeWithoutAParameterListIgnoresShowParameters)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    NodeComponent gain (rig.node ("g"));
    auto& header = gain.header;
    // The gain's header shows no parameter button, which is what makes this node one without a
    // parameter list.
    ASSERT_FALSE (header.parameterButton.isVisible());

    // the bypass, set second, arrives after anything the first change could have sent
    auto tree = rig.node ("g")->getValueTree();
    tree.setProperty ("ShowParameters", true, nullptr);
    tree.setProperty ("Bypassed", true, nullptr);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! header.powerButton.getToggleState(); }));
    EXPECT_FALSE (header.parameterButton.getToggleState());
}

TEST (NodeComponentHeader, ThePowerIconIsLitWhileTheNodeRunsAndUnlitOnceItIsBypassed)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c") }));
    NodeComponent c (rig.node ("c"));
    c.setSize (200, 100);
    auto& power = c.header.powerButton;
    ASSERT_FALSE (power.getBounds().isEmpty());

    // The limits lie far apart, above 60 for lit and below 5 for unlit, so a half-lit icon passes
    // neither check.
    EXPECT_GT (greenestExcess (power), 60);

    // by the button (its click arrives as a message)
    power.triggerClick();
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return (bool) rig.node ("c")->getValueTree()["Bypassed"]; }));
    EXPECT_LT (greenestExcess (power), 5);

    // by the tree: lit again once the change is delivered
    rig.node ("c")->getValueTree().setProperty ("Bypassed", false, nullptr);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return greenestExcess (power) > 60; }));
}

TEST (NodeComponentHeader, AnEmptyNameLeavesTheTitleEmptyButTheRenameEditorOffersTheId)
{
    auto gain = nettest::makeLinearGain ("g");
    gain.setProperty ("Name", "", nullptr);
    GraphRig rig (makeNode ("container.chain", "net", { gain }));
    auto* c = rig.component ("g");

    EXPECT_EQ (c->header.getTitle(), "");

    // F2 on the component opens the rename editor in the header. With an empty name it starts from
    // the ID, so the user does not face an empty field.
    ASSERT_TRUE (c->keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    ASSERT_NE (c->header.getRenameEditor(), nullptr);
    EXPECT_EQ (c->header.getRenameEditor()->getText(), "g");
}

//==============================================================================
namespace
{
/** Stands in for a component's cached image to record the repaints asked of it, without a
    window: its own repaints (the whole component) apart from the areas its children pass up.
*/
struct RepaintRecorder  : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override   {}
    // Returning true lets the repaint travel on to the parent, so a recorder on a node does not
    // hide its repaints from one on the graph.
    bool invalidateAll() override           { ++whole; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override  { areas.add (area); return true; }
    void releaseResources() override        {}

    // An overlap is enough here. A repaint of the whole component covers every area, so it is
    // accepted too.
    bool covers (juce::Rectangle<int> area) const   { return whole > 0 || areas.intersects (area); }

    int whole = 0;
    juce::RectangleList<int> areas;
};

/** Puts a recorder on the component (which owns it from then on), from now on: putting it
    there repaints the component once.
*/
RepaintRecorder& recordRepaints (juce::Component& c)
{
    auto* r = new RepaintRecorder();
    c.setCachedComponentImage (r);
    r->whole = 0;
    r->areas.clear();
    return *r;
}

/** Runs the message loop until everything posted so far has been delivered. */
bool deliverPending()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return orvo::testing::runMessageLoopUntil ([done] { return *done; });
}
} // namespace

TEST (NodeComponent, AnIdOrColourChangeRepaintsTheNodeOnTheNextMessageAndOtherPropertiesLeaveIt)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    // JUCE drops repaints of an invisible component, so a hidden graph would record nothing.
    rig.graph->setVisible (true);
    auto* c = rig.component ("g");
    ASSERT_NE (c, nullptr);
    ASSERT_TRUE (deliverPending());   // what the components sent when they were built

    // The gain's "Bypassed" dims its title, which the header repaints on its own.
    struct Case { const char* property; juce::var value; bool nodeRepaints; bool graphRepaints; };
    const Case cases[] = {
        { "ID",         "g2",         true,  false },
        { "NodeColour", "0xff2040a0", true,  true },
        { "Bypassed",   true,         false, false },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE (k.property);
        auto& node = recordRepaints (*c);
        auto& graph = recordRepaints (*rig.graph);

        // The node is reached through its component and not by id, because the first row renames
        // it from "g" to "g2".
        c->getNode()->getValueTree().setProperty (k.property, k.value, nullptr);
        EXPECT_EQ (node.whole, 0) << "nothing inside the tree's own notification";

        // The graph is checked just for the colour change; the other rows say nothing about its
        // repaints.
        if (k.graphRepaints)
        {
            EXPECT_EQ (graph.whole, 0);
        }

        ASSERT_TRUE (deliverPending());
        EXPECT_EQ (node.whole > 0, k.nodeRepaints);

        if (k.graphRepaints)
        {
            EXPECT_GT (graph.whole, 0);
        }

        // Removing the recorders deletes them, so each row starts with new ones and the references
        // above end here.
        c->setCachedComponentImage (nullptr);
        rig.graph->setCachedComponentImage (nullptr);
    }
}

TEST (NodeComponentHeader, ANameChangedAnyWayReachesTheTitleAndTheNodesWidth)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    rig.network->setUndoEnabled (true);
    auto* um = rig.network->getUndoManager (true);
    const auto longName = "A far longer name than the box of a gain has room for";

    // "undo" steps back one change; the others set "Name" in the tree as a panel or script would
    struct Step { const char* name; bool undo; };
    // The names run h, long, h, g: the first undo takes back the long name, the second takes back
    // "h" and arrives at the original "g".
    const Step steps[] = { { "h", false }, { longName, false }, { "h", true }, { "g", true } };

    ASSERT_TRUE (deliverPending());
    const auto plainWidth = rig.component ("g")->getWidth();

    for (auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.name) + (s.undo ? " by undo" : ""));
        auto* c = rig.component ("g");
        ASSERT_NE (c, nullptr);
        auto& repaints = recordRepaints (*c);
        // Each change gets its own transaction, so one undo steps back exactly one name.
        um->beginNewTransaction();

        if (s.undo)
            ASSERT_TRUE (rig.network->undo());
        else
            c->getNode()->getValueTree().setProperty ("Name", s.name, um);

        ASSERT_EQ (c->getNode()->getValueTree()["Name"].toString(), s.name);
        ASSERT_TRUE (deliverPending());
        // Painting either the whole node or an area that touches the header counts.
        EXPECT_TRUE (repaints.covers (c->header.getBounds())) << "the title is painted again";
        EXPECT_EQ (c->header.getTitle(), s.name);

        // the box is as wide as a graph built afresh makes it
        const auto width = c->getWidth();
        // The recorder has to go before the rebuild, which can delete the component and the
        // recorder with it. From here on the old pointer is not used, and "g" is looked up again.
        c->setCachedComponentImage (nullptr);
        rig.graph->rebuildNodes();
        ASSERT_NE (rig.component ("g"), nullptr);
        EXPECT_EQ (width, rig.component ("g")->getWidth());
        ASSERT_TRUE (deliverPending());
    }

    // After both undos the box has to be back at its first width, so growing for the long name
    // leaves nothing behind.
    EXPECT_EQ (rig.component ("g")->getWidth(), plainWidth);
}

// A script or the loading thread may edit the node's tree while the header lives on the
// message thread (holding the message lock, as every edit of a shown tree must): the buttons
// take the last values there, once the edits have stopped.
TEST (NodeComponentHeader, ManyEditsFromAnotherThreadLeaveTheButtonsAtTheLastValues)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c") }));
    NodeComponent c (rig.node ("c"));
    auto tree = rig.node ("c")->getValueTree();
    auto& header = c.header;

    for (const bool last : { true, false })
    {
        std::atomic<bool> done { false };
        std::thread editor ([&]
        {
            for (int i = 0; i < 200; ++i)
            {
                // The lock is taken anew for each pair of edits, so the message thread can deliver
                // in between.
                const juce::MessageManagerLock lock;
                // Both properties flip on each turn and end at the value of last. In the final
                // turn, i = 199 is odd: Bypassed becomes false != last, which is last, and
                // ShowParameters becomes true == last, which is last as well.
                tree.setProperty ("Bypassed", (i % 2 == 0) != last, nullptr);
                tree.setProperty ("ShowParameters", (i % 2 == 1) == last, nullptr);
            }

            done = true;
        });

        // the message thread keeps delivering while the other thread edits
        orvo::testing::runMessageLoopUntil ([&] { return done.load(); }, 10000);
        editor.join();

        // For last = true the node ends bypassed with its parameters shown, so the power button is
        // off and the parameter button on. For last = false it is the other way round.
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return header.powerButton.getToggleState() == ! last
                                                                   && header.parameterButton.getToggleState() == last; })) << (int) last;
    }
}

// Edits of one turn reach the buttons once, as the last value; a header that is gone by then
// gets nothing, whether its component or its node went first.
TEST (NodeComponentHeader, PendingEditsEndAtTheLastValueOrWithTheComponent)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c") }));
    auto tree = rig.node ("c")->getValueTree();

    {
        NodeComponent c (rig.node ("c"));
        // The edits overwrite each other before the loop runs: Bypassed ends at false and
        // ShowParameters at true, so both buttons have to be on.
        tree.setProperty ("Bypassed", true, nullptr);
        tree.setProperty ("Bypassed", false, nullptr);
        tree.setProperty ("ShowParameters", true, nullptr);
        tree.setProperty ("ShowParameters", false, nullptr);
        tree.setProperty ("ShowParameters", true, nullptr);
        orvo::testing::runMessageLoopFor (30);
        EXPECT_TRUE (c.header.powerButton.getToggleState());
        EXPECT_TRUE (c.header.parameterButton.getToggleState());
    }

    // the component is deleted with deliveries pending
    {
        auto c = std::make_unique<NodeComponent> (rig.node ("c"));
        tree.setProperty ("Bypassed", true, nullptr);
        tree.setProperty ("ShowParameters", false, nullptr);
        // The component goes before the loop runs, so the deliveries of the two edits above arrive
        // when their receiver no longer exists.
        c.reset();
        orvo::testing::runMessageLoopFor (30);
    }

    // the node leaves the network with deliveries pending, then the component goes
    {
        auto c = std::make_unique<NodeComponent> (rig.node ("c"));
        // The block above left the node bypassed, so this component starts with the power button
        // off. The button being on at the end shows that the edit still arrived although the node
        // was removed right after it.
        tree.setProperty ("Bypassed", false, nullptr);
        tree.getParent().removeChild (tree, nullptr);
        orvo::testing::runMessageLoopFor (30);
        EXPECT_TRUE (c->header.powerButton.getToggleState());
        c.reset();
        orvo::testing::runMessageLoopFor (30);
    }
}

TEST (NodeComponent, ASelectionChangeRepaintsTheNodesThatJoinedOrLeftIt)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "a"), makeNode ("container.chain", "b"),
                                                        makeNode ("container.chain", "c") }));
    rig.settle();

    std::map<juce::String, WholeRepaintCounter*> counters;

    for (auto id : { "a", "b", "c" })
        counters[id] = &WholeRepaintCounter::install (*rig.component (id));

    struct Step { std::function<void()> change; int a, b, c; };

    // The numbers are totals since the start. A shift selection adds "b" and leaves "a" alone, so
    // "a" stays at 1. Selecting "c" without a modifier drops "a" and "b", so both rise to 2 while
    // "c" gets its first repaint.
    const Step steps[] = {
        { [&] { rig.network->addToSelection (rig.node ("a"), 0); },                      1, 0, 0 },
        { [&] { rig.network->addToSelection (rig.node ("b"), DspNetwork::shiftModifier); }, 1, 1, 0 },
        { [&] { rig.network->addToSelection (rig.node ("c"), 0); },                      2, 2, 1 },
        { [&] { rig.network->getSelection().deselectAll(); },                            2, 2, 2 },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE ("step " + juce::String ((int) i));
        steps[i].change();
        rig.settle();
        EXPECT_EQ (counters["a"]->wholeRepaints, steps[i].a);
        EXPECT_EQ (counters["b"]->wholeRepaints, steps[i].b);
        EXPECT_EQ (counters["c"]->wholeRepaints, steps[i].c);
    }

    // Taking the counters off deletes them, so the pointers in the map must not be used after
    // this.
    for (auto id : { "a", "b", "c" })
        rig.component (id)->setCachedComponentImage (nullptr);
}

TEST (NodeComponent, ComponentsDeletedBeforeTheirNetworkLeaveItsSelectionListeners)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "a"), makeNode ("container.chain", "b") }));
    rig.settle();
    NodePropertyContent properties (rig.network);
    properties.setSize (300, 300);

    // the graph with every node component in it, a lone node component and another property
    // content go while the network stays
    rig.graph = nullptr;
    // Built and destroyed in one statement, so the component has come and gone before the
    // selection changes.
    std::make_unique<NodeComponent> (rig.node ("b")).reset();
    std::make_unique<NodePropertyContent> (rig.network).reset();

    // Any listener that stayed registered after its component was deleted would be called now.
    rig.network->addToSelection (rig.node ("a"), 0);
    rig.settle();
    EXPECT_EQ (properties.getEditors().size(), 1) << "the listeners still there are told";

    // a component made afresh is told again
    auto fresh = std::make_unique<NodeComponent> (rig.node ("b"));
    // Repaints of an invisible component are dropped, and this one has no graph to show it, so it
    // is made visible by hand before the counter goes on.
    fresh->setVisible (true);
    rig.settle();
    auto* counter = &WholeRepaintCounter::install (*fresh);
    rig.network->addToSelection (rig.node ("b"), DspNetwork::shiftModifier);
    rig.settle();
    EXPECT_EQ (counter->wholeRepaints, 1);
    fresh->setCachedComponentImage (nullptr);
}
