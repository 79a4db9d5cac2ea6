#include "app/frontend/FrontendProcessor.h"

#include "app/frontend/EmbeddedResources.h"
#include "app/frontend/FrontendProcessorEditor.h"
#include "scripting/processors/ScriptProcessorTypes.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "lattix/core/hosts/NetworkHostTypes.h"
#include "scripting/processors/modules/ScriptModuleTypes.h"
#include "engine/foundation/dispatch/DispatchPath.h"
#include "engine/foundation/dispatch/RootObject.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "engine/foundation/notification/SuspendableTimer.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/audio/BlockSizeAdapter.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/main_controller/services/HostStateIds.h"
#include "engine/main_controller/services/ModuleTreeRebuildJob.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/services/ScopedSoftBypassDisabler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "lattix/editor/GlobalRoutingDebugComponent.h"
#include "lattix/editor/NetworkPanel.h"
#include "lattix/nodes/analysis/WaveletPitchTracker.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/ComplexDataLafFactory.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "script_editor/DebugPopupViewers.h"
#include "script_editor/JavascriptTokeniser.h"
#include "script_editor/RLottieFloatingTile.h"
#include "ui/controls/GlobalLookAndFeelReset.h"
#include "ui/controls/InterfaceLookAndFeels.h"
#include "ui/controls/ProjectDocDatabaseHolder.h"
#include "ui/data_editors/ChainBarPathFactory.h"
#include "ui/data_editors/ComplexUiLaf.h"
#include "ui/data_editors/FileNameValuePropertyComponent.h"

namespace orvo
{

namespace
{
    /** The folder a stored relative preset path is resolved against: the current expansion's
        user presets, else the project's.
    */
    juce::File getUserPresetFolder (MainController& mc)
    {
        if (auto* e = mc.getExpansionHandler().getCurrentExpansion())
            return e->getSubDirectory (FileHandlerBase::UserPresets);

        return mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
    }

    /** Keeps every chunk silent and away from the module tree while the host state is
        restored, also when a part of the restore throws.
    */
    struct ScopedStopFlag
    {
        explicit ScopedStopFlag (KillStateHandler& h) : handler (h)   { handler.setStopFlag (true); }
        ~ScopedStopFlag()                                             { handler.setStopFlag (false); }

