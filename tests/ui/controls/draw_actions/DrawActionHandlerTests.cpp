#include "ui/controls/draw_actions/DrawActionHandler.h"
#include "ui/controls/draw_actions/MarkdownAction.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

namespace orvo::testing
{
namespace
{
using namespace DrawActions;

/** Fills an area with a colour; can ask for an off-screen image and records what it got. */
struct FillAction  : public ActionBase
{
    FillAction (juce::Rectangle<int> a, juce::Colour c, bool cached = false)
        : area (a), colour (c), wantsCache (cached) {}

    void perform (juce::Graphics& g) override
    {
        lastGraphics = &g;
        performedImageSize = { cachedImage.getWidth(), cachedImage.getHeight() };
        g.setColour (colour);
        g.fillRect (area);
    }

    bool wantsCachedImage() const override                  { return wantsCache; }
    dispatch::HashedCharPtr getDispatchId() const override  { return "fill"; }

    juce::Rectangle<int> area;
    juce::Colour colour;
    bool wantsCache = false;
    juce::Graphics* lastGraphics = nullptr;
    juce::Point<int> performedImageSize;
};

juce::Image paintHandler (Handler& h, int w = 20, int h2 = 20, float scale = 1.0f)
{
    juce::Component c;
    c.setBounds (0, 0, w, h2);
    juce::Image img (juce::Image::ARGB, juce::roundToInt (w * scale), juce::roundToInt (h2 * scale), true);
    juce::Graphics g (img);
    g.addTransform (juce::AffineTransform::scale (scale));
    Handler::Iterator it (&h);
    it.render (g, &c);
    return img;
}

}

TEST (DrawActionHandler, AMarkdownActionDrawsItsTextFromTheCornerOfItsArea)
{
    MarkdownAction::Ptr md (new MarkdownAction ({}));
    EXPECT_STREQ (md->getDispatchId().get(), "renderMarkdown");

    {
        const juce::ScopedLock sl (md->lock);
        md->renderer.setNewText ("HHHH HHHH HHHH");
        md->textBounds = { 30.0f, 20.0f, 120.0f, 60.0f };
    }

    Handler h;
    h.addDrawAction (md.get());
    h.flush();

    auto img = paintHandler (h, 200, 100);
    auto inkIn = [&img] (juce::Rectangle<int> r)
    {
        int n = 0;

        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return n;
    };

    EXPECT_GT (inkIn ({ 30, 20, 120, 60 }), 20);
    EXPECT_EQ (inkIn ({ 0, 0, 200, 20 }), 0) << "above the area";
    EXPECT_EQ (inkIn ({ 0, 0, 30, 100 }), 0) << "left of the area";

    // A change of text shows at the next paint without recording again.
    {
        const juce::ScopedLock sl (md->lock);
        md->renderer.setNewText ("");
    }

    img = paintHandler (h, 200, 100);
    EXPECT_EQ (inkIn ({ 0, 0, 200, 100 }), 0);
}

TEST (DrawActionHandler, BlendLayerTakesOnlyNamesOfTheModeTable)
{
    struct Case { const char* name; bool accepted; int index; };
    const Case cases[] = { { "Normal", true, 0 }, { "Multiply", true, 3 }, { "Phoenix", true, 24 },
                           { "Plasma", false, -1 }, { "normal", false, -1 } };

    for (const auto& c : cases)
    {
        Handler h;
        EXPECT_EQ (h.beginBlendLayer (c.name, 0.5f), c.accepted) << c.name;

        if (c.accepted)
        {
            auto* layer = dynamic_cast<BlendingLayer*> (h.getCurrentLayer().get());
            ASSERT_NE (layer, nullptr) << c.name;
            EXPECT_EQ (layer->getBlendMode(), c.index) << c.name;
            EXPECT_STREQ (layer->getDispatchId().get(), "blendLayer");
        }
        else
        {
            EXPECT_EQ (h.getCurrentLayer().get(), nullptr) << c.name;
        }

        h.flush();
        EXPECT_EQ (h.getNumPublishedActions(), c.accepted ? 1 : 0) << c.name;
    }

    EXPECT_EQ (BlendingLayer::getBlendModeNames().size(), 25);
}

TEST (DrawActionHandler, ActionsRecordedInsideALayerBelongToIt)
{
    Handler h;
    h.endLayer(); // nothing open: no change
    h.addDrawAction (new FillAction ({ 0, 0, 5, 5 }, juce::Colours::red));
    auto* layer = h.beginLayer (false);
    h.addDrawAction (new FillAction ({ 0, 0, 5, 5 }, juce::Colours::blue));
    h.addDrawAction (new FillAction ({ 0, 0, 5, 5 }, juce::Colours::green));
    h.endLayer();
    h.endLayer();
    h.addDrawAction (new FillAction ({ 0, 0, 5, 5 }, juce::Colours::white));
    h.flush();

    EXPECT_EQ (layer->getNumDrawActions(), 2);
    EXPECT_EQ (h.getNumPublishedActions(), 3);
    EXPECT_STREQ (layer->getDispatchId().get(), "layer");
}

TEST (DrawActionHandler, FlushWithNothingRecordedClearsThePanel)
{
    Handler h;
    h.addDrawAction (new FillAction ({ 0, 0, 20, 20 }, juce::Colours::red));
    h.flush();
    EXPECT_EQ (paintHandler (h).getPixelAt (10, 10), juce::Colours::red);

    h.flush();
    EXPECT_EQ (paintHandler (h).getPixelAt (10, 10).getAlpha(), 0);
}

TEST (DrawActionHandler, ActionsWithoutCachedImageDrawStraightIntoTheContext)
{
    Handler h;
    auto* a = new FillAction ({ 2, 2, 4, 4 }, juce::Colours::red);
    h.addDrawAction (a);
    h.flush();

    juce::Component c;
    c.setBounds (0, 0, 20, 20);
    juce::Image img (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (img);
    Handler::Iterator (&h).render (g, &c);

    EXPECT_EQ (a->lastGraphics, &g);
    EXPECT_FALSE (a->performedImageSize.x > 0);
    EXPECT_EQ (img.getPixelAt (3, 3), juce::Colours::red);
    EXPECT_EQ (img.getPixelAt (7, 7).getAlpha(), 0);
}

TEST (DrawActionHandler, PhysicalScaleOfTwoDrawsThroughAnImageOfDoubleSize)
{
    Handler h;
    auto* a = new FillAction ({ 0, 0, 10, 10 }, juce::Colours::red, true);
    h.addDrawAction (a);
    h.flush();

    auto img = paintHandler (h, 20, 20, 2.0f);

    EXPECT_EQ (a->performedImageSize, juce::Point<int> (40, 40));
    EXPECT_FLOAT_EQ (a->getScaleFactor(), 2.0f);
    EXPECT_FLOAT_EQ (h.getScaleFactor(), 2.0f);
    // The action drew 10 x 10 image pixels, which come back at half size in the component.
    EXPECT_EQ (img.getPixelAt (8, 8), juce::Colours::red);
    EXPECT_EQ (img.getPixelAt (12, 12).getAlpha(), 0);
}

TEST (DrawActionHandler, LayerDrawingOnTheParentStartsFromWhatLiesBehindThePanel)
{
    /** Reads the centre of the layer's image after its children drew. */
    struct ProbeStep  : public PostActionBase
    {
        void perform (ImageEffects::ImageTarget& t) override    { seen = t.image.getPixelAt (t.image.getWidth() / 2, 1); stackSize = t.scratchStack->size(); }
        bool needsStackData() const override                     { return true; }
        juce::Colour seen;
        int stackSize = -1;
    };

    struct Background  : public juce::Component
    {
        void paint (juce::Graphics& g) override    { g.fillAll (juce::Colours::blue); }
    };

    Handler h;

    struct Panel  : public juce::Component
    {
        explicit Panel (Handler& handlerToUse) : handler (handlerToUse) { setOpaque (false); }
        void paint (juce::Graphics& g) override    { Handler::Iterator (&handler).render (g, this); }
        Handler& handler;
    };

    Background parent;
    parent.setBounds (0, 0, 40, 40);
    Panel panel (h);
    panel.setBounds (10, 10, 20, 20);
    parent.addAndMakeVisible (panel);

    auto* layer = h.beginLayer (true);
    auto* probe = new ProbeStep();
    layer->addPostAction (probe);
    h.addDrawAction (new FillAction ({ 0, 10, 20, 10 }, juce::Colours::red));
    h.endLayer();
    h.flush();

    const auto img = parent.createComponentSnapshot (parent.getLocalBounds());

    EXPECT_EQ (probe->seen, juce::Colours::blue);
    EXPECT_EQ (probe->stackSize, 1);
    EXPECT_EQ (img.getPixelAt (20, 12), juce::Colours::blue);
    EXPECT_EQ (img.getPixelAt (20, 25), juce::Colours::red);
}

// Behind a see-through panel on an opaque parent lies an image without alpha: a blending
// layer there blends onto the parent's pixels, and where it drew nothing they stay.
TEST (DrawActionHandler, ABlendLayerOverAnOpaqueParentBlendsOnlyWhereItDrew)
{
    struct Background  : public juce::Component
    {
        Background()                                { setOpaque (true); }
        void paint (juce::Graphics& g) override    { g.fillAll (juce::Colour (200, 100, 50)); }
    };

    struct Panel  : public juce::Component
    {
        explicit Panel (Handler& handlerToUse) : handler (handlerToUse) { setOpaque (false); }
        void paint (juce::Graphics& g) override    { Handler::Iterator (&handler).render (g, this); }
        Handler& handler;
    };

    const struct { const char* mode; juce::Colour inside; } cases[] = {
        { "Normal",   juce::Colour (128, 255, 0) },
        { "Multiply", juce::Colour (100, 100, 0) },
    };

    for (const auto& c : cases)
    {
        Handler h;
        Background parent;
        parent.setBounds (0, 0, 40, 40);
        Panel panel (h);
        panel.setBounds (10, 10, 20, 20);
        parent.addAndMakeVisible (panel);

        ASSERT_TRUE (h.beginBlendLayer (c.mode, 1.0f));
        h.addDrawAction (new FillAction ({ 5, 5, 10, 10 }, juce::Colour (128, 255, 0)));
        h.endLayer();
        h.flush();

        const auto img = parent.createComponentSnapshot (parent.getLocalBounds());

        EXPECT_EQ (img.getPixelAt (20, 20), c.inside) << c.mode << ": " << img.getPixelAt (20, 20).toDisplayString (true);
        EXPECT_EQ (img.getPixelAt (12, 12), juce::Colour (200, 100, 50)) << c.mode << ": " << img.getPixelAt (12, 12).toDisplayString (true);
        EXPECT_EQ (img.getPixelAt (28, 28), juce::Colour (200, 100, 50)) << c.mode;
    }
}

// A panel lying outside its parent (scrolled away) has nothing of the parent behind it: its
// layers that draw on the parent start from a cleared image instead.
TEST (DrawActionHandler, APanelOutsideItsParentPaintsItsLayersOntoAClearedImage)
{
    struct Panel  : public juce::Component
    {
        explicit Panel (Handler& handlerToUse) : handler (handlerToUse) { setOpaque (false); }
        void paint (juce::Graphics& g) override    { Handler::Iterator (&handler).render (g, this); }
        Handler& handler;
    };

    Handler h;
    juce::Component parent;
    parent.setBounds (0, 0, 40, 40);
    Panel panel (h);
    panel.setBounds (100, 100, 20, 20);
    parent.addAndMakeVisible (panel);

    ASSERT_TRUE (h.beginBlendLayer ("Normal", 1.0f));
    h.addDrawAction (new FillAction ({ 5, 5, 10, 10 }, juce::Colours::red));
    h.endLayer();
    h.flush();

    const auto img = panel.createComponentSnapshot (panel.getLocalBounds());

    ASSERT_TRUE (img.isValid());
    EXPECT_EQ (img.getPixelAt (2, 2).getAlpha(), 0);
}

// A panel sticking out of its parent on the left: what its layer takes from behind it lines up
// with the panel, and the layer's image covers the whole panel.
TEST (DrawActionHandler, APanelPartlyOutsideItsParentTakesWhatLiesBehindItInPlace)
{
    struct NoStep  : public PostActionBase
    {
        void perform (ImageEffects::ImageTarget&) override {}
    };

    struct Halves  : public juce::Component
    {
        Halves()                                    { setOpaque (true); }
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::blue);
            g.setColour (juce::Colours::red);
            g.fillRect (0, 0, 20, 40);
        }
    };

