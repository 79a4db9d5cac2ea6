/*
 * Lets a script steer the group layers of a sampler: layer properties, the active group, and
 * delay, fade, length and volume of group voices. Most methods hold the sampler with HeldSampler,
 * take the audio lock through AudioSide, resolve the layer and pass a converted group value to the
 * manager. Where the sounds are locked too, that happens between these two steps. Methods that
 * allocate or walk the sounds turn back on the audio thread. Note maps and gain tracking marks are
 * kept here as atomics, so they can be read without the audio lock, and refusals land in a single
 * text buffer read by getLastReport().
 */
#include "scripting/objects/ScriptingComplexGroupManager.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/sampler/ComplexGroupManagerLayer.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "scripting/objects/ProcessorHandle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // Unchecked cast: the lambdas below are registered by this class's constructor and count on
    // getting that same object back.
    ScriptingComplexGroupManager& manager (ApiClass* a)    { return *static_cast<ScriptingComplexGroupManager*> (a); }

    // The texts that end in a blank are prefixes: report() appends the offending value, so layer 7
    // reads "Illegal layer index 7". The others are complete sentences.
    constexpr const char* illegalLayer = "Illegal layer index ";
    constexpr const char* illegalProperty = "Illegal property ";
    constexpr const char* ignoreFlagRefused = "cannot use IgnoreFlag here";
    constexpr const char* gainTrackingIgnoreFlag = "Can't use this function with the ignore flag";
    constexpr const char* noteMapMissing = "You need to call createNoteMap() with the given layer index before using this method";
    constexpr const char* gainTrackingMissing = "You must call setEnableGainTracking with a matching layer & group index";
    constexpr const char* notRealtimeSafe = "This function only works with callable objects that are realtime safe";

    constexpr int numKeys = 128;

    /** The group value a sound has in the layer: 0 for none, 255 for an ignored sound. */
    std::uint8_t valueOfSound (const ComplexGroupManager& gm, const juce::SynthesiserSound* sound, int layer) noexcept
    {
        // A null sound and a sound without a bitmask both count as having no group, so callers can
        // pass a voice's sound without testing it.
        auto* s = dynamic_cast<const SynthSoundWithBitmask*> (sound);
        return s != nullptr ? gm.getLayerValue (s->getBitmask(), (std::uint8_t) layer) : (std::uint8_t) 0;
    }

    /** A "matrixString" array as the text the choke layer reads: a digit per entry 0..9, "X"
        for 255; other entries have no character.
    */
    juce::String matrixTextOf (const juce::Array<juce::var>& entries)
    {
        juce::String text;

        for (const auto& e : entries)
        {
            if (! (e.isInt() || e.isInt64() || e.isDouble() || e.isBool()))
                continue;

            const auto n = (double) e;

            // The list 0, 3, 255, 12, 1.5 becomes "03X": 12 and 1.5 have no character and leave no
            // gap, so later entries move up. A bool counts as 0 or 1.
            if (n == (double) ComplexGroupManager::ignoreValue)
                text << "X";
            else if (n >= 0.0 && n <= 9.0 && n == std::floor (n))
                text << juce::String ((int) n);
        }

        return text;
    }

    /** A "tokens" array as the comma-separated group names the manager splits. */
    juce::String tokenTextOf (const juce::Array<juce::var>& entries)
    {
        juce::StringArray names;

        for (const auto& e : entries)
            names.add (e.toString());

        // The names "soft" and "hard" become "soft,hard". As the comma is the separator, a name
        // must not contain one.
        return names.joinIntoString (",");
    }
}

//==============================================================================
ScriptingComplexGroupManager::GroupCallback::GroupCallback (ScriptingComplexGroupManager& owner, OrvoJavascriptEngine* e,
                                                            const juce::var& function)
    : holder (owner.getScriptProcessor(), &owner, e, function, 1),
      argument (0)
{
}

