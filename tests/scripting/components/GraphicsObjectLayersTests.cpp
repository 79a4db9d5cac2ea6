/*
 * Runs script paint routines that open layers, attach effects, mask and add noise, and checks both
 * the recorded actions and the pixels they replay into. The fixture's paint() compiles a script
 * around the given body, repaints the panel so that the routine records, and replays the result
 * into a cleared image; published() and firstLayer() then read the same list of actions. prelude
 * and displayScale are inputs and must be set before paint(), while messages grows over several
 * paints until a test clears it. Each paint() compiles anew, so pointers to a panel or layer
 * belong to the latest call only.
 */
#include "scripting/components/ScriptPanel.h"

#include "scripting/components/ScriptedPostDrawActions.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "ui/controls/panels/BorderPanel.h"

namespace orvo::testing
{
namespace
{

using Panel = ScriptingApi::Content::ScriptPanel;

/** A panel "P" of 200 x 100 whose paint routine is the body under test; the texts of the
    failures the graphics object reports are collected.
*/
struct GraphicsObjectLayers  : public ::testing::Test
{
    /** Compiles the paint routine, runs it once and returns the panel's replayed drawing. */
    juce::Image paint (const juce::String& body)
    {
        // The prelude goes between the panel's setup and the paint routine, so constants it
        // declares, such as the paths of the mask tests, are already there when the routine runs.
        // The body becomes the routine's function and draws through its parameter g.
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            "const var P = Content.addPanel (\"P\", 0, 0);\n"
            "P.set (\"width\", 200);\n"
            "P.set (\"height\", 100);\n" + prelude +
            "\nP.setPaintRoutine (function (g) {\n" + body + "\n});"));
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning an image can't do. The null check below takes over when no panel results.
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        // Looked up after every compile, since a test may call paint() in a loop and the pointer
        // must be that of the component the latest script created.
        panel = dynamic_cast<Panel*> (instrument.script->getContent()->getComponentById ("P"));

        if (panel == nullptr)
            return {};

        // The error function and the bounds have to be in place before the repaint below: what the
        // routine reports while it records goes to messages, and noise recorded without an area
        // takes the 200 x 100 panel.
        panel->getDrawActionHandler()->setErrorFunction ([this] (const juce::String& m) { messages.add (m); });
        panel->getDrawActionHandler()->setGlobalBounds ({ 0, 0, 200, 100 }, { 0, 0, 200, 100 }, displayScale);
        instrument.evaluateLocked ("P.repaint()");
        // The repaint is only requested above; these 100 ms of message loop give it time to run
        // the routine and publish its drawing before the replay.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        BorderPanel screen (panel->getDrawActionHandler());
        screen.isUsingCustomImage = true;
        screen.setSize (200, 100);
        // Cleared to transparent, so in the tests an alpha of 0 means that nothing was drawn at
        // that pixel or that a mask removed it.
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
        return image;
    }

    /** The actions the last paint published, in order. */
    juce::ReferenceCountedArray<DrawActions::ActionBase> published()
    {
        // The array counts references, so the actions it returns stay alive as long as the caller
        // keeps it. The panel is followed without a check, so a paint() that found it must come
        // first.
        juce::ReferenceCountedArray<DrawActions::ActionBase> result;
        DrawActions::Handler::Iterator it (panel->getDrawActionHandler());

        while (auto* a = it.getNextAction())
            result.add (a);

        return result;
    }

    // Null both when nothing was published and when the first action is no layer. The local array
    // is gone on return, so the plain pointer relies on the handler still holding its list: use it
    // before the next paint().
    DrawActions::ActionLayer* firstLayer()
    {
        auto actions = published();
        return actions.isEmpty() ? nullptr : dynamic_cast<DrawActions::ActionLayer*> (actions.getFirst().get());
    }

    ScriptProcessorInstrument instrument;
    // Not owned; the script's content holds the component, and paint() replaces the pointer.
    Panel* panel = nullptr;
    juce::StringArray messages;
    float displayScale = 1.0f;     // the scale the panel last painted at
    juce::String prelude;          // statements of the init callback before the paint routine
};

} // namespace

