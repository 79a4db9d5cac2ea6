/*
 * Loads the display panels from layout JSON, as a stored layout would, and checks what they show,
 * store and follow. One fixture puts a module of each displayed kind into the main chain; another
 * builds a layout of sample editors beside a connector bar. Some module changes are pulled in by a
 * direct update call, others arrive through the message loop, so the tests for deletion and
 * redrawing have to run that loop before they look. The later tests feed extreme settings, broken
 * signal values and tiny sizes, and require that painting still completes.
 */
#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"
#include "ui/floating_tiles/panels/FilterDragOverlay.h"
#include "ui/floating_tiles/panels/FilterGraphPanel.h"
#include "ui/floating_tiles/panels/GlobalConnectorPanel.h"
#include "ui/floating_tiles/panels/WaveformComponentPanel.h"
#include "ui/floating_tiles/panels/WaterfallComponent.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/AnalyserEffect.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "tests/support/MessageLoop.h"

namespace orvo::testing
{
namespace
{
/** The instrument with one module of each kind the display panels show. */
struct DisplayFixture  : public PanelFixture
{
    // The effects go into the main effect chain and the sine into the chain itself. The fixture
    // keeps plain pointers and never deletes a module, so once a test has removed one its pointer
    // must not be used.
    DisplayFixture()
    {
        auto* chain = processor.getMainSynthChain();
        eq = new CurveEq (&processor, "EQ");
        chain->getEffectChain()->getHandler()->add (eq, nullptr);
        filter = new PolyFilterEffect (&processor, "Filter", 8);
        chain->getEffectChain()->getHandler()->add (filter, nullptr);
        analyser = new AnalyserEffect (&processor, "Analyser");
        chain->getEffectChain()->getHandler()->add (analyser, nullptr);
        sine = new SineSynth (&processor, "Sine", 4);
        chain->getHandler()->add (sine, nullptr);
    }

    /** The tile's panel after restoring the layout, as the wanted class. */
    template <class PanelType>
    PanelType* load (const juce::String& json)
    {
        // This replaces whatever the tile held, so a panel or graph from an earlier call must not
        // be touched afterwards. The result is null when the tile holds another class, which
        // callers check first.
        tile.setContent (objectWith (json));
        return dynamic_cast<PanelType*> (tile.getContent());
    }

    CurveEq* eq = nullptr;
    PolyFilterEffect* filter = nullptr;
    AnalyserEffect* analyser = nullptr;
    SineSynth* sine = nullptr;
};

using DisplayPanels = DisplayFixture;

juce::uint32 argb (juce::Colour c)    { return c.getARGB(); }
} // namespace

//==============================================================================
TEST_F (DisplayPanels, EachTypeFromLayoutJsonGivesItsClassWithItsCreatorsColours)
{
    // One row for each panel type: the class it must give and its five colour slots.
    struct Case
    {
        const char* type;
        std::function<bool (FloatingTileContent*)> isRightClass;
        juce::uint32 colours[5];   // bg, text, item 1, item 2, item 3; keep: the base panel's colour
    };

    // A marker, not a colour. Read as ARGB it would be fully transparent, and no panel in the
    // table expects exactly this value.
    constexpr juce::uint32 keep = 1;
    // A plain panel supplies the colours expected wherever the table says keep, so the table need
    // not repeat the base class's defaults.
    EmptyComponent basePanel (&tile);

    const auto white = juce::Colours::white;
    const Case cases[] = {
        { "AudioAnalyser", [] (auto* p) { return dynamic_cast<AudioAnalyserComponent::Panel*> (p) != nullptr; },
          { 0xff333333, keep, 0xff888888, 0xff444444, keep } },
        { "Waveform", [] (auto* p) { return dynamic_cast<WaveformComponent::Panel*> (p) != nullptr; },
          { 0, keep, argb (white), argb (white.withAlpha (0.5f)), keep } },
        { "FilterDisplay", [] (auto* p) { return dynamic_cast<FilterGraph::Panel*> (p) != nullptr; },
          { 0xff333333, argb (white), argb (white), argb (white.withAlpha (0.5f)), argb (white.withAlpha (0.2f)) } },
        { "WavetableWaterfall", [] (auto* p) { return dynamic_cast<WaterfallComponent::Panel*> (p) != nullptr; },
          { 0xff222222, argb (white.withAlpha (0.5f)), argb (white), argb (white.withAlpha (0.05f)), argb (white.withAlpha (0.0f)) } },
        { "DraggableFilterPanel", [] (auto* p) { return dynamic_cast<FilterDragOverlay::Panel*> (p) != nullptr; },
          { 0, argb (white), argb (white.withAlpha (0.5f)), argb (juce::Colours::black.withAlpha (0.2f)), keep } },
        { "GlobalConnectorStreamingSampler",
          [] (auto* p) { return dynamic_cast<GlobalConnectorPanel<ModulatorSampler>*> (p) != nullptr; },
          { keep, keep, keep, keep, keep } },
    };

    for (const auto& c : cases)
    {
        // The raw string ends inside the open quote of the type, and the last piece closes it: for
        // "Waveform" the result is {"Type": "Waveform"}.
        tile.setContent (objectWith (juce::String (R"({"Type": ")") + c.type + "\"}"));
        auto* restored = tile.getContent();
        ASSERT_NE (restored, nullptr) << c.type;
        EXPECT_TRUE (c.isRightClass (restored)) << c.type;
        EXPECT_EQ (restored->getPanelTypeId().toString(), c.type);

        // The creator's settings, as a new panel of the type has them.
        auto panel = tile.getPanelTypeRegistry().createFromId (juce::Identifier (c.type), &tile);
        // The class was checked on the restored panel. The colours are checked on one made
        // straight by the registry, which no layout data has touched.
        ASSERT_NE (panel, nullptr) << c.type;

        // On a new panel the current colour and its default agree. A creator that set just the
        // current one would fail the second check.
        for (int slot = 0; slot < 5; ++slot)
        {
            const auto expected = c.colours[slot] == keep ? basePanel.getDefaultPanelColour (slot).getARGB() : c.colours[slot];
            EXPECT_EQ (panel->getPanelColour (slot).getARGB(), expected) << c.type << " slot " << slot;
            EXPECT_EQ (panel->getDefaultPanelColour (slot).getARGB(), expected) << c.type << " slot " << slot;
        }
    }
}

//==============================================================================
TEST_F (DisplayPanels, TheFilterDisplayOffersEqualisersBeforeFilterEffects)
{
    auto* panel = load<FilterGraph::Panel> (R"({"Type": "FilterDisplay"})");
    ASSERT_NE (panel, nullptr);

    // EQ2 sits in the effects of a child synth, deeper than Filter, and still comes before it. The
    // list is grouped by kind, not by place in the tree.
    auto* secondEq = new CurveEq (&processor, "EQ2");
    sine->getEffectChain()->getHandler()->add (secondEq, nullptr);

    juce::StringArray list;
    panel->fillModuleList (list);
    EXPECT_EQ (list.joinIntoString (","), "EQ,EQ2,Filter");
}

TEST_F (DisplayPanels, TheFilterDisplayFollowsTheBandsOfItsEqualiser)
{
    auto* panel = load<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "EQ"})");
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getGraph(), nullptr);

    // No bands yet: an empty graph with no response path.
    EXPECT_EQ (panel->getGraph()->getNumBands(), 0);
    // The path is laid out inside the component's bounds, so the graph needs a size; otherwise an
    // empty path would prove nothing about the missing bands.
    panel->getGraph()->setSize (200, 100);
    panel->getGraph()->updateFilterPath();
    EXPECT_TRUE (panel->getGraph()->getFilterPath().getBounds().isEmpty());

    eq->addFilterBand (1000.0, 2.0);
    eq->addFilterBand (4000.0, 0.5);
    // The update is called directly, so the test does not depend on when a notification or timer
    // would bring the new bands.
    panel->updateBands();
    EXPECT_EQ (panel->getGraph()->getNumBands(), 2);
    EXPECT_TRUE (panel->getGraph()->getBand (1)->enabled);

    // A disabled band stays in the graph and only loses its flag, so the count must remain two.
    eq->getFilterBand (1)->enabled = false;
    panel->updateBands();
    ASSERT_EQ (panel->getGraph()->getNumBands(), 2);
    EXPECT_FALSE (panel->getGraph()->getBand (1)->enabled);

    // Removing the first band moves the other down to index 0, so the graph has to follow the
    // module's list and not just its length at the start.
    eq->removeFilterBand (0);
    panel->updateBands();
    EXPECT_EQ (panel->getGraph()->getNumBands(), 1);
}

