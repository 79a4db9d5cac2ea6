/*
 * Lets a script take over how display components are painted, with the built-in look as the
 * fallback. A draw method checks that the script defines a function of its name, packs its
 * arguments into a property object and passes that to callScripted; if the call reports success
 * the method returns, otherwise the matching LookAndFeelMethods call runs with the original
 * arguments. The property objects are reference counted, so each is put in a var before it is
 * handed on. Three methods work differently: the icon is drawn into an image of its own, while the
 * message style and the popup item size are read from the script's return value.
 */
#include "scripting/components/ScriptedLookAndFeel.h"
#include "engine/main_controller/MainController.h"

#include "engine/processors/base/Processor.h"
#include "scripting/components/PathObject.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo::ScriptingObjects
{

// The scripted drawing of the data displays: the filter graph and its drag handles, the
// ring-buffer analysers, the peak meter, the flexible envelope graph and the message icons.

namespace
{
    using Laf = ScriptedLookAndFeel::Laf;

    // The script gets a plain array in the order x, y, width, height, not right and bottom edges.
    // A rectangle at 10, 20 with a size of 300 by 150 arrives as [10, 20, 300, 150]. Scripts read
    // these by position, so the order must stay.
    juce::var displayArea (juce::Rectangle<float> r)
    {
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    // Two elements, x first, so a script reads p[0] and p[1]; the envelope graph uses this for its
    // curve point and its position marker.
    juce::var displayPoint (juce::Point<float> p)
    {
        return juce::Array<juce::var> { p.x, p.y };
    }

    /** A properties object that starts with the component's id, when it has one. */
    juce::var startDisplayObject (juce::Component& c)
    {
        // The var takes a reference straight after the allocation and becomes the owner. Callers
        // fetch the raw pointer again with getDynamicObject, which stays valid only while a var
        // such as the returned one is alive.
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        Laf::setIdProperty (obj, c);
        return props;
    }

    // Used for both the graph and its drag overlay. The colours are looked up on whichever
    // component is passed in, so the two can show a script different values under the same keys.
    void setFilterColours (juce::DynamicObject* obj, juce::Component& c)
    {
        Laf::setColourOrBlack (obj, "bgColour", c, 0x400);
        Laf::setColourOrBlack (obj, "itemColour1", c, 0x401);
        Laf::setColourOrBlack (obj, "itemColour2", c, 0x402);
        Laf::setColourOrBlack (obj, "itemColour3", c, 0x403);
        Laf::setColourOrBlack (obj, "textColour", c, 0x404);
    }

    // The fill colour arrives as itemColour1 and the line colour as itemColour2. There is no
    // textColour key here, unlike in the filter's set.
    void setAnalyserColours (juce::DynamicObject* obj, juce::Component& c)
    {
        Laf::setColourOrBlack (obj, "bgColour", c, RingBufferComponentBase::bgColour);
        Laf::setColourOrBlack (obj, "itemColour1", c, RingBufferComponentBase::fillColour);
        Laf::setColourOrBlack (obj, "itemColour2", c, RingBufferComponentBase::lineColour);
    }

    void setFlexColours (juce::DynamicObject* obj, juce::Component& c)
    {
        Laf::setColourOrBlack (obj, "bgColour", c, 0xc);
        Laf::setColourOrBlack (obj, "itemColour", c, 0xd);
        Laf::setColourOrBlack (obj, "itemColour2", c, 0xe);
        // The literal is too large for a positive int, so the cast turns it into the negative int
        // with the same bits. Colour ids in JUCE are ints, and the lookup matches on that exact
        // value.
        Laf::setColourOrBlack (obj, "textColour", c, (int) 0xff123536u);
    }

    /** The id of the processor of the nearest enclosing processor panel; the search stops at
        that panel, and a panel without a processor gives no key.
    */
    void setEnclosingProcessorId (juce::DynamicObject* obj, juce::Component& c)
    {
        // The search begins at the parent of c, so a component that is itself such a panel does
        // not find itself.
        if (auto* panel = c.findParentComponentOfClass<PanelWithProcessorConnection>())
            if (auto* p = panel->getConnectedProcessor())
                obj->setProperty ("processorId", p->getId());
    }
}

// Wraps a path so that a script can hold it. The object needs the script processor of the look and
// feel it belongs to; when getForCall yields nothing, the result is a void var, and callers still
// set their key with that value.
juce::var ScriptedLookAndFeel::Laf::createPathObject (const juce::Path& p)
{
    if (auto o = getForCall())
    {
        auto* po = new PathObject (o->getScriptProcessor());
        // The var holds a reference before setPath runs, so the new object has an owner from here
        // on and lives as long as the script or the property object refers to it.
        juce::var path (po);
        po->setPath (p);
        return path;
    }

    return {};
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawFilterBackground (juce::Graphics& g, FilterGraph& fg)
{
    // The static is built on the first call and reused, so repainting does not look the string up
    // again. Its text is the function name searched for in the script; changing it would stop
    // existing scripts from being called.
    static const juce::Identifier name ("drawFilterBackground");

    if (functionDefined (name))
    {
        auto props = startDisplayObject (fg);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (fg.getLocalBounds().toFloat()));
        setFilterColours (obj, fg);

        // A false result means nothing was drawn by the script, so control drops out of the block
        // to the built-in drawing below. Returning here on success keeps the built-in look from
        // painting over the scripted one.
        if (callScripted (g, name, props, &fg))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterBackground (g, fg);
}

// Gives the script two rectangles: area is the whole graph component, pathArea is the bounding box
// of the curve itself. A script that scales or fills by the curve's extent needs the second one.
void ScriptedLookAndFeel::Laf::drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p)
{
    static const juce::Identifier name ("drawFilterPath");

    if (functionDefined (name))
    {
        auto props = startDisplayObject (fg);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (fg.getLocalBounds().toFloat()));
        obj->setProperty ("path", createPathObject (p));
        obj->setProperty ("pathArea", displayArea (p.getBounds()));
        setFilterColours (obj, fg);

        if (callScripted (g, name, props, &fg))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterPath (g, fg, p);
}

// The grid arrives under the key grid instead of path, and without a pathArea; the script gets
// only the component's area to place it by.
void ScriptedLookAndFeel::Laf::drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& gridPath)
{
    static const juce::Identifier name ("drawFilterGridLines");

    if (functionDefined (name))
    {
        auto props = startDisplayObject (fg);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (fg.getLocalBounds().toFloat()));
        obj->setProperty ("grid", createPathObject (gridPath));
        setFilterColours (obj, fg);

        if (callScripted (g, name, props, &fg))
            return;
    }

    FilterGraph::LookAndFeelMethods::drawFilterGridLines (g, fg, gridPath);
}

