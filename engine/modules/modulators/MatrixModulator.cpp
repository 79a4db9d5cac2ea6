/*
 * Moves a normalised target value by the matrix connections that name this modulator as their
 * target, separately for each voice. Connections live in the container's value tree;
 * rebuildItems() turns the matching ones into Items, and each Item copies later property changes
 * into atomics that the audio, drag and display code read. On a note, handleEvent() stores the
 * event, startVoice() hands it to the readers, and calculateBlock() then folds one connection
 * after another into the output buffer. The item list is shared between threads: it is swapped
 * under the audio lock plus itemsReadLock, taken in that order. connectToContainer() has to run
 * before connections are followed, which prepareToPlay() sees to.
 */
#include "engine/modules/modulators/MatrixModulator.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/dsp/VectorMath.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/matrix/MatrixIds.h"

namespace orvo
{

namespace
{
    // The first two serve both as attribute names and as keys in the saved state, so changing a
    // string also stops previously saved values from being found by restoreState().
    const juce::Identifier matrixValueId ("Value");
    const juce::Identifier matrixSmoothingTimeId ("SmoothingTime");
    const juce::Identifier matrixCustomId ("CustomId");
}

//==============================================================================
class MatrixModulator::State  : public EnvelopeModulator::ModulatorState
{
public:
    using ModulatorState::ModulatorState;

    // Set by startVoice() and cleared by stopVoice() and reset(); isPlaying() answers from this
    // flag alone, so a stopped voice counts as finished at once, without a release phase.
    bool playing = false;
};

//==============================================================================
MatrixModulator::Item::Item (const juce::ValueTree& connection, juce::UndoManager* um)
    : data (connection),
      undoManager (um)
{
    // Only properties that are present are loaded. Reading an absent one would yield 0, which
    // would turn a missing source index of -1 into source 0 and a missing intensity of 1 into
    // silence of the connection; skipping it keeps the member defaults.
    for (const auto& id : { MatrixIds::SourceIndex, MatrixIds::Mode, MatrixIds::Intensity,
                            MatrixIds::Inverted, MatrixIds::AuxIndex, MatrixIds::AuxIntensity })
        if (data.hasProperty (id))
            update (id);

    main.setRateState (MatrixModulationReader::SourceRate);
    aux.setRateState (MatrixModulationReader::SourceRate);
    // JUCE ties listeners to this particular ValueTree object rather than to the shared node, so
    // the data member has to live for as long as the Item wants callbacks.
    data.addListener (this);
}

MatrixModulator::Item::~Item()
{
    data.removeListener (this);
}

void MatrixModulator::Item::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    update (id);
}

// Copies one property from the tree into the atomics, and for the two source indices into the
// reader as well. The constructor and the tree callback both come through here, so loaded and
// edited connections get the same conversion and limits. Ids not listed are ignored.
void MatrixModulator::Item::update (const juce::Identifier& id)
{
    const auto v = data[id];

    if (id == MatrixIds::SourceIndex)
    {
        sourceIndex = (int) v;
        main.setSourceIndex (sourceIndex);
    }
    else if (id == MatrixIds::Mode)
    {
        mode = (int) v;
        // Kept beside the mode because the drag and the display only need to know whether the
        // connection scales.
        scaleMode = (int) v == MatrixModulationReader::Scale;
    }
    else if (id == MatrixIds::Intensity)
    {
        // A connection tree may come from a saved "nan": it must not reach the output.
        auto i = (float) v;
        // Cleaned before it is limited, since comparisons with NaN are false and jlimit would let
        // it through. A saved 1.7 becomes 1.0 and -3 becomes -1.0.
        intensity = juce::jlimit (-1.0f, 1.0f, FloatSanitizers::sanitizeFloatNumber (i));
        // Holds the same number as intensity: the drag and the display read intensity, while
        // startVoice() and calculateBlock() read currentIntensity as their ramp target.
        currentIntensity = intensity.load();
    }
    else if (id == MatrixIds::Inverted)
    {
        inverted = (bool) v;
    }
    else if (id == MatrixIds::AuxIndex)
    {
        auxIndex = (int) v;
        aux.setSourceIndex (auxIndex);
    }
    else if (id == MatrixIds::AuxIntensity)
    {
        auto i = (float) v;
        auxIntensity = FloatSanitizers::sanitizeFloatNumber (i);
    }
}

