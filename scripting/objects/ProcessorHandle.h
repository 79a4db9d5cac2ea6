#pragma once

#include "engine/main_controller/threading/SuspendHelpers.h"
#include "engine/processors/base/Processor.h"
#include "language/interpreter/ScriptingObject.h"
#include "scripting/objects/ModuleTreeEditor.h"

#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** What every script handle on a module of the tree shares: a weak reference to the module,
    the constants ("ScriptParameters" and one per attribute), the module check, the silent
    reports, the state text and the methods several handle classes register.

    A handle never owns its module. Once the module is removed every method gives its result
    for a missing module; a handle made without a module behaves the same from the start.
    Methods run on the thread of the calling script, the audio thread included: the attribute
    and bypass methods and the module check on a present module neither allocate nor lock.
*/
class ProcessorHandle  : public ConstScriptingObject
{
public:
    ~ProcessorHandle() override;

    Processor* getModule() const noexcept               { return module.get(); }

    bool objectExists() const override                  { return module != nullptr; }
    bool objectDeleted() const override                 { return module == nullptr; }

    /** True when the module exists; otherwise reports "<object> <instance> does not exist."
        (not on an audio thread, where composing the text would allocate: the report is silent).
    */
    bool checkModule() const;

    /** Whether the calling script runs on an audio thread (a MIDI callback). */
    static bool isOnAudioThread (ScriptEngineOwner* owner) noexcept;

    /** A report: the text is kept for the script's tools and tests, the call goes on. */
    void reportObjectError (const juce::String& message) const;

    /** The text of the last report, empty when none was made. */
    juce::String getLastReport() const                  { return lastReport; }

    //==============================================================================
    /** The module's id, or "Invalid" without a module. */
    juce::String getDebugName() const override;
    juce::String getDebugTypeName() const override      { return getObjectName().toString(); }
    bool isWatchable() const override                   { return true; }

    //==============================================================================
    /** The module's state as text: its tree as a binary stream, gzip level 9, Base64. */
    static juce::String exportStateText (const Processor& p);

    /** The text form of any tree (the interface values use it too). */
    static juce::String treeToStateText (const juce::ValueTree& tree);

    /** The tree a state text holds; an invalid tree for a text that does not decode. */
    static juce::ValueTree stateTextToTree (const juce::String& text);

    /** Takes a suspension ticket and, on the script or loading thread, waits up to a second for
        the audio to stop; the owner's script deadline moves on by the time waited. The audio
        stays off while the returned ticket lives.
    */
    static SuspendHelpers::ScopedTicket suspendAudio (MainController* mc, ScriptEngineOwner* owner);

    /** Restores the module from the tree under the stored id, then gives it back its own id. */
    static void restoreKeepingId (Processor& p, const juce::ValueTree& tree);

    /** True when the module is the script processor or one of the modules it sits in, or when
        it holds a script module whose compile runs on this thread around the caller (a script
        that a compile built and linked compiles at once, inside it): restoring or removing such
        a module would rebuild or delete a script while it runs.
    */
    static bool holdsScript (const Processor& module, ScriptEngineOwner* scriptProcessor);

    //==============================================================================
    juce::String getId() const;
    void setAttribute (int index, float value);
    float getAttribute (int index) const;
    juce::String getAttributeId (int index) const;
    int getAttributeIndex (const juce::String& parameterId) const;
    int getNumAttributes() const;
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const;
    float getCurrentLevel (bool leftChannel) const;
    juce::String exportState() const;
    virtual void restoreState (const juce::String& base64State);
    juce::String exportScriptControls() const;
    void restoreScriptControls (const juce::String& base64Controls);
    juce::var getModulatorChain (int chainIndex) const;
    juce::var addModulator (int chainIndex, const juce::String& typeName, const juce::String& modName);

    /** Adds a global modulator reading the source of the Modulator handle (undefined for any
        other value) to the chain at the index; static asks for the static time-variant kind.
    */
    juce::var addGlobalModulator (int chainIndex, const juce::var& globalMod, const juce::String& modName, bool isStatic);

protected:
    /** Builds the constants: "ScriptParameters" first when asked, then one per attribute. */
    ProcessorHandle (ScriptEngineOwner* owner, Processor* p, bool withScriptParameters,
                     const juce::Identifier& invalidName, bool withTreeEditor);

    /** Registers one of the methods above under its script name (argument count by name). */
    void addSharedMethod (const char* name);

    /** Restores the tree as restoreKeepingId() does, after the module check and decoding. */
    void restoreDecodedState (const juce::String& base64State, bool holdAudioOff);

private:
    static int countConstants (Processor* p, bool withScriptParameters);

    std::unique_ptr<ModuleTreeEditor> treeEditor;
    juce::WeakReference<Processor> module;
    mutable juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorHandle)
};

} // namespace ScriptingObjects
} // namespace orvo
