#include "ui/multipage/HtmlConverter.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/css/Parser.h"

namespace orvo::multipage
{

int IdentifierPairList::getSide (const juce::Identifier& id) const
{
    for (const auto& p : pairs)
    {
        if (p.first == id)  return 0;
        if (p.second == id) return 1;
    }

    return 2;
}

juce::Identifier IdentifierPairList::getPartner (const juce::Identifier& id) const
{
    for (const auto& p : pairs)
    {
        if (p.first == id)  return p.second;
        if (p.second == id) return p.first;
    }

    return {};
}

//==============================================================================
HtmlConverter::HtmlConverter()
{
    const char* tags[][2] = { { "body", "List" }, { "button", "Button" }, { "img", "Image" }, { "div", "List" },
                              { "select", "Choice" }, { "input", "TextInput" }, { "textarea", "TextInput" },
                              { "p", "MarkdownText" }, { "span", "SimpleText" }, { "li", "TagList" }, { "table", "Table" } };

    for (const auto& t : tags)
        tagTable.add (t[0], t[1]);

    const char* attributes[][2] = { { "id", "ID" }, { "class", "Class" }, { "style", "Style" }, { "onclick", "Code" },
                                    { "onchange", "Code" }, { "src", "Source" }, { "required", "Required" }, { "items", "Items" },
                                    { "disabled", "Enabled" }, { "placeholder", "EmptyText" }, { "autofocus", "Autofocus" } };

    for (const auto& a : attributes)
        attributeTable.add (a[0], a[1]);
}

juce::var HtmlConverter::convert (const juce::XmlElement& e, LinkResolver* resolver, HtmlConversionContext& context) const
{
    if (e.getTagName() == "html")
    {
        if (auto* head = e.getChildByName ("head"))
        {
            auto converted = convertHead (*head, resolver);
            context.collection = std::move (converted->collection);
            context.styleText = converted->styleText;
            context.scriptText = converted->scriptText;
        }

        if (auto* body = e.getChildByName ("body"))
            return convert (*body, resolver, context);
    }

    const juce::Identifier tag (e.getTagName().isEmpty() ? juce::String ("#") : e.getTagName());

    if (tagTable.getSide (tag) != 0)
        return juce::var::undefined();

    auto* obj = new juce::DynamicObject();
    juce::var description (obj);
    const auto type = tagTable.getPartner (tag);
    obj->setProperty (PropertyId::Type, type.toString());
    obj->setProperty (PropertyId::NoLabel, true);

    if (type.toString() == "List")
        obj->setProperty (PropertyId::Children, juce::Array<juce::var>());

    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const auto name = e.getAttributeName (i);

        if (name.isEmpty() || attributeTable.getSide (name) != 0)
            continue;

        const auto property = attributeTable.getPartner (name);
        const juce::var value (e.getAttributeValue (i));

        if (property == PropertyId::Enabled)
            obj->setProperty (property, ! (bool) value);
        else
            obj->setProperty (property, value);
    }

    juce::String itemsText;
    juce::Array<juce::var> children;

    if (type.toString() == "Table")
    {
        convertTable (e, *obj);
    }
    else
    {
        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
                obj->setProperty (PropertyId::Text, child->getText());
            else if (child->getTagName() == "option")
                itemsText << child->getAllSubText() << "\n";
            else if (auto c = convert (*child, resolver, context); c.isObject())
                children.add (c);
        }
    }

    if (itemsText.isNotEmpty())
        obj->setProperty (PropertyId::Items, itemsText.dropLastCharacters (1));

    if (! children.isEmpty())
        obj->setProperty (PropertyId::Children, children);

    if (e.getTagName() == "textarea")
        obj->setProperty (PropertyId::Multiline, true);

    return description;
}

void HtmlConverter::convertTable (const juce::XmlElement& e, juce::DynamicObject& description) const
{
    juce::StringArray columns, rows;
    int index = 0;

    for (auto* row : e.getChildIterator())
    {
        const auto i = index++;

        if (row->isTextElement() || row->getTagName() != "tr")
            continue;

        if (i == 0)
        {
            for (auto* cell : row->getChildIterator())
                if (! cell->isTextElement())
                    columns.add ("name:" + cell->getAllSubText());
        }
        else
        {
            juce::String line;

            for (auto* cell : row->getChildIterator())
                if (! cell->isTextElement())
                    line << cell->getAllSubText() << " | ";

            rows.add (line.dropLastCharacters (3));
        }
    }

    description.setProperty (PropertyId::Items, rows.joinIntoString ("\n"));
    description.setProperty (PropertyId::Columns, columns.joinIntoString ("\n"));
}

std::unique_ptr<HtmlConversionContext> HtmlConverter::convertHead (const juce::XmlElement& head, LinkResolver* resolver) const
{
    auto context = std::make_unique<HtmlConversionContext>();

    for (auto* child : head.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto tag = child->getTagName();

        if (tag == "style")
            context->appendToHead (0, child->getAllSubText());
        else if (tag == "script")
            context->appendToHead (1, child->getAllSubText());
        else if (tag == "link")
        {
            const auto text = resolver != nullptr ? resolver->importStyleSheet (child->getStringAttribute ("href")) : juce::String();
            context->appendToHead (child->getStringAttribute ("rel") == "stylesheet" ? 0 : 1, text);
        }
    }

    return context;
}

juce::Result HtmlConverter::applyHead (HtmlConversionContext& context, LinkResolver* resolver, State& state)
{
    simple_css::Parser parser (context.styleText);
    const auto parsed = parser.parse();

    if (parsed.failed())
        return parsed;

    context.collection = parser.getCSSValues();
    context.collection.performAtRules (resolver);

    return state.getJavascriptEngine().execute (context.scriptText);
}

} // namespace orvo::multipage
