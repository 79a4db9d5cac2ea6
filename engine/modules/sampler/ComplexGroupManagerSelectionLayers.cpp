/*
 * Lets incoming notes choose a layer's value, either by stepping through the tokens or by looking
 * up the pressed key. Both kinds pass their choice to setLayerValue while handling the note-on,
 * before voices start. The stepping kind then uses the collected sounds to decide whether its
 * index advances or returns to 1. The key kind reads a table of atomics that is rebuilt when a
 * watched property changes.
 */
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"

namespace orvo
{

//==============================================================================
ComplexGroupManager::RRLayer::RRLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags)
    : Layer (owner, d, t, LayerType::RR, layerFlags)
{
}

void ComplexGroupManager::RRLayer::handleEvent (ComplexGroupManager& m, OrvoEvent& e)
{
    if (e.isNoteOn())
        m.setLayerValue (layerIndex, currentIndex, 3);
}

// Moves the index on for the next note; the current one was already filtered in handleEvent. With
// three tokens, successive notes get 1, 2, 3, 1. A sound whose field is 0 does not count as
// played.
void ComplexGroupManager::RRLayer::processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds)
{
    for (int i = 0; i < sounds.size(); ++i)
    {
        if (auto* s = static_cast<SynthSoundWithBitmask*> (sounds[i]); (s->getBitmask() & valueMask) != 0)
        {
            // Once per note, however many of its sounds belong to the layer.
            currentIndex = (std::uint8_t) (currentIndex + 1);

            if (currentIndex > numTokens)
                currentIndex = 1;

            return;
        }
    }

    // Nothing collected belongs to the layer, or the list is empty: the cycle restarts, and the
    // filter is set now instead of at the next note-on.
    currentIndex = 1;
    m.setLayerValue (layerIndex, 1, 3);
}

void ComplexGroupManager::RRLayer::resetState (ComplexGroupManager& m)
{
    currentIndex = 1;
    m.setLayerValue (layerIndex, 1, 3);
}

//==============================================================================
ComplexGroupManager::KeyswitchLayer::KeyswitchLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t,
                                                     int layerFlags)
    : Layer (owner, d, t, LayerType::Keyswitch, layerFlags)
{
    listenToProperties ({ GroupLayerIds::LoKey, GroupLayerIds::isChromatic });
    rebuildKeyTable();
}

bool ComplexGroupManager::KeyswitchLayer::isBlackKey (int key) noexcept
{
    static constexpr bool black[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
    // The second modulo keeps negative keys in range: -1 gives -1, then 11, a white key.
    return black[((key % 12) + 12) % 12];
}

void ComplexGroupManager::KeyswitchLayer::rebuildKeyTable()
{
    std::array<std::uint8_t, 128> newTable {};

    if (data.hasProperty (GroupLayerIds::LoKey))
    {
        const auto count = parseTokens (data[GroupLayerIds::tokens].toString()).size();
        const auto chromatic = (bool) data[GroupLayerIds::isChromatic];
        std::array<bool, 128> marked {};

        // From LoKey 24 with three tokens, the white keys 24, 26 and 28 are marked; chromatic
        // marks 24, 25 and 26.
        for (int key = (int) data[GroupLayerIds::LoKey], used = 0; used < count; ++key)
        {
            if (! chromatic && isBlackKey (key))
                continue;

            // Keys outside 0..127 use up a token too, which ends the loop even when LoKey lies far
            // above the range.
            ++used;

            if (juce::isPositiveAndBelow (key, 128))
                marked[(size_t) key] = true;
        }

        std::uint8_t k = 0;

        for (int key = 0; key < 128; ++key)
            if (marked[(size_t) key])
                newTable[(size_t) key] = ++k;
    }

    // The table is worked out locally first, so the audio thread never meets a cleared entry
    // halfway through a rebuild. Entries are stored one by one, so it may briefly see old and new
    // ones side by side.
    for (size_t k = 0; k < keyTable.size(); ++k)
        keyTable[k].store (newTable[k], std::memory_order_relaxed);
}

void ComplexGroupManager::KeyswitchLayer::propertyChanged (const juce::Identifier&, const juce::var&)
{
    rebuildKeyTable();
}

void ComplexGroupManager::KeyswitchLayer::handleEvent (ComplexGroupManager& m, OrvoEvent& e)
{
    if (! e.isNoteOn())
        return;

    const auto key = e.getNoteNumber() + e.getTransposeAmount();

    if (! juce::isPositiveAndBelow (key, 128))
        return;

    // 0 marks a key that is no keyswitch; such notes leave the current selection alone.
    if (const auto v = keyTable[(size_t) key].load (std::memory_order_relaxed); v != 0)
        m.setLayerValue (layerIndex, v, 3);
}

void ComplexGroupManager::KeyswitchLayer::resetState (ComplexGroupManager& m)
{
    if (getValue (m.getCurrentFilterValue()) != 0)
        return;

    // A cache refresh clears the filters; the articulation the player chose stays chosen, and
    // only a layer that never had one starts with the first.
    const auto last = std::get<0> (currentValue.getLastValue());
    // With numTokens 3, a last value of 2 is kept, while 0 or 5 becomes 1; 255 is kept only if the
    // layer is ignorable.
    const auto keep = (last >= 1 && last <= numTokens) || (last == ignoreValue && isIgnorable());
    m.setLayerValue (layerIndex, keep ? last : (std::uint8_t) 1, 1);
}

} // namespace orvo
