/*
 * Checks the panels that show a processor's tables, slider packs and plotted values. The fixture
 * builds one synth with modulators and an effect, and each test restores a panel from JSON that
 * names one of them by its id. The panel's lists, selector and content are then compared with the
 * data objects the processors themselves return. The plotter test goes further: it feeds values
 * in, runs the message loop until they are drawn, samples pixels and finally replaces the panel to
 * see the link to the modulator end.
 */
#include "ui/floating_tiles/panels/ComplexDataEditorPanel.h"
#include "ui/floating_tiles/panels/PlotterPanel.h"
#include "engine/modules/filters/HarmonicMonophonicFilter.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/modulators/TableEnvelope.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/data_editors/Plotter.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "tests/support/MessageLoop.h"

namespace orvo::testing
{
namespace
{
/** A synth with processors of known numbers of tables and slider packs: the table envelope
    two tables, the LFO one table and one slider pack, the harmonic filter three slider packs.
*/
struct ComplexDataFixture  : public PanelFixture
{
    // The sine synth comes first because the other processors go into its gain and effect chains.
    // The names given here are the ids the layouts use as "ProcessorId".
    ComplexDataFixture()
    {
        auto* chain = processor.getMainSynthChain();
        sine = new SineSynth (&processor, "Sine", 4);
        chain->getHandler()->add (sine, nullptr);

        envelope = new TableEnvelope (&processor, "TableEnv", 4, Modulation::GainMode);
        sine->getGainChain()->getHandler()->add (envelope, nullptr);
        lfo = new LfoModulator (&processor, "Lfo", Modulation::GainMode);
        sine->getGainChain()->getHandler()->add (lfo, nullptr);
        harmonics = new HarmonicMonophonicFilter (&processor, "Harmonics");
        sine->getEffectChain()->getHandler()->add (harmonics, nullptr);
    }

    /** The tile's panel after restoring the layout, as the wanted class. */
    template <class PanelType>
    PanelType* load (const juce::String& json)
    {
        // Each call sets new content in the same tile, so a panel returned earlier should not be
        // used after the next call. The result is null when the layout made a panel of another
        // class.
        tile.setSize (300, 200);
        tile.setContent (objectWith (json));
        return dynamic_cast<PanelType*> (tile.getContent());
    }

    static juce::StringArray itemsOf (juce::ComboBox& box)
    {
        juce::StringArray texts;

        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));

        return texts;
    }

    // Set once in the constructor. The tests use these to compare data objects by address and to
    // ask the LFO whether a plotter is linked.
    SineSynth* sine = nullptr;
    TableEnvelope* envelope = nullptr;
    LfoModulator* lfo = nullptr;
    HarmonicMonophonicFilter* harmonics = nullptr;
};

using ComplexDataPanels = ComplexDataFixture;
} // namespace

