/*
 * Gives a script its calls on the sampler that owns it, from round robin groups and sample
 * properties to loading maps and purging. The constructor registers one lambda per script
 * function; a lambda either does the work itself or forwards to a member method, and whichever
 * needs the sampler holds it first, because it may be gone or may never have been a sampler. Work
 * on files or on the heap is refused on the audio thread, and changes to whole maps are handed to
 * the sampler as jobs. selectSounds() fills the selection that the calls with a sound index read,
 * so it has to run before them.
 */
#include "scripting/api/Sampler.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/modules/sampler/SfzImporter.h"
#include "engine/modules/sampler/SampleMapSamplerCalls.h"
#include "engine/modules/sampler/TimestretchOptions.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/pools/PooledFileReference.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/sampler/sampler/SampleMetadataImport.h"
#include "scripting/api/FileSystem.h"
#include "scripting/api/MidiList.h"
#include "scripting/api/ScopedDeadlineExtension.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/objects/ScriptingComplexGroupManager.h"
#include "scripting/objects/ScriptingSamplerSound.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    // The lambdas below are registered by the Sampler constructor on the object itself, so the
    // ApiClass they receive is that Sampler and a static_cast is enough.
    Sampler& samplerApi (ApiClass* a)      { return *static_cast<Sampler*> (a); }
}

