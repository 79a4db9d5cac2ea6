/*
 * Sorts a sampler's sounds into groups, layer by layer, and picks the sounds a note starts. An
 * accepted child of the data tree becomes a layer with its own bit field in a 64-bit mask, and a
 * sound's mask holds its group number in each field. A change of layers runs through createLayer,
 * rebuildLayout, which hands out the fields, and rebuildGroupCache, which sorts the sounds by key.
 * setLayerValue puts the chosen groups into the filters; collectSounds tests a key's sounds
 * against them, then lets the post-collect layers work on the result. Layout changes take the
 * audio lock while the sampler is live.
 */
#include "engine/modules/sampler/ComplexGroupManager.h"

#include "engine/modules/sampler/ComplexGroupManagerLayers.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <optional>

namespace orvo
{

namespace
{
    /** The bit length of n: 0 for 0, 1 for 1, 2 for 2..3, 3 for 4..7 ... */
    int groupFieldWidth (int n) noexcept
    {
        // Group values count from 1 and 0 means no value, so the field must hold n + 1 states.
        // Three groups fit in 2 bits (0..3), while four need 3 bits, since the value 4 is 100 in
        // binary.
        int w = 0;

        while (n > 0)
        {
            ++w;
            n >>= 1;
        }

        return w;
    }

    std::uint64_t lowBits (int w) noexcept
    {
        // Shifting a 64-bit number by 64 is undefined in C++, so the full width gets its own case.
        // A width of 3 gives 8 - 1 = 7, three set bits.
        return w >= 64 ? ~(std::uint64_t) 0 : (((std::uint64_t) 1 << w) - 1);
    }

    /** The audio lock while the sampler renders: the audio thread walks the layers and the
        filters and lists made from them, so they change only while it holds none of them.
    */
    LockHelpers::ScopedTypeLock lockAudioWhileLive (ModulatorSampler* s)
    {
        return { s != nullptr ? s->getMainController() : nullptr, LockHelpers::AudioLock, s != nullptr && s->isLive() };
    }