// Draws one handle per call, with index telling the script which. Here area is the overlay's whole
// bounds and handle is the rectangle of this one handle. The id and the colours come from the
// overlay, not from the filter graph beneath it.
void ScriptedLookAndFeel::Laf::drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                                     juce::Rectangle<float> handleBounds, const FilterDragOverlay::DragHandleState& d)
{
    static const juce::Identifier name ("drawFilterDragHandle");

    if (functionDefined (name))
    {
        auto props = startDisplayObject (overlay);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (overlay.getLocalBounds().toFloat()));
        obj->setProperty ("index", index);
        obj->setProperty ("handle", displayArea (handleBounds));
        obj->setProperty ("selected", d.selected);
        obj->setProperty ("enabled", d.enabled);
        obj->setProperty ("drag", d.down);
        obj->setProperty ("hover", d.hover);
        obj->setProperty ("frequency", (double) d.frequency);
        obj->setProperty ("Q", (double) d.q);
        obj->setProperty ("gain", (double) d.gain);
        obj->setProperty ("type", d.type);
        setFilterColours (obj, overlay);

        if (callScripted (g, name, props, &overlay))
            return;
    }

    FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle (g, overlay, index, handleBounds, d);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& display, juce::Rectangle<float> area)
{
    static const juce::Identifier name ("drawAnalyserBackground");

    // The display type is not known here to be a component, so the cast checks it at run time. Id,
    // colours and the script call all need a component; a display that is not one skips the script
    // and gets the built-in drawing.
    if (auto* c = dynamic_cast<juce::Component*> (&display); c != nullptr && functionDefined (name))
    {
        auto props = startDisplayObject (*c);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (area));
        setAnalyserColours (obj, *c);

        if (callScripted (g, name, props, c))
            return;
    }

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserBackground (g, display, area);
}

