#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "lattix/core/MotherNode.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/SimpleVisualiser.h"
#include "lattix/nodes/envelope/EnvelopeSlotDisplay.h"
#include "ui/data_editors/AhdsrGraph.h"

#include <functional>
#include <memory>

namespace lattix::envelope::dynamic
{

/** A named handle for one of an envelope's outputs ("CV" is output 0, "Gate" output 1). */
class output_drag_source  : public juce::Component
{
public:
    output_drag_source (const juce::String& outputName, int index) : name (outputName), outputIndex (index)
    {
        setName (outputName);
    }

    void paint (juce::Graphics& g) override;

    int getOutputIndex() const noexcept             { return outputIndex; }

private:
    const juce::String name;
    const int outputIndex;
};

/** The base of the envelope editors: a weak reference to the node object, the display buffer
    that the node's data slot uses, the two output handles and a refresh on each tick of the
    pooled interface timer. Message thread.
*/
class envelope_display_base  : public LattixExtraComponentBase,
                               public orvo::PooledUIUpdater::SimpleTimer
{
public:
    /** The node type id names the output labels in the shared node trait registry. */
    envelope_display_base (mothernode* node, orvo::SimpleRingBuffer* buffer, orvo::PooledUIUpdater* updater,
                           const juce::Identifier& nodeTypeId);
    ~envelope_display_base() override;

    void timerCallback() override;

    /** The label of an output handle: the name at that index of the output names the trait
        registry holds for the node type, empty when it has none there.
    */
    juce::String getParameterLabel (int index) const;

    /** Gives the handles the node's output list: each becomes the drag source of its output
        when the network editor provides one, else it stays a named placeholder.
    */
    void setOutputs (parameter::dynamic_list* outputs);

    juce::Component& getCvSource() noexcept         { return *cvSource; }
    juce::Component& getGateSource() noexcept       { return *gateSource; }

    bool isNodeAlive() const noexcept               { return node.get() != nullptr; }
    orvo::SimpleRingBuffer* getBuffer() const       { return buffer.get(); }

    /** The slot's external index: -1 when the node embeds its buffer. */
    int getExternalSlotIndex() const;

    /** The slot number shown in the corner ("#" and the index plus 1), empty for an embedded
        buffer.
    */
    juce::String getSlotText() const;

    /** The node's data slot, or null outside a node. */
    data::pimpl::dynamic_base* getSlot() const;

protected:
    /** The graph editors' layout: 10 px off the bottom, a 100 px right column for the handles
        (CV at its top, Gate at its bottom, each at most 32 px high) after a 10 px gap, the
        graph in the rest.
    */
    juce::Rectangle<int> layoutWithSideColumn();

    virtual void refreshFromNode() {}

    juce::WeakReference<mothernode> node;
    orvo::SimpleRingBuffer::Ptr buffer;
    std::unique_ptr<juce::Component> cvSource, gateSource;

private:
    const juce::Identifier nodeTypeId;

    void replaceSource (std::unique_ptr<juce::Component>& source, juce::Component* newSource);
};

/** The AHDSR node's editor: the engine's AHDSR graph on the node's display buffer. */
class ahdsr_display  : public envelope_display_base
{
public:
    static constexpr int defaultWidth = 200, defaultHeight = 100;

    ahdsr_display (mothernode* node, orvo::SimpleRingBuffer* buffer, orvo::PooledUIUpdater* updater,
                   const juce::Identifier& nodeTypeId);
    ~ahdsr_display() override;

    /** The graph with its slot column; the slot number goes to the graph's top-right corner. */
    using DisplayType = envelope_slot_display<orvo::AhdsrGraph>;

    void resized() override;

    DisplayType& getDisplay() noexcept                    { return display; }
    orvo::AhdsrGraph* getGraph() const noexcept     { return display.getGraph(); }

private:
    DisplayType display;
};

/** The flexible AHDSR node's editor: the engine's flexible envelope graph on its buffer. */
class flex_ahdsr_display  : public envelope_display_base
{
public:
    static constexpr int defaultWidth = 200, defaultHeight = 180;

    flex_ahdsr_display (mothernode* node, orvo::SimpleRingBuffer* buffer, orvo::PooledUIUpdater* updater,
                        const juce::Identifier& nodeTypeId);
    ~flex_ahdsr_display() override;

    /** The graph with its slot column; the slot number goes to the graph's top-left corner. */
    using internal_display = envelope_slot_display<orvo::flex_ahdsr_base::FlexAhdsrGraph>;

    void resized() override;

    internal_display& getDisplay() noexcept                    { return display; }
    orvo::flex_ahdsr_base::FlexAhdsrGraph* getGraph() const noexcept   { return display.getGraph(); }

private:
    internal_display display;
};

/** The attack-release node's editor: the curve of its display buffer with a marker at the
    envelope's current value, drawn by its visualiser left of the two output handles.
*/
class env_display  : public envelope_display_base
{
public:
    static constexpr int defaultWidth = 300, defaultHeight = 84;

    /** The node's current "CV" value; the creator binds it to the node's output list. */
    using ValueSource = std::function<double()>;

    env_display (mothernode* node, orvo::SimpleRingBuffer* buffer, ValueSource cvSource, orvo::PooledUIUpdater* updater,
                 const juce::Identifier& nodeTypeId);
    ~env_display() override;

    /** The curve of the samples and the marker for the CV and gate state, in unit coordinates
        (x the sample index, y = 1 - value); an empty marker when none applies.
    */
    struct Paths
    {
        juce::Path curve;
        juce::Line<float> marker;
        bool hasMarker = false;
    };

    static Paths createPaths (const float* samples, int numSamples, double cv, bool rising);

    /** Draws the display's curve and marker on the dark background. The display refreshes the
        paths at its own tick, so curve and marker keep one mapping; this timer adds nothing.
    */
    class visualiser  : public simple_visualiser
    {
    public:
        visualiser (env_display& owner, orvo::PooledUIUpdater* updater);

        void timerCallback() override {}
        void rebuildPath (juce::Path& curve) override   { curve = parent.getPaths().curve; }
        void paint (juce::Graphics& g) override;

    private:
        env_display& parent;
    };

    void resized() override;

    const Paths& getPaths() const noexcept          { return paths; }

    visualiser& getVisualiser() noexcept            { return *curveView; }

    /** Where the curve is drawn: the visualiser's bounds, left of the output handles. */
    juce::Rectangle<int> getCurveArea() const       { return curveView->getBounds(); }

protected:
    void refreshFromNode() override;

private:
    ValueSource getCv;
    Paths paths;
    std::unique_ptr<visualiser> curveView;
};

} // namespace lattix::envelope::dynamic
