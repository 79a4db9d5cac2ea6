/*
 * Turns a breakpoint's settings into script statements that are woven into its source line. The
 * constructor fixes the row and registers one listener on the six settings; getInjectedCode()
 * reads them afresh, so its result reflects their state at the time of the call.
 */
#include "ui/code_editor/editor/Breakpoint.h"

namespace mcl
{

Breakpoint::Breakpoint (juce::Value::Listener* l, int row, bool profiling, const juce::CodeDocument& doc)
    : isProfiling (profiling),
      position (doc, row, 0),
      listener (l)
{
    if (isProfiling)
    {
        int k = row;

        while (k >= 0 && ! doc.getLine (k).containsChar ('{'))
            --k;

        const auto column = k >= 0 ? doc.getLine (k).indexOfChar ('{') : 0;
        position = juce::CodeDocument::Position (doc, juce::jmax (0, k), juce::jmax (0, column));
        logExpression = "Scope @ line " + juce::String (k + 1);
    }

    position.setPositionMaintained (true);

    if (listener != nullptr)
        for (auto* v : { &condition, &useCondition, &enabled, &logExpression, &breakWhenHit, &blinkWhenHit })
            v->addListener (listener);
}

Breakpoint::~Breakpoint()
{
    if (listener != nullptr)
        for (auto* v : { &condition, &useCondition, &enabled, &logExpression, &breakWhenHit, &blinkWhenHit })
            v->removeListener (listener);
}

juce::String Breakpoint::getCondition() const
{
    return (bool) useCondition.getValue() ? condition.toString() : juce::String ("true");
}

bool Breakpoint::hasCondition() const
{
    return condition.toString() != "true";
}

void Breakpoint::createMarkerPath (juce::Path& p) const
{
    p.clear();

    if (hasCondition())
    {
        p.startNewSubPath (0.0f, 0.5f);
        p.lineTo (0.5f, 0.0f);
        p.lineTo (1.0f, 0.5f);
        p.lineTo (0.5f, 1.0f);
        p.closeSubPath();
    }
    else
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    }
}

// With the condition i > 3, the expression i and stopping on, the line "x;" becomes "if(i > 3){
// Console.print(i); }Console.stop(i > 3); x;". Without a condition the stop call gets "true".
juce::String Breakpoint::getInjectedCode (const juce::String& lineCode) const
{
    if (! (bool) enabled.getValue())
        return lineCode;

    const auto c = getCondition();
    const auto conditional = c != "true";

    // The profiling call starts with a dot and goes behind the line, so that it attaches to the
    // text before it; the other statements go in front.
    if (isProfiling)
        return lineCode + (conditional ? ".if(" + c + "):" : juce::String (".")) + "profile(" + logExpression.toString().quoted() + ");";

    const auto m = logExpression.toString();
    const auto blink = (bool) blinkWhenHit.getValue();
    juce::String prefix;

    if (m.isNotEmpty() || blink)
    {
        if (conditional)
            prefix << "if(" << c << "){ ";

        if (blink)
            prefix << "Console.blink(); ";

        if (m.isNotEmpty())
            prefix << "Console.print(" << m << "); ";

        if (conditional)
            prefix << "}";
    }

    if ((bool) breakWhenHit.getValue())
        prefix << "Console.stop(" << c << "); ";

    return prefix + lineCode;
}

} // namespace mcl
