/*
 * Runs a generator's effects and manages who owns them. The allEffects array owns each effect,
 * while the lists by kind and the two custom orders hold plain pointers to the same objects, so
 * adding, removing and clearing have to keep them all in step. Audio passes through renderVoice(),
 * renderNextBlock() and renderMasterEffects(), which walk these lists and leave out inactive
 * effects. startMasterEffectTails() begins a fade and sets tailCountdown, renderMasterEffects()
 * counts it down by the samples it gets, and killMasterEffects() ends it.
 */
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

namespace
{
    const juce::Identifier effectChainType ("EffectChain");

    /** Inserts the effect before the sibling, or appends it when the sibling is not listed. */
    template <typename EffectType>
    void insertBefore (juce::Array<EffectType*>& list, EffectType* effect, Processor* sibling)
    {
        // A null sibling, or one of another kind, casts to null and is not found, so the index is
        // -1. juce::Array::insert() takes a negative index as a request to append, which is why no
        // separate branch is needed.
        const auto index = list.indexOf (dynamic_cast<EffectType*> (sibling));
        list.insert (index, effect);
    }

    /** Takes the iterator lock and then the audio lock of the controller. */
    struct ScopedIteratorAndAudioLock
    {
        ScopedIteratorAndAudioLock (MainController* mc, bool lockIfTrue)
            : iteratorLock (mc, LockHelpers::Type::IteratorLock, lockIfTrue),
              audioLock (mc, LockHelpers::Type::AudioLock, lockIfTrue)
        {}

        // Members are initialised in the order of their declaration, so this order fixes the
        // locking order, whatever the initialiser list says. They are released in reverse, the
        // audio lock first. Swapping the two lines would swap the order in which the locks are
        // taken.
        LockHelpers::ScopedTypeLock iteratorLock;
        LockHelpers::ScopedTypeLock audioLock;
    };
}

//==============================================================================
EffectProcessorChain::EffectChainHandler::EffectChainHandler (EffectProcessorChain* handledChain)
    : chain (handledChain)
{
}

EffectProcessorChain::EffectChainHandler::~EffectChainHandler() = default;

void EffectProcessorChain::EffectChainHandler::add (Processor* newProcessor, Processor* siblingToInsertBefore)
{
    // Holds the processor until the chain's owning array has it, so the early return below deletes
    // an object that is not an effect instead of leaking it. A caller must not use its pointer
    // after such a rejected add.
    std::unique_ptr<Processor> owned (newProcessor);
    auto effect = dynamic_cast<EffectProcessor*> (newProcessor);

    // Only effects belong here.
    jassert (effect != nullptr);

    if (effect == nullptr)
        return;

    // An effect's own chains are its first children, so the indexes below getNumOwnChains() reach
    // them; a child that is not a ModulatorChain is passed over.
    for (int i = 0; i < effect->getNumOwnChains(); ++i)
        if (auto modChain = dynamic_cast<ModulatorChain*> (effect->getChildProcessor (i)))
            modChain->setColour (effect->getColour());

    if (auto factory = chain->getFactoryType())
        effect->setConstrainerOnInternalChains (factory->getConstrainer());

    effect->linkToParent (chain);

    // Preparing happens before the locks are taken, so the audio thread does not wait for it and
    // never meets an unprepared effect in a running chain. A chain without a sample rate skips
    // this step; its own prepareToPlay() later reaches the effect through allEffects.
    if (chain->getSampleRate() > 0.0)
        effect->prepareToPlay (chain->getSampleRate(), chain->getBlockSize());

    auto mc = chain->getMainController();
    auto parentSynth = dynamic_cast<ModulatorSynth*> (chain->getParentProcessor());

    {
        // The render methods read the lists without locking, so a live chain may change only under
        // these locks. The scope ends before the routing and the listener call below, which keeps
        // the locked part short.
        ScopedIteratorAndAudioLock sl (mc, chain->isLive());

        effect->setLive (chain->isLive());

        if (auto voiceEffect = dynamic_cast<VoiceEffectProcessor*> (effect))
        {
            insertBefore (chain->voiceEffects, voiceEffect, siblingToInsertBefore);
            // The flag is copied once, here. Changing it on the chain later does not reach voice
            // effects that are already listed.
            voiceEffect->setComputeVoiceZeroInMonophonicPass (chain->computeVoiceZeroInMonophonicPass);
        }
        else if (auto masterEffect = dynamic_cast<MasterEffectProcessor*> (effect))
        {
            insertBefore (chain->masterEffects, masterEffect, siblingToInsertBefore);
            // The effect gets the address of the chain's own buffer object, so all master effects
            // of the chain share one dry buffer, and it must outlive their use of it.
            masterEffect->setDryBuffer (&chain->dryBuffer);

            if (parentSynth != nullptr)
                masterEffect->setEventBuffer (&parentSynth->getEventBuffer());
        }
        else if (auto monoEffect = dynamic_cast<MonophonicEffectProcessor*> (effect))
        {
            insertBefore (chain->monophonicEffects, monoEffect, siblingToInsertBefore);
        }

        chain->allEffects.add (effect);
        // The owning array has the effect now. Without the release, the unique_ptr would delete it
        // at the end of this method while the lists still point at it.
        owned.release();
    }

    // A routed effect takes the channel count of the generator it sits in.
    if (auto routable = dynamic_cast<RoutableProcessor*> (effect))
    {
        if (auto parentRoutable = dynamic_cast<RoutableProcessor*> (chain->getParentProcessor()))
        {
            // The count is clamped to between 1 and maxChannels, so a parent that reports 0 source
            // channels still gives the effect a matrix with one channel.
            const auto numChannels = juce::jlimit (1, RoutableProcessor::MatrixData::maxChannels,
                                                   parentRoutable->getMatrix().getNumSourceChannels());

            auto& matrix = routable->getMatrix();
            matrix.setNumSourceChannels (numChannels, juce::sendNotification);
            matrix.setNumDestinationChannels (numChannels, juce::sendNotification);
            matrix.setTargetProcessor (chain->getParentProcessor());
        }
    }

    // Sent after the locks are released and the effect is listed and routed, so listeners see it
    // in its finished state.
    notifyListeners (ProcessorAdded, effect);
}

