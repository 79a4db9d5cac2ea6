#include "lattix/core/routing/GlobalCableNode.h"
#include "lattix/core/routing/GlobalSendNode.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/nodes/routing/SlotBaseEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace lattix;
using namespace lattix::routing;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace slot_editor_tests
{
class RoutingHolder  : public nettest::TestNetworkHolder
{
public:
    explicit RoutingHolder (orvo::MainController* m) : mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

/** A network with a send "s" and a cable "c", on a main controller with its routing manager. */
struct SlotRig
{
    SlotRig()
    {
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_cable", "c") })));
        network->setChannelCount (2);
    }

    GlobalRoutingManager& manager()     { return *GlobalRoutingManager::getOrCreate (&mc); }

    template <typename T>
    std::unique_ptr<SlotBaseEditor<T>> editorFor (const char* id)
    {
        return std::unique_ptr<SlotBaseEditor<T>> (dynamic_cast<SlotBaseEditor<T>*> (createGlobalSlotEditor (network->findNodeById (id), nullptr)));
    }

    static juce::String connectionOf (NodeBase* n)
    {
        return n->getPropertyTree().getChildWithProperty ("ID", "Connection")["Value"].toString();
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder holder { &mc };
    DspNetwork* network = nullptr;
};
} // namespace slot_editor_tests

using namespace slot_editor_tests;

TEST (SlotBaseEditor, ListsTheSlotsOfItsKindAndWritesTheChoiceIntoTheConnection)
{
    SlotRig rig;
    rig.manager().getSlotBase ("busA", GlobalRoutingManager::SlotType::Signal);
    rig.manager().getSlotBase ("busB", GlobalRoutingManager::SlotType::Signal);
    rig.manager().getSlotBase ("cable1", GlobalRoutingManager::SlotType::Cable);

    auto signal = rig.editorFor<GlobalRoutingNodeBase> ("s");
    ASSERT_NE (signal, nullptr);
    EXPECT_EQ (signal->getBounds(), juce::Rectangle<int> (0, 0, 256, 130));

    auto& box = signal->getSlotSelector();
    ASSERT_EQ (box.getNumItems(), 2) << "signal slots only";
    EXPECT_EQ (box.getItemText (0), juce::String ("busA"));
    EXPECT_EQ (box.getItemId (0), 1) << "numbered from 1";
    EXPECT_EQ (box.getTextWhenNothingSelected(), juce::String ("No slot selected"));
    EXPECT_EQ (box.getTextWhenNoChoicesAvailable(), juce::String ("No Slots available"));

    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (SlotRig::connectionOf (rig.network->findNodeById ("s")), juce::String ("busB"));

    // a change of the node's connection from elsewhere selects the item, without writing
    signal->setConnection ("busA");
    EXPECT_EQ (box.getSelectedId(), 1);

    auto cable = rig.editorFor<GlobalCableNode> ("c");
    ASSERT_NE (cable, nullptr);
    ASSERT_EQ (cable->getSlotSelector().getNumItems(), 1) << "cable slots only";
    EXPECT_EQ (cable->getSlotSelector().getItemText (0), juce::String ("cable1"));
}

TEST (SlotBaseEditor, ANewSlotNamedThroughTheEditorJoinsTheListOfEveryEditorOfItsKind)
{
    SlotRig rig;
    auto cable = rig.editorFor<GlobalCableNode> ("c");
    ASSERT_NE (cable, nullptr);
    EXPECT_EQ (cable->getSlotSelector().getNumItems(), 0);

    cable->setConnection ("fresh");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ASSERT_EQ (cable->getSlotSelector().getNumItems(), 1);
    EXPECT_EQ (cable->getSlotSelector().getItemText (0), juce::String ("fresh"));
    EXPECT_EQ (cable->getSlotSelector().getSelectedId(), 1);
}

TEST (SlotBaseEditor, TheMeterShowsTheCableValueAndAGoneNodeLeavesItEmpty)
{
    auto rig = std::make_unique<SlotRig>();
    auto cable = rig->editorFor<GlobalCableNode> ("c");
    cable->setConnection ("m");

    auto* node = dynamic_cast<GlobalCableNode*> (rig->network->findNodeById ("c"));
    node->getCable()->sendValue (nullptr, 0.75);
    cable->timerCallback();
    EXPECT_FLOAT_EQ (cable->getMeterLevel(), 0.75f);

    // the meter fills three quarters of its width
    juce::Image img (juce::Image::ARGB, 256, 130, true);
    {
        juce::Graphics g (img);
        cable->paintEntireComponent (g, false);
    }

    auto m = cable->getMeterBounds();
    const auto y = m.getCentreY();
    EXPECT_NE (img.getPixelAt (m.getX() + (int) (m.getWidth() * 0.7f), y), juce::Colour (0xff262626));
    EXPECT_EQ (img.getPixelAt (m.getX() + (int) (m.getWidth() * 0.8f), y), juce::Colour (0xff262626));

    // an editor without a node shows nothing of one; other nodes get no slot editor
    SlotBaseEditor<GlobalRoutingNodeBase> empty (nullptr, nullptr);
    EXPECT_EQ (empty.getSlotSelector().getNumItems(), 0);
    EXPECT_FLOAT_EQ (empty.getMeterLevel(), 0.0f);
    EXPECT_EQ (std::unique_ptr<juce::Component> (createGlobalSlotEditor (rig->network->getRootNode(), nullptr)), nullptr);
}

namespace slot_editor_tests
{
/** Stands for the send node that gave a slot its specs. */
struct SpecSender  : public GlobalRoutingManager::SelectableTargetBase
{
    juce::String getTargetId() const override   { return "sender"; }
};

/** Repeats a step on this thread while another thread does the work, and returns the number of
    steps. The work starts only once the first step has begun, and the steps go on until the
    work is done (within a generous bound), so at least one step always meets the work, however
    a loaded machine schedules the two threads.
*/
template <typename Work, typename Step>
int repeatWhileWorking (Work&& work, Step&& step)
{
    std::atomic<bool> started { false }, finished { false };

    std::thread worker ([&]
    {
        while (! started)
            std::this_thread::yield();

        work();
        finished = true;
    });

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    int numSteps = 0;

    do
    {
        started = true;
        step();
        ++numSteps;
    }
    while (! finished && juce::Time::getMillisecondCounterHiRes() < deadline);

    worker.join();
    return numSteps;
}
} // namespace slot_editor_tests

TEST (SlotBaseEditor, AReceiveListsOnlySlotsItCanReadAndSendsListEverySlotWithTheNewButton)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder holder { &mc };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_receive", "r") })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 512);

    auto& manager = *GlobalRoutingManager::getOrCreate (&mc);
    struct Case { const char* id; double rate; int block; int channels; };
    std::vector<std::unique_ptr<SpecSender>> senders;

    for (auto c : { Case { "same", 44100.0, 512, 2 }, Case { "larger", 44100.0, 1024, 2 }, Case { "rate", 48000.0, 512, 2 },
                    Case { "mono", 44100.0, 512, 1 }, Case { "small", 44100.0, 256, 2 } })
    {
        auto slot = manager.getSlotBase (c.id, GlobalRoutingManager::SlotType::Signal);
        senders.push_back (std::make_unique<SpecSender>());
        GlobalRoutingManager::ProcessingSpecs specs;
        specs.sampleRate = c.rate;
        specs.blockSize = c.block;
        specs.numChannels = c.channels;
        dynamic_cast<GlobalRoutingManager::Signal&> (*slot).registerSender (senders.back().get(), specs);
    }

    std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> receive (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
        createGlobalSlotEditor (network->findNodeById ("r"), nullptr)));
    std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> send (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
        createGlobalSlotEditor (network->findNodeById ("s"), nullptr)));
    ASSERT_NE (receive, nullptr);
    ASSERT_NE (send, nullptr);

    const auto items = [] (juce::ComboBox& box)
    {
        juce::StringArray a;

        for (int i = 0; i < box.getNumItems(); ++i)
            a.add (box.getItemText (i));

        return a;
    };

    const juce::StringArray readable ({ "same", "larger" });
    EXPECT_EQ (items (receive->getSlotSelector()), readable);
    EXPECT_EQ (receive->getSlotSelector().getItemId (1), 2) << "numbered without gaps";
    EXPECT_EQ (items (send->getSlotSelector()).size(), 5);
    EXPECT_FALSE (receive->getNewButton().isVisible());
    EXPECT_TRUE (send->getNewButton().isVisible());

    // the new button's prompt names the connection; cancelling it disconnects
    juce::StringArray prompts;
    orvo::MessageWithIcon::setAnswerProvider ([&] (auto, const juce::String&, const juce::String& m) { prompts.add (m); return juce::var ("fresh"); });
    send->showNewSlotPrompt();
    EXPECT_EQ (SlotRig::connectionOf (network->findNodeById ("s")), juce::String ("fresh"));
    EXPECT_EQ (prompts[0], "Enter the unique Name for the Slot.\nCamelCase is recommended.");
    orvo::MessageWithIcon::setAnswerProvider ([] (auto, const juce::String&, const juce::String&) { return juce::var (juce::String()); });
    send->showNewSlotPrompt();
    orvo::MessageWithIcon::setAnswerProvider ({});
    EXPECT_TRUE (SlotRig::connectionOf (network->findNodeById ("s")).isEmpty());

    // a connection to a slot the receive cannot read is still named, though not offered
    network->findNodeById ("r")->getPropertyTree().getChildWithProperty ("ID", "Connection").setProperty ("Value", "rate", nullptr);
    receive->rebuild();
    EXPECT_EQ (receive->getSlotSelector().getText(), juce::String ("rate"));
    EXPECT_EQ (items (receive->getSlotSelector()), readable);
    EXPECT_EQ (receive->getSlotSelector().getSelectedId(), 0);

    for (auto id : { "same", "larger", "rate", "mono", "small" })
        dynamic_cast<GlobalRoutingManager::Signal&> (*manager.getSlotBase (id, GlobalRoutingManager::SlotType::Signal)).registerSender (nullptr, {});
}