// A sound generator of another kind fails the dynamic_cast, which leaves ownerSampler and
// controller null. The functions are registered all the same and find out at call time that there
// is no sampler. The controller initialiser tests ownerSampler, so that member has to be
// initialised before it.
Sampler::Sampler (ScriptEngineOwner* owner, ModulatorSynth* ownerSynth, OrvoJavascriptEngine* engine)
    : ConstScriptingObject (owner, getSampleProperties().size()),
      ownerSampler (dynamic_cast<ModulatorSampler*> (ownerSynth)),
      controller (ownerSampler != nullptr ? ownerSynth->getMainController() : nullptr),
      scriptEngine (engine)
{
    // A constant holds the position of its property in the list, and samplePropertyAt() turns that
    // number back into the identifier. Changing the order of the list therefore changes what a
    // number stored by a script refers to.
    for (int i = 0; i < getSampleProperties().size(); ++i)
        addConstant (getSampleProperties()[i].toString(), i);

    addFunction0 ("clearSampleMap", [] (ApiClass* a) -> V { return samplerApi (a).clearSampleMap(); });

    addFunction1 ("enableRoundRobin", [] (ApiClass* a, V shouldUseRoundRobin) -> V
    {
        // The handle declared in the condition lives until the end of the if statement, so the
        // sampler stays held during the call. A missing sampler is passed over here without an
        // error report.
        if (const auto s = samplerApi (a).holdSampler())
            s->enableRoundRobin ((bool) shouldUseRoundRobin);

        return V::undefined();
    });

    addFunction0 ("getActiveRRGroup", [] (ApiClass* a) -> V
    {
        const auto s = samplerApi (a).holdSampler();
        return s != nullptr ? s->getActiveRRGroup() : 0;
    });

    addFunction1 ("getActiveRRGroupForEventId", [] (ApiClass* a, V eventId) -> V
    {
        if (const auto s = samplerApi (a).holdSamplerOrReport ("getActiveRRGroup() only works with Samplers."))
            return s->getActiveRRGroupForEventId ((int) eventId);

        return 0;
    });

    // There is no sample editor whose selection a script could read.
    addFunction0 ("createListFromGUISelection", [] (ApiClass*) -> V { return V(); });

    //==============================================================================
    // Group selection, from MIDI callbacks.
    addFunction1 ("setActiveGroup", [] (ApiClass* a, V group) -> V
    {
        // -1 stands for no particular event; setActiveGroupForEventId passes a real id through the
        // same member.
        samplerApi (a).setActiveGroup ((int) group, -1);
        return V::undefined();
    });

    addFunction2 ("setActiveGroupForEventId", [] (ApiClass* a, V eventId, V group) -> V
    {
        auto& api = samplerApi (a);

        // Off the audio thread the call reports an error and leaves the groups as they are. The
        // plain setActiveGroup has no such restriction.
        if (! api.isCalledFromAudioThread())
            api.reportScriptError ("This method is only available in the onNoteOnCallback");
        else
            api.setActiveGroup ((int) group, (int) eventId);

        return V::undefined();
    });

    addFunction2 ("setMultiGroupIndex", [] (ApiClass* a, V group, V enabled) -> V
    {
        // The group is passed on as a var, unconverted, because it may be one index, an array of
        // indexes or a MidiList; the member tells them apart.
        samplerApi (a).setMultiGroupIndex (-1, group, (bool) enabled);
        return V::undefined();
    });

    addFunction3 ("setMultiGroupIndexForEventId", [] (ApiClass* a, V eventId, V group, V enabled) -> V
    {
        samplerApi (a).setMultiGroupIndex ((int) eventId, group, (bool) enabled);
        return V::undefined();
    });

    addFunction2 ("setRRGroupVolume", [] (ApiClass* a, V group, V gainInDecibels) -> V
    {
        // Decibels travel as whole numbers: -6.5 arrives as -6.
        samplerApi (a).setRRGroupVolume ((int) group, (int) gainInDecibels);
        return V::undefined();
    });

    addFunction0 ("refreshRRMap", [] (ApiClass* a) -> V
    {
        auto& api = samplerApi (a);

        // Both tests report their own error, so a refused call ends here without a further
        // message.
        if (const auto s = api.holdSamplerOrReport ("refreshRRMap() only works with Samplers."))
            if (api.checkRoundRobinOff (*s))
                s->refreshRRMap();

        return V::undefined();
    });

    // Asking for the order already in use does nothing, so a script can repeat the call without
    // causing another rebuild.
    addFunction1 ("setSortByRRGroup", [] (ApiClass* a, V shouldSort) -> V
    {
        auto& api = samplerApi (a);

        // A new collector is built and the audio lock taken: not from a MIDI callback.
        if (const auto s = api.holdSamplerOrReport ("setSortByRRGroup() only works with Samplers."); s != nullptr && ! api.isCalledFromAudioThread())
            if (s->isSortedByRRGroup() != (bool) shouldSort)
                s->setSortByRRGroup ((bool) shouldSort);

        return V::undefined();
    });

    //==============================================================================
    // Queries and settings of the sampler.
    addFunction2 ("setAttribute", [] (ApiClass* a, V index, V value) -> V
    {
        if (const auto s = samplerApi (a).holdSamplerOrReport ("setAttribute() only works with Samplers."))
            s->setAttribute ((int) index, (float) value, dispatch::DispatchType::async);

        return V::undefined();
    });

    addFunction1 ("setUseStaticMatrix", [] (ApiClass* a, V shouldUse) -> V
    {
        // Written as a parameter, 1 for on and 0 for off, so it takes the same route as
        // setAttribute with the UseStaticMatrix index.
        if (const auto s = samplerApi (a).holdSampler())
            s->setAttribute (ModulatorSampler::UseStaticMatrix, (bool) shouldUse ? 1.0f : 0.0f, dispatch::DispatchType::async);

        return V::undefined();
    });

    addFunction1 ("setTimestretchRatio", [] (ApiClass* a, V ratio) -> V
    {
        if (const auto s = samplerApi (a).holdSamplerOrReport ("Invalid sampler call"))
            s->setTimestretchRatio ((double) ratio);

        return V::undefined();
    });

    addFunction1 ("isMicPositionPurged", [] (ApiClass* a, V micIndex) -> V
    {
        const auto s = samplerApi (a).holdSamplerOrReport ("isMicPositionPurged() only works with Samplers.");

        // A missing sampler and an index outside the positions both answer false, the same as a
        // position that is enabled. With 3 positions the valid indexes are 0 to 2.
        if (s == nullptr || ! juce::isPositiveAndBelow ((int) micIndex, s->getNumMicPositions()))
            return false;

        // Purged is the reverse of the enabled flag. purgeMicPosition() goes through a job, so a
        // query right after it may still see the old state.
        return ! s->getChannelData ((int) micIndex).enabled.load();
    });

    addFunction1 ("isNoteNumberMapped", [] (ApiClass* a, V noteNumber) -> V
    {
        const auto s = samplerApi (a).holdSamplerOrReport ("isNoteNumberMapped() only works with Samplers.");
        return s != nullptr && s->isNoteNumberMapped ((int) noteNumber);
    });

    addFunction2 ("setAllowReleaseStart", [] (ApiClass* a, V eventId, V shouldBeAllowed) -> V
    {
        const auto s = samplerApi (a).holdSamplerOrReport ("setAllowReleaseStart() only works with Samplers.");
        return s != nullptr && s->setAllowReleaseStart ((int) eventId, (bool) shouldBeAllowed);
    });

    addFunction0 ("refreshInterface", [] (ApiClass* a) -> V
    {
        if (const auto s = samplerApi (a).holdSamplerOrReport ("refreshInterface() only works with Samplers."))
        {
            s->notifyOtherChange (ModulatorSampler::soundsChanged, dispatch::DispatchType::async);
            SampleMapSamplerCalls::triggerSoundPoolChange (s->getSampleMap()->getSoundPool());
        }

        return V::undefined();
    });

    addFunction0 ("getTimestretchOptions", [] (ApiClass* a) -> V
    {
        auto& api = samplerApi (a);
        const auto s = api.holdSamplerOrReport ("Invalid sampler call");

        // The JSON object is built on the heap: a MIDI callback gets the empty value.
        return s != nullptr && ! api.isCalledFromAudioThread() ? s->getTimestretchOptions().toJSON() : V();
    });

    addFunction1 ("setTimestretchOptions", [] (ApiClass* a, V json) -> V
    {
        auto& api = samplerApi (a);

        // Reading the options and the stretch update allocate: refused in a MIDI callback.
        if (const auto s = api.holdSamplerOrReport ("Invalid sampler call"); s != nullptr && ! api.isCalledFromAudioThread())
        {
            // Filled into a fresh object and not into a copy of the sampler's current options, so
            // no earlier setting is carried over into the new ones.
            TimestretchOptions options;
            options.fromJSON (json);
            s->setTimestretchOptions (options);
        }

        return V::undefined();
    });

    addFunction1 ("setReleaseStartOptions", [] (ApiClass* a, V json) -> V
    {
        auto& api = samplerApi (a);

        // New options are allocated and handed to every sample: refused in a MIDI callback.
        if (const auto s = api.holdSamplerOrReport ("Invalid sampler call"); s != nullptr && ! api.isCalledFromAudioThread())
            s->getSampleMap()->setReleaseStartOptions (releaseStartOptionsFromJSON (json));

        return V::undefined();
    });

    addFunction1 ("loadSampleMap", [] (ApiClass* a, V fileName) -> V
    {
        samplerApi (a).loadSampleMap (fileName.toString());
        return V::undefined();
    });

    addFunction1 ("saveCurrentSampleMap", [] (ApiClass* a, V relativePath) -> V
    {
        return samplerApi (a).saveCurrentSampleMap (relativePath.toString());
    });

    addFunction1 ("loadSampleMapFromBase64", [] (ApiClass* a, V b64) -> V
    {
        auto& api = samplerApi (a);

        // The job's copy of the text is a heap-held function: refused in a MIDI callback.
        if (const auto s = api.holdSamplerOrReport ("Invalid sampler call"); s != nullptr && ! api.isCalledFromAudioThread())
        {
            // The text is copied into the job because the script's value may be gone when the job
            // runs. Decoding happens inside the job as well, so a text that cannot be decoded
            // leaves the loaded map in place and the script gets no error for it.
            s->killAllVoicesAndCall ([text = b64.toString()] (Processor* p)
            {
                const auto tree = sampleMapFromBase64 (text);

                // The job receives the processor as its base class and keeps no sampler pointer of
                // its own. When the cast fails it does nothing and still answers OK; the other
                // jobs that load maps follow the same pattern.
                if (auto* target = dynamic_cast<ModulatorSampler*> (p); target != nullptr && tree.isValid())
                    target->loadSampleMapFromValueTree (tree);

                return SafeFunctionCall::OK;
            });
        }

        return V::undefined();
    });

    addFunction1 ("loadSfzFile", [] (ApiClass* a, V sfzFile) -> V { return samplerApi (a).loadSfzFile (sfzFile); });
    addFunction1 ("parseSampleFile", [] (ApiClass* a, V sampleFile) -> V { return samplerApi (a).parseSampleFile (sampleFile); });

    addFunction2 ("purgeMicPosition", [] (ApiClass* a, V micName, V shouldBePurged) -> V
    {
        samplerApi (a).purgeMicPosition (micName.toString(), (bool) shouldBePurged);
        return V::undefined();
    });

    addFunction1 ("selectSounds", [] (ApiClass* a, V pattern) -> V { samplerApi (a).selectSounds (pattern.toString()); return V::undefined(); });

    addFunction2 ("getSoundProperty", [] (ApiClass* a, V property, V sound) -> V
    {
        return samplerApi (a).getSoundProperty ((int) property, (int) sound);
    });

    addFunction3 ("setSoundProperty", [] (ApiClass* a, V sound, V property, V value) -> V
    {
        samplerApi (a).setSoundProperty ((int) sound, (int) property, value);
        return V::undefined();
    });

    addFunction2 ("setSoundPropertyForSelection", [] (ApiClass* a, V property, V value) -> V
    {
        samplerApi (a).setSoundPropertyForSelection ((int) property, value);
        return V::undefined();
    });

    addFunction2 ("setSoundPropertyForAllSamples", [] (ApiClass* a, V property, V value) -> V
    {
        samplerApi (a).setSoundPropertyForAllSamples ((int) property, value);
        return V::undefined();
    });

    // Sample import and the editor's selection do not exist in this system.
    addFunction2 ("importSamples", [] (ApiClass*, V, V) -> V { return V(); });
    addFunction2 ("setGUISelection", [] (ApiClass*, V, V) -> V { return V(); });

    //==============================================================================
    // Sample objects and the sampler's state.
    addFunction1 ("createSelection", [] (ApiClass* a, V regex) -> V { return samplerApi (a).createSelection (regex.toString()); });
    addFunction1 ("createSelectionFromIndexes", [] (ApiClass* a, V indexes) -> V { return samplerApi (a).createSelectionFromIndexes (indexes); });
    addFunction1 ("createSelectionWithFilter", [] (ApiClass* a, V f) -> V { return samplerApi (a).createSelectionWithFilter (f); });
    addFunction0 ("createListFromScriptSelection", [] (ApiClass* a) -> V { return samplerApi (a).createListFromScriptSelection(); });
    addFunction1 ("loadSampleForAnalysis", [] (ApiClass* a, V index) -> V { return samplerApi (a).loadSampleForAnalysis ((int) index); });

    addFunction1 ("purgeSampleSelection", [] (ApiClass* a, V selection) -> V
    {
        samplerApi (a).purgeSampleSelection (selection);
        return V::undefined();
    });

    addFunction2 ("getRRGroupsForMessage", [] (ApiClass* a, V noteNumber, V velocity) -> V
    {
        auto& api = samplerApi (a);
        const auto s = api.holdSamplerOrReport ("getRRGroupsForMessage() only works with Samplers.");
        // 0 covers a missing sampler as well as round robin that is still advancing; in both cases
        // an error has been reported too.
        return s != nullptr && api.checkRoundRobinOff (*s) ? s->getRRGroupsForMessage ((int) noteNumber, (int) velocity) : 0;
    });

    addFunction1 ("getAttribute", [] (ApiClass* a, V index) -> V
    {
        const auto s = samplerApi (a).holdSamplerOrReport ("getAttribute() only works with Samplers.");
        // undefined keeps a missing sampler apart from an attribute whose value is 0.
        return s != nullptr ? V ((double) s->getAttribute ((int) index)) : V::undefined();
    });

    addFunction1 ("getAttributeId", [] (ApiClass* a, V index) -> V
    {
        // The text of the identifier is a new string: a MIDI callback gets the empty one.
        auto& api = samplerApi (a);
        const auto s = api.holdSampler();
        return s != nullptr && ! api.isCalledFromAudioThread() ? s->getParameterId ((int) index).toString() : juce::String();
    });

    addFunction1 ("getAttributeIndex", [] (ApiClass* a, V id) -> V
    {
        auto& api = samplerApi (a);
        const auto s = api.holdSampler();
        // Making an Identifier from the text may allocate, which is why the thread is checked
        // before it. -1 covers the audio thread and a missing sampler alike.
        return s != nullptr && ! api.isCalledFromAudioThread() ? s->getParameterIndex (juce::Identifier (id.toString())) : -1;
    });

    addFunction0 ("getNumAttributes", [] (ApiClass* a) -> V
    {
        const auto s = samplerApi (a).holdSampler();
        return s != nullptr ? s->getNumAttributes() : 0;
    });

    addFunction0 ("getNumMicPositions", [] (ApiClass* a) -> V
    {
        const auto s = samplerApi (a).holdSamplerOrReport ("getNumMicPositions() only works with Samplers.");
        return s != nullptr ? s->getNumMicPositions() : 0;
    });

    addFunction1 ("getMicPositionName", [] (ApiClass* a, V channelIndex) -> V
    {
        auto& api = samplerApi (a);
        const auto s = api.holdSamplerOrReport ("getMicPositionName() only works with Samplers.");

        if (s == nullptr || api.isCalledFromAudioThread())
            return juce::String();

        // A single position is refused only while the static matrix is off. purgeMicPosition()
        // applies the same test, so the two calls agree on the samplers they accept; change both
        // together.
        if (! s->isUsingStaticMatrix() && s->getNumMicPositions() == 1)
        {
            api.reportScriptError ("getMicPositionName() only works with multi mic Samplers.");
            return juce::String();
        }

        // An index outside the positions names none.
        if (! juce::isPositiveAndBelow ((int) channelIndex, s->getNumMicPositions()))
            return juce::String();

        return s->getChannelData ((int) channelIndex).suffix;
    });

    addFunction0 ("getNumSelectedSounds", [] (ApiClass* a) -> V
    {
        auto& api = samplerApi (a);
        // -1 marks a missing sampler, a value that no count of sounds can have.
        return api.holdSamplerOrReport ("getNumSelectedSounds() only works with Samplers.") != nullptr ? api.getNumSelectedSounds() : -1;
    });

    addFunction0 ("getCurrentSampleMapId", [] (ApiClass* a) -> V
    {
        auto& api = samplerApi (a);
        const auto s = api.holdSampler();

        if (s == nullptr || s->getSampleMap() == nullptr || api.isCalledFromAudioThread())
            return juce::String();

        return s->getSampleMap()->getIdWhileNotLoading().toString();
    });

    addFunction0 ("getSampleMapList", [] (ApiClass* a) -> V
    {
        auto& api = samplerApi (a);
        const auto s = api.holdSampler();
        auto* handler = s != nullptr && s->getSampleMap() != nullptr ? s->getSampleMap()->getServingFileHandler() : nullptr;

        // The list is heap memory: a MIDI callback gets undefined.
        if (api.isCalledFromAudioThread())
            return V::undefined();

        // Without a handler the script gets an empty array and not undefined, so it can loop over
        // the answer without a test.
        if (handler == nullptr)
            return juce::Array<V>();

        juce::StringArray names;

        if (auto* pool = handler->getPoolCollection().getPoolBase (FileHandlerBase::SampleMaps))
            for (const auto& r : pool->getListOfAllReferences (true))
                names.add (r.getReferenceString());

        // false means that case counts: "Zither" is sorted before "alto".
        names.sort (false);

        juce::Array<V> list;

        for (const auto& n : names)
            list.add (n);

        return list;
    });

    addFunction1 ("loadSampleMapFromJSON", [] (ApiClass* a, V json) -> V
    {
        auto& api = samplerApi (a);

        // The tree is built on the heap: refused in a MIDI callback.
        if (const auto s = api.holdSamplerOrReport ("Invalid sampler call"); s != nullptr && ! api.isCalledFromAudioThread())
        {
            // The tree is built before the job is made, unlike in loadSampleMapFromBase64, so
            // input that is no array is dropped here and the sampler gets no job at all.
            if (const auto tree = sampleMapFromJSON (json); tree.isValid())
            {
                s->killAllVoicesAndCall ([tree] (Processor* p)
                {
                    if (auto* target = dynamic_cast<ModulatorSampler*> (p))
                        target->loadSampleMapFromValueTree (tree);

                    return SafeFunctionCall::OK;
                });
            }
        }

        return V::undefined();
    });

    addFunction0 ("getSampleMapAsBase64", [] (ApiClass* a) -> V { return samplerApi (a).getSampleMapAsBase64(); });
    addFunction1 ("getAudioWaveformContentAsBase64", [] (ApiClass* a, V presetObj) -> V
    {
        // Compression allocates: a MIDI callback gets an empty text.
        if (samplerApi (a).isCalledFromAudioThread())
            return juce::String();

        return getAudioWaveformContentAsBase64 (presetObj);
    });
    addFunction0 ("getReleaseStartOptions", [] (ApiClass* a) -> V { return samplerApi (a).getReleaseStartOptions(); });

    //==============================================================================
    // The complex group manager handle.
    addFunction0 ("getComplexGroupManager", [] (ApiClass* a) -> V
    {
        auto& api = samplerApi (a);
        const auto s = api.holdSamplerOrReport ("No valid sampler");

        // A new object is heap memory: a MIDI callback gets undefined.
        if (s == nullptr || api.isCalledFromAudioThread())
            return V::undefined();

        // The returned var takes a counted reference to the new object, which then lives as long
        // as the script keeps it.
        return new ScriptingObjects::ScriptingComplexGroupManager (api.getScriptProcessor(), s, api.scriptEngine.get());
    });
}

