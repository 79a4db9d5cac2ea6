#include "scripting/components/ScriptSliderPack.h"

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    namespace PackIds
    {
        const juce::Identifier sliderAmount ("sliderAmount");
        const juce::Identifier stepSize ("stepSize");
        const juce::Identifier flashActive ("flashActive");
        const juce::Identifier showValueOverlay ("showValueOverlay");
        const juce::Identifier sliderPackIndex ("SliderPackIndex");
        const juce::Identifier mouseUpCallback ("mouseUpCallback");
        const juce::Identifier stepSequencerMode ("stepSequencerMode");
    }

    Content::ScriptSliderPack& pack (ApiClass* c)
    {
        return *static_cast<Content::ScriptSliderPack*> (static_cast<Content::ScriptComponent*> (c));
    }

    float sanitised (const juce::var& v)
    {
        auto f = (float) v;
        return FloatSanitizers::sanitizeFloatNumber (f);
    }

    /** The elements of a buffer or an array, for the bulk setters; none for anything else. */
    bool collectElements (const juce::var& v, juce::Array<float>& out)
    {
        if (auto* b = juce::VariantBuffer::getBuffer (v))
        {
            for (int i = 0; i < b->size; ++i)
                out.add ((float) b->getSample (i));

            return true;
        }

        if (auto* a = v.getArray())
        {
            for (const auto& e : *a)
                out.add ((float) e);

            return true;
        }

        return false;
    }

    /** As many of the waiting values as the data keeps: no more than its preallocated block. */
    int getNumKept (const SliderPackData& d, int numWaiting) noexcept
    {
        const auto block = d.getPreallocatedLength();
        return block > 0 ? juce::jmin (numWaiting, block) : numWaiting;
    }
}

void registerComplexDataSliderPackAddMethod (Content& content)
{
    content.setMethod ("addSliderPack", Content::createAddMethod<Content::ScriptSliderPack>());
}

//==============================================================================
Content::ScriptSliderPack::ScriptSliderPack (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                                             int x, int y, int width, int height)
    : ComplexDataScriptComponent (contentOwner, componentName, DataType::SliderPack)
{
    juce::ignoreUnused (parentContent, width, height);

    for (const auto& id : { PackIds::sliderAmount, PackIds::stepSize, PackIds::flashActive, PackIds::showValueOverlay,
                            PackIds::sliderPackIndex, PackIds::mouseUpCallback, PackIds::stepSequencerMode })
        addPropertyId (id);

    // tells the message thread of values a MIDI callback left waiting
    audioThreadProperties.addSlot();

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 200);
    setDefaultValue (Properties::height, 100);
    setDefaultValue (Properties::defaultValue, 1.0);
    setDefaultValue (Properties::bgColour, (juce::int64) 0x00000000);
    setDefaultValue (Properties::itemColour, (juce::int64) 0x77FFFFFF);
    setDefaultValue (Properties::itemColour2, (juce::int64) 0x77FFFFFF);
    setDefaultValue (Properties::textColour, (juce::int64) 0x33FFFFFF);
    setDefaultValue (MouseUpCallback, false);
    setDefaultValue (StepSequencerMode, false);
    setDefaultValue (SliderAmount, 0);
    setDefaultValue (SliderAmount, 16);
    setDefaultValue (StepSize, 0);
    setDefaultValue (StepSize, 0.01);
    setDefaultValue (FlashActive, true);
    setDefaultValue (ShowValueOverlay, true);
    setDefaultValue (SliderPackIndex, 0);

    handleDefaultDeactivatedProperties();

    for (auto index : { (int) SliderAmount, (int) Properties::min, (int) Properties::max, (int) StepSize, (int) FlashActive,
                        (int) ShowValueOverlay, (int) Properties::processorId, (int) SliderPackIndex, (int) MouseUpCallback,
                        (int) StepSequencerMode })
        applyStoredProperty (index);

    refreshCurrentData();

    addFunction2 ("setSliderAtIndex", [] (ApiClass* c, V i, V v) -> V { pack (c).setSliderAtIndex (toWholeNumber (i), (double) v); return V::undefined(); });
    addFunction1 ("getSliderValueAt", [] (ApiClass* c, V i) -> V { return pack (c).getSliderValueAt (toWholeNumber (i)); });
    addFunction1 ("setAllValues", [] (ApiClass* c, V v) -> V { pack (c).setAllValues (v); return V::undefined(); });
    addFunction1 ("setAllValuesWithUndo", [] (ApiClass* c, V v) -> V { pack (c).setAllValuesWithUndo (v); return V::undefined(); });
    addFunction0 ("getNumSliders", [] (ApiClass* c) -> V { return pack (c).getNumSliders(); });
    addFunction1 ("referToData", [] (ApiClass* c, V d) -> V { pack (c).linkToData (d); return V::undefined(); });
    addFunction1 ("setWidthArray", [] (ApiClass* c, V a) -> V { pack (c).setWidthArray (a); return V::undefined(); });
    addFunction1 ("registerAtParent", [] (ApiClass* c, V i) -> V { return pack (c).registerDataAtProcessor (toWholeNumber (i)); });
    addFunction0 ("getDataAsBuffer", [] (ApiClass* c) -> V { return pack (c).getDataAsBuffer(); });
    addFunction1 ("setAllValueChangeCausesCallback", [] (ApiClass* c, V b) -> V { pack (c).setAllValueChangeCausesCallback ((bool) b); return V::undefined(); });
    addFunction1 ("setUsePreallocatedLength", [] (ApiClass* c, V l) -> V { pack (c).setUsePreallocatedLength (toWholeNumber (l)); return V::undefined(); });
}

