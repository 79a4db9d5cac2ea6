/*
 * Connects a click on a debug entry to a plot window: install registers createBufferViewer as the
 * factory, and each call of it builds a BufferViewer for the entry and the holder that findHolder
 * works out. findHolder tries the cheap route up the component tree first and falls back to a scan
 * of the main synth chain's processors when that gives no holder.
 */
#include "script_editor/DebugPopupViewers.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "script_editor/BufferViewer.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

void DebugPopupViewers::install()
{
    DebugInformation::setBufferViewerFactory (&createBufferViewer);
}

juce::Component* DebugPopupViewers::createBufferViewer (DebugInformation& entry, juce::Component* clicked)
{
    return new BufferViewer (&entry, findHolder (clicked, &entry));
}

ApiProviderBase::Holder* DebugPopupViewers::findHolder (juce::Component* clicked, const DebugInformationBase* entry)
{
    for (auto* c = clicked; c != nullptr; c = c->getParentComponent())
    {
        if (auto* h = dynamic_cast<ApiProviderBase::Holder*> (c))
            return h;

        if (auto* panel = dynamic_cast<PanelWithProcessorConnection*> (c))
            if (auto* h = dynamic_cast<ApiProviderBase::Holder*> (panel->getConnectedProcessor()))
                return h;
    }

    if (clicked == nullptr || entry == nullptr)
        return nullptr;

    // The parent search starts above the clicked component, so a clicked tile has to be tested by
    // itself.
    auto* tile = dynamic_cast<FloatingTile*> (clicked);

    if (tile == nullptr)
        tile = clicked->findParentComponentOfClass<FloatingTile>();

    auto* mc = tile != nullptr ? tile->getMainController() : nullptr;

    if (mc == nullptr)
        return nullptr;

    // Without a panel to ask, the owner is the processor whose own entries list this one.
    const auto name = entry->getTextForName();
    ProcessorIterator<Processor> it (mc->getMainSynthChain());

    while (auto* p = it.next())
    {
        auto* h = dynamic_cast<ApiProviderBase::Holder*> (p);
        auto* provider = h != nullptr ? h->getProviderBase() : nullptr;

        if (provider == nullptr)
            continue;

        // Either the same object or the same name counts, so a variable whose entry is now held by
        // another object still matches. The first processor with a match wins.
        for (int i = 0; i < provider->getNumDebugObjects(); ++i)
            if (auto e = provider->getDebugInformation (i))
                if (e.get() == entry || e->getTextForName() == name)
                    return h;
    }

    return nullptr;
}

} // namespace orvo
