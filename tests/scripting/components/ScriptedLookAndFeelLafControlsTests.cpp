/*
 * Calls the native drawing methods of ScriptedLookAndFeel::Laf while a script has functions
 * registered under the matching names, and checks both the pixels and the object a function was
 * given. ControlDrawing builds such a script: its functions count their calls, keep their object
 * in "seen" and fill green, so a green centre pixel shows that the script drew. Whole components
 * go through paint(), single look-and-feel methods through draw(). Tests of functions that return
 * something, such as sizes, styles, icons and layouts, compile a script of their own. Fallback to
 * the built-in drawing is provoked by leaving the function out or by a body that fails after it
 * has drawn.
 */
#include "scripting/components/ScriptedLookAndFeel.h"

#include "tests/scripting/components/InterfaceScriptFixture.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "language/interpreter/builtins/RectangleDynamicObject.h"
#include "ui/controls/OvSlider.h"
#include "ui/data_editors/AhdsrGraph.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/data_editors/OrvoAudioThumbnail.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/MidiViewers.h"
#include "ui/floating_tiles/panels/WaterfallComponent.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo
{
namespace scripted_laf_controls_tests
{

using testing::InterfaceScript;
using ScriptingObjects::ScriptedLookAndFeel;

// The same value as 0xFF00FF00 in the scripts, so a pixel can be compared with it exactly.
const juce::Colour green (0xff00ff00);

/** An instrument whose global look-and-feel object has a function under each name that fills
    green and keeps the object it was given in "seen" under its name.
*/
struct ControlDrawing
{
    // The body runs after the bookkeeping, so a body that fails still leaves numCalls raised and
    // "seen" filled. An empty name list gives a script without functions, for tests that compile
    // their own afterwards.
    explicit ControlDrawing (const juce::StringArray& names, const juce::String& body = "g.fillAll(0xFF00FF00);")
    {
        // The global object belongs to the instrument, so laf, which is made from the same
        // instrument, finds it without being handed it.
        juce::String code = "const var laf = Engine.createGlobalScriptLookAndFeel();\nconst var seen = {};\nvar numCalls = 0;\n";

        // For "drawComboBox" this writes a function that raises numCalls, sets seen.drawComboBox
        // to its object and then runs the body.
        for (const auto& n : names)
            code << "laf.registerFunction(\"" << n << "\", function(g, obj) { numCalls++; seen." << n << " = obj; " << body << " });\n";

        // Fatal assertions of gtest can't be used in a constructor, so a failed compile is
        // reported here and the test goes on.
        EXPECT_TRUE (s.compileInterface (code));
    }

    /** Paints the component (sized 40 by 20) through the look-and-feel; its centre pixel. */
    juce::Colour paint (juce::Component& c)
    {
        c.setSize (40, 20);
        c.setLookAndFeel (&laf);
        juce::Image img (juce::Image::ARGB, 40, 20, true);

        {
            // The inner block ends the graphics context before the pixel is read.
            juce::Graphics g (img);
            c.paintEntireComponent (g, false);
        }

        // Detached again, so that no component is left pointing at laf when this object goes.
        c.setLookAndFeel (nullptr);
        return img.getPixelAt (20, 10);
    }

    /** Runs a draw call of the look-and-feel into an image; its centre pixel. */
    juce::Colour draw (const std::function<void (juce::Graphics&)>& f)
    {
        // The image starts out transparent, so a call that draws nothing can't be mistaken for
        // green.
        juce::Image img (juce::Image::ARGB, 40, 20, true);

        {
            juce::Graphics g (img);
            f (g);
        }

        return img.getPixelAt (20, 10);
    }

    // The key is pasted into script code, so it can be more than a property name: "handle[1]" and
    // "path.getBounds(1.0)[3]" work too. Tests use isVoid() on the result to show that a key was
    // not set.
    juce::var seen (const juce::String& name, const juce::String& key)
    {
        return s.evaluate ("seen." + name + "." + key);
    }

    // Must stay declared before laf: laf is built from this instrument, and members are destroyed
    // in reverse order, so laf goes first.
    InterfaceScript s;
    ScriptedLookAndFeel::Laf laf { &s.instrument };
};

// Every control family calls its draw function with the values the built-in drawing would
// use, and paints what the function drew.
TEST (ScriptedLookAndFeelControls, EachControlCallsTheDrawFunctionOfItsName)
{
    ControlDrawing d ({ "drawToggleButton", "drawDialogButton", "drawRotarySlider", "drawLinearSlider", "drawComboBox",
                        "drawPopupMenuBackground", "drawPopupMenuItem", "drawNumberTag" });

    juce::ToggleButton toggle ("Toggle");
    // Switched on, so that the true found under "value" can't be a default.
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (d.paint (toggle), green);
    EXPECT_TRUE ((bool) d.seen ("drawToggleButton", "value"));
    EXPECT_EQ (d.seen ("drawToggleButton", "text").toString(), "Toggle");

    juce::TextButton dialog ("OK");
    EXPECT_EQ (d.paint (dialog), green);
    EXPECT_EQ (d.seen ("drawDialogButton", "text").toString(), "OK");
    // Colours are compared as 64-bit integers, because an opaque ARGB value such as 0xffff0000 is
    // too large for a signed 32-bit int.
    EXPECT_EQ ((juce::int64) d.seen ("drawDialogButton", "textColour"), (juce::int64) d.laf.PresetBrowserLookAndFeelMethods::textColour.getARGB())
        << "the text colour of the preset browser's colours";

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setRange (0.0, 10.0);
    // 2.5 in the range 0 to 10 gives the normalised value 2.5 / 10 = 0.25.
    knob.setValue (2.5, juce::dontSendNotification);
    EXPECT_EQ (d.paint (knob), green);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawRotarySlider", "valueNormalized"), 0.25);
    // The slider was made with a text box below it; taking on this look-and-feel removes the box,
    // since the look-and-feel has a rotary function.
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << "the script draws the value itself";

    juce::Slider fader (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    fader.setRange (0.0, 10.0);
    // The lower and upper values 2 and 8 of the range 0 to 10 reach the script as 0.2 and 0.8.
    fader.setMinAndMaxValues (2.0, 8.0, juce::dontSendNotification);
    EXPECT_EQ (d.paint (fader), green);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawLinearSlider", "valueRangeStyleMinNormalized"), 0.2);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawLinearSlider", "valueRangeStyleMaxNormalized"), 0.8);

    juce::ComboBox box;
    box.addItem ("One", 1);
    // Nothing is selected in the box, so this placeholder is the text the script gets, and
    // "active" is false although the box has an item.
    box.setTextWhenNothingSelected ("Pick");
    EXPECT_EQ (d.paint (box), green);
    EXPECT_EQ (d.seen ("drawComboBox", "text").toString(), "Pick");
    EXPECT_FALSE ((bool) d.seen ("drawComboBox", "active"));

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawPopupMenuBackground (g, 40, 20); }), green);
    EXPECT_EQ ((int) d.seen ("drawPopupMenuBackground", "width"), 40);

    // A section header has no function of its own: it goes through drawPopupMenuItem, told apart
    // by the "isSectionHeader" key.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawPopupMenuSectionHeader (g, { 0, 0, 40, 20 }, "Head"); }), green);
    EXPECT_TRUE ((bool) d.seen ("drawPopupMenuItem", "isSectionHeader"));

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g)
    {
        // The flags are separator, active, highlighted, ticked and sub menu, in this order, so
        // this is an active, ticked item.
        d.laf.drawPopupMenuItem (g, { 0, 0, 40, 20 }, false, true, false, true, false, "Item", {}, nullptr, nullptr);
    }), green);
    EXPECT_EQ (d.seen ("drawPopupMenuItem", "text").toString(), "Item");
    EXPECT_TRUE ((bool) d.seen ("drawPopupMenuItem", "isTicked"));

    juce::Component tag;
    // The tag is asked to show 3, counted from 1, while the script gets an index counted from 0,
    // hence 2 below.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawNumberTag (g, tag, juce::Colours::red, { 0, 0, 40, 20 }, 0, 20, 3); }), green);
    EXPECT_EQ ((int) d.seen ("drawNumberTag", "macroIndex"), 2);
}

