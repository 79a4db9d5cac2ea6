/*
 * Keeps the script resources shared within one instrument and passes compile events on. A compile
 * message walks two lists of weakly held listeners, the first list before the second. Included
 * scripts come as text from the embedded tree or as shared file objects that are written back
 * together, and web-view data is made on the first request for its id. Listeners, script files and
 * web views each have their own lock. Settings come through the virtual getScriptingSetting(), and
 * work on the processor tree needs this object to be a MainController.
 */
#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"

#include "engine/foundation/helpers/DeviceType.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/scripts/OrvoWebResourceProvider.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"

namespace orvo
{

namespace ScriptIds
{
    static const juce::Identifier id ("ID");

    static const juce::String deviceWildcard ("{DEVICE}");
}

namespace
{
    /** Reads a Yes/No setting, which the settings window may also store as a boolean. */
    bool isSettingOn (const juce::var& v)
    {
        // Text is compared exactly, so "Yes" is on and "yes" is off. An undefined value converts
        // to false, which leaves a missing setting off.
        if (v.isString())
            return v.toString() == "Yes";

        return (bool) v;
    }
}

//==============================================================================
GlobalScriptCompileBroadcaster::GlobalScriptCompileBroadcaster()
    : editBroadcaster (InterfaceEditBroadcasterBase::create()),
      embeddedScripts (externalScriptsId)
{
}

GlobalScriptCompileBroadcaster::~GlobalScriptCompileBroadcaster()
{
    clearExternalScriptFiles();

    const juce::ScopedLock sl (webViewLock);
    webViews.clear();
}

void GlobalScriptCompileBroadcaster::setCurrentScriptLookAndFeel (juce::ReferenceCountedObject* newLookAndFeel)
{
    // Releases the object kept before, which is deleted if this was its last reference.
    currentScriptLookAndFeel = newLookAndFeel;
}

juce::var GlobalScriptCompileBroadcaster::getScriptingSetting (const juce::Identifier&) const
{
    // Undefined converts to 0 and to false, so without an override the time-out is the minimum and
    // the call stack is off.
    return {};
}

//==============================================================================
void GlobalScriptCompileBroadcaster::sendScriptCompileMessage (JavascriptProcessorBase* processor)
{
    if (processor != nullptr && processor->isFront())
        onInterfaceScriptCompiled();

    if (! isScriptCompilationEnabled())
        return;

    sendToListeners (firstListeners, processor);
    sendToListeners (secondListeners, processor);
}

void GlobalScriptCompileBroadcaster::sendToListeners (ListenerList& list, JavascriptProcessorBase* processor)
{
    // The lock is only held to read the list, never during a call: a listener may add or
    // remove listeners, and the count is read again after every call.
    for (int i = 0;; ++i)
    {
        GlobalScriptCompileListener* l = nullptr;

        {
            const juce::ScopedLock sl (listenerLock);

            if (i >= list.size())
                return;

            l = list.getReference (i).get();

            if (l == nullptr)
            {
                // Stepping back makes up for the loop's increment: with a dead entry at 1, i
                // becomes 0 and then 1 again, where the successor now is.
                list.remove (i--);
                continue;
            }
        }

        l->onScriptCompiled (processor);

        // The call may have changed the list: a listener that removed itself moved its
        // successor into its place (which must not be skipped), and one inserted in front
        // moved this listener back (which must not be told twice).
        const juce::ScopedLock sl (listenerLock);

        // The listener may have deleted itself during the call, so l is only compared here and not
        // used. An index past the end of a shortened list reads as a null reference.
        if (list[i].get() != l)
        {
            int movedTo = -1;

            for (int j = i + 1; j < list.size() && movedTo < 0; ++j)
                if (list.getReference (j).get() == l)
                    movedTo = j;

            // With A, B, C and B at 1: if B removed itself, i becomes 0 and the next round reads C
            // at 1. If X was inserted in front, B is found at 2 and the next round reads C at 3.
            i = movedTo >= 0 ? movedTo : i - 1;
        }
    }
}

void GlobalScriptCompileBroadcaster::addScriptCompileListener (GlobalScriptCompileListener* listener, bool intoFirstList, bool atFront)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);

    if (atFront)
    {
        // The place at the front implies the first list, whatever intoFirstList says. A new
        // listener inserted here while that list is being told has to wait for the next message.
        firstListeners.insert (0, listener);
        return;
    }

    auto& list = intoFirstList ? firstListeners : secondListeners;
    list.addIfNotAlreadyThere (listener);
}