TEST (SlotBaseEditor, RenamingTheConnectionUpdatesTheTextWithoutTheChangeCallback)
{
    SlotRig rig;
    rig.manager().getSlotBase ("busA", GlobalRoutingManager::SlotType::Signal);
    auto signal = rig.editorFor<GlobalRoutingNodeBase> ("s");

    struct Counter  : public juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override   { ++calls; }
        int calls = 0;
    } counter;

    signal->getSlotSelector().addListener (&counter);
    auto property = rig.network->findNodeById ("s")->getPropertyTree().getChildWithProperty ("ID", "Connection");

    property.setProperty ("Value", "busA", nullptr);
    EXPECT_EQ (signal->getSlotSelector().getSelectedId(), 1);

    // a name the list does not hold yet shows as the text until the list follows
    property.setProperty ("Value", "later", nullptr);
    EXPECT_EQ (signal->getSlotSelector().getText(), juce::String ("later"));
    EXPECT_EQ (counter.calls, 0);

    signal->getSlotSelector().removeListener (&counter);
}

TEST (SlotBaseEditor, TheChildrenAreTheNewButtonTheSelectorTheDebugButtonAndTheMeterInThatOrder)
{
    SlotRig rig;

    for (auto id : { "s", "c" })
    {
        std::unique_ptr<juce::Component> editor (createGlobalSlotEditor (rig.network->findNodeById (id), nullptr));
        ASSERT_NE (editor, nullptr);
        auto* e = dynamic_cast<LattixExtraComponentBase*> (editor.get());
        ASSERT_NE (e, nullptr);

        auto& newButton = dynamic_cast<orvo::OrvoShapeButton&> (*editor->getChildComponent (0));
        EXPECT_EQ (newButton.getName(), juce::String ("new")) << id;
        EXPECT_NE (dynamic_cast<juce::ComboBox*> (editor->getChildComponent (1)), nullptr) << id;
        EXPECT_EQ (dynamic_cast<orvo::OrvoShapeButton&> (*editor->getChildComponent (2)).getName(), juce::String ("debug")) << id;
        EXPECT_NE (dynamic_cast<orvo::VuMeter*> (editor->getChildComponent (3)), nullptr) << id;
        EXPECT_EQ (editor->getNumChildComponents(), juce::String (id) == "c" ? 5 : 4) << id;

        // both icons come from the routing icons and draw into their squares
        for (auto* b : { editor->getChildComponent (0), editor->getChildComponent (2) })
        {
            juce::Image img (juce::Image::ARGB, b->getWidth(), b->getHeight(), true);
            juce::Graphics g (img);
            b->paintEntireComponent (g, false);
            int lit = 0;

            for (int y = 0; y < img.getHeight(); ++y)
                for (int x = 0; x < img.getWidth(); ++x)
                    lit += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

            EXPECT_GT (lit, 20) << b->getName();
        }
    }

    EXPECT_FALSE (RoutingIcons().createPath ("new").isEmpty());
    EXPECT_FALSE (RoutingIcons().createPath ("debug").isEmpty());
    EXPECT_TRUE (RoutingIcons().createPath ("other").isEmpty());
}

