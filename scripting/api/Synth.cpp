/*
 * Gives a script the calls that create MIDI events, run its timer, and find, add and remove
 * modules around the synth it belongs to. Event calls check their arguments, build an OrvoEvent
 * timed from the event being handled, and pass it to the owner chain through the script's MIDI
 * processor. New note-ons go through the controller's event id handler first, and noteOnIds keeps
 * the latest id per note number so that addNoteOff() can end that note. The timer uses a slot of
 * the owner synth or, with deferred callbacks, an own timer that OwnTimerStarter serves when the
 * request comes from the audio thread. Lookups of a single module usually return a handle that may
 * hold no module, and several leave the reason in lastLookupReport.
 */
#include "scripting/api/Synth.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/keyboard/CustomKeyboardState.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/player/MidiPlayer.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/api/Message.h"
#include "scripting/api/ScriptedMidiPlayer.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "engine/foundation/helpers/RegexHelpers.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/effects/EffectProcessor.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/HotswappableProcessor.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "scripting/api/Sampler.h"
#include "scripting/objects/ModuleTreeEditor.h"
#include "scripting/objects/ScriptBuilder.h"
#include "scripting/objects/ScriptingEffect.h"
#include "scripting/objects/ScriptingMidiProcessor.h"
#include "scripting/objects/ScriptingModulator.h"
#include "scripting/objects/ScriptingSlotFX.h"
#include "scripting/objects/ScriptingSynth.h"
#include "scripting/objects/ScriptRoutingMatrix.h"
#include "scripting/objects/ScriptWavetableController.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "scripting/objects/ScriptDisplayBufferSource.h"
#include "scripting/objects/ScriptSliderPackProcessor.h"
#include "scripting/objects/ScriptingAudioSampleProcessor.h"
#include "scripting/objects/ScriptingTableProcessor.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/routing/RoutableProcessor.h"

#include <charconv>
#include <cstring>

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;
    using E = OrvoEvent::Type;

    // Unchecked cast: the functions that use it are registered by the Synth constructor on its own
    // object.
    Synth& synth (ApiClass* a)      { return *static_cast<Synth*> (a); }


    // Null when the object has no script owner, or when that owner has no controller; callers have
    // to test for it.
    MainController* synthController (const ScriptingObject& o)
    {
        if (auto* p = o.getScriptProcessor())
            return p->getMainControllerForScripts();

        return nullptr;
    }

    // The largest unsigned 16-bit value; a start offset above it makes addNoteOnInternal() report.
    constexpr int maxStartOffset = 65535;
}

//==============================================================================
// Module handles: lookups by id below the owner (during onInit only), additions through the
// module tree editor and asynchronous removals.
namespace
{
    using namespace ScriptingObjects;

    // The owner synth is tested here too, so code that runs after a positive answer can iterate
    // from it without another null test.
    bool isLookupAllowed (const Synth& s)
    {
        auto* scriptOwner = s.getScriptProcessor();
        return scriptOwner != nullptr && scriptOwner->isInOnInit() && s.getOwnerSynth() != nullptr;
    }

    /** The first module of the kind below the owner (the owner included) whose id is the text. */
    template <typename ModuleType>
    ModuleType* findBelowOwner (const Synth& s, const juce::String& id)
    {
        // The type is tested before the id, so a module of another kind with the same id does not
        // end the search. With duplicate ids the first match in the iterator's order wins.
        ProcessorIterator<Processor> it (s.getOwnerSynth());

        while (auto* p = it.next())
            if (auto* m = dynamic_cast<ModuleType*> (p); m != nullptr && p->getId() == id)
                return m;

        return nullptr;
    }

    /** findBelowOwner() during onInit; otherwise, or when nothing has the id, none, with the
        reason in the report.
    */
    template <typename ModuleType>
    ModuleType* findBelowOwnerOrReport (const Synth& s, const char* callName, const juce::String& id, juce::String& report)
    {
        // The report is written only on failure; a successful lookup leaves the text of an earlier
        // one in place.
        if (! isLookupAllowed (s))
        {
            report = "Call of " + juce::String (callName) + " outside of " + "onInit" + " callback";
            return nullptr;
        }

        if (auto* m = findBelowOwner<ModuleType> (s, id))
            return m;

        report = id + " was not found. ";
        return nullptr;
    }

    // Makes a handle in every case: a failed lookup gives one around a null module, not undefined,
    // so the script still holds an object of the expected type.
    template <typename ModuleType, typename HandleType>
    juce::var lookUpHandle (const Synth& s, const char* callName, const juce::var& name, juce::String& report)
    {
        return new HandleType (s.getScriptProcessor(), findBelowOwnerOrReport<ModuleType> (s, callName, name.toString(), report));
    }

    // Chain ids as scripts give them: 1 is the gain chain, 2 the pitch chain. Any other id, or a
    // missing owner, gives null.
    ModulatorChain* getOwnerChain (const Synth& s, int chainId)
    {
        if (auto* owner = s.getOwnerSynth())
            return chainId == 1 ? owner->getGainChain() : (chainId == 2 ? owner->getPitchChain() : nullptr);

        return nullptr;
    }

    /** Takes the handle's module out of its chain once the voices are killed; the controller
        deletes it on the message thread.
    */
    template <typename HandleType>
    bool removeHandleModule (const Synth& s, const juce::var& handleVar)
    {
        // The handle has to be of the exact kind the call is for: a modulator handle passed to
        // removeEffect() fails this cast, and the answer is false.
        auto* h = dynamic_cast<HandleType*> (handleVar.getObject());

        if (h == nullptr)
            return false;

        auto* p = h->getModule();

        // True here means there is nothing left to remove, not that something was removed; a
        // handle without a module, a controller or a parent chain ends this way.
        if (p == nullptr)
            return true;

        auto* mc = p->getMainController();

        if (mc == nullptr)
            return true;

        const auto thread = mc->getKillStateHandler().getCurrentThread();

        // Two tests, because the owner may say it runs on the audio thread where the controller's
        // thread lookup does not name it. The text is thrown, so the call ends without a return
        // value.
        if (thread == MainController::KillStateHandler::AudioThread || (s.getScriptProcessor() != nullptr && s.getScriptProcessor()->isOnAudioThread()))
            throw juce::String ("Effects can't be removed from the audio thread!");

        // The module that runs the script, or one it sits in, would be deleted while the
        // script still runs: refused.
        if (ProcessorHandle::holdsScript (*p, s.getScriptProcessor()))
            return false;

        auto* chain = dynamic_cast<Chain*> (p->findParentProcessor (false));

        if (chain == nullptr)
            return true;

        // Only queues the removal: when the script gets its answer the module can still be in the
        // chain.
        mc->removeProcessorAsync (p, [chain] (Processor* toRemove)
        {
            chain->getHandler()->remove (toRemove, false);
            return SafeFunctionCall::OK;
        });

        return true;
    }
}