Sampler::~Sampler() = default;

juce::Identifier Sampler::getObjectName() const
{
    static const juce::Identifier id ("Sampler");
    return id;
}

bool Sampler::objectExists() const
{
    // False for an owner that was no sampler from the start and for a sampler that has since been
    // deleted, since the look-up gives null in both cases.
    return getSampler() != nullptr;
}

ModulatorSampler* Sampler::getSampler() const
{
    // This look-up does not keep the sampler from being removed. Code that goes on to work with it
    // takes a HeldSampler instead.
    return dynamic_cast<ModulatorSampler*> (ownerSampler.get());
}

// Keeps the sampler from being removed for as long as this object lives, so a removal has to wait
// for it; callers keep its scope short around slow work. Without a controller there is no registry
// to go through, and the base class gets null for it. A null text makes a missing sampler silent,
// any other text is reported as a script error.
Sampler::HeldSampler::HeldSampler (const Sampler& api, const char* noSamplerText)
    : HeldProcessor (api.controller != nullptr ? &api.controller->getProcessorJobRegistry() : nullptr,
                     api.ownerSampler, api.isCalledFromAudioThread())
{
    if (get() == nullptr && noSamplerText != nullptr)
        api.reportScriptError (noSamplerText);
}

juce::String Sampler::getLastErrorReport() const
{
    // What is stored is a bare pointer, and the copy is made here. A reported text must therefore
    // outlive the report: string literals do, and texts put together at run time are kept in
    // members for that reason.
    auto* t = lastErrorReport.load();
    return t != nullptr ? juce::String (t) : juce::String();
}