TEST (SlotBaseEditor, TheSendAndReceiveEditorsTellWhatTheSlotConnectsThemTo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder holder { &mc };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_receive", "r1"),
        nettest::makeNode ("routing.global_receive", "r2"), nettest::makeNode ("routing.global_receive", "r3") })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 512);

    const auto editor = [&] (const char* id)
    {
        return std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
            createGlobalSlotEditor (network->findNodeById (id), nullptr)));
    };

    auto send = editor ("s");
    auto r1 = editor ("r1");
    send->setConnection ("bus");
    EXPECT_TRUE (send->getStatusText().isEmpty()) << "no receiver yet";

    r1->setConnection ("bus");
    EXPECT_EQ (send->getStatusText(), "Connected to `r1`");
    EXPECT_EQ (r1->getStatusText(), "Connected to `s`");

    editor ("r2")->setConnection ("bus");
    editor ("r3")->setConnection ("bus");
    EXPECT_EQ (send->getStatusText(), "Connected to 3 targets");

    SlotBaseEditor<GlobalCableNode> cable (nullptr, nullptr);
    EXPECT_TRUE (cable.getStatusText().isEmpty());
}

TEST (SlotBaseEditor, TheCableAndSendEditorsLayOutTheirRowsAtTheirSizes)
{
    using R = juce::Rectangle<int>;
    SlotRig rig;

    // the cable editor: 256 x 114, a 32 px top row, the meter after a 10 px gap
    auto cable = rig.editorFor<GlobalCableNode> ("c");
    ASSERT_NE (cable, nullptr);
    EXPECT_EQ (cable->getBounds(), R (0, 0, 256, 114));
    EXPECT_EQ (cable->getNewButton().getBounds(), R (5, 5, 22, 22));
    EXPECT_EQ (cable->getDebugButton().getBounds(), R (229, 5, 22, 22));
    EXPECT_EQ (cable->getSlotSelector().getBounds(), R (34, 2, 188, 28));
    EXPECT_NE (dynamic_cast<orvo::LattixComboBoxLookAndFeel*> (&cable->getSlotSelector().getLookAndFeel()), nullptr);
    EXPECT_EQ (cable->getSlotSelector().findColour (juce::ComboBox::textColourId), juce::Colours::white);
    EXPECT_EQ (cable->getMeterBounds(), R (10, 52, 236, 14));
    ASSERT_NE (cable->getDragHandle(), nullptr);
    EXPECT_EQ (cable->getDragHandle()->getBounds(), R (0, 86, 256, 28));

    // the send editor: 256 x 130, the meter row right below the top row
    auto send = rig.editorFor<GlobalRoutingNodeBase> ("s");
    ASSERT_NE (send, nullptr);
    EXPECT_EQ (send->getBounds(), R (0, 0, 256, 130));
    EXPECT_EQ (send->getNewButton().getBounds(), R (5, 5, 22, 22));
    EXPECT_EQ (send->getDebugButton().getBounds(), R (229, 5, 22, 22));
    EXPECT_EQ (send->getSlotSelector().getBounds(), R (34, 2, 188, 28));
    EXPECT_EQ (send->getMeterBounds(), R (8, 40, 240, 14));
    EXPECT_EQ (send->getDragHandle(), nullptr);
    EXPECT_EQ (send->getStatusArea(), juce::Rectangle<float> (10, 62, 236, 48));

    // without the new button (a receive) the selector starts at the left
    send->getNewButton().setVisible (false);
    send->resized();
    EXPECT_EQ (send->getSlotSelector().getBounds(), R (2, 2, 220, 28));
}

