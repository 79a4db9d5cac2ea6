/*
 * Lets script functions replace the built-in drawing of the preset browser. The draw methods share
 * one path: gather the arguments and the browser colours into a properties object, hand it to
 * callScripted under the method's own name, and return if that reports true. Otherwise control
 * falls through to the PresetBrowserLookAndFeelMethods version, which gets the arguments
 * unchanged. The icon method differs in that it calls the script without a graphics context and
 * expects a path object back. The property keys are what script functions read, so renaming one
 * breaks scripts that use it.
 */
#include "scripting/components/ScriptedLookAndFeel.h"

#include "scripting/components/PathObject.h"
#include "ui/controls/preset_browser/PresetBrowserColumn.h"
#include "ui/controls/preset_browser/PresetBrowserExpansionColumn.h"

namespace orvo::ScriptingObjects
{

// The scripted drawing of the preset browser. Its colours are the four the look-and-feel keeps
// for the browser, not colours of the components.

namespace
{
    // Scripts get a rectangle as a plain array [x, y, width, height], so a 200 x 30 area at (10,
    // 40) arrives as [10, 40, 200, 30].
    juce::var toBrowserArea (juce::Rectangle<int> r)
    {
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    // The colours travel as 64-bit integers because an opaque ARGB value doesn't fit a signed
    // 32-bit one: opaque black, 0xff000000, stays 4278190080 here but would turn into -16777216 as
    // an int.
    void setBrowserColours (juce::DynamicObject* obj, const PresetBrowserLookAndFeelMethods& m)
    {
        obj->setProperty ("bgColour", (juce::int64) m.backgroundColour.getARGB());
        obj->setProperty ("itemColour", (juce::int64) m.highlightColour.getARGB());
        obj->setProperty ("itemColour2", (juce::int64) m.modalBackgroundColour.getARGB());
        obj->setProperty ("textColour", (juce::int64) m.textColour.getARGB());
    }

    /** The index of the column the browser asks about: the expansion column's is -1. */
    int getColumnIndexOf (juce::Component& column)
    {
        // The browser passes its columns as plain components, so the cast tells them apart.
        // Whatever isn't a PresetBrowserColumn gets the expansion column's index, without a
        // further check of its type.
        if (auto* c = dynamic_cast<PresetBrowserColumn*> (&column))
            return c->getColumnIndex();

        return PresetBrowserExpansionColumn::columnIndex;
    }

    /** A new properties object with its own keys set first and the colours after them. */
    template <typename SetOwnKeys>
    juce::var makeBrowserObject (const PresetBrowserLookAndFeelMethods& m, SetOwnKeys&& setOwnKeys)
    {
        auto* obj = new juce::DynamicObject();
        // The var takes a counted reference to the new object at once and so owns it; the raw
        // pointer stays valid for the two steps below because props is still in scope. As the
        // colours come last, they would overwrite an own key of the same name.
        juce::var props (obj);
        setOwnKeys (obj);
        setBrowserColours (obj, m);
        return props;
    }
}

// Asks the script for the icon's path and uses the built-in icon when there is no such function,
// no object to call it on, or a result that isn't a PathObject. A script can therefore replace a
// few icons and return nothing for the others.
juce::Path ScriptedLookAndFeel::Laf::createPresetBrowserIcons (const juce::String& id)
{
    static const juce::Identifier name ("createPresetBrowserIcons");

    if (functionDefined (name))
    {
        if (auto o = getForCall())
        {
            const juce::var arg (id);
            const auto result = o->callWithoutGraphics (name, &arg, 1);

            // The cast gives null both for a result that holds no object and for an object of
            // another kind. The path is copied into the return value while result still keeps the
            // PathObject alive.
            if (auto* p = dynamic_cast<PathObject*> (result.getObject()))
                return p->getPath();
        }
    }

    return PresetBrowserLookAndFeelMethods::createPresetBrowserIcons (id);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& p)
{
    static const juce::Identifier name ("drawPresetBrowserBackground");

    if (functionDefined (name))
    {
        auto props = makeBrowserObject (*this, [&] (juce::DynamicObject* obj)
        {
            obj->setProperty ("area", toBrowserArea (p.getLocalBounds()));
        });

        // The browser component itself goes along with the call here; the other draw methods in
        // this file pass nullptr in its place.
        if (callScripted (g, name, props, &p))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground (g, p);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int width, int height,
                                                                  juce::Rectangle<int> listArea, const juce::String& emptyText)
{
    static const juce::Identifier name ("drawPresetBrowserColumnBackground");

    if (functionDefined (name))
    {
        auto props = makeBrowserObject (*this, [&] (juce::DynamicObject* obj)
        {
            // The script gets the list area, not the full column: width and height reach only the
            // built-in drawing below.
            obj->setProperty ("area", toBrowserArea (listArea));
            obj->setProperty ("columnIndex", getColumnIndexOf (column));
            obj->setProperty ("text", emptyText);
        });

        if (callScripted (g, name, props, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground (g, column, width, height, listArea, emptyText);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserTag (juce::Graphics& g, juce::Component& tag, bool hover, bool blinking, bool value,
                                                     bool selected, const juce::String& tagName, juce::Rectangle<int> area)
{
    static const juce::Identifier name ("drawPresetBrowserTag");

    if (functionDefined (name))
    {
        // The four state flags are passed on as separate booleans, so a tag can be, for example,
        // selected and hovered at once and the script has to decide which look wins.
        auto props = makeBrowserObject (*this, [&] (juce::DynamicObject* obj)
        {
            obj->setProperty ("area", toBrowserArea (area));
            obj->setProperty ("text", tagName);
            obj->setProperty ("hover", hover);
            obj->setProperty ("blinking", blinking);
            obj->setProperty ("value", value);
            obj->setProperty ("selected", selected);
        });

        if (callScripted (g, name, props, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserTag (g, tag, hover, blinking, value, selected, tagName, area);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                                        juce::Rectangle<int> labelArea, const juce::String& title,
                                                        const juce::String& text)
{
    static const juce::Identifier name ("drawPresetBrowserDialog");

    // The object is built whenever a scripted look-and-feel exists; without a function of the
    // name the call reports false and the base draws.
    if (get() != nullptr)
    {
        auto props = makeBrowserObject (*this, [&] (juce::DynamicObject* obj)
        {
            // Both rectangles come straight from the caller, so the script can place its text
            // around the label without working out the layout again.
            obj->setProperty ("area", toBrowserArea (area));
            obj->setProperty ("labelArea", toBrowserArea (labelArea));
            obj->setProperty ("title", title);
            obj->setProperty ("text", text);
        });

        if (callScripted (g, name, props, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog (g, dialog, area, labelArea, title, text);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserListItem (juce::Graphics& g, juce::Component& c, int columnIndex, int rowIndex,
                                                          const juce::String& text, juce::Rectangle<int> area, bool selected,
                                                          bool showCloseIcon, bool hover)
{
    static const juce::Identifier name ("drawPresetBrowserListItem");

    if (functionDefined (name))
    {
        // showCloseIcon isn't among the keys; it is used only when the built-in version draws the
        // row.
        auto props = makeBrowserObject (*this, [&] (juce::DynamicObject* obj)
        {
            obj->setProperty ("area", toBrowserArea (area));
            obj->setProperty ("columnIndex", columnIndex);
            obj->setProperty ("rowIndex", rowIndex);
            obj->setProperty ("text", text);
            obj->setProperty ("selected", selected);
            obj->setProperty ("hover", hover);
        });

        if (callScripted (g, name, props, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (g, c, columnIndex, rowIndex, text, area, selected, showCloseIcon, hover);
}

void ScriptedLookAndFeel::Laf::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& c, juce::Rectangle<int> area)
{
    static const juce::Identifier name ("drawPresetBrowserSearchBar");

    if (functionDefined (name))
    {
        // The built-in magnifier, never the script's icon function: a script that wants its own
        // search icon draws it itself.
        auto icon = PresetBrowserLookAndFeelMethods::createPresetBrowserIcons ("searchIcon");
        // Fits the icon into an 18 x 18 box at (6, 5), so it lies within x 6 to 24 and y 5 to 23,
        // with its proportions kept. The box is fixed and doesn't follow area.
        icon.scaleToFit (6.0f, 5.0f, 18.0f, 18.0f, true);

        auto props = makeBrowserObject (*this, [&] (juce::DynamicObject* obj)
        {
            obj->setProperty ("area", toBrowserArea (area));
        });

        // Added after makeBrowserObject has returned, through the object that props holds, so it
        // must come before callScripted for the script to see it.
        props.getDynamicObject()->setProperty ("icon", createPathObject (icon));

        if (callScripted (g, name, props, nullptr))
            return;
    }

    PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar (g, c, area);
}

} // namespace orvo::ScriptingObjects