bool Sampler::isCalledFromAudioThread() const noexcept
{
    // The script processor is asked first and its yes settles the matter. A no does not, so the
    // kill state handler is asked next which thread is running.
    if (auto* owner = getScriptProcessor(); owner != nullptr && owner->isOnAudioThread())
        return true;

    // An owner that is no sampler has no controller here, which leaves the answer of the script
    // processor as the result.
    if (controller == nullptr)
        return false;

    const auto thread = controller->getKillStateHandler().getCurrentThread();
    // Rendering an export counts as audio too, so the calls refused in a live MIDI callback are
    // refused there as well.
    return thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::AudioExportThread;
}

void Sampler::reportInvalidGroupIndex (int index) const noexcept
{
    // The text goes into a fixed member buffer and not into a juce::String, so nothing is
    // allocated and the report can be made from a MIDI callback. snprintf cuts a text that does
    // not fit and still terminates it. The next numbered report overwrites this one.
    std::snprintf (numberedReport.data(), numberedReport.size(), "%d is not a valid group index.", index);
    reportScriptError (numberedReport.data());
}

void Sampler::reportMissingSound (int soundIndex) const noexcept
{
    std::snprintf (numberedReport.data(), numberedReport.size(), "no sound with index %d", soundIndex);
    reportScriptError (numberedReport.data());
}

bool Sampler::checkRoundRobinOff (ModulatorSampler& s) const noexcept
{
    // True lets the caller go on. While the sampler advances its groups by itself, a script may
    // not choose them, and the caller returns without changing anything.
    if (! s.isRoundRobinAdvancing())
        return true;

    reportScriptError ("Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method.");
    return false;
}

void Sampler::setActiveGroup (int activeGroupIndex, int eventId)
{
    const auto s = holdSamplerOrReport ("setActiveGroup() only works with Samplers.");

    if (s == nullptr || ! checkRoundRobinOff (*s))
        return;

    // The sampler judges the index and answers false for one it does not accept; the number is
    // reported only then, so no range is kept in this class.
    if (! s->setActiveGroup (activeGroupIndex, eventId))
        reportInvalidGroupIndex (activeGroupIndex);
}

// Accepts three forms of group index and tries them in this order: a MidiList, an array, a single
// number. The array [1, 3] with enabled set makes two calls on the sampler, one per index. A
// MidiList is handed over in one go and does not use enabled, because its slots already say which
// groups are on.
void Sampler::setMultiGroupIndex (int eventId, const juce::var& groupIndex, bool enabled)
{
    const auto s = holdSamplerOrReport ("setActiveGroup() only works with Samplers.");

    if (s == nullptr || ! checkRoundRobinOff (*s))
        return;

    // A number or an array has no object behind it, so the cast gives null and the next form is
    // tried.
    if (auto* list = dynamic_cast<ScriptingObjects::MidiList*> (groupIndex.getObject()))
    {
        // A slot that holds 5 becomes 1 and an empty slot becomes -1. The loop runs over numSlots,
        // so this array needs at least that many entries.
        ModulatorSampler::GroupIndexValues values;

        // A set slot names its group; its value only needs to differ from "unset".
        for (int i = 0; i < ScriptingObjects::MidiList::numSlots; ++i)
            values[(size_t) i] = (std::int8_t) (list->getValue (i) == ScriptingObjects::MidiList::emptyValue ? -1 : 1);

        s->setMultiGroupIndices (values, eventId);
        return;
    }

    // An index the sampler does not accept is reported and the loop goes on, so the valid ones in
    // the array still take effect.
    if (auto* indexes = groupIndex.getArray())
    {
        // The first index starts the note-on's own state; the sampler adds the others to it.
        for (const auto& index : *indexes)
            if (! s->setMultiGroupIndex ((int) index, enabled, eventId))
                reportInvalidGroupIndex ((int) index);

        return;
    }

    if (! s->setMultiGroupIndex ((int) groupIndex, enabled, eventId))
        reportInvalidGroupIndex ((int) groupIndex);
}

void Sampler::setRRGroupVolume (int groupIndex, int gainInDecibels)
{
    const auto s = holdSamplerOrReport ("setRRGroupVolume() only works with Samplers.");

    if (s == nullptr)
        return;

    // -100 dB and below become exactly 0. Above that the factor 0.05 is 1/20 from the decibel rule
    // for amplitudes: 0 gives 1, -6 gives 10^-0.3 or about 0.5, and 6 gives about 2.
    constexpr int silenceDecibels = -100;
    const auto gain = gainInDecibels > silenceDecibels ? std::pow (10.0f, (float) gainInDecibels * 0.05f) : 0.0f;

    // Indexes outside the groups store nothing (the current group stands in for -1).
    s->setRRGroupVolume (groupIndex, gain);
}

//==============================================================================
namespace
{
    // The position of a name is the value of its mode. Reading and writing the JSON both index
    // this list, so its order has to follow the GainMatchingMode enum.
    const juce::StringArray& gainMatchingModeNames()
    {
        static const juce::StringArray names { "None", "Volume", "Offset", "undefined" };
        return names;
    }

