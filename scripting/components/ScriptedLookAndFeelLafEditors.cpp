/*
 * Offers each drawing step of the editor-like components to a script first and falls back to the
 * stock drawing when the script declines or has no such function. The helpers in the unnamed
 * namespaces build the part of the property object that a family of functions shares, and the
 * methods add their own keys before calling callScripted. Besides the components named below,
 * slider packs and script tables are handled here too. Some helpers return a var that already owns
 * the object, others a raw pointer that the caller must wrap at once. Key names and array layouts
 * are what scripts rely on, so they must stay stable.
 */
#include "scripting/components/ScriptedLookAndFeel.h"

#include "scripting/components/PathObject.h"

namespace orvo::ScriptingObjects
{

// The scripted drawing of the table editor, scroll bars, the audio waveform thumbnail and the
// on-screen keyboard.

namespace
{
    // Arrays are ordered x, y, width, height. Integer rectangles are converted with toFloat before
    // they come here, so scripts see one number format for all areas.
    juce::var toEditorArea (juce::Rectangle<float> r)
    {
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    /** The table editor's four colours, always in this order. */
    void setTableColours (juce::DynamicObject* obj, TableEditor& te)
    {
        using Laf = ScriptedLookAndFeel::Laf;
        // The ids do not follow the order of the keys: itemColour reads 0x402 and itemColour2
        // reads 0x401. Putting them in numeric order would swap two colours in existing scripts.
        Laf::setColourOrBlack (obj, "bgColour", te, 0x400);
        Laf::setColourOrBlack (obj, "itemColour", te, 0x402);
        Laf::setColourOrBlack (obj, "itemColour2", te, 0x401);
        Laf::setColourOrBlack (obj, "textColour", te, 0x403);
    }

    /** The keys every table function gets around its own: the id first, the editor's enabled
        state, its colours and the floating tile last.
    */
    template <typename SetOwnKeys>
    juce::var makeTableObject (TableEditor& te, SetOwnKeys&& setOwnKeys)
    {
        using Laf = ScriptedLookAndFeel::Laf;

        auto* obj = new juce::DynamicObject();
        // This var owns the new object. The callback gets only the raw pointer, which it should
        // use during the call and not keep.
        juce::var props (obj);
        Laf::setIdProperty (obj, te);
        // The callback runs right here, before the function returns, which is why the callers can
        // capture their locals by reference. Since the shared keys are set afterwards, a callback
        // that sets enabled or one of the colour keys would have its value overwritten.
        setOwnKeys (obj);
        obj->setProperty ("enabled", te.isEnabled());
        setTableColours (obj, te);
        Laf::addParentFloatingTile (obj, te);
        return props;
    }
}

// Builds its object by hand instead of through makeTableObject. The editor's name is written as
// the id whatever setIdProperty did, so the key is present here even for an editor without a name,
// where its value is an empty text.
void ScriptedLookAndFeel::Laf::drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition)
{
    static const juce::Identifier name ("drawTableBackground");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, te);
        obj->setProperty ("area", toEditorArea (area));
        // Setting a key that already exists replaces the value and keeps its position, so the
        // object does not end up with two ids.
        obj->setProperty ("id", te.getName());      // keeps the place an id of the editor took
        obj->setProperty ("position", rulerPosition);
        obj->setProperty ("enabled", te.isEnabled());
        setTableColours (obj, te);
        addParentFloatingTile (obj, te);

