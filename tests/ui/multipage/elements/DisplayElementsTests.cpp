/*
 * Builds display elements from small JSON descriptions and checks what reaches the user: resolved
 * text, style selectors, component sizes, scaled pictures and painted pixels. Most cases go
 * through ElementFixture, which passes the JSON through the factory and joins the result to a real
 * dialog; the cases on variables call the static resolver with nothing but a state, and one case
 * lays out a whole dialog page. Assets enter through the dialog's description as JSON, as in a
 * stored dialog, and are then addressed by id from an element's text or source. Painting goes into
 * images that start fully transparent, so a pixel with any alpha was drawn by the element.
 */
#include "ui/multipage/elements/DisplayElements.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "tests/support/GrowthOfCost.h"

#include "ui/multipage/Factory.h"
#include "ui/multipage/elements/Container.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/css/ComponentStyleProperties.h"

#include <gtest/gtest.h>

namespace orvo::multipage::factory
{

namespace
{
    // Holds one state and one dialog for the length of a test. Elements from make() belong to the
    // caller but are also items of the dialog's flexbox, so declare them after the fixture: they
    // are then destroyed first.
    struct ElementFixture
    {
        // The description is parsed twice, which gives the state and the dialog separate object
        // trees. The default of an empty object stands for a dialog without global state or
        // assets.
        explicit ElementFixture (const juce::String& description = "{}")
            : state (new State (juce::JSON::parse (description))),
              dialog (juce::JSON::parse (description), *state, true)
        {
            // Bounds and style are in place before make() can run, so that each element joins a
            // dialog that is already set up.
            dialog.setSize (800, 600);
            dialog.loadStyleFromPositionInfo();
        }

        // Creates an element from its JSON as a T. The result is null both when the factory yields
        // no record for the type and when the created element is of another class, so a non-null
        // result also proves the class.
        template <typename T>
        std::unique_ptr<T> make (const juce::String& json)
        {
            auto record = Factory().create (juce::JSON::parse (json));
            auto element = record != nullptr ? record->create (dialog, 400) : nullptr;
            // The cast accepts a null pointer, so a missing record and a wrong class leave through
            // the same branch. There the element is still owned by its first pointer, which
            // deletes it.
            auto* typed = dynamic_cast<T*> (element.get());

            if (typed == nullptr)
                return nullptr;

            // Ownership moves from the base pointer to the typed one. Without the release both
            // would delete the same object.
            element.release();
            std::unique_ptr<T> result (typed);
            // The element gets its parent before postInit() runs. The flexbox takes a reference,
            // and the returned pointer remains the owner.
            dialog.getContentFlexbox().addFlexItem (*result);
            result->postInit();
            return result;
        }

        // Must stay above the dialog: members are initialised in the order of declaration and the
        // dialog's constructor is given *state. On destruction the dialog goes first, while the
        // state still exists.
        State::Ptr state;
        Dialog dialog;
    };

}

TEST (DisplayElements, ResolvesStateVariablesInTexts)
{
    State::Ptr s (new State (juce::JSON::parse (R"({"GlobalState": {"company": "Acme", "a": 1, "b": 2,
        "snake_name": "S", "nested": "by $company", "loop": "again $loop", "empty": ""}})")));

    struct Case { const char* text; const char* result; };

    // The table fixes the grammar. A name runs over letters and underscores and ends at a full
    // stop, a bracket or the next $, so "$a$b" gives "12". A name without a value becomes empty
    // text. A $ at the very end stays, as in "50$", while one before a character that starts no
    // name is dropped, as in "5$-off". Values are resolved in turn: $nested gives "by $company"
    // and then "by Acme".
    const Case cases[] = {
        { "Hello $company!", "Hello Acme!" }, { "$company", "Acme" }, { "50$", "50$" }, { "5$-off", "5-off" },
        { "($missing)", "()" }, { "$a$b", "12" }, { "$snake_name.", "S." }, { "made $nested", "made by Acme" },
        { "no variables", "no variables" }, { "[$empty]", "[]" }, { "$", "$" }, { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MarkdownText::resolveStateVariables (c.text, *s), juce::String (c.result)) << c.text;

    // A value that names itself ends at the depth limit instead of recursing without end.
    EXPECT_TRUE (MarkdownText::resolveStateVariables ("$loop", *s).startsWith ("again again"));
}

TEST (DisplayElements, VariablesThatMultiplyThemselvesStopAtABudget)
{
    // The global state comes with the dialog's description: a value naming itself twice
    // doubled the text at each of the 16 levels (131071 substitutions), four times would have
    // asked for 4^16 of them.
    struct Case { const char* state; const char* text; };

    // The first two values name themselves, 1 + 2 + 4 up to 2^16 making the 131071 substitutions
    // above. The third has no loop: its chain from a to i is only nine names deep, below the depth
    // limit, yet eight steps of four ask for 4^8 = 65536 copies of the last value. Only a bound on
    // the total work or length stops that one.
    const Case cases[] = {
        { R"({"GlobalState": {"a": "$a$a"}})", "$a" },
        { R"({"GlobalState": {"a": "$a$a$a$a"}})", "$a" },
        { R"({"GlobalState": {"a": "$b$b$b$b", "b": "$c$c$c$c", "c": "$d$d$d$d", "d": "$e$e$e$e", "e": "$f$f$f$f",
                                "f": "$g$g$g$g", "g": "$h$h$h$h", "h": "$i$i$i$i", "i": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}})", "$a" },
    };