    const juce::Identifier releaseFadeTimeId ("ReleaseFadeTime");
    const juce::Identifier fadeGammaId ("FadeGamma");
    const juce::Identifier useAscendingZeroCrossingId ("UseAscendingZeroCrossing");
    const juce::Identifier gainMatchingModeId ("GainMatchingMode");
    const juce::Identifier peakSmoothingId ("PeakSmoothing");

    constexpr int maxReleaseFadeTime = 44100;

    /** The number under the key, the fall-back when it is missing or no finite number (no clamp
        catches a NaN, and the voices would play it).
    */
    double finiteProperty (const juce::var& json, const juce::Identifier& key, double fallback)
    {
        const auto value = (double) json.getProperty (key, fallback);
        return std::isfinite (value) ? value : fallback;
    }
}

// A number missing from the JSON keeps the default of a fresh options object, not the value the
// sampler has at the moment. A script that wants to change one setting has to pass the others
// along.
StreamingHelpers::ReleaseStartOptions::Ptr Sampler::releaseStartOptionsFromJSON (const juce::var& json)
{
    using Options = StreamingHelpers::ReleaseStartOptions;
    Options::Ptr options (new Options());

    // Limited as a double and cast afterwards, because a value such as 1e12 does not fit an int
    // and casting it first would be undefined. 50000 becomes 44100 and -5 becomes 0.
    options->releaseFadeTime = (int) juce::jlimit (0.0, (double) maxReleaseFadeTime, finiteProperty (json, releaseFadeTimeId, options->releaseFadeTime));
    options->fadeGamma = (float) juce::jlimit (0.0, 2.0, finiteProperty (json, fadeGammaId, options->fadeGamma));
    options->useAscendingZeroCrossing = (bool) json.getProperty (useAscendingZeroCrossingId, true);
    options->peakSmoothing = (float) finiteProperty (json, peakSmoothingId, options->peakSmoothing);

    // A text outside the list keeps the mode; "undefined" names no mode the voices know.
    const auto modeIndex = gainMatchingModeNames().indexOf (json.getProperty (gainMatchingModeId, "").toString());

    if (modeIndex >= 0)
        options->gainMatchingMode = (Options::GainMatchingMode) modeIndex;

    return options;
}

juce::var Sampler::releaseStartOptionsToJSON (const StreamingHelpers::ReleaseStartOptions& options)
{
    // The var returned at the end takes a counted reference, so the object is not deleted by hand.
    auto* o = new juce::DynamicObject();
    o->setProperty (releaseFadeTimeId, options.releaseFadeTime);
    o->setProperty (fadeGammaId, juce::jlimit (0.125f, 4.0f, options.fadeGamma));
    o->setProperty (useAscendingZeroCrossingId, options.useAscendingZeroCrossing);
    // StringArray gives an empty text for an index outside the list, so a mode without a name does
    // not read past the end.
    o->setProperty (gainMatchingModeId, gainMatchingModeNames()[(int) options.gainMatchingMode]);
    o->setProperty (peakSmoothingId, options.peakSmoothing);
    return juce::var (o);
}

void Sampler::loadSampleMap (const juce::String& fileName)
{
    const auto s = holdSampler();

    if (s == nullptr)
        return;

    // An empty name is an error and leaves the loaded map in place; emptying the sampler is the
    // task of clearSampleMap().
    if (fileName.isEmpty())
    {
        reportScriptError ("Trying to load a empty sample map...");
        return;
    }

    // Resolving the reference reads the pool, and the job holds it on the heap: a MIDI
    // callback on the audio thread may not load.
    if (isCalledFromAudioThread())
        return;

    // The name is resolved on the calling thread so that an invalid one can be reported to the
    // script straight away. The job then needs nothing but the finished reference.
    PooledFileReference reference (s->getMainController(), fileName, FileHandlerBase::SampleMaps);

    if (! reference.isValid())
    {
        // The text is kept in a member because a local String would be destroyed on return while
        // the report still points at its characters. The audio thread has been turned away above,
        // so building it here is allowed.
        lastComposedReport = "Samplemap " + fileName + " is not valid";
        reportScriptError (lastComposedReport.toRawUTF8());
        return;
    }

    s->killAllVoicesAndCall ([reference] (Processor* p)
    {
        if (auto* target = dynamic_cast<ModulatorSampler*> (p))
            target->loadSampleMap (reference);

        return SafeFunctionCall::OK;
    });
}

bool Sampler::saveCurrentSampleMap (const juce::String& relativePathWithoutXml)
{
    const auto s = holdSampler();

    // Making the folder is file I/O, which a MIDI callback on the audio thread may not do.
    if (s == nullptr || relativePathWithoutXml.isEmpty() || isCalledFromAudioThread())
        return false;

    auto* handler = s->getSampleMap()->getServingFileHandler();

    if (handler == nullptr)
        return false;

    const auto folder = handler->getSubDirectory (FileHandlerBase::SampleMaps);
    // withFileExtension() replaces an existing extension, so "Pads/Soft" and "Pads/Soft.xml" both
    // lead to Pads/Soft.xml. For either one the folder made below is Pads.
    const auto target = folder.getChildFile (relativePathWithoutXml).withFileExtension ("xml");

    // A path that leaves the sample-map folder ("../") makes no folder elsewhere.
    if (folder != juce::File() && target.isAChildOf (folder))
        target.getParentDirectory().createDirectory();

    // Sample maps are not written in this system.
    return false;
}

// Takes the steps of getSampleMapAsBase64() backwards: text to bytes, then bytes to a tree. A
// failure in either step, or a text that decodes to nothing, gives an invalid tree, which the
// caller has to test with isValid().
juce::ValueTree Sampler::sampleMapFromBase64 (const juce::String& b64)
{
    juce::MemoryBlock frame;

    if (! Base64Helpers::decodeMemoryBlock (b64, frame) || frame.isEmpty())
        return {};

    // Set up without a dictionary, like the compressors that write the maps further down. A
    // dictionary added on one side would leave the other side unable to read the data.
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    juce::ValueTree tree;

    if (compressor.expand (frame, tree).failed())
        return {};

    return tree;
}

// The answer tells the outcome: a text says why nothing was loaded, an empty var means that the
// map was handed to the sampler. The loading itself happens in the job, so whatever goes wrong
// there does not show in the answer.
juce::var Sampler::loadSfzFile (const juce::var& sfzFile)
{
    // Reading and parsing the file, and the texts of the answers, allocate: a MIDI callback on
    // the audio thread is refused before any of it, and gets undefined (neither success nor a
    // reason).
    if (isCalledFromAudioThread())
        return juce::var::undefined();

    // A script file object or an absolute path.
    const auto file = fileFromVar (sfzFile, controller);

    // The sampler is not held while the file is parsed: the message thread may remove it
    // meanwhile, and its removal would wait for the whole parse.
    if (holdSampler() == nullptr || ! file.existsAsFile())
        return "Unknown error";

    juce::ValueTree tree;
    juce::String parsingError;

    try
    {
        // Bound to the try block: the extension ends when the import returns or throws, before an
        // answer is made.
        const ScopedDeadlineExtension extension (scriptEngine.get());
        SfzImporter importer (file, nullptr);
        tree = importer.importSfz();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        // Just the message is kept, and it is returned after the block. Exceptions of other types
        // are not caught here.
        parsingError = e.getErrorMessage();
    }

    if (parsingError.isNotEmpty())
        return parsingError;

    if (! tree.isValid())
        return "No sample content";

    // The ID is fixed, so maps from different SFZ files carry the same one whatever the files are
    // called.
    tree.setProperty ("ID", "CustomSFZ", nullptr);

    // Looked up again: a sampler removed during the parse gets no map, and no success.
    const auto s = holdSampler();

    if (s == nullptr)
        return "Unknown error";

    // Capturing a ValueTree copies a counted reference and not the content, so the parsed map
    // stays alive for the job after this method has returned.
    s->killAllVoicesAndCall ([tree] (Processor* p)
    {
        if (auto* target = dynamic_cast<ModulatorSampler*> (p))
            target->loadSampleMapFromValueTree (tree);

        return SafeFunctionCall::OK;
    });

    return {};
}

