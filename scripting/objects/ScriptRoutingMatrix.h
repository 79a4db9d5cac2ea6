#pragma once

#include "engine/processors/base/Processor.h"
#include "language/interpreter/ScriptingObject.h"

namespace orvo
{

class RoutableProcessor;

namespace ScriptingObjects
{

/** The script's handle "RoutingMatrix" on the channel routing of a module that routes channels:
    which source channel feeds which destination, the sends, the number of source channels and
    the current source levels. Made by Synth.getRoutingMatrix and the ChildSynth handle.
*/
class ScriptRoutingMatrix  : public ConstScriptingObject
{
public:
    ScriptRoutingMatrix (ScriptEngineOwner* owner, Processor* module);

    juce::Identifier getObjectName() const override;

    bool objectExists() const override                  { return module != nullptr; }
    bool objectDeleted() const override                 { return module == nullptr; }

    /** The module's id, or "Invalid" without one. */
    juce::String getDebugName() const override;
    juce::String getDebugTypeName() const override      { return getObjectName().toString(); }

    /** A report: the text is kept for the script's tools and tests, the call goes on. */
    void reportObjectError (const juce::String& message) const  { lastReport = message; }
    juce::String getLastReport() const                  { return lastReport; }

    Processor* getModule() const noexcept               { return module.get(); }

    //==============================================================================
    bool addConnection (int sourceIndex, int destinationIndex);
    bool removeConnection (int sourceIndex, int destinationIndex);
    bool addSendConnection (int sourceIndex, int destinationIndex);
    bool removeSendConnection (int sourceIndex, int destinationIndex);

    /** Back to the default routing, then 0 -> 0 and 1 -> 1 removed; the second removal's result. */
    bool clear();

    /** The source level, 0 outside the sources or while another thread writes the matrix. */
    float getSourceGainValue (int channelIndex) const;

    /** 0..16 (else "illegal channel amount: "), only where the matrix may be resized. */
    void setNumChannels (int numSourceChannels);
    int getNumSourceChannels() const;
    int getNumDestinationChannels() const;

    /** -1 for none, the channel for one, an array for several; an array argument maps each
        element. Throws "The value holds itself" for a list that holds itself.
    */
    juce::var getSourceChannelsForDestination (const juce::var& destination) const;
    juce::var getDestinationChannelForSource (const juce::var& source) const;

private:
    /** The element-wise walks, for values already known to hold no list in itself. */
    juce::var sourcesForDestination (const juce::var& destination) const;
    juce::var destinationForSource (const juce::var& source) const;

    /** The routing of a present module, after the module check; none otherwise. */
    RoutableProcessor* getRoutable (bool checkFirst) const;

    juce::WeakReference<Processor> module;
    mutable juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptRoutingMatrix)
};

} // namespace ScriptingObjects
} // namespace orvo