    for (const auto& c : cases)
    {
        State::Ptr s (new State (juce::JSON::parse (c.state)));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = MarkdownText::resolveStateVariables (c.text, *s);

        // The length and the time are bounded here, while the content of a text cut off at the
        // budget is left open. Five seconds is generous, so that a slow machine does not fail the
        // test.
        EXPECT_LE (result.length(), MarkdownText::maxResolvedLength) << c.state;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << c.state;
    }

    // Within the budget everything is still resolved.
    State::Ptr s (new State (juce::JSON::parse (R"({"GlobalState": {"a": "$b$b", "b": "$c$c", "c": "x"}})")));
    // $a becomes two $b, these become four $c, and each of those one x. The brackets around the
    // variable are kept.
    EXPECT_EQ (MarkdownText::resolveStateVariables ("[$a]", *s), "[xxxx]");
}

TEST (DisplayElements, ALongTextWithAVariableResolvesInTimeInProportionToItsLength)
{
    // A text of the dialog's description, 2 MB long: read one character at a time into a
    // string that is copied whole at each append, it took about two minutes, and four times the text sixteen times as long.
    State::Ptr s (new State (juce::JSON::parse (R"({"GlobalState": {"name": "Acme"}})")));
    // The phrase has 11 characters, so the body is 2.2 million characters long, with the one
    // variable behind it all.
    const auto body = juce::String::repeatedString ("plain text ", 200000);

    EXPECT_EQ (MarkdownText::resolveStateVariables (body + "by $name", *s), body + "by Acme");

    // Cost in proportion to the length gives a ratio of about 4, quadratic cost one of about 16.
    // The limit of 11 lies between them and leaves room for uneven timing.
    EXPECT_LT (orvo::testing::growthForFourTimesTheSize ([&s] (int n)
    {
        MarkdownText::resolveStateVariables (juce::String::repeatedString ("plain text ", n) + "$name", *s);
    }, 50000), 11.0);

    // A name as long as the text is read in one piece too.
    const auto longName = juce::String::repeatedString ("n", 500000);
    // The state has no value of that name, so half a million characters vanish and only the
    // brackets remain.
    EXPECT_EQ (MarkdownText::resolveStateVariables ("[$" + longName + "]", *s), "[]");
}

// Since make() checks the class, each line proves that the type name leads to the right element
// and not just to some element. The last line shows that type names are case-sensitive.
TEST (DisplayElements, TheFactoryBuildsTheDisplayTypes)
{
    ElementFixture f;

    EXPECT_NE (f.make<Spacer> (R"({"Type": "Spacer"})"), nullptr);
    EXPECT_NE (f.make<SimpleText> (R"({"Type": "SimpleText", "Text": "Hi"})"), nullptr);
    EXPECT_NE (f.make<MarkdownText> (R"({"Type": "MarkdownText", "Text": "Hi"})"), nullptr);
    EXPECT_NE (f.make<Image> (R"({"Type": "Image"})"), nullptr);
    EXPECT_NE (f.make<EventLogger> (R"({"Type": "EventLogger"})"), nullptr);
    EXPECT_EQ (f.make<Spacer> (R"({"Type": "spacer"})"), nullptr);
}