void ScriptingComplexGroupManager::GroupCallback::onVoiceStart (std::uint8_t groupValue)
{
    // The script hears the zero-based index that it uses elsewhere: group value 3 arrives as 2,
    // while the ignore flag arrives unchanged. The argument is a member, so its address stays
    // valid for the whole call.
    argument = toGroupIndex (groupValue);
    holder.callSync (&argument, 1);
}

//==============================================================================
ScriptingComplexGroupManager::HeldSampler::HeldSampler (const ScriptingComplexGroupManager& o)
    : HeldProcessor (o.controller != nullptr ? &o.controller->getProcessorJobRegistry() : nullptr,
                     o.sampler, o.isCalledFromAudioThread())
{
}

ComplexGroupManager* ScriptingComplexGroupManager::HeldSampler::getGroupManager() const noexcept
{
    // An empty hold and a sampler without a manager look the same to callers: both give null,
    // which findLayer() and toLayer() turn into -1.
    return get() != nullptr ? get()->getGroupManager() : nullptr;
}

//==============================================================================
ScriptingComplexGroupManager::AudioSide::AudioSide (const ScriptingComplexGroupManager& o, const HeldSampler& s)
    : lock (o.getMainController(), LockHelpers::AudioLock,
            s.get() != nullptr && s.get()->isLive() && ! o.isCalledFromAudioThread())
{
}

//==============================================================================
ScriptingComplexGroupManager::ScriptingComplexGroupManager (ScriptEngineOwner* owner, ModulatorSampler* s, OrvoJavascriptEngine* e)
    : ConstScriptingObject (owner, 1),
      engine (e),
      sampler (s),
      controller (s != nullptr ? s->getMainController() : nullptr)
{
    addConstant ("IgnoreFlag", ignoreFlag);

    // Methods that get the layer as an untouched value accept a layer id or an index, because they
    // resolve it with findLayer(). Where a lambda casts the layer to int, the method expects an
    // index.
    addFunction2 ("getLayerProperty", [] (ApiClass* a, V layer, V propertyId) -> V
    {
        return manager (a).getLayerProperty (layer, propertyId.toString());
    });

    addFunction3 ("setLayerProperty", [] (ApiClass* a, V layer, V propertyId, V value) -> V
    {
        manager (a).setLayerProperty (layer, propertyId.toString(), value);
        return V::undefined();
    });

    addFunction1 ("getLayerIndex", [] (ApiClass* a, V layerId) -> V { return manager (a).getLayerIndex (layerId); });
    addFunction1 ("getNumGroupsInLayer", [] (ApiClass* a, V layer) -> V { return manager (a).getNumGroupsInLayer ((int) layer); });

    addFunction2 ("setActiveGroup", [] (ApiClass* a, V layer, V group) -> V
    {
        manager (a).setActiveGroup ((int) layer, (int) group);
        return V::undefined();
    });

    addFunction1 ("createNoteMap", [] (ApiClass* a, V layer) -> V
    {
        manager (a).createNoteMap (layer);
        return V::undefined();
    });

    addFunction2 ("isNoteNumberMapped", [] (ApiClass* a, V layer, V noteNumber) -> V
    {
        return manager (a).isNoteNumberMapped ((int) layer, (int) noteNumber);
    });

    addFunction3 ("setEnableGainTracking", [] (ApiClass* a, V layer, V group, V shouldBeActive) -> V
    {
        manager (a).setEnableGainTracking (layer, (int) group, (bool) shouldBeActive);
        return V::undefined();
    });

    addFunction3 ("getCurrentPeak", [] (ApiClass* a, V layer, V group, V eventId) -> V
    {
        return manager (a).getCurrentPeak ((int) layer, (int) group, (int) eventId);
    });

    addFunction2 ("registerGroupStartCallback", [] (ApiClass* a, V layer, V callback) -> V
    {
        manager (a).registerGroupStartCallback (layer, callback);
        return V::undefined();
    });

    addFunction3 ("delayGroupEvent", [] (ApiClass* a, V layer, V group, V delay) -> V
    {
        manager (a).delayGroupEvent ((int) layer, (int) group, (double) delay);
        return V::undefined();
    });

    addFunction3 ("addGroupEventStartOffset", [] (ApiClass* a, V layer, V group, V offset) -> V
    {
        manager (a).addGroupEventStartOffset ((int) layer, (int) group, (double) offset);
        return V::undefined();
    });

    addFunction4 ("fadeInGroupEvent", [] (ApiClass* a, V layer, V group, V fadeTimeMs, V targetGainDb) -> V
    {
        manager (a).fadeInGroupEvent ((int) layer, (int) group, (double) fadeTimeMs, (double) targetGainDb);
        return V::undefined();
    });

    addFunction3 ("setFixedGroupEventLength", [] (ApiClass* a, V layer, V group, V numSamples) -> V
    {
        manager (a).setFixedGroupEventLength ((int) layer, (int) group, (double) numSamples);
        return V::undefined();
    });

    addFunction3 ("fadeOutGroupEvent", [] (ApiClass* a, V layer, V group, V fadeTimeMs) -> V
    {
        manager (a).fadeOutGroupEvent ((int) layer, (int) group, (double) fadeTimeMs);
        return V::undefined();
    });

    addFunction3 ("setGroupVolume", [] (ApiClass* a, V layer, V group, V gainFactor) -> V
    {
        manager (a).setGroupVolume ((int) layer, (int) group, (double) gainFactor);
        return V::undefined();
    });
}