Content::ScriptSliderPack::~ScriptSliderPack()
{
    // Waits for a delivery in progress: no event reaches the pack while its members go.
    if (auto* d = getResolvedData())
        d->getUpdater().removeEventListener (this);

    masterReference.clear();
}

juce::Identifier Content::ScriptSliderPack::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptSliderPack");
    return id;
}

//==============================================================================
SliderPackData* Content::ScriptSliderPack::getSliderPackData() const
{
    return dynamic_cast<SliderPackData*> (getCurrentData());
}

juce::StringArray Content::ScriptSliderPack::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == PackIds::stepSize)
        return { "0.01", "0.1", "1.0" };

    return ComplexDataScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptSliderPack::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createSliderPackWrapper (*this, index);
}

void Content::ScriptSliderPack::resetValueToDefault()
{
    setAllValues (sanitised (getScriptObjectPropertyByIndex (Properties::defaultValue)));
}

void Content::ScriptSliderPack::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    // The pack has no module attribute: the id is never stored.
    if (id == getIdFor (Properties::parameterId))
        return;

    if (auto* d = getSliderPackData())
    {
        if (id == PackIds::sliderAmount)
        {
            // The data empties itself at 0 (a module without bands shows none); a component
            // keeps at least one slider, so an amount below one leaves the data alone.
            if (const auto amount = toWholeNumber (newValue); amount >= 1)
                d->setNumSliders (amount);
        }
        else if (id == getIdFor (Properties::defaultValue))
            d->setDefaultValue ((double) sanitised (newValue));
        else if (id == getIdFor (Properties::min))
            d->setRange ((double) newValue, d->getRange().getEnd(), d->getStepSize());
        else if (id == getIdFor (Properties::max))
            d->setRange (d->getRange().getStart(), (double) newValue, d->getStepSize());
        else if (id == PackIds::stepSize)
            d->setRange (d->getRange().getStart(), d->getRange().getEnd(), (double) newValue);
        else if (id == PackIds::flashActive)
            d->setFlashActive ((bool) newValue);
        else if (id == PackIds::showValueOverlay)
            d->setShowValueOverlay ((bool) newValue);
    }

    ComplexDataScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

juce::var Content::ScriptSliderPack::getValue() const
{
    return getDataAsBuffer();
}

juce::String Content::ScriptSliderPack::getDebugValue() const
{
    const auto v = getValue();

    if (auto* b = juce::VariantBuffer::getBuffer (v))
        return b->getDescription();

    return v.toString();
}

