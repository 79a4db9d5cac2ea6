/*
 * Mixes the channels of an audio block through a routing in which a source can have a destination
 * and a send. An edit of the matrix arrives in updateFromMatrix, which stores the matrix as text
 * in the node property and copies the connections into two atomic tables; the audio code reads
 * those tables. The way back starts at the property's callback, where restoreFromText decodes the
 * text, restores the matrix and refreshes the same tables. The recursive flag keeps the two
 * directions from setting each other off.
 */
#include "lattix/nodes/routing/DynamicMatrix.h"

#include "lattix/core/NodeBase.h"

#include "engine/foundation/valuetree/ValueTreeText.h"

namespace lattix::routing
{

dynamic_matrix::dynamic_matrix()
{
    for (int i = 0; i < maxChannels; ++i)
    {
        // Minus one means no target. Zero would be a real routing into channel 0.
        destinations[i].store (-1);
        sendChannels[i].store (-1);
    }
}

dynamic_matrix::~dynamic_matrix()
{
    // weak references to the node read null before any of its parts goes
    masterReference.clear();
}

void dynamic_matrix::initialise (NodeBase* node)
{
    parentNode = node;
    internalData.initialise (node);
    internalData.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v) { restoreFromText (v.toString()); }, true);
}

void dynamic_matrix::prepare (PrepareSpecs specs)
{
    getMatrix().setNumSourceChannels (specs.numChannels, juce::sendNotification);
    getMatrix().setNumDestinationChannels (specs.numChannels, juce::sendNotification);
}

void dynamic_matrix::process (BlockData& d) noexcept
{
    // The level array has room for maxChannels entries, so channels past the sixteenth go
    // unmeasured.
    const auto numChannels = juce::jmin (d.numChannels, (int) maxChannels);

    auto measure = [&] (bool isSource)
    {
        float levels[maxChannels] = {};

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                levels[c] = juce::jmax (levels[c], std::abs (d.channels[c][i]));

        getMatrix().setGainValues (levels, isSource);
    };

    measure (true);

    if (numChannels <= maxProcessedChannels)
    {
        for (int i = 0; i < d.numSamples; ++i)
        {
            // The whole frame is copied before anything is written, because sources and targets
            // share the same buffers. With 0 to 1 and 1 to 0, the samples 0.5 and 0.2 come out as
            // 0.2 and 0.5. A channel that no source reaches becomes silent.
            float in[maxProcessedChannels], out[maxProcessedChannels] = {};

            for (int c = 0; c < numChannels; ++c)
                in[c] = d.channels[c][i];

            for (int c = 0; c < numChannels; ++c)
            {
                // the tables may still hold a wider routing than this block: skip what lies beyond
                if (const auto dest = getDestination (c); juce::isPositiveAndBelow (dest, numChannels))
                    out[dest] += in[c];

                if (const auto send = getSend (c); juce::isPositiveAndBelow (send, numChannels))
                    out[send] += in[c];
            }

            for (int c = 0; c < numChannels; ++c)
                d.channels[c][i] = out[c];
        }
    }

    measure (false);
}

void dynamic_matrix::processFrame (float* f, int numChannels) noexcept
{
    float in[2] = { f[0], numChannels > 1 ? f[1] : 0.0f };

    for (int c = 0; c < numChannels; ++c)
        f[c] = 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        if (const auto dest = getDestination (c); juce::isPositiveAndBelow (dest, numChannels))
            f[dest] += in[c];

        if (const auto send = getSend (c); juce::isPositiveAndBelow (send, numChannels))
            f[send] += in[c];
    }
}

juce::String dynamic_matrix::encode (const juce::ValueTree& matrixState)
{
    juce::MemoryOutputStream mos;

    {
        // The inner scope destroys the compressor before the block is read: its destructor writes
        // out the data still held back, without which the text would be cut short.
        juce::GZIPCompressorOutputStream zipper (mos, 9);
        matrixState.writeToStream (zipper);
    }

    return mos.getMemoryBlock().toBase64Encoding();
}

juce::ValueTree dynamic_matrix::decode (const juce::String& text)
{
    // Stored networks carry this text: it is read with the size, depth and expansion checks of
    // the project's value-tree reader, not JUCE's unbounded one.
    return orvo::ValueTreeText::decode (text, true);
}

void dynamic_matrix::updateFromMatrix()
{
    if (recursive)
        return;

    // Storing the text can call restoreFromText through the property; the flag makes that call
    // return at once.
    const juce::ScopedValueSetter<bool> svs (recursive, true);
    internalData.storeValue (encode (getMatrix().exportState()), parentNode != nullptr ? parentNode->getUndoManager() : nullptr);
    refreshTables();
}

void dynamic_matrix::refreshTables()
{
    // Rows beyond the present source count must read as unconnected, so all of them are cleared
    // first.
    for (int i = 0; i < maxChannels; ++i)
    {
        destinations[i].store (-1, std::memory_order_relaxed);
        sendChannels[i].store (-1, std::memory_order_relaxed);
    }

    auto& m = getMatrix();

    for (int i = 0; i < m.getNumSourceChannels(); ++i)
    {
        destinations[i].store ((std::int8_t) m.getConnectionForSourceChannel (i), std::memory_order_relaxed);
        sendChannels[i].store ((std::int8_t) m.getSendForSourceChannel (i), std::memory_order_relaxed);
    }
}

void dynamic_matrix::restoreFromText (const juce::String& text)
{
    if (recursive || text.isEmpty())
        return;

    auto tree = decode (text);

    if (! tree.isValid())
        return;

    // the restore calls the change hooks many times; the text already holds the result
    {
        const juce::ScopedValueSetter<bool> svs (recursive, true);
        getMatrix().restoreState (tree);
    }

    // The change hooks returned early during the restore, so the tables still hold the old routing
    // here.
    refreshTables();
}

} // namespace lattix::routing