ScriptingComplexGroupManager::~ScriptingComplexGroupManager()
{
    // The audio thread may be inside a callback of this object: the callbacks go while it
    // renders no block, and the manager's weak references read empty from then on.
    const HeldSampler held (*this);
    // Declared after the hold and therefore destroyed before it: the audio lock is released while
    // the sampler is still held. Every method that uses both keeps this order. AudioSide asks for
    // the lock only if the sampler is live and the caller is not on the audio thread.
    const AudioSide side (*this, held);
    groupCallbacks.clear();
}

juce::Identifier ScriptingComplexGroupManager::getObjectName() const
{
    static const juce::Identifier id ("ComplexGroupManager");
    return id;
}

//==============================================================================
std::uint8_t ScriptingComplexGroupManager::toGroupValue (int groupIndex) noexcept
{
    // Group indices start at 0, but a stored 0 means that a sound has no group, so values are
    // shifted by one: index 0 becomes 1 and index 4 becomes 5. The flag is tested on the low byte
    // before the shift, so with a flag of 255 an index of -1 also counts as the flag, and no index
    // ends up as 0.
    if ((groupIndex & 0xff) == ignoreFlag)
        return (std::uint8_t) ignoreFlag;

    return (std::uint8_t) (groupIndex + 1);
}

int ScriptingComplexGroupManager::toGroupIndex (std::uint8_t groupValue) noexcept
{
    // Reverses toGroupValue(): 5 becomes 4, and 0, a sound without a group, becomes -1. The flag
    // must be tested first, or it would be shifted as well.
    return groupValue == ignoreFlag ? ignoreFlag : (int) groupValue - 1;
}

//==============================================================================
bool ScriptingComplexGroupManager::isCalledFromAudioThread() const noexcept
{
    // Two sources are asked: the script processor's own check, then the controller's record of the
    // current thread, which also covers the audio export thread. Without a controller the first
    // answer decides alone.
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return true;

    if (controller == nullptr)
        return false;

    const auto thread = controller->getKillStateHandler().getCurrentThread();
    return thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::AudioExportThread;
}

int ScriptingComplexGroupManager::toLayer (ComplexGroupManager* gm, int layerIndex) noexcept
{
    // The quiet counterpart of findLayer(): it takes an index only and gives -1 for a missing
    // manager or an index out of range, without writing a report.
    return gm != nullptr && juce::isPositiveAndBelow (layerIndex, gm->getNumLayers()) ? layerIndex : -1;
}

