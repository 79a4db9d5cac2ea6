#include "ui/controls/draw_actions/DrawActionHandler.h"

#include <optional>

namespace orvo::DrawActions
{

namespace
{
    /** The one noise cache, alive while any handler is. */
    struct SharedNoiseMaps
    {
        juce::SpinLock lock;
        int numUsers = 0;
        std::shared_ptr<NoiseMapManager> instance;   // actions may keep it past the last handler
    };

    SharedNoiseMaps& getSharedNoiseMaps()
    {
        static SharedNoiseMaps s;
        return s;
    }
}

//==============================================================================
juce::Image NoiseMapManager::getNoiseMap (juce::Rectangle<int> area, bool monochrome)
{
    const int width = juce::jlimit (1, maxNoiseMapSide, area.getWidth());
    const int height = juce::jlimit (1, maxNoiseMapSide, area.getHeight());
    const auto key = std::make_tuple (width, height, monochrome);

    for (auto it = maps.begin(); it != maps.end(); ++it)
    {
        if (it->key == key)
        {
            maps.splice (maps.begin(), maps, it);
            return maps.front().image;
        }
    }

    juce::Image img (juce::Image::ARGB, width, height, false);
    juce::Random r;
    r.setSeedRandomly();

    {
        juce::Image::BitmapData bd (img, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto colour = monochrome ? juce::Colours::white.withBrightness (r.nextFloat())
                                               : juce::Colour ((juce::uint32) r.nextInt());
                bd.setPixelColour (x, y, colour);
            }
        }
    }

    maps.push_front ({ key, img });

    auto numPixels = [this]
    {
        juce::int64 n = 0;

        for (auto& m : maps)
            n += (juce::int64) m.image.getWidth() * m.image.getHeight();

        return n;
    };

    while ((int) maps.size() > maxNumNoiseMaps || (maps.size() > 1 && numPixels() > maxNumNoisePixels))
        maps.pop_back();

    return img;
}

void NoiseMapManager::drawNoise (juce::Graphics& g, juce::Rectangle<int> area, float alpha, bool monochrome, float scale)
{
    juce::Graphics::ScopedSaveState sss (g);
    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (scale != 1.0f)
    {
        auto map = getNoiseMap (area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).toNearestInt(), monochrome);
        g.drawImage (map, area.toFloat());
    }
    else
    {
        auto map = getNoiseMap (area, monochrome);

        // An area beyond the largest map gets the largest one stretched.
        if (map.getWidth() != area.getWidth() || map.getHeight() != area.getHeight())
            g.drawImage (map, area.toFloat());
        else
            g.drawImageAt (map, area.getX(), area.getY());
    }
}

//==============================================================================
Handler::Handler()
    : currentActions (std::make_unique<ActionBase::List>())
{
    auto& shared = getSharedNoiseMaps();
    const juce::SpinLock::ScopedLockType sl (shared.lock);

    if (shared.numUsers++ == 0)
        shared.instance = std::make_shared<NoiseMapManager>();

    noiseMapManager = shared.instance;
}

Handler::~Handler()
{
    cancelPendingUpdate();
    delete publishedActions.exchange (nullptr);

    auto& shared = getSharedNoiseMaps();
    const juce::SpinLock::ScopedLockType sl (shared.lock);

    if (--shared.numUsers == 0)
        shared.instance.reset();
}

void Handler::addDrawAction (ActionBase* newDrawAction)
{
    if (auto* layer = layerStack.getLast().get())
        layer->addDrawAction (newDrawAction);
    else
        pendingActions.add (newDrawAction);
}

ActionLayer* Handler::beginLayer (bool drawOnParent)
{
    if (layerStack.size() >= maxLayerDepth)
    {
        layerStack.add (layerStack.getLast());
        return layerStack.getLast().get();
    }

    auto* layer = new ActionLayer (drawOnParent);
    addDrawAction (layer);
    layerStack.add (layer);
    return layer;
}

bool Handler::beginBlendLayer (const juce::Identifier& blendMode, float alpha)
{
    const auto index = BlendingLayer::getBlendModeIndex (blendMode);

    if (index < 0)
        return false;

    if (layerStack.size() >= maxLayerDepth)
    {
        layerStack.add (layerStack.getLast());
        return true;
    }

    auto* layer = new BlendingLayer (index, alpha);
    addDrawAction (layer);
    layerStack.add (layer);
    return true;
}

ActionLayer::Ptr Handler::getCurrentLayer() const
{
    return layerStack.getLast();
}

void Handler::endLayer()
{
    if (! layerStack.isEmpty())
        layerStack.removeLast();
}

void Handler::flush()
{
    auto finished = std::make_unique<ActionBase::List>();
    finished->swapWith (pendingActions);
    layerStack.clear();

    // The exchange publishes the whole list at once and hands back a list the painter never
    // took, which nobody else can reach any more.
    delete publishedActions.exchange (finished.release(), std::memory_order_acq_rel);

    triggerAsyncUpdate();
}

void Handler::repaintPublishedActions()
{
    handleAsyncUpdate();
}

void Handler::clearPendingActions()
{
    pendingActions.clear();
    layerStack.clear();
}

ActionBase::List& Handler::takePublishedActions()
{
    if (auto* fresh = publishedActions.exchange (nullptr, std::memory_order_acq_rel))
        currentActions.reset (fresh);

    return *currentActions;
}

int Handler::getNumPublishedActions()
{
    return takePublishedActions().size();
}

void Handler::handleAsyncUpdate()
{
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->newPaintActionsAvailable();
}

