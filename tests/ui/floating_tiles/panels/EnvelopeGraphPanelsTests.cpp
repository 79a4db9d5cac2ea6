/*
 * Restores envelope graph panels from JSON layouts into a floating tile and checks them against a
 * processor with two sine synths. A layout names its module by ProcessorId; the panel looks the
 * module up and builds a graph on one of its display buffers, or has no content if that fails.
 * From there the tests read module and index lists, stored drag settings, attributes changed by
 * mouse drags, and painted pixels. Each load replaces the tile's content, so a panel pointer
 * belongs to the latest load only. The last test runs the audio callback on a second thread while
 * the test thread paints.
 */
#include "ui/floating_tiles/panels/EnvelopeGraphPanels.h"
#include "ui/data_editors/AhdsrGraph.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <limits>
#include <thread>

namespace orvo::testing
{
namespace
{
using FlexGraph = flex_ahdsr_base::FlexAhdsrGraph;

/** Two synths whose gain chains hold the envelopes the graph panels show. */
struct EnvelopeFixture  : public PanelFixture
{
    // The order of adding matters: the list tests expect the modules of Sine before those of
    // Sine2, and Env before Env2. The names given here are also the ProcessorId strings in the
    // layouts, so renaming a module breaks the lookup. The fixture keeps plain pointers and
    // deletes none of the modules itself.
    EnvelopeFixture()
    {
        auto* chain = processor.getMainSynthChain();
        sine = new SineSynth (&processor, "Sine", 4);
        chain->getHandler()->add (sine, nullptr);
        second = new SineSynth (&processor, "Sine2", 4);
        chain->getHandler()->add (second, nullptr);

        envelope = add (sine, new AhdsrEnvelope (&processor, "Env", 4, Modulation::GainMode));
        flex = add (sine, new FlexAhdsrEnvelope (&processor, "Flex", 4, Modulation::GainMode));
        lfo = add (sine, new LfoModulator (&processor, "Lfo", Modulation::GainMode));
        secondEnvelope = add (second, new AhdsrEnvelope (&processor, "Env2", 4, Modulation::GainMode));
    }

    // Gives back the pointer with its concrete type, so a module can be created, put into the
    // synth's gain chain and stored in its field in one statement.
    template <class T>
    T* add (ModulatorSynth* synth, T* p)
    {
        synth->getGainChain()->getHandler()->add (p, nullptr);
        return p;
    }

    /** The tile's panel after restoring the layout, laid out at 300 x 200. */
    template <class PanelType>
    PanelType* load (const juce::String& json)
    {
        tile.setContent (objectWith (json));
        // The cast gives null both for an empty tile and for a panel of another type, so callers
        // assert on the result before they use it.
        auto* panel = dynamic_cast<PanelType*> (tile.getContent());

        if (panel != nullptr)
            panel->setSize (300, 200);

        return panel;
    }

    juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos)
    {
        // Builds an event without a real mouse. The component is both receiver and originator, and
        // no modifier or button is set. Passing the same point twice gives a press; a different
        // downPos gives a drag whose offset is pos minus downPos, for example 100 pixels to the
        // right for (120, 100) and (20, 100).
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return { source, pos, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, 1, false };
    }

    SineSynth* sine = nullptr;
    SineSynth* second = nullptr;
    AhdsrEnvelope* envelope = nullptr;
    AhdsrEnvelope* secondEnvelope = nullptr;
    FlexAhdsrEnvelope* flex = nullptr;
    LfoModulator* lfo = nullptr;
};

using EnvelopeGraphPanels = EnvelopeFixture;

/** Pixels in the rectangle whose red, green and blue all pass the level. */
int countBrightPixels (const juce::Image& image, juce::Rectangle<int> area, int level = 200)
{
    // The comparison is strict: at the default level a pixel counts from 201 upwards in all three
    // channels. A saturated colour such as (255, 255, 100) is left out, so coloured fills do not
    // pass for the white curve. Coordinates outside the image read as transparent black and add
    // nothing.
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > level && c.getGreen() > level && c.getBlue() > level)
                ++n;

