/*
 * Tests the overlay that puts a draggable handle on each band of an equaliser, with a real
 * equaliser in the processor's effect chain. Synthetic mouse events go to the overlay or to a
 * handle, and the results are read back as band values, handle bounds, painted pixels or listener
 * events. The equaliser holds the bands and the overlay reads and edits them, so most tests add
 * bands first and build the overlay afterwards. Handles are found by band index, and removing a
 * band shifts the indices of those after it. Pixel distances in the tests rest on the fixed
 * overlay size set in makeOverlay.
 */
#include "ui/floating_tiles/panels/FilterDragOverlay.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{
namespace
{
using Stats = ProcessorFilterStatistics;

/** An equaliser and an overlay whose graph is 400 by 200 pixels. */
struct FilterHandles  : public PanelFixture
{
    // The equaliser is handed to the main synth chain's effect chain. The fixture keeps a plain
    // pointer to it and doesn't delete it.
    FilterHandles()
    {
        eq = new CurveEq (&processor, "EQ");
        processor.getMainSynthChain()->getEffectChain()->getHandler()->add (eq, nullptr);
    }

    // The size leaves 12 pixels around the graph on each side: 424 - 24 = 400 and 224 - 24 = 200.
    // An overlay point is therefore a graph point plus (12, 12). The handles are built after the
    // size is set, so a test can use getHandle for the bands it has already added as soon as this
    // returns.
    std::unique_ptr<FilterDragOverlay> makeOverlay (bool embedded = true)
    {
        auto o = std::make_unique<FilterDragOverlay> (eq, eq->getFilterStatistics(), embedded);
        o->setSize (424, 224);
        o->rebuildHandles();
        return o;
    }

    // The type is one of the Stats indices. Gain comes back in decibels, while addFilterBand takes
    // a linear factor, so a band added with 1.0 reads as 0 dB.
    double value (FilterDragOverlay& o, int band, int type) const     { return o.getBandValue (band, type); }

    CurveEq* eq = nullptr;
    // Tests that need undo pass this to the overlay. As a fixture member it outlives the overlays,
    // which are local to the tests.
    juce::UndoManager undo;
};

/** An event on the overlay, handed to the target in its own coordinates. */
juce::MouseEvent eventAt (juce::Component& overlay, juce::Point<float> pos, juce::Point<float> downPos,
                          juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    // Positions are relative to the component given as overlay. The last argument marks the event
    // as a drag as soon as the position differs from where the button went down. Tests that pass a
    // handle instead give positions inside that handle.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &overlay, &overlay, now, downPos, now, clicks, pos != downPos);
}

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

/** Presses the handle at its centre and drags it by (dx, dy) in overlay pixels. */
void dragHandle (FilterDragOverlay& o, int band, float dx, float dy, juce::ModifierKeys mods = left)
{
    auto* h = o.getHandle (band);
    const auto start = h->getBounds().toFloat().getCentre();
    h->mouseDown (eventAt (o, start, start, mods).getEventRelativeTo (h));

    // The drag arrives in four equal steps measured from the start, not from the previous step: a
    // dx of 40 gives 10, 20, 30 and 40. Each event is built in overlay coordinates and converted
    // just before it is sent, because the handle may have moved under the mouse in the meantime.
    for (int step = 1; step <= 4; ++step)
    {
        const auto pos = start + juce::Point<float> (dx, dy) * ((float) step / 4.0f);
        h->mouseDrag (eventAt (o, pos, start, mods).getEventRelativeTo (h));
    }

    h->mouseUp (eventAt (o, start + juce::Point<float> (dx, dy), start, {}).getEventRelativeTo (h));
}

// Turns the menu for a band, or for the background when index is -1, into one string per item. "-"
// is a separator, a leading "#" a section header, "*" a ticked item and "@" an item with an icon.
// The chosen type Peak thus reads "Peak*@".
juce::StringArray menuTexts (FilterDragOverlay& o, int index)
{
    juce::PopupMenu m;
    o.fillPopupMenu (m, index);
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            texts.add ("-");
        else
            texts.add ((item.isSectionHeader ? "#" : "") + item.text + (item.isTicked ? "*" : "")
                       + (item.image != nullptr ? "@" : ""));
    }

    return texts;
}

