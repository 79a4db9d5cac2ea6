#pragma once

#include "language/interpreter/RootObject.h"

namespace orvo
{

/** Labels the nodes of a parsed script for the tools that walk the syntax tree (the node's
    children come from Statement::getChildStatement). Kept apart from the node classes, so that
    the interpreter's nodes carry only what evaluation needs.
*/
struct SyntaxTreeInspector
{
    using Statement = OrvoJavascriptEngine::RootObject::Statement;

    /** "if(...) (line 3)", "var x = [...] (line 1)", "{...} (Line 2)", "Math.abs()", " = " ... */
    static juce::String getDisplayText (const Statement& node);

    /** The node's line, counted from 1. */
    static int getLine (const Statement& node);
};

} // namespace orvo