TEST_F (DisplayPanels, TheFilterDisplayTakesItsColoursAndOpacityFromThePanel)
{
    auto* panel = load<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "EQ"})");
    ASSERT_NE (panel, nullptr);
    auto* graph = panel->getGraph();
    ASSERT_NE (graph, nullptr);

    // No colour is given in the layout, so these are the creator's defaults handed on from the
    // panel to the graph.
    EXPECT_EQ (graph->findColour (FilterGraph::bgColour).getARGB(), 0xff333333u);
    EXPECT_EQ (graph->findColour (FilterGraph::lineColour), juce::Colours::white);
    EXPECT_EQ (graph->findColour (FilterGraph::fillColour), juce::Colours::white.withAlpha (0.5f));
    EXPECT_EQ (graph->findColour (FilterGraph::gridColour), juce::Colours::white.withAlpha (0.2f));
    EXPECT_TRUE (graph->isOpaque());

    // From here the first panel and its graph are gone. JUCE expects an opaque component to fill
    // all of its area, so a background with zero alpha must switch the flag off.
    auto* seeThrough = load<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "EQ",
                                                    "ColourData": {"bgColour": "0x00000000"}})");
    ASSERT_NE (seeThrough, nullptr);
    ASSERT_NE (seeThrough->getGraph(), nullptr);
    EXPECT_FALSE (seeThrough->getGraph()->isOpaque());
}

TEST_F (DisplayPanels, StoredPathTypesChooseTheDrawingModeAndTheMinimalFlag)
{
    struct Case { const char* pathType; int drawType; bool minimal; };
    // A minimal path is one that does not fill to the bottom, hence the negation below. "Dotted"
    // is no known type and falls back to the filled, full-width drawing.
    const Case cases[] = {
        { "StrokeFullWidth", FilterGraph::line, false },
        { "StrokeMinimal", FilterGraph::line, true },
        { "FillMinimal", FilterGraph::filledArea, true },
        { "FillFullWidth", FilterGraph::filledArea, false },
        { "Dotted", FilterGraph::filledArea, false },
    };

    for (const auto& c : cases)
    {
        auto* panel = load<FilterGraph::Panel> (juce::String (R"({"Type": "FilterDisplay", "ProcessorId": "EQ", "PathType": ")")
                                                + c.pathType + "\"}");
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (panel->getGraph(), nullptr);
        EXPECT_EQ (panel->getGraph()->drawType, c.drawType) << c.pathType;
        EXPECT_EQ (! panel->getGraph()->fillToBottom, c.minimal) << c.pathType;
    }
}

TEST_F (DisplayPanels, TheFilterDisplayKeepsAnUnlimitedGainRangeAndStoresOnlyChangedSettings)
{
    auto* panel = load<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "EQ",
                                               "GainRange": 60.0, "ShowLines": true, "PathMargin": 5.0})");
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getGraph(), nullptr);
    // The graph holds 6 dB less than the layout: a stored 60 becomes 54 here, and storing adds the
    // 6 again. Unlike the drag overlay, it does not limit the range.
    EXPECT_FLOAT_EQ (panel->getGraph()->getGainRange() + 6.0f, 60.0f);
    EXPECT_TRUE (panel->getGraph()->showGridLines);
    EXPECT_FLOAT_EQ (panel->getGraph()->margin, 5.0f);

    const auto stored = panel->storeToObject();
    EXPECT_DOUBLE_EQ ((double) stored["GainRange"], 60.0);
    EXPECT_TRUE ((bool) stored["ShowLines"]);
    EXPECT_DOUBLE_EQ ((double) stored["PathMargin"], 5.0);
    // The path type was not in the layout and still has its default, so it is left out, while the
    // three changed settings are written.
    EXPECT_FALSE (stored.hasProperty ("PathType"));

    // The panel's own keys follow the connection keys, gain range first.
    const auto keys = keysOf (stored);
    // Storing keeps the order of the keys, and the check relies on keysOf() returning them in that
    // order.
    EXPECT_LT (keys.indexOf ("FollowWorkspace"), keys.indexOf ("GainRange"));
    EXPECT_LT (keys.indexOf ("GainRange"), keys.indexOf ("ShowLines"));
    EXPECT_LT (keys.indexOf ("ShowLines"), keys.indexOf ("PathMargin"));

    // Without a graph nothing of its own is written.
    auto* unconnected = load<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "GainRange": 60.0})");
    // These settings live in the graph. A panel with no module has no graph, so even the gain
    // range given in its layout is not written back.
    ASSERT_NE (unconnected, nullptr);
    EXPECT_FALSE (unconnected->storeToObject().hasProperty ("GainRange"));
}

TEST_F (DisplayPanels, AFilterEffectIsShownAsOneFilterCurve)
{
    auto* panel = load<FilterGraph::Panel> (R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})");
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getGraph(), nullptr);
    // No band was added here: the filter effect counts as a single curve, whereas an equaliser
    // starts with none.
    EXPECT_EQ (panel->getGraph()->getNumBands(), 1);
}

