/*
 * Builds, measures, strokes and stores one juce::Path for a script. Calls come in through the
 * lambdas registered by the constructor, which pass their raw values to the matching member; there
 * the values become limited floats and go to the path. Stored text and bytes take a longer way:
 * they are first rewritten into a form JUCE's readers can take, parsed into a temporary path, and
 * limited before they replace the held one. The held path is the state the calls share, so a
 * drawing call continues from where the one before it ended. Queries leave it as it is, and
 * stroking hands its outline to a new object.
 */
#include "scripting/components/PathObject.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/ui/PathFactory.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/objects/ScriptRingBuffer.h"

#include <cmath>
#include <cstring>
#include <string>

namespace orvo::ScriptingObjects
{

namespace PathObjectHelpers
{
    // How far a flattened curve may stray from the true one, in path units. getPointOnPath() and
    // getYAt() share it, so both walk the same line segments.
    constexpr float flatteningTolerance = 0.6f;
    constexpr float containsTolerance = 1.0f;
    constexpr float lengthTolerance = 1.0f;
    constexpr float strokeAccuracy = 1.0f;
    // A starting capacity only: the stream grows when a path needs more.
    constexpr int streamInitialSize = 256;

    /** The low 8 bits of a value's integer conversion; a double outside the 64-bit range (or not
        finite) is clamped first, so that no conversion is undefined.
    */
    juce::uint8 lowByteOf (const juce::var& value)
    {
        // Whole numbers are masked directly, since a double would lose the low bits of a large
        // one: 9007199254740993 gives 1 here, but would give 0 by way of a double. Negative
        // numbers wrap, so -1 gives 255.
        if (value.isInt() || value.isInt64() || value.isBool())
            return (juce::uint8) ((juce::int64) value & 0xff);

        auto d = (double) value;

        // This has to come before the clamp, which would let a NaN through to the integer
        // conversion and turn an infinity into an arbitrary byte.
        if (! std::isfinite (d))
            return 0;

        // The bounds lie just inside the 64-bit range of about 9.22e18. The fraction is dropped
        // towards zero before masking: 300.7 becomes 300 and gives 44, -1.5 becomes -1 and gives
        // 255.
        d = juce::jlimit (-9.0e18, 9.0e18, std::trunc (d));
        return (juce::uint8) ((juce::int64) d & 0xff);
    }

    /** A count from a script number, within 0 and the limit (NaN gives 0). */
    int limitedCount (const juce::var& value, int limit) noexcept
    {
        const auto d = (double) value;

        // Written as a negated comparison so that NaN, which compares false with everything,
        // leaves here together with zero and the negative numbers.
        if (! (d > 0.0))
            return 0;

        // The smaller value is picked while both are doubles, because converting a huge number to
        // int first would be undefined. With a limit of 4096, 5.9 gives 5 and 1e12 gives 4096.
        return (int) juce::jmin ((double) limit, d);
    }

    /** The text's bytes with every one outside ASCII made a space. Both stored text forms are
        ASCII, and JUCE's readers step over a malformed UTF-8 sequence by its lead byte, which
        at the end of a text steps past the terminator.
    */
    juce::String asciiOnly (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        std::string ascii (bytes, std::strlen (bytes));

        // Works byte by byte, so a character of two UTF-8 bytes becomes two spaces and the byte
        // length stays the same. The cast is needed where char is signed: there such bytes are
        // negative and would pass the comparison.
        for (auto& c : ascii)
            if ((unsigned char) c >= 0x80)
                c = ' ';

        return juce::String (ascii.c_str());
    }

    /** The text with every exponent of more than three digits (past leading zeros) made 999:
        JUCE's number reader multiplies the exponent up in an int, which such a text overflows.
        The value read stays what it was (infinite, or 0 for a negative exponent).
    */
    juce::String limitExponents (const juce::String& text)
    {
        const std::string in (text.toRawUTF8());
        std::string out;
        out.reserve (in.size());

        // Copies the text and stops at each 'e' or 'E' to look at the digits behind it.
        // "1e0012345" has five significant digits and comes out as "1e999", while "1e007" is
        // copied unchanged.
        for (size_t i = 0; i < in.size();)
        {
            out += in[i];

            if (in[i] != 'e' && in[i] != 'E')
            {
                ++i;
                continue;
            }

            ++i;

            // The sign is copied before the digits are counted, so a shortened exponent keeps its
            // direction: "1e-54321" becomes "1e-999".
            if (i < in.size() && (in[i] == '+' || in[i] == '-'))
                out += in[i++];

            const auto digitsStart = i;

            while (i < in.size() && in[i] == '0')
                ++i;

            const auto significantStart = i;

            while (i < in.size() && in[i] >= '0' && in[i] <= '9')
                ++i;

            // Only the digits after the leading zeros count towards the length. A short exponent
            // is copied from digitsStart, which keeps its zeros, and an 'e' with no digits behind
            // it appends nothing.
            if (i - significantStart > 3)
                out += "999";
            else
                out.append (in, digitsStart, i - digitsStart);
        }

        return juce::String (out.c_str());
    }

