/*
 * Keeps the current console pointer non-null and hands a list's range fault to its engine, or, for
 * a list without one, to that console, whose own flag lets the message through once.
 */
#include "lattix/rnbo/RnboList.h"

namespace RNBO
{

namespace
{
Console defaultConsole;
Console* currentConsole = &defaultConsole;

constexpr const char* indexError = "list index out of range";
}

Console& Console::get()
{
    return *currentConsole;
}

void Console::set (Console* newConsole)
{
    currentConsole = newConsole != nullptr ? newConsole : &defaultConsole;
}

void detail::reportIndexOutOfRange (Engine* engine) noexcept
{
    if (engine != nullptr)
    {
        engine->reportError (indexError);
        return;
    }

    auto& console = Console::get();

    if (! console.indexErrorReported)
    {
        console.indexErrorReported = true;
        console.report (indexError);
    }
}

} // namespace RNBO
