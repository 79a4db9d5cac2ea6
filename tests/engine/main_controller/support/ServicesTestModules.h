#pragma once

#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/support/TestMainController.h"

#include <map>

namespace orvo::testing
{

/** A script processor stand-in: a MIDI processor that reports a fixed list of watched files
    and remembers the call-stack switch it was given.
*/
class ServicesScriptProcessor  : public MidiProcessor,
                                 public JavascriptProcessorBase
{
public:
    ServicesScriptProcessor (MainController* mc, const juce::String& id, juce::Array<juce::File> files = {}, bool front = false)
        : MidiProcessor (mc, id), watchedFiles (std::move (files)), isInterface (front) {}

    juce::Identifier getType() const override          { return "ServicesScriptProcessor"; }
    juce::String getDescription() const override       { return "a script processor for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
    void processEvent (OrvoEvent&) override            {}

    int getNumWatchedFiles() const override            { return watchedFiles.size(); }
    juce::File getWatchedFile (int index) const override { return watchedFiles[index]; }
    void setCallStackEnabled (bool shouldBeEnabled) override { callStackEnabled = shouldBeEnabled; }
    bool isFront() const override                      { return isInterface; }

    juce::Array<juce::File> watchedFiles;
    const bool isInterface;
    bool callStackEnabled = false;
};

//==============================================================================
/** Settings that a test hands to the script services, in place of the settings model. */
struct ServicesSettings
{
    juce::var get (const juce::Identifier& key) const
    {
        auto it = values.find (key.toString());
        return it != values.end() ? it->second : juce::var();
    }

    std::map<juce::String, juce::var> values;
};

/** A controller without a module tree whose scripting settings come from a map. */
class ServicesTestController  : public TestMainController
{
public:
    ServicesSettings settings;

    /** Counts the calls of the interface-script hook. */
    int numInterfaceCompiles = 0;

    void onInterfaceScriptCompiled() override           { ++numInterfaceCompiles; }

protected:
    juce::var getScriptingSetting (const juce::Identifier& key) const override  { return settings.get (key); }
};

/** An instrument with a real main chain, whose scripting settings come from a map. */
class ServicesTestInstrument  : public TestInstrumentProcessor
{
public:
    ServicesSettings settings;

    /** Adds a script processor to the main chain's MIDI chain and returns it. */
    ServicesScriptProcessor* addScriptProcessor (const juce::String& id, juce::Array<juce::File> files = {})
    {
        auto* p = new ServicesScriptProcessor (this, id, std::move (files));
        getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (p, nullptr);
        return p;
    }

protected:
    juce::var getScriptingSetting (const juce::Identifier& key) const override  { return settings.get (key); }
};

//==============================================================================
/** Records the processors it was told about, under a name, into a shared log. */
class ServicesCompileListener  : public GlobalScriptCompileListener
{
public:
    ServicesCompileListener (juce::StringArray& logToUse, const juce::String& listenerName)
        : log (logToUse), name (listenerName) {}

    void onScriptCompiled (JavascriptProcessorBase*) override
    {
        log.add (name);

        if (onCall)
            onCall();
    }

    std::function<void()> onCall;

private:
    juce::StringArray& log;
    const juce::String name;
};

} // namespace orvo::testing
