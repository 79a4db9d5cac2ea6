#include "scripting/components/PathObject.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <chrono>

namespace orvo::path_object_tests
{
namespace
{

using testing::InterfaceScript;
using ScriptingObjects::PathObject;

juce::String json (const juce::var& v)     { return juce::JSON::toString (v, true); }

/** An interface script whose onInit made the path objects p and q; each case runs its
    statements and then reads an expression.
*/
struct PathScript
{
    PathScript()
    {
        EXPECT_TRUE (s.compileInterface ("var p = Content.createPath(); var q = Content.createPath();"));
    }

    juce::var run (const juce::String& statements, const juce::String& expression)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute ("p.clear(); q.clear();" + statements, false);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage() << " in " << statements;
        return s.evaluate (expression);
    }

    PathObject& path (const char* name)
    {
        auto* p = PathObject::fromVar (s.evaluateLocked (name));
        EXPECT_NE (p, nullptr);
        return *p;
    }

    InterfaceScript s;
};

struct Case
{
    const char* statements;
    const char* expression;
    const char* expected;
};

void runCases (PathScript& script, std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (json (script.run (c.statements, c.expression)), c.expected) << c.statements << " => " << c.expression;
}

//==============================================================================
TEST (PathObject, QueriesOfALineAnswerWithItsGeometry)
{
    PathScript script;
    const juce::String line = "p.startNewSubPath(0, 0); p.lineTo(100, 50);";

    runCases (script, {
        { line.toRawUTF8(), "p.getYAt(50)", "25.0" },
        { line.toRawUTF8(), "p.getYAt(0)", "0.0" },
        { line.toRawUTF8(), "typeof p.getYAt(100)", "\"void\"" },
        { line.toRawUTF8(), "typeof p.getYAt(-1)", "\"void\"" },
        { line.toRawUTF8(), "Math.round(p.getLength() * 10)", "1118" },
        { line.toRawUTF8(), "p.getBounds(1)", "[0.0, 0.0, 100.0, 50.0]" },
        { line.toRawUTF8(), "p.getBounds(2)", "[0.0, 0.0, 200.0, 100.0]" },
        { line.toRawUTF8(), "p.getPointOnPath(0)", "[0.0, 0.0]" },
        { "p.startNewSubPath(0, 0); p.lineTo(10, 10);", "[p.getYAt(5), typeof p.getYAt(10)]", "[5.0, \"void\"]" },
        { "p.startNewSubPath(0, 0); p.lineTo(100, 0);", "p.getPointOnPath(30).map(Math.round)", "[30, 0]" },
    });

    EXPECT_EQ (script.path ("p").getDebugValue(), "0 0 100 0");
}

TEST (PathObject, OnlySegmentsFromLeftToRightGiveAYAndMinusOneReadsAsNone)
{
    PathScript script;

    runCases (script, {
        { "p.startNewSubPath(100, 0); p.lineTo(0, 50);", "[typeof p.getYAt(0), typeof p.getYAt(50), typeof p.getYAt(99)]", "[\"void\", \"void\", \"void\"]" },
        { "p.startNewSubPath(0, -1); p.lineTo(10, -1);", "typeof p.getYAt(5)", "\"void\"" },
        { "p.startNewSubPath(0, -2); p.lineTo(10, 0);", "typeof p.getYAt(5)", "\"void\"" },
        { "p.startNewSubPath(0, -2); p.lineTo(10, 0);", "p.getYAt(2.5)", "-1.5" },
        // A closed outline: only its left-to-right edge (the top one here) counts.
        { "p.addRectangle([0, 10, 100, 20]);", "p.getYAt(50)", "10.0" },
    });
}

TEST (PathObject, NumbersThatAreNotFiniteOrTooLargeAreLimited)
{
    PathScript script;

    runCases (script, {
        { "p.startNewSubPath(10, 10); p.lineTo(Math.sqrt(-1), 20);", "p.getBounds(1)", "[0.0, 10.0, 10.0, 10.0]" },
        { "p.startNewSubPath(0, 0); p.lineTo(1.0 / 0.0, 5);", "p.getBounds(1)", "[0.0, 0.0, 0.0, 5.0]" },
        // Not sanitised, but limited: an infinite control point is clamped, NaN made 0.
        { "p.startNewSubPath(0, 0); p.quadraticTo(1.0 / 0.0, Math.sqrt(-1), 10, 10);", "p.getBounds(1)", "[0.0, 0.0, 1.0e6, 10.0]" },
        { "p.startNewSubPath(-1e30, 0); p.lineTo(1e30, 1);", "p.getBounds(1)", "[-1.0e6, 0.0, 2.0e6, 1.0]" },
    });

    // Angles, side counts and sizes that would make the path grow without end finish at once.
    const auto start = std::chrono::steady_clock::now();
    script.run ("p.addArc([0, 0, 100, 100], 0, 1e30); p.addPieSegment([0, 0, 10, 10], -1e30, 1e30, 0.5);"
                "p.addPolygon([0, 0], 1e12, 10, 0); p.addStar([0, 0], 1e20, 5, 10, 0);"
                "p.addEllipse([0, 0, 1e38, 1e38]); p.getLength(); p.contains([5, 5]);", "0");
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));

    const auto& path = script.path ("p").getPath();
    EXPECT_LE (path.getBounds().getRight(), PathObject::maxCoordinate);
    EXPECT_LE (path.getBounds().getBottom(), PathObject::maxCoordinate);
}