TEST_F (ComplexDataPanels, TheIndexListNamesEachDataObjectOfTheTypeCountingFromOne)
{
    struct Case { const char* type; const char* processorId; const char* indexes; };

    const Case cases[] = {
        { "TableEditor",      "TableEnv",  "Table1,Table2" },
        { "TableEditor",      "Lfo",       "Table1" },
        { "SliderPackEditor", "Lfo",       "SliderPack1" },
        { "SliderPackEditor", "Harmonics", "SliderPack1,SliderPack2,SliderPack3" },
        { "SliderPackEditor", "TableEnv",  "" },
    };

    for (const auto& c : cases)
    {
        // The juce::String around the first literal makes each + join text, as two plain literals
        // cannot be added. The first row becomes {"Type": "TableEditor", "ProcessorId":
        // "TableEnv", "Index": 0}.
        auto* panel = load<ComplexDataEditorPanel> (juce::String (R"({"Type": ")") + c.type
                                                    + R"(", "ProcessorId": ")" + c.processorId + R"(", "Index": 0})");
        ASSERT_NE (panel, nullptr) << c.type;
        // Holds for the last row as well: a panel connects to a processor even when that processor
        // has no data of the panel's type.
        ASSERT_EQ (panel->getConnectedProcessor() != nullptr, true) << c.type << " " << c.processorId;
        EXPECT_TRUE (panel->hasSubIndex());

        juce::StringArray list;
        panel->fillIndexList (list);
        EXPECT_EQ (list.joinIntoString (","), c.indexes) << c.type << " " << c.processorId;

        // The selector offers them after its "Disconnect" entry.
        auto shown = itemsOf (panel->getIndexSelector());
        // Removed by its text, so the rest can be compared with the same expected string as the
        // panel's own list.
        shown.removeString ("Disconnect");
        EXPECT_EQ (shown.joinIntoString (","), c.indexes) << c.type << " " << c.processorId;
    }

    // The module lists hold only processors with data of the panel's type.
    juce::StringArray tableHolders, packHolders;
    // No "ProcessorId" here: the module list is filled without a connected processor.
    load<ComplexDataEditorPanel> (R"({"Type": "TableEditor"})")->fillModuleList (tableHolders);
    load<ComplexDataEditorPanel> (R"({"Type": "SliderPackEditor"})")->fillModuleList (packHolders);
    EXPECT_TRUE (tableHolders.contains ("TableEnv") && tableHolders.contains ("Lfo"));
    EXPECT_FALSE (tableHolders.contains ("Harmonics"));
    EXPECT_TRUE (packHolders.contains ("Harmonics") && packHolders.contains ("Lfo"));
    EXPECT_FALSE (packHolders.contains ("TableEnv"));
}

TEST_F (ComplexDataPanels, AnIndexShowsTheEditorOfThatObjectAndOnePastTheEndShowsNone)
{
    // The predicate lets a row ask either for an editor of the right class on exactly the right
    // data object, or for no content at all.
    struct Case { const char* type; const char* processorId; int index; std::function<bool (juce::Component*)> showsRightObject; };

    // Indexes count from zero here, though the names shown count from one: index 1 is "Table2".
    // With three packs in the harmonic filter, 2 is the last valid index and 3 the first past the
    // end.
    const Case cases[] = {
        { "TableEditor", "TableEnv", 0, [this] (juce::Component* c) { auto* e = dynamic_cast<TableEditor*> (c); return e != nullptr && e->getEditedTable() == envelope->getTable (0); } },
        { "TableEditor", "TableEnv", 1, [this] (juce::Component* c) { auto* e = dynamic_cast<TableEditor*> (c); return e != nullptr && e->getEditedTable() == envelope->getTable (1); } },
        { "TableEditor", "TableEnv", 2, [] (juce::Component* c) { return c == nullptr; } },
        { "TableEditor", "Lfo", 1, [] (juce::Component* c) { return c == nullptr; } },
        { "SliderPackEditor", "Harmonics", 2, [this] (juce::Component* c) { auto* p = dynamic_cast<SliderPack*> (c); return p != nullptr && p->getData() == harmonics->getSliderPack (2); } },
        { "SliderPackEditor", "Harmonics", 3, [] (juce::Component* c) { return c == nullptr; } },
        { "SliderPackEditor", "TableEnv", 0, [] (juce::Component* c) { return c == nullptr; } },
    };

    for (const auto& c : cases)
    {
        auto* panel = load<ComplexDataEditorPanel> (juce::String (R"({"Type": ")") + c.type + R"(", "ProcessorId": ")"
                                                    + c.processorId + R"(", "Index": )" + juce::String (c.index) + "}");
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (c.showsRightObject (panel->getContent())) << c.type << " " << c.processorId << " " << c.index;
    }

    // Choosing the second table later shows its editor in place of the first.
    auto* panel = load<ComplexDataEditorPanel> (R"({"Type": "TableEditor", "ProcessorId": "TableEnv", "Index": 0})");
    ASSERT_NE (panel, nullptr);
    panel->setContentWithUndo (envelope, 1);
    // Fetched from the panel after the change, not kept from before it, since the content may be
    // another component by now.
    auto* editor = dynamic_cast<TableEditor*> (panel->getContent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getEditedTable(), envelope->getTable (1));
}

