// The shader binding of the Graphics object: "applyShader" records a shader draw action.
#include "scripting/components/GraphicsObject.h"

#include "scripting/components/ShaderDrawAction.h"

namespace orvo::ScriptingObjects
{

void GraphicsObject::registerShaderMethods()
{
    addFunction2 ("applyShader", [] (ApiClass* a, juce::var shader, juce::var area) -> juce::var
    {
        return static_cast<GraphicsObject*> (a)->applyShader (shader, area);
    });
}

bool GraphicsObject::applyShader (const juce::var& shaderObject, const juce::var& area)
{
    // A value that holds no object gives a null pointer, and the cast of null is null, so the one
    // test below covers both that and an object of another type.
    auto* shader = dynamic_cast<ScriptShader*> (shaderObject.getObject());

    if (shader == nullptr)
        return false;

    const auto r = getRectangleFromVar (area);
    // Position and size are rounded separately: x 10.6 with width 20.6 gives 11 and 21.
    add (new ScriptedDrawActions::addShader (&drawActionHandler, shader,
                                             { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                               juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) }));
    // True means that the action was recorded, not that the shader has drawn.
    return true;
}

} // namespace orvo::ScriptingObjects