void GlobalScriptCompileBroadcaster::removeScriptCompileListener (GlobalScriptCompileListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    firstListeners.removeAllInstancesOf (listener);
    secondListeners.removeAllInstancesOf (listener);
}

//==============================================================================
double GlobalScriptCompileBroadcaster::getCompileTimeout() const
{
    // A setting of 0.5 gives 2 seconds, a setting of 10 gives 10.
    return juce::jmax (minimumCompileTimeout, (double) getScriptingSetting (compileTimeoutSetting));
}

bool GlobalScriptCompileBroadcaster::isCallStackEnabled() const
{
    return isSettingOn (getScriptingSetting (callStackSetting));
}

void GlobalScriptCompileBroadcaster::applyCallStackSetting()
{
    // The cast gives null while this base is being constructed or destroyed, and for an object
    // that is not a main controller; there are no processors to reach then.
    auto* mc = dynamic_cast<MainController*> (this);

    if (mc == nullptr)
        return;

    const auto enabled = isCallStackEnabled();
    ProcessorIterator<JavascriptProcessorBase> iter (mc->getMainSynthChain());

    while (auto* sp = iter.next())
        sp->setCallStackEnabled (enabled);
}

void GlobalScriptCompileBroadcaster::collectExternalScriptFiles (juce::Array<juce::File>& files, juce::StringArray& processorIds)
{
    auto* mc = dynamic_cast<MainController*> (this);

    if (mc == nullptr)
        return;

    ProcessorIterator<JavascriptProcessorBase> iter (mc->getMainSynthChain());

    while (auto* sp = iter.next())
    {
        auto* p = dynamic_cast<Processor*> (sp);
        const auto processorId = p != nullptr ? p->getId() : juce::String();

        for (int i = 0; i < sp->getNumWatchedFiles(); ++i)
        {
            const auto f = sp->getWatchedFile (i);

            // Files the caller passed in count as well. A file watched by several processors is
            // listed once, with the first one that was found.
            if (! files.contains (f))
            {
                files.add (f);
                // Added even when the id is empty, so that both arrays grow in step and an index
                // means the same entry in each.
                processorIds.add (processorId);
            }
        }
    }
}

//==============================================================================
void GlobalScriptCompileBroadcaster::setEmbeddedScripts (const juce::ValueTree& tree)
{
    // A ValueTree is a handle to shared data: this refers to the caller's tree and does not copy
    // it.
    embeddedScripts = tree;
}

juce::String GlobalScriptCompileBroadcaster::getEmbeddedScript (const juce::String& fileName) const
{
    auto name = fileName;

    // With a device name of "Desktop", "Main{DEVICE}.js" looks for "MainDesktop.js".
    if (name.contains (ScriptIds::deviceWildcard))
        name = name.replace (ScriptIds::deviceWildcard, DeviceType::getName (DeviceType::currentType));

    for (const auto child : embeddedScripts)
    {
        // Only the stored name is converted, so callers ask with forward slashes: a stored
        // "ui\knob.js" is found as "ui/knob.js". Case matters, and the first match wins.
        if (child.getProperty (scriptFileNameId).toString().replaceCharacter ('\\', '/') == name)
            return child.getProperty (scriptContentId).toString();
    }

    // An embedded script without text gives the same answer as a missing one.
    return {};
}

//==============================================================================
ExternalScriptFile::Ptr GlobalScriptCompileBroadcaster::getExternalScriptFile (const juce::File& file, bool createIfNotFound)
{
    // Held from the search to the add, so two threads asking for the same file get the same
    // object. The lock is re-entrant, so add() may take it again.
    const juce::ScopedLock sl (externalScriptFiles.getLock());

    for (auto* f : externalScriptFiles)
        if (f->getScriptFile() == file)
            return f;

    if (! createIfNotFound)
        return nullptr;

    return externalScriptFiles.add (new ExternalScriptFile (file, ExternalScriptFile::FileBased));
}