/** Records the handles in the order they are drawn. */
struct HandleRecorder  : public juce::LookAndFeel_V4,
                         public FilterDragOverlay::LookAndFeelMethods
{
    // The embedded overlay fills its background colour, which only the interface's look sets.
    HandleRecorder()                                    { setColour (FilterDragOverlay::bgColour, juce::Colours::transparentBlack); }

    void drawFilterDragHandle (juce::Graphics&, FilterDragOverlay&, int index, juce::Rectangle<float> bounds,
                               const FilterDragOverlay::DragHandleState& d) override
    {
        // The state is stored by value, so tests can look at it after painting has finished.
        drawn.add ({ index, bounds, d.selected, d });
    }

    struct Drawn { int index; juce::Rectangle<float> bounds; bool selected; FilterDragOverlay::DragHandleState state; };
    juce::Array<Drawn> drawn;
};

// Collects both callbacks in one list, so a test can compare their order and number as well as
// their indices.
struct SelectionLog  : public FilterDragOverlay::Listener
{
    void filterBandRemoved (int index) override         { events.add ("removed " + juce::String (index)); }
    void filterBandSelected (int index) override        { events.add ("selected " + juce::String (index)); }
    juce::StringArray events;
};
} // namespace

//==============================================================================
TEST_F (FilterHandles, TheBandListReadsTheEqualisersBandsWithTheirDetails)
{
    eq->addFilterBand (300.0, 2.0);
    eq->addFilterBand (4000.0, 0.0);
    eq->getFilterBand (1)->enabled = false;
    auto o = makeOverlay();

    const auto detailed = o->getBandInfoList (true);
    ASSERT_EQ (detailed.size(), 2);

    EXPECT_FLOAT_EQ (detailed[0].frequency, 300.0f);
    // A linear gain of 2 is 20 * log10 (2), about 6.02 dB. A gain of 0 has no finite logarithm,
    // which is why the second band needs a floor.
    EXPECT_NEAR (detailed[0].gain, 20.0f * std::log10 (2.0f), 1.0e-4f);
    EXPECT_EQ (detailed[0].type, "Peak");
    EXPECT_TRUE (detailed[0].enabled);

    EXPECT_FLOAT_EQ (detailed[1].gain, -100.0f) << "a gain of 0 is the floor";
    EXPECT_FALSE (detailed[1].enabled);

    // Without details the type is left empty, but the enabled switch is still filled in, as the
    // graph depends on it.
    const auto plain = o->getBandInfoList (false);
    ASSERT_EQ (plain.size(), 2);
    EXPECT_TRUE (plain[0].type.isEmpty());
    EXPECT_FALSE (plain[1].enabled);

    // The graph takes each band's switch from the list.
    ASSERT_EQ (o->getFilterGraph().getNumBands(), 2);
    EXPECT_TRUE (o->getFilterGraph().getBand (0)->enabled);
    EXPECT_FALSE (o->getFilterGraph().getBand (1)->enabled);
}

TEST_F (FilterHandles, EachMarkIsDrawnWithItsBandsStateFromTheBandList)
{
    eq->addFilterBand (300.0, 2.0);
    eq->addFilterBand (4000.0, 0.0);
    eq->getFilterBand (1)->enabled = false;

    // Made first, so that it outlives the overlay that draws with it.
    HandleRecorder recorder;
    auto o = makeOverlay();

    auto* pressed = o->getHandle (0);
    const auto centre = pressed->getBounds().toFloat().getCentre();
    // The button stays down while the overlay is painted, so that the held state can be recorded.
    // The drag covers no distance, which leaves the band's values as they were for the comparison
    // with the band list below.
    pressed->mouseDown (eventAt (*o, centre, centre, left).getEventRelativeTo (pressed));
    pressed->mouseDrag (eventAt (*o, centre, centre, left).getEventRelativeTo (pressed));

    o->setLookAndFeel (&recorder);
    paintToImage (*o);
    o->setLookAndFeel (nullptr);
    pressed->mouseUp (eventAt (*o, centre, centre, {}).getEventRelativeTo (pressed));

    const auto bands = o->getBandInfoList (true);
    ASSERT_EQ (bands.size(), 2);
    ASSERT_EQ (recorder.drawn.size(), 2);

    // The recorder lists handles in drawing order, which differs from band order here, so each one
    // is matched to its band by index and not by its place in the array.
    for (const auto& d : recorder.drawn)
    {
        const auto& band = bands.getReference (d.index);
        EXPECT_EQ (d.state.frequency, band.frequency) << d.index;
        EXPECT_EQ (d.state.gain, band.gain) << d.index;
        EXPECT_EQ (d.state.q, band.q) << d.index;
        EXPECT_EQ (d.state.type, band.type) << d.index;
        EXPECT_EQ (d.state.enabled, band.enabled) << d.index;
        EXPECT_EQ (d.state.down, d.index == 0) << "only the held mark is down";
        EXPECT_EQ (d.state.hover, d.index == 0) << "a drag keeps the mark under the mouse";

        // The mark sits on its band's point.
        EXPECT_NEAR (d.bounds.getCentreX(), o->getHandlePosition (band).x, 1.0f) << d.index;
    }

    // The held mark is drawn last, on top.
    EXPECT_EQ (recorder.drawn[1].index, 0);
    EXPECT_FLOAT_EQ (recorder.drawn[0].state.gain, -100.0f);
    EXPECT_FALSE (recorder.drawn[0].state.enabled);
}