//==============================================================================
void ScriptingComplexGroupManager::report (const char* text, const juce::var* value) const noexcept
{
    // Only a try-lock, because the audio thread reports too and must not wait. If another thread
    // is writing or reading the text at that moment, this report is dropped.
    const juce::SpinLock::ScopedTryLockType sl (reportLock);

    if (! sl.isLocked())
        return;

    auto* out = lastReport.data();
    const auto size = lastReport.size();

    if (value == nullptr || value->isVoid() || value->isUndefined())
    {
        // The buffer holds one report, so each new one replaces the last. snprintf cuts a text
        // that is too long and still ends it with a zero.
        std::snprintf (out, size, "%s", text);
        return;
    }

    if (value->isString())
    {
        // The text of a string value is shared, not copied.
        const auto s = value->toString();
        std::snprintf (out, size, "%s%s", text, s.toRawUTF8());
        return;
    }

    if (value->isInt() || value->isInt64() || value->isBool())
    {
        std::snprintf (out, size, "%s%lld", text, (long long) (juce::int64) *value);
        return;
    }

    // Other values make a new text: only where allocating is allowed.
    if (! isCalledFromAudioThread())
    {
        const auto s = value->toString();
        std::snprintf (out, size, "%s%s", text, s.toRawUTF8());
        return;
    }

    // Only the audio thread gets this far. A double is printed straight into the buffer; for other
    // kinds of value the bare text has to do, since turning them into a string would allocate.
    if (value->isDouble())
        std::snprintf (out, size, "%s%g", text, (double) *value);
    else
        std::snprintf (out, size, "%s", text);
}

juce::String ScriptingComplexGroupManager::getLastReport() const
{
    // Unlike report(), this waits for the lock, so the copy is made from a finished text and never
    // from one half written.
    const juce::SpinLock::ScopedLockType sl (reportLock);
    return juce::String::fromUTF8 (lastReport.data());
}

//==============================================================================
int ScriptingComplexGroupManager::getLayerIndex (const juce::var& layerIdOrIndex) const
{
    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    return findLayer (held.getGroupManager(), layerIdOrIndex);
}

int ScriptingComplexGroupManager::findLayer (ComplexGroupManager* gm, const juce::var& layerIdOrIndex) const
{
    // An unknown id gives a plain -1 without a report, so a script can ask whether a layer exists.
    // Only the values that reach the end of the method are reported, which includes any value at
    // all when there is no manager.
    if (gm != nullptr && layerIdOrIndex.isString())
    {
        // Compared as texts: a new identifier would go through the string pool's lock.
        const auto id = layerIdOrIndex.toString();

        for (int i = 0; i < gm->getNumLayers(); ++i)
            if (gm->getLayerId ((std::uint8_t) i).toString() == id)
                return i;

        return -1;
    }

    if (gm != nullptr && (layerIdOrIndex.isInt() || layerIdOrIndex.isInt64() || layerIdOrIndex.isDouble()))
    {
        // Compared in 64 bits before narrowing: 4294967296 is refused here, while a direct cast to
        // int would wrap it to 0 and pick the first layer. A fraction is cut off, so 1.7 means
        // layer 1.
        const auto index = (juce::int64) layerIdOrIndex;

        if (index >= 0 && index < gm->getNumLayers())
            return (int) index;
    }

    report (illegalLayer, &layerIdOrIndex);
    return -1;
}

juce::var ScriptingComplexGroupManager::getLayerProperty (const juce::var& layerIdOrIndex, const juce::String& propertyId) const
{
    if (isCalledFromAudioThread())
        return V::undefined();

    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();
    const auto layer = findLayer (gm, layerIdOrIndex);

    if (layer == -1 || gm == nullptr)
        return V::undefined();

    // The empty text is tested first because a JUCE Identifier must not be made from one. Only
    // names the manager knows as layer properties pass, so a misspelt name gives a report and not
    // a silent undefined.
    if (propertyId.isEmpty() || ! ComplexGroupManager::isLayerProperty (juce::Identifier (propertyId)))
    {
        const V name (propertyId);
        report (illegalProperty, &name);
        return V::undefined();
    }

    const juce::Identifier id (propertyId);
    return ComplexGroupManager::convertLayerPropertyForScript (id, gm->getLayer (layer)->data.getProperty (id));
}

