#include "scripting/components/SVGObject.h"

#include "engine/foundation/compression/ZCompressor.h"

#include <atomic>
#include <thread>

namespace orvo::svg_object_tests
{
namespace
{

using ScriptingObjects::SVGObject;

const juce::Colour squareGreen (0xff00ff00);

/** A green square of ten units, with a comment before it as drawing programs write. */
const char* squareDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a square -->
<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
  <rect x="0" y="0" width="10" height="10" fill="#00ff00"/>
</svg>)";

juce::ReferenceCountedObjectPtr<SVGObject> parsedSVG (const juce::String& data)
{
    juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, data));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return svg;
}

juce::Image drawSquareInto (SVGObject& svg, juce::Rectangle<float> bounds, float opacity = 1.0f)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    svg.draw (g, bounds, opacity);
    return image;
}

int countDrawnPixels (const juce::Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).isTransparent() ? 0 : 1;

    return n;
}

//==============================================================================
TEST (SVGObject, TheImageIsParsedOnTheMessageThreadAndDrawsNothingBefore)
{
    juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, SVGObject::encode (squareDocument)));

    EXPECT_EQ (svg->getDrawable(), nullptr) << "parsed later, on the message thread";
    EXPECT_EQ (countDrawnPixels (drawSquareInto (*svg, { 0, 0, 100, 100 })), 0);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NE (svg->getDrawable(), nullptr);
    EXPECT_EQ (svg->getObjectName().toString(), "SVG");
}

TEST (SVGObject, AnotherAspectRatioKeepsTheProportionsAndCentresTheImage)
{
    struct Case
    {
        juce::Rectangle<float> bounds;
        juce::Rectangle<int> expected;
    };

    const Case cases[] = {
        { { 0, 0, 100, 50 }, { 25, 0, 50, 50 } },    // wider: centred horizontally
        { { 10, 0, 40, 100 }, { 10, 30, 40, 40 } },  // taller: centred vertically
        { { 0, 0, 100, 100 }, { 0, 0, 100, 100 } },
    };

    for (const auto& c : cases)
    {
        auto svg = parsedSVG (SVGObject::encode (squareDocument));
        const auto image = drawSquareInto (*svg, c.bounds);

        const auto inner = c.expected.reduced (1);
        EXPECT_EQ (image.getPixelAt (inner.getX(), inner.getY()), squareGreen) << c.bounds.toString();
        EXPECT_EQ (image.getPixelAt (inner.getRight() - 1, inner.getBottom() - 1), squareGreen) << c.bounds.toString();
        EXPECT_NEAR (countDrawnPixels (image), c.expected.getWidth() * c.expected.getHeight(), 2 * (c.expected.getWidth() + c.expected.getHeight()))
            << "nothing outside the fitted square: " << c.bounds.toString();
        EXPECT_EQ (svg->getLastBounds(), c.bounds);
    }
}

TEST (SVGObject, TheSameBoundsFitTheImageOnlyOnceAndOtherBoundsFitItAgain)
{
    auto svg = parsedSVG (SVGObject::encode (squareDocument));
    drawSquareInto (*svg, { 0, 0, 100, 100 });

    // Were the image fitted again, the transform set here would be replaced.
    svg->getDrawable()->setTransform ({});
    auto image = drawSquareInto (*svg, { 0, 0, 100, 100 });
    EXPECT_EQ (image.getPixelAt (5, 5), squareGreen);
    EXPECT_TRUE (image.getPixelAt (50, 50).isTransparent()) << "the same bounds: not refitted";

    image = drawSquareInto (*svg, { 0, 0, 100, 99 });
    EXPECT_EQ (image.getPixelAt (50, 50), squareGreen) << "other bounds: refitted";

    // Nothing fits into empty bounds: the image is not drawn where the last call put it.
    EXPECT_EQ (countDrawnPixels (drawSquareInto (*svg, { 50, 50, 0, 0 })), 0);
}