// The id and the class must arrive at the inner text component, because the selectors #headline
// and .big are matched against the component that draws the text.
TEST (DisplayElements, ASimpleTextPassesItsIdAndClassesToItsText)
{
    ElementFixture f;
    auto e = f.make<SimpleText> (R"({"Type": "SimpleText", "ID": "headline", "Class": "big", "Text": "Welcome"})");
    ASSERT_NE (e, nullptr);

    auto* text = e->getTextDisplay();
    EXPECT_EQ (text->getText(), "Welcome");
    EXPECT_EQ (simple_css::ComponentStyleProperties::getIdSelectorForComponent (*text).toString(), "#headline");
    EXPECT_EQ (simple_css::ComponentStyleProperties::getClassSelectorsForComponent (*text).size(), 1u);
}

TEST (DisplayElements, ASpacerDrawsNothingWhateverItsStyle)
{
    ElementFixture f;
    auto e = f.make<Spacer> (R"({"Type": "Spacer", "Style": "background: red;"})");
    // The size is set by hand so that the sampled centre at (25, 25) surely lies within the
    // spacer. Outside its bounds nothing would be drawn and the check would prove nothing.
    e->setSize (50, 50);

    juce::Image image (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (image);
    e->paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (25, 25).getARGB(), 0u);
}

TEST (DisplayElements, AMarkdownTextShowsATextAssetWithStateValues)
{
    Asset::Ptr readme (new Asset());
    readme->type = Asset::Type::Text;
    readme->id = "readme";
    // 21 is the length of the text without its terminating zero, which must not become part of the
    // asset.
    readme->data.append ("# Installing $company", 21);

    // The raw pointer is owned by nobody until it is wrapped in a var further down. That temporary
    // var holds the only reference, so the object is gone once the description has been written
    // out, and d must not be used after it.
    auto* d = new juce::DynamicObject();
    d->setProperty (PropertyId::GlobalState, juce::JSON::parse (R"({"company": "Acme"})"));
    d->setProperty (PropertyId::Assets, juce::Array<juce::var> { readme->toJSON (true, {}) });
    const auto description = juce::JSON::toString (juce::var (d));

    ElementFixture f (description);
    // Two replacements follow one another: ${readme} is exchanged for the asset's text, and the
    // $company inside that text is then resolved from the state. In the other order the variable
    // in the asset would remain as it is.
    auto fromAsset = f.make<MarkdownText> (R"({"Type": "MarkdownText", "Text": "${readme}"})");
    auto withValue = f.make<MarkdownText> (R"({"Type": "MarkdownText", "Text": "Made by **$company**"})");

    EXPECT_EQ (fromAsset->getDisplay().renderer.getMarkdownCode(), "# Installing Acme");
    EXPECT_EQ (withValue->getDisplay().renderer.getMarkdownCode(), "Made by **Acme**");
    // Painted at the height it asks for, the text leaves marks.
    auto& display = withValue->getDisplay();
    const auto height = (int) display.renderer.getHeightForWidth (400.0f, true);
    // Stops the test here if the renderer asks for no real height, since the image below is
    // created with it.
    ASSERT_GT (height, 10);
    display.setSize (400, height);
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    juce::Graphics g (image);
    display.paintEntireComponent (g, false);

    // Counts the pixels with any alpha. The threshold only proves that something like text was
    // drawn; fonts differ between machines, so no exact picture is compared.
    int marked = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            marked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (marked, 20);
}