void EffectProcessorChain::EffectChainHandler::remove (Processor* processorToBeRemoved, bool deleteProcessor)
{
    auto effect = dynamic_cast<EffectProcessor*> (processorToBeRemoved);

    // Checking the owning array means that an effect of another chain, or one already taken out,
    // is left untouched and is not deleted either.
    if (effect == nullptr || ! chain->allEffects.contains (effect))
        return;

    // Listeners are told while the effect is still alive and listed, so they can let go of it
    // before it leaves the chain.
    notifyListeners (ProcessorRemoved, effect);

    {
        ScopedIteratorAndAudioLock sl (chain->getMainController(), true);

        effect->setLive (false);
        chain->removeFromLists (effect);
        // The false takes the effect out of the owning array without deleting it. With
        // deleteProcessor false, ownership therefore passes to the caller.
        chain->allEffects.removeObject (effect, false);
    }

    // Deleted only once no list points at it any more, and once a job that runs on it on
    // another thread is over.
    if (deleteProcessor)
    {
        effect->prepareForDeletion();
        delete effect;
    }
}

Processor* EffectProcessorChain::EffectChainHandler::getProcessor (int processorIndex)
{
    return chain->getChildProcessor (processorIndex);
}

const Processor* EffectProcessorChain::EffectChainHandler::getProcessor (int processorIndex) const
{
    return static_cast<const EffectProcessorChain*> (chain)->getChildProcessor (processorIndex);
}

void EffectProcessorChain::EffectChainHandler::moveProcessor (Processor* processorInChain, int delta)
{
    auto masterEffect = dynamic_cast<MasterEffectProcessor*> (processorInChain);

    if (masterEffect == nullptr)
        return;

    const auto oldIndex = chain->masterEffects.indexOf (masterEffect);
    const auto oldIndexInAll = chain->allEffects.indexOf (masterEffect);

    if (oldIndex == -1 || oldIndexInAll == -1)
        return;

    // The upper limit is the size and not the last index, which juce::Array::move() accepts: a
    // target past the end means the last place. With three master effects, index 1 and a delta of
    // 5 give 3, and the effect lands at index 2.
    const auto newIndex = juce::jlimit (0, chain->masterEffects.size(), oldIndex + delta);
    const auto newIndexInAll = juce::jlimit (0, chain->allEffects.size(), oldIndexInAll + delta);

    if (newIndex == oldIndex)
        return;

    const juce::ScopedLock sl (chain->getMainController()->getLock());
    chain->masterEffects.move (oldIndex, newIndex);
    chain->allEffects.move (oldIndexInAll, newIndexInAll);
}

