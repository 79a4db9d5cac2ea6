#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo::multipage
{

/** One undoable change of a JSON value: a property of an object set or removed, or an element
    of an array inserted or removed. The target is shared, so every holder of the same object
    sees the change. Elements write their values through one; the editor deletes and
    duplicates elements with them. Actions are never merged.
*/
class UndoableVarAction  : public juce::UndoableAction
{
public:
    enum class Kind : juce::uint8
    {
        SetProperty = 0,
        RemoveProperty,
        InsertElement,
        RemoveElement
    };

    /** Sets the property to the value, or removes it when the value is void. */
    UndoableVarAction (const juce::var& targetObject, const juce::Identifier& key, const juce::var& newValue);

    /** Inserts the value at the index, or removes the element there when the value is void. */
    UndoableVarAction (const juce::var& targetArray, int index, const juce::var& newValue);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 10; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override   { return nullptr; }

    Kind getKind() const noexcept   { return kind; }

private:
    Kind kind;
    juce::var target;
    juce::Identifier key;
    int index = -1;
    juce::var oldValue;
    juce::var newValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableVarAction)
};

} // namespace orvo::multipage
