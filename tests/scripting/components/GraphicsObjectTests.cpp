/*
 * Records drawing calls through a script's Graphics object and checks the recorded actions, their
 * replay into images, or both. GraphicsScript compiles a panel whose paint routine stores its
 * Graphics object in a global; record() then executes statements on it, flushes its draw handler
 * and returns the published actions, and paint() replays that same list on a new panel. Script
 * globals such as path live from one record() to the next, so cases that reuse them clear them
 * first. Some tests build actions directly and call perform() to look at a single drawing step,
 * and others record, repaint or delete objects while a panel still replays them.
 */
#include "scripting/components/GraphicsObject.h"

#include "scripting/components/ScriptGraphicsLimits.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/SVGObject.h"
#include "scripting/components/ScriptedDrawActions.h"
#include "scripting/objects/ScriptFFT.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/FilledPathRecorder.h"
#include "ui/controls/panels/BorderPanel.h"

#include <atomic>
#include <thread>

namespace orvo::graphics_object_tests
{
namespace
{

using testing::ScriptProcessorInstrument;
using Panel = ScriptingApi::Content::ScriptPanel;
namespace Actions = ScriptedDrawActions;

/** An interface with a 100 x 100 panel "P" whose paint routine hands its Graphics object to
    the global G, so that each case records with plain statements and then looks at the list.
*/
struct GraphicsScript
{
    // The paint body can use g and the globals declared here. G is a global so that the object
    // stays reachable after the routine has returned; path and colour are there for later
    // statements to change.
    explicit GraphicsScript (const juce::String& paintBody = {})
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            "const var P = Content.addPanel (\"P\", 0, 0);\n"
            "P.set (\"width\", 100); P.set (\"height\", 100);\n"
            "var G;\n"
            "var path = Content.createPath();\n"
            "var colour = 0xFFFF0000;\n"
            "P.setPaintRoutine (function (g) { G = g; " + paintBody + " });"));
        // EXPECT because fatal assertions can't be used in a constructor. After a failure the
        // object still exists, but graphics may be null.
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        // The routine has to run once before G holds anything: the repaint requests it and the 50
        // ms of message loop let it happen. Only then can the next line read G.
        instrument.evaluateLocked ("P.repaint()");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // A plain pointer: the script's global G keeps the object alive, so statements must not
        // assign anything else to G.
        graphics = dynamic_cast<ScriptingObjects::GraphicsObject*> (instrument.evaluateLocked ("G").getObject());
        EXPECT_NE (graphics, nullptr);
    }

    // The cast is followed unchecked, which needs the compiled script to have created its panel P.
    Panel& panel()
    {
        return *dynamic_cast<Panel*> (instrument.script->getContent()->getComponentById ("P"));
    }

    /** Records the statements into a fresh list, publishes it and returns its actions. */
    DrawActions::ActionBase::List record (const juce::String& statements)
    {
        {
            // The script lock is held only while the statements execute. The block ends before the
            // flush, so publishing and walking the list happen without it.
            const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
            const auto r = instrument.script->getScriptEngine()->execute (statements, false, "test");
            EXPECT_TRUE (r.wasOk()) << statements << ": " << r.getErrorMessage();
        }

        // Publishes what the statements recorded as the handler's current list. Without it the
        // iterator below and a later paint() would still see the list published before.
        graphics->getDrawHandler().flush();

        // Counts references, so the actions live at least as long as the returned list, whatever
        // is published afterwards.
        DrawActions::ActionBase::List list;
        DrawActions::Handler::Iterator it (&graphics->getDrawHandler());

        while (auto* a = it.getNextAction())
            list.add (a);

        return list;
    }

    /** The last published list replayed on a bordered panel of the panel's size. */
    juce::Image paint()
    {
        // A new panel for each replay, so nothing of an earlier one can show. The list stays with
        // the handler, and paint() may be called repeatedly for one record().
        BorderPanel screen (&graphics->getDrawHandler());
        screen.isUsingCustomImage = true;
        screen.setSize (100, 100);

        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
        return image;
    }

    juce::Image recordAndPaint (const juce::String& statements)
    {
        record (statements);
        return paint();
    }

    // Gives the first action of type T, or null. The pointer holds no reference: where a test
    // passes the temporary result of record(), only the handler's published list keeps the action
    // alive, so the pointer is to be used before the next record().
    template <typename T>
    static T* first (const DrawActions::ActionBase::List& list)
    {
        for (auto* a : list)
            if (auto* t = dynamic_cast<T*> (a))
                return t;

        return nullptr;
    }

    ScriptProcessorInstrument instrument;
    ScriptingObjects::GraphicsObject* graphics = nullptr;
};

// Compares channel by channel, as blending and resampling may round a value by a step or two. The
// 8-bit channels are promoted to int before the subtraction, so a negative difference doesn't wrap
// around.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

} // namespace

//==============================================================================
TEST (GraphicsObject, ARecordedPaintReplaysIntoThePixelsItDescribes)
{
    GraphicsScript s;

    // A tall red film strip frame would need an image; here: fills, a path, an ellipse, a
    // gradient and a line, each probed where only it draws.
    const auto image = s.recordAndPaint (
        "G.fillAll (0xFF000000);\n"
        "G.setColour (0xFF00FF00); G.fillRect ([0, 0, 20, 20]);\n"
        "G.setColour (\"0xFF0000FF\"); G.fillEllipse ([30, 0, 20, 20]);\n"
        "path.clear(); path.startNewSubPath (0, 0); path.lineTo (1, 0); path.lineTo (1, 1); path.lineTo (0, 1); path.closeSubPath();\n"
        "G.setColour (0xFFFF0000); G.fillPath (path, [60, 0, 20, 20]);\n"
        "G.setGradientFill ([0xFFFFFFFF, 0, 40, 0xFF000000, 100, 40]); G.fillRect ([0, 30, 100, 20]);\n"
        "G.setColour (0xFFFFFF00); G.drawLine (10, 90, 70, 70, 2);\n"
        "G.setColour (0xFF00FFFF); G.fillTriangle ([0, 80, 20, 20], 0);\n");

    // The probe (31, 1) is about 12 pixels from the ellipse's centre (40, 10), whose radius is 10.
    // The triangle has its apex at (10, 80) and its base at y = 100: in row 82 it is only about
    // 1.25 pixels wide on either side of x = 10, so x = 1 is outside.
    const struct { int x, y; juce::Colour expected; } probes[] = {
        { 10, 10, juce::Colour (0xFF00FF00) },      // fillRect
        { 40, 10, juce::Colour (0xFF0000FF) },      // the ellipse's centre
        { 31, 1, juce::Colour (0xFF000000) },       // outside the ellipse, inside its box
        { 70, 10, juce::Colour (0xFFFF0000) },      // the unit square fitted into its area
        { 85, 10, juce::Colour (0xFF000000) },
        { 50, 70, juce::Colour (0xFFFFFF00) },      // drawLine (x1, x2, y1, y2): from (10, 70) to (90, 70)
        { 50, 60, juce::Colour (0xFF000000) },
        { 10, 95, juce::Colour (0xFF00FFFF) },      // the triangle's base
        { 1, 82, juce::Colour (0xFF000000) },       // beside its apex
    };

    for (const auto& p : probes)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), p.expected)) << p.x << ", " << p.y << ": " << image.getPixelAt (p.x, p.y).toString();

    // The gradient runs from white on the left to black on the right.
    EXPECT_GT (image.getPixelAt (5, 40).getBrightness(), 0.9f);
    EXPECT_LT (image.getPixelAt (95, 40).getBrightness(), 0.1f);
    // The gradient spans x = 0 to 100 in panel coordinates, so pixel x has a brightness of about 1
    // - (x + 0.5) / 100: 0.945 at 5, 0.495 at 50 and 0.045 at 95.
    EXPECT_NEAR (image.getPixelAt (50, 40).getBrightness(), 0.5f, 0.05f);
}

TEST (GraphicsObject, TextAndShadowsDrawWhereTheyAreAsked)
{
    GraphicsScript s;

    const auto image = s.recordAndPaint (
        "G.fillAll (0xFFFFFFFF);\n"
        "G.setColour (0xFF000000); G.setFont (\"Default\", 30); G.drawAlignedText (\"MMM\", [0, 0, 100, 40], \"left\");\n"
        "G.drawDropShadow ([20, 60, 20, 20], 0xFF000000, 6);\n"
        "path.clear(); path.addRectangle ([0, 0, 1, 1]);\n"
        "G.drawInnerShadowFromPath (path, [60, 60, 30, 30], 0xFF000000, 6, [0, 0]);\n");

    // Some dark pixels on the left of the text area, none past the three letters.
    int darkLeft = 0;

    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y)
            darkLeft += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;

    // A low bar out of 1600 pixels: the exact number depends on the typeface, and the test only
    // asks that letters were drawn on the left.
    EXPECT_GT (darkLeft, 20);
    EXPECT_GT (image.getPixelAt (99, 20).getBrightness(), 0.99f);

    // The drop shadow darkens just outside its rectangle and fades far away.
    EXPECT_LT (image.getPixelAt (18, 70).getBrightness(), 0.95f);
    // The rectangle starts at x = 20. Pixel 18 lies two pixels outside, within the radius of 6,
    // and pixel 5 fifteen pixels outside, beyond it.
    EXPECT_GT (image.getPixelAt (5, 70).getBrightness(), 0.99f);

    // The inner shadow stays inside the path: dark near its edge, white outside and in the middle.
    EXPECT_LT (image.getPixelAt (61, 75).getBrightness(), 0.8f);
    // The middle is 15 pixels from every edge of the 30 x 30 area, which a radius of 6 doesn't
    // reach.
    EXPECT_GT (image.getPixelAt (75, 75).getBrightness(), 0.95f);
    EXPECT_GT (image.getPixelAt (58, 75).getBrightness(), 0.99f);
}