// The table editor's parts and scroll bars call the functions of their names with their
// places, the editor's state and colours.
TEST (ScriptedLookAndFeelControls, TableEditorsAndScrollBarsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawTableBackground", "drawTablePath", "drawTablePoint", "drawTableMidPoint", "drawTableRuler",
                        "drawScrollbar" });

    // The editor is not painted itself. It is passed to the calls below, and its name arrives in
    // the script as "id".
    TableEditor editor;
    editor.setName ("Curve");
    editor.setSize (40, 20);
    const juce::Rectangle<float> area (0.0f, 0.0f, 40.0f, 20.0f);

    juce::Path path;
    path.addRectangle (area);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTableBackground (g, editor, area, 0.5); }), green);
    EXPECT_EQ (d.seen ("drawTableBackground", "id").toString(), "Curve");
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawTableBackground", "position"), 0.5);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTablePath (g, editor, path, area, 2.0f); }), green);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawTablePath", "lineThickness"), 2.0);
    EXPECT_TRUE (d.seen ("drawTablePath", "path").isObject());

    // The first and the last of the three flags are set, and they arrive as "isEdge" and
    // "clicked".
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTablePoint (g, editor, area, true, false, true); }), green);
    EXPECT_TRUE ((bool) d.seen ("drawTablePoint", "isEdge"));
    EXPECT_TRUE ((bool) d.seen ("drawTablePoint", "clicked"));

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTableMidPoint (g, editor, area, true, false); }), green);
    EXPECT_TRUE ((bool) d.seen ("drawTableMidPoint", "hover"));

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTableRuler (g, editor, area, 1.0f, 0.25); }), green);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawTableRuler", "position"), 0.25);

    juce::ScrollBar bar (true);
    // The bar is vertical, so the thumb's start 5 and size 10 run along y and end up in handle[1]
    // and handle[3], the handle's y and height. The last flag is the mouse button, which the
    // script sees as "down".
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawScrollbar (g, bar, 0, 0, 40, 20, true, 5, 10, false, true); }), green);
    EXPECT_EQ ((int) d.seen ("drawScrollbar", "handle[1]"), 5);
    EXPECT_EQ ((int) d.seen ("drawScrollbar", "handle[3]"), 10);
    EXPECT_TRUE ((bool) d.seen ("drawScrollbar", "down"));
}

// The waveform thumbnail's background, path, ranges, ruler and texts call the functions of
// their names.
TEST (ScriptedLookAndFeelControls, ThumbnailPartsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawThumbnailBackground", "drawThumbnailPath", "drawThumbnailRange", "drawThumbnailRuler",
                        "drawThumbnailText" });

    OrvoAudioThumbnail th;
    th.setSize (40, 20);
    // The path fills the whole 40 by 20 area, so a function that gets it can report 40 as its
    // width.
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 40.0f, 20.0f);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawThumbnailBackground (g, th, true, { 0, 0, 40, 20 }); }), green);
    EXPECT_TRUE ((bool) d.seen ("drawThumbnailBackground", "enabled"));

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawThumbnailPath (g, th, false, path); }), green);
    // The call passes no area of its own; 40 is the width that the thumbnail and the path share.
    EXPECT_EQ ((int) d.seen ("drawThumbnailPath", "area[2]"), 40);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawThumbnailRange (g, th, { 0, 0, 40, 20 }, 2, juce::Colours::red, true); }), green);
    EXPECT_EQ ((int) d.seen ("drawThumbnailRange", "rangeIndex"), 2);
    EXPECT_EQ ((juce::int64) d.seen ("drawThumbnailRange", "rangeColour"), (juce::int64) 0xffff0000);

    // The ruler call passes just an x position, which the script finds unchanged under
    // "xPosition".
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawThumbnailRuler (g, th, 7); }), green);
    EXPECT_EQ ((int) d.seen ("drawThumbnailRuler", "xPosition"), 7);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawThumbnailText (g, th, "Drop", { 0, 0, 40, 20 }); }), green);
    EXPECT_EQ (d.seen ("drawThumbnailText", "text").toString(), "Drop");
}

// The keyboard's background and keys call the functions of their names with the key's note,
// state and colour.
TEST (ScriptedLookAndFeelControls, KeyboardKeysCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawKeyboardBackground", "drawWhiteNote", "drawBlackNote" });

    CustomKeyboardState state;
    // Key 61 alone gets a colour, and the black-note call below asks for that key, so the red in
    // "keyColour" shows that colours are looked up by note number.
    state.setColourForSingleKey (61, juce::Colours::red);
    juce::Component keyboard;
    keyboard.setSize (40, 20);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawKeyboardBackground (g, &keyboard, 40, 20); }), green);
    EXPECT_EQ ((int) d.seen ("drawKeyboardBackground", "area[2]"), 40);

    // The last two flags are down and hover, in this order: the white key passes true and false,
    // the black key below false and true.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawWhiteNote (&state, &keyboard, 60, g, 0, 0, 40, 20, true, false); }), green);
    EXPECT_EQ ((int) d.seen ("drawWhiteNote", "noteNumber"), 60);
    EXPECT_TRUE ((bool) d.seen ("drawWhiteNote", "down"));

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawBlackNote (&state, &keyboard, 61, g, 0, 0, 40, 20, false, true); }), green);
    EXPECT_TRUE ((bool) d.seen ("drawBlackNote", "hover"));
    EXPECT_EQ ((juce::int64) d.seen ("drawBlackNote", "keyColour"), (juce::int64) 0xffff0000);
}

// An image loaded into the look-and-feel object is what its draw functions draw by name.
TEST (ScriptedLookAndFeelControls, ADrawFunctionDrawsTheImagesLoadedIntoItsObject)
{
    juce::TemporaryFile file (".png");

    {
        juce::Image lime (juce::Image::ARGB, 40, 20, true);
        lime.clear (lime.getBounds(), juce::Colours::lime);
        // The stream lives in this block, so the file is written out and closed before the script
        // loads it.
        juce::FileOutputStream out (file.getFile());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (lime, out));
    }

    InterfaceScript s;
    // loadImage ties the file to the name "lime", and the draw function then refers to the image
    // by that name alone. The image has the button's size, 40 by 20, so the centre pixel comes
    // from its middle.
    ASSERT_TRUE (s.compileInterface ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                     "laf.loadImage(\"" + file.getFile().getFullPathName() + "\", \"lime\");\n"
                                     "laf.registerFunction(\"drawToggleButton\", function(g, obj) { g.drawImage(\"lime\", obj.area, 0, 0); });\n"));

    ScriptedLookAndFeel::Laf laf (&s.instrument);
    juce::ToggleButton toggle ("Toggle");
    toggle.setSize (40, 20);
    toggle.setLookAndFeel (&laf);
    juce::Image img (juce::Image::ARGB, 40, 20, true);

    {
        juce::Graphics g (img);
        toggle.paintEntireComponent (g, false);
    }

    toggle.setLookAndFeel (nullptr);
    const auto pixel = img.getPixelAt (20, 10);
    // Limits instead of an exact colour leave room for small changes while the image is drawn;
    // lime is full green without any red.
    EXPECT_GT (pixel.getGreen(), 240) << pixel.toString();
    EXPECT_LT (pixel.getRed(), 16) << "not the grey placeholder: " << pixel.toString();
}

// Without a function of its name a control draws as built in; a draw function that fails
// leaves its control to the built-in drawing from the next paint on.
TEST (ScriptedLookAndFeelControls, WithoutAWorkingFunctionTheBuiltInDrawingRuns)
{
    {
        // There is a function, but under another control's name, so the toggle button has to draw
        // itself.
        ControlDrawing d ({ "drawComboBox" });
        juce::ToggleButton toggle ("Toggle");
        EXPECT_NE (d.paint (toggle), green);
    }

    // The body fills green first and then fails on the subtraction from a text, so the failure
    // comes after something has been drawn.
    ControlDrawing d ({ "drawToggleButton" }, "g.fillAll(0xFF00FF00); var x = '5' - 1;");
    juce::ToggleButton toggle ("Toggle");
    // The pixel of this first paint is left unchecked. What counts is that the function was called
    // and failed.
    d.paint (toggle);
    ASSERT_EQ ((int) d.s.evaluate ("numCalls"), 1);

    EXPECT_NE (d.paint (toggle), green);
    EXPECT_EQ ((int) d.s.evaluate ("numCalls"), 1) << "not called again";
}

// Once a failed call has put the look-and-feel back to built-in drawing, a dialog button gets
// its built-in text again and a combo box shows its label: the built-in look is whole.
TEST (ScriptedLookAndFeelControls, AfterAFailedCallButtonsAndComboBoxesShowTheirBuiltInText)
{
    // Returns the whole image rather than the centre pixel, because the button's text has to be
    // compared as well.
    auto paintButton = [] (ScriptedLookAndFeel::Laf& laf)
    {
        juce::TextButton button ("WWWWW");
        button.setSize (40, 20);
        button.setLookAndFeel (&laf);
        juce::Image img (juce::Image::ARGB, 40, 20, true);

        {
            juce::Graphics g (img);
            button.paintEntireComponent (g, false);
        }

        button.setLookAndFeel (nullptr);
        return img;
    };

    // This script has no dialog-button function, so its look-and-feel gives the built-in button as
    // the reference.
    ControlDrawing builtIn ({ "drawToggleButton" });
    const auto expected = paintButton (builtIn.laf);

    // Both functions would fail, but only drawDialogButton is called in this test. Its one failure
    // puts the whole look-and-feel back to built-in drawing, which is why the combo box below gets
    // its label without drawComboBox ever having run.
    ControlDrawing d ({ "drawDialogButton", "drawComboBox" }, "g.fillAll(0xFF00FF00); var x = '5' - 1;");
    // The first paint brings the failure about; the image of the second paint is the one compared.
    paintButton (d.laf);
    ASSERT_EQ ((int) d.s.evaluate ("numCalls"), 1);

    const auto after = paintButton (d.laf);
    // Counts over all 40 * 20 = 800 pixels, so a missing or shifted text would show as a
    // difference.
    int differing = 0;

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            differing += after.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0) << "the built-in button, text included";

    juce::ComboBox box;
    box.setSize (80, 20);
    box.addItem ("One", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    juce::Label label;
    // Hidden beforehand, so a visible label afterwards is the work of positionComboBoxText.
    label.setVisible (false);
    d.laf.positionComboBoxText (box, label);
    EXPECT_TRUE (label.isVisible());
    EXPECT_FALSE (label.getBounds().isEmpty());
}

