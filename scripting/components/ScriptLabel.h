#pragma once

#include "scripting/components/ScriptComponent.h"

#include <juce_graphics/juce_graphics.h>

namespace orvo
{
namespace ScriptingApi
{

/** The text field that an interface script creates with "addLabel". Its value is its text
    (the value and "text" are one), and only texts are taken as values; it can be editable,
    multi-line and send its value on every key stroke. Not saved in presets by default.
*/
class Content::ScriptLabel  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptLabel>;

    /** The type's own properties, after the common ones. */
    enum LabelProperties
    {
        FontName = numCommonProperties,
        FontSize,
        FontStyle,
        Alignment,
        Editable,
        Multiline,
        UpdateEachKey,
        numProperties
    };

    ScriptLabel (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptLabel() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptLabel"; }

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void resetValueToDefault() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    bool isClickable() const override;
    void handleDefaultDeactivatedProperties() override;

    /** The text; any thread, like every value. */
    juce::var getValue() const override;

    /** A text becomes the "text" property and queues the screen update; other values are
        ignored.
    */
    void setValue (const juce::var& newValue) override;

    //==============================================================================
    /** During onInit: stores "editable". Later calls change nothing. */
    void setEditable (bool shouldBeEditable);

    /** "alignment" as a justification; a name outside the list gives centred. */
    juce::Justification getJustification() const;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptLabel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptLabel)
};

} // namespace ScriptingApi
} // namespace orvo