    return n;
}
} // namespace

//==============================================================================
TEST_F (EnvelopeGraphPanels, EachPanelTypeShowsTheGraphOfItsEnvelopesDisplayBuffer)
{
    struct Case
    {
        // The JSON also serves as the failure message in the checks, which tells the cases apart.
        const char* json;
        const char* typeId;
        const char* processorType;
        std::function<bool (juce::Component*)> isRightGraph;
        // The fixture comes in as a parameter, so the lambdas capture nothing and look up the
        // buffer only when they are called.
        std::function<SimpleRingBuffer* (EnvelopeFixture&)> buffer;
    };

    // The last two cases differ only in the explicit Index of 0 and expect the same buffer, which
    // fixes 0 as the index of a layout that names none.
    const Case cases[] = {
        { R"({"Type": "AHDSRGraph", "ProcessorId": "Env"})", "AHDSRGraph", "AHDSR",
          [] (auto* c) { return dynamic_cast<AhdsrGraph*> (c) != nullptr; },
          [] (auto& f) { return f.envelope->getDisplayBuffer (0); } },
        { R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex"})", "FlexAHDSRGraph", "FlexAHDSR",
          [] (auto* c) { return dynamic_cast<FlexGraph*> (c) != nullptr; },
          [] (auto& f) { return f.flex->getDisplayBuffer (0); } },
        { R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex", "Index": 0})", "FlexAHDSRGraph", "FlexAHDSR",
          [] (auto* c) { return dynamic_cast<FlexGraph*> (c) != nullptr; },
          [] (auto& f) { return f.flex->getDisplayBuffer (0); } },
    };

    for (const auto& c : cases)
    {
        auto* panel = load<PanelWithProcessorConnection> (c.json);
        ASSERT_NE (panel, nullptr) << c.json;
        EXPECT_EQ (panel->getPanelTypeId().toString(), c.typeId);
        EXPECT_EQ (panel->getProcessorTypeId().toString(), c.processorType);

        auto* content = panel->getContent();
        ASSERT_NE (content, nullptr) << c.json;
        EXPECT_TRUE (c.isRightGraph (content)) << c.json;

        auto* display = dynamic_cast<RingBufferComponentBase*> (content);
        ASSERT_NE (display, nullptr);
        // Compares addresses: the graph has to read the very buffer the envelope owns, not one
        // with equal contents.
        EXPECT_EQ (display->getRingBuffer(), c.buffer (*this)) << c.json;
    }
}

TEST_F (EnvelopeGraphPanels, AnEnvelopeWithoutADisplayOrAnotherModuleShowsNothing)
{
    // The AHDSR panel takes only AHDSR envelopes; a module without display buffers has no graph.
    const char* layouts[] = {
        R"({"Type": "AHDSRGraph", "ProcessorId": "Flex"})",
        R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Lfo"})",
        R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex", "Index": 3})",
    };

    for (const auto* json : layouts)
    {
        // The panel itself must still be created. Asserting that first separates a refused
        // connection, where only the content is null, from a layout that gave no panel at all.
        auto* panel = load<PanelWithProcessorConnection> (json);
        ASSERT_NE (panel, nullptr) << json;
        EXPECT_EQ (panel->getContent(), nullptr) << json;
    }
}

