#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/Converter.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/ParameterWatcherBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

namespace lattix::control
{

/** The unit converter's editor: a combo box for the conversion, which also gives the node's
    input a range that suits it, above the conversion of the current input as text with units
    ("500. ms -> 2. Hz"). Message thread.
*/
class converter_editor  : public LattixExtraComponentBase,
                          public ParameterWatcherBase,
                          public orvo::PooledUIUpdater::SimpleTimer,
                          public juce::ComboBox::Listener
{
public:
    explicit converter_editor (orvo::PooledUIUpdater* updater);
    ~converter_editor() override;

    void initialise (ParameterSourceObject* node) override;
    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** What the editor prints for input x in the mode at the sample rate. */
    static juce::String getText (int mode, double x, double sampleRate);

    /** The number as the editor prints it: 500 as "500.", 2.5 as "2.5". */
    static juce::String formatNumber (double v);

    /** The input range that picking the mode writes into the node; false for no mode. */
    static bool getRangeForMode (int mode, ParameterRange& r);

    static constexpr int defaultWidth = 128, defaultHeight = 54;

    ComboBoxWithModeProperty modeSelector { "Ms2Freq", "Mode" };
    juce::Rectangle<float> textArea;

private:
    int getModeIndex() const        { return conversion_logic::dynamic::getModes().indexOf (modeSelector.getText()); }

    ParameterSourceObject* node = nullptr;
};

} // namespace lattix::control
