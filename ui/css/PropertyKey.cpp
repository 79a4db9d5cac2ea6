/*
 * Prints properties and their transitions as text, fills variable references into a value, and
 * builds easing functions for transitions. The text forms nest: a property prints its entries, an
 * entry prints its value, and the value appends its transition. References are replaced pass by
 * pass, with a limit on the passes and on the size of the result. A timing text becomes a function
 * from progress to eased progress, or an empty function when it is not understood. Nothing is kept
 * between calls.
 */
#include "ui/css/PropertyKey.h"

#include "ui/css/ExpressionParser.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <cmath>
#include <string>

namespace orvo::simple_css
{

juce::String TransitionInfo::toString() const
{
    if (! active)
        return {};

    juce::String s = ";\n  transition: %TR% ";
    s << juce::String (duration, 2) << "s";

    if (delay != 0.0)
        s << " " << juce::String (delay, 2) << "s";

    // The function decides, not the text: a timing text without a function is left out. With 0.5,
    // a delay of 0.1 and ease, the line ends in "0.50s 0.10s ease".
    if (f)
        s << " " << timingText;

    return s;
}

PropertyKey PropertyKey::withSuffix (const juce::String& suffix) const
{
    auto copy = *this;
    appendSuffix (copy.name, suffix);
    return copy;
}

void PropertyKey::appendSuffix (juce::String& n, const juce::String& suffix)
{
    if (! n.endsWith (suffix))
        n << "-" << suffix;
}

juce::String PropertyValue::toString() const
{
    auto text = valueText;

    // Quotes keep an empty text visible and a text with white space in one piece; the transition
    // follows after the closing quote.
    if (text.isEmpty() || text.containsAnyOf ("\t \n"))
        text = "'" + text + "'";

    return text + transition.toString();
}

juce::String Property::toString() const
{
    // A lone default entry prints nothing, but an active transition lengthens its text beyond
    // "default", so that entry is still written.
    if (name != "all" && entries.size() == 1 && entries[0].value.toString() == "default")
        return {};

    juce::String head = "  " + name;
    auto indent = juce::String::repeatedString (" ", head.length());
    juce::String s;

    for (size_t i = 0; i < entries.size(); ++i)
        s << (i == 0 ? head : indent) << "[" << pseudoClassStateToString (entries[i].stateFlags) << "]: "
          << entries[i].value.toString() << "\n";

    return s;
}

bool transitionPropertyMatches (const juce::String& transitionName, const juce::String& propertyName)
{
    // The prefix test runs both ways: "border" covers "border-color" and the reverse. An empty
    // name is a prefix of everything, so it matches too.
    return transitionName == "all" || transitionName == propertyName
        || transitionName.startsWith (propertyName) || propertyName.startsWith (transitionName);
}

namespace
{
    // Every occurrence of the reference replaced by the value, in one pass over the text (the
    // framework's replace copies the whole text at each occurrence); false when the result would
    // grow past maxResolvedLength bytes, before it is built.
    bool replaceAll (juce::String& text, const juce::String& reference, const juce::String& value)
    {
        // The reference must not be empty, or the search would never move on. When false is
        // returned, the text is unchanged.
        auto source = text.toStdString();
        auto ref = reference.toStdString(), val = value.toStdString();
        std::string out;
        size_t from = 0;

        for (auto at = source.find (ref); at != std::string::npos; at = source.find (ref, from))
        {
            if (out.size() + (at - from) + val.size() > (size_t) maxResolvedLength)
                return false;

            out.append (source, from, at - from).append (val);
            // The search continues in the source, not in the output, so a reference inside an
            // inserted value waits for the caller's next pass.
            from = at + ref.size();
        }

        if (out.size() + (source.size() - from) > (size_t) maxResolvedLength)
            return false;

        out.append (source, from, std::string::npos);
        text = juce::String::fromUTF8 (out.data(), (int) out.size());
        return true;
    }
}

juce::String resolveVariables (const juce::String& text, const juce::DynamicObject* variables)
{
    auto lookUp = [variables] (const juce::String& name)
    {
        // An Identifier cannot be made from an empty string, so "var(--)" looks up the name "-".
        return variables->getProperty (juce::Identifier (name.isEmpty() ? juce::String ("-") : name)).toString();
    };

    if (text.startsWith ("var("))
    {
        if (variables == nullptr)
            return {};

        // For "var(--gap)", ten characters long, this takes positions 6 to 8, which is "gap". The
        // variable's text is returned as stored.
        return lookUp (text.substring (6, text.length() - 1));
    }

    if (! text.contains ("var("))
        return text;

    if (variables == nullptr)
        return {};

    // Each pass removes at least the first reference; a variable text that refers to itself or a
    // reference without ")" would otherwise never end, so those stop the replacement.
    auto result = text;

    // A variable that names itself is emptied below, but two that name each other keep swapping
    // places; the pass limit ends that and leaves a reference in the result.
    for (int pass = 0; pass < 256 && result.contains ("var(--"); ++pass)
    {
        auto afterStart = result.fromFirstOccurrenceOf ("var(--", false, false);

        if (! afterStart.containsChar (')'))
            break;

        auto name = afterStart.upToFirstOccurrenceOf (")", false, false);
        auto value = lookUp (name);

        if (value.contains ("var(--" + name + ")"))
            value = {};

        if (! replaceAll (result, "var(--" + name + ")", value))
            return {};
    }

    return result;
}

} // namespace orvo::simple_css