int EffectProcessorChain::EffectChainHandler::getNumProcessors() const
{
    return chain->allEffects.size();
}

void EffectProcessorChain::EffectChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);

    // Declared outside the locked scope on purpose: the effects are swapped into it under the
    // locks and deleted when the method returns, after the locks are released. The audio thread
    // thus waits for a pointer swap and not for the destructors.
    juce::OwnedArray<EffectProcessor> effectsToDelete;

    {
        ScopedIteratorAndAudioLock sl (chain->getMainController(), chain->isLive());

        chain->voiceEffects.clear();
        chain->masterEffects.clear();
        chain->monophonicEffects.clear();
        // The custom orders point at the same effects, so they have to be emptied together with
        // the kind lists. Their flags are reset too, or rendering would go on with an empty order
        // and skip effects added later.
        chain->customMasterOrder.clear();
        chain->customVoiceOrder.clear();
        chain->useCustomMasterOrder = false;
        chain->useCustomVoiceOrder = false;

        effectsToDelete.swapWith (chain->allEffects);
    }
}

//==============================================================================
EffectProcessorChain::EffectProcessorChain (Processor* parent, const juce::String& id, int numVoices)
    : Processor (parent->getMainController(), id, numVoices),
      handler (this),
      parentProcessor (parent),
      factoryType (std::make_unique<EffectProcessorChainFactoryType> (numVoices, parent))
{
    setEditorState (Processor::Visible, false, juce::dontSendNotification);
}

EffectProcessorChain::~EffectProcessorChain()
{
    handler.clearAsync (nullptr);
}

juce::Identifier EffectProcessorChain::getType() const     { return effectChainType; }
juce::String EffectProcessorChain::getName() const         { return "FX Chain"; }
juce::String EffectProcessorChain::getDescription() const  { return "chain"; }
juce::Colour EffectProcessorChain::getColour() const       { return juce::Colour (EffectProcessor::effectColour); }

void EffectProcessorChain::setFactoryType (std::unique_ptr<FactoryType> newFactoryType)
{
    // Effects already in the chain are not revisited; add() reads the factory's constrainer at the
    // moment an effect comes in. A null factory is allowed there and just leaves the constrainer
    // unset.
    factoryType = std::move (newFactoryType);
}

void EffectProcessorChain::prepareToPlay (double newSampleRate, int newBlockSize)
{
    Processor::prepareToPlay (newSampleRate, newBlockSize);

    for (auto* effect : allEffects)
        effect->prepareToPlay (newSampleRate, newBlockSize);

    // Inside a plug-in wrapper the host may shrink its blocks for good, so the dry buffer
    // follows every change there; elsewhere it only grows.
    const auto wrapper = juce::PluginHostType::getPluginLoadedAs();
    const bool followsEveryChange = wrapper == juce::AudioProcessor::wrapperType_VST3
                                 || wrapper == juce::AudioProcessor::wrapperType_AudioUnitv3;

    // With a buffer of 512 samples, a new block size of 256 keeps the 512 in most hosts but
    // shrinks the buffer to 256 in the two wrappers above. A block size of 0 never resizes it.
    if (newBlockSize > dryBuffer.getNumSamples() || (followsEveryChange && newBlockSize > 0 && newBlockSize != dryBuffer.getNumSamples()))
    {
        dryBuffer.setSize (2, newBlockSize);
        dryBuffer.clear();
    }

    // At 44100 Hz this gives 44100 * 0.12 = 5292 samples. A countdown that is already running
    // keeps its old length.
    tailLength = (int) (newSampleRate * tailLengthSeconds);

    for (auto* masterEffect : masterEffects)
        masterEffect->setDryBuffer (&dryBuffer);
}

//==============================================================================
Processor* EffectProcessorChain::getChildProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const EffectProcessorChain*> (this)->getChildProcessor (index));
}

const Processor* EffectProcessorChain::getChildProcessor (int index) const
{
    // The index is reduced by the size of each list it passes. With two voice, one monophonic and
    // three master effects, index 4 becomes 2, then 1, and returns the second master effect. An
    // index past the last list returns null.
    if (index < 0)
        return nullptr;

    if (index < voiceEffects.size())
        return voiceEffects[index];

    index -= voiceEffects.size();

    if (index < monophonicEffects.size())
        return monophonicEffects[index];

    index -= monophonicEffects.size();

    return index < masterEffects.size() ? masterEffects[index] : nullptr;
}