Synth::Synth (ScriptEngineOwner* scriptOwner, Message* currentMessage, ModulatorSynth* ownerSynth)
    : ConstScriptingObject (scriptOwner, 0), message (currentMessage), owner (ownerSynth)
{
    // Without a controller there is no UI updater to run the starter, so it stays null and
    // setOwnTimerInterval() works on the timer directly.
    if (auto* mc = synthController (*this))
        ownTimerStarter = std::make_unique<OwnTimerStarter> (*this, mc->getGlobalUIUpdater());

    addFunction4 ("addNoteOn", [] (ApiClass* a, V ch, V n, V vel, V ts) -> V
    {
        // The trailing 0 is the start offset. The result is the new event's id, or -1 when an
        // argument was refused.
        return synth (a).addNoteOnInternal ((int) ch, (int) n, (int) vel, (int) ts, 0);
    });

    addFunction3 ("addNoteOff", [] (ApiClass* a, V ch, V n, V ts) -> V
    {
        synth (a).addNoteOff ((int) ch, (int) n, (int) ts);
        return V::undefined();
    });

    addFunction4 ("addController", [] (ApiClass* a, V ch, V n, V v, V ts) -> V
    {
        synth (a).addController ((int) ch, (int) n, (int) v, (int) ts);
        return V::undefined();
    });

    addFunction3 ("addVolumeFade", [] (ApiClass* a, V id, V ms, V target) -> V
    {
        synth (a).addVolumeFade ((int) id, (int) ms, (int) target);
        return V::undefined();
    });

    addFunction4 ("addPitchFade", [] (ApiClass* a, V id, V ms, V coarse, V fine) -> V
    {
        synth (a).addPitchFade ((int) id, (int) ms, (int) coarse, (int) fine);
        return V::undefined();
    });

    addFunction1 ("addMessageFromHolder", [] (ApiClass* a, V h) -> V { return synth (a).addMessageFromHolder (h); });
    addFunction2 ("attachNote", [] (ApiClass* a, V o, V n) -> V { return synth (a).attachNote ((int) o, (int) n); });
    addFunction1 ("addToFront", [] (ApiClass* a, V f) -> V { synth (a).addToFront ((bool) f); return V::undefined(); });
    addFunction1 ("deferCallbacks", [] (ApiClass* a, V f) -> V { synth (a).deferCallbacks ((bool) f); return V::undefined(); });
    addFunction1 ("setFixNoteOnAfterNoteOff", [] (ApiClass* a, V f) -> V { synth (a).setFixNoteOnAfterNoteOff ((bool) f); return V::undefined(); });

    addFunction2 ("playNote", [] (ApiClass* a, V n, V vel) -> V
    {
        // Velocity 0 is refused here because addNoteOnInternal() accepts 0..127: addNoteOn() lets
        // a 0 through, while playNote() and playNoteWithStartOffset() do not.
        if ((int) vel == 0)
            { synth (a).reportScriptError ("A velocity of 0 is not valid!"); return -1; }

        return synth (a).addNoteOnInternal (1, (int) n, (int) vel, 0, 0);
    });

    addFunction4 ("playNoteWithStartOffset", [] (ApiClass* a, V ch, V n, V vel, V offset) -> V
    {
        if ((int) vel == 0)
            { synth (a).reportScriptError ("A velocity of 0 is not valid!"); return -1; }

        return synth (a).addNoteOnInternal ((int) ch, (int) n, (int) vel, 0, (int) offset);
    });

    addFunction1 ("noteOff", [] (ApiClass* a, V n) -> V { synth (a).noteOff ((int) n); return V::undefined(); });
    // The same as the delayed form with a delay of 0, so both share its handling of ids that are
    // no longer held.
    addFunction1 ("noteOffByEventId", [] (ApiClass* a, V id) -> V { synth (a).noteOffDelayedByEventId ((int) id, 0); return V::undefined(); });
    addFunction2 ("noteOffDelayedByEventId", [] (ApiClass* a, V id, V ts) -> V { synth (a).noteOffDelayedByEventId ((int) id, (int) ts); return V::undefined(); });
    addFunction2 ("sendController", [] (ApiClass* a, V n, V v) -> V { synth (a).sendController ((int) n, (int) v); return V::undefined(); });
    // Takes the same path as sendController(): the event goes into the owner chain's stream.
    addFunction2 ("sendControllerToChildSynths", [] (ApiClass* a, V n, V v) -> V { synth (a).sendController ((int) n, (int) v); return V::undefined(); });

    addFunction1 ("startTimer", [] (ApiClass* a, V s) -> V { synth (a).startTimer ((double) s); return V::undefined(); });
    addFunction0 ("stopTimer", [] (ApiClass* a) -> V { synth (a).stopTimer(); return V::undefined(); });
    addFunction0 ("isTimerRunning", [] (ApiClass* a) -> V { return synth (a).isTimerRunning(); });
    addFunction0 ("getTimerInterval", [] (ApiClass* a) -> V { return synth (a).getTimerInterval(); });

    addFunction0 ("getNumPressedKeys", [] (ApiClass* a) -> V { return synth (a).getNumPressedKeys(); });
    addFunction1 ("isKeyDown", [] (ApiClass* a, V n) -> V { return synth (a).isKeyDown ((int) n); });
    addFunction0 ("isLegatoInterval", [] (ApiClass* a) -> V { return synth (a).getNumPressedKeys() != 1; });
    addFunction0 ("isSustainPedalDown", [] (ApiClass* a) -> V { return synth (a).isSustainPedalDown(); });

    addFunction1 ("isArtificialEventActive", [] (ApiClass* a, V id) -> V
    {
        // Without a controller no id is known, so the answer is false.
        if (auto* mc = synthController (synth (a)))
            return mc->getEventIdHandler().isArtificialEventActive ((int) id);

        return false;
    });

    addFunction1 ("getAttribute", [] (ApiClass* a, V index) -> V
    {
        if (auto* s = synth (a).getOwnerSynth())
            return (double) s->getAttribute ((int) index);

        return -1;
    });

    addFunction2 ("setAttribute", [] (ApiClass* a, V index, V value) -> V
    {
        // Sent with a notification, in contrast to setModulatorAttribute(), which passes "ignore"
        // for ordinary attributes.
        if (auto* s = synth (a).getOwnerSynth())
            s->setAttribute ((int) index, (float) value, dispatch::DispatchType::send);

        return V::undefined();
    });

    addFunction1 ("setClockSpeed", [] (ApiClass* a, V speed) -> V { synth (a).setClockSpeed ((int) speed); return V::undefined(); });

    addFunction1 ("setShouldKillRetriggeredNote", [] (ApiClass* a, V kill) -> V
    {
        if (auto* s = synth (a).getOwnerSynth())
            s->setKillRetriggeredNote ((bool) kill);

        return V::undefined();
    });

    addFunction2 ("setVoiceGainValue", [] (ApiClass* a, V index, V value) -> V
    {
        // A negative voice index is raised to 0, so -3 addresses the first voice; there is no
        // upper limit here.
        if (auto* s = synth (a).getOwnerSynth())
            s->setVoiceGainValue (juce::jmax (0, (int) index), (float) value);

        return V::undefined();
    });

    addFunction2 ("setVoicePitchValue", [] (ApiClass* a, V index, V value) -> V
    {
        if (auto* s = synth (a).getOwnerSynth())
            s->setVoicePitchValue (juce::jmax (0, (int) index), (double) value);

        return V::undefined();
    });

    addFunction4 ("setModulatorAttribute", [] (ApiClass* a, V chain, V index, V attribute, V value) -> V
    {
        synth (a).setModulatorAttribute ((int) chain, (int) index, (int) attribute, (float) value);
        return V::undefined();
    });

    addFunction2 ("getModulatorIndex", [] (ApiClass* a, V chain, V id) -> V { return synth (a).getModulatorIndex ((int) chain, id.toString()); });
    addFunction0 ("getNumChildSynths", [] (ApiClass* a) -> V { return synth (a).getNumChildSynths(); });

    addFunction2 ("setMacroControl", [] (ApiClass* a, V index, V value) -> V
    {
        synth (a).setMacroControl ((int) index, (float) value);
        return V::undefined();
    });

    addFunction1 ("getIdList", [] (ApiClass* a, V type) -> V { return synth (a).getIdList (type.toString()); });

    addFunction3 ("playNoteFromUI", [] (ApiClass* a, V ch, V n, V vel) -> V
    {
        // The velocity is first cut to its low 8 bits, then limited to 127 and scaled to 0..1. So
        // 200 gives 127 / 127 = 1.0, while 300 wraps to 44 and gives about 0.35.
        if (auto* mc = synthController (synth (a)))
            mc->getKeyboardState().noteOn ((int) ch, (int) n, (float) juce::jmin (127, (int) (juce::uint8) (int) vel) / 127.0f);

        return V::undefined();
    });

    addFunction2 ("noteOffFromUI", [] (ApiClass* a, V ch, V n) -> V
    {
        if (auto* mc = synthController (synth (a)))
            mc->getKeyboardState().noteOff ((int) ch, (int) n, 0.0f);

        return V::undefined();
    });

    addFunction2 ("setUseUniformVoiceHandler", [] (ApiClass* a, V, V) -> V
    {
        synth (a).reportScriptError ("This function is deprecated. Just remove that call and enjoy global envelopes...");
        return V::undefined();
    });

    // Module handles.
    ScriptingSynth::setSamplerObjectFactory ([] (ScriptEngineOwner* o, ModulatorSynth* sampler, OrvoJavascriptEngine* engine) -> juce::var
    {
        // The factory has no captures, so each Synth object that is built sets an equivalent one,
        // and setting it again changes nothing.
        return new Sampler (o, sampler, engine);
    });

    addFunction1 ("getModulator", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        return lookUpHandle<Modulator, ScriptingModulator> (s, "getModulator()", name, s.lastLookupReport);
    });

    addFunction1 ("getEffect", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        return lookUpHandle<EffectProcessor, ScriptingEffect> (s, "getEffect()", name, s.lastLookupReport);
    });

    addFunction1 ("getChildSynth", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        // Not made through lookUpHandle(), because this handle takes the script engine as a third
        // argument.
        auto* found = findBelowOwnerOrReport<ModulatorSynth> (s, "getChildSynth()", name.toString(), s.lastLookupReport);
        return new ScriptingSynth (s.getScriptProcessor(), found, s.getScriptEngine());
    });

    // The "Sampler" object itself rather than a handle: a script that is not inside the sampler
    // reaches the same calls its own Sampler object would give.
    addFunction1 ("getSampler", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        // Stays null after either failure below; the Sampler object is still made, around no
        // sampler.
        ModulatorSampler* found = nullptr;

        if (! isLookupAllowed (s))
            s.lastLookupReport = "Call of getSampler() outside of onInit callback";
        else if ((found = findBelowOwner<ModulatorSampler> (s, name.toString())) == nullptr)
            s.lastLookupReport = name.toString() + " was not found. ";

        return new Sampler (s.getScriptProcessor(), found, s.getScriptEngine());
    });

    addFunction1 ("getSlotFX", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        // The search runs by the HotswappableProcessor interface, and the handle takes a
        // Processor, so the result is cast back; a null stays null. Failures of this call leave no
        // report.
        auto* slot = isLookupAllowed (s) ? findBelowOwner<HotswappableProcessor> (s, name.toString()) : nullptr;
        return new ScriptingSlotFX (s.getScriptProcessor(), dynamic_cast<Processor*> (slot));
    });

    addFunction1 ("getMidiProcessor", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        auto* found = findBelowOwnerOrReport<MidiProcessor> (s, "getMidiProcessor()", name.toString(), s.lastLookupReport);

        // The lookup covers all MIDI processors below the owner, the script's own among them. A
        // match with itself is reported and replaced by null, so the script gets an empty handle.
        if (found != nullptr && found == s.getMidiProcessor())
        {
            s.reportScriptError ("You can't get a reference to yourself!");
            found = nullptr;
        }

        auto* handle = new ScriptingMidiProcessor (s.getScriptProcessor(), found);
        // The factory carries this script's engine along, so player objects made through the
        // handle belong to the same script.
        handle->setMidiPlayerFactory (s.makeMidiPlayerFactory());
        return handle;
    });

    addFunction1 ("getChildSynthByIndex", [] (ApiClass* a, V index) -> V
    {
        auto& s = synth (a);
        ModulatorSynth* child = nullptr;

        // Only a synth chain has children to index. Another kind of owner, an index out of range
        // or a call outside onInit all give a handle without a synth and no report.
        if (auto* chain = dynamic_cast<ModulatorSynthChain*> (s.getOwnerSynth()); chain != nullptr && isLookupAllowed (s))
            if (juce::isPositiveAndBelow ((int) index, chain->getHandler()->getNumProcessors()))
                child = dynamic_cast<ModulatorSynth*> (chain->getHandler()->getProcessor ((int) index));

        return new ScriptingSynth (s.getScriptProcessor(), child, s.getScriptEngine());
    });

    addFunction1 ("getAllEffects", [] (ApiClass* a, V regex) -> V
    {
        auto& s = synth (a);

        // Outside onInit the result is undefined, not an empty array: a script that loops over it
        // has to call this in onInit.
        if (! isLookupAllowed (s))
            return V::undefined();

        juce::Array<V> handles;
        // Starts at the owner, so effects elsewhere in the module tree are not listed.
        ProcessorIterator<EffectProcessor> it (s.getOwnerSynth());

        while (auto* fx = it.next())
            if (RegexHelpers::search (regex.toString(), fx->getId()))
                handles.add (new ScriptingEffect (s.getScriptProcessor(), fx));

        return handles;
    });

    addFunction1 ("getAllModulators", [] (ApiClass* a, V regex) -> V
    {
        auto& s = synth (a);
        juce::Array<V> handles;

        if (auto* mc = synthController (s))
        {
            // Starts at the main synth chain and does not test for onInit, so it reaches
            // modulators outside the owner as well, unlike getAllEffects().
            ProcessorIterator<Modulator> it (Processor::getMainSynthChainAsProcessor (mc));

            while (auto* m = it.next())
                if (RegexHelpers::search (regex.toString(), m->getId()))
                    handles.add (new ScriptingModulator (s.getScriptProcessor(), m));
        }

        return handles;
    });

    addFunction3 ("addModulator", [] (ApiClass* a, V chainId, V type, V id) -> V
    {
        auto& s = synth (a);
        // An unknown chain id or a missing owner returns an empty value here, before any handle is
        // made. Later failures give a handle without a modulator, because the cast of a null or of
        // another module type is null.
        auto* chain = getOwnerChain (s, (int) chainId);

        if (chain == nullptr)
            return V();

        ModuleTreeEditor editor (s.getOwnerSynth(), s.getScriptProcessor());
        auto* added = editor.addModule (chain, type.toString(), id.toString(), -1);
        return new ScriptingModulator (s.getScriptProcessor(), dynamic_cast<Modulator*> (added));
    });

    addFunction3 ("addEffect", [] (ApiClass* a, V type, V id, V index) -> V
    {
        auto& s = synth (a);
        auto* generator = s.getOwnerSynth();
        Processor* added = nullptr;

        // Without an owner the module stays null, but the script still gets an effect handle,
        // unlike addModulator(), which returns an empty value when it has no chain.
        if (generator != nullptr)
        {
            ModuleTreeEditor editor (generator, s.getScriptProcessor());
            added = editor.addModule (generator->getEffectChain(), type.toString(), id.toString(), (int) index);
        }

        return new ScriptingEffect (s.getScriptProcessor(), added);
    });

    addFunction1 ("removeEffect", [] (ApiClass* a, V fx) -> V { return removeHandleModule<ScriptingEffect> (synth (a), fx); });
    addFunction1 ("removeModulator", [] (ApiClass* a, V mod) -> V { return removeHandleModule<ScriptingModulator> (synth (a), mod); });

    addFunction1 ("getRoutingMatrix", [] (ApiClass* a, V processorId) -> V
    {
        auto& s = synth (a);
        Processor* found = nullptr;

        // The whole tree, outside onInit too.
        if (auto* mc = synthController (s))
            found = findProcessorWithId (Processor::getMainSynthChainAsProcessor (mc), processorId.toString());

        // The cast serves only as a test: the handle wants the Processor, and a module that can't
        // be routed is passed on as null.
        return new ScriptRoutingMatrix (s.getScriptProcessor(), dynamic_cast<RoutableProcessor*> (found) != nullptr ? found : nullptr);
    });

    // Handles on the objects of other modules, looked up in the whole tree.
    addFunction1 ("getMidiPlayer", [] (ApiClass* a, V id) -> V { return synth (a).getMidiPlayer (id.toString()); });
    addFunction1 ("getWavetableController", [] (ApiClass* a, V id) -> V { return synth (a).getWavetableController (id.toString()); });

    //==============================================================================
    // Handles on the data objects of modules (tables, slider packs, audio files, display
    // buffers): looked up by id below the owner, during onInit only.
    addFunction1 ("getAudioSampleProcessor", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        // Asks for a module that holds at least one audio file; one that has the right id but no
        // audio file is passed over and the search goes on.
        auto* found = s.findDataModule ("getAudioSampleProcessor()", name.toString(), kurn::ExternalData::DataType::AudioFile);
        return new ScriptingAudioSampleProcessor (s.getScriptProcessor(), dynamic_cast<Processor*> (found));
    });

    addFunction1 ("getTableProcessor", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        // No data kind is asked for, so any module with external data and this id is accepted,
        // whether or not it has a table.
        return new ScriptingTableProcessor (s.getScriptProcessor(), s.findDataModule ("getScriptingTableProcessor()", name.toString()));
    });

    addFunction1 ("getSliderPackProcessor", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        return new ScriptSliderPackProcessor (s.getScriptProcessor(), s.findDataModule ("getSliderPackProcessor()", name.toString()));
    });

    addFunction1 ("getDisplayBufferSource", [] (ApiClass* a, V name) -> V
    {
        auto& s = synth (a);
        auto* found = s.findDataModule ("getDisplayBufferSource()", name.toString());

        // Tested after the lookup and not through its kind argument, so that a module without
        // display buffers gets its own text and not "was not found".
        if (found != nullptr && found->getNumDataObjects (kurn::ExternalData::DataType::DisplayBuffer) == 0)
        {
            s.lastLookupReport = "No display buffer available";
            found = nullptr;
        }

        return new ScriptDisplayBufferSource (s.getScriptProcessor(), found);
    });

    //==============================================================================
    // The module builder, for scripts that assemble the module tree in onInit.
    addFunction0 ("createBuilder", [] (ApiClass* a) -> V
    {
        auto& s = synth (a);

        // A builder is a new object: a MIDI callback on the audio thread gets the empty value.
        if (auto* mc = synthController (s); mc != nullptr)
        {
            const auto thread = mc->getKillStateHandler().getCurrentThread();

            if (thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::AudioExportThread)
                return V();
        }

        return new ScriptBuilder (s.getScriptProcessor(), s.getScriptEngine());
    });
}

