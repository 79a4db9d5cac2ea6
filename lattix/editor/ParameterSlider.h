#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** The knob that shows and edits one node parameter inside a node component: it follows the
    parameter tree's range and "Value", writes its changes into that tree through the node's
    undo manager and, while a connection drives the parameter ("Automated"), is disabled and
    names the connection's source in its tooltip. Message thread only; the audio side only ever
    sees the parameter's own value updates.
*/
class ParameterSlider  : public juce::Slider,
                         private juce::Slider::Listener,
                         private juce::ValueTree::Listener
{
public:
    static constexpr int knobSize = 48;

    ParameterSlider (NodeBase* node, int parameterIndex);
    ~ParameterSlider() override;

    /** Re-reads "Automated": enables or disables the knob and rebuilds its tooltip. */
    void updateConnectionState();

    Parameter* getParameter() const noexcept            { return parameter.get(); }
    juce::ValueTree getParameterTree() const            { return parameterTree; }
    bool isAutomated() const noexcept                   { return automated; }

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void updateRange();

    juce::WeakReference<Parameter> parameter;
    juce::ValueTree parameterTree;
    juce::WeakReference<NodeBase> node;
    bool automated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};

} // namespace lattix
