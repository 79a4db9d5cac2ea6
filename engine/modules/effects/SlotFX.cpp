/*
 * Holds one exchangeable master effect and passes rendering, events, voice chains, bypass and
 * state on to it. An EmptyFX stands in while nothing is loaded, so the pointer is null only in the
 * gap between removing one effect and installing the next. setEffect() and clearEffect() change
 * the content through removeWrappedEffect() followed by installEffect(), which exchange the
 * pointer under the iterator and audio locks and do slower work outside them. swap() instead
 * trades the held effects of two slots without rebuilding them. Restoring first picks the effect
 * from the stored type, then hands it its own child state.
 */
#include "engine/modules/effects/SlotFX.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/effects/EmptyFX.h"

namespace orvo
{

namespace
{
    /** The factory a slot builds its effects with: the effect table under the slot's rule. */
    std::unique_ptr<EffectProcessorChainFactoryType> createSlotFactory (Processor* owner)
    {
        auto factory = std::make_unique<EffectProcessorChainFactoryType> (128, owner);
        factory->setConstrainer (new SlotFX::Constrainer());
        return factory;
    }
}

//==============================================================================
bool SlotFX::Constrainer::isTypePermitted (const juce::Identifier& typeId) const
{
    // The slot's own type is in the list, so a slot can't directly hold another slot.
    static const juce::Identifier forbidden[] = { "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono",
                                                   "StereoFX", "RouteFX", "SlotFX" };

    for (const auto& f : forbidden)
        if (typeId == f)
            return false;

    return true;
}

//==============================================================================
SlotFX::SlotFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    completeChainSetup();

    // The held effect restores from its own child tree once the slot has built it.
    setSuppressChildRestore (true);

    auto factory = createSlotFactory (this);

    // Only the names are kept. Their order defines what currentIndex means, so the list must be
    // filled before an effect is chosen by type.
    for (const auto& t : factory->getPermittedTypes())
        effectList.add (t.type.toString());

    clearEffect();
}

SlotFX::~SlotFX()
{
    wrappedEffect = nullptr;
}

Processor* SlotFX::getChildProcessor (int index)
{
    // The held effect is the only child. During an exchange even index 0 can give nullptr.
    return index == 0 ? wrappedEffect.get() : nullptr;
}

const Processor* SlotFX::getChildProcessor (int index) const
{
    return index == 0 ? wrappedEffect.get() : nullptr;
}

const Processor* SlotFX::getCurrentEffect() const   { return wrappedEffect.get(); }
Processor* SlotFX::getCurrentEffect()               { return wrappedEffect.get(); }

juce::String SlotFX::getCurrentEffectId() const
{
    // clearEffect() sets the index to -1, which fails the range check and gives the fallback name.
    return juce::isPositiveAndBelow (currentIndex, effectList.size()) ? effectList[currentIndex] : juce::String ("No Effect");
}

//==============================================================================
void SlotFX::removeWrappedEffect()
{
    std::unique_ptr<MasterEffectProcessor> old;

    {
        // Iterator lock first, then audio lock, the same order as in installEffect(). Keep both
        // places alike, since opposite orders could deadlock.
        LockHelpers::ScopedTypeLock il (getMainController(), LockHelpers::IteratorLock, isLive());
        LockHelpers::ScopedTypeLock al (getMainController(), LockHelpers::AudioLock, isLive());

        if (wrappedEffect == nullptr)
            return;

        wrappedEffect->setLive (false);
        old = std::move (wrappedEffect);
    }

    // Ownership is given up here, after the block has released both locks, so the render isn't
    // held up by the disposal.
    getMainController()->removeProcessorAsync (old.release());
}

