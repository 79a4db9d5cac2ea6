/*
 * Gives every group layer its common base: it ties the layer to its tree, supplies hooks that do
 * nothing, and packs the layer's value into its bit field. Construction starts a listener that
 * keeps the id in step with the tree; subclasses watch further properties through
 * listenToProperties and override the hooks they need. The bit helpers use masks and an offset
 * that this constructor does not set, so they give useful results only once those have been
 * assigned.
 */
#include "engine/modules/sampler/ComplexGroupManagerLayer.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/sampler/ModulatorSampler.h"

namespace orvo
{

ComplexGroupManager::Layer::Layer (ComplexGroupManager& owner, const juce::ValueTree& layerData, const juce::StringArray& layerTokens,
                                   LayerType layerType, int layerFlags)
    : tokens (layerTokens),
      type ((int) layerType),
      numTokens ((std::uint8_t) layerTokens.size()),
      flags (layerFlags),
      data (layerData),
      manager (owner)
{
    const auto idText = data[GroupLayerIds::id].toString();
    // An Identifier must not be empty, so a layer without an id takes the name of its type.
    id = juce::Identifier (idText.isNotEmpty() ? idText : getLayerTypeNames()[type]);

    // The layers set their values on the audio thread: an editor hears of them through the
    // pooled updater, which neither locks nor allocates there as an AsyncUpdater's post does.
    // The values travel through the broadcaster's queue, so that the message thread never
    // reads the last value while the audio thread writes it.
    if (auto* s = owner.getSampler())
    {
        if (auto* mc = s->getMainController())
        {
            currentValue.setEnableQueue();
            currentValue.enableLockFreeUpdate (mc->getGlobalUIUpdater());
        }
    }

    idListener.setCallback (data, { GroupLayerIds::id }, valuetree::AsyncMode::Synchronously,
                            [this] (const juce::Identifier&, const juce::var& v)
                            {
                                // Clearing the id in the tree keeps the last one instead of going
                                // back to the type name.
                                if (v.toString().isNotEmpty())
                                    id = juce::Identifier (v.toString());
                            });
}

ComplexGroupManager::Layer::~Layer()
{
    // Both callbacks capture this, so they are disconnected before the members they touch are
    // destroyed.
    propertyListener.reset();
    idListener.reset();
    masterReference.clear();
}

// Meant for a subclass constructor: the immediate first callback then reaches that class's
// propertyChanged, while from the base constructor it would reach the empty one. Whatever the
// override uses must be initialised by then.
void ComplexGroupManager::Layer::listenToProperties (const juce::Array<juce::Identifier>& ids)
{
    propertyListener.setCallback (data, ids, valuetree::AsyncMode::Synchronously,
                                  [this] (const juce::Identifier& pid, const juce::var& v) { propertyChanged (pid, v); });
}

bool ComplexGroupManager::Layer::applyGain (const OrvoEvent&, int, float*, int, int, std::uint64_t, bool)   { return false; }
void ComplexGroupManager::Layer::handleEvent (ComplexGroupManager&, OrvoEvent&)                            {}
void ComplexGroupManager::Layer::processCollectedSounds (ComplexGroupManager&, ModulatorSynth::SoundList&) {}
void ComplexGroupManager::Layer::resetState (ComplexGroupManager&)                                         {}
int ComplexGroupManager::Layer::getVoiceStartOffset (ComplexGroupManager&, const OrvoEvent&, std::uint8_t, int) { return 0; }
void ComplexGroupManager::Layer::prepare (const juce::dsp::ProcessSpec&)                                   {}
void ComplexGroupManager::Layer::rebuild (ComplexGroupManager&)                                            {}
void ComplexGroupManager::Layer::propertyChanged (const juce::Identifier&, const juce::var&)               {}

void ComplexGroupManager::Layer::applyValueToFilter (GroupFilter& f, std::uint8_t v) const noexcept
{
    // Field and ignore bit are both cleared first, so nothing of the old value survives. With
    // bitOffset 4 and valueMask 0xF0, value 3 adds 0x30; 255 leaves the field at 0 and adds
    // ignoreMask.
    f.value = (f.value & ~(valueMask | ignoreMask)) | getValueBits (v);
    f.mask |= valueMask;
    f.ignore = ignoreMask;
}

std::uint64_t ComplexGroupManager::Layer::applyValueToBitmask (std::uint64_t bitmask, std::uint8_t v, bool clearIgnore) const noexcept
{
    bitmask &= ~valueMask;

    if (v == ignoreValue)
        return bitmask | ignoreMask;

    // Without clearIgnore, an ignore bit that is already set outlives the new value, and getValue
    // goes on returning 255.
    if (clearIgnore)
        bitmask &= ~ignoreMask;

    return bitmask | getValueBits (v);
}

std::uint8_t ComplexGroupManager::Layer::getValueForToken (const juce::String& token) const
{
    const auto index = tokens.indexOf (token);

    if (index < 0)
        return 0;

    return index == 254 ? ignoreValue : (std::uint8_t) (index + 1);
}

} // namespace orvo