void Content::ScriptSliderPack::setValue (const juce::var& newValue)
{
    ScriptComponent::setValue (newValue);

    if (! newValue.isArray() && juce::VariantBuffer::getBuffer (newValue) == nullptr)
        return;

    auto* d = getSliderPackData();

    if (d == nullptr)
        return;

    if (isOnAudioThread())
    {
        setValueOnAudioThread (*d, newValue);
        return;
    }

    // An older set from the audio thread that still waits must not be stored over this one.
    numValueSets.fetch_add (1);
    d->setFromVar (newValue, false);
}

void Content::ScriptSliderPack::setValueOnAudioThread (SliderPackData& d, const juce::var& newValue)
{
    const auto* buffer = juce::VariantBuffer::getBuffer (newValue);
    const auto num = buffer != nullptr ? buffer->size : newValue.size();

    // Nothing to store, as on the message thread; and no slot takes more than a pack holds,
    // which is reported as the other values a MIDI callback can't hand over are.
    if (num <= 0)
        return;

    if (num > WaitingSliderValues::maxNumValues)
    {
        audioThreadProperties.refuse();
        triggerAsyncUpdate();
        return;
    }

    // Asked before this set counts: it would overtake the waiting values itself. A slider
    // count set in this callback and still waiting would be stored over an array written in
    // place as well.
    const auto valuesWait = valuesWaitFor (d) || getWaitingNumSliders() > 0;

    // Counted before the data is written: the message thread, asking under the data's write
    // lock, then sees every set that reached the data before it.
    const auto thisSet = numValueSets.fetch_add (1) + 1;

    // Values still waiting would be stored over an array written in place: it waits instead.
    if (! valuesWait && d.setFromArrayInPlace (newValue))
    {
        // The holders keep the buffer: the editors only read the values again.
        d.getUpdater().sendDisplayIndexMessage (-1.0f, juce::sendNotificationAsync, true);
        return;
    }

    waitingData.store (&d);
    waitingDataChanges.store (getNumCurrentDataChanges());

    if (waitingValues.setAll (newValue, thisSet))
    {
        valuesNewerThanCount.store (true);
        handOverWaitingValues();
    }
}

bool Content::ScriptSliderPack::valuesWaitFor (const SliderPackData& d) const noexcept
{
    // Values that a later set overtook, or that were set while the pack showed other data, are
    // never stored: the callback reads and writes the data itself then.
    juce::uint32 setNumber = 0;
    return isWaitingData (&d) && waitingValues.getSetNumber (setNumber) && setNumber == numValueSets.load();
}

bool Content::ScriptSliderPack::isWaitingData (const SliderPackData* d) const noexcept
{
    // A new object made where the one they were set on was freed has the same address.
    return waitingData.load() == d && waitingDataChanges.load() == getNumCurrentDataChanges();
}

int Content::ScriptSliderPack::getWaitingNumSliders() const noexcept
{
    // The data ignores a count below one.
    if (juce::var amount; audioThreadProperties.readBack (SliderAmount, amount) && (amount.isInt() || amount.isInt64() || amount.isDouble()))
        if (const auto n = toWholeNumber (amount); n >= 1)
            return juce::jmin (n, SliderPackData::maxNumSliders);

    return 0;
}

juce::var Content::ScriptSliderPack::getValueToHandOver (int index, const juce::var& newValue) const noexcept
{
    // The count is read as a whole number, as outside a callback: a text waits as its number,
    // which the callback's later calls then see.
    if (index == SliderAmount && newValue.isString())
        return toWholeNumber (newValue);

    return newValue;
}

