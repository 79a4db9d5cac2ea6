#pragma once

#include "ui/controls/draw_actions/DrawActions.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <tuple>

namespace orvo::DrawActions
{

/** The noise images of the noise action, cached by size and kind and shared by every handler:
    one instance lives while any handler exists. Message thread.

    Panels that change size would otherwise leave a map of every size they ever had: the cache
    keeps the maxNumNoiseMaps maps used last and drops the one unused longest.
*/
class NoiseMapManager
{
public:
    NoiseMapManager() = default;

    /** The cache keeps at most this many maps and this many pixels (the map made last is
        kept whatever its size).
    */
    static constexpr int maxNumNoiseMaps = 16;
    static constexpr juce::int64 maxNumNoisePixels = 32 * 1024 * 1024;

    /** A map's largest side: a larger area gets the map stretched over it. */
    static constexpr int maxNoiseMapSide = 4096;

    /** The map of the area's size and kind; created on first use. */
    juce::Image getNoiseMap (juce::Rectangle<int> area, bool monochrome);

    /** Draws noise in black at the alpha over the area; at a scale other than 1 the map of the
        scaled size is stretched into the area.
    */
    void drawNoise (juce::Graphics& g, juce::Rectangle<int> area, float alpha, bool monochrome, float scale);

    /** The scale of the component tree that last painted (product of all its transforms). */
    void setScaleFactor (float newScaleFactor) noexcept   { scaleFactor = newScaleFactor; }
    float getScaleFactor() const noexcept                 { return scaleFactor; }

    int getNumNoiseMaps() const noexcept                  { return (int) maps.size(); }

private:
    struct NoiseMap
    {
        std::tuple<int, int, bool> key;
        juce::Image image;
    };

    std::list<NoiseMap> maps;   // the one used last first
    float scaleFactor = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseMapManager)
};

//==============================================================================
/** Collects the draw actions a script records for one panel, publishes each finished list to
    the painting side and replays it there.

    Recording (addDrawAction, the layer calls and flush) runs on the script thread, painting on
    the message thread. The hand-over takes no lock: flush puts the finished list into a
    one-slot mailbox with an atomic exchange, and the painter takes it out the same way. A list
    in the mailbox belongs to nobody else, so neither side can see one half-written or freed: a
    list the painter never took is deleted by the next flush, and the painter deletes the list
    it replaced itself. The painting side never waits for the script.
*/
class Handler  : private juce::AsyncUpdater
{
public:
    /** Told on the message thread that a new list was flushed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void newPaintActionsAvailable() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** A snapshot of the published list, for one replay. Message thread. */
    class Iterator
    {
    public:
        explicit Iterator (Handler* handlerToUse);

        /** The next action, or null at the end. */
        ActionBase* getNextAction();

        bool wantsCachedImage() const;
        bool wantsToDrawOnParent() const;

        /** Replays the snapshot into g for the component c. */
        void render (juce::Graphics& g, juce::Component* c);

        int getNumActions() const noexcept      { return actionsInHandler.size(); }

    private:
        ActionBase::List actionsInHandler;
        int index = 0;
        juce::WeakReference<Handler> handler;
    };

    Handler();
    ~Handler() override;

    //==============================================================================
    /** Appends to the open layer (which owns it), or to the list being recorded. Script thread. */
    void addDrawAction (ActionBase* newDrawAction);

    /** Layers nest at most this deep: each level is one more recursion of the replay and a
        blending layer keeps an image per level. A layer opened deeper joins the innermost one
        (its endLayer() still closes it), so the script's drawing is kept.
    */
    static constexpr int maxLayerDepth = 32;

    /** Opens a layer: actions until endLayer() go into it. Script thread. */
    ActionLayer* beginLayer (bool drawOnParent);

    /** Opens a blending layer; false with an unknown mode name, in which case nothing changes. */
    bool beginBlendLayer (const juce::Identifier& blendMode, float alpha);

    /** The number of layers open (levels beyond maxLayerDepth included). */
    int getNumOpenLayers() const noexcept                    { return layerStack.size(); }

    /** The innermost open layer, or null. */
    ActionLayer::Ptr getCurrentLayer() const;

    /** Closes the innermost open layer; nothing when none is open. */
    void endLayer();

    /** Publishes the recorded list for painting and starts a new one. Script thread. */
    void flush();

    /** Tells the painters to paint the published list again, leaving the one being recorded
        alone: what it draws changed without a new list (an animation's frame). Message thread.
    */
    void repaintPublishedActions();

    /** Drops what was recorded since the last flush, open layers included. Script thread. */
    void clearPendingActions();

    //==============================================================================
    void addDrawActionListener (Listener* l);
    void removeDrawActionListener (Listener* l);

    //==============================================================================
    void setGlobalBounds (juce::Rectangle<int> area, juce::Rectangle<int> topLevelBounds, float scale);
    juce::Rectangle<int> getGlobalBounds() const noexcept    { return globalBounds.area; }
    float getScaleFactor() const noexcept                    { return displayScaleFactor.load (std::memory_order_relaxed); }

    /** The rectangle in the bottom-up pixel coordinates of a shader viewport; written back too. */
    juce::Rectangle<int> getBoundsForShader (juce::Rectangle<int>& r) const;

    NoiseMapManager* getNoiseMapManager() const noexcept     { return noiseMapManager.get(); }

    /** The cache for an action to keep: a recorded list can outlive its handler (a replay's
        snapshot holds it), and with it the last handler that shared the cache.
    */
    std::shared_ptr<NoiseMapManager> getSharedNoiseMapManager() const noexcept    { return noiseMapManager; }

    /** Where the recording calls send the texts of their failures; by default nowhere. */
    void setErrorFunction (std::function<void (const juce::String&)> f)    { errorFunction = std::move (f); }
    void reportError (const juce::String& message) const     { if (errorFunction) errorFunction (message); }

    /** The number of actions published for painting. Message thread. */
    int getNumPublishedActions();

private:
    void handleAsyncUpdate() override;

    /** Takes a list that flush left in the mailbox as the one to paint. Message thread. */
    ActionBase::List& takePublishedActions();

    struct GlobalBounds
    {
        juce::Rectangle<int> area, topLevelBounds;
        float scaleFactor = 1.0f;
    };

    bool renderingParent = false;
    std::shared_ptr<NoiseMapManager> noiseMapManager;
    GlobalBounds globalBounds;
    std::atomic<float> displayScaleFactor { 1.0f };     // painted on the message thread, read by scripts
    juce::Array<juce::WeakReference<Listener>> listeners;
    std::function<void (const juce::String&)> errorFunction;
    juce::ReferenceCountedArray<ActionLayer> layerStack;
    ActionBase::List pendingActions;                        // script thread only
    std::atomic<ActionBase::List*> publishedActions { nullptr };   // the mailbox, owns its list
    std::unique_ptr<ActionBase::List> currentActions;       // message thread only

    JUCE_DECLARE_WEAK_REFERENCEABLE (Handler)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handler)
};

} // namespace orvo::DrawActions