        KillStateHandler& handler;
    };
}

//==============================================================================
juce::AudioProcessor::BusesProperties FrontendProcessor::installHooksAndGetBuses()
{
    // The controller base makes its global look-and-feel while it is built: the interface's
    // hooks must be in place before it.
    GlobalLookAndFeelReset::installControllerHooks();
    ChainBarPathFactory::installAsProcessorIcons();

    // Likewise its script thread pool, which runs from then on.
    JavascriptThreadPool::installControllerFactory();

    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

//==============================================================================
void FrontendProcessor::SuspendUpdater::timerCallback()
{
    stopTimer();
    processor.applySuspendState();
}

//==============================================================================
FrontendProcessor::FrontendProcessor (const juce::ValueTree& modulePreset,
                                      juce::AudioDeviceManager* deviceManagerToUse,
                                      juce::AudioProcessorPlayer* playerToUse,
                                      const EmbeddedResources* resources)
    : PluginParameterAudioProcessor (installHooksAndGetBuses()),
      AudioProcessorDriver (deviceManagerToUse, playerToUse),
      standalonePlayer (playerToUse)
{
    DeviceType::initialise();
    registerModuleTypes();
    installScriptProcessors (*this);
    registerScriptModuleTypes();
    registerNetworkHostTypes();
    lattix::NodeLibrary::registerFactories();
    project::Factory::registerAsCompiledNetworkFactory();
    ProjectDocDatabaseHolder::installControllerHooks();
    RLottieFloatingTile::registerPanelType();
    lattix::NetworkPanel::registerPanelTypes();
    lattix::routing::GlobalRoutingManager::DebugComponent::install();
    JavascriptTokeniser::install();
    DebugPopupViewers::install();
    FileNameValuePropertyComponent::installAsSettingsPathEditor();
    InterfaceLookAndFeels::install();

    // the data editors inside nodes draw in the node graph's flat, node-tinted style
    lattix::ComplexDataLafFactory::set ([] { return std::unique_ptr<juce::LookAndFeel> (new lattix::complex_ui_laf()); });

    // Buffers' "detectPitch" and the loop player's root detection measure with it.
    juce::VariantBuffer::setPitchDetector (&detectPitchOfRange);

    mainChain = std::make_unique<ModulatorSynthChain> (this, mainChainId, numMainChainVoices);
    getKillStateHandler().setVoiceHandler (mainChain.get());
    getMacroManager().setMacroChain (mainChain.get());
    getSampleManager().setPreloadEverythingPending (true);

    // A plug-in instance keeps its channel filter in its host state: the settings file is
    // shared by every instance, and one instance's filter must not deafen the next one.
    setChannelFilterKeptInSettings (standalonePlayer != nullptr);

    initData (this);
    restoreGlobalSettings (this, false);

    // Asking for a compiled node's id gives a one-node network of it.
    if (auto* handler = dynamic_cast<FrontendHandler*> (&getSampleManager().getFileHandler()))
        handler->setCompiledNetworkIdProvider (&project::Factory::getCompiledNodeIds);

    if (resources != nullptr)
        resources->restore (*this);

    // Expansions installed earlier are found before the module tree asks for their files.
    getExpansionHandler().createAvailableExpansions();

    if (modulePreset.isValid())
    {
        // Nothing renders yet, so the rebuild runs here on the calling thread; effects take
        // their bypass states without fading while the tree is built.
        const ScopedSoftBypassDisabler noBypassRamps (this);
        ModuleTreeRebuildJob (*this, modulePreset).run();
    }

    // After the rebuild has restored the MIDI automation, the macros and the default user
    // preset, so that the host sees the parameters with their restored values.
    createHostParameters (*this);
}

FrontendProcessor::~FrontendProcessor()
{
    suspendUpdater.stopTimer();

    // A host may delete the plug-in on its own thread: no interface timer of the modules
    // that go below may tick meanwhile on the message thread.
    getGlobalUIUpdater()->shutDown();

    // The device's callback must not reach this processor while the controller is taken
    // apart; the driver's own disconnection comes only after the controller is gone.
    if (standalonePlayer != nullptr && standalonePlayer->getCurrentProcessor() == this)
        standalonePlayer->setProcessor (nullptr);

    getRootDispatcher().setState (dispatch::DispatchPath(), dispatch::State::Shutdown);
    sendShutdownNotifications();
    getKillStateHandler().setShuttingDown();

    // The settings file written by the base destructor keeps the channel filter (where it is
    // kept there), and lets the next start skip the sample check only while no check of this
    // run found samples missing.
    if (isChannelFilterKeptInSettings())
        setChannelData (mainChain->getActiveChannelData().exportData());

    if (auto* handler = dynamic_cast<FrontendHandler*> (&getSampleManager().getFileHandler()))
        setAllSamplesFound (areAllSamplesFound() && handler->areSamplesFound());

    // Its render plays the module tree that goes below.
    getDebugLogger().stopDumpRendering();

    setBeingDeleted();
    getSampleManager().cancelAllJobs();
    clearPreset (juce::dontSendNotification);

    getKillStateHandler().setVoiceHandler (nullptr);
    getMacroManager().setMacroChain (nullptr);
    mainChain = nullptr;
}

//==============================================================================
ModulatorSynthChain* FrontendProcessor::getMainSynthChain()
{
    return mainChain.get();
}

const ModulatorSynthChain* FrontendProcessor::getMainSynthChain() const
{
    return mainChain.get();
}

juce::AudioProcessorEditor* FrontendProcessor::createEditor()
{
    return new FrontendProcessorEditor (*this);
}

const juce::String FrontendProcessor::getName() const
{
    return ProjectInfo::getProductName();
}

double FrontendProcessor::getTailLengthSeconds() const
{
    auto* chain = const_cast<ModulatorSynthChain*> (mainChain.get());

    if (chain == nullptr)
        return 0.0;

    const juce::ScopedLock sl (getIteratorLock());

    // A voice sounds on for the release of the envelopes that shape its gain.
    double releaseMs = 0.0;
    ProcessorIterator<ModulatorSynth> synths (chain);

    while (auto* synth = synths.next())
    {
        if (synth->isBypassed() || synth->getGainChain() == nullptr)
            continue;

        ProcessorIterator<EnvelopeModulator> envelopes (synth->getGainChain());

        while (auto* envelope = envelopes.next())
        {
            if (envelope->isBypassed())
                continue;

            // Its release has a fixed length and no attribute.
            if (dynamic_cast<SimpleEnvelope*> (envelope) != nullptr)
                releaseMs = juce::jmax (releaseMs, SimpleEnvelope::releaseTimeMs);

            for (int i = 0; i < envelope->getNumParameters(); ++i)
            {
                const auto value = (double) envelope->getAttribute (i);

                if (envelope->getParameterIdAsString (i) == "Release" && std::isfinite (value))
                    releaseMs = juce::jmax (releaseMs, value);
            }
        }
    }

    // Effects over whole generators ring on after the voices ended.
    bool anyMasterEffect = false;
    ProcessorIterator<MasterEffectProcessor> effects (chain);

    while (auto* effect = effects.next())
        anyMasterEffect = anyMasterEffect || ! effect->isBypassed();

    return releaseMs / 1000.0 + (anyMasterEffect ? masterEffectTailSeconds : 0.0);
}

//==============================================================================
void FrontendProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    bypassedReleases.ensureSize (bypassedReleaseBytes);
    getBlockSizeAdapter().prepare (sampleRate, maximumBlockSize);
}

void FrontendProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    getBlockSizeAdapter().process (buffer, midi);
    delayOutput (buffer);
}

void FrontendProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Read from the bytes: a message object of a long system-exclusive would allocate.
    const auto isRelease = [] (const juce::uint8* data, int numBytes)
    {
        if (numBytes != 3)
            return false;

        const auto status = data[0] & 0xf0;

        if (status == 0x80 || (status == 0x90 && data[2] == 0))
            return true;

        if (status != 0xb0)
            return false;

        // All sound off, reset all controllers, all notes off; the pedals let go.
        const auto number = data[1];
        return number == 120 || number == 121 || number == 123
            || ((number == 64 || number == 66 || number == 67) && data[2] < 64);
    };

    bypassedReleases.clear();

    // The room reserved is checked rather than grown: the audio thread never allocates. (A
    // block of more releases than that is beyond any player.)
    constexpr auto headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

    for (const auto meta : midi)
        if (isRelease (meta.data, meta.numBytes) && bypassedReleases.data.size() + headerBytes + meta.numBytes <= bypassedReleaseBytes)
            bypassedReleases.addEvent (meta.data, meta.numBytes, meta.samplePosition);

    // The host's buffer takes the releases back: they are fewer bytes than it held.
    midi.clear();
    midi.addEvents (bypassedReleases, 0, -1, 0);

    // The voices run on, so that their releases end while the host hears nothing.
    processBlock (buffer, midi);

    buffer.clear();
    midi.clear();
}

bool FrontendProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.inputBuses.isEmpty()
            && layout.outputBuses.size() == 1
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
void FrontendProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    saveToMemoryBlock (destination, currentProgram);
}

void FrontendProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // The host hands back whatever its project file holds.
    auto state = ValueTreeReader::readFromData (data, (size_t) sizeInBytes);

    // A host may hand over an empty or foreign chunk; restoring its defaults would throw away
    // the current preset, tempo and channel settings.
    if (! state.hasType (HostStateIds::ControlData))
        return;

    restoreHostState (state);
}