// Unlike the cases with the fixture, this one lets the dialog build and lay out the page, so the
// height comes from the real layout and not from a call to setSize() on the display.
TEST (DisplayElements, AMarkdownTextOnAPageIsAsHighAsItsTextAndShowsIt)
{
    const auto description = juce::JSON::parse (R"({
        "Properties": { "Header": "Install" },
        "Children": [ { "Type": "List", "Children": [
            { "Type": "MarkdownText", "Text": "# Welcome\n\nThis text tells what the installer does." },
            { "Type": "SimpleText", "Text": "after" } ] } ]
    })");

    State::Ptr s (new State (description));
    Dialog d (description, *s, true);
    d.setSize (800, 600);
    d.loadStyleFromPositionInfo();
    // Builds the page from the description. It has to succeed before resized() can lay out the new
    // elements and before the page is asked for its children.
    ASSERT_TRUE (d.refreshCurrentPage());
    d.resized();

    auto* page = dynamic_cast<List*> (d.getCurrentPage());
    ASSERT_NE (page, nullptr);
    auto* text = dynamic_cast<MarkdownText*> (page->getChildElement (0));
    ASSERT_NE (text, nullptr);

    auto& display = text->getDisplay();
    ASSERT_GT (text->getWidth(), 0);
    // The height is asked for at the width the layout gave the display, because line breaks, and
    // with them the height, depend on it.
    const auto expected = display.renderer.getHeightForWidth ((float) display.getWidth(), true);
    ASSERT_GT (expected, 10.0f);
    EXPECT_GT (text->getHeight(), 0);
    // The renderer answers in floating point and components have whole pixels, so small
    // differences are allowed. Both checks together tie the element to the display and the display
    // to the text.
    EXPECT_NEAR ((float) display.getHeight(), expected, 2.0f);
    EXPECT_NEAR ((float) text->getHeight(), (float) display.getHeight(), 4.0f);

    // The checks above with EXPECT let the test go on after a failure, so the height may be zero
    // here. At least one row keeps the image valid.
    juce::Image image (juce::Image::ARGB, display.getWidth(), juce::jmax (1, display.getHeight()), true);
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
    }

    int marked = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            marked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (marked, 20);
}

TEST (DisplayElements, AnImageShowsItsAssetAndNothingForNone)
{
    // The unusual size of 4 by 3 serves as the mark by which the decoded asset is recognised; its
    // pixels stay transparent.
    juce::Image picture (juce::Image::ARGB, 4, 3, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);

    Asset::Ptr logo (new Asset());
    logo->type = Asset::Type::Image;
    logo->id = "logo";
    logo->data = png.getMemoryBlock();

    auto* d = new juce::DynamicObject();
    d->setProperty (PropertyId::Assets, juce::Array<juce::var> { logo->toJSON (true, {}) });

    ElementFixture f (juce::JSON::toString (juce::var (d)));
    auto shown = f.make<Image> (R"({"Type": "Image", "Source": "${logo}"})");
    // "None" refers to no asset, and the component is then left with a null image instead of a
    // placeholder.
    auto none = f.make<Image> (R"({"Type": "Image", "Source": "None"})");

    EXPECT_EQ (shown->getImageComponent().getImage().getWidth(), 4);
    EXPECT_TRUE (none->getImageComponent().getImage().isNull());
}