void Handler::addDrawActionListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void Handler::removeDrawActionListener (Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void Handler::setGlobalBounds (juce::Rectangle<int> area, juce::Rectangle<int> topLevelBounds, float scale)
{
    globalBounds = { area, topLevelBounds, scale };
    displayScaleFactor.store (scale, std::memory_order_relaxed);
}

juce::Rectangle<int> Handler::getBoundsForShader (juce::Rectangle<int>& r) const
{
    r = r.toFloat().transformedBy (juce::AffineTransform::scale (globalBounds.scaleFactor)).toNearestInt();
    const auto& area = globalBounds.area;
    r.setX (r.getX() - area.getX());
    r.setY (globalBounds.topLevelBounds.getHeight() + area.getY() - r.getHeight() - r.getY());
    return r;
}

//==============================================================================
Handler::Iterator::Iterator (Handler* handlerToUse)
    : handler (handlerToUse)
{
    // The snapshot holds references: actions replaced by a later flush live until it ends.
    if (handlerToUse != nullptr)
        actionsInHandler.addArray (handlerToUse->takePublishedActions());
}

ActionBase* Handler::Iterator::getNextAction()
{
    if (index < actionsInHandler.size())
        return actionsInHandler[index++].get();

    return nullptr;
}

bool Handler::Iterator::wantsCachedImage() const
{
    for (auto* a : actionsInHandler)
        if (a->wantsCachedImage())
            return true;

    return false;
}

bool Handler::Iterator::wantsToDrawOnParent() const
{
    for (auto* a : actionsInHandler)
        if (a->wantsToDrawOnParent())
            return true;

    return false;
}

void Handler::Iterator::render (juce::Graphics& g, juce::Component* c)
{
    auto* h = handler.get();

    // A snapshot of the parent paints this panel again: that nested paint draws nothing.
    if (h == nullptr || c == nullptr || h->renderingParent)
        return;

    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto* topLevel = c->getTopLevelComponent();
    auto globalArea = topLevel->getLocalArea (c, c->getLocalBounds()).toFloat()
                          .transformedBy (juce::AffineTransform::scale (s)).toNearestInt();
    h->setGlobalBounds (globalArea, topLevel->getLocalBounds(), s);

    if (auto* noise = h->getNoiseMapManager())
    {
        float treeScale = 1.0f;

        for (auto* p = c; p != nullptr; p = p->getParentComponent())
            treeScale *= std::sqrt (std::abs (p->getTransform().getDeterminant()));

        noise->setScaleFactor (treeScale);
    }

    if (! wantsCachedImage())
    {
        for (auto* a : actionsInHandler)
            a->perform (g);

        return;
    }

    // The images have physical pixels, as far as a panel of the script's size fits into the
    // replay's bound of image memory; beyond that they have fewer and are stretched.
    const auto imageScale = ReplayImage::getMainImageScale (c->getWidth(), c->getHeight(), s);
    std::optional<ReplayImage> main;

    if (! c->isOpaque() && c->getParentComponent() != nullptr && wantsToDrawOnParent())
    {
        h->renderingParent = true;
        // The panel's whole area, also where it leaves its parent, so that the image lines up
        // with the panel.
        auto snapshot = c->getParentComponent()->createComponentSnapshot (c->getBounds(), false, imageScale);
        h->renderingParent = false;

        // An opaque parent gives an image without alpha: a layer blended onto it would first be
        // made opaque itself, black wherever it drew nothing.
        if (snapshot.isValid())
            main.emplace (snapshot.convertedToFormat (juce::Image::ARGB));
    }

    // A panel outside its parent's bounds has no snapshot: nothing lies behind it.
    if (! main.has_value())
        main.emplace (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (c->getWidth() * imageScale)),
                      juce::jmax (1, juce::roundToInt (c->getHeight() * imageScale)));

    auto& mainImage = main->image;

    if (! mainImage.isValid())
        return;

    const auto imageTransform = juce::AffineTransform::scale (imageScale);

    {
        juce::Graphics mg (mainImage);
        mg.addTransform (imageTransform);

        for (auto* a : actionsInHandler)
        {
            if (a->wantsCachedImage())
            {
                std::optional<ReplayImage> own;

                if (! a->wantsToDrawOnParent())
                {
                    own.emplace (mainImage.getFormat(), mainImage.getWidth(), mainImage.getHeight());

                    if (! own->image.isValid())
                        continue;
                }

                auto actionImage = own.has_value() ? own->image : mainImage;
                a->setScaleFactor (imageScale);
                a->setCachedImage (actionImage, mainImage);

                {
                    juce::Graphics ag (actionImage);

                    // A layer's children draw in the panel's coordinates, as they do outside
                    // a layer; the layer's image has physical pixels.
                    if (dynamic_cast<ActionLayer*> (a) != nullptr)
                        ag.addTransform (imageTransform);

                    a->perform (ag);
                }

                // The images are this replay's: the list keeps none of them until the next.
                juce::Image none;
                a->setCachedImage (none, none);

                if (actionImage != mainImage)
                {
                    if (dynamic_cast<ActionLayer*> (a) != nullptr)
                    {
                        // A layer's children drew without the transforms recorded before
                        // it: they apply as the layer is composited.
                        juce::Graphics::ScopedSaveState sss (mg);
                        mg.addTransform (imageTransform.inverted());
                        mg.drawImageAt (actionImage, 0, 0);
                    }
                    else
                    {
                        // Any other action drew device pixels that line up with the main
                        // image as they are.
                        juce::Graphics cg (mainImage);
                        cg.drawImageAt (actionImage, 0, 0);
                    }
                }
            }
            else
            {
                a->perform (mg);
            }
        }
    }

    g.drawImageTransformed (mainImage, imageTransform.inverted());
}

} // namespace orvo::DrawActions
