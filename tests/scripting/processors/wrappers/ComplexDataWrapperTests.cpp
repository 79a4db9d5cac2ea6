/*
 * Checks that tables, slider packs and waveforms created by a script show the data they are linked
 * to, be it their own or that of a module in the instrument, and that edits and swaps reach the
 * editor. The fixture adds the modules before a test builds its interface, so that the script's
 * processorId can name them. Tests then compare data pointers, geometry or painted pixels. Changes
 * made by script may reach the editor later on the message thread, so such expectations wait in
 * runMessageLoopUntil(). The tests at the end cover the two handles of a waveform's sample range:
 * their style sheet colours, two sheets in one paint, and a hover transition whose clock the test
 * advances itself.
 */
#include "scripting/processors/wrappers/AudioWaveformWrapper.h"
#include "scripting/processors/wrappers/SliderPackWrapper.h"
#include "scripting/processors/wrappers/TableWrapper.h"

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/modules/synths/AudioLooper.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/css/CSSRootComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvo::testing
{
namespace
{

using ScriptCreatedComponentWrappers::AudioWaveformWrapper;
using ScriptCreatedComponentWrappers::SliderPackWrapper;
using ScriptCreatedComponentWrappers::TableWrapper;

/** The interface fixture with a table envelope "Tables" and an array modulator "Steps" on the
    sine generator and an audio loop player "Looper" beside it.
*/
struct ComplexDataWrapperTest  : public InterfaceFixture
{
    ComplexDataWrapperTest()
    {
        tables = addModulator ("TableEnvelope", "Tables");
        steps = addModulator ("ArrayModulator", "Steps");

        looper = new AudioLooper (&instrument.instrument, "Looper", 8);
        instrument.instrument.getMainSynthChain()->getHandler()->add (looper, nullptr);
    }

    // Creates a modulator by its type name, puts it into the sine generator's gain chain and
    // returns it as a holder of external data. An unknown type fails the test and gives null;
    // ASSERT cannot be used here, since it returns no value. The result is also null if the
    // modulator holds no external data, so tests check the pointer before they use it.
    ProcessorWithExternalData* addModulator (const juce::String& type, const juce::String& id)
    {
        auto create = ModulatorFactoryType::findCreator (type);
        EXPECT_TRUE (create != nullptr) << type;

        if (create == nullptr)
            return nullptr;

        auto m = create (&instrument.instrument, id, 8, Modulation::GainMode);
        // The holder is taken while m still points to the modulator; release() empties m and hands
        // the modulator over to the chain.
        auto* holder = dynamic_cast<ProcessorWithExternalData*> (m.get());
        instrument.sine->getGainChain()->getHandler()->add (m.release(), nullptr);
        return holder;
    }

    // The colour tests leave a margin for blending, with a gap between them: 255, 0, 0 is red and
    // 20, 20, 20 is black, but 180, 0, 0 is neither, so a half-covered pixel fails both.
    static bool isRed (juce::Colour c)      { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; }
    static bool isBlack (juce::Colour c)    { return c.getRed() < 40 && c.getGreen() < 40 && c.getBlue() < 40; }

    // These pointers are borrowed: the instrument's chains hold the modules, and nothing here
    // deletes them.
    ProcessorWithExternalData* tables = nullptr;
    ProcessorWithExternalData* steps = nullptr;
    AudioLooper* looper = nullptr;
};

// The first line has no name in front because colours() adds it together with the dot; in the
// other lines the percent sign marks where the name goes.
const juce::String redOnBlack = "set(\"bgColour\", 0xFF000000);\n"
                                "%.set(\"itemColour\", 0xFFFF0000);\n"
                                "%.set(\"itemColour2\", 0xFFFF0000);\n";

// Gives three script lines for one component: for "T" they start with T.set("bgColour",
// T.set("itemColour" and T.set("itemColour2".
juce::String colours (const juce::String& name)
{
    return name + "." + redOnBlack.replace ("%", name);
}

} // namespace

//==============================================================================
TEST_F (ComplexDataWrapperTest, ThePaintedTableShowsTheModulesCurveAndFollowsItsEdits)
{
    // Index 1 is used because a table without a set index shows table 0: the pointer check below
    // would fail if the index were ignored.
    build ("const var T = Content.addTable(\"T\", 0, 0);\n"
           "T.set(\"width\", 200);\nT.set(\"height\", 100);\n"
           "T.set(\"customColours\", true);\n" + colours ("T") +
           "T.set(\"processorId\", \"Tables\");\nT.set(\"tableIndex\", 1);");

    auto* editor = get<TableEditor> ("T");
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (tables, nullptr);
    EXPECT_EQ (editor->getEditedTable(), tables->getTable (1));
    EXPECT_TRUE (editor->isUsingFlatDesign());
    EXPECT_FALSE (editor->isValueLabelShown()) << "the wrapper shows its own popup";

    // The default ramp: filled below the diagonal, background above it.
    auto image = paint();
    // The ramp climbs from the bottom left to the top right of the 200 x 100 area. At x 150 it is
    // about 75 pixels high, at row 25, so row 90 lies in the filled part; at x 50 it is at row 75,
    // so row 15 is background.
    EXPECT_TRUE (isRed (image.getPixelAt (150, 90))) << image.getPixelAt (150, 90).toString();
    EXPECT_TRUE (isBlack (image.getPixelAt (50, 15))) << image.getPixelAt (50, 15).toString();

    // A flat top drawn through the script fills the whole area.
    run ("T.setTablePoint(0, 0.0, 1.0, 0.5)");
    // This is the pixel that was background before. With point 0 raised to 1.0 the curve is level
    // with its right end, and each try paints again because the editor may pick up the edit later.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return isRed (paint().getPixelAt (50, 15)); }));
    EXPECT_FLOAT_EQ (tables->getTable (1)->getGraphPoint (0).y, 1.0f);
}

TEST_F (ComplexDataWrapperTest, AnotherTableIndexSwapsTheEditorsData)
{
    build ("const var T = Content.addTable(\"T\", 0, 0);\nT.set(\"processorId\", \"Tables\");");
    auto* editor = get<TableEditor> ("T");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getEditedTable(), tables->getTable (0));

    // The editor pointer taken above is used through all the swaps: a new link changes the data
    // the editor shows and must not replace the editor.
    run ("T.set(\"tableIndex\", 1)");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->getEditedTable() == tables->getTable (1); }));

    run ("T.set(\"processorId\", \"\")");
    auto* t = dynamic_cast<ScriptingApi::Content::ScriptTable*> (wrapperNamed ("T")->getScriptComponent());
    // This comparison would also hold if the link had not changed at all, since both sides would
    // still be the module's table. The check after it rules that out.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->getEditedTable() == t->getCurrentTable(); }));
    EXPECT_NE (editor->getEditedTable(), tables->getTable (1));
}

