#pragma once

#include "scripting/components/ComplexDataScriptComponent.h"

namespace orvo
{
class ModulatorSampler;
class MultiChannelAudioBuffer;

namespace ScriptingApi
{

/** The audio-file display that an interface script creates with "addAudioWaveform": it shows
    its own audio buffer, a module's audio file ("processorId" and "sampleIndex") or, when
    "processorId" names a sampler, that sampler's sound. Scripts read and set the sample range,
    move the playback cursor and set the folder the file browser starts in.

    Script calls run on the scripting thread; the buffer guards its range and audio with its
    own lock and delivers the display position asynchronously.
*/
class Content::ScriptAudioWaveform  : public Content::ComplexDataScriptComponent
{
public:
    /** The type's own properties, after the common ones. */
    enum AudioWaveformProperties
    {
        ItemColour3 = numCommonProperties,
        Opaque,
        ShowLines,
        ShowFileName,
        SampleIndex,
        EnableRange,
        LoadWithLeftClick,
        numProperties
    };

    /** The stored range and the file name older stored trees carry instead of "data". */
    static inline const juce::Identifier rangeStartId { "rangeStart" };
    static inline const juce::Identifier rangeEndId { "rangeEnd" };
    static inline const juce::Identifier fileNameId { "fileName" };

    ScriptAudioWaveform (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptAudioWaveform() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName();

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void resetValueToDefault() override;
    void handleDefaultDeactivatedProperties() override;
    int getDataIndexProperty() const override                   { return SampleIndex; }

    //==============================================================================
    // The script methods.
    int getRangeStart() const;
    int getRangeEnd() const;
    void setDefaultFolder (const juce::var& newDefaultFolder);
    void setPlaybackPosition (double normalisedPosition);

    //==============================================================================
    /** The audio buffer the component shows now, or none. */
    MultiChannelAudioBuffer* getAudioBuffer() const;

    /** The connected module when it is a sampler, else none. */
    ModulatorSampler* getConnectedSampler() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptAudioWaveform)
};

} // namespace ScriptingApi
} // namespace orvo
