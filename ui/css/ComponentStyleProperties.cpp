#include "ui/css/ComponentStyleProperties.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/FlexboxViewport.h"

namespace orvo::simple_css
{

namespace Ids
{
    static const juce::Identifier style ("style");
    static const juce::Identifier class_ ("class");
    static const juce::Identifier id ("id");
    static const juce::Identifier customType ("custom-type");
}

void ComponentStyleProperties::setInlineStyle (juce::Component& c, const juce::String& code)
{
    if (c.getProperties().contains (Ids::style))
        return;

    c.getProperties().set (Ids::style, code);
    invalidateCache (c);
}

void ComponentStyleProperties::appendInlineStyle (juce::Component& c, const juce::String& code)
{
    c.getProperties().set (Ids::style, c.getProperties()[Ids::style].toString() + code);
    invalidateCache (c);
}

void ComponentStyleProperties::writeSelectorsToProperties (juce::Component& c, const juce::StringArray& selectors)
{
    auto list = selectors;
    list.trim();
    list.removeDuplicates (false);
    list.removeEmptyStrings (true);

    std::vector<Selector> classes;
    juce::String id;

    for (auto& text : list)
    {
        Selector s (text);

        if (s.type == SelectorType::Class)
            classes.push_back (s);
        else if (s.type == SelectorType::ID)
            id = s.name;
    }

    writeClassSelectors (c, classes, false);

    if (id.isNotEmpty())
        c.getProperties().set (Ids::id, id);
}

void ComponentStyleProperties::writeClassSelectors (juce::Component& c, const std::vector<Selector>& classes, bool keepExisting)
{
    juce::Array<juce::var> names;

    if (keepExisting)
        if (auto* existing = c.getProperties()[Ids::class_].getArray())
            names = *existing;

    for (auto& s : classes)
        names.add (s.toString().substring (1, 1000));

    c.getProperties().set (Ids::class_, names);
    invalidateCache (c);
}

void ComponentStyleProperties::setCustomType (juce::Component& c, const Selector& type)
{
    c.getProperties().set (Ids::customType, type.toString());
    invalidateCache (c);
}

void ComponentStyleProperties::invalidateCache (juce::Component& c)
{
    if (auto* root = CSSRootComponent::findInParents (&c))
        root->css.clearCache (&c);
}

//==============================================================================
Selector ComponentStyleProperties::getTypeSelectorForComponent (juce::Component& c)
{
    if (c.getProperties().contains (Ids::customType))
        return Selector (c.getProperties()[Ids::customType].toString());

    if (dynamic_cast<juce::Button*> (&c) != nullptr)                 return Selector (ElementType::Button);

    if (auto* text = dynamic_cast<FlexboxComponent::SimpleTextDisplay*> (&c))
        return Selector ((ElementType) text->elementType);

    if (dynamic_cast<juce::ComboBox*> (&c) != nullptr)               return Selector (ElementType::Selector);

    if (auto* viewport = dynamic_cast<FlexboxViewport*> (&c))
        return getTypeSelectorForComponent (viewport->getContent());

    if (auto* flexbox = dynamic_cast<FlexboxComponent*> (&c))
        return flexbox->getSelector().type == SelectorType::Type ? flexbox->getSelector() : Selector (ElementType::Panel);

    if (dynamic_cast<juce::TextEditor*> (&c) != nullptr)             return Selector (ElementType::TextInput);
    if (dynamic_cast<juce::TableListBox*> (&c) != nullptr)           return Selector (ElementType::Table);
    if (dynamic_cast<juce::TableHeaderComponent*> (&c) != nullptr)   return Selector (ElementType::TableHeader);
    if (dynamic_cast<juce::ProgressBar*> (&c) != nullptr)            return Selector (ElementType::Progress);
    if (dynamic_cast<juce::ScrollBar*> (&c) != nullptr)              return Selector (ElementType::Scrollbar);
    if (dynamic_cast<juce::Label*> (&c) != nullptr)                  return Selector (ElementType::Label);

    return Selector (ElementType::Panel);
}

std::vector<Selector> ComponentStyleProperties::getClassSelectorsForComponent (juce::Component& c)
{
    if (auto* viewport = dynamic_cast<FlexboxViewport*> (&c))
        return getClassSelectorsForComponent (viewport->getContent());

    std::vector<Selector> list;
    auto value = c.getProperties()[Ids::class_];

    if (auto* names = value.getArray())
    {
        for (auto& n : *names)
            list.emplace_back (SelectorType::Class, n.toString());
    }
    else if (value.isString())
    {
        for (auto& n : juce::StringArray::fromTokens (value.toString(), " ", ""))
            if (n.isNotEmpty())
                list.emplace_back (SelectorType::Class, n);
    }

    return list;
}

Selector ComponentStyleProperties::getIdSelectorForComponent (juce::Component& c)
{
    if (auto* viewport = dynamic_cast<FlexboxViewport*> (&c))
        return getIdSelectorForComponent (viewport->getContent());

    auto id = c.getProperties()[Ids::id].toString();
    return id.isEmpty() ? Selector() : Selector (SelectorType::ID, id);
}

std::vector<Selector> ComponentStyleProperties::getSelectorsForComponent (juce::Component& c)
{
    std::vector<Selector> list;

    // A class written twice would count twice in a rule's specificity.
    if (auto type = getTypeSelectorForComponent (c); type.type != SelectorType::None)
        addSelectorUnique (list, type);

    for (auto& s : getClassSelectorsForComponent (c))
        addSelectorUnique (list, s);

    if (auto id = getIdSelectorForComponent (c); id.type != SelectorType::None)
        addSelectorUnique (list, id);

    return list;
}

bool ComponentStyleProperties::addSelectorUnique (std::vector<Selector>& list, const Selector& s)
{
    if (s.type == SelectorType::All && ! list.empty())
        return false;

    for (auto& existing : list)
        if (existing.type == SelectorType::All || (existing.type == s.type && existing.name == s.name))
            return false;

    list.push_back (s);
    return true;
}

} // namespace orvo::simple_css

namespace orvo::simple_css
{

juce::String ComponentStyleProperties::describeComponentSelectors (juce::Component& c)
{
    juce::StringArray parts;

    if (auto type = getTypeSelectorForComponent (c); type.type != SelectorType::None)
        parts.add (type.toString());

    if (auto id = getIdSelectorForComponent (c); id.name.isNotEmpty())
        parts.add (id.toString());

    for (auto& s : getClassSelectorsForComponent (c))
        parts.add (s.toString());

    return parts.joinIntoString (", ");
}

} // namespace orvo::simple_css