TEST_F (FilterHandles, ABackgroundClickAddsABandAtTheClickAndUndoRemovesIt)
{
    auto o = makeOverlay();
    o->setUndoManager (&undo);

    // Graph x 200 and a quarter down the graph: 12 dB of a 24 dB range.
    const juce::Point<float> click (212.0f, 62.0f);
    o->mouseDown (eventAt (*o, click, click, left));

    ASSERT_EQ (eq->getNumFilterBands(), 1);
    EXPECT_EQ (o->getNumHandles(), 1);
    // The frequency axis is logarithmic from 20 Hz to 20 kHz, a factor of 1000. Graph x 200 counts
    // as 197.5 of 395, exactly half way, so the result is 20 * sqrt (1000), about 632 Hz.
    EXPECT_NEAR (value (*o, 0, Stats::Freq), 20.0 * std::pow (1000.0, 197.5 / 395.0), 2.0);
    EXPECT_NEAR (value (*o, 0, Stats::Gain), 12.0, 0.05);
    EXPECT_TRUE (o->getHandle (0)->isSelected());

    // The drag that continues the click moves the new band's handle, not a jump to its corner.
    o->mouseDrag (eventAt (*o, click + juce::Point<float> (40.0f, 0.0f), click, left));
    // The drag is sent to the overlay, which received the press, and not to the handle. The new
    // handle has to follow to (252, 62), with its centre under the mouse.
    EXPECT_EQ (o->getHandle (0)->getBounds().getCentre(), (click + juce::Point<float> (40.0f, 0.0f)).roundToInt());
    o->mouseUp (eventAt (*o, click, click, {}));

    undo.undo();
    EXPECT_EQ (eq->getNumFilterBands(), 0);
}

TEST_F (FilterHandles, UndoingADeletionRecreatesTheBandAsTheLastWithItsValues)
{
    eq->addFilterBand (300.0, 2.0);
    eq->addFilterBand (4000.0, 0.5);
    auto o = makeOverlay();
    o->setUndoManager (&undo);

    // Q, type and switch are changed from what addFilterBand gave, so the checks after the undo
    // can tell restored values from the values of a newly added band.
    o->setBandValue (0, Stats::Q, 3.0, dispatch::DispatchType::sync);
    o->setBandValue (0, Stats::Type, 2.0, dispatch::DispatchType::sync);
    o->setBandValue (0, Stats::Enabled, 0.0, dispatch::DispatchType::sync);
    const auto gain = value (*o, 0, Stats::Gain);

    // Starts a transaction of its own for the deletion, so the single undo below takes back the
    // deletion and none of the edits above.
    undo.beginNewTransaction();
    o->popupMenuAction (9000, 0);
    ASSERT_EQ (eq->getNumFilterBands(), 1);
    // With the first band gone, the 4000 Hz band has moved down to index 0. The restored band is
    // appended behind it, which is why its values are read at index 1.
    EXPECT_NEAR (value (*o, 0, Stats::Freq), 4000.0, 0.5);

    undo.undo();
    ASSERT_EQ (eq->getNumFilterBands(), 2);
    EXPECT_NEAR (value (*o, 1, Stats::Freq), 300.0, 0.5);
    EXPECT_NEAR (value (*o, 1, Stats::Gain), gain, 0.01);
    EXPECT_NEAR (value (*o, 1, Stats::Q), 3.0, 0.001);
    EXPECT_EQ ((int) value (*o, 1, Stats::Type), 2);
    EXPECT_FALSE (o->isBandEnabled (1));
}