//==============================================================================
ModulationDisplayValue MatrixModulator::QueryFunction::getDisplayValue (Processor* p, double v, juce::NormalisableRange<double> range) const
{
    if (auto* m = dynamic_cast<MatrixModulator*> (p))
        return m->buildDisplayValue (v, range);

    return {};
}

// Works in two phases: the mouse-down call only records each connection's intensity, and later
// calls compute from that record, so delta is the total distance since mouse-down and not a step
// since the last call. Returns true in every case, also when the processor is of another type.
bool MatrixModulator::QueryFunction::handleModulationDrag (Processor* p, bool isDown, float delta)
{
    auto* m = dynamic_cast<MatrixModulator*> (p);

    if (m == nullptr)
        return true;

    // Carries what the write after the lock needs. The tree is a reference to the shared node, so
    // it stays valid even if the Item it came from is deleted in the meantime.
    struct Change
    {
        juce::ValueTree data;
        juce::UndoManager* undoManager;
        double intensity;
    };

    juce::Array<Change> changes;

    {
        // The list is walked under the lock its rebuild swaps it under; the trees are set
        // after it, as their listeners may rebuild the list.
        const juce::ScopedLock sl (m->itemsReadLock);

        for (auto* item : m->items)
        {
            if (item->sourceIndex == -1)
                continue;

            // On mouse-down nothing is added to the changes, so the loop after the lock writes
            // nothing and no undo step arises from it.
            if (isDown)
            {
                item->dragStartIntensity = item->intensity;
                continue;
            }

            // With a start of 0.2 and a delta of -1, the sum is about -0.133: a scaling connection
            // stops at 0, another mode keeps -0.133. With a start of 0.5 and a delta of 0.6 the
            // result is about 0.7.
            const auto lowerLimit = item->scaleMode ? 0.0f : -1.0f;
            auto v = delta * 0.333f + item->dragStartIntensity;
            v = v < lowerLimit ? lowerLimit : juce::jmin (v, 1.0f);

            changes.add ({ item->data, item->undoManager, (double) v });
        }
    }

    // Each write comes back through the Item's tree listener, which updates the atomics; the
    // intensity is not stored directly in the Item here, so undo takes the same path.
    for (auto& c : changes)
        c.data.setProperty (MatrixIds::Intensity, c.intensity, c.undoManager);

    return true;
}

//==============================================================================
MatrixModulator::MatrixModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode)
{
    parameterNames.add (matrixValueId);
    parameterNames.add (matrixSmoothingTimeId);
    getDispatcher().setNumAttributes ((juce::uint16) numMatrixParameters);

    // One state for each voice, plus a separate one with index -1 that getState() returns in
    // monophonic use.
    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));
}

MatrixModulator::~MatrixModulator()
{
    // The listener goes first, so that no tree change can call rebuildItems() while the members
    // are being torn down.
    matrixData.removeListener (this);
    items.clear();

    // The container is held weakly and may already be gone, in which case the cast gives null and
    // there is nothing to disconnect from.
    if (auto* c = dynamic_cast<GlobalModulatorContainer*> (container.get()))
    {
        c->getRuntimeSource().disconnect (this);
        c->getMatrixProperties().broadcaster.removeListener (static_cast<Processor*> (this));
    }
}

juce::String MatrixModulator::getMatrixTargetId() const
{
    return customTargetId.isNotEmpty() ? customTargetId : getId();
}

void MatrixModulator::setCustomTargetId (const juce::String& newId)
{
    // Which connections match depends on this id, so the list has to be built again as soon as it
    // changes.
    customTargetId = newId;
    rebuildItems();
}

ModulationDisplayValue::QueryFunction::Ptr MatrixModulator::getModulationQueryFunction (int attributeIndex) const
{
    if (attributeIndex == Value)
        return new QueryFunction();

    return nullptr;
}