// Gives the script one object with an entry for each property found in the file's metadata.
// Nothing is loaded into the sampler, and a failure at any stage gives undefined without a reason.
juce::var Sampler::parseSampleFile (const juce::var& sampleFile)
{
    // Opening and reading the file: never from a MIDI callback on the audio thread. The read
    // needs only the controller, so the sampler is not held while it runs.
    if (isCalledFromAudioThread() || holdSampler() == nullptr)
        return juce::var::undefined();

    auto* mc = controller;
    const auto file = fileFromVar (sampleFile, mc);

    if (mc == nullptr || ! file.existsAsFile())
        return juce::var::undefined();

    // The pool is needed for its format manager, so the file is opened with the audio formats
    // registered there.
    auto* pool = mc->getSampleManager().getFileHandler().getPoolCollection().getSamplePool();

    if (pool == nullptr)
        return juce::var::undefined();

    const ScopedDeadlineExtension extension (scriptEngine.get());
    const PooledFileReference reference (mc, file.getFullPathName(), FileHandlerBase::Samples);
    const auto tree = SampleMetadataImport::parseSampleFile (file, pool->getFormatManager(), reference.getReferenceString());

    if (! tree.isValid())
        return juce::var::undefined();

    auto* result = new juce::DynamicObject();

    // Copied entry by entry into a plain object, so a script that sets a property on the result
    // does not change the tree.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        result->setProperty (name, tree.getProperty (name));
    }

    return juce::var (result);
}

// Finds the channel by its suffix and changes it in a job. The first channel with that suffix is
// taken and the search ends there. Nothing happens to the channels when the name is empty or
// unknown, apart from the error report.
void Sampler::purgeMicPosition (const juce::String& micName, bool shouldBePurged)
{
    if (micName.isEmpty())
    {
        reportScriptError ("Mic position name must not be empty.");
        return;
    }

    const auto s = holdSamplerOrReport ("purgeMicPosition() only works with Samplers.");

    if (s == nullptr)
        return;

    if (s->getNumMicPositions() == 1 && ! s->isUsingStaticMatrix())
    {
        reportScriptError ("purgeMicPosition() only works with multi mic Samplers.");
        return;
    }

    for (int i = 0; i < s->getNumMicPositions(); ++i)
    {
        if (s->getChannelData (i).suffix == micName)
        {
            // Placed behind the jobs already queued, so what the script asked for earlier is done
            // before the channel changes. The script speaks of purged and the sampler of enabled,
            // hence the negation inside.
            s->runBehindQueuedJobs ([i, shouldBePurged] (Processor* p)
            {
                if (auto* target = dynamic_cast<ModulatorSampler*> (p))
                    target->setMicEnabled (i, ! shouldBePurged);

                return SafeFunctionCall::OK;
            });

            return;
        }
    }

    // Reached only when no channel has the name, since a match returns from inside the loop.
    reportScriptError ("Channel not found. Use getMicPositionName()");
}

//==============================================================================
const juce::Array<juce::Identifier>& Sampler::getSampleProperties()
{
    // The Sample objects index the same list.
    return ScriptingObjects::ScriptingSamplerSound::getSampleProperties();
}

namespace
{
    /** The identifier at the constant's index; the empty identifier past the list. */
    juce::Identifier samplePropertyAt (int index)
    {
        // The number comes straight from the script and may be anything, while getReference()
        // needs an index inside the array. -1 and the size of the list itself both end in the
        // empty identifier.
        const auto& ids = Sampler::getSampleProperties();
        return juce::isPositiveAndBelow (index, ids.size()) ? ids.getReference (index) : juce::Identifier();
    }

    juce::Array<ModulatorSamplerSound::Ptr> allSounds (const ModulatorSampler& s)
    {
        // The array holds counted pointers, so the sounds stay alive for the caller even if the
        // sampler lets go of them in the meantime.
        juce::Array<ModulatorSamplerSound::Ptr> sounds;
        ModulatorSampler::SoundIterator it (&s);

        // The loading thread may be changing the sounds: the iterator then yields none.
        while (auto* sound = it.getNextSound())
            sounds.add (sound);

        return sounds;
    }

    /** Sets the property on the sounds as a job behind the sampler's queued ones. */
    void setPropertyOnSounds (ModulatorSampler& s, juce::Array<ModulatorSamplerSound::Ptr> sounds,
                              const juce::Identifier& id, const juce::var& value)
    {
        // An index past the list names no property (see setSoundProperty()).
        if (id.isNull())
            return;

        // The sounds, the identifier and the value are captured by value. The job therefore works
        // on the selection as it was at the time of the call, even if the script calls
        // selectSounds() again before it runs.
        s.runBehindQueuedJobs ([sounds, id, value] (Processor*)
        {
            for (auto& sound : sounds)
                sound->setSampleProperty (id, value, false);

            return SafeFunctionCall::OK;
        });
    }
}

void Sampler::selectSounds (const juce::String& pattern)
{
    const auto s = holdSamplerOrReport ("selectSounds() only works with Samplers.");

    // The pattern is compiled and the selection rebuilt on the heap: the selection stays as
    // it is when a MIDI callback on the audio thread asks.
    if (s == nullptr || isCalledFromAudioThread())
        return;

    // The matches are gathered in soundSelection and then copied to selectedSounds, the array that
    // the calls with a sound index read. It is a snapshot: sounds loaded afterwards are not in it
    // until the script selects again.
    ModulatorSamplerSound::selectSoundsByPattern (pattern, allSounds (*s), soundSelection);
    selectedSounds = soundSelection.getItemArray();
}

// The sound index counts within the last selection and not within the sampler. After
// selectSounds() has matched 3 sounds, 0 to 2 are valid, whatever places those sounds have in the
// map.
juce::var Sampler::getSoundProperty (int propertyIndex, int soundIndex)
{
    // Held across the sound's read or write as well: a sound of a map tells the map of it.
    const auto s = holdSamplerOrReport ("getSoundProperty() only works with Samplers.");

    if (s == nullptr)
        return {};

    // Reading before a selection was made, or after one that matched nothing, ends here too, since
    // no index lies inside an empty array.
    if (! juce::isPositiveAndBelow (soundIndex, selectedSounds.size()) || selectedSounds[soundIndex] == nullptr)
    {
        reportMissingSound (soundIndex);
        return {};
    }

    return selectedSounds[soundIndex]->getSampleProperty (samplePropertyAt (propertyIndex));
}