void ScriptingComplexGroupManager::setLayerProperty (const juce::var& layerIdOrIndex, const juce::String& propertyId, const juce::var& value)
{
    if (isCalledFromAudioThread())
        return;

    // A value that changes the layout makes the manager rebuild: it takes the audio lock and
    // then walks the sounds. A map load holds the sounds for its whole length and takes the
    // audio lock inside it, so the write takes the sounds first, in the load's order; the
    // map's manager and its layer trees also stay in place until the write is done.
    // The sampler is held first: its removal waits for the write.
    const HeldSampler held (*this);
    // Optional because an empty hold has no sound lock to take. It is declared after the hold, so
    // the sounds are released before the sampler is let go.
    std::optional<SpinReadWriteLock::ScopedWriteLock> holdSounds;

    if (auto* s = held.get())
        holdSounds.emplace (s->getSoundLock());

    auto* gm = held.getGroupManager();
    // The audio lock covers just the lookup and is gone when the lambda returns. It must not still
    // be held at the write below, since the manager takes it itself when it rebuilds.
    const auto layer = [&] { const AudioSide side (*this, held); return findLayer (gm, layerIdOrIndex); }();

    if (layer == -1 || gm == nullptr)
        return;

    if (propertyId.isEmpty() || ! ComplexGroupManager::isLayerProperty (juce::Identifier (propertyId)))
    {
        const V name (propertyId);
        report (illegalProperty, &name);
        return;
    }

    const juce::Identifier id (propertyId);
    auto stored = value;

    // Only arrays for these two properties are rewritten as text. A script may also pass the
    // finished text, which is stored as it is, like any value for another property.
    if (const auto* entries = value.getArray())
    {
        if (id == GroupLayerIds::matrixString)
            stored = matrixTextOf (*entries);
        else if (id == GroupLayerIds::tokens)
            stored = tokenTextOf (*entries);
    }

    // The tree is the layer's own: the manager makes the layers anew when it changes.
    auto data = gm->getLayer (layer)->data;

    try
    {
        // A ValueTree is a handle to shared data, so writing through this copy changes the layer's
        // own tree. Its listeners run inside the call, which is how the manager's refusal can
        // arrive here as an exception. Without an undo manager the change is no undo step.
        data.setProperty (id, stored, nullptr);
    }
    catch (const juce::Result& refusal)
    {
        // The manager refused the layout the new value makes; the layers it could make stay.
        const V message (refusal.getErrorMessage());
        report ("", &message);
    }
}

int ScriptingComplexGroupManager::getNumGroupsInLayer (int layerIndex) const
{
    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();
    const auto layer = toLayer (gm, layerIndex);
    // An invalid index counts as a layer without groups and leaves no report, because toLayer() is
    // silent.
    return layer != -1 ? gm->getNumGroups ((std::uint8_t) layer) : 0;
}

void ScriptingComplexGroupManager::setActiveGroup (int layerIndex, int groupIndex)
{
    const auto value = toGroupValue (groupIndex);

    // Refused before any lock is taken: the flag marks sounds that the layer ignores and names no
    // group that could be made active. An index of -1 ends here as well, since its low byte equals
    // a flag of 255.
    if (value == ignoreFlag)
    {
        report (ignoreFlagRefused);
        return;
    }

    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();

    if (const auto layer = toLayer (gm, layerIndex); layer != -1)
        gm->setLayerValue ((std::uint8_t) layer, value, 3);
}

