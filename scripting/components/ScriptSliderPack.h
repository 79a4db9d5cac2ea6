#pragma once

#include "scripting/components/ComplexDataScriptComponent.h"
#include "scripting/components/WaitingSliderValues.h"

namespace orvo
{
class SliderPackData;

namespace ScriptingApi
{

/** The row of value sliders that an interface script creates with "addSliderPack". Its data is
    a SliderPackData (its own, a module's or a linked holder's); its properties drive the data's
    size and range, and its value is the index of the slider that changed last (-1 for all).

    The control callback runs when the data reports a content change, on the message thread
    through the data's updater. "setSliderAtIndex", "getSliderValueAt" and "setAllValues" may
    run in MIDI callbacks: they take only the data's spin locks and post asynchronous events.
    So may "setValue": an array of the pack's length is written in place there, and any other
    array or buffer (up to the most sliders a pack holds; a longer one is reported) waits for
    the message thread, which gives the pack new storage for it. The writes that follow in the
    callbacks change the waiting values, and read them, until the message thread stored them; a
    slider count set there resizes them, or makes them from the data's values when none wait. A
    write from another thread stores them first.
*/
class Content::ScriptSliderPack  : public Content::ComplexDataScriptComponent
{
public:
    /** The type's own properties, after the common ones. */
    enum SliderPackProperties
    {
        SliderAmount = numCommonProperties,
        StepSize,
        FlashActive,
        ShowValueOverlay,
        SliderPackIndex,
        MouseUpCallback,
        StepSequencerMode,
        numProperties
    };

    ScriptSliderPack (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptSliderPack() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName();

    //==============================================================================
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void resetValueToDefault() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    juce::var getValue() const override;

    /** The value buffer as text, as a watched buffer shows it. */
    juce::String getDebugValue() const override;
    void setValue (const juce::var& newValue) override;
    void changed() override;
    int getDataIndexProperty() const override                   { return SliderPackIndex; }
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    //==============================================================================
    // The script methods.
    void setSliderAtIndex (int index, double newValue);
    double getSliderValueAt (int index);
    void setAllValues (const juce::var& newValue);
    void setAllValuesWithUndo (const juce::var& newValue);
    int getNumSliders() const;
    void setWidthArray (const juce::var& normalizedWidths);
    juce::var getDataAsBuffer() const;
    void restoreState (const juce::ValueTree& v) override;
    void setAllValueChangeCausesCallback (bool shouldBeEnabled)  { allValueChangeCausesCallback = shouldBeEnabled; }
    void setUsePreallocatedLength (int length);

    //==============================================================================
    /** The slider-pack data the component shows now, or none. */
    SliderPackData* getSliderPackData() const;

    /** A copy of the last "setWidthArray" list, for the on-screen pack. */
    juce::Array<juce::var> getWidthArray() const;
    bool isAllValueChangeCausingCallback() const noexcept        { return allValueChangeCausesCallback; }

protected:
    void storeAudioThreadProperty (int index, const juce::var& newValue, bool notify, bool keepAtDefault) override;
    juce::var getValueToHandOver (int index, const juce::var& newValue) const noexcept override;
    void handedOverOnAudioThread (int index, const juce::var& newValue, bool taken) noexcept override;
    void supersedingAudioThreadProperty (int index) override;

private:
    /** The hand-over index that tells the message thread of waiting values: past the
        properties, so that it never meets one.
    */
    static constexpr int valueHandOverIndex = numProperties;

    /** Audio thread: an array of the pack's length goes into the storage in place; anything
        else waits for the message thread (storing it allocates, and the holders must be told
        before the old buffer goes).
    */
    void setValueOnAudioThread (SliderPackData& d, const juce::var& newValue);

    /** Audio thread: true when waiting values are still to be stored into the data. */
    bool valuesWaitFor (const SliderPackData& d) const noexcept;

    /** Any thread: true when the waiting values were set on this data object. */
    bool isWaitingData (const SliderPackData* d) const noexcept;

    /** Audio thread: the slider count a MIDI callback set, still waiting to be stored; 0 when
        none waits.
    */
    int getWaitingNumSliders() const noexcept;

    /** Another thread about to write the data: values a MIDI callback left waiting are stored
        first, so that they don't land over this write later. A write that sets the count itself
        drops a count waiting from a callback as well.
    */
    void storeWaitingValuesFirst (bool writeSetsCount = false);

    /** Any thread but the audio thread: stores the waiting values into the data they were set
        on, after dropping a waiting slider count first when asked to.
    */
    void storeWaitingValues (bool dropWaitingCount = false);

    /** Audio thread: lets the message thread know of changed waiting values. */
    void handOverWaitingValues() noexcept;

    /** Audio thread: writes one slider (or all of them, index -1) of the waiting values, as the
        data would store it; false when no values wait.
    */
    bool setWaitingValue (const SliderPackData& d, int index, const juce::var& newValue) noexcept;

    /** Runs the control callback for a content change once the data's delivery is over. The
        data calls its listeners under its listener lock, and the callback may wait for the
        script lock, which a running script holds while it moves this pack to other data
        (and so waits for that listener lock).
    */
    struct ChangeCallbackSender  : public juce::AsyncUpdater
    {
        explicit ChangeCallbackSender (ScriptSliderPack& p) : pack (p) {}
        ~ChangeCallbackSender() override                      { cancelPendingUpdate(); }
        void handleAsyncUpdate() override                    { pack.changed(); }

        ScriptSliderPack& pack;
    };

    // The script sets it on its thread while the wrapper reads it on the message thread.
    mutable juce::CriticalSection widthLock;
    juce::Array<juce::var> widthArray;
    std::atomic<bool> allValueChangeCausesCallback { true };

    // Counts the arrays and buffers set: waiting values that a later set overtook are not
    // stored.
    std::atomic<juce::uint32> numValueSets { 0 };
    WaitingSliderValues waitingValues;

    // Audio thread: an array waits that came after the last count handed over.
    std::atomic<bool> valuesNewerThanCount { false };

    // One thread at a time takes the waiting values: the message thread under the script lock,
    // or a writer that the lock order refuses it. The audio thread never takes it.
    juce::CriticalSection takeLock;

    // The data the waiting values were set on, with the component's count of data changes
    // then (an address alone may be a new object's): compared, never read through.
    std::atomic<const SliderPackData*> waitingData { nullptr };
    std::atomic<juce::uint32> waitingDataChanges { 0 };

    // The data the last count from a MIDI callback was set on (as above), and whether a
    // writer dropped the counts handed over until then (written under takeLock, or by the
    // audio thread).
    std::atomic<const SliderPackData*> countData { nullptr };
    std::atomic<juce::uint32> countDataChanges { 0 };
    std::atomic<bool> countDropped { false };

    // Last, so that it goes first and no callback arrives for a pack being destroyed.
    ChangeCallbackSender changeCallbackSender { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptSliderPack)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptSliderPack)
};

} // namespace ScriptingApi
} // namespace orvo
