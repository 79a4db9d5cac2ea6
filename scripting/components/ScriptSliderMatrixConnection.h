#pragma once

#include "scripting/components/ScriptSlider.h"

#include "engine/main_controller/ControlledObject.h"
#include "engine/processors/base/Processor.h"

namespace orvo
{

class GlobalModulatorContainer;
class MatrixModulator;

namespace ScriptingApi
{

/** What a slider that stands for a modulation-matrix target owns: the link to the matrix of
    the first global modulator container. The matrix rows and hover popups ask it, per source,
    for the object that source drives and for the description of the target.
*/
class Content::ScriptSlider::MatrixConnectionBase  : public ControlledObject
{
public:
    MatrixConnectionBase (ScriptSlider& slider, const juce::ValueTree& matrixData, const juce::String& targetId);
    ~MatrixConnectionBase() override;

    /** A hook the connection types may use; nothing by default. */
    virtual void connectionChanged() {}

    virtual juce::ReferenceCountedObject* getSourceObject (int sourceIndex) const = 0;
    virtual MatrixIds::Helpers::TargetData getTargetData (int sourceIndex) const = 0;

    const juce::String& getTargetId() const noexcept            { return targetId; }
    ScriptSlider* getSlider() const noexcept                    { return slider.get(); }

protected:
    juce::WeakReference<ScriptSlider> slider;
    juce::WeakReference<Processor> container;
    juce::ValueTree matrixData;
    juce::String targetId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixConnectionBase)
};

//==============================================================================
/** Ties a slider to every matrix modulator that serves its target id, so that the slider
    shows the first one's modulation and its value reaches the "Value" attribute of them all.
    The modulators are held weakly: one deleted later drops out.
*/
class Content::ScriptSlider::MultiMatrixModulatorConnection  : public MatrixConnectionBase,
                                                               public Processor::AttributeListener
{
public:
    MultiMatrixModulatorConnection (ScriptSlider& slider, const juce::ValueTree& matrixData, const juce::String& targetId);
    ~MultiMatrixModulatorConnection() override;

    juce::ReferenceCountedObject* getSourceObject (int sourceIndex) const override;
    MatrixIds::Helpers::TargetData getTargetData (int sourceIndex) const override;

    /** Copies the slider's attribute of the script processor to every connected modulator's
        "Value", asynchronously notified.
    */
    void attributeChanged (Processor* p, juce::uint16 attributeIndex) override;

    /** The connected modulators, in module-tree order (deleted ones read null). */
    const juce::Array<juce::WeakReference<Processor>>& getConnectedModulators() const noexcept  { return modulators; }

    /** The component index the display query was registered under, -1 when none was. */
    int getRegisteredIndex() const noexcept                     { return registeredIndex; }

private:
    juce::WeakReference<Processor> scriptProcessor;
    juce::Array<juce::WeakReference<Processor>> modulators;
    int registeredIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMatrixModulatorConnection)
};

} // namespace ScriptingApi
} // namespace orvo