// Without a dialog-button function, a button inside a preset browser tile takes the browser's
// own button drawing, any other button the message-window drawing.
TEST (ScriptedLookAndFeelControls, ADialogButtonInAPresetBrowserTileFallsBackToTheBrowserDrawing)
{
    // A script without drawDialogButton, so both parts of the test look at fallback drawings and
    // never at the script's green.
    ControlDrawing d ({ "drawToggleButton" });

    auto paint = [] (const std::function<void (juce::Graphics&)>& f)
    {
        juce::Image img (juce::Image::ARGB, 60, 24, true);

        {
            juce::Graphics g (img);
            f (g);
        }

        return img;
    };

    // Both images must have the same size, because b is read at the coordinates of a.
    auto countDifferences = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return n;
    };

    FloatingTile tile (&d.s.instrument, nullptr);
    tile.setNewContent ("PresetBrowser");
    tile.setSize (200, 100);
    ASSERT_NE (tile.getContent(), nullptr);

    juce::TextButton button ("Save");
    // Switched on, so the browser drawing also has a toggle state to show.
    button.setToggleState (true, juce::dontSendNotification);
    button.setSize (60, 24);
    // Being inside this tile is what selects the browser drawing. addChildComponent does not make
    // the button visible, which makes no difference here because the drawing methods are called
    // directly.
    tile.addChildComponent (button);

    auto throughLaf = [&] (juce::Graphics& g)
    {
        d.laf.drawButtonBackground (g, button, juce::Colours::red, false, false);
        d.laf.drawButtonText (g, button, false, false);
    };

    // The browser's drawing called on a plain object gives the reference, in the same order as
    // above: background first, then text on top of it.
    PresetBrowserLookAndFeelMethods browser;
    const auto expected = paint ([&] (juce::Graphics& g)
    {
        browser.drawPresetBrowserButtonBackground (g, button);
        browser.drawPresetBrowserButtonText (g, button, false, false);
    });

    EXPECT_EQ (countDifferences (paint (throughLaf), expected), 0);

    // Outside the tile the background is the message window's (its text has this look's font).
    tile.removeChildComponent (&button);
    AlertWindowLookAndFeel alert;
    const auto expectedOutside = paint ([&] (juce::Graphics& g)
    {
        alert.drawButtonBackground (g, button, juce::Colours::red, false, false);
    });

    EXPECT_EQ (countDifferences (paint ([&] (juce::Graphics& g) { d.laf.drawButtonBackground (g, button, juce::Colours::red, false, false); }),
                                 expectedOutside), 0);
    EXPECT_GT (countDifferences (expected, expectedOutside), 0) << "the two drawings differ";
}

// The slider pack's background, flash overlay, right-click line and value popup call the
// functions of their names with the pack's name, colours and the values of the moment.
TEST (ScriptedLookAndFeelControls, SliderPackPartsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawSliderPackBackground", "drawSliderPackFlashOverlay", "drawSliderPackRightClickLine",
                        "drawSliderPackTextPopup" });

    SliderPackData data;
    // Eight sliders over a pack 40 pixels wide make columns of 40 / 8 = 5 pixels.
    data.setNumSliders (8);
    SliderPack pack (&data);
    pack.setSize (40, 20);
    pack.setValue (3, 0.75);
    // The thumb colour of the pack is what its functions find as "itemColour".
    pack.setColour (juce::Slider::thumbColourId, juce::Colours::red);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawSliderPackBackground (g, pack); }), green);
    EXPECT_TRUE (d.seen ("drawSliderPackBackground", "id").isString()) << "set even when the name is empty";
    EXPECT_EQ (d.seen ("drawSliderPackBackground", "id").toString(), "");
    EXPECT_EQ ((int) d.seen ("drawSliderPackBackground", "numSliders"), 8);
    EXPECT_EQ ((juce::int64) d.seen ("drawSliderPackBackground", "itemColour"), (juce::int64) 0xffff0000);
    EXPECT_EQ ((int) d.seen ("drawSliderPackBackground", "area[2]"), 40);

    pack.setName ("Steps");
    // Slider 3 starts at 3 * 5 = 15. The rectangle passed here covers y 4 to 14 only, yet the
    // script gets the full column: y 0 and height 20. The value 0.75 is not an argument; it is
    // read from the pack.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawSliderPackFlashOverlay (g, pack, 3, { 15, 4, 5, 10 }, 0.5f); }), green);
    EXPECT_EQ (d.seen ("drawSliderPackFlashOverlay", "id").toString(), "Steps");
    EXPECT_EQ ((int) d.seen ("drawSliderPackFlashOverlay", "displayIndex"), 3) << "the flashed slider, not the data's index";
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawSliderPackFlashOverlay", "value"), 0.75);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawSliderPackFlashOverlay", "intensity"), 0.5);
    EXPECT_EQ ((int) d.seen ("drawSliderPackFlashOverlay", "area[0]"), 15);
    EXPECT_EQ ((int) d.seen ("drawSliderPackFlashOverlay", "area[1]"), 0) << "the column spans the whole pack";
    EXPECT_EQ ((int) d.seen ("drawSliderPackFlashOverlay", "area[3]"), 20);

    // The four numbers are two points, so they arrive as x1, y1, x2 and y2 and no "area" is set.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawSliderPackRightClickLine (g, pack, { 1.0f, 2.0f, 30.0f, 18.0f }); }), green);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawSliderPackRightClickLine", "x2"), 30.0);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawSliderPackRightClickLine", "y1"), 2.0);
    EXPECT_TRUE (d.seen ("drawSliderPackRightClickLine", "area").isVoid());

    // Only the text is passed in; the area is the pack's own, 40 pixels wide.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawSliderPackTextPopup (g, pack, "0.75"); }), green);
    EXPECT_EQ (d.seen ("drawSliderPackTextPopup", "text").toString(), "0.75");
    EXPECT_EQ ((int) d.seen ("drawSliderPackTextPopup", "area[2]"), 40);
}

// Table-list rows and cells call their functions without a component, the header with it;
// the colours come from the table's look-and-feel data.
TEST (ScriptedLookAndFeelControls, TableListPartsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawTableRowBackground", "drawTableCell", "drawTableHeaderBackground", "drawTableHeaderColumn" });

    // Rows and cells are drawn from this data instead of a component's colours. Red and blue
    // differ from each other, so the checks show that bgColour and itemColour1 arrive as
    // "bgColour" and "itemColour" and are not swapped.
    ScriptTableListModel::LookAndFeelData data;
    data.bgColour = juce::Colours::red;
    data.itemColour1 = juce::Colours::blue;

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTableRowBackground (g, data, 4, 40, 20, true, false); }), green);
    EXPECT_EQ ((int) d.seen ("drawTableRowBackground", "rowIndex"), 4);
    EXPECT_TRUE ((bool) d.seen ("drawTableRowBackground", "selected"));
    EXPECT_EQ ((juce::int64) d.seen ("drawTableRowBackground", "bgColour"), (juce::int64) 0xffff0000);
    EXPECT_EQ ((juce::int64) d.seen ("drawTableRowBackground", "itemColour"), (juce::int64) 0xff0000ff);
    EXPECT_TRUE (d.seen ("drawTableRowBackground", "parentName").isVoid()) << "drawn without a component";

    // Of the two numbers after the text the second is the column, 1. Only the middle one of the
    // three flags is set, and it arrives as "clicked".
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTableCell (g, data, "Cell", 2, 1, 40, 20, false, true, false); }), green);
    EXPECT_EQ (d.seen ("drawTableCell", "text").toString(), "Cell");
    EXPECT_EQ ((int) d.seen ("drawTableCell", "columnIndex"), 1);
    EXPECT_TRUE ((bool) d.seen ("drawTableCell", "clicked"));
    EXPECT_EQ ((int) d.seen ("drawTableCell", "area[3]"), 20);

    juce::TableHeaderComponent header;
    header.setSize (40, 20);
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTableHeaderBackground (g, header); }), green);
    EXPECT_EQ ((int) d.seen ("drawTableHeaderBackground", "area[2]"), 40);

    // The 2 is a column id as JUCE passes it, and the script gets it unchanged, not turned into a
    // position.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTableHeaderColumn (g, header, "Name", 2, 40, 20, true, false, 0); }), green);
    EXPECT_EQ (d.seen ("drawTableHeaderColumn", "text").toString(), "Name");
    EXPECT_EQ ((int) d.seen ("drawTableHeaderColumn", "columnIndex"), 2) << "the header's own id";
    EXPECT_TRUE ((bool) d.seen ("drawTableHeaderColumn", "hover"));
    // The header has no columns, so nothing is sorted: the sort column is 0 and the direction
    // counts as forwards.
    EXPECT_EQ ((int) d.seen ("drawTableHeaderColumn", "sortColumnId"), 0);
    EXPECT_TRUE ((bool) d.seen ("drawTableHeaderColumn", "sortForwards"));
}

