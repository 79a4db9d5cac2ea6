#include "app/frontend/FrontendProcessor.h"
#include "app/standalone/FrontendStandaloneApplication.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/DspNetworkGraphWrapperWithMenuBar.h"
#include "lattix/editor/KeyboardPopup.h"
#include "lattix/editor/ModulationSourceBaseComponent.h"
#include "lattix/editor/ParameterSlider.h"
#include "script_editor/ZoomableViewport.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/XEventQueue.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace orvo
{
namespace network_editor_on_screen_tests
{
/** Mouse and key events made by the X server's test extension: what a user's hands make.
    Each step waits until the window has had the event (a mouse listener on everything in it).
*/
class UserHands  : private juce::MouseListener
{
public:
    explicit UserHands (juce::Component& windowToWatch)
        : display (XOpenDisplay (nullptr)), window (windowToWatch)
    {
        window.addMouseListener (this, true);
    }

    ~UserHands() override
    {
        window.removeMouseListener (this);

        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isValid() const noexcept       { return display != nullptr; }

    /** How long a step may take to arrive on a loaded machine. */
    static constexpr int patience = 10000;

    /** Moves the pointer onto a point of a component (its own coordinates), in a few steps.
        While a drag and drop runs the window hears no motions: then each step waits for the
        server's pointer instead (the events that follow come in their order).
    */
    bool moveTo (juce::Component& c, juce::Point<int> local, int steps = 1, bool duringDragAndDrop = false)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto target = c.localPointToGlobal (local);
        const auto start = sent.x < 0 ? lastPosition : displays.physicalToLogical (sent);

        for (int i = 1; i <= steps; ++i)
        {
            const auto p = start + (target - start) * i / steps;
            const auto physical = displays.logicalToPhysical (p);

            // the server reports no motion to where the pointer already is
            if (physical == sent)
                continue;

            sent = physical;
            const auto before = numEvents;
            XTestFakeMotionEvent (display, -1, physical.x, physical.y, CurrentTime);
            XFlush (display);

            if (! waitUntil ([&] { return numEvents > before
                                                          || (duringDragAndDrop && juce::Desktop::getMousePosition() == p); }))
            {
                // the server has the pointer there, though the window heard nothing (yet)
                if (juce::Desktop::getMousePosition() != p)
                    return false;
            }
        }

        return true;
    }

    bool press (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
        return waitUntil ([&] { return buttonDown == down; });
    }

    /** Moves onto the point and presses there; the editor may still be moving its content
        into place (the viewport's first zoom), so the pointer follows until it stays on it.
    */
    bool click (juce::Component& c, juce::Point<int> local)
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            // an animated zoom moves the content: wait until it holds still and shows
            auto last = c.localPointToGlobal (local);
            waitUntil ([&]
            {
                const auto now = c.localPointToGlobal (local);
                const auto still = now == last && c.isShowing();
                last = now;
                return still;
            });

            // not yet where the window can hear it (the first zoom is still to come)
            if (! window.getScreenBounds().reduced (2).contains (c.localPointToGlobal (local)))
            {
                waitUntil ([&] { return window.getScreenBounds().reduced (2).contains (c.localPointToGlobal (local)); });
                continue;
            }

            // a pixel beside it first, so that the server reports a motion onto it every time
            if (! moveTo (c, local + juce::Point<int> (1, 1)) || ! moveTo (c, local))
                return false;

            if (isAt (c.localPointToGlobal (local)))
                return press (true) && press (false);
        }

        return false;
    }

    /** A key (with Ctrl when asked), down and up. */
    void key (KeySym symbol, bool withCtrl = false)
    {
        const auto ctrl = XKeysymToKeycode (display, XK_Control_L);
        const auto code = XKeysymToKeycode (display, symbol);

        if (withCtrl)
            XTestFakeKeyEvent (display, ctrl, True, CurrentTime);

        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);

        if (withCtrl)
            XTestFakeKeyEvent (display, ctrl, False, CurrentTime);

        XFlush (display);
    }

    /** Types lower-case letters, dots and underscores; done once the text field shows them. */
    bool type (juce::TextEditor& field, const juce::String& text)
    {
        for (auto c : text)
        {
            if (c == '_')
            {
                const auto shift = XKeysymToKeycode (display, XK_Shift_L);
                XTestFakeKeyEvent (display, shift, True, CurrentTime);
                key (XK_minus);
                XTestFakeKeyEvent (display, shift, False, CurrentTime);
                XFlush (display);
                continue;
            }

            key (c == '.' ? (KeySym) XK_period : (KeySym) c);
        }

        return waitUntil ([&] { return field.getText() == text; });
    }

    /** Runs the message loop until the condition holds, waking the interface's event loop
        whenever events wait unread in its connection's queue.
    */
    bool waitUntil (const std::function<bool()>& condition)
    {
        return testing::runMessageLoopUntil ([&]
        {
            if (auto* peer = window.getPeer())
                testing::wakeInterfaceIfEventsWait ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

            return condition();
        }, patience);
    }

