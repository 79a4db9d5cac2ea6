#include "ui/css/TransformParser.h"

#include "ui/css/ExpressionParser.h"

namespace orvo::simple_css
{

TransformParser::TransformData::TransformData (int t)
    : type (t)
{
    auto defaultValue = (t >= 6 && t <= 9) || t >= 14 ? 1.0f : 0.0f;
    values[0] = values[1] = defaultValue;
}

TransformParser::TransformParser (const KeywordDatabase& db, const juce::String& t)
    : database (db), text (t)
{
}

std::vector<TransformParser::TransformData> TransformParser::parse (juce::Rectangle<float> area, float fontSize) const
{
    std::vector<TransformData> list;
    auto functions = database.getExpressionMap().at ("transform");
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        juce::String name;

        while (! p.isEmpty() && *p != '(')
        {
            if (name.length() < maxTokenLength)
                name << juce::String::charToString (*p);

            ++p;
        }

        if (p.isEmpty())
            break;

        ++p;

        // The printed form of a transition puts each function on a line of its own.
        name = name.trim();
        TransformData d (juce::jmax (0, functions.indexOf (name)));
        auto argumentArea = d.type < 6 ? area : juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f);
        int numArguments = 0;

        while (! p.isEmpty())
        {
            juce::String argument;

            while (! p.isEmpty() && *p != ',' && *p != ')')
            {
                if (argument.length() < maxTokenLength)
                    argument << juce::String::charToString (*p);

                ++p;
            }

            argument = argument.trim();

            if (numArguments < 2 && argument.isNotEmpty())
                d.values[numArguments] = ExpressionParser::evaluate (argument, { numArguments == 0, argumentArea, fontSize });

            if (argument.isNotEmpty())
                ++numArguments;

            auto closing = p.isEmpty() || *p == ')';

            if (! p.isEmpty())
                ++p;

            if (closing)
                break;
        }

        d.numValues = juce::jmin (2, numArguments);
        list.push_back (d);
    }

    return list;
}

juce::AffineTransform TransformParser::toTransform (const std::vector<TransformData>& list, juce::Point<float> centre)
{
    juce::AffineTransform t;
    auto aroundCentre = ! list.empty() && ! centre.isOrigin();

    if (aroundCentre)
        t = juce::AffineTransform::translation (-centre.x, -centre.y);

    for (auto& d : list)
    {
        auto a = d.values[0];
        auto b = d.numValues == 2 ? d.values[1] : d.values[0];

        if (d.type >= 2 && d.type <= 5)        t = t.followedBy (juce::AffineTransform::translation (a, b));
        else if (d.type >= 6 && d.type <= 9)   t = t.followedBy (juce::AffineTransform::scale (a, b));
        else if (d.type >= 10 && d.type <= 13) t = t.followedBy (juce::AffineTransform::rotation (a));
        else if (d.type >= 14 && d.type <= 16) t = t.followedBy (juce::AffineTransform::shear (a, b));
    }

    if (aroundCentre)
        t = t.followedBy (juce::AffineTransform::translation (centre.x, centre.y));

    return t;
}

std::vector<TransformParser::TransformData> TransformParser::interpolateTransforms (const std::vector<TransformData>& a,
                                                                                    const std::vector<TransformData>& b, float t)
{
    std::vector<TransformData> result;
    auto n = juce::jmax (a.size(), b.size());

    for (size_t i = 0; i < n; ++i)
    {
        auto start = i < a.size() ? a[i] : TransformData (b[i].type);
        auto end = i < b.size() ? b[i] : TransformData (a[i].type);

        TransformData r;
        r.type = juce::jmax (start.type, end.type);
        r.numValues = juce::jmax (start.numValues, end.numValues);
        r.values[0] = (1.0f - t) * start.values[0] + t * end.values[0];
        auto s = start.numValues == 1 ? start.values[0] : start.values[1];
        r.values[1] = t * end.values[1] + (1.0f - t) * s;
        result.push_back (r);
    }

    return result;
}

juce::String TransformParser::transformsToString (const std::vector<TransformData>& list)
{
    juce::String s;

    for (auto& d : list)
    {
        if (d.type < 2)
        {
            s << "none\n";
            continue;
        }

        auto base = d.type <= 5 ? "translate" : d.type <= 9 ? "scale" : d.type <= 13 ? "rotate" : "skew";
        s << base << "(" << juce::String (d.values[0]);

        if (d.numValues > 1)
            s << "," << juce::String (d.values[1]);

        s << ")\n";
    }

    return s;
}

} // namespace orvo::simple_css