TEST (GraphicsObject, AShadowFromAlphaFollowsWhatWasDrawnBeforeIt)
{
    GraphicsScript s;

    // No ground is filled here: the shadow is made from the alpha drawn so far, and an opaque
    // ground would leave no outline to follow. It also means that alpha alone shows the shadow.
    const auto image = s.recordAndPaint ("G.setColour (0xFFFFFFFF); G.fillRect ([40, 40, 20, 20]);\n"
                                         "G.addDropShadowFromAlpha (0xFF000000, 5);");

    // Two pixels left of the square at x = 40, where only the shadow can have drawn.
    EXPECT_GT (image.getPixelAt (38, 50).getAlpha(), 0);   // the shadow just outside the shape
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (GraphicsObject, AShadowFromAlphaLandsAroundItsShapeAtEveryDisplayScale)
{
    GraphicsScript s;

    // Each row: what is recorded, the display scale, a device pixel just outside the shape
    // that the shadow darkens, and a device pixel well away from it that stays clear.
    const struct { const char* statements; float scale; juce::Point<int> shadowed, clear; } cases[] = {
        { "G.setColour (0xFFFFFFFF); G.fillRect ([40, 40, 20, 20]); G.addDropShadowFromAlpha (0xFF000000, 3);",
          1.0f, { 38, 50 }, { 20, 50 } },
        { "G.setColour (0xFFFFFFFF); G.fillRect ([40, 40, 20, 20]); G.addDropShadowFromAlpha (0xFF000000, 3);",
          1.5f, { 57, 75 }, { 45, 50 } },
        // Transforms recorded before move the shape once; its shadow stays around it (drawn
        // through the transform again, it landed around the shape's unmoved place).
        { "G.flip (true, [0, 0, 100, 100]); G.setColour (0xFFFFFFFF); G.fillRect ([10, 40, 20, 20]); G.addDropShadowFromAlpha (0xFF000000, 3);",
          1.0f, { 68, 50 }, { 8, 50 } },
        { "G.rotate (Math.PI, [50, 50]); G.setColour (0xFFFFFFFF); G.fillRect ([10, 40, 20, 20]); G.addDropShadowFromAlpha (0xFF000000, 3);",
          1.5f, { 102, 75 }, { 12, 75 } },
        { "G.beginLayer (false); G.flip (true, [0, 0, 100, 100]); G.setColour (0xFFFFFFFF); G.fillRect ([10, 40, 20, 20]); G.addDropShadowFromAlpha (0xFF000000, 3); G.endLayer();",
          1.0f, { 68, 50 }, { 8, 50 } },
        { "G.flip (true, [0, 0, 100, 100]); G.beginLayer (false); G.setColour (0xFFFFFFFF); G.fillRect ([10, 40, 20, 20]); G.addDropShadowFromAlpha (0xFF000000, 3); G.endLayer();",
          1.5f, { 102, 75 }, { 12, 75 } },
    };

    for (const auto& c : cases)
    {
        // The flip about x = 50 and the half turn about (50, 50) both move the square from x =
        // 10..30 to 70..90. At scale 1 the shadow is sought at 68 and nothing at 8, beside the old
        // place. At 1.5 the square covers 105..135, so the probes become 102 and 12.
        s.record (c.statements);

        BorderPanel screen (&s.graphics->getDrawHandler());
        screen.isUsingCustomImage = true;
        screen.setSize (100, 100);

        // The image has the size of the panel in device pixels, 150 x 150 at a scale of 1.5, and
        // the probes are given in those pixels.
        const auto size = juce::roundToInt (100 * c.scale);
        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            // The context lives in its own block, so it is finished with the image before pixels
            // are read from it.
            juce::Graphics g (image);
            // Plays the part of the display scale: the panel keeps its size of 100 x 100 and
            // paints through the enlarged context.
            g.addTransform (juce::AffineTransform::scale (c.scale));
            screen.paintEntireComponent (g, false);
        }

        EXPECT_GT (image.getPixelAt (c.shadowed.x, c.shadowed.y).getAlpha(), 0) << c.statements << " at " << c.scale;
        EXPECT_EQ (image.getPixelAt (c.clear.x, c.clear.y).getAlpha(), 0) << c.statements << " at " << c.scale;
    }

    // A blending layer keeps the alpha of what lies below it: over a white ground the shadow
    // darkens next to the turned shape and nowhere near its unturned place.
    {
        // The white ground makes each pixel opaque, so alpha can no longer tell where the shadow
        // is. Green does: black over white lowers it below 255 at 102, which is outside the red
        // square at 105..135.
        s.record ("G.fillAll (0xFFFFFFFF); G.beginBlendLayer (\"Normal\", 1.0); G.rotate (Math.PI, [50, 50]);"
                  " G.setColour (0xFFFF0000); G.fillRect ([10, 40, 20, 20]); G.addDropShadowFromAlpha (0xFF000000, 3);"
                  " G.endLayer();");

        BorderPanel screen (&s.graphics->getDrawHandler());
        screen.isUsingCustomImage = true;
        screen.setSize (100, 100);

        juce::Image image (juce::Image::ARGB, 150, 150, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (1.5f));
            screen.paintEntireComponent (g, false);
        }

        EXPECT_LT (image.getPixelAt (102, 75).getGreen(), 255);
        // Beside the unturned place, which starts at 10 * 1.5 = 15, the ground has to be pure
        // white.
        EXPECT_EQ (image.getPixelAt (12, 75), juce::Colours::white);
    }

    // A layer hands its children a context already scaled to device pixels: the shadow of a
    // device image lands pixel for pixel there too.
    juce::Image mainImage (juce::Image::ARGB, 150, 150, true);
    // The shape is given directly in device pixels: 40..60 in panel coordinates is 60..90 at a
    // scale of 1.5. It exists only in mainImage, so what appears in actionImage is the shadow
    // alone.
    mainImage.clear ({ 60, 60, 30, 30 }, juce::Colours::white);
    juce::Image actionImage (juce::Image::ARGB, 150, 150, true);

    Actions::addDropShadowFromAlpha shadow (juce::DropShadow (juce::Colours::black, 3, {}));
    // Outside a replay nobody hands the action its scale and images, so both are set before
    // perform(): the alpha comes from mainImage, and the context draws into actionImage.
    shadow.setScaleFactor (1.5f);
    shadow.setCachedImage (actionImage, mainImage);
    {
        juce::Graphics g (actionImage);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        shadow.perform (g);
    }

    // Pixel 57 is three device pixels left of the shape. Pixel 110 is twenty to the right of its
    // end at 90, further than the scaled radius of 3 reaches.
    EXPECT_GT (actionImage.getPixelAt (57, 75).getAlpha(), 0);
    EXPECT_EQ (actionImage.getPixelAt (110, 75).getAlpha(), 0);
}

// Shadows of a path or an area are made in the coordinates the script drew in and drawn
// through the context: they land around their shape after a flip or rotation, and at a
// display scale cover the same part of the panel.
TEST (GraphicsObject, PathShadowsFollowTheTransformsAndTheDisplayScale)
{
    GraphicsScript s;

    // These calls draw a shadow without its shape, so any alpha belongs to the shadow. The flip
    // and the half turn move x = 10..30 to 70..90, or 105..135 at a scale of 1.5. A drop shadow is
    // therefore probed at 91 or 137, just outside the right edge, and the inner shadow at 71, just
    // inside the left one.
    const struct { const char* statements; float scale; juce::Point<int> shadowed, clear; } cases[] = {
        { "G.drawDropShadow ([10, 40, 20, 20], 0xFF000000, 3);", 1.0f, { 8, 50 }, { 68, 50 } },
        { "G.flip (true, [0, 0, 100, 100]); G.drawDropShadow ([10, 40, 20, 20], 0xFF000000, 3);", 1.0f, { 91, 50 }, { 8, 50 } },
        { "G.rotate (Math.PI, [50, 50]); G.drawDropShadow ([10, 40, 20, 20], 0xFF000000, 3);", 1.5f, { 137, 75 }, { 12, 75 } },
        { "path.clear(); path.addRectangle ([0, 0, 1, 1]);"
          "G.flip (true, [0, 0, 100, 100]); G.drawDropShadowFromPath (path, [10, 40, 20, 20], 0xFF000000, 3, [0, 0]);",
          1.5f, { 137, 75 }, { 12, 75 } },
        // An inner shadow darkens just inside the moved shape's edge.
        { "path.clear(); path.addRectangle ([0, 0, 1, 1]);"
          "G.flip (true, [0, 0, 100, 100]); G.drawInnerShadowFromPath (path, [10, 40, 20, 20], 0xFF000000, 3, [0, 0]);",
          1.0f, { 71, 50 }, { 11, 50 } },
    };

    for (const auto& c : cases)
    {
        // Recorded once per row; the scale is applied only at replay, so the recorded coordinates
        // are the script's own in each row.
        s.record (c.statements);

        BorderPanel screen (&s.graphics->getDrawHandler());
        screen.isUsingCustomImage = true;
        screen.setSize (100, 100);

        const auto size = juce::roundToInt (100 * c.scale);
        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            screen.paintEntireComponent (g, false);
        }

        EXPECT_GT (image.getPixelAt (c.shadowed.x, c.shadowed.y).getAlpha(), 0) << c.statements << " at " << c.scale;
        // Beside or inside the shape's unmoved place, where a shadow that missed the transform
        // would land.
        EXPECT_EQ (image.getPixelAt (c.clear.x, c.clear.y).getAlpha(), 0) << c.statements << " at " << c.scale;
    }
}

// A path is stretched over the area it is drawn in. One with no width or height, or so far
// below a pixel that no float holds its factor, would be stretched into points that are no
// numbers (and JUCE's edge table converts them to integers): each call draws nothing of it.
TEST (GraphicsObject, APathThatCannotBeStretchedOverItsAreaDrawsNothing)
{
    GraphicsScript s;

    // The factor is the area's size divided by the path's: 50 / 2e-38 = 2.5e39 and 2e5 / 1e-34 =
    // 2e39 are both above the largest float, about 3.4e38. One bad axis is enough: the flat
    // rectangle has a factor of 1 across and 2.5e39 down, and the line has no width to divide by.
    // The rectangle with sides of 1e6 records nothing either.
    const struct { const char* name; const char* path; const char* area; } paths[] = {
        { "tiny", "path.addRectangle ([0, 0, 2e-38, 2e-38]);", "[0, 0, 50, 50]" },
        { "tiny off the origin", "path.addRectangle ([-1e-38, -1e-38, 2e-38, 2e-38]);", "[0, 0, 50, 50]" },
        { "flat far below a pixel", "path.addRectangle ([0, 0, 50, 2e-38]);", "[0, 0, 50, 50]" },
        { "subnormal", "path.addRectangle ([0, 0, 1e-40, 1e-40]);", "[0, 0, 50, 50]" },
        { "a line with no width", "path.startNewSubPath (0, 0); path.lineTo (0, 10);", "[0, 0, 50, 50]" },
        { "tiny into a huge area", "path.addRectangle ([0, 0, 1e-34, 1e-34]);", "[-1e5, -1e5, 2e5, 2e5]" },
        { "huge", "path.addRectangle ([0, 0, 1e6, 1e6]);", "[0, 0, 50, 50]" },
    };

    // AREA is a placeholder that the loop replaces with the row's area, so each path goes through
    // each of the four calls.
    const char* calls[] = {
        "G.fillPath (path, AREA);",
        "G.drawPath (path, AREA, 2);",
        "G.drawDropShadowFromPath (path, AREA, 0xFF000000, 3, [0, 0]);",
        "G.drawInnerShadowFromPath (path, AREA, 0xFF000000, 3, [0, 0]);",
    };

    for (const auto& p : paths)
    {
        for (const auto* call : calls)
        {
            // path is a script global and keeps its contents between record() calls; without
            // clear() a row would add to the shape of the row before.
            const auto statements = "path.clear(); " + juce::String (p.path) + " "
                                  + juce::String (call).replace ("AREA", p.area);
            // The refusal happens while recording: no action may reach the list, not even one that
            // would draw nothing.
            EXPECT_TRUE (s.record (statements).isEmpty()) << p.name << ": " << statements;

            BorderPanel screen (&s.graphics->getDrawHandler());
            screen.isUsingCustomImage = true;
            screen.setSize (100, 100);

            juce::Image image (juce::Image::ARGB, 100, 100, true);
            // Replays through a context that notes the bounds of the paths it fills. Bounds with a
            // NaN in them fail the contains() check too, as comparisons with NaN are false.
            orvo::testing::FilledPathRecorder context (image);
            {
                juce::Graphics g (context);
                screen.paintEntireComponent (g, false);
            }

            for (const auto& b : context.filled)
                EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f).contains (b)) << p.name << ": " << statements << " filled " << b.toString();
        }
    }
}