namespace orvo::simple_css
{

namespace
{
    // The unit cubic Bezier through (0, 0) and (1, 1) with two control points, solved for x.
    struct BezierCurve
    {
        double operator() (double x) const
        {
            // Polynomial coefficients of both axes. For ease, x1 = x2 = 0.25 gives cx = 0.75, bx =
            // -0.75 and ax = 1, which add up to 1 at t = 1.
            auto cx = 3.0 * x1, bx = 3.0 * (x2 - x1) - cx, ax = 1.0 - cx - bx;
            auto cy = 3.0 * y1, by = 3.0 * (y2 - y1) - cy, ay = 1.0 - cy - by;

            auto sampleX = [&] (double t) { return ((ax * t + bx) * t + cx) * t; };
            auto sampleY = [&] (double t) { return ((ay * t + by) * t + cy) * t; };
            auto slopeX = [&] (double t) { return (3.0 * ax * t + 2.0 * bx) * t + cx; };

            constexpr double epsilon = 0.00001;
            auto t = x;

            for (int i = 0; i < 8; ++i)
            {
                auto error = sampleX (t) - x;

                if (std::abs (error) < epsilon)
                    return sampleY (t);

                auto d = slopeX (t);

                // Dividing by a nearly flat slope would throw t far away, so the search is left to
                // the halving below.
                if (std::abs (d) < 1.0e-6)
                    break;

                t -= error / d;
            }

            // Halving needs an x (t) that never turns back, which holds because
            // parseTimingFunction clamps x1 and x2 to 0..1.
            double lo = 0.0, hi = 1.0;
            t = juce::jlimit (0.0, 1.0, x);

            for (int i = 0; i < 64 && lo < hi; ++i)
            {
                auto v = sampleX (t);

                if (std::abs (v - x) < epsilon)
                    break;

                if (x > v) lo = t; else hi = t;
                t = (lo + hi) * 0.5;
            }

            return sampleY (t);
        }

        double x1, y1, x2, y2;
    };
}

std::function<double (double)> parseTimingFunction (const juce::String& text)
{
    auto bezier = [] (double a, double b, double c, double d) -> std::function<double (double)>
    {
        float points[] = { (float) a, (float) b, (float) c, (float) d };
        FloatSanitizers::sanitizeArray (points, 4);
        // Only the x values are clamped; y may leave 0..1, which lets a curve overshoot its end
        // value.
        return BezierCurve { juce::jlimit (0.0, 1.0, (double) points[0]), (double) points[1],
                             juce::jlimit (0.0, 1.0, (double) points[2]), (double) points[3] };
    };

    if (text == "linear")       return [] (double t) { return t; };
    if (text == "ease")         return bezier (0.25f, 0.1f, 0.25f, 1.0f);
    if (text == "ease-in")      return bezier (0.42f, 0.0f, 1.0f, 1.0f);
    if (text == "ease-out")     return bezier (0.0f, 0.0f, 0.58f, 1.0f);
    if (text == "ease-in-out")  return bezier (0.42f, 0.0f, 0.58f, 1.0f);

    auto args = juce::StringArray::fromTokens (text.fromFirstOccurrenceOf ("(", false, false)
                                                   .upToLastOccurrenceOf (")", false, false), ",", "");
    args.trim();

    if (text.startsWith ("cubic-bezier(") && args.size() == 4)
    {
        // parseNumber keeps within a float's range, so the casts below hold
        auto number = [&] (int i) { return ExpressionParser::parseNumber (args[i]); };
        return bezier (number (0), number (1), number (2), number (3));
    }

    if (text.startsWith ("steps("))
    {
        // A missing argument reads as an empty string, so "steps(4)" has an empty mode and reaches
        // the rounding case at the end.
        auto n = ExpressionParser::parseInteger (args[0]);
        auto mode = args[1];

        if (n <= 0)
            return {};

        // With n = 4 and t = 0.4, n * t is 1.6: start gives 2 / 4 = 0.5, end gives 1 / 4 = 0.25,
        // and rounding gives 0.5.
        if (mode == "start" || mode == "jump-start")
            return [n] (double t) { return std::ceil (n * t) / n; };

        if (mode == "end" || mode == "jump-end")
            return [n] (double t) { return std::floor (n * t) / n; };

        return [n] (double t) { return std::round (n * t) / n; };
    }

    return {};
}

} // namespace orvo::simple_css
