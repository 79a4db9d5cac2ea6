#pragma once

#include "language/interpreter/debug/ApiProviderBase.h"
#include "language/interpreter/debug/DebugInformation.h"

namespace orvo
{

/** Gives the engine's debug entries their plot popup: a value that is or holds buffers opens
    a BufferViewer that follows the value through the script processor owning the clicked
    component. Message thread.
*/
struct DebugPopupViewers
{
    /** Installs the buffer plot for every debug entry; once is enough. */
    static void install();

    /** The BufferViewer for the entry, bound to the holder found for the clicked component. */
    static juce::Component* createBufferViewer (DebugInformation& entry, juce::Component* clicked);

    /** The script processor that owns a component: the component or an ancestor that is one,
        the processor of an enclosing processor panel, or else the processor of the tile's
        controller whose debug entries name the entry. Null when there is none.
    */
    static ApiProviderBase::Holder* findHolder (juce::Component* clicked, const DebugInformationBase* entry);
};

} // namespace orvo