// The refusal is only for factors no float holds: a path far below a pixel that can still be
// stretched is drawn over its area.
TEST (GraphicsObject, APathFarBelowAPixelThatCanBeStretchedIsDrawnOverItsArea)
{
    GraphicsScript s;

    const char* calls[] = {
        "G.fillPath (path, [20, 20, 50, 50]);",
        "G.drawPath (path, [20, 20, 50, 50], 4);",
    };

    for (const auto* call : calls)
    {
        // The factor is 50 / 1e-30 = 5e31, enormous but well inside a float, so the path has to be
        // stretched like any other.
        const auto image = s.recordAndPaint ("path.clear(); path.addRectangle ([0, 0, 1e-30, 1e-30]); G.setColour (0xFFFF0000); "
                                             + juce::String (call));

        // The area covers 20..70. Pixel 21 is inside the fill and also inside the 4-pixel outline,
        // which runs from 18 to 22, so one probe serves both calls and expects the full colour.
        EXPECT_EQ (image.getPixelAt (21, 45), juce::Colour (0xFFFF0000)) << call;
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0) << call;
        EXPECT_EQ (image.getPixelAt (80, 80).getAlpha(), 0) << call;
    }
}

TEST (GraphicsObject, TrianglesPointUpAndTurnWithTheirAngleInsideTheirArea)
{
    GraphicsScript s;

    // Probes: near the top middle, near the bottom-left corner, near the top-left corner.
    const struct { const char* call; bool topMiddle, bottomLeft, topLeft; } cases[] = {
        { "G.fillTriangle ([20, 20, 40, 40], 0);", true, true, false },
        { "G.fillTriangle ([20, 20, 40, 40], Math.PI);", true, false, true },
    };

    for (const auto& c : cases)
    {
        const auto image = s.recordAndPaint (juce::String ("G.setColour (0xFFFFFFFF); ") + c.call);
        EXPECT_EQ (image.getPixelAt (40, 24).getAlpha() > 128, c.topMiddle) << c.call;
        EXPECT_EQ (image.getPixelAt (22, 58).getAlpha() > 128, c.bottomLeft) << c.call;
        EXPECT_EQ (image.getPixelAt (22, 22).getAlpha() > 128, c.topLeft) << c.call;
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0) << c.call;
    }

    // The outline strokes the base and leaves the middle empty.
    const auto outline = s.recordAndPaint ("G.setColour (0xFFFFFFFF); G.drawTriangle ([20, 20, 40, 40], 0, 2);");
    EXPECT_GT (outline.getPixelAt (40, 59).getAlpha(), 128);
    // In row 45 the sides are more than 12 pixels away from x = 40, so a stroke of 2 can't reach
    // this probe; only a filled triangle would.
    EXPECT_EQ (outline.getPixelAt (40, 45).getAlpha(), 0);
}

TEST (GraphicsObject, RoundedRectanglesRoundOnlyTheCornersTheyAreGiven)
{
    GraphicsScript s;

    // A plain number rounds all corners; an object names them in order, with top left first and
    // top right second. Elements missing from a short array count as false.
    const struct { const char* cornerData; bool topLeftEmpty, topRightEmpty; } cases[] = {
        { "10", true, true },
        { "{ \"CornerSize\": 10, \"Rounded\": [false, false, false, false] }", false, false },
        { "{ \"CornerSize\": 10, \"Rounded\": [true, false, false, false] }", true, false },
        { "{ \"CornerSize\": 10, \"Rounded\": [false, true] }", false, true },  // short array: the rest false
    };

    for (const auto& c : cases)
    {
        const auto image = s.recordAndPaint (juce::String ("G.setColour (0xFFFF0000); G.fillRoundedRectangle ([10, 10, 50, 50], ")
                                             + c.cornerData + ");");
        // With a radius of 10 the arc's centre is (20, 20). Even the inner corner of pixel (10,
        // 10), at (11, 11), is about 12.7 away, so a rounded corner leaves the pixel exactly
        // transparent. The area ends at 60, which makes 59 the matching pixel on the right.
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha() == 0, c.topLeftEmpty) << c.cornerData;
        EXPECT_EQ (image.getPixelAt (59, 10).getAlpha() == 0, c.topRightEmpty) << c.cornerData;
        EXPECT_EQ (image.getPixelAt (35, 35), juce::Colour (0xFFFF0000)) << c.cornerData;
    }
}

TEST (GraphicsObject, ArgumentsAreConvertedAsTheMethodsSay)
{
    GraphicsScript s;

    {
        // The script passes both x values first and then both y values: (10, 50, 20, 20) is the
        // line from (10, 20) to (50, 20).
        auto list = s.record ("G.drawLine (10, 50, 20, 20, 1);");
        auto* l = GraphicsScript::first<Actions::drawLine> (list);
        ASSERT_NE (l, nullptr);
        EXPECT_EQ (juce::Line<float> (l->x1, l->y1, l->x2, l->y2), juce::Line<float> (10, 20, 50, 20));
    }
    {
        // The row of a horizontal line loses its fraction, 5.7 giving 5, unlike the text area
        // below, which is rounded.
        auto* h = GraphicsScript::first<Actions::drawHorizontalLine> (s.record ("G.drawHorizontalLine (5.7, 0, 100);"));
        ASSERT_NE (h, nullptr);
        EXPECT_EQ (h->y, 5);
    }
    {
        // Each value rounded to the nearest integer, ties to even.
        auto* t = GraphicsScript::first<Actions::drawFittedText> (s.record ("G.drawFittedText (\"a\", [0.4, 0.6, 10.5, 9.5], \"left\", 2, 1.0);"));
        ASSERT_NE (t, nullptr);
        // 0.4 gives 0 and 0.6 gives 1; 10.5 and 9.5 both lie halfway and go to the even 10.
        EXPECT_EQ (t->area, juce::Rectangle<int> (0, 1, 10, 10));
        EXPECT_EQ (t->justification, juce::Justification (juce::Justification::left));
        EXPECT_EQ (t->maxLines, 2);
    }
    {
        auto* t = GraphicsScript::first<Actions::drawText> (s.record ("G.drawAlignedText (\"a\", [0, 0, 10, 10], \"nowhere\");"));
        ASSERT_NE (t, nullptr);
        // An unknown justification still records the text, with this fallback in place of the
        // name.
        EXPECT_EQ (t->justification.getFlags(), 36);
    }
    {
        // The seventh element says whether the gradient is radial, and pairs of a colour and a
        // position may follow. Here the last colour has no position, which then reads as 0.
        auto* g = GraphicsScript::first<Actions::setGradientFill> (
            s.record ("G.setGradientFill ([0xff000000, 0, 0, 0xffffffff, 100, 0, false, 0xffff0000]);"));
        ASSERT_NE (g, nullptr);
        EXPECT_FALSE (g->gradient.isRadial);
        // A stop at 0 takes the place of the first colour.
        ASSERT_EQ (g->gradient.getNumColours(), 2);
        EXPECT_EQ (g->gradient.getColourAtPosition (0.0), juce::Colour (0xffff0000));
        EXPECT_EQ (g->gradient.getColourAtPosition (1.0), juce::Colour (0xffffffff));
    }
    {
        // "Default" is the controller's global font as it is: the size only measures strings.
        auto* f = GraphicsScript::first<Actions::setFont> (s.record ("G.setFont (\"Default\", 20);"));
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->font, s.instrument.instrument.getGlobalFont());
        // The recorded font doesn't take on the 20 from the call; the width test below shows where
        // that size counts.
        EXPECT_NE (f->font.getHeight(), 20.0f);
    }
    {
        auto* m = GraphicsScript::first<Actions::drawRepaintMarker> (s.record ("G.drawRepaintMarker (\"\");"));
        ASSERT_NE (m, nullptr);
        // An empty label is replaced, so a marker has a name to show in any case.
        EXPECT_EQ (m->label, "anonymous repaint");
    }
    {
        // Math.sqrt (-1) is NaN. The thickness becomes 0 and the rectangle is still recorded.
        auto* r = GraphicsScript::first<Actions::drawRect> (s.record ("G.drawRect ([0, 0, 10, 10], Math.sqrt (-1));"));
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->borderSize, 0.0f);
    }
}

TEST (GraphicsObject, TransformsMapPointsAsFlipAndRotateSay)
{
    GraphicsScript s;

    // A flip maps x to width - x, or y to height - y, and leaves out the area's position: with a
    // width of 100, x = 40 goes to 60 although the area starts at 10. An area with a missing
    // element has a width of 0, so 5 goes to -5.
    const struct { const char* call; juce::Point<float> from, to; } cases[] = {
        { "G.flip (true, [10, 20, 100, 50]);", { 0, 0 }, { 100, 0 } },
        { "G.flip (true, [10, 20, 100, 50]);", { 100, 0 }, { 0, 0 } },
        { "G.flip (true, [10, 10, 100, 50]);", { 40, 7 }, { 60, 7 } },      // about x = 50
        { "G.flip (false, [0, 0, 100, 50]);", { 0, 0 }, { 0, 50 } },
        { "G.flip (true, [0, 0, 10]);", { 5, 5 }, { -5, 5 } },              // a bad area flips about 0
        { "G.rotate (Math.PI, [10, 10]);", { 20, 10 }, { 0, 10 } },
        { "G.rotate (Math.PI, 5);", { 1, 0 }, { -1, 0 } },                  // a bad centre is (0, 0)
    };

    for (const auto& c : cases)
    {
        auto* t = GraphicsScript::first<Actions::addTransform> (s.record (c.call));
        ASSERT_NE (t, nullptr) << c.call;
        auto p = c.from;
        // transformPoint() changes its arguments in place, so it works on a copy of the table's
        // point.
        t->transform.transformPoint (p.x, p.y);
        // Math.PI isn't exact as a float, so a half turn misses by a tiny amount.
        EXPECT_NEAR (p.x, c.to.x, 1e-3) << c.call;
        EXPECT_NEAR (p.y, c.to.y, 1e-3) << c.call;
    }
}

TEST (GraphicsObject, StringWidthsUseTheCurrentFontSizeAndSpacing)
{
    GraphicsScript s;
    // Records first and measures afterwards, because getStringWidth() uses the font that the
    // graphics object currently has.
    const auto width = [&] (const juce::String& statements)
    {
        s.record (statements);
        return (double) s.instrument.evaluateLocked ("G.getStringWidth (\"abc\")");
    };

    // Measured before the test sets any font. A width at 26 that is twice the default one means a
    // default height of 13.
    const auto atDefault = width ("");
    const auto at26 = width ("G.setFont (\"Default\", 26);");
    EXPECT_GT (atDefault, 0.0);
    EXPECT_NEAR (at26, atDefault * 2.0, 1e-3);

    // Spacing 0.1 of a 26-pixel height adds 2.6 pixels per character; a later setFont drops it.
    EXPECT_NEAR (width ("G.setFontWithSpacing (\"Default\", 26, 0.1);"), at26 + 3 * 2.6, 1e-3);
    EXPECT_NEAR (width ("G.setFont (\"Default\", 26);"), at26, 1e-3);
    // Spacing and size play no part where there are no characters.
    EXPECT_EQ ((double) s.instrument.evaluateLocked ("G.getStringWidth (\"\")"), 0.0);
}