    juce::NotificationType toNotification (int n) noexcept
    {
        // 0 sends nothing and 3 sends asynchronously; any other number falls through to a
        // synchronous send.
        if (n == 0)
            return juce::dontSendNotification;

        return n == 3 ? juce::sendNotificationAsync : juce::sendNotificationSync;
    }
}

//==============================================================================
bool ComplexGroupManager::GroupEventValues::isEmpty() const noexcept
{
    for (auto v : values)
        if (v != 0.0)
            return false;

    // A gain that was set counts as content even when all the values are zero.
    return ! gainSet;
}

// A layer already in the list, or one that comes when the list is full, leaves it unchanged. Walks
// need no lock because the slots and the count are atomics.
void ComplexGroupManager::LayerList::add (Layer* l) noexcept
{
    const auto n = size();

    if (contains (l) || n >= maxLayerListSize)
        return;

    // The slot is filled before the count lets a walk reach it.
    items[(size_t) n].store (l, std::memory_order_release);
    num.store (n + 1, std::memory_order_release);
}

void ComplexGroupManager::LayerList::remove (Layer* l) noexcept
{
    const auto n = size();

    for (int i = 0; i < n; ++i)
    {
        if (items[(size_t) i].load (std::memory_order_acquire) == l)
        {
            // The last entry fills the gap, so removal costs one move but does not keep the order:
            // removing A from A, B, C leaves C, B. The count drops before the old last slot is
            // nulled, so a walk that starts after that does not reach the null.
            items[(size_t) i].store (items[(size_t) (n - 1)].load (std::memory_order_acquire), std::memory_order_release);
            num.store (n - 1, std::memory_order_release);
            items[(size_t) (n - 1)].store (nullptr, std::memory_order_release);
            return;
        }
    }
}

bool ComplexGroupManager::LayerList::contains (const Layer* l) const noexcept
{
    const auto n = size();

    for (int i = 0; i < n; ++i)
        if (items[(size_t) i].load (std::memory_order_acquire) == l)
            return true;

    return false;
}

void ComplexGroupManager::LayerList::clear() noexcept
{
    // The count goes to zero before the slots are emptied, the reverse of the order in add, so a
    // walk that reads the new count touches no emptied slot.
    num.store (0, std::memory_order_release);

    for (auto& item : items)
        item.store (nullptr, std::memory_order_release);
}

//==============================================================================
ComplexGroupManager::ScopedUpdateDelayer::ScopedUpdateDelayer (ComplexGroupManager& m)
    : manager (m), previous (m.layoutSuspended)
{
    // The old state was saved in the initialiser list, which lets delayers nest: an inner one
    // finds true and puts true back.
    manager.layoutSuspended = true;
}

ComplexGroupManager::ScopedUpdateDelayer::~ScopedUpdateDelayer()
{
    manager.layoutSuspended = previous;
    // Runs on every exit from the scope. While an outer delayer is still alive the flag is true
    // again here and rebuildLayout returns at once, so only the outermost scope does the work.
    manager.rebuildLayout();
}

ComplexGroupManager::ScopedPostCollectSuspender::ScopedPostCollectSuspender (ComplexGroupManager& m)
    : manager (m), previous (m.postCollectSuspended)
{
    // While this is set, collectSounds leaves out the layers' processing of the collected sounds
    // and getStartOffsetCorrection returns 0, so the two stay in step. Unlike the layout delayer,
    // nothing is caught up when the scope ends.
    manager.postCollectSuspended = true;
}

ComplexGroupManager::ScopedPostCollectSuspender::~ScopedPostCollectSuspender()
{
    manager.postCollectSuspended = previous;
}

//==============================================================================
void ComplexGroupManager::Updater::handleAsyncUpdate()
{
    // A script or a map load makes the layers anew while holding the sounds; a rebuild here
    // walks the same layers, so it holds the sounds too, taken first as they take them.
    std::optional<SpinReadWriteLock::ScopedWriteLock> holdSounds;

    if (auto* s = manager.sampler.get())
        holdSounds.emplace (s->getSoundLock());

    manager.rebuildGroupCache();
}

//==============================================================================
ComplexGroupManager::ComplexGroupManager()
{
    childListener.setCallback (data, valuetree::AsyncMode::Synchronously,
                               [this] (juce::ValueTree& child, bool wasAdded) { layerAddedOrRemoved (child, wasAdded); });

    // These four properties decide the group count, the field widths and the layer flags, so a
    // change to one makes all the layers anew. The defaults that createLayer writes into a child
    // are other properties, so they do not set off another rebuild from inside it.
    propertyListener.setCallback (data, { GroupLayerIds::tokens, GroupLayerIds::purgable, GroupLayerIds::cached, GroupLayerIds::ignorable },
                                  valuetree::AsyncMode::Synchronously,
                                  [this] (juce::ValueTree&, const juce::Identifier&) { rebuildAllLayers(); });
}

ComplexGroupManager::~ComplexGroupManager()
{
    // Comes first, so that no pending rebuild can run against a manager that is being taken apart.
    updater.cancelPendingUpdate();

    if (auto* s = sampler.get())
        if (auto* map = s->getSampleMap())
            map->removeListener (this);

    // Weak references to the manager turn null before the cache and the layers go, so a holder
    // that checks its reference no longer reaches them.
    masterReference.clear();
    numGroupEvents = 0;
    cache.clear();
    layers.clear();
    childListener.reset();
    propertyListener.reset();
}

void ComplexGroupManager::initialise (ModulatorSampler* s)
{
    sampler = s;

    // A null sampler is stored but nothing else is set up; the methods that need one test
    // sampler.get() first.
    if (s == nullptr)
        return;

    // Scripts bypass layers on the audio thread too; see the layers' value broadcasters.
    if (auto* mc = s->getMainController())
    {
        bypassBroadcaster.setEnableQueue();
        bypassBroadcaster.enableLockFreeUpdate (mc->getGlobalUIUpdater());
    }

    // Prepares now only if the sampler already knows its block size, sample rate and channel
    // count. Otherwise lastSpec stays as it was, and rebuildLayout skips its own prepare until a
    // usable spec has been stored.
    if (s->getBlockSize() > 0 && s->getSampleRate() > 0.0 && s->getMatrix().getNumSourceChannels() > 0)
    {
        juce::dsp::ProcessSpec spec { s->getSampleRate(), (juce::uint32) s->getBlockSize(),
                                      (juce::uint32) s->getMatrix().getNumSourceChannels() };
        prepare (spec);
    }

    if (auto* map = s->getSampleMap())
        map->addListener (this);
}

void ComplexGroupManager::prepare (juce::dsp::ProcessSpec& spec)
{
    // Stored before the changes below, because rebuildLayout prepares from it again and must start
    // from the full rate. The caller's spec is changed in place: 48000 Hz with blocks of 512 goes
    // to the layers as 6000 Hz with blocks of 64, in one channel.
    lastSpec = spec;
    spec.numChannels = 1;

    // Sized once for the largest block; gain layers added later find it ready.
    const auto needed = (int) spec.maximumBlockSize + controlRateDivider;

    // The buffer only grows; a smaller block size later keeps the larger allocation.
    if (needed > gainBufferSize)
    {
        gainBuffer.allocate ((size_t) needed, true);
        gainBufferSize = needed;
    }

    spec.sampleRate *= 0.125;
    spec.maximumBlockSize = (juce::uint32) ((double) spec.maximumBlockSize * 0.125);

    for (auto* l : layers)
        l->prepare (spec);
}

ModulatorSampler* ComplexGroupManager::getSampler() const noexcept
{
    return sampler.get();
}

ModulatorSynth::VoiceList* ComplexGroupManager::getActiveVoices() const noexcept
{
    if (auto* s = sampler.get())
        return &s->getActiveVoices();

    return nullptr;
}

//==============================================================================
juce::StringArray ComplexGroupManager::getLayerTypeNames()
{
    // A name's position is its type number: createLayer casts the index to LayerType, and the flag
    // table and the nouns below use the same order. A new type therefore needs its entry at the
    // same place in each of them.
    return { "Ignore", "Custom", "RR", "Keyswitch", "TableFade", "XFade", "Legato", "Release", "Choke" };
}

int ComplexGroupManager::getFixedLayerFlag (int type, int flag)
{
    // ignorable, cached, purgable per type; -1 is free.
    static constexpr int table[9][3] = { { -1, -1, -1 }, { -1, -1, -1 }, { 0, -1, 0 }, { 0, 1, 1 }, { 0, 0, 0 },
                                         { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 1 }, { 1, 0, 0 } };

    if (! juce::isPositiveAndBelow (type, 9))
        return -1;

    // Takes one flag at a time; a combination of flags matches no case and returns -1, as an
    // unknown type does. For a Keyswitch (row 3) the table gives 0 for ignorable and 1 for both
    // cached and purgable.
    switch (flag)
    {
        case FlagIgnorable: return table[type][0];
        case FlagCached:    return table[type][1];
        case FlagPurgable:  return table[type][2];
        default:            return -1;
    }
}

juce::String ComplexGroupManager::getLayerNounForType (int type)
{
    const juce::StringArray nouns { "Ignore", "groups", "groups", "articulations", "layers", "layers", "states", "funky", "states" };
    return nouns[type];
}

bool ComplexGroupManager::isLayerProperty (const juce::Identifier& id)
{
    using namespace GroupLayerIds;

    for (const auto& p : { type, colour, GroupLayerIds::id, folded, tokens, ignorable, cached, purgable, fader, slotIndex,
                           sourceType, matrixString, isChromatic, matchGain, accuracy, fadeTime })
        if (p == id)
            return true;

    return false;
}

juce::Identifier ComplexGroupManager::createUniqueLayerId (LayerType t) const
{
    const auto name = getLayerTypeNames()[(int) t];
    int count = 0;

    for (const auto& child : data)
    {
        // A child without an id counts under its type name, the same fallback that createLayer
        // uses. With no match the plain name is returned; with children RR and RR1 the count is 2
        // and the result is RR2.
        auto childId = child[GroupLayerIds::id].toString();

        if (childId.isEmpty())
            childId = child[GroupLayerIds::type].toString();

        if (childId.startsWith (name))
            ++count;
    }

    return count == 0 ? juce::Identifier (name) : juce::Identifier (name + juce::String (count));
}

juce::StringArray ComplexGroupManager::parseTokens (const juce::String& text)
{
    // The order of the steps fixes each group's number, as a token's position plus one is its
    // value. The text "a,a, a,,b" loses the second a as a duplicate, then the blank entry, and
    // ends as a, a, b with the values 1, 2 and 3.
    auto t = juce::StringArray::fromTokens (text, ",", "");

    // Duplicates go before the trimming, so " a" and "a" stay two groups.
    t.removeDuplicates (false);

    for (int i = t.size(); --i >= 0;)
        if (t[i].trim().isEmpty())
            t.remove (i);

    t.trim();
    return t;
}

juce::var ComplexGroupManager::convertLayerPropertyForScript (const juce::Identifier& propertyId, const juce::var& storedValue)
{
    if (propertyId == GroupLayerIds::matrixString)
    {
        juce::Array<juce::var> numbers;

        for (auto n : ChokeLayer::parseMatrix (storedValue.toString()))
            numbers.add ((int) n);

        return numbers;
    }

    if (propertyId == GroupLayerIds::tokens)
    {
        // Goes through the same parsing as the layer's own tokens, so a script sees the cleaned
        // list and not the raw text.
        juce::Array<juce::var> names;

        for (const auto& t : parseTokens (storedValue.toString()))
            names.add (t);

        return names;
    }

    return storedValue;
}

int ComplexGroupManager::getLayerIndex (const juce::Identifier& id) const
{
    for (int i = 0; i < layers.size(); ++i)
        if (layers.getObjectPointer (i)->id == id)
            return i;

    return -1;
}

juce::Identifier ComplexGroupManager::getLayerId (std::uint8_t index) const
{
    // getObjectPointer returns null for an index past the end, so an unknown layer gives a null
    // identifier here, and 0 groups in getNumGroups.
    if (auto* l = layers.getObjectPointer ((int) index))
        return l->id;

    return {};
}

int ComplexGroupManager::getNumGroups (std::uint8_t index) const noexcept
{
    if (auto* l = layers.getObjectPointer ((int) index))
        return l->numTokens;

    return 0;
}

//==============================================================================
juce::StringArray ComplexGroupManager::getLayerTokens (const juce::ValueTree& child) const
{
    const auto type = getLayerTypeNames().indexOf (child[GroupLayerIds::type].toString());

    // A type other than Legato takes its groups from the text in the tree. A legato layer ignores
    // that text and derives its groups from the keys that the loaded sounds cover.
    if (type != (int) LayerType::Legato)
        return parseTokens (child[GroupLayerIds::tokens].toString());

    auto* s = sampler.get();

    if (s == nullptr)
        return {};

    std::array<bool, 128> covered {};
    auto any = false;

    {
        ModulatorSampler::SoundIterator it (s);

        while (auto* sound = it.getNextSound())
        {
            // The sound's own copy: layers are made on the loading and script threads too,
            // while the message thread edits the sample trees.
            const auto range = sound->getPlayedKeyRange();

            // The end of the range is exclusive: a range from 60 to 63 marks the keys 60, 61 and
            // 62. Clamping to 0..128 keeps the index inside the array.
            for (int k = juce::jmax (0, range.getStart()); k < juce::jmin (128, range.getEnd()); ++k)
                covered[(size_t) k] = any = true;
        }
    }

    if (! any)
        throw juce::Result::fail ("You need to add samples before creating a legato layer");

    juce::StringArray keys;

    // Walking the keys upwards returns them in ascending order, and createLayer relies on that
    // when it takes the first and last entries as the lowest and highest key.
    for (int k = 0; k < 128; ++k)
        if (covered[(size_t) k])
            keys.add (juce::String (k));

    return keys;
}

int ComplexGroupManager::getBitWidth (int numTokens, bool ignorable) const noexcept
{
    // An ignorable layer needs one extra bit to mark a sound that ignores it. Three groups take 2
    // bits, or 3 if the layer is ignorable; rebuildLayout must hand out the same widths, or the
    // 64-bit check in createLayer would count wrongly.
    return groupFieldWidth (numTokens) + (ignorable ? 1 : 0);
}

void ComplexGroupManager::layerAddedOrRemoved (const juce::ValueTree& child, bool wasAdded)
{
    const auto audioLock = lockAudioWhileLive (sampler.get());

    if (wasAdded)
    {
        // A refused child throws out of here before the layer joins the list, so rebuildLayout is
        // not reached and the present layout stays in force.
        createLayer (child);
        rebuildLayout();
        return;
    }

    const auto id = juce::Identifier (child[GroupLayerIds::id].toString().isEmpty()
                                          ? getLayerTypeNames()[getLayerTypeNames().indexOf (child[GroupLayerIds::type].toString())]
                                          : child[GroupLayerIds::id].toString());

    // The layer made from this child; a child whose layer was refused removes no other layer,
    // even one of the same id that still has its own child.
    auto index = -1;

    // Comparing two value trees with == asks whether they refer to the same node, not whether
    // their contents are equal, so a second child with the same properties does not match here.
    for (int i = 0; i < layers.size() && index == -1; ++i)
        if (layers.getObjectPointer (i)->data == child)
            index = i;

    for (int i = 0; i < layers.size() && index == -1; ++i)
        if (layers.getObjectPointer (i)->id == id && ! layers.getObjectPointer (i)->data.getParent().isValid())
            index = i;

    if (index != -1)
    {
        layers.remove (index);
        layers.minimiseStorageOverheads();
    }

    rebuildLayout();
}

void ComplexGroupManager::createLayer (const juce::ValueTree& constChild)
{
    // A ValueTree is a handle to a shared node, so this copy can be written to and the defaults
    // set below land in the manager's own tree.
    auto child = constChild;
    const auto typeNames = getLayerTypeNames();
    const auto type = typeNames.indexOf (child[GroupLayerIds::type].toString());

    auto idText = child[GroupLayerIds::id].toString();

    if (idText.isEmpty())
        idText = type >= 0 ? typeNames[type] : typeNames[0];

    // For a legato layer this throws when no sound covers a key, so such a child is refused before
    // anything has changed.
    const auto tokens = getLayerTokens (child);
    const auto cached = (bool) child[GroupLayerIds::cached];
    const auto ignorable = (bool) child[GroupLayerIds::ignorable];
    const auto purgable = (bool) child[GroupLayerIds::purgable];

    auto flags = (cached ? FlagCached : 0) | (ignorable ? FlagIgnorable : 0) | (purgable ? FlagPurgable : 0);

    if (cached && ignorable)
        throw juce::Result::fail ("Can't bypass & cache groups");

    if (getLayerIndex (juce::Identifier (idText)) != -1)
        throw juce::Result::fail ("Group ID already exists");

    // Layouts the selection cannot serve are refused here, before the layer exists: a fourth
    // ignorable layer would never filter, two cached layers would leave the cache empty and
    // fields past bit 63 cannot be stored.
    int numIgnorable = 0, numCached = 0, numBits = 0;

    // Adds up what the existing layers use. An ignorable layer of three groups (3 bits) and a
    // plain one of ten (4 bits) make 7, which leaves 57 bits for the new layer.
    for (auto* l : layers)
    {
        numIgnorable += l->isIgnorable() ? 1 : 0;
        numCached += l->hasFlag (FlagCached) ? 1 : 0;
        numBits += getBitWidth (l->numTokens, l->isIgnorable());
    }

    if (ignorable && numIgnorable >= maxIgnorableFilters)
        throw juce::Result::fail ("A layout can hold at most 3 ignorable layers");

    if (cached && numCached > 0)
        throw juce::Result::fail ("Only one layer can be cached");

    const auto isLegato = type == (int) LayerType::Legato;

    // A legato layer has one group per key from the lowest to the highest covered key.
    const auto numTokens = isLegato && ! tokens.isEmpty() ? tokens[tokens.size() - 1].getIntValue() - tokens[0].getIntValue() + 1
                                                          : tokens.size();

    // A value is one byte: a 256th token would wrap the group count and alias other groups.
    if (numTokens > maxGroupsPerLayer)
        throw juce::Result::fail ("A layer can hold at most 255 groups");

    if (numBits + getBitWidth (numTokens, ignorable) > maxBits)
        throw juce::Result::fail ("The layers need more than 64 bits");

    auto setDefault = [&child] (const juce::Identifier& id, const juce::var& v)
    {
        // Writes only what is missing, so stored settings survive each rebuild. The null undo
        // manager keeps these defaults out of the undo history.
        if (! child.hasProperty (id))
            child.setProperty (id, v, nullptr);
    };

    Layer::Ptr newLayer;

    // The extra flags decide which lists rebuildLayout puts the layer in: events for handleEvent,
    // post sounds for collectSounds and the start offsets, modulation for the gain layers. A layer
    // that lacks its flag is not called from that list.
    switch ((LayerType) type)
    {
        case LayerType::Custom:
            setDefault (GroupLayerIds::gainMod, false);
            setDefault (GroupLayerIds::fadeTime, 50);
            setDefault (GroupLayerIds::groupStart, false);
            newLayer = new CustomLayer (*this, child, tokens, flags);
            break;

        case LayerType::RR:
            newLayer = new RRLayer (*this, child, tokens, flags | FlagProcessEvents | FlagProcessPostSounds);
            break;

        case LayerType::Keyswitch:
            newLayer = new KeyswitchLayer (*this, child, tokens, flags | FlagProcessEvents);
            break;

        case LayerType::TableFade:
            newLayer = new TableFadeLayer (*this, child, tokens, LayerType::TableFade, flags | FlagXFade);

            if (auto* s = sampler.get())
            {
                // The sampler's own group crossfade is switched on, with one group per token, as
                // part of making this layer.
                s->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::async);
                s->setAttribute (ModulatorSampler::RRGroupAmount, (float) tokens.size(), dispatch::DispatchType::async);
            }

            break;

        case LayerType::XFade:
            setDefault (GroupLayerIds::fadeTime, 50);
            setDefault (GroupLayerIds::slotIndex, 1);
            setDefault (GroupLayerIds::fader, "Linear");
            setDefault (GroupLayerIds::sourceType, "Midi CC");
            newLayer = new XFadeLayer (*this, child, tokens, flags | FlagXFade | FlagProcessEvents | FlagProcessModulation);
            break;

        case LayerType::Legato:
            if (purgable)
                throw juce::Result::fail ("Legato intervals should not be purgable");

            newLayer = new LegatoLayer (*this, child, tokens, flags | FlagProcessEvents | FlagProcessPostSounds);
            break;

        case LayerType::Release:
            setDefault (GroupLayerIds::matchGain, false);
            setDefault (GroupLayerIds::fadeTime, 50);
            setDefault (GroupLayerIds::accuracy, 1);
            newLayer = new ReleaseTriggerLayer (*this, child, tokens, flags | FlagProcessEvents | FlagProcessPostSounds);
            break;

        case LayerType::Choke:
            setDefault (GroupLayerIds::fadeTime, 50);
            newLayer = new ChokeLayer (*this, child, tokens, flags | FlagProcessEvents | FlagProcessPostSounds);
            break;

        case LayerType::Ignore:
        case LayerType::numLayerTypes:
        default:
            // An unknown type name has the index -1; raising it to 0 makes a plain Ignore layer,
            // so the child still gets its fields in the layout.
            newLayer = new Layer (*this, child, tokens, (LayerType) juce::jmax (0, type), flags);
            break;
    }

