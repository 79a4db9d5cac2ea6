#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/main_controller/automation/MacroControlBroadcaster.h"
#include "language/interpreter/ScriptingObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>
#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "MacroHandler" (Engine.createMacroHandler()): reads the whole macro
    connection table of the instrument as a list of plain objects, replaces it from such a list
    (a user preset can store it), and tells a script function when the connections change.

    The table belongs to the main synth chain's macro broadcaster; this object only listens
    to it. A change may be announced on any thread, the audio thread too: the listener hook
    sets a flag, and the message thread builds the list and hands the call to the script
    thread pool.
*/
class ScriptedMacroHandler  : public ConstScriptingObject,
                              private LockfreeAsyncUpdater,
                              public MacroControlBroadcaster::MacroConnectionListener
{
public:
    /** The property names of one macro data object. */
    struct Ids
    {
        static const juce::Identifier MacroIndex, Processor, Attribute, CustomAutomation,
                                      FullStart, FullEnd, Start, End, Interval, Skew, Inverted, converter;
    };

    ScriptedMacroHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~ScriptedMacroHandler() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return broadcaster.get() != nullptr; }

    //==============================================================================
    /** One object per connection: slots 0 to 7 in order, within a slot the connections in
        their order. Empty without a macro broadcaster.
    */
    juce::var getMacroDataObject() const;

    /** Removes every connection of every slot, then adds one per valid element of the list;
        an element with an error is reported and skipped. A value that is no array changes
        nothing. The update function hears the result once, asynchronously.
    */
    void setMacroDataFromObject (const juce::var& jsonData);

    /** Installs the function that hears the macro data list after each batch of changes and
        calls it at once with the current list. A value that is no function changes nothing.
    */
    void setUpdateCallback (const juce::var& callback);

    /** Sets the controller's macro exclusive mode, which every later connection obeys. */
    void setExclusiveMode (bool shouldBeExclusive);

    //==============================================================================
    /** Any thread, the audio thread too: only marks an update as pending (no allocation, no
        lock). Ignored while this object rebuilds the table itself.
    */
    void onMacroAssignmentChanged (int macroIndex, Processor* processor, int parameterIndex, bool wasAdded) override;

    /** The soft reports made so far (the newest last, at most maxReports): they never stop
        the script, and only the debugging tools and tests read them.
    */
    juce::StringArray getErrorReports() const;
    static constexpr int maxReports = 64;

    /** Keeps the listener hook quiet for its scope; at its end, with the flag off again, the
        update that the suppressed changes would have caused is triggered once.
    */
    class ScopedUpdateSuppressor
    {
    public:
        explicit ScopedUpdateSuppressor (ScriptedMacroHandler& h);
        ~ScopedUpdateSuppressor();

    private:
        ScriptedMacroHandler& handler;
        const bool wasSuppressed;

        JUCE_DECLARE_NON_COPYABLE (ScopedUpdateSuppressor)
    };

private:
    /** Message thread: builds the list and hands it to the update function. */
    void handleAsyncUpdate() override;

    /** Adds the connection an element describes, or reports why it can't. */
    void addConnectionFromObject (const juce::var& element);

    void reportObjectError (const juce::String& message);
    MainController* getController() const;

    using Holder = std::shared_ptr<WeakCallbackHolder>;
    Holder getUpdateCallback() const;

    juce::WeakReference<OrvoJavascriptEngine> engine;
    juce::WeakReference<MacroControlBroadcaster> broadcaster;
    std::atomic<bool> rebuilding { false };

    // Written on the script thread, read by the message thread's update.
    mutable juce::CriticalSection callbackLock;
    Holder updateCallback;

    mutable juce::CriticalSection reportLock;
    juce::StringArray reports;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedMacroHandler)
};

} // namespace ScriptingObjects
} // namespace orvo
