/*
 * Drives one script slider from global cables, following the matrix connections in a value tree.
 * Tree listeners add a target for each matching connection with a valid source and remove it when
 * the connection leaves. A target stores the values its cable sends and has updateValue combine
 * the slider's own value with the scaling and the adding targets, then pass the result to the
 * content owner. The target lists are shared between threads: they are read under the read side of
 * one lock and changed under its write side. Display queries read the same lists but work out a
 * range as well as a value.
 */
#include "scripting/components/MatrixCableConnection.h"

#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentHelpers.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "engine/processors/matrix/MatrixIds.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/VoiceStartModulator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
using Cable = lattix::routing::GlobalRoutingManager::Cable;
using Slot = lattix::routing::GlobalRoutingManager::SlotBase;

/** The cable of that name, made when missing; held through its slot base. */
Slot::Ptr getCable (MainController* mc, const juce::String& name)
{
    // Without a controller there is no routing manager, so the answer is a null slot, which
    // asCable turns into a null cable for callers to test.
    if (mc == nullptr)
        return {};

    auto manager = lattix::routing::GlobalRoutingManager::getOrCreate (mc);
    return manager->getSlotBase (name, lattix::routing::GlobalRoutingManager::SlotType::Cable);
}

Cable* asCable (const Slot::Ptr& slot) noexcept
{
    return dynamic_cast<Cable*> (slot.get());
}

/** An aux intensity that is no finite normal number counts as none. */
double sanitisedIntensity (const juce::var& v) noexcept
{
    const auto d = (double) v;

    // The smallest normal double is about 2.2e-308, so 1e-310 counts as 0. Zero itself is let
    // through by the first half of the test, and negative numbers keep their sign.
    if (! std::isfinite (d) || (d != 0.0 && std::abs (d) < std::numeric_limits<double>::min()))
        return 0.0;

    return d;
}

const juce::Array<juce::Identifier>& connectionProperties()
{
    // A static inside a function is built on the first call, not at program start, so it does not
    // depend on the identifiers being initialised earlier.
    static const juce::Array<juce::Identifier> ids { MatrixIds::SourceIndex, MatrixIds::TargetId, MatrixIds::Mode,
                                                     MatrixIds::Inverted, MatrixIds::Intensity, MatrixIds::AuxIndex,
                                                     MatrixIds::AuxIntensity };
    return ids;
}

// Mode 0 multiplies the slider value and every other mode adds to it. Mode 2 also spreads the
// source from 0..1 to -1..1 before adding.
constexpr int scaleMode = 0;
constexpr int bipolarMode = 2;
} // namespace

//==============================================================================
Content::ScriptSlider::MatrixCableConnection::MatrixCableConnection (ScriptSlider& s, const juce::ValueTree& data, const juce::String& id)
    : MatrixConnectionBase (s, data, id)
{
    auto* mc = getMainController();
    // The call also fills sliderRangeValid. When that is false, slider values are taken as lying
    // in 0..1 already.
    sliderRange = s.getNormalisableRange (&sliderRangeValid);

    if (auto* c = dynamic_cast<GlobalModulatorContainer*> (container.get()))
    {
        auto* gain = c->getGainChain();

        // Every modulator of the container's gain chain is connected to a cable named after its
        // id, which is made if missing. Targets later find their cables by source name.
        for (int i = 0; i < gain->getHandler()->getNumProcessors(); ++i)
        {
            auto* m = gain->getHandler()->getProcessor (i);

            if (auto cableObject = getCable (mc, m->getId()))
            {
                const juce::var cableValue (cableObject.get());
                jassert (asCable (cableObject) != nullptr);
                c->connectToGlobalCable (m, cableValue, true);
                // The stored value holds a reference, which keeps the cable alive until the
                // destructor clears this list.
                cables.add (cableValue);
            }
        }
    }

    // This has to come before the listeners are set: hasValidSource compares with the size of this
    // list, so an empty list would refuse every connection.
    MatrixIds::Helpers::getSourceNames (mc, sourceNames);

    if (auto* owner = s.getContentOwner())
    {
        auto* content = s.getParentContent();
        auto index = content != nullptr ? content->getComponentIndex (&s) : -1;

        // A slider the content does not list yet gets the number of components, which is the index
        // the next one added at the end would have.
        if (index < 0)
            index = content != nullptr ? content->getNumComponents() : 0;

        scriptProcessor = owner->getContentProcessor();
        // The query function can outlive this object: it checks its connection on each call and
        // answers an empty display value once that is gone.
        owner->setModulationQueryFunction (index, scriptProcessor.get(), new QueryFunction (*this));
    }

    // Synchronous, so the targets follow the tree as it changes. Removals are not filtered by
    // target id, because connectionRemoved does nothing for a connection it does not hold.
    childListener.setCallback (matrixData, valuetree::AsyncMode::Synchronously,
                               [this] (juce::ValueTree& child, bool wasAdded)
    {
        if (wasAdded && matchesTarget (child))
            connectionAdded (child);
        else if (! wasAdded)
            connectionRemoved (child);
    });

    // The source index is followed too: the matrix popup gives an empty connection (source -1)
    // its source later, and a connection whose source is cleared must leave the knob alone.
    targetIdListener.setCallback (matrixData, { MatrixIds::TargetId, MatrixIds::SourceIndex }, valuetree::AsyncMode::Asynchronously,
                                  [this] (juce::ValueTree& child, const juce::Identifier&)
    {
        // A connection that moved to another target leaves; one that moved here comes.
        if (child.getParent() == matrixData && matchesTarget (child) && hasValidSource (child))
            connectionAdded (child);
        else
            connectionRemoved (child);
    });
}