    newLayer->id = juce::Identifier (idText);
    // The last step, after each check that can throw, so a refusal never leaves a half-made layer
    // in the list.
    layers.add (newLayer);
}

void ComplexGroupManager::rebuildAllLayers()
{
    const auto audioLock = lockAudioWhileLive (sampler.get());
    // The event, post-collect and gain lists still point at the removed layers until the layout is
    // rebuilt. While the sampler is live, the audio lock held for the whole method keeps the audio
    // thread from walking them.
    layers.clear();
    auto firstRefusal = juce::Result::ok();

    {
        ScopedUpdateDelayer sud (*this);

        // A refused child is skipped as it was when it was added: the layers after it are made.
        for (const auto& child : data)
        {
            try
            {
                createLayer (child);
            }
            catch (const juce::Result& r)
            {
                if (firstRefusal.wasOk())
                    firstRefusal = r;
            }
        }
    }

    // Thrown only after the delayer's scope has closed, so the accepted layers already have a
    // finished layout when the caller hears of the first refusal.
    if (firstRefusal.failed())
        throw firstRefusal;
}

void ComplexGroupManager::clearFilters() noexcept
{
    combinedFilter.clear();

    for (auto& f : ignorableFilters)
        f = {};

    numIgnorableFilters = 0;
    cacheSelector = 0;
}