//==============================================================================
TEST_F (DisplayPanels, TheAnalyserPanelBuildsOneDisplayPerIndexOnTheAnalysersBuffer)
{
    auto* panel = load<AudioAnalyserComponent::Panel> (R"({"Type": "AudioAnalyser"})");
    ASSERT_NE (panel, nullptr);

    juce::StringArray names;
    panel->fillIndexList (names);
    EXPECT_EQ (names.joinIntoString (","), "Goniometer,Oscilloscope,Spectral Analyser");

    juce::StringArray modules;
    panel->fillModuleList (modules);
    EXPECT_EQ (modules.joinIntoString (","), "Analyser");

    struct Case { int index; std::function<bool (juce::Component*)> isRightDisplay; };
    // The index follows the names listed above. 3 lies one past the last, and the panel must then
    // be empty instead of falling back to some display.
    const Case cases[] = {
        { 0, [] (auto* c) { return dynamic_cast<Goniometer*> (c) != nullptr; } },
        { 1, [] (auto* c) { return dynamic_cast<Oscilloscope*> (c) != nullptr; } },
        { 2, [] (auto* c) { return dynamic_cast<FFTDisplay*> (c) != nullptr; } },
        { 3, [] (auto* c) { return c == nullptr; } },
    };

    for (const auto& c : cases)
    {
        panel->setContentWithUndo (analyser, c.index);
        EXPECT_TRUE (c.isRightDisplay (panel->getContent())) << c.index;

        // Skipped for index 3, where the content is null and the cast gives null as well.
        if (auto* display = dynamic_cast<RingBufferComponentBase*> (panel->getContent()))
        {
            // It must be the same buffer object, not an equal one, because the display shows what
            // the analyser writes into it.
            EXPECT_EQ (display->getRingBuffer(), analyser->getRingBuffer()) << c.index;
            EXPECT_EQ (dynamic_cast<AudioAnalyserComponent*> (panel->getContent())->getAnalyser(), analyser);
            EXPECT_TRUE (panel->getContent()->isOpaque());
        }
    }
}

TEST_F (DisplayPanels, AnAnalyserPanelOnAModuleWithoutDisplayBuffersStaysEmpty)
{
    auto* panel = load<AudioAnalyserComponent::Panel> (R"({"Type": "AudioAnalyser"})");
    ASSERT_NE (panel, nullptr);

    // The casts give both modules one type, without which the braced list could not be deduced.
    for (auto* module : { (Processor*) filter, (Processor*) eq })
        for (int index = 0; index < 4; ++index)
        {
            panel->setContentWithUndo (module, index);
            EXPECT_EQ (panel->getContent(), nullptr) << module->getId() << " " << index;
        }
}

TEST_F (DisplayPanels, AnalyserDisplaysPaintWithThePanelsColoursAndGreyOutsideAPanel)
{
    // Index 1 in the layout selects the oscilloscope, so the display exists as soon as the panel
    // is loaded.
    auto* panel = load<AudioAnalyserComponent::Panel> (R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 1})");
    ASSERT_NE (panel, nullptr);
    auto* scope = dynamic_cast<Oscilloscope*> (panel->getContent());
    ASSERT_NE (scope, nullptr);

    EXPECT_EQ (scope->getColourForAnalyserBase (RingBufferComponentBase::bgColour).getARGB(), 0xff333333u);
    EXPECT_EQ (scope->getColourForAnalyserBase (RingBufferComponentBase::fillColour).getARGB(), 0xff888888u);
    EXPECT_EQ (scope->getColourForAnalyserBase (RingBufferComponentBase::lineColour).getARGB(), 0xff444444u);

    // A display with no size would paint nothing, and the pixel below would say nothing about its
    // background.
    scope->setBounds (0, 0, 60, 40);
    const auto image = paintToImage (*scope);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xff333333u);

    // This one sits in no panel and so has no panel colours to look up. Line and fill fall back to
    // the same grey, and the background stays transparent.
    Oscilloscope loose (analyser);
    EXPECT_EQ (loose.getColourForAnalyserBase (RingBufferComponentBase::fillColour).getARGB(), 0xff555555u);
    EXPECT_EQ (loose.getColourForAnalyserBase (RingBufferComponentBase::lineColour).getARGB(), 0xff555555u);
    EXPECT_EQ (loose.getColourForAnalyserBase (RingBufferComponentBase::bgColour), juce::Colours::transparentBlack);
}

//==============================================================================
TEST_F (DisplayPanels, TheWaveformPanelDrawsTheModulesWaveformThroughTheMiddle)
{
    auto* panel = load<WaveformComponent::Panel> (R"({"Type": "Waveform", "ColourData": {"bgColour": "0xff000000"}})");
    ASSERT_NE (panel, nullptr);

    // The panel offers wavetable synthesisers only, but draws any oscillating module.
    juce::StringArray modules;
    panel->fillModuleList (modules);
    EXPECT_TRUE (modules.isEmpty());

    // The sine is not in the panel's list, so it is connected by hand. The index -1 stands for
    // none, as this panel has no choice of displays.
    panel->setContentWithUndo (sine, -1);
    auto* display = dynamic_cast<WaveformDisplay*> (panel->getContent());
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (display->isOpaque());
    EXPECT_EQ (display->findColour (RingBufferComponentBase::fillColour), juce::Colours::white);
    EXPECT_EQ (display->findColour (RingBufferComponentBase::lineColour), juce::Colours::white.withAlpha (0.5f));

    display->setBounds (0, 0, 100, 40);
    // At a height of 40 the middle lies at 20, and the wave has to use more than three quarters of
    // the height.
    const auto bounds = display->getPath().getBounds();
    EXPECT_FALSE (bounds.isEmpty());
    EXPECT_NEAR (bounds.getCentreY(), 20.0f, 2.0f);
    EXPECT_GT (bounds.getHeight(), 30.0f);

    const auto image = paintToImage (*display);
    EXPECT_EQ (image.getPixelAt (50, 1).getARGB(), 0xff000000u);

    // A bypassed module shows no curve at all, so the path is emptied and not just drawn in
    // another colour.
    display->setBypassed (true);
    EXPECT_TRUE (display->getPath().isEmpty());
}