        if (callScripted (g, name, props, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTableBackground (g, te, area, rulerPosition);
}

void ScriptedLookAndFeel::Laf::drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area,
                                              float lineThickness)
{
    static const juce::Identifier name ("drawTablePath");

    if (functionDefined (name))
    {
        // Stays void if there is no script object to create the path for. The path key is then
        // still set, but with no usable path behind it.
        juce::var path;

        if (auto o = getForCall())
        {
            auto* po = new PathObject (o->getScriptProcessor());
            // The var becomes the owner before the path is filled in, and the lambda below then
            // puts a second reference into the property object.
            path = juce::var (po);
            po->setPath (p);
        }

        auto props = makeTableObject (te, [&] (juce::DynamicObject* obj)
        {
            // Here area is the rectangle passed by the editor, not the bounding box of the curve;
            // a script that needs the latter has to take it from the path.
            obj->setProperty ("path", path);
            obj->setProperty ("area", toEditorArea (area));
            obj->setProperty ("lineThickness", lineThickness);
        });

        if (callScripted (g, name, props, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTablePath (g, te, p, area, lineThickness);
}

// Called for a single point, whose rectangle arrives as tablePoint instead of area. The dragging
// state is reported under the key clicked, the same key that drawTableMidPoint uses for its click
// state.
void ScriptedLookAndFeel::Laf::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge,
                                               bool isHover, bool isDragged)
{
    static const juce::Identifier name ("drawTablePoint");

    if (functionDefined (name))
    {
        auto props = makeTableObject (te, [&] (juce::DynamicObject* obj)
        {
            obj->setProperty ("tablePoint", toEditorArea (pointArea));
            obj->setProperty ("isEdge", isEdge);
            obj->setProperty ("hover", isHover);
            obj->setProperty ("clicked", isDragged);
        });

        if (callScripted (g, name, props, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTablePoint (g, te, pointArea, isEdge, isHover, isDragged);
}

// The rectangle travels as midPoint. There is no isEdge key, which only the table points have.
void ScriptedLookAndFeel::Laf::drawTableMidPoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isHover,
                                                  bool isClicked)
{
    static const juce::Identifier name ("drawTableMidPoint");

    if (functionDefined (name))
    {
        auto props = makeTableObject (te, [&] (juce::DynamicObject* obj)
        {
            obj->setProperty ("midPoint", toEditorArea (area));
            obj->setProperty ("hover", isHover);
            obj->setProperty ("clicked", isClicked);
        });

        if (callScripted (g, name, props, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTableMidPoint (g, te, area, isHover, isClicked);
}

// The ruler position is forwarded unchanged next to the area; no pixel position is worked out
// here, so the script has to combine the two itself. The base method takes the line thickness
// before the position, so mind the order when changing the call.
void ScriptedLookAndFeel::Laf::drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                                               double rulerPosition)
{
    static const juce::Identifier name ("drawTableRuler");

    if (functionDefined (name))
    {
        auto props = makeTableObject (te, [&] (juce::DynamicObject* obj)
        {
            obj->setProperty ("area", toEditorArea (area));
            obj->setProperty ("position", rulerPosition);
            obj->setProperty ("lineThickness", lineThickness);
        });

        if (callScripted (g, name, props, &te))
            return;
    }

    TableEditor::LookAndFeelMethods::drawTableRuler (g, te, area, lineThickness, rulerPosition);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                              bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    static const juce::Identifier name ("drawScrollbar");

    if (functionDefined (name))
    {
        const juce::Rectangle<int> area (x, y, width, height);
        const auto handle = isVertical ? juce::Rectangle<int> (x, y + thumbStart, width, thumbSize)
                                       : juce::Rectangle<int> (x + thumbStart, y, thumbSize, height);

        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        obj->setProperty ("area", toEditorArea (area.toFloat()));
        obj->setProperty ("handle", toEditorArea (handle.toFloat()));
        obj->setProperty ("vertical", isVertical);
        obj->setProperty ("over", isMouseOver);
        obj->setProperty ("down", isMouseDown);
        setColourOrBlack (obj, "bgColour", bar, juce::ScrollBar::backgroundColourId);
        setColourOrBlack (obj, "itemColour", bar, juce::ScrollBar::thumbColourId);
        setColourOrBlack (obj, "itemColour2", bar, juce::ScrollBar::trackColourId);
        addParentFloatingTile (obj, bar);

        if (callScripted (g, name, props, &bar))
            return;
    }

    // The fallback is named explicitly as the JUCE V3 look. An unqualified call would come back to
    // this method and recurse.
    juce::LookAndFeel_V3::drawScrollbar (g, bar, x, y, width, height, isVertical, thumbStart, thumbSize, isMouseOver, isMouseDown);
}

//==============================================================================
namespace
{
    /** The thumbnail's three colours, in this order. */
    void setThumbnailColours (juce::DynamicObject* obj, OrvoAudioThumbnail& th)
    {
        using Laf = ScriptedLookAndFeel::Laf;
        // The id for itemColour is 2 and the one for textColour is 1, so the numbers do not rise
        // with the keys. There is no itemColour2 for the thumbnail.
        Laf::setColourOrBlack (obj, "bgColour", th, 0);
        Laf::setColourOrBlack (obj, "itemColour", th, 2);
        Laf::setColourOrBlack (obj, "textColour", th, 1);
    }
}

// The enabled key holds the state of the drawn area as passed in, not that of the thumbnail
// component as a whole. In the table functions the same key reports the component's own state.
void ScriptedLookAndFeel::Laf::drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled,
                                                        juce::Rectangle<int> area)
{
    static const juce::Identifier name ("drawThumbnailBackground");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, th);
        obj->setProperty ("area", toEditorArea (area.toFloat()));
        obj->setProperty ("enabled", areaIsEnabled);
        setThumbnailColours (obj, th);

        if (callScripted (g, name, props, &th))
            return;
    }

    OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (g, th, areaIsEnabled, area);
}

void ScriptedLookAndFeel::Laf::drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    static const juce::Identifier name ("drawThumbnailPath");

    if (functionDefined (name))
    {
        // As with the table path, this remains void when no script object is available, and the
        // key is set either way.
        juce::var pathObject;

        if (auto o = getForCall())
        {
            auto* po = new PathObject (o->getScriptProcessor());
            pathObject = juce::var (po);
            po->setPath (path);
        }

        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, th);
        // The area is the bounding box of the waveform path, so it can be smaller than the
        // thumbnail. An empty path gives [0, 0, 0, 0], and a script that divides by the width or
        // height has to allow for that.
        obj->setProperty ("area", toEditorArea (path.getBounds()));
        obj->setProperty ("enabled", areaIsEnabled);
        obj->setProperty ("path", pathObject);
        setThumbnailColours (obj, th);

        if (callScripted (g, name, props, &th))
            return;
    }

    OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (g, th, areaIsEnabled, path);
}

// The smallest of the thumbnail objects: only the area and the text, with neither id nor colours.
// The component still goes to callScripted as the last argument.
void ScriptedLookAndFeel::Laf::drawThumbnailText (juce::Graphics& g, OrvoAudioThumbnail& th, const juce::String& text,
                                                  juce::Rectangle<float> area)
{
    static const juce::Identifier name ("drawThumbnailText");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        obj->setProperty ("area", toEditorArea (area));
        obj->setProperty ("text", text);

        if (callScripted (g, name, props, &th))
            return;
    }

    OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailText (g, th, text, area);
}

// Called with one sample range and its index. The range's own colour arrives separately as
// rangeColour, next to the thumbnail's three general colours.
void ScriptedLookAndFeel::Laf::drawThumbnailRange (juce::Graphics& g, OrvoAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                                                   juce::Colour c, bool areaEnabled)
{
    static const juce::Identifier name ("drawThumbnailRange");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, th);
        obj->setProperty ("area", toEditorArea (area));
        obj->setProperty ("rangeIndex", areaIndex);
        // The ARGB value is widened to 64 bits so that an opaque colour stays a positive number;
        // opaque black is 4278190080, beyond the range of a signed 32-bit int.
        obj->setProperty ("rangeColour", (juce::int64) c.getARGB());
        obj->setProperty ("enabled", areaEnabled);
        setThumbnailColours (obj, th);