TEST (SlotBaseEditor, TheMetersSitOnTheDarkBackgroundOfNodeEditors)
{
    SlotRig rig;
    auto cable = rig.editorFor<GlobalCableNode> ("c");
    auto send = rig.editorFor<GlobalRoutingNodeBase> ("s");

    const auto image = [] (juce::Component& c)
    {
        juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (img);
        c.paintEntireComponent (g, false);
        return img;
    };

    // the cable: the meter's bounds grown by 5, outlined
    const auto ci = image (*cable);
    const auto m = cable->getMeterBounds().expanded (5);
    EXPECT_EQ (ci.getPixelAt (m.getX() + 2, m.getCentreY()), juce::Colour (0xff262626));
    EXPECT_EQ (ci.getPixelAt (m.getX(), m.getCentreY()), juce::Colour (0xff060609));
    EXPECT_EQ (ci.getPixelAt (m.getX() - 1, m.getCentreY()).getAlpha(), 0);

    // the send: everything below its top row, 5 px in from the sides
    const auto si = image (*send);
    EXPECT_EQ (si.getPixelAt (7, 120), juce::Colour (0xff262626));
    EXPECT_EQ (si.getPixelAt (5, 120), juce::Colour (0xff060609));
    EXPECT_EQ (si.getPixelAt (3, 120).getAlpha(), 0);
}