TEST_F (DisplayPanels, AWaveformKeepsItsValuesWhenTheModulesStorageIsReusedLater)
{
    // A module hands out a pointer into storage it rewrites (or reallocates) for the next
    // caller: a later relayout must still draw the values the display was given.
    auto* panel = load<WaveformComponent::Panel> (R"({"Type": "Waveform"})");
    ASSERT_NE (panel, nullptr);
    panel->setContentWithUndo (sine, -1);
    auto* display = dynamic_cast<WaveformDisplay*> (panel->getContent());
    ASSERT_NE (display, nullptr);

    // A square wave: the first half at 0.8, the second at -0.8. It is easy to tell from the
    // silence written over it afterwards.
    std::vector<float> storage (64);

    for (size_t i = 0; i < storage.size(); ++i)
        storage[i] = i < storage.size() / 2 ? 0.8f : -0.8f;

    display->setTableValues (storage.data(), (int) storage.size(), 1.0f);
    // The display already has the values, so clearing the array must not reach it. Had it kept the
    // pointer, the relayout below would give a flat line.
    std::fill (storage.begin(), storage.end(), 0.0f);

    display->setBounds (0, 0, 100, 40);
    EXPECT_GT (display->getPath().getBounds().getHeight(), 20.0f);
}

TEST_F (DisplayPanels, TwoWaveformDisplaysOfOneModuleBothRedrawAfterItsChange)
{
    auto* first = load<WaveformComponent::Panel> (R"({"Type": "Waveform"})");
    ASSERT_NE (first, nullptr);
    first->setContentWithUndo (sine, -1);

    // The second tile is a local object with its own panel, so both displays depend on one module
    // without knowing of each other.
    FloatingTile secondTile { &processor, nullptr };
    secondTile.setContent (objectWith (R"({"Type": "Waveform"})"));
    auto* second = dynamic_cast<WaveformComponent::Panel*> (secondTile.getContent());
    ASSERT_NE (second, nullptr);
    second->setContentWithUndo (sine, -1);

    auto* a = dynamic_cast<WaveformDisplay*> (first->getContent());
    auto* b = dynamic_cast<WaveformDisplay*> (second->getContent());
    ASSERT_TRUE (a != nullptr && b != nullptr);
    a->setBounds (0, 0, 100, 40);
    b->setBounds (0, 0, 100, 40);

    // Flat values in both, then the module's own waveform pushed by one change.
    const float flat[4] = {};
    a->setTableValues (flat, 4, 1.0f);
    b->setTableValues (flat, 4, 1.0f);
    // JUCE calls resized() only when the size really changes, so one more pixel of height forces
    // the layout that turns the flat values into a path.
    a->setBounds (0, 0, 100, 41);
    b->setBounds (0, 0, 100, 41);
    // The start has to be flat, or the wait below could succeed without any update.
    ASSERT_LT (a->getPath().getBounds().getHeight(), 2.0f);

    // One change has to reach both displays. It arrives through the message loop, so the test
    // waits up to a second for both paths to grow.
    sine->triggerWaveformUpdate();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return a->getPath().getBounds().getHeight() > 20.0f
                                                   && b->getPath().getBounds().getHeight() > 20.0f; }, 1000));
}

//==============================================================================
namespace
{
/** A sample editor stand-in: a panel that follows the sampler connector. */
class SampleEditorStandIn  : public PanelWithProcessorConnection
{
public:
    // This id is what the layouts name under "Type", so the two texts must match.
    ORVO_PANEL_TYPE_ID ("SampleEditorStandIn")
    using PanelWithProcessorConnection::PanelWithProcessorConnection;

    // Names samplers as the modules this panel shows. The connector itself reports "Skip", as a
    // test below checks.
    juce::Identifier getProcessorTypeId() const override        { return ModulatorSampler::getClassType(); }
    // The tests look at the connection alone, so an empty component is enough.
    juce::Component* createContentComponent (int) override      { return new juce::Component(); }
    void fillModuleList (juce::StringArray& list) override      { listModulesOfType<ModulatorSampler> (list); }
};

using Connector = GlobalConnectorPanel<ModulatorSampler>;

struct SamplerLayout  : public PanelFixture
{
    // Sampler1 is added first and so is the first in the tree. The connector tests rely on that
    // order when they expect it as the starting choice.
    SamplerLayout()
    {
        first = new ModulatorSampler (&processor, "Sampler1", 4);
        processor.getMainSynthChain()->getHandler()->add (first, nullptr);
        second = new ModulatorSampler (&processor, "Sampler2", 4);
        processor.getMainSynthChain()->getHandler()->add (second, nullptr);
    }

    /** A connector beside an editor at index 2 and a nested editor without an index. */
    void loadLayout()
    {
        tile.setContent (objectWith (R"({"Type": "VerticalTile", "Content": [{"Type": "Empty"}, {"Type": "Empty"},
                                         {"Type": "HorizontalTile", "Content": [{"Type": "Empty"}]}]})"));

        const std::pair<FloatingTile*, const char*> editorTiles[] = {
            { tile.getChildTile (1), R"({"Type": "SampleEditorStandIn", "ProcessorId": "Sampler1", "Index": 2})" },
            { tile.getChildTile (2)->getChildTile (0), R"({"Type": "SampleEditorStandIn", "ProcessorId": "Sampler1"})" },
        };

        for (const auto& [editorTile, json] : editorTiles)
        {
            editorTile->getPanelTypeRegistry().registerType<SampleEditorStandIn> (900);
            editorTile->setContent (objectWith (json));
            // Entries are only appended, so a test that loads the layout twice has to clear the
            // list in between. editors[0] is the one with index 2, editors[1] the nested one.
            editors.add (dynamic_cast<SampleEditorStandIn*> (editorTile->getContent()));
        }

        // The connector is loaded last, so both editors are in place when it picks its first
        // sampler.
        tile.getChildTile (0)->setContent (objectWith (R"({"Type": "GlobalConnectorStreamingSampler"})"));
        connector = dynamic_cast<Connector*> (tile.getChildTile (0)->getContent());
    }

    ModulatorSampler* first = nullptr;
    ModulatorSampler* second = nullptr;
    Connector* connector = nullptr;
    juce::Array<SampleEditorStandIn*> editors;
};

using SamplerConnector = SamplerLayout;
} // namespace

TEST_F (SamplerConnector, ANewConnectorConnectsToTheFirstSamplerAtOnce)
{
    loadLayout();
    ASSERT_NE (connector, nullptr);
    EXPECT_EQ (connector->getCurrentProcessor(), first);
    // The bar gives no sampler type here, although its module list holds the samplers, as the next
    // check shows.
    EXPECT_EQ (connector->getProcessorTypeId().toString(), "Skip");

    juce::StringArray list;
    connector->fillModuleList (list);
    EXPECT_EQ (list.joinIntoString (","), "Sampler1,Sampler2");
}