    /** The base64 text decoded; the byte count it claims is kept within what its characters
        carry, so that a text claiming gigabytes allocates only its own size.
    */
    juce::MemoryBlock decodeBase64 (const juce::String& text)
    {
        // JUCE's base64 form is the byte count in decimal, a dot, then the characters.
        const auto dot = text.indexOfChar ('.');

        // Without a dot there is no count to read; the empty block then loads as an empty path.
        if (dot < 0)
            return {};

        const auto characters = text.substring (dot + 1);
        const auto claimed = text.substring (0, dot).getLargeIntValue();
        // A character carries 6 bits, rounded up to whole bytes: 10 characters give (60 + 7) / 8 =
        // 8. The product is formed in 64 bits so that a long text cannot overflow it.
        const auto carried = ((juce::int64) characters.length() * 6 + 7) / 8;
        // With those 10 characters a claim of 4000000000 becomes 8, a negative one 0, and a claim
        // of 3 stays 3.
        const auto numBytes = juce::jlimit ((juce::int64) 0, carried, claimed);

        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String (numBytes) + "." + characters);
        return block;
    }

    /** The stream with the bytes JUCE's reader would skip as unknown markers left out, and
        nothing after an end marker: the same path, without the reader's assertion for each
        unknown byte (which in a debug build looks for a debugger every time).
    */
    juce::MemoryBlock withKnownMarkersOnly (const void* data, size_t numBytes)
    {
        const auto* bytes = static_cast<const char*> (data);
        juce::MemoryOutputStream out (numBytes);

        // Steps from marker to marker, not byte by byte, so that a value byte that happens to
        // equal a marker is not taken for one. For an unknown 'x', an 'm' with its 8 value bytes,
        // an 'e' and an 'l', the output is the 9 bytes of the 'm' element.
        for (size_t i = 0; i < numBytes;)
        {
            const auto marker = bytes[i];
            size_t numValueBytes = 0;

            switch (marker)
            {
                // The sizes must match what JUCE's path reader takes after each marker: one point
                // for a move or line, two for a quadratic, three for a cubic. A wrong size here
                // would put every later marker out of step.
                case 'm': case 'l':             numValueBytes = 2 * sizeof (float); break;
                case 'q':                       numValueBytes = 4 * sizeof (float); break;
                case 'b':                       numValueBytes = 6 * sizeof (float); break;
                case 'c': case 'n': case 'z':   break;
                // The end marker itself is not copied, as the reader also stops when the data runs
                // out.
                case 'e':                       return out.getMemoryBlock();
                default:                        ++i; continue;
            }

            // An element cut off by the end of the data is copied as far as it goes, so the read
            // stays inside the buffer.
            const auto available = juce::jmin (numBytes - i, 1 + numValueBytes);
            out.write (bytes + i, available);
            i += available;
        }

        return out.getMemoryBlock();
    }

    // The cast is unchecked. It relies on being used by the lambdas of registerMethods(), which a
    // PathObject registers for itself.
    PathObject* pathOf (ApiClass* a)     { return static_cast<PathObject*> (a); }

    // The one way from raw bytes to a path. Limiting has to follow the loading, because the four
    // bytes of a stored float can just as well spell a NaN or an infinity.
    juce::Path limitedPathFromBytes (const void* data, size_t numBytes)
    {
        const auto known = withKnownMarkersOnly (data, numBytes);
        juce::Path p;
        p.loadPathFromData (known.getData(), known.getSize());
        return PathObject::limitPath (p);
    }
} // namespace PathObjectHelpers


//==============================================================================
namespace
{
    // The display buffers below this area hand out their outlines as path objects.
    const bool displayBufferPathsInstalled = []
    {
        // Initialising the constant is what runs this registration, during static initialisation;
        // its value carries nothing.
        ScriptRingBuffer::setPathObjectMaker ([] (ScriptEngineOwner* owner, const juce::Path& p) -> juce::var
        {
            // The object goes into a var, which shares its ownership by reference counting, so
            // nothing here deletes it. Using setPath() puts the outline under the same limits as a
            // loaded path.
            auto* o = new PathObject (owner);
            o->setPath (p);
            return juce::var (o);
        });

        return true;
    }();
}

PathObject::PathObject (ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, 0)
{
    registerMethods();
}

PathObject::~PathObject() = default;

juce::Identifier PathObject::getObjectName() const
{
    static const juce::Identifier id ("Path");
    return id;
}

PathObject* PathObject::fromVar (const juce::var& value) noexcept
{
    // getObject() gives null for a number, a string or an undefined value, and the cast keeps it
    // null; an object of another class gives null as well. Callers therefore test the result
    // instead of the type first.
    return dynamic_cast<PathObject*> (value.getObject());
}

void PathObject::setPath (const juce::Path& newPath)
{
    path = limitPath (newPath);
}