// Takes area from the component's own bounds, whereas drawAnalyserBackground forwards the
// rectangle it was given. The path's bounding box travels separately as pathArea.
void ScriptedLookAndFeel::Laf::drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& p)
{
    static const juce::Identifier name ("drawAnalyserPath");

    if (auto* c = dynamic_cast<juce::Component*> (&display); c != nullptr && functionDefined (name))
    {
        auto props = startDisplayObject (*c);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (c->getLocalBounds().toFloat()));
        obj->setProperty ("path", createPathObject (p));
        obj->setProperty ("pathArea", displayArea (p.getBounds()));
        setAnalyserColours (obj, *c);

        if (callScripted (g, name, props, c))
            return;
    }

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserPath (g, display, p);
}

void ScriptedLookAndFeel::Laf::drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& grid)
{
    static const juce::Identifier name ("drawAnalyserGrid");

    if (auto* c = dynamic_cast<juce::Component*> (&display); c != nullptr && functionDefined (name))
    {
        auto props = startDisplayObject (*c);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (c->getLocalBounds().toFloat()));
        obj->setProperty ("grid", createPathObject (grid));
        setAnalyserColours (obj, *c);

        if (callScripted (g, name, props, c))
            return;
    }

    RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid (g, display, grid);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeaks, int numChannels,
                                                    bool isVertical, float segmentSize, float paddingSize, juce::Component* c)
{
    static const juce::Identifier name ("drawMatrixPeakMeter");

    // The component is optional for this method. Without one there is no id, area or colour to
    // report, so the script is skipped and the null pointer goes on to the built-in method with
    // the other arguments.
    if (c != nullptr && functionDefined (name))
    {
        auto props = startDisplayObject (*c);
        auto* obj = props.getDynamicObject();

        juce::Array<juce::var> peaks, maxima;

        // The null test sits in the loop condition, so a missing pointer leaves the array empty
        // instead of being read. With two channels and no maxPeaks, the script sees numChannels 2,
        // two peaks and an empty maxPeaks array, and should check the length before indexing. Both
        // pointers must otherwise hold at least numChannels values.
        for (int i = 0; i < numChannels && peakValues != nullptr; ++i)
            peaks.add (peakValues[i]);

        for (int i = 0; i < numChannels && maxPeaks != nullptr; ++i)
            maxima.add (maxPeaks[i]);

        obj->setProperty ("area", displayArea (c->getLocalBounds().toFloat()));
        obj->setProperty ("numChannels", numChannels);
        // The arrays are copied into the vars at this point, so they have to be filled beforehand.
        obj->setProperty ("peaks", peaks);
        obj->setProperty ("maxPeaks", maxima);
        obj->setProperty ("isVertical", isVertical);
        obj->setProperty ("segmentSize", (double) segmentSize);
        obj->setProperty ("paddingSize", (double) paddingSize);
        setEnclosingProcessorId (obj, *c);
        setColourOrBlack (obj, "bgColour", *c, 0x0);
        setColourOrBlack (obj, "itemColour", *c, 0x2);
        setColourOrBlack (obj, "itemColour2", *c, 0x1);
        setColourOrBlack (obj, "textColour", *c, 0x3);

        if (callScripted (g, name, props, c))
            return;
    }

    MatrixPeakMeter::LookAndFeelMethods::drawMatrixPeakMeter (g, peakValues, maxPeaks, numChannels, isVertical, segmentSize,
                                                              paddingSize, c);
}

//==============================================================================
namespace
{
    /** The wavetable display's keys after its own: the processor, the panel type, the colours. */
    void finishWavetableObject (juce::DynamicObject* obj, WaterfallComponent& wc)
    {
        // Callers add their own keys first and then call this. A key set earlier under one of
        // these names would be replaced, as setting an existing property overwrites its value.
        setEnclosingProcessorId (obj, wc);
        Laf::addParentFloatingTile (obj, wc);
        Laf::setColourOrBlack (obj, "bgColour", wc, WaterfallComponent::backgroundColour);
        Laf::setColourOrBlack (obj, "itemColour", wc, WaterfallComponent::lineColour);
        Laf::setColourOrBlack (obj, "itemColour2", wc, WaterfallComponent::frameColour);
        Laf::setColourOrBlack (obj, "textColour", wc, WaterfallComponent::textColour);
    }
}