// A slider-pack or table-row function that fails leaves them to the built-in drawing for good.
TEST (ScriptedLookAndFeelControls, FailingPackAndTableFunctionsFallBackForGood)
{
    // Two functions that both fail when called; the test lets only the first of them get that far.
    ControlDrawing d ({ "drawSliderPackBackground", "drawTableRowBackground" }, "g.fillAll(0xFF00FF00); var x = '5' - 1;");

    SliderPack pack;
    pack.setSize (40, 20);
    pack.setColour (juce::Slider::backgroundColourId, juce::Colours::blue);
    d.draw ([&] (juce::Graphics& g) { d.laf.drawSliderPackBackground (g, pack); });
    ASSERT_EQ ((int) d.s.evaluate ("numCalls"), 1);

    // The pack's own background is blue, so the built-in drawing can't give green by chance.
    EXPECT_NE (d.draw ([&] (juce::Graphics& g) { d.laf.drawSliderPackBackground (g, pack); }), green);

    ScriptTableListModel::LookAndFeelData data;
    data.bgColour = juce::Colours::red;
    // The row function has not run yet, but the failure of the slider-pack function holds for the
    // whole look-and-feel. The very first row is therefore built in, in the red of bgColour, and
    // numCalls stays at 1.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawTableRowBackground (g, data, 1, 40, 20, false, false); }),
               juce::Colours::red) << "the built-in row";
    EXPECT_EQ ((int) d.s.evaluate ("numCalls"), 1) << "neither is called again";
}

// A ring-buffer display that shows nothing of its own.
struct PlainAnalyser  : public RingBufferComponentBase,
                        public juce::Component
{
    // Nothing to update: the analyser test passes its areas and paths to the look-and-feel itself.
    void refresh() override {}
};

// The filter graph hands its bounds, colours and a copy of its path to the script; the path
// the script keeps stays a valid path object.
TEST (ScriptedLookAndFeelControls, FilterGraphPartsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawFilterBackground", "drawFilterPath", "drawFilterGridLines" });

    FilterGraph fg;
    fg.setSize (40, 20);
    // The colour stored under this id is the one the script finds as "itemColour1".
    fg.setColour (0x401, juce::Colours::red);

    juce::Path p;
    // Smaller than the graph and away from its corner, so the graph's area (40 wide) and the
    // path's area (10 wide) can't be taken for each other.
    p.addRectangle (5.0f, 6.0f, 10.0f, 4.0f);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFilterBackground (g, fg); }), green);
    EXPECT_EQ ((int) d.seen ("drawFilterBackground", "area[2]"), 40);
    EXPECT_EQ ((juce::int64) d.seen ("drawFilterBackground", "itemColour1"), (juce::int64) 0xffff0000);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFilterPath (g, fg, p); }), green);
    EXPECT_EQ ((int) d.seen ("drawFilterPath", "area[2]"), 40) << "the graph's bounds";
    EXPECT_EQ ((int) d.seen ("drawFilterPath", "pathArea[2]"), 10) << "the path's bounds";
    // The script's stored path is asked for its bounds after the draw call has returned, so it
    // must not depend on anything that lived just for the call. Index 3 is the height, 4.
    EXPECT_EQ ((int) d.seen ("drawFilterPath", "path.getBounds(1.0)[3]"), 4);

    // For the grid lines the same path arrives under the key "grid"; index 0 of its bounds is x,
    // 5.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFilterGridLines (g, fg, p); }), green);
    EXPECT_EQ ((int) d.seen ("drawFilterGridLines", "grid.getBounds(1.0)[0]"), 5);
}

// The analysers give their own colours only (0 where unset, not the display's defaults), the
// area asked to fill for the background and the display's bounds for the path.
TEST (ScriptedLookAndFeelControls, AnalyserPartsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawAnalyserBackground", "drawAnalyserPath", "drawAnalyserGrid" });

    PlainAnalyser a;
    a.setSize (40, 20);
    a.setColour (RingBufferComponentBase::bgColour, juce::Colours::blue);

    juce::Path p;
    // x, y, width and height are 1, 2, 3 and 4, so a number read back tells which side it came
    // from.
    p.addRectangle (1.0f, 2.0f, 3.0f, 4.0f);

    // The area passed here is 30 wide while the display is 40 wide, so the check below tells which
    // of the two the script got.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawAnalyserBackground (g, a, { 2.0f, 3.0f, 30.0f, 10.0f }); }), green);
    EXPECT_EQ ((int) d.seen ("drawAnalyserBackground", "area[2]"), 30);
    EXPECT_EQ ((juce::int64) d.seen ("drawAnalyserBackground", "bgColour"), (juce::int64) 0xff0000ff);
    EXPECT_EQ ((juce::int64) d.seen ("drawAnalyserBackground", "itemColour1"), 0);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawAnalyserPath (g, a, p); }), green);
    EXPECT_EQ ((int) d.seen ("drawAnalyserPath", "area[2]"), 40);
    // The path's bounds come separately under "pathArea", with the height 4 at index 3.
    EXPECT_EQ ((int) d.seen ("drawAnalyserPath", "pathArea[3]"), 4);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawAnalyserGrid (g, a, p); }), green);
    EXPECT_EQ ((int) d.seen ("drawAnalyserGrid", "grid.getBounds(1.0)[1]"), 2);
}

// The peak meter gives one peak per channel and an empty array of maxima when it passes none;
// outside any processor panel there is no processor id.
TEST (ScriptedLookAndFeelControls, PeakMeterCallsItsDrawFunction)
{
    ControlDrawing d ({ "drawMatrixPeakMeter" });

    juce::Component meter;
    meter.setSize (40, 20);
    // These values are exact in binary, so they pass from float to double unchanged and can be
    // compared without a tolerance.
    const float peaks[] = { 0.25f, 0.5f };
    const float maxima[] = { 0.75f, 1.0f };

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawMatrixPeakMeter (g, peaks, nullptr, 2, true, 2.0f, 1.0f, &meter); }), green);
    EXPECT_EQ ((int) d.seen ("drawMatrixPeakMeter", "peaks.length"), 2);
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawMatrixPeakMeter", "peaks[1]"), 0.5);
    EXPECT_EQ ((int) d.seen ("drawMatrixPeakMeter", "maxPeaks.length"), 0);
    EXPECT_TRUE ((bool) d.seen ("drawMatrixPeakMeter", "isVertical"));
    // Shows that hasProperty finds a key that is set, so the missing "processorId" in the next
    // check is a real absence.
    EXPECT_TRUE (d.s.evaluate ("seen.drawMatrixPeakMeter").hasProperty ("isVertical"));
    EXPECT_FALSE (d.s.evaluate ("seen.drawMatrixPeakMeter").hasProperty ("processorId"));

    // The same call with maxima: now the second array is filled, one value per channel.
    d.draw ([&] (juce::Graphics& g) { d.laf.drawMatrixPeakMeter (g, peaks, maxima, 2, false, 2.0f, 1.0f, &meter); });
    EXPECT_DOUBLE_EQ ((double) d.seen ("drawMatrixPeakMeter", "maxPeaks[0]"), 0.75);

    // Both pointers are valid here and the channel count is 0, so the empty arrays show that the
    // count decides their length.
    d.draw ([&] (juce::Graphics& g) { d.laf.drawMatrixPeakMeter (g, peaks, maxima, 0, false, 2.0f, 1.0f, &meter); });
    EXPECT_EQ ((int) d.seen ("drawMatrixPeakMeter", "peaks.length"), 0);
    EXPECT_EQ ((int) d.seen ("drawMatrixPeakMeter", "maxPeaks.length"), 0);
}

// The flexible envelope graph's parts call their functions; the full path's area is the bounds
// inset by 10, never below 0 in size.
TEST (ScriptedLookAndFeelControls, FlexEnvelopePartsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawFlexAhdsrBackground", "drawFlexAhdsrSegment", "drawFlexAhdsrFullPath",
                        "drawFlexAhdsrCurvePoint", "drawFlexAhdsrPosition", "drawFlexAhdsrText" });

    flex_ahdsr_base::FlexAhdsrGraph graph;
    // Smaller than twice the inset of 10, so the size would come out as 15 - 20 = -5 and has to be
    // held at 0.
    graph.setSize (15, 15);
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 5.0f, 5.0f);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFlexAhdsrBackground (g, graph); }), green);
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFlexAhdsrFullPath (g, graph); }), green);
    // Indexes 0 and 1 are the inset position, 10 and 10; indexes 2 and 3 are the width and height,
    // both held at 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((int) d.seen ("drawFlexAhdsrFullPath", "pathArea[" + juce::String (i) + "]"), i < 2 ? 10 : 0) << i;

    // State 2 is followed by the path and two flags, of which the first is set and arrives as
    // "hover".
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFlexAhdsrSegment (g, graph, 2, p, true, false); }), green);
    EXPECT_EQ ((int) d.seen ("drawFlexAhdsrSegment", "state"), 2);
    EXPECT_TRUE ((bool) d.seen ("drawFlexAhdsrSegment", "hover"));

    // The point 3, 4 can be indexed like an array in the script: index 0 is x and index 1 is y.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFlexAhdsrCurvePoint (g, graph, 1, { 3.0f, 4.0f }, false, true); }), green);
    EXPECT_EQ ((int) d.seen ("drawFlexAhdsrCurvePoint", "curvePoint[1]"), 4);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFlexAhdsrPosition (g, graph, 3, { 7.0f, 8.0f }); }), green);
    EXPECT_EQ ((int) d.seen ("drawFlexAhdsrPosition", "pointOnPath[0]"), 7);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawFlexAhdsrText (g, graph, "Attack"); }), green);
    EXPECT_EQ (d.seen ("drawFlexAhdsrText", "text").toString(), "Attack");
}