        if (callScripted (g, name, props, &th))
            return;
    }

    OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailRange (g, th, area, areaIndex, c, areaEnabled);
}

void ScriptedLookAndFeel::Laf::drawThumbnailRuler (juce::Graphics& g, OrvoAudioThumbnail& th, int xPosition)
{
    static const juce::Identifier name ("drawThumbnailRuler");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        // The ruler itself has no rectangle, so the script gets the whole thumbnail and the x
        // position within it. A typical script draws a vertical line at xPosition over the height
        // of the area.
        obj->setProperty ("area", toEditorArea (th.getLocalBounds().toFloat()));
        obj->setProperty ("xPosition", xPosition);
        setThumbnailColours (obj, th);

        if (callScripted (g, name, props, &th))
            return;
    }

    OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (g, th, xPosition);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height)
{
    static const juce::Identifier name ("drawKeyboardBackground");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        obj->setProperty ("area", toEditorArea (juce::Rectangle<int> (0, 0, width, height).toFloat()));

        if (callScripted (g, name, props, keyboard))
            return;
    }

    CustomKeyboardState::LookAndFeelBase::drawKeyboardBackground (g, keyboard, width, height);
}

namespace
{
    // Shared by the white and the black keys, which differ only in the function the script
    // defines. The object has no key for the colour of the note, so a script tells them apart by
    // that function name or from noteNumber.
    juce::var makeKeyObject (CustomKeyboardState* state, int midiNoteNumber, int x, int y, int w, int h, bool isDown, bool isOver)
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        obj->setProperty ("area", toEditorArea (juce::Rectangle<int> (x, y, w, h).toFloat()));
        obj->setProperty ("noteNumber", midiNoteNumber);
        obj->setProperty ("hover", isOver);
        obj->setProperty ("down", isDown);
        // The keyboard state may be null; the key colour is then transparent black, which reaches
        // the script as 0. The cast applies to the result of getARGB, not to the colour, because
        // the member call binds more tightly.
        obj->setProperty ("keyColour", (juce::int64) (state != nullptr ? state->getColourForSingleKey (midiNoteNumber)
                                                                        : juce::Colours::transparentBlack).getARGB());
        return props;
    }
}