Synth::~Synth()
{
    // The starter can outlive this object: release() cuts its link to the synth and chooses the
    // thread on which it is deleted.
    OwnTimerStarter::release (std::move (ownTimerStarter));
}

OrvoJavascriptEngine* Synth::getScriptEngine() const noexcept
{
    // The engine is reached through the current message object, so a Synth made without one has no
    // engine, and its handles get a null there.
    return message != nullptr ? message->getEngine() : nullptr;
}

juce::Identifier Synth::getObjectName() const
{
    static const juce::Identifier id ("Synth");
    return id;
}

MidiProcessor* Synth::getMidiProcessor() const
{
    // Null for a script that is no MIDI processor. The event and timer calls use this as their
    // test for being allowed at all, because events enter the owner chain through it.
    if (auto* p = getScriptProcessor())
        return p->getScriptMidiProcessor();

    return nullptr;
}

int Synth::getCurrentTimestamp() const noexcept
{
    // Outside a MIDI callback there is no current event and the answer is 0. Inside one, relative
    // times count from the event: a delay of 100 asked for by an event at 32 lands at 132.
    if (message != nullptr)
        if (auto* e = message->getCurrentEventReadOnly())
            return e->getTimeStamp();

    return 0;
}

//==============================================================================
void Synth::updateKeyState (const OrvoEvent& e) noexcept
{
    // Only keys the player really pressed count: events the script made itself, or told the chain
    // to ignore, leave the key state alone.
    if (e.isArtificial() || e.isIgnored())
        return;

    // 128 keys are spread over two 64-bit words: note 100 is bit 36 of word 1, note 60 is bit 60
    // of word 0. The mask keeps the word index within 0..1 for any note number.
    const auto note = e.getNoteNumber() & 127;
    auto& word = keysDown[(size_t) (note >> 6)];
    const auto bit = (juce::uint64) 1 << (note & 63);

    // One writer (the thread that runs the note callbacks): plain stores, not the locked
    // read-modify-write instructions, which cost more than the rest of this per event.
    if (e.isNoteOn())
    {
        // Counts note-ons, not distinct keys: a second note-on for a held note raises the count to
        // 2 while its bit is simply set again.
        numPressedKeys.store (numPressedKeys.load (std::memory_order_relaxed) + 1, std::memory_order_release);
        word.store (word.load (std::memory_order_relaxed) | bit, std::memory_order_release);
    }
    else if (e.isNoteOff())
    {
        // The count stops at 0, so a note-off whose note-on was not seen can't make it negative.
        if (const auto n = numPressedKeys.load (std::memory_order_relaxed); n > 0)
            numPressedKeys.store (n - 1, std::memory_order_release);

        word.store (word.load (std::memory_order_relaxed) & ~bit, std::memory_order_release);
    }
    else if (e.isAllNotesOff())
    {
        // Clears the count and both words; the pedal flag is left as it is, since only controller
        // 64 changes it.
        numPressedKeys.store (0);
        keysDown[0].store (0);
        keysDown[1].store (0);
    }
    else if (e.isController() && e.getControllerNumber() == 64)
    {
        // Controller 64 is the sustain pedal in MIDI; values from 64 upwards mean down, so 63 is
        // up.
        sustainPedalDown.store (e.getControllerValue() >= 64);
    }
}