//==============================================================================
void ScriptingComplexGroupManager::createNoteMap (const juce::var& layerIdOrIndex)
{
    // Not on the audio thread: it walks every sound of the map.
    if (isCalledFromAudioThread())
        return;

    // The sounds first, then the audio lock: the loading thread changes the sounds in that
    // order as well, and a new map's manager is made while it holds the sounds.
    const HeldSampler held (*this);
    ModulatorSampler::SoundIterator it (held.get());
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();
    const auto layer = findLayer (gm, layerIdOrIndex);

    if (layer == -1 || gm == nullptr)
        return;

    // The map is gathered in local words, one bit per key, and published at the end. Until then
    // isNoteNumberMapped() keeps answering from the previous map.
    std::array<std::uint64_t, numNoteWords> keys {};
    auto empty = true;

    {
        while (auto* sound = it.getNextSound())
        {
            const auto v = valueOfSound (*gm, sound, layer);

            // Sounds without a group and ignored sounds do not count, so a key is mapped only if
            // some real group of the layer plays on it.
            if (v == 0 || v == ignoreFlag)
                continue;

            // The sound's own copy: the message thread may be editing the sample's tree.
            const auto range = sound->getPlayedKeyRange();

            // The end of the range is exclusive: 60 to 61 covers key 60 alone. Clamping keeps the
            // shift below inside the 128 keys, so -5 to 130 sets bits 0 to 127.
            for (int k = juce::jmax (0, range.getStart()); k < juce::jmin (numKeys, range.getEnd()); ++k)
            {
                // Key 70 is bit 6 of word 1. Overlapping sounds set the same bit again, which
                // changes nothing.
                keys[(size_t) (k / 64)] |= (std::uint64_t) 1 << (k % 64);
                empty = false;
            }
        }
    }

    auto& map = noteMaps[(size_t) layer];

    for (int i = 0; i < numNoteWords; ++i)
        map.keys[(size_t) i].store (keys[(size_t) i]);

    map.empty.store (empty);
    // Stored last on purpose: isNoteNumberMapped() reads this flag first, so once it sees the
    // first map as created, the key words are already in place.
    map.created.store (true);
}

bool ScriptingComplexGroupManager::isNoteNumberMapped (int layerIndex, int noteNumber) const
{
    // The index is tested against the number of map slots and not against the manager's layers. No
    // audio lock is needed, because beyond the test for a manager only atomics are read; the
    // temporary hold ends with this condition.
    if (! juce::isPositiveAndBelow (layerIndex, numLayerSlots) || HeldSampler (*this).getGroupManager() == nullptr)
        return false;

    const auto& map = noteMaps[(size_t) layerIndex];

    if (! map.created.load())
    {
        report (noteMapMissing);
        return false;
    }

    if (! juce::isPositiveAndBelow (noteNumber, numKeys))
        return false;

    // Undoes the packing of createNoteMap(): for note 70, word 1 is shifted right by 6 and its
    // lowest bit is the answer.
    return (map.keys[(size_t) (noteNumber / 64)].load() >> (noteNumber % 64) & 1) != 0;
}

//==============================================================================
bool ScriptingComplexGroupManager::hasGainTracking (int layerIndex, std::uint8_t groupValue) const noexcept
{
    if (! juce::isPositiveAndBelow (layerIndex, numLayerSlots))
        return false;

    // Each layer owns 256 bits, one per possible group value. Layer 1 with value 3 is bit 259,
    // which is bit 3 of word 4. setEnableGainTracking() computes the same position, so the two
    // must change together.
    const auto bit = layerIndex * 256 + (int) groupValue;
    return (gainTrackingPairs[(size_t) (bit / 64)].load() >> (bit % 64) & 1) != 0;
}