    struct Panel  : public juce::Component
    {
        explicit Panel (Handler& handlerToUse) : handler (handlerToUse) { setOpaque (false); }
        void paint (juce::Graphics& g) override    { Handler::Iterator (&handler).render (g, this); }
        Handler& handler;
    };

    Handler h;
    Halves parent;
    parent.setBounds (0, 0, 40, 40);
    Panel panel (h);
    panel.setBounds (-10, 10, 40, 20);
    parent.addAndMakeVisible (panel);

    h.beginLayer (true)->addPostAction (new NoStep());
    h.addDrawAction (new FillAction ({ 30, 0, 5, 5 }, juce::Colours::white));
    h.endLayer();
    h.flush();

    const auto img = panel.createComponentSnapshot (panel.getLocalBounds());

    EXPECT_EQ (img.getPixelAt (25, 15), juce::Colours::red);     // the parent's x 15
    EXPECT_EQ (img.getPixelAt (35, 15), juce::Colours::blue);    // the parent's x 25
    EXPECT_EQ (img.getPixelAt (32, 2), juce::Colours::white);    // the layer's own drawing
}

// A blending layer draws its children into an image of its own and blends that onto what was
// drawn before it with the mode's formula; where the layer drew nothing, nothing changes.
TEST (DrawActionHandler, ARecordedBlendLayerReplayedOffscreenGivesTheBlendedPixels)
{
    const juce::Colour below (200, 100, 50), layerColour (128, 255, 0);

    const struct { const char* mode; float alpha; juce::Colour expected; } cases[] = {
        { "Multiply", 1.0f,  juce::Colour (100, 100, 0) },   // s * d / 255
        { "Multiply", 0.5f,  juce::Colour (150, 100, 25) },  // halfway between that and d
        { "Screen",   1.0f,  juce::Colour (228, 255, 51) },  // 255 - ((255 - s)(255 - d) >> 8)
        { "Overlay",  0.5f,  juce::Colour (200, 150, 25) },  // by d: 2sd / 255 below 128
        { "Normal",   0.0f,  below },
    };

    for (const auto& c : cases)
    {
        Handler h;
        h.addDrawAction (new FillAction ({ 0, 0, 20, 20 }, below));
        ASSERT_TRUE (h.beginBlendLayer (c.mode, c.alpha));
        h.addDrawAction (new FillAction ({ 5, 5, 10, 10 }, layerColour));
        h.endLayer();
        h.flush();

        auto img = paintHandler (h);

        EXPECT_EQ (img.getPixelAt (10, 10), c.expected) << c.mode << " " << c.alpha << ": " << img.getPixelAt (10, 10).toDisplayString (true);
        EXPECT_EQ (img.getPixelAt (1, 1), below) << c.mode;
        EXPECT_EQ (img.getPixelAt (16, 16), below) << c.mode;
    }
}

