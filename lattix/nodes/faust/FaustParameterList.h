#pragma once

namespace lattix::parameter
{

/** One output parameter slot that carries no connection of its own. */
struct empty {};

/** The output parameters of a wrapped node, as a type list; only the count is used here. */
template <typename... Outputs>
struct list
{
    static constexpr int size = (int) sizeof... (Outputs);
};

using empty_list = list<>;

} // namespace lattix::parameter