void ScriptedLookAndFeel::Laf::drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                              juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver)
{
    static const juce::Identifier name ("drawWhiteNote");

    // The key object is built as an argument of the second condition, so a keyboard without a
    // scripted function creates no object for its keys while repainting.
    if (functionDefined (name) && callScripted (g, name, makeKeyObject (state, midiNoteNumber, x, y, w, h, isDown, isOver), keyboard))
        return;

    CustomKeyboardState::LookAndFeelBase::drawWhiteNote (state, keyboard, midiNoteNumber, g, x, y, w, h, isDown, isOver);
}

// Works as drawWhiteNote does but looks up its own name, so a script can replace the black keys
// alone and leave the white ones to the built-in look.
void ScriptedLookAndFeel::Laf::drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber,
                                              juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver)
{
    static const juce::Identifier name ("drawBlackNote");

    if (functionDefined (name) && callScripted (g, name, makeKeyObject (state, midiNoteNumber, x, y, w, h, isDown, isOver), keyboard))
        return;

    CustomKeyboardState::LookAndFeelBase::drawBlackNote (state, keyboard, midiNoteNumber, g, x, y, w, h, isDown, isOver);
}

//==============================================================================
namespace
{
    /** The keys every slider-pack function starts with: the pack's name, even when empty,
        then its four colours.
    */
    juce::DynamicObject* createSliderPackObject (SliderPack& s)
    {
        using Laf = ScriptedLookAndFeel::Laf;
        // Returned as a raw pointer without an owner. The caller has to put it in a var before
        // passing it on: if a temporary var were created from it and destroyed first, the
        // reference count would fall to zero and the object would be deleted.
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("id", s.getName());
        Laf::setColourOrBlack (obj, "bgColour", s, juce::Slider::backgroundColourId);
        Laf::setColourOrBlack (obj, "itemColour", s, juce::Slider::thumbColourId);
        Laf::setColourOrBlack (obj, "itemColour2", s, juce::Slider::textBoxOutlineColourId);
        Laf::setColourOrBlack (obj, "textColour", s, juce::Slider::trackColourId);
        return obj;
    }

    /** A pack without a data object shows no index. */
    int getDisplayedIndex (SliderPack& s)
    {
        auto* d = s.getData();
        // With a data object the index comes from there, so the script sees the same value the
        // data reports; -1 lets it skip the highlight.
        return d != nullptr ? d->getNextIndexToDisplay() : -1;
    }
}

