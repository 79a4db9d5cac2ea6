#include "ui/css/StyleSheet.h"

namespace orvo::simple_css
{

StyleSheet::StyleSheet (const Selector& s)
{
    selectors.add (new ComplexSelector (s));
}

StyleSheet::StyleSheet (ComplexSelector::Ptr s)
{
    selectors.add (s);
}

StyleSheet::StyleSheet (const ComplexSelector::List& otherSelectors)
    : selectors (otherSelectors)
{
}

const std::vector<Property>& StyleSheet::getList (PseudoElementType e) const
{
    static const std::vector<Property> empty;
    auto index = (int) e;
    return juce::isPositiveAndBelow (index, numPseudoElements) ? properties[index] : empty;
}

//==============================================================================
PropertyValue StyleSheet::getPropertyValue (const PropertyKey& key) const
{
    for (auto& p : getList (key.state.element))
    {
        if (p.name != key.name)
            continue;

        auto s = key.state.stateFlags;

        auto stateless = [&p]() -> PropertyValue
        {
            for (auto& e : p.entries)
                if (e.stateFlags == 0)
                    return e.value;

            return {};
        };

        if (s == 0)
            return stateless();

        for (auto it = p.entries.rbegin(); it != p.entries.rend(); ++it)
        {
            auto f = it->stateFlags;

            if ((f & s) != 0 && (juce::isPowerOfTwo (f) || f == s))
                return it->value;
        }

        return stateless();
    }

    return {};
}

juce::String StyleSheet::getPropertyValueString (const PropertyKey& key) const
{
    return resolveVariables (getPropertyValue (key).valueText, varProperties.get());
}

int StyleSheet::getKeywordValue (const PropertyKey& key, int defaultValue) const
{
    auto v = getPropertyValue (key);

    if (! v.isValid())
        return defaultValue;

    auto text = resolveVariables (v.valueText, varProperties.get());
    auto index = keywords->getKeywordMap().count (key.name) != 0 ? keywords->getKeywordMap().at (key.name).indexOf (text)
                                                                 : -1;
    return index == -1 ? defaultValue : index;
}

float StyleSheet::getPixelValue (juce::Rectangle<float> area, const PropertyKey& key, float defaultValue) const
{
    auto vertical = key.name.contains ("top") || key.name.contains ("bottom")
                 || key.name == "font-size" || key.name == "height";

    auto toPixels = [&] (const juce::String& text)
    {
        if (text == "auto")
            return -1.0f;

        return ExpressionParser::evaluate (text, { ! vertical, area, defaultFontSize });
    };

    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<float> calculator;
        calculator.parse = toPixels;
        calculator.interpolate = [] (const float& a, const float& b, float t) { return (1.0f - t) * a + t * b; };
        calculator.print = [] (const float& v) { return juce::String (v); };
        return calculator.calculate (tv);
    }

    auto v = getPropertyValue (key);

    if (! v.isValid())
        return defaultValue;

    return toPixels (resolveVariables (v.valueText, varProperties.get()));
}

TransitionValue StyleSheet::getTransitionValue (const PropertyKey&) const
{
    // Transitions run only through the animator that a collection hands its sheets.
    return {};
}

float StyleSheet::getOpacity (int stateFlags) const
{
    PropertyKey key ("opacity", PseudoState (stateFlags));
    const ExpressionContext context { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 16.0f };
    auto toValue = [&context] (const juce::String& t) { return ExpressionParser::evaluate (t, context); };

    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<float> calculator;
        calculator.parse = toValue;
        calculator.interpolate = [] (const float& a, const float& b, float t) { return (1.0f - t) * a + t * b; };
        calculator.print = [] (const float& v) { return juce::String (v); };
        return calculator.calculate (tv);
    }

    auto v = getPropertyValue (key);

    if (! v.isValid())
        return 1.0f;

    return toValue (resolveVariables (v.valueText, varProperties.get()));
}

juce::MouseCursor StyleSheet::getMouseCursor() const
{
    PropertyKey key ("cursor", 0);

    if (! getPropertyValue (key).isValid())
        return {};

    static const juce::MouseCursor::StandardCursorType cursors[] = {
        juce::MouseCursor::NormalCursor, juce::MouseCursor::PointingHandCursor, juce::MouseCursor::WaitCursor,
        juce::MouseCursor::CrosshairCursor, juce::MouseCursor::IBeamCursor, juce::MouseCursor::CopyingCursor,
        juce::MouseCursor::DraggingHandCursor };

    auto index = getKeywordValue (key, 0);
    return juce::MouseCursor (cursors[juce::jlimit (0, (int) std::size (cursors) - 1, index)]);
}

int StyleSheet::getPositionType (PseudoState state) const
{
    return getKeywordValue ({ "position", state }, 0);
}

juce::String StyleSheet::getText (const juce::String& text, PseudoState state) const
{
    auto result = text;

    if (getPropertyValue ({ "content", state }).isValid())
        result = getPropertyValueString ({ "content", state });

    if (result.isEmpty())
        return {};

    PropertyKey transformKey ("text-transform", state);

    if (getPropertyValue (transformKey).isValid())
    {
        auto t = getPropertyValueString (transformKey);

        if (t == "uppercase")
            return result.toUpperCase();

        if (t == "lowercase")
            return result.toLowerCase();
    }

    return result;
}