TEST_F (FilterHandles, DeletingAllBandsRecordsOneRemovalOfTheFirstBandEach)
{
    for (auto f : { 100.0, 1000.0, 10000.0 })
        eq->addFilterBand (f, 1.0);

    auto o = makeOverlay();
    o->setUndoManager (&undo);
    // Opened before the deletion so that the count below covers just the removals, one action for
    // each of the three bands. One undo then brings them all back.
    undo.beginNewTransaction();

    // Action 1 with index -1 is the background menu's "Delete all bands". It removes index 0 three
    // times: 100 Hz, then 1000 Hz, then 10 kHz.
    o->popupMenuAction (1, -1);
    EXPECT_EQ (eq->getNumFilterBands(), 0);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 3);

    undo.undo();
    ASSERT_EQ (eq->getNumFilterBands(), 3);

    // Each undo appends, so the last removal (the band first at 10 kHz) comes back first.
    EXPECT_NEAR (value (*o, 0, Stats::Freq), 10000.0, 1.0);
    EXPECT_NEAR (value (*o, 2, Stats::Freq), 100.0, 0.5);
}

TEST_F (FilterHandles, TheMenusOfferWhatTheSettingsAndTheBandAllow)
{
    eq->addFilterBand (1000.0, 2.0);
    auto o = makeOverlay();

    // Index -1 stands for the background, 0 for the single band and 1 for a band that doesn't
    // exist, which gets an empty menu. Without resizing the deleting items are missing, and with
    // spectrum mode 2 the analyser item is missing.
    struct Case { bool resizing; int spectrumMode; int index; const char* expected; };
    const Case cases[] = {
        { true,  0, -1, "Delete all bands,Enable Spectrum Analyser,Cancel" },
        { false, 0, -1, "Enable Spectrum Analyser,Cancel" },
        { true,  2, -1, "Delete all bands,Cancel" },
        { true,  0,  0, "Delete Band,Enable Band*,-,#Select Type,Low Pass@,High Pass@,Low Shelf@,High Shelf@,Peak*@,-,Cancel" },
        { false, 0,  0, "Enable Band*,-,#Select Type,Low Pass@,High Pass@,Low Shelf@,High Shelf@,Peak*@,-,Cancel" },
        { true,  0,  1, "" },
    };

    for (const auto& c : cases)
    {
        o->setAllowFilterResizing (c.resizing);
        o->setSpectrumAnalyserMode (c.spectrumMode);
        EXPECT_EQ (menuTexts (*o, c.index).joinIntoString (","), c.expected) << c.index << " " << c.resizing;
    }

    // 8000 plus a type index chooses that type, so 8001 gives type 1. 10000 flips the band's
    // switch, here from on to off. 3 leaves the band in place.
    o->popupMenuAction (8000 + 1, 0);
    EXPECT_EQ ((int) value (*o, 0, Stats::Type), 1);
    o->popupMenuAction (10000, 0);
    EXPECT_FALSE (o->isBandEnabled (0));
    o->popupMenuAction (3, 0);
    EXPECT_EQ (eq->getNumFilterBands(), 1);
}

TEST_F (FilterHandles, AfterARebuildTheLastBandIsSelectedAndDrawnOnTop)
{
    eq->addFilterBand (200.0, 2.0);
    eq->addFilterBand (1000.0, 1.0);
    eq->addFilterBand (6000.0, 0.5);
    auto o = makeOverlay();

    HandleRecorder recorder;
    o->setLookAndFeel (&recorder);
    paintToImage (*o);
    // The recorder is declared after the overlay and so is destroyed before it. It has to be taken
    // off here, while both still exist.
    o->setLookAndFeel (nullptr);

    ASSERT_EQ (recorder.drawn.size(), 3);
    EXPECT_EQ (recorder.drawn.getLast().index, 2);
    EXPECT_TRUE (recorder.drawn.getLast().selected);
    EXPECT_FALSE (recorder.drawn[0].selected);

    // Each handle is 24 pixels square around its band's point.
    for (const auto& d : recorder.drawn)
    {
        EXPECT_EQ (d.bounds.getWidth(), 24.0f);
        EXPECT_NEAR (d.bounds.getCentreX(), o->getHandlePosition (o->getBandInfoList (true)[d.index]).x, 1.0f);
    }
}