void ScriptedLookAndFeel::Laf::drawSliderPackBackground (juce::Graphics& g, SliderPack& s)
{
    static const juce::Identifier name ("drawSliderPackBackground");

    if (functionDefined (name))
    {
        auto* obj = createSliderPackObject (s);
        juce::var props (obj);
        // The shared keys are already in place, so these follow the id and the colours. The index
        // comes from the pack's data here, whereas the flash overlay fills displayIndex with the
        // slider it was called for.
        obj->setProperty ("numSliders", s.getNumSliders());
        obj->setProperty ("displayIndex", getDisplayedIndex (s));
        obj->setProperty ("area", toEditorArea (s.getLocalBounds().toFloat()));

        if (callScripted (g, name, props, &s))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackBackground (g, s);
}

// Called for one flashing slider, with intensity passed on as given. The script gets a column
// instead of the slider's own rectangle: bounds of x 40, y 60, width 20 and height 30 in a pack
// 100 high become [40, 0, 20, 100]. The built-in method receives the original bounds.
void ScriptedLookAndFeel::Laf::drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& s, int sliderIndex,
                                                           juce::Rectangle<int> sliderBounds, float intensity)
{
    static const juce::Identifier name ("drawSliderPackFlashOverlay");

    if (functionDefined (name))
    {
        auto* obj = createSliderPackObject (s);
        juce::var props (obj);
        obj->setProperty ("numSliders", s.getNumSliders());
        obj->setProperty ("displayIndex", sliderIndex);
        // The value is read only if the pack has a data object, otherwise it is 0. The test comes
        // first so that getValue is not asked for a value without data.
        obj->setProperty ("value", s.getData() != nullptr ? s.getValue (sliderIndex) : 0.0);
        obj->setProperty ("intensity", (double) intensity);

        // The flashed slider's column over the whole height of the pack.
        obj->setProperty ("area", toEditorArea (juce::Rectangle<int> (sliderBounds.getX(), 0, sliderBounds.getWidth(),
                                                                      s.getHeight()).toFloat()));

        if (callScripted (g, name, props, &s))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackFlashOverlay (g, s, sliderIndex, sliderBounds, intensity);
}

// Passes the line as four separate numbers and sets no area. The keys are listed as x1, x2, y1,
// y2, so the start point is x1 with y1, not the first two keys.
void ScriptedLookAndFeel::Laf::drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> lineToDraw)
{
    static const juce::Identifier name ("drawSliderPackRightClickLine");

    if (functionDefined (name))
    {
        auto* obj = createSliderPackObject (s);
        juce::var props (obj);
        obj->setProperty ("x1", (double) lineToDraw.getStartX());
        obj->setProperty ("x2", (double) lineToDraw.getEndX());
        obj->setProperty ("y1", (double) lineToDraw.getStartY());
        obj->setProperty ("y2", (double) lineToDraw.getEndY());

        if (callScripted (g, name, props, &s))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackRightClickLine (g, s, lineToDraw);
}

// Index and value are taken from the slider being dragged at the time of painting, while the text
// comes ready-made from the caller. A script can therefore show the given text or format the
// number itself.
void ScriptedLookAndFeel::Laf::drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& textToDraw)
{
    static const juce::Identifier name ("drawSliderPackTextPopup");

    if (functionDefined (name))
    {
        auto* obj = createSliderPackObject (s);
        juce::var props (obj);
        obj->setProperty ("index", s.getCurrentlyDraggedSlider());
        obj->setProperty ("value", s.getCurrentlyDraggedSliderValue());
        obj->setProperty ("area", toEditorArea (s.getLocalBounds().toFloat()));
        obj->setProperty ("text", textToDraw);

        if (callScripted (g, name, props, &s))
            return;
    }

    SliderPack::LookAndFeelMethods::drawSliderPackTextPopup (g, s, textToDraw);
}

//==============================================================================
namespace
{
    /** The four colours of a table's look-and-feel data, always in this order. */
    juce::DynamicObject* createTableListObject (const ScriptTableListModel::LookAndFeelData& d)
    {
        // As with the slider packs, the pointer has no owner yet and must be wrapped in a var by
        // the caller. The colours come from the data struct and not from a component, so these
        // functions work where no component is at hand.
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("bgColour", (juce::int64) d.bgColour.getARGB());
        // The struct numbers its item colours from 1, but the script's keys are itemColour and
        // itemColour2, as elsewhere in the scripted look.
        obj->setProperty ("itemColour", (juce::int64) d.itemColour1.getARGB());
        obj->setProperty ("itemColour2", (juce::int64) d.itemColour2.getARGB());
        obj->setProperty ("textColour", (juce::int64) d.textColour.getARGB());
        return obj;
    }

    // Builds an area at the origin: 120 by 24 gives [0, 0, 120, 24]. It suits rows, cells and
    // header columns, for which only a size is passed in and drawing starts at their own top left
    // corner.
    juce::var toSizeArea (int width, int height)
    {
        return toEditorArea (juce::Rectangle<int> (width, height).toFloat());
    }
}