void ComplexGroupManager::rebuildLayout()
{
    if (layoutSuspended)
        return;

    const auto audioLock = lockAudioWhileLive (sampler.get());

    tableFadeIndex = 255;
    eventLayers.clear();
    postCollectLayers.clear();
    gainLayers.clear();
    clearFilters();

    int offset = 0;

    for (int i = 0; i < layers.size(); ++i)
    {
        auto* l = layers.getObjectPointer (i);
        const auto w = groupFieldWidth (l->numTokens);

        // Fields are packed in layer order. A plain layer of three groups takes bits 0..1 (mask
        // 0x03); an ignorable one of four groups then takes bits 2..4 (mask 0x1C) and bit 5 as its
        // ignore bit (0x20); the next field starts at bit 6. Adding, removing or resizing a layer
        // moves the fields of those after it. The tests for an offset below 64 avoid an undefined
        // shift.
        l->bitOffset = (std::uint8_t) offset;
        l->valueMask = (offset < 64 && w > 0) ? (lowBits (w) << offset) : 0;
        l->layerIndex = (std::uint8_t) i;

        if (l->type == (int) LayerType::TableFade)
            tableFadeIndex = (std::uint8_t) i;

        offset += w;

        if (l->isIgnorable())
        {
            l->ignoreMask = offset < 64 ? ((std::uint64_t) 1 << offset) : 0;
            ++offset;
        }
        else
        {
            l->ignoreMask = 0;
        }

        // A bypassed layer keeps its bit field, so the fields behind it do not move; it only drops
        // out of the post-collect and event lists. The gain list below takes it regardless.
        if (! l->bypassed)
        {
            if (l->hasFlag (FlagProcessPostSounds))
                postCollectLayers.add (l);

            if (l->hasFlag (FlagProcessEvents))
                eventLayers.add (l);
        }

        if (l->hasFlag (FlagProcessModulation))
            gainLayers.add (l);
    }

    // A sound cannot both ignore a layer and hold a value in it.
    for (auto* l : layers)
    {
        if (! l->isIgnorable())
            continue;

        for (auto& sound : getAllSounds())
        {
            const auto m = sound->getBitmask();

            if ((m & l->valueMask) != 0 && (m & l->ignoreMask) != 0)
                sound->setGroupValue ((juce::int64) l->clearBitmask (m), false);
        }
    }

    // Must follow the loop above, as the group filters and the sounds' values are read through the
    // new masks.
    rebuildGroupCache();

    if (lastSpec.sampleRate > 0.0 && lastSpec.maximumBlockSize > 0 && lastSpec.numChannels > 0)
    {
        // prepare scales the spec it is given, so it gets a copy and lastSpec keeps the full rate
        // and block size.
        auto copy = lastSpec;
        prepare (copy);
    }
}