TEST (PathObject, StoredFormsRestoreThePath)
{
    PathScript script;
    const juce::String shape = "p.startNewSubPath(1.5, 2); p.lineTo(30, 40); p.quadraticTo(5, 6, 7, 8);"
                               "p.cubicTo([1, 2], [3, 4], 50, 60); p.closeSubPath(); p.addEllipse([0, 0, 20, 10]);";
    auto s = [&] (const char* rest) { return (shape + rest).toStdString(); };

    const auto a = s ("q.loadFromData(p.toBase64());");
    const auto b = s ("var bytes = []; var t = p.toBase64(); q.loadFromData(t); var r = q.toBase64(); q.clear(); q.loadFromData(t);");
    const auto c = s ("q.loadFromData(p);");
    const auto d = s ("q.fromString(p.toString());");
    const auto e = s ("q.addRectangle([1, 2, 3, 4]); var before = q.toString(); q.loadFromData(5); q.loadFromData({});");

    runCases (script, {
        { a.c_str(), "q.toString() == p.toString() && q.toBase64() == p.toBase64()", "true" },
        { b.c_str(), "r == p.toBase64()", "true" },
        { c.c_str(), "q.toString() == p.toString()", "true" },
        { d.c_str(), "q.toString() == p.toString()", "true" },
        { e.c_str(), "q.toString() == before", "true" },
        // The text form: the byte count, a dot, then six bits a character.
        { "p.startNewSubPath(0, 0);", "p.toBase64()", "\"11.t0F..........TF\"" },
    });

    // An array of the same bytes gives the same path; only each value's low 8 bits count.
    script.run (shape, "0");
    juce::MemoryOutputStream out;
    script.path ("p").getPath().writePathToStream (out);

    for (const auto offset : { 0, 256, -512 })
    {
        juce::StringArray values;

        for (size_t i = 0; i < out.getDataSize(); ++i)
            values.add (juce::String ((int) static_cast<const juce::uint8*> (out.getData())[i] + offset));

        const auto statements = "q.loadFromData([" + values.joinIntoString (", ") + "]);";
        EXPECT_EQ (script.run (shape + statements, "q.toString() == p.toString()").toString(), "1") << offset;
    }

    // Bytes that are no marker are skipped, and nothing after the end marker counts: as JUCE's
    // own reader does.
    {
        juce::MemoryBlock withJunk;
        withJunk.append ("xy", 2);
        withJunk.append (out.getData(), out.getDataSize());
        withJunk.append ("m\0\0\0\0\0\0\0\0", 9);

        juce::Path direct;
        direct.loadPathFromData (withJunk.getData(), withJunk.getSize());

        PathObject read (nullptr);
        read.loadFromData (withJunk.toBase64Encoding());
        EXPECT_EQ (read.toString(), direct.toString());
        EXPECT_EQ (read.toString(), script.path ("p").toString());
    }

    // 256 + 109 is the byte 'm': a sub-path start at (0, 0).
    EXPECT_EQ (json (script.run ("q.addRectangle([1, 1, 1, 1]); q.loadFromData([256 + 109, 0, 0, 0, 0, 0, 0, 0, 0, 1e30, Math.sqrt(-1)]);", "q.toString()")),
               "\"m 0 0\"");
}

