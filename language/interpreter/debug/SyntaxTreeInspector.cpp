#include "language/interpreter/debug/SyntaxTreeInspector.h"
#include "language/interpreter/tree/FunctionNodes.h"
#include "language/interpreter/tree/OperatorNodes.h"
#include "language/interpreter/tree/ExpressionNodes.h"
#include "language/interpreter/tree/StatementNodes.h"
#include "language/interpreter/tree/ScopedStatementNodes.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

int SyntaxTreeInspector::getLine (const Statement& node)
{
    int line = 1, column = 1;
    node.location.getLineAndColumn (line, column);
    return line;
}

juce::String SyntaxTreeInspector::getDisplayText (const Statement& node)
{
    const auto line = juce::String (getLine (node));

    if (auto* call = dynamic_cast<const RootObject::ApiCall*> (&node))
    {
        if (call->apiClass == nullptr)
            return "()";

        return call->apiClass->getObjectName().toString() + "."
             + call->apiClass->getFunctionName (call->expectedNumArguments, call->functionIndex).toString() + "()";
    }

    if (dynamic_cast<const RootObject::Assignment*> (&node) != nullptr)
        return " = ";

    if (dynamic_cast<const RootObject::BlockStatement*> (&node) != nullptr)
    {
        if (getLine (node) == 1 && node.location.externalFile.isNotEmpty())
            return node.location.externalFile.fromLastOccurrenceOf ("/", false, false)
                                             .fromLastOccurrenceOf ("\\", false, false);

        return "{...} (Line " + line + ")";
    }

    if (dynamic_cast<const RootObject::IfStatement*> (&node) != nullptr)
        return "if(...) (line " + line + ")";

    if (auto* v = dynamic_cast<const RootObject::VarStatement*> (&node))
        return "var " + v->name.toString() + " = [...] (line " + line + ")";

    if (auto* loop = dynamic_cast<const RootObject::LoopStatement*> (&node))
    {
        if (loop->body == nullptr || dynamic_cast<const RootObject::BlockStatement*> (loop->body.get()) != nullptr)
            return "loop {}";

        return "loop: " + getDisplayText (*loop->body);
    }

    if (auto* dot = dynamic_cast<const RootObject::DotOperator*> (&node))
        return (dot->parent != nullptr ? getDisplayText (*dot->parent) : juce::String()) + "." + dot->child.toString();

    if (auto* c = dynamic_cast<const RootObject::ConstVarStatement*> (&node))
    {
        const auto initText = c->initialiser != nullptr ? getDisplayText (*c->initialiser) : juce::String();
        return c->name.toString() + (initText.containsChar ('.') ? initText.fromFirstOccurrenceOf (".", false, false) : juce::String());
    }

    if (auto* f = dynamic_cast<const RootObject::FunctionCall*> (&node))
        return f->object != nullptr ? getDisplayText (*f->object) + "()" : juce::String();

    if (auto* ic = dynamic_cast<const RootObject::InlineFunction::FunctionCall*> (&node))
        return ic->f.name.toString() + "()";

    if (auto* e = dynamic_cast<const RootObject::Expression*> (&node))
    {
        const auto name = e->getVariableName();
        return name.isValid() ? name.toString() : node.id.toString();
    }

    return {};
}

} // namespace orvo
