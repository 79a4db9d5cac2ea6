/*
 * Feeds markup to an HtmlElement and checks which child items it builds, whether its script ran
 * and whether the dialog reports an error. Unreadable markup must end quietly with no children,
 * whereas a broken style marks the element as the one in error.
 */
#include "ui/multipage/elements/HtmlElement.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/Container.h"
#include "tests/support/EndsWithin.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;

namespace
{
    // Goes through a JSON object instead of joining strings, so that quotes and line breaks in the
    // markup are escaped properly.
    juce::String htmlElement (const juce::String& markup)
    {
        auto* obj = new juce::DynamicObject();
        obj->setProperty (PropertyId::Type, "HtmlElement");
        obj->setProperty (PropertyId::Code, markup);
        return juce::JSON::toString (juce::var (obj));
    }
}

TEST (HtmlElement, BuildsElementsFromItsMarkup)
{
    TaskFixture f;
    auto& e = f.make<HtmlElement> (htmlElement (R"(<div><span>Hi</span><button id="b">OK</button></div>)"));

    ASSERT_EQ (e.getNumChildItems(), 1);
    // The outer div becomes a single List, and the span and the button become its two children.
    auto* list = dynamic_cast<List*> (e.getChildItem (0));
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getNumChildElements(), 2);
}

TEST (HtmlElement, MarkupThatIsNoXmlAddsNothing)
{
    TaskFixture f;
    auto& e = f.make<HtmlElement> (htmlElement ("plain <b>text"));
    EXPECT_EQ (e.getNumChildItems(), 0);
    // Markup that cannot be parsed is not reported as an error of the dialog.
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), nullptr);
}

// The markup comes from a dialog document: JUCE's parser never returns from a processing
// instruction followed by text inside an element, and takes entities from a document type.
// A document type that only names itself, as HTML's does, changes nothing.
TEST (HtmlElement, MarkupThatIsNoSafeXmlAddsNothingAndANamedDocumentTypeIsRead)
{
    struct Case { const char* what; const char* markup; int numChildItems; };
    const Case cases[] = {
        { "a processing instruction before text", "<div><?x?>text<span>Hi</span></div>", 0 },
        { "an entity of the document type", "<!DOCTYPE div [<!ENTITY e \"Hi\">]><div><span>&e;</span></div>", 0 },
        { "the HTML document type", "<!DOCTYPE html>\n<html><body><span>Hi</span></body></html>", 1 },
    };

    for (const auto& c : cases)
    {
        TaskFixture f;
        // Declared before make(), so that its two seconds cover the parsing. A parser that never
        // returns is then caught here instead of hanging the whole run.
        const orvo::testing::EndsWithin guard (2000, std::string ("building markup with ") + c.what);
        auto& e = f.make<HtmlElement> (htmlElement (c.markup));
        EXPECT_EQ (e.getNumChildItems(), c.numChildItems) << c.what;
    }
}

TEST (HtmlElement, RunsTheHeadScriptAndReportsABrokenStyle)
{
    struct Case { const char* style; bool fails; };
    // The second style lacks its closing brace. The style error keeps the head script from
    // running, so state.ran is never set, but the body is still built with its one item.
    const Case cases[] = { { "span { color: red; }", false }, { "span { color: red; ", true } };

    for (const auto& c : cases)
    {
        TaskFixture f;
        auto& e = f.make<HtmlElement> (htmlElement (juce::String ("<html><head><style>") + c.style
                                                    + "</style><script>state.ran = 1;</script></head><body><span>x</span></body></html>"));

        EXPECT_EQ (e.getNumChildItems(), 1) << c.style;
        EXPECT_EQ (f.state->getGlobalState().hasProperty ("ran"), ! c.fails) << c.style;
        EXPECT_EQ (f.dialog.getCurrentErrorElement() == &e, c.fails) << c.style;
    }
}

} // namespace orvo::multipage::factory