juce::String PathObject::getDebugValue() const
{
    const auto b = path.getBounds();
    return juce::String (b.getX()) + " " + juce::String (b.getY()) + " "
         + juce::String (b.getWidth()) + " " + juce::String (b.getHeight());
}

// Ties each script name to its member. The digit in addFunction0 to addFunction5 is the number of
// script arguments and must match the lambda's parameters after the object. Members without a
// result return an empty var, which a script sees as undefined. The strings are what scripts call,
// so changing one breaks the scripts that use it.
void PathObject::registerMethods()
{
    using V = juce::var;
    using PathObjectHelpers::pathOf;

    addFunction1 ("loadFromData", [] (ApiClass* a, V data) -> V                { pathOf (a)->loadFromData (data); return {}; });
    addFunction0 ("closeSubPath", [] (ApiClass* a) -> V                        { pathOf (a)->closeSubPath(); return {}; });
    addFunction0 ("clear", [] (ApiClass* a) -> V                               { pathOf (a)->clear(); return {}; });
    addFunction2 ("startNewSubPath", [] (ApiClass* a, V x, V y) -> V           { pathOf (a)->startNewSubPath (x, y); return {}; });
    addFunction2 ("lineTo", [] (ApiClass* a, V x, V y) -> V                    { pathOf (a)->lineTo (x, y); return {}; });
    addFunction4 ("quadraticTo", [] (ApiClass* a, V cx, V cy, V x, V y) -> V   { pathOf (a)->quadraticTo (cx, cy, x, y); return {}; });
    addFunction4 ("cubicTo", [] (ApiClass* a, V c1, V c2, V x, V y) -> V       { pathOf (a)->cubicTo (c1, c2, x, y); return {}; });
    addFunction4 ("addQuadrilateral", [] (ApiClass* a, V p1, V p2, V p3, V p4) -> V
    {
        pathOf (a)->addQuadrilateral (p1, p2, p3, p4);
        return {};
    });
    addFunction3 ("addArc", [] (ApiClass* a, V area, V from, V to) -> V        { pathOf (a)->addArc (area, from, to); return {}; });
    addFunction4 ("addPieSegment", [] (ApiClass* a, V area, V from, V to, V inner) -> V
    {
        pathOf (a)->addPieSegment (area, from, to, inner);
        return {};
    });
    addFunction1 ("addEllipse", [] (ApiClass* a, V area) -> V                  { pathOf (a)->addEllipse (area); return {}; });
    addFunction1 ("addRectangle", [] (ApiClass* a, V area) -> V                { pathOf (a)->addRectangle (area); return {}; });
    addFunction2 ("addRoundedRectangle", [] (ApiClass* a, V area, V corner) -> V
    {
        pathOf (a)->addRoundedRectangle (area, corner);
        return {};
    });
    addFunction3 ("addRoundedRectangleCustomisable", [] (ApiClass* a, V area, V corners, V curves) -> V
    {
        pathOf (a)->addRoundedRectangleCustomisable (area, corners, curves);
        return {};
    });
    addFunction3 ("addTriangle", [] (ApiClass* a, V p1, V p2, V p3) -> V       { pathOf (a)->addTriangle (p1, p2, p3); return {}; });
    addFunction4 ("addPolygon", [] (ApiClass* a, V centre, V sides, V radius, V angle) -> V
    {
        pathOf (a)->addPolygon (centre, sides, radius, angle);
        return {};
    });
    addFunction5 ("addArrow", [] (ApiClass* a, V start, V end, V thickness, V width, V length) -> V
    {
        pathOf (a)->addArrow (start, end, thickness, width, length);
        return {};
    });
    addFunction5 ("addStar", [] (ApiClass* a, V centre, V points, V inner, V outer, V angle) -> V
    {
        pathOf (a)->addStar (centre, points, inner, outer, angle);
        return {};
    });
    addFunction5 ("scaleToFit", [] (ApiClass* a, V x, V y, V w, V h, V preserve) -> V
    {
        pathOf (a)->scaleToFit (x, y, w, h, preserve);
        return {};
    });
    addFunction1 ("roundCorners", [] (ApiClass* a, V radius) -> V              { pathOf (a)->roundCorners (radius); return {}; });
    addFunction1 ("getPointOnPath", [] (ApiClass* a, V distance) -> V          { return pathOf (a)->getPointOnPath (distance); });
    addFunction3 ("getIntersection", [] (ApiClass* a, V start, V end, V keepOutside) -> V
    {
        return pathOf (a)->getIntersection (start, end, keepOutside);
    });
    addFunction1 ("contains", [] (ApiClass* a, V point) -> V                   { return pathOf (a)->contains (point); });
    addFunction1 ("getBounds", [] (ApiClass* a, V scale) -> V                  { return pathOf (a)->getBounds (scale); });
    addFunction1 ("setBounds", [] (ApiClass* a, V area) -> V                   { pathOf (a)->setBounds (area); return {}; });
    addFunction0 ("getLength", [] (ApiClass* a) -> V                           { return pathOf (a)->getLength(); });
    addFunction2 ("createStrokedPath", [] (ApiClass* a, V stroke, V dash) -> V { return pathOf (a)->createStrokedPath (stroke, dash); });
    addFunction0 ("toString", [] (ApiClass* a) -> V                            { return pathOf (a)->toString(); });
    addFunction0 ("toBase64", [] (ApiClass* a) -> V                            { return pathOf (a)->toBase64(); });
    addFunction1 ("fromString", [] (ApiClass* a, V text) -> V
    {
        // JUCE turns a NaN or infinite number into text through an int conversion, which such
        // a value overflows: it reads as no text.
        const auto isNonFinite = text.isDouble() && ! std::isfinite ((double) text);
        pathOf (a)->fromString (isNonFinite ? juce::String() : text.toString());
        return {};
    });
    addFunction1 ("getYAt", [] (ApiClass* a, V x) -> V                         { return pathOf (a)->getYAt (x); });
}