TEST_F (ComplexDataWrapperTest, TablePopupTextsComeFromTheScriptOrTheEditor)
{
    // T's function returns a text, U's calls a number and so fails when it runs, and V has none.
    // For U and V the wrapper must fall back to the editor's own text.
    build ("const var T = Content.addTable(\"T\", 0, 0);\n"
           "const var U = Content.addTable(\"U\", 0, 0);\n"
           "const var V = Content.addTable(\"V\", 0, 0);\n"
           "T.setTablePopupFunction(function(x, y) { return \"at \" + Math.round(x * 100); });\n"
           "U.setTablePopupFunction(function(x, y) { var n = 5; return n(); });");

    auto* t = dynamic_cast<TableWrapper*> (wrapperNamed ("T"));
    auto* u = dynamic_cast<TableWrapper*> (wrapperNamed ("U"));
    auto* v = dynamic_cast<TableWrapper*> (wrapperNamed ("V"));
    ASSERT_TRUE (t != nullptr && u != nullptr && v != nullptr);

    EXPECT_EQ (t->getTextForTablePopup (0.25f, 0.5f), "at 25");
    EXPECT_EQ (u->getTextForTablePopup (0.25f, 0.5f), get<TableEditor> ("U")->getPointValueText (0.25f, 0.5f)) << "a failing function";
    EXPECT_EQ (v->getTextForTablePopup (0.25f, 0.5f), get<TableEditor> ("V")->getPointValueText (0.25f, 0.5f)) << "no function";

    // The amount is shown as a whole percentage: 0.256 goes up to 26%, while 0.125 is exactly 12.5
    // and is expected as 12%, not 13%.
    struct Bend { float amount; const char* text; };
    for (const auto& b : { Bend { 0.256f, "26%" }, Bend { -0.5f, "-50%" }, Bend { 0.125f, "12%" }, Bend { 0.0f, "0%" } })
        EXPECT_EQ (TableWrapper::getCurveText (b.amount), juce::String (b.text)) << b.amount;

    // A drag places the popup 20 pixels above the point.
    t->pointDragStarted ({ 100, 50 }, 0.5f, 0.5f);
    // The dragged point is relative to the rectangle passed in: 100, 50 inside an area at 10, 10
    // is 110, 60, and 20 pixels above that is 110, 40.
    EXPECT_EQ (t->getPopupPosition ({ 10, 10, 100, 50 }), juce::Point<int> (110, 40));
    EXPECT_EQ (t->getPopupText(), "at 50");
    t->pointDragEnded();
}

