/*
 * Distributes the project's embedded data to the controller's services before the module tree is
 * built. Presets and pools go through the front-end file handler, then the children of the
 * external-files tree go to the service that takes each of them. A failed result is posted to the
 * console and the restore carries on, while a pool without any source raises the critical overlay
 * message.
 */
#include "app/frontend/EmbeddedResources.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/documents/EmbeddedMarkdownDocs.h"
#include "engine/main_controller/fonts/CustomFontCollection.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/pools/PoolCollection.h"

namespace orvo
{

namespace
{
    constexpr int consoleErrorLevel = 1;

    // restore() casts its loop index straight to the sub-directory type, so index 0 has to be the
    // audio files and index 3 the MIDI files.
    static_assert (FileHandlerBase::AudioFiles == 0 && FileHandlerBase::MidiFiles == EmbeddedResources::numPools - 1,
                   "the pools are indexed by their sub-directory type");

    void logFailure (MainController& mc, const juce::Result& r)
    {
        if (r.failed())
            mc.getCodeHandler().postConsoleMessage (r.getErrorMessage(), consoleErrorLevel, nullptr);
    }
}

void EmbeddedResources::restore (MainController& mc) const
{
    auto* handler = dynamic_cast<FrontendHandler*> (&mc.getSampleManager().getFileHandler());

    // Without a front-end file handler nothing at all is restored, not even the parts that need
    // only the controller.
    if (handler == nullptr)
    {
        jassertfalse;
        return;
    }

    if (! factoryUserPresets.isEmpty())
        logFailure (mc, handler->createFactoryUserPresets (factoryUserPresets));

    for (int i = 0; i < numPools; ++i)
    {
        const auto type = (FileHandlerBase::SubDirectories) i;
        const auto& data = pools[(size_t) i];
        const auto poolFile = FrontendHandler::getPoolFile (type);

        // Empty data alone is no error: while the pool file exists, restorePool() is still called
        // with the empty block.
        if (data.isEmpty() && ! poolFile.existsAsFile())
        {
            mc.setOverlayMessage (OverlayMessageBroadcaster::CriticalCustomErrorMessage,
                                  missingFileStart + poolFile.getFileName() + missingFileEnd);
            // The remaining pools and the external files are still restored; if a second pool is
            // missing too, its message is set after the first one.
            continue;
        }

        const auto r = handler->restorePool (type, data);
        logFailure (mc, r);

        // A pool file that refuses some entries still restores the others.
        if (auto* pool = handler->getPoolCollection().getPoolBase (type))
            pool->loadAllFilesFromDataProvider();
    }

    // Presets and pools are already in place here, so a project without external files loses only
    // the steps below.
    if (! externalFiles.isValid())
        return;

    // Only the trees the project has: the services keep their empty defaults otherwise.
    auto passChild = [this] (const juce::Identifier& id, auto&& receiver)
    {
        const auto child = externalFiles.getChildWithName (id);

        if (child.isValid())
            receiver (child);
    };

    // Each receiver is called at once, so these lines fix the order; the default preset comes
    // last, after the scripts and fonts have been handed over.
    passChild (FrontendHandler::networksId,                     [&] (const juce::ValueTree& t) { handler->setNetworks (t); });
    passChild (GlobalScriptCompileBroadcaster::externalScriptsId, [&] (const juce::ValueTree& t) { mc.setEmbeddedScripts (t); });
    passChild (CustomFontCollection::customFontsId,            [&] (const juce::ValueTree& t) { logFailure (mc, mc.loadCustomFonts (t)); });
    passChild (EmbeddedMarkdownDocs::markdownDocsId,           [&] (const juce::ValueTree& t) { mc.setEmbeddedMarkdownDocs (t); });
    passChild (GlobalScriptCompileBroadcaster::webViewResourcesId, [&] (const juce::ValueTree& t) { mc.restoreWebViewResources (t); });
    passChild (defaultPresetId,                                [&] (const juce::ValueTree& t) { mc.getUserPresetHandler().initDefaultPreset (t); });
}

} // namespace orvo