void Content::ScriptSliderPack::handedOverOnAudioThread (int index, const juce::var& newValue, bool taken) noexcept
{
    // A refused count never reaches the data: nothing waiting may carry it there either.
    if (index != SliderAmount || ! taken)
        return;

    valuesNewerThanCount.store (false);

    // Read before the data: a change in between makes the count look set on other data.
    const auto dataChanges = getNumCurrentDataChanges();
    auto* d = getSliderPackData();

    // A count after any a writer dropped is newer than that write; the message thread stores it
    // into the data it was set on only (the address alone may be a new object's).
    countDropped.store (false);
    countData.store (d);
    countDataChanges.store (dataChanges);

    if (d == nullptr || ! (newValue.isInt() || newValue.isInt64() || newValue.isDouble()))
        return;

    const auto amount = juce::jmin (toWholeNumber (newValue), WaitingSliderValues::maxNumValues);

    if (amount < 1)
        return;

    const auto range = d->getRange();
    const auto fill = (float) juce::jlimit (range.getStart(), range.getEnd(), d->getDefaultValue());

    // Waiting values are stored after the count (their hand-over comes later): they take the
    // count now, as the data would, so that storing them leaves the pack as the calls left it.
    if (valuesWaitFor (*d))
    {
        // A preallocated block brings back the values it keeps past the waiting ones.
        const auto usesBlock = d->getPreallocatedLength() > 0;

        if (waitingValues.resize (amount, [d, usesBlock, fill] (int i) { return usesBlock ? d->getValueAfterGrowing (i) : fill; }))
            handOverWaitingValues();

        return;
    }

    // None wait: the data's values wait at the new count, so that the callback's writes to a
    // slider the count adds land. A preallocated block brings its own values back with the
    // count, and keeps no more than its length.
    const auto numNow = d->getNumSliders();
    const auto numKept = getNumKept (*d, amount);

    if (numKept == numNow)
        return;

    const auto thisSet = numValueSets.fetch_add (1) + 1;
    waitingData.store (d);
    waitingDataChanges.store (dataChanges);

    if (waitingValues.setEach (numKept, thisSet, [d] (int i) { return d->getValueAfterGrowing (i); }))
        handOverWaitingValues();
}

void Content::ScriptSliderPack::supersedingAudioThreadProperty (int index)
{
    // Values a MIDI callback left waiting carry their own count: stored after this one, they
    // would undo it.
    if (index == SliderAmount)
        storeWaitingValuesFirst (true);
}

void Content::ScriptSliderPack::storeWaitingValuesFirst (bool writeSetsCount)
{
    if (isOnAudioThread() || waitingValues.isEmpty())
        return;

    // Under the script lock, in the order they were made, as the message thread stores them.
    storeAudioThreadProperties();

    if (waitingValues.isEmpty())
        return;

    // The lock order refused the script lock (this thread holds a later one, the audio lock
    // say): the values alone are stored here. A count still waiting is theirs, or older than
    // a write that sets one, or older than the values (which gave the data their own length):
    // stored after them, it would cut them and this write.
    const auto countIsOlder = valuesNewerThanCount.exchange (false);
    storeWaitingValues (writeSetsCount || countIsOlder);
}

void Content::ScriptSliderPack::storeWaitingValues (bool dropWaitingCount)
{
    const juce::ScopedLock sl (takeLock);
    auto* d = getSliderPackData();

    // Dropped before the values are stored: the message thread may have taken the count
    // already, and it stores it under this lock only while no writer dropped it.
    if (dropWaitingCount)
    {
        countDropped.store (true);
        audioThreadProperties.supersede (SliderAmount);
    }

    // Values the audio thread changes while these are stored wait in another slot and come next.
    waitingValues.takeAll ([this, d] (const float* values, int num, juce::uint32 setNumber)
    {
        // Set while the pack showed other data: the data it shows now keeps its values.
        if (d == nullptr || ! isWaitingData (d))
            return;

        juce::VariantBuffer::Ptr b (new juce::VariantBuffer (num));
        juce::FloatVectorOperations::copy (b->buffer.getWritePointer (0), values, num);

        // A later set (in place on the audio thread, or from another thread) is the newer one.
        d->setFromVar (juce::var (b.get()), false, [this, setNumber] { return numValueSets.load() == setNumber; });
    });

    // The dropped count never reaches the property either: it keeps the count the data has.
    if (dropWaitingCount && d != nullptr)
        ComplexDataScriptComponent::storeAudioThreadProperty (SliderAmount, d->getNumSliders(), false, true);
}

void Content::ScriptSliderPack::handOverWaitingValues() noexcept
{
    // A number replaces the waiting one in place: the hand-over always takes it. Woken after
    // it, so that an update already running can't miss it.
    audioThreadProperties.handOver (valueHandOverIndex, 0, false);
    triggerAsyncUpdate();
}