TEST_F (ComplexDataWrapperTest, SnapValuesAndMouseHandlingSettingsReachTheEditor)
{
    build ("const var T = Content.addTable(\"T\", 0, 0);\nT.set(\"width\", 200);\nT.set(\"height\", 100);");
    auto* editor = get<TableEditor> ("T");
    ASSERT_NE (editor, nullptr);
    editor->setSize (200, 100);
    // The snap value 0.5 lies at the centre of the table area, so the distance from here decides:
    // 5 pixels away snaps with the default width, 20 pixels away only once the width is 40.
    const auto middle = (int) editor->getTableArea().getCentreX();

    EXPECT_EQ (editor->snapX (middle - 5), middle - 5) << "no snap values yet";

    run ("T.setSnapValues([0.5])");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->snapX (middle - 5) == middle; }));
    EXPECT_EQ (editor->snapX (middle - 20), middle - 20) << "outside the default snap width";

    // The editor takes the settings on the message thread, after the call.
    run ("T.setMouseHandlingProperties({\"snapWidth\": 40})");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->snapX (middle - 20) == middle; }));
}

//==============================================================================
TEST_F (ComplexDataWrapperTest, ThePaintedSliderPackShowsTheModulesValues)
{
    build ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
           "P.set(\"width\", 160);\nP.set(\"height\", 100);\n"
           "P.set(\"bgColour\", 0xFF000000);\nP.set(\"itemColour\", 0xFFFF0000);\n"
           "P.set(\"processorId\", \"Steps\");\nP.set(\"sliderAmount\", 8);");

    auto* pack = get<SliderPack> ("P");
    ASSERT_NE (pack, nullptr);
    ASSERT_NE (steps, nullptr);
    auto* data = steps->getSliderPack (0);
    EXPECT_EQ (pack->getData(), data);
    EXPECT_EQ (data->getNumSliders(), 8) << "the property sizes the module's data";

    // All values are cleared first, so that only the first slider is filled, whatever the module
    // held before.
    run ("P.setAllValues(0.0)");
    run ("P.setSliderAtIndex(0, 1.0)");
    // Eight sliders on 160 pixels are 20 wide, so the two samples below are at x 10 and x 30, the
    // middles of the first and second slider. Row 20 of 100 is covered by a slider at 1.0 and not
    // by one at 0.0.
    const int sliderWidth = 160 / pack->getNumSliders();

    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        const auto image = paint();
        return isRed (image.getPixelAt (sliderWidth / 2, 20)) && ! isRed (image.getPixelAt (sliderWidth + sliderWidth / 2, 20));
    }));

    EXPECT_FLOAT_EQ (data->getValue (0), 1.0f);
}