void ScriptedLookAndFeel::Laf::drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wc, bool isEmpty)
{
    static const juce::Identifier name ("drawWavetableBackground");

    if (functionDefined (name))
    {
        auto props = startDisplayObject (wc);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (wc.getLocalBounds().toFloat()));
        obj->setProperty ("isEmpty", isEmpty);
        finishWavetableObject (obj, wc);

        if (callScripted (g, name, props, &wc))
            return;
    }

    WaterfallComponent::LookAndFeelMethods::drawWavetableBackground (g, wc, isEmpty);
}

// Called with one table's path and its index. Here area is the bounding box of that path, while
// drawWavetableBackground reports the whole component under the same key. Comparing tableIndex
// with currentTableIndex lets a script highlight the current table.
void ScriptedLookAndFeel::Laf::drawWavetablePath (juce::Graphics& g, WaterfallComponent& wc, const juce::Path& p, int tableIndex,
                                                  bool isStereo, int currentTableIndex, int numTables)
{
    static const juce::Identifier name ("drawWavetablePath");

    if (functionDefined (name))
    {
        auto props = startDisplayObject (wc);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("area", displayArea (p.getBounds()));
        obj->setProperty ("path", createPathObject (p));
        obj->setProperty ("tableIndex", tableIndex);
        obj->setProperty ("isStereo", isStereo);
        obj->setProperty ("currentTableIndex", currentTableIndex);
        obj->setProperty ("numTables", numTables);
        finishWavetableObject (obj, wc);

        if (callScripted (g, name, props, &wc))
            return;
    }

    WaterfallComponent::LookAndFeelMethods::drawWavetablePath (g, wc, p, tableIndex, isStereo, currentTableIndex, numTables);
}

//==============================================================================
namespace
{
    /** The keys every envelope graph object starts with; pathArea only for the full path. */
    juce::var makeFlexObject (flex_ahdsr_base::FlexAhdsrGraph& graph, bool withPathArea)
    {
        auto props = startDisplayObject (graph);
        auto* obj = props.getDynamicObject();
        const auto b = graph.getLocalBounds().toFloat();
        obj->setProperty ("area", displayArea (b));

        // The path area is the component inset by 10 on each side: a graph of 200 by 100 at the
        // origin gives [10, 10, 180, 80]. The lower limit of 0 matters for small graphs, as a
        // width of 12 would otherwise become -8.
        if (withPathArea)
            obj->setProperty ("pathArea", displayArea ({ b.getX() + 10.0f, b.getY() + 10.0f,
                                                    juce::jmax (0.0f, b.getWidth() - 20.0f),
                                                    juce::jmax (0.0f, b.getHeight() - 20.0f) }));

        setFlexColours (obj, graph);
        return props;
    }
}

void ScriptedLookAndFeel::Laf::drawFlexAhdsrBackground (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph)
{
    static const juce::Identifier name ("drawFlexAhdsrBackground");

    // The order of the two conditions matters: the property object is built as an argument of the
    // second one, so nothing is allocated when the script does not define the function.
    if (functionDefined (name) && callScripted (g, name, makeFlexObject (graph, false), &graph))
        return;

    flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrBackground (g, graph);
}

// The segment's index reaches the script under the key state, as it also does for the curve point
// and the position. The path is the one passed for this segment, not the graph's full path.
void ScriptedLookAndFeel::Laf::drawFlexAhdsrSegment (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph, int index,
                                                     const juce::Path& p, bool hover, bool active)
{
    static const juce::Identifier name ("drawFlexAhdsrSegment");

    if (functionDefined (name))
    {
        auto props = makeFlexObject (graph, false);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("state", index);
        obj->setProperty ("hover", hover);
        obj->setProperty ("active", active);
        obj->setProperty ("path", createPathObject (p));

        if (callScripted (g, name, props, &graph))
            return;
    }

    flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrSegment (g, graph, index, p, hover, active);
}

void ScriptedLookAndFeel::Laf::drawFlexAhdsrFullPath (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph)
{
    static const juce::Identifier name ("drawFlexAhdsrFullPath");

    if (functionDefined (name))
    {
        auto props = makeFlexObject (graph, true);
        // The path is read from the graph because this method receives none as an argument. It
        // must therefore be up to date in the graph before painting.
        props.getDynamicObject()->setProperty ("path", createPathObject (graph.fullPath));

        if (callScripted (g, name, props, &graph))
            return;
    }

    flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrFullPath (g, graph);
}