TEST_F (SamplerConnector, TheBarIsEighteenPixelsHighInAHorizontalTile)
{
    loadLayout();
    ASSERT_NE (connector, nullptr);
    EXPECT_EQ (connector->getFixedHeight(), 18);

    // The layout above holds it in a vertical tile, where its width is free.
    EXPECT_EQ (connector->getFixedSizeForOrientation(), 0);

    // This takes the nested editor's place in the horizontal tile, so editors[1] must not be used
    // from here on.
    auto* nested = tile.getChildTile (2)->getChildTile (0);
    nested->setContent (objectWith (R"({"Type": "GlobalConnectorStreamingSampler"})"));
    auto* inHorizontal = dynamic_cast<Connector*> (nested->getContent());
    ASSERT_NE (inHorizontal, nullptr);
    EXPECT_EQ (inHorizontal->getFixedSizeForOrientation(), 18);
}

TEST_F (SamplerConnector, ChoosingAnotherSamplerSwitchesEveryEditorKeepingItsIndex)
{
    loadLayout();
    ASSERT_NE (connector, nullptr);
    ASSERT_EQ (editors.size(), 2);
    // Read before the switch, because connecting the editors to another sampler could change them.
    const int indexBefore[] = { editors[0]->getCurrentIndex(), editors[1]->getCurrentIndex() };

    connector->setContentWithUndo (second, -1);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (editors[i]->getCurrentProcessor(), second) << i;
        // The stored 2 has to stay 2. An editor that had no index, reported as a negative number,
        // ends at 0.
        EXPECT_EQ (editors[i]->getCurrentIndex(), juce::jmax (0, indexBefore[i])) << i;
    }
}

TEST_F (SamplerConnector, APresetLoadConnectsToTheFirstSamplerInTheTree)
{
    loadLayout();
    ASSERT_NE (connector, nullptr);
    connector->setContentWithUndo (second, -1);
    ASSERT_EQ (connector->getCurrentProcessor(), second);

    // The checks follow without running the message loop, so the connector must react inside this
    // call.
    processor.getLockFreeDispatcher().sendPresetLoadedMessage();
    EXPECT_EQ (connector->getCurrentProcessor(), first);
    EXPECT_EQ (editors[0]->getCurrentProcessor(), first);
}

TEST_F (SamplerConnector, WithoutASamplerAPresetLoadChangesNothing)
{
    // The shared layout is not loaded here, since its editors name Sampler1. Both samplers are
    // removed before the lone tile gets its connector, so there is nothing for it to find.
    FloatingTile lone (&processor, nullptr);
    processor.getMainSynthChain()->getHandler()->remove (first, true);
    processor.getMainSynthChain()->getHandler()->remove (second, true);

    lone.setContent (objectWith (R"({"Type": "GlobalConnectorStreamingSampler"})"));
    auto* c = dynamic_cast<Connector*> (lone.getContent());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getCurrentProcessor(), nullptr);

    processor.getLockFreeDispatcher().sendPresetLoadedMessage();
    EXPECT_EQ (c->getCurrentProcessor(), nullptr);
}

TEST_F (SamplerConnector, ASamplerDeletedWhileTheConnectorSwitchesToItLeavesNoEditorOnIt)
{
    // The user picks the sampler in the bar while its removal is already under way, or the
    // removal comes after the switch; either way no panel may keep the deleted sampler.
    for (const bool switchFirst : { true, false })
    {
        // Each pass starts from a fresh layout with the bar on Sampler2, so the switch to Sampler1
        // is a real change.
        loadLayout();
        ASSERT_NE (connector, nullptr);
        connector->setContentWithUndo (second, -1);

        auto* doomed = first;
        // The weak reference turns null when the sampler is deleted. It is the only sound way to
        // ask whether it still exists once the removal has been requested.
        const juce::WeakReference<Processor> doomedRef (doomed);

        if (switchFirst)
            connector->setContentWithUndo (doomed, -1);

        processor.removeProcessorAsync (doomed, [this] (Processor* p)
        {
            processor.getMainSynthChain()->getHandler()->remove (p, false);
            return SafeFunctionCall::OK;
        });

        // The removal may already have run: switch only to a sampler that still exists.
        bool switched = switchFirst;

        if (! switchFirst)
        {
            // Three ways are possible: switched before the removal, switched while it is pending,
            // or not switched because the sampler was already gone. The flag records which, as the
            // expected state differs.
            if (auto* stillThere = doomedRef.get())
            {
                connector->setContentWithUndo (stillThere, -1);
                switched = true;
            }
        }

        // Waits for the deletion itself; taking the sampler out of its chain is only the first
        // step.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return doomedRef.get() == nullptr; }, 2000)) << switchFirst;

        if (switched)
        {
            // The bar may hear of the deletion later than the weak reference does, so it gets a
            // wait of its own before the editors are checked.
            ASSERT_TRUE (runMessageLoopUntil ([this] { return connector->getCurrentProcessor() == nullptr; }, 2000)) << switchFirst;

            for (auto* editor : editors)
                EXPECT_EQ (editor->getCurrentProcessor(), nullptr) << switchFirst;
        }
        else
        {
            // Here the bar stayed on Sampler2, which was not removed, so it must be unaffected.
            EXPECT_EQ (connector->getCurrentProcessor(), second) << "a bar that never switched keeps its sampler";
        }

        // The bar goes on with the sampler that is left.
        connector->setContentWithUndo (second, -1);

        for (auto* editor : editors)
            EXPECT_EQ (editor->getCurrentProcessor(), second) << switchFirst;

        // Prepares the next pass: the list would otherwise keep pointers to the editors that
        // loadLayout() replaces, and the fixture's pointer needs a live sampler again.
        editors.clear();
        first = new ModulatorSampler (&processor, "Sampler1", 4);
        processor.getMainSynthChain()->getHandler()->add (first, nullptr);
    }
}

//==============================================================================
TEST_F (DisplayPanels, DeletingTheShownModuleEmptiesEachPanelAndStopsItsUpdates)
{
    // The module is fetched through a function because each row needs another of the fixture's
    // pointers.
    struct Case { const char* json; std::function<Processor* (DisplayFixture&)> module; };
    const Case cases[] = {
        { R"({"Type": "FilterDisplay", "ProcessorId": "EQ"})", [] (auto& f) -> Processor* { return f.eq; } },
        { R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})", [] (auto& f) -> Processor* { return f.filter; } },
        { R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 2})", [] (auto& f) -> Processor* { return f.analyser; } },
        { R"({"Type": "Waveform", "ProcessorId": "Sine"})", [] (auto& f) -> Processor* { return f.sine; } },
    };

    for (const auto& c : cases)
    {
        tile.setContent (objectWith (c.json));
        auto* panel = dynamic_cast<PanelWithProcessorConnection*> (tile.getContent());
        ASSERT_NE (panel, nullptr) << c.json;
        // The panel must show something first, or the empty panel at the end would prove nothing.
        ASSERT_NE (panel->getContent(), nullptr) << c.json;

        auto* module = c.module (*this);
        // Effects and synths sit in different chains, so the owner is looked up from the module.
        // This must happen before the removal, which ends that link.
        auto* owner = dynamic_cast<Chain*> (module->findParentProcessor (false));
        ASSERT_NE (owner, nullptr) << c.json;

        processor.removeProcessorAsync (module, [owner] (Processor* p)
        {
            owner->getHandler()->remove (p, false);
            return SafeFunctionCall::OK;
        });

        // The panel lets go of its content through the message loop. The captured pointer stays
        // good, because the tile's content is replaced only in the next pass.
        ASSERT_TRUE (runMessageLoopUntil ([panel] { return panel->getContent() == nullptr; }, 2000)) << c.json;

        EXPECT_EQ (panel->getCurrentProcessor(), nullptr) << c.json;
        EXPECT_EQ (panel->getContent(), nullptr) << c.json;
        // The filter settings belong to the graph, so once it is gone the panel has none of them
        // to write.
        EXPECT_FALSE (panel->storeToObject().hasProperty ("GainRange")) << c.json;

        // Ticks after the deletion find nothing to update.
        runMessageLoopFor (80);
    }
}

} // namespace orvo::testing