// The sound comes before the property here, the other way round from getSoundProperty(); both are
// plain ints, so a swap compiles without complaint. The value is written on the calling thread,
// while the two calls for several sounds leave the writing to a job.
void Sampler::setSoundProperty (int soundIndex, int propertyIndex, const juce::var& newValue)
{
    // Held across the sound's read or write as well: a sound of a map tells the map of it.
    const auto s = holdSamplerOrReport ("setSoundProperty() only works with Samplers.");

    if (s == nullptr)
        return;

    // Tested before the property, so a call with both indexes wrong reports the missing sound.
    if (! juce::isPositiveAndBelow (soundIndex, selectedSounds.size()) || selectedSounds[soundIndex] == nullptr)
    {
        reportMissingSound (soundIndex);
        return;
    }

    // An index past the list names no property: setting the empty identifier would write a
    // nameless property into the sample map.
    if (const auto id = samplePropertyAt (propertyIndex); ! id.isNull())
        selectedSounds[soundIndex]->setSampleProperty (id, newValue, false);
}

void Sampler::setSoundPropertyForSelection (int propertyIndex, const juce::var& newValue)
{
    // The copy of the selection and the job that holds it are heap memory: not from a MIDI
    // callback on the audio thread.
    if (const auto s = holdSamplerOrReport ("setSoundsProperty() only works with Samplers."); s != nullptr && ! isCalledFromAudioThread())
        setPropertyOnSounds (*s, selectedSounds, samplePropertyAt (propertyIndex), newValue);
}

// Works on the sounds the sampler has at the time of the call and leaves the script's selection as
// it is. While the loading thread is changing the sounds, the list may be empty, and the job then
// changes nothing.
void Sampler::setSoundPropertyForAllSamples (int propertyIndex, const juce::var& newValue)
{
    if (const auto s = holdSamplerOrReport ("setSoundsProperty() only works with Samplers."); s != nullptr && ! isCalledFromAudioThread())
        setPropertyOnSounds (*s, allSounds (*s), samplePropertyAt (propertyIndex), newValue);
}

//==============================================================================
juce::var Sampler::createSampleList (ModulatorSampler& s, const juce::Array<ModulatorSamplerSound::Ptr>& sounds)
{
    // Null entries are left out, so the list can be shorter than the input and later sounds move
    // up. The var in the list holds the reference that keeps each new Sample object alive.
    juce::Array<juce::var> list;

    for (auto& sound : sounds)
        if (sound != nullptr)
            list.add (new ScriptingObjects::ScriptingSamplerSound (getScriptProcessor(), &s, sound.get()));

    return list;
}

juce::var Sampler::createSelection (const juce::String& regex)
{
    const auto s = holdSampler();

    if (s == nullptr || isCalledFromAudioThread())
        return juce::var::undefined();

    // A set of its own, so this call leaves alone the selection made by selectSounds() and with it
    // the meaning of the sound indexes.
    ModulatorSamplerSound::SelectedSounds matches;
    ModulatorSamplerSound::selectSoundsByPattern (regex, allSounds (*s), matches);
    return createSampleList (*s, matches.getItemArray());
}

juce::var Sampler::createSelectionFromIndexes (const juce::var& indexData)
{
    const auto s = holdSampler();

    if (s == nullptr || isCalledFromAudioThread())
        return juce::var::undefined();

    const auto sounds = allSounds (*s);
    juce::Array<ModulatorSamplerSound::Ptr> picked;

    // -1 adds all sounds of the sampler; other indexes outside it are dropped without a report.
    // Repeats are kept: with 4 sounds, [0, 9, 2] gives 2 entries and [0, -1] gives 5.
    auto pick = [&] (int index)
    {
        if (index == -1)
            picked.addArray (sounds);
        else if (juce::isPositiveAndBelow (index, sounds.size()))
            picked.add (sounds[index]);
    };

    // A value that is no array is read as one index, so 3 and [3] give the same list.
    if (auto* indexes = indexData.getArray())
        for (const auto& i : *indexes)
            pick ((int) i);
    else
        pick ((int) indexData);

    return createSampleList (*s, picked);
}

juce::var Sampler::createSelectionWithFilter (const juce::var& filterFunction)
{
    // Declared outside the block because the filter runs over these objects after the sampler has
    // been let go of.
    juce::var candidates;

    {
        // The Sample objects are made while the sampler is held; the filter, script code that
        // may run long, is called once it is let go of, so that a removal meanwhile never waits
        // for script code. The objects answer for their sounds on their own from then on.
        const auto s = holdSampler();

        if (s == nullptr || isCalledFromAudioThread())
            return juce::var::undefined();

        candidates = createSampleList (*s, allSounds (*s));
    }

    WeakCallbackHolder filter (getScriptProcessor(), this, scriptEngine.get(), filterFunction, 1);

    // Something that is not a function, or an engine that is gone, gives an empty array, whereas a
    // missing sampler above gives undefined.
    if (! filter.isCallable() || scriptEngine.get() == nullptr)
        return juce::Array<juce::var>();

    juce::Array<juce::var> list;

    // createSampleList() returns an array even when there are no sounds, so getArray() is not null
    // here.
    for (auto& sampleObject : *candidates.getArray())
    {
        juce::var result;

        // The Sample object is passed both as "this" and as the single argument, so the filter can
        // use either one.
        const auto r = filter.callSyncWithArgumentList (juce::var::NativeFunctionArgs (sampleObject, &sampleObject, 1), &result);

        // A failing filter has been reported by the engine; it selects nothing more.
        if (r.failed())
            break;

        // The result is converted to bool: 1 keeps the sound, while 0 or a function that returns
        // nothing leaves it out.
        if ((bool) result)
            list.add (sampleObject);
    }

    // After a failing filter this holds the sounds accepted before the failure.
    return list;
}

// Turns the selection made by selectSounds() into Sample objects in the same order. Without an
// earlier selection the list is empty.
juce::var Sampler::createListFromScriptSelection()
{
    const auto s = holdSampler();

    if (s == nullptr || isCalledFromAudioThread())
        return juce::var::undefined();

    return createSampleList (*s, selectedSounds);
}

juce::var Sampler::loadSampleForAnalysis (int indexInSelection)
{
    // Declared outside the block so that the object outlives the hold on the sampler. The counted
    // pointer frees it on return unless something else has taken a reference.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingSamplerSound> sampleObject;

    {
        const auto s = holdSamplerOrReport ("loadSampleForAnalysis() only works with Samplers.");

        if (s == nullptr || isCalledFromAudioThread())
            return {};

        // An index outside the selection gives an empty var and no error report, unlike in
        // getSoundProperty().
        if (! juce::isPositiveAndBelow (indexInSelection, selectedSounds.size()) || selectedSounds[indexInSelection] == nullptr)
            return {};

        sampleObject = new ScriptingObjects::ScriptingSamplerSound (getScriptProcessor(), s, selectedSounds[indexInSelection].get());
    }

    // The file is read with the sampler let go of: the Sample object holds it for its own
    // short look-ups.
    return sampleObject->loadIntoBufferArray();
}