TEST (GraphicsObject, OddArgumentsRecordTheDefaultOrNothingAndReplayWithoutHarm)
{
    GraphicsScript s;

    // Each row: statements, the number of actions they record.
    const struct { const char* statements; int numActions; } cases[] = {
        { "G.fillRect ([0, 0, 10]);", 1 },
        { "G.fillRect (\"nonsense\");", 1 },
        { "G.fillRect ([Math.sqrt (-1), 1 / 0, -1 / 0, 1e300]);", 1 },
        { "G.drawRect ([0, 0, 1e30, 1e30], 1e30);", 1 },
        { "G.drawEllipse ([0, 0, 50, 50], Math.sqrt (-1));", 1 },
        { "G.drawEllipse ([0, 0, 50, 50], 1e30);", 1 },
        { "G.drawLine (1 / 0, -1e300, Math.sqrt (-1), 1e300, 1e300);", 1 },
        { "G.drawHorizontalLine (1e300, -1e300, 1e300);", 1 },
        { "G.drawVerticalLine (Math.sqrt (-1), 0, 1 / 0);", 1 },
        { "G.fillRoundedRectangle ([0, 0, 50, 50], 1e300);", 1 },
        { "G.drawRoundedRectangle ([0, 0, 50, 50], { \"CornerSize\": 1 / 0, \"Rounded\": 5 }, Math.sqrt (-1));", 1 },
        { "G.drawTriangle ([0, 0, 50, 50], 1 / 0, 1e300);", 1 },
        { "G.fillTriangle ([0, 0, 0, 0], Math.sqrt (-1));", 1 },
        { "G.setFont (\"Default\", 1e300); G.drawText (\"x\", [0, 0, 50, 50]);", 2 },
        { "G.setFontWithSpacing (\"Default\", Math.sqrt (-1), 1 / 0); G.drawText (\"x\", [0, 0, 50, 50]);", 2 },
        { "G.setOpacity (Math.sqrt (-1)); G.fillAll (0xFF00FF00);", 2 },
        { "G.setOpacity (2.0);", 1 },
        { "G.setGradientFill ([1, 2, 3, 4, 5]);", 0 },
        { "G.setGradientFill (5);", 0 },
        { "G.setGradientFill ([0xFF000000, 1 / 0, 0, 0xFFFFFFFF, 1e300, 0, true, 0xFF00FF00, 1e9, 0xFF0000FF]);", 1 },
        { "G.drawFittedText (\"x\", [0, 0, 50, 50], \"centred\", 1e300, Math.sqrt (-1));", 1 },
        { "G.drawMultiLineText (\"x y z\", 5, 50, \"left\", 0);", 1 },
        { "G.drawMultiLineText (\"x y z\", [], 1e300, \"left\", 1 / 0);", 1 },
        { "G.drawMultiLineText (\"x y z\", [3], -5, \"left\", 0);", 1 },
        { "G.drawDropShadow ([0, 0, 1e300, 1e300], 0xFF000000, 1e300);", 1 },
        { "G.drawDropShadow ([0, 0, 10, 10], 0xFF000000, -5);", 1 },
        { "G.addDropShadowFromAlpha (0xFF000000, 1e300);", 1 },
        { "G.drawAlignedTextShadow (\"x\", [0, 0, 50, 50], \"left\", 5);", 1 },
        { "G.drawAlignedTextShadow (\"x\", [0, 0, 50, 50], \"left\", { \"Radius\": 1e300, \"Spread\": 1e300, \"Offset\": [1e300], \"Inner\": true });", 1 },
        { "G.fillPath (5, [0, 0, 10, 10]);", 0 },
        { "path.clear(); G.fillPath (path, [0, 0, 10, 10]);", 0 },
        { "path.clear(); G.drawPath (path, undefined, 1);", 1 },
        { "path.clear(); G.drawPath (path, [0, 0, 10, 10], 1);", 0 },
        { "path.clear(); path.addRectangle ([0, 0, 1, 1]); G.drawPath (path, [0, 0, 0, 10], 1);", 0 },
        { "path.clear(); path.addRectangle ([0, 0, 1, 1]); G.drawPath (path, [0, 0, 50, 50], { \"Thickness\": 1e300, \"JointStyle\": \"odd\" });", 1 },
        { "path.clear(); path.addRectangle ([0, 0, 1, 1]); G.drawDropShadowFromPath (path, [0, 0, 50, 50], 0xFF000000, 1e300, [1e300, -1e300]);", 1 },
        { "G.drawDropShadowFromPath (\"path\", [0, 0, 50, 50], 0xFF000000, 3, [0, 0]);", 0 },
        { "G.drawImage (\"noSuchImage\", [0, 0, 50, 50], 0, 0);", 6 },
        { "G.drawSVG (path, [0, 0, 10, 10], 1.0);", 0 },
        { "G.drawFFTSpectrum (5, [0, 0, 10, 10]);", 0 },
        { "G.fillAll (1.5);", 1 },
    };

    for (const auto& c : cases)
    {
        const auto list = s.record (c.statements);
        EXPECT_EQ (list.size(), c.numActions) << c.statements;

        // Replaying must not crash or hang, whatever the values were.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Each row is also replayed: a value may be recorded without trouble and still make the
        // drawing code walk an enormous range. The limit of one second turns such a walk into a
        // failure that names the row.
        s.paint();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << c.statements;
    }
}

TEST (GraphicsObject, EachFailingCallFormsItsMessage)
{
    GraphicsScript s;

    // The rectangle result also carries the messages of gradients, images and justifications. A
    // gradient that is no array is reported, while one with too few elements is dropped without a
    // message.
    const struct { const char* statements; const char* message; } cases[] = {
        { "G.setGradientFill (5);", "Gradient Data is not sufficient" },
        { "G.setGradientFill ([1, 2, 3, 4, 5]);", "" },
        { "G.drawImage (\"noSuchImage\", [0, 0, 50, 50], 0, 0);", "Image noSuchImage not found" },
        { "G.drawAlignedText (\"x\", [0, 0, 50, 50], \"sideways\");", "Justification not found: sideways" },
    };

    for (const auto& c : cases)
    {
        // A valid rectangle first sets the result to ok, so the text read below must come from the
        // row and not from the row before it.
        s.record ("G.fillRect ([0, 0, 1, 1]);");
        ASSERT_TRUE (s.graphics->getRectangleResult().wasOk());

        s.record (c.statements);
        EXPECT_EQ (s.graphics->getRectangleResult().getErrorMessage(), juce::String (c.message)) << c.statements;
    }

    // A graphics object that no panel or look-and-feel owns has no images to draw.
    ScriptingObjects::GraphicsObject orphan (s.instrument.script, nullptr);
    orphan.drawImage ("anything", juce::Array<juce::var> { 0, 0, 10, 10 }, 0, 0);
    EXPECT_EQ (orphan.getRectangleResult().getErrorMessage(), juce::String ("Image anything not found"));
}

TEST (GraphicsObject, MultiLineTextAtAPositionThatIsNoArrayIsDrawnAtTheOrigin)
{
    GraphicsScript s;
    // Only the position falls back to (0, 0); the width of 40 after it is still read.
    auto* m = GraphicsScript::first<Actions::drawMultiLineText> (s.record ("G.drawMultiLineText (\"a b\", 5, 40, \"left\", 0);"));
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->x, 0);
    EXPECT_EQ (m->y, 0);
    EXPECT_EQ (m->maxWidth, 40);
}

TEST (GraphicsObject, MissingElementsAndBadValuesReadAsTheirDefaults)
{
    GraphicsScript s;

    {
        auto* r = GraphicsScript::first<Actions::fillRect> (s.record ("G.fillRect ([0, 0, 10]);"));
        ASSERT_NE (r, nullptr);
        // One missing element discards the whole rectangle: the result is empty at the origin and
        // not 10 wide with no height. The call is recorded even so, and the result tells of the
        // failure.
        EXPECT_TRUE (r->area.isEmpty() && r->area.getPosition().isOrigin());
        EXPECT_TRUE (s.graphics->getRectangleResult().failed());
    }
    {
        // Unlike a rectangle, a position keeps the elements it has: x is 3, and only the missing y
        // becomes 0.
        auto* m = GraphicsScript::first<Actions::drawMultiLineText> (s.record ("G.drawMultiLineText (\"a\", [3], 40, \"left\", 0);"));
        ASSERT_NE (m, nullptr);
        EXPECT_EQ (m->x, 3);
        EXPECT_EQ (m->y, 0);
        EXPECT_EQ (m->maxWidth, 40);
    }
    {
        auto* f = GraphicsScript::first<Actions::fillAll> (s.record ("G.fillAll (1.5);"));
        ASSERT_NE (f, nullptr);
        // A number with a fraction is no colour and reads as transparent black, so this fill
        // covers nothing.
        EXPECT_EQ (f->colour, juce::Colour (0u));
    }
    {
        // 1e20 fits into a float and is limited to the largest coordinate with its sign kept; 1 /
        // 0 is no finite number and becomes 0.
        auto* r = GraphicsScript::first<Actions::fillRect> (s.record ("G.fillRect ([1e20, -1e20, 1e20, 1 / 0]);"));
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->area, juce::Rectangle<float> (ScriptGraphicsLimits::maxCoordinate, -ScriptGraphicsLimits::maxCoordinate,
                                                    ScriptGraphicsLimits::maxCoordinate, 0.0f));
    }
    {
        auto* d = GraphicsScript::first<Actions::drawDropShadow> (s.record ("G.drawDropShadow ([0, 0, 10, 10], 0xFF000000, 1e300);"));
        ASSERT_NE (d, nullptr);
        // A radius is treated differently from a coordinate: 1e300 ends at the upper limit and not
        // at 0.
        EXPECT_EQ (d->shadow.radius, ScriptGraphicsLimits::maxBlurRadius);
    }
    {
        const auto list = s.record ("G.drawImage (\"noSuchImage\", [0, 0, 50, 50], 0, 0); G.drawText (\"after\", [0, 0, 50, 50]);");
        // Six actions for the placeholder and one for the text after it. The first font in the
        // list is therefore the placeholder's, 14 high.
        ASSERT_EQ (list.size(), 7);
        auto* font = GraphicsScript::first<Actions::setFont> (list);
        ASSERT_NE (font, nullptr);
        EXPECT_EQ (font->font.getHeight(), 14.0f);

        // The placeholder's black stays in force for the text drawn after it.
        const auto image = s.paint();
        // The placeholder's grey near its top middle, which the later text has to leave as it is.
        EXPECT_TRUE (near (image.getPixelAt (25, 5), juce::Colour (0xff808080)));
    }
    {
        // The two fallbacks differ: a value that is no object gives a transparent shadow with a
        // radius of 1, an object without properties an opaque black one with a radius of 0.
        const auto p = ScriptingObjects::GraphicsObject::toShadowParameters (5);
        EXPECT_EQ (p.colour, juce::Colour (0u));
        EXPECT_EQ (p.radius, 1);
        const auto q = ScriptingObjects::GraphicsObject::toShadowParameters (juce::JSON::parse ("{}"));
        EXPECT_EQ (q.colour, juce::Colour (0xff000000));
        EXPECT_EQ (q.radius, 0);
    }
}