TEST (SlotBaseEditor, TheStatusTextIsRenderedAsMarkdownWithTheIdAsCode)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder holder { &mc };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_receive", "receiverWithALongId") })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 512);

    std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> send (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
        createGlobalSlotEditor (network->findNodeById ("s"), nullptr)));
    std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> receive (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
        createGlobalSlotEditor (network->findNodeById ("receiverWithALongId"), nullptr)));
    send->setConnection ("bus");
    receive->setConnection ("bus");
    ASSERT_EQ (send->getStatusText(), "Connected to `receiverWithALongId`");

    juce::Image img (juce::Image::ARGB, send->getWidth(), send->getHeight(), true);
    {
        juce::Graphics g (img);
        send->paintEntireComponent (g, false);
    }

    // the code span's box: a run of the code background over the dark background, which
    // plain text never leaves
    const auto box = juce::Colour (0xff262626).overlaidWith (juce::Colour (0x33888888));
    const auto area = send->getStatusArea().toNearestInt();
    int longestRun = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        int run = 0;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = img.getPixelAt (x, y);
            const auto near = std::abs ((int) p.getRed() - (int) box.getRed()) <= 2 && p.getRed() == p.getGreen();
            run = near ? run + 1 : 0;
            longestRun = juce::jmax (longestRun, run);
        }
    }

    EXPECT_GE (longestRun, 4);
}

TEST (SlotBaseEditor, TheStatusTextPaintsForOddReceiverIds)
{
    // ids the markdown may read oddly: a backtick that ends the code span early, one that is
    // only backticks, and one far wider than the editor
    const juce::StringArray ids { "a`b", "``", juce::String::repeatedString ("x", 4000), "tab\tid", "*star*" };

    for (auto& id : ids)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        orvo::testing::TestMainController mc;
        RoutingHolder holder { &mc };
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_receive", id) })));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);

        auto* receiverNode = network->findNodeById (id);
        ASSERT_NE (receiverNode, nullptr);

        std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> send (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
            createGlobalSlotEditor (network->findNodeById ("s"), nullptr)));
        std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> receive (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
            createGlobalSlotEditor (receiverNode, nullptr)));
        send->setConnection ("bus");
        receive->setConnection ("bus");
        EXPECT_EQ (send->getStatusText(), "Connected to `" + receiverNode->getId() + "`") << id.substring (0, 20);

        juce::Image img (juce::Image::ARGB, send->getWidth(), send->getHeight(), true);
        {
            juce::Graphics g (img);
            send->paintEntireComponent (g, false);
            send->paintEntireComponent (g, false);
        }

        // the top row is the selector's: no status text runs into it
        const auto meterTop = send->getStatusArea().getY() - 1.0f;
        EXPECT_GT (meterTop, 32.0f);
    }
}

