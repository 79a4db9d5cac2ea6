// Feeds arbitrary bytes to the script Path object's readers: as the base64 text toBase64() writes,
// as an array of byte values and as the path text of toString(). Whatever loads is queried,
// stroked and filled (all of which must finish), must stay within the coordinate limit, and must
// store and load back to the same path.
#include "fuzz/FuzzCorpus.h"
#include "scripting/components/PathObject.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::ScriptingObjects::PathObject;

    juce::String pathText (bool nonZeroWinding)
    {
        juce::Path p;
        p.startNewSubPath (1.0f, 2.0f);
        p.lineTo (30.0f, 40.0f);
        p.quadraticTo (5.0f, 6.0f, 7.0f, 8.0f);
        p.cubicTo (1.0f, 2.0f, 3.0f, 4.0f, 50.0f, 60.0f);
        p.closeSubPath();
        p.addEllipse (0.0f, 0.0f, 20.0f, 10.0f);
        p.setUsingNonZeroWinding (nonZeroWinding);
        return p.toString();
    }

    juce::MemoryBlock bytesOf (const juce::Path& p)
    {
        juce::MemoryOutputStream out;
        p.writePathToStream (out);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock pathBytes()
    {
        juce::Path p;
        p.restoreFromString (pathText (true));
        return bytesOf (p);
    }

    /** A square of sides far below a pixel: fitted to any size, its scale is past the float range. */
    juce::MemoryBlock tinySquareBytes()
    {
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, 1.0e-39f, 1.0e-39f);
        return bytesOf (p);
    }

    /** Every stored coordinate, not only the bounds: they step over a NaN past the first point. */
    bool withinLimits (const juce::Path& p)
    {
        const auto ok = [] (float v) { return std::isfinite (v) && std::abs (v) <= PathObject::maxCoordinate; };

        for (juce::Path::Iterator it (p); it.next();)
        {
            const auto numUsed = it.elementType == juce::Path::Iterator::cubicTo ? 6
                               : it.elementType == juce::Path::Iterator::quadraticTo ? 4
                               : it.elementType == juce::Path::Iterator::closePath ? 0 : 2;
            const float coordinates[] = { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 };

            for (int i = 0; i < numUsed; ++i)
                if (! ok (coordinates[i]))
                    return false;
        }

        return true;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (pathBytes().toBase64Encoding())),
        FuzzCorpus::withChoice (1, pathBytes()),
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText (pathText (true))),
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText (pathText (false))),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("2000000000." + pathBytes().toBase64Encoding().fromFirstOccurrenceOf (".", false, false))),
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText ("m 1e999 0 l -1e999 nan q 1e30 1e30 0 1e30 c 1 2 3 z")),
        // A NaN past the first point, which the bounds of a path do not show.
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText ("m 0 0 l nan 10 l 10 10 q 5 nan 1 1 c 1 2 3 nan 5 6 z")),
        FuzzCorpus::withChoice (1, tinySquareBytes()),
        // Segments and closes after a close, moves at the end: what corner rounding must survive.
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText ("m 0 0 l 10 0 l 10 10 z l 20 -20 z z q 5 20 20 20 m 30 30 m 40 40")),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto choice = data[0] % 3;
    const auto* bytes = data + 1;
    const auto numBytes = size - 1;

    juce::ReferenceCountedObjectPtr<PathObject> path (new PathObject (nullptr));

    if (choice == 0)
    {
        path->loadFromData (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) numBytes));
    }
    else if (choice == 1)
    {
        juce::Array<juce::var> values;

        for (size_t i = 0; i < numBytes; ++i)
            values.add ((int) bytes[i]);

        path->loadFromData (values);
    }
    else
    {
        path->fromString (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) numBytes));
    }

    if (! withinLimits (path->getPath()))
        __builtin_trap();

    // The queries and outlines of whatever loaded.
    path->getBounds (2.0);
    path->getLength();
    path->getYAt (10.0);
    path->getPointOnPath (5.0);
    path->contains (juce::Array<juce::var> { 5.0, 5.0 });
    path->getIntersection (juce::Array<juce::var> { 0.0, 0.0 }, juce::Array<juce::var> { 100.0, 100.0 }, true);

    const auto outline = path->createStrokedPath (2.0, juce::Array<juce::var> { 3.0, 1.0 });

    auto* o = PathObject::fromVar (outline);

    if (o == nullptr || ! withinLimits (o->getPath()))
        __builtin_trap();

    // Filled as it is, stroked, and fitted into an icon (with and without its proportions; the
    // first with rounded corners).
    {
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        juce::Graphics g (image);
        g.fillPath (path->getPath());
        g.fillPath (o->getPath());

        for (const auto preserve : { true, false })
        {
            juce::ReferenceCountedObjectPtr<PathObject> fitted (new PathObject (nullptr));
            fitted->loadFromData (juce::var (path.get()));
            fitted->scaleToFit (0.0, 0.0, 16.0, 16.0, preserve);

            if (preserve)
                fitted->roundCorners (2.0);

            if (! withinLimits (fitted->getPath()))
                __builtin_trap();

            g.fillPath (fitted->getPath());
        }
    }

    // Stored and loaded back, as text of both kinds, the path is the same.
    juce::ReferenceCountedObjectPtr<PathObject> copy (new PathObject (nullptr));
    copy->loadFromData (path->toBase64());

    if (copy->toString() != path->toString() || copy->toBase64() != path->toBase64())
        __builtin_trap();

    copy->clear();
    copy->loadFromData (juce::var (path.get()));

    if (copy->toString() != path->toString())
        __builtin_trap();

    // The readable text is rounded (and -0 reads as 0), but once read back it stays the same.
    copy->fromString (path->toString());
    const auto once = copy->toString();
    copy->fromString (once);

    if (copy->toString() != once)
        __builtin_trap();

    return 0;
}
