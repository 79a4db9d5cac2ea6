/*
 * Keeps, for each source channel, one main destination and one send destination, with -1 for none,
 * and measures the levels shown for the channels. Edits take the write lock, change the arrays and
 * end in refreshSourceUseStates(), which works out the owner's left and right channels and
 * announces the change. Readers go through getters that hide destinations beyond the current
 * channel count. Levels are atomics that updatePeakValues() fills while an editor is shown; a
 * level access that meets a writer on another thread gives up instead of waiting.
 */
#include "engine/processors/routing/RoutableProcessor.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/processors/base/Processor.h"

#include <cmath>

namespace orvo
{

namespace RoutingIds
{
    static const juce::Identifier routingMatrix ("RoutingMatrix");
    static const juce::Identifier numSourceChannels ("NumSourceChannels");
    static const juce::String channelPrefix ("Channel");
    static const juce::String sendPrefix ("Send");
}

namespace
{
    /** Levels below this (about -90 dB) are shown as silence. */
    constexpr float silenceLevel = 0.000031622776f; // 10^-4.5

    // Keeps a count within the fixed-size arrays and above zero, so a stored count of 0 becomes 1.
    int clampChannelCount (int numChannels) noexcept
    {
        return juce::jlimit (1, RoutableProcessor::MatrixData::maxChannels, numChannels);
    }

    float getPeak (const juce::AudioSampleBuffer& buffer, int channel, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return 0.0f;

        // Both ends of the range count, since the loudest sample may be negative: a range of -0.8
        // to 0.5 has the peak 0.8.
        auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), numSamples);
        return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
    }
}

//==============================================================================
RoutableProcessor::MatrixData::MatrixData (RoutableProcessor* ownerToUse)
    : owner (ownerToUse)
{
    // The owner is still being constructed at this point, so the constructor only keeps its
    // pointer and fills the arrays, without calling refreshSourceUseStates().
    lock.setEnabled (true);

    for (int i = 0; i < maxChannels; ++i)
    {
        connections[i] = -1;
        sends[i] = -1;
    }

    connections[0] = 0;
    connections[1] = 1;
}

RoutableProcessor::MatrixData::~MatrixData() = default;

//==============================================================================
juce::ValueTree RoutableProcessor::MatrixData::exportState() const
{
    juce::ValueTree v (RoutingIds::routingMatrix);
    v.setProperty (RoutingIds::numSourceChannels, numSourceChannels, nullptr);

    // The raw entries are saved, including a destination that the current channel count hides, so
    // such a connection survives saving and loading.
    for (int i = 0; i < numSourceChannels; ++i)
    {
        v.setProperty (RoutingIds::channelPrefix + juce::String (i), connections[i], nullptr);
        v.setProperty (RoutingIds::sendPrefix + juce::String (i), sends[i], nullptr);
    }

    return v;
}

void RoutableProcessor::MatrixData::restoreState (const juce::ValueTree& matrixTree)
{
    if (! matrixTree.hasType (RoutingIds::routingMatrix))
        return;

    // Clearing first gives every channel without a saved property the value -1. The channel count
    // comes next because it bounds the loop below. Both calls take the write lock themselves, so
    // they run before this method takes it.
    clearAllConnections();
    setNumSourceChannels ((int) matrixTree.getProperty (RoutingIds::numSourceChannels, 2), juce::sendNotification);

    SpinReadWriteLock::ScopedWriteLock sl (lock);

    for (int i = 0; i < numSourceChannels; ++i)
    {
        const juce::Identifier channelId (RoutingIds::channelPrefix + juce::String (i));
        const juce::Identifier sendId (RoutingIds::sendPrefix + juce::String (i));

        if (matrixTree.hasProperty (channelId))
            connections[i] = (int) matrixTree.getProperty (channelId, -1);

        if (matrixTree.hasProperty (sendId))
            sends[i] = (int) matrixTree.getProperty (sendId, -1);
    }

    // One refresh after the loop lets the owner see the complete set of connections.
    refreshSourceUseStates();
}

