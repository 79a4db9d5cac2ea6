#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "lattix/core/MacroParameter.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/Parameter.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

#include <thread>

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

// A network of one gain node at -6 dB; "processBlock" would silence the channels, so any
// level of about a half shows that the network, not the script, processed them.
constexpr const char* networkScript = R"(
    reg blocks = 0;
    const var n = Engine.createDspNetwork("dsp");
    if (n.get("g") == undefined)
        n.createAndAdd("core.gain", "g", n).getParameter("Gain").setValueSync(-6.0);
    n.get("g").getParameter("Smoothing").setValueSync(0.0);
)";

constexpr const char* silencingProcessBlock = "blocks = blocks + 1; for (c in channels) c *= 0.0;";

struct JavascriptMasterEffectNetwork  : public ::testing::Test,
                                        public ScriptModuleInstrument
{
    JavascriptMasterEffect* addNetworkEffect (const juce::String& id = "Script")
    {
        auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", id);

        if (fx != nullptr)
        {
            setCallback (*fx, JavascriptMasterEffect::onInit, networkScript);
            setCallback (*fx, JavascriptMasterEffect::processBlockCallback, silencingProcessBlock);
        }

        return fx;
    }
};
}

TEST_F (JavascriptMasterEffectNetwork, TheScriptsNetworkProcessesTheRoutedChannelsInsteadOfProcessBlock)
{
    const float halfGain = juce::Decibels::decibelsToGain (-6.0f);

    struct Case { int numSources; juce::Array<int> extraConnections; };

    // stereo (the base's path), four routed of six, and the two of six that stay after
    // dropping the left channel (a single channel)
    const Case cases[] = { { 2, {} }, { 6, { 4, 5 } }, { 6, { 5 } } };

    for (const auto& c : cases)
    {
        auto* fx = addNetworkEffect ("fx" + juce::String (c.numSources) + "_" + juce::String (c.extraConnections.size()));
        ASSERT_NE (fx, nullptr);

        auto& matrix = fx->getMatrix();
        matrix.setNumSourceChannels (c.numSources, juce::dontSendNotification);
        matrix.setNumDestinationChannels (c.numSources, juce::dontSendNotification);

        for (auto ch : c.extraConnections)
            matrix.addConnection (ch, ch);

        if (c.extraConnections.size() == 1)
            matrix.removeConnection (0, 0);

        ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();
        ASSERT_NE (fx->getActiveNetwork(), nullptr);

        fx->prepareToPlay (44100.0, 64);
        EXPECT_EQ (fx->getActiveNetwork()->getCurrentSpecs().numChannels, fx->getChannelIndexes().size());

        juce::AudioSampleBuffer buffer (c.numSources, 64);

        for (int ch = 0; ch < c.numSources; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 64);

        fx->processWholeBuffer (buffer);

        EXPECT_EQ ((int) fx->getScriptEngine()->evaluate ("blocks"), 0);

        for (int ch = 0; ch < c.numSources; ++ch)
        {
            const float expected = fx->getChannelIndexes().contains (ch) ? halfGain : 1.0f;
            EXPECT_NEAR (buffer.getSample (ch, 63), expected, 1e-5f) << c.numSources << " sources, channel " << ch;
        }
    }
}

// A note in the block reaches the network: the "midi" node's gate opens a gain that starts
// closed. Without the events the channels stay silent.
TEST_F (JavascriptMasterEffectNetwork, TheNetworkHearsTheEventsOfTheBlock)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "Gated");
    ASSERT_NE (fx, nullptr);

    setCallback (*fx, JavascriptMasterEffect::onInit, R"(
        const var n = Engine.createDspNetwork("gated");
        const var mc = n.createAndAdd("container.midichain", "mc", n);
        const var m = n.createAndAdd("control.midi", "m", mc);
        const var g = n.createAndAdd("core.gain", "g", mc);
        g.getParameter("Smoothing").setValueSync(0.0);
        g.getParameter("Gain").setValueSync(-100.0);
        m.connectTo(g.getParameter("Gain"), "Value");
    )");

    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();
    ASSERT_NE (fx->getActiveNetwork(), nullptr);
    ASSERT_NE (fx->getEventBuffer(), nullptr);

    fx->prepareToPlay (44100.0, 64);

    auto& events = *fx->getEventBuffer();
    events.clear();
    events.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 127, 1));

    juce::AudioSampleBuffer buffer (2, 64);

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 64);

    fx->processWholeBuffer (buffer);
    events.clear();

    EXPECT_NEAR (buffer.getSample (0, 63), 1.0f, 1e-3f) << "the note-on opened the gate";
    EXPECT_NEAR (buffer.getSample (1, 63), 1.0f, 1e-3f);
}