Content::ScriptSlider::MatrixCableConnection::~MatrixCableConnection()
{
    // The listeners go first, so that no tree change can add a target while the lists are being
    // emptied.
    childListener.reset();
    targetIdListener.reset();

    // The targets leave their cables in their destructors; a value arriving meanwhile finds
    // the write side taken and skips its update.
    const SpinReadWriteLock::ScopedWriteLock sl (lock);
    // A target's destructor takes the write side again on this same thread, so the lock must let
    // its current writer enter a second time.
    scaleTargets.clear();
    addTargets.clear();
    allTargets.clear();
    cables.clear();
    masterReference.clear();
}

bool Content::ScriptSlider::MatrixCableConnection::matchesTarget (const juce::ValueTree& connection) const
{
    // An empty target id matches every connection.
    return targetId.isEmpty() || connection[MatrixIds::TargetId].toString() == targetId;
}

bool Content::ScriptSlider::MatrixCableConnection::hasValidSource (const juce::ValueTree& connection) const
{
    // With three source names, indices 0 to 2 are valid, while -1 and 3 are not.
    return juce::isPositiveAndBelow ((int) connection[MatrixIds::SourceIndex], sourceNames.size());
}

void Content::ScriptSlider::MatrixCableConnection::connectionAdded (const juce::ValueTree& connection)
{
    if (! hasValidSource (connection))
        return;

    // Both listeners can report the same connection, so one already held is ignored and its source
    // does not count twice. Comparing trees asks for the same node, not equal properties, so two
    // separate connections with equal settings are both kept.
    for (auto* t : allTargets)
        if (t->getConnection() == connection)
            return;

    // Built outside the lock: its construction attaches to the cable, which sends at once.
    Target::Ptr t (new Target (*this, connection));

    // Until here the target stands in no list, so updates triggered by its construction leave it
    // out.
    const SpinReadWriteLock::ScopedWriteLock sl (lock);
    allTargets.add (t);

    // This is the same split as in rebuildModeLists, and the two must stay in step. A target
    // belongs to allTargets and to exactly one of the mode lists.
    if (t->getMode() != scaleMode)
        addTargets.add (t);
    else
        scaleTargets.add (t);
}

void Content::ScriptSlider::MatrixCableConnection::connectionRemoved (const juce::ValueTree& connection)
{
    // Declared outside the inner block so that this reference outlives the write lock.
    Target::Ptr removed;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (lock);

        for (int i = 0; i < allTargets.size(); ++i)
        {
            if (allTargets[i]->getConnection() == connection)
            {
                removed = allTargets[i];
                scaleTargets.removeObject (removed.get());
                addTargets.removeObject (removed.get());
                allTargets.remove (i);
                // One match is enough, because connectionAdded holds a connection only once.
                // Leaving here also avoids going on with an index that the removal has shifted.
                break;
            }
        }
    }

    // The last reference goes here, outside the lock: its cable detach may wait for a sender.
}