TEST_F (GraphicsObjectLayers, EffectsWithoutAnOpenLayerAddNothingAndTellWhy)
{
    // Each call is followed by one fillAll, so a single published action and a red pixel prove
    // that the call recorded nothing and didn't stop the routine. An empty message marks the
    // silent rows: the vignette, surplus endLayer() calls and a blend mode whose name is in the
    // wrong case.
    const struct { const char* call; const char* message; } cases[] = {
        { "g.gaussianBlur (5);",                               "You need to create a layer for gaussian blur" },
        { "g.boxBlur (5);",                                    "You need to create a layer for box blur" },
        { "g.desaturate();",                                   "You need to create a layer for desaturating" },
        { "g.applyHSL (10, 20, 30);",                          "You need to create a layer for applying HSL" },
        { "g.applyGamma (2);",                                 "You need to create a layer for applying gamma" },
        { "g.applyGradientMap (0xFF000000, 0xFFFFFFFF);",      "You need to create a layer for applyGradientMap" },
        { "g.applySharpness (1);",                             "You need to create a layer for applySharpness" },
        { "g.applySepia();",                                   "You need to create a layer for applySepia" },
        { "g.applyVignette (1, 2, 3);",                        "" },
        { "g.endLayer(); g.endLayer();",                       "" },
        { "g.beginBlendLayer (\"multiply\", 1.0); g.endLayer();", "" },
    };

    for (const auto& c : cases)
    {
        // paint() appends to messages, so without this a row would also be compared with the texts
        // of the rows before it.
        messages.clear();
        const auto image = paint (juce::String (c.call) + " g.fillAll (0xFFFF0000);");

        EXPECT_EQ (published().size(), 1) << c.call;
        EXPECT_EQ (image.getPixelAt (100, 50), juce::Colour (0xFFFF0000)) << c.call;
        EXPECT_EQ (messages.joinIntoString ("|"), juce::String (c.message)) << c.call;
    }
}

// A recorded blend layer replayed offscreen gives the mode's pixels where it drew and leaves
// the rest; a name in the wrong case opens nothing, so the rectangle is drawn plainly.
TEST_F (GraphicsObjectLayers, ARecordedMultiplyLayerGivesTheMultipliedPixels)
{
    // The ground 0xFFC86432 is (200, 100, 50) and the rectangle 0xFF80FF00 is (128, 255, 0).
    // Multiplied, red is 200 * 128 / 255 = 100, green 100 * 255 / 255 = 100 and blue 0. At alpha
    // 0.5 the result lies halfway to the ground: (200 + 100) / 2 = 150, 100 and (50 + 0) / 2 = 25.
    const struct { const char* mode; float alpha; juce::Colour inside; } cases[] = {
        { "Multiply", 1.0f, juce::Colour (100, 100, 0) },
        { "Multiply", 0.5f, juce::Colour (150, 100, 25) },
        { "multiply", 1.0f, juce::Colour (128, 255, 0) },
    };

    for (const auto& c : cases)
    {
        const auto image = paint ("g.fillAll (0xFFC86432);\n"
                                  "g.beginBlendLayer (\"" + juce::String (c.mode) + "\", " + juce::String (c.alpha) + ");\n"
                                  "g.setColour (0xFF80FF00);\n"
                                  "g.fillRect ([50, 25, 100, 50]);\n"
                                  "g.endLayer();");

        EXPECT_EQ (image.getPixelAt (100, 50), c.inside) << c.mode << " " << c.alpha << ": " << image.getPixelAt (100, 50).toDisplayString (true);
        // (10, 10) lies outside the rectangle, which starts at (50, 25), so the ground has to come
        // through the layer unchanged.
        EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (200, 100, 50)) << c.mode;

        if (auto* blend = dynamic_cast<DrawActions::BlendingLayer*> (firstLayer()))
        {
            EXPECT_EQ (blend->getBlendMode(), 3);
            EXPECT_FLOAT_EQ (blend->getAlpha(), c.alpha);
        }
    }
}

