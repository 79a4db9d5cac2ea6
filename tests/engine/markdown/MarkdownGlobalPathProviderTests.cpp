/*
 * Tests how icon links become images through path factories, using a stub factory that draws a
 * square for a single name. The factories sit in a list that providers share, so each test
 * registers its own and relies on the list being empty again once the previous test's providers
 * are gone. The cases move from the lifetime of that list, through link matching and sizing, to
 * the order in which a parser consults its providers.
 */
#include "engine/markdown/MarkdownGlobalPathProvider.h"

#include <gtest/gtest.h>

namespace orvo
{

using GlobalPathProvider = MarkdownParser::GlobalPathProvider;

namespace
{
    /** Knows one name and draws it as a square; counts its own destruction. */
    struct SquareFactory  : public PathFactory
    {
        SquareFactory (juce::String n, bool& destroyed) : name (n), wasDestroyed (destroyed) {}
        ~SquareFactory() override   { wasDestroyed = true; }

        juce::String getId() const override   { return "Squares"; }

        juce::Path createPath (const juce::String& n) override
        {
            juce::Path p;

            // An unknown name leaves the path empty, which is how a factory signals that it has no
            // such icon.
            if (n == name)
                p.addRectangle (0.0f, 0.0f, 4.0f, 4.0f);

            return p;
        }

        juce::String name;
        // Written from the destructor, so the referenced bool must outlive the factory; the tests
        // declare it before the provider or parser for that reason.
        bool& wasDestroyed;
    };
}

TEST (MarkdownGlobalPathProvider, SharesOneFactoryListThatTheLastProviderDeletes)
{
    bool destroyed = false;

    {
        auto first = std::make_unique<GlobalPathProvider> (nullptr);
        ASSERT_TRUE (first->getFactories().isEmpty());
        first->getFactories().add (new SquareFactory ("gear", destroyed));

        // clone() hands back a raw pointer that the caller owns, hence the unique_ptr.
        std::unique_ptr<MarkdownParser::ImageProvider> clone (first->clone (nullptr));
        auto* second = dynamic_cast<GlobalPathProvider*> (clone.get());
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (second->getFactories().size(), 1);
        EXPECT_EQ (second->getPriority(), 5);
        EXPECT_EQ (second->getId(), juce::Identifier ("GlobalPathProvider"));

        // Dropping the provider that added the factory must not delete it while the clone still
        // uses the list.
        first.reset();
        EXPECT_FALSE (destroyed);
        EXPECT_EQ (second->getFactories().size(), 1);
    }

    EXPECT_TRUE (destroyed);
    // A provider made after the last one died starts with an empty list rather than the old
    // entries.
    GlobalPathProvider fresh (nullptr);
    EXPECT_TRUE (fresh.getFactories().isEmpty());
}

TEST (MarkdownGlobalPathProvider, DrawsOnlyIconLinksWithANameAFactoryKnows)
{
    bool destroyed = false;
    GlobalPathProvider provider (nullptr);
    provider.getFactories().add (new SquareFactory ("other", destroyed));
    // Added second, so finding "gear" means going on past a factory that returned an empty path.
    provider.getFactories().add (new SquareFactory ("gear", destroyed));

    // An expectedSize of 0 means that no valid image may come back. Otherwise it is both width and
    // height: "50%" of a 64 pixel width gives 32.
    struct Case { const char* link; float width; int expectedSize; };

    const Case cases[] = { { "/images/icon_gear", 64.0f, 64 },
                           { "/images/icon_gear:32px", 64.0f, 32 },
                           { "/images/icon_gear:50%", 64.0f, 32 },
                           { "/images/icon_gear", 4.0f, 10 },        // never below 10 pixels
                           { "/images/icon_other", 20.0f, 20 },
                           { "/images/icon_unknown", 64.0f, 0 },
                           { "/images/gear.png", 64.0f, 0 },
                           { "https://example.com/images/icon_gear", 64.0f, 0 } };

    for (const auto& c : cases)
    {
        const MarkdownLink link ({}, c.link);
        const auto img = provider.getImage (link, c.width);

        if (c.expectedSize == 0)
        {
            EXPECT_FALSE (img.isValid()) << c.link;
            continue;
        }

        ASSERT_TRUE (img.isValid()) << c.link;
        EXPECT_EQ (img.getWidth(), c.expectedSize) << c.link;
        EXPECT_EQ (img.getHeight(), c.expectedSize) << c.link;
        // The centre pixel shows that the 4 by 4 path was scaled up and filled: at size 64 it is
        // sampled at (32, 32).
        EXPECT_EQ (img.getPixelAt (c.expectedSize / 2, c.expectedSize / 2).getARGB(), 0xff424242u) << c.link;
    }

    EXPECT_EQ (GlobalPathProvider::getIconName (MarkdownLink ({}, "/images/icon_gear:48px")), "gear");
}

TEST (MarkdownGlobalPathProvider, AWidthBeyondAnyPageGivesNoImage)
{
    bool destroyed = false;
    GlobalPathProvider provider (nullptr);
    provider.getFactories().add (new SquareFactory ("gear", destroyed));

    // Beyond the int range the width must not wrap round into a size that passes the limit.
    const float widths[] = { 9000.0f, 3.0e9f, 1.0e30f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };

    // NaN needs its own case because every ordered comparison with it is false, so a plain
    // "greater than limit" test would let it through.
    for (auto w : widths)
        EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/images/icon_gear"), w).isValid()) << w;
}

TEST (MarkdownGlobalPathProvider, TheParserAsksIconFactoriesBeforeThePlaceholder)
{
    bool destroyed = false;
    MarkdownParser parser ("");
    // The placeholder is registered first, so the icon provider can't come out ahead merely by
    // being added earlier.
    parser.setImageProvider (new MarkdownParser::ImageProvider (&parser));
    auto* icons = new GlobalPathProvider (&parser);
    parser.setImageProvider (icons);
    icons->getFactories().add (new SquareFactory ("gear", destroyed));

    EXPECT_EQ (parser.getImageProviders().getFirst(), icons);

    // The requested 30 differs from the placeholder's 40, so the height alone tells which provider
    // answered.
    const auto icon = parser.resolveImage (MarkdownLink ({}, "/images/icon_gear"), 30.0f);
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getHeight(), 30);

    // An unknown icon falls through to the 40 pixel placeholder.
    EXPECT_EQ (parser.resolveImage (MarkdownLink ({}, "/images/icon_nothing"), 30.0f).getHeight(), 40);
}

} // namespace orvo