//==============================================================================
float PathObject::sanitisedNumber (const juce::var& value) noexcept
{
    // Infinities become 0 here, before a later limit could clamp them: an infinite x gives 0,
    // whereas 2000000 passes through and is left for limitCoordinate() to bring down to 1000000.
    auto f = (float) (double) value;
    return FloatSanitizers::sanitizeFloatNumber (f);
}

float PathObject::limitCoordinate (float value) noexcept
{
    // A NaN has to be caught first, since both comparisons of the clamp are false for it and it
    // would come out unchanged. Infinities need no test and end at plus or minus maxCoordinate.
    if (std::isnan (value))
        return 0.0f;

    return juce::jlimit (-maxCoordinate, maxCoordinate, value);
}

juce::Path PathObject::limitPath (const juce::Path& source)
{
    const auto inRange = [] (float v) { return std::isfinite (v) && std::abs (v) <= maxCoordinate; };

    // Every stored coordinate is looked at: the bounds step over a NaN that is not the first
    // point. A path within the limits needs no copy, so that stored paths come back bit for bit.
    const auto needsLimiting = [&]
    {
        // A first pass that only looks, and stops at the first coordinate out of range.
        for (juce::Path::Iterator it (source); it.next();)
        {
            switch (it.elementType)
            {
                // The cases fall through from the last point to the first: a cubic tests its
                // third, second and first point, a quadratic two, a move or line one. Their order
                // must therefore stay as it is.
                case juce::Path::Iterator::cubicTo:         if (! inRange (it.x3) || ! inRange (it.y3)) return true; [[fallthrough]];
                case juce::Path::Iterator::quadraticTo:     if (! inRange (it.x2) || ! inRange (it.y2)) return true; [[fallthrough]];
                case juce::Path::Iterator::startNewSubPath:
                case juce::Path::Iterator::lineTo:          if (! inRange (it.x1) || ! inRange (it.y1)) return true; break;
                case juce::Path::Iterator::closePath:
                default:                                    break;
            }
        }

        return false;
    }();

    if (! needsLimiting)
        return source;

    juce::Path limited;
    // The winding rule is not among the elements the iterator returns, so it is carried over by
    // hand; without it a path with holes could come back filled.
    limited.setUsingNonZeroWinding (source.isUsingNonZeroWinding());
    const auto l = [] (float v) { return limitCoordinate (v); };

    // Rebuilds the path element by element in the same order, so sub-paths and closes stay where
    // they were and only coordinates change: a point (2000000, NaN) becomes (1000000, 0).
    for (juce::Path::Iterator it (source); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: limited.startNewSubPath (l (it.x1), l (it.y1)); break;
            case juce::Path::Iterator::lineTo:          limited.lineTo (l (it.x1), l (it.y1)); break;
            case juce::Path::Iterator::quadraticTo:     limited.quadraticTo (l (it.x1), l (it.y1), l (it.x2), l (it.y2)); break;
            case juce::Path::Iterator::cubicTo:         limited.cubicTo (l (it.x1), l (it.y1), l (it.x2), l (it.y2), l (it.x3), l (it.y3)); break;
            case juce::Path::Iterator::closePath:       limited.closeSubPath(); break;
            default:                                    break;
        }
    }

    return limited;
}

bool PathObject::readPair (const juce::var& value, juce::Point<float>& result)
{
    auto* array = value.getArray();

    // The result is left untouched here. Callers read all their pairs before they touch the path,
    // so one argument that is no array means that nothing is added.
    if (array == nullptr)
        return false;

    // Missing elements read as 0.
    result = { limitCoordinate ((float) (double) (*array)[0]), limitCoordinate ((float) (double) (*array)[1]) };
    return true;
}

juce::Rectangle<float> PathObject::limitedRectangle (const juce::var& area)
{
    const auto r = ScriptValueConversion::toRectangle (area);
    // Position and size are limited one by one, so the right or bottom edge, being their sum, can
    // still reach twice maxCoordinate.
    return { limitCoordinate (r.getX()), limitCoordinate (r.getY()), limitCoordinate (r.getWidth()), limitCoordinate (r.getHeight()) };
}