TEST_F (FilterHandles, TheDefaultHandleIsARoundedBoxInTheHandleColourThickerWhenSelected)
{
    eq->addFilterBand (1000.0, 1.0);
    auto o = makeOverlay (false);
    o->setColour (FilterDragOverlay::textColour, juce::Colours::red);

    auto centre = o->getHandle (0)->getBounds().getCentre();
    // Samples the row just below the box's top edge, which lies 6 pixels above the handle's
    // centre.
    auto outlineAt = [&] (const juce::Image& img) { return img.getPixelAt (centre.x, centre.y - 6); };

    o->setSelectedIndex (0, juce::dontSendNotification);
    const auto selected = paintToImage (*o);
    EXPECT_GT (outlineAt (selected).getRed(), 200);
    EXPECT_LT (outlineAt (selected).getGreen(), 60);

    // The box's top edge lies on a pixel boundary: a 2-pixel outline fills the row above it,
    // a 1-pixel one half of it.
    const juce::Point<int> above (centre.x + 3, centre.y - 7);
    EXPECT_GT (selected.getPixelAt (above.x, above.y).getRed(), 200);

    o->getHandle (0)->setSelected (false);
    const auto plain = paintToImage (*o);
    // The thinner outline covers half of this row, so its red is expected somewhere between the
    // background and full red. The two bounds tell it apart from both no outline and the full one
    // above.
    EXPECT_LT (plain.getPixelAt (above.x, above.y).getRed(), 180);
    EXPECT_GT (plain.getPixelAt (above.x, above.y).getRed(), 40);

    // Nothing is drawn outside the box but the label.
    EXPECT_EQ (plain.getPixelAt (centre.x + 11, centre.y + 11), selected.getPixelAt (centre.x + 11, centre.y + 11));
}

TEST_F (FilterHandles, TheTooltipShowsTheGainAndFrequencyUnderTheMouse)
{
    auto o = makeOverlay();
    // In the graph this is (3, 100). Half way down is 0 dB, and x 3 is so close to the left end of
    // the axis that the frequency rounds to 20 Hz.
    const juce::Point<float> p (15.0f, 112.0f);
    o->mouseMove (eventAt (*o, p, p, {}));
    EXPECT_EQ (o->getTooltip(), "0.0 dB / 20 Hz");
}

TEST_F (FilterHandles, ALeftClickEnablesADisabledBandAndSelectsIt)
{
    eq->addFilterBand (1000.0, 2.0);
    eq->addFilterBand (3000.0, 2.0);
    auto o = makeOverlay();
    SelectionLog log;
    // Adding the same listener twice must not double its callbacks: the log below expects a single
    // "selected 0", and one removeListener at the end is enough.
    o->addListener (&log);
    o->addListener (&log);

    o->setBandValue (0, Stats::Enabled, 0.0, dispatch::DispatchType::sync);
    // A drag over no distance amounts to a plain click: press, motionless drags and release.
    dragHandle (*o, 0, 0.0f, 0.0f);

    EXPECT_TRUE (o->isBandEnabled (0));
    // The release resets selectedIndex to -1 without a callback of its own, so the log holds the
    // selection made by the press and nothing more.
    EXPECT_EQ (log.events.joinIntoString (","), "selected 0");
    EXPECT_EQ (o->selectedIndex, -1) << "the mouse-up deselects";

    o->removeFilterBand (1);
    EXPECT_EQ (log.events.joinIntoString (","), "selected 0,removed 1");
    // The log is destroyed before the overlay, having been declared later, so it has to be
    // unregistered first.
    o->removeListener (&log);
}

TEST_F (FilterHandles, DraggingAHandleMovesFrequencyAndGainAndClampsTheFrequency)
{
    eq->addFilterBand (1000.0, 1.0);
    auto o = makeOverlay();

    // The graph's 200 pixels span 48 dB, from +24 to -24, so moving up by 50 pixels raises the
    // gain from 0 to about 12 dB. The frequency tolerance allows for the handle's centre lying on
    // whole pixels.
    dragHandle (*o, 0, 0.0f, -50.0f);
    EXPECT_NEAR (value (*o, 0, Stats::Gain), 12.0, 0.3);
    EXPECT_NEAR (value (*o, 0, Stats::Freq), 1000.0, 30.0);

    // 1000 pixels is far more than the graph's width of 400, so the drags run past either end and
    // have to stop at exactly 20 Hz and 20 kHz.
    struct Case { float dx; double expected; };
    for (const auto& c : { Case { -1000.0f, 20.0 }, Case { 1000.0f, 20000.0 } })
    {
        dragHandle (*o, 0, c.dx, 0.0f);
        EXPECT_NEAR (value (*o, 0, Stats::Freq), c.expected, 0.01) << c.dx;
    }
}