// The message icon is the script's drawing at the built-in icon's size; a "type" set to -1
// leaves no icon, and without a function the built-in icon stays.
TEST (ScriptedLookAndFeelControls, AlertIconsAreDrawnByTheScript)
{
    {
        ControlDrawing d ({ "drawAlertWindowIcon" });
        // The plain message look gives the reference, since the script's icon has to take over its
        // size.
        const auto builtIn = MessageWithIcon::LookAndFeelMethods().getIconForType (1);
        ASSERT_TRUE (builtIn.isValid());

        const auto icon = d.laf.getIconForType (1);
        ASSERT_EQ (icon.getBounds(), builtIn.getBounds());
        EXPECT_EQ (icon.getPixelAt (icon.getWidth() / 2, icon.getHeight() / 2), green);
        // The script gets the type as a word: 1 arrives as "Warning".
        EXPECT_EQ (d.seen ("drawAlertWindowIcon", "type").toString(), "Warning");

        // There is no built-in icon for type 7. The function is still called, as the changed
        // "type" shows, but with an empty text and an area without width, and the result is a null
        // image.
        EXPECT_TRUE (d.laf.getIconForType (7).isNull());
        EXPECT_EQ (d.seen ("drawAlertWindowIcon", "type").toString(), "");
        EXPECT_EQ ((int) d.seen ("drawAlertWindowIcon", "area[2]"), 0);
    }

    {
        // The function does draw green, but the -1 it writes into its object wins and no icon is
        // made.
        ControlDrawing d ({ "drawAlertWindowIcon" }, "g.fillAll(0xFF00FF00); obj.type = -1;");
        EXPECT_TRUE (d.laf.getIconForType (0).isNull());
    }

    {
        // A script without the icon function: the built-in icon must be valid and not the script's
        // green.
        ControlDrawing d ({ "drawComboBox" });
        const auto icon = d.laf.getIconForType (3);
        ASSERT_TRUE (icon.isValid());
        EXPECT_NE (icon.getPixelAt (icon.getWidth() / 2, icon.getHeight() / 2), green);
    }
}

// The popup item size reads a number as the height and an array as width and height; any
// other result leaves the built-in size.
TEST (ScriptedLookAndFeelControls, PopupItemSizeComesFromTheScript)
{
    // When builtIn is set, width and height are not looked at and the reference size measured
    // below counts.
    struct Case { const char* result; int width, height; bool builtIn; };

    // A number sets the height and leaves the width at the 77 passed in. In [200, 24.9] the height
    // is cut to 24, not rounded to 25. A text, undefined and an array with one element are no size
    // and lead to the built-in one.
    const Case cases[] = { { "30", 77, 30, false }, { "[200, 24.9]", 200, 24, false }, { "'big'", 0, 0, true },
                           { "undefined", 0, 0, true }, { "[5]", 0, 0, true } };

    // Starts with the same width and height as the calls in the loop, so that a value the built-in
    // code leaves alone compares equal too.
    int builtInWidth = 77, builtInHeight = 0;

    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface ("const var laf = Engine.createGlobalScriptLookAndFeel();"));
        ScriptedLookAndFeel::Laf laf (&s.instrument);
        // Measured through a look-and-feel whose script has no size function.
        laf.getIdealPopupMenuItemSize ("Item", false, 20, builtInWidth, builtInHeight);
    }

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (juce::String ("const var laf = Engine.createGlobalScriptLookAndFeel();\nvar seen;\n"
                                                       "laf.registerFunction('getIdealPopupMenuItemSize', function(obj) { seen = obj; return ")
                                         + c.result + "; });"));
        ScriptedLookAndFeel::Laf laf (&s.instrument);

        // The start values matter: 77 is the width expected for the result "30", where only the
        // height is replaced.
        int w = 77, h = 0;
        laf.getIdealPopupMenuItemSize ("Item", false, 20, w, h);

        EXPECT_EQ (w, c.builtIn ? builtInWidth : c.width) << c.result;
        EXPECT_EQ (h, c.builtIn ? builtInHeight : c.height) << c.result;
        EXPECT_EQ ((int) s.evaluate ("seen.standardMenuHeight"), 20);
        EXPECT_EQ (s.evaluate ("seen.text").toString(), "Item");
    }
}

// The message style takes the colour and size the script returns; a result that is no object
// keeps the built-in style.
TEST (ScriptedLookAndFeelControls, MessageStyleComesFromTheScript)
{
    // The built-in style, which the second block expects back unchanged.
    const auto builtIn = MessageWithIcon::LookAndFeelMethods().getMessageStyleData();

    {
        InterfaceScript s;
        // The function changes the object it was given and returns it. The colour is written as
        // hexadecimal text, and reading it must still give the colour.
        ASSERT_TRUE (s.compileInterface ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                         "laf.registerFunction('getAlertWindowMarkdownStyleData', function(obj) "
                                         "{ obj.textColour = '0xFF00FF00'; obj.fontSize = 22; return obj; });"));
        ScriptedLookAndFeel::Laf laf (&s.instrument);
        const auto style = laf.getMessageStyleData();
        EXPECT_EQ (style.textColour, green);
        EXPECT_FLOAT_EQ (style.fontSize, 22.0f);
    }

    {
        InterfaceScript s;
        // The function works but returns a number, so there are no keys to read.
        ASSERT_TRUE (s.compileInterface ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                         "laf.registerFunction('getAlertWindowMarkdownStyleData', function(obj) { return 5; });"));
        ScriptedLookAndFeel::Laf laf (&s.instrument);
        const auto style = laf.getMessageStyleData();
        EXPECT_EQ (style.textColour, builtIn.textColour);
        EXPECT_FLOAT_EQ (style.fontSize, builtIn.fontSize);
    }
}

// The script is given every key of the style and sets every one: the colours, the size and the
// two fonts, which are made by name as the instrument's fonts are.
TEST (ScriptedLookAndFeelControls, MessageStyleHandsEveryKeyToTheScriptAndReadsThemBack)
{
    const auto builtIn = MessageWithIcon::LookAndFeelMethods().getMessageStyleData();

    InterfaceScript s;
    // Returns a new object instead of the one it was given, so the values read back can't come
    // from the input. The colours use the bytes 01 to 0C, each once, so two swapped keys would
    // show.
    ASSERT_TRUE (s.compileInterface ("const var laf = Engine.createGlobalScriptLookAndFeel();\nvar seen;\n"
                                     "laf.registerFunction('getAlertWindowMarkdownStyleData', function(obj) { seen = obj;\n"
                                     "  return { textColour: '0xFF010203', codeColour: '0xFF040506', linkColour: '0xFF070809',\n"
                                     "           headlineColour: '0xFF0A0B0C', headlineFont: 'Headline Face', font: 'Body Face', fontSize: 17 }; });"));
    ScriptedLookAndFeel::Laf laf (&s.instrument);
    const auto style = laf.getMessageStyleData();

    // What the script was given is compared with the built-in style first; what it returned
    // follows further down.
    EXPECT_EQ ((juce::int64) s.evaluate ("seen.textColour"), (juce::int64) builtIn.textColour.getARGB());
    EXPECT_EQ ((juce::int64) s.evaluate ("seen.codeColour"), (juce::int64) builtIn.codeColour.getARGB());
    EXPECT_EQ ((juce::int64) s.evaluate ("seen.linkColour"), (juce::int64) builtIn.linkColour.getARGB());
    EXPECT_EQ ((juce::int64) s.evaluate ("seen.headlineColour"), (juce::int64) builtIn.headlineColour.getARGB());
    EXPECT_EQ (s.evaluate ("seen.headlineFont").toString(), builtIn.boldFont.getTypefaceName());
    EXPECT_EQ (s.evaluate ("seen.font").toString(), builtIn.font.getTypefaceName());
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("seen.fontSize"), 14.0);

    EXPECT_EQ (style.textColour, juce::Colour (0xFF010203));
    EXPECT_EQ (style.codeColour, juce::Colour (0xFF040506));
    EXPECT_EQ (style.linkColour, juce::Colour (0xFF070809));
    EXPECT_EQ (style.headlineColour, juce::Colour (0xFF0A0B0C));
    EXPECT_FLOAT_EQ (style.fontSize, 17.0f);

    // Asks the instrument for the same name instead of expecting a certain typeface, so the check
    // holds whatever the instrument returns for a name it does not know.
    const auto headline = s.instrument.createFontByName ("Headline Face", builtIn.boldFont.getHeight());
    EXPECT_EQ (style.boldFont.getTypefaceName(), headline.getTypefaceName());
    EXPECT_FLOAT_EQ (style.boldFont.getHeight(), builtIn.boldFont.getHeight());
    // The height 10 has no bearing here, since just the typeface names are compared.
    EXPECT_EQ (style.font.getTypefaceName(), s.instrument.createFontByName ("Body Face", 10.0f).getTypefaceName());
    EXPECT_FLOAT_EQ (style.font.getHeight(), style.boldFont.getHeight()) << "the normal font takes the headline font's height";
}

