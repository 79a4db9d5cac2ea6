#include "engine/foundation/graphics/SvgReader.h"

#include "engine/foundation/graphics/ImageLoading.h"
#include "engine/foundation/helpers/XmlReader.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace orvo
{

namespace SvgReaderHelpers
{
    /** The ids an element refers to: its "xlink:href" and every "url(#...)" of its attributes
        (styles included), as JUCE's SVG parser reads them.
    */
    juce::StringArray getReferencedIds (const juce::XmlElement& e)
    {
        juce::StringArray ids;

        for (int i = 0; i < e.getNumAttributes(); ++i)
        {
            const auto name = e.getAttributeName (i);
            const auto value = e.getAttributeValue (i);

            if (name == "xlink:href" && value.startsWithChar ('#'))
                ids.add (value.substring (1));

            for (int start = value.indexOfIgnoreCase ("url"); start >= 0; start = value.indexOfIgnoreCase (start + 3, "url"))
            {
                const auto rest = value.substring (start);
                const auto hash = rest.indexOfChar ('#');
                const auto close = rest.indexOfChar (')');

                if (hash >= 0 && close > hash)
                    ids.add (rest.substring (hash + 1, close).trim());
            }
        }

        return ids;
    }
}

namespace SvgReaderHelpers
{
    /** The numbers of a text, as the SVG parser reads them, each with the character after it
        (a unit's first letter, if any). An exponent of more than four digits gives infinity:
        JUCE's number reader overflows an int on long exponents.
    */
    template <typename Fn>
    void forEachNumber (const juce::String& text, Fn&& fn)
    {
        auto p = text.getCharPointer();

        while (! p.isEmpty())
        {
            if (! (juce::CharacterFunctions::isDigit (*p) || *p == '.'))
            {
                ++p;
                continue;
            }

            std::string mantissa;

            while (juce::CharacterFunctions::isDigit (*p) || *p == '.')
                mantissa += (char) *p++;

            double exponent = 0.0;

            if (*p == 'e' || *p == 'E')
            {
                auto q = p + 1;
                const bool negative = *q == '-';

                if (*q == '-' || *q == '+')
                    ++q;

                if (juce::CharacterFunctions::isDigit (*q))
                {
                    int numDigits = 0;

                    for (; juce::CharacterFunctions::isDigit (*q); ++q)
                    {
                        if (numDigits > 0 || *q != '0')
                            ++numDigits;

                        if (numDigits <= 4)
                            exponent = exponent * 10.0 + (double) (*q - '0');
                    }

                    if (numDigits > 4)
                        exponent = std::numeric_limits<double>::infinity();

                    if (negative)
                        exponent = -exponent;

                    p = q;
                }
            }

            // An exponent past the reader is infinity even for zero; otherwise zero stays zero
            // whatever its exponent (it would be 0 * inf).
            const auto value = std::strtod (mantissa.c_str(), nullptr);
            fn (std::isinf (exponent) ? std::numeric_limits<double>::infinity()
                                      : value == 0.0 ? 0.0 : std::abs (value * std::pow (10.0, exponent)), *p);
        }
    }

    /** How far a transform can move a point: |T(x)| <= scale * |x| + offset. */
    struct Reach
    {
        double scale = 1.0, offset = 0.0;

        Reach then (Reach inner) const      { return { scale * inner.scale, scale * inner.offset + offset }; }
    };

    Reach getTransformReach (const juce::String& text)
    {
        Reach total;

        // Read as JUCE's parser reads a transform: each step named at the start of what is
        // left, its arguments the tokens between the parentheses, in their places (a token
        // that is no number still takes one).
        for (auto rest = text; rest.isNotEmpty(); rest = rest.fromFirstOccurrenceOf (")", false, false).trimStart())
        {
            juce::StringArray tokens;
            tokens.addTokens (rest.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ", ", "");
            tokens.removeEmptyStrings (true);

            double v[6] = {};

            for (int i = 0; i < 6; ++i)
                forEachNumber (tokens[i], [&v, i] (double n, juce::juce_wchar) { v[i] = juce::jmax (v[i], n); });

            Reach r;

            // The reader takes every argument, of any step or none: one past it is refused.
            for (auto n : v)
                if (std::isinf (n))
                    r.scale = n;

            if (rest.startsWithIgnoreCase ("matrix"))
                r = { v[0] + v[1] + v[2] + v[3], v[4] + v[5] };
            else if (rest.startsWithIgnoreCase ("translate"))
                r.offset = v[0] + v[1];
            else if (rest.startsWithIgnoreCase ("scale"))
                r.scale = juce::jmax (v[0], v[1]);
            else if (rest.startsWithIgnoreCase ("rotate"))
                r = { 2.0, 2.0 * (v[1] + v[2]) };
            else if (rest.startsWithIgnoreCase ("skewX") || rest.startsWithIgnoreCase ("skewY"))
                r.scale = 1.0 + std::abs (std::tan (juce::degreesToRadians (v[0])));

            total = total.then (r);
        }

        return total;
    }

    /** The attributes JUCE's parser reads a transform from: any other's numbers are coordinates. */
    bool isTransformAttribute (const juce::String& name)
    {
        return name == "transform" || name == "gradientTransform";
    }

    /** Where an element puts what it draws, relative to its parent's coordinates. */
    Reach getElementReach (const juce::XmlElement& e)
    {
        Reach reach;

        // An svg element fits its view box into its width and height.
        if (e.hasTagNameIgnoringNamespace ("svg") && e.hasAttribute ("viewBox"))
        {
            juce::Array<double> box, size;
            forEachNumber (e.getStringAttribute ("viewBox"), [&box] (double n, juce::juce_wchar) { box.add (n); });

            for (auto* name : { "width", "height" })
                forEachNumber (e.getStringAttribute (name), [&size] (double n, juce::juce_wchar) { size.add (n); });

            if (box.size() >= 4 && box[2] > 0.0 && box[3] > 0.0)
            {
                const auto ratio = juce::jmax (1.0, size[0] / box[2], size[1] / box[3]);
                reach = { ratio, ratio * (box[0] + box[1]) };
            }
        }

        for (int i = 0; i < e.getNumAttributes(); ++i)
            if (isTransformAttribute (e.getAttributeName (i)))
                reach = reach.then (getTransformReach (e.getAttributeValue (i)));

        return reach;
    }

    juce::String withoutTrailingEmptyCommands (const juce::String& pathData);

    /** How far the path JUCE reads from path data reaches from the origin. The numbers of an
        arc don't bound it: an arc too short for its radii is scaled up to reach its end, by
        the ratio of the radii, so "A 3 1e-30 ..." draws half an ellipse 1e30 wide.
    */
    double getPathDataExtent (const juce::String& pathData)
    {
        const auto bounds = juce::Drawable::parseSVGPath (withoutTrailingEmptyCommands (pathData)).getBounds();
        const auto reach = juce::jmax (std::abs ((double) bounds.getX()), std::abs ((double) bounds.getRight()),
                                       std::abs ((double) bounds.getY()), std::abs ((double) bounds.getBottom()));

        return std::isfinite (reach) ? reach : std::numeric_limits<double>::infinity();
    }

    /** A bound of the coordinates an element gives itself: every number of its attributes
        summed (relative path steps add up), units counted generously, or its path's reach if
        that is more, times the length of its text.
    */
    double getOwnExtent (const juce::XmlElement& e)
    {
        double sum = 0.0;

        for (int i = 0; i < e.getNumAttributes(); ++i)
        {
            // A link's digits are no coordinates (an embedded picture's text has many).
            if (isTransformAttribute (e.getAttributeName (i)) || e.getAttributeName (i).endsWith ("href"))
                continue;

            forEachNumber (e.getAttributeValue (i), [&sum] (double n, juce::juce_wchar unit)
            {
                sum += juce::CharacterFunctions::isLetter (unit) || unit == '%' ? 100.0 * n : n;
            });
        }

        // Only numbers the reader takes safely are read as a path (long exponents overflow it).
        if (e.hasAttribute ("d") && sum <= SvgReader::maxExtent)
            sum = juce::jmax (sum, getPathDataExtent (e.getStringAttribute ("d")));

        int textLength = 0;

        for (auto* child : e.getChildIterator())
            if (child->isTextElement())
                textLength += child->getText().length();

        // A bound that is no number bounds nothing (its parents' maxima would drop it).
        const auto extent = sum * (1.0 + (double) textLength);
        return std::isnan (extent) ? std::numeric_limits<double>::infinity() : extent;
    }
}

bool SvgReader::isSafeToParse (const juce::XmlElement& document)
{
    // The elements in document order, with the parent of each.
    std::vector<const juce::XmlElement*> elements;
    std::vector<std::vector<int>> edges;
    std::multimap<juce::String, int> byId;

    // The style lookups that search the style text (one per element and ancestor with a class
    // and without its own style attribute), the style elements and the length of their text.
    std::vector<double> classLookups;
    std::vector<bool> isInStyleElement;

    // JUCE places a text's glyphs as a component turned about an origin it takes from its
    // parent, whose bounds it takes from the text turned: each text or tspan level feeds the
    // offset back through the transform, multiplying it by up to one plus the transform's
    // scale, twice. The scale each element is drawn with, and how many texts it is inside.
    std::vector<double> drawnScale;
    std::vector<int> textLevel;
    double useScale = 1.0;
    double totalClassLookups = 0.0, numStyleElements = 0.0, styleTextLength = 0.0;

    {
        std::vector<std::pair<const juce::XmlElement*, int>> toVisit { { &document, -1 } };

        while (! toVisit.empty())
        {
            const auto [e, parentIndex] = toVisit.back();
            toVisit.pop_back();

            const auto index = (int) elements.size();
            elements.push_back (e);
            edges.emplace_back();

            if (parentIndex >= 0)
                edges[(size_t) parentIndex].push_back (index);

            {
                const auto isText = e->hasTagNameIgnoringNamespace ("text") || e->hasTagNameIgnoringNamespace ("tspan");
                const auto scale = SvgReaderHelpers::getElementReach (*e).scale;
                drawnScale.push_back ((parentIndex >= 0 ? drawnScale[(size_t) parentIndex] : 1.0) * scale);
                textLevel.push_back ((parentIndex >= 0 ? textLevel[(size_t) parentIndex] : 0) + (isText ? 1 : 0));

                // A text drawn through a reference takes the referring element's transforms too.
                if (e->hasTagNameIgnoringNamespace ("use"))
                    useScale = juce::jmax (useScale, drawnScale.back());
            }

            classLookups.push_back ((parentIndex >= 0 ? classLookups[(size_t) parentIndex] : 0.0)
                                    + (e->hasAttribute ("class") && ! e->hasAttribute ("style") ? 1.0 : 0.0));
            totalClassLookups += classLookups.back();

            // JUCE reads a style element's whole text, nested elements' included, and finds one
            // in a defs element by its name in any case.
            const auto isStyleElement = [] (const juce::XmlElement& x) { return x.getTagNameWithoutNamespace().equalsIgnoreCase ("style"); };

            isInStyleElement.push_back (parentIndex >= 0 && (isInStyleElement[(size_t) parentIndex]
                                                             || isStyleElement (*elements[(size_t) parentIndex])));

            if (isStyleElement (*e))
            {
                numStyleElements += 1.0;
                styleTextLength += (double) e->getAllSubText().length();
            }

            if (e->hasAttribute ("id"))
                byId.emplace (e->getStringAttribute ("id"), index);

            for (auto* child = e->getFirstChildElement(); child != nullptr; child = child->getNextElement())
                toVisit.emplace_back (child, index);
        }
    }

    // A reference leads to every element of that id (the parser takes one of them).
    for (size_t i = 0; i < elements.size(); ++i)
        for (const auto& id : SvgReaderHelpers::getReferencedIds (*elements[i]))
            for (auto [it, end] = byId.equal_range (id); it != end; ++it)
                edges[i].push_back (it->second);

    // JUCE's parser walks into every child and every referenced element, recursively: a loop
    // never ends, and references of references multiply the work. Each element's expanded
    // size and depth, without recursion here.
    enum State : char { unseen, open, done };
    std::vector<State> state (elements.size(), unseen);
    std::vector<juce::int64> size (elements.size(), 0);
    std::vector<int> depth (elements.size(), 0);
    std::vector<double> extent (elements.size(), 0.0);
    std::vector<std::pair<int, size_t>> stack { { 0, 0 } };
    state[0] = open;

    while (! stack.empty())
    {
        auto& [node, nextEdge] = stack.back();
        const auto& out = edges[(size_t) node];

        if (nextEdge < out.size())
        {
            const auto target = out[nextEdge++];

            if (state[(size_t) target] == open)
                return false;

            if (state[(size_t) target] == unseen)
            {
                state[(size_t) target] = open;
                stack.emplace_back (target, 0);
            }

            continue;
        }

        juce::int64 total = 1;
        int deepest = 0;
        double widest = 0.0;

        for (auto target : out)
        {
            total = juce::jmin (total + size[(size_t) target], (juce::int64) maxExpandedElements + 1);
            deepest = juce::jmax (deepest, depth[(size_t) target]);
            widest = juce::jmax (widest, extent[(size_t) target]);
        }

        size[(size_t) node] = total;
        depth[(size_t) node] = deepest + 1;

        // A text's numbers are no coordinates, except in a style sheet.
        const auto* e = elements[(size_t) node];
        auto own = e->isTextElement() && ! isInStyleElement[(size_t) node] ? 0.0 : SvgReaderHelpers::getOwnExtent (*e);

        if (textLevel[(size_t) node] > 0 && ! e->isTextElement())
        {
            // The glyphs' own box: a line of the font (15 high unless a size is given).
            int textLength = 0;

            for (auto* child : e->getChildIterator())
                if (child->isTextElement())
                    textLength += child->getText().length();

            const auto fedBack = 1.0 + drawnScale[(size_t) node] * useScale;
            own = (own + 15.0 * (1.0 + (double) textLength)) * std::pow (fedBack, 2.0 * textLevel[(size_t) node]);
        }

        const auto reach = SvgReaderHelpers::getElementReach (*e);
        // Nothing drawn still has its transforms multiplied: scales that overflow a float make
        // the zero coordinates of an empty shape NaN. Counting every element as at least this
        // wide bounds the product of the scales.
        const auto minimumExtent = 1.0 / maxExtent;
        extent[(size_t) node] = reach.scale * juce::jmax (own + widest, minimumExtent) + reach.offset;

        // An infinite scale times a zero offset is no number, which the parents' maxima drop.
        if (std::isnan (extent[(size_t) node]))
            extent[(size_t) node] = std::numeric_limits<double>::infinity();
        state[(size_t) node] = done;
        stack.pop_back();
    }

    // References parse their targets again, searching the style text again.
    const auto expansion = juce::jmax (1.0, (double) size[0] / (double) elements.size());
    const auto styleWork = styleTextLength * (numStyleElements + totalClassLookups * expansion);

    // Each shape added to a group makes it measure all the shapes it has.
    double groupWork = 0.0;

    for (const auto& out : edges)
    {
        double numShapes = 0.0;

        for (auto target : out)
            numShapes += elements[(size_t) target]->isTextElement() ? 0.0 : 1.0;

        groupWork += numShapes * numShapes;
    }

    groupWork *= expansion;

    // NaN compares false as well.
    return size[0] <= maxExpandedElements && depth[0] <= maxExpandedDepth && extent[0] <= maxExtent
           && styleWork <= maxStyleWork && groupWork <= maxGroupWork;
}

namespace SvgReaderHelpers
{
    /** JUCE's path reader steps one character past a failed number of a horizontal or vertical
        line command, and so past the end of a text that stops after such a command or after
        separators: those trailing characters draw nothing, so they go.
    */
    juce::String withoutTrailingEmptyCommands (const juce::String& pathData)
    {
        auto end = pathData.getCharPointer().findTerminatingNull();
        const auto start = pathData.getCharPointer();

        while (end > start)
        {
            const auto c = *(end - 1);

            if (! (c == ' ' || c == ',' || (c >= 9 && c <= 13) || c == 'H' || c == 'h' || c == 'V' || c == 'v'))
                break;

            --end;
        }

        return juce::String (start, end);
    }

    /** The bytes JUCE's SVG parser would hand its image decoders for an image element's data
        link: a base64 PNG or JPEG. Empty when it would decode nothing.
    */
    juce::MemoryBlock getLinkedImageBytes (const juce::String& link)
    {
        juce::MemoryBlock bytes;

        if (link.startsWith ("data:"))
        {
            const auto comma = link.indexOf (",");
            const auto format = link.substring (5, comma).trim();
            const auto semicolon = format.indexOf (";");
            const auto mime = format.substring (0, semicolon).trim();

            if (format.substring (semicolon + 1).trim().equalsIgnoreCase ("base64")
                && (mime.equalsIgnoreCase ("image/png") || mime.equalsIgnoreCase ("image/jpeg")))
            {
                juce::MemoryOutputStream decoded;

                if (juce::Base64::convertFromBase64 (decoded, link.substring (comma + 1).removeCharacters ("\t\n\r ")))
                    bytes = decoded.getMemoryBlock();
            }
        }

        return bytes;
    }

    /** JUCE's SVG parser decodes an image element's picture with the framework's decoders,
        which crash on damaged data, and scales it to the element's width and height whatever
        they are. The picture is decoded here without trusting it and handed on as a PNG that
        JUCE wrote itself; a picture that does not decode, or is to be scaled past the sizes
        decoded pictures may have, is dropped (the element draws nothing).
    */
    void makeImageSafe (juce::XmlElement& e)
    {
        static const juce::Identifier href ("xlink:href");

        if (! e.hasAttribute (href))
            return;

        // A link given twice: JUCE reads the first, and removing that one below would uncover
        // the next, unchecked.
        const auto firstLink = e.getStringAttribute (href);

        while (e.hasAttribute (href))
            e.removeAttribute (href);

        e.setAttribute (href, firstLink);

        // JUCE's parser would read any file the link names, relative to the working folder:
        // a picture from outside carries its own data.
        if (! e.getStringAttribute (href).startsWith ("data:"))
        {
            e.removeAttribute (href);
            return;
        }

        const auto bytes = getLinkedImageBytes (e.getStringAttribute (href));

        if (bytes.isEmpty())
            return;

        const auto image = ImageLoading::loadFrom (bytes.getData(), bytes.getSize());
        juce::MemoryOutputStream png;

        const auto scaledSize = [&] (const char* name, int natural)
        {
            const auto v = (double) e.getStringAttribute (name, juce::String (natural)).getFloatValue();
            return std::isfinite (v) ? v : 0.0;
        };

        const auto w = image.isValid() ? scaledSize ("width", image.getWidth()) : 0.0;
        const auto h = image.isValid() ? scaledSize ("height", image.getHeight()) : 0.0;

        // JUCE rescales the picture to the whole pixels of its size: less than one leaves no
        // picture to fit, which it divides by.
        if (! image.isValid()
            || ! (std::trunc (w) >= 1.0 && std::trunc (h) >= 1.0)
            || w > (double) ImageLoading::maxSideLength || h > (double) ImageLoading::maxSideLength
            || std::abs (std::trunc (w) * std::trunc (h)) > (double) ImageLoading::maxPixels
            || ! juce::PNGImageFormat().writeImageToStream (image, png))
        {
            e.removeAttribute (href);
            return;
        }

        e.setAttribute (href, "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize()));
    }

    /** Mends what JUCE's SVG parser reads unsafely: path data and image elements. */
    void makeSafeForParser (juce::XmlElement& document)
    {
        std::vector<juce::XmlElement*> toVisit { &document };

        while (! toVisit.empty())
        {
            auto* e = toVisit.back();
            toVisit.pop_back();

            if (e->hasAttribute ("d"))
                e->setAttribute ("d", withoutTrailingEmptyCommands (e->getStringAttribute ("d")));

            if (e->getTagNameWithoutNamespace().equalsIgnoreCase ("image"))
                makeImageSafe (*e);

            for (auto* child = e->getFirstChildElement(); child != nullptr; child = child->getNextElement())
                toVisit.push_back (child);
        }
    }
}

namespace SvgReaderHelpers
{
    const juce::String dashArrayName ("stroke-dasharray");

    /** The dash lengths JUCE's SVG parser reads from a dash array's text: numbers with units,
        a percentage of the view box (at its smallest here), lengths of zero or less as a
        thousandth taken from the length paired with them. The mean of those lengths, or
        infinity when the text gives no dashes.
    */
    double getMeanDashLength (const juce::String& list, double smallestViewBoxSide)
    {
        if (list.trim().equalsIgnoreCase ("null") || list.trim().equalsIgnoreCase ("none"))
            return std::numeric_limits<double>::infinity();

        std::vector<double> dashes;
        auto s = list.getCharPointer();

        for (;;)
        {
            while (s.isWhitespace() || *s == ',')
                ++s;

            auto start = s;

            // One point at most: "..." is three numbers (each zero) to JUCE.
            if (*s == '-' || *s == '+' || s.isDigit())
                ++s;

            while (s.isDigit())
                ++s;

            if (*s == '.')
                for (++s; s.isDigit();)
                    ++s;

            int numExponentDigits = 0;

            if ((*s == 'e' || *s == 'E') && (s[1] == '-' || s[1] == '+' || juce::CharacterFunctions::isDigit (s[1])))
            {
                s += 1;

                for (auto first = true; first || s.isDigit(); first = false, ++s)
                    if (s.isDigit() && (numExponentDigits > 0 || *s != '0'))
                        ++numExponentDigits;
            }

            while (s.isLetter())
                ++s;

            if (s == start)
                break;

            // JUCE's number reader overflows an int on such an exponent: a dash of no length
            // makes the document too many dashes.
            if (numExponentDigits > 4)
                return 0.0;

            const juce::String token (start, s);
            auto n = (double) token.getFloatValue();
            n = std::isfinite (n) ? n : 0.0;

            // Units count from three characters on, as JUCE reads them.
            if (token.length() <= 2)         {}
            else if (token.endsWith ("in"))  n *= 96.0;
            else if (token.endsWith ("mm"))  n *= 96.0 / 25.4;
            else if (token.endsWith ("cm"))  n *= 96.0 / 2.54;
            else if (token.endsWith ("pc"))  n *= 15.0;
            else if (token.endsWith ("%"))   n *= 0.01 * smallestViewBoxSide;

            dashes.push_back (n);
        }

        if (dashes.empty() || (dashes.size() == 1 && dashes[0] <= 0.0))
            return std::numeric_limits<double>::infinity();

        const double nonZeroLength = 0.001;
        double sum = 0.0;

        for (size_t i = 0; i < dashes.size(); ++i)
            if (dashes[i] <= 0.0)
                dashes[i] = nonZeroLength;

        for (auto d : dashes)
            sum += juce::jmax (0.0, d - nonZeroLength);

        // Every length may lose a thousandth to a zero paired with it.
        return juce::jmax (sum, nonZeroLength * (double) dashes.size()) / (double) dashes.size();
    }

    /** Calls fn with the text after every mention of the dash array in a style list: up to
        the end of the property (or of the rule it is in).
    */
    template <typename Fn>
    void forEachStyledDashArray (const juce::String& text, Fn&& fn)
    {
        for (int i = text.indexOf (dashArrayName); i >= 0; i = text.indexOf (i + 1, dashArrayName))
        {
            const auto colon = text.indexOfChar (i, ':');

            if (colon < 0)
                return;

            const auto value = text.substring (colon + 1);
            fn (value.upToFirstOccurrenceOf (";", false, false));
            fn (value.upToFirstOccurrenceOf (";", false, false).upToFirstOccurrenceOf ("}", false, false));
        }
    }

    /** The smallest mean dash length any shape of the document can be given. */
    double getShortestMeanDash (const juce::XmlElement& document)
    {
        double smallestSide = std::numeric_limits<double>::infinity();
        bool hasDashes = false;

        // A percentage is one of the current view box: the smallest side of any.
        {
            std::vector<const juce::XmlElement*> toVisit { &document };

            while (! toVisit.empty())
            {
                const auto* e = toVisit.back();
                toVisit.pop_back();

                if (e->hasTagNameIgnoringNamespace ("svg"))
                {
                    for (auto* name : { "viewBox", "width", "height" })
                    {
                        const auto value = e->getStringAttribute (name);
                        int index = 0;

                        // The view box's width and height, or a size (a negative one counts as none).
                        forEachNumber (value, [&] (double n, juce::juce_wchar)
                        {
                            if (value.containsChar ('-'))
                                n = 0.0;

                            if (value.isNotEmpty() && (name[0] != 'v' || index >= 2) && index < (name[0] != 'v' ? 1 : 4))
                                smallestSide = juce::jmin (smallestSide, n);

                            ++index;
                        });
                    }
                }

                for (int i = 0; i < e->getNumAttributes(); ++i)
                    hasDashes = hasDashes || e->getAttributeName (i) == dashArrayName || e->getAttributeValue (i).contains (dashArrayName);

                if (e->isTextElement() && e->getText().contains (dashArrayName))
                    hasDashes = true;

                for (auto* child = e->getFirstChildElement(); child != nullptr; child = child->getNextElement())
                    toVisit.push_back (child);
            }
        }

        double shortest = std::numeric_limits<double>::infinity();

        if (! hasDashes)
            return shortest;

        if (! std::isfinite (smallestSide))
            smallestSide = 0.0;

        const auto take = [&] (const juce::String& list)
        {
            shortest = juce::jmin (shortest, getMeanDashLength (list, smallestSide));
        };

        std::vector<const juce::XmlElement*> toVisit { &document };

        while (! toVisit.empty())
        {
            const auto* e = toVisit.back();
            toVisit.pop_back();

            for (int i = 0; i < e->getNumAttributes(); ++i)
            {
                if (e->getAttributeName (i) == dashArrayName)
                    take (e->getAttributeValue (i));

                forEachStyledDashArray (e->getAttributeValue (i), take);
            }

            if (e->isTextElement())
                forEachStyledDashArray (e->getText(), take);

            for (auto* child = e->getFirstChildElement(); child != nullptr; child = child->getNextElement())
                toVisit.push_back (child);
        }

        return shortest;
    }

    /** The document without any dash array, for JUCE to read it quickly. */
    void removeDashArrays (juce::XmlElement& document)
    {
        std::vector<juce::XmlElement*> toVisit { &document };

        while (! toVisit.empty())
        {
            auto* e = toVisit.back();
            toVisit.pop_back();

            // A document may repeat an attribute, of which JUCE reads the first: the others go.
            juce::StringArray names, values;

            for (int i = 0; i < e->getNumAttributes(); ++i)
            {
                names.add (e->getAttributeName (i));
                values.add (e->getAttributeValue (i));
            }

            e->removeAllAttributes();

            for (int i = 0; i < names.size(); ++i)
                if (names[i] != dashArrayName && ! e->hasAttribute (names[i]))
                    e->setAttribute (names[i], values[i].replace (dashArrayName, "stroke-undashed"));

            if (e->isTextElement() && e->getText().contains (dashArrayName))
                e->setText (e->getText().replace (dashArrayName, "stroke-undashed"));

            for (auto* child = e->getFirstChildElement(); child != nullptr; child = child->getNextElement())
                toVisit.push_back (child);
        }
    }

    /** Reaches a drawable's clip path, which JUCE's SVG parser dashes as well. */
    struct ClipPathAccess : juce::Drawable
    {
        static const juce::Drawable* getClipPath (const juce::Drawable& d)
        {
            constexpr auto member = &ClipPathAccess::drawableClipPath;
            return (d.*member).get();
        }
    };

    /** The summed length of every path of a drawable, its children's and its clip paths'. */
    double getTotalPathLength (const juce::Drawable& root)
    {
        double total = 0.0;
        std::vector<const juce::Component*> toVisit { &root };

        while (! toVisit.empty())
        {
            const auto* c = toVisit.back();
            toVisit.pop_back();

            if (const auto* path = dynamic_cast<const juce::DrawablePath*> (c))
                total += (double) path->getPath().getLength();

            if (const auto* d = dynamic_cast<const juce::Drawable*> (c))
                if (const auto* clip = ClipPathAccess::getClipPath (*d))
                    toVisit.push_back (clip);

            for (auto* child : c->getChildren())
                toVisit.push_back (child);
        }

        return total;
    }

    /** False when JUCE would cut the document's shapes into more than maxDashes dashes: the
        lengths of its shapes are measured on the document read without dashes, against the
        shortest dashes any of them may get.
    */
    bool areDashesFewEnough (const juce::XmlElement& document)
    {
        const auto shortest = getShortestMeanDash (document);

        if (! (shortest < std::numeric_limits<double>::infinity()))
            return true;

        juce::XmlElement undashed (document);
        removeDashArrays (undashed);
        const auto drawable = juce::Drawable::createFromSVG (undashed);

        if (drawable == nullptr)
            return true;

        // NaN compares false as well.
        return getTotalPathLength (*drawable) / shortest <= SvgReader::maxDashes;
    }

    /** A gradient JUCE can draw: its ends are numbers, and no further apart than a hundred
        times the image's size. JUCE's parser divides by the squared length of a linear
        gradient, which a tiny gradient or a flattening transform makes zero, and its drawing
        turns the distance of the ends (scaled as the image is fitted) into an integer.
    */
    bool isDrawableGradient (const juce::FillType& fill, double imageSize)
    {
        if (! fill.isGradient())
            return true;

        const auto& gradient = *fill.gradient;
        const auto p1 = gradient.point1.transformedBy (fill.transform);
        const auto p2 = gradient.point2.transformedBy (fill.transform);
        const auto distance = (double) p1.getDistanceFrom (p2);

        return std::isfinite (p1.x) && std::isfinite (p1.y) && std::isfinite (p2.x) && std::isfinite (p2.y)
                && distance <= 100.0 * imageSize;
    }

    /** Gradients JUCE can't draw are filled with their last colour, as JUCE fills one whose
        ends meet.
    */
    void makeGradientsDrawable (juce::Drawable& root)
    {
        const auto bounds = root.getDrawableBounds();
        const auto imageSize = (double) juce::jmax (bounds.getWidth(), bounds.getHeight());
        std::vector<juce::Component*> toVisit { &root };

        while (! toVisit.empty())
        {
            auto* c = toVisit.back();
            toVisit.pop_back();

            if (auto* shape = dynamic_cast<juce::DrawableShape*> (c))
            {
                const auto solid = [] (const juce::FillType& fill)
                {
                    return juce::FillType (fill.gradient->getColour (fill.gradient->getNumColours() - 1));
                };

                if (! isDrawableGradient (shape->getFill(), imageSize))
                    shape->setFill (solid (shape->getFill()));

                if (! isDrawableGradient (shape->getStrokeFill(), imageSize))
                    shape->setStrokeFill (solid (shape->getStrokeFill()));
            }

            // A clip path is drawn as well, into its mask.
            if (auto* d = dynamic_cast<juce::Drawable*> (c))
                if (auto* clip = ClipPathAccess::getClipPath (*d))
                    toVisit.push_back (const_cast<juce::Drawable*> (clip));

            for (auto* child : c->getChildren())
                toVisit.push_back (child);
        }
    }
}

std::unique_ptr<juce::Drawable> SvgReader::parse (const juce::String& svgText)
{
    // Every element starts with a '<' (and most end with one): a text with far more of them
    // than a document may have elements is refused before it is read, as its elements take
    // many times the text's size (a few kilobytes of data expand to hundreds of megabytes).
    int numMarkups = 0;

    for (auto p = svgText.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++numMarkups > 2 * maxExpandedElements + 16)
            return nullptr;

    // The guarded reader: JUCE's own parser overflows the stack on deep nesting.
    auto xml = XmlReader::parse (svgText);

    if (xml == nullptr || ! isSafeToParse (*xml))
        return nullptr;

    SvgReaderHelpers::makeSafeForParser (*xml);

    if (! SvgReaderHelpers::areDashesFewEnough (*xml))
        return nullptr;

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable != nullptr)
        SvgReaderHelpers::makeGradientsDrawable (*drawable);

    return drawable;
}

void SvgReader::drawFitted (const juce::Drawable& d, juce::Graphics& g, float opacity)
{
    // A picture far smaller than its area is scaled past what JUCE's inverse of the scale, in
    // floats, can hold (NaN or infinite clip bounds follow).
    const auto scale = std::sqrt (std::abs ((double) d.getTransform().getDeterminant()));

    if (! (scale <= maxExtent))
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (d.getDrawableBounds().transformedBy (d.getTransform()).getSmallestIntegerContainer());

    if (! g.isClipEmpty())
        d.draw (g, opacity);
}

} // namespace orvo