bool Synth::isKeyDown (int noteNumber) const noexcept
{
    // The range test has to come first: the shift below would otherwise pick a word outside the
    // two that exist.
    if (! juce::isPositiveAndBelow (noteNumber, 128))
        return false;

    return (keysDown[(size_t) (noteNumber >> 6)].load() >> (noteNumber & 63)) & 1;
}

//==============================================================================
int Synth::addNoteOnInternal (int channel, int noteNumber, int velocity, int timestamp, int startOffset)
{
    // The arguments are checked before an event exists, so a refused call leaves neither an id in
    // the handler nor a slot in noteOnIds behind.
    if (channel < 1 || channel > 16)        { reportScriptError ("Channel must be between 1 and 16."); return -1; }
    if (! juce::isPositiveAndBelow (noteNumber, 128))   { reportScriptError ("Note number must be between 0 and 127"); return -1; }
    if (! juce::isPositiveAndBelow (velocity, 128))     { reportScriptError ("Velocity must be between 0 and 127"); return -1; }
    if (timestamp < 0)                      { reportScriptError ("Timestamp must be >= 0"); return -1; }

    auto* processor = getMidiProcessor();

    if (processor == nullptr)               { reportScriptError ("Only valid in MidiProcessors"); return -1; }

    if (startOffset > maxStartOffset)       reportScriptError ("Max start offset is 65536 (2^16)");

    OrvoEvent e (E::NoteOn, noteNumber, velocity, channel);

    // Events made in a callback enter the owner chain's stream in the block of their
    // timestamp, counted from the event being handled: no block size is taken off.
    e.setTimeStamp (timestamp + getCurrentTimestamp());
    // Marked as artificial before it goes to the id handler and the chain; updateKeyState() relies
    // on that mark to keep script notes out of the pressed keys.
    e.setStartOffset (startOffset);
    e.setArtificial();

    if (auto* mc = synthController (*this))
        mc->getEventIdHandler().pushArtificialNoteOn (e);

    // The id is read after the handler has seen the event. One slot per note number: when the same
    // note is played twice, the later id replaces the earlier one, and the earlier note needs its
    // own id to be ended. The index was checked to be within 0..127 above.
    noteOnIds[(size_t) noteNumber] = e.getEventId();
    processor->addEventToOwnerChain (e);
    return e.getEventId();
}