//==============================================================================
void ComplexGroupManager::setLayerValue (std::uint8_t index, std::uint8_t v, int notification)
{
    auto* l = layers.getObjectPointer ((int) index);

    if (l == nullptr)
        return;

    const auto bits = l->getValueBits (v);

    // An ignorable layer has an ignore bit of its own and so gets its own filter slot, while plain
    // layers share the combined filter.
    if (l->isIgnorable())
    {
        auto slot = 0;

        // Stops at the slot this layer already uses or at the first free one. A second choice for
        // the same layer thus replaces the first and takes no further slot.
        while (slot < numIgnorableFilters && ignorableFilters[(size_t) slot].layerIndex != index)
            ++slot;

        if (slot < maxIgnorableFilters)
        {
            auto& f = ignorableFilters[(size_t) slot];
            f.layerIndex = index;
            f.filter.mask = l->valueMask;
            f.filter.ignore = l->ignoreMask;
            f.filter.value = bits;
            numIgnorableFilters = juce::jmax (numIgnorableFilters, slot + 1);
        }
    }
    else
    {
        // The layer's old bits are cleared before the new ones go in; or-ing 01 onto an old 10
        // would give 11, another group. The mask grows with each layer that gets a value, so a
        // layer without one does not restrict the sounds.
        combinedFilter.value = (combinedFilter.value & ~l->valueMask) | bits;
        combinedFilter.mask |= l->valueMask;
        combinedFilter.ignore = l->ignoreMask;
    }

    // The selector repeats the cached layer's bits so that collectSounds can pick the matching
    // cache entries without looking at the other layers.
    if (l->hasFlag (FlagCached))
        cacheSelector = (cacheSelector & ~l->valueMask) | bits;

    l->currentValue.sendMessage (toNotification (notification), v);
}