TEST_F (ComplexDataWrapperTest, AWidthArrayFromTheScriptSizesThePacksSliders)
{
    build ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
           "P.set(\"width\", 160);\nP.set(\"sliderAmount\", 2);");
    auto* pack = get<SliderPack> ("P");
    ASSERT_NE (pack, nullptr);
    pack->setSize (160, 100);
    ASSERT_EQ (pack->getNumSliders(), 2);
    EXPECT_NEAR (pack->getSlider (0)->getWidth(), 80, 2);

    // The array holds the sliders' borders as fractions of the width, so two sliders need three
    // numbers. The first slider goes from 0.0 to 0.25 of 160 pixels, which makes it 40 wide
    // instead of 80.
    run ("P.setWidthArray([0.0, 0.25, 1.0])");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (pack->getSlider (0)->getWidth() - 40) <= 2; }))
        << pack->getSlider (0)->getWidth();
}

TEST_F (ComplexDataWrapperTest, AModulesSliderPackKeepsItsRangeAndTheOwnOneTakesTheProperties)
{
    build ("const var P = Content.addSliderPack(\"P\", 0, 0);\nP.set(\"processorId\", \"Steps\");\n"
           "const var Q = Content.addSliderPack(\"Q\", 0, 0);");

    auto* modulePack = get<SliderPack> ("P");
    auto* ownPack = get<SliderPack> ("Q");
    ASSERT_TRUE (modulePack != nullptr && ownPack != nullptr);
    // The range is read before the change, because the test only asks that the module's own range
    // stays as it was, not what it is.
    const auto moduleRange = modulePack->getData()->getRange();

    // The wrapper pushes the range only into the component's own data.
    wrapperNamed ("P")->onPropertyChange (ScriptingApi::Content::ScriptComponent::Properties::max, 5.0);
    // Both wrappers are told of the change directly, so the results can be read at once without
    // running the message loop. P, linked to the module, gets the same call as Q and must leave
    // the data alone.
    instrument.evaluateLocked ("Q.set(\"max\", 5.0)");
    wrapperNamed ("Q")->onPropertyChange (ScriptingApi::Content::ScriptComponent::Properties::max, 5.0);

    EXPECT_EQ (modulePack->getData()->getRange(), moduleRange);
    EXPECT_DOUBLE_EQ (ownPack->getData()->getRange().getEnd(), 5.0);
    EXPECT_DOUBLE_EQ (ownPack->getSlider (0)->getMaximum(), 5.0);
}

//==============================================================================
TEST_F (ComplexDataWrapperTest, TheWaveformShowsTheCurrentBufferAndFollowsASwap)
{
    build ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\n"
           "W.set(\"bgColour\", 0xFF000000);\nW.set(\"showFileName\", false);");

    auto* display = get<MultiChannelAudioBufferDisplay> ("W");
    ASSERT_NE (display, nullptr);
    auto* w = dynamic_cast<ScriptingApi::Content::ScriptAudioWaveform*> (wrapperNamed ("W")->getScriptComponent());
    EXPECT_EQ (display->getConnectedBuffer(), w->getAudioBuffer());
    EXPECT_EQ (display->findColour (0), juce::Colours::black);

    run ("W.set(\"processorId\", \"Looper\")");
    // The display stays the same component; only the buffer it is connected to changes, from the
    // component's own one to the looper's.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return display->getConnectedBuffer() == looper->getAudioFile (0); }));
    EXPECT_TRUE (isBlack (paint().getPixelAt (100, 10)));
}