TEST (PathObject, AStoredTextClaimingMoreBytesThanItCarriesReadsOnlyItsCharacters)
{
    PathScript script;

    // The claimed counts would ask for gigabytes (or, negative, for all of memory).
    runCases (script, {
        { "p.loadFromData(\"2000000000.t0F..........TF\");", "p.toString()", "\"m 0 0\"" },
        { "p.loadFromData(\"-1.t0F..........TF\");", "p.toString()", "\"\"" },
        { "p.loadFromData(\"99999999999999999999.\");", "p.toString()", "\"\"" },
        { "p.addRectangle([0, 0, 1, 1]); p.loadFromData(\"no dot\");", "p.toString()", "\"\"" },
        { "p.fromString(\"m 1e999 0 l -1e999 nan q\");", "p.getBounds(1)", "[-1.0e6, 0.0, 2.0e6, 0.0]" },
    });
}

TEST (PathObject, PointArgumentsThatAreNoArraysAddNothingAndShortOnesReadZero)
{
    PathScript script;

    runCases (script, {
        { "p.addTriangle(\"x\", [10, 0], [0, 10]);", "p.toString()", "\"\"" },
        { "p.addTriangle([20], [10, 20], [0, 10]);", "p.getBounds(1)", "[0.0, 0.0, 20.0, 20.0]" },
        { "p.addQuadrilateral([0, 0], [10, 0], 5, [0, 10]);", "p.toString()", "\"\"" },
        { "p.addQuadrilateral([], [10, 0], [10, 10], [0, 10]);", "p.getBounds(1)", "[0.0, 0.0, 10.0, 10.0]" },
        { "p.startNewSubPath(0, 0); p.cubicTo([5, 5], {}, 10, 10);", "p.getBounds(1)", "[0.0, 0.0, 0.0, 0.0]" },
        { "p.startNewSubPath(0, 0); p.cubicTo([5], [5, 5], 10, 10);", "p.getBounds(1)", "[0.0, 0.0, 10.0, 10.0]" },
        { "p.addRoundedRectangleCustomisable([0, 0, 100, 50], [10, 5], true);", "p.toString()", "\"\"" },
        { "p.addRoundedRectangleCustomisable([0, 0, 100, 50], 10, [true, true, true, true]);", "p.toString()", "\"\"" },
        // Missing corner flags are false: a plain rectangle with a sharp top-left corner.
        { "p.addRoundedRectangleCustomisable([0, 0, 100, 50], [10, 5], []);", "p.contains([0.5, 0.5])", "true" },
        // Rectangles and points convert on their own terms: bad ones read as zero.
        { "p.addRectangle([0, 0, 10]); p.addPolygon(\"x\", 6, 20, 0);", "Math.round(p.getBounds(1)[2])", "35" },
    });
}