ColourInfo StyleSheet::getColourOrGradient (juce::Rectangle<float> area, PropertyKey key, juce::Colour defaultColour) const
{
    if (! key.name.endsWith ("color"))
        key.name << "-color";

    if (defaultColour == juce::Colour())
        if (auto d = defaultColours.find (key.name); d != defaultColours.end())
            defaultColour = d->second;

    PropertyKey sizeKey ("background-size", key.state);

    if (! getTransitionValue (sizeKey).active && getPropertyValue (sizeKey).isValid())
    {
        auto text = getPropertyValueString (sizeKey);
        area = area.withHeight (ExpressionParser::evaluate (text, { false, area, 16.0f }));
        area = area.withWidth (ExpressionParser::evaluate (text, { true, area, 16.0f }));
    }

    PropertyKey positionKey ("background-position", key.state);

    if (auto tv = getTransitionValue (positionKey); tv.active)
    {
        auto p = (float) tv.progress;
        auto x = (1.0f - p) * (area.getX() + ExpressionParser::evaluate (tv.startValue, { true, area, 16.0f }))
                + p * (area.getX() + ExpressionParser::evaluate (tv.endValue, { true, area, 16.0f }));
        auto y = (1.0f - p) * (area.getY() + ExpressionParser::evaluate (tv.startValue, { false, area, 16.0f }))
                + p * (area.getY() + ExpressionParser::evaluate (tv.endValue, { false, area, 16.0f }));
        area.setPosition (x, y);
    }
    else if (getPropertyValue (positionKey).isValid())
    {
        auto text = getPropertyValueString (positionKey);
        area = area.translated (ExpressionParser::evaluate (text, { true, area, 16.0f }),
                                ExpressionParser::evaluate (text, { false, area, 16.0f }));
    }

    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<ColourInfo> calculator;
        calculator.parse = [&] (const juce::String& t) { return ColourInfo::parseColourInfo (*this, area, defaultColour, t); };
        calculator.interpolate = [] (const ColourInfo& a, const ColourInfo& b, float t) { return ColourInfo::interpolateColourInfo (a, b, t); };
        calculator.print = [area] (const ColourInfo& c) { return ColourInfo::colourInfoToString (area, c); };
        return calculator.calculate (tv);
    }

    if (! getPropertyValue (key).isValid())
        return { defaultColour, {} };

    return ColourInfo::parseColourInfo (*this, area, defaultColour, getPropertyValueString (key));
}

juce::AffineTransform StyleSheet::getTransform (juce::Rectangle<float> area, PseudoState state) const
{
    PropertyKey key ("transform", state);
    auto centre = area.getCentre();
    auto read = [&] (const juce::String& text) { return TransformParser (*keywords, text).parse (area, 16.0f); };

    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<std::vector<TransformParser::TransformData>> calculator;
        calculator.parse = read;
        calculator.interpolate = [] (const auto& a, const auto& b, float t) { return TransformParser::interpolateTransforms (a, b, t); };
        calculator.print = [] (const auto& list) { return TransformParser::transformsToString (list); };
        return TransformParser::toTransform (calculator.calculate (tv), centre);
    }

    if (! getPropertyValue (key).isValid())
        return {};

    return TransformParser::toTransform (read (getPropertyValueString (key)), centre);
}

std::vector<ShadowParameters> StyleSheet::getShadow (juce::Rectangle<float> area, const PropertyKey& key, bool inset) const
{
    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<std::vector<ShadowParameters>> calculator;
        calculator.parse = [&] (const juce::String& t) { return ShadowParser (t, area).getShadowParameters (inset); };
        calculator.interpolate = [] (const auto& a, const auto& b, float t) { return ShadowParser::interpolateShadows (a, b, t); };
        calculator.print = [] (const auto& list) { return ShadowParser::shadowsToString (list); };
        return calculator.calculate (tv);
    }

    auto value = getPropertyValue (key);

    if (! value.isValid())
        return {};

    if (value.valueText.startsWithChar ('|'))
    {
        juce::StringArray words;

        for (auto w : juce::StringArray::fromTokens (value.valueText, "|", ""))
        {
            if (w.isEmpty())
                continue;

            w = w.substring (0, 127);

            if (w.startsWith ("var(--"))
            {
                auto name = w.substring (6, w.length() - 1);
                w = (varProperties != nullptr && name.isNotEmpty()) ? varProperties->getProperty (juce::Identifier (name)).toString()
                                                                    : juce::String();
            }

            words.addTokens (w, " ", "");
        }

        words.removeEmptyStrings();
        return ShadowParser (ShadowParser (words).toString(), area).getShadowParameters (inset);
    }

    return ShadowParser (getPropertyValueString (key), area).getShadowParameters (inset);
}