//==============================================================================
// The area's handles sit on top of the waveform with a look-and-feel of their own; the
// interface's style sheet must reach them all the same, telling the left from the right one.
TEST_F (ComplexDataWrapperTest, AStyleSheetDrawsTheAreaHandlesAndTellsTheLeftFromTheRightOne)
{
    const juce::Colour green (0xff00ff00), blue (0xff0000ff), red (0xffff0000);

    struct Case { const char* css; juce::Colour left, right; };
    const Case cases[] = {
        { ".waveformedge:first-child { background: #00FF00; } .waveformedge:last-child { background: #0000FF; }", green, blue },
        { ".waveformedge { background: #00FF00; }",                                                                green, green },
        // A style sheet without a rule for the handles shows them in plain red.
        { ".label { color: #FFFFFF; }",                                                                            red,   red },
    };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        // Each case builds a new interface and names its waveform W0, W1 or W2, so the lookup
        // below cannot return a component of the case before.
        const auto name = "W" + juce::String (caseIndex++);
        build ("const var W = Content.addAudioWaveform(\"" + name + "\", 0, 0);\n"
               "W.set(\"width\", 400); W.set(\"height\", 100);\n"
               "W.set(\"bgColour\", 0xFF000000); W.set(\"showFileName\", false);\n"
               "const var laf = Content.createLocalLookAndFeel();\n"
               "laf.setInlineStyleSheet(\"" + juce::String (c.css) + "\");\n"
               "W.setLocalLookAndFeel(laf);");

        auto* display = get<MultiChannelAudioBufferDisplay> (name);
        ASSERT_NE (display, nullptr) << c.css;
        auto* buffer = display->getConnectedBuffer();
        ASSERT_NE (buffer, nullptr) << c.css;

        // Silence keeps peaks out of the picture. With 1000 samples on 400 pixels, the range from
        // 250 to 750 puts the handles near x 100 and x 300, well inside the display.
        juce::AudioSampleBuffer audio (1, 1000);
        audio.clear();
        buffer->loadBuffer (audio, 44100.0, {});
        buffer->setRange ({ 250, 750 });
        // The display needs the message loop to take over the new buffer and range before the area
        // has its final place.
        runMessageLoopFor (50);

        auto* area = display->getSampleArea (0);
        ASSERT_NE (area, nullptr);
        ASSERT_TRUE (area->isVisible()) << c.css;
        // In a narrower area the two handles would meet, and the sample taken halfway between them
        // would hit one of them.
        ASSERT_GT (area->getWidth(), 2 * AudioDisplayComponent::SampleArea::edgeWidth) << c.css;

        const auto image = paint();
        // A handle's bounds are relative to the area, and the area's position to the display. The
        // display's own position can be left out only because the waveform sits at 0, 0.
        const auto left = area->getLeftEdge().getBounds().getCentre() + area->getPosition();
        const auto right = area->getRightEdge().getBounds().getCentre() + area->getPosition();

        // The display's own overlay (the play position over the range start) tints the left handle.
        const auto near = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) < 16 && std::abs (a.getGreen() - b.getGreen()) < 16
                && std::abs (a.getBlue() - b.getBlue()) < 16;
        };

        const auto atLeft = image.getPixelAt (left.x, left.y);
        const auto atRight = image.getPixelAt (right.x, right.y);
        const auto between = image.getPixelAt ((left.x + right.x) / 2, left.y);

        EXPECT_TRUE (near (atLeft, c.left)) << c.css << ": " << atLeft.toDisplayString (true) << " at " << left.toString();
        EXPECT_TRUE (near (atRight, c.right)) << c.css << ": " << atRight.toDisplayString (true) << " at " << right.toString();
        EXPECT_FALSE (near (between, c.left) || near (between, c.right)) << c.css << ": only the handles";
    }
}