void SlotFX::installEffect (std::unique_ptr<MasterEffectProcessor> newEffect)
{
    // Preparing happens before the locks are taken, while the render can't reach the new effect
    // yet. With no sample rate set, this is skipped and the slot's own prepareToPlay() does it
    // later.
    if (getSampleRate() > 0.0)
        newEffect->prepareToPlay (getSampleRate(), getBlockSize());

    newEffect->linkToParent (this);
    // The slot's id becomes a prefix: an effect "Empty" in a slot "FX1" is named "FX1_Empty".
    newEffect->setId (getId() + "_" + newEffect->getId());

    // Both casts must come before the move below, which leaves newEffect null. The raw script
    // pointer stays usable because wrappedEffect then owns the same object.
    const auto empty = dynamic_cast<EmptyFX*> (newEffect.get()) != nullptr;
    auto* script = dynamic_cast<JavascriptProcessorBase*> (newEffect.get());
    std::unique_ptr<MasterEffectProcessor> leftOver;

    {
        LockHelpers::ScopedTypeLock il (getMainController(), LockHelpers::IteratorLock, isLive());
        LockHelpers::ScopedTypeLock al (getMainController(), LockHelpers::AudioLock, isLive());

        leftOver = std::move (wrappedEffect);
        wrappedEffect = std::move (newEffect);

        if (isLive())
            wrappedEffect->setLive (true);

        // The buffers are set before the audio lock is released, so the first block rendered by
        // the new effect already has them.
        wrappedEffect->setDryBuffer (getDryBuffer());
        wrappedEffect->setEventBuffer (getEventBuffer());
        isClear = empty;
        hasScriptEffect = script != nullptr;
    }

    // Another thread may have installed an effect between the two steps.
    if (leftOver != nullptr)
    {
        leftOver->setLive (false);
        getMainController()->removeProcessorAsync (leftOver.release());
    }

    // A script effect is compiled once it is in place, so that its callbacks find their slot.
    if (script != nullptr)
        script->compileScript ({});
}

void SlotFX::clearEffect()
{
    removeWrappedEffect();

    auto empty = std::make_unique<EmptyFX> (getMainController(), "Empty");
    installEffect (std::move (empty));
    currentIndex = -1;
}

bool SlotFX::setEffect (const juce::String& typeId, bool)
{
    const auto newIndex = effectList.indexOf (typeId);

    // Choosing the type already held keeps the running instance and its settings.
    if (newIndex == currentIndex)
        return true;

    if (newIndex < 0)
    {
        clearEffect();
        return false;
    }

    auto factory = createSlotFactory (this);
    // The new effect is built while the old one is still in place, which keeps the gap without an
    // effect short.
    auto created = factory->createFromType (juce::Identifier (typeId), typeId);
    currentIndex = newIndex;

    auto* asMaster = dynamic_cast<MasterEffectProcessor*> (created.get());

    // A null result from the factory also ends here, because casting null gives null. An object of
    // another class is still owned by "created" and is deleted on return.
    if (asMaster == nullptr)
    {
        clearEffect();
        return true;
    }

    created.release();
    std::unique_ptr<MasterEffectProcessor> newEffect (asMaster);

    removeWrappedEffect();
    installEffect (std::move (newEffect));
    return true;
}

bool SlotFX::swap (HotswappableProcessor* other)
{
    auto* otherSlot = dynamic_cast<SlotFX*> (other);

    if (otherSlot == nullptr || otherSlot == this)
        return false;

    {
        // One live slot is enough to need the lock, since its render could be using either effect
        // after the exchange.
        LockHelpers::ScopedTypeLock al (getMainController(), LockHelpers::AudioLock, isLive() || otherSlot->isLive());

        std::swap (wrappedEffect, otherSlot->wrappedEffect);
        // Only the index moves, not the list, so both slots must list the same types in the same
        // order.
        std::swap (currentIndex, otherSlot->currentIndex);
        std::swap (isClear, otherSlot->isClear);

        // The flag travels with its effect.
        const bool held = hasScriptEffect.load();
        hasScriptEffect = otherSlot->hasScriptEffect.load();
        otherSlot->hasScriptEffect = held;

        // Each moved effect now runs in the other slot's chain. Its followers re-wire their
        // networks after the lock: those edits wait for network locks whose holders may be
        // waiting for the audio lock.
        for (auto* s : { this, otherSlot })
        {
            s->wrappedEffect->linkToParent (s, false);
            s->wrappedEffect->setDryBuffer (s->getDryBuffer());
            s->wrappedEffect->setEventBuffer (s->getEventBuffer());
        }
    }

    for (auto* s : { this, otherSlot })
    {
        s->wrappedEffect->tellFollowersTheParentMayHaveChanged();
        s->wrappedEffect->notifyOtherChange (0, dispatch::DispatchType::async);
        s->notifyOtherChange (0, dispatch::DispatchType::async);
    }

    return true;
}