TEST (PathObject, ShapesLandWhereTheirArgumentsSay)
{
    PathScript script;

    runCases (script, {
        // The right half of the circle, from the top to the bottom, as a new sub-path.
        { "p.startNewSubPath(0, 0); p.addArc([0, 0, 100, 100], 0, 3.1415927);", "p.toString().substring(0, 12)", "\"m 0 0 50 0 l\"" },
        { "p.addArc([0, 0, 100, 100], 0, 3.1415927);", "p.getBounds(1).map(Math.round)", "[50, 0, 50, 100]" },
        { "p.addArc([0, 0, 100, 100], Math.sqrt(-1), 3.1415927);", "p.getBounds(1).map(Math.round)", "[50, 0, 50, 100]" },
        { "p.addPieSegment([0, 0, 100, 100], 0, 1.5707964, 0.5);", "[p.contains([80, 20]), p.contains([55, 45])]", "[true, false]" },
        { "p.addPieSegment([0, 0, 100, 100], 0, 1.5707964, Math.sqrt(-1));", "p.getBounds(1).map(Math.round)", "[50, 0, 50, 50]" },
        { "p.addEllipse([0, 0, 100, 50]);", "[p.contains([50, 25]), p.contains([2, 2])]", "[true, false]" },
        { "p.addPolygon([50, 50], 6, 20, 0);", "p.getBounds(1).map(Math.round)", "[33, 30, 35, 40]" },
        { "p.addStar([50, 50], 5, 10, 20, 0);", "[p.contains([50, 50]), p.contains([50, 31])]", "[true, true]" },
        { "p.addArrow([0, 50], [100, 50], 4, 20, 10);", "[p.contains([50, 50]), p.contains([50, 55]), p.contains([92, 55])]", "[true, false, true]" },
        { "p.addRoundedRectangle([0, 0, 100, 50], 10);", "[p.contains([1, 1]), p.contains([50, 1])]", "[false, true]" },
        // Only the top-left and bottom-right corners are rounded.
        { "p.addRoundedRectangleCustomisable([0, 0, 100, 50], [10, 5], [true, false, false, true]);",
          "[p.contains([1, 1]), p.contains([99, 1]), p.contains([1, 49]), p.contains([99, 49])]", "[false, true, true, false]" },
        { "p.addRectangle([0, 0, 100, 100]); p.roundCorners(20);", "[p.contains([2, 2]), p.contains([50, 2])]", "[false, true]" },
        { "", "p.contains([5, 5])", "false" },
    });
}

TEST (PathObject, BoundsCanBeWidenedAndFitted)
{
    PathScript script;

    runCases (script, {
        { "p.addRectangle([10, 10, 10, 10]); p.setBounds([0, 0, 100, 50]);", "p.getBounds(1)", "[0.0, 0.0, 100.0, 50.0]" },
        { "p.addRectangle([10, 10, 100, 100]); p.setBounds([0, 0, 200, 200]);", "p.getBounds(1)", "[0.0, 0.0, 200.0, 200.0]" },
        { "p.addRectangle([10, 10, 10, 10]); p.setBounds(7);", "p.getBounds(1)", "[0.0, 0.0, 20.0, 20.0]" },
        { "p.addRectangle([0, 0, 20, 10]); p.scaleToFit(0, 0, 100, 100, true);", "p.getBounds(1)", "[0.0, 25.0, 100.0, 50.0]" },
        { "p.addRectangle([0, 0, 20, 10]); p.scaleToFit(0, 0, 100, 100, false);", "p.getBounds(1)", "[0.0, 0.0, 100.0, 100.0]" },
        // A vertical line has no width to scale: without kept proportions it stays as it is.
        { "p.startNewSubPath(5, 0); p.lineTo(5, 10); p.scaleToFit(0, 0, 100, 100, false);", "p.getBounds(1)", "[5.0, 0.0, 0.0, 10.0]" },
        { "p.startNewSubPath(5, 0); p.lineTo(5, 10); p.scaleToFit(0, 0, 100, 100, true);", "p.getBounds(1)", "[5.0, 0.0, 0.0, 10.0]" },
    });
}

// A path far below a pixel would need a factor no float holds: its points would all be NaN,
// which limiting makes 0. Like a path with no extent, it stays as it was.
TEST (PathObject, APathTooSmallToScaleIsLeftAsItWasByScaleToFit)
{
    PathScript script;

    runCases (script, {
        { "p.addRectangle([0, 0, 2e-38, 2e-38]); p.scaleToFit(0, 0, 50, 50, true);",
          "[p.getBounds(1)[2] > 0, p.getBounds(1)[3] > 0]", "[true, true]" },
        { "p.addRectangle([0, 0, 2e-38, 2e-38]); p.scaleToFit(0, 0, 50, 50, false);",
          "[p.getBounds(1)[2] > 0, p.getBounds(1)[3] > 0]", "[true, true]" },
        { "p.addRectangle([0, 0, 50, 2e-38]); p.scaleToFit(0, 0, 100, 100, false);",
          "[p.getBounds(1)[2], p.getBounds(1)[3] > 0]", "[50.0, true]" },
        // Still within what a float holds: scaled.
        { "p.addRectangle([0, 0, 1e-30, 1e-30]); p.scaleToFit(0, 0, 50, 50, false);", "p.getBounds(1)", "[0.0, 0.0, 50.0, 50.0]" },
    });
}