// Keys left out are zero, and the fonts the engine's default.
TEST (ScriptedLookAndFeelControls, MessageStyleKeysTheScriptLeavesOutAreZeroOrTheDefaultFont)
{
    InterfaceScript s;
    // The returned object has one key, and the keys of the object passed in do not fill its gaps:
    // the built-in colours the script was given are not used for the missing ones.
    ASSERT_TRUE (s.compileInterface ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                     "laf.registerFunction('getAlertWindowMarkdownStyleData', function(obj) { return { fontSize: 16 }; });"));
    ScriptedLookAndFeel::Laf laf (&s.instrument);
    const auto style = laf.getMessageStyleData();

    EXPECT_FLOAT_EQ (style.fontSize, 16.0f);

    // A default-made Colour is transparent black, all four bytes 0, which is what a missing colour
    // key turns into.
    for (const auto& c : { style.textColour, style.codeColour, style.linkColour, style.headlineColour })
        EXPECT_EQ (c, juce::Colour());

    // The name "Default" is asked of the instrument, and both fonts must have the typeface it
    // gives.
    const auto defaultFont = s.instrument.createFontByName ("Default", 14.0f);
    EXPECT_EQ (style.boldFont.getTypefaceName(), defaultFont.getTypefaceName());
    EXPECT_EQ (style.font.getTypefaceName(), defaultFont.getTypefaceName());
}

// The preset browser's parts call the functions of their names with the browser colours the
// look-and-feel keeps, never colours of the components.
TEST (ScriptedLookAndFeelControls, PresetBrowserPartsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawPresetBrowserBackground", "drawPresetBrowserColumnBackground", "drawPresetBrowserTag",
                        "drawPresetBrowserDialog", "drawPresetBrowserListItem", "drawPresetBrowserSearchBar",
                        "createPresetBrowserIcons" });

    // Set on the look-and-feel, so this value must turn up as "itemColour" in the script.
    d.laf.highlightColour = juce::Colour (0xff112233);
    juce::Component c;
    c.setSize (40, 20);
    // A decoy: if the component's colours were used, this red could reach the script instead of
    // 0xff112233.
    c.setColour (0xff123535, juce::Colours::red);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserBackground (g, c); }), green);
    EXPECT_EQ ((int) d.seen ("drawPresetBrowserBackground", "area[2]"), 40);
    EXPECT_EQ ((juce::int64) d.seen ("drawPresetBrowserBackground", "itemColour"), (juce::int64) 0xff112233);
    EXPECT_EQ ((juce::int64) d.seen ("drawPresetBrowserBackground", "bgColour"), (juce::int64) d.laf.backgroundColour.getARGB());

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserColumnBackground (g, c, 40, 20, { 0, 0, 40, 20 }, "Empty"); }), green);
    EXPECT_EQ (d.seen ("drawPresetBrowserColumnBackground", "text").toString(), "Empty");

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserTag (g, c, true, false, true, false, "Bass", { 0, 0, 40, 20 }); }), green);
    EXPECT_EQ (d.seen ("drawPresetBrowserTag", "text").toString(), "Bass");
    EXPECT_TRUE ((bool) d.seen ("drawPresetBrowserTag", "value"));
    EXPECT_FALSE ((bool) d.seen ("drawPresetBrowserTag", "blinking"));

    // The label area uses 1, 2, 3 and 4, so index 1 must give 2, its y.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserDialog (g, c, { 0, 0, 40, 20 }, { 1, 2, 3, 4 }, "Title", "Body"); }), green);
    EXPECT_EQ ((int) d.seen ("drawPresetBrowserDialog", "labelArea[1]"), 2);
    EXPECT_EQ (d.seen ("drawPresetBrowserDialog", "title").toString(), "Title");

    // The call passes the column, 2, before the row, 5. The two differ, so the checks show that
    // each lands under its own key.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserListItem (g, c, 2, 5, "Lead", { 0, 0, 40, 20 }, true, true, false); }), green);
    EXPECT_EQ ((int) d.seen ("drawPresetBrowserListItem", "rowIndex"), 5);
    EXPECT_EQ ((int) d.seen ("drawPresetBrowserListItem", "columnIndex"), 2);
    EXPECT_TRUE ((bool) d.seen ("drawPresetBrowserListItem", "selected"));
    const auto row = d.s.evaluate ("seen.drawPresetBrowserListItem");
    ASSERT_NE (row.getDynamicObject(), nullptr);
    EXPECT_TRUE (row.hasProperty ("hover"));
    // The area, two indexes, the text, selected and hover make 6 keys, and the four colours bring
    // them to 10. The exact count would catch an additional key.
    EXPECT_EQ (row.getDynamicObject()->getProperties().size(), 10)
        << "area, indexes, text, selected, hover and the four colours: no column-model flag";

    // The search icon is the built-in magnifier fitted into 6, 5, 18, 18, whatever the icon function says.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserSearchBar (g, c, { 0, 0, 40, 20 }); }), green);
    const auto iconBounds = d.s.evaluate ("seen.drawPresetBrowserSearchBar.icon.getBounds(1.0)");
    ASSERT_TRUE (iconBounds.isArray());
    // The icon has to lie within x 6 to 6 + 18 = 24 and y 5 to 5 + 18 = 23; the 0.01 on each side
    // allows for rounding.
    EXPECT_GE ((double) iconBounds[0], 5.99);
    EXPECT_GE ((double) iconBounds[1], 4.99);
    EXPECT_LE ((double) iconBounds[0] + (double) iconBounds[2], 24.01);
    EXPECT_LE ((double) iconBounds[1] + (double) iconBounds[3], 23.01);
    // The limits above would also hold for a tiny icon, so the width has to show that it was
    // really scaled up.
    EXPECT_GT ((double) iconBounds[2], 10.0);
}

// The icon function decides per id; an id it returns no path for keeps the built-in icon.
TEST (ScriptedLookAndFeelControls, PresetBrowserIconsComeFromTheScriptPerId)
{
    InterfaceScript s;
    // For "favorite_on" the function returns a path of 77 by 33, which is easy to recognise by its
    // bounds. For any other id it returns a text, which is no path.
    ASSERT_TRUE (s.compileInterface ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                     "laf.registerFunction(\"createPresetBrowserIcons\", function(id) {\n"
                                     "  if (id != \"favorite_on\") return \"nothing\";\n"
                                     "  var p = Content.createPath(); p.addRectangle([0, 0, 77, 33]); return p; });\n"));

    ScriptedLookAndFeel::Laf laf (&s.instrument);
    // A plain object of the built-in methods gives the paths that the refused ids have to fall
    // back to.
    PresetBrowserLookAndFeelMethods builtIn;

    EXPECT_EQ (laf.createPresetBrowserIcons ("favorite_on").getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 77.0f, 33.0f));
    EXPECT_EQ (laf.createPresetBrowserIcons ("favorite_off").getBounds(), builtIn.createPresetBrowserIcons ("favorite_off").getBounds());
    EXPECT_EQ (laf.createPresetBrowserIcons ("searchIcon").getBounds(), builtIn.createPresetBrowserIcons ("searchIcon").getBounds());
    // The script returns no path for this id and there is no built-in icon for it, so the path is
    // empty.
    EXPECT_TRUE (laf.createPresetBrowserIcons ("other").isEmpty());
}

// Without a dialog function the built-in dialog is drawn; a failing browser function leaves
// the browser to the built-in drawing from the next paint on.
TEST (ScriptedLookAndFeelControls, PresetBrowserFallsBackWithoutAWorkingFunction)
{
    juce::Component c;
    c.setSize (40, 20);

    {
        // A tag function is registered, but a dialog must not call it: numCalls has to stay 0.
        ControlDrawing d ({ "drawPresetBrowserTag" });
        d.laf.modalBackgroundColour = juce::Colours::blue;
        const auto pixel = d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserDialog (g, c, { 0, 0, 40, 20 }, {}, "T", "B"); });
        EXPECT_NE (pixel, green);
        EXPECT_EQ ((int) d.s.evaluate ("numCalls"), 0);
    }

    // The item function fills green and then fails, so it may run once; the second draw has to be
    // built in.
    ControlDrawing d ({ "drawPresetBrowserListItem" }, "g.fillAll(0xFF00FF00); var x = '5' - 1;");
    d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserListItem (g, c, 0, 0, "A", { 0, 0, 40, 20 }, true, false, false); });
    ASSERT_EQ ((int) d.s.evaluate ("numCalls"), 1);

    EXPECT_NE (d.draw ([&] (juce::Graphics& g) { d.laf.drawPresetBrowserListItem (g, c, 0, 0, "A", { 0, 0, 40, 20 }, true, false, false); }),
               green);
    EXPECT_EQ ((int) d.s.evaluate ("numCalls"), 1) << "not called again";
}

