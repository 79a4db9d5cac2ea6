#include "ui/floating_tiles/ExpansionPathFactory.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"
#include "ui/floating_tiles/PathProvider.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

TEST (InterfaceIconFactories, TheExpansionFactoryMatchesTheLinkFormAndListsEveryId)
{
    ExpansionPathFactory factory;
    EXPECT_EQ (factory.getId(), "Expansion Pack");

    EXPECT_TRUE (factory.createPath ("nothing-here").isEmpty());
    EXPECT_EQ (factory.getIds(), ExpansionPathFactory::getIconIds());
    EXPECT_EQ (factory.getIds().size(), 9);

    EXPECT_FALSE (factory.createPath ("Undo").isEmpty());
    EXPECT_EQ (factory.createPath ("Undo").toString(), factory.createPath ("undo").toString());
    EXPECT_NE (factory.createPath ("undo").toString(), factory.createPath ("redo").toString());
}

TEST (InterfaceIconFactories, ThePoolReloadIconIsTheExpansionRebuildIcon)
{
    PoolTableHelpers::Factory pool;
    ExpansionPathFactory expansion;

    EXPECT_EQ (pool.getId(), "Pool Table Icons");
    EXPECT_EQ (pool.createPath ("reload").toString(), expansion.createPath ("rebuild").toString());
    EXPECT_FALSE (pool.createPath ("preview").isEmpty());
    EXPECT_EQ (pool.getIds(), juce::StringArray ({ "preview", "reload" }));
}

TEST (InterfaceIconFactories, TheConnectionBarFactoryComparesTheTextUnchanged)
{
    PanelWithProcessorConnection::Factory factory;
    EXPECT_EQ (factory.getId(), "");
    EXPECT_FALSE (factory.createPath ("workspace").isEmpty());
    EXPECT_TRUE (factory.createPath ("Workspace").isEmpty());
    EXPECT_EQ (factory.getIds(), juce::StringArray ("workspace"));
}

TEST (InterfaceIconFactories, AMarkdownIconLinkToAnUnknownIdRendersNothing)
{
    MarkdownParser parser ("");
    PathProvider<ChainBarPathFactory> provider (&parser);
    EXPECT_EQ (provider.getId(), juce::Identifier ("PathProvider"));

    EXPECT_TRUE (provider.getImage (MarkdownLink::createWithoutRoot ("no-such-icon"), 100.0f).isNull());

    std::unique_ptr<MarkdownParser::ImageProvider> copy (provider.clone (&parser));
    EXPECT_EQ (copy->getId(), juce::Identifier ("PathProvider"));
}

} // namespace orvo::testing
