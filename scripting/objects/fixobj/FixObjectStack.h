#pragma once

#include "scripting/objects/fixobj/FixObjectArray.h"

namespace orvo
{
namespace fixobj
{

/** The script's "FixObjectStack": a fixed-layout array used as an unordered set, made by a
    factory's createStack (n). The first size() elements are in use; at most n - 1 of them
    (the last slot takes an insert into a full stack without counting it).

    A removal moves the last element in use into the gap. Every operation works on the
    preallocated records, so the stack may be used in MIDI callbacks.
*/
class Stack  : public Array
{
public:
    Stack (ScriptEngineOwner* owner, int numElements);
    ~Stack() override;

    juce::Identifier getObjectName() const override;

    //==============================================================================
    // Audio-thread safe (with a member comparison): none of these allocates or locks.

    int size() const noexcept override                  { return position; }
    void clear() noexcept override;

    /** Copies a fixed object that no element in use equals into the next slot; false for a
        duplicate or a value that is no fixed object.
    */
    bool insert (const juce::var& value);

    /** Overwrites the equal element in use, or adds the value after the ones in use. */
    bool set (const juce::var& value);

    /** Moves the last element in use into slot index and resets the last slot. */
    bool removeElement (int index) noexcept;

    /** removeElement() of the first element equal to the value. */
    bool remove (const juce::var& value);

    bool isEmpty() const noexcept                       { return position == 0; }

    /** Empties the stack without touching the records. */
    void clearQuick() noexcept                          { position = 0; }

    //==============================================================================
    class Viewer;

    /** The debugger's popup: a Viewer of this stack, owned by the caller. */
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* c) override;

private:
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stack)
};

} // namespace fixobj
} // namespace orvo