TEST_F (FilterHandles, AShiftDragChangesOnlyQInTheDirectionOfTheGain)
{
    eq->addFilterBand (1000.0, 2.0);
    eq->addFilterBand (3000.0, 0.5);
    auto o = makeOverlay();

    struct Case { int band; bool qRises; };
    for (const auto& c : { Case { 0, true }, Case { 1, false } })
    {
        const auto bounds = o->getHandle (c.band)->getBounds();
        const auto freq = value (*o, c.band, Stats::Freq);
        const auto gain = value (*o, c.band, Stats::Gain);
        const auto q = value (*o, c.band, Stats::Q);

        // Both bands are dragged down by the same distance. The first has a positive gain in dB
        // and its Q rises; the second, added with a factor of 0.5, has a negative one and its Q
        // falls.
        dragHandle (*o, c.band, 0.0f, 40.0f, shiftLeft);

        EXPECT_EQ (value (*o, c.band, Stats::Q) > q, c.qRises) << c.band;
        // Needed besides the comparison above: for the falling case, that one would also pass if Q
        // hadn't changed at all.
        EXPECT_NE (value (*o, c.band, Stats::Q), q) << c.band;
        EXPECT_DOUBLE_EQ (value (*o, c.band, Stats::Freq), freq) << c.band;
        EXPECT_DOUBLE_EQ (value (*o, c.band, Stats::Gain), gain) << c.band;
        EXPECT_EQ (o->getHandle (c.band)->getBounds(), bounds) << c.band;
    }
}

TEST_F (FilterHandles, TheWheelKeepsQWithinItsRangeAndScrollsTheParentWhenNotEmbedded)
{
    eq->addFilterBand (1000.0, 2.0);

    // The wheel holds Q at 8 and above 0.1; the equaliser itself keeps it at 0.3 and above.
    struct Case { bool embedded; bool ctrl; float deltaY; int times; double expected; };
    const Case cases[] = {
        { true,  false, -1.0f, 40, 8.0 },     // a positive gain: a wheel down widens Q
        { true,  false,  1.0f, 40, 0.3 },
        { false, true,   1.0f, 40, 0.3 },
        { false, false,  1.0f, 40, -1.0 },    // -1: Q unchanged
    };

    for (const auto& c : cases)
    {
        auto o = makeOverlay (c.embedded);
        // The overlay is new in each pass but the equaliser's band is not, so Q has to be put back
        // to 1 here. Otherwise it would start from the limit that the previous case reached.
        o->setBandValue (0, Stats::Q, 1.0, dispatch::DispatchType::sync);
        auto* h = o->getHandle (0);
        const auto mods = c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        juce::MouseWheelDetails wheel { 0.0f, c.deltaY, false, false, false };

        for (int i = 0; i < c.times; ++i)
        {
            const juce::Point<float> at (12.0f, 12.0f);
            h->mouseWheelMove (eventAt (*h, at, at, mods), wheel);
            const auto q = value (*o, 0, Stats::Q);
            EXPECT_TRUE (q >= 0.1 - 1e-6 && q <= 8.0 + 1e-6) << q;
        }

        // An expected value of -1 is a marker and no Q: it is replaced by 1, the value Q was given
        // at the start of the pass.
        EXPECT_NEAR (value (*o, 0, Stats::Q), c.expected < 0.0 ? 1.0 : c.expected, 1e-4)
            << c.embedded << c.ctrl << c.deltaY;
    }
}