TEST (SlotBaseEditor, TheListIsRebuiltLaterWhenTheNodeMovesToAnotherParent)
{
    SlotRig rig;
    rig.manager().getSlotBase ("busA", GlobalRoutingManager::SlotType::Signal);
    auto signal = rig.editorFor<GlobalRoutingNodeBase> ("s");
    ASSERT_EQ (signal->getSlotSelector().getNumItems(), 1);

    // a stale list, to see the rebuild
    signal->getSlotSelector().clear (juce::dontSendNotification);

    auto tree = rig.network->findNodeById ("s")->getValueTree();
    auto parent = tree.getParent();
    const auto index = parent.indexOf (tree);
    parent.removeChild (tree, nullptr);
    parent.addChild (tree, index, nullptr);
    EXPECT_EQ (signal->getSlotSelector().getNumItems(), 0) << "not at once";

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (signal->getSlotSelector().getNumItems(), 1);
}

// The network is prepared on another thread (a host's prepare, the loading thread) while the
// editors on the message thread ask the slot what it is connected to and how many channels it
// has: the slot's sender, receivers and specs are read under the slot's lock. Run under
// ThreadSanitizer.
TEST (SlotBaseEditor, TheStatusAndMeterReadTheSlotWhileTheNetworkIsPreparedElsewhere)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder holder { &mc };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_receive", "r") })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 512);

    const auto editor = [&] (const char* id)
    {
        return std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
            createGlobalSlotEditor (network->findNodeById (id), nullptr)));
    };

    auto send = editor ("s");
    auto receive = editor ("r");
    send->setConnection ("bus");
    receive->setConnection ("bus");
    ASSERT_EQ (send->getStatusText(), "Connected to `r`");

    std::atomic<bool> finished { false };

    std::thread preparer ([&]
    {
        for (int i = 0; i < 200; ++i)
            network->prepareToPlay (44100.0, 512);

        finished = true;
    });

    int numOther = 0;

    while (! finished)
    {
        numOther += send->getStatusText() == "Connected to `r`" ? 0 : 1;
        numOther += receive->getStatusText() == "Connected to `s`" ? 0 : 1;
        send->timerCallback();
        receive->timerCallback();
    }

    preparer.join();

    EXPECT_EQ (numOther, 0) << "a new prepare with the same specs changes nothing the editors show";
    EXPECT_EQ (send->getStatusText(), "Connected to `r`");
}

// The receive editor lists the slots its node can take, checking each slot's specs on the
// message thread while the send node's network is prepared with other block sizes on another
// thread (which rewrites the slot's specs). Run under ThreadSanitizer: the check reads the specs
// under the slot's lock.
TEST (SlotBaseEditorConcurrency, TheReceiversSlotListChecksTheSpecsWhileTheSenderIsPreparedElsewhere)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder sendHolder { &mc }, receiveHolder { &mc };
    auto* sendNet = sendHolder.getOrCreate (nettest::makeNetwork ("a", nettest::makeNode ("container.chain", "a", {
        nettest::makeNode ("routing.global_send", "s") })));
    auto* receiveNet = receiveHolder.getOrCreate (nettest::makeNetwork ("b", nettest::makeNode ("container.chain", "b", {
        nettest::makeNode ("routing.global_receive", "r") })));

    for (auto* n : { sendNet, receiveNet })
    {
        n->setChannelCount (2);
        n->prepareToPlay (44100.0, 64);
    }

    const auto editor = [] (DspNetwork* network, const char* id)
    {
        return std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
            createGlobalSlotEditor (network->findNodeById (id), nullptr)));
    };

    auto send = editor (sendNet, "s");
    auto receive = editor (receiveNet, "r");
    send->setConnection ("bus");
    receive->setConnection ("bus");
    receive->rebuild();
    ASSERT_EQ (receive->getSlotSelector().getNumItems(), 1);

    const auto numRebuilds = slot_editor_tests::repeatWhileWorking ([&]
    {
        for (int i = 0; i < 300; ++i)
            sendNet->prepareToPlay (44100.0, 64 * (1 + i % 4));

        sendNet->prepareToPlay (44100.0, 64);
    },
    [&] { receive->rebuild(); });

    receive->rebuild();

    EXPECT_GT (numRebuilds, 0);
    EXPECT_EQ (receive->getSlotSelector().getNumItems(), 1) << "the sender's specs match the receiver's again";
}

