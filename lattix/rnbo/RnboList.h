#pragma once

#include <cstdint>

namespace RNBO
{

/** The runtime's console: where patch code reports its faults. One per process; the report
    of an index out of range is given once only.
*/
class Console
{
public:
    virtual ~Console() = default;

    virtual void report (const char* message)          { (void) message; }

    /** The process-wide console; a test may install another one (null restores the default). */
    static Console& get();
    static void set (Console* newConsole);

    /** Set once "list index out of range" has been reported. */
    bool indexErrorReported = false;
};

/** A view of a patch's list of 64-bit values with one spare slot. An index outside the list
    reports "list index out of range" (once per process) and reaches the spare slot instead:
    a read gives 0, a write lands there.
*/
struct list
{
    list (std::uint64_t* data, int size) noexcept : elements (data), count (size) {}

    std::uint64_t& operator[] (int index) noexcept;

    std::uint64_t* elements = nullptr;
    int count = 0;
    std::uint64_t spare = 0;
};

} // namespace RNBO