// At a display scale of 2 a layer's drawing covers the same part of the panel as the same
// drawing outside a layer: the layer's image has physical pixels, its children draw in the
// panel's coordinates.
TEST (DrawActionHandler, LayersAtADisplayScaleDrawTheirChildrenAtThatScale)
{
    /** A post step that changes nothing: it only makes its layer draw through an image. */
    struct NoStep  : public PostActionBase
    {
        void perform (ImageEffects::ImageTarget&) override {}
    };

    const struct { const char* what; int kind; } cases[] = {
        { "no layer", 0 },
        { "layer with a step", 1 },
        { "layer on its parent with a step", 2 },
        { "blending layer", 3 },
        { "layer inside a layer", 4 },
    };

    for (const auto& c : cases)
    {
        Handler h;
        h.addDrawAction (new FillAction ({ 0, 0, 20, 20 }, juce::Colours::white));

        if (c.kind == 1 || c.kind == 2)
            h.beginLayer (c.kind == 2)->addPostAction (new NoStep());
        else if (c.kind == 3)
            h.beginBlendLayer ("Normal", 1.0f);
        else if (c.kind == 4)
        {
            h.beginLayer (false)->addPostAction (new NoStep());
            h.beginLayer (false)->addPostAction (new NoStep());
        }

        h.addDrawAction (new FillAction ({ 0, 0, 10, 10 }, juce::Colours::red));

        while (h.getNumOpenLayers() > 0)
            h.endLayer();

        h.flush();

        const auto img = paintHandler (h, 20, 20, 2.0f);

        // 10 x 10 panel pixels are 20 x 20 image pixels.
        EXPECT_EQ (img.getPixelAt (18, 18), juce::Colours::red) << c.what;
        EXPECT_EQ (img.getPixelAt (22, 22), juce::Colours::white) << c.what;
    }
}

