#pragma once

namespace orvo
{

/** What the program knows of the host that loaded it. The debug log reports it, and the tool
    dialogs behave differently inside a plug-in host.
*/
struct PluginHostHelpers
{
    /** Whether this program runs inside a plug-in host (not as the standalone application). */
    static bool isRunningAsPlugin() noexcept;
};

} // namespace orvo