bool Content::ScriptSliderPack::setWaitingValue (const SliderPackData& d, int index, const juce::var& newValue) noexcept
{
    if (! valuesWaitFor (d))
        return false;

    const auto range = d.getRange();

    // As the data stores a single value.
    const auto limited = [range] (float f)
    {
        FloatSanitizers::sanitizeFloatNumber (f);
        return (float) juce::jlimit (range.getStart(), range.getEnd(), (double) f);
    };

    const auto* buffer = juce::VariantBuffer::getBuffer (newValue);
    const auto* array = newValue.getArray();

    const auto changed = waitingValues.change ([&] (float* values, int num)
    {
        if (index >= 0)
        {
            if (juce::isPositiveAndBelow (index, num))
                values[index] = limited ((float) newValue);

            return;
        }

        for (int i = 0; i < num; ++i)
        {
            if (buffer != nullptr)
            {
                if (i < buffer->size)
                    values[i] = limited ((float) buffer->getSample (i));
            }
            else if (array != nullptr)
            {
                if (i < array->size())
                    values[i] = limited ((float) array->getReference (i));
            }
            else
            {
                values[i] = limited ((float) newValue);
            }
        }
    });

    if (changed)
        handOverWaitingValues();

    return changed;
}

void Content::ScriptSliderPack::storeAudioThreadProperty (int index, const juce::var& newValue, bool notify, bool keepAtDefault)
{
    if (index == SliderAmount)
    {
        // A count that a writer dropped after it was taken, or that was set while the pack
        // showed other data, reaches neither the data nor the property.
        const juce::ScopedLock sl (takeLock);

        if (countDropped.load() || countData.load() != getSliderPackData() || countDataChanges.load() != getNumCurrentDataChanges())
            return;

        ComplexDataScriptComponent::storeAudioThreadProperty (index, newValue, notify, keepAtDefault);
        return;
    }

    if (index != valueHandOverIndex)
    {
        ComplexDataScriptComponent::storeAudioThreadProperty (index, newValue, notify, keepAtDefault);
        return;
    }

    storeWaitingValues();
}

void Content::ScriptSliderPack::changed()
{
    if (auto* o = getContentOwner())
        o->controlCallback (this, ScriptComponent::getValue());
}

void Content::ScriptSliderPack::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    if (t != ComplexDataUIUpdaterBase::EventType::ContentChange)
        return;

    setValueDirectly ((int) newValue);
    changeCallbackSender.triggerAsyncUpdate();
}

//==============================================================================
void Content::ScriptSliderPack::setSliderAtIndex (int index, double newValue)
{
    storeWaitingValuesFirst();
    auto* d = getSliderPackData();

    if (d == nullptr)
        return;

    setValueDirectly (index);

    const bool withCallback = allValueChangeCausesCallback.load();
    const auto n = withCallback ? juce::sendNotificationAsync : juce::dontSendNotification;

    // In a MIDI callback, values that wait for new storage take the write, to be stored after them.
    if (isOnAudioThread() && setWaitingValue (*d, index, newValue))
        d->sendValueChangeMessage (index, n);
    else
        d->setValue (index, (float) newValue, n, false);

    if (withCallback)
        d->getUpdater().sendDisplayIndexMessage ((float) index, juce::sendNotificationAsync);
}

double Content::ScriptSliderPack::getSliderValueAt (int index)
{
    auto* d = getSliderPackData();

    if (d == nullptr)
        return 0.0;

    d->setDisplayedIndex (index);

    // A MIDI callback reads what it wrote, also while it waits for new storage.
    if (auto waiting = 0.0; isOnAudioThread() && valuesWaitFor (*d) && waitingValues.read ([&] (const float* values, int num)
        {
            waiting = juce::isPositiveAndBelow (index, getNumKept (*d, num)) ? (double) values[index] : d->getDefaultValue();
        }))
        return waiting;

    // Past a count set in the callback and still waiting: a slider the resize drops.
    if (const auto waiting = isOnAudioThread() ? getWaitingNumSliders() : 0; waiting > 0 && ! juce::isPositiveAndBelow (index, getNumKept (*d, waiting)))
        return d->getDefaultValue();

    if (! juce::isPositiveAndBelow (index, d->getNumSliders()))
        return d->getDefaultValue();

    return (double) d->getValue (index);
}

