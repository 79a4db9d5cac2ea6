#pragma once

#include "scripting/engine/ScriptingObject.h"
#include "ui/controls/draw_actions/DrawActionHandler.h"

namespace orvo::ScriptingObjects
{

/** The "Graphics" object a paint routine receives (usually called g): it draws nothing while the
    script runs, each call records one draw action into its handler. The owner (a script panel)
    flushes the handler after the routine returned, which hands the recorded list to the
    on-screen panel. Script thread only, apart from the handler's painting side.

    It records the plain colour, rectangle and text calls so far; the rest of the drawing
    methods join the same table.
*/
class GraphicsObject  : public ConstScriptingObject
{
public:
    GraphicsObject (ScriptEngineOwner* owner, ConstScriptingObject* parent);
    ~GraphicsObject() override;

    juce::Identifier getObjectName() const override;

    /** Where every call records; the owner flushes it after each paint routine. */
    DrawActions::Handler& getDrawHandler() noexcept             { return drawActionHandler; }

    /** The script object whose paint routine draws here, not owned. */
    ConstScriptingObject* getParentObject() const noexcept      { return parentObject; }

    //==============================================================================
    void fillAll (const juce::var& colour);
    void setColour (const juce::var& colour);
    void fillRect (const juce::var& area);
    void drawText (const juce::String& text, const juce::var& area);

private:
    /** The area as a rectangle; a bad value gives the empty one (the failure stays in
        rectangleResult, nothing reaches the script).
    */
    juce::Rectangle<float> getRectangleFromVar (const juce::var& area);

    juce::Result rectangleResult = juce::Result::ok();
    ConstScriptingObject* parentObject = nullptr;
    DrawActions::Handler drawActionHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicsObject)
};

} // namespace orvo::ScriptingObjects