// The receive editor checks the slots against its own node's specs on the message thread while
// the receive's network is prepared with other block sizes on another thread (which rewrites
// the node's stored specs). Run under ThreadSanitizer: the editor reads the node's specs under
// the node's lock.
TEST (SlotBaseEditorConcurrency, TheReceiversSlotListReadsItsOwnSpecsWhileItsNetworkIsPreparedElsewhere)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder sendHolder { &mc }, receiveHolder { &mc };
    auto* sendNet = sendHolder.getOrCreate (nettest::makeNetwork ("a", nettest::makeNode ("container.chain", "a", {
        nettest::makeNode ("routing.global_send", "s") })));
    auto* receiveNet = receiveHolder.getOrCreate (nettest::makeNetwork ("b", nettest::makeNode ("container.chain", "b", {
        nettest::makeNode ("routing.global_receive", "r") })));

    for (auto* n : { sendNet, receiveNet })
    {
        n->setChannelCount (2);
        n->prepareToPlay (44100.0, 64);
    }

    const auto editor = [] (DspNetwork* network, const char* id)
    {
        return std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
            createGlobalSlotEditor (network->findNodeById (id), nullptr)));
    };

    auto send = editor (sendNet, "s");
    auto receive = editor (receiveNet, "r");
    send->setConnection ("bus");
    receive->setConnection ("bus");
    receive->rebuild();
    ASSERT_EQ (receive->getSlotSelector().getNumItems(), 1);

    const auto numRebuilds = slot_editor_tests::repeatWhileWorking ([&]
    {
        for (int i = 0; i < 300; ++i)
            receiveNet->prepareToPlay (44100.0, 64 * (1 + i % 4));

        receiveNet->prepareToPlay (44100.0, 64);
    },
    [&] { receive->rebuild(); });

    receive->rebuild();

    EXPECT_GT (numRebuilds, 0);
    EXPECT_EQ (receive->getSlotSelector().getNumItems(), 1) << "the receiver's specs match the sender's again";
}

// A script moves the send node to another slot (its "Connection" set on the script thread, which
// attaches the node there and lets the slot it left go) while the message thread paints the send
// and receive editors and runs their timers. Run under ThreadSanitizer: the editors read the
// node's slot under the node's read lock.
TEST (SlotBaseEditorConcurrency, TheEditorsPaintWhileAnotherThreadMovesTheNodeToAnotherSlot)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder holder { &mc };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_receive", "r") })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 512);

    const auto editor = [&] (const char* id)
    {
        return std::unique_ptr<SlotBaseEditor<GlobalRoutingNodeBase>> (dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (
            createGlobalSlotEditor (network->findNodeById (id), nullptr)));
    };

    auto send = editor ("s");
    auto receive = editor ("r");
    send->setConnection ("busA");
    receive->setConnection ("busA");
    ASSERT_EQ (send->getStatusText(), "Connected to `r`");

    auto* sendNode = network->findNodeById ("s");
    juce::Image image (juce::Image::ARGB, send->getWidth(), send->getHeight(), true);

    const auto numPaints = slot_editor_tests::repeatWhileWorking ([&]
    {
        for (int i = 1; i <= 300; ++i)
            sendNode->setNodeProperty ("Connection", i % 2 == 1 ? "busB" : "busA");
    },
    [&]
    {
        juce::Graphics g (image);

        for (auto* e : { send.get(), receive.get() })
        {
            e->paintEntireComponent (g, false);
            e->timerCallback();
        }
    });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_GT (numPaints, 0);
    EXPECT_EQ (send->getConnection(), "busA");
    EXPECT_EQ (send->getStatusText(), "Connected to `r`");
    EXPECT_EQ (receive->getStatusText(), "Connected to `s`");
}