//==============================================================================
void SlotFX::prepareToPlay (double newSampleRate, int newBlockSize)
{
    LockHelpers::ScopedTypeLock al (getMainController(), LockHelpers::AudioLock, isLive());

    // The base class runs first, so the dry buffer handed on below is the one valid after its
    // preparation.
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    if (wrappedEffect != nullptr)
    {
        wrappedEffect->prepareToPlay (newSampleRate, newBlockSize);
        wrappedEffect->setDryBuffer (getDryBuffer());
    }
}

bool SlotFX::isForwarding() const noexcept
{
    // The null test must stay first, as the last term dereferences the pointer. isClear spares the
    // render a cast to EmptyFX on every call.
    return wrappedEffect != nullptr && ! isClear && wrappedEffect->getFadeState() != FadeOff;
}

void SlotFX::processWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    // Returning here leaves the buffer untouched, so an empty slot passes its input through.
    if (! isForwarding())
        return;

    const auto numSamples = buffer.getNumSamples();
    wrappedEffect->computeAllChains (0, numSamples);

    const auto l = getLeftSourceChannel();
    const auto r = getRightSourceChannel();

    // Channels 0 and 1 sum to 1 and take the plain path. In a four-channel buffer, 2 and 3 sum to
    // 5 and get a view, while 2 and 4 fail the range check and the whole buffer is passed.
    if (buffer.getNumChannels() > 2 && l + r != 1 && juce::isPositiveAndBelow (l, buffer.getNumChannels())
        && juce::isPositiveAndBelow (r, buffer.getNumChannels()))
    {
        float* channels[2] = { buffer.getWritePointer (l), buffer.getWritePointer (r) };
        // The view refers to the buffer's own samples, so the effect writes straight into the
        // selected channels and nothing is copied back.
        juce::AudioSampleBuffer view (channels, 2, numSamples);
        wrappedEffect->processWholeBuffer (view);
    }
    else
    {
        wrappedEffect->processWholeBuffer (buffer);
    }
}

void SlotFX::handleEvent (const OrvoEvent& e)
{
    if (isForwarding())
        wrappedEffect->handleEvent (e);
}

void SlotFX::startVoiceInChains()
{
    if (isForwarding())
        wrappedEffect->startVoiceInChains();
}

void SlotFX::stopVoiceInChains()
{
    if (isForwarding())
        wrappedEffect->stopVoiceInChains();
}

void SlotFX::resetChains()
{
    if (isForwarding())
        wrappedEffect->resetChains();
}

void SlotFX::clearEffectState()
{
    // Tests only for null, unlike the forwarding calls above, so an effect whose fade state is
    // FadeOff is reached too. applyBypassToFade() does the same.
    if (wrappedEffect != nullptr)
        wrappedEffect->clearEffectState();
}

void SlotFX::applyBypassToFade()
{
    if (wrappedEffect != nullptr)
        wrappedEffect->applyBypassToFade();
}

bool SlotFX::hasTail() const
{
    return wrappedEffect != nullptr && wrappedEffect->hasTail();
}

bool SlotFX::isFadedBypassComplete() const
{
    return wrappedEffect != nullptr && wrappedEffect->isFadedBypassComplete();
}

void SlotFX::setFadedBypass (bool shouldBeBypassed, bool smooth)
{
    // The placeholder never receives a bypass, so a cleared slot ignores the call.
    if (wrappedEffect != nullptr && dynamic_cast<EmptyFX*> (wrappedEffect.get()) == nullptr)
        wrappedEffect->setFadedBypass (shouldBeBypassed, smooth);
}

//==============================================================================
juce::ValueTree SlotFX::exportState() const
{
    return MasterEffectProcessor::exportState();
}

void SlotFX::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);

    // A missing child list gives an invalid tree, whose first child is invalid too, so such a
    // state ends in the clearing branch below.
    const auto child = v.getChildWithName (ProcessorIds::ChildProcessors).getChild (0);

    // A stored empty effect is a cleared slot: loading "EmptyFX" by type would rename it and
    // report a loaded type, so the state would not read back as it was saved.
    if (! child.isValid() || child.getProperty (ProcessorIds::Type).toString() == EmptyFX::getClassType().toString())
    {
        clearEffect();
        return;
    }

    const auto type = child.getProperty (ProcessorIds::Type).toString();
    setEffect (type, true);

    // A type the slot could not build leaves an empty effect, which must not take on the
    // stored effect's state (its bypass, say).
    if (wrappedEffect != nullptr && wrappedEffect->getType().toString() == type)
        wrappedEffect->restoreState (child);
}

} // namespace orvo