TEST (GraphicsObject, NumbersTooLargeForAFloatReadAsZeroLikeInfinities)
{
    GraphicsScript s;

    // 1e300 is a finite script number but an infinite float: it must not reach the geometry.
    {
        // The angle reads as 0, so the triangle points up and its bounds fill the area exactly. An
        // infinite angle would give NaN from sine and cosine and spoil each point.
        auto* f = GraphicsScript::first<Actions::fillPath> (s.record ("G.fillTriangle ([0, 0, 50, 50], 1e300);"));
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 50.0f, 50.0f));
    }
    {
        auto* t = GraphicsScript::first<Actions::addTransform> (s.record ("G.rotate (-1e300, [10, 10]);"));
        ASSERT_NE (t, nullptr);
        // A rotation by 0 about any centre moves nothing.
        EXPECT_TRUE (t->transform.isIdentity());
    }
    {
        // By the order of the arguments these are x1 = 1e300, x2 = 5, y1 = -1e300 and y2 = 5. Both
        // huge values and the thickness become 0, whereas 1e20 in the test above still fits a
        // float and is limited.
        auto* l = GraphicsScript::first<Actions::drawLine> (s.record ("G.drawLine (1e300, 5, -1e300, 5, 1e300);"));
        ASSERT_NE (l, nullptr);
        EXPECT_EQ (l->x1, 0.0f);
        EXPECT_EQ (l->y1, 0.0f);
        EXPECT_EQ (l->lineThickness, 0.0f);
    }
}

TEST (GraphicsObject, AMarkdownRendererIsRecordedSharedSoALaterTextShows)
{
    GraphicsScript s;
    // Counts pixels with any alpha. The images start transparent, so the number tells whether the
    // replay drew something at all.
    const auto changedPixels = [] (const juce::Image& image)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;

        return n;
    };

    {
        // The renderer becomes a script global, so its text and bounds carry over from one
        // record() to the next.
        const juce::ScopedLock sl (s.instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.instrument.script->getScriptEngine()->execute ("var md = Content.createMarkdownRenderer();", false, "test");
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    // Not a renderer: nothing. A renderer without bounds is added all the same.
    EXPECT_EQ (s.record ("G.drawMarkdownText (path);").size(), 0);
    EXPECT_EQ (s.record ("G.drawMarkdownText (md);").size(), 1);
    // The missing bounds are reported through the rectangle result, although the action was added.
    EXPECT_TRUE (s.graphics->getRectangleResult().failed());

    // An empty text must leave the image untouched, which also shows that the panel itself adds no
    // pixels to the count. The bounds set here stay for the last case.
    EXPECT_EQ (changedPixels (s.recordAndPaint ("md.setText (\"\"); md.setTextBounds ([0, 0, 100, 100]); G.drawMarkdownText (md);")), 0);

    // The recorded action is the renderer's own: a new text shows without recording again.
    EXPECT_GT (changedPixels (s.recordAndPaint ("md.setText (\"\"); G.drawMarkdownText (md); md.setText (\"Some words of text\");")), 0);
}

TEST (ScriptedDrawActions, AShadowIsRenderedOnceUntilTheAreaItCoversChanges)
{
    Actions::ShadowParameters p;
    // With the offset of 3 the shadow of the area 10..30 covers 13..33, and the radius of 4
    // softens its edge.
    p.radius = 4;
    p.offset = { 3, 3 };

    for (bool inner : { false, true })
    {
        p.inner = inner;
        // A new action for both the outer and the inner shadow, so the count of renders starts
        // again at 0.
        Actions::drawDropShadow shadow ({ 10, 10, 20, 20 }, p);
        // Both images have the same size, so the same part of the shadow is needed twice and the
        // second replay can take it from the cache.
        juce::Image first (juce::Image::ARGB, 50, 50, true), second (juce::Image::ARGB, 50, 50, true);

        { juce::Graphics g (first); shadow.perform (g); }
        { juce::Graphics g (second); shadow.perform (g); }

        // One render for two replays: the second perform() has used the kept image.
        EXPECT_EQ (shadow.cache.numRenders, 1) << inner;

        // The cached replay draws the same pixels as the first one.
        for (auto [x, y] : { std::pair (12, 12), std::pair (28, 28), std::pair (32, 32), std::pair (5, 5) })
            EXPECT_EQ (first.getPixelAt (x, y), second.getPixelAt (x, y)) << inner << " " << x << ", " << y;

        // The offset moves a drop shadow down-right; an inner one shows at the top-left edge.
        if (inner)
            EXPECT_GT (first.getPixelAt (11, 11).getAlpha(), first.getPixelAt (28, 28).getAlpha());
        else
            EXPECT_GT (first.getPixelAt (32, 32).getAlpha(), first.getPixelAt (8, 8).getAlpha());

        // A smaller image clips the area it must cover: rendered again.
        juce::Image small (juce::Image::ARGB, 20, 20, true);
        { juce::Graphics g (small); shadow.perform (g); }
        // The 20 x 20 image leaves a smaller part of the shadow visible than the kept one was made
        // for, which brings the count to two.
        EXPECT_EQ (shadow.cache.numRenders, 2) << inner;
    }
}

TEST (GraphicsObject, AnImageIsDrawnAsAFrameOfAVerticalStrip)
{
    // A 100 x 400 strip of four 100-row bands; an area 50 x 50 with y offset 100 shows the
    // second band alone (zoom 2: 100 source rows for 50 rows of the area).
    juce::Image strip (juce::Image::ARGB, 100, 400, true);
    {
        juce::Graphics g (strip);
        const juce::Colour bands[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::white };

        for (int i = 0; i < 4; ++i)
        {
            g.setColour (bands[i]);
            // Bands of 100 rows in clear, different colours, so a frame that starts in the wrong
            // row shows another colour at one of the probes.
            g.fillRect (0, i * 100, 100, 100);
        }
    }

    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        juce::Image target (format, 60, 60, true);
        {
            juce::Graphics g (target);
            // The zoom is the number of source pixels for one pixel of the area: 50 rows at a zoom
            // of 2 take source rows 100 to 200, which is the lime band.
            Actions::drawImage (strip, { 5.0f, 5.0f, 50.0f, 50.0f }, 2.0f, 100).perform (g);
        }

        // Two probes just inside opposite corners of the area 5..55 and one in the middle. A red
        // or blue neighbour band leaking in at the top or bottom would exceed the tolerance of 8.
        for (auto [x, y] : { std::pair (6, 6), std::pair (30, 30), std::pair (53, 53) })
            EXPECT_TRUE (near (target.getPixelAt (x, y), juce::Colours::lime, 8)) << x << ", " << y << ": " << target.getPixelAt (x, y).toString();

        // Outside the area the cleared image remains: transparent in one format and black in the
        // other, with a brightness of 0 in both.
        EXPECT_EQ (target.getPixelAt (57, 57).getBrightness(), 0.0f);
    }
}

TEST (GraphicsObject, APanelsLoadedImageIsDrawnByNameAndAZeroWidthDrawsNothing)
{
    // Declared before the script so that the file exists while loadImage() reads it; it is deleted
    // when the test ends.
    juce::TemporaryFile stripFile (".png");
    juce::Image strip (juce::Image::ARGB, 100, 400, true);
    {
        juce::Graphics g (strip);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::lime);
        g.fillRect (0, 100, 100, 100);
        // The stream buffers its output and writes the rest when it is destroyed, so the block has
        // to end before the script loads the file.
        juce::FileOutputStream out (stripFile.getFile());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (strip, out));
    }

    GraphicsScript s;
    // Loaded on the panel under the name strip, which drawImage() then finds through the panel
    // that owns the graphics object.
    s.record ("P.loadImage (\"" + stripFile.getFile().getFullPathName() + "\", \"strip\");");

    const auto list = s.record ("G.drawImage (\"strip\", [0, 0, 50, 50], 999, 100);");
    ASSERT_EQ (list.size(), 1);
    auto* d = GraphicsScript::first<Actions::drawImage> (list);
    ASSERT_NE (d, nullptr);
    // The zoom follows from the widths: 100 pixels of image over 50 of area give 2. The y offset
    // of 100 selects the lime band below the red rows.
    EXPECT_EQ (d->zoom, 2.0f);
    EXPECT_EQ (d->yOffset, 100);

    const auto image = s.paint();
    EXPECT_TRUE (near (image.getPixelAt (25, 25), juce::Colours::lime, 8)) << image.getPixelAt (25, 25).toString();
    EXPECT_EQ (image.getPixelAt (75, 75).getAlpha(), 0);

    // A zoom can't be formed for a width of 0, so nothing is recorded, not even the placeholder.
    EXPECT_EQ (s.record ("G.drawImage (\"strip\", [0, 0, 0, 50], 0, 0);").size(), 0);
}

TEST (GraphicsObject, ALoadedImageDrawnWithOddAreasAndOffsetsReplaysSafely)
{
    juce::TemporaryFile file (".png");
    {
        // Sides of 3 and 7 pixels divide none of the areas below evenly.
        juce::Image small (juce::Image::RGB, 3, 7, true);
        small.clear (small.getBounds(), juce::Colours::red);
        juce::FileOutputStream out (file.getFile());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (small, out));
    }

    GraphicsScript s;
    s.record ("P.loadImage (\"" + file.getFile().getFullPathName() + "\", \"small\");");

    const char* cases[] = {
        "G.drawImage (\"small\", [0, 0, 1e-37, 50], 0, 0);",
        "G.drawImage (\"small\", [0, 0, 2e-38, 1e5], 0, 1e300);",
        "G.drawImage (\"small\", [-1e5, -1e5, 2e5, 2e5], 0, -1e300);",
        "G.drawImage (\"small\", [50, 50, -50, -50], 0, 3);",
        "G.drawImage (\"small\", [0, 0, 100, 100], 0, Math.sqrt (-1));",
        "G.drawImage (\"small\", [0, 0, 1, 1e5], 0, 2147483647);",
        "G.drawImage (\"small\", [0, 0, 1e5, 1], 0, -2147483648);",
    };

    // Widths such as 1e-37 are not 0 and pass the check for an empty width: 3 / 1e-37 = 3e37 is a
    // zoom that still fits into a float and so reaches the replay. The other rows add negative
    // sizes and offsets at the ends of the int range.
    for (const auto* statements : cases)
    {
        s.record (statements);

        for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
        {
            BorderPanel screen (&s.graphics->getDrawHandler());
            screen.isUsingCustomImage = true;
            screen.setSize (101, 37);
            juce::Image image (format, 101, 37, true);
            juce::Graphics g (image);

            const auto start = juce::Time::getMillisecondCounterHiRes();
            screen.paintEntireComponent (g, false);
            // Areas up to 2e5 pixels wide meet an image of 101 x 37; a replay that worked through
            // the whole area and not just the visible part would run into this limit.
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0) << statements;
        }
    }
}