TEST_F (GraphicsObjectLayers, EffectValuesAreConvertedAndLimitedWhenAttached)
{
    using namespace ScriptedPostDrawActions;

    // Nine effects with values past their range or no numbers at all. Blur amounts end between 0
    // and 100 and lose their fraction: 250 gives 100, -3 gives 0 and 10.7 gives 10. 0 / 0 and 1 /
    // 0 read as 0, while 1e12 stops at the largest int.
    paint ("g.beginLayer (false);\n"
           "g.gaussianBlur (250); g.gaussianBlur (-3); g.boxBlur (10.7); g.boxBlur ((0 / 0));\n"
           "g.applyHSL (10, (0 / 0), -5); g.applyGamma (1 / 0); g.applySharpness (1e12);\n"
           "g.applyGradientMap (0xFF102030, 0xFFF0E0D0); g.applyVignette (1, 2, 3);\n"
           "g.endLayer();");

    auto* layer = firstLayer();
    ASSERT_NE (layer, nullptr);
    // The checks below fetch post actions by index and follow the casts directly, so the number
    // must be right before they run. The index is the order of the calls in the routine.
    ASSERT_EQ (layer->getNumPostActions(), 9);

    auto post = [layer] (int i) { return layer->getPostAction (i); };
    EXPECT_EQ (dynamic_cast<guassianBlur*> (post (0))->amount, 100);
    EXPECT_EQ (dynamic_cast<guassianBlur*> (post (1))->amount, 0);
    EXPECT_EQ (dynamic_cast<boxBlur*> (post (2))->amount, 10);
    EXPECT_EQ (dynamic_cast<boxBlur*> (post (3))->amount, 0);

    auto* hsl = dynamic_cast<applyHSL*> (post (4));
    EXPECT_FLOAT_EQ (hsl->hue, 10.0f);
    EXPECT_FLOAT_EQ (hsl->saturation, 0.0f);
    // Only the value that is no number was replaced: the negative lightness beside it passes
    // through unlimited.
    EXPECT_FLOAT_EQ (hsl->lightness, -5.0f);
    EXPECT_FLOAT_EQ (dynamic_cast<applyGamma*> (post (5))->gamma, 0.0f);
    EXPECT_EQ (dynamic_cast<applySharpness*> (post (6))->amount, std::numeric_limits<int>::max());

    auto* map = dynamic_cast<applyGradientMap*> (post (7));
    EXPECT_EQ (map->firstColour, juce::Colour (0xFF102030));
    EXPECT_EQ (map->secondColour, juce::Colour (0xFFF0E0D0));
    EXPECT_FLOAT_EQ (dynamic_cast<applyVignette*> (post (8))->falloff, 3.0f);
    // Limiting a value is no error, so none of the nine calls may report one.
    EXPECT_TRUE (messages.isEmpty());
}

// A layer drawing on its parent processes everything drawn before it too; a layer of its own
// sees only its own (here empty) drawing.
TEST_F (GraphicsObjectLayers, ALayerOnItsParentBlursWhatWasDrawnBeforeIt)
{
    // Black and white meet at x = 100. Blurred together with its parent's drawing, the first white
    // column takes in black and falls below 255; a layer of its own has nothing to blur, and the
    // column stays at 255.
    const struct { const char* drawOnParent; bool blurred; } cases[] = { { "true", true }, { "false", false } };

    for (const auto& c : cases)
    {
        const auto image = paint ("g.fillAll (0xFF000000);\n"
                                  "g.setColour (0xFFFFFFFF);\n"
                                  "g.fillRect ([100, 0, 100, 100]);\n"
                                  "g.beginLayer (" + juce::String (c.drawOnParent) + ");\n"
                                  "g.gaussianBlur (5);\n"
                                  "g.endLayer();");

        const auto edge = image.getPixelAt (100, 50).getRed();
        EXPECT_EQ (edge < 255, c.blurred) << c.drawOnParent << ": " << (int) edge;
        // Ninety pixels from the edge and far beyond a blur of 5, so black is expected in both
        // rows.
        EXPECT_EQ (image.getPixelAt (10, 50), juce::Colour (0xFF000000));
    }
}