juce::Point<float> PathObject::limitedPoint (const juce::var& point)
{
    const auto p = ScriptValueConversion::toPoint (point);
    return { limitCoordinate (p.x), limitCoordinate (p.y) };
}

float PathObject::limitedAngle (const juce::var& value) noexcept
{
    // NaN and infinities are already 0 when the clamp sees them; a finite 1000 becomes 628 and
    // -1000 becomes -628.
    return juce::jlimit (-maxRadians, maxRadians, sanitisedNumber (value));
}

//==============================================================================
void PathObject::loadFromData (const juce::var& data)
{
    if (data.isString())
    {
        // The text is reduced to ASCII before anything parses it. A string that does not decode
        // still replaces the path, with an empty one.
        const auto block = PathObjectHelpers::decodeBase64 (PathObjectHelpers::asciiOnly (data.toString()));
        path = PathObjectHelpers::limitedPathFromBytes (block.getData(), block.getSize());
    }
    else if (auto* array = data.getArray())
    {
        // The block's memory starts uninitialised, and the loop below fills one byte for each
        // array element. An empty array gives an empty block and so clears the path.
        juce::MemoryBlock block ((size_t) array->size());
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        for (int i = 0; i < array->size(); ++i)
            bytes[i] = PathObjectHelpers::lowByteOf (array->getReference (i));

        path = PathObjectHelpers::limitedPathFromBytes (block.getData(), block.getSize());
    }
    else if (auto* other = fromVar (data))
    {
        // Copied without limiting, since the other object already keeps its path within the
        // limits. Later changes to the other object do not show here.
        path = other->path;
    }
}

void PathObject::closeSubPath()
{
    path.closeSubPath();
}

void PathObject::clear()
{
    path.clear();
}

void PathObject::startNewSubPath (const juce::var& x, const juce::var& y)
{
    // The two steps do different work: the first turns NaN and infinities into 0, the second
    // clamps large finite values.
    path.startNewSubPath (limitCoordinate (sanitisedNumber (x)), limitCoordinate (sanitisedNumber (y)));
}

void PathObject::lineTo (const juce::var& x, const juce::var& y)
{
    path.lineTo (limitCoordinate (sanitisedNumber (x)), limitCoordinate (sanitisedNumber (y)));
}

void PathObject::quadraticTo (const juce::var& cx, const juce::var& cy, const juce::var& x, const juce::var& y)
{
    // Limits without sanitising first, so an infinite value ends at maxCoordinate here, while
    // lineTo() makes it 0. NaN gives 0 in both.
    const auto l = [] (const juce::var& v) { return limitCoordinate ((float) (double) v); };
    path.quadraticTo (l (cx), l (cy), l (x), l (y));
}

void PathObject::cubicTo (const juce::var& cxy1, const juce::var& cxy2, const juce::var& x, const juce::var& y)
{
    juce::Point<float> c1, c2;

    // Both control points come as [x, y] arrays and the end point as two plain numbers. If either
    // control point is no array, no segment is added.
    if (readPair (cxy1, c1) && readPair (cxy2, c2))
        path.cubicTo (c1, c2, { limitCoordinate ((float) (double) x), limitCoordinate ((float) (double) y) });
}

void PathObject::addQuadrilateral (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3, const juce::var& xy4)
{
    juce::Point<float> p1, p2, p3, p4;

    if (readPair (xy1, p1) && readPair (xy2, p2) && readPair (xy3, p3) && readPair (xy4, p4))
        path.addQuadrilateral (p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y);
}

void PathObject::addArc (const juce::var& area, const juce::var& fromRadians, const juce::var& toRadians)
{
    const auto r = limitedRectangle (area);
    // The final true starts a new sub-path, so no line joins the arc to the point before it. JUCE
    // builds an arc in small steps of angle, so the limited angles also bound the element count:
    // from -628 to 628 is about 200 turns.
    path.addArc (r.getX(), r.getY(), r.getWidth(), r.getHeight(), limitedAngle (fromRadians), limitedAngle (toRadians), true);
}

void PathObject::addPieSegment (const juce::var& area, const juce::var& fromRadians, const juce::var& toRadians,
                                const juce::var& innerCircleProportionalSize)
{
    // NaN is passed on (it gives no inner circle); an infinite proportion would make the inner
    // circle's coordinates infinite and NaN, a huge one too large: limited, then the path.
    auto proportion = (float) (double) innerCircleProportionalSize;

    if (! std::isnan (proportion))
        proportion = limitCoordinate (proportion);

    path.addPieSegment (limitedRectangle (area), limitedAngle (fromRadians), limitedAngle (toRadians), proportion);

    // The bounds serve as a quick test of whether the whole path has to be limited. The condition
    // is a negated "in range" so that a NaN in the bounds also leads to limiting.
    const auto b = path.getBounds();
    const auto inRange = [] (float v) { return std::abs (v) <= maxCoordinate; };

    if (! (inRange (b.getX()) && inRange (b.getY()) && inRange (b.getRight()) && inRange (b.getBottom())))
        path = limitPath (path);
}