// The envelope graph's background, path and ball call their functions; the background's area
// is the graph's place in its parent, the ball's its own bounds.
TEST (ScriptedLookAndFeelControls, EnvelopeGraphPartsCallTheirDrawFunctions)
{
    ControlDrawing d ({ "drawAhdsrBackground", "drawAhdsrPath", "drawAhdsrBall" });

    // Gives the graph a place other than 0, 0, which is needed to tell its position in the parent
    // from its own bounds.
    juce::Component parent;
    parent.setSize (100, 100);
    AhdsrGraph graph;
    parent.addAndMakeVisible (graph);
    graph.setBounds (10, 20, 40, 20);
    // The colour under this id arrives as "itemColour". No background colour is set, so "bgColour"
    // has to be 0.
    graph.setColour (1, juce::Colours::red);

    // Editors look on their special look-and-feel first, where the script components put theirs.
    graph.setSpecialLookAndFeel (&d.laf, false);
    juce::Image img (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (img);
        // Painted directly instead of through the parent, so the image covers just the graph and
        // its middle is 20, 10.
        graph.paint (g);
    }
    graph.setSpecialLookAndFeel (nullptr, false);

    EXPECT_EQ (img.getPixelAt (20, 10), green);
    EXPECT_EQ ((int) d.seen ("drawAhdsrBackground", "area[0]"), 10);
    EXPECT_EQ ((int) d.seen ("drawAhdsrBackground", "area[1]"), 20);
    EXPECT_EQ ((juce::int64) d.seen ("drawAhdsrBackground", "itemColour"), (juce::int64) 0xffff0000);
    EXPECT_EQ ((int) d.seen ("drawAhdsrBackground", "bgColour"), 0) << "never set on the graph";

    juce::Path p;
    p.addRectangle (2.0f, 3.0f, 30.0f, 10.0f);
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawAhdsrPath (g, graph, p, true); }), green);
    EXPECT_TRUE ((bool) d.seen ("drawAhdsrPath", "isActive"));
    // For the path the area is that of the path, 30 wide, and not the graph's width of 40.
    EXPECT_EQ ((int) d.seen ("drawAhdsrPath", "area[2]"), 30);
    EXPECT_EQ ((int) d.s.evaluate ("seen.drawAhdsrPath.path.getBounds(1.0)[1]"), 3);

    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawAhdsrBall (g, graph, { 5.0f, 6.0f }); }), green);
    // Here the area starts at 0 although the graph lies at x 10 in its parent, unlike the
    // background's area above.
    EXPECT_EQ ((int) d.seen ("drawAhdsrBall", "area[0]"), 0);
    EXPECT_EQ ((int) d.seen ("drawAhdsrBall", "position[1]"), 6);
}

// The MIDI file drop area paints through its look-and-feel's function with its prompt and state.
TEST (ScriptedLookAndFeelControls, MidiDropperCallsItsDrawFunction)
{
    ControlDrawing d ({ "drawMidiDropper" });
    // Made without a player, so there is no file to show: the prompt is the text and "active" is
    // false.
    MidiFileDragAndDropper dropper (nullptr);

    EXPECT_EQ (d.paint (dropper), green);
    EXPECT_EQ (d.seen ("drawMidiDropper", "text").toString(), "Drop MIDI file here");
    EXPECT_FALSE ((bool) d.seen ("drawMidiDropper", "active"));
    EXPECT_FALSE ((bool) d.seen ("drawMidiDropper", "hover"));
    EXPECT_EQ ((juce::int64) d.seen ("drawMidiDropper", "textColour"), (juce::int64) 0xffffffff);
    EXPECT_EQ ((int) d.seen ("drawMidiDropper", "area[2]"), 40);
}

// A drop area without a look of its own draws through the controller's global object.
TEST (ScriptedLookAndFeelControls, AMidiDropperWithoutALookOfItsOwnDrawsThroughTheGlobalObject)
{
    ControlDrawing d ({ "drawMidiDropper" });
    auto* chain = d.s.instrument.getMainSynthChain();
    // The dropper below finds the controller, and with it the global object, through this player.
    auto* player = new MidiPlayer (&d.s.instrument, "Player");
    player->setOwnerSynth (chain);
    chain->getMidiProcessorChain()->getHandler()->add (player, nullptr);

    MidiFileDragAndDropper dropper (player);
    dropper.setSize (40, 20);
    juce::Image img (juce::Image::ARGB, 40, 20, true);

    {
        juce::Graphics g (img);
        // Painted without the paint() helper, because that would set d.laf on the dropper. Here no
        // look-and-feel is set at all, and numCalls shows that the global function still ran once.
        dropper.paintEntireComponent (g, false);
    }

    EXPECT_EQ (img.getPixelAt (20, 10), green);
    EXPECT_EQ ((int) d.s.evaluate ("numCalls"), 1);
}

// The thumbnail's render options take the keys the function returns and keep the defaults of
// the others; a function that fails keeps all defaults.
TEST (ScriptedLookAndFeelControls, ThumbnailRenderOptionsComeFromTheScript)
{
    // The body is the whole function body; the other fields are the options expected afterwards.
    struct Case { const char* body; float gain; int displayMode; bool dynamicOptions; };

    // Math.sqrt(-1) is not a number and reads as a gain of 0, while the other keys of the same
    // object are still taken. Changing and returning the given object works like returning a new
    // one. A function that fails before its return, and one that returns a plain number, leave the
    // default gain of 1.
    const Case cases[] = { { "return { displayGain: 2.0 };", 2.0f, 0, false },
                           { "return { displayGain: Math.sqrt(-1), displayMode: 1, dynamicOptions: true };", 0.0f, 1, true },
                           { "obj.displayGain = 3.0; return obj;", 3.0f, 0, false },
                           { "var x = '5' - 1; return { displayGain: 2.0 };", 1.0f, 0, false },
                           { "return 4;", 1.0f, 0, false } };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (juce::String ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                                       "laf.registerFunction(\"getThumbnailRenderOptions\", function(obj) { ")
                                         + c.body + " });\n"));

        ScriptedLookAndFeel::Laf laf (&s.instrument);
        OrvoAudioThumbnail th;
        const OrvoAudioThumbnail::RenderOptions defaults;
        const auto options = laf.getThumbnailRenderOptions (th, defaults);

        EXPECT_FLOAT_EQ (options.displayGain, c.gain) << c.body;
        EXPECT_EQ (options.displayMode, c.displayMode) << c.body;
        EXPECT_EQ (options.dynamicOptions, c.dynamicOptions) << c.body;
        // None of the cases sets this key or the next one, so both must still equal the defaults.
        EXPECT_EQ (options.multithreadThreshold, defaults.multithreadThreshold) << c.body;
        EXPECT_FLOAT_EQ (options.manualDownSampleFactor, defaults.manualDownSampleFactor) << c.body;
    }
}

// Options from the script stay in the range the thumbnail's own setter allows: a factor below 1
// would make a path point of every sample, and one beyond the int range has no int value.
TEST (ScriptedLookAndFeelControls, ThumbnailDownSampleFactorsFromTheScriptStayInRange)
{
    // The value is script text placed after the key, so it can be an expression, a text or an
    // array.
    struct Case { const char* value; float factor; };

    // Values below 1 are raised to 1 and 1e30 is lowered to 10. Not-a-number, a text and an array
    // also end as 1. The exception is -1, which passes unchanged, while -3 becomes 1.
    const Case cases[] = { { "0.5", 1.0f }, { "0", 1.0f }, { "-3", 1.0f }, { "1e30", 10.0f }, { "Math.sqrt(-1)", 1.0f },
                           { "4", 4.0f }, { "-1", -1.0f }, { "'x'", 1.0f }, { "[2]", 1.0f } };

    for (const auto& c : cases)
    {
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (juce::String ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                                       "laf.registerFunction(\"getThumbnailRenderOptions\", function(obj) { "
                                                       "return { manualDownSampleFactor: ") + c.value + " }; });\n"));

        ScriptedLookAndFeel::Laf laf (&s.instrument);
        OrvoAudioThumbnail th;
        EXPECT_FLOAT_EQ (laf.getThumbnailRenderOptions (th, {}).manualDownSampleFactor, c.factor) << c.value;
    }
}

// A layout whose numbers are not finite or lie far beyond any screen keeps the popup's
// rectangles computable: the margin keeps its default, coordinates are held to a bounded range.
TEST (ScriptedLookAndFeelControls, ModulationLayoutNumbersFromTheScriptStayComputable)
{
    struct Case { const char* body; int margin; };

    // A margin that is not a number keeps the default 10, one of 1e12 is held at maxCoordinate
    // with its sign kept, and a text reads as 0. The last two cases leave the margin alone and put
    // the huge numbers into the areas.
    const Case cases[] = { { "obj.margin = Math.sqrt(-1);", 10 },
                           { "obj.margin = 1e12;", ModulatorDragData::maxCoordinate },
                           { "obj.margin = -1e12;", -ModulatorDragData::maxCoordinate },
                           { "obj.margin = 'wide';", 0 },
                           { "obj.dragAreas = [[1e12, -1e12, 1e12, 1e12], [Math.sqrt(-1), 0, 10, 10]];", 10 },
                           { "obj.labelArea = [1e12, 1e12, 1e12, 1e12];", 10 } };

    for (const auto& c : cases)
    {
        // Starts with a script without functions; the compile that follows replaces it with the
        // one holding the layout function.
        ControlDrawing d (juce::StringArray {});
        ASSERT_TRUE (d.s.compileInterface (juce::String ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
                                                         "laf.registerFunction(\"getModulatorDragData\", function(obj) { ")
                                           + c.body + " return obj; });\n"));

        OvSlider slider ("Knob");
        slider.setSize (40, 40);
        const auto layout = d.laf.getHoverPopupItemLayout (slider, { "LFO" });

        EXPECT_EQ (layout.margin, c.margin) << c.body;

        // x and y may lie between -maxCoordinate and maxCoordinate, width and height between 0 and
        // maxCoordinate.
        auto inRange = [] (juce::Rectangle<int> r)
        {
            const auto m = ModulatorDragData::maxCoordinate;
            auto within = [m] (int v, int low) { return v >= low && v <= m; };
            return within (r.getX(), -m) && within (r.getY(), -m) && within (r.getWidth(), 0) && within (r.getHeight(), 0);
        };

        EXPECT_TRUE (inRange (layout.labelArea)) << c.body;

        // Areas may also be dropped, so the loop checks those that are left and expects no certain
        // number.
        for (const auto& r : layout.dragAreas)
            EXPECT_TRUE (inRange (r)) << c.body;
    }
}