private:
    /** Events inside a zoomed graph come back through its transform: a pixel off. */
    bool isAt (juce::Point<int> p) const    { return lastPosition.getDistanceFrom (p) <= 3; }

    void seen (const juce::MouseEvent& e, bool down)
    {
        lastPosition = e.getScreenPosition();
        buttonDown = down;
        ++numEvents;
    }

    void mouseMove (const juce::MouseEvent& e) override     { seen (e, false); }
    void mouseEnter (const juce::MouseEvent& e) override    { seen (e, e.mods.isLeftButtonDown()); }
    void mouseDown (const juce::MouseEvent& e) override     { seen (e, true); }
    void mouseDrag (const juce::MouseEvent& e) override     { seen (e, true); }
    void mouseUp (const juce::MouseEvent& e) override       { seen (e, false); }

    ::Display* display = nullptr;
    juce::Component& window;
    juce::Point<int> lastPosition { -1, -1 };
    juce::Point<int> sent { -1, -1 };
    bool buttonDown = false;
    int numEvents = 0;
};

template <typename T>
T* findShowing (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
    {
        if (! c->isShowing())
            continue;

        if (auto* t = dynamic_cast<T*> (c))
            return t;

        if (auto* t = findShowing<T> (*c))
            return t;
    }

    return nullptr;
}

juce::Point<int> centreOf (juce::Component& c)    { return c.getLocalBounds().getCentre(); }
} // namespace network_editor_on_screen_tests

using namespace network_editor_on_screen_tests;