//==============================================================================
namespace orvo::testing
{
namespace
{
/** Records what the overlay hands the look-and-feel for each band mark. */
struct MarkRecorder  : public juce::LookAndFeel_V4,
                       public FilterDragOverlay::LookAndFeelMethods
{
    // The overlay reaches this method through the second base, while the first lets the object be
    // set as a normal JUCE look-and-feel. Nothing is drawn; the marks are just kept in the order
    // of the calls.
    void drawFilterDragHandle (juce::Graphics&, FilterDragOverlay&, int index, juce::Rectangle<float> bounds,
                               const FilterDragOverlay::DragHandleState& d) override
    {
        marks.add ({ index, bounds, d });
    }

    struct Mark { int index; juce::Rectangle<float> bounds; FilterDragOverlay::DragHandleState data; };
    juce::Array<Mark> marks;
};

using DraggableFilter = DisplayFixture;
} // namespace

TEST_F (DraggableFilter, TheOverlayPanelLimitsItsGainRangeWhileTheGraphShowsTheStoredOne)
{
    auto* panel = load<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "GainRange": 60.0})");
    ASSERT_NE (panel, nullptr);
    auto* overlay = panel->getOverlay();
    ASSERT_NE (overlay, nullptr);

    // The same stored 60 has two effects: dragging is limited to 36 dB, while the graph keeps 54,
    // which is 60 less its 6.
    EXPECT_DOUBLE_EQ (overlay->gainRange, 36.0);
    EXPECT_FLOAT_EQ (overlay->getFilterGraph().getGainRange() + 6.0f, 60.0f);

    struct Case { const char* json; double expected; };
    // The texts are pasted into the JSON as they stand, so the string needs its own quotes. 0.2 is
    // raised to the lowest range of 1, and a text that is no number converts to 0 and ends at 1 as
    // well.
    const Case cases[] = { { "0.2", 1.0 }, { "12", 12.0 }, { "\"lots\"", 1.0 } };

    for (const auto& c : cases)
    {
        panel->restoreFromObject (objectWith (juce::String (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "GainRange": )") + c.json + "}"));
        // The overlay is fetched again in each pass, since restoring a connection may build a new
        // one.
        ASSERT_NE (panel->getOverlay(), nullptr);
        EXPECT_DOUBLE_EQ (panel->getOverlay()->gainRange, c.expected) << c.json;
    }
}

TEST_F (DraggableFilter, TheOverlaySettingsRestoreAndStoreInTheirOrder)
{
    auto* panel = load<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ",
        "AllowFilterResizing": false, "AllowDynamicSpectrumAnalyser": 2, "ResetOnDoubleClick": true,
        "AllowContextMenu": false, "ShowLines": false, "GainRange": 12.0, "PathType": "FillMinimal", "PathMargin": 6.0})");
    ASSERT_NE (panel, nullptr);
    auto* overlay = panel->getOverlay();
    ASSERT_NE (overlay, nullptr);

    EXPECT_FALSE (overlay->allowFilterResizing);
    EXPECT_TRUE (overlay->resetOnDoubleClick);
    EXPECT_FALSE (overlay->allowContextMenu);
    // Mode 2 is the one that hides the spectrum, and the switch to mode 1 at the end shows it
    // again.
    EXPECT_EQ (overlay->spectrumAnalyserMode, 2);
    EXPECT_FALSE (overlay->getSpectrum().isVisible());
    EXPECT_FALSE (overlay->getFilterGraph().showGridLines);
    EXPECT_EQ (overlay->getFilterGraph().drawType, FilterGraph::filledArea);
    EXPECT_FALSE (overlay->getFilterGraph().fillToBottom);
    EXPECT_FLOAT_EQ (overlay->getFilterGraph().margin, 6.0f);

    const auto keys = keysOf (panel->storeToObject());
    const auto first = keys.indexOf ("AllowFilterResizing");
    ASSERT_GE (first, 0);
    // Compares the whole rest of the object after the connection keys, so a new, missing or moved
    // setting fails. The stored order is fixed and differs from the order in the layout above.
    EXPECT_EQ (keys.joinIntoString (",").fromFirstOccurrenceOf ("FollowWorkspace,", false, false),
               "AllowFilterResizing,AllowDynamicSpectrumAnalyser,ResetOnDoubleClick,ShowLines,PathMargin,PathType,GainRange,AllowContextMenu");

    // Any mode but 2 shows the spectrum.
    overlay->setSpectrumAnalyserMode (1);
    EXPECT_TRUE (overlay->getSpectrum().isVisible());
}

TEST_F (DraggableFilter, SwitchingTheUndoManagerOffKeepsItUntilTheOverlayIsMadeAgain)
{
    auto* panel = load<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ", "UseUndoManager": true})");
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getOverlay(), nullptr);
    EXPECT_EQ (panel->getOverlay()->undoManager, processor.getControlUndoManager());

    // Without a connection in the data the overlay stays and only reads its settings.
    auto* overlay = panel->getOverlay();
    // The layout names no module, so the overlay is kept. Its undo manager was set when it was
    // made and does not change with the setting.
    panel->restoreFromObject (objectWith (R"({"Type": "DraggableFilterPanel", "UseUndoManager": false})"));
    ASSERT_EQ (panel->getOverlay(), overlay);
    EXPECT_EQ (panel->getOverlay()->undoManager, processor.getControlUndoManager());

    // Disconnecting drops the overlay, and connecting again makes a new one that reads the
    // setting. The old overlay pointer must not be used after this.
    panel->setContentWithUndo (nullptr, -1);
    panel->setContentWithUndo (eq, -1);
    ASSERT_NE (panel->getOverlay(), nullptr);
    EXPECT_EQ (panel->getOverlay()->undoManager, nullptr);
}

