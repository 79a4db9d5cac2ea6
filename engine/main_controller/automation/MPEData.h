#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/threading/Dispatchable.h"

#include <atomic>
#include <memory>

namespace orvo
{

class MPEModulator;
class Processor;

/** The names of the stored form of the MPE data. */
namespace MPEDataIds
{
    static const juce::Identifier Enabled ("Enabled");
    static const juce::Identifier Intensity ("Intensity");
    static const juce::Identifier ModulatorType ("MPEModulator");
}

//==============================================================================
/** Whether MPE is on for the whole instrument, and which MPE modulators take part in it.

    Synthesisers ask it whether MPE is on while they render; the MPE modulators, the MPE
    panel and the keyboard listen to it; it is stored as the "MPEData" part of user presets
    and of the main chain's tree. The MIDI controller automation handler owns the one
    instance of a main controller.
*/
class MidiControllerAutomationHandler::MPEData  : public ControlledObject,
                                                  public UserPresetStateManager,
                                                  public Dispatchable
{
public:
    /** The kinds of message postMpeNotification() sends. */
    enum NotificationKind
    {
        ModeChanged = 0,
        ModulatorConnected = 1,
        ModulatorDisconnected = 2,
        StateRestored = 3
    };

    /** Told about the MPE mode and the connections. Every MPE modulator is one itself. */
    class Listener
    {
    public:
        virtual ~Listener();

        /** The mode changed; also called once when the listener is added. */
        virtual void onMpeSwitched (bool isEnabled) = 0;

        virtual void onModulatorConnectionChanged (MPEModulator* modulator, bool isConnected) = 0;

        /** The MPE data was restored from a tree. */
        virtual void onMpeStateRestored() = 0;

        /** An MPE modulator was created, or one that was not connected asked to be disconnected. */
        virtual void onMpeModulatorListChanged() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** What the MPE data needs of the MPE modulator type, which lives with the modulator types.
        That area installs one object for the process (setModulatorTypeHooks); without one no
        module counts as an MPE modulator.
    */
    struct ModulatorTypeHooks
    {
        virtual ~ModulatorTypeHooks() = default;

        /** The module as an MPE modulator, or null when it is none (or null). */
        virtual MPEModulator* asMpeModulator (Processor* p) const = 0;

        virtual Processor* asProcessor (MPEModulator* m) const = 0;
        virtual Listener* asListener (MPEModulator* m) const = 0;

        /** Puts the modulator's gesture and other MPE settings back to their defaults. */
        virtual void resetMpeSettings (MPEModulator* m) const = 0;
    };

    static void setModulatorTypeHooks (const ModulatorTypeHooks* hooks) noexcept;
    static const ModulatorTypeHooks* getModulatorTypeHooks() noexcept;

    /** Keeps the connections and hears when a connected modulator is deleted. */
    class Data;

    //==============================================================================
    explicit MPEData (MainController* mc);
    ~MPEData() override;

    /** Read by the synthesisers on the audio thread. */
    bool isMpeEnabled() const noexcept                      { return enabled.load(); }

    /** Requests an all-notes-off (on every call) and tells the listeners when the mode changes. */
    void setMpeMode (bool shouldBeOn);

    //==============================================================================
    /** Connects a modulator once and tells it at once; with sendNotification the other
        listeners hear of it on the message thread.
    */
    void addConnection (MPEModulator* modulator, juce::NotificationType n = juce::sendNotification);

    /** Disconnects a connected modulator; for one that is not connected the listeners hear
        that the modulator list changed.
    */
    void removeConnection (MPEModulator* modulator, juce::NotificationType n = juce::sendNotification);

    bool contains (MPEModulator* modulator) const;
    int getNumConnected() const;

    /** The connected modulator at the index; null past the end or when it is gone. */
    MPEModulator* getModulator (int index) const;

    /** The MPE modulator with that id in the module tree, or null. */
    MPEModulator* findMpeModulator (const juce::String& id) const;

    /** The ids of the module tree's MPE modulators that are not connected, in tree order. */
    juce::StringArray getUnconnectedModulatorIds (bool prettify) const;

    /** The id without "MPE" and with a space before each capital that follows a non-capital. */
    static juce::String prettifyModulatorId (const juce::String& id);

    /** Disconnects and bypasses every connected modulator and resets every MPE modulator. */
    void clearConnections();

    /** clearConnections(), MPE off, and the listeners told of the mode on the message thread. */
    void reset();

    //==============================================================================
    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** Tells every listener at once that the modulator list changed. */
    void sendModulatorListChange();

    /** Calls the listeners on the message thread (see NotificationKind); the modulator's own
        listener part is skipped, and a connection message for a modulator that is gone by then
        is dropped.
    */
    void postMpeNotification (MPEModulator* modulator, int kind);

    //==============================================================================
    /** "MPEData" with "Enabled" and the state of each connected modulator. */
    juce::ValueTree exportState() const override;

    /** Clears, then restores the mode and reconnects the modulators of the tree once the
        voices are killed (on the loading thread). The children of the tree are completed in place.
    */
    void restoreState (const juce::ValueTree& v) override;

    juce::Identifier getStateId() const override            { return UserPresetIds::MPEData; }
    void resetState() override                              { reset(); }

private:
    void callListeners (const std::function<void (Listener&)>& f, Listener* skipped = nullptr);
    juce::Array<juce::WeakReference<Processor>> getConnectionsCopy() const;

    juce::ValueTree restoreTree;
    std::atomic<bool> enabled { false };
    std::unique_ptr<Data> data;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEData)
};

} // namespace orvo