void Content::ScriptSlider::MatrixCableConnection::rebuildModeLists()
{
    // When a mode changes, the calling target already holds the write side, so this lock is
    // entered a second time by the same thread.
    const SpinReadWriteLock::ScopedWriteLock sl (lock);
    scaleTargets.clear();
    addTargets.clear();

    for (auto* t : allTargets)
    {
        if (t->getMode() != scaleMode)
            addTargets.add (t);
        else
            scaleTargets.add (t);
    }
}

// The copy lets callers loop without holding the lock. It holds plain pointers and no references,
// so it is good only while those targets stay connected.
juce::Array<Content::ScriptSlider::MatrixCableConnection::Target*> Content::ScriptSlider::MatrixCableConnection::getTargets() const
{
    juce::Array<Target*> result;
    const SpinReadWriteLock::ScopedReadLock sl (lock);

    for (auto* t : allTargets)
        result.add (t);

    return result;
}

//==============================================================================
juce::ReferenceCountedObject* Content::ScriptSlider::MatrixCableConnection::getSourceObject (int sourceIndex) const
{
    const SpinReadWriteLock::ScopedReadLock sl (lock);

    // If several connections share a source, the first in the list supplies the buffer. The
    // pointer carries no reference of its own.
    for (auto* t : allTargets)
        if (t->getSourceIndex() == sourceIndex)
            return t->getRingBuffer();

    return nullptr;
}

MatrixIds::Helpers::TargetData Content::ScriptSlider::MatrixCableConnection::getTargetData (int sourceIndex) const
{
    auto* s = slider.get();

    if (s == nullptr)
        return {};

    auto data = s->getParameterTargetData();
    data.processor = scriptProcessor.get();

    const SpinReadWriteLock::ScopedReadLock sl (lock);

    for (auto* t : allTargets)
    {
        if (t->getSourceIndex() == sourceIndex)
        {
            // Set only when a target of that source exists; otherwise the mode stays as the
            // slider's own data gave it.
            data.connectionMode = t->getMode();
            break;
        }
    }

    return data;
}

//==============================================================================
void Content::ScriptSlider::MatrixCableConnection::updateValue()
{
    auto* s = slider.get();
    auto* mc = getMainController();

    if (s == nullptr || mc == nullptr)
        return;

    const auto normalised = [this] (double v)
    {
        // The value is limited to the range before the conversion, so the modulation below starts
        // from a number in 0..1.
        return sliderRangeValid ? sliderRange.convertTo0to1 (juce::jlimit (sliderRange.start, sliderRange.end, v)) : juce::jlimit (0.0, 1.0, v);
    };

    auto a = normalised ((double) s->getValue());

    // Stays 0 on every thread but the audio thread, which turns off the ring buffer writes below.
    // On the audio thread the block length is divided, so the display gets fewer points than there
    // are samples.
    int blockSamples = 0;

    if (auto* c = dynamic_cast<GlobalModulatorContainer*> (container.get()))
        if (mc->getKillStateHandler().getCurrentThread() == MainController::KillStateHandler::AudioThread)
            blockSamples = c->getBlockSize() / displayDownsampling;

    // Only a try, because this can run on the audio thread, which must not wait. When the try
    // fails this update is skipped, unless the current thread itself holds the write side: then no
    // other thread can change the lists.
    const SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (! sl.isHeld() && ! lock.isWriteLockedByCurrentThread())
        return;

    for (auto* t : scaleTargets)
    {
        // The intensity blends between no effect and the full source value. With intensity 0.5,
        // aux factor 1 and value 0.2, d is 0.5 * 0.2 + 0.5 = 0.6; with intensity 0 it is 1 and
        // changes nothing.
        const auto e = t->getIntensity() * t->getAuxFactor();
        const auto d = e * t->getValue() + (1.0 - e);

        // For a voice-start source the value is only stored here, and timerCallback writes it to
        // the ring buffer as time passes.
        if (t->isVoiceStartSource())
            t->setDisplayValue (d);
        else if (blockSamples > 0)
            t->getRingBuffer()->write (d, blockSamples);

        a *= d;
    }

    // Adding comes after all scaling, and the order matters. A start of 0.8 scaled by 0.5 plus 0.3
    // gives 0.7, while adding first would give 0.55.
    for (auto* t : addTargets)
    {
        auto v = t->getValue();

        // Moves the centre to zero: a source value of 0.25 becomes -0.5, and 0.5 adds nothing.
        if (t->getMode() == bipolarMode)
            v = 2.0 * v - 1.0;

        const auto f = v * t->getIntensity() * t->getAuxFactor();

        if (t->isVoiceStartSource())
            t->setDisplayValue (f);

        if (blockSamples > 0)
            t->getRingBuffer()->write (f, blockSamples);

        a += f;
    }

    // The sum can leave 0..1 in either direction, so it is limited before being converted back to
    // the slider's range.
    a = juce::jlimit (0.0, 1.0, a);
    const auto out = sliderRangeValid ? sliderRange.convertFrom0to1 (a) : a;

    auto* owner = s->getContentOwner();

    if (owner == nullptr)
        return;

    // The modulated value is no edit of the module: its listeners are not told.
    auto* connected = s->getConnectedProcessor();

    // The pointer fetched above serves both calls, so the notifications are switched back on for
    // the same module even if the callback changes the slider's connection.
    if (connected != nullptr)
        connected->setSuppressAttributeNotifications (true);

    // The lock is still held during this call, so no other thread can change the target lists
    // until it returns.
    owner->controlCallback (s, out);

    if (connected != nullptr)
        connected->setSuppressAttributeNotifications (false);
}