TEST_F (ComplexDataPanels, APlotterOfAnLfoTakesItsValuesAndDrawsThemInThePanelColours)
{
    auto* panel = load<PlotterPanel> (R"({"Type": "Plotter", "ProcessorId": "Lfo",
        "ColourData": {"bgColour": "0xff102030", "itemColour1": "0xffff0000", "itemColour2": "0xff00ff00",
                       "itemColour3": "0xff0000ff", "textColour": "0x00000000"}})");
    ASSERT_NE (panel, nullptr);

    // The time-variant modulators (envelopes among them), no synth or effect.
    juce::StringArray offered;
    panel->fillModuleList (offered);
    EXPECT_TRUE (offered.contains ("Lfo") && offered.contains ("TableEnv")) << offered.joinIntoString (",");
    EXPECT_FALSE (offered.contains ("Sine") || offered.contains ("Harmonics")) << offered.joinIntoString (",");

    auto* plotter = dynamic_cast<Plotter*> (panel->getContent());
    ASSERT_NE (plotter, nullptr);
    // The link is checked from the modulator's side; the end of the test expects the same call to
    // return false.
    EXPECT_TRUE (lfo->hasPlotter());

    // Pairs each colour id with the value its layout property was given; "itemColour3" is looked
    // up under the plain id 16. The text colour has zero alpha, so text drawn in it leaves no mark
    // on the pixels sampled below.
    const struct { int id; juce::uint32 argb; } colours[] = {
        { Plotter::backgroundColour, 0xff102030 }, { Plotter::pathColour1, 0xffff0000 },
        { Plotter::pathColour2, 0xff00ff00 }, { 16, 0xff0000ff }, { Plotter::textColour, 0x00000000 },
    };

    for (const auto& c : colours)
        EXPECT_EQ (plotter->findColour (c.id).getARGB(), c.argb) << c.id;

    // Half-height values: the background above them, the path's fill below.
    plotter->setSize (200, 100);
    // At 0.5 the path runs near the middle of the 100-pixel height, so y = 10 lies well above it
    // and y = 95 well below.
    std::vector<float> values ((size_t) 44100, 0.5f);
    plotter->addValues (values.data(), 0, (int) values.size());

    // The display reads what was written when its updater delivers, on the message thread.
    runMessageLoopUntil ([&]
    {
        // Refreshed on every pass, because the values may arrive only after some messages were
        // delivered. The pixel must be neither transparent (nothing painted) nor the background
        // colour (painted, but without the path), so the wait ends once the fill is there.
        plotter->refresh();
        return ! paintToImage (*plotter).getPixelAt (100, 95).isTransparent()
            && paintToImage (*plotter).getPixelAt (100, 95) != juce::Colour (0xff102030);
    });

    const auto image = paintToImage (*plotter);
    EXPECT_EQ (image.getPixelAt (100, 10), juce::Colour (0xff102030));

    // Limits instead of an exact colour leave room for blending in the fill. The background cannot
    // pass: its green is 0x20, or 32, far below 150, and its blue is 0x30, which is not less than
    // the limit.
    const auto below = image.getPixelAt (100, 95);
    EXPECT_GT (below.getGreen(), 150) << below.toDisplayString (true);
    EXPECT_LT (below.getBlue(), 0x30) << below.toDisplayString (true);

    // A plotter that goes unlinks itself from the modulator.
    tile.setContent (objectWith (R"({"Type": "Spacer"})"));
    // Only the LFO is asked here; the panel and plotter pointers belong to content that has been
    // replaced and must not be used any more.
    EXPECT_FALSE (lfo->hasPlotter());
}

} // namespace orvo::testing