// The array names the whole set of purged sounds and does not add to an earlier one. With the
// sounds A, B and C and the array [B], B gets purged and A and C are set to not purged. An empty
// array, or a value that is no array, therefore lifts the purge from all of them.
void Sampler::purgeSampleSelection (const juce::var& selection)
{
    const auto s = holdSampler();

    if (s == nullptr || isCalledFromAudioThread())
        return;

    const auto sounds = allSounds (*s);
    juce::Array<ModulatorSamplerSound::Ptr> toPurge;

    auto nameOf = [] (ModulatorSamplerSound& sound) { return sound.getSampleProperty (SampleIds::FileName).toString(); };

    if (auto* list = selection.getArray())
    {
        // The entries are checked completely before the job is made. One bad entry ends the call
        // with a report, and no sound is changed, not even those listed before it.
        for (const auto& v : *list)
        {
            auto* sampleObject = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*> (v.getObject());

            // The raw pointer may be deleted by the loading thread at any moment: the object
            // hands out a reference of its own.
            const auto sound = sampleObject != nullptr ? sampleObject->getSoundReference() : nullptr;

            if (sound == nullptr)
            {
                reportScriptError ("the array must contain only Sound objects");
                return;
            }

            // Sounds are compared by pointer and not by file name, so a Sample object from another
            // sampler is refused even when both use the same file.
            if (! sounds.contains (sound))
            {
                lastComposedReport = "the sound " + nameOf (*sound) + " is not loaded into the Sampler";
                reportScriptError (lastComposedReport.toRawUTF8());
                return;
            }

            if (toPurge.contains (sound))
            {
                lastComposedReport = "the sound " + nameOf (*sound) + " exists more than once in the selection";
                reportScriptError (lastComposedReport.toRawUTF8());
                return;
            }

            toPurge.add (sound);
        }
    }

    // The job carries both lists with counted pointers, so the sounds it goes through still exist
    // when it runs.
    s->killAllVoicesAndCall ([sounds, toPurge] (Processor*)
    {
        for (auto& sound : sounds)
            sound->setSoundPurged (toPurge.contains (sound));

        return SafeFunctionCall::OK;
    });
}

// An element of the array becomes one sample that starts from default values and takes over the
// known properties of the object. An element that is no object still adds a sample with the
// defaults alone. An empty array gives a valid map without samples; just a value that is no array
// gives an invalid tree.
juce::ValueTree Sampler::sampleMapFromJSON (const juce::var& jsonSampleMap)
{
    auto* list = jsonSampleMap.getArray();

    if (list == nullptr)
        return {};

    juce::ValueTree map (SampleMap::Ids::samplemap);
    // The nullptr in these tree calls is the place of the undo manager: building the map is not an
    // undoable action.
    map.setProperty (SampleMap::Ids::ID, "CustomJSON", nullptr);
    map.setProperty (SampleMap::Ids::SaveMode, 0, nullptr);
    map.setProperty (SampleMap::Ids::RRGroupAmount, 1, nullptr);
    map.setProperty (SampleMap::Ids::MicPositions, ";", nullptr);

    constexpr int defaultRoot = 64;

    for (const auto& entry : *list)
    {
        auto sample = ModulatorSamplerSound::createSampleTree (defaultRoot, 0, 127, 0, 127, 1);

        // Only the sample properties: another key would be written into the stored map.
        if (auto* d = entry.getDynamicObject())
            for (const auto& p : d->getProperties())
                if (getSampleProperties().contains (p.name))
                    sample.setProperty (p.name, p.value, nullptr);

        map.appendChild (sample, nullptr);
    }

    return map;
}

// An empty text stands for a missing sampler, a missing map, a call on the audio thread or a
// failed compression. Of these, the missing sampler is the one that also reports an error.
juce::String Sampler::getSampleMapAsBase64()
{
    juce::ValueTree tree;

    {
        // Copied while the sampler is held; the slow compression works on the copy.
        const auto s = holdSamplerOrReport ("Invalid sampler call");

        if (s == nullptr || s->getSampleMap() == nullptr || isCalledFromAudioThread())
            return {};

        tree = s->getSampleMap()->createTreeCopyWhileNotLoading();
    }

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    juce::MemoryBlock frame;

    if (compressor.compress (tree, frame).failed())
        return {};

    // JUCE writes its own form here, the number of bytes and a dot before the encoded data, so a
    // standard Base64 decoder does not read it.
    return frame.toBase64Encoding();
}

// Wraps one file reference into a map with a single sample and encodes it in the form that
// getSampleMapAsBase64() gives. It uses no member of the class, so it works without a sampler.
juce::String Sampler::getAudioWaveformContentAsBase64 (const juce::var& presetObj)
{
    // getProperty() on a var that is no object gives the fall-back, so the reference can be read
    // before the object test below.
    const auto reference = presetObj.getProperty ("data", {}).toString();

    if (! presetObj.isObject() || reference.isEmpty())
        return {};

    auto* sample = new juce::DynamicObject();
    sample->setProperty (SampleIds::FileName, reference);

    // Read with 64 bits so that a large value reaches the test below unchanged. A rangeEnd of
    // 3000000000 is above the int limit of 2147483647, so the range is dropped and not cut. A
    // start equal to the end is no range either.
    const auto start = (juce::int64) presetObj.getProperty ("rangeStart", 0);
    const auto end = (juce::int64) presetObj.getProperty ("rangeEnd", 0);

    // Only a real range: without one the whole file plays.
    if (start >= 0 && end > start && end <= std::numeric_limits<int>::max())
    {
        sample->setProperty (SampleIds::SampleStart, (int) start);
        sample->setProperty (SampleIds::SampleEnd, (int) end);
    }

    // sampleMapFromJSON() copies only keys from the list of sample properties, so a key set above
    // takes effect only if it is in that list.
    const auto tree = sampleMapFromJSON (juce::Array<juce::var> { juce::var (sample) });

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    juce::MemoryBlock frame;

    if (! tree.isValid() || compressor.compress (tree, frame).failed())
        return {};

    return frame.toBase64Encoding();
}

juce::var Sampler::getReleaseStartOptions()
{
    const auto s = holdSamplerOrReport ("Invalid sampler call");

    if (s == nullptr || s->getSampleMap() == nullptr || isCalledFromAudioThread())
        return juce::var::undefined();

    if (auto options = s->getSampleMap()->getReleaseStartOptions())
        return releaseStartOptionsToJSON (*options);

    // A map without options of its own answers with the defaults, so the script finds the same
    // keys in both cases.
    return releaseStartOptionsToJSON (StreamingHelpers::ReleaseStartOptions());
}

// True means that there was a sampler to clear. The result of the job is not passed on to the
// script.
bool Sampler::clearSampleMap()
{
    const auto s = holdSampler();

    if (s == nullptr)
        return false;

    s->killAllVoicesAndCall ([] (Processor* p)
    {
        if (auto* target = dynamic_cast<ModulatorSampler*> (p))
            target->clearSampleMap (dispatch::DispatchType::async);

        return SafeFunctionCall::OK;
    });

    return true;
}

} // namespace ScriptingApi
} // namespace orvo