void Synth::addNoteOff (int channel, int noteNumber, int timestamp)
{
    if (channel < 1 || channel > 16)        { reportScriptError ("Channel must be between 1 and 16."); return; }
    if (! juce::isPositiveAndBelow (noteNumber, 128))   { reportScriptError ("Note number must be between 0 and 127"); return; }
    // The text says "> 0" but a timestamp of 0 is "now", as for a note-on.
    if (timestamp < 0)                      { reportScriptError ("Timestamp must be > 0"); return; }

    // Checked after the arguments, so a wrong channel is reported as such even in a script that is
    // no MIDI processor.
    auto* processor = getMidiProcessor();

    if (processor == nullptr)               { reportScriptError ("Only valid in MidiProcessors"); return; }

    OrvoEvent e (E::NoteOff, noteNumber, 127, channel);
    e.setTimeStamp (timestamp + getCurrentTimestamp());
    e.setArtificial();

    // The slot is emptied as it is read, so one note-on gets one note-off from it: a second
    // addNoteOff() for the same note finds 0 and asks the id handler instead.
    auto id = noteOnIds[(size_t) noteNumber];
    noteOnIds[(size_t) noteNumber] = 0;

    if (auto* mc = synthController (*this))
    {
        // A known id is popped so that the handler stops holding the note-on as active; the
        // returned event is not needed, because note and channel come from the arguments.
        if (id != 0)
            mc->getEventIdHandler().popNoteOnFromEventId (id);
        else
            id = mc->getEventIdHandler().getEventIdForNoteOff (e);
    }

    e.setEventId (id);
    processor->addEventToOwnerChain (e);
}

// Checks no ranges: the callers have to test the value against the range of the event kind first.
OrvoEvent Synth::makeControllerEvent (int number, int value, int channel) noexcept
{
    if (number == OrvoEvent::pitchBendControllerNumber)
    {
        // The wheel value has 14 bits and does not fit the ordinary value byte, so the event is
        // built with zeros and the position is set on its own.
        OrvoEvent e (E::PitchBend, 0, 0, channel);
        e.setPitchWheelValue (value);
        return e;
    }

    if (number == OrvoEvent::aftertouchControllerNumber)
        return OrvoEvent (E::Aftertouch, 0, value, channel);

    return OrvoEvent (E::Controller, number, value, channel);
}

void Synth::addController (int channel, int number, int value, int timestamp)
{
    // The wheel takes 0..16383 with its centre at 8192, while other controllers, aftertouch
    // included, take 0..127. So the value can be judged only once the number is known.
    const auto isPitchWheel = number == OrvoEvent::pitchBendControllerNumber;

    if (channel < 1 || channel > 16)        { reportScriptError ("Channel must be between 1 and 16."); return; }
    if (number < 0)                         { reportScriptError ("CC number must be positive"); return; }

    if (isPitchWheel && ! juce::isPositiveAndBelow (value, 16384))
        { reportScriptError ("CC value must be between 0 and 16383"); return; }

    if (! isPitchWheel && ! juce::isPositiveAndBelow (value, 128))
        { reportScriptError ("CC value must be between 0 and 127"); return; }

    if (timestamp < 0)                      { reportScriptError ("Timestamp must be > 0"); return; }

    auto* processor = getMidiProcessor();

    if (processor == nullptr)               { reportScriptError ("Only valid in MidiProcessors"); return; }

    // The pitch wheel and aftertouch numbers make those events, as for sendController().
    auto e = makeControllerEvent (number, value, channel);
    e.setTimeStamp (timestamp + getCurrentTimestamp());
    e.setArtificial();
    processor->addEventToOwnerChain (e);
}

void Synth::addVolumeFade (int eventId, int fadeTimeMilliseconds, int targetVolume)
{
    // The checks run in a fixed order and the first failure is the one reported: the processor,
    // the id, the fade time, then whether the note is held.
    auto* processor = getMidiProcessor();

    if (processor == nullptr)               { reportScriptError ("Only valid in MidiProcessors"); return; }
    if (eventId <= 0)                       { reportScriptError ("Event ID must be positive"); return; }
    if (fadeTimeMilliseconds < 0)           { reportScriptError ("Fade time must be positive"); return; }

    // Only a held artificial note-on can be faded: a fade for any other id would reach no voice,
    // or, as an id past 16 bits, the voice of another.
    auto* mc = synthController (*this);

    if (mc == nullptr || ! mc->getEventIdHandler().holdsArtificialNoteOn (eventId))
        { reportNoteOnNotFound (eventId); return; }

    // The cast keeps the low 16 bits: 65541 would turn into 5, another note's id. The lookup above
    // is what keeps such a value from getting here.
    auto e = OrvoEvent::createVolumeFade ((juce::uint16) eventId, fadeTimeMilliseconds, targetVolume);
    e.setTimeStamp (getCurrentTimestamp());
    processor->addEventToOwnerChain (e);
}