void ScriptedLookAndFeel::Laf::drawFlexAhdsrCurvePoint (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph, int index,
                                                        juce::Point<float> p, bool hover, bool down)
{
    static const juce::Identifier name ("drawFlexAhdsrCurvePoint");

    if (functionDefined (name))
    {
        auto props = makeFlexObject (graph, false);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("state", index);
        obj->setProperty ("curvePoint", displayPoint (p));
        obj->setProperty ("hover", hover);
        obj->setProperty ("down", down);

        if (callScripted (g, name, props, &graph))
            return;
    }

    flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrCurvePoint (g, graph, index, p, hover, down);
}

// Sends the marker's point together with the graph's full path, so a script can redraw part of the
// curve around the marker. The built-in version receives only the graph, the index and the point.
void ScriptedLookAndFeel::Laf::drawFlexAhdsrPosition (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph, int index,
                                                      juce::Point<float> p)
{
    static const juce::Identifier name ("drawFlexAhdsrPosition");

    if (functionDefined (name))
    {
        auto props = makeFlexObject (graph, false);
        auto* obj = props.getDynamicObject();
        obj->setProperty ("state", index);
        obj->setProperty ("pointOnPath", displayPoint (p));
        obj->setProperty ("path", createPathObject (graph.fullPath));

        if (callScripted (g, name, props, &graph))
            return;
    }

    flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrPosition (g, graph, index, p);
}

void ScriptedLookAndFeel::Laf::drawFlexAhdsrText (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph, const juce::String& text)
{
    static const juce::Identifier name ("drawFlexAhdsrText");

    if (functionDefined (name))
    {
        auto props = makeFlexObject (graph, false);
        props.getDynamicObject()->setProperty ("text", text);

        if (callScripted (g, name, props, &graph))
            return;
    }

    flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods::drawFlexAhdsrText (g, graph, text);
}

//==============================================================================
juce::Image ScriptedLookAndFeel::Laf::getIconForType (int type)
{
    // Fetched before anything else because it serves twice: it is the answer when no script draws,
    // and its size sets the size of the image the script draws into.
    auto builtIn = MessageWithIcon::LookAndFeelMethods::getIconForType (type);

    if (get() == nullptr)
        return builtIn;

    static const juce::StringArray typeNames { "Info", "Warning", "Question", "Error" };

    auto* obj = new juce::DynamicObject();
    juce::var props (obj);
    // The script gets the kind as a name: type 1 becomes "Warning", and a number outside 0 to 3
    // becomes an empty text.
    obj->setProperty ("type", juce::isPositiveAndBelow (type, typeNames.size()) ? typeNames[type] : juce::String());
    obj->setProperty ("area", displayArea ({ 0.0f, 0.0f, (float) builtIn.getWidth(), (float) builtIn.getHeight() }));

    // An image of no size cannot be drawn into; the script still decides about the icon.
    juce::Image img (juce::Image::ARGB, juce::jmax (1, builtIn.getWidth()), juce::jmax (1, builtIn.getHeight()), true);

    bool drew = false;

    {
        // The inner block ends the graphics context before the image is used, so that drawing is
        // finished by the time it is returned. The component argument is null, as no component is
        // involved.
        juce::Graphics g (img);
        drew = callScripted (g, "drawAlertWindowIcon", props, nullptr);
    }

    if (! drew)
        return builtIn;

    if ((int) obj->getProperty ("type") == -1 || builtIn.isNull())
        return {};

    return img;
}

