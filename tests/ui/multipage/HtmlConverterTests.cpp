#include "ui/multipage/HtmlConverter.h"

#include "ui/multipage/PropertyIds.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    juce::String convertToJson (const juce::String& html, HtmlConversionContext& context)
    {
        auto xml = juce::XmlDocument::parse (html);

        if (xml == nullptr)
            return "(no xml)";

        const auto result = HtmlConverter().convert (*xml, nullptr, context);
        return result.isUndefined() ? juce::String ("undefined") : juce::JSON::toString (result, true);
    }
}

TEST (HtmlConverter, TurnsTagsAndAttributesIntoDescriptions)
{
    struct Case { const char* html; const char* json; };
    const Case cases[] = {
        { "<div><span>Hello</span><p>World</p></div>",
          R"({"Type": "List", "NoLabel": true, "Children": [{"Type": "SimpleText", "NoLabel": true, "Text": "Hello"}, {"Type": "MarkdownText", "NoLabel": true, "Text": "World"}]})" },
        { R"(<select id="c"><option>A</option><option>B</option></select>)",
          R"({"Type": "Choice", "NoLabel": true, "ID": "c", "Items": "A\nB"})" },
        { R"(<textarea placeholder="Name"></textarea>)",
          R"({"Type": "TextInput", "NoLabel": true, "EmptyText": "Name", "Multiline": true})" },
        { R"(<input disabled="true"/>)", R"({"Type": "TextInput", "NoLabel": true, "Enabled": false})" },
        { R"(<input disabled="no"/>)", R"({"Type": "TextInput", "NoLabel": true, "Enabled": true})" },
        { R"x(<button onclick="go()" unknown="x">OK</button>)x", R"x({"Type": "Button", "NoLabel": true, "Code": "go()", "Text": "OK"})x" },
        { "<div><video><span>lost</span></video></div>", R"({"Type": "List", "NoLabel": true, "Children": []})" },
        { "<table><tr><td>Name</td><td>Size</td></tr><tr><td>a</td><td>1</td></tr></table>",
          R"({"Type": "Table", "NoLabel": true, "Items": "a | 1", "Columns": "name:Name\nname:Size"})" },
        { "<html><body><span>in body</span></body></html>",
          R"({"Type": "List", "NoLabel": true, "Children": [{"Type": "SimpleText", "NoLabel": true, "Text": "in body"}]})" },
        { "<DIV/>", "undefined" },
    };

    for (const auto& c : cases)
    {
        HtmlConversionContext context;
        EXPECT_EQ (convertToJson (c.html, context), juce::String (c.json)) << c.html;
    }
}

TEST (HtmlConverter, AHeadWithoutBodyStillFillsTheContext)
{
    HtmlConversionContext context;
    context.styleText = "old";

    EXPECT_EQ (convertToJson ("<html><head><style>p { color: red; }</style><script>var x = 1;</script></head></html>", context), "undefined");
    EXPECT_EQ (context.styleText.trim(), "p { color: red; }");
    EXPECT_EQ (context.scriptText.trim(), "var x = 1;");
}

TEST (HtmlConverter, AppliesTheHeadOnlyWhenItsStylesParse)
{
    struct Case { const char* style; bool ok; };
    const Case cases[] = { { "p { color: red; }", true }, { "p { color: red; ", false } };

    for (const auto& c : cases)
    {
        State::Ptr state (new State (juce::JSON::parse ("{}")));
        HtmlConversionContext context;
        context.styleText = c.style;
        context.scriptText = "state.ran = true;";

        EXPECT_EQ (HtmlConverter::applyHead (context, nullptr, *state).wasOk(), c.ok) << c.style;
        EXPECT_EQ (state->getGlobalState().hasProperty ("ran"), c.ok) << c.style;
    }
}

} // namespace orvo::multipage