int EffectProcessorChain::getNumChildProcessors() const
{
    return handler.getNumProcessors();
}

//==============================================================================
void EffectProcessorChain::handleEvent (const OrvoEvent& e)
{
    if (isBypassed())
        return;

    for (auto* effect : allEffects)
        if (! effect->isBypassed())
            effect->handleEvent (e);
}

ORVO_AUDIO_HOT_PATH void EffectProcessorChain::renderVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (isBypassed())
        return;

    // Both arrays have the same type, so the conditional yields a reference to one of them and
    // copies nothing, which keeps allocation out of the audio thread.
    for (auto* effect : (useCustomVoiceOrder ? customVoiceOrder : voiceEffects))
        if (! effect->isBypassed())
            effect->processVoice (voiceIndex, buffer, startSample, numSamples);
}

ORVO_AUDIO_HOT_PATH void EffectProcessorChain::renderMonophonicChainsOfVoiceEffects (int startSample, int numSamples)
{
    for (auto* effect : voiceEffects)
        if (! effect->isBypassed())
            effect->computeMonophonicChains (startSample, numSamples);
}

ORVO_AUDIO_HOT_PATH void EffectProcessorChain::renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (isBypassed())
        return;

    // The monophonic chains are computed before any effect's block step runs, so their values for
    // this range are ready by then.
    if (computeVoiceZeroInMonophonicPass)
        renderMonophonicChainsOfVoiceEffects (startSample, numSamples);

    for (auto* effect : allEffects)
        if (! effect->isBypassed())
            effect->renderNextBlock (buffer, startSample, numSamples);
}

ORVO_AUDIO_HOT_PATH void EffectProcessorChain::renderMasterEffects (juce::AudioSampleBuffer& buffer)
{
    if (! isBypassed())
    {
        // Tests the fade and not the bypass flag, so an effect that is fading out keeps processing
        // until it is silent instead of being cut off.
        for (auto* effect : (useCustomMasterOrder ? customMasterOrder : masterEffects))
            if (! effect->isFadedOut())
                effect->processWholeBuffer (buffer);
    }

    // The tails end when the countdown runs out; a countdown that lands exactly on 0 ends
    // them as well, and an idle countdown (-1) is left alone.
    if (tailCountdown > 0)
    {
        // This runs even when the chain is bypassed, so a started countdown still finishes. With
        // 5292 samples left and blocks of 512, ten blocks leave 172, and the eleventh reaches -340
        // and ends the tails.
        tailCountdown -= buffer.getNumSamples();

        if (tailCountdown <= 0)
            killMasterEffects();
    }
}

void EffectProcessorChain::startVoice (int voiceIndex, const OrvoEvent& e)
{
    if (isBypassed())
        return;

    for (auto* effect : voiceEffects)
        if (! effect->isBypassed())
            effect->startVoiceInChains (voiceIndex, e);

    for (auto* effect : monophonicEffects)
        if (! effect->isBypassed())
            effect->startVoiceInChains();

    // The same test as in renderMasterEffects(): a master effect that is still fading is still
    // rendered, so its chains go on receiving voice starts. Monophonic and master effects have no
    // voice of their own and get no voice index.
    for (auto* effect : masterEffects)
        if (! effect->isFadedOut())
            effect->startVoiceInChains();
}

void EffectProcessorChain::stopVoice (int voiceIndex)
{
    if (isBypassed())
        return;

    for (auto* effect : voiceEffects)
        if (! effect->isBypassed())
            effect->stopVoiceInChains (voiceIndex);

    for (auto* effect : monophonicEffects)
        if (! effect->isBypassed())
            effect->stopVoiceInChains();

    for (auto* effect : masterEffects)
        if (! effect->isFadedOut())
            effect->stopVoiceInChains();
}

void EffectProcessorChain::resetVoice (int voiceIndex)
{
    if (isBypassed())
        return;

    for (auto* effect : voiceEffects)
        if (! effect->isBypassed())
            effect->resetChainsForVoice (voiceIndex);

    for (auto* effect : monophonicEffects)
        if (! effect->isBypassed())
            effect->resetChains();

    for (auto* effect : masterEffects)
        if (! effect->isFadedOut())
            effect->resetChains();
}

