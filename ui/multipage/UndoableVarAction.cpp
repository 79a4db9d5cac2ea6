#include "ui/multipage/UndoableVarAction.h"

namespace orvo::multipage
{

UndoableVarAction::UndoableVarAction (const juce::var& targetObject, const juce::Identifier& propertyKey, const juce::var& value)
    : kind (value.isVoid() ? Kind::RemoveProperty : Kind::SetProperty),
      target (targetObject),
      key (propertyKey),
      oldValue (targetObject.getProperty (propertyKey, {})),
      newValue (value)
{
}

UndoableVarAction::UndoableVarAction (const juce::var& targetArray, int elementIndex, const juce::var& value)
    : kind (value.isVoid() ? Kind::RemoveElement : Kind::InsertElement),
      target (targetArray),
      index (elementIndex),
      newValue (value)
{
    if (auto* a = targetArray.getArray(); a != nullptr && juce::isPositiveAndBelow (index, a->size()))
        oldValue = a->getReference (index);
}

bool UndoableVarAction::perform()
{
    switch (kind)
    {
        case Kind::SetProperty:
            if (auto* o = target.getDynamicObject())
                o->setProperty (key, newValue);
            return true;

        case Kind::RemoveProperty:
            if (auto* o = target.getDynamicObject())
                o->removeProperty (key);
            return true;

        case Kind::InsertElement:
            if (auto* a = target.getArray())
                a->insert (index, newValue);   // past the end appends
            return true;

        case Kind::RemoveElement:
            if (auto* a = target.getArray())
                return a->removeAllInstancesOf (oldValue) > 0;
            return false;
    }

    return false;
}

bool UndoableVarAction::undo()
{
    switch (kind)
    {
        case Kind::SetProperty:
        case Kind::RemoveProperty:
            if (auto* o = target.getDynamicObject())
                o->setProperty (key, oldValue);
            return true;

        case Kind::InsertElement:
            if (auto* a = target.getArray())
                a->removeAllInstancesOf (newValue);
            return true;

        case Kind::RemoveElement:
            if (auto* a = target.getArray())
                a->insert (index, oldValue);
            return true;
    }

    return false;
}

} // namespace orvo::multipage
