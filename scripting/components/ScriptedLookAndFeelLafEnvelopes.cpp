/*
 * Lets a script function take over the drawing of the envelope graph and the MIDI drop area, with
 * the built-in drawing as the fallback. The drawing methods share one path: test whether the
 * script defines the function, pack the component's state into an object, and call the script with
 * it. A true result from callScripted ends the method, while a missing function or a false result
 * leads to the base class drawing. The thumbnail method follows a similar path but draws nothing:
 * it hands default options to the script and reads the answer back.
 */
#include "scripting/components/ScriptedLookAndFeel.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

namespace orvo::ScriptingObjects
{

// The scripted drawing of the envelope graph and the MIDI file drop area, and the thumbnail's
// render options.

namespace
{
    // A template so that integer component bounds and float path bounds both work. The four
    // numbers keep the rectangle's own number type, in the order x, y, width, height.
    template <typename RectangleType>
    juce::var toEnvelopeArea (RectangleType r)
    {
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    // Shared by the background, path and ball callbacks, so a script finds the same four colour
    // keys in each. The ids are the graph's own 0 to 3; the MIDI dropper uses other ids for the
    // same key names.
    void setAhdsrGraphColours (juce::DynamicObject* obj, AhdsrGraph& graph)
    {
        using Laf = ScriptedLookAndFeel::Laf;
        Laf::setColourOrBlack (obj, "bgColour", graph, 0);
        Laf::setColourOrBlack (obj, "itemColour", graph, 1);
        Laf::setColourOrBlack (obj, "itemColour2", graph, 2);
        Laf::setColourOrBlack (obj, "itemColour3", graph, 3);
    }

    /** The graph's envelope state, which it keeps as the ball's position. */
    int getAhdsrState (const AhdsrGraph& graph)
    {
        // The cast drops any fraction, so a position of 2.7 would reach the script as state 2.
        return (int) graph.getBallPosition();
    }
}

void ScriptedLookAndFeel::Laf::drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph)
{
    // Static, so the identifier is built on the first call only and later repaints skip the string
    // lookup. The text is the function name a script has to define, so changing it disconnects
    // existing scripts.
    static const juce::Identifier name ("drawAhdsrBackground");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        // The var takes a reference to the new object and so owns it. It must outlive the uses of
        // the raw pointer below, and it releases the object on both the early return and the
        // fallback path.
        juce::var props (obj);
        setIdProperty (obj, graph);
        obj->setProperty ("enabled", graph.isEnabled());
        obj->setProperty ("area", toEnvelopeArea (graph.getBounds()));
        setAhdsrGraphColours (obj, graph);
        addParentFloatingTile (obj, graph);

        if (callScripted (g, name, props, &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground (g, graph);
}

void ScriptedLookAndFeel::Laf::drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    static const juce::Identifier name ("drawAhdsrPath");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, graph);
        obj->setProperty ("enabled", graph.isEnabled());
        obj->setProperty ("isActive", isActive);
        obj->setProperty ("path", createPathObject (p));
        obj->setProperty ("currentState", getAhdsrState (graph));
        // This is the box around the path, not the graph's own area: a path spanning x 0 to 200
        // and y 10 to 90 gives [0, 10, 200, 80]. An empty path gives four zeros.
        obj->setProperty ("area", toEnvelopeArea (p.getBounds()));
        setAhdsrGraphColours (obj, graph);
        addParentFloatingTile (obj, graph);

        // The path object and its bounds exist only for the script. If the call returns false, the
        // built-in drawing below starts again from the untouched path and isActive flag.
        if (callScripted (g, name, props, &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrPath (g, graph, p, isActive);
}

void ScriptedLookAndFeel::Laf::drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> p)
{
    static const juce::Identifier name ("drawAhdsrBall");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, graph);
        // Local bounds start at the origin, so a graph of 200 by 100 gives [0, 0, 200, 100]
        // wherever it sits in its parent.
        obj->setProperty ("area", toEnvelopeArea (graph.getLocalBounds()));
        // The point goes over as a two-element array, x first, rather than as an object with named
        // fields.
        obj->setProperty ("position", juce::Array<juce::var> { p.getX(), p.getY() });
        obj->setProperty ("currentState", getAhdsrState (graph));
        obj->setProperty ("enabled", graph.isEnabled());
        setAhdsrGraphColours (obj, graph);
        addParentFloatingTile (obj, graph);

        if (callScripted (g, name, props, &graph))
            return;
    }

    AhdsrGraph::LookAndFeelMethods::drawAhdsrBall (g, graph, p);
}