TEST_F (EnvelopeGraphPanels, TheModuleListsWalkTheWholeTreeInOrder)
{
    // No ProcessorId is given, so the list has to come from the processor tree and not from a
    // connected module.
    auto* ahdsr = load<AhdsrEnvelope::Panel> (R"({"Type": "AHDSRGraph"})");
    ASSERT_NE (ahdsr, nullptr);
    juce::StringArray list;
    ahdsr->fillModuleList (list);
    // The exact string also shows that Flex and Lfo are left out, although they sit in the same
    // gain chain as Env.
    EXPECT_EQ (list.joinIntoString (","), "Env,Env2");

    // The flexible graph reads any display buffer, so every module with external data is a
    // candidate: the LFO has a table, the sine synth none.
    auto* flexPanel = load<FlexAhdsrEnvelope::Panel> (R"({"Type": "FlexAHDSRGraph"})");
    ASSERT_NE (flexPanel, nullptr);
    // The array still holds the names from the first panel. Without clearing it, Env and Env2
    // would be found even if the second panel added nothing.
    list.clear();
    flexPanel->fillModuleList (list);
    EXPECT_TRUE (list.contains ("Env") && list.contains ("Flex") && list.contains ("Lfo") && list.contains ("Env2"))
        << list.joinIntoString (",");
    EXPECT_FALSE (list.contains ("Sine")) << list.joinIntoString (",");
    // Flex is in the first synth and Env2 in the second, so the walk has to finish the modulators
    // of one synth before it reaches those of the next.
    EXPECT_LT (list.indexOf ("Flex"), list.indexOf ("Env2"));
}

TEST_F (EnvelopeGraphPanels, TheFlexibleIndexListNamesEachDisplayBufferOfTheModule)
{
    struct Case { const char* processorId; const char* expected; };
    // The LFO is offered in the module list because it has external data, but that data is a
    // table, so its index list is empty. The names count from 1 while the layout's Index counts
    // from 0: "DisplayBuffer #1" is Index 0.
    const Case cases[] = {
        { "Flex", "DisplayBuffer #1" },
        { "Env",  "DisplayBuffer #1" },
        { "Lfo",  "" },
    };

    for (const auto& c : cases)
    {
        auto* panel = load<FlexAhdsrEnvelope::Panel> (juce::String (R"({"Type": "FlexAHDSRGraph", "ProcessorId": ")") + c.processorId + "\"}");
        ASSERT_NE (panel, nullptr);
        juce::StringArray list;
        panel->fillIndexList (list);
        EXPECT_EQ (list.joinIntoString (","), c.expected) << c.processorId;
    }
}

//==============================================================================
TEST_F (EnvelopeGraphPanels, TheFlexiblePanelStoresAndRestoresItsGraphsDragSettings)
{
    struct Case
    {
        const char* json;
        bool oneDimension;
        float tolerance;
    };

    // The first case sets neither property and so expects the defaults, true and 20. The last sets
    // only the tolerance, which shows that each property falls back on its own.
    const Case cases[] = {
        { R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex"})", true, 20.0f },
        { R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex", "UseOneDimensionDrag": false, "CurvePointTolerance": 8})", false, 8.0f },
        { R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex", "CurvePointTolerance": 35.5})", true, 35.5f },
    };

    for (const auto& c : cases)
    {
        auto* panel = load<FlexAhdsrEnvelope::Panel> (c.json);
        ASSERT_NE (panel, nullptr) << c.json;
        auto* graph = panel->getGraph();
        ASSERT_NE (graph, nullptr) << c.json;
        EXPECT_EQ (graph->useOneDimensionDrag, c.oneDimension) << c.json;
        EXPECT_FLOAT_EQ (graph->curvePointTolerance, c.tolerance) << c.json;

        const auto stored = panel->storeToObject();
        // The two drag settings must be the last keys, in this order. With five keys, for example,
        // they are at positions 3 and 4; the size check before keeps the index from going
        // negative.
        const auto keys = keysOf (stored);
        ASSERT_GE (keys.size(), 2) << c.json;
        EXPECT_EQ (keys[keys.size() - 2], "CurvePointTolerance") << c.json;
        EXPECT_EQ (keys[keys.size() - 1], "UseOneDimensionDrag") << c.json;
        EXPECT_EQ ((bool) stored["UseOneDimensionDrag"], c.oneDimension) << c.json;
        EXPECT_FLOAT_EQ ((float) stored["CurvePointTolerance"], c.tolerance) << c.json;

        // Choosing the index again rebuilds the graph; the restored settings stay.
        panel->setContentWithUndo (flex, 0);
        // The graph is asked for again here because the earlier pointer belongs to the component
        // that was replaced.
        ASSERT_NE (panel->getGraph(), nullptr);
        EXPECT_EQ (panel->getGraph()->useOneDimensionDrag, c.oneDimension) << c.json;
        EXPECT_FLOAT_EQ (panel->getGraph()->curvePointTolerance, c.tolerance) << c.json;
    }
}

