#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace orvo
{

/** The names that the scope object of some script function may hold, in any engine of the
    process: parameters, captured values, variables declared in function bodies and properties
    set through "this" (a function called plainly gets its caller's scope as "this"). The parser
    adds them; a name that is not among them can only be found on the root, so its lookup skips
    the scopes of the running calls, one per level of a recursion.

    Scope chains reach across engines (a function in the global storage called from another
    engine), so the list is one for the process. It only grows; each addition changes the
    version, and a name node that found its name absent rechecks after a change.
*/
struct FunctionScopeNames
{
    /** Parse time. */
    static void add (const juce::Identifier& name);

    /** Parse time: "this" was used as a value, so any name may reach a function's scope. */
    static void addAnyName();

    /** Changes with every addition. */
    static int getVersion() noexcept;

    enum class Answer { rootOnly, inFunctionScopes, busy };

    /** Whether a function scope may hold the name; busy while a parser holds the list (the
        caller then walks the scopes, which is never wrong). Audio-thread safe. A name once in
        function scopes stays there.
    */
    static Answer find (const juce::Identifier& name) noexcept;
};

} // namespace orvo