// The layout's label area reaches the script as a rectangle object, and the script may hand
// back rectangle objects as well as arrays for the label and the drag areas.
TEST (ScriptedLookAndFeelControls, ModulationLayoutTakesRectangleObjectsBothWays)
{
    ControlDrawing d (juce::StringArray {});
    // The function keeps the given label area before it puts its own in place, so seen.label is
    // still the object that was passed in. It pushes two rectangle objects and two arrays, and one
    // of each kind has no width or no height.
    ASSERT_TRUE (d.s.compileInterface (
        "const var laf = Engine.createGlobalScriptLookAndFeel();\nconst var seen = {};\n"
        "laf.registerFunction(\"getModulatorDragData\", function(obj) { seen.label = obj.labelArea;\n"
        "  obj.dragAreas.push(Rectangle(10, 10, 100, 20)); obj.dragAreas.push([10, 40, 0, 20]);\n"
        "  obj.dragAreas.push(Rectangle(5, 50, 60, 0)); obj.dragAreas.push([0, 70, 30, 10]);\n"
        "  obj.labelArea = Rectangle(1, 2, 3, 4); return obj; });\n"));

    OvSlider slider ("Knob");
    slider.setSize (40, 40);
    const auto layout = d.laf.getHoverPopupItemLayout (slider, { "LFO" });

    // The exact 2 also shows that the list the script pushed to held no other usable area.
    ASSERT_EQ (layout.dragAreas.size(), 2) << "areas without width or height are dropped";
    EXPECT_EQ (layout.dragAreas[0], juce::Rectangle<int> (10, 10, 100, 20));
    EXPECT_EQ (layout.dragAreas[1], juce::Rectangle<int> (0, 70, 30, 10));
    EXPECT_EQ (layout.labelArea, juce::Rectangle<int> (1, 2, 3, 4));

    auto* label = RectangleDynamicObject::fromVar (d.s.evaluate ("seen.label"));
    ASSERT_NE (label, nullptr) << "the label area is given as a rectangle object";
    // The area is empty when the function is called: the label area is the script's to set.
    EXPECT_TRUE (label->getArea().isEmpty());
}

// The wavetable display's background and table paths call their functions.
TEST (ScriptedLookAndFeelControls, WavetableDisplayCallsItsDrawFunctions)
{
    ControlDrawing d ({ "drawWavetableBackground", "drawWavetablePath" });
    // Made without anything to show, so the display paints its background with "isEmpty" set.
    WaterfallComponent wc (&d.s.instrument, nullptr);

    EXPECT_EQ (d.paint (wc), green);
    EXPECT_TRUE ((bool) d.seen ("drawWavetableBackground", "isEmpty"));
    EXPECT_EQ ((int) d.seen ("drawWavetableBackground", "area[2]"), 40);

    juce::Path p;
    p.addRectangle (4.0f, 5.0f, 20.0f, 8.0f);
    // The numbers 3, 4 and 16 all differ, so the checks below would notice if the table, the
    // current table and the count were mixed up.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawWavetablePath (g, wc, p, 3, true, 4, 16); }), green);
    EXPECT_EQ ((int) d.seen ("drawWavetablePath", "area[0]"), 4) << "the path's own bounds";
    EXPECT_EQ ((int) d.seen ("drawWavetablePath", "tableIndex"), 3);
    EXPECT_EQ ((int) d.seen ("drawWavetablePath", "currentTableIndex"), 4);
    EXPECT_EQ ((int) d.seen ("drawWavetablePath", "numTables"), 16);
    EXPECT_TRUE ((bool) d.seen ("drawWavetablePath", "isStereo"));
}

// The modulation popup's layout comes from the script once it has the function; its label and
// rows call their draw functions, the hovered values only while hovering.
TEST (ScriptedLookAndFeelControls, ModulationDraggingIsLaidOutAndDrawnByTheScript)
{
    ControlDrawing d (juce::StringArray {});
    // The function replaces the list of areas; the middle one has no width and is dropped, so the
    // third moves up to index 1. The direction is given as text and comes back as the value of the
    // enum.
    ASSERT_TRUE (d.s.compileInterface (
        "const var laf = Engine.createGlobalScriptLookAndFeel();\nconst var seen = {};\n"
        "laf.registerFunction(\"getModulatorDragData\", function(obj) { seen.layout = obj;\n"
        "  obj.dragAreas = [[0, 0, 30, 30], [30, 0, 0, 30], [60, 0, 30, 30]]; obj.dragDirection = \"Vertical\";\n"
        "  obj.labelArea = [1, 2, 3, 4]; return obj; });\n"
        "laf.registerFunction(\"drawModulationDragBackground\", function(g, obj) { seen.bg = obj; g.fillAll(0xFF00FF00); });\n"
        "laf.registerFunction(\"drawModulationDragger\", function(g, obj) { seen.bar = obj; g.fillAll(0xFF00FF00); });\n"));

    juce::Component parent;
    parent.setSize (200, 100);
    OvSlider slider ("Knob");
    parent.addAndMakeVisible (slider);
    // Placed off the parent's corner, so "sliderBounds" can be seen to be relative to the parent.
    slider.setBounds (10, 20, 40, 40);

    const auto layout = d.laf.getHoverPopupItemLayout (slider, { "LFO", "Env" });
    ASSERT_EQ (layout.dragAreas.size(), 2) << "an area without width is dropped";
    EXPECT_EQ (layout.dragAreas[1], juce::Rectangle<int> (60, 0, 30, 30));
    EXPECT_EQ (layout.dragDirection, (int) ModulatorDragData::Vertical);
    EXPECT_EQ (layout.labelArea, juce::Rectangle<int> (1, 2, 3, 4));
    // seen.layout is the object the function received and changed. Connections, bounds and margin
    // were not touched by it, so they are still as they were passed in.
    EXPECT_EQ (d.s.evaluate ("seen.layout.connections[1]").toString(), "Env");
    EXPECT_EQ ((int) d.s.evaluate ("seen.layout.sliderBounds[0]"), 10);
    EXPECT_EQ ((int) d.s.evaluate ("seen.layout.parentBounds[2]"), 200);
    EXPECT_EQ ((int) d.s.evaluate ("seen.layout.margin"), 10);

    HoverPopupItemData item;
    item.area = { 0, 0, 40, 20 };
    item.sourceName = "LFO";
    item.value = 0.5f;
    item.hovered = false;

    // While the item is not hovered the key is left out altogether instead of being empty, whereas
    // "targetName" is present.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawHoverPopupBackground (g, slider, item, { 0, 0, 10, 10 }); }), green);
    EXPECT_FALSE (d.s.evaluate ("seen.bg").hasProperty ("hoverSourceName"));
    EXPECT_TRUE (d.s.evaluate ("seen.bg").hasProperty ("targetName"));

    // The same item once more, now hovered: seen.bg is replaced by the object of the second call,
    // which has the source name.
    item.hovered = true;
    d.draw ([&] (juce::Graphics& g) { d.laf.drawHoverPopupBackground (g, slider, item, { 0, 0, 10, 10 }); });
    EXPECT_EQ (d.s.evaluate ("seen.bg.hoverSourceName").toString(), "LFO");
    EXPECT_DOUBLE_EQ ((double) d.s.evaluate ("seen.bg.hoverValugetIntere"), 0.5);

    // The row's function has its own object with the item's source name and value, kept as
    // seen.bar.
    EXPECT_EQ (d.draw ([&] (juce::Graphics& g) { d.laf.drawHoverPopupBar (g, slider, item); }), green);
    EXPECT_EQ (d.s.evaluate ("seen.bar.sourceName").toString(), "LFO");
    EXPECT_DOUBLE_EQ ((double) d.s.evaluate ("seen.bar.value"), 0.5);
}

// Without the layout function the popup keeps the built-in rows.
TEST (ScriptedLookAndFeelControls, WithoutALayoutFunctionTheModulationPopupKeepsItsRows)
{
    // A row function is registered, but the layout asks for getModulatorDragData, which this
    // script does not have.
    ControlDrawing d ({ "drawModulationDragger" });
    OvSlider slider ("Knob");
    slider.setSize (40, 40);

    // The plain popup look-and-feel gives the reference for the same slider and connections.
    const auto builtIn = OvSlider::HoverPopupLookandFeel().getHoverPopupItemLayout (slider, { "LFO", "Env" });
    const auto layout = d.laf.getHoverPopupItemLayout (slider, { "LFO", "Env" });
    EXPECT_EQ (layout.dragAreas, builtIn.dragAreas);
    // Two connections must give two rows; without this check two empty lists would compare equal
    // as well.
    EXPECT_EQ (layout.dragAreas.size(), 2);
}

} // namespace scripted_laf_controls_tests
} // namespace orvo