TEST_F (DraggableFilter, TheOverlayReadsAndWritesBandsThroughTheStatisticsMap)
{
    eq->addFilterBand (1000.0, 2.0);
    auto* panel = load<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})");
    ASSERT_NE (panel, nullptr);
    auto* overlay = panel->getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getFilterGraph().getNumBands(), 1);

    using Stats = ProcessorFilterStatistics;
    EXPECT_TRUE (overlay->hasBandParameter (0, Stats::Freq));
    // Band 1 does not exist. Asking for it has to answer no instead of reading past the bands, and
    // the same holds for isBandEnabled() below.
    EXPECT_FALSE (overlay->hasBandParameter (1, Stats::Freq));
    EXPECT_NEAR (overlay->getBandValue (0, Stats::Freq), 1000.0, 0.5);
    EXPECT_TRUE (overlay->isBandEnabled (0));
    EXPECT_FALSE (overlay->isBandEnabled (1));

    // The enabled state is a parameter like the others, with 0.0 for off. The sync dispatch lets
    // the next line read the result without running the message loop.
    overlay->setBandValue (0, Stats::Enabled, 0.0, dispatch::DispatchType::sync);
    EXPECT_FALSE (overlay->isBandEnabled (0));
    overlay->setBandValue (0, Stats::Freq, 2500.0, dispatch::DispatchType::sync);
    // Read from the equaliser itself, so the value must have reached the module and not just the
    // overlay.
    EXPECT_NEAR (eq->getFilterBand (0)->getFrequency(), 2500.0, 0.5);

    // A new band reaches the graph through the module's change.
    eq->addFilterBand (200.0, 1.0);
    // Called directly so the graph takes over the new band at once.
    overlay->updateFilters();
    EXPECT_EQ (overlay->getFilterGraph().getNumBands(), 2);
}

TEST_F (DraggableFilter, EachBandIsMarkedThroughTheLookAndFeelWithItsDragData)
{
    eq->addFilterBand (1000.0, 2.0);
    eq->addFilterBand (5000.0, 0.5);
    auto* panel = load<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})");
    ASSERT_NE (panel, nullptr);
    auto* overlay = panel->getOverlay();
    ASSERT_NE (overlay, nullptr);

    MarkRecorder recorder;
    overlay->setLookAndFeel (&recorder);
    overlay->setSize (400, 200);
    overlay->setSelectedIndex (1, juce::dontSendNotification);
    // A disabled band must still get its mark, or the user could not find it to switch it on
    // again.
    overlay->setBandValue (1, ProcessorFilterStatistics::Enabled, 0.0, dispatch::DispatchType::sync);
    paintToImage (*overlay);
    // The recorder is a local object and must be taken off before it is destroyed. Doing it before
    // the assertions covers a test that stops early.
    overlay->setLookAndFeel (nullptr);

    ASSERT_EQ (recorder.marks.size(), 2);
    EXPECT_FALSE (recorder.marks[0].data.selected);
    EXPECT_TRUE (recorder.marks[1].data.selected);
    EXPECT_TRUE (recorder.marks[0].data.enabled);
    EXPECT_FALSE (recorder.marks[1].data.enabled);
    EXPECT_NEAR (recorder.marks[0].data.frequency, 1000.0f, 0.5f);

    // Higher frequencies lie further right; a boost above the middle, a cut below it.
    EXPECT_LT (recorder.marks[0].bounds.getCentreX(), recorder.marks[1].bounds.getCentreX());
    // The overlay is 200 pixels high, so 0 dB lies at 100, and y grows downwards. The gain of 2.0
    // is a boost and lies above that, the 0.5 is a cut and lies below.
    EXPECT_LT (recorder.marks[0].bounds.getCentreY(), 100.0f);
    EXPECT_GT (recorder.marks[1].bounds.getCentreY(), 100.0f);
}

TEST_F (DraggableFilter, TogglingTheSpectrumSwitchesTheBufferAndReportsIt)
{
    auto* panel = load<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})");
    ASSERT_NE (panel, nullptr);
    auto* overlay = panel->getOverlay();
    ASSERT_NE (overlay, nullptr);
    auto buffer = overlay->getStatistics()->getFFTBuffer();
    ASSERT_NE (buffer, nullptr);

    // The broadcaster holds its listeners by weak reference, so a plain string array would not do
    // as one.
    struct Log
    {
        juce::StringArray events;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Log)
    } log;

    overlay->eventBroadcaster.addListener (log, [] (Log& l, const juce::String& name, const juce::var& value)
    {
        l.events.add (name + "=" + value.toString());
    }, false);
    auto& events = log.events;

    const auto before = buffer->isActive();
    overlay->toggleSpectrumAnalyser();
    EXPECT_NE (buffer->isActive(), before);
    // The event carries the new state: a buffer that was active before reports 0, an inactive one
    // reports 1.
    EXPECT_EQ (events.joinIntoString (","), juce::String ("FFTEnabled=") + (before ? "0" : "1"));

    // The log is a local object while the overlay lives on in the tile, so it is taken off before
    // it goes.
    overlay->eventBroadcaster.removeListener (&log);
}

TEST_F (DraggableFilter, DeletingTheEqualiserEmptiesThePanel)
{
    auto* panel = load<FilterDragOverlay::Panel> (R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})");
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getOverlay(), nullptr);

    juce::StringArray list;
    panel->fillModuleList (list);
    EXPECT_TRUE (list.contains ("EQ"));

    processor.removeProcessorAsync (eq, [this] (Processor* p)
    {
        processor.getMainSynthChain()->getEffectChain()->getHandler()->remove (p, false);
        return SafeFunctionCall::OK;
    });
    // The equaliser may be gone at any moment from here, so the fixture's pointer is dropped at
    // once.
    eq = nullptr;

    // The panel empties only when the message loop has carried the deletion through.
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return panel->getContent() == nullptr; }, 2000));
    // The settings are kept in the overlay, so none are written without one.
    EXPECT_FALSE (panel->storeToObject().hasProperty ("AllowFilterResizing"));
}

} // namespace orvo::testing