TEST_F (GraphicsObjectLayers, EffectsAttachToTheInnermostLayerAndLayersCloseInTurn)
{
    paint ("g.beginLayer (false);\n"
           "g.beginLayer (false);\n"
           "g.applySepia();\n"
           "g.endLayer();\n"
           "g.desaturate();\n"
           "g.fillAll (0xFF00FF00);\n"
           "g.endLayer();\n"
           "g.fillAll (0xFFFF0000);");

    // Only the outermost level is published: the outer layer and the red fill after it. The inner
    // layer and the green fill are the outer layer's two draw actions, in the order they were
    // recorded.
    const auto actions = published();
    ASSERT_EQ (actions.size(), 2);
    auto* outer = dynamic_cast<DrawActions::ActionLayer*> (actions[0].get());
    ASSERT_NE (outer, nullptr);
    ASSERT_EQ (outer->getNumDrawActions(), 2);
    auto* inner = dynamic_cast<DrawActions::ActionLayer*> (outer->getDrawAction (0));
    ASSERT_NE (inner, nullptr);

    // Sepia was applied while the inner layer was open. After that layer's endLayer() the outer
    // one is innermost again and takes the desaturation.
    EXPECT_NE (dynamic_cast<ScriptedPostDrawActions::applySepia*> (inner->getPostAction (0)), nullptr);
    EXPECT_EQ (inner->getNumPostActions(), 1);
    EXPECT_NE (dynamic_cast<ScriptedPostDrawActions::desaturate*> (outer->getPostAction (0)), nullptr);
    EXPECT_EQ (outer->getNumPostActions(), 1);
}

// Each nesting level is one more recursion of the replay: layers opened deeper than the limit
// join the innermost one, and their endLayer() calls still balance.
TEST_F (GraphicsObjectLayers, DeeplyNestedLayersJoinTheInnermostAndStillBalance)
{
    const auto image = paint ("for (i = 0; i < 5000; i++) g.beginLayer (false);\n"
                              "g.fillAll (0xFF0000FF);\n"
                              "for (i = 0; i < 5000; i++) g.endLayer();\n"
                              "g.setColour (0xFFFF0000);\n"
                              "g.fillRect ([0, 0, 10, 10]);");

    const auto actions = published();
    // The outermost layer, setColour and fillRect. If the joined layers' endLayer() calls closed
    // real layers too early, or left one open, the blue fill or the last two actions would land on
    // another level and change this number.
    ASSERT_EQ (actions.size(), 3);

    int depth = 0;

    // Follows the first draw action of each layer downwards. The walk ends at the innermost layer,
    // whose first action is the blue fillAll and not a layer, so depth counts the layers really
    // created.
    for (auto* a = actions[0].get(); auto* layer = dynamic_cast<DrawActions::ActionLayer*> (a);
         a = layer->getNumDrawActions() > 0 ? layer->getDrawAction (0) : nullptr)
        ++depth;

    EXPECT_EQ (depth, DrawActions::Handler::maxLayerDepth);
    EXPECT_EQ (image.getPixelAt (100, 50), juce::Colour (0xFF0000FF));
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xFFFF0000));
}