TEST (DrawActionHandler, ListenersHearOfAFlushOnTheMessageThread)
{
    struct CountingListener  : public Handler::Listener
    {
        void newPaintActionsAvailable() override    { ++count; }
        int count = 0;
    };

    Handler h;
    CountingListener l;
    h.addDrawActionListener (&l);
    h.addDrawActionListener (&l);
    h.flush();
    EXPECT_EQ (l.count, 0);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return l.count > 0; }));
    runMessageLoopFor (20);
    EXPECT_EQ (l.count, 1);

    h.removeDrawActionListener (&l);
    h.flush();
    runMessageLoopFor (20);
    EXPECT_EQ (l.count, 1);
}

TEST (DrawActionHandler, HandlersShareNoiseMapsBySizeAndKind)
{
    Handler a, b;
    ASSERT_EQ (a.getNoiseMapManager(), b.getNoiseMapManager());
    auto* noise = a.getNoiseMapManager();

    auto first = noise->getNoiseMap ({ 0, 0, 100, 100 }, true);
    auto second = b.getNoiseMapManager()->getNoiseMap ({ 10, 10, 100, 100 }, true);
    auto colour = noise->getNoiseMap ({ 0, 0, 100, 100 }, false);

    EXPECT_EQ (first, second);
    EXPECT_NE (first, colour);
    EXPECT_EQ (noise->getNumNoiseMaps(), 2);

    const auto px = first.getPixelAt (17, 42);
    EXPECT_EQ (px.getRed(), px.getGreen());
    EXPECT_EQ (px.getGreen(), px.getBlue());
}

// Panels that change size must not leave a map of every size behind: the cache keeps the
// maps used last and drops the one unused longest.
TEST (DrawActionHandler, NoiseCacheKeepsOnlyTheMapsUsedLast)
{
    Handler h;
    auto* noise = h.getNoiseMapManager();
    constexpr int bound = NoiseMapManager::maxNumNoiseMaps;
    auto mapOfWidth = [&] (int w) { return noise->getNoiseMap ({ 0, 0, w, 3 }, true); };

    std::vector<juce::Image> first;

    for (int w = 1; w <= bound; ++w)
        first.push_back (mapOfWidth (w));

    EXPECT_EQ (noise->getNumNoiseMaps(), bound);

    // Width 1 is used again, so width 2 is now the one unused longest.
    EXPECT_EQ (mapOfWidth (1), first[0]);
    mapOfWidth (bound + 1);

    EXPECT_EQ (noise->getNumNoiseMaps(), bound);
    EXPECT_EQ (mapOfWidth (1), first[0]);
    EXPECT_EQ (mapOfWidth (bound), first[(size_t) bound - 1]);
    EXPECT_NE (mapOfWidth (2), first[1]) << "the map unused longest was dropped and is made anew";

    for (int w = 1000; w < 1000 + 4 * bound; ++w)
        mapOfWidth (w);

    EXPECT_EQ (noise->getNumNoiseMaps(), bound);

    // Large maps count by their pixels: three of 4096 x 3000 exceed the budget, so the oldest
    // of them goes as well as every small one.
    for (int i = 0; i < 3; ++i)
        noise->getNoiseMap ({ 0, 0, 4096, 3000 - i }, false);

    EXPECT_EQ (noise->getNumNoiseMaps(), 2);
    EXPECT_LE ((juce::int64) 4096 * (3000 + 2999), NoiseMapManager::maxNumNoisePixels);
}