ModulationDisplayValue MatrixModulator::buildDisplayValue (double v, juce::NormalisableRange<double> range) const
{
    ModulationDisplayValue d;
    d.valueNormalized = range.convertTo0to1 (range.snapToLegalValue (v));
    d.modMinValue = d.modMaxValue = d.valueNormalized;

    // Message thread (a knob's timer): the script thread may be rebuilding the list.
    const juce::ScopedLock sl (itemsReadLock);
    d.modulationActive = ! isBypassed() && ! items.isEmpty();

    for (auto* item : items)
    {
        if (item->sourceIndex == -1)
            continue;

        const auto i = (double) item->intensity;

        // Scaling is measured from the slider's own value and the lowest result wins, so
        // intensities of 0.5 and 0.2 at a value of 0.5 give 0.25 and not the product of both.
        if (item->scaleMode)
            d.modMinValue = juce::jmin (d.modMinValue, d.valueNormalized * (1.0 - std::abs (i)));
        else if (item->mode == MatrixModulationReader::Bipolar)
        {
            d.modMinValue -= std::abs (i);
            d.modMaxValue += std::abs (i);
        }
        else if (i > 0.0)
            d.modMaxValue += i;
        else
            d.modMinValue += i;
    }

    // The sums above can leave 0 to 1: a value of 0.9 with an added 0.4 gives a maximum of 1.3.
    d.clip();
    return d;
}

//==============================================================================
void MatrixModulator::connectToContainer()
{
    auto* c = findFirstGlobalModulatorContainer (Processor::getMainSynthChainAsProcessor (getMainController()));

    // Registration happens only when the container differs from the current one, so repeated
    // calls, such as one per prepareToPlay(), don't add the listeners twice. The rebuild at the
    // end runs either way.
    if (c != container.get())
    {
        if (auto* old = dynamic_cast<GlobalModulatorContainer*> (container.get()))
        {
            old->getRuntimeSource().disconnect (this);
            old->getMatrixProperties().broadcaster.removeListener (static_cast<Processor*> (this));
        }

        // Has to happen while matrixData still refers to the old tree, before it is replaced.
        matrixData.removeListener (this);
        container = c;
        matrixData = {};

        if (c != nullptr)
        {
            matrixData = c->getMatrixModulatorConnectionTree();
            matrixData.addListener (this);
            c->getRuntimeSource().connect (this);

            // Registered as a Processor, which is why removal casts to Processor* too: with
            // several base classes that address can differ from this. The callback may cast back
            // down because the object registered is always a MatrixModulator.
            c->getMatrixProperties().broadcaster.addListener (static_cast<Processor&> (*this),
                [] (Processor& p, MatrixIds::Helpers::Properties*, juce::String targetId)
                {
                    static_cast<MatrixModulator&> (p).applyTargetProperties (targetId);
                }, false);
        }
    }

    rebuildItems();
}

void MatrixModulator::applyTargetProperties (const juce::String& changedTargetId)
{
    auto* c = dynamic_cast<GlobalModulatorContainer*> (container.get());

    // The flag stops re-entry: a notification that arrives while the properties are being applied
    // returns here instead of starting over.
    if (c == nullptr || isUpdatingProperties)
        return;

    const auto targetId = getMatrixTargetId();

    // An empty id addresses every target, so it passes; any other id has to equal this modulator's
    // own.
    if (changedTargetId.isNotEmpty() && changedTargetId != targetId)
        return;

    const auto& ranges = c->getMatrixProperties().rangeProperties;
    const auto it = ranges.find (targetId);

    if (it == ranges.end())
        return;

    const juce::ScopedValueSetter<bool> svs (isUpdatingProperties, true);

    targetRange = it->second;
    targetRangeFound = true;

    {
        const auto& r = targetRange.outputRange.rng;
        // Range, gamma and the flag change together under the audio lock, so calculateBlock()
        // can't map a block with a new range and an old gamma.
        const juce::ScopedLock sl (getMainController()->getLock());
        outputRange = { (float) r.start, (float) r.end };
        outputGamma = (float) r.skew;
        mapsToOutputRange = true;
    }

    if (getMode() == PitchMode || getMode() == PanMode)
    {
        // The amount of movement now lies in the output range, so the modulator's own intensity is
        // set to full and only the polarity follows the mode.
        setIsBipolar (getMode() == PanMode);
        setIntensity (1.0f);
    }
}

void MatrixModulator::setSourceTable (const GlobalModulatorContainer::SourceTable& newTable)
{
    const juce::ScopedLock sl (getMainController()->getLock());
    // Stored as well as passed on, because Items that rebuildItems() creates later take their
    // table from this member.
    table = newTable;

    for (auto* item : items)
    {
        item->main.setSourceTable (table);
        item->aux.setSourceTable (table);
    }
}