ModulationDisplayValue Content::ScriptSlider::MatrixCableConnection::getDisplayValue (double x, juce::NormalisableRange<double> range) const
{
    // Works on the slider value and range passed in, not on the slider, and changes no target.
    // Unlike updateValue it waits for the read side, so it always gives a full answer.
    ModulationDisplayValue d;

    const auto n = range.convertTo0to1 (juce::jlimit (range.start, range.end, x));
    d.valueNormalized = n;
    d.lastModValue = 0.0;

    const SpinReadWriteLock::ScopedReadLock sl (lock);
    d.modulationActive = ! scaleTargets.isEmpty() || ! addTargets.isEmpty();

    auto scaled = n;
    auto low = n;

    for (auto* t : scaleTargets)
    {
        const auto i = t->getIntensity();
        // The lowest point is where the source is at 0. With n = 0.8 and intensity 0.25 that is
        // 0.75 * 0.8 = 0.6, while a current source value of 0.5 gives a scaled value of 0.7.
        low = juce::jmin (low, (1.0 - i) * n);
        scaled *= i * t->getValue() + (1.0 - i);
    }

    d.scaledValue = scaled;

    auto high = n;
    auto add = 0.0;

    for (auto* t : addTargets)
    {
        const auto i = t->getIntensity();
        // An adding target widens the range by its intensity. From n = 0.5 with intensity 0.2, a
        // one-sided source reaches 0.5 to 0.7 and a bipolar one 0.3 to 0.7.
        high += i;
        auto v = t->getValue();

        if (t->getMode() == bipolarMode)
        {
            v = 2.0 * v - 1.0;
            low -= i;
        }

        add += v * i;
    }

    d.addValue = add;
    // A negative intensity can turn the two ends round: n = 0.5 with an adding intensity of -0.3
    // gives high = 0.2 and low = 0.5.
    d.modMinValue = juce::jmin (high, low);
    d.modMaxValue = juce::jmax (high, low);

    d.valueNormalized = juce::jlimit (0.0, 1.0, d.valueNormalized);
    // The sum is limited, not the added part alone, so that scaled plus added stays in 0..1. With
    // 0.8 scaled and 0.5 to add, 0.2 remains.
    d.addValue = juce::jlimit (0.0, 1.0, d.scaledValue + d.addValue) - d.scaledValue;
    d.modMinValue = juce::jlimit (0.0, 1.0, d.modMinValue);
    // The steps limit both ends to 0..1 and keep the minimum from passing the maximum.
    d.modMaxValue = juce::jmax (d.modMaxValue, d.modMinValue);
    d.modMaxValue = juce::jlimit (0.0, 1.0, d.modMaxValue);
    d.modMinValue = juce::jmin (d.modMinValue, d.modMaxValue);
    return d;
}