// The mask keeps the layer inside the path fitted into the area (without keeping its
// proportions), or outside it when inverted; a value that is no path adds nothing.
TEST_F (GraphicsObjectLayers, AMaskKeepsTheLayerInsideThePathFittedIntoTheArea)
{
    prelude = "const var square = Content.createPath();\n"
              "square.addRectangle ([0, 0, 1, 1]);\n"
              "const var empty = Content.createPath();";

    // left and right say whether the red fill survives at x = 50 and x = 150. The unit square is
    // stretched over the area, so an area of [0, 0, 100, 100] keeps the left half and its
    // inversion the right. An empty path encloses nothing: plain it removes the whole layer,
    // inverted it keeps all of it.
    const struct { const char* args; bool attached; bool left, right; const char* message; } cases[] = {
        { "square, [0, 0, 100, 100], false", true,  true,  false, "" },
        { "square, [0, 0, 100, 100], true",  true,  false, true,  "" },
        { "square, [100, 0, 100, 100], false", true, false, true, "" },
        { "empty, [0, 0, 100, 100], true",   true,  true,  true,  "" },
        { "empty, [0, 0, 100, 100], false",  true,  false, false, "" },
        { "5, [0, 0, 100, 100], false",      false, true,  true,  "No valid path object supplied" },
        { "\"square\", [0, 0, 100, 100], false", false, true, true, "No valid path object supplied" },
    };

    for (const auto& c : cases)
    {
        messages.clear();
        const auto image = paint ("g.beginLayer (false);\n"
                                  "g.fillAll (0xFFFF0000);\n"
                                  "g.applyMask (" + juce::String (c.args) + ");\n"
                                  "g.endLayer();");

        // The body opens with beginLayer(), so the layer is the first action and firstLayer() can
        // be followed here.
        EXPECT_EQ (firstLayer()->getNumPostActions(), c.attached ? 1 : 0) << c.args;
        EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), c.left ? 255 : 0) << c.args;
        EXPECT_EQ (image.getPixelAt (150, 50).getAlpha(), c.right ? 255 : 0) << c.args;
        EXPECT_EQ (messages.joinIntoString ("|"), juce::String (c.message)) << c.args;

        if (c.attached)
        {
            EXPECT_TRUE (firstLayer()->getPostAction (0)->needsStackData());
        }
    }

    // The last row leaves its own message behind, so it is cleared before the mask without a layer
    // is tried. The prelude is still set and provides square.
    messages.clear();
    paint ("g.applyMask (square, [0, 0, 100, 100], false); g.fillAll (0xFFFF0000);");
    EXPECT_EQ (published().size(), 1);
    EXPECT_EQ (messages.joinIntoString ("|"), "You need to create a layer for applying a mask");
}

// Stretching a path far smaller than a pixel overflows the float scale: the recorded mask
// must hold no NaN (it reaches the drawing code), and masks everything away like an empty path.
TEST_F (GraphicsObjectLayers, AMaskTooSmallToStretchRecordsOnlyFiniteCoordinates)
{
    // Stretching 2e-38 over 100 pixels needs a factor of 5e39, while a float ends near 3.4e38. The
    // factor would become infinite, and infinity times the coordinate 0 is NaN.
    prelude = "const var tiny = Content.createPath();\n"
              "tiny.startNewSubPath (0, 0);\n"
              "tiny.lineTo (2e-38, 2e-38);\n"
              "tiny.lineTo (0, 2e-38);\n"
              "tiny.closeSubPath();";

    for (const auto* invert : { "false", "true" })
    {
        const auto image = paint ("g.beginLayer (false);\n"
                                  "g.fillAll (0xFFFF0000);\n"
                                  "g.applyMask (tiny, [0, 0, 100, 100], " + juce::String (invert) + ");\n"
                                  "g.endLayer();");

        auto* layer = firstLayer();
        ASSERT_NE (layer, nullptr);
        ASSERT_EQ (layer->getNumPostActions(), 1);
        auto* mask = dynamic_cast<ScriptedPostDrawActions::applyMask*> (layer->getPostAction (0));
        ASSERT_NE (mask, nullptr);

        const auto b = mask->path.getBounds();
        // Each part is tested on its own, since a NaN or an infinity in any one of them fails
        // isfinite().
        EXPECT_TRUE (std::isfinite (b.getX()) && std::isfinite (b.getY()) && std::isfinite (b.getWidth()) && std::isfinite (b.getHeight()))
            << invert << ": " << b.toString();
        // With nothing left of the path, the plain mask clears the red fill and the inverted one
        // keeps it at full alpha.
        EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), juce::String (invert) == "true" ? 255 : 0) << invert;
    }
}

