/*
 * Asks the icon factories for paths by name and checks which names they accept, what they list and
 * what an unknown name gives. A name without an icon yields an empty path or a null image rather
 * than an error. Icons are compared through the text form of their paths, so equal text means
 * equal shape, also across two factories.
 */
#include "ui/floating_tiles/ExpansionPathFactory.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"
#include "ui/floating_tiles/PathProvider.h"
#include "ui/floating_tiles/panels/WaveformComponentPanel.h"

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
    // The name is matched in its link form, so capitals make no difference here; the connection
    // bar factory below behaves differently.
    EXPECT_EQ (factory.createPath ("Undo").toString(), factory.createPath ("undo").toString());
    EXPECT_NE (factory.createPath ("undo").toString(), factory.createPath ("redo").toString());
}

TEST (InterfaceIconFactories, ThePoolReloadIconIsTheExpansionRebuildIcon)
{
    PoolTableHelpers::Factory pool;
    ExpansionPathFactory expansion;

    EXPECT_EQ (pool.getId(), "Pool Table Icons");
    // The pool has its own name for the icon but must give the same shape as the expansion
    // factory, so a change to one has to reach the other.
    EXPECT_EQ (pool.createPath ("reload").toString(), expansion.createPath ("rebuild").toString());
    EXPECT_FALSE (pool.createPath ("preview").isEmpty());
    EXPECT_EQ (pool.getIds(), juce::StringArray ({ "preview", "reload" }));
}

TEST (InterfaceIconFactories, TheConnectionBarFactoryComparesTheTextUnchanged)
{
    PanelWithProcessorConnection::Factory factory;
    EXPECT_EQ (factory.getId(), "");
    EXPECT_FALSE (factory.createPath ("workspace").isEmpty());
    // A capital letter is enough to miss, because this factory does not convert the name first.
    EXPECT_TRUE (factory.createPath ("Workspace").isEmpty());
    EXPECT_EQ (factory.getIds(), juce::StringArray ("workspace"));
}

TEST (InterfaceIconFactories, AMarkdownIconLinkToAnUnknownIdRendersNothing)
{
    MarkdownParser parser ("");
    PathProvider<ChainBarPathFactory> provider (&parser);
    EXPECT_EQ (provider.getId(), juce::Identifier ("PathProvider"));

    EXPECT_TRUE (provider.getImage (MarkdownLink::createWithoutRoot ("no-such-icon"), 100.0f).isNull());

    // clone() returns a raw pointer that the caller owns, hence the unique_ptr. The copy must
    // carry the same id as its source.
    std::unique_ptr<MarkdownParser::ImageProvider> copy (provider.clone (&parser));
    EXPECT_EQ (copy->getId(), juce::Identifier ("PathProvider"));
}

TEST (InterfaceIconFactories, TheWaveformFactoryGivesEachBasicTypeItsOwnIconAndListsAllFive)
{
    WaveformComponent::WaveformFactory factory;
    EXPECT_EQ (factory.getId(), "Waveform Icons");

    const juce::StringArray fiveIds { "sine", "triangle", "saw", "square", "noise" };

    // Type numbers and names meet in one table; unknown types and names give nothing.
    struct Case { int type; const char* name; };
    // Types 1 to 5 are valid. 0, 6 and -1 lie just outside the range, and their null name marks
    // rows that expect an empty path.
    const Case cases[] = { { 1, "sine" }, { 2, "triangle" }, { 3, "saw" }, { 4, "square" }, { 5, "noise" },
                           { 0, nullptr }, { 6, nullptr }, { -1, nullptr } };
    juce::StringArray shapesSeen;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto byType = factory.getPathForBasicWaveform (c.type);

        if (c.name == nullptr)
        {
            EXPECT_TRUE (byType.isEmpty());
            continue;
        }

        EXPECT_EQ (byType.toString(), factory.createPath (c.name).toString());

        // Each icon can be fitted into a button (a flat or empty path cannot) and no two share a shape.
        EXPECT_TRUE (PathFactory::isValidPathArea (byType, { 0.0f, 0.0f, 24.0f, 24.0f }));
        EXPECT_FALSE (shapesSeen.contains (byType.toString()));
        // Collected across the rows, so a type that repeats an earlier type's icon fails on its
        // own row.
        shapesSeen.add (byType.toString());
    }

    for (const auto* unknown : { "", "Sine", "pulse" })
        EXPECT_TRUE (factory.createPath (unknown).isEmpty()) << unknown;

    // However often it is asked, the id list holds the five once, in their order.
    EXPECT_EQ (factory.getIds(), fiveIds);

    // A new factory whose first request is an unknown name shows that the list neither depends on
    // earlier lookups nor picks up names that were merely asked for.
    WaveformComponent::WaveformFactory fresh;
    fresh.createPath ("no-such-shape");
    EXPECT_EQ (fresh.getIds(), fiveIds);
}

} // namespace orvo::testing