TEST_F (EnvelopeGraphPanels, APanelStoredWithoutAGraphReadsBackTheDefaults)
{
    // Without a ProcessorId there is no graph, and the drag settings live in the graph. The false
    // and the 3 of this layout therefore have nowhere to go, and storing the panel writes the
    // defaults instead.
    auto* unconnected = load<FlexAhdsrEnvelope::Panel> (R"({"Type": "FlexAHDSRGraph", "UseOneDimensionDrag": false, "CurvePointTolerance": 3})");
    ASSERT_NE (unconnected, nullptr);
    ASSERT_EQ (unconnected->getGraph(), nullptr);
    EXPECT_EQ (unconnected->getDefaultValue (FlexAhdsrEnvelope::Panel::UseOneDimensionDrag), juce::var (true));
    EXPECT_EQ (unconnected->getDefaultValue (FlexAhdsrEnvelope::Panel::CurvePointTolerance), juce::var (20));
    // The id one past the panel's last own property has no default, so a loop that runs too far
    // gets a void value.
    EXPECT_TRUE (unconnected->getDefaultValue (FlexAhdsrEnvelope::Panel::numSpecialPanelIds).isVoid());

    auto stored = unconnected->storeToObject();
    // A var holds a reference to its object, so this changes the stored layout in place: it now
    // names a module, and the restored panel can build a graph.
    stored.getDynamicObject()->setProperty ("ProcessorId", "Flex");

    tile.setContent (stored);
    auto* restored = dynamic_cast<FlexAhdsrEnvelope::Panel*> (tile.getContent());
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (restored->getGraph(), nullptr);
    EXPECT_TRUE (restored->getGraph()->useOneDimensionDrag);
    EXPECT_FLOAT_EQ (restored->getGraph()->curvePointTolerance, 20.0f);
}

//==============================================================================
TEST_F (EnvelopeGraphPanels, DraggingTheFlexibleGraphSetsTheModulesAttributes)
{
    struct Case
    {
        // Segment and action are what the graph normally learns from the mouse hovering over the
        // curve; the attribute is the one the drag has to change.
        int segment;
        int action;
        juce::Point<float> from, to;
        int attribute;
    };

    // The drag handler takes each graph value to the module attribute two places on.
    const Case cases[] = {
        { 1, FlexGraph::timeAction,  { 20.0f, 100.0f }, { 120.0f, 100.0f }, FlexAhdsrEnvelope::Attack },
        { 4, FlexGraph::levelAction, { 200.0f, 100.0f }, { 200.0f, 40.0f }, FlexAhdsrEnvelope::Sustain },
        { 5, FlexGraph::curveAction, { 250.0f, 100.0f }, { 250.0f, 40.0f }, FlexAhdsrEnvelope::ReleaseCurve },
    };

    auto* panel = load<FlexAhdsrEnvelope::Panel> (R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex"})");
    ASSERT_NE (panel, nullptr);
    auto* graph = panel->getGraph();
    ASSERT_NE (graph, nullptr);
    graph->setSize (300, 200);
    graph->refresh();

    for (const auto& c : cases)
    {
        const auto before = flex->getAttribute (c.attribute);
        // Writing the hover state directly replaces a mouse move, so the test does not depend on
        // where each segment happens to be drawn.
        graph->hoveredSegment = c.segment;
        graph->hoverAction = c.action;
        graph->mouseDown (eventAt (*graph, c.from, c.from));
        // The press position is passed again as downPos, so the drag has its full distance: 100
        // pixels to the right for the time, 60 pixels up for the level and the curve.
        graph->mouseDrag (eventAt (*graph, c.to, c.from));

        EXPECT_NE (flex->getAttribute (c.attribute), before) << "segment " << c.segment;
        // The envelope's engine counts its parameters from 0, starting at Attack, hence the
        // subtraction. The check shows that the drag reached the engine and not just the attribute
        // the module reports.
        EXPECT_FLOAT_EQ ((float) flex->getEngine().getParameter (c.attribute - FlexAhdsrEnvelope::Attack), flex->getAttribute (c.attribute))
            << "segment " << c.segment;
    }
}