// A script sets a node's "Connection" again and again on its own thread (each store tells the
// node tree's listeners there) while the message thread opens and closes that node's editor
// (each editor joins and leaves the same listener lists): for each kind of slot editor, the two
// never change and walk a list at once, and an editor that stays open still follows the script.
TEST (SlotBaseEditorConcurrency, EditorsOpenedAndClosedWhileAScriptSetsTheConnectionJoinTheTreeSafely)
{
    struct Kind
    {
        const char* nodeId;
        const char* firstSlot;
        const char* secondSlot;
    };

    const Kind kinds[] = {
        { "s", "busA", "busB" },        // a send: a signal slot editor with its "new" button
        { "r", "busA", "busB" },        // a receive: a signal slot editor without it
        { "c", "cable1", "cable2" },    // a cable: a cable slot editor with a modulation handle
    };

    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder holder { &mc };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_receive", "r"),
        nettest::makeNode ("routing.global_cable", "c") })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 512);

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.nodeId);
        auto* node = network->findNodeById (kind.nodeId);
        ASSERT_NE (node, nullptr);

        std::atomic<int> editorsMade { 0 };

        // the stores go on until many editors came and went beside them, however the threads
        // are scheduled; no message is delivered meanwhile, so only the joins and leaves meet
        // the stores
        const auto numEditors = slot_editor_tests::repeatWhileWorking ([&]
        {
            for (int i = 1; i <= 400 || editorsMade.load() < 50; ++i)
                node->setNodeProperty ("Connection", i % 2 == 1 ? kind.secondSlot : kind.firstSlot);
        },
        [&]
        {
            std::unique_ptr<juce::Component> editor (createGlobalSlotEditor (node, nullptr));
            ASSERT_NE (editor, nullptr);
            ++editorsMade;
        });

        EXPECT_GE (numEditors, 50);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // one editor open while the script stores once more: it shows the new slot
        std::unique_ptr<juce::Component> editor (createGlobalSlotEditor (node, nullptr));
        std::thread ([&] { node->setNodeProperty ("Connection", kind.secondSlot); }).join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        juce::ComboBox* shown = nullptr;

        if (auto* e = dynamic_cast<SlotBaseEditor<GlobalCableNode>*> (editor.get()))
            shown = &e->getSlotSelector();
        else if (auto* e2 = dynamic_cast<SlotBaseEditor<GlobalRoutingNodeBase>*> (editor.get()))
            shown = &e2->getSlotSelector();

        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (SlotRig::connectionOf (node), juce::String (kind.secondSlot));
        EXPECT_EQ (shown->getText(), juce::String (kind.secondSlot));
    }
}

// A script sets a parameter of the node on its own thread: the store tells the listeners of the
// parameter's tree and of every tree above it, the node's own among them, where a slot editor
// opened and closed on the message thread joins and leaves. For each kind of slot node, the
// joins and leaves never meet such a walk.
TEST (SlotBaseEditorConcurrency, EditorsOpenedAndClosedWhileAScriptSetsAParameterOfTheNodeJoinItsTreeSafely)
{
    const char* nodeIds[] = { "s", "r", "c" };

    const juce::ScopedJuceInitialiser_GUI gui;
    orvo::testing::TestMainController mc;
    RoutingHolder holder { &mc };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("routing.global_send", "s"), nettest::makeNode ("routing.global_receive", "r"),
        nettest::makeNode ("routing.global_cable", "c") })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 512);

    for (const auto* nodeId : nodeIds)
    {
        SCOPED_TRACE (nodeId);
        auto* node = network->findNodeById (nodeId);
        ASSERT_NE (node, nullptr);
        auto* parameter = node->getParameterFromIndex (0);
        ASSERT_NE (parameter, nullptr);

        std::atomic<int> editorsMade { 0 };

        const auto numEditors = slot_editor_tests::repeatWhileWorking ([&]
        {
            for (int i = 1; i <= 400 || editorsMade.load() < 50; ++i)
                parameter->setValueSync (i % 2 == 1 ? 0.25 : 0.75);
        },
        [&]
        {
            std::unique_ptr<juce::Component> editor (createGlobalSlotEditor (node, nullptr));
            ASSERT_NE (editor, nullptr);
            ++editorsMade;
        });

        EXPECT_GE (numEditors, 50);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        std::thread ([&] { parameter->setValueSync (0.25); }).join();
        EXPECT_DOUBLE_EQ (parameter->getValue(), 0.25);
    }
}