//==============================================================================
ORVO_AUDIO_HOT_PATH int RoutableProcessor::MatrixData::getConnectionForSourceChannel (int sourceIndex) const noexcept
{
    if (! juce::isPositiveAndBelow (sourceIndex, numSourceChannels))
        return -1;

    // A restored value may lie outside the destination channels; it is read as none, also
    // when it is negative, so that no caller ever indexes a channel that does not exist.
    const auto destination = connections[sourceIndex];
    // With two destination channels, a stored 3 reads as -1, but the entry itself is kept and
    // becomes visible again once the count reaches 4.
    return juce::isPositiveAndBelow (destination, numDestinationChannels) ? destination : -1;
}

int RoutableProcessor::MatrixData::getSendForSourceChannel (int sourceIndex) const noexcept
{
    if (! juce::isPositiveAndBelow (sourceIndex, numSourceChannels))
        return -1;

    const auto destination = sends[sourceIndex];
    return juce::isPositiveAndBelow (destination, numDestinationChannels) ? destination : -1;
}

bool RoutableProcessor::MatrixData::isUsed (int sourceIndex) const noexcept
{
    return getConnectionForSourceChannel (sourceIndex) != -1
        || getSendForSourceChannel (sourceIndex) != -1;
}

bool RoutableProcessor::MatrixData::isEditorShown (int channelIndex) const noexcept
{
    return juce::isPositiveAndBelow (channelIndex, maxChannels) && editorCounts[channelIndex].load (std::memory_order_relaxed) > 0;
}

float RoutableProcessor::MatrixData::getGainValue (int channelIndex, bool isSource) const noexcept
{
    // The lock guards the channel counts, not the levels, which are atomics. If another thread is
    // writing, the answer is 0 for this call. The thread that holds the write lock may continue,
    // which matters when the owner asks for a level from within connectionChanged().
    SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (! sl.isHeld() && ! lock.isWriteLockedByCurrentThread())
        return 0.0f;

    if (isSource)
        return juce::isPositiveAndBelow (channelIndex, numSourceChannels) ? sourceLevels[channelIndex].load (std::memory_order_relaxed) : 0.0f;

    return juce::isPositiveAndBelow (channelIndex, numDestinationChannels) ? destinationLevels[channelIndex].load (std::memory_order_relaxed) : 0.0f;
}

juce::String RoutableProcessor::MatrixData::getSourceName() const
{
    // Until a source processor is set, the owner's own id is used. An owner that is no Processor
    // gets the plain name below.
    if (auto ownerProcessor = dynamic_cast<const Processor*> (owner))
        return sourceProcessor != nullptr ? sourceProcessor->getId() : ownerProcessor->getId();

    return "Input";
}

juce::String RoutableProcessor::MatrixData::getTargetName() const
{
    if (dynamic_cast<const Processor*> (owner) == nullptr)
        return "Output";

    if (auto target = targetProcessor.get())
        return target->getId();

    return "ORVO Output";
}

//==============================================================================
bool RoutableProcessor::MatrixData::isMainSynthChainMatrix() const
{
    // Without a source processor there is no main controller to ask, so the matrix counts as an
    // ordinary one until setSourceProcessor() was called.
    if (sourceProcessor == nullptr)
        return false;

    return Processor::getMainSynthChainAsProcessor (sourceProcessor->getMainController()) == sourceProcessor;
}

int RoutableProcessor::MatrixData::getNumConnected() const noexcept
{
    int numConnected = 0;

    // Counts through the getter, so destinations outside the current channel count are left out.
    for (int i = 0; i < numSourceChannels; ++i)
        if (getConnectionForSourceChannel (i) != -1)
            ++numConnected;

    return numConnected;
}

