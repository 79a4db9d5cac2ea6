/*
 * Implements what the script module types share: a list of snippets addressed by index, the
 * registration of script objects, the running of callbacks and the routing of attributes. A
 * derived constructor adds its snippets in the order of its callback enum, and registerModuleApi()
 * then fills the engine and the kept objects. Callbacks leave their outcome in lastResult, which
 * gates the audio-rate ones. Attributes go to the network's parameters while it forwards the
 * controls, and to the interface otherwise. Runtime sources are handed to the network nodes and
 * taken back through offerRuntimeSources() alone.
 */
#include "scripting/processors/modules/ScriptModule.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "lattix/core/OpaqueNode.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/broadcasters/ScriptModulationMatrix.h"
#include "scripting/api/Console.h"
#include "scripting/api/Engine.h"
#include "scripting/api/Message.h"
#include "scripting/api/ModulatorApi.h"
#include "scripting/api/Settings.h"
#include "scripting/api/Synth.h"
#include "scripting/api/Threads.h"
#include "scripting/api/FileSystem.h"
#include "language/dsp/DspFactory.h"

namespace orvo
{

ScriptModule::ScriptModule (MainController* mc)
    : JavascriptProcessor (mc),
      ProcessorWithScriptingContent (mc)
{
}

ScriptModule::~ScriptModule()
{
    // The derived types give the nodes' sources back before their own sources go; this is
    // the last chance for those that have none of their own.
    closeRuntimeTargets();
}

juce::ValueTree ScriptModule::resolveNetworkReference (const juce::String& id) const
{
    auto* mc = getMainControllerOfContent();

    if (mc == nullptr)
        return {};

    // An active expansion has the final say: if it lacks the network, the project isn't searched.
    if (auto* expansion = mc->getExpansionHandler().getCurrentExpansion())
        return expansion->getEmbeddedNetwork (id);

    return mc->getSampleManager().getFileHandler().getEmbeddedNetwork (id);
}

void ScriptModule::offerRuntimeSources (lattix::OpaqueNode* node, bool shouldBeRegistered)
{
    if (node == nullptr || ! node->hasRuntimeTargetHook())
        return;

    // Adapts the node to the hook interface that the main controller expects. It refers to the
    // node and lives on this function's stack, so nobody may keep it after the call.
    struct NodeHook  : public runtime_target::hook
    {
        explicit NodeHook (lattix::OpaqueNode& n) : target (n) {}

        void connectToRuntimeTarget (bool add, const runtime_target::connection& c) override
        {
            target.connectToRuntimeTarget (add, c);
        }

        lattix::OpaqueNode& target;
    };

    NodeHook hook (*node);

    if (auto* mc = getMainControllerForScripts())
        mc->connectToRuntimeTargets (hook, shouldBeRegistered);

    // A node gives back the chain it was given, even when the module has moved since.
    ModulatorChain* pitchChain = nullptr;

    // One weak reference serves all nodes of the module. If the chain has been deleted by the time
    // a node is taken back, the cast gives null and the disconnection below is skipped.
    if (shouldBeRegistered)
        offeredPitchChain = pitchChain = findPitchChain();
    else
        pitchChain = dynamic_cast<ModulatorChain*> (offeredPitchChain.get());

    if (pitchChain != nullptr)
        node->connectToRuntimeTarget (shouldBeRegistered, pitchChain->getRuntimeTargetSource().createConnection());

    // Null for a module that has no modulation source of its own.
    if (auto* source = getModulationTargetSource())
        node->connectToRuntimeTarget (shouldBeRegistered, source->createConnection());
}

ModulatorChain* ScriptModule::findPitchChain() const
{
    // This class isn't a Processor itself, so the casts go through the complete object. A
    // synthesiser finds itself here; any other module goes on to its ancestor below.
    auto* synth = dynamic_cast<const ModulatorSynth*> (dynamic_cast<const Processor*> (this));

    if (synth == nullptr)
        if (auto* p = dynamic_cast<const Processor*> (this))
            synth = dynamic_cast<const ModulatorSynth*> (p->findAncestor (true));

    return synth != nullptr ? synth->getPitchChain() : nullptr;
}

void ScriptModule::soundGeneratorMayHaveChanged()
{
    // Two nulls compare equal too, so a module that had no sound generator and still has none does
    // nothing. The new chain is stored inside the callback below and not beforehand, because
    // offerRuntimeSources() reads the old one when the nodes give it back.
    if (findPitchChain() == offeredPitchChain.get())
        return;

    // The other sources go and come back with it: one road in and out for every node.
    reconnectRuntimeTargets ([this] { offeredPitchChain = findPitchChain(); });
}

//==============================================================================
JavascriptProcessor::SnippetDocument* ScriptModule::getSnippet (int index)
{
    return juce::isPositiveAndBelow (index, snippets.size()) ? snippets.getUnchecked (index) : nullptr;
}

const JavascriptProcessor::SnippetDocument* ScriptModule::getSnippet (int index) const
{
    return juce::isPositiveAndBelow (index, snippets.size()) ? snippets.getUnchecked (index) : nullptr;
}

void ScriptModule::addSnippet (const juce::Identifier& callbackName, const juce::String& argumentNames)
{
    // The array owns the snippet, and the position it gets here is the callback's index from then
    // on.
    snippets.add (new SnippetDocument (callbackName, argumentNames));
}

void ScriptModule::appendScriptEditorStates (juce::Array<juce::Identifier>& states, bool withExternalPopup)
{
    states.add ("contentShown");

    // The snippets must have been added by now. Five snippets, as in the voice-start modulator,
    // give seven states with the popup: "contentShown", five such as "onInitOpen", and
    // "externalPopupShown".
    for (auto* s : snippets)
        states.add (juce::Identifier (s->getCallbackName().toString() + "Open"));

    if (withExternalPopup)
        states.add ("externalPopupShown");
}

//==============================================================================
void ScriptModule::registerModuleApi (ApiSet set, Processor& module, Modulator* ownModulator)
{
    auto* engine = scriptEngine.get();

    if (engine == nullptr)
        return;

    // For effects and synthesisers the Message and Synth objects aren't created here, so code that
    // shares them has to check for null.
    const bool withMessageAndSynth = set != ApiSet::effectOrSynth;

    if (withMessageAndSynth)
    {
        // Message comes before Synth, which takes it as an argument. Both are kept as members
        // because the event handlers go on using them after registration.
        messageObject = new ScriptingApi::Message (this, engine);
        // Null when the module has no parent synthesiser, so users of the owner synth must check
        // it.
        auto* ownerSynth = dynamic_cast<ModulatorSynth*> (module.findParentProcessor (true));
        synthObject = new ScriptingApi::Synth (this, messageObject.get(), ownerSynth);
    }

    engineObject = new ScriptingApi::Engine (this, engine);
    // The factories are set before the engine object is registered, so a script never meets it
    // without them.
    engineObject->setBroadcasterFactory (ScriptingObjects::ScriptBroadcaster::makeFactory());
    engineObject->setModulationMatrixFactory (ScriptingObjects::ScriptModulationMatrix::makeFactory());

    if (content != nullptr)
        engine->registerNativeObject (ScriptingApi::Content::contentId, content.get());

    if (withMessageAndSynth)
        engine->registerApiClass (messageObject.get());

    engine->registerApiClass (engineObject.get());
    engine->registerApiClass (new ScriptingApi::Console (this, engine));

    if (withMessageAndSynth && ownModulator != nullptr)
        engine->registerApiClass (new ScriptingApi::ModulatorApi (this, ownModulator));

    if (set == ApiSet::envelopeModulator || set == ApiSet::effectOrSynth)
    {
        engine->registerApiClass (new ScriptingApi::Settings (this));
        engine->registerApiClass (new ScriptingApi::FileSystem (this, engine));
        engine->registerApiClass (new ScriptingApi::Threads (this, engine));
    }

    // Created early but registered after the others, which keeps the order documented at ApiSet.
    if (withMessageAndSynth)
        engine->registerApiClass (synthObject.get());

    if (set != ApiSet::voiceStartModulator)
    {
        engine->registerNativeObject ("Libraries", new DspFactory::LibraryLoader (this));
        engine->registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (numPreallocatedBuffers));
    }
}