TEST_F (GraphicsObjectLayers, NoiseTakesAnAlphaOverThePanelOrAnObjectWithItsArea)
{
    using ScriptedPostDrawActions::addNoise;

    // A plain number is the alpha, limited to 1, over the whole panel; the integer 1, a string and
    // undefined record nothing and report nothing. In an object the scale factor is held between
    // 0.125 and 2, so 5 gives 2 and 0.01 gives 0.125, while -1 takes the display scale. Left out,
    // it is 1.
    const struct { const char* argument; bool recorded; float alpha; juce::Rectangle<int> area; float scale; bool mono; const char* message; } cases[] = {
        { "0.2",  true,  0.2f, { 0, 0, 200, 100 }, 1.0f, false, "" },
        { "7.5",  true,  1.0f, { 0, 0, 200, 100 }, 1.0f, false, "" },
        { "1",    false, 0.0f, {},                 0.0f, false, "" },
        { "\"a\"", false, 0.0f, {},                0.0f, false, "" },
        { "undefined", false, 0.0f, {},            0.0f, false, "" },
        { "{ alpha: 0.5, area: [1, 2, 30, 40], scaleFactor: 5, monochromatic: true }", true, 0.5f, { 1, 2, 30, 40 }, 2.0f, true, "" },
        { "{ alpha: -1, scaleFactor: 0.01 }",     true, 0.0f, { 0, 0, 200, 100 }, 0.125f, false, "" },
        { "{ alpha: 1, scaleFactor: -1 }",        true, 1.0f, { 0, 0, 200, 100 }, 1.5f, false, "" },
        { "{ alpha: 1, area: [0, 0, 0, 10] }",    false, 0.0f, {}, 0.0f, false, "Invalid area for noise map" },
        { "{ alpha: 1, area: [0, 0, 1e300, 1e300] }", true, 1.0f, { 0, 0, 100000, 100000 }, 1.0f, false, "" },
    };

    // Different from 1, so that the 1.5 expected for a scale factor of -1 can come only from the
    // panel's display scale and not from the default.
    displayScale = 1.5f;

    for (const auto& c : cases)
    {
        messages.clear();
        paint ("g.addNoise (" + juce::String (c.argument) + ");");
        const auto actions = published();

        EXPECT_EQ (actions.size(), c.recorded ? 1 : 0) << c.argument;
        EXPECT_EQ (messages.joinIntoString ("|"), juce::String (c.message)) << c.argument;

        // The size is tested again because EXPECT goes on after a failure, and actions[0] must
        // exist.
        if (c.recorded && actions.size() == 1)
        {
            auto* noise = dynamic_cast<addNoise*> (actions[0].get());
            ASSERT_NE (noise, nullptr) << c.argument;
            EXPECT_FLOAT_EQ (noise->alpha, c.alpha) << c.argument;
            EXPECT_EQ (noise->area, c.area) << c.argument;
            EXPECT_FLOAT_EQ (noise->scaleFactorToUse, c.scale) << c.argument;
            EXPECT_EQ (noise->monochromatic, c.mono) << c.argument;
            EXPECT_STREQ (noise->getDispatchId().get(), "addNoise");
        }
    }

    // Opaque monochrome noise over the panel leaves grey pixels.
    const auto image = paint ("g.addNoise ({ alpha: 1.0, monochromatic: true });");
    const auto px = image.getPixelAt (33, 44);
    // Alpha 1.0 has to cover the transparent image completely; with monochromatic noise the
    // channels of a pixel are equal.
    EXPECT_EQ (px.getAlpha(), 255);
    EXPECT_EQ (px.getRed(), px.getGreen());
}

} // namespace orvo::testing