void PathObject::addEllipse (const juce::var& area)
{
    path.addEllipse (limitedRectangle (area));
}

void PathObject::addRectangle (const juce::var& area)
{
    path.addRectangle (limitedRectangle (area));
}

void PathObject::addRoundedRectangle (const juce::var& area, const juce::var& cornerSize)
{
    path.addRoundedRectangle (limitedRectangle (area), limitCoordinate ((float) (double) cornerSize));
}

void PathObject::addRoundedRectangleCustomisable (const juce::var& area, const juce::var& cornerSizeXY, const juce::var& boolCurves)
{
    juce::Point<float> corner;
    auto* curves = boolCurves.getArray();

    if (! readPair (cornerSizeXY, corner) || curves == nullptr)
        return;

    const auto r = limitedRectangle (area);
    // The flags stand for top left, top right, bottom left and bottom right. Missing ones read as
    // false and leave a square corner, so [true] rounds the top left corner alone.
    path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner.x, corner.y,
                              (bool) (*curves)[0], (bool) (*curves)[1], (bool) (*curves)[2], (bool) (*curves)[3]);
}

void PathObject::addTriangle (const juce::var& xy1, const juce::var& xy2, const juce::var& xy3)
{
    juce::Point<float> p1, p2, p3;

    if (readPair (xy1, p1) && readPair (xy2, p2) && readPair (xy3, p3))
        path.addTriangle (p1, p2, p3);
}

void PathObject::addPolygon (const juce::var& centre, const juce::var& numSides, const juce::var& radius, const juce::var& angle)
{
    // The count decides how many elements are added, hence its own limit: 6.9 sides give 6, a
    // million give 4096. The angle only turns the shape, so the coordinate limit is enough for it.
    path.addPolygon (limitedPoint (centre), PathObjectHelpers::limitedCount (numSides, maxPolygonSides),
                     limitCoordinate ((float) (double) radius), limitCoordinate ((float) (double) angle));
}

void PathObject::addArrow (const juce::var& start, const juce::var& end, const juce::var& thickness,
                           const juce::var& headWidth, const juce::var& headLength)
{
    const auto l = [] (const juce::var& v) { return limitCoordinate ((float) (double) v); };
    path.addArrow ({ limitedPoint (start), limitedPoint (end) }, l (thickness), l (headWidth), l (headLength));
}

void PathObject::addStar (const juce::var& centre, const juce::var& numPoints, const juce::var& innerRadius,
                          const juce::var& outerRadius, const juce::var& angle)
{
    const auto l = [] (const juce::var& v) { return limitCoordinate ((float) (double) v); };
    path.addStar (limitedPoint (centre), PathObjectHelpers::limitedCount (numPoints, maxPolygonSides), l (innerRadius), l (outerRadius), l (angle));
}

void PathObject::scaleToFit (const juce::var& x, const juce::var& y, const juce::var& width, const juce::var& height,
                             const juce::var& preserveProportions)
{
    const auto l = [] (const juce::var& v) { return limitCoordinate ((float) (double) v); };
    const auto bounds = path.getBounds();
    const auto preserve = (bool) preserveProportions;

    // Without kept proportions a side of no extent would be scaled by an infinite factor: such a
    // path is left as it is.
    if (! preserve && (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f))
        return;

    // The transform is tried on a copy, so that a fit that fails leaves the held path untouched.
    auto fitted = path;
    // A path of 10 by 20 fitted into 100 by 100 with kept proportions is scaled by 5 to 50 by 100
    // and centred, 25 from the left. Without them it is scaled by 10 and 5 and fills the area.
    fitted.applyTransform (path.getTransformToScaleToFit (l (x), l (y), l (width), l (height), preserve, juce::Justification::centred));

    // A path far below a pixel is left as it is too: its factor is more than a float holds,
    // and its points would all be NaN (which limiting would collapse to one point at 0).
    if (PathFactory::hasOnlyFinitePoints (fitted))
        path = limitPath (fitted);
}