//==============================================================================
MessageWithIcon::MessageStyleData ScriptedLookAndFeel::Laf::getMessageStyleData()
{
    static const juce::Identifier name ("getAlertWindowMarkdownStyleData");

    // Starts from the built-in style, which is returned unchanged on each early exit and is also
    // what the script receives as its argument.
    auto style = MessageWithIcon::LookAndFeelMethods::getMessageStyleData();

    if (! functionDefined (name))
        return style;

    auto o = getForCall();

    if (o == nullptr)
        return style;

    auto* obj = new juce::DynamicObject();
    juce::var arg (obj);
    // An opaque colour does not fit a positive 32-bit int: opaque black is 4278190080. The 64-bit
    // type keeps the value positive for the script.
    obj->setProperty ("textColour", (juce::int64) style.textColour.getARGB());
    obj->setProperty ("codeColour", (juce::int64) style.codeColour.getARGB());
    obj->setProperty ("linkColour", (juce::int64) style.linkColour.getARGB());
    obj->setProperty ("headlineColour", (juce::int64) style.headlineColour.getARGB());
    obj->setProperty ("headlineFont", style.boldFont.getTypefaceName());
    obj->setProperty ("font", style.font.getTypefaceName());
    obj->setProperty ("fontSize", (double) style.fontSize);

    // The local result keeps the returned object alive. The pointer r and the two lambdas below
    // refer to that object without owning it, so they must not outlive this variable.
    const auto result = o->callWithoutGraphics (name, &arg, 1);
    auto* r = result.getDynamicObject();

    if (r == nullptr)
        return style;

    // A text is hexadecimal after "0x", else decimal; a number is the ARGB value; anything
    // else, and a missing key, is transparent black.
    const auto readColour = [r] (const char* key)
    {
        const auto colour = r->getProperty (key);

        if (colour.isString())
        {
            // "0xFF00FF00" loses its first two characters and is read as hexadecimal, giving
            // opaque green; "4278190080" is read as decimal, giving opaque black. The 64-bit
            // readers are needed because both values exceed the range of a signed int.
            const auto text = colour.toString();
            return juce::Colour ((juce::uint32) (text.startsWithIgnoreCase ("0x") ? text.substring (2).getHexValue64()
                                                                                  : text.getLargeIntValue()));
        }

        // The step through a 64-bit integer also handles negative numbers: -1 keeps its low 32
        // bits and becomes 0xFFFFFFFF, opaque white.
        if (colour.isInt() || colour.isInt64() || colour.isDouble())
            return juce::Colour ((juce::uint32) (juce::int64) colour);

        return juce::Colour();
    };

    const auto readFontName = [r] (const char* key)
    {
        return r->hasProperty (key) ? r->getProperty (key).toString() : juce::String ("Default");
    };

    // From here the returned object replaces the style instead of being merged into it. A key the
    // script leaves out does not keep its built-in value, so a script that wants to change one
    // entry should return the others as well.
    style.textColour = readColour ("textColour");
    style.linkColour = readColour ("linkColour");
    style.codeColour = readColour ("codeColour");
    style.headlineColour = readColour ("headlineColour");

    auto* mc = getMainController();

    // The headline font keeps the built-in headline height and only changes its typeface. It has
    // to be set before the normal font, which takes its height from it. Without a main controller
    // both fonts stay as they were.
    if (mc != nullptr)
        style.boldFont = mc->createFontByName (readFontName ("headlineFont"), style.boldFont.getHeight());

    style.fontSize = r->hasProperty ("fontSize") ? (float) (double) r->getProperty ("fontSize") : 0.0f;

    // The normal font takes the headline font's height, as the headline font sets the line.
    if (mc != nullptr)
        style.font = mc->createFontByName (readFontName ("font"), style.boldFont.getHeight());

    return style;
}

// The two sizes are output parameters. The script may return an array of width and height, or a
// single number for the height; any other result, or no script, leaves the decision to the base
// class.
void ScriptedLookAndFeel::Laf::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                          int& idealWidth, int& idealHeight)
{
    static const juce::Identifier name ("getIdealPopupMenuItemSize");

    if (functionDefined (name))
    {
        if (auto o = getForCall())
        {
            auto* obj = new juce::DynamicObject();
            juce::var arg (obj);
            obj->setProperty ("text", text);
            obj->setProperty ("isSeparator", isSeparator);
            obj->setProperty ("standardMenuHeight", standardMenuItemHeight);

            const auto result = o->callWithoutGraphics (name, &arg, 1);

            // An array too short to hold both sizes is as unusable as a string.
            if (auto* a = result.getArray(); a != nullptr && a->size() >= 2)
            {
                // Going through double accepts whole and fractional numbers alike, and the int
                // cast drops the fraction: [180.7, 24] gives 180 by 24.
                idealWidth = (int) (double) a->getReference (0);
                idealHeight = (int) (double) a->getReference (1);
                return;
            }

            if (result.isInt() || result.isInt64() || result.isDouble())
            {
                // A single number sets only the height; idealWidth keeps whatever value the caller
                // passed in.
                idealHeight = (int) (double) result;
                return;
            }
        }
    }

    GlobalOrvoLookAndFeel::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

} // namespace orvo::ScriptingObjects