// Composes the text in a member buffer and not in a juce::String, so building it allocates
// nothing. Id 12 gives "NoteOn with ID12 wasn't found".
void Synth::reportNoteOnNotFound (int eventId) const noexcept
{
    static constexpr char prefix[] = "NoteOn with ID";
    static constexpr char suffix[] = " wasn't found";

    auto* out = noteOnNotFoundText.data();
    // Leaves room for the suffix with its terminating zero; the digits are written only up to this
    // point.
    auto* const end = out + noteOnNotFoundText.size() - sizeof (suffix);

    // The prefix is copied without its terminating zero, so that the digits follow it directly;
    // the suffix is copied with its own, which ends the text.
    std::memcpy (out, prefix, sizeof (prefix) - 1);
    out += sizeof (prefix) - 1;
    out = std::to_chars (out, end, eventId).ptr;
    std::memcpy (out, suffix, sizeof (suffix));

    reportScriptError (noteOnNotFoundText.data());
}

void Synth::addPitchFade (int eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch)
{
    auto* processor = getMidiProcessor();

    // Refused calls do nothing: the messages are composed for nobody.
    if (processor == nullptr || eventId <= 0 || fadeTimeMilliseconds < 0)
        return;

    // The coarse pitch is reduced to one signed byte: -12 stays -12, while 200 becomes -56.
    auto e = OrvoEvent::createPitchFade ((juce::uint16) eventId, fadeTimeMilliseconds,
                                         (int) (juce::int8) (juce::uint8) (targetCoarsePitch & 0xFF), targetFinePitch);
    e.setTimeStamp (getCurrentTimestamp());
    processor->addEventToOwnerChain (e);
}

bool Synth::attachNote (int originalNoteId, int artificialNoteId)
{
    // Needs both the processor and the owner, since the table of attached notes belongs to the
    // owner's MIDI processor chain.
    if (getMidiProcessor() == nullptr || owner == nullptr)
        return false;

    if (auto* chain = owner->getMidiProcessorChain())
    {
        // The table exists only after setFixNoteOnAfterNoteOff() has switched it on, so that call
        // has to come first; without the table the order is reported and the answer is false.
        if (auto* table = chain->getAttachedNoteTable())
            return table->attachNote ((juce::uint16) originalNoteId, (juce::uint16) artificialNoteId);

        reportScriptError ("You must call setFixNoteOnAfterNoteOff() before calling this method");
    }

    return false;
}

void Synth::setFixNoteOnAfterNoteOff (bool shouldBeFixed)
{
    // Does nothing, without a report, when the script is no MIDI processor or has no owner chain.
    if (getMidiProcessor() != nullptr && owner != nullptr)
        if (auto* chain = owner->getMidiProcessorChain())
            chain->setFixNoteOnAfterNoteOff (shouldBeFixed);
}

void Synth::noteOff (int noteNumber)
{
    if (! juce::isPositiveAndBelow (noteNumber, 128))
        { reportScriptError ("Note number must be between 0 and 127"); return; }

    auto* processor = getMidiProcessor();

    if (processor == nullptr)
        return;

    // The channel is fixed to 1, the one playNote() uses; a note started on another channel is
    // ended with addNoteOff() or by its id.
    OrvoEvent e (E::NoteOff, noteNumber, 127, 1);
    // Placed one step after the handled event, so the note-off does not share its timestamp.
    e.setTimeStamp (getCurrentTimestamp() + 1);
    e.setArtificial();

    if (auto* mc = synthController (*this))
        e.setEventId (mc->getEventIdHandler().getEventIdForNoteOff (e));

    processor->addEventToOwnerChain (e);
}

void Synth::noteOffDelayedByEventId (int eventId, int timestamp)
{
    auto* processor = getMidiProcessor();

    if (processor == nullptr)
        { reportScriptError ("Can't call this outside of MIDI script processors"); return; }

    auto* mc = synthController (*this);

    if (mc == nullptr)
        return;

    // Popping hands back the stored note-on and takes it out of the handler, so a second call with
    // the same id comes back empty.
    const auto noteOn = mc->getEventIdHandler().popNoteOnFromEventId (eventId);
    // A negative delay counts as 0: with the handled event at 32, both -10 and 0 give 32.
    const auto when = juce::jmax (0, timestamp) + getCurrentTimestamp();

    if (noteOn.isEmpty())
    {
        // No held note-on has this id, so there is no note number or channel to build a note-off
        // from. The processor gets the id and the new time instead.
        processor->setArtificialTimestamp ((juce::uint16) eventId, when);
        return;
    }

    // Note number and channel come from the stored note-on, so the script needs nothing but the
    // id.
    OrvoEvent e (E::NoteOff, noteOn.getNoteNumber(), 1, noteOn.getChannel());
    e.setEventId (noteOn.getEventId());
    e.setTimeStamp (when);

    // The mark is copied from the note-on, because a real key's note can be ended by its id too,
    // and its note-off must then stay a real one.
    if (noteOn.isArtificial())
        e.setArtificial();

    processor->addEventToOwnerChain (e);
}

void Synth::sendController (int number, int value)
{
    auto* processor = getMidiProcessor();

    if (processor == nullptr)               { reportScriptError ("Only valid in MidiProcessors"); return; }
    if (number < 0)                         { reportScriptError ("CC number must be positive"); return; }

    // The same value ranges as in addController(); the channel is fixed to 1 and the time is that
    // of the handled event.
    if (number == OrvoEvent::pitchBendControllerNumber)
    {
        if (! juce::isPositiveAndBelow (value, 16384))
            { reportScriptError ("CC value must be between 0 and 16383"); return; }
    }
    else if (! juce::isPositiveAndBelow (value, 128))
    {
        reportScriptError ("CC value must be between 0 and 127");
        return;
    }

    auto e = makeControllerEvent (number, value, 1);
    e.setTimeStamp (getCurrentTimestamp());
    e.setArtificial();
    processor->addEventToOwnerChain (e);
}

int Synth::addMessageFromHolder (const juce::var& holderValue)
{
    auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (holderValue.getObject());

    // A refused call answers 0 here, where the note-on calls answer -1.
    if (holder == nullptr)
        { reportScriptError ("Not a message holder"); return 0; }

    auto* processor = getMidiProcessor();

    if (processor == nullptr)
        { reportScriptError ("Only valid in MidiProcessors"); return 0; }

    // Works on a copy, so the artificial mark set below does not reach the holder's own message
    // and the script can use the holder again.
    auto e = holder->getMessageCopy();

    if (e.isEmpty())
        { reportScriptError ("Event is empty"); return 0; }

    e.setArtificial();

    if (e.isNoteOn())
    {
        // Only note-ons pass through the id handler; other events keep the id they had in the
        // holder, and that one is returned.
        if (auto* mc = synthController (*this))
            mc->getEventIdHandler().pushArtificialNoteOn (e);

        // The holder's number byte can hold any byte: only keys have an id slot.
        if (juce::isPositiveAndBelow (e.getNoteNumber(), (int) noteOnIds.size()))
            noteOnIds[(size_t) e.getNoteNumber()] = e.getEventId();
    }

    // The holder's timestamp is the event's place in the block as it stands, the way
    // Message.getTimestamp() answers it: adding the handled event's timestamp again would move
    // a copied event twice as far.
    processor->addEventToOwnerChain (e);
    return e.getEventId();
}