void Content::ScriptSliderPack::setAllValues (const juce::var& newValue)
{
    storeWaitingValuesFirst();
    auto* d = getSliderPackData();

    if (d == nullptr)
        return;

    const auto* buffer = juce::VariantBuffer::getBuffer (newValue);
    const auto* array = newValue.getArray();
    const int numElements = buffer != nullptr ? buffer->size : (array != nullptr ? array->size() : -1);
    // In a MIDI callback, values that wait for new storage take the writes, to be stored after them.
    const auto writtenToWaiting = isOnAudioThread() && setWaitingValue (*d, -1, newValue);
    const int numSliders = writtenToWaiting ? 0 : d->getNumSliders();

    for (int i = 0; i < numSliders; ++i)
    {
        if (numElements < 0)
            d->setValue (i, (float) newValue, juce::dontSendNotification, false);
        else if (i < numElements)
            d->setValue (i, buffer != nullptr ? (float) buffer->getSample (i) : (float) (*array)[i], juce::dontSendNotification, false);
    }

    if (allValueChangeCausesCallback.load())
        d->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
    else
        d->getUpdater().sendDisplayIndexMessage (-1.0f, juce::sendNotificationAsync, true);
}

void Content::ScriptSliderPack::setAllValuesWithUndo (const juce::var& newValue)
{
    // An array or a buffer gives the pack its own length.
    storeWaitingValuesFirst (newValue.isArray() || juce::VariantBuffer::getBuffer (newValue) != nullptr);
    auto* d = getSliderPackData();

    if (d == nullptr)
        return;

    juce::Array<float> values;

    if (! collectElements (newValue, values))
    {
        const auto f = (float) newValue;

        for (int i = 0; i < d->getNumSliders(); ++i)
            values.add (f);
    }

    d->setFromFloatArray (values, juce::sendNotificationAsync, true);
}

int Content::ScriptSliderPack::getNumSliders() const
{
    if (auto* d = getSliderPackData())
    {
        // A MIDI callback counts the values it set, also while they wait for new storage.
        if (auto waiting = 0; isOnAudioThread() && valuesWaitFor (*d) && waitingValues.read ([&] (const float*, int num) { waiting = getNumKept (*d, num); }))
            return waiting;

        // ... and the count it set.
        if (const auto waiting = isOnAudioThread() ? getWaitingNumSliders() : 0; waiting > 0)
            return getNumKept (*d, waiting);

        return d->getNumSliders();
    }

    return 0;
}

void Content::ScriptSliderPack::setWidthArray (const juce::var& normalizedWidths)
{
    auto* a = normalizedWidths.getArray();

    if (a == nullptr)
        return;

    if (a->size() != getNumSliders() + 1)
        reportSoftError ("Width array length must be numSliders + 1");

    // The previous list is released outside the lock.
    juce::Array<juce::var> newWidths (*a);

    {
        const juce::ScopedLock sl (widthLock);
        widthArray.swapWith (newWidths);
    }

    triggerAsyncChangeMessage();
}

juce::Array<juce::var> Content::ScriptSliderPack::getWidthArray() const
{
    const juce::ScopedLock sl (widthLock);
    return widthArray;
}

juce::var Content::ScriptSliderPack::getDataAsBuffer() const
{
    if (auto* d = getSliderPackData())
        return d->getDataArray();

    return juce::var::undefined();
}

void Content::ScriptSliderPack::restoreState (const juce::ValueTree& v)
{
    storeWaitingValuesFirst (true);
    ComplexDataScriptComponent::restoreState (v);
}

void Content::ScriptSliderPack::setUsePreallocatedLength (int length)
{
    if (auto* d = getSliderPackData())
        d->setUsePreallocatedLength (length);
}

} // namespace ScriptingApi
} // namespace orvo