void ScriptingComplexGroupManager::setEnableGainTracking (const juce::var& layerIdOrIndex, int groupIndex, bool shouldBeActive)
{
    const auto value = toGroupValue (groupIndex);

    if (value == ignoreFlag)
    {
        report (gainTrackingIgnoreFlag);
        return;
    }

    // The samples read files and allocate when they rebuild their data.
    if (isCalledFromAudioThread())
        return;

    // Held until the job is handed over: the sampler's removal waits for it.
    const HeldSampler held (*this);
    auto* s = held.get();
    const auto layer = [&] { const AudioSide side (*this, held); return findLayer (held.getGroupManager(), layerIdOrIndex); }();

    if (layer == -1 || s == nullptr)
        return;

    const auto bit = layer * 256 + (int) value;
    // Records that the method was called for this pair, also when tracking is being switched off;
    // no code here clears the bit. fetch_or leaves the bits that other threads set in the same
    // word untouched.
    gainTrackingPairs[(size_t) (bit / 64)].fetch_or ((std::uint64_t) 1 << (bit % 64));

    // Voices read a sample's data without a lock: the flags change while none plays.
    s->killAllVoicesAndCall ([layer, value, shouldBeActive] (Processor* p)
    {
        auto* target = dynamic_cast<ModulatorSampler*> (p);
        auto* gm = target != nullptr ? target->getGroupManager() : nullptr;

        // The job may run later than this call, so it captures plain values and fetches the
        // sampler's manager again. By then the map may have fewer layers, hence the second test of
        // the index.
        if (gm == nullptr || layer >= gm->getNumLayers())
            return SafeFunctionCall::OK;

        ModulatorSampler::SoundIterator it (target);

        while (auto* sound = it.getNextSound())
        {
            // Only samples of the chosen group are touched. Among their mic positions, those
            // already in the wanted state are passed over, which spares them a rebuild of their
            // data.
            if (valueOfSound (*gm, sound, layer) != value)
                continue;

            // Switched on, a sample makes new data, whose tracked peak starts at 0.
            for (int i = 0; i < sound->getNumMicPositions(); ++i)
                if (auto* mic = sound->getMicPosition (i); mic != nullptr && mic->isReleaseStartAtZero() != shouldBeActive)
                    mic->setReleaseStartAtZero (shouldBeActive);
        }

        return SafeFunctionCall::OK;
    });
}

float ScriptingComplexGroupManager::getCurrentPeak (int layerIndex, int groupIndex, int eventId) const
{
    const auto value = toGroupValue (groupIndex);

    // The missing call is reported, but the search goes on. A sample without release start data
    // then gives 0 in the end.
    if (! hasGainTracking (layerIndex, value))
        report (gainTrackingMissing);

    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();
    auto* voices = gm != nullptr ? gm->getActiveVoices() : nullptr;

    if (voices == nullptr || toLayer (gm, layerIndex) == -1)
        return 0.0f;

    for (int i = 0; i < voices->size(); ++i)
    {
        auto* v = (*voices)[i];

        if ((int) v->getCurrentOrvoEvent().getEventId() != eventId)
            continue;

        // Kept in a local reference for the rest of this round, so the sound stays alive while its
        // data is read.
        const auto sound = v->getCurrentlyPlayingSound();

        // One event can start several voices in different groups, so a voice with the right event
        // but another group is passed over and the search continues.
        if (valueOfSound (*gm, sound.get(), layerIndex) != value)
            continue;

        auto* samplerSound = dynamic_cast<ModulatorSamplerSound*> (sound.get());
        auto* mic = samplerSound != nullptr && samplerSound->getNumMicPositions() > 0 ? samplerSound->getMicPosition (0) : nullptr;
        auto* data = mic != nullptr ? mic->getReleaseStartData() : nullptr;
        // The first voice that matches both event and group decides, and its first mic position
        // speaks for the whole sound. No later voice is tried, even if this one has no data.
        return data != nullptr ? data->trackedPeak : 0.0f;
    }

    return 0.0f;
}

void ScriptingComplexGroupManager::registerGroupStartCallback (const juce::var& layerIdOrIndex, const juce::var& callback)
{
    // A new callback is heap memory.
    if (isCalledFromAudioThread())
        return;

    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();
    const auto layer = findLayer (gm, layerIdOrIndex);
    auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (callback.getObject());

    // A value that cannot be called is dropped without a report of its own, though findLayer() may
    // already have reported the layer.
    if (callable == nullptr)
        return;

    // The function runs when a voice starts, in the middle of audio rendering, so one that might
    // allocate or lock is refused. This test comes before the one for the layer: if both fail,
    // this report replaces the one about the layer.
    if (! callable->isRealtimeSafe())
    {
        report (notRealtimeSafe);
        return;
    }

    if (layer == -1 || gm == nullptr)
        return;

    GroupCallback::Ptr c (new GroupCallback (*this, engine.get(), callback));
    // This list is what keeps the callback alive, because the manager refers to it weakly. Without
    // it the callback would be deleted at the end of this method. Earlier registrations stay in
    // the list, so a further call adds a callback and replaces none.
    groupCallbacks.add (c);
    gm->registerGroupStartCallback ((std::uint8_t) layer, c.get());
}