//==============================================================================
void Synth::startTimer (double seconds)
{
    // A timer needs the processor, which remembers the slot, and the owner, which runs it.
    auto* processor = getMidiProcessor();

    if (processor == nullptr || owner == nullptr)
        { reportScriptError ("Timers only work in MIDI processors!"); return; }

    if (areCallbacksDeferred())
    {
        // The timer may have been started before the callbacks were deferred. Its synth slot is
        // stopped first, or the script would get ticks from both timers.
        if (const auto slot = processor->getTimerSlotIndex(); slot >= 0)
            owner->stopSynthTimer (slot);

        // Whole milliseconds, cut off: 0.0405 s gives 40. Less than one millisecond gives 0, which
        // stops the own timer.
        setOwnTimerInterval ((int) (seconds * 1000.0));
        processor->setTimerSlotIndex (-1);
        return;
    }

    // A script that already has a slot keeps it, so calling startTimer() again changes the
    // interval and doesn't use up a second one of the shared slots.
    auto slot = processor->getTimerSlotIndex();

    if (slot < 0)
        slot = owner->getFreeTimerSlot();

    if (slot < 0)
        { reportScriptError ("All 4 timers are used"); return; }

    processor->setTimerSlotIndex (slot);
    // The start counts from the handled event's timestamp, so the timer keeps its place inside the
    // block.
    owner->startSynthTimer (slot, seconds, getCurrentTimestamp());
}

void Synth::stopTimer()
{
    auto* processor = getMidiProcessor();

    if (processor == nullptr || owner == nullptr)
        return;

    // The slot is stopped in both modes, so one left from before a change of mode does not tick
    // on.
    if (const auto slot = processor->getTimerSlotIndex(); slot >= 0)
        owner->stopSynthTimer (slot);

    if (areCallbacksDeferred())
        setOwnTimerInterval (0);
    else
        processor->setTimerSlotIndex (-1);
}

bool Synth::isCalledFromAudioThread() const noexcept
{
    // The owner is asked first, since it may know about an audio callback that the controller's
    // lookup does not name. Without a controller the answer rests on the owner alone.
    if (auto* o = getScriptProcessor(); o != nullptr && o->isOnAudioThread())
        return true;

    auto* mc = synthController (*this);

    if (mc == nullptr)
        return false;

    const auto thread = mc->getKillStateHandler().getCurrentThread();
    return thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::AudioExportThread;
}

void Synth::setOwnTimerInterval (int intervalMs)
{
    // A juce::Timer starts and stops under the timer thread's lock and may grow its list.
    if (ownTimerStarter != nullptr && isCalledFromAudioThread())
    {
        // A negative interval is raised to 0, which means "stop"; so a negative value can't be
        // confused with the marker for no request.
        ownTimerStarter->request (juce::jmax (0, intervalMs));
        return;
    }

    // Drops a request from the audio thread that has not been served yet. Otherwise it would be
    // served after this call and undo the newer interval.
    if (ownTimerStarter != nullptr)
        ownTimerStarter->pendingInterval.store (OwnTimerStarter::noRequest);

    if (intervalMs > 0)
        controls->startOwnTimer (intervalMs);
    else
        controls->stopOwnTimer();
}

int Synth::getOwnTimerInterval() const
{
    // A pending request wins over the real timer, so a script that has just called startTimer() on
    // the audio thread reads its new interval back although the timer is not running yet.
    if (ownTimerStarter != nullptr)
        if (const auto pending = ownTimerStarter->pendingInterval.load(); pending != OwnTimerStarter::noRequest)
            return pending;

    return controls->getOwnTimerInterval();
}

void Synth::OwnTimerStarter::request (int intervalMs) noexcept
{
    // The interval is stored before the start is asked for, so the tick that follows finds it.
    // Several requests before one tick leave only the last.
    pendingInterval.store (intervalMs);
    requestStart();
}

void Synth::OwnTimerStarter::timerCallback()
{
    // Stopped before the request is read: one made from now on starts the starter again.
    stop();

    // Takes the request and clears it in one step, so a request stored at the same moment is
    // either read now or left for the next tick, not lost.
    const auto interval = pendingInterval.exchange (noRequest);
    const juce::ScopedLock sl (synthLock);

    // The lock taken above keeps release() from clearing the pointer while this tick uses the
    // synth. After a release the pointer is null and the tick ends here.
    if (interval == noRequest || synth == nullptr || synth->controls == nullptr)
        return;

    // Callbacks switched back to the audio thread meanwhile use the synth's timer slots.
    if (interval > 0 && synth->areCallbacksDeferred())
        synth->controls->startOwnTimer (interval);
    else if (interval == 0)
        synth->controls->stopOwnTimer();
}

// Takes the starter over from a synth that is going away. It is deleted on return when the caller
// is on the message thread or no message manager exists; otherwise a posted message deletes it.
void Synth::OwnTimerStarter::release (std::unique_ptr<OwnTimerStarter> starter)
{
    if (starter == nullptr)
        return;

    {
        // Waits for a tick that is using the synth. The inner block ends the lock before the
        // starter, which owns the lock, can be deleted.
        const juce::ScopedLock sl (starter->synthLock);
        starter->synth = nullptr;
    }

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
        return;

    // Its ticks run on the message thread: deleted there, it is never deleted inside one. When
    // the message can't be posted, no loop runs ticks either, and it goes here.
    std::shared_ptr<OwnTimerStarter> last (std::move (starter));
    // The empty callback exists only for what it holds: the starter goes when the callback is
    // destroyed. It is a shared_ptr because callAsync() stores a std::function, which must be
    // copyable.
    juce::MessageManager::callAsync ([last = std::move (last)] {});
}

bool Synth::isTimerRunning() const
{
    // Which timer counts depends on the mode at the time of the question, so the two clocks are
    // not mixed.
    if (areCallbacksDeferred())
        return getOwnTimerInterval() > 0;

    return getTimerInterval() != 0.0;
}

double Synth::getTimerInterval() const
{
    // The own timer counts milliseconds and scripts count seconds: 40 becomes 0.04.
    if (areCallbacksDeferred())
        return getOwnTimerInterval() / 1000.0;

    auto* processor = getMidiProcessor();

    // A slot index below 0 means that no timer was started; it is tested here so that it does not
    // reach the owner as an index.
    if (processor == nullptr || owner == nullptr || processor->getTimerSlotIndex() < 0)
        return 0.0;

    return owner->getTimerInterval (processor->getTimerSlotIndex());
}

void Synth::addToFront (bool shouldBeFront)
{
    if (controls != nullptr)
        controls->setFrontInterface (shouldBeFront);
}

void Synth::deferCallbacks (bool makeAsynchronous)
{
    if (controls != nullptr)
        controls->setCallbacksDeferred (makeAsynchronous);
}

//==============================================================================
void Synth::setClockSpeed (int clockSpeed)
{
    // The exponent is log2 of the speed minus 2: speed 4 gives 0, speed 16 gives 2 and speed 1
    // gives -2. Speed 0 has no logarithm and stands for the clock being off.
    int exponent = 0;

    switch (clockSpeed)
    {
        case 0:  exponent = ModulatorSynth::clockOff; break;
        case 1:  exponent = -2; break;
        case 2:  exponent = -1; break;
        case 4:  exponent = 0; break;
        case 8:  exponent = 1; break;
        case 16: exponent = 2; break;
        case 32: exponent = 3; break;
        // Values between the powers of two, such as 3, are reported and leave the owner's clock as
        // it was.
        default: { reportScriptError ("Unknown clockspeed. Use 1,2,4,8,16 or 32"); return; }
    }

    if (owner != nullptr)
        owner->setClockSpeedExponent (exponent);
}

