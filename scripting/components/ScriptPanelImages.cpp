#include "scripting/components/ScriptPanel.h"

#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PooledFileReference.h"
#include "scripting/components/ScriptedDrawActions.h"

namespace orvo::ScriptingApi
{

// The named images, the clipped fixed image and the Lottie animation of a panel.

void Content::ScriptPanel::loadImage (const juce::String& imageName, const juce::String& prettyName)
{
    loadedImages.load (getMainController(), imageName, prettyName);
}

bool Content::ScriptPanel::isImageLoaded (const juce::String& prettyName) const
{
    return loadedImages.contains (prettyName);
}

juce::Image Content::ScriptPanel::getLoadedImage (const juce::String& prettyName) const
{
    return loadedImages.get (prettyName);
}

juce::Rectangle<int> Content::ScriptPanel::getClippedImageArea (juce::Rectangle<int> imageBounds, int panelWidth, int panelHeight,
                                                               int xOffset, int yOffset)
{
    const auto iw = imageBounds.getWidth();
    const auto ih = imageBounds.getHeight();

    if (xOffset == 0)
    {
        const auto h = panelWidth != 0 ? (int) ((double) iw * (double) panelHeight / (double) panelWidth) : 0;
        return { 0, juce::jmin (yOffset, ih - h), iw, h };
    }

    if (yOffset == 0)
    {
        const auto w = panelHeight != 0 ? (int) ((double) ih * (double) panelWidth / (double) panelHeight) : 0;
        return { juce::jmin (xOffset, iw - w), 0, w, ih };
    }

    return {};
}

void Content::ScriptPanel::setImage (const juce::String& imageName, int xOffset, int yOffset)
{
    paintRoutine = juce::var();
    usingCustomPaintRoutine.store (false);
    usingClippedFixedImage.store (true);

    const auto image = getLoadedImage (imageName);
    const auto w = (int) getScriptObjectProperty (Properties::width);
    const auto h = (int) getScriptObjectProperty (Properties::height);

    const auto area = getClippedImageArea (image.getBounds(), w, h, xOffset, yOffset);
    const auto clipped = image.isValid() && ! area.isEmpty() ? image.getClippedImage (area) : juce::Image();

    if (graphics == nullptr)
        return;

    auto& handler = graphics->getDrawHandler();
    handler.clearPendingActions();
    handler.addDrawAction (new ScriptedDrawActions::drawImageWithin (clipped, juce::Rectangle<int> (0, 0, w, h).toFloat()));
    handler.flush();
}

//==============================================================================
void Content::ScriptPanel::releaseAnimation (std::unique_ptr<RLottieAnimation> oldAnimation)
{
    if (oldAnimation == nullptr)
        return;

    // The on-screen panel draws the animation on the message thread: one replaced or dropped
    // on another thread is deleted there, after any paint that still uses it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;

    std::shared_ptr<RLottieAnimation> toDelete (oldAnimation.release());
    juce::MessageManager::callAsync ([toDelete]() {});
}

void Content::ScriptPanel::setAnimation (const juce::String& base64LottieAnimation)
{
    auto* mc = getMainController();

    // Unpublished before the old one is handed to the message thread for deletion, published
    // once it is whole: a resize on the message thread sizes only what it finds there. A frame
    // still waiting from the audio thread was meant for the old one.
    {
        const juce::ScopedLock sl (frameLock);
        pendingAnimationFrame.store (-1);
    }

    sharedAnimation.store (nullptr);
    releaseAnimation (std::move (animation));

    if (base64LottieAnimation.isNotEmpty() && mc != nullptr)
    {
        animation = std::make_unique<RLottieAnimation> (mc->getLottieManager().get(), base64LottieAnimation);
        animation->setScaleFactor (2.0f);
    }

    sharedAnimation.store (animation.get());

    if (animation != nullptr)
    {
        // After the publication, so that a size set meanwhile is not lost.
        animation->setSize ((int) getScriptObjectProperty (Properties::width), (int) getScriptObjectProperty (Properties::height));

        {
            const juce::ScopedLock sl (frameLock);
            animation->setFrame (0);
            updateAnimationData();
        }

        if (graphics != nullptr)
            graphics->getDrawHandler().flush();
    }
    else
    {
        updateAnimationData();
    }

    tellAnimationListeners (false);
}

void Content::ScriptPanel::setAnimationFrame (int numFrame)
{
    if (isChangedOnTheAudioThread())
    {
        // The animation's lock may be held through a whole render: the frame is read back from
        // here at once and set on the message thread.
        if (sharedAnimation.load() == nullptr)
            return;

        // Waiting before it is published: a thread that sees the frame published sees it
        // waiting too, unless the hand-off took it already.
        const auto frame = juce::jlimit (0, publishedNumFrames.load(), numFrame);
        pendingAnimationFrame.store (frame);
        publishFrameFromTheAudioThread (frame);
        animationFrameHandOff.triggerAsyncUpdate();
        return;
    }

    if (animation == nullptr)
        return;

    {
        // Set here and now: one still waiting from the audio thread is older. Under the lock the
        // hand-off applies such a frame under, so that it cannot apply it after this one.
        const juce::ScopedLock sl (frameLock);
        pendingAnimationFrame.store (-1);
        animation->setFrame (numFrame);
        updateAnimationData();
    }

    if (graphics != nullptr)
        graphics->getDrawHandler().flush();
}

Content::ScriptPanel::AnimationFrameHandOff::AnimationFrameHandOff (ScriptPanel& p)
    : UpdateDispatcher::Listener (TimerHandOff::findDispatcher (p)), panel (p)
{
}

void Content::ScriptPanel::AnimationFrameHandOff::handleAsyncUpdate()
{
    {
        // Taken, applied and published again in one go: a frame the script sets meanwhile
        // (newer than the one waiting) comes before or after all of it, never in between.
        const juce::ScopedLock sl (panel.frameLock);
        const auto frame = panel.pendingAnimationFrame.exchange (-1);

        // The published animation is the one the message thread may use: one replaced
        // meanwhile is deleted here, after this call.
        auto* a = panel.getAnimation();

        if (frame < 0 || a == nullptr)
            return;

        a->setFrame (frame);
        const auto seen = panel.publishedFrame.load();

        // The frame may have been clamped for an animation that replaced the one the note
        // read its frame count from: note callbacks read back what it shows, unless a newer
        // frame waits already.
        if (panel.pendingAnimationFrame.load() < 0)
            panel.publishFrameUnlessTheAudioThreadDid (seen, a->getCurrentFrame());
    }

    // The same paint list shows the new frame: only the painters are told.
    if (panel.graphics != nullptr)
        panel.graphics->getDrawHandler().repaintPublishedActions();
}

namespace
{
    // Made once, so that the audio thread never looks names up in the string pool.
    const juce::Identifier activeId ("active");
    const juce::Identifier currentFrameId ("currentFrame");
    const juce::Identifier numFramesId ("numFrames");
    const juce::Identifier frameRateId ("frameRate");