//==============================================================================
void ScriptedLookAndFeel::Laf::drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                                MidiFileDragAndDropper& dropper)
{
    static const juce::Identifier name ("drawMidiDropper");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, dropper);
        obj->setProperty ("area", toEnvelopeArea (area));
        // Three separate flags describe the dropper, so a script can tell the mouse being over it,
        // a sequence being held and a drag being in progress apart, even when several are true at
        // once.
        obj->setProperty ("hover", dropper.isHovering());
        obj->setProperty ("active", dropper.hasSequence());
        obj->setProperty ("externalDrag", dropper.isDragging());
        setColourOrBlack (obj, "bgColour", dropper, (int) 0xff123532);
        setColourOrBlack (obj, "itemColour", dropper, (int) 0xff123535);
        setColourOrBlack (obj, "textColour", dropper, (int) 0xff123536);
        // The text is the one handed in by the caller, and the built-in drawing below gets the
        // same string, so both versions can show the same message.
        obj->setProperty ("text", text);

        if (callScripted (g, name, props, &dropper))
            return;
    }

    MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper (g, area, text, dropper);
}

//==============================================================================
OrvoAudioThumbnail::RenderOptions ScriptedLookAndFeel::Laf::getThumbnailRenderOptions (OrvoAudioThumbnail&,
                                                                                       const OrvoAudioThumbnail::RenderOptions& defaultOptions)
{
    static const juce::Identifier name ("getThumbnailRenderOptions");

    // There are three ways back to the defaults: no script function, no object to call it on, and
    // a result that is not an object. The caller therefore gets usable options whatever the script
    // does.
    if (! functionDefined (name))
        return defaultOptions;

    auto o = getForCall();

    if (o == nullptr)
        return defaultOptions;

    // The script receives the current defaults as a filled-in object, so it can change a few
    // entries and return it. Changing the object without returning it has no effect, since only
    // the return value is read.
    auto* obj = new juce::DynamicObject();
    juce::var arg (obj);
    obj->setProperty ("displayMode", defaultOptions.displayMode);
    obj->setProperty ("manualDownSampleFactor", (double) defaultOptions.manualDownSampleFactor);
    obj->setProperty ("drawHorizontalLines", defaultOptions.drawHorizontalLines);
    obj->setProperty ("scaleVertically", defaultOptions.scaleVertically);
    obj->setProperty ("displayGain", (double) defaultOptions.displayGain);
    obj->setProperty ("useRectList", defaultOptions.useRectList);
    obj->setProperty ("forceSymmetry", defaultOptions.forceSymmetry);
    obj->setProperty ("multithreadThreshold", defaultOptions.multithreadThreshold);
    obj->setProperty ("dynamicOptions", defaultOptions.dynamicOptions);

    const auto result = o->callWithoutGraphics (name, &arg, 1);

    if (result.getDynamicObject() == nullptr)
        return defaultOptions;

    // A key missing from the result falls back to its default, so returning only displayGain
    // leaves the other options as they were. A key that is present is converted rather than
    // rejected: text such as "abc" read as an int becomes 0. The key strings must match those
    // written above.
    auto read = [&result] (const char* key, const juce::var& defaultValue)
    {
        return result.getProperty (juce::Identifier (key), defaultValue);
    };

    OrvoAudioThumbnail::RenderOptions options;
    options.displayMode = (int) read ("displayMode", defaultOptions.displayMode);
    options.manualDownSampleFactor = (float) (double) read ("manualDownSampleFactor", (double) defaultOptions.manualDownSampleFactor);
    options.drawHorizontalLines = (bool) read ("drawHorizontalLines", defaultOptions.drawHorizontalLines);
    options.scaleVertically = (bool) read ("scaleVertically", defaultOptions.scaleVertically);
    options.displayGain = (float) (double) read ("displayGain", (double) defaultOptions.displayGain);
    options.useRectList = (bool) read ("useRectList", defaultOptions.useRectList);
    options.forceSymmetry = (int) read ("forceSymmetry", defaultOptions.forceSymmetry);
    options.multithreadThreshold = (int) read ("multithreadThreshold", defaultOptions.multithreadThreshold);
    options.dynamicOptions = (bool) read ("dynamicOptions", defaultOptions.dynamicOptions);

    // The two float options come from script numbers, so they pass through the sanitizer before
    // the caller sees them. The int and bool options need no such step.
    FloatSanitizers::sanitizeFloatNumber (options.manualDownSampleFactor);
    FloatSanitizers::sanitizeFloatNumber (options.displayGain);
    return options;
}

} // namespace orvo::ScriptingObjects