juce::String StyleSheet::getURLFromProperty (const PropertyKey& key) const
{
    auto text = getPropertyValueString (key);

    if (! text.startsWith ("url"))
        return {};

    return text.fromFirstOccurrenceOf ("url(", false, false).upToLastOccurrenceOf (")", false, false)
               .trim().unquoted();
}

//==============================================================================
void StyleSheet::addProperty (const std::vector<PseudoState>& variants, PropertyType type, bool important,
                              const juce::String& name, const juce::String& value)
{
    if (type == PropertyType::Variable)
    {
        setPropertyVariable (juce::Identifier (name.length() > 2 ? name.substring (2) : juce::String ("-")), value);
        return;
    }

    auto isReset = value == "initial" || value == "unset" || value == "inherit";
    auto appends = type == PropertyType::Transform || type == PropertyType::Shadow;

    for (auto& variant : variants)
    {
        auto index = (int) variant.element;

        if (! juce::isPositiveAndBelow (index, numPseudoElements))
            continue;

        auto& list = properties[index];
        bool stored = false;

        for (auto& p : list)
        {
            if (p.name != name)
                continue;

            for (auto& e : p.entries)
            {
                if (e.stateFlags != variant.stateFlags)
                    continue;

                stored = true;

                if (important < e.value.important)
                    break;

                if (isReset)
                    e.value.valueText = "default";
                else if (appends)
                    e.value.appendToValue (value);
                else
                    e.value = PropertyValue (type, value, important);

                break;
            }

            if (! stored)
            {
                p.entries.push_back ({ variant.stateFlags, PropertyValue (type, isReset ? juce::String ("default") : value, important) });
                stored = true;
            }

            break;
        }

        if (! stored)
        {
            Property p;
            p.name = name;
            p.entries.push_back ({ variant.stateFlags, PropertyValue (type, isReset ? juce::String ("default") : value, important) });
            list.push_back (std::move (p));
        }
    }
}

void StyleSheet::setPropertyVariable (const juce::Identifier& name, const juce::var& value)
{
    if (varProperties == nullptr)
        varProperties = new juce::DynamicObject();

    varProperties->setProperty (name, value);
}

void StyleSheet::setDefaultColour (const juce::String& propertyName, juce::Colour c)
{
    defaultColours[propertyName] = c;
}

void StyleSheet::copyVariablesFrom (const StyleSheet& other)
{
    if (other.varProperties == nullptr)
        return;

    if (varProperties == nullptr)
    {
        varProperties = other.varProperties->clone();
        return;
    }

    for (auto& nv : other.varProperties->getProperties())
        varProperties->setProperty (nv.name, nv.value);
}

void StyleSheet::copyPropertiesFrom (const StyleSheet& other, bool overwrite, const juce::StringArray& allowedNames)
{
    copyVariablesFrom (other);

    for (int i = 0; i < numPseudoElements; ++i)
    {
        auto& list = properties[i];

        for (auto& incoming : other.properties[i])
        {
            if (incoming.name == "all")
            {
                if (incoming.entries.empty())
                    continue;

                for (auto& p : list)
                    for (auto& e : p.entries)
                        e.value = incoming.entries.front().value;

                continue;
            }

            if (! allowedNames.isEmpty() && ! allowedNames.contains (incoming.name, false))
                continue;

            auto existing = std::find_if (list.begin(), list.end(), [&] (const Property& p) { return p.name == incoming.name; });

            if (existing == list.end())
            {
                list.push_back (incoming);
                continue;
            }

            for (auto& entry : incoming.entries)
            {
                auto same = std::find_if (existing->entries.begin(), existing->entries.end(),
                                          [&] (const Property::Entry& e) { return e.stateFlags == entry.stateFlags; });

                if (same == existing->entries.end())
                    existing->entries.push_back (entry);
                else if (overwrite && entry.value.important >= same->value.important)
                    same->value = entry.value;
            }
        }

        for (auto& p : list)
            std::stable_sort (p.entries.begin(), p.entries.end(),
                              [] (const Property::Entry& a, const Property::Entry& b) { return a.stateFlags < b.stateFlags; });
    }
}

void StyleSheet::inheritProperties (const StyleSheet* other)
{
    if (other != nullptr)
        copyPropertiesFrom (*other, true, keywords->getInheritedProperties());
}

//==============================================================================
juce::String StyleSheet::getSelectorName() const
{
    if (selectors.size() == 1 && selectors[0]->parentSelectors.empty() && selectors[0]->thisSelectors.size() == 1
         && selectors[0]->thisSelectors[0].selector.type == SelectorType::AtRule)
        return selectors[0]->thisSelectors[0].selector.name;

    return {};
}

bool StyleSheet::matchesSelectorList (const ComplexSelector::List& other) const
{
    if (selectors.size() != other.size())
        return false;

    for (auto* s : selectors)
    {
        bool found = false;

        for (auto* o : other)
            found = found || *s == *o;

        if (! found)
            return false;
    }

    return true;
}

bool StyleSheet::matchesRawList (const std::vector<Selector>& list) const
{
    for (auto* s : selectors)
        if (s->matchesSelectorList (list, {}))
            return true;

    return false;
}

} // namespace orvo::simple_css
