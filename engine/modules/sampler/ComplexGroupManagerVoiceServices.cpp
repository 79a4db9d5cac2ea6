/*
 * Carries group settings to the voices and tells which sounds belong to which group. Start values
 * are kept in a small fixed table keyed by layer and group, and getVoiceStartData() matches a
 * sound's bitmask against it when a voice is to start. Gain takes a second path: for a block of
 * samples, the gain layers work on control-rate values in one shared buffer, which is then
 * expanded for the voice. The query and editing methods use the same bitmask, where a layer owns
 * value bits and may own an ignore bit; token values start at 1, and 0 means unassigned.
 */
#include "engine/modules/sampler/ComplexGroupManager.h"

#include "engine/foundation/dsp/ModulationBufferHelpers.h"
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"
#include "engine/modules/sampler/ModulatorSampler.h"

namespace orvo
{

//==============================================================================
ModulatorSynth::VoiceStartData ComplexGroupManager::getVoiceStartData (const OrvoEvent& e, juce::SynthesiserSound* sound)
{
    auto* s = dynamic_cast<SynthSoundWithBitmask*> (sound);

    if (s == nullptr)
        return {};

    const auto m = s->getBitmask();

    // The first entry whose group fits the sound wins; entries of several layers are not combined.
    // Without a fit the voice gets default start data.
    for (int i = 0; i < numGroupEvents; ++i)
    {
        const auto& entry = groupEvents[(size_t) i];
        auto* l = layers.getObjectPointer ((int) entry.layerIndex);

        if (l == nullptr || l->getValue (m) != entry.groupValue)
            continue;

        ModulatorSynth::VoiceStartData d;
        d.event = e;
        d.sound = sound;
        d.delay = entry.values[EventDelay];
        d.startOffsetAdd = entry.values[EventStartOffset];
        d.fadeTime = entry.values[EventFadeTime];
        d.stopPosition = entry.values[EventFixedLength];
        // The flag tells a gain of 0 from one that was not set; without it, an entry holding just
        // a delay would start its voice silent.
        d.gain = entry.gainSet ? entry.values[EventFadeGain] : 1.0;
        return d;
    }

    return {};
}

void ComplexGroupManager::setGroupEventValue (int kind, std::uint8_t layerIndex, std::uint8_t groupValue, double value)
{
    // Drops a missing layer or a bad kind, which also keeps kind a valid index into the entry's
    // values.
    if (! juce::isPositiveAndBelow (kind, (int) numGroupEventKinds) || layers.getObjectPointer ((int) layerIndex) == nullptr)
        return;

    for (int i = 0; i < numGroupEvents; ++i)
    {
        auto& entry = groupEvents[(size_t) i];

        if (entry.layerIndex != layerIndex || entry.groupValue != groupValue)
            continue;

        entry.values[(size_t) kind] = value;

        // Written through this call a gain of 0 keeps its old meaning: unity.
        if (kind == EventFadeGain)
            entry.gainSet = value != 0.0;

        if (entry.isEmpty())
        {
            // The last entry fills the gap, so nothing else moves, but the order of the table
            // changes. If this is the last entry, it is copied onto itself and the lower count
            // removes it.
            entry = groupEvents[(size_t) (numGroupEvents - 1)];
            --numGroupEvents;
        }

        return;
    }

    // An entry of zeros would start its voices as if it were not there.
    if (numGroupEvents >= maxGroupEvents || value == 0.0)
        return;

    auto& entry = groupEvents[(size_t) numGroupEvents++];
    // The slot may still hold the values of an entry removed earlier, so it is cleared before use.
    entry = {};
    entry.layerIndex = layerIndex;
    entry.groupValue = groupValue;
    entry.values[(size_t) kind] = value;
    // The value is not 0 at this point, so a gain given here is a real one.
    entry.gainSet = kind == EventFadeGain;
}

void ComplexGroupManager::setGroupEventGain (std::uint8_t layerIndex, std::uint8_t groupValue, double gain)
{
    // Unity is what a voice gets without a set gain, so it is stored as unset and takes up no new
    // entry.
    if (gain == 1.0)
    {
        setGroupEventValue (EventFadeGain, layerIndex, groupValue, 0.0);
        return;
    }

    if (layers.getObjectPointer ((int) layerIndex) == nullptr)
        return;

    for (int i = 0; i < numGroupEvents; ++i)
    {
        auto& entry = groupEvents[(size_t) i];

        if (entry.layerIndex == layerIndex && entry.groupValue == groupValue)
        {
            // Written directly, because setGroupEventValue() would clear the flag for a gain of 0.
            entry.values[EventFadeGain] = gain;
            entry.gainSet = true;
            return;
        }
    }

    // A full table drops new groups, while those already in it can still be changed by the loop
    // above.
    if (numGroupEvents >= maxGroupEvents)
        return;

    // A gain of 0 is a fade from silence, not an unset gain: the flag keeps the two apart.
    auto& entry = groupEvents[(size_t) numGroupEvents++];
    entry = {};
    entry.layerIndex = layerIndex;
    entry.groupValue = groupValue;
    entry.values[EventFadeGain] = gain;
    entry.gainSet = true;
}

void ComplexGroupManager::delayGroupEvent (std::uint8_t layerIndex, std::uint8_t groupValue, double delay)
{
    setGroupEventValue (EventDelay, layerIndex, groupValue, delay);
}

void ComplexGroupManager::addGroupEventStartOffset (std::uint8_t layerIndex, std::uint8_t groupValue, double offset)
{
    setGroupEventValue (EventStartOffset, layerIndex, groupValue, offset);
}

void ComplexGroupManager::setFixedGroupEventLength (std::uint8_t layerIndex, std::uint8_t groupValue, double length)
{
    setGroupEventValue (EventFixedLength, layerIndex, groupValue, length);
}

// Both writes concern the same layer and group. The gain is the level from which the fade starts,
// and a gain of 1 is kept as unset.
void ComplexGroupManager::fadeInGroupEvent (std::uint8_t layerIndex, std::uint8_t groupValue, double fadeTime, double gain)
{
    setGroupEventValue (EventFadeTime, layerIndex, groupValue, fadeTime);
    setGroupEventGain (layerIndex, groupValue, gain);
}

//==============================================================================
const float* ComplexGroupManager::computeGroupGain (const OrvoEvent& e, int voiceIndex, int startSample, int numSamples,
                                                    std::uint64_t bitmask, bool reset)
{
    // The result has two forms: a pointer to gains per sample, or null with one gain for the whole
    // block in lastConstantGroupGain. Here it is null and unity, because there is no gain layer,
    // the voice index is out of range, or the block plus one controlRateDivider does not fit the
    // buffer.
    if (gainLayers.size() == 0 || ! juce::isPositiveAndBelow (voiceIndex, maxVoices)
         || startSample + numSamples + controlRateDivider > gainBufferSize)
    {
        lastConstantGroupGain = 1.0f;
        return nullptr;
    }

    auto* values = gainBuffer.get();
    // If the divider were 8, a start at 64 and a block of 256 samples would give first = 8 and 32
    // values.
    const auto first = startSample / controlRateDivider;
    const auto numValues = numSamples / controlRateDivider;

    // Sets at least one value, because values[first] is read below even when the block is shorter
    // than the divider.
    juce::FloatVectorOperations::fill (values + first, 1.0f, juce::jmax (1, numValues));

    auto applied = false;

    // The |= does not short-circuit, so the remaining layers still run after one has reported a
    // gain.
    gainLayers.forEach ([&] (Layer& l) { applied |= l.applyGain (e, voiceIndex, values, first, numValues, bitmask, reset); });

    // Read before expand(), which works in the same buffer.
    const auto constantValue = values[first];

    if (applied && ModulationBufferHelpers::expand (values, startSample, numSamples, lastVoiceGains[(size_t) voiceIndex]))
    {
        lastConstantGroupGain = 1.0f;
        return values + startSample;
    }

    // Kept for the voice's next block, where it is passed to expand() as the last gain.
    lastVoiceGains[(size_t) voiceIndex] = constantValue;
    lastConstantGroupGain = constantValue;
    return nullptr;
}

void ComplexGroupManager::setGroupVolume (std::uint8_t index, std::uint8_t value, float gain)
{
    // Volumes belong to custom layers, with one per token: value 1 is stored at index 0. A value
    // of 0 or above the token count is ignored.
    if (auto* c = dynamic_cast<CustomLayer*> (layers.getObjectPointer ((int) index)))
        if (value >= 1 && value <= c->numTokens)
            c->groupGains[(size_t) value - 1].store (gain);
}

float ComplexGroupManager::getGroupVolume (std::uint8_t index, std::uint8_t value) const
{
    if (auto* c = dynamic_cast<CustomLayer*> (layers.getObjectPointer ((int) index)))
        if (value >= 1 && value <= c->numTokens)
            return c->groupGains[(size_t) value - 1].load();

    // Also the answer for a layer that is not custom or a value out of range, so 0 need not mean a
    // silent group.
    return 0.0f;
}

void ComplexGroupManager::registerGroupStartCallback (std::uint8_t index, VoiceStartCallback* callback)
{
    // Empties the slots whose callback no longer exists.
    for (auto& slot : callbacks)
        if (slot.get() == nullptr)
            slot = nullptr;

    if (index < maxCallbackSlots)
        callbacks[(size_t) index] = callback;

    if (auto* c = dynamic_cast<CustomLayer*> (layers.getObjectPointer ((int) index)))
    {
        // The flag is needed besides the list entry: setLayerBypassed() consults it to decide
        // whether the layer leaves and rejoins postCollectLayers.
        c->flags |= FlagProcessPostSounds;
        postCollectLayers.add (c);
    }
}

ComplexGroupManager::VoiceStartCallback* ComplexGroupManager::getGroupStartCallback (std::uint8_t index) const noexcept
{
    return index < maxCallbackSlots ? callbacks[(size_t) index].get() : nullptr;
}

void ComplexGroupManager::setGainLayer (Layer* l, bool shouldBeGainLayer)
{
    if (shouldBeGainLayer)
        gainLayers.add (l);
    else
        gainLayers.remove (l);
}

void ComplexGroupManager::setPostCollectLayer (Layer* l, bool shouldBePostCollect)
{
    if (shouldBePostCollect)
        postCollectLayers.add (l);
    else
        postCollectLayers.remove (l);
}

void ComplexGroupManager::setLayerBypassed (std::uint8_t index, bool bypassed, std::uint8_t value)
{
    auto* l = layers.getObjectPointer ((int) index);

    if (l == nullptr)
        return;

    // Comes before the early return, so the value is applied even if the layer is already
    // bypassed. A value of 0 leaves the layer's value as it is.
    if (bypassed && value != 0)
        setLayerValue (index, value, 3);

    if (l->bypassed == bypassed)
        return;

    l->bypassed = bypassed;

    // The flags stay set while the layer is out of a list, and so tell which lists it rejoins when
    // the bypass ends.
    if (l->hasFlag (FlagProcessEvents))
    {
        if (bypassed)
            eventLayers.remove (l);
        else
            eventLayers.add (l);
    }

    if (l->hasFlag (FlagProcessPostSounds))
    {
        if (bypassed)
            postCollectLayers.remove (l);
        else
            postCollectLayers.add (l);
    }

    // Sent asynchronously, so listeners are not called from within this method.
    if (bypassBroadcaster.getNumListeners() > 0)
        bypassBroadcaster.sendMessage (juce::sendNotificationAsync, index, bypassed);
}

void ComplexGroupManager::resetLayers()
{
    for (auto* l : layers)
        l->resetState (*this);
}

//==============================================================================
juce::Array<ComplexGroupManager::GroupFilter> ComplexGroupManager::getGroupFilters (std::uint8_t index) const
{
    juce::Array<GroupFilter> filters;

    if (auto* l = layers.getObjectPointer ((int) index))
    {
        for (int i = 0; i < l->numTokens; ++i)
        {
            GroupFilter f;
            f.mask = l->valueMask;
            f.ignore = l->ignoreMask;
            // Token 0 has value 1, and so on. Index 254, the highest that a std::uint8_t count
            // allows, is passed as ignoreValue.
            f.value = l->getValueBits (i == 254 ? ignoreValue : (std::uint8_t) (i + 1));
            filters.add (f);
        }
    }

    return filters;
}

ComplexGroupManager::GroupFilter ComplexGroupManager::createFilter (const juce::Array<std::pair<juce::Identifier, std::uint8_t>>& values) const
{
    GroupFilter f;

    for (const auto& [layerId, v] : values)
    {
        if (auto* l = layers.getObjectPointer (getLayerIndex (layerId)))
        {
            // Joins the layers into one test that a sound has to pass for all of them. Value 2 in
            // bits 0 and 1 and value 1 in bits 2 and 3 give a mask of 0b1111 and a value of
            // 0b0110. Unknown layer ids add nothing.
            f.mask |= l->valueMask;
            f.value |= l->getValueBits (v);
        }
    }

    return f;
}

juce::Array<juce::WeakReference<SynthSoundWithBitmask>> ComplexGroupManager::getSoundsForGroup (std::uint8_t index, std::uint8_t value,
                                                                                               bool includeIgnored) const
{
    juce::Array<juce::WeakReference<SynthSoundWithBitmask>> result;

    if (auto* l = layers.getObjectPointer ((int) index))
    {
        for (auto* sound : getAllSounds())
        {
            const auto m = sound->getBitmask();
            // For ignoreValue the ignore bit decides, and a layer without such a bit has no match.
            // For other values the value bits must be equal and the sound must not ignore the
            // layer.
            const auto matches = value == ignoreValue ? (m & l->ignoreMask) != 0 && l->ignoreMask != 0
                                                      : (m & l->valueMask) == l->getValueBits (value) && ! l->isSoundIgnored (m);

            if (matches || (includeIgnored && l->isSoundIgnored (m)))
                result.add (sound);
        }
    }

    return result;
}

int ComplexGroupManager::getNumSoundsInGroup (std::uint8_t index, std::uint8_t value, bool includeIgnored) const
{
    return getSoundsForGroup (index, value, includeIgnored).size();
}

juce::Array<juce::WeakReference<SynthSoundWithBitmask>> ComplexGroupManager::getUnassignedSounds (std::uint8_t index) const
{
    juce::Array<juce::WeakReference<SynthSoundWithBitmask>> result;

    if (auto* l = layers.getObjectPointer ((int) index))
        for (auto* sound : getAllSounds())
            if ((sound->getBitmask() & (l->valueMask | l->ignoreMask)) == 0)
                result.add (sound);

    return result;
}

std::pair<int, int> ComplexGroupManager::getUnassignedCount (std::uint8_t index) const
{
    const auto sounds = getAllSounds();
    auto* l = layers.getObjectPointer ((int) index);

    // Without the layer, the whole set of sounds counts as unassigned.
    if (l == nullptr)
        return { sounds.size(), 0 };

    int unassigned = 0, ignored = 0;

    for (auto* sound : sounds)
    {
        const auto m = sound->getBitmask();

        if ((m & (l->valueMask | l->ignoreMask)) == 0)
            ++unassigned;

        if (l->isSoundIgnored (m))
            ++ignored;
    }

    return { unassigned, ignored };
}

void ComplexGroupManager::setSoundLayerValues (SynthSoundWithBitmask* sound, const juce::Array<std::pair<juce::Identifier, std::uint8_t>>& values,
                                               bool useUndo)
{
    if (sound == nullptr)
        return;

    // Starts from the present bitmask, so layers that are not named keep their values, and the
    // result is written in one call.
    auto m = sound->getBitmask();

    for (const auto& [layerId, v] : values)
        if (auto* l = layers.getObjectPointer (getLayerIndex (layerId)))
            m = l->applyValueToBitmask (m, v, true);

    sound->setGroupValue ((juce::int64) m, useUndo);
}

void ComplexGroupManager::clearSoundLayerValues (SynthSoundWithBitmask* sound, const juce::Array<juce::Identifier>& layerIds, bool useUndo)
{
    if (sound == nullptr)
        return;

    auto m = sound->getBitmask();

    for (const auto& layerId : layerIds)
        if (auto* l = layers.getObjectPointer (getLayerIndex (layerId)))
            m = l->clearBitmask (m);

    sound->setGroupValue ((juce::int64) m, useUndo);
}

std::uint64_t ComplexGroupManager::createBitmaskFromTokens (const juce::String& text, int firstPartIndex) const
{
    const auto parts = juce::StringArray::fromTokens (text, "_", "");
    std::uint64_t m = 0;

    for (int i = 0; i < layers.size(); ++i)
    {
        // Parts are matched to layers by position: for "Piano_C3_soft" and a firstPartIndex of 1,
        // layer 0 gets "C3" and layer 1 gets "soft". A missing part reads as an empty string.
        const auto part = parts[firstPartIndex + i];
        auto* l = layers.getObjectPointer (i);

        if (part == "all")
        {
            // Value bits and ignore bit exclude each other here, so the value is cleared first.
            // For a layer with an ignoreMask of 0, "all" leaves the sound unassigned.
            m = l->clearBitmask (m) | l->ignoreMask;
            continue;
        }

        // A part that is no token of its layer leaves the layer's bits at 0.
        if (const auto v = l->getValueForToken (part); v != 0)
            m = l->applyValueToBitmask (m, v, true);
    }

    return m;
}

void ComplexGroupManager::setGroupPurged (const juce::Identifier& layerId, const juce::String& token, bool purged)
{
    if (auto* l = layers.getObjectPointer (getLayerIndex (layerId)))
    {
        // Failures are thrown as a juce::Result before a sound is changed. An unknown layer id
        // does not throw and goes straight to the refresh at the end.
        if (! l->hasFlag (FlagPurgable))
            throw juce::Result::fail ("CanBePurged flag is not set");

        const auto v = l->getValueForToken (token);

        if (v == 0)
            throw juce::Result::fail ("Can't find token " + token + " in layer " + layerId.toString());

        const auto bits = l->getValueBits (v);

        for (auto* sound : getAllSounds())
            if ((sound->getBitmask() & l->valueMask) == bits)
                sound->setSoundPurged (purged);
    }

    refreshGroupCache();
}

//==============================================================================
ComplexGroupManager::LayerValueBackup::LayerValueBackup (ComplexGroupManager& m, ModulatorSamplerSound* s)
    : manager (m), sound (s)
{
    if (s == nullptr)
        return;

    // Keeps layer ids and values instead of the raw bitmask, so the bit layout may change while
    // the backup exists.
    for (auto* l : m.layers)
        values.add ({ l->id, l->getValue (s->getBitmask()) });
}

// Builds a new bitmask for the layers as they are now. Values whose layer has been removed are
// dropped.
ComplexGroupManager::LayerValueBackup::~LayerValueBackup()
{
    if (sound == nullptr)
        return;

    std::uint64_t m = 0;

    for (const auto& [layerId, v] : values)
    {
        auto* l = manager.layers.getObjectPointer (manager.getLayerIndex (layerId));

        if (l == nullptr || v == 0)
            continue;

        if (v == ignoreValue)
        {
            if (l->isIgnorable())
                m |= l->ignoreMask;

            continue;
        }

        // The layer may have fewer tokens than before: a stored 5 becomes 3 if three are left, and
        // with no tokens the sound stays unassigned.
        const auto limited = (std::uint8_t) juce::jmin ((int) v, (int) l->numTokens);

        if (limited != 0)
            m = l->applyValueToBitmask (m, limited, true);
    }

    // The qualified name calls the base class version directly, past any override in the sound's
    // own class.
    sound->SynthSoundWithBitmask::setGroupValue ((juce::int64) m, false);
}

} // namespace orvo