// A script's network hears the controller's tempo and counts quarter notes by its master clock,
// and leaves the controller's tempo listeners when it goes.
TEST_F (JavascriptMasterEffectNetwork, TheNetworksTempoSyncerFollowsTheControllersTempoAndClock)
{
    auto* fx = addNetworkEffect();
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto& syncer = fx->getActiveNetwork()->getTempoSyncer();
    EXPECT_EQ (fx->getActiveNetwork()->getVoiceIndexHandler().getTempoSyncer(), &syncer);

    instrument.getTransportHandler().updateTransport (nullptr, 256, 96.0, false);
    EXPECT_EQ (syncer.getTempo(), 96.0);

    auto& clock = instrument.getMasterClock();
    clock.prepareToPlay (48000.0, 512);
    clock.setSyncMode (MasterClock::ExternalOnly);
    MasterClock::PositionInfo host;
    host.bpm = 96.0;
    host.isPlaying = true;
    host.ppqPosition = 3.25;
    clock.updateFromExternalPlayHead (host, 512);

    EXPECT_NEAR (syncer.getQuartersSince (0), 3.25, 1.0e-3);
    EXPECT_EQ (syncer.getQuartersSince (0), clock.getQuartersSince (0));

    getChain (Place::effectChain)->getHandler()->remove (fx);
    instrument.getTransportHandler().updateTransport (nullptr, 256, 140.0, false);   // reaches no dead listener
}

TEST_F (JavascriptMasterEffectNetwork, ItsNetworkSurvivesAnExportAndRestoreAsTheSameTree)
{
    auto* original = addNetworkEffect ("Original");
    ASSERT_NE (original, nullptr);
    ASSERT_TRUE (compile (*original).wasOk()) << original->getLastErrorMessage().getErrorMessage();

    const auto saved = original->exportState();
    const auto originalTree = original->getActiveNetwork()->getValueTree().createCopy();
    ASSERT_TRUE (saved.getChildWithName ("Networks").isValid());

    auto* copy = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "Original");
    ASSERT_NE (copy, nullptr);
    copy->restoreState (saved);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // the restored script's onInit finds the restored network and adds nothing
    ASSERT_EQ (copy->getNumNetworks(), 1);
    auto* network = copy->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    EXPECT_TRUE (network->getValueTree().isEquivalentTo (originalTree))
        << network->getValueTree().toXmlString() << "\n" << originalTree.toXmlString();

    auto* gain = network->findNodeById ("g");
    ASSERT_NE (gain, nullptr);
    EXPECT_DOUBLE_EQ (gain->getParameterFromIndex (0)->getValue(), -6.0);

    EXPECT_TRUE (copy->exportState().isEquivalentTo (saved));
}

TEST_F (JavascriptMasterEffectNetwork, TailAndSuspensionFollowTheActiveNetwork)
{
    auto* fx = addNetworkEffect();
    ASSERT_NE (fx, nullptr);
    EXPECT_FALSE (fx->hasTail());
    EXPECT_FALSE (fx->canSuspendOnSilence());

    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();
    EXPECT_TRUE (fx->hasTail());
    EXPECT_FALSE (fx->canSuspendOnSilence());

    auto tree = fx->getActiveNetwork()->getValueTree();
    tree.setProperty ("HasTail", false, nullptr);
    tree.setProperty ("SuspendOnSilence", true, nullptr);
    EXPECT_FALSE (fx->hasTail());
    EXPECT_TRUE (fx->canSuspendOnSilence());
}