void ComplexGroupManager::setActiveToken (const juce::Identifier& layerId, const juce::String& token, int notification)
{
    const auto index = getLayerIndex (layerId);

    if (index == -1)
        return;

    auto* l = layers.getObjectPointer (index);

    // The word "all" is special only for an ignorable layer; in another layer it is looked up as
    // an ordinary token.
    if (token == "all" && l->isIgnorable())
    {
        setLayerValue ((std::uint8_t) index, ignoreValue, notification);
        return;
    }

    const auto v = l->getValueForToken (token);

    // An unknown layer is passed over silently above, but an unknown token in a known layer
    // throws.
    if (v == 0)
        throw juce::Result::fail ("Cannot find token " + token + " at layer " + layerId.toString());

    setLayerValue ((std::uint8_t) index, v, notification);
}

std::uint8_t ComplexGroupManager::getLayerValue (std::uint64_t bitmask, std::uint8_t index) const noexcept
{
    if (auto* l = layers.getObjectPointer ((int) index))
        return l->getValue (bitmask);

    return 0;
}

juce::String ComplexGroupManager::getToken (std::uint8_t index, std::uint8_t value) const
{
    // The value 1 stands for the first token, hence the minus one; 0 means no group and gives an
    // empty text.
    if (auto* l = layers.getObjectPointer ((int) index); l != nullptr && value != 0)
        return l->tokens[(int) value - 1];

    return {};
}

juce::String ComplexGroupManager::getTokenForSound (const SynthSoundWithBitmask* sound, std::uint8_t index) const
{
    if (sound == nullptr)
        return {};

    const auto v = getLayerValue (sound->getBitmask(), index);

    if (v == 0)
        return {};

    if (v == ignoreValue)
        return "0xFF";

    return getToken (index, v);
}

double ComplexGroupManager::getNormalisedGroupValue (std::uint8_t index, const SynthSoundWithBitmask* sound) const
{
    auto* l = layers.getObjectPointer ((int) index);

    if (l == nullptr || sound == nullptr)
        return 1.0;

    const auto v = l->getValue (sound->getBitmask());

    // One group spans no range: it sits at the top, as a sound without a value does.
    if (v == 0 || l->numTokens <= 1)
        return 1.0;

    // Spreads the groups evenly from 0 to 1: with five groups, value 1 gives 0, value 2 gives 0.25
    // and value 5 gives 1.
    return (double) (v - 1) / (double) (l->numTokens - 1);
}

bool ComplexGroupManager::hasActiveValue (std::uint8_t index) const noexcept
{
    if (auto* l = layers.getObjectPointer ((int) index))
        return l->getValue (combinedFilter.value) != 0;

    return false;
}