//==============================================================================
bool ScriptModule::isSnippetActive (int index) const
{
    // Goes by the last compile, not by the text now in the editor; an index out of range counts as
    // inactive.
    auto* s = getSnippet (index);
    return s != nullptr && s->wasActiveAtLastCompile();
}

bool ScriptModule::canRunAudioCallback (int index) const
{
    return isSnippetActive (index) && lastResult.wasOk();
}

juce::var ScriptModule::runCallback (int index)
{
    // The empty var reads as 0 when a caller converts it to a number. Unlike
    // canRunAudioCallback(), this doesn't look at the last result, so a caller that wants to stop
    // after a failure must ask there first.
    if (! isSnippetActive (index) || scriptEngine == nullptr)
        return {};

    // Read before the call, which overwrites lastResult. Just the change from success to failure
    // is reported: three failures in a row give one message, and a success in between allows the
    // next one.
    const auto wasOk = lastResult.wasOk();
    auto result = scriptEngine->executeCallback (index, &lastResult);

    // Reported once: canRunAudioCallback() keeps a failed callback from running again.
    if (wasOk && lastResult.failed())
        reportTaskError (lastResult);

    return result;
}

void ScriptModule::setCallbackArgument (int index, int argument, const juce::var& value)
{
    if (scriptEngine != nullptr)
        scriptEngine->setCallbackParameter (index, argument, value);
}