TEST (PathObject, AnIntersectionIsWhereTheLineLeavesTheShape)
{
    PathScript script;
    const char* square = "p.addRectangle([0, 0, 100, 100]);";

    runCases (script, {
        { square, "p.getIntersection([50, 50], [150, 50], true).map(Math.round)", "[100, 50]" },
        { square, "p.getIntersection([50, 50], [150, 50], false).map(Math.round)", "[100, 50]" },
        { square, "p.getIntersection([150, 150], [200, 150], false)", "false" },
        { "", "p.getIntersection([0, 0], [10, 10], true)", "false" },
    });
}

TEST (PathObject, AStrokedPathIsANewOutlineInTheSourcesFrame)
{
    PathScript script;
    const char* line = "p.startNewSubPath(0, 10); p.lineTo(100, 10); var before = p.toString();";
    auto stroked = [&] (const juce::String& call, const juce::String& expression)
    {
        return json (script.run (juce::String (line) + "var o = p.createStrokedPath(" + call + ");", expression));
    };

    EXPECT_EQ (stroked ("2, []", "[o.getBounds(1), p.toString() == before]"), "[[0.0, 9.0, 100.0, 2.0], true]");
    EXPECT_EQ (stroked ("2, []", "[o.contains([50, 10]), o.contains([50, 12])]"), "[true, false]");

    // Dashes of 4 with gaps of 2: a point in the first gap is outside the outline.
    EXPECT_EQ (stroked ("2, [4, 2]", "[o.contains([2, 10]), o.contains([5, 10]), o.contains([8, 10])]"), "[true, false, true]");
    EXPECT_EQ (stroked ("{\"Thickness\": 10, \"EndCapStyle\": \"square\", \"JointStyle\": \"curved\"}, []", "o.getBounds(1)"),
               "[-5.0, 5.0, 110.0, 10.0]");
    EXPECT_EQ (stroked ("{\"Thickness\": 10, \"EndCapStyle\": \"nonsense\"}, 0", "o.getBounds(1)"), "[0.0, 5.0, 100.0, 10.0]");
    EXPECT_EQ (stroked ("Math.sqrt(-1), []", "o.contains([50, 10])"), "false");

    // Patterns that would never end or give more dashes than can be drawn give only the frame.
    for (const auto* dashes : { "[0]", "[0, 0]", "[-4, Math.sqrt(-1)]", "[1e-30, 1e-30]" })
        EXPECT_EQ (stroked (juce::String ("2, ") + dashes, "[o.contains([50, 10]), o.getBounds(1)]"), "[false, [0.0, 10.0, 100.0, 0.0]]") << dashes;
}

} // namespace
} // namespace orvo::path_object_tests

namespace orvo::path_object_tests
{
namespace
{

TEST (PathObject, StoredTextsWithMalformedBytesReadThemAsSpaces)
{
    // A lead byte of a three-byte sequence before the last number: read as a character, it
    // would take the number (and at the end of a text, the terminator) with it.
    const char text[] = "m 1 2 l 3\xe9 4";
    const char base64WithBreak[] = "11.t0F......\xe9....TF";

    PathObject path (nullptr);
    path.fromString (juce::String::fromUTF8 (text, (int) sizeof (text) - 1));
    EXPECT_EQ (path.toString(), "m 1 2 l 3 4");

    // Exponents too long for the number reader keep their meaning: infinite (then limited) or 0.
    path.fromString ("m 1e6666666666 2 l 1e-00000000007777777777 1E+0000000000005");
    EXPECT_EQ (path.toString(), "m 1000000 2 l 0 100000");

    PathObject fromBase64 (nullptr);
    fromBase64.loadFromData (juce::String::fromUTF8 (base64WithBreak, (int) sizeof (base64WithBreak) - 1));
    EXPECT_EQ (fromBase64.toString(), "m 0 0");
}

} // namespace
} // namespace orvo::path_object_tests