void Synth::setModulatorAttribute (int chainId, int modulatorIndex, int attributeIndex, float newValue)
{
    if (owner == nullptr)
        return;

    if (chainId != 1 && chainId != 2)
        { reportScriptError ("No valid chainType - 1= GainModulation, 2=PitchModulation"); return; }

    const bool isPitch = chainId == 2;
    auto* chain = isPitch ? owner->getPitchChain() : owner->getGainChain();
    Processor* p = nullptr;

    // The index is a position in the chain, as getModulatorIndex() returns it; -1 from a failed
    // search is refused here like any other index out of range.
    if (chain != nullptr && juce::isPositiveAndBelow (modulatorIndex, chain->getHandler()->getNumProcessors()))
        p = chain->getHandler()->getProcessor (modulatorIndex);

    if (p == nullptr)
    {
        reportScriptError (isPitch ? "No Modulator found in PitchModulation at index" : "No Modulator found in GainModulation at index");
        return;
    }

    // Two negative indexes address what is no ordinary attribute: -12 the intensity and -13 the
    // bypass state. The rest go to the module as they are.
    if (attributeIndex == -12)
    {
        // For pitch the script gives semitones, which become a frequency ratio: 12 gives 2.0, -12
        // gives 0.5, and 24 would give 4.0 but is limited to 2.0. The gain chain takes the value
        // unchanged.
        if (auto* m = dynamic_cast<Modulation*> (p))
            m->setIntensity (isPitch ? juce::jlimit (0.5f, 2.0f, std::pow (2.0f, newValue / 12.0f)) : newValue);
    }
    else if (attributeIndex == -13)
    {
        // Only exactly 1 bypasses the module; any other value, 0.5 included, switches it on.
        p->setBypassed (newValue == 1.0f, dispatch::DispatchType::send);
    }
    else
    {
        p->setAttribute (attributeIndex, newValue, dispatch::DispatchType::ignore);
    }
}

int Synth::getModulatorIndex (int chainId, const juce::String& id) const
{
    if (owner == nullptr || (chainId != 1 && chainId != 2))
        return -1;

    auto* chain = chainId == 2 ? owner->getPitchChain() : owner->getGainChain();

    if (chain == nullptr)
        return -1;

    auto* handler = chain->getHandler();

    // The first match wins. The position holds only until modules are added to or removed from the
    // chain.
    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (handler->getProcessor (i)->getId() == id)
            return i;

    return -1;
}

void Synth::setMacroControl (int macroIndex, float newValue)
{
    auto* chain = dynamic_cast<ModulatorSynthChain*> (owner);

    if (chain == nullptr)
        { reportScriptError ("setMacroControl() can only be called on ModulatorSynthChains"); return; }

    // Scripts count macros from 1, the chain from 0: macro 3 is passed on as 2.
    if (macroIndex < 1 || macroIndex > MacroControlBroadcaster::numMacroControls)
        { reportScriptError ("macroIndex must be between 1 and 8!"); return; }

    chain->setMacroControl (macroIndex - 1, newValue, juce::sendNotification);
}

juce::var Synth::getIdList (const juce::String& typeName) const
{
    auto* scriptOwner = getScriptProcessor();

    // Outside onInit the result is undefined, which a script can tell from the empty array of a
    // search without matches.
    if (scriptOwner == nullptr || ! scriptOwner->isInOnInit() || owner == nullptr)
        return juce::var::undefined();

    juce::Array<juce::var> ids;
    auto* self = scriptOwner->getScriptMidiProcessor();
    ProcessorIterator<Processor> it (owner);

    // getName() is compared with the wanted type and getId() is what the script gets. The script's
    // own processor is left out, so it doesn't list itself.
    while (auto* p = it.next())
        if (p != self && p->getName() == typeName)
            ids.add (p->getId());

    return ids;
}

int Synth::getNumChildSynths() const
{
    // An empty chain answers 0; -1 means that the owner is no synth chain and can't have child
    // synths.
    if (auto* chain = dynamic_cast<ModulatorSynthChain*> (owner))
        return chain->getHandler()->getNumProcessors();

    return -1;
}

//==============================================================================
ScriptingObjects::ScriptingMidiProcessor::MidiPlayerFactory Synth::makeMidiPlayerFactory() const
{
    // The factory is given the engine as it is at this moment, or null when there is no message
    // object.
    return ScriptingObjects::ScriptedMidiPlayer::makeFactory (message != nullptr ? message->getEngine() : nullptr);
}

juce::var Synth::getMidiPlayer (const juce::String& playerId)
{
    auto* mc = synthController (*this);
    // Searches the whole tree from the main synth chain and does not ask for onInit, unlike the
    // lookups below the owner.
    auto* found = mc != nullptr ? findProcessorWithId (mc->getMainSynthChain(), playerId) : nullptr;
    auto* player = dynamic_cast<MidiPlayer*> (found);

    // Two different reports, so the script's writer can tell a mistyped id from the id of another
    // kind of module. The player object is made in both cases, around a null player.
    if (found == nullptr)
        lastLookupReport = playerId + " was not found";
    else if (player == nullptr)
        lastLookupReport = playerId + " is not a MIDI Player";

    auto* engine = message != nullptr ? message->getEngine() : nullptr;
    return juce::var (new ScriptingObjects::ScriptedMidiPlayer (getScriptProcessor(), engine, player));
}

juce::var Synth::getWavetableController (const juce::String& processorId)
{
    auto* mc = synthController (*this);

    // A new object is heap memory: a MIDI callback on the audio thread gets undefined.
    if (mc != nullptr)
    {
        const auto thread = mc->getKillStateHandler().getCurrentThread();

        if (thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::AudioExportThread
             || (getScriptProcessor() != nullptr && getScriptProcessor()->isOnAudioThread()))
            return juce::var::undefined();
    }

    // Looks through the whole tree by id and checks the type afterwards, as getMidiPlayer() does;
    // a wrong type gives a controller without a synth and its own report.
    auto* found = mc != nullptr ? findProcessorWithId (mc->getMainSynthChain(), processorId) : nullptr;
    auto* wavetableSynth = dynamic_cast<WavetableSynth*> (found);

    if (found == nullptr)
        lastLookupReport = processorId + " was not found";
    else if (wavetableSynth == nullptr)
        lastLookupReport = processorId + " is not a wavetable synth";

    auto* engine = message != nullptr ? message->getEngine() : nullptr;
    return juce::var (new ScriptingObjects::ScriptWavetableController (getScriptProcessor(), engine, wavetableSynth));
}

//==============================================================================
ProcessorWithExternalData* Synth::findDataModule (const char* callName, const juce::String& id, std::optional<kurn::ExternalData::DataType> neededKind)
{
    // Shares the onInit rule with the other lookups below the owner. The call name is a parameter
    // so that the report names the function the script called.
    if (! isLookupAllowed (*this))
    {
        lastLookupReport = "Call of " + juce::String (callName) + " outside of " + "onInit" + " callback";
        return nullptr;
    }

    ProcessorIterator<Processor> it (owner);

    // A module with the right id but without the needed kind of data does not stop the loop, so a
    // later one with the same id can still match. With no kind given, the first module with
    // external data and this id is returned.
    while (auto* p = it.next())
        if (auto* m = dynamic_cast<ProcessorWithExternalData*> (p); m != nullptr && p->getId() == id)
            if (! neededKind.has_value() || m->getNumDataObjects (*neededKind) > 0)
                return m;

    lastLookupReport = id + " was not found. ";
    return nullptr;
}

} // namespace ScriptingApi
} // namespace orvo
