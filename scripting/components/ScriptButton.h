#pragma once

#include "scripting/components/ScriptComponent.h"

#include "engine/project/pools/PoolCollection.h"

namespace orvo
{
namespace ScriptingApi
{

/** The toggle or momentary button that an interface script creates with "addButton": a
    component whose value is 0 (off) or 1 (on), with a filmstrip, radio groups, a mouse cursor
    and the data and position of a popup that the shown button opens.
*/
class Content::ScriptButton  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptButton>;

    /** The type's own properties, after the common ones. */
    enum ButtonProperties
    {
        FilmstripImage = numCommonProperties,
        NumStrips,
        IsVertical,
        ScaleFactor,
        RadioGroup,
        IsMomentary,
        EnableMidiLearn,
        SetValueOnClick,
        MouseCursor,
        numProperties
    };

    /** The script error of a popup position that is not [x, y, w, h]. */
    static constexpr const char* positionError = "position must be an array with this structure: [x, y, w, h]";

    ScriptButton (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptButton() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptButton"; }

    //==============================================================================
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    ValueToTextConverter getValueToTextConverter() const override;
    void resetValueToDefault() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    bool hasAutomatableValue() const override                   { return true; }
    void handleDefaultDeactivatedProperties() override;
    bool isButton() const override                              { return true; }

    /** Also lets go of the popup data: it belongs to the script that gave it (and may hold
        this button).
    */
    void clearScriptReferences() override;

    //==============================================================================
    /** Stores the popup's data and converts the position; a position that is not four
        numbers or a rectangle leaves 0, 0, 0, 0 and throws the position error (the data is
        kept).
    */
    void setPopupData (const juce::var& data, const juce::var& position);

    // Copies, for the view on the message thread: the script replaces them on its own.
    juce::var getPopupData() const                              { return copyViewState (popupData); }
    juce::Rectangle<int> getPopupPosition() const               { return copyViewState (popupPosition); }
    PooledImage getFilmstripImage() const                       { return copyViewState (filmstripImage); }

private:
    juce::Rectangle<int> popupPosition;
    juce::var popupData;
    PooledImage filmstripImage;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptButton)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptButton)
};

} // namespace ScriptingApi
} // namespace orvo
