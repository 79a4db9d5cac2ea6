#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Walks over the lists and plain objects inside a script value without recursion, for the
    routines that would otherwise follow them down (JSON text, deep copies, equality): a value
    that holds itself (a.push (a), o.me = o) sends those round for ever, one nested many
    thousand times deep runs them out of stack, and one held many times over (x = [x, x]
    repeated) makes a walk as a tree exponentially long. Each list or object is entered once.
*/
struct ValueNesting
{
    /** Deeper than this the recursive routines are not trusted with the thread's stack. */
    static constexpr int maxDepth = 4000;

    enum class Shape
    {
        tree,          ///< no list or object holds itself, none is deeper than maxDepth
        holdsItself,
        tooDeep
    };

    static Shape getShape (const juce::var& v, int depthLimit = maxDepth);

    /** The text of the script error for a value that cannot be walked; empty for a tree. */
    static juce::String getErrorText (Shape s, int depthLimit = maxDepth);

    /** How deep the recursive routines may go on the calling thread: maxDepth, or less where
        the thread's stack has no room for that many levels. Asks the system for the bounds.
    */
    static int getDepthLimitForThisThread();

    /** Throws the error text (as script natives do) unless the value is a tree no deeper than
        the calling thread's stack allows.
    */
    static void throwUnlessTree (const juce::var& v);

    /** The value equality of juce::var (lists compared element by element, objects by
        identity), which answers for lists that hold themselves or are shared as well: two
        lists met again while they are compared are taken as equal there.
    */
    static bool equals (const juce::var& a, const juce::var& b);

    /** Leaves the value void and lets go of what it held. A list or plain object that nothing
        else holds is taken apart level by level rather than by juce::var's destructors, which
        recurse once per level: a linked list of 200,000 objects would run them out of stack.
        Whatever else holds a part keeps it. Audio-thread code may call it: it allocates only to
        take apart a value with many lists or objects beside each other.
    */
    static void release (juce::var& v);

    /** release() for each property of an object that is about to go. */
    static void releaseProperties (juce::DynamicObject& object);

    /** Whether releasing the value would free a list or plain object (the cheap first test). */
    static bool holdsSoleContainer (const juce::var& v) noexcept;
};

} // namespace orvo