//==============================================================================
void ScriptingComplexGroupManager::delayGroupEvent (int layerIndex, int groupIndex, double delayInSamples)
{
    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();

    // An invalid layer is ignored silently. The ignore flag is not refused here, as
    // setActiveGroup() does, but goes on to the manager as a group value; the other group event
    // methods treat both cases the same way.
    if (const auto layer = toLayer (gm, layerIndex); layer != -1)
        gm->delayGroupEvent ((std::uint8_t) layer, toGroupValue (groupIndex), delayInSamples);
}

void ScriptingComplexGroupManager::addGroupEventStartOffset (int layerIndex, int groupIndex, double startOffsetSamples)
{
    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();

    if (const auto layer = toLayer (gm, layerIndex); layer != -1)
        gm->addGroupEventStartOffset ((std::uint8_t) layer, toGroupValue (groupIndex), startOffsetSamples);
}

void ScriptingComplexGroupManager::fadeInGroupEvent (int layerIndex, int groupIndex, double fadeInTimeMs, double targetGainDb)
{
    // Decibels become a linear factor: 0 dB gives 1, -6 dB about 0.5. From -100 dB downwards the
    // target is exactly 0, so a fade can end in true silence.
    const auto gain = targetGainDb > -100.0 ? std::pow (10.0, targetGainDb * 0.05) : 0.0;

    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();

    // Scripts give milliseconds and the manager takes seconds: 250 becomes 0.25.
    if (const auto layer = toLayer (gm, layerIndex); layer != -1)
        gm->fadeInGroupEvent ((std::uint8_t) layer, toGroupValue (groupIndex), fadeInTimeMs * 0.001, gain);
}

void ScriptingComplexGroupManager::setFixedGroupEventLength (int layerIndex, int groupIndex, double numSamplesToPlayBeforeFadeout)
{
    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();

    if (const auto layer = toLayer (gm, layerIndex); layer != -1)
        gm->setFixedGroupEventLength ((std::uint8_t) layer, toGroupValue (groupIndex), numSamplesToPlayBeforeFadeout);
}

void ScriptingComplexGroupManager::fadeOutGroupEvent (int layerIndex, int groupIndex, double fadeOutTimeMs)
{
    const auto value = toGroupValue (groupIndex);

    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();
    auto* voices = gm != nullptr ? gm->getActiveVoices() : nullptr;

    // Without a manager, a voice list or a valid layer there is nothing to fade, and no report is
    // made.
    if (voices == nullptr || toLayer (gm, layerIndex) == -1)
        return;

    for (int i = 0; i < voices->size(); ++i)
    {
        auto* v = (*voices)[i];

        // Unlike the fade-in, this acts directly on the voices that are playing now. A voice
        // without a sound has the value 0, which toGroupValue() does not produce, so idle voices
        // are left alone. Every matching voice fades, whatever event started it.
        if (valueOfSound (*gm, v->getCurrentlyPlayingSound().get(), layerIndex) == value)
            v->setVolumeFade (fadeOutTimeMs * 0.001, 0.0f);
    }
}

void ScriptingComplexGroupManager::setGroupVolume (int layerIndex, int groupIndex, double gainFactor)
{
    const HeldSampler held (*this);
    const AudioSide side (*this, held);
    auto* gm = held.getGroupManager();

    // The gain is a linear factor, not decibels as in fadeInGroupEvent(): 0.5 halves the level,
    // and 1 leaves it as it is.
    if (const auto layer = toLayer (gm, layerIndex); layer != -1)
        gm->setGroupVolume ((std::uint8_t) layer, toGroupValue (groupIndex), (float) gainFactor);
}

} // namespace ScriptingObjects
} // namespace orvo