ModulationDisplayValue Content::ScriptSlider::MatrixCableConnection::QueryFunction::getDisplayValue (Processor*, double sliderValue,
                                                                                                     juce::NormalisableRange<double> range) const
{
    if (auto* c = connection.get())
        return c->getDisplayValue (sliderValue, range);

    return {};
}

//==============================================================================
Content::ScriptSlider::MatrixCableConnection::Target::Target (MatrixCableConnection& p, const juce::ValueTree& c)
    : SimpleTimer (p.getController() != nullptr ? p.getController()->getGlobalUIUpdater() : nullptr, false),
      connection (c),
      ringBuffer (new SimpleRingBuffer()),
      parent (p)
{
    if (auto* mc = p.getController())
        ringBuffer->setGlobalUIUpdater (mc->getGlobalUIUpdater());

    ringBuffer->setProperty ("BufferLength", displayBufferLength);

    // This comes last because a source change can start the timer, whose callback writes to the
    // ring buffer, so the buffer has to be ready by then.
    propertyListener.setCallback (connection, connectionProperties(), valuetree::AsyncMode::Synchronously,
                                  [this] (const juce::Identifier& id, const juce::var& v) { propertyChanged (id, v); });
}

Content::ScriptSlider::MatrixCableConnection::Target::~Target()
{
    // The listener goes before the cable, so that no property change can attach the target again
    // while it is being destroyed.
    propertyListener.reset();
    detachFromCable();

    // The aux leaves its cable before this target's weak master goes.
    const SpinReadWriteLock::ScopedWriteLock sl (parent.getLock());
    aux = nullptr;
}

void Content::ScriptSlider::MatrixCableConnection::Target::propertyChanged (const juce::Identifier& id, const juce::var& v)
{
    if (id == MatrixIds::Intensity)
    {
        // A saved "nan" passes the clamp: it would break the knob's value and display.
        const auto i = (double) v;
        intensity.store (std::isnan (i) ? 0.0 : juce::jlimit (-1.0, 1.0, i));
    }
    else if (id == MatrixIds::Mode)
    {
        // The mode and the lists change under one write lock. Otherwise updateValue could find a
        // target in the list of its old mode and use it by the wrong formula.
        const SpinReadWriteLock::ScopedWriteLock sl (parent.getLock());
        mode.store ((int) v);
        parent.rebuildModeLists();
    }
    else if (id == MatrixIds::Inverted)
    {
        inverted.store ((bool) v);
    }
    else if (id == MatrixIds::AuxIndex)
    {
        const auto index = (int) v;
        juce::ReferenceCountedObjectPtr<AuxTarget> newAux;

        // An index of -1 means no aux source. The new aux is made before the lock is taken, since
        // its constructor attaches to a cable.
        if (index != -1)
            newAux = new AuxTarget (*this, parent.getSourceNames()[index]);

        // Takes the previous aux out of the locked block, so that its destructor, which leaves the
        // cable, runs after the write side is released.
        juce::ReferenceCountedObjectPtr<AuxTarget> old;

        {
            // The value update reads the aux under the read side.
            const SpinReadWriteLock::ScopedWriteLock sl (parent.getLock());
            old = aux;
            aux = newAux;
        }
    }
    else if (id == MatrixIds::SourceIndex)
    {
        // The old cable must be left first: attachToSource overwrites the pointer, and the target
        // would otherwise stay registered with a cable it no longer knows.
        detachFromCable();
        sourceIndex.store ((int) v);
        attachToSource (parent.getSourceNames()[(int) v]);
    }
    else if (id == MatrixIds::AuxIntensity)
    {
        // Without an aux the number is not lost, because AuxTarget reads the intensity from the
        // connection when it is constructed.
        if (auto* a = aux.get())
            a->setIntensity (sanitisedIntensity (v));
    }

    // Reached for every property, including those without a branch above, so the slider is worked
    // out again after each change.
    parent.updateValue();
}