bool RoutableProcessor::MatrixData::addConnectionInternal (int* targetArray, int sourceIndex,
                                                           int destinationIndex, bool acceptStereoDefault)
{
    // The lock is taken before the checks so that the channel counts cannot change between testing
    // an index and writing to it.
    SpinReadWriteLock::ScopedWriteLock sl (lock);

    // For the main chain, destinations 0 and 1 are accepted even when fewer channels exist. Such
    // an entry is stored but reads as none until the destination count covers it.
    const bool accepted = juce::isPositiveAndBelow (destinationIndex, numDestinationChannels)
                       || (acceptStereoDefault && (destinationIndex == 0 || destinationIndex == 1));

    if (! juce::isPositiveAndBelow (sourceIndex, numSourceChannels) || ! accepted)
        return false;

    targetArray[sourceIndex] = destinationIndex;

    if (channelCountLimit == 2)
    {
        int numUsed = 0;

        for (int i = 0; i < numSourceChannels; ++i)
            if (targetArray[i] != -1)
                ++numUsed;

        // Keeps at most one even and one odd source connected.
        if (numUsed > 2)
        {
            // The new source replaces those of the same parity. With sources 0 and 1 connected,
            // adding source 2 makes three, so source 0 is dropped and 1 and 2 remain.
            for (int i = 0; i < numSourceChannels; ++i)
                if (i != sourceIndex && (i % 2) == (sourceIndex % 2))
                    targetArray[i] = -1;
        }
    }

    refreshSourceUseStates();
    return true;
}

bool RoutableProcessor::MatrixData::removeConnectionInternal (int* targetArray, int sourceIndex, int destinationIndex)
{
    SpinReadWriteLock::ScopedWriteLock sl (lock);

    if (! juce::isPositiveAndBelow (sourceIndex, numSourceChannels)
        || ! juce::isPositiveAndBelow (destinationIndex, numDestinationChannels))
        return false;

    targetArray[sourceIndex] = -1;

    // A stereo matrix always keeps a left and a right path. The sends have no such path:
    // bringing one back would make a removed send reappear.
    if (channelCountLimit == 2 && targetArray == connections)
    {
        int numUsed = 0;

        for (int i = 0; i < numSourceChannels; ++i)
            if (connections[i] != -1)
                ++numUsed;

        if (numUsed < 2)
        {
            // The parity of the removed source picks the path to bring back: removing source 3
            // reconnects source 1 to destination 1. Removing source 0 when only 0 and 1 are
            // connected therefore puts it straight back.
            const auto defaultChannel = sourceIndex % 2;
            connections[defaultChannel] = defaultChannel;
        }
    }

    refreshSourceUseStates();
    return true;
}

bool RoutableProcessor::MatrixData::addConnection (int sourceIndex, int destinationIndex)
{
    // The stereo exception applies to main connections only; addSendConnection() passes false.
    return addConnectionInternal (connections, sourceIndex, destinationIndex, isMainSynthChainMatrix());
}

bool RoutableProcessor::MatrixData::removeConnection (int sourceIndex, int destinationIndex)
{
    return removeConnectionInternal (connections, sourceIndex, destinationIndex);
}

bool RoutableProcessor::MatrixData::toggleConnection (int sourceIndex, int destinationIndex)
{
    // Each source has a single slot, so toggling a different destination moves the connection:
    // with source 0 on 0, toggling 0 to 1 leaves it on 1. Only the destination already stored is
    // removed.
    if (juce::isPositiveAndBelow (sourceIndex, numSourceChannels) && connections[sourceIndex] == destinationIndex)
        return removeConnection (sourceIndex, destinationIndex);

    return addConnection (sourceIndex, destinationIndex);
}

bool RoutableProcessor::MatrixData::addSendConnection (int sourceIndex, int destinationIndex)
{
    return addConnectionInternal (sends, sourceIndex, destinationIndex, false);
}

bool RoutableProcessor::MatrixData::removeSendConnection (int sourceIndex, int destinationIndex)
{
    return removeConnectionInternal (sends, sourceIndex, destinationIndex);
}

