#pragma once

namespace orvo
{

/** Installs what the interface controls reach only through hooks, because the parts that do
    the work are built on top of them: the floating-tile popups of buttons and panels, and the
    close button of a popup panel, which closes the script panel it shows. The script content
    component installs them once for the process.
*/
struct ControlHostHooks
{
    /** Installs the hooks; later calls change nothing. Message thread. */
    static void install();
};

} // namespace orvo
