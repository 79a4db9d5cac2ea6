#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "scripting/components/dyncomp/Base.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::dyncomp
{

/** The dynamic "Table", "SliderPack" and "AudioFile": a data editor connected to the slot
    of the module that "processorId" and "index" name (none when the module or slot is
    missing). Keeping the data in step with "Values" is the data's handler's job.
*/
template <typename EditorType, kurn::ExternalData::DataType dataType>
class ComplexDataEditor  : public Base
{
public:
    ComplexDataEditor (Data::Ptr d, const juce::ValueTree& node, const juce::String& cssClass)
        : Base (d, node)
    {
        addAndMakeVisible (editor);
        simple_css::ComponentStyleProperties::writeSelectorsToProperties (editor, { "#" + getNodeId(), cssClass });

        sourceListener.setCallback (dataTree, { "processorId", "index" }, valuetree::AsyncMode::Asynchronously,
            [this] (const juce::Identifier&, const juce::var&)
            {
                editor.setComplexDataUIBase (data->getComplexDataBase (dataTree, dataType));
            });

        initialiseWrapperCSS();
    }

    ~ComplexDataEditor() override
    {
        sourceListener.reset();
        editor.setComplexDataUIBase (nullptr);
    }

    void updateFromData (const juce::var&) override         {}
    bool isWrapper() const override                         { return true; }
    void resized() override                                 { editor.setBounds (getLocalBounds()); }
    void lookAndFeelChanged() override                      { editor.setSpecialLookAndFeel (&getLookAndFeel(), false); }

    EditorType& getEditor() noexcept                        { return editor; }

private:
    EditorType editor;
    valuetree::PropertyListener sourceListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComplexDataEditor)
};

} // namespace orvo::dyncomp