ExternalScriptFile::Ptr GlobalScriptCompileBroadcaster::getExternalScriptFile (int index) const
{
    // Null when the index is out of range.
    return externalScriptFiles[index];
}

int GlobalScriptCompileBroadcaster::getNumExternalScriptFiles() const
{
    return externalScriptFiles.size();
}

void GlobalScriptCompileBroadcaster::removeExternalScriptFile (int index)
{
    externalScriptFiles.remove (index);
}

void GlobalScriptCompileBroadcaster::clearExternalScriptFiles()
{
    // Drops only the list's references; a script that someone still holds through a Ptr lives on.
    externalScriptFiles.clear();
}

juce::Result GlobalScriptCompileBroadcaster::writeExternalScriptFiles()
{
    // Keeps the count and the indices valid for the whole pass, which includes the disk writes.
    const juce::ScopedLock sl (externalScriptFiles.getLock());

    juce::StringArray unwritten;

    for (int i = 0; i < externalScriptFiles.size(); ++i)
    {
        auto f = externalScriptFiles.getUnchecked (i);

        if (f->getResourceType() != ExternalScriptFile::FileBased)
            continue;

        // Writing would bring a deleted file back, so its script is dropped instead. The index
        // steps back because the next script moves into the gap.
        if (! f->getScriptFile().existsAsFile())
            externalScriptFiles.remove (i--);
        else if (! f->writeToFile())
            unwritten.add (f->getScriptFile().getFullPathName());
    }

    if (unwritten.isEmpty())
        return juce::Result::ok();

    // One failure does not stop the pass: the remaining scripts have been written by now, and the
    // message names each file that failed.
    return juce::Result::fail ("Can't write the script files " + unwritten.joinIntoString (", "));
}

//==============================================================================
WebViewData::Ptr GlobalScriptCompileBroadcaster::getOrCreateWebView (const juce::Identifier& id)
{
    // Covers both search and registration, so an id gets one entry even when two threads ask at
    // once.
    const juce::ScopedLock sl (webViewLock);

    for (const auto& entry : webViews)
        if (entry.second == id)
            return entry.first;

    WebViewData::Ptr data (new WebViewData (webViewRoot));

    if (auto* mc = dynamic_cast<MainController*> (this))
        data->addResourceProvider (std::make_unique<OrvoWebResourceProvider> (mc));

    webViews.emplace_back (data, id);
    return data;
}

void GlobalScriptCompileBroadcaster::restoreWebViewResources (const juce::ValueTree& tree)
{
    {
        // Released before the loop, since getOrCreateWebView() locks for itself and the restoring
        // runs without the lock.
        const juce::ScopedLock sl (webViewLock);
        webViews.clear();
    }

    for (const auto child : tree)
    {
        const auto id = child.getProperty (ScriptIds::id).toString();

        // An id must be a valid identifier; children without one have no web view to go to.
        if (id.isEmpty())
            continue;

        // Children that share an id are restored into the same object, one after the other.
        getOrCreateWebView (juce::Identifier (id))->restoreFromValueTree (child);
    }
}

juce::ValueTree GlobalScriptCompileBroadcaster::exportWebViewResources()
{
    juce::ValueTree result (webViewResourcesId);
    const auto appData = FrontendHandler::getAppDataDirectory();

    const juce::ScopedLock sl (webViewLock);

    for (const auto& entry : webViews)
    {
        if (entry.first->getRootDirectory().isAChildOf (appData))
            appData.getChildFile ("Images").getChildFile ("exported_webviews").getChildFile ("Windows").createDirectory();
    }

    return result;
}

juce::Array<juce::Identifier> GlobalScriptCompileBroadcaster::getWebViewIds() const
{
    // A copy made under the lock, so the caller can walk the ids without holding it.
    juce::Array<juce::Identifier> ids;
    const juce::ScopedLock sl (webViewLock);

    for (const auto& entry : webViews)
        ids.add (entry.second);

    return ids;
}

void GlobalScriptCompileBroadcaster::setWebViewRoot (const juce::File& newRoot)
{
    // Only stored here; web views that are already registered are not told.
    webViewRoot = newRoot;
}

} // namespace orvo
