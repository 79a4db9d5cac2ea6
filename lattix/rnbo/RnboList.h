#pragma once

#include "lattix/rnbo/Engine.h"

#include <cstdint>

namespace RNBO
{

/** The runtime's console: where faults of a patch's code land. One per process; a test may
    install another one.
*/
class Console
{
public:
    virtual ~Console() = default;

    virtual void report (const char* message)          { (void) message; }

    /** The process-wide console; null restores the default, which says nothing. */
    static Console& get();
    static void set (Console* newConsole);

    /** Set once a list without an engine has reported "list index out of range". */
    bool indexErrorReported = false;
};

namespace detail
{
/** Reports an access outside a list: through its engine, which passes on only its first
    fault, or, for a list without one, to the console once per process.
*/
void reportIndexOutOfRange (Engine* engine) noexcept;
}

/** A view of a patch's list with one spare slot. An index outside the list reports
    "list index out of range" and reaches the spare slot instead: a read gives 0, a write
    lands there.
*/
template <typename Element>
struct basic_list
{
    basic_list (Element* data, int size, Engine* e = nullptr) noexcept : elements (data), count (size), engine (e) {}

    Element& operator[] (int index) noexcept
    {
        if (index >= 0 && index < count)
            return elements[index];

        detail::reportIndexOutOfRange (engine);
        spare = {};
        return spare;
    }

    Element* elements = nullptr;
    int count = 0;
    Engine* engine = nullptr;
    Element spare {};
};

/** A list of indices or raw values, and a list of numbers. */
using list = basic_list<std::uint64_t>;
using number_list = basic_list<double>;

} // namespace RNBO