void PathObject::roundCorners (const juce::var& radius)
{
    // JUCE's rounding reads and writes the path's raw elements expecting a move after every
    // close and none at the end: a segment or a second close after a close made it overwrite
    // markers of the path it builds, a move at the end made it read past it. The path is
    // rounded in that form (the same shape), and its moves at the end are put back after.
    juce::Path roundable;
    // The rebuilt path starts with JUCE's default winding rule, so the source's is copied.
    roundable.setUsingNonZeroWinding (path.isUsingNonZeroWinding());
    // Holds moves back until a drawing or closing element follows them; what is still in here
    // after the loop are the moves at the end.
    juce::Array<juce::Point<float>> movesAtEnd;
    juce::Point<float> subPathStart;
    auto afterClose = false;

    // With points A to D, "move A, line B, close, line C, move D" is rebuilt as "move A, line B,
    // close, move A, line C", and D stays in movesAtEnd.
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType != juce::Path::Iterator::startNewSubPath)
        {
            // The whole run of held moves is written, not just the last one, because the earlier
            // ones still count towards the bounds.
            for (const auto& m : movesAtEnd)
                roundable.startNewSubPath (m);

            movesAtEnd.clearQuick();
        }

        // After a close, drawing continues from the start of the closed sub-path, so a move to
        // that point states what was implied and does not alter the shape.
        if (afterClose && (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
                           || it.elementType == juce::Path::Iterator::cubicTo))
            roundable.startNewSubPath (subPathStart);

        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: movesAtEnd.add ({ it.x1, it.y1 }); subPathStart = { it.x1, it.y1 }; break;
            case juce::Path::Iterator::lineTo:          roundable.lineTo (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo:     roundable.quadraticTo (it.x1, it.y1, it.x2, it.y2); break;
            case juce::Path::Iterator::cubicTo:         roundable.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3); break;
            // A second close directly after the first has nothing left to close and is dropped.
            case juce::Path::Iterator::closePath:       if (! afterClose) roundable.closeSubPath(); break;
            default:                                    break;
        }

        afterClose = it.elementType == juce::Path::Iterator::closePath;
    }

    path = roundable.createPathWithRoundedCorners (limitCoordinate ((float) (double) radius));

    // The two corner points that setBounds() adds are such moves. Without putting them back,
    // rounding would shrink the bounds to the drawn shape.
    for (const auto& m : movesAtEnd)
        path.startNewSubPath (m);
}

//==============================================================================
juce::var PathObject::getPointOnPath (const juce::var& distance) const
{
    // A distance that is NaN or infinite is measured as 0, the start of the path.
    const auto p = path.getPointAlongPath (sanitisedNumber (distance), {}, PathObjectHelpers::flatteningTolerance);
    return juce::Array<juce::var> { p.x, p.y };
}

juce::var PathObject::getIntersection (const juce::var& start, const juce::var& end, const juce::var& keepSectionOutsidePath) const
{
    const auto s = limitedPoint (start);
    const auto e = limitedPoint (end);

    // Raised a little so that a line starting on an edge counts as crossing it.
    const juce::Line<float> line (s.x, s.y - 0.001f, e.x, e.y);

    // Clipping gives back a line whether or not there is a crossing, so a miss has to be told
    // apart first.
    if (! path.intersectsLine (line, 1.0f))
        return false;

    const auto keepOutside = (bool) keepSectionOutsidePath;
    const auto clipped = path.getClippedLine (line, keepOutside);
    // The crossing is the end of the kept section that lies on the edge. In a square from 0 to 10,
    // a line from (5, 5) to (20, 5) crosses near (10, 5): keeping the outside, that is where the
    // kept section starts; keeping the inside, where it ends.
    const auto p = keepOutside ? clipped.getStart() : clipped.getEnd();
    return juce::Array<juce::var> { p.x, p.y };
}

bool PathObject::contains (const juce::var& point) const
{
    return path.contains (limitedPoint (point), PathObjectHelpers::containsTolerance);
}

juce::var PathObject::getBounds (const juce::var& scaleFactor) const
{
    const auto factor = (float) (double) scaleFactor;
    // Position and size are both scaled, about the origin: bounds of 10, 20, 30, 40 with a factor
    // of 2 give 20, 40, 60, 80. The path itself is not scaled.
    return ScriptValueConversion::fromRectangle (path.getBoundsTransformed (juce::AffineTransform::scale (factor)).toDouble(),
                                                 rectangleAsObject);
}

void PathObject::setBounds (const juce::var& area)
{
    const auto r = limitedRectangle (area);
    // A move draws nothing but counts towards the bounds, so the area is added to them and they
    // cannot shrink. The current point ends up at the bottom right corner, where a lineTo() coming
    // next would begin.
    path.startNewSubPath (r.getTopLeft());
    // The corner is limited again because it is a sum: an x and a width of 1000000 each would put
    // it at 2000000.
    path.startNewSubPath (limitCoordinate (r.getRight()), limitCoordinate (r.getBottom()));
}

float PathObject::getLength() const
{
    return path.getLength (juce::AffineTransform::scale (1.0f), PathObjectHelpers::lengthTolerance);
}