bool RoutableProcessor::MatrixData::toggleSendConnection (int sourceIndex, int destinationIndex)
{
    if (juce::isPositiveAndBelow (sourceIndex, numSourceChannels) && sends[sourceIndex] == destinationIndex)
        return removeSendConnection (sourceIndex, destinationIndex);

    return addSendConnection (sourceIndex, destinationIndex);
}

bool RoutableProcessor::MatrixData::toggleDirectConnection (int channelIndex)
{
    return toggleConnection (channelIndex, channelIndex);
}

bool RoutableProcessor::MatrixData::toggleDirectSendConnection (int channelIndex)
{
    return toggleSendConnection (channelIndex, channelIndex);
}

//==============================================================================
void RoutableProcessor::MatrixData::setNumSourceChannels (int newNumChannels, juce::NotificationType notifyOwner)
{
    newNumChannels = clampChannelCount (newNumChannels);

    // The comparison uses the clamped count, so asking for 0 channels when there is 1 changes
    // nothing and does not notify the owner.
    if (newNumChannels == numSourceChannels)
        return;

    {
        // The inner scope releases the lock before the owner is called, so
        // numSourceChannelsChanged() can edit the matrix, which takes the write lock again.
        SpinReadWriteLock::ScopedWriteLock sl (lock);
        numSourceChannels = newNumChannels;
        refreshSourceUseStates();
    }

    if (notifyOwner == juce::sendNotification)
        owner->numSourceChannelsChanged();
}

void RoutableProcessor::MatrixData::setNumDestinationChannels (int newNumChannels, juce::NotificationType notifyOwner)
{
    newNumChannels = clampChannelCount (newNumChannels);

    // Lowering the count erases no entries, it only hides destinations beyond it. Unlike the
    // source count, an unchanged value still reaches the notification below.
    if (newNumChannels != numDestinationChannels)
    {
        SpinReadWriteLock::ScopedWriteLock sl (lock);
        numDestinationChannels = newNumChannels;
        refreshSourceUseStates();
    }

    if (notifyOwner == juce::sendNotification)
        owner->numDestinationChannelsChanged();
}

void RoutableProcessor::MatrixData::resetToDefault()
{
    // Connections, sends and levels are reset, while the channel counts stay as they are.
    SpinReadWriteLock::ScopedWriteLock sl (lock);

    for (int i = 0; i < maxChannels; ++i)
    {
        connections[i] = -1;
        sends[i] = -1;
        sourceLevels[i].store (0.0f, std::memory_order_relaxed);
        destinationLevels[i].store (0.0f, std::memory_order_relaxed);
    }

    connections[0] = 0;
    connections[1] = 1;

    refreshSourceUseStates();
}

void RoutableProcessor::MatrixData::clearAllConnections()
{
    SpinReadWriteLock::ScopedWriteLock sl (lock);

    for (int i = 0; i < maxChannels; ++i)
    {
        connections[i] = -1;
        sends[i] = -1;
    }

    refreshSourceUseStates();
}

void RoutableProcessor::MatrixData::loadPreset (int presetNumber)
{
    // Sends are cleared too, and no preset brings them back. An unknown preset number therefore
    // leaves the matrix empty.
    clearAllConnections();

    auto connectPair = [this] (int first)
    {
        // A pair beyond the available channels is refused by addConnection(), so a preset may
        // connect fewer channels than its name says.
        addConnection (first, first);
        addConnection (first + 1, first + 1);
    };

    switch (presetNumber)
    {
        case AllChannels:
            for (int i = 0; i < numSourceChannels; ++i)
                addConnection (i, i);
            break;

        case FirstStereoPair:      connectPair (0); break;
        case SecondStereoPair:     connectPair (2); break;
        case ThirdStereoPair:      connectPair (4); break;

        case AllChannelsToStereo:
            // Even sources go to 0 and odd ones to 1. When channelCountLimit is 2, later sources
            // push out earlier ones of the same parity: of four sources, 2 and 3 stay connected.
            for (int i = 0; i < numSourceChannels; ++i)
                addConnection (i, i % 2);
            break;

        default:
            break;
    }
}