// A script can ask for noise over any area: the map stays within the image limit and is
// stretched over the area instead.
TEST (DrawActionHandler, NoiseMapsOfHugeAreasStayWithinTheImageLimit)
{
    Handler h;
    auto map = h.getNoiseMapManager()->getNoiseMap ({ 0, 0, 2000000000, 3 }, false);
    EXPECT_EQ (map.getWidth(), NoiseMapManager::maxNoiseMapSide);
    EXPECT_EQ (map.getHeight(), 3);

    auto empty = h.getNoiseMapManager()->getNoiseMap ({ 0, 0, -5, 0 }, false);
    EXPECT_EQ (empty.getWidth(), 1);
    EXPECT_EQ (empty.getHeight(), 1);
}

TEST (DrawActionHandler, NoiseIsDrawnFromTheMapOfTheScaledSize)
{
    Handler h;
    auto* noise = h.getNoiseMapManager();
    const auto before = noise->getNumNoiseMaps();

    juce::Image img (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (img);
        noise->drawNoise (g, { 10, 10, 20, 20 }, 1.0f, true, 1.0f);
        noise->drawNoise (g, { 10, 10, 20, 20 }, 1.0f, true, 2.0f);
    }

    // One map of 20 x 20 and one of 40 x 40, stretched into the same area.
    EXPECT_EQ (noise->getNumNoiseMaps(), before + 2);
    EXPECT_EQ (noise->getNoiseMap ({ 0, 0, 40, 40 }, true).getWidth(), 40);
    EXPECT_EQ (img.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (15, 15).getAlpha(), 255);

    // Replaying a panel stores the scale of its component tree for the noise action.
    juce::Component parent, child;
    parent.setBounds (0, 0, 100, 100);
    parent.setTransform (juce::AffineTransform::scale (3.0f));
    child.setBounds (0, 0, 10, 10);
    parent.addAndMakeVisible (child);
    juce::Graphics g (img);
    Handler::Iterator (&h).render (g, &child);
    EXPECT_NEAR (noise->getScaleFactor(), 3.0f, 1.0e-4f);
}

TEST (DrawActionHandler, ShaderBoundsCountRowsFromTheBottomOfTheWindow)
{
    Handler h;
    h.setGlobalBounds ({ 20, 30, 100, 50 }, { 0, 0, 400, 300 }, 2.0f);
    juce::Rectangle<int> r (5, 10, 40, 20);
    const auto result = h.getBoundsForShader (r);

    EXPECT_EQ (result, juce::Rectangle<int> (10 - 20, 300 + 30 - 40 - 20, 80, 40));
    EXPECT_EQ (r, result);
}