void FrontendProcessor::restoreHostState (const juce::ValueTree& restoredState)
{
    auto& presets = getUserPresetHandler();
    auto* chain = getMainSynthChain();

    const ScopedStopFlag stopAudio (getKillStateHandler());

    // A chunk that began before the flag was set ends before anything changes; later chunks
    // see the flag under the audio lock and stay away from the tree until the restore ends.
    {
        const LockHelpers::ScopedTypeLock waitForRunningChunk (this, LockHelpers::AudioLock);
    }

    const ScopedInternalPresetLoadSetter internalLoad (this);

    auto state = restoredState;
    presets.preprocessPresetTree (state);

    getExpansionHandler().setCurrentExpansion (state.getProperty (HostStateIds::CurrentExpansion, "").toString(),
                                               juce::dontSendNotification);

    currentProgram = state.getProperty (HostStateIds::Program, 0);

    if (getMacroManager().areMacrosEnabled())
        if (auto* macroChain = getMacroManager().getMacroChain())
            macroChain->restoreMacros (state, false);

    presets.restoreManagerState (state, UserPresetIds::MidiAutomation);

    const int storedChannels = state.getProperty (HostStateIds::MidiChannelFilterData, -1);

    if (storedChannels != -1)
        chain->getActiveChannelData().restoreFromData (storedChannels);

    // The host may restore on a thread of its own, which must not wait for the settings file.
    setGlobalBPM (state.getProperty (HostStateIds::HostTempo, unsetBPM), SaveTiming::onMessageThread);

    presets.restoreManagerState (state, UserPresetIds::Modules);

    // An empty path is a state saved without a current preset: it stays without one rather
    // than taking the preset folder itself as the preset.
    const auto presetPath = state.getProperty (HostStateIds::UserPreset).toString();

    if (presetPath.isEmpty())
        presets.setCurrentPresetFile ({});
    else if (juce::File::isAbsolutePath (presetPath))
        presets.setCurrentPresetFile (juce::File (presetPath));
    else
        presets.setCurrentPresetFile (getUserPresetFolder (*this).getChildFile (presetPath));

    if (presets.isUsingCustomDataModel())
    {
        presets.restoreManagerState (state, UserPresetIds::CustomJSON);
    }
    else
    {
        const auto interfaceData = state.getChildWithName (HostStateIds::InterfaceData);

        for (auto* p : UserPresetHelpers::findInterfaceProcessors (chain))
        {
            const auto content = interfaceData.getChildWithProperty (HostStateIds::Processor, p->getId());

            if (content.isValid())
                UserPresetHelpers::getInterfaceContent (p)->restoreInterfaceContent (content);
        }
    }

    presets.restoreManagerState (state, UserPresetIds::MPEData);
    presets.postPresetChangedMessage();
}

//==============================================================================
void FrontendProcessor::incActiveEditors()
{
    if (numActiveEditors++ <= 0)
    {
        suspendUpdater.stopTimer();
        updatesShouldBeSuspended = false;
        applySuspendState();
    }
}

void FrontendProcessor::decActiveEditors()
{
    numActiveEditors = juce::jmax (0, numActiveEditors - 1);

    if (numActiveEditors == 0)
    {
        updatesShouldBeSuspended = true;
        suspendUpdater.startTimer (suspendDelayMs);
    }
}

void FrontendProcessor::applySuspendState()
{
    auto* updater = getGlobalUIUpdater();

    if (updater->isSuspended() == updatesShouldBeSuspended)
        return;

    {
        const juce::ScopedLock sl (getIteratorLock());
        ProcessorIterator<Processor> it (getMainSynthChain());

        while (auto* p = it.next())
            if (auto* manager = dynamic_cast<SuspendableTimer::Manager*> (p))
                manager->onSuspendStateChanged (updatesShouldBeSuspended);
    }

    getSuspensionBroadcaster().sendSuspendStateChange (updatesShouldBeSuspended);
    updater->suspendTimer (updatesShouldBeSuspended);
}

} // namespace orvo