// Sorted before the file whose test quits the application: this one needs the message loop.
TEST (NetworkEditorOnScreen, AUserBuildsANetworkWithMouseAndKeysAndUndoesItToTheFirstTree)
{
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "an earlier test stopped the message loop";

    testing::ScopedSettingsFolder settingsFolder;
    ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

    // The README's recipe: a "ScriptFX" of the demo whose script makes a network, shown in a
    // "DspNetworkGraph" tile (here in a window of its own beside the instrument's).
    FrontendStandaloneApplication::MainWindow instrumentWindow ("Network");
    auto* instrument = instrumentWindow.getContent().getHolder().getCurrentProcessor();
    ASSERT_NE (instrument, nullptr);

    auto* fxChain = dynamic_cast<Chain*> (findProcessorWithId (instrument->getMainSynthChain(), "FX"));
    ASSERT_NE (fxChain, nullptr);
    auto created = fxChain->getFactoryType()->createFromType (juce::Identifier ("ScriptFX"), "NetFX");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (created.get());
    ASSERT_NE (fx, nullptr);
    fxChain->getHandler()->add (created.release(), nullptr);
    fx->getSnippet (JavascriptMasterEffect::onInit)->replaceContent ("const var n = Engine.createDspNetwork(\"Net\");\n");

    bool compiled = false;
    fx->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return compiled; }, UserHands::patience));

    auto* network = dynamic_cast<lattix::NetworkHolder*> (static_cast<Processor*> (fx))->getOrCreate ("Net");
    ASSERT_NE (network, nullptr);

    juce::Component editorWindow;
    FloatingTile tile (instrument, nullptr);
    auto data = new juce::DynamicObject();
    data->setProperty ("Type", "DspNetworkGraph");
    data->setProperty ("ProcessorId", "NetFX");
    data->setProperty ("Index", 0);
    tile.setContent (juce::var (data));
    editorWindow.addAndMakeVisible (tile);
    editorWindow.setBounds (20, 20, 1880, 1040);   // room for three nodes below each other
    tile.setBounds (editorWindow.getLocalBounds());
    UserHands hands (editorWindow);
    ASSERT_TRUE (hands.isValid()) << "needs a display";
    editorWindow.addToDesktop (0);
    editorWindow.setVisible (true);
    editorWindow.toFront (true);
    ASSERT_TRUE (hands.waitUntil ([&] { return tile.isShowing(); }));

    auto* graph = findShowing<lattix::DspNetworkGraph> (tile);
    ASSERT_NE (graph, nullptr);
    ASSERT_EQ (graph->getNetwork(), network);
    auto* viewport = graph->findParentComponentOfClass<ZoomableViewport>();
    ASSERT_NE (viewport, nullptr);

    // the panel's first zoom shows a snapshot for a moment: the graph takes clicks once it shows
    ASSERT_TRUE (hands.waitUntil ([&] { return graph->isShowing(); }));

    // the editor turned the network's undo on: the user's history
    ASSERT_TRUE (network->isUndoEnabled());
    auto* um = network->getUndoManager (true);
    ASSERT_NE (um, nullptr);
    auto nodes = [&] { return network->getRootNode()->getValueTree().getChildWithName ("Nodes"); };
    auto transactionClosed = [&] { return hands.waitUntil ([&] { return um->getNumActionsInCurrentTransaction() == 0; }); };

    // opening the window changed nothing that undo would take back: the user starts here
    ASSERT_TRUE (transactionClosed());
    EXPECT_FALSE (um->canUndo()) << um->getUndoDescription();
    const auto firstTree = network->getValueTree().toXmlString();

    // 1. and 2.: a click into the root container opens the browser at the slot under the
    // mouse; a click into its search field, the node's name and Return add the node.
    // (a "core.gain" would do for the knob as well; the MIDI controller node is out of place
    // in this network, which needs no MIDI)
    auto* bar = graph->findParentComponentOfClass<lattix::DspNetworkGraph::WrapperWithMenuBar>();
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (bar->getButton ("zoom"), nullptr);

    // the zoom unfolds every node (an undoable step of its own) and the graph rebuilds its boxes
    auto zoomToFit = [&]
    {
        auto* zoom = bar->getButton ("zoom");
        return hands.click (*zoom, centreOf (*zoom))
            && hands.waitUntil ([&] { return graph->isShowing() && graph->getRootComponent() != nullptr
                                                          && viewport->getScreenBounds().contains (graph->getRootComponent()->getScreenBounds()); })
            && transactionClosed();
    };

    const juce::StringArray paths { "control.pma", "control.pma", "control.midi_cc" };

    for (int step = 0; step < paths.size(); ++step)
    {
        const auto path = paths[step];

        // the graph rebuilds its boxes a little after a change: click into the new ones
        ASSERT_TRUE (hands.waitUntil ([&]
        {
            auto* r = dynamic_cast<lattix::ContainerComponent*> (graph->getRootComponent());
            return r != nullptr && r->getNumChildComponents() == nodes().getNumChildren();
        })) << path;

        auto* root = dynamic_cast<lattix::ContainerComponent*> (graph->getRootComponent());
        ASSERT_NE (root, nullptr);
        const auto numBefore = nodes().getNumChildren();
        const juce::Point<int> belowTheNodes (root->getWidth() / 2, root->getHeight() - 12);
        ASSERT_TRUE (hands.waitUntil ([&] { return graph->isShowing(); })) << path;
        // once the graph has grown beyond the window, the bar's "zoom" button fits it in
        if (! viewport->getScreenBounds().contains (root->localPointToGlobal (belowTheNodes)))
        {
            ASSERT_TRUE (zoomToFit()) << path;
            --step;
            continue;
        }

        ASSERT_TRUE (hands.click (*root, belowTheNodes)) << path;

        ASSERT_TRUE (hands.waitUntil ([&] { return dynamic_cast<lattix::KeyboardPopup*> (viewport->getCurrentModalWindow()) != nullptr; })) << path;
        auto* browser = dynamic_cast<lattix::KeyboardPopup*> (viewport->getCurrentModalWindow());
        ASSERT_TRUE (hands.click (browser->getSearchField(), centreOf (browser->getSearchField()))) << path;
        ASSERT_TRUE (hands.type (browser->getSearchField(), path)) << path;
        hands.key (XK_Return);

        ASSERT_TRUE (hands.waitUntil ([&] { return nodes().getNumChildren() == numBefore + 1; })) << path;
        EXPECT_EQ (nodes().getChild (numBefore)["FactoryPath"].toString(), path);
        ASSERT_TRUE (transactionClosed());
    }

    auto* target = network->findNodeById (nodes().getChild (0)["ID"].toString());
    auto* source = network->findNodeById (nodes().getChild (1)["ID"].toString());
    auto* broken = network->findNodeById (nodes().getChild (2)["ID"].toString());
    ASSERT_NE (broken, nullptr);
    ASSERT_NE (target, nullptr);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, source);

    ASSERT_TRUE (zoomToFit());

    lattix::ModulationSourceBaseComponent* handle = nullptr;
    lattix::ParameterSlider* knob = nullptr;
    const auto inWindow = [&] (juce::Component& c) { return viewport->getScreenBounds().contains (c.getScreenBounds()); };

    // 3.: the MIDI node reports that it has no MIDI here; its header's "Auto Fix" clears that.
    juce::Button* fix = nullptr;

    ASSERT_TRUE (hands.waitUntil ([&]
    {
        auto* c = graph->findNodeComponent (broken);
        fix = c != nullptr && c->header.fixButton.isShowing() ? &c->header.fixButton : nullptr;
        return fix != nullptr && viewport->getScreenBounds().contains (fix->getScreenBounds());
    })) << "the broken node offers its fix";

    ASSERT_NE (network->getErrorHandler().getErrorForNode (broken).code, 0u);
    ASSERT_TRUE (hands.click (*fix, centreOf (*fix)));
    ASSERT_TRUE (hands.waitUntil ([&] { return network->getErrorHandler().getErrorForNode (broken).code == 0; }));
    EXPECT_TRUE (hands.waitUntil ([&]
    {
        auto* c = graph->findNodeComponent (broken);
        return c != nullptr && ! c->header.fixButton.isVisible();
    })) << "the button goes with the error";

    // the components may have been made again meanwhile
    ASSERT_TRUE (hands.waitUntil ([&]
    {
        auto* s = graph->findNodeComponent (source);
        auto* t = graph->findNodeComponent (target);
        handle = s != nullptr ? findShowing<lattix::ModulationSourceBaseComponent> (*s) : nullptr;
        knob = t != nullptr ? findShowing<lattix::ParameterSlider> (*t) : nullptr;
        return graph->isShowing() && handle != nullptr && knob != nullptr && inWindow (*handle) && inWindow (*knob);
    }));

    auto knobTree = knob->getParameterTree();

    // 4.: the second node's modulation handle dragged onto the first node's first knob
    // connects them.
    ASSERT_TRUE (hands.moveTo (*handle, centreOf (*handle)));
    ASSERT_TRUE (hands.press (true));
    ASSERT_TRUE (hands.moveTo (*knob, centreOf (*knob), 12, true));
    ASSERT_TRUE (hands.press (false));
    ASSERT_TRUE (hands.waitUntil ([&] { return (bool) knobTree.getProperty ("Automated", false); }))
        << "the drop connects the knob";
    ASSERT_TRUE (transactionClosed());

    // Undo, step by step, with Ctrl+Z into the graph: a click on the root's header gives the
    // keys to it, and what it leaves reaches the graph.
    auto* rootHeader = &dynamic_cast<lattix::NodeComponent*> (graph->getRootComponent())->header;
    ASSERT_TRUE (hands.click (*rootHeader, centreOf (*rootHeader)));
    ASSERT_TRUE (hands.waitUntil ([&] { return graph->hasKeyboardFocus (true); }));

    // The history closes a step every 1500 ms, so a user step may take more than one Ctrl+Z:
    // the user presses until the step is gone. Each press is seen once the undo manager has
    // told its listeners of a change.
    struct ChangeCounter  : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override    { ++count; }
        int count = 0;
    } changes;

    um->addChangeListener (&changes);

    auto undoUntil = [&] (std::function<bool()> undone)
    {
        for (int i = 0; i < 8 && ! undone(); ++i)
        {
            if (! um->canUndo())
                return false;

            const auto before = changes.count;
            hands.key (XK_z, true);

            if (! hands.waitUntil ([&] { return changes.count > before; }))
                return false;
        }

        return undone();
    };

    EXPECT_TRUE (undoUntil ([&] { return ! (bool) knobTree.getProperty ("Automated", false); })) << "the connection goes first";
    EXPECT_EQ (nodes().getNumChildren(), 3);

    // the zooms' unfolding steps come in between: the presses go on through them

    EXPECT_TRUE (undoUntil ([&] { return nodes().getNumChildren() == 2; })) << "then the MIDI node (its fix stored nothing)";
    EXPECT_TRUE (undoUntil ([&] { return nodes().getNumChildren() == 1; })) << "then the second node";
    EXPECT_TRUE (undoUntil ([&] { return nodes().getNumChildren() == 0; })) << "then the first";

    EXPECT_EQ (network->getValueTree().toXmlString(), firstTree);
    um->removeChangeListener (&changes);

    editorWindow.removeFromDesktop();
}

} // namespace orvo