TEST_F (EnvelopeGraphPanels, TheGraphsPaintTheirCurveOnlyWhenConnected)
{
    const char* connected[] = {
        R"({"Type": "AHDSRGraph", "ProcessorId": "Env"})",
        R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex"})",
    };

    for (const auto* json : connected)
    {
        auto* panel = load<PanelWithProcessorConnection> (json);
        ASSERT_NE (panel, nullptr) << json;
        auto* content = panel->getContent();
        ASSERT_NE (content, nullptr) << json;
        // An empty area would give a count of zero and look like a missing curve, so a layout
        // problem is reported here first.
        ASSERT_FALSE (content->getBounds().isEmpty()) << json;

        // The whole panel is painted, so the pixels are counted within the content's bounds inside
        // it, which keeps the panel's own background and borders out of the count.
        const auto image = paintToImage (*panel);
        EXPECT_GT (countBrightPixels (image, content->getBounds()), 20) << json << ": the white curve";
    }

    auto* empty = load<PanelWithProcessorConnection> (R"({"Type": "FlexAHDSRGraph"})");
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getContent(), nullptr);
}

TEST_F (EnvelopeGraphPanels, GraphsOfEnvelopesSetToValuesThatAreNoTimesPaintAndRecover)
{
    // A host, a script or a preset may set any float; the graphs draw from those values.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f,
                             std::numeric_limits<float>::max(), 3.0e9f };

    // The attributes to change form one run from firstAttribute. For the AHDSR envelope it ends
    // just before EcoMode; for the flexible one it covers everything from Attack to the last
    // parameter.
    struct Case { const char* json; Processor* module; int firstAttribute, numAttributes; };
    const Case cases[] = {
        { R"({"Type": "AHDSRGraph", "ProcessorId": "Env"})", envelope, AhdsrEnvelope::Attack, AhdsrEnvelope::EcoMode - AhdsrEnvelope::Attack },
        { R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex"})", flex, FlexAhdsrEnvelope::Attack, FlexAhdsrEnvelope::numTotalParameters - FlexAhdsrEnvelope::Attack },
    };

    for (const auto& c : cases)
    {
        auto* panel = load<PanelWithProcessorConnection> (c.json);
        ASSERT_NE (panel, nullptr) << c.json;
        ASSERT_NE (panel->getContent(), nullptr) << c.json;

        // Kept so that the end of the case can return to values that are known to draw a curve.
        std::vector<float> before;

        for (int i = 0; i < c.numAttributes; ++i)
            before.push_back (c.module->getAttribute (c.firstAttribute + i));

        // Besides NaN and the infinities, the finite values are far outside any usable time; 3.0e9
        // is above the largest 32-bit int, 2147483647, so converting it to int has no defined
        // result.
        for (const auto v : values)
        {
            for (int i = 0; i < c.numAttributes; ++i)
                c.module->setAttribute (c.firstAttribute + i, v, dispatch::DispatchType::sync);

            // Gives pending updates of the graph time to run, so that the paint after it works
            // with the new values. The image is not examined: the test only requires that painting
            // returns.
            runMessageLoopFor (20);
            juce::ignoreUnused (paintToImage (*panel));
        }

        for (int i = 0; i < c.numAttributes; ++i)
            c.module->setAttribute (c.firstAttribute + i, before[(size_t) i], dispatch::DispatchType::sync);

        runMessageLoopFor (20);
        // Any NaN that stayed behind in the graph's state would keep the curve from being drawn
        // here, although the attributes are valid again.
        EXPECT_GT (countBrightPixels (paintToImage (*panel), panel->getContent()->getBounds()), 20) << c.json;
    }
}