// The effect's attributes are its network's root parameters while the network forwards the
// interface's controls to them, and the interface's controls (here none) when it does not.
TEST_F (JavascriptMasterEffectNetwork, ItsAttributesReachTheNetworksRootParametersWhileTheNetworkForwardsThem)
{
    auto* fx = addNetworkEffect();
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();
    EXPECT_EQ (fx->getNumAttributes(), 0);

    auto* network = fx->getActiveNetwork();
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ID", "Volume");
    obj->setProperty ("MinValue", -100.0);
    obj->setProperty ("MaxValue", 0.0);
    network->getRootNode()->getOrCreateParameter (juce::var (obj));

    // a linear gain range, so that the macro's value reaches the gain unchanged
    network->findNodeById ("g")->getParameterFromName ("Gain")->setRangeProperty ("SkewFactor", 1.0);

    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "g", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    auto* macro = dynamic_cast<lattix::NodeContainer::MacroParameter*> (network->getRootNode()->getParameterFromIndex (0));
    ASSERT_NE (macro, nullptr);
    macro->getConnectionTree().addChild (c, -1, nullptr);

    EXPECT_EQ (fx->getNumAttributes(), 1);
    EXPECT_EQ (fx->getParameterIndex ("Volume"), 0);

    fx->setAttribute (0, -12.0f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (fx->getAttribute (0), -12.0f);
    EXPECT_NEAR (network->findNodeById ("g")->getParameterFromName ("Gain")->getValue(), -12.0, 1e-6);

    network->setForwardControlsToParameters (false);
    // the count answers from the network whether or not it forwards the controls
    EXPECT_EQ (fx->getNumAttributes(), 1);
    // the id lookup answers from the network whether or not it forwards the controls
    EXPECT_EQ (fx->getParameterIndex ("Volume"), 0);
}

// Without forwarding, the attributes are the interface's controls, but the parameter count and
// the id lookup already answer from the network; a name the network lacks is -1 even when the
// interface has a control of that name.
TEST_F (JavascriptMasterEffectNetwork, ParameterCountAndIdLookupAnswerFromTheNetworkWhetherOrNotItForwards)
{
    auto* fx = addNetworkEffect();
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptMasterEffect::onInit, juce::String (networkScript) + "\nconst var knob = Content.addKnob(\"Knob\", 0, 0);\n");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ID", "Volume");
    obj->setProperty ("MinValue", -100.0);
    obj->setProperty ("MaxValue", 0.0);
    network->getRootNode()->getOrCreateParameter (juce::var (obj));

    for (bool forward : { true, false })
    {
        SCOPED_TRACE (forward ? "forwarding" : "not forwarding");
        network->setForwardControlsToParameters (forward);

        EXPECT_EQ (fx->getNumParameters(), 1);
        EXPECT_EQ (fx->getNumAttributes(), 1);
        EXPECT_EQ (fx->getParameterIndex ("Volume"), 0);
        EXPECT_EQ (fx->getParameterIndex ("Knob"), -1);
    }

    // without forwarding, the attributes stay the interface's
    fx->setAttribute (0, 0.25f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (fx->getAttribute (0), 0.25f);
    EXPECT_EQ (fx->getParameterId (0).toString(), "Knob");
}

TEST_F (JavascriptMasterEffectNetwork, AnotherScriptFindsTheNetworkByTheModulesAndTheNetworksIds)
{
    auto* holder = addNetworkEffect ("Holder");
    ASSERT_NE (holder, nullptr);
    ASSERT_TRUE (compile (*holder).wasOk()) << holder->getLastErrorMessage().getErrorMessage();

    auto* other = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "Other");
    ASSERT_NE (other, nullptr);
    setCallback (*other, JavascriptMasterEffect::onInit, R"(
        const var found = Engine.getDspNetworkReference("Holder", "dsp");
        const var gainId = found.get("g").getParameter(0).getId();
        const var missing = typeof Engine.getDspNetworkReference("Holder", "nothing");
        const var notAHolder = typeof Engine.getDspNetworkReference("Sine", "dsp");
    )");
    ASSERT_TRUE (compile (*other).wasOk()) << other->getLastErrorMessage().getErrorMessage();

    EXPECT_EQ (other->getScriptEngine()->evaluate ("gainId").toString(), "Gain");
    EXPECT_EQ (other->getScriptEngine()->evaluate ("missing").toString(), "undefined");
    EXPECT_EQ (other->getScriptEngine()->evaluate ("notAHolder").toString(), "undefined");
}

} // namespace orvo

namespace orvo
{

// An endless "processBlock" on the audio thread stops at the callback time limit: the render
// returns, the effect reports the error, and its later blocks skip the failed callback at once.
TEST (JavascriptMasterEffectTimeLimit, AnEndlessProcessBlockStopsAtTheLimitAndLaterBlocksSkipIt)
{
    constexpr int limitMs = 150;
    testing::ScriptModuleInstrument s;
    auto* fx = s.add<JavascriptMasterEffect> (testing::ScriptModuleInstrument::Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);

    testing::ScriptModuleInstrument::setCallback (*fx, JavascriptMasterEffect::onInit, "reg blocks = 0;");
    testing::ScriptModuleInstrument::setCallback (*fx, JavascriptMasterEffect::processBlockCallback, "blocks++; while (true) {}");
    ASSERT_TRUE (testing::ScriptModuleInstrument::compile (*fx).wasOk());
    fx->getScriptEngine()->setCallbackTimeLimit (juce::RelativeTime::milliseconds (limitMs));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

    const auto start = juce::Time::getMillisecondCounter();
    std::thread audio ([&] { s.render (midi, 16 * testing::ScriptModuleInstrument::blockSize); });
    audio.join();
    const auto took = juce::Time::getMillisecondCounter() - start;

    EXPECT_GE (took, (juce::uint32) limitMs - 20);
    EXPECT_LT (took, (juce::uint32) (2 * limitMs + 500));
    EXPECT_TRUE (fx->getLastErrorMessage().getErrorMessage().contains ("Execution timed-out")) << fx->getLastErrorMessage().getErrorMessage();
    EXPECT_EQ ((int) fx->getScriptEngine()->evaluate ("blocks"), 1);
}

} // namespace orvo