TEST (DisplayElements, AMarkdownTextShowsImageAssetsAtTheLinkWidth)
{
    juce::Image picture (juce::Image::ARGB, 40, 30, true);
    // Solid red tells the asset from the parser's placeholder at any pixel, whatever the scaling
    // did to the edges.
    picture.clear (picture.getBounds(), juce::Colour (0xffff0000));
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);

    Asset::Ptr logo (new Asset());
    logo->type = Asset::Type::Image;
    logo->id = "logo";
    logo->data = png.getMemoryBlock();

    auto* d = new juce::DynamicObject();
    d->setProperty (PropertyId::Assets, juce::Array<juce::var> { logo->toJSON (true, {}) });

    ElementFixture f (juce::JSON::toString (juce::var (d)));
    // The raw string needs its own delimiter: the markdown link ends in a bracket followed by a
    // quote, which would close a plain raw string too early.
    auto text = f.make<MarkdownText> (R"json({"Type": "MarkdownText", "Text": "![](/logo)"})json");
    ASSERT_NE (text, nullptr);
    auto& parser = text->getDisplay().renderer;

    // Scaled to the width asked for, also wider than the picture, the height in proportion.
    struct Case { const char* link; float width; int w, h; };

    // The picture is 40 by 30, so a width of 20 gives 30 * 20 / 40 = 15 rows. The percentage
    // applies to the width asked for and not to the picture: half of 80 is 40, and the height is
    // 30 again.
    for (const auto& c : { Case { "/logo", 20.0f, 20, 15 }, Case { "/logo", 80.0f, 80, 60 }, Case { "/logo:50%", 80.0f, 40, 30 } })
    {
        const auto img = parser.resolveImage (MarkdownLink::createWithoutRoot (c.link), c.width);
        ASSERT_TRUE (img.isValid()) << c.link;
        EXPECT_EQ (img.getWidth(), c.w) << c.link;
        EXPECT_EQ (img.getHeight(), c.h) << c.link;
        EXPECT_EQ (img.getPixelAt (c.w / 2, c.h / 2).getARGB(), 0xffff0000u) << c.link;
    }

    // An id without an asset falls through to the parser's grey placeholder.
    const auto missing = parser.resolveImage (MarkdownLink::createWithoutRoot ("/other"), 20.0f);
    ASSERT_TRUE (missing.isValid());
    EXPECT_NE (missing.getPixelAt (10, 5).getARGB(), 0xffff0000u);
}

TEST (DisplayElements, AnImageAssetTooTallAtTheLinkWidthFallsBackToThePlaceholder)
{
    // A thin asset of a dialog from outside, scaled up to the text's width, would ask for a
    // picture far beyond any screen.
    juce::Image picture (juce::Image::ARGB, 2, 100, true);
    picture.clear (picture.getBounds(), juce::Colour (0xffff0000));
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);

    Asset::Ptr thin (new Asset());
    thin->type = Asset::Type::Image;
    thin->id = "thin";
    thin->data = png.getMemoryBlock();

    auto* d = new juce::DynamicObject();
    d->setProperty (PropertyId::Assets, juce::Array<juce::var> { thin->toJSON (true, {}) });

    ElementFixture f (juce::JSON::toString (juce::var (d)));
    auto text = f.make<MarkdownText> (R"json({"Type": "MarkdownText", "Text": "![](/thin)"})json");
    ASSERT_NE (text, nullptr);
    auto& parser = text->getDisplay().renderer;

    // 400 wide would be 20000 high; 200 wide is 10000 high and still shown.
    const auto tooTall = parser.resolveImage (MarkdownLink::createWithoutRoot ("/thin"), 400.0f);
    ASSERT_TRUE (tooTall.isValid()) << "the placeholder";
    // The two widths in this test enclose the limit: 10000 rows pass and 20000 do not, so
    // maximumImageSide must stay within that range for both halves to hold.
    EXPECT_LE (tooTall.getHeight(), MarkdownParser::ImageProvider::maximumImageSide);
    // Sampled near the corner, as the placeholder need not have the size that was asked for.
    EXPECT_NE (tooTall.getPixelAt (2, 2).getARGB(), 0xffff0000u);

    const auto shown = parser.resolveImage (MarkdownLink::createWithoutRoot ("/thin"), 200.0f);
    EXPECT_EQ (shown.getWidth(), 200);
    EXPECT_EQ (shown.getHeight(), 10000);
}

TEST (DisplayElements, AnEventLoggerIsTallAndWritesNothing)
{
    ElementFixture f;
    // The ID and Value would make another element write to the state; the logger must leave the
    // key "log" absent.
    auto e = f.make<EventLogger> (R"({"Type": "EventLogger", "ID": "log", "Value": 3})");

    EXPECT_EQ (e->getHeight(), 200);
    EXPECT_FALSE (f.state->getGlobalState().hasProperty ("log"));

    f.state->logMessage (MessageType::Navigation, "Goto page 1");
    // The line must be in the console as soon as logMessage() returns, since no messages are
    // dispatched in between. Only the end is compared, so earlier lines do no harm.
    EXPECT_TRUE (e->getConsole().getDocument().getAllContent().endsWith ("Goto page 1"));
}

} // namespace orvo::multipage::factory