// The script thread records and flushes frame after frame while the message thread replays
// snapshots: the painter must only ever see whole frames.
TEST (DrawActionHandlerConcurrency, PainterSeesOnlyWholeFramesWhileTheScriptRecords)
{
    Handler h;
    std::atomic<bool> stop { false };
    constexpr int actionsPerFrame = 3;

    std::thread script ([&]
    {
        for (int frame = 0; frame < 2000 && ! stop; ++frame)
        {
            for (int i = 0; i < actionsPerFrame; ++i)
                h.addDrawAction (new FillAction ({ 0, 0, 4, 4 }, juce::Colour ((juce::uint32) (0xff000000 | frame))));

            h.beginLayer (false);
            h.addDrawAction (new FillAction ({ 0, 0, 2, 2 }, juce::Colours::white));
            h.endLayer();
            h.flush();
        }
    });

    juce::Component c;
    c.setBounds (0, 0, 4, 4);
    int wholeFrames = 0, emptyFrames = 0;

    for (int i = 0; i < 2000; ++i)
    {
        Handler::Iterator it (&h);

        if (it.getNumActions() == 0)
            ++emptyFrames;
        else if (it.getNumActions() == actionsPerFrame + 1)
            ++wholeFrames;

        juce::Image img (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (img);
        it.render (g, &c);
    }

    stop = true;
    script.join();

    EXPECT_EQ (wholeFrames + emptyFrames, 2000);
}

// A paint routine may ask for the display scale (noise at scale -1) on the script thread while
// the message thread replays the panel and stores the scale it paints at.
TEST (DrawActionHandlerConcurrency, TheDisplayScaleCanBeReadWhileThePanelPaints)
{
    Handler h;
    std::atomic<bool> stop { false };
    std::atomic<int> oddValues { 0 };

    std::thread script ([&]
    {
        while (! stop)
        {
            const auto s = h.getScaleFactor();

            if (s != 1.0f && s != 2.0f)
                ++oddValues;
        }
    });

    for (int i = 0; i < 200; ++i)
        paintHandler (h, 4, 4, (i % 2) == 0 ? 2.0f : 1.0f);

    stop = true;
    script.join();
    EXPECT_EQ (oddValues.load(), 0);
}

namespace
{
/** An action that knows its frame and counts the actions alive. */
struct FrameAction  : public ActionBase
{
    explicit FrameAction (int f) : frame (f)            { ++numAlive; }
    ~FrameAction() override                             { --numAlive; }

    void perform (juce::Graphics& g) override            { g.setColour (juce::Colour ((juce::uint32) (0xff000000 | frame))); g.fillRect (0, 0, 1, 1); }
    dispatch::HashedCharPtr getDispatchId() const override  { return "frame"; }

    const int frame;
    static inline std::atomic<int> numAlive { 0 };
};
}

// A list the painter never took is deleted by the next flush, and the painter gets the newest.
TEST (DrawActionHandler, AFrameNobodyPaintedIsReplacedAndFreedByTheNextFlush)
{
    {
        Handler h;

        for (int frame = 0; frame < 3; ++frame)
        {
            for (int i = 0; i < 4; ++i)
                h.addDrawAction (new FrameAction (frame));

            h.flush();
        }

        EXPECT_EQ (FrameAction::numAlive.load(), 4) << "only the last frame is kept";

        Handler::Iterator it (&h);
        ASSERT_EQ (it.getNumActions(), 4);

        while (auto* a = it.getNextAction())
            EXPECT_EQ (static_cast<FrameAction*> (a)->frame, 2);

        // A newer frame replaces the painted one, but the snapshot keeps its own actions.
        h.addDrawAction (new FrameAction (3));
        h.flush();
        EXPECT_EQ (h.getNumPublishedActions(), 1);
        EXPECT_EQ (FrameAction::numAlive.load(), 5);
    }

    EXPECT_EQ (FrameAction::numAlive.load(), 0);
}

// The hand-over takes no lock: while the script thread publishes frame after frame, each
// snapshot holds one whole frame, frames never go back, and snapshots kept across later
// flushes still read their actions.
TEST (DrawActionHandlerConcurrency, SnapshotsHoldOneWholeFrameAndOutliveLaterFlushes)
{
    constexpr int numFrames = 3000, actionsPerFrame = 5;
    std::atomic<bool> done { false };

    {
        Handler h;
        std::atomic<int> readerSawAFrame { 0 };

        std::thread script ([&]
        {
            for (int frame = 1; frame <= numFrames; ++frame)
            {
                for (int i = 0; i < actionsPerFrame; ++i)
                    h.addDrawAction (new FrameAction (frame));

                h.flush();

                // Under load the script could flush every frame before the painter looks once.
                if (frame == 1)
                    while (readerSawAFrame.load() == 0)
                        std::this_thread::yield();
            }

            done = true;
        });

        int lastFrame = 0, framesSeen = 0;
        std::vector<std::unique_ptr<Handler::Iterator>> kept;

        auto checkSnapshot = [&] (Handler::Iterator& it)
        {
            int frame = -1, count = 0;

            while (auto* a = it.getNextAction())
            {
                const auto f = static_cast<FrameAction*> (a)->frame;
                EXPECT_TRUE (frame == -1 || f == frame) << "a snapshot mixes frames " << frame << " and " << f;
                frame = f;
                ++count;
            }

            EXPECT_TRUE (count == 0 || count == actionsPerFrame) << count;
            return frame;
        };

        while (! done.load())
        {
            auto it = std::make_unique<Handler::Iterator> (&h);
            auto unread = std::make_unique<Handler::Iterator> (*it);
            const auto frame = checkSnapshot (*it);

            if (frame != -1)
            {
                EXPECT_GE (frame, lastFrame);
                framesSeen += frame != lastFrame ? 1 : 0;
                lastFrame = frame;
                readerSawAFrame = 1;
            }

            kept.push_back (std::move (unread));

            // Read the older snapshots again while the script has flushed many frames since.
            if (kept.size() == 16)
            {
                for (auto& old : kept)
                    checkSnapshot (*old);

                kept.clear();
            }
        }

        script.join();

        Handler::Iterator last (&h);
        EXPECT_EQ (checkSnapshot (last), numFrames) << "the last frame reaches the painter";
        EXPECT_GT (framesSeen, 0);
    }

    EXPECT_EQ (FrameAction::numAlive.load(), 0) << "every frame is freed exactly once";
}

} // namespace orvo::testing