void ScriptedLookAndFeel::Laf::drawTableRowBackground (juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& d,
                                                       int rowNumber, int width, int height, bool rowIsSelected, bool rowIsHovered)
{
    static const juce::Identifier name ("drawTableRowBackground");

    if (functionDefined (name))
    {
        auto* obj = createTableListObject (d);
        juce::var props (obj);
        obj->setProperty ("rowIndex", rowNumber);
        obj->setProperty ("selected", rowIsSelected);
        obj->setProperty ("hover", rowIsHovered);
        obj->setProperty ("area", toSizeArea (width, height));

        // The row is drawn from plain data, so there is no component to pass on and callScripted
        // gets a null pointer. The same holds for the table cells.
        if (callScripted (g, name, props, nullptr))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground (g, d, rowNumber, width, height, rowIsSelected, rowIsHovered);
}

// Draws the content of one cell. The selected key describes the whole row, while clicked and hover
// describe this cell only, so a script can combine a row highlight with a cell highlight.
void ScriptedLookAndFeel::Laf::drawTableCell (juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& d,
                                              const juce::String& text, int rowNumber, int columnId, int width, int height,
                                              bool rowIsSelected, bool cellIsClicked, bool cellIsHovered)
{
    static const juce::Identifier name ("drawTableCell");

    if (functionDefined (name))
    {
        auto* obj = createTableListObject (d);
        juce::var props (obj);
        obj->setProperty ("text", text);
        obj->setProperty ("rowIndex", rowNumber);
        // The key is called columnIndex but carries the column id. In JUCE a column id is chosen
        // when the column is added and stays with it when columns are moved, so it need not equal
        // the visible position.
        obj->setProperty ("columnIndex", columnId);
        obj->setProperty ("selected", rowIsSelected);
        obj->setProperty ("clicked", cellIsClicked);
        obj->setProperty ("hover", cellIsHovered);
        obj->setProperty ("area", toSizeArea (width, height));

        if (callScripted (g, name, props, nullptr))
            return;
    }

    ScriptTableListModel::LookAndFeelMethods::drawTableCell (g, d, text, rowNumber, columnId, width, height, rowIsSelected,
                                                             cellIsClicked, cellIsHovered);
}

void ScriptedLookAndFeel::Laf::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    static const juce::Identifier name ("drawTableHeaderBackground");

    if (functionDefined (name))
    {
        // The header callbacks receive no look-and-feel data, unlike the row and cell functions,
        // so it is fetched from the header. This happens only when the script defines the
        // function.
        const auto d = getTableLookAndFeelData (&header);
        auto* obj = createTableListObject (d);
        juce::var props (obj);
        obj->setProperty ("area", toEditorArea (header.getLocalBounds().toFloat()));

        if (callScripted (g, name, props, &header))
            return;
    }

    // The fallback for the header is a separate function of this class instead of a base class
    // call; the column header below follows the same pattern.
    drawDefaultTableHeaderBackground (g, header);
}

// Called for one column of the header. The last parameter is left unnamed because neither the
// script object nor the fallback uses it.
void ScriptedLookAndFeel::Laf::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                      const juce::String& columnName, int columnId, int width, int height,
                                                      bool isMouseOver, bool isMouseDown, int)
{
    static const juce::Identifier name ("drawTableHeaderColumn");

    if (functionDefined (name))
    {
        const auto d = getTableLookAndFeelData (&header);
        auto* obj = createTableListObject (d);
        juce::var props (obj);
        obj->setProperty ("text", columnName);
        obj->setProperty ("columnIndex", columnId);
        obj->setProperty ("hover", isMouseOver);
        obj->setProperty ("down", isMouseDown);
        // The sort state belongs to the whole table, so each column gets the same two values. A
        // script shows its sort arrow where sortColumnId equals columnIndex, and takes the
        // direction from sortForwards.
        obj->setProperty ("sortColumnId", d.sortColumnId);
        obj->setProperty ("sortForwards", d.sortForwards);
        obj->setProperty ("area", toSizeArea (width, height));

        if (callScripted (g, name, props, &header))
            return;
    }

    // The default drawing gets neither the hover nor the pressed state, so only a scripted header
    // can react to the mouse through these arguments.
    drawDefaultTableHeaderColumn (g, header, columnName, columnId, width, height);
}

} // namespace orvo::ScriptingObjects
