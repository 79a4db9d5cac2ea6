#include "scripting/components/ScriptedLookAndFeel.h"

#include "engine/main_controller/MainController.h"
#include "scripting/components/ScriptedLookAndFeelDrawLocks.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo::ScriptingObjects
{

// The look-and-feel that follows the controller's global object, and the one of a local object.

ScriptedLookAndFeel::Laf::Laf (MainController* mc)
    : ControlledObject (mc)
{
}

ScriptedLookAndFeel::Laf::~Laf()
{
    masterReference.clear();
}

ScriptedLookAndFeel* ScriptedLookAndFeel::Laf::get()
{
    return ScriptedLookAndFeel::getGlobal (getMainController());
}

ScriptedLookAndFeel::Ptr ScriptedLookAndFeel::Laf::getForCall()
{
    ScriptedLookAndFeelDrawLocks locks (getMainController());

    if (! locks.isHeld())
        return {};

    // A new counted reference may only come from one that is held for sure while it is taken:
    // the controller lets go of its global object under the render lock's write side, which
    // this read count keeps out, and a local look-and-feel holds its object itself.
    return Ptr (get());
}

bool ScriptedLookAndFeel::Laf::functionDefined (const juce::Identifier& functionName)
{
    if (auto o = getForCall())
        return o->isFunctionDefined (functionName);

    // While the script thread runs the engine no counted reference may be taken, but the object
    // stays whole under the read side (its end waits for the write side): a function that drew
    // before shows its last drawing.
    ScriptedLookAndFeelDrawLocks locks (getMainController());

    if (locks.canReadRecordings())
        if (auto* o = get())
            return o->hasLastDrawing (functionName);

    return false;
}

bool ScriptedLookAndFeel::Laf::scriptDrawsFunction (const juce::Identifier& functionName)
{
    if (auto o = getForCall())
        return o->isFunctionDefined (functionName) && o->getLastResult().wasOk();

    return false;
}

bool ScriptedLookAndFeel::Laf::callScripted (juce::Graphics& g, const juce::Identifier& functionName, const juce::var& obj,
                                             juce::Component* c)
{
    if (auto o = getForCall())
        return o->callWithGraphics (g, functionName, obj, c);

    ScriptedLookAndFeelDrawLocks locks (getMainController());

    if (locks.canReadRecordings())
        if (auto* o = get())
            return o->paintLastDrawing (g, functionName, c);

    return false;
}

//==============================================================================
void ScriptedLookAndFeel::Laf::setColourOrBlack (juce::DynamicObject* obj, const juce::Identifier& key, juce::Component& c, int colourId)
{
    if (c.isColourSpecified (colourId))
        obj->setProperty (key, (juce::int64) c.findColour (colourId).getARGB());
    else
        obj->setProperty (key, 0);
}

namespace
{
    FloatingTile* findParentTile (juce::Component& c)
    {
        return c.findParentComponentOfClass<FloatingTile>();
    }
}

bool ScriptedLookAndFeel::Laf::setIdProperty (juce::DynamicObject* obj, juce::Component& c)
{
    const auto id = c.getComponentID();

    if (id.isNotEmpty())
    {
        obj->setProperty ("id", id);
        return true;
    }

    static const juce::Identifier parameterColour ("AAXPluginParameterColour");

    if (c.getProperties().contains (parameterColour))
        obj->setProperty (parameterColour, c.getProperties()[parameterColour]);

    if (auto* tile = findParentTile (c))
    {
        const auto tileId = tile->getComponentID();

        if (tileId.isNotEmpty())
        {
            obj->setProperty ("id", tileId);
            return true;
        }
    }

    return false;
}

bool ScriptedLookAndFeel::Laf::addParentFloatingTile (juce::DynamicObject* obj, juce::Component& c)
{
    if (auto* tile = findParentTile (c))
    {
        if (auto* content = tile->getContent())
        {
            const auto type = content->getPanelTypeId();

            if (type.isValid() && type.toString().isNotEmpty())
            {
                obj->setProperty ("parentType", type.toString());
                return true;
            }
        }
    }

    return false;
}

//==============================================================================
juce::Font ScriptedLookAndFeel::Laf::getScriptedFont()
{
    if (auto o = getForCall())
        return o->getGlobalFont();

    return createBuiltInFont (getMainController());
}

juce::Font ScriptedLookAndFeel::Laf::getTextButtonFont (juce::TextButton&, int)    { return getScriptedFont(); }
juce::Font ScriptedLookAndFeel::Laf::getComboBoxFont (juce::ComboBox&)             { return getScriptedFont(); }
juce::Font ScriptedLookAndFeel::Laf::getPopupMenuFont()                           { return getScriptedFont(); }
juce::Font ScriptedLookAndFeel::Laf::getAlertWindowTitleFont()                    { return getScriptedFont(); }
juce::Font ScriptedLookAndFeel::Laf::getAlertWindowMessageFont()                  { return getScriptedFont(); }
juce::Font ScriptedLookAndFeel::Laf::getAlertWindowFont()                         { return getScriptedFont(); }

void ScriptedLookAndFeel::Laf::drawAlertBox (juce::Graphics& g, juce::AlertWindow& w, const juce::Rectangle<int>& textArea,
                                             juce::TextLayout& layout)
{
    static const juce::Identifier name ("drawAlertWindow");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);

        const auto b = w.getLocalBounds().toFloat();
        obj->setProperty ("area", juce::Array<juce::var> { b.getX(), b.getY(), b.getWidth(), b.getHeight() });
        obj->setProperty ("title", w.getName());
        addParentFloatingTile (obj, w);

        if (callScripted (g, name, props, &w))
            return;
    }

    AlertWindowLookAndFeel::drawAlertBox (g, w, textArea, layout);
}

//==============================================================================
ScriptedLookAndFeel::LocalLaf::LocalLaf (ScriptedLookAndFeel& p)
    : Laf (p.getMainController()),
      parent (&p)
{
    // Counted after the reference is taken: a look-and-feel in between sees one holder more
    // than there is, never one fewer.
    ++p.numLocalLookAndFeelReferences;
}

ScriptedLookAndFeel::LocalLaf::~LocalLaf()
{
    --parent->numLocalLookAndFeelReferences;
    parent = nullptr;
}

ScriptedLookAndFeel* ScriptedLookAndFeel::LocalLaf::get()
{
    if (parent->getReferenceCount() > parent->numLocalLookAndFeelReferences.load())
        return parent.get();

    return nullptr;
}

//==============================================================================
std::unique_ptr<juce::LookAndFeel> ScriptedLookAndFeel::createScriptedLookAndFeel()
{
    return std::make_unique<LocalLaf> (*this);
}

} // namespace orvo::ScriptingObjects
