#pragma once

#include "engine/main_controller/threading/Dispatchable.h"
#include "scripting/components/ScriptComponent.h"

namespace orvo
{

class FloatingTile;

namespace ScriptingApi
{

/** The component that an interface script creates with "addFloatingTile": one floating-tile
    panel inside the script interface. The script picks the panel type ("ContentType"), its
    colours, font and panel settings ("Data"); the component gathers them into one content
    data object in the tile layout form ("Type", "ColourData", "Font", "FontSize" and the
    panel's own keys), which the on-screen wrapper hands to a real floating tile.

    The value means nothing: it is stored and restored, and setting it tells nobody. The
    content data is written on the script thread and read by the wrapper on the message
    thread; both sides go through the data lock.
*/
class Content::ScriptFloatingTile  : public Content::ScriptComponent,
                                     public Dispatchable
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptFloatingTile>;

    /** The type's own properties, after the common ones. */
    enum FloatingTileProperties
    {
        itemColour3 = numCommonProperties,
        updateAfterInit,
        ContentType,
        Font,
        FontSize,
        Data,
        numProperties
    };

    ScriptFloatingTile (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptFloatingTile() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptFloatingTile"; }

    //==============================================================================
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;

    /** Copies the colour, font, type and data properties into the content data first. */
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    void handleDefaultDeactivatedProperties() override;

    /** A plain store: no view, linked component or listener hears of it. Any thread. */
    void setValue (const juce::var& newValue) override;
    juce::var getValue() const override;

    //==============================================================================
    /** The script's "setContentData": the data becomes the content data (an object is shared,
        not copied); for an object, "ContentType" is written quietly empty and then to its
        "Type" with notification, so that the view rebuilds the tile even for the same type.
    */
    void setContentData (const juce::var& data);

    /** A deep copy of the content data, so that the tile never shares an object that the
        script thread writes to. Any thread.
    */
    juce::var getContentData() const;

    /** The object the content data holds; anything else is replaced by a new empty object
        first. The caller must hold getDataLock() while it uses the object.
    */
    juce::DynamicObject* getOrCreateDataObject();

    const juce::CriticalSection& getDataLock() const noexcept   { return dataLock; }

    /** Takes a live tile's colours and panel settings over into the properties ("Data" gets
        the settings without the shared layout keys, as JSON text). Returns true.
    */
    bool updateFromFloatingTile (FloatingTile& tile);

private:
    juce::CriticalSection dataLock;
    juce::var contentData { juce::var::undefined() };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptFloatingTile)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptFloatingTile)
};

/** Registers the content's "addFloatingTile". */
void registerFloatingTileAddMethod (Content& content);

} // namespace ScriptingApi
} // namespace orvo
