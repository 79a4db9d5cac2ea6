#pragma once

namespace lattix
{

/** The node library's entry: installs its factories (the library's "core" nodes, "math", "envelope", "fx", "control", "dynamics", "filters", "jdsp" and the compiled nodes' "project") into every network
    made afterwards. The program calls it once at start-up; calling it again changes nothing.
*/
struct NodeLibrary
{
    static void registerFactories();
};

} // namespace lattix