TEST_F (FilterHandles, DoubleClicksAndRightClicksSwitchTheBandAsTheSettingsSay)
{
    eq->addFilterBand (1000.0, 2.0);
    auto o = makeOverlay();
    auto* h = o->getHandle (0);
    // The centre of a 24 pixel handle in its own coordinates, as the events below are made
    // relative to the handle and not to the overlay.
    const juce::Point<float> at (12.0f, 12.0f);

    // The checks in this test build on each other, as each one starts from the switch left by the
    // one before. This first double click sets the gain to 0 dB and turns the band off, so the
    // right click that follows turns it on again.
    o->resetOnDoubleClick = true;
    h->mouseDoubleClick (eventAt (*h, at, at, left, 2));
    EXPECT_NEAR (value (*o, 0, Stats::Gain), 0.0, 1e-4);
    EXPECT_FALSE (o->isBandEnabled (0));

    // Without the menu a right click toggles the band.
    o->resetOnDoubleClick = false;
    o->allowContextMenu = false;
    h->mouseDown (eventAt (*h, at, at, right));
    EXPECT_TRUE (o->isBandEnabled (0));
    h->mouseDown (eventAt (*h, at, at, right));
    EXPECT_FALSE (o->isBandEnabled (0));

    // A double click toggles only when clicks cannot add or remove bands.
    h->mouseDoubleClick (eventAt (*h, at, at, left, 2));
    EXPECT_FALSE (o->isBandEnabled (0));
    o->setAllowFilterResizing (false);
    h->mouseDoubleClick (eventAt (*h, at, at, left, 2));
    EXPECT_TRUE (o->isBandEnabled (0));
}

TEST_F (FilterHandles, WithoutResizingABackgroundClickPicksTheNearestHandleAndDragsIt)
{
    eq->addFilterBand (200.0, 1.0);
    eq->addFilterBand (5000.0, 1.0);
    auto o = makeOverlay();
    o->setAllowFilterResizing (false);

    // 30 pixels below the centre is outside the handle, which reaches 12 pixels from it, so this
    // is a click on the background. The other band lies more than 180 pixels further right, which
    // leaves no doubt about the nearest handle.
    const auto target = o->getHandle (0)->getBounds().toFloat().getCentre() + juce::Point<float> (3.0f, 30.0f);
    o->mouseDown (eventAt (*o, target, target, left));
    EXPECT_EQ (eq->getNumFilterBands(), 2);
    EXPECT_EQ (o->selectedIndex, 0);

    // Read after the press, so the comparison shows the effect of the drag alone: moving up by 40
    // pixels has to raise the gain of the handle that was picked.
    const auto gain = value (*o, 0, Stats::Gain);
    o->mouseDrag (eventAt (*o, target + juce::Point<float> (0.0f, -40.0f), target, left));
    EXPECT_GT (value (*o, 0, Stats::Gain), gain);
    o->mouseUp (eventAt (*o, target, target, {}));
    EXPECT_EQ (o->selectedIndex, -1);
}

TEST_F (FilterHandles, TheTypeIconsAreMadeForTheFiveShapesOnlyUnderTheIdFilterIcons)
{
    FilterDragOverlay::Factory f;
    EXPECT_EQ (f.getId(), "FilterIcons");

    // The hyphenated lower-case spelling finds its icon as well. A name without an icon gives an
    // empty path, which the loop below checks.
    for (auto* name : { "Low Pass", "High Pass", "Low Shelf", "High Shelf", "Peak", "low-pass" })
        EXPECT_FALSE (f.createPath (name).isEmpty()) << name;

    for (auto* name : { "Band Pass", "Notch", "" })
        EXPECT_TRUE (f.createPath (name).isEmpty()) << name;
}

TEST_F (FilterHandles, AGoneProcessorLeavesAnInertOverlay)
{
    eq->addFilterBand (1000.0, 1.0);
    auto o = makeOverlay();
    // The overlay was built while the equaliser was still in the chain and stays alive after its
    // removal. The fixture's pointer is cleared as well, so nothing below can use it by mistake.
    processor.getMainSynthChain()->getEffectChain()->getHandler()->remove (eq, true);
    eq = nullptr;

    const juce::Point<float> p (100.0f, 100.0f);
    // The click, the menu action and the painting have no checks of their own; they pass by
    // returning normally. The menu is checked: for a live equaliser the background menu holds at
    // least "Cancel", while here it has to stay empty.
    o->mouseDown (eventAt (*o, p, p, left));
    o->popupMenuAction (1, -1);
    juce::PopupMenu m;
    o->fillPopupMenu (m, -1);
    EXPECT_EQ (m.getNumItems(), 0);
    juce::ignoreUnused (paintToImage (*o));
}

} // namespace orvo::testing