//==============================================================================
namespace orvo::testing
{

TEST_F (DraggableFilter, StoredSettingsFarOutOfRangeStillPaintPromptly)
{
    // Layouts are outside bytes: a gain range or margin of any size must not stall the paint
    // (a grid line per 3 dB of a huge range would be drawn one by one).
    struct Case { const char* type; const char* settings; };
    // At one line per 3 dB, a range of 1e9 would need more than 300 million lines. The 1e308 does
    // not even fit a float, and the negative values check the other end.
    const Case cases[] = {
        { "FilterDisplay", R"("GainRange": 1e9, "ShowLines": true)" },
        { "FilterDisplay", R"("GainRange": 3e12, "ShowLines": true)" },
        { "FilterDisplay", R"("GainRange": -1e9, "ShowLines": true)" },
        { "FilterDisplay", R"("GainRange": 1e308, "ShowLines": true, "PathMargin": 1e308)" },
        { "FilterDisplay", R"("PathMargin": 1e30, "PathType": "FillFullWidth")" },
        { "FilterDisplay", R"("PathMargin": -1e30, "PathType": "StrokeMinimal")" },
        { "DraggableFilterPanel", R"("GainRange": 1e9)" },
        { "DraggableFilterPanel", R"("GainRange": 5e11, "PathMargin": 1e30)" },
    };

    // A boost and a strong cut give the curve something to draw while the range or margin is
    // extreme.
    eq->addFilterBand (1000.0, 6.0);
    eq->addFilterBand (5000.0, 0.25);

    for (const auto& c : cases)
    {
        // The settings already hold their own quotes and commas, so each row is pasted in whole
        // behind the module's name.
        const auto json = juce::String (R"({"Type": ")") + c.type + R"(", "ProcessorId": "EQ", )" + c.settings + "}";
        tile.setContent (objectWith (json));
        auto* panel = dynamic_cast<PanelWithProcessorConnection*> (tile.getContent());
        ASSERT_NE (panel, nullptr) << json;
        ASSERT_NE (panel->getContent(), nullptr) << json;

        auto* content = panel->getContent();
        content->setSize (400, 200);

        // The two panel types hold different content: the first is the graph itself, the second an
        // overlay with a graph inside. For an overlay this cast gives null and the next step fills
        // it in.
        auto* graph = dynamic_cast<FilterGraph*> (content);

        if (auto* overlay = dynamic_cast<FilterDragOverlay*> (content))
            graph = &overlay->getFilterGraph();

        ASSERT_NE (graph, nullptr) << json;
        graph->updateFilterPath();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::ignoreUnused (paintToImage (*content));
        // The limit is generous, so a slow machine passes. The count of grid lines below is the
        // stricter check, as it does not depend on speed.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << json;
        EXPECT_LE (graph->getNumGridLines(), 1001) << json;
    }
}

} // namespace orvo::testing

//==============================================================================
namespace orvo::testing
{

TEST_F (DisplayPanels, NotANumberInTheSignalPaintsWithoutHarm)
{
    // A feedback patch or a broken effect sends NaN and infinity; the displays still paint.
    analyser->prepareToPlay (48000.0, 512);
    auto* rb = analyser->getRingBuffer();
    ASSERT_NE (rb, nullptr);

    // Runs through the goniometer, the oscilloscope and the spectrum, each on the same ring
    // buffer.
    for (int index = 0; index < 3; ++index)
    {
        tile.setContent (objectWith (R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": )" + juce::String (index) + "}"));
        auto* panel = dynamic_cast<AudioAnalyserComponent::Panel*> (tile.getContent());
        ASSERT_NE (panel, nullptr) << index;
        auto* display = panel->getContent();
        ASSERT_NE (display, nullptr) << index;
        display->setSize (120, 80);

        // -1.0e30 is a valid number and so passes a test for finite values, but it is still far
        // too large for a pixel position.
        for (auto value : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0e30 })
        {
            // The value fills the whole write buffer. read() then copies it to the side the
            // display looks at, and refresh() makes the display take it, so the three calls must
            // stay in this order.
            rb->write (value, rb->getWriteBuffer().getNumSamples());
            juce::ignoreUnused (rb->read (rb->getReadBuffer()));
            dynamic_cast<RingBufferComponentBase*> (display)->refresh();

            // The goniometer draws no background of its own; the other two fill it.
            const auto image = paintToImage (*display);
            EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), index == 0 ? 0u : 0xff333333u) << index << " " << value;
        }
    }

    auto* waveformPanel = load<WaveformComponent::Panel> (R"({"Type": "Waveform", "ColourData": {"bgColour": "0xff000000"}})");
    ASSERT_NE (waveformPanel, nullptr);
    waveformPanel->setContentWithUndo (sine, -1);
    auto* waveform = dynamic_cast<WaveformDisplay*> (waveformPanel->getContent());
    ASSERT_NE (waveform, nullptr);

    // One normal value among the broken ones, so the drawing cannot simply treat the whole table
    // alike.
    const float broken[] = { 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f };
    waveform->setTableValues (broken, 4, 1.0f);
    // The path is laid out after the values are set, so the broken numbers go through the layout
    // as well as the painting.
    waveform->setBounds (0, 0, 100, 40);
    const auto image = paintToImage (*waveform);
    EXPECT_EQ (image.getPixelAt (50, 1).getARGB(), 0xff000000u);
}

} // namespace orvo::testing

//==============================================================================
namespace orvo::testing
{

TEST_F (DisplayPanels, EveryDisplayLaysOutAndPaintsAtZeroAndTinySizes)
{
    // A tile squeezed by its neighbours gives its panel no room at all, or a few pixels.
    eq->addFilterBand (1000.0, 2.0);

    // One layout for each kind of display, including all three of the analyser, since each has its
    // own layout and paint code.
    const char* layouts[] = {
        R"({"Type": "FilterDisplay", "ProcessorId": "EQ", "ShowLines": true})",
        R"({"Type": "FilterDisplay", "ProcessorId": "Filter"})",
        R"({"Type": "DraggableFilterPanel", "ProcessorId": "EQ"})",
        R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 0})",
        R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 1})",
        R"({"Type": "AudioAnalyser", "ProcessorId": "Analyser", "Index": 2})",
        R"({"Type": "Waveform", "ProcessorId": "Sine"})",
    };

    for (const auto* json : layouts)
    {
        tile.setContent (objectWith (json));
        auto* panel = dynamic_cast<PanelWithProcessorConnection*> (tile.getContent());
        ASSERT_NE (panel, nullptr) << json;
        ASSERT_NE (panel->getContent(), nullptr) << json;

        // Besides no room and a few pixels, the sizes with only one side at zero catch code that
        // divides by the width or by the height alone.
        for (const auto& [w, h] : { std::pair { 0, 0 }, { 1, 1 }, { 3, 2 }, { 0, 50 }, { 50, 0 } })
        {
            panel->getContent()->setSize (w, h);
            // JUCE images need at least one pixel, so the component is painted into a fixed image
            // of 8 by 8 instead of one of its own size.
            juce::Image image (juce::Image::ARGB, 8, 8, true);
            juce::Graphics g (image);
            panel->getContent()->paintEntireComponent (g, true);
        }

        // Gives timers and posted updates a chance to run while the display still has its last
        // size, 50 by 0.
        runMessageLoopFor (40);
        EXPECT_NE (panel->getContent(), nullptr) << json;
    }
}

} // namespace orvo::testing