TEST (SVGObject, AnImageOfFarReachingShapesFittedIntoAThinAreaDrawsOnlyThere)
{
    // Fitted, a pixel of the image is a hundred million of its units: the whole area JUCE
    // may draw into, taken into those units, overflows an integer.
    auto svg = parsedSVG (SVGObject::encode (R"(<svg xmlns="http://www.w3.org/2000/svg"><circle r="9e7" fill="#00ff00"/></svg>)"));
    ASSERT_NE (svg->getDrawable(), nullptr);

    const juce::Rectangle<float> cases[] = { { 0, 0, 1, 100 }, { 0, 0, 100, 1 }, { 49, 49, 2, 2 } };

    for (const auto& bounds : cases)
    {
        const auto image = drawSquareInto (*svg, bounds);
        EXPECT_GT (countDrawnPixels (image), 0) << bounds.toString();
        EXPECT_LE (countDrawnPixels (image), 9) << bounds.toString();
    }
}

TEST (SVGObject, AnImageScaledPastTheLimitToFillItsAreaDrawsNothing)
{
    struct Case { const char* radius; bool draws; };
    const Case cases[] = { { "3e-31", false }, { "1e-7", false }, { "0.001", true } };

    for (const auto& c : cases)
    {
        auto svg = parsedSVG (SVGObject::encode (juce::String (R"(<svg xmlns="http://www.w3.org/2000/svg"><circle r=")")
                                                 + c.radius + R"(" fill="#00ff00"/></svg>)"));
        ASSERT_NE (svg->getDrawable(), nullptr);
        EXPECT_EQ (countDrawnPixels (drawSquareInto (*svg, { 0, 0, 100, 100 })) > 0, c.draws) << c.radius;
    }
}

TEST (SVGObject, TheOpacityScalesTheImagesAlpha)
{
    auto svg = parsedSVG (SVGObject::encode (squareDocument));
    const auto p = drawSquareInto (*svg, { 0, 0, 100, 100 }, 0.5f).getPixelAt (50, 50);
    EXPECT_NEAR (p.getAlpha(), 128, 2);
}

TEST (SVGObject, DataThatIsNoCompressedSVGDocumentGivesAnObjectThatDrawsNothing)
{
    juce::MemoryBlock plain (squareDocument, strlen (squareDocument));
    const char brokenUtf8[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>\xc3\x28</text></svg>";

    const juce::String cases[] = {
        {},
        "not base64 at all",
        plain.toBase64Encoding(),                               // not compressed
        SVGObject::encode ("this is no XML"),
        SVGObject::encode ("<html><body/></html>"),             // XML, not SVG
        SVGObject::encode (juce::String (juce::CharPointer_UTF8 (brokenUtf8))),
        SVGObject::encode (juce::String (squareDocument).dropLastCharacters (8)),   // cut off
        SVGObject::encode (juce::String::repeatedString ("<g>", 5000) + "</g>"), // too deep to parse safely
    };

    for (const auto& data : cases)
    {
        auto svg = parsedSVG (data);
        EXPECT_EQ (svg->getDrawable(), nullptr) << data.substring (0, 60);
        EXPECT_EQ (countDrawnPixels (drawSquareInto (*svg, { 0, 0, 100, 100 })), 0) << data.substring (0, 60);
    }

    // A text claiming far more bytes than it carries takes only its own size, and reads its
    // own bytes.
    const auto encoded = SVGObject::encode (squareDocument);
    const auto characters = encoded.fromFirstOccurrenceOf (".", false, false);
    EXPECT_EQ (SVGObject::decode ("18446744073709551615." + characters), juce::String (squareDocument));
    EXPECT_EQ (SVGObject::decode ("99999999999999999999999999." + characters), juce::String (squareDocument));
    EXPECT_TRUE (SVGObject::decode ("-5." + characters).isEmpty());

    // Bytes that are no UTF-8 never become the text.
    juce::MemoryBlock bytes (brokenUtf8, sizeof (brokenUtf8) - 1);
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (0, 19);
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (bytes, frame).wasOk());
    EXPECT_TRUE (SVGObject::decode (frame.toBase64Encoding()).isEmpty());
    EXPECT_EQ (SVGObject::decode (SVGObject::encode (squareDocument)), juce::String (squareDocument));
}

// JUCE's parser follows references recursively and keeps its shapes' bounds as integers:
// documents whose references loop or multiply are refused (they overflowed the stack or ran
// for ever), and so are coordinates that may pass the integer range; the others draw.
TEST (SVGObject, DocumentsWhoseReferencesLoopOrMultiplyOrWhoseCoordinatesOverflowDrawNothing)
{
    const juce::String head (R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">)");

    juce::String multiplying = "<defs><rect id=\"l0\" width=\"10\" height=\"10\" fill=\"#00ff00\"/>";

    for (int level = 1; level < 12; ++level)
    {
        multiplying << "<g id=\"l" << level << "\">";

        for (int i = 0; i < 4; ++i)
            multiplying << "<use xlink:href=\"#l" << (level - 1) << "\"/>";

        multiplying << "</g>";
    }

    multiplying << "</defs><use xlink:href=\"#l11\"/>";

    struct Case { juce::String body; bool draws; };

    const Case cases[] = {
        { R"svg(<use xlink:href="#a" id="a"/>)svg", false },
        { R"svg(<g id="a"><use xlink:href="#a"/></g>)svg", false },
        { R"svg(<defs><linearGradient id="a" xlink:href="#b"/><linearGradient id="b" xlink:href="#a"/></defs><rect width="10" height="10" fill="url(#a)"/>)svg", false },
        { R"svg(<clipPath id="c"><rect width="10" height="10" style="clip-path: url(#c)"/></clipPath><rect width="10" height="10" fill="#00ff00" clip-path="url(#c)"/>)svg", false },
        { multiplying, false },   // 4^11 rectangles
        // Coordinates past the integer bounds of the parser's shapes, as they are or scaled.
        { R"svg(<path d="M1e38 1e38 L 0 0 z"/>)svg", false },
        { R"svg(<path d="M1e-0000000000000000000000000001 1e-2222222222222 L 0 0 z"/>)svg", false },   // past the reader's exponents
        { R"svg(<g transform="scale(1e5)"><g transform="matrix(1e5 0 0 1e5 0 0)"><rect width="10" height="10"/></g></g>)svg", false },
        { R"svg(<svg viewBox="0 0 1e-9 1e-9" width="10" height="10"><rect width="1" height="1"/></svg>)svg", false },
        // Zero with a huge exponent is zero, and the arcs after it still count.
        { R"svg(<path d="M0 0 A 1 00e330 0 1 0 0 1 A 3 1e-30 0 1 0 0 2" stroke="#000"/>)svg", false },
        { R"svg(<path d="M0 0 L 0e-0000000600000000000001 1" stroke="#000"/>)svg", false },   // still past the reader
        { R"svg(<path d="M0 0 L 00e3399999999999 1" stroke="#000000"/>)svg", false },   // zero, but past the reader's exponents
        // A transform's arguments count by their places, numbers or not.
        { R"svg(<g transform="matrix(1,0,0,(,x,1e34)"><rect width="10" height="10"/></g>)svg", false },
        { R"svg(<g transform="scaleX(1e5)"><g transform="scale(1e5)"><rect width="10" height="10"/></g></g>)svg", false },
        { R"svg(<g transform="matri(0,0,0,0,0,1e22222222222) scale(2)"><rect width="10" height="10"/></g>)svg", false },
        // An arc with a tiny radius is scaled up to reach its end: half an ellipse 1e30 wide.
        { R"svg(<path d="M0 0 A 3 1e-30 0 1 0 0 1" stroke="#000"/>)svg", false },
        { R"svg(<path d="M0 10 A 5 5 0 0 1 10 10 z" fill="#00ff00"/><rect width="10" height="10"/>)svg", true },
        { R"svg(<g transform="translate(5 5) rotate(45 5 5) scale(2)"><rect width="10" height="10" fill="#00ff00"/></g><rect width="10" height="10"/>)svg", true },
        { R"svg(<defs><rect id="r" width="10" height="10" fill="#00ff00"/></defs><use xlink:href="#r"/><use xlink:href="#r"/>)svg", true },
        // Gradients JUCE would divide by zero for, or draw wider than an integer, fill with their last colour.
        { R"svg(<defs><linearGradient id="a" x1="1" gradientTransform="scale(0)"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#00ff00"/></linearGradient></defs><rect width="10" height="10" fill="url(#a)"/>)svg", true },
        { R"svg(<defs><linearGradient id="a" gradientUnits="userSpaceOnUse" x1="0" x2="1e-30"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#00ff00"/></linearGradient></defs><rect width="10" height="10" fill="url(#a)"/>)svg", true },
        { R"svg(<defs><linearGradient id="a" gradientUnits="userSpaceOnUse" x2="1e7"><stop offset="0" stop-color="#00ff00"/><stop offset="1" stop-color="#00ff00"/></linearGradient></defs><rect width="10" height="10" fill="url(#a)"/>)svg", true },
        // Only the attributes JUCE reads a transform from move or scale what is drawn.
        { R"svg(<path d="M0 0 L 1e30 1e30" data-transform="scale(0)" stroke="#000000"/>)svg", false },
        // Scales that multiply past a float, even on a shape of no size.
        { R"svg(<g transform="scale(1e20)"><g transform="scale(1e20)"><circle r="0"/></g></g>)svg", false },
        // A style sheet's numbers count wherever its text stands, as JUCE reads all of it.
        { R"svg(<style><g>.a{stroke-width:1e30}</g></style><rect class="a" width="10" height="10" stroke="#000000"/>)svg", false },
        { R"svg(<defs><STYLE>.a{stroke-width:1e30}</STYLE></defs><rect class="a" width="10" height="10" stroke="#000000"/>)svg", false },
        { R"svg(<style><g>.a{stroke-width:1}</g></style><rect class="a" width="10" height="10" fill="#00ff00" stroke="#000000"/>)svg", true },
        // A turned text's place is fed back through its transform at each text level.
        { R"svg(<svg transform="rotate(121) scale(90)"><rect x="1"/><text>Hp</text></svg>)svg", false },
        { R"svg(<svg transform="rotate(180)"><rect x="1"/><text>Hp<tspan>Hp<tspan>Hp<tspan>Hp<tspan>Hp<tspan>Hp<tspan>Hp<tspan>Hp<tspan>Hp<tspan>Hp</tspan></tspan></tspan></tspan></tspan></tspan></tspan></tspan></tspan></tspan></text></svg>)svg", false },
        { R"svg(<rect width="10" height="10" fill="#00ff00"/><g transform="translate(5 5) rotate(150) scale(0.1)"><rect x="1"/><text>Hp<tspan>Hp</tspan></text></g>)svg", true },
        // Numbers in a text are no coordinates.
        { R"svg(<rect width="10" height="10" fill="#00ff00"/><text x="1" y="9" font-size="0.5">123456789012</text>)svg", true },
        { R"svg(<defs><linearGradient id="a"><stop offset="0" stop-color="#00ff00"/><stop offset="1" stop-color="#00ff00"/></linearGradient><linearGradient id="b" xlink:href="#a"/></defs><rect width="10" height="10" fill="url(#b)"/>)svg", true },
    };

    for (const auto& c : cases)
    {
        auto svg = parsedSVG (SVGObject::encode (head + c.body + "</svg>"));
        EXPECT_EQ (svg->getDrawable() != nullptr, c.draws) << c.body.substring (0, 120);

        if (c.draws)
        {
            EXPECT_TRUE (drawSquareInto (*svg, { 0, 0, 100, 100 }).getPixelAt (50, 50).isOpaque()) << c.body;
        }
    }
}

/** The pictures the parsed image holds, anywhere in its tree. */
int countPictures (const juce::Component& drawable)
{
    int n = dynamic_cast<const juce::DrawableImage*> (&drawable) != nullptr ? 1 : 0;

    for (auto* child : drawable.getChildren())
        n += countPictures (*child);

    return n;
}

juce::uint32 pngCrc (const juce::MemoryBlock& typeAndData)
{
    juce::uint32 crc = 0xffffffff;

    for (size_t i = 0; i < typeAndData.getSize(); ++i)
    {
        crc ^= (juce::uint8) typeAndData[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return crc ^ 0xffffffff;
}

/** A PNG written by JUCE whose header then claims another size (with a matching checksum). */
juce::MemoryBlock pngClaimingSize (juce::uint32 width, juce::uint32 height)
{
    juce::Image picture (juce::Image::ARGB, 2, 2, true);
    picture.clear (picture.getBounds(), squareGreen);

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    auto bytes = out.getMemoryBlock();
    auto* d = static_cast<juce::uint8*> (bytes.getData());

    // The signature (8 bytes), the header's length and type (8), then width and height.

    for (int i = 0; i < 4; ++i)
    {
        d[16 + i] = (juce::uint8) (width >> (24 - 8 * i));
        d[20 + i] = (juce::uint8) (height >> (24 - 8 * i));
    }

    const auto crc = pngCrc (juce::MemoryBlock (d + 12, 17));

    for (int i = 0; i < 4; ++i)
        d[29 + i] = (juce::uint8) (crc >> (24 - 8 * i));

    return bytes;
}

juce::String imageElement (const juce::String& mime, const juce::MemoryBlock& bytes, const juce::String& size)
{
    return "<image " + size + " xlink:href=\"data:" + mime + ";base64,"
           + juce::Base64::toBase64 (bytes.getData(), bytes.getSize()) + "\"/>";
}

// JUCE's SVG parser decodes embedded pictures with the framework's decoders, which crash on
// damaged data, and scales them to the element's size whatever it is: pictures reach it only
// decoded by the guarded decoder and within the sizes decoded pictures may have.
TEST (SVGObject, EmbeddedPicturesDrawOnlyWhenTheyDecodeSafelyAndWithinTheSizeLimits)
{
    juce::MemoryBlock damagedJpeg;
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("images/damaged-huffman-table.jpg").loadFileAsData (damagedJpeg));

    const auto goodPng = pngClaimingSize (2, 2);

    struct Case { const char* what; juce::String element; int pictures; };

    const Case cases[] = {
        { "a good picture", imageElement ("image/png", goodPng, "width=\"10\" height=\"10\""), 1 },
        { "a good picture at its own size", imageElement ("image/png", goodPng, {}), 1 },
        { "a damaged JPEG", imageElement ("image/jpeg", damagedJpeg, "width=\"10\" height=\"10\""), 0 },
        { "a PNG claiming 20000 x 20000 pixels", imageElement ("image/png", pngClaimingSize (20000, 20000), "width=\"10\" height=\"10\""), 0 },
        { "a PNG whose rows are missing", imageElement ("image/png", pngClaimingSize (2, 400), "width=\"10\" height=\"10\""), 0 },
        { "a good picture scaled past the widest side", imageElement ("image/png", goodPng, "width=\"16385\" height=\"1\""), 0 },
        { "a good picture scaled past the most pixels", imageElement ("image/png", goodPng, "width=\"9000\" height=\"9000\""), 0 },
        { "a damaged picture linked before a good one", "<image width=\"4\" height=\"2\" xlink:href=\"data:image/png;base64,"
                                                        + juce::Base64::toBase64 (damagedJpeg.getData(), juce::jmin ((size_t) 64, damagedJpeg.getSize()))
                                                        + "\" xlink:href=\"data:image/png;base64,"
                                                        + juce::Base64::toBase64 (pngClaimingSize (2, 400).getData(), pngClaimingSize (2, 400).getSize()) + "\"/>", 0 },
        { "a good picture scaled below one pixel", imageElement ("image/png", goodPng, "width=\"x4\" height=\"1\""), 0 },
        { "a good picture scaled to less than a pixel high", imageElement ("image/png", goodPng, "width=\"4\" height=\"0.5\""), 0 },
    };

    const juce::String head (R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10" viewBox="0 0 10 10">)");

    for (const auto& c : cases)
    {
        auto drawable = SVGObject::parse (head + c.element + "</svg>");
        ASSERT_NE (drawable, nullptr) << c.what;
        EXPECT_EQ (countPictures (*drawable), c.pictures) << c.what;
    }

    auto svg = parsedSVG (SVGObject::encode (head + cases[0].element + "</svg>"));
    ASSERT_NE (svg->getDrawable(), nullptr);
    EXPECT_EQ (drawSquareInto (*svg, { 0, 0, 100, 100 }).getPixelAt (50, 50), squareGreen);
}

// A script's picture is its own data: an image element naming a file on disk (by its full
// path or relative to the working folder) draws nothing, so script data reads no files.
TEST (SVGObject, ImageElementsLinkingToFilesDrawNothing)
{
    // A name without digits: a link's numbers count as coordinates, and large ones are refused.
    struct Picture
    {
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("svg-object-linked-picture.png");
        ~Picture() { file.deleteFile(); }
    } picture;

    const auto goodPng = pngClaimingSize (2, 2);
    ASSERT_TRUE (picture.file.replaceWithData (goodPng.getData(), goodPng.getSize()));

    const auto relative = picture.file.getRelativePathFrom (juce::File::getCurrentWorkingDirectory()).replaceCharacter ('\\', '/');
    const juce::String head (R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10" viewBox="0 0 10 10">)");

    for (const auto& link : { picture.file.getFullPathName(), relative, "file://" + picture.file.getFullPathName() })
    {
        auto drawable = SVGObject::parse (head + "<image width=\"10\" height=\"10\" xlink:href=\"" + link + "\"/></svg>");
        ASSERT_NE (drawable, nullptr) << link;
        EXPECT_EQ (countPictures (*drawable), 0) << link;
    }

    // The digits of a link are no coordinates: the rest of the document still draws.
    auto digits = SVGObject::parse (head + "<rect width=\"10\" height=\"10\" fill=\"#00ff00\"/>"
                                    "<image width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64,99999999999\"/></svg>");
    ASSERT_NE (digits, nullptr);
    EXPECT_EQ (countPictures (*digits), 0);

    auto embedded = SVGObject::parse (head + imageElement ("image/png", goodPng, "width=\"10\" height=\"10\"") + "</svg>");
    ASSERT_NE (embedded, nullptr);
    EXPECT_EQ (countPictures (*embedded), 1);
}

// JUCE's path reader steps past the end of path data that stops after a horizontal or
// vertical line command or after separators: such data parses as it would without them.
TEST (SVGObject, PathDataEndingInAnEmptyLineCommandParsesAsWithoutIt)
{
    const char* endings[] = { "V", "H ", "v,", "h\t\n", "V 10 ", "V 10 x ", "H 10 V", "1e v" };

    const auto boundsOf = [] (const juce::String& pathData)
    {
        auto drawable = SVGObject::parse ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\"><path fill=\"#00ff00\" d=\"M0 0 L10 0 L10 5 "
                                          + pathData + "\"/></svg>");

        return drawable != nullptr ? drawable->getDrawableBounds() : juce::Rectangle<float> (-1, -1, -1, -1);
    };

    for (auto* ending : endings)
    {
        auto trimmed = juce::String (ending).trimEnd();

        while (trimmed.endsWithChar ('V') || trimmed.endsWithChar ('v') || trimmed.endsWithChar ('H') || trimmed.endsWithChar ('h')
               || trimmed.endsWithChar (','))
            trimmed = trimmed.dropLastCharacters (1).trimEnd();

        EXPECT_EQ (boundsOf (ending), boundsOf (trimmed)) << ending;
        EXPECT_FALSE (boundsOf (ending).isEmpty()) << ending;
    }
}

// JUCE's parser searches the whole style text for each style property of an element with a
// class (and of each such ancestor), and copies the text for each style element: documents
// for which that would take too long draw nothing; style sheets of common sizes apply.
TEST (SVGObject, StyleSheetsThatWouldBeSearchedTooOftenDrawNothing)
{
    // Built in a stream: appending to a string copies it each time.
    const auto rules = [] (int num)
    {
        juce::MemoryOutputStream css;

        for (int i = 0; i < num; ++i)
            css << ".c" << i << "{fill:#123456}";

        return css.toString();
    };

    const auto repeated = [] (const juce::String& text, int times)
    {
        juce::MemoryOutputStream result;

        for (int i = 0; i < times; ++i)
            result << text;

        return result.toString();
    };

    const juce::String square (R"(<rect class="a" width="10" height="10"/>)");

    struct Case { const char* what; juce::String body; bool draws; };

    const Case cases[] = {
        { "a class rule", "<style>.a{fill:#00ff00}</style>" + square, true },
        { "200 classed shapes and 500 rules", "<style>" + rules (500) + ".a{fill:#00ff00}</style>" + repeated (square, 200), true },
        { "1000 classed shapes and 12000 rules", "<style>" + rules (12000) + ".a{fill:#00ff00}</style>" + repeated (square, 1000), false },
        { "shapes in 1000 classed groups", "<style>" + rules (12000) + ".a{fill:#00ff00}</style>"
                                           + repeated ("<g class=\"a\">", 100) + repeated ("<rect width=\"10\" height=\"10\"/>", 10)
                                           + repeated ("</g>", 100), false },
        { "20000 style elements", repeated ("<style>" + rules (40) + "</style>", 20000) + square, false },
    };

    for (const auto& c : cases)
    {
        auto drawable = SVGObject::parse (R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)" + c.body + "</svg>");
        EXPECT_EQ (drawable != nullptr, c.draws) << c.what;

        if (c.draws && drawable != nullptr)
        {
            juce::Image image (juce::Image::ARGB, 10, 10, true);
            juce::Graphics g (image);
            drawable->draw (g, 1.0f);
            EXPECT_EQ (image.getPixelAt (5, 5), squareGreen) << c.what;
        }
    }
}

// JUCE's drawables measure all the shapes of a group for each shape added to it: a document
// of 20000 shapes side by side kept the message thread busy for seconds, one of 150000 for
// minutes. Too many shapes in one group draw nothing; as many spread over groups draw.
TEST (SVGObject, GroupsOfTooManyShapesDrawNothing)
{
    const auto shapes = [] (int numGroups, int perGroup)
    {
        juce::MemoryOutputStream out;
        out << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)";

        for (int g = 0; g < numGroups; ++g)
        {
            out << "\n  <g>";

            for (int i = 0; i < perGroup; ++i)
                out << "\n    <rect width=\"10\" height=\"10\" fill=\"#00ff00\"/>";

            out << "\n  </g>";
        }

        out << "\n</svg>";
        return out.toString();
    };

    struct Case { int numGroups, perGroup; bool draws; };
    const Case cases[] = { { 1, 2000, true }, { 8, 1000, true }, { 1, 6000, false }, { 2, 4000, false } };

    for (const auto& c : cases)
        EXPECT_EQ (SVGObject::parse (shapes (c.numGroups, c.perGroup)) != nullptr, c.draws) << c.numGroups << " x " << c.perGroup;
}

// JUCE cuts a dashed stroke into its dashes while it reads the document: a long line with
// tiny dashes took minutes. Wherever the dash array comes from, such a document draws nothing;
// dashes of sensible lengths still draw.
TEST (SVGObject, DashedStrokesOfFarTooManyDashesDrawNothing)
{
    const juce::String head (R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)");
    const juce::String longLine (R"(d="M0 0 L1000000 0" stroke="#00ff00")");

    struct Case { const char* what; juce::String body; bool draws; };

    const Case cases[] = {
        { "an attribute", "<path " + longLine + " stroke-dasharray=\"0.001\"/>", false },
        { "an inline style", "<path " + longLine + " style=\"stroke-width:1;stroke-dasharray:0.001 0.001\"/>", false },
        { "a style rule", "<style>.d { stroke-dasharray: 0.001, 0.002 }</style><path class=\"d\" " + longLine + "/>", false },
        { "a group's attribute", "<g stroke-dasharray=\"0 0\"><path " + longLine + "/></g>", false },
        { "negative lengths", "<path " + longLine + " stroke-dasharray=\"-1,-1\"/>", false },
        { "a percentage", "<path " + longLine + " stroke-dasharray=\"0.0001%\"/>", false },
        { "a clip path's shape", "<clipPath id=\"c\"><path " + longLine + " stroke-dasharray=\"0.001\"/></clipPath>"
                                 "<rect width=\"10\" height=\"10\" fill=\"#00ff00\" clip-path=\"url(#c)\"/>", false },
        { "a repeated attribute", "<path " + longLine + " stroke-dasharray=\"0.001\" stroke-dasharray=\"0.001\"/>", false },
        { "an exponent past the number reader", R"(<path d="M0 5 L10 5" stroke="#00ff00" stroke-dasharray="1e0000333333333333 1"/>)", false },
        { "lone points, each a length of zero", "<path " + longLine + " stroke-dasharray=\".....\"/>", false },
        { "numbers run together", "<path " + longLine + " stroke-dasharray=\"0.0.0.0\"/>", false },
        { "a short line", R"(<path d="M0 5 L10 5" stroke="#00ff00" stroke-dasharray="1 1"/>)", true },
        { "a short line with an exponent that is a unit", R"(<path d="M0 5 L10 5" stroke="#00ff00" stroke-dasharray="1e.5"/>)", true },
        { "a short line with a long zero exponent", R"(<path d="M0 5 L10 5" stroke="#00ff00" stroke-dasharray="1e00000 1"/>)", true },
        { "a long line with long dashes", "<path " + longLine + " stroke-dasharray=\"100\"/>", true },
        { "no dashes", "<path " + longLine + " stroke-dasharray=\"none\"/>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SVGObject::parse (head + c.body + "</svg>") != nullptr, c.draws) << c.what;
}

// A few kilobytes of data may expand to a text of hundreds of megabytes: one with far more
// elements than a document may have is refused before it is read (reading a 20 MB one took
// about 9 s and 700 MB).
TEST (SVGObject, DataExpandingToFarTooManyElementsIsRefusedBeforeItIsRead)
{
    juce::MemoryOutputStream text;
    text << R"(<svg xmlns="http://www.w3.org/2000/svg">)";

    for (int i = 0; i < 5000000; ++i)
        text << "<g/>";

    text << "</svg>";

    const auto data = SVGObject::encode (text.toString());
    EXPECT_LT (data.length(), 10000);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (SVGObject::parse (SVGObject::decode (data)), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0) << "refused without building the elements";
}

TEST (SVGObject, AnObjectReleasedBeforeItsTextIsParsedLeavesTheParseNothingToDo)
{
    juce::WeakReference<ConstScriptingObject> weak;

    {
        juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, SVGObject::encode (squareDocument)));
        weak = svg.get();
    }

    EXPECT_EQ (weak.get(), nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the posted parse runs: no use of the gone object
}

//==============================================================================
// Scripts make and release their SVG objects on the script thread while the message thread
// parses them; an object may also go with its drawable already parsed.
TEST (SVGObjectConcurrency, ObjectsMadeAndReleasedOnAnotherThreadWhileTheMessageThreadParsesThem)
{
    const auto data = SVGObject::encode (squareDocument);
    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        std::vector<juce::ReferenceCountedObjectPtr<SVGObject>> kept;

        for (int i = 0; i < 300; ++i)
        {
            kept.emplace_back (new SVGObject (nullptr, data));

            // Some go at once, some after a while (parsed by then, most likely).
            if (i % 2 == 0)
                kept.pop_back();

            if (kept.size() > 20)
                kept.erase (kept.begin());

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        done = true;
    });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    scriptThread.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Afterwards an object is parsed as usual.
    auto svg = parsedSVG (data);
    EXPECT_NE (svg->getDrawable(), nullptr);
}

} // namespace
} // namespace orvo::svg_object_tests
