#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/modules/modulators/MPEModulator.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <memory>

namespace orvo
{

/** The panel type "MPEPanel": switches MPE mode on and off and lists the MPE modulators that
    take part in it, one row each with its gesture, voice mode and values; the last row adds a
    modulator of the module tree that is not in the list yet.

    Every change of the MPE data goes through the main controller's safe calls; the panel
    follows the data as one of its listeners.
*/
class MPEPanel  : public FloatingTileContent,
                  public juce::Component,
                  public MidiControllerAutomationHandler::MPEData::Listener,
                  private juce::AsyncUpdater
{
public:
    ORVO_PANEL_TYPE_ID ("MPEPanel")

    /** The icons of the rows' buttons. */
    class Factory  : public PathFactory
    {
    public:
        juce::String getId() const override                 { return "MPE Icons"; }
        juce::Path createPath (const juce::String& name) override;
    };

    /** Draws every text in one typeface, whatever font a control asks for. */
    class LookAndFeel  : public juce::LookAndFeel_V4
    {
    public:
        explicit LookAndFeel (juce::Typeface::Ptr typefaceToUse = nullptr);

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override  { return typeface; }

    private:
        juce::Typeface::Ptr typeface;
    };

    /** The rows of the list: one per connected modulator and a last one that adds one. */
    class Model  : public juce::ListBoxModel
    {
    public:
        static constexpr int rowHeight = 40;

        /** One connected modulator. */
        class Row  : public juce::Component
        {
        public:
            /** The items of the mode box: the voice mode, plus 3 for a bipolar modulator. */
            enum ModeItem
            {
                Polyphonic = 1,
                Legato,
                Retrigger,
                PolyphonicBipolar,
                LegatoBipolar,
                RetriggerBipolar
            };

            explicit Row (MPEModulator* m);

            /** Updates the value controls, selects the item of the voice mode and enables the
                values while the modulator is not bypassed.
            */
            void setControlsMode();

            MPEModulator* getModulator() const             { return dynamic_cast<MPEModulator*> (target.get()); }

            void resized() override;
            void paint (juce::Graphics& g) override;

            juce::ComboBox gestureBox, modeBox;
            juce::Slider smoothing, defaultValue, intensity;
            juce::TextButton deleteButton { "x" };

        private:
            void updateValueControls();

            juce::WeakReference<Processor> target;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
        };

        explicit Model (MPEPanel& parentPanel)  : panel (parentPanel) {}

        /** Takes the connected modulators again. */
        void refresh();

        /** The modulator added last, which the list selects. */
        void setSelectedModulator (MPEModulator* m)         { selected = m; }
        MPEModulator* getSelectedModulator() const          { return dynamic_cast<MPEModulator*> (selected.get()); }

        int getNumRows() override                           { return modulators.size() + 1; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;

        /** Removes the modulator of the row. */
        void deleteKeyPressed (int lastRowSelected) override;

        MPEModulator* getModulator (int row) const          { return dynamic_cast<MPEModulator*> (modulators[row].get()); }

    private:
        MPEPanel& panel;
        juce::Array<juce::WeakReference<Processor>> modulators;
        juce::WeakReference<Processor> selected;
    };

    explicit MPEPanel (FloatingTile* parentTile);
    ~MPEPanel() override;

    //==============================================================================
    /** Sets the MPE data's mode. Runs as a safe call on any processor. */
    static SafeFunctionCall::Status setMpeMode (Processor* p, bool shouldBeOn);

    /** Takes an MPE modulator out of the MPE data; other processors are left alone. */
    static SafeFunctionCall::Status removeModulator (Processor* p);

    /** Adds an MPE modulator to the MPE data; 51 ms later the list that asked for it, when
        still there, shows it selected at its end. The list is taken as a safe pointer made on
        the message thread: the action may run on the loading thread, after the list is gone.
    */
    static SafeFunctionCall::Status addModulator (Processor* p, juce::Component::SafePointer<juce::Component> list);

    /** Runs one of the functions above through the safe-call mechanism, on the loading thread
        once the voices are killed (at once when no audio runs).
    */
    void callOn (Processor* p, const SafeFunctionCall::Function& f);

    //==============================================================================
    void refreshModel();

    Model& getModel() noexcept                              { return model; }
    juce::ListBox& getList() noexcept                       { return list; }
    juce::ToggleButton& getEnableButton() noexcept          { return enableButton; }

    /** The menu of the add row: the modulators not connected yet. */
    void showAddMenu (juce::Component& attachTo);

    // The MPE data tells its listeners on the thread that changed it (a preset restore and
    // the panel's own actions run on the loading thread): the panel follows on the message thread.
    void onMpeSwitched (bool isEnabled) override;
    void onModulatorConnectionChanged (MPEModulator*, bool) override    { followMpeData(); }
    void onMpeStateRestored() override                                  { followMpeData(); }
    void onMpeModulatorListChanged() override                           { followMpeData(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    MidiControllerAutomationHandler::MPEData* getMpeData() const;

    /** At once on the message thread, otherwise through an asynchronous update. */
    void followMpeData();
    void handleAsyncUpdate() override;

    LookAndFeel laf;
    juce::ToggleButton enableButton { "Enable MPE Mode" };
    Model model { *this };
    juce::ListBox list { "MPE Modulators", &model };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEPanel)
};

} // namespace orvo
