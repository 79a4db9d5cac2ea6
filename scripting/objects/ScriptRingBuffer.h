#pragma once

#include "scripting/objects/ScriptComplexDataReferenceBase.h"

namespace juce { class VariantBuffer; }

namespace orvo
{

class SimpleRingBuffer;

namespace ScriptingObjects
{

/** The script's "DisplayBuffer": one display ring buffer of a module or of the script
    processor, which the audio thread writes and the interface draws. Made by the
    DisplayBufferSource handle, the Engine's "createAndRegisterRingBuffer" and
    "getComplexDataReference".
*/
class ScriptRingBuffer  : public ScriptComplexDataReferenceBase
{
public:
    ScriptRingBuffer (ScriptEngineOwner* owner, int index, kurn::ExternalDataHolder* holder = nullptr);

    juce::Identifier getObjectName() const override;

    SimpleRingBuffer* getRingBuffer() const noexcept;

    //==============================================================================
    /** Hands the text to the buffer's restore; with useUndoManager as an undoable action in a
        new transaction of the controller's undo manager. Nothing without data, and nothing in
        a MIDI callback on the audio thread.
    */
    void fromBase64 (const juce::String& b64, bool useUndoManager);

    /** A new buffer referring to channel 0 of the read buffer (no copy), which keeps those
        samples alive when the display is resized or deleted; an empty buffer when there is no
        data or the read buffer has no channel (in a MIDI callback also while the interface
        reads into it).
    */
    juce::var getReadBuffer() const;

    /** numDestSamples values made from channel 0 of the read buffer: the read buffer itself
        for its own size, every step-th value when shrinking by less than 2, else the middle
        of each window's extremes. Zeros when the read buffer is empty; an empty buffer below
        1. resampleMode is not used.
    */
    juce::var getResizedBuffer (int numDestSamples, int resampleMode) const;

    /** Copies the read buffer into a buffer of its size (channel 0), or into an array of such
        buffers, one per channel; a wrong target is a silent report and copies nothing. Holds
        the read buffer's lock for the copy (on an audio thread only when it is free). In a
        MIDI callback it allocates nothing and makes no report.
    */
    void copyReadBuffer (const juce::var& target);

    /** Switches the ring buffer's writing on or off. */
    void setActive (bool shouldBeActive);

    /** Sets each property of the object on the ring buffer's property object, in the object's
        order ("BufferLength" and "NumChannels" resize it); anything but an object is ignored.
    */
    void setRingBufferProperties (const juce::var& properties);

    /** The property object's text form; empty without ring buffer or property object. */
    juce::String toBase64() const;

    /** A new script path object with the outline of the read buffer, fitted to the area
        [x, y, w, h]. The range is the value range [min, max] over the whole buffer, or
        [firstSample, endSample, min, max]; the start value (0..1 of the value range) is where
        the outline starts and ends. An empty path without data or property object; undefined
        when no path object can be made (the interface area is not linked in).
    */
    juce::var createPath (const juce::var& area, const juce::var& range, const juce::var& startValue) const;

    /** Makes a script path object holding the path. The path object belongs to the interface
        area, above this one, which installs the maker when it is linked in.
    */
    using PathObjectMaker = juce::var (*) (ScriptEngineOwner* owner, const juce::Path& path);
    static void setPathObjectMaker (PathObjectMaker maker) noexcept;

    //==============================================================================
    /** The undoable form of a restore: perform restores the new text, undo the old one. */
    class B64Action  : public juce::UndoableAction
    {
    public:
        B64Action (ComplexDataUIBase::Ptr data, const juce::String& oldText, const juce::String& newText);

        bool perform() override;
        bool undo() override;

    private:
        ComplexDataUIBase::Ptr data;
        const juce::String oldB64, newB64;

        JUCE_DECLARE_NON_COPYABLE (B64Action)
    };

private:
    /** The var of the buffer object that holds channel 0 of the read buffer, or void. */
    juce::var getReadChannel() const;

    /** Checks the target against the read buffer's shape and copies into it; the caller holds
        the read lock.
    */
    void copyUnderReadLock (const juce::AudioSampleBuffer& read, const juce::var& target, bool onAudioThread);

    static void copyChannels (const juce::AudioSampleBuffer& read, juce::VariantBuffer* const* targets, int numTargets);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptRingBuffer)
};

} // namespace ScriptingObjects
} // namespace orvo