void RoutableProcessor::MatrixData::setTargetProcessor (Processor* newTarget)
{
    targetProcessor = newTarget;
}

void RoutableProcessor::MatrixData::setSourceProcessor (Processor* newSource)
{
    // Null selects the owner itself, or stays null when the owner is no Processor.
    sourceProcessor = newSource != nullptr ? newSource : dynamic_cast<Processor*> (owner);
}

void RoutableProcessor::MatrixData::setGainValueSmoothing (float attackCoefficient, float releaseCoefficient) noexcept
{
    // Within 0..1, the smoothed level cannot leave the range between the old and the new one.
    attack.store (juce::jlimit (0.0f, 1.0f, attackCoefficient), std::memory_order_relaxed);
    release.store (juce::jlimit (0.0f, 1.0f, releaseCoefficient), std::memory_order_relaxed);
}

//==============================================================================
void RoutableProcessor::MatrixData::setEditorShown (const juce::Array<int>& channelIndexes, bool isShown)
{
    for (auto index : channelIndexes)
    {
        if (! juce::isPositiveAndBelow (index, maxChannels))
            continue;

        // The counts let several editors show one channel: it stays measured until the last of
        // them hides it. A surplus hide stops at 0, so the next show still counts.
        const auto count = editorCounts[index].load (std::memory_order_relaxed);
        editorCounts[index].store (isShown ? count + 1 : juce::jmax (0, count - 1), std::memory_order_relaxed);
    }

    bool anyShown = false;

    for (const auto& count : editorCounts)
        anyShown |= count.load (std::memory_order_relaxed) > 0;

    // One combined flag lets updatePeakValues() leave after a single load when nothing is shown.
    editorShown.store (anyShown, std::memory_order_relaxed);
}

ORVO_AUDIO_HOT_PATH void RoutableProcessor::MatrixData::updatePeakValues (const juce::AudioSampleBuffer& sourceBuffer,
                                                      const juce::AudioSampleBuffer& destinationBuffer,
                                                      bool hasDestinationValues)
{
    if (! editorShown.load (std::memory_order_relaxed))
        return;

    // The shorter buffer sets the length, so neither is read past its end.
    const auto numSamples = juce::jmin (sourceBuffer.getNumSamples(), destinationBuffer.getNumSamples());

    auto measure = [this, numSamples] (const juce::AudioSampleBuffer& buffer, float* levels)
    {
        const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);

        for (int c = 0; c < numChannels; ++c)
            levels[c] = (! isEditorShown (c) || buffer.hasBeenCleared()) ? 0.0f
                                                                           : getPeak (buffer, c, numSamples);
    };

    // Zeroed in full because setGainValues() reads as many entries as the matrix has channels,
    // which may be more than the buffer has.
    float levels[maxChannels] = {};
    measure (sourceBuffer, levels);
    setGainValues (levels, true);

    if (hasDestinationValues)
    {
        float destinationValues[maxChannels] = {};
        measure (destinationBuffer, destinationValues);
        setGainValues (destinationValues, false);
    }
    else
    {
        // Without separate destination values, the source levels are stored for the destinations
        // by channel index, not by following the connections.
        setGainValues (levels, false);
    }
}