juce::var PathObject::createStrokedPath (const juce::var& strokeData, const juce::var& dashData) const
{
    juce::PathStrokeType stroke (1.0f);

    if (auto* object = strokeData.getDynamicObject())
    {
        // The positions in these two lists are cast to JUCE's enums below, so their order must
        // stay that of the enumerators.
        static const juce::StringArray endCaps { "butt", "square", "rounded" };
        static const juce::StringArray joints { "mitered", "curved", "beveled" };

        // An unknown or missing name has the index -1, which is raised to 0: butt ends, and
        // mitered joints in the next line. The comparison is case-sensitive.
        const auto endCap = juce::jmax (0, endCaps.indexOf (object->getProperty ("EndCapStyle").toString()));
        const auto joint = juce::jmax (0, joints.indexOf (object->getProperty ("JointStyle").toString()));

        // A missing "Thickness" reads as 0, not as the 1 that the stroke was first given.
        stroke = juce::PathStrokeType (limitCoordinate (sanitisedNumber (object->getProperty ("Thickness"))),
                                       (juce::PathStrokeType::JointStyle) joint,
                                       (juce::PathStrokeType::EndCapStyle) endCap);
    }
    else
    {
        stroke = juce::PathStrokeType (limitCoordinate (sanitisedNumber (strokeData)));
    }

    auto* outline = new PathObject (getScriptProcessor());
    // The var takes hold of the new object at once, so it is owned from here on whichever branch
    // runs.
    juce::var result (outline);
    juce::Path stroked;

    if (auto* dashes = dashData.getArray(); dashes != nullptr && ! dashes->isEmpty())
    {
        juce::Array<float> lengths;
        double patternLength = 0.0;

        // Lengths that are no finite positive number add nothing to the pattern.
        for (const auto& d : *dashes)
        {
            // A rejected length stays in the list as 0 instead of being left out, because dashes
            // and gaps alternate by position: [4, -2, 3] becomes 4, 0, 3, and the 3 is still a
            // dash.
            const auto length = juce::jmax (0.0f, limitCoordinate (sanitisedNumber (d)));
            lengths.add (length);
            patternLength += length;
        }

        // A pattern of no length would never end, and one far finer than the path would make
        // more dashes than can be drawn: both give no outline.
        const auto numDashes = patternLength > 0.0 ? (double) path.getLength() / patternLength * lengths.size() : 0.0;

        // The count includes gaps. A path of length 300 with the pattern [5, 10] gives 300 / 15 *
        // 2 = 40 and is stroked; with [0.01, 0.01] it gives 30000, above maxDashes, and the
        // outline stays empty.
        if (patternLength > 0.0 && numDashes <= (double) maxDashes)
            stroke.createDashedStroke (stroked, path, lengths.getRawDataPointer(), lengths.size(), {}, PathObjectHelpers::strokeAccuracy);
    }
    else
    {
        stroke.createStrokedPath (stroked, path, {}, PathObjectHelpers::strokeAccuracy);
    }

    // Two moves at the corners of the source's bounds make the outline's bounds cover them, even
    // when no dash was drawn, so that both paths fit an area alike.
    const auto frame = path.getBounds();
    stroked.startNewSubPath (frame.getTopLeft());
    stroked.startNewSubPath (frame.getBottomRight());
    // Limited once more, since a stroke reaches outwards: an edge at 1000000 with a thickness of
    // 1000000 would extend to 1500000.
    outline->setPath (stroked);
    return result;
}

juce::String PathObject::toString() const
{
    return path.toString();
}

juce::String PathObject::toBase64() const
{
    // Writes the path in JUCE's binary form and encodes it as a byte count, a dot and characters,
    // which is the form decodeBase64() takes apart in loadFromData().
    juce::MemoryOutputStream out (PathObjectHelpers::streamInitialSize);
    path.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

void PathObject::fromString (const juce::String& text)
{
    juce::Path restored;
    // Both rewrites have to come before the parse, which is the step they protect. A number with
    // an exponent of 5000 then reads as infinite, and limitPath() brings it to maxCoordinate. An
    // empty text leaves an empty path.
    restored.restoreFromString (PathObjectHelpers::limitExponents (PathObjectHelpers::asciiOnly (text)));
    path = limitPath (restored);
}

juce::var PathObject::getYAt (const juce::var& x) const
{
    const auto xPos = (float) (double) x;

    // Curves are walked as short straight segments, in drawing order, and the first one over x
    // decides. A NaN x fails the comparisons below and finds none.
    for (juce::PathFlatteningIterator it (path, {}, PathObjectHelpers::flatteningTolerance); it.next();)
    {
        // Segments that close a sub-path take no part, so x under such an edge alone gives
        // undefined.
        if (it.closesSubPath)
            continue;

        // The range includes the segment's left end but not its right one, so a shared point
        // belongs to the segment that starts there. It is empty when x2 is not greater than x1,
        // which skips vertical and right-to-left segments and keeps the division below from
        // dividing by zero.
        if (it.x1 <= xPos && xPos < juce::jmax (it.x1, it.x2))
        {
            // Linear interpolation between the ends: on a segment from (0, 0) to (10, 20), an x of
            // 2.5 gives 20 * 2.5 / 10 = 5.
            const auto y = it.y1 + (it.y2 - it.y1) * (xPos - it.x1) / (it.x2 - it.x1);

            if (y == -1.0f)
                return {};

            return y;
        }
    }

    return {};
}

} // namespace orvo::ScriptingObjects
