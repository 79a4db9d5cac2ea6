/*
 * Tests the base class for views of a MIDI player, and the factory for its transport icons. A
 * counting view shows that sequence notifications arrive until the view is detached, and that its
 * player reads as null once the player has been deleted. The icons are checked twice: by bounds
 * and probe points on the path, and by the share of pixels they fill when drawn.
 */
#include "engine/processors/midi/player/MidiPlayerBaseType.h"
#include "tests/engine/processors/support/MidiplayerTestFixture.h"

namespace orvo
{
namespace
{

using testing::midiplayer::PlayerTest;

// Inherits the base constructors, so it can be built with a player or with null, and only counts
// the notifications it gets.
class CountingView  : public MidiPlayerBaseType
{
public:
    using MidiPlayerBaseType::MidiPlayerBaseType;

    void newSequenceLoaded (OrvoMidiSequence::Ptr) override    { ++numLoaded; }
    void sequencesCleared() override                            { ++numCleared; }

    int numLoaded = 0;
    int numCleared = 0;
};

using MidiPlayerBaseTypeTest = PlayerTest;

/** The share of the image's pixels that the icon covers when drawn into it. */
float coveredShare (juce::Path p, int size)
{
    // The last argument clears the image, so pixels the icon leaves alone have alpha 0.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    PathFactory::scalePath (p, { 0.0f, 0.0f, (float) size, (float) size });
    g.setColour (juce::Colours::white);
    g.fillPath (p);

    // Edges are anti-aliased, so a pixel counts only when its alpha is above 127, about half
    // covered.
    int covered = 0;

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            covered += image.getPixelAt (x, y).getAlpha() > 127 ? 1 : 0;

    return (float) covered / (float) (size * size);
}

} // namespace

//==============================================================================
TEST_F (MidiPlayerBaseTypeTest, AViewFollowsTheSequencesOfItsPlayer)
{
    CountingView view (player);
    EXPECT_EQ (view.getPlayer(), player);
    EXPECT_EQ (view.getPreferredHeight(), 0);
    EXPECT_TRUE (view.getFont().isBold());

    addNotes ({ { 60, 0.0, 100.0 } });
    // The load may be reported later through the message loop, so it is waited for. The clear
    // below is checked right after the call and so has to be reported before clearSequences()
    // returns.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return view.numLoaded > 0; }));

    player->clearSequences (true);
    EXPECT_EQ (view.numCleared, 1);

    // Detaching ends the notifications but not the link: the second clear leaves the count at 1,
    // and getPlayer() still gives the player.
    view.detachFromPlayer();
    player->clearSequences (true);
    EXPECT_EQ (view.numCleared, 1);
    EXPECT_EQ (view.getPlayer(), player);
}

TEST_F (MidiPlayerBaseTypeTest, AViewOutlivesItsPlayerOrHasNone)
{
    CountingView none (nullptr);
    EXPECT_EQ (none.getPlayer(), nullptr);

    auto view = std::make_unique<CountingView> (player);
    chain().getHandler()->remove (player);
    // The handler has deleted the player, so the fixture's pointer is cleared to keep later code
    // from using it.
    player = nullptr;

    EXPECT_EQ (view->getPlayer(), nullptr);
    view.reset();   // must not touch the deleted player
}

//==============================================================================
TEST (MidiTransportPaths, NamesGiveTheirIconsInTheUnitSquare)
{
    MidiPlayerBaseType::TransportPaths factory;
    EXPECT_EQ (factory.getId(), "MIDI Transport");

    struct Case { const char* name; bool empty; bool containsLeftMiddle; bool containsTopRight; };

    // The probes tell the shapes apart. The square holds both points; the circle holds (0.02,
    // 0.5), which is 0.48 from its centre, but not the corner. "Start" and "start" must give the
    // same answers.
    const Case cases[] = {
        { "Start", false, true, false },
        { "start", false, true, false },
        { "stop", false, true, true },
        { "Record", false, true, false },
        { "Rewind", true, false, false },
    };

    for (const auto& c : cases)
    {
        const auto p = factory.createPath (c.name);
        EXPECT_EQ (p.isEmpty(), c.empty) << c.name;

        // An empty path has no area, so the bounds and probe checks below cannot hold for it.
        if (c.empty)
            continue;

        EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f)) << c.name;
        EXPECT_EQ (p.contains (0.02f, 0.5f), c.containsLeftMiddle) << c.name;
        EXPECT_EQ (p.contains (0.98f, 0.02f), c.containsTopRight) << c.name;
    }

    EXPECT_EQ (factory.getIds(), (juce::StringArray { "start", "stop", "record", "rewind" }));
}

TEST (MidiTransportPaths, IconsDrawnIntoAnImageCoverTheirShare)
{
    MidiPlayerBaseType::TransportPaths factory;

    struct Case { const char* name; float minShare; float maxShare; };

    // The margins leave room for edge pixels that fall on either side of the alpha limit. At 64 by
    // 64 there are 4096 pixels, so "stop" may miss up to 122 of them.
    const Case cases[] = {
        { "stop", 0.97f, 1.0f },          // the full square
        { "record", 0.74f, 0.83f },       // pi / 4
        { "start", 0.45f, 0.55f },        // half the square
    };

    for (const auto& c : cases)
    {
        const auto share = coveredShare (factory.createPath (c.name), 64);
        EXPECT_GE (share, c.minShare) << c.name;
        EXPECT_LE (share, c.maxShare) << c.name;
    }
}

} // namespace orvo
