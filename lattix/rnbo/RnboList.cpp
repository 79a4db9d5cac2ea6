#include "lattix/rnbo/RnboList.h"

namespace RNBO
{

namespace
{
Console defaultConsole;
Console* currentConsole = &defaultConsole;
}

Console& Console::get()
{
    return *currentConsole;
}

void Console::set (Console* newConsole)
{
    currentConsole = newConsole != nullptr ? newConsole : &defaultConsole;
}

std::uint64_t& list::operator[] (int index) noexcept
{
    if (index >= 0 && index < count)
        return elements[index];

    auto& console = Console::get();

    if (! console.indexErrorReported)
    {
        console.indexErrorReported = true;
        console.report ("list index out of range");
    }

    spare = 0;
    return spare;
}

} // namespace RNBO