// Builds the complete new list outside the locks, so the audio lock is held only for the reader
// hand-over and the swap. Without a matching connection the result is an empty list, and the
// output is then the target value alone.
void MatrixModulator::rebuildItems()
{
    juce::OwnedArray<Item> newItems;
    auto* um = getMainController()->getControlUndoManager();
    const auto targetId = getMatrixTargetId();

    for (const auto& c : matrixData)
    {
        if (! c.hasType (MatrixIds::Connection) || c[MatrixIds::TargetId].toString() != targetId)
            continue;

        // Connections are taken in tree order, so with 33 matches the last one is dropped.
        if (newItems.size() >= maxConnections)
            break;

        auto* item = newItems.add (new Item (c, um));
        item->main.setSourceTable (table);
        item->aux.setSourceTable (table);
    }

    {
        // The audio lock first: a caller may already hold it; the readers never take it.
        const juce::ScopedLock sl (getMainController()->getLock());
        const juce::ScopedLock readers (itemsReadLock);

        // A connection that stays keeps its readers' voices: the notes that ring go on
        // reading their sources.
        for (auto* item : newItems)
        {
            for (auto* old : items)
            {
                // Tree equality in JUCE means the same shared node, not equal contents, so two
                // connections with identical properties are never mistaken for each other.
                if (old->data == item->data)
                {
                    item->main = old->main;
                    item->aux = old->aux;
                    break;
                }
            }
        }

        // The previous Items move into newItems and are deleted when the function returns, after
        // both locks have been released, so the audio thread doesn't wait for their destruction.
        items.swapWith (newItems);
    }
}

void MatrixModulator::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // A changed target id can make a connection join or leave this modulator. Other properties of
    // a followed connection are handled by its Item and need no rebuild; the parent test ignores a
    // property of the same name deeper in the tree.
    if (id == MatrixIds::TargetId && t.getParent() == matrixData)
        rebuildItems();
}

//==============================================================================
EnvelopeModulator::ModulatorState* MatrixModulator::createState (int voiceIndex) const
{
    return new State (voiceIndex);
}

// In monophonic use the index is ignored and all voices share one state. Callers test the result
// for null.
MatrixModulator::State* MatrixModulator::getState (int voiceIndex) const noexcept
{
    if (isMonophonic())
        return static_cast<State*> (monophonicState.get());

    return static_cast<State*> (states[voiceIndex]);
}

void MatrixModulator::handleEvent (const OrvoEvent& e)
{
    EnvelopeModulator::handleEvent (e);

    // Kept because startVoice() receives only a voice index, while the readers also need the
    // event. The note-on therefore has to be handled before its voice is started.
    if (e.isNoteOn())
        pendingNoteOn = e;
}

bool MatrixModulator::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->playing;
}

void MatrixModulator::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getState (voiceIndex))
        s->playing = false;
}

float MatrixModulator::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
        s->playing = true;

    for (auto* item : items)
    {
        // The ramps start at the connection's current intensities.
        item->main.getVoice (voiceIndex).rampA.target = 0.0f;
        // rampA of the auxiliary reader follows the connection's intensity and rampB the auxiliary
        // intensity, the same pairing calculateBlock() uses. They are set before startVoice() so
        // that a new note doesn't glide from the values of the voice's previous note.
        item->aux.getVoice (voiceIndex).rampA.target = item->currentIntensity.load();
        item->aux.getVoice (voiceIndex).rampB.target = item->auxIntensity.load();

        item->main.startVoice (voiceIndex, pendingNoteOn, true);
        item->aux.startVoice (voiceIndex, pendingNoteOn, true);
    }

    return EnvelopeModulator::startVoice (voiceIndex);
}

void MatrixModulator::stopVoice (int voiceIndex)
{
    EnvelopeModulator::stopVoice (voiceIndex);

    if (auto* s = getState (voiceIndex))
        s->playing = false;
}