// Two waveforms with style sheets of their own, painted in one pass: each handle is drawn by
// its own waveform's sheet and on its own side.
TEST_F (ComplexDataWrapperTest, TwoStyledWaveformsEachDrawTheirOwnHandles)
{
    // The waveforms are 100 high and B starts at row 150, so they do not overlap. All four handle
    // colours differ, so a handle drawn with the wrong sheet or for the wrong side shows up as a
    // wrong colour.
    build ("const var A = Content.addAudioWaveform(\"A\", 0, 0);\n"
           "const var B = Content.addAudioWaveform(\"B\", 0, 150);\n"
           "const var la = Content.createLocalLookAndFeel();\n"
           "la.setInlineStyleSheet(\".waveformedge:first-child { background: #00FF00; } .waveformedge:last-child { background: #0000FF; }\");\n"
           "const var lb = Content.createLocalLookAndFeel();\n"
           "lb.setInlineStyleSheet(\".waveformedge:first-child { background: #FFFF00; } .waveformedge:last-child { background: #FF00FF; }\");\n"
           "for (w in [A, B]) { w.set(\"width\", 400); w.set(\"height\", 100); w.set(\"bgColour\", 0xFF000000); w.set(\"showFileName\", false); }\n"
           "A.setLocalLookAndFeel(la);\n"
           "B.setLocalLookAndFeel(lb);");

    struct Expected { const char* name; juce::Colour left, right; };
    const Expected expected[] = { { "A", juce::Colour (0xff00ff00), juce::Colour (0xff0000ff) },
                                  { "B", juce::Colour (0xffffff00), juce::Colour (0xffff00ff) } };

    juce::Array<AudioDisplayComponent::SampleArea*> areas;

    for (const auto& e : expected)
    {
        auto* display = get<MultiChannelAudioBufferDisplay> (e.name);
        ASSERT_NE (display, nullptr) << e.name;
        ASSERT_NE (display->getConnectedBuffer(), nullptr) << e.name;

        juce::AudioSampleBuffer audio (1, 1000);
        audio.clear();
        display->getConnectedBuffer()->loadBuffer (audio, 44100.0, {});
        display->getConnectedBuffer()->setRange ({ 250, 750 });
        areas.add (display->getSampleArea (0));
    }

    // Both displays are loaded before this single wait and paint; painting them one at a time
    // would not show whether one sheet leaks into the other's handles.
    runMessageLoopFor (50);
    const auto image = paint();

    for (int i = 0; i < 2; ++i)
    {
        auto* area = areas[i];
        ASSERT_NE (area, nullptr);
        ASSERT_TRUE (area->isVisible());

        // Unlike a waveform at 0, 0, B needs its parent's position added: a point 50 rows down in
        // B is row 200 of the image.
        const auto origin = area->getParentComponent()->getPosition() + area->getPosition();
        const auto at = [&] (AudioDisplayComponent::SampleArea::AreaEdge& edge)
        {
            return image.getPixelAt (origin.x + edge.getBounds().getCentreX(), origin.y + edge.getBounds().getCentreY());
        };

        // The play position over the range start tints the left handle a little.
        const auto near = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) < 16 && std::abs (a.getGreen() - b.getGreen()) < 16
                && std::abs (a.getBlue() - b.getBlue()) < 16;
        };

        EXPECT_TRUE (near (at (area->getLeftEdge()), expected[i].left)) << expected[i].name << ": " << at (area->getLeftEdge()).toDisplayString (true);
        EXPECT_TRUE (near (at (area->getRightEdge()), expected[i].right)) << expected[i].name << ": " << at (area->getRightEdge()).toDisplayString (true);
    }

    // A new interface deletes both wrappers with their sheets while the handles still use them.
    build ("Content.addKnob(\"K\", 0, 0);");
    // The edge being painted is kept outside any one handle, so a pointer left behind by a paint
    // would outlive the deleted handles. Null shows that it was reset.
    EXPECT_EQ (AudioDisplayComponent::SampleArea::AreaEdge::getEdgeBeingPainted(), nullptr);
}