    /** Whether the object holds only its four plain values: a script that kept one may have
        written a string, array or object into it, or taken a key away, and overwriting that
        would free it (or add the key) on the audio thread.
    */
    bool holdsOnlyAnimationValues (juce::DynamicObject& d)
    {
        const auto& properties = d.getProperties();

        if (properties.size() != 4)
            return false;

        for (const auto* id : { &activeId, &currentFrameId, &numFramesId, &frameRateId })
        {
            const auto* v = properties.getVarPointer (*id);

            if (v == nullptr || ! (v->isBool() || v->isInt() || v->isInt64() || v->isDouble()))
                return false;
        }

        return true;
    }
}

juce::var Content::ScriptPanel::getAnimationData()
{
    if (isChangedOnTheAudioThread())
    {
        // A replaced object the script held when the message thread last looked may be free to
        // go now: that thread looks again.
        for (auto& retired : retiredAnimationData)
        {
            if (retired.load() != nullptr)
            {
                spareAnimationDataRefill.triggerAsyncUpdate();
                break;
            }
        }

        // Overwrites the values of an object of the note callbacks' own, whose keys exist
        // already: neither locks nor allocates. One a script still holds (kept in a variable)
        // is left as it is; it goes back into use once the script lets go of it.
        for (int i = 0; i < numAudioAnimationData; ++i)
        {
            const auto index = (audioAnimationDataIndex + i) % numAudioAnimationData;
            auto* d = audioAnimationData[index];

            if (d != nullptr && d->getReferenceCount() == 1 && holdsOnlyAnimationValues (*d))
            {
                audioAnimationDataIndex = index;
                writeAnimationData (*d, publishedActive.load(), getPublishedFrame(), publishedNumFrames.load(),
                                    publishedFrameRate.load());
                return juce::var (d);
            }
        }

        // Every one is kept (or was written into): a spare takes one's place, so the note still
        // reads its frame. Only when the spares ran out before the message thread made new ones
        // does it get nothing it could race on.
        if (auto* d = swapInSpareAnimationData())
        {
            writeAnimationData (*d, publishedActive.load(), getPublishedFrame(), publishedNumFrames.load(),
                                publishedFrameRate.load());
            return juce::var (d);
        }

        return {};
    }

    updateAnimationData();
    return animationData;
}

juce::DynamicObject* Content::ScriptPanel::swapInSpareAnimationData() noexcept
{
    for (int i = 0; i < numSpareAnimationData; ++i)
    {
        if (retiredAnimationData[i].load() != nullptr)
            continue;

        auto* spare = spareAnimationData[i].load();

        if (spare == nullptr)
            continue;

        // The pool's reference moves to the retired slot and the spare's into the pool: no count
        // changes here, so nothing is freed on the audio thread.
        spareAnimationData[i].store (nullptr);
        audioAnimationDataIndex = (audioAnimationDataIndex + 1) % numAudioAnimationData;
        retiredAnimationData[i].store (std::exchange (audioAnimationData[audioAnimationDataIndex], spare));
        spareAnimationDataRefill.triggerAsyncUpdate();
        return spare;
    }

    return nullptr;
}

void Content::ScriptPanel::refillSpareAnimationData()
{
    for (int i = 0; i < numSpareAnimationData; ++i)
    {
        // Kept while the script holds it too: the script's last reference may go on the audio
        // thread, which must not free it. A later note asks again.
        auto* retired = retiredAnimationData[i].load();

        if (retired != nullptr && retired->getReferenceCount() == 1)
        {
            retiredAnimationData[i].store (nullptr);
            retired->decReferenceCount();
        }

        if (spareAnimationData[i].load() == nullptr)
        {
            auto* d = new juce::DynamicObject();
            d->incReferenceCount();
            writeAnimationData (*d, false, 0, 0, 0.0);
            spareAnimationData[i].store (d);
        }
    }
}

Content::ScriptPanel::SpareAnimationDataRefill::SpareAnimationDataRefill (ScriptPanel& p)
    : UpdateDispatcher::Listener (TimerHandOff::findDispatcher (p)), panel (p)
{
}

void Content::ScriptPanel::SpareAnimationDataRefill::handleAsyncUpdate()
{
    panel.refillSpareAnimationData();
}

bool Content::ScriptPanel::isAnimationActive() const
{
    if (isChangedOnTheAudioThread())
        return publishedActive.load();

    return animation != nullptr && animation->isValid();
}

void Content::ScriptPanel::publishAnimationState()
{
    // Read and published under the hand-off's lock, so that a frame it applies meanwhile is
    // not published over with the one the animation showed before.
    const juce::ScopedLock sl (frameLock);
    auto* a = sharedAnimation.load();
    publishedActive.store (a != nullptr && a->isValid());
    publishedNumFrames.store (a != nullptr ? a->getNumFrames() : 0);
    publishedFrameRate.store (a != nullptr ? a->getFrameRate() : 0.0);

    // A frame set on the audio thread and not yet applied is the one the script last set.
    const auto seen = publishedFrame.load();
    const auto pending = pendingAnimationFrame.load();
    publishFrameUnlessTheAudioThreadDid (seen, pending >= 0 ? pending : (a != nullptr ? a->getCurrentFrame() : 0));
}

void Content::ScriptPanel::publishFrameFromTheAudioThread (int frame) noexcept
{
    auto old = publishedFrame.load();

    while (! publishedFrame.compare_exchange_weak (old, (((old >> 32) + 1) << 32) | (juce::uint32) frame))
    {
    }
}

void Content::ScriptPanel::publishFrameUnlessTheAudioThreadDid (juce::uint64 seen, int frame) noexcept
{
    publishedFrame.compare_exchange_strong (seen, (seen & 0xffffffff00000000ull) | (juce::uint32) frame);
}

void Content::ScriptPanel::writeAnimationData (juce::DynamicObject& target, bool active, int currentFrame, int numFrames, double frameRate)
{
    auto* d = &target;
    d->setProperty (activeId, active);

    // Integer zeros without an animation.
    if (sharedAnimation.load() != nullptr)
    {
        d->setProperty (currentFrameId, currentFrame);
        d->setProperty (numFramesId, numFrames);
        d->setProperty (frameRateId, frameRate);
    }
    else
    {
        d->setProperty (currentFrameId, 0);
        d->setProperty (numFramesId, 0);
        d->setProperty (frameRateId, 0);
    }
}

void Content::ScriptPanel::updateAnimationData()
{
    if (! animationData.isObject())
        animationData = juce::var (new juce::DynamicObject());

    publishAnimationState();
    writeAnimationData (*animationData.getDynamicObject(), publishedActive.load(), getPublishedFrame(),
                        publishedNumFrames.load(), publishedFrameRate.load());
}

void Content::ScriptPanel::tellAnimationListeners (bool paintRoutineChangedOnly)
{
    const juce::ScopedLock sl (animationListenerLock);

    for (auto& l : animationListeners)
    {
        if (auto* listener = l.get())
        {
            if (paintRoutineChangedOnly)
                listener->paintRoutineChanged();
            else
                listener->animationChanged();
        }
    }
}

void Content::ScriptPanel::addAnimationListener (AnimationListener* l)
{
    const juce::ScopedLock sl (animationListenerLock);

    for (auto& existing : animationListeners)
        if (existing.get() == l)
            return;

    animationListeners.add (l);
}

void Content::ScriptPanel::removeAnimationListener (AnimationListener* l)
{
    const juce::ScopedLock sl (animationListenerLock);
    animationListeners.removeAllInstancesOf (l);
}

} // namespace orvo::ScriptingApi