std::uint8_t ComplexGroupManager::getTableFadeValue (std::uint64_t bitmask) const noexcept
{
    // Without a table fade layer the index is 255, which finds no layer, and the result is 0.
    if (auto* l = layers.getObjectPointer ((int) tableFadeIndex))
        return l->getValue (bitmask);

    return 0;
}

//==============================================================================
void ComplexGroupManager::samplePropertyChanged (ModulatorSamplerSound*, const juce::Identifier& id, const juce::var&)
{
    // Only the group and the key range affect the note maps; velocity is tested when a note is
    // collected. The asynchronous trigger folds a burst of edits into one rebuild.
    if (id == SampleIds::RRGroup || id == SampleIds::LoKey || id == SampleIds::HiKey)
        updater.triggerAsyncUpdate();
}

juce::ReferenceCountedArray<ModulatorSamplerSound> ComplexGroupManager::getAllSounds() const
{
    // The array holds references, so the sounds stay alive for the caller after the iterator is
    // gone.
    juce::ReferenceCountedArray<ModulatorSamplerSound> result;

    if (auto* s = sampler.get())
    {
        ModulatorSampler::SoundIterator it (s);

        while (auto* sound = it.getNextSound())
            result.add (sound);
    }

    return result;
}

void ComplexGroupManager::rebuildGroupCache()
{
    juce::Array<Layer*> cachedLayers;

    for (auto* l : layers)
        if (l->hasFlag (FlagCached))
            cachedLayers.add (l);

    juce::OwnedArray<CacheEntry> newCache;

    if (cachedLayers.isEmpty())
    {
        // With no cached layer, a single entry holds all the sounds and the filters do the whole
        // selection. With one cached layer there is an entry per group filter, so a note walks
        // fewer sounds.
        newCache.add (new CacheEntry());
    }
    else if (cachedLayers.size() == 1)
    {
        for (const auto& f : getGroupFilters (cachedLayers[0]->layerIndex))
            newCache.add (new CacheEntry())->filter = f;
    }

    // The new entries are filled before anyone reads them.
    buildNoteMaps (newCache);

    {
        SpinReadWriteLock::ScopedWriteLock sl (cacheLock);
        // The swap is all that happens under the write lock, so readers wait only briefly. The old
        // entries end up in newCache and are freed when this method returns, after the lock is
        // released.
        cache.swapWith (newCache);
    }

    resetAfterRefresh();
}

void ComplexGroupManager::buildNoteMaps (juce::OwnedArray<CacheEntry>& entries)
{
    const auto sounds = getAllSounds();

    // A single entry takes all the sounds without asking its filter, and collectSounds likewise
    // walks a lone entry without comparing the selector. The two shortcuts belong together.
    if (entries.size() == 1)
    {
        buildNoteMap (*entries[0], sounds);
        return;
    }

    for (auto* entry : entries)
    {
        juce::ReferenceCountedArray<ModulatorSamplerSound> matching;

        for (auto* sound : sounds)
            if (entry->filter.matches (sound->getBitmask()))
                matching.add (sound);

        buildNoteMap (*entry, matching);
    }
}

void ComplexGroupManager::buildNoteMap (CacheEntry& entry, const juce::ReferenceCountedArray<ModulatorSamplerSound>& sounds)
{
    std::array<std::vector<juce::WeakReference<SynthSoundWithBitmask>>, 128> newMap;

    for (auto* sound : sounds)
    {
        // Purged sounds are left out of the map, so a change of the purge state shows only after
        // the maps are built again.
        if (sound->isPurged())
            continue;

        // Not the tree: a rebuild off the message thread would read it while an editor writes it.
        const auto range = sound->getPlayedKeyRange();

        for (int k = juce::jmax (0, range.getStart()); k < juce::jmin (128, range.getEnd()); ++k)
        {
            auto& v = newMap[(size_t) k];

            if (v.empty())
                v.reserve ((size_t) juce::jmax (1, sounds.size() / 2));

            // The map holds weak references and does not keep a sound alive; collectSounds tests
            // each for null.
            v.emplace_back (sound);
        }
    }

    for (auto& v : newMap)
        v.shrink_to_fit();

    {
        SpinReadWriteLock::ScopedWriteLock sl (entry.lock);
        std::swap (entry.noteMap, newMap);
    }

    // The old vectors go here, outside the lock.
}

void ComplexGroupManager::refreshGroupCache()
{
    {
        // Reading is enough here: the list of entries and their filters stay, and each entry
        // guards its own note map with its own write lock. This suits changes to the sounds;
        // changed layers need rebuildGroupCache.
        SpinReadWriteLock::ScopedReadLock sl (cacheLock);
        buildNoteMaps (cache);
    }

    resetAfterRefresh();
}

