#include "scripting/components/GraphicsObject.h"

#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ScriptedDrawActions.h"

namespace orvo::ScriptingObjects
{

GraphicsObject::GraphicsObject (ScriptEngineOwner* owner, ConstScriptingObject* parent)
    : ConstScriptingObject (owner, 0),
      parentObject (parent)
{
    using V = juce::var;

    addFunction1 ("fillAll", [] (ApiClass* a, V colour) -> V       { static_cast<GraphicsObject*> (a)->fillAll (colour); return {}; });
    addFunction1 ("setColour", [] (ApiClass* a, V colour) -> V     { static_cast<GraphicsObject*> (a)->setColour (colour); return {}; });
    addFunction1 ("fillRect", [] (ApiClass* a, V area) -> V        { static_cast<GraphicsObject*> (a)->fillRect (area); return {}; });
    addFunction2 ("drawText", [] (ApiClass* a, V text, V area) -> V
    {
        static_cast<GraphicsObject*> (a)->drawText (text.toString(), area);
        return {};
    });
}

GraphicsObject::~GraphicsObject() = default;

juce::Identifier GraphicsObject::getObjectName() const
{
    static const juce::Identifier id ("Graphics");
    return id;
}

//==============================================================================
void GraphicsObject::fillAll (const juce::var& colour)
{
    drawActionHandler.addDrawAction (new ScriptedDrawActions::fillAll (juce::Colour (ScriptValueConversion::toColour (colour))));
}

void GraphicsObject::setColour (const juce::var& colour)
{
    drawActionHandler.addDrawAction (new ScriptedDrawActions::setColour (juce::Colour (ScriptValueConversion::toColour (colour))));
}

void GraphicsObject::fillRect (const juce::var& area)
{
    drawActionHandler.addDrawAction (new ScriptedDrawActions::fillRect (getRectangleFromVar (area)));
}

void GraphicsObject::drawText (const juce::String& text, const juce::var& area)
{
    drawActionHandler.addDrawAction (new ScriptedDrawActions::drawText (text, getRectangleFromVar (area)));
}

juce::Rectangle<float> GraphicsObject::getRectangleFromVar (const juce::var& area)
{
    rectangleResult = juce::Result::ok();
    return ScriptValueConversion::toRectangle (area, &rectangleResult);
}

} // namespace orvo::ScriptingObjects