namespace orvo::testing
{
namespace
{
using namespace DrawActions;

#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define ORVO_TEST_SANITIZED_ALLOCATOR 1
 #endif
#endif

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__) || defined (ORVO_TEST_SANITIZED_ALLOCATOR)
 constexpr bool mallocIsMeasurable = false;   // the sanitizers' allocators bypass malloc's counts
#else
 constexpr bool mallocIsMeasurable = true;
#endif

/** Bytes that malloc holds in blocks of their own (every image of this size is one). */
juce::int64 bytesInLargeBlocks()
{
    return (juce::int64) mallinfo2().hblkhd;
}

/** Notes the large-block bytes in use when it is performed, and the scale it was given. */
struct MemoryProbe  : public ActionBase
{
    void perform (juce::Graphics& g) override
    {
        bytesWhenPerformed = bytesInLargeBlocks();
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 50, 50);
    }

    dispatch::HashedCharPtr getDispatchId() const override  { return "probe"; }

    juce::int64 bytesWhenPerformed = 0;
};

/** Replays the handler for a component of that size into a small image. */
juce::Image paintLargePanel (Handler& h, int w, int h2)
{
    juce::Component c;
    c.setBounds (0, 0, w, h2);
    juce::Image img (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (img);
    Handler::Iterator it (&h);
    it.render (g, &c);
    return img;
}

constexpr juce::int64 bytesPerPixel = 4;
}

// A script chooses the panel's size and how deep its blending layers nest: each level made an
// image of the panel's size, so a large panel with many levels made the message thread
// allocate gigabytes in one paint (32 levels of 4000 x 4000 pixels: over 2 GB).
TEST (DrawActionHandler, NestedBlendLayersOfALargePanelStayWithinTheImageBound)
{
    if (! mallocIsMeasurable)
        GTEST_SKIP() << "malloc's counts are not those of this build's allocator";

    Handler h;
    h.addDrawAction (new FillAction ({ 0, 0, 4000, 4000 }, juce::Colours::white));

    // A blending layer keeps the alpha of the image below: each level starts opaque, so that
    // the innermost drawing shows through all of them.
    for (int i = 0; i < Handler::maxLayerDepth; ++i)
    {
        ASSERT_TRUE (h.beginBlendLayer ("Normal", 1.0f));
        h.addDrawAction (new FillAction ({ 0, 0, 100, 100 }, juce::Colours::white));
    }

    auto* probe = new MemoryProbe();
    h.addDrawAction (probe);

    for (int i = 0; i < Handler::maxLayerDepth; ++i)
        h.endLayer();

    h.flush();

    const auto before = bytesInLargeBlocks();
    const auto img = paintLargePanel (h, 4000, 4000);

    EXPECT_LE (probe->bytesWhenPerformed - before, ReplayImage::maxPixelsInUse * bytesPerPixel + 16 * 1024 * 1024);
    EXPECT_EQ (img.getPixelAt (20, 20), juce::Colours::red) << "the innermost drawing still shows";
    EXPECT_EQ (ReplayImage::getNumPixelsInUse(), 0);
}

// Each blending layer kept its full-size image (and each layer the images it was given) until
// the script painted again: a list of many layers held one image of the panel's size per layer.
TEST (DrawActionHandler, TheImagesOfAReplayGoWhenItEnds)
{
    if (! mallocIsMeasurable)
        GTEST_SKIP() << "malloc's counts are not those of this build's allocator";

    Handler h;
    h.addDrawAction (new FillAction ({ 0, 0, 2000, 2000 }, juce::Colours::white));

    for (int i = 0; i < 60; ++i)
    {
        ASSERT_TRUE (h.beginBlendLayer ("Normal", 1.0f));
        h.addDrawAction (new FillAction ({ 0, 0, 10, 10 }, juce::Colours::red));
        h.endLayer();
    }

    h.flush();

    const auto before = bytesInLargeBlocks();
    const auto img = paintLargePanel (h, 2000, 2000);
    const auto after = bytesInLargeBlocks();

    EXPECT_EQ (img.getPixelAt (5, 5), juce::Colours::red);
    EXPECT_LT (after - before, 2000 * 2000 * bytesPerPixel) << "less than one image of the panel's size stays";
    EXPECT_EQ (ReplayImage::getNumPixelsInUse(), 0);
}

// A panel whose image at the display scale would pass the main image's bound is drawn through
// a smaller image, stretched to the panel.
TEST (DrawActionHandler, APanelTooLargeForTheMainImageIsDrawnThroughAScaledDownOne)
{
    Handler h;
    h.addDrawAction (new FillAction ({ 0, 0, 20000, 20000 }, juce::Colours::white));
    ASSERT_TRUE (h.beginBlendLayer ("Normal", 1.0f));
    auto* fill = new FillAction ({ 0, 0, 10000, 10000 }, juce::Colours::red, true);
    h.addDrawAction (fill);
    h.endLayer();
    h.flush();

    const auto img = paintLargePanel (h, 20000, 20000);

    const auto side = (juce::int64) fill->performedImageSize.x;
    EXPECT_GT (side, 0);
    EXPECT_LE (side * (juce::int64) fill->performedImageSize.y, ReplayImage::maxMainImagePixels);
    EXPECT_NEAR (fill->getScaleFactor(), std::sqrt ((double) ReplayImage::maxMainImagePixels) / 20000.0, 0.01);
    EXPECT_EQ (img.getPixelAt (50, 50), juce::Colours::red);
    EXPECT_EQ (ReplayImage::getNumPixelsInUse(), 0);
}

} // namespace orvo::testing