// Starts from the constant target value and lets each connection change the buffer in list order,
// so a later connection works on the result of the earlier ones. Conversion to the target's units
// comes last, since the modes work on normalised values.
void MatrixModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    juce::FloatVectorOperations::fill (out, value, numSamples);

    // The current voice can be negative when none is active; index 0 is used then, as the readers
    // are indexed by voice.
    const auto voiceIndex = juce::jmax (0, getCurrentVoice());

    // Both work buffers hold workBufferSize values, so a longer range would be written past their
    // end.
    if (numSamples > workBufferSize)
        return;

    for (auto* item : items)
    {
        if (item->sourceIndex == -1)
            continue;

        auto& mainVoice = item->main.getVoice (voiceIndex);
        auto& auxVoice = item->aux.getVoice (voiceIndex);

        // Each atomic is read once, so the comparison and the ramp use the same number even if the
        // tree changes in between.
        const auto i = item->currentIntensity.load();
        const auto b = item->auxIntensity.load();

        // A ramp is started only on a real change; restarting it for every block would keep
        // pushing its end further away.
        if (auxVoice.rampA.target != i)
            auxVoice.rampA.setTarget (i, smoothingLength);

        if (auxVoice.rampB.target != b)
            auxVoice.rampB.setTarget (b, smoothingLength);

        // The container's signals hold one block on the control raster: the values of this
        // range lie at its start position, whatever the host's block size.
        mainVoice.readIndex = startSample;
        auxVoice.readIndex = startSample;

        // The auxiliary reader delivers the intensity for every value, so applyMode() can combine
        // the two buffers position by position.
        item->main.process (voiceIndex, modulationValues, numSamples);
        item->aux.process (voiceIndex, intensityValues, numSamples);

        MatrixModulationReader::applyMode (item->mode.load(), item->inverted.load(), 0.0f,
                                           out, modulationValues, intensityValues, numSamples);
    }

    // The target's own units: the normalised values through its output range and gamma.
    if (mapsToOutputRange)
        VectorMath::applyGammaAndRange (out, numSamples, outputRange, outputGamma);
}

void MatrixModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);

    {
        // calculateBlock() uses the buffers and their size on the audio thread, so they are
        // replaced together under its lock. A block size of 64 still gives 128 values.
        const juce::ScopedLock sl (getMainController()->getLock());

        workBufferSize = juce::jmax (128, samplesPerBlock);
        modulationValues.calloc ((size_t) workBufferSize);
        intensityValues.calloc ((size_t) workBufferSize);
        smoothingLength = MatrixModulationReader::prepareSmoothing (sampleRate / 8.0, smoothingTime).length;
    }

    // Comes after the locked block has ended; the rebuild takes the locks it needs itself, audio
    // lock first.
    connectToContainer();
}

//==============================================================================
float MatrixModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Value:         return value;
        case SmoothingTime: return smoothingTime;
        default:            return EnvelopeModulator::getAttribute (index);
    }
}

float MatrixModulator::getDefaultValue (int index) const
{
    switch (index)
    {
        case Value:         return 1.0f;
        case SmoothingTime: return 50.0f;
        default:            return EnvelopeModulator::getDefaultValue (index);
    }
}

void MatrixModulator::applyAttribute (int index, float newValue)
{
    switch (index)
    {
        // NaN would reach the output and an infinite smoothing time would hold the value for ever.
        case Value:
            // Cleaned before limiting, as the limits alone don't catch NaN. The value stays
            // normalised; calculateBlock() applies the target's units.
            FloatSanitizers::sanitizeFloatNumber (newValue);
            value = juce::jlimit (0.0f, 1.0f, newValue);
            break;

        case SmoothingTime:
            FloatSanitizers::sanitizeFloatNumber (newValue);
            smoothingTime = juce::jmax (0.0f, newValue);
            smoothingLength = MatrixModulationReader::prepareSmoothing (getControlRate(), smoothingTime).length;
            break;

        default:
            EnvelopeModulator::applyAttribute (index, newValue);
            break;
    }
}

juce::ValueTree MatrixModulator::exportState() const
{
    auto v = EnvelopeModulator::exportState();
    v.setProperty (matrixValueId, value, nullptr);
    v.setProperty (matrixSmoothingTimeId, smoothingTime, nullptr);

    // Written only when set. On restore a missing key reads as an empty id, which
    // getMatrixTargetId() answers with the processor id, so both cases survive a round trip.
    if (customTargetId.isNotEmpty())
        v.setProperty (matrixCustomId, customTargetId, nullptr);

    return v;
}

void MatrixModulator::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);
    // Going through applyAttribute() puts saved numbers under the same cleaning and limits as live
    // changes; missing ones take the defaults.
    applyAttribute (Value, (float) v.getProperty (matrixValueId, getDefaultValue (Value)));
    applyAttribute (SmoothingTime, (float) v.getProperty (matrixSmoothingTimeId, getDefaultValue (SmoothingTime)));
    customTargetId = v.getProperty (matrixCustomId).toString();
    // Has to follow the assignment of the custom id, which decides which connections match.
    rebuildItems();
}

} // namespace orvo