// A transition on a handle runs once per change of that handle's state: the two handles and
// the display keep a state each, so that painting them all in one pass does not start it anew.
// The mouse moves over the right handle in a window; the test drives the transition's clock.
TEST_F (ComplexDataWrapperTest, AHandlesTransitionRunsThroughWhileTheOtherHandleIsPaintedToo)
{
    // At rest the handles are black and under the mouse they turn green, linearly over one second.
    build ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\n"
           "W.set(\"width\", 400); W.set(\"height\", 100);\n"
           "W.set(\"bgColour\", 0xFF000000); W.set(\"showFileName\", false);\n"
           "const var laf = Content.createLocalLookAndFeel();\n"
           "laf.setInlineStyleSheet(\".waveformedge { background: #000000; transition: background 1s linear; }"
           " .waveformedge:hover { background: #00FF00; }\");\n"
           "W.setLocalLookAndFeel(laf);");

    auto* display = get<MultiChannelAudioBufferDisplay> ("W");
    ASSERT_NE (display, nullptr);
    ASSERT_NE (display->getConnectedBuffer(), nullptr);

    juce::AudioSampleBuffer audio (1, 1000);
    audio.clear();
    display->getConnectedBuffer()->loadBuffer (audio, 44100.0, {});
    display->getConnectedBuffer()->setRange ({ 250, 750 });

    content->setTopLeftPosition (100, 100);
    // The hover needs a real window: this gives the content the peer through which the mouse event
    // is sent below.
    content->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content->setVisible (true);
    ASSERT_NE (content->getPeer(), nullptr);
    runMessageLoopFor (100);

    auto* area = display->getSampleArea (0);
    ASSERT_NE (area, nullptr);
    ASSERT_TRUE (area->isVisible());

    auto& left = area->getLeftEdge();
    auto& right = area->getRightEdge();
    // The centres are converted to the content's coordinates, which serve both as pixels of the
    // painted image and as the position in the window for the mouse event.
    const auto leftCentre = content->getLocalPoint (&left, left.getLocalBounds().getCentre());
    const auto rightCentre = content->getLocalPoint (&right, right.getLocalBounds().getCentre());

    // Only the green channel differs between the two colours, so it tells how far a transition has
    // come: 0 at rest, 255 at the end.
    struct Greens { int left, right; };
    const auto paintGreens = [&]
    {
        const auto image = paint();
        return Greens { image.getPixelAt (leftCentre.x, leftCentre.y).getGreen(),
                        image.getPixelAt (rightCentre.x, rightCentre.y).getGreen() };
    };

    // The first paint gives each handle its state at rest.
    EXPECT_LT (paintGreens().right, 16);

    // JUCE asks the display server where the pointer is, so it goes there as well.
    juce::Desktop::setMousePosition (content->localPointToGlobal (rightCentre));
    // Empty modifier keys mean that no button is held, so this counts as a move and not as a drag.
    // It is handled within the call, so the hover can be checked right after it.
    content->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, rightCentre.toFloat(),
                                          juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    ASSERT_TRUE (right.isMouseOver());

    // The transitions are run by the animator of the style sheet root above the handle, so the
    // test advances that one.
    auto* root = simple_css::CSSRootComponent::findInParents (&right);
    ASSERT_NE (root, nullptr);

    // The paint that sees the hover starts the transition, from black.
    EXPECT_LT (paintGreens().right, 16);

    // A quarter of the duration per step, one paint of both handles after each.
    juce::Array<int> rightGreens;

    for (int step = 0; step < 5; ++step)
    {
        // Four steps of 250 ms fill the one second, and the fifth goes past its end. If painting
        // the left handle or the display started the transition anew, the green would not climb
        // from step to step.
        root->animator.advance (250.0);
        const auto greens = paintGreens();
        rightGreens.add (greens.right);
        // The play position tints the left handle a little, so the limit leaves more room than the
        // 16 used for the right one.
        EXPECT_LT (greens.left, 40) << "the other handle has no transition, step " << step;
    }

    // The whole series goes into each failure message, so that a transition that started over can
    // be told from one that is merely off by a little.
    const auto text = [&] { juce::StringArray t; for (auto g : rightGreens) t.add (juce::String (g)); return t.joinIntoString (","); }();

    // The expected greens after 250, 500 and 750 ms are 63, 127 and 191, each with a margin of 24.
    for (int step = 0; step < 3; ++step)
        EXPECT_NEAR (rightGreens[step], 255 * (step + 1) / 4, 24) << text;

    // The fourth step reaches the full second and the fifth must hold that colour. An ended
    // transition also has to leave the animator's list, which the last check proves.
    EXPECT_GT (rightGreens[3], 235) << text;
    EXPECT_GT (rightGreens[4], 235) << text;
    EXPECT_TRUE (root->animator.items.isEmpty()) << "the transition has ended";
}

} // namespace orvo::testing
