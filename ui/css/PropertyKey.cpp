#include "ui/css/PropertyKey.h"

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

    if (text.isEmpty() || text.containsAnyOf ("\t \n"))
        text = "'" + text + "'";

    return text + transition.toString();
}

juce::String Property::toString() const
{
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
    return transitionName == "all" || transitionName == propertyName
        || transitionName.startsWith (propertyName) || propertyName.startsWith (transitionName);
}

juce::String resolveVariables (const juce::String& text, const juce::DynamicObject* variables)
{
    auto lookUp = [variables] (const juce::String& name)
    {
        return variables->getProperty (juce::Identifier (name.isEmpty() ? juce::String ("-") : name)).toString();
    };

    if (text.startsWith ("var("))
    {
        if (variables == nullptr)
            return {};

        return lookUp (text.substring (6, text.length() - 1));
    }

    if (! text.contains ("var("))
        return text;

    if (variables == nullptr)
        return {};

    // Each pass removes at least the first reference; a variable text that refers to itself or a
    // reference without ")" would otherwise never end, so those stop the replacement.
    auto result = text;

    for (int pass = 0; pass < 256 && result.contains ("var(--"); ++pass)
    {
        auto afterStart = result.fromFirstOccurrenceOf ("var(--", false, false);

        if (! afterStart.containsChar (')'))
            break;

        auto name = afterStart.upToFirstOccurrenceOf (")", false, false);
        auto value = lookUp (name);

        if (value.contains ("var(--" + name + ")"))
            value = {};

        result = result.replace ("var(--" + name + ")", value);
    }

    return result;
}

} // namespace orvo::simple_css