namespace orvo::testing
{
// Every kind of layer gives the pixels of plain drawing at the usual display scales, for
// panels of odd sizes and for one just past the longest image side at that scale. A main
// image made smaller by less than JUCE's tolerance for a pure translation was drawn back
// unstretched: the panel's right or bottom edge stayed empty.
TEST (DrawActionHandler, LayersGiveThePixelsOfPlainDrawingAtEveryScaleAndOddSize)
{
    using namespace DrawActions;

    struct NoStep  : public PostActionBase
    {
        void perform (ImageEffects::ImageTarget&) override {}
    };

    for (int kind = 0; kind < 6; ++kind)
    {
        for (auto scale : { 1.0f, 1.5f, 2.0f })
        {
            const auto pastSide = (int) std::ceil ((ReplayImage::maxSide + 1) / scale);
            const juce::Point<int> sizes[] = { { 1, 1 }, { 33, 17 }, { pastSide, 3 }, { 3, pastSide } };

            for (auto size : sizes)
            {
                const auto w = size.x, hgt = size.y;
                Handler h;
                h.addDrawAction (new FillAction ({ 0, 0, w, hgt }, juce::Colours::white));

                if (kind == 1 || kind == 2)
                    h.beginLayer (kind == 2)->addPostAction (new NoStep());
                else if (kind == 3)
                    h.beginBlendLayer ("Normal", 1.0f);
                else if (kind == 4 || kind == 5)
                {
                    if (kind == 4)
                        h.beginLayer (false)->addPostAction (new NoStep());
                    else
                        h.beginBlendLayer ("Normal", 1.0f);

                    // A blend keeps the alpha of what lies below: the inner one needs a ground.
                    h.addDrawAction (new FillAction ({ 0, 0, w, hgt }, juce::Colours::white));
                    h.beginBlendLayer ("Normal", 1.0f);
                }

                // The right (or lower) half red, the rest white.
                const auto red = w >= hgt ? juce::Rectangle<int> (w / 2, 0, w - w / 2, hgt)
                                          : juce::Rectangle<int> (0, hgt / 2, w, hgt - hgt / 2);
                h.addDrawAction (new FillAction (red, juce::Colours::red));

                while (h.getNumOpenLayers() > 0)
                    h.endLayer();

                h.flush();

                const auto img = paintHandler (h, w, hgt, scale);
                const auto what = "kind " + juce::String (kind) + " at " + juce::String (scale) + ", "
                                + juce::String (w) + " x " + juce::String (hgt);

                const auto inRed = red.toFloat().getCentre() * scale;
                EXPECT_EQ (img.getPixelAt ((int) inRed.x, (int) inRed.y), juce::Colours::red) << what;

                if (w > 2 && hgt > 2)
                {
                    const auto inWhite = (w >= hgt ? juce::Point<float> (w * 0.25f, hgt * 0.5f)
                                                   : juce::Point<float> (w * 0.5f, hgt * 0.25f)) * scale;
                    EXPECT_EQ (img.getPixelAt ((int) inWhite.x, (int) inWhite.y), juce::Colours::white) << what;
                    EXPECT_EQ (img.getPixelAt (0, 0), juce::Colours::white) << what;

                    // The far end of the panel, a few pixels in from its last row and column.
                    const auto endX = img.getWidth() - (w >= hgt ? 4 : 2);
                    const auto endY = img.getHeight() - (w >= hgt ? 2 : 4);
                    EXPECT_EQ (img.getPixelAt (endX, endY), juce::Colours::red) << what;
                }

                EXPECT_EQ (ReplayImage::getNumPixelsInUse(), 0) << what;
            }
        }
    }
}

// A panel without width or height paints through an image of one pixel and keeps nothing.
TEST (DrawActionHandler, APanelOfNoSizeWithLayersPaintsWithoutKeepingImages)
{
    using namespace DrawActions;

    Handler h;
    h.beginBlendLayer ("Normal", 1.0f);
    auto* fill = new FillAction ({ 0, 0, 10, 10 }, juce::Colours::red, true);
    h.addDrawAction (fill);
    h.endLayer();
    h.flush();

    juce::Component c;
    c.setBounds (0, 0, 0, 0);
    juce::Image img (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (img);
        Handler::Iterator it (&h);
        it.render (g, &c);
    }

    EXPECT_EQ (fill->performedImageSize, juce::Point<int> (1, 1));
    EXPECT_EQ (ReplayImage::getNumPixelsInUse(), 0);
}
} // namespace orvo::testing