TEST (GraphicsObject, EveryRepaintMarkerReplayGetsANewTint)
{
    // One action is replayed repeatedly, so a tint chosen in its constructor would stay the same
    // and fail the comparison below.
    Actions::drawRepaintMarker marker ("m");
    juce::Image a (juce::Image::ARGB, 4, 4, true), b (juce::Image::ARGB, 4, 4, true);

    int different = 0;

    for (int i = 0; i < 5; ++i)
    {
        // The tint has an alpha of only 0.3. Without clearing, the rounds would add up, and both
        // the alpha and the colours would be wrong.
        a.clear (a.getBounds());
        b.clear (b.getBounds());
        { juce::Graphics g (a); marker.perform (g); }
        { juce::Graphics g (b); marker.perform (g); }
        EXPECT_NEAR (a.getPixelAt (1, 1).getFloatAlpha(), 0.3f, 0.01f);
        different += a.getPixelAt (1, 1) != b.getPixelAt (1, 1) ? 1 : 0;
    }

    // Leaves room for one pair in five that happens to get the same colour by chance.
    EXPECT_GE (different, 4);
}

TEST (GraphicsObjectConcurrency, ARepaintFromAnotherThreadPaintsAfterTheNextPoolPass)
{
    // The routine reads the global colour, which is red at first, each time it runs. The
    // constructor has already painted once, and that drawing is the starting point.
    GraphicsScript s ("g.fillAll (colour);");
    EXPECT_EQ (s.paint().getPixelAt (50, 50), juce::Colour (0xFFFF0000));

    {
        // Changes only the variable. No repaint follows here, so blue can appear only if the other
        // thread's request makes the routine run again.
        const juce::ScopedLock sl (s.instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        s.instrument.script->getScriptEngine()->execute ("colour = 0xFF0000FF;", false, "test");
    }

    // A thread of no known kind asks: the routine runs on the script thread's next pass, and
    // its flushed drawing is what the panel replays then.
    auto& panel = s.panel();
    std::thread other ([&panel] { panel.repaint(); });
    // After join() the request has been made, but the painting need not have happened; the loop
    // below waits for that.
    other.join();

    juce::Colour seen;

    // Asks up to 150 times, with 20 ms of message loop each, and stops as soon as blue appears.
    // The full three seconds pass only when the test fails.
    for (int waited = 0; waited < 3000; waited += 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        if ((seen = s.paint().getPixelAt (50, 50)) == juce::Colour (0xFF0000FF))
            break;
    }

    EXPECT_EQ (seen, juce::Colour (0xFF0000FF));
}

TEST (GraphicsObjectConcurrency, RecordingTextsFontsAndShadowsWhileThePanelReplaysSharesNothingUnguarded)
{
    GraphicsScript s;
    // Written by the recorder and read by the replaying loop without a lock, hence atomic.
    std::atomic<bool> done { false };

    // The script side records and publishes new lists with fonts, texts and shadows as fast
    // as it can while the message thread replays whatever was published last.
    std::thread recorder ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            // Sizes go from 10 to 29 and font names through three variants, so successive lists
            // need different fonts and text measurements while older ones are being drawn.
            const auto statements = juce::String ("G.setFont (\"Default\", ") + juce::String (10 + i % 20) + ");"
                                  + "G.setFontWithSpacing (\"Sans" + juce::String (i % 3) + "\", 12, 0.1);"
                                  + "G.drawText (\"text\", [0, 0, 100, 20]);"
                                  + "G.drawAlignedTextShadow (\"shadow\", [0, 20, 100, 20], \"left\", { \"Radius\": 3 });"
                                  + "G.drawDropShadow ([10, 50, 30, 30], 0xFF000000, 4);"
                                  + "G.fillRect ([10, 50, 30, 30]); G.addDropShadowFromAlpha (0xFF000000, 2);"
                                  + "w = G.getStringWidth (\"width\");";
            {
                // Held for the script alone. The flush below publishes without this lock, so the
                // handover to the replay has to be guarded by the handler itself.
                const juce::ScopedLock sl (s.instrument.instrument.getLockForType (LockHelpers::ScriptLock));
                s.instrument.script->getScriptEngine()->execute (statements, false, "test");
            }

            s.graphics->getDrawHandler().flush();
        }

        done = true;
    });

    int numPaints = 0;

    // Goes on after the recorder has finished until ten replays are done, in case the thread ran
    // through before this loop really started.
    while (! done || numPaints < 10)
    {
        s.paint();
        ++numPaints;
    }

    // The thread uses s and done by reference, so it must end before they do; destroying a thread
    // that was not joined would also end the program.
    recorder.join();
    EXPECT_GT (numPaints, 0);
}

TEST (GraphicsObject, APanelOutlivingItsGraphicsObjectPaintsNothingOfIt)
{
    // The only reference to the object, with neither a processor nor a parent: clearing this
    // pointer later is what deletes it.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics (new ScriptingObjects::GraphicsObject (nullptr, nullptr));
    // Called from C++ with a 64-bit value, because 0xFFFF0000 doesn't fit into a signed 32-bit
    // int.
    graphics->fillAll (juce::var ((juce::int64) 0xFFFF0000));
    graphics->drawDropShadow (juce::Array<juce::var> { 10, 10, 20, 20 }, juce::var ((juce::int64) 0xFF000000), 4);
    graphics->getDrawHandler().flush();

    // The panel is given a plain pointer to the handler inside the graphics object, and that
    // handler goes away before the panel does.
    BorderPanel screen (&graphics->getDrawHandler());
    screen.isUsingCustomImage = true;
    screen.setSize (100, 100);

    const auto paint = [&screen]
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        screen.paintEntireComponent (g, false);
        return image;
    };

    // Shows first that the list does replay, so that the empty image further down means something.
    EXPECT_EQ (paint().getPixelAt (50, 50), juce::Colour (0xFFFF0000));

    // Deletes the graphics object together with its handler. The panel has to notice and draw
    // nothing in place of following its old pointer.
    graphics = nullptr;
    EXPECT_EQ (paint().getPixelAt (50, 50).getAlpha(), 0);
}

TEST (GraphicsObject, AGraphicsObjectKeptAfterItsOwnerIsDeletedDrawsAsIfItHadNone)
{
    // The least a scripting object needs to act as a parent: a constructor and a name.
    struct Owner  : public ConstScriptingObject
    {
        Owner() : ConstScriptingObject (nullptr, 0) {}
        juce::Identifier getObjectName() const override     { return "Owner"; }
    };

    auto* owner = new Owner();
    // Holds the only counted reference to the owner; the plain pointer beside it just serves the
    // comparison.
    juce::ReferenceCountedObjectPtr<ApiClass> ownerHolder (owner);
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics (new ScriptingObjects::GraphicsObject (nullptr, owner));
    EXPECT_EQ (graphics->getParentObject(), owner);

    ownerHolder = nullptr;
    // The parent reads as null once the owner is gone. This shows that the graphics object neither
    // keeps its owner alive nor holds on to a dangling pointer.
    EXPECT_EQ (graphics->getParentObject(), nullptr);

    // The calls that look at the owner find none: a placeholder for the image, no noise area.
    graphics->drawImage ("anything", juce::Array<juce::var> { 0, 0, 10, 10 }, 0, 0);
    graphics->addNoise (0.5);
    // Without an owner there is no panel whose size could stand in for the missing area.
    graphics->addNoise (juce::JSON::parse ("{\"alpha\": 1}"));
    graphics->getDrawHandler().flush();

    int numActions = 0;
    DrawActions::Handler::Iterator it (&graphics->getDrawHandler());

    while (it.getNextAction() != nullptr)
        ++numActions;

    // Only a lower bound: what matters is that the calls returned and the list can be walked, not
    // how many parts the placeholder has.
    EXPECT_GE (numActions, 1);
}

//==============================================================================
TEST (ScriptedDrawActions, EachActionIsKeyedByTheNameOfTheMethodThatRecordsIt)
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    // The same class draws outer and inner path shadows, so both appear in the table and are
    // expected under one key.
    Actions::ShadowParameters outer, inner;
    inner.inner = true;

    const struct { DrawActions::ActionBase::Ptr action; const char* key; } cases[] = {
        { new Actions::fillAll ({}), "fillAll" },
        { new Actions::setColour ({}), "setColour" },
        { new Actions::setOpacity (1.0f), "setOpacity" },
        { new Actions::setFont (juce::Font (12.0f)), "setFont" },
        { new Actions::setGradientFill ({}), "setGradientFill" },
        { new Actions::addTransform ({}), "addTransform" },
        { new Actions::fillRect ({}), "fillRect" },
        { new Actions::drawRect ({}, 1.0f), "drawRect" },
        { new Actions::fillEllipse ({}), "fillEllipse" },
        { new Actions::drawEllipse ({}, 1.0f), "drawEllipse" },
        { new Actions::fillRoundedRect ({}, 1.0f, {}), "fillRoundedRect" },
        { new Actions::drawRoundedRectangle ({}, 1.0f, 1.0f, {}), "drawRoundedRectangle" },
        { new Actions::drawLine (0, 0, 1, 1, 1), "drawLine" },
        { new Actions::drawHorizontalLine (0, 0, 1), "drawHorizontalLine" },
        { new Actions::drawVerticalLine (0, 0, 1), "drawVerticalLine" },
        { new Actions::fillPath (p), "fillPath" },
        { new Actions::drawPath (p, juce::PathStrokeType (1.0f)), "drawPath" },
        { new Actions::drawText ("a", {}), "drawText" },
        { new Actions::drawFittedText ("a", {}, juce::Justification::centred, 1, 1.0f), "drawFittedText" },
        { new Actions::drawMultiLineText ("a", 0, 0, 10, juce::Justification::left, 0.0f), "drawMultiLineText" },
        { new Actions::drawTextShadow ("a", {}, juce::Justification::centred, outer), "drawTextShadow" },
        { new Actions::drawDropShadow ({}, outer), "drawDropShadow" },
        { new Actions::drawDropShadowFromPath (p, outer), "drawDropShadowFromPath" },
        { new Actions::drawDropShadowFromPath (p, inner), "drawDropShadowFromPath" },
        { new Actions::addDropShadowFromAlpha ({}), "addDropShadowFromAlpha" },
        { new Actions::drawRepaintMarker ("a"), "drawRepaintMarker" },
        { new Actions::drawImage ({}, {}, 1.0f, 0), "drawImage" },
        { new Actions::drawImageWithin ({}, {}), "drawImageWithin" },
        { new Actions::drawFFTSpectrum (0, {}, {}), "drawFFTSpectrum" },
    };

    for (const auto& c : cases)
    {
        // Text, hash and matches() are checked separately. The length has to exclude the
        // terminating zero, as strlen() does, or the hash of the same name would differ.
        const auto id = c.action->getDispatchId();
        const dispatch::HashedCharPtr again (juce::String (c.key));
        EXPECT_EQ (juce::String (id.get(), id.length()), c.key);
        EXPECT_EQ (id.getHash(), dispatch::HashedCharPtr::computeHash (c.key, strlen (c.key))) << c.key;
        EXPECT_TRUE (id.matches (again)) << c.key;
    }
}