void ComplexGroupManager::resetAfterRefresh()
{
    auto anyReleaseLayer = false;

    for (auto* l : layers)
    {
        l->rebuild (*this);
        anyReleaseLayer = anyReleaseLayer || dynamic_cast<ReleaseTriggerLayer*> (l) != nullptr;
    }

    updateReleaseMatches();

    // The release layers rebuilt above see to the release data; once the last is removed its
    // attacks would keep what it made, and a note-off would jump back to the sample's start.
    if (auto* rs = sampler.get(); rs != nullptr && ! anyReleaseLayer && ReleaseTriggerLayer::releaseDataNeedsChange (getReleaseMatches(), *rs))
    {
        rs->killAllVoicesAndCall ([] (Processor* p)
        {
            if (auto* gm = static_cast<ModulatorSampler*> (p)->getGroupManager())
                gm->applyReleaseDataOfLayers();

            return SafeFunctionCall::OK;
        });
    }

    // The filters, the event table and the layers' values belong to the audio thread while it
    // renders: a refresh from another thread resets them while it holds the audio lock.
    const auto audioLock = lockAudioWhileLive (sampler.get());

    clearFilters();
    numGroupEvents = 0;

    // A value that a script chose for a layer without state of its own (custom and plain
    // layers) stays chosen: cleared, the layer would let every one of its groups play.
    for (auto* l : layers)
    {
        const auto t = l->getType();

        if (t != LayerType::Custom && t != LayerType::Ignore && t != LayerType::TableFade)
            continue;

        // The value must still fit the layer: with three groups, a last value of 5 is not put
        // back. The 0 passed to setLayerValue restores it without sending a message.
        const auto last = std::get<0> (l->currentValue.getLastValue());

        if ((last >= 1 && last <= l->numTokens) || (last == ignoreValue && l->isIgnorable()))
            setLayerValue (l->layerIndex, last, 0);
    }

    // Comes after the filters are cleared and the kept values are back; if it ran earlier, a group
    // chosen by a layer's reset would be wiped again by clearFilters.
    for (auto* l : layers)
        l->resetState (*this);
}

//==============================================================================
bool ComplexGroupManager::soundMatches (const OrvoEvent& e, SynthSoundWithBitmask* sound) const noexcept
{
    const auto m = sound->getBitmask();

    // The combined filter covers all the plain layers in one test, so it comes first. A sound must
    // also pass the filter of each ignorable layer in use and match the velocity.
    if (! combinedFilter.matches (m))
        return false;

    for (int i = 0; i < numIgnorableFilters; ++i)
        if (! ignorableFilters[(size_t) i].filter.matches (m))
            return false;

    return sound->matchesVelocity (e.getVelocity());
}

void ComplexGroupManager::collectSounds (const OrvoEvent& e, ModulatorSynth::SoundList& soundsToStart)
{
    const auto key = e.getNoteNumber() + e.getTransposeAmount();

    // Transposition can push a note off the keyboard: note 120 raised by 12 gives 132, which has
    // no note map. Nothing is collected then, and the post-collect layers are not called either.
    if (! juce::isPositiveAndBelow (key, 128))
        return;

    auto walk = [&] (CacheEntry& entry)
    {
        SpinReadWriteLock::ScopedReadLock sl (entry.lock);

        for (const auto& ref : entry.noteMap[(size_t) key])
        {
            // A full collection takes no more sounds: the rest of a crowded key is not walked.
            if (soundsToStart.size() >= maxGroupEvents)
                return;

            // The cast holds because buildNoteMap puts nothing but sampler sounds into the map.
            auto* sound = static_cast<ModulatorSamplerSound*> (ref.get());

            if (sound == nullptr || sound->isDeletePending() || ! soundMatches (e, sound))
                continue;

            auto found = false;

            // Keeps a sound from starting twice when it is already in the list, be it from another
            // matching entry or from the caller. The search stays short because the list stops
            // growing here at maxGroupEvents.
            for (int i = 0; i < soundsToStart.size() && ! found; ++i)
                found = soundsToStart[i] == sound;

            if (! found)
                soundsToStart.add (sound);
        }
    };

    {
        // Held during the whole walk so that rebuildGroupCache cannot swap the entries away. The
        // cache lock is taken before an entry's lock, the same order as in refreshGroupCache.
        SpinReadWriteLock::ScopedReadLock sl (cacheLock);

        if (cache.size() == 1)
        {
            walk (*cache[0]);
        }
        else
        {
            for (auto* entry : cache)
                if (entry->filter.matches (cacheSelector))
                    walk (*entry);
        }
    }

    if (postCollectSuspended)
        return;

    // Runs after both read locks are released, and in layer order, so a layer sees the list as the
    // ones before it left it.
    postCollectLayers.forEach ([&] (Layer& l) { l.processCollectedSounds (*this, soundsToStart); });
}

void ComplexGroupManager::handleEvent (OrvoEvent& e)
{
    // An all-notes-off resets all the layers, also those that are bypassed or take no events,
    // before the event layers receive the event itself.
    if (e.isAllNotesOff())
        for (auto* l : layers)
            l->resetState (*this);

    // The event is passed by reference, so a change one layer makes to it is visible to the layers
    // after it.
    eventLayers.forEach ([&] (Layer& l) { l.handleEvent (*this, e); });
}

int ComplexGroupManager::getStartOffsetCorrection (ModulatorSynthVoice* voice)
{
    if (postCollectSuspended || voice == nullptr)
        return 0;

    auto* sound = dynamic_cast<ModulatorSamplerSound*> (voice->getCurrentlyPlayingSound().get());

    if (sound == nullptr)
        return 0;

    auto* first = sound->getMicPosition (0);
    // The first mic position supplies the rate for the whole sound; without one the layers are
    // given 0.
    const auto sampleRate = first != nullptr ? (int) first->getSampleRate() : 0;
    int sum = 0;

    postCollectLayers.forEach ([&] (Layer& l)
    {
        // Each layer gets the sound's group value in its own field, and the offsets add up, so two
        // layers that return 100 and 50 move the start by 150.
        sum += l.getVoiceStartOffset (*this, voice->getCurrentOrvoEvent(), l.getValue (sound->getBitmask()), sampleRate);
    });

    return sum;
}

} // namespace orvo
