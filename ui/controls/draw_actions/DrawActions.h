#pragma once

#include "engine/foundation/dispatch/HashedCharPtr.h"
#include "ui/image_effects/ImageTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::DrawActions
{

/** One recorded drawing command of a scripted panel. The script records actions on its own
    thread; the panel replays them on the message thread. An action that wants a cached
    image draws into an off-screen image that the replaying handler gives it.
*/
class ActionBase  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActionBase>;
    using List = juce::ReferenceCountedArray<ActionBase>;

    ActionBase() = default;
    ~ActionBase() override = default;

    virtual void perform (juce::Graphics& g) = 0;

    /** True when the action needs an off-screen image of its own to draw into. */
    virtual bool wantsCachedImage() const                 { return false; }

    /** True when the action's image is the one holding what lies behind the panel. */
    virtual bool wantsToDrawOnParent() const              { return false; }

    /** The action's type name. */
    virtual dispatch::HashedCharPtr getDispatchId() const = 0;

    /** The image the action draws into and the main image of the replay. */
    virtual void setCachedImage (juce::Image& actionImage, juce::Image& mainImageToUse)
    {
        cachedImage = actionImage;
        mainImage = mainImageToUse;
    }

    virtual void setScaleFactor (float newScaleFactor)    { scaleFactor = newScaleFactor; }

    float getScaleFactor() const noexcept                 { return scaleFactor; }

protected:
    juce::Image cachedImage, mainImage;
    float scaleFactor = 1.0f;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ActionBase)
    JUCE_DECLARE_NON_COPYABLE (ActionBase)
};

//==============================================================================
/** One image a replay makes (the main image, an action's or a blending layer's own), counted
    against a bound of the pixels all of them hold at once. A script chooses the panel's size
    and how many layers it nests: without the bound one paint could make the message thread
    allocate gigabytes. The images are made and let go while a replay runs (message thread).
*/
class ReplayImage
{
public:
    /** The most pixels the images of the replays on one thread hold at once (256 MiB of ARGB). */
    static constexpr juce::int64 maxPixelsInUse = 64 * 1024 * 1024;

    /** The most pixels of a replay's main image, which a layer's image may match in size, so
        that a few nested layers fit within maxPixelsInUse. */
    static constexpr juce::int64 maxMainImagePixels = 16 * 1024 * 1024;

    /** The longest side of any of them. */
    static constexpr int maxSide = 8192;

    /** A cleared image of that size and format, or a null one when it would pass the bound. */
    ReplayImage (juce::Image::PixelFormat format, int width, int height);

    /** Counts an image made elsewhere (a snapshot of the parent) whatever its size. */
    explicit ReplayImage (const juce::Image& existing);

    ~ReplayImage();

    /** The scale at which a component of that size fits into a main image (at most the
        display scale s, and no more than 4). */
    static float getMainImageScale (int width, int height, float s) noexcept;

    /** The pixels counted at this moment on the calling thread. */
    static juce::int64 getNumPixelsInUse() noexcept;

    juce::Image image;

private:
    juce::int64 numPixels = 0;

    JUCE_DECLARE_NON_COPYABLE (ReplayImage)
};

//==============================================================================
/** A post-processing step of a layer: works on the layer's image after its children drew. */
class PostActionBase  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PostActionBase>;

    ~PostActionBase() override = default;

    virtual void perform (ImageEffects::ImageTarget& target) = 0;

    /** True when the step needs an entry of the layer's scratch stack. */
    virtual bool needsStackData() const                   { return false; }
};

//==============================================================================
/** Groups the actions recorded between the begin and the end of a layer, and applies its
    post-processing steps to the image they drew into.
*/
class ActionLayer  : public ActionBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActionLayer>;

    explicit ActionLayer (bool shouldDrawOnParent) : drawOnParent (shouldDrawOnParent) {}

    static constexpr const char* typeName = "layer";

    void perform (juce::Graphics& g) override;
    bool wantsCachedImage() const override;
    bool wantsToDrawOnParent() const override             { return drawOnParent; }
    dispatch::HashedCharPtr getDispatchId() const override    { return typeName; }

    /** Keeps both images and gives the layer's image to every child as both of its images. */
    void setCachedImage (juce::Image& actionImage, juce::Image& mainImageToUse) override;
    void setScaleFactor (float newScaleFactor) override;

    /** The layer takes ownership. */
    void addDrawAction (ActionBase* newAction)            { internalActions.add (newAction); }
    void addPostAction (PostActionBase* newAction)        { postActions.add (newAction); }

    int getNumDrawActions() const noexcept                { return internalActions.size(); }
    ActionBase* getDrawAction (int index) const noexcept  { return internalActions[index].get(); }
    int getNumPostActions() const noexcept                { return postActions.size(); }
    PostActionBase* getPostAction (int index) const noexcept  { return postActions[index].get(); }

protected:
    /** Runs the post steps on the image with a scratch stack that lives for this one call. */
    void applyPostActions (juce::Image& image);

    bool drawOnParent = false;
    ActionBase::List internalActions;
    juce::ReferenceCountedArray<PostActionBase> postActions;
};

//==============================================================================
/** A layer that draws its children into an image of its own and blends that onto the image of
    what lies below with a blend mode and an alpha. Its image lives for one replay; where it
    would pass the replay's bound of image memory, the children draw straight onto the image
    below, without the blend and the effects.
*/
class BlendingLayer  : public ActionLayer
{
public:
    BlendingLayer (int blendModeIndex, float alphaToUse)
        : ActionLayer (true), alpha (alphaToUse), blendMode (blendModeIndex) {}

    static constexpr const char* typeName = "blendLayer";

    /** The blend mode names; a mode's index is its position. */
    static const juce::StringArray& getBlendModeNames();

    /** The index of the mode name, or -1. */
    static int getBlendModeIndex (const juce::Identifier& name);

    void perform (juce::Graphics& g) override;
    bool wantsCachedImage() const override                { return true; }
    dispatch::HashedCharPtr getDispatchId() const override    { return typeName; }

    int getBlendMode() const noexcept                     { return blendMode; }
    float getAlpha() const noexcept                       { return alpha; }

private:
    float alpha = 1.0f;
    int blendMode = 0;
};

} // namespace orvo::DrawActions