//==============================================================================
ScriptParameterHandler* ScriptModule::getForwardingNetworkHandler() const
{
    // The interface's own handler serves as a marker: getting it back from the selection means
    // that no network is forwarding. The cast is needed because its getter isn't const.
    auto& fallback = const_cast<ScriptModule*> (this)->getContentParameterHandler();
    auto& inUse = selectParameterHandler (fallback);
    return &inUse != &fallback ? &inUse : nullptr;
}

// Attributes are also read and set on the audio thread (a learned controller, a note
// callback) while a script may clear or switch the networks: the network's handler is used
// only under the holder's read count. A value set on the audio thread during another
// thread's edit is dropped (the next one sets it); a read then answers the control's value.
float ScriptModule::getScriptAttribute (int index) const
{
    auto& own = const_cast<ScriptModule*> (this)->getContentParameterHandler();
    auto value = 0.0f;
    bool fromNetwork = false;

    // If the lambda can't run, or gets the interface's own handler, fromNetwork stays false and
    // the control's value is returned instead of the initial 0.
    withParameterHandler (own, [&] (ScriptParameterHandler& h)
    {
        if (&h != &own)
        {
            value = h.getParameter (index);
            fromNetwork = true;
        }
    });

    return fromNetwork ? value : getControlValue (index);
}

void ScriptModule::setScriptAttribute (int index, float value)
{
    auto& own = getContentParameterHandler();
    bool toNetwork = false;

    // There are four outcomes. Lambda run with the network's handler: the network has the value
    // and the control is left alone. Run with the own handler: the control takes it below. Not
    // run, with an active network: the value is dropped. Not run, without a network: the control
    // takes it.
    const auto used = withParameterHandler (own, [&] (ScriptParameterHandler& h)
    {
        if (&h != &own)
        {
            h.setParameter (index, value);
            toNetwork = true;
        }
    });

    // without a network to meet an edit in, the control takes the value whatever the lock
    if ((used && ! toNetwork) || (! used && getActiveNetwork() == nullptr))
        setControlValue (index, value);
}

int ScriptModule::getScriptParameterIndex (const juce::Identifier& id) const
{
    // Follows the forwarding, as getScriptAttribute() does, so that an index found here addresses
    // the same set of parameters.
    if (auto* h = getForwardingNetworkHandler())
        return h->getParameterIndexForIdentifier (id);

    return getParameterIndexForIdentifier (id);
}

int ScriptModule::getNetworkOrScriptParameterIndex (const juce::Identifier& id) const
{
    // Asks for any active or debugged network, forwarding or not. With a network that doesn't
    // forward, the id is looked up in the network here but in the interface by
    // getScriptParameterIndex().
    if (auto* n = getActiveOrDebuggedNetwork())
        return n->getNetworkParameterHandler().getParameterIndexForIdentifier (id);

    return getParameterIndexForIdentifier (id);
}

int ScriptModule::getNumNetworkOrScriptParameters() const
{
    // A network with 3 parameters behind an interface with 5 controls gives 3, whether or not it
    // forwards; without a network the answer is 5.
    if (auto* n = getActiveOrDebuggedNetwork())
        return n->getNetworkParameterHandler().getNumParameters();

    return getNumScriptParameters();
}

int ScriptModule::getNumScriptAttributes() const
{
    return getNumNetworkOrScriptParameters();
}

} // namespace orvo