void Content::ScriptSlider::MatrixCableConnection::Target::attachToSource (const juce::String& sourceName)
{
    auto* mc = parent.getController();
    auto* p = mc != nullptr ? findProcessorWithId (mc->getMainSynthChain(), sourceName) : nullptr;

    // Decided before the target joins the cable, because the cable sends at once and the update
    // that follows asks which kind of source it is.
    voiceStartSource.store (dynamic_cast<VoiceStartModulator*> (p) != nullptr);

    if (voiceStartSource.load())
    {
        // Set before the timer starts, so that the first callback counts from now and not from an
        // earlier run.
        lastTick.store (juce::Time::getMillisecondCounter());
        start();
    }
    else
    {
        stop();
    }

    cable = getCable (mc, sourceName);

    if (auto* c = asCable (cable))
        c->addTarget (*this);
}

void Content::ScriptSlider::MatrixCableConnection::Target::detachFromCable()
{
    // With no cable held this does nothing, so it can be called before a first source and again
    // from the destructor.
    if (auto* c = asCable (cable))
        c->removeTarget (*this);

    cable = nullptr;
}

void Content::ScriptSlider::MatrixCableConnection::Target::sendValue (double x)
{
    auto v = juce::jlimit (0.0, 1.0, x);

    // Inversion is applied to the limited value as it arrives, so 0.3 is stored as 0.7 and readers
    // of the value need not know about it.
    if (inverted.load())
        v = 1.0 - v;

    value.store (v);
    parent.updateValue();
}

// Blends like a scaling target: intensity 0.5 and an aux value of 0.5 give 0.75, and no aux gives
// 1, which leaves the target's intensity as it is. Callers need the parent's lock, since the aux
// is replaced under the write side.
double Content::ScriptSlider::MatrixCableConnection::Target::getAuxFactor() const noexcept
{
    if (auto* a = aux.get())
        return a->getIntensity() * a->getValue() + (1.0 - a->getIntensity());

    return 1.0;
}

void Content::ScriptSlider::MatrixCableConnection::Target::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // The exchange reads the old time and stores the new one in one step, so each interval starts
    // where the last one ended. After a long pause the cap keeps one callback from writing the
    // whole gap.
    const auto elapsed = juce::jmin (maxTimerCatchUp, (double) (now - lastTick.exchange (now)) * 0.001);

    auto* mc = parent.getController();
    const auto sampleRate = mc != nullptr && mc->getMainSynthChain() != nullptr ? mc->getMainSynthChain()->getSampleRate() : 0.0;
    // At 44100 Hz an interval of 0.03 s covers 1323 samples, which are then divided by the
    // display's downsampling. Without a controller or main chain the rate is 0 and nothing is
    // written.
    const auto numSamples = (int) (elapsed * sampleRate / (double) displayDownsampling);

    if (numSamples > 0)
        ringBuffer->write (displayValue.load(), numSamples);
}

//==============================================================================
Content::ScriptSlider::MatrixCableConnection::Target::AuxTarget::AuxTarget (Target& p, const juce::String& sourceName)
    : parent (&p)
{
    // The intensity is read before the cable is joined, so a value sent on joining already meets
    // the right one.
    intensity.store (sanitisedIntensity (p.getConnection()[MatrixIds::AuxIntensity]));
    cable = getCable (p.getParent().getController(), sourceName);

    if (auto* c = asCable (cable))
        c->addTarget (*this);
}

Content::ScriptSlider::MatrixCableConnection::Target::AuxTarget::~AuxTarget()
{
    if (auto* c = asCable (cable))
        c->removeTarget (*this);
}

void Content::ScriptSlider::MatrixCableConnection::Target::AuxTarget::setIntensity (double newIntensity) noexcept
{
    intensity.store (newIntensity);
}

void Content::ScriptSlider::MatrixCableConnection::Target::AuxTarget::sendValue (double x)
{
    // Storing is enough for most targets, since getAuxFactor reads the value at the next update. A
    // voice-start source may send nothing more while a note is held, so its slider is updated from
    // here.
    value.store (juce::jlimit (0.0, 1.0, x));

    // Other sources take the aux into account with their next value.
    if (auto* t = parent.get())
        if (t->isVoiceStartSource())
            t->getParent().updateValue();
}

} // namespace ScriptingApi
} // namespace orvo