namespace orvo::path_object_tests
{
namespace
{

/** True when every stored coordinate, control points included, is finite and within the limit. */
bool everyCoordinateWithinLimits (const juce::Path& p)
{
    const auto ok = [] (float v) { return std::isfinite (v) && std::abs (v) <= PathObject::maxCoordinate; };

    for (juce::Path::Iterator it (p); it.next();)
    {
        const float coordinates[] = { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 };
        const auto numUsed = it.elementType == juce::Path::Iterator::cubicTo ? 6
                           : it.elementType == juce::Path::Iterator::quadraticTo ? 4
                           : it.elementType == juce::Path::Iterator::closePath ? 0 : 2;

        for (int i = 0; i < numUsed; ++i)
            if (! ok (coordinates[i]))
                return false;
    }

    return true;
}

TEST (PathObject, NotANumberPastTheFirstPointOfStoredDataIsLimitedToo)
{
    // The bounds of a path step over a NaN that is not its first point, so only a look at every
    // coordinate finds it: m 0 0, l NaN 10, l 10 10 as stream bytes.
    const juce::uint8 bytes[] = { 'm', 0, 0, 0, 0,  0, 0, 0, 0,
                                  'l', 0, 0, 0xc0, 0x7f,  0, 0, 0x20, 0x41,
                                  'l', 0, 0, 0x20, 0x41,  0, 0, 0x20, 0x41 };
    juce::Array<juce::var> byteValues;

    for (auto b : bytes)
        byteValues.add ((int) b);

    const juce::MemoryBlock block (bytes, sizeof (bytes));

    const std::function<void (PathObject&)> loaders[] = {
        [&] (PathObject& p) { p.loadFromData (byteValues); },
        [&] (PathObject& p) { p.loadFromData (block.toBase64Encoding()); },
        [&] (PathObject& p) { p.fromString ("m 0 0 l nan 10 l 10 10"); },
        [&] (PathObject& p) { p.fromString ("m 0 0 q 5 nan 10 10 c 1 2 3 nan 5 6"); },
    };

    for (size_t i = 0; i < std::size (loaders); ++i)
    {
        PathObject path (nullptr);
        loaders[i] (path);
        EXPECT_TRUE (everyCoordinateWithinLimits (path.getPath())) << i << ": " << path.toString();
        EXPECT_FALSE (path.getPath().isEmpty()) << i;
    }
}

TEST (PathObject, AnInfiniteOrHugeInnerProportionOfAPieSegmentKeepsThePathWithinLimits)
{
    PathScript script;

    for (const auto* inner : { "1.0 / 0.0", "-1.0 / 0.0", "1e30", "1e12" })
    {
        script.run (juce::String ("p.addPieSegment([0, 0, 100, 100], 0, 1.5, ") + inner + ");"
                    "p.addPieSegment([10, 10, 50, 50], 0, 7, " + inner + ");", "0");
        EXPECT_TRUE (everyCoordinateWithinLimits (script.path ("p").getPath())) << inner << ": " << script.path ("p").toString().substring (0, 200);
    }

    // NaN is passed on as it is: no inner circle.
    EXPECT_EQ (json (script.run ("p.addPieSegment([0, 0, 100, 100], 0, 1.5707964, Math.sqrt(-1));", "p.getBounds(1).map(Math.round)")),
               "[50, 0, 50, 50]");
}

TEST (PathObject, RoundingCornersKeepsEveryPointWithinTheShapeWhateverFollowsAClose)
{
    PathScript script;

    // JUCE's rounding assumes a move after every close: a segment or a second close after one
    // made it write over the markers of the path it builds (the next query then crashed).
    const struct { const char* shape; const char* bounds; } cases[] = {
        { "p.addRectangle([0, 0, 10, 10]); p.lineTo(20, -20);", "[0.0, -20.0, 20.0, 30.0]" },
        { "p.addTriangle([0, 0], [10, 0], [0, 10]); p.quadraticTo(5, 20, 20, 20);", "[0.0, 0.0, 20.0, 20.0]" },
        { "p.startNewSubPath(0, 0); p.lineTo(10, 0); p.lineTo(10, 10); p.closeSubPath(); p.closeSubPath();", "[0.0, 0.0, 10.0, 10.0]" },
        // Moves at the end (the frame of setBounds) stay, and the shape still rounds.
        { "p.addRectangle([0, 0, 10, 10]); p.setBounds([-5, -5, 30, 30]);", "[-5.0, -5.0, 30.0, 30.0]" },
        { "p.startNewSubPath(3, 4);", "[3.0, 4.0, 0.0, 0.0]" },
    };

    for (const auto& c : cases)
    {
        const auto bounds = json (script.run (juce::String (c.shape) + "p.roundCorners(3);", "p.getBounds(1)"));
        EXPECT_EQ (bounds, c.bounds) << c.shape;

        const auto& rounded = script.path ("p").getPath();
        const auto frame = rounded.getBounds();

        for (juce::Path::Iterator it (rounded); it.next();)
            for (const auto point : { juce::Point<float> (it.x1, it.y1), juce::Point<float> (it.x2, it.y2) })
                if (it.elementType == juce::Path::Iterator::quadraticTo || it.elementType == juce::Path::Iterator::lineTo)
                {
                    EXPECT_TRUE (frame.expanded (0.01f).contains (point)) << c.shape << ": " << rounded.toString();
                }

        EXPECT_TRUE (std::isfinite (script.path ("p").getLength())) << c.shape;
    }

    EXPECT_EQ (json (script.run ("p.addRectangle([0, 0, 10, 10]); p.lineTo(20, -20); p.roundCorners(3);",
                                 "[p.contains([0.3, 0.3]), p.contains([5, 5])]")), "[false, true]");
}

TEST (PathObject, EveryMethodGivenOddValuesLeavesAPathThatQueriesStrokesAndDrawsSafely)
{
    PathScript script;

    const char* odd[] = { "undefined", "\"x\"", "{}", "[]", "[1]", "Math.sqrt(-1)", "1.0 / 0.0", "-1.0 / 0.0", "1e300", "-1e300",
                          "q", "[1e300, -1e300, 1e300, 1e300]", "true" };
    const struct { const char* name; int numArgs; } methods[] = {
        { "loadFromData", 1 }, { "startNewSubPath", 2 }, { "lineTo", 2 }, { "quadraticTo", 4 }, { "cubicTo", 4 },
        { "addQuadrilateral", 4 }, { "addArc", 3 }, { "addPieSegment", 4 }, { "addEllipse", 1 }, { "addRectangle", 1 },
        { "addRoundedRectangle", 2 }, { "addRoundedRectangleCustomisable", 3 }, { "addTriangle", 3 }, { "addPolygon", 4 },
        { "addArrow", 5 }, { "addStar", 5 }, { "scaleToFit", 5 }, { "roundCorners", 1 }, { "getPointOnPath", 1 },
        { "getIntersection", 3 }, { "contains", 1 }, { "getBounds", 1 }, { "setBounds", 1 }, { "createStrokedPath", 2 },
        { "fromString", 1 }, { "getYAt", 1 },
    };

    // Shapes around limited points reach a few times the coordinate limit, never more.
    const auto bound = 4.0f * PathObject::maxCoordinate;

    for (const auto& m : methods)
    {
        for (const auto* value : odd)
        {
            juce::StringArray args;

            for (int i = 0; i < m.numArgs; ++i)
                args.add (value);

            // A closed shape with a line after it, the call, then what queries, strokes and
            // rounds the result.
            const auto statements = juce::String ("p.addRectangle([0, 0, 10, 10]); p.lineTo(1e6, -1e6); var r = p.") + m.name
                                  + "(" + args.joinIntoString (", ") + "); p.getLength(); p.getBounds(1); p.toBase64();"
                                    "p.createStrokedPath(3, [2, 1]); p.roundCorners(3); p.scaleToFit(0, 0, 10, 10, true);";
            const auto start = std::chrono::steady_clock::now();
            script.run (statements, "0");
            EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2)) << statements;

            const auto& path = script.path ("p").getPath();
            auto finite = true;

            for (juce::Path::Iterator it (path); it.next();)
                for (const auto v : { it.x1, it.y1 })
                    finite = finite && std::isfinite (v) && std::abs (v) <= bound;

            EXPECT_TRUE (finite) << statements;

            juce::Image image (juce::Image::ARGB, 16, 16, true);
            juce::Graphics g (image);
            g.fillPath (path);
        }
    }
}

} // namespace
} // namespace orvo::path_object_tests
