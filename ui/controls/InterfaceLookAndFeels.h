#pragma once

namespace orvo
{

/** Gives the engine's own windows the interface's look: the engine's dialogs get the dialog
    look-and-feel, the spectrogram property editor the global look with the built-in Lato
    typeface, every ring-buffer display (oscilloscopes, analysers, plotters) the global look and
    the flexible envelope graph its bold Lato text. The engine cannot create these classes itself; the front end installs them once
    at start-up.
*/
struct InterfaceLookAndFeels
{
    /** Installs the factories; calling it again changes nothing. Message thread. */
    static void install();
};

} // namespace orvo