TEST (ScriptedDrawActions, ReplayedActionsMakeTheirDrawingCallsInEveryPixelFormat)
{
    // Cases that draw into a small image of each format; the probe must change from the
    // cleared image, and empty areas must leave it untouched.
    juce::Path unit;
    // Four pixels a side and not one, so it covers the probe at (0, 0) completely.
    unit.addRectangle (0.0f, 0.0f, 4.0f, 4.0f);
    Actions::ShadowParameters whiteShadow;
    // White, because the probe takes black for untouched and a default black shadow couldn't be
    // told from a cleared RGB image.
    whiteShadow.colour = juce::Colours::white;
    whiteShadow.radius = 3;

    // Each drawing row reaches the pixel (0, 0). The line at y = 2 with a thickness of 3 covers
    // 0.5 to 3.5 and so half of that pixel; the shadow's area starts at (1, 1), and its radius of
    // 3 spreads it over the corner.
    const struct { DrawActions::ActionBase::Ptr action; bool draws; } cases[] = {
        { new Actions::fillRect ({ 0.0f, 0.0f, 5.0f, 5.0f }), true },
        { new Actions::fillRect ({}), false },
        { new Actions::fillEllipse ({ 0.0f, 0.0f, 5.0f, 5.0f }), true },
        { new Actions::fillRoundedRect ({ 0.0f, 0.0f, 5.0f, 5.0f }, 1.0f, {}), true },
        { new Actions::drawRect ({ 0.0f, 0.0f, 5.0f, 5.0f }, 2.0f), true },
        { new Actions::drawLine (0.0f, 2.0f, 5.0f, 2.0f, 3.0f), true },
        { new Actions::fillPath (unit), true },
        { new Actions::drawDropShadow ({ 1, 1, 3, 3 }, whiteShadow), true },
        { new Actions::drawImage ({}, { 0.0f, 0.0f, 5.0f, 5.0f }, 1.0f, 0), false },
    };

    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        // The shapes are 5 pixels at most: they overhang an image of 1, fit one of 5 exactly and
        // leave a margin in one of 7.
        for (int size : { 1, 5, 7 })
        {
            for (const auto& c : cases)
            {
                juce::Image image (format, size, size, true);
                {
                    juce::Graphics g (image);
                    // Most of these actions carry no colour and draw with whatever the context has
                    // set, here white.
                    g.setColour (juce::Colours::white);
                    c.action->perform (g);
                }

                const auto probe = image.getPixelAt (0, 0);
                // A cleared ARGB image reads as transparent and an RGB one as opaque black, so
                // both colours count as untouched.
                EXPECT_EQ (probe != juce::Colour (0u) && probe != juce::Colours::black, c.draws)
                    << c.action->getDispatchId().get() << " format " << (int) format << " size " << size;
            }
        }
    }
}

//==============================================================================
TEST (ScriptedDrawActions, ShadowsOfImagesAndAreasNarrowerThanThreePixelsStayInsideThem)
{
    // A shadow from the alpha of a main image of each small size: an opaque image casts a
    // shadow, and no blur reads past the image's rows or columns (the sanitizer build sees it).
    for (auto [w, h] : { std::pair (1, 1), std::pair (2, 6), std::pair (6, 2), std::pair (3, 3) })
    {
        juce::Image mainImage (juce::Image::ARGB, w, h, true);
        // Opaque up to its borders, so the blur has no empty margin and meets the image's edge at
        // once.
        mainImage.clear (mainImage.getBounds(), juce::Colours::white);
        juce::Image actionImage (juce::Image::ARGB, w, h, true);

        Actions::addDropShadowFromAlpha shadow (juce::DropShadow (juce::Colours::black, 2, {}));
        // perform() takes the alpha from the main image given here and draws through the context
        // over the action image.
        shadow.setCachedImage (actionImage, mainImage);
        {
            juce::Graphics g (actionImage);
            shadow.perform (g);
        }

        EXPECT_GT (actionImage.getPixelAt (0, 0).getAlpha(), 0) << w << "x" << h;
    }

    // A drop shadow whose shape lies just outside the image: the part of its mask that can
    // reach the image is one pixel wide or high.
    Actions::ShadowParameters p;
    // The areas below start at x = 109 or y = 59, nine pixels or three times this radius past the
    // edges of the 100 x 50 image.
    p.radius = 3;

    for (auto area : { juce::Rectangle<int> (109, 0, 10, 10), juce::Rectangle<int> (0, 59, 10, 10),
                       juce::Rectangle<int> (109, 59, 10, 10) })
    {
        Actions::drawDropShadow shadow (area, p);
        juce::Image image (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (image);
            shadow.perform (g);
        }

        // The image's corner nearest to the shape, which is still too far away to receive any
        // alpha.
        EXPECT_EQ (image.getPixelAt (99, 49).getAlpha(), 0) << area.toString();
    }
}

//==============================================================================
TEST (GraphicsObject, OddValuesInEveryMethodReplayIntoEveryFormatSizeAndScale)
{
    GraphicsScript s;

    // Each row goes through one method with values a script can give: NaN, infinities, huge,
    // tiny, negative, short arrays and wrong types. Whatever is recorded must replay safely
    // into small, odd and scaled images of each pixel format.
    const char* cases[] = {
        "G.fillRect ([1e-37, 1e-37, 1e-37, 1e-37]);",
        "G.fillRect ([-1e5, -1e5, 1e5, 1e5]); G.fillRect ([1e5, 1e5, -1e5, -1e5]);",
        "G.drawRect ([-1e5, -1e5, 2e5, 2e5], 1e4);",
        "G.fillEllipse ([-1e5, -1e5, 1e5, 1e5]); G.drawEllipse ([-1e5, -1e5, 1e5, 1e5], -1e30);",
        "G.drawEllipse ([0, 0, 1e5, 1e5], 1 / 0); G.drawEllipse ([0, 0, 10, 10], -1 / 0);",
        "G.fillRoundedRectangle ([-1e5, 0, 1e5, 1e5], { \"CornerSize\": 1e5, \"Rounded\": [true] });",
        "G.drawRoundedRectangle ([-1e5, 0, 1e5, 1e5], { \"CornerSize\": -1e5, \"Rounded\": [1, 0, \"x\"] }, 1e4);",
        "G.drawLine (-1e5, 1e5, -1e5, 1e5, 1e4); G.drawLine (0, 0, 0, 0, 0);",
        "G.drawHorizontalLine (-2147483648, -1e5, 1e5); G.drawVerticalLine (2147483647, 1e5, -1e5);",
        "G.drawHorizontalLine (\"5\", \"x\", [1]); G.drawVerticalLine ({}, undefined, null);",
        "G.drawTriangle ([-1e5, -1e5, 2e5, 2e5], 1e30, 1e4); G.fillTriangle ([1e5, 1e5, -1e5, -1e5], -1e30);",
        "G.drawTriangle ([0, 0, 50, 50], 1e300, 1); G.fillTriangle ([0, 0, 50, 50], -1e300); G.rotate (1e300, [0, 0]); G.fillRect ([0, 0, 9, 9]);",
        "G.setFont (\"Default\", 1e300); G.drawText (\"some text\", [-1e5, -1e5, 2e5, 2e5]);",
        "G.setFont (\"NoSuchFont\", -5); G.drawText (\"some text\", [0, 0, 10, 10]);",
        "G.setFontWithSpacing (\"Default\", 1000, 1e300); G.drawAlignedText (\"WWW\", [0, 0, 100, 100], \"nonsense\");",
        "G.setFont (\"Default\", 1000); G.drawFittedText (\"a b c d e f g\", [-1e5, -1e5, 2e5, 2e5], \"left\", 1e9, 1e30);",
        "G.drawFittedText (\"a b c\", [0, 0, 10, 10], \"left\", -1e9, -1e30);",
        "G.setFont (\"Default\", 1000); G.drawMultiLineText (\"a b c d e f g h i j\", [-1e300, 1e300], 1e300, \"right\", 1e300);",
        "G.drawMultiLineText (\"a b c d e f g h i j\", [\"x\", {}], -1e300, \"centred\", -1e300);",
        "var t = \"\"; for (i = 0; i < 500; i++) t += \"w \"; G.drawMultiLineText (t, [0, 1e5], 0, \"left\", 1e5); G.drawMultiLineText (t, [0, -1e5], 0, \"left\", -1e5);",
        "var t = \"\"; for (i = 0; i < 500; i++) t += \"w \"; G.setFont (\"Default\", 1000); G.drawFittedText (t, [0, 0, 1e5, 1e5], \"left\", 1000, 0); G.drawText (t, [-1e5, 0, 2e5, 100]);",
        "G.setOpacity (1e300); G.setOpacity (-1 / 0); G.fillAll (0xFF00FF00);",
        "G.setGradientFill ([0xFF000000, -1e300, 1e300, 0xFFFFFFFF, -1e300, 1e300]); G.fillAll (0);",
        "G.setGradientFill ([0xFF000000, 0, 0, 0xFFFFFFFF, 0, 0, true, 0xFF00FF00, -1, 0xFF0000FF, Math.sqrt (-1), 1]); G.fillRect ([0, 0, 50, 50]);",
        "G.rotate (1e30, [1e300, -1e300]); G.fillRect ([0, 0, 50, 50]);",
        "G.rotate (1, 5); G.rotate (\"x\", [1]); G.fillRect ([0, 0, 50, 50]);",
        "G.flip (true, [0, 0, -1e5, -1e5]); G.flip (false, [0, 0, 1e5, 1e5]); G.fillRect ([0, 0, 50, 50]);",
        "for (i = 0; i < 100; i++) { G.flip (true, [0, 0, -1e5, 0]); G.flip (true, [0, 0, 1e5, 0]); } G.fillRect ([0, 0, 50, 50]); G.drawText (\"far\", [0, 0, 50, 50]);",
        "for (i = 0; i < 100; i++) { G.flip (true, [0, 0, -1e5, 0]); G.flip (true, [0, 0, 1e5, 0]); } G.drawDropShadow ([0, 0, 50, 50], 0xFF000000, 10);",
        "for (i = 0; i < 100; i++) { G.flip (true, [0, 0, -1e5, 0]); G.flip (true, [0, 0, 1e5, 0]); } G.addDropShadowFromAlpha (0xFF000000, 10);",
        "G.drawDropShadow ([-1e5, -1e5, 2e5, 2e5], 0xFF000000, 100);",
        "G.drawDropShadow ([1e5, 1e5, -1e5, -1e5], 0xFF000000, 100);",
        "G.drawAlignedTextShadow (\"text\", [-1e5, -1e5, 2e5, 2e5], \"left\", { \"Radius\": 100, \"Spread\": 100, \"Offset\": [-1e5, 1e5], \"Inner\": true });",
        "G.drawAlignedTextShadow (\"text\", [0, 0, 100, 100], \"left\", { \"Radius\": -5, \"Spread\": -5, \"Offset\": 5, \"Colour\": \"x\" });",
        "G.setFont (\"Default\", 1000); G.drawAlignedTextShadow (\"WWWWWWWWWW\", [0, 0, 1e5, 1e5], \"left\", { \"Radius\": 100, \"Spread\": 100 });",
        "path.clear(); path.addRectangle ([0, 0, 1, 1]); G.drawDropShadowFromPath (path, [-1e5, -1e5, 2e5, 2e5], 0xFF000000, 100, [1e5, 1e5]);",
        "path.clear(); path.addRectangle ([0, 0, 1, 1]); G.drawInnerShadowFromPath (path, [-1e5, -1e5, 2e5, 2e5], 0xFF000000, 100, [-1e5, -1e5]);",
        "path.clear(); path.addRectangle ([0, 0, 1, 1]); G.drawInnerShadowFromPath (path, [0, 0, 0, 0], 0xFF000000, 100, [0, 0]);",
        "path.clear(); path.addRectangle ([0, 0, 1, 1]); G.drawDropShadowFromPath (path, [5, 5, -10, 1e-37], 0xFF000000, 3, [\"a\"]);",
        "path.clear(); path.startNewSubPath (0, 0); path.lineTo (1e5, 1e5); G.fillPath (path, undefined); G.drawPath (path, undefined, 1e4);",
        "path.clear(); path.startNewSubPath (0, 0); path.lineTo (1, 1); G.drawPath (path, [-1e5, -1e5, 2e5, 2e5], { \"Thickness\": 1e4, \"EndCapStyle\": \"rounded\", \"JointStyle\": \"curved\" });",
        "path.clear(); path.addRectangle ([0, 0, 1, 1]); G.fillPath (path, [0, 0, -1e5, 1e-37]);",
        "G.addDropShadowFromAlpha (0xFF000000, -1e300); G.addDropShadowFromAlpha (\"0xFF000000\", 100);",
        "G.fillRect ([10, 10, 30, 30]); G.addDropShadowFromAlpha (0xFFFF0000, 100); G.addDropShadowFromAlpha (0xFF0000FF, 1);",
        "G.drawImage (\"none\", [-1e5, -1e5, 2e5, 2e5], 1e300, -1e300);",
        "G.drawRepaintMarker (5); G.drawRepaintMarker (\"\");",
    };

    // The sizes are the panel's and are multiplied by the scale: 101 x 37 at 1.5 needs an image of
    // 152 x 56. Together the rows bring in a single pixel, odd sides, whole and fractional scales,
    // and each of the three formats twice.
    const struct { juce::Image::PixelFormat format; int w, h; float scale; } targets[] = {
        { juce::Image::ARGB, 1, 1, 1.0f },
        { juce::Image::RGB, 3, 7, 1.0f },
        { juce::Image::SingleChannel, 101, 37, 1.0f },
        { juce::Image::ARGB, 101, 37, 1.5f },
        { juce::Image::RGB, 1, 1, 1.5f },
        { juce::Image::SingleChannel, 3, 7, 2.0f },
    };

    for (const auto* statements : cases)
    {
        // Recorded once for all six targets, so an action that keeps something between replays, as
        // shadows keep their rendered image, meets a new size or format each time. In the rows
        // with 100 pairs of flips each pair shifts the drawing by 2e5 pixels, 2e7 in total, where
        // a float no longer holds every whole number.
        s.record (statements);

        for (const auto& t : targets)
        {
            BorderPanel screen (&s.graphics->getDrawHandler());
            screen.isUsingCustomImage = true;
            screen.setSize (t.w, t.h);

            // Rounding must not give an image without width or height, so each side is at least
            // one pixel.
            juce::Image image (t.format, juce::jmax (1, juce::roundToInt (t.w * t.scale)),
                               juce::jmax (1, juce::roundToInt (t.h * t.scale)), true);

            const auto start = juce::Time::getMillisecondCounterHiRes();
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (t.scale));
                screen.paintEntireComponent (g, false);
            }
            // Two seconds for each target. The message names statements, format, size and scale,
            // since one row runs under six conditions.
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0)
                << statements << " into " << (int) t.format << " " << t.w << "x" << t.h << " at " << t.scale;
        }
    }
}