//==============================================================================
TEST_F (EnvelopeGraphPanels, ConcurrencyGraphsPaintWhileTheAudioThreadWritesTheEnvelopeDisplays)
{
    // Preparation has to be finished before the audio thread starts. The blocks it renders hold
    // 256 samples, which is within the 512 announced here.
    processor.prepareToPlay (48000.0, 512);

    auto* ahdsrPanel = load<AhdsrEnvelope::Panel> (R"({"Type": "AHDSRGraph", "ProcessorId": "Env"})");
    ASSERT_NE (ahdsrPanel, nullptr);

    // A tile shows one panel at a time, so the second graph needs its own tile on the same
    // processor.
    FloatingTile secondTile { &processor, nullptr };
    secondTile.setContent (objectWith (R"({"Type": "FlexAHDSRGraph", "ProcessorId": "Flex"})"));
    auto* flexPanel = dynamic_cast<FlexAhdsrEnvelope::Panel*> (secondTile.getContent());
    ASSERT_NE (flexPanel, nullptr);
    flexPanel->setSize (300, 200);

    std::atomic<bool> running { true };
    // Counts finished blocks, since it is raised after processBlock returns. The test thread uses
    // it to see that audio really ran.
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 256);
        int round = 0;

        while (running.load())
        {
            // A note starts every 20 rounds and ends 10 rounds later. The note-off subtracts those
            // 10 to find the same pitch: round 20 starts note 66 (60 + 20 % 7), and round 30 stops
            // 60 + (30 - 10) % 7, again 66.
            juce::MidiBuffer midi;

            if (round % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + round % 7, 0.8f), 0);
            else if (round % 20 == 10)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (round - 10) % 7), 0);

            // The host automates the envelopes while they play.
            if (round % 5 == 0)
            {
                // Runs in every fifth round, so Attack steps through 10, 30, 50, 70 and 90, and
                // Decay goes from 50 to 230 in steps of 30. The dispatch is async because this is
                // the audio thread and listeners may touch the interface.
                envelope->setAttribute (AhdsrEnvelope::Attack, 10.0f + 4.0f * (float) (round % 25), dispatch::DispatchType::async);
                flex->setAttribute (FlexAhdsrEnvelope::Decay, 50.0f + 6.0f * (float) (round % 35), dispatch::DispatchType::async);
            }

            // The block is reused and still holds the last output, which would otherwise go back
            // in as input.
            block.clear();
            processor.processBlock (block, midi);
            ++round;
            ++numBlocks;
        }
    });

    for (int frame = 0; frame < 40; ++frame)
    {
        // The graphs refresh from the buffers the audio thread writes into.
        for (auto* panel : { static_cast<PanelWithProcessorConnection*> (ahdsrPanel), static_cast<PanelWithProcessorConnection*> (flexPanel) })
            if (auto* c = panel->getContent())
                juce::ignoreUnused (paintToImage (*c));

        runMessageLoopFor (5);
    }

    // Waits for 20 more blocks, one full cycle of note-on and note-off. Without this, a slow
    // thread start could let the test end with hardly any audio rendered.
    const auto target = numBlocks.load() + 20;

    while (numBlocks.load() < target)
        std::this_thread::yield();

    // The thread must be joined before the assertions below: a failing ASSERT returns from the
    // test, and destroying a thread that is still joinable terminates the program.
    running.store (false);
    audio.join();

    // Each graph still draws after the last block.
    for (auto* panel : { static_cast<PanelWithProcessorConnection*> (ahdsrPanel), static_cast<PanelWithProcessorConnection*> (flexPanel) })
    {
        ASSERT_NE (panel->getContent(), nullptr);
        EXPECT_GT (countBrightPixels (paintToImage (*panel), panel->getContent()->getBounds()), 20);
    }
}

} // namespace orvo::testing
