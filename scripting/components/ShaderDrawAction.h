#pragma once

#include "scripting/components/ScriptShader.h"
#include "ui/controls/draw_actions/DrawActionHandler.h"

namespace orvo::ScriptedDrawActions
{

/** Draws a script shader over its area, recorded by Graphics.applyShader. It needs the panel
    to be painted through an OpenGL context; elsewhere (a software image, a snapshot) it draws
    nothing, or the shader's cached image while a snapshot is rendered, and the shader reports
    why. With the cached buffer on it reads the drawn area back into an image.
*/
class addShader  : public DrawActions::ActionBase
{
public:
    addShader (DrawActions::Handler* handler, ScriptingObjects::ScriptShader* shader, juce::Rectangle<int> area);

    static constexpr const char* typeName = "addShader";
    dispatch::HashedCharPtr getDispatchId() const override        { return typeName; }

    void perform (juce::Graphics& g) override;

    /** The image of the last read-back, or a null image. */
    juce::Image getCachedBuffer() const                           { return cachedBuffer; }

    juce::WeakReference<DrawActions::Handler> handler;
    juce::WeakReference<ScriptingObjects::ScriptShader> shader;
    const juce::Rectangle<int> area;

private:
    void readBack();

    juce::Image cachedBuffer;
};

} // namespace orvo::ScriptedDrawActions
