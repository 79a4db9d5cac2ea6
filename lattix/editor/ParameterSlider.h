#pragma once

#include "lattix/editor/ParameterKnobLookAndFeel.h"

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/ui/PathFactory.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/processors/modulator_chain/ModulationDisplayValue.h"

#include "lattix/core/NodeBase.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/ParameterRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** The knob that shows and edits one node parameter inside a node component: it follows the
    parameter tree's range and "Value", writes its changes into that tree through the node's
    undo manager and, while a connection drives the parameter ("Automated"), is disabled and
    names the connection's source in its tooltip. While driven, the interface timer of the
    network's processor watches the value and a ring flashes around the knob when it moves.
    Message thread only; the audio side only ever sees the parameter's own value updates.
*/
class ParameterSlider  : public juce::Slider,
                         public juce::DragAndDropTarget,
                         public orvo::PooledUIUpdater::SimpleTimer,
                         private juce::Slider::Listener,
                         private juce::ValueTree::Listener,
                         private juce::AsyncUpdater
{
public:
    static constexpr int knobSize = 48;

    class RangeComponent;

    /** The knob's icons: "range" (the range button) and "unscaled" (the marker of a parameter
        that its node type sends unnormalised values).
    */
    class ParameterIcons  : public orvo::PathFactory
    {
    public:
        juce::Path createPath (const juce::String& id) override;
    };

    /** The small button in the knob's corner that opens a sticky range overlay. */
    class RangeButton  : public juce::Component
    {
    public:
        RangeButton();

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        juce::Path icon;
    };

    /** How far the value must move, as a share of the range, to make the ring flash again. */
    static constexpr double flashThreshold = 0.01;

    /** How much the ring fades at each interface tick. */
    static constexpr float flashDecay = 0.08f;

    ParameterSlider (NodeBase* node, int parameterIndex);
    ~ParameterSlider() override;

    /** Re-reads "Automated": enables or disables the knob, rebuilds its tooltip and runs the
        timer while a connection or an external modulation drives the knob.
    */
    void updateConnectionState();

    /** Without external modulation (or without a query for it): a move of the shown value by more than the flash threshold
        since the last flash lights the ring fully (and updates the text box), otherwise the ring
        fades a step. With it: asks the modulation query for the display record and, when it
        changed, writes it into the knob's properties (which the look-and-feel draws from).
    */
    void timerCallback() override;

    /** The query and processor that show and drag the external modulation of the knob (set
        while it takes external modulation; null drops them).
    */
    void setModulationQuery (orvo::ModulationDisplayValue::QueryFunction::Ptr query, orvo::Processor* processor);
    orvo::ModulationDisplayValue::QueryFunction* getModulationQuery() const noexcept   { return modulationQuery.get(); }

    /** The display record last written to the properties. */
    const orvo::ModulationDisplayValue& getLastDisplayValue() const noexcept         { return lastDisplayValue; }

    /** The converter of the parameter's "TextToValueConverter" (inactive without one). */
    const orvo::ValueToTextConverter& getConverter() const noexcept                  { return converter; }

    /** The brightness of the change ring, 0 to 1 (drawn only while automated). */
    float getFlash() const noexcept                     { return flash; }

    Parameter* getParameter() const noexcept            { return parameter.get(); }
    juce::ValueTree getParameterTree() const            { return parameterTree; }
    bool isAutomated() const noexcept                   { return automated; }

    NodeBase* getNode() const noexcept                  { return node.get(); }

    /** The parameter's current value as the node reports it (the knob's own without one). */
    double getValueToDisplay() const;

    /** Refreshes the text box: the value while the mouse is over the knob, else its name. */
    void updateTextBox();

    /** The knob's range: its bounds, interval and skew, inverted when the tree stores
        "MaxValue" below "MinValue".
    */
    ParameterRange getRange() const;

    /** Opens the range overlay over the knob (replacing an open one); a temporary one first
        fades out every other temporary overlay under the same graph.
    */
    void showRangeComponent (bool temporary);

    RangeComponent* getRangeComponent() const noexcept  { return rangeComponent.get(); }
    RangeButton& getRangeButton() noexcept              { return rangeButton; }

    /** Deletes the range overlay and shows the knob fully again. */
    void closeRangeComponent();

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** The first that applies: Ctrl with external modulation starts a modulation drag; a
        network macro hands itself to a control waiting to learn (and goes on); Shift opens
        the text box; the right button opens "Edit Parameter", the connection editor, in the
        viewport; in the graph's probe mode a click marks or unmarks the parameter; else the
        knob's own handling.
    */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Enabled: back to the default. Driven by a connection: removes it when its source shows,
        else unfolds (or opens the parameters of) what hides the source, undoably.
    */
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    /** Whether a connection drag with that description could end here: it names a source
        ("ID") and nothing drives this parameter yet.
    */
    bool acceptsConnection (const juce::var& description) const;

    /** A free knob answers yes to a modulation or macro drag: dragging a source onto the knob
        is how a user connects it, so the drop must reach itemDropped. A knob that something
        drives already answers no, and the graph marks it as refusing.
    */
    bool isInterestedInDragSource (const SourceDetails& details) override   { return acceptsConnection (details.description); }
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;

    /** Connects the dragged modulation output or macro to this parameter, through the node's
        undo manager; refused (with a message) on a clone other than the first and from the
        knob's own node.
    */
    void itemDropped (const SourceDetails& details) override;

    /** The external modulation slot that drives this knob (-1: none, the knob edits "Value"). */
    void setModulationIndex (int newIndex) noexcept     { modulationIndex = newIndex; }
    int getModulationIndex() const noexcept             { return modulationIndex; }

    /** The connection object the last drop made (undefined when it made none). */
    juce::var getDropResult() const                     { return dropResult; }
    bool isDragHovering() const noexcept                { return dragOverState != -1; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void updateConverter();
    void repaintParentGraph();
    /** Any thread: a change on another thread (a script's setValueSync or addConnectionFrom)
        waits for the message thread, which alone touches the knob.
    */
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;
    void applyPropertyChange (const juce::Identifier& id);
    void updateRange();

    juce::CriticalSection pendingLock;
    juce::Array<juce::Identifier> pendingPropertyChanges;

    juce::WeakReference<Parameter> parameter;
    std::shared_ptr<orvo::SpinReadWriteLock> treeLock;
    juce::ValueTree parameterTree;
    juce::WeakReference<NodeBase> node;
    bool automated = false;
    int dragOverState = -1;
    int modulationIndex = -1;
    juce::var dropResult;
    double lastValue = -1.0;
    float flash = 0.0f;
    bool rootParameter = false;
    bool textBoxShowing = false;
    orvo::ValueToTextConverter converter;
    orvo::ModulationDisplayValue::QueryFunction::Ptr modulationQuery;
    juce::WeakReference<orvo::Processor> modulationProcessor;
    orvo::ModulationDisplayValue lastDisplayValue;
    orvo::valuetree::RecursiveTypedChildListener connectionWatcher;
    RangeButton rangeButton;
    std::unique_ptr<RangeComponent> rangeComponent;
    juce::SharedResourcePointer<ParameterKnobLookAndFeel> knobLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};

} // namespace lattix