//==============================================================================
// drawSVG records only for an SVG object, with its bounds (a failed conversion leaves the
// rectangle result alone) and opacity; the replay draws the image fitted into the bounds.
TEST (GraphicsObject, DrawSVGRecordsOnlyForAnSVGObjectAndReplaysItFittedIntoItsBounds)
{
    // A square image, 10 x 10 and all green, so that fitting it into an area twice as wide as high
    // leaves visible margins.
    const auto data = ScriptingObjects::SVGObject::encode (
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#00ff00"/></svg>)");

    GraphicsScript s;
    s.record ("var svg = Content.createSVG (\"" + data + "\");");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    struct Case
    {
        const char* statement;
        bool recorded;
        // Besides -1 this is the expected alpha: 255 for full opacity and about 128 for 0.5.
        int alphaAtCentre;   // of the pixel (50, 75); -1 where nothing may draw at all
    };

    const Case cases[] = {
        { "G.drawSVG (svg, [0, 50, 100, 50], 1.0);", true, 255 },
        { "G.drawSVG (svg, [0, 50, 100, 50], 0.5);", true, 128 },
        { "G.drawSVG (svg, \"no rectangle\", 1.0);", true, -1 },     // not where the last call fitted it
        { "G.drawSVG (path, [0, 50, 100, 50], 1.0);", false, -1 },
        { "G.drawSVG (\"svg\", [0, 50, 100, 50], 1.0);", false, -1 },
        { "G.drawSVG (svg, [0, 50, 100, 50], 1.0/0.0);", true, -1 },   // an opacity that is no number draws nothing
    };

    for (const auto& c : cases)
    {
        // The rectangle of one pixel resets the result to ok before the statement under test. An
        // empty message then shows that drawSVG itself left the result alone, even with bounds
        // that are no rectangle.
        const auto list = s.record (juce::String ("G.fillRect ([0, 0, 1, 1]);\n") + c.statement);
        auto* action = GraphicsScript::first<Actions::drawSVG> (list);
        EXPECT_EQ (action != nullptr, c.recorded) << c.statement;
        EXPECT_EQ (s.graphics->getRectangleResult().getErrorMessage(), c.recorded ? "" : "not a SVG object") << c.statement;

        const auto image = s.paint();

        if (c.alphaAtCentre >= 0)
        {
            // The area is 100 x 50, so the square is drawn 50 x 50 in its middle, from x = 25 to
            // 75 and y = 50 to 100. (50, 75) is its centre, and (10, 75) lies in the left margin.
            EXPECT_NEAR (image.getPixelAt (50, 75).getAlpha(), c.alphaAtCentre, 2) << c.statement;
            // The alpha is set to 255 for the comparison, so the same green is expected at either
            // opacity.
            EXPECT_EQ (image.getPixelAt (50, 75).withAlpha ((juce::uint8) 255), juce::Colour (0xff00ff00)) << c.statement;
            EXPECT_TRUE (image.getPixelAt (10, 75).isTransparent()) << "centred, square: " << c.statement;
            EXPECT_TRUE (image.getPixelAt (50, 25).isTransparent()) << c.statement;
        }
        else
        {
            // Covers both kinds of rows: those that record nothing and those that record an action
            // which draws nothing.
            EXPECT_TRUE (image.getPixelAt (50, 75).isTransparent()) << c.statement;
        }
    }
}

} // namespace orvo::graphics_object_tests

//==============================================================================
// drawFFTSpectrum records only for an FFT object, with a copy of its spectrogram and its
// resampling quality; the replay covers exactly the area.
namespace orvo::graphics_object_tests
{

TEST (GraphicsObject, DrawFFTSpectrumRecordsTheObjectsSpectrogramAndReplaysItIntoTheArea)
{
    GraphicsScript s;
    // Spectrum and size are set up before process(), which then has 8192 samples of a sine to make
    // a spectrogram from. The second object is created but gets no data, and b serves later as an
    // object of the wrong type.
    s.record ("var fft = Engine.createFFT(); fft.setEnableSpectrum2D (true); fft.prepare (512, 1);"
              "fft.setSpectrum2DParameters ({ \"ResamplingQuality\": \"High\" });"
              "var b = Buffer.create (8192); for (i = 0; i < 8192; i++) b[i] = Math.sin (i * 0.4);"
              "fft.process (b); var unprocessed = Engine.createFFT();");

    auto* fft = ScriptingObjects::ScriptFFT::fromVar (s.instrument.evaluateLocked ("fft"));
    ASSERT_NE (fft, nullptr);
    // Fatal, because without a spectrogram the first row below would fail at its pixels without
    // showing the reason.
    ASSERT_TRUE (fft->getSpectrumImage (false).isValid());

    struct Case { const char* statement; bool recorded; bool draws; };
    const Case cases[] = {
        { "G.drawFFTSpectrum (fft, [10, 20, 30, 40]);",          true,  true },
        { "G.drawFFTSpectrum (unprocessed, [10, 20, 30, 40]);",  true,  false },   // no spectrogram yet
        { "G.drawFFTSpectrum (b, [10, 20, 30, 40]);",            false, false },
        { "G.drawFFTSpectrum (\"fft\", [10, 20, 30, 40]);",      false, false },
    };

    for (const auto& c : cases)
    {
        auto* action = GraphicsScript::first<Actions::drawFFTSpectrum> (s.record (c.statement));
        // An FFT object without a spectrogram is still recorded; it is the replay that then has
        // nothing to draw.
        EXPECT_EQ (action != nullptr, c.recorded) << c.statement;

        if (action != nullptr)
        {
            EXPECT_EQ (action->area, juce::Rectangle<float> (10.0f, 20.0f, 30.0f, 40.0f)) << c.statement;
            // The one row that draws is also the one whose object was set to High, recorded as 2.
            // The unprocessed object keeps its default of 0.
            EXPECT_EQ (action->resamplingQuality, c.draws ? 2 : 0) << c.statement;
        }

        const auto image = s.paint();

        // The area covers x = 10..40 and y = 20..60. The probes lie near two opposite corners and
        // in the centre, so a picture that is too small or shifted misses one of them.
        for (const auto p : { juce::Point<int> (11, 21), juce::Point<int> (38, 58), juce::Point<int> (25, 40) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha() > 0, c.draws) << c.statement << " at " << p.toString();

        // One probe beyond each side of the area, two or three pixels out, where the stretched
        // image must not spill over.
        for (const auto p : { juce::Point<int> (8, 21), juce::Point<int> (42, 40), juce::Point<int> (25, 18), juce::Point<int> (25, 62) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << c.statement << " at " << p.toString();
    }
}

} // namespace orvo::graphics_object_tests