//==============================================================================
bool EffectProcessorChain::hasTailingPolyEffects() const
{
    for (auto* effect : voiceEffects)
        if (! effect->isBypassed() && effect->hasTail() && effect->isTailActive())
            return true;

    return false;
}

bool EffectProcessorChain::areMasterTailsSounding() const noexcept
{
    if (isBypassed())
        return false;

    for (auto* effect : masterEffects)
        if (! effect->isBypassed() && ! effect->isFadedOut() && effect->hasTail() && effect->isTailActive())
            return true;

    return false;
}

void EffectProcessorChain::startMasterEffectTails()
{
    // A second call during a fade returns here, so the countdown is not stretched by starting
    // again at full length.
    if (tailCountdown >= 1)
        return;

    if (isBypassed())
    {
        tailCountdown = -1;
        return;
    }

    bool anyTail = false;

    for (auto* effect : masterEffects)
        anyTail |= ! effect->isBypassed() && effect->hasTail();

    if (! anyTail)
        return;

    const juce::ScopedLock sl (getMainController()->getLock());

    // One effect with a tail is enough to fade all active master effects, including those without
    // a tail. Fades and countdown are set under the same lock, so a render that holds it cannot
    // see one without the other.
    for (auto* effect : masterEffects)
        if (! effect->isBypassed())
            effect->setFadedBypass (true, true);

    tailCountdown = tailLength;
}

void EffectProcessorChain::resetMasterEffectFades()
{
    for (auto* effect : masterEffects)
        effect->applyBypassToFade();

    // Also cancels a fade in progress: hasTailingMasterEffects() turns false, and the next
    // startMasterEffectTails() can begin a full countdown.
    tailCountdown = -1;
}

void EffectProcessorChain::killMasterEffects()
{
    resetMasterEffectFades();

    // Bypassed effects are cleared as well, so no old delay or reverb content is heard when one is
    // switched on again.
    for (auto* effect : masterEffects)
        if (effect->hasTail())
            effect->clearEffectState();

    tailCountdown = -1;
}

void EffectProcessorChain::setCustomOrder (bool forMasterEffects, const juce::Array<int>& effectIndexes)
{
    auto apply = [&] (auto& kindList, auto& customOrder, bool& useCustomOrder)
    {
        using ListType = std::remove_reference_t<decltype (customOrder)>;
        ListType newOrder;

        // juce::Array returns null for an index out of range, so such indexes are dropped, and a
        // repeated one counts once. For effects A, B and C, the indexes 2, 0, 2, 7 give the order
        // C, A, and B is bypassed below.
        for (auto index : effectIndexes)
            if (auto effect = kindList[index])
                newOrder.addIfNotAlreadyThere (effect);

        {
            LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::Type::AudioLock);
            // The new order is built before the lock and only swapped in under it. The old array
            // ends up in newOrder and is freed after the lock is released, so no memory is
            // allocated or freed while the audio thread waits.
            customOrder.swapWith (newOrder);
            useCustomOrder = ! effectIndexes.isEmpty();
        }

        if (useCustomOrder)
            for (auto* effect : kindList)
                if (! customOrder.contains (effect))
                    effect->setBypassed (true, dispatch::DispatchType::async);
    };

    if (forMasterEffects)
        apply (masterEffects, customMasterOrder, useCustomMasterOrder);
    else
        apply (voiceEffects, customVoiceOrder, useCustomVoiceOrder);
}

void EffectProcessorChain::removeFromLists (EffectProcessor* effect)
{
    // Called with the chain's locks held. An effect must leave its custom order as well as its
    // kind list, or rendering with that order would follow a pointer to a deleted object.
    // Monophonic effects have no custom order.
    if (auto voiceEffect = dynamic_cast<VoiceEffectProcessor*> (effect))
    {
        voiceEffects.removeAllInstancesOf (voiceEffect);
        customVoiceOrder.removeAllInstancesOf (voiceEffect);
    }
    else if (auto masterEffect = dynamic_cast<MasterEffectProcessor*> (effect))
    {
        masterEffects.removeAllInstancesOf (masterEffect);
        customMasterOrder.removeAllInstancesOf (masterEffect);
    }
    else if (auto monoEffect = dynamic_cast<MonophonicEffectProcessor*> (effect))
    {
        monophonicEffects.removeAllInstancesOf (monoEffect);
    }
}

} // namespace orvo