void RoutableProcessor::MatrixData::setGainValues (const float* levels, bool isSource) noexcept
{
    // A read lock is enough although levels are written: they are atomics, and only the channel
    // counts need to hold still. If another thread is editing, these levels are dropped.
    SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (! sl.isHeld() && ! lock.isWriteLockedByCurrentThread())
        return;

    const auto numChannels = isSource ? numSourceChannels : numDestinationChannels;
    auto* stored = isSource ? sourceLevels : destinationLevels;

    const auto attackCoefficient = attack.load (std::memory_order_relaxed);
    const auto releaseCoefficient = release.load (std::memory_order_relaxed);

    for (int i = 0; i < numChannels; ++i)
    {
        // A broken signal's NaN or infinite peak would stay in the smoothed level for good.
        const auto newValue = std::isfinite (levels[i]) ? levels[i] : 0.0f;

        // Both coefficients at 1.0 mean no smoothing. The formula below would instead hold the old
        // peak, since a release of 1.0 gives the larger value its full weight.
        if (attackCoefficient == 1.0f && releaseCoefficient == 1.0f)
        {
            stored[i].store (newValue, std::memory_order_relaxed);
            continue;
        }

        const auto oldValue = stored[i].load (std::memory_order_relaxed);
        const auto coefficient = oldValue < newValue ? attackCoefficient : releaseCoefficient;

        // The coefficient weighs the larger value. With an attack of 0.5, a rise from 0.2 to 1.0
        // gives 0.6; with a release of 0.9, a fall from 1.0 to 0 gives 0.9. A higher attack thus
        // rises faster, while a higher release falls more slowly.
        auto smoothed = juce::jmax (oldValue, newValue) * coefficient
                      + juce::jmin (oldValue, newValue) * (1.0f - coefficient);

        // Without this cut, a decaying level would linger at tiny values instead of reaching zero.
        stored[i].store (smoothed < silenceLevel ? 0.0f : smoothed, std::memory_order_relaxed);
    }
}

//==============================================================================
void RoutableProcessor::MatrixData::refreshSourceUseStates()
{
    // Callers hold the write lock. With a limit of 2, the left channel is the first connected
    // source and the right one the last: entries of -1, -1, 0, 1 give sources 2 and 3 with
    // destinations 0 and 1.
    if (channelCountLimit == 2)
    {
        int left = -1;

        for (int i = 0; i < numSourceChannels; ++i)
        {
            const auto destination = getConnectionForSourceChannel (i);

            if (destination != -1)
            {
                left = i;
                owner->leftSourceChannel = i;
                owner->leftDestinationChannel = destination;
                break;
            }
        }

        // The right channel is another source than the left one: a single connected source
        // leaves no stereo pair (and must not be processed twice as both sides).
        if (left != -1)
        {
            owner->rightSourceChannel = -1;
            owner->rightDestinationChannel = -1;

            for (int i = numSourceChannels - 1; i > left; --i)
            {
                const auto destination = getConnectionForSourceChannel (i);

                if (destination != -1)
                {
                    owner->rightSourceChannel = i;
                    owner->rightDestinationChannel = destination;
                    break;
                }
            }
        }
    }
    else
    {
        // Here the first two connected sources form the pair. Resetting all four values first
        // leaves -1 on the right when just one is connected, and on both sides when none is.
        owner->leftSourceChannel = -1;
        owner->rightSourceChannel = -1;
        owner->leftDestinationChannel = -1;
        owner->rightDestinationChannel = -1;

        bool leftFound = false;

        for (int i = 0; i < numSourceChannels; ++i)
        {
            const auto destination = getConnectionForSourceChannel (i);

            if (destination == -1)
                continue;

            if (! leftFound)
            {
                owner->leftSourceChannel = i;
                owner->leftDestinationChannel = destination;
                leftFound = true;
            }
            else
            {
                owner->rightSourceChannel = i;
                owner->rightDestinationChannel = destination;
                break;
            }
        }
    }

    // This runs under the caller's write lock and after the channels above are set, so the owner
    // reads current values. It is called on every refresh, even if the pair stayed the same.
    owner->connectionChanged();
    triggerAsyncChangeMessage();
}

//==============================================================================
RoutableProcessor::RoutableProcessor()
    : routingMatrix (this)
{
}

RoutableProcessor::~RoutableProcessor()
{
    // Clearing the master reference makes outstanding weak references answer null before the
    // members are destroyed.
    masterReference.clear();
}

} // namespace orvo
