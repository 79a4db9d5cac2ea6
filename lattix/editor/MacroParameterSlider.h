#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/editor/ParameterSlider.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

/** The knob of a container parameter in the container's parameter area: a dragger below it
    connects the macro to other knobs, edit mode shows a delete button and a frame, and a
    warning shows while a connected target's range differs from the macro's.
*/
class MacroParameterSlider  : public juce::Component,
                              public orvo::PathFactory,
                              private juce::ValueTree::Listener,
                              private juce::AsyncUpdater
{
public:
    /** The handle below the knob that a macro connection is dragged from. */
    class Dragger  : public juce::Component,
                     public juce::SettableTooltipClient
    {
    public:
        explicit Dragger (MacroParameterSlider& owner);

        /** What the drag carries: the container's "ID" and the macro's "ParameterId". */
        juce::var createDragDescription() const;

        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        bool dragging = false;

    private:
        MacroParameterSlider& parent;
        juce::Path icon;
    };

    /** The badge of a network macro that takes external modulation: the mode's icon and the
        slot number, in the slot's colour (a warning in red when the slot is used both inside
        the network and by no one, or by both). Follows the parameter's "ExternalModulation"
        and "ModColour" (of every network macro, since slots go to them in order) and the
        connections, once per message-loop turn.
    */
    class ExternalModulationSticker  : public orvo::PathFactory,
                                       private juce::ValueTree::Listener,
                                       private juce::AsyncUpdater
    {
    public:
        ExternalModulationSticker (DspNetwork* network, int parameterIndex, MacroParameterSlider& owner);
        ~ExternalModulationSticker() override;

        /** Reads the network's external modulation settings; the slot (-1 none). */
        int updateSticker();

        juce::Path createPath (const juce::String& name) override;

        int getMode() const noexcept                    { return mode; }
        int getSlot() const noexcept                    { return slot; }
        juce::Colour getColour() const noexcept         { return colour; }
        const juce::Path& getIcon() const noexcept      { return icon; }
        const juce::String& getIconName() const noexcept { return iconName; }

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override          { triggerAsyncUpdate(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override   { triggerAsyncUpdate(); }
        void handleAsyncUpdate() override;

        MacroParameterSlider& parent;
        int index;
        juce::WeakReference<DspNetwork> network;
        juce::ValueTree parametersTree, parameterTree;
        juce::Path icon;
        juce::String iconName;
        juce::Colour colour;
        int mode = 0;
        int slot = -1;
    };

    MacroParameterSlider (NodeBase* node, int parameterIndex);
    ~MacroParameterSlider() override;

    /** In edit mode the knob is locked and the delete button and frame show. */
    void setEditEnabled (bool shouldBeEnabled);
    bool isEditEnabled() const noexcept             { return editEnabled; }

    /** Compares the range of a target parameter tree with the macro's, when it is connected. */
    void checkRange (const juce::ValueTree& targetTree);

    /** checkRange for every parameter of the container's children; no connections: no warning. */
    void checkAllTargets();

    /** Asks, then copies the range (and text converter) of the first target to the macro. */
    void copyFirstTargetRange();

    juce::Path createPath (const juce::String& name) override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** Refreshes the sticker and, for the knob's own parameter, its modulation slot. */
    void updateExternalModulation();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override   { repaintGraph(); }
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}

    ParameterSlider slider;
    orvo::OrvoShapeButton warningButton { "warning", nullptr, *this };
    orvo::OrvoShapeButton deleteButton { "delete", nullptr, *this };
    Dragger dragger { *this };
    std::unique_ptr<ExternalModulationSticker> sticker;

private:
    void repaintGraph();
    void removeParameterAsync();
    juce::ValueTree getConnections() const      { return parameterTree.getChildWithName ("Connections"); }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree&) override       { connectionsChanged (parentTree); }
    void valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree&, int) override { connectionsChanged (parentTree); }
    void connectionsChanged (const juce::ValueTree& parentTree);

    /** A range or connection change on another thread (a script's addConnectionFrom) is
        checked on the message thread, which alone touches the warning.
    */
    bool deferToMessageThread();
    void handleAsyncUpdate() override                   { checkAllTargets(); }

    bool editEnabled = false;
    juce::ValueTree parameterTree;
    juce::ValueTree networkTree;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MacroParameterSlider)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroParameterSlider)
};

} // namespace lattix
