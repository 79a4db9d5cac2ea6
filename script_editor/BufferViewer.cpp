/*
 * Keeps a copy of one script value and turns it into graphs on a timer rather than at the moment
 * it changes. updateFromEntry stores the value, its expression and its child names and sets dirty;
 * timerCallback later checks the value with isPlottable, strips needless nesting with unwrap and
 * hands the parts to plot, then clears dirty. A rebuild of the provider looks up the stored
 * expression again and feeds the entry found back into updateFromEntry, so several updates within
 * one timer interval cost one redraw.
 */
#include "script_editor/BufferViewer.h"

#include "engine/foundation/variant/VariantBuffer.h"

namespace orvo
{

BufferViewer::BufferViewer (DebugInformationBase* entry, ApiProviderBase::Holder* holderToUse)
    : ApiComponentBase (holderToUse)
{
    setName ("Graph Viewer: " + (entry != nullptr ? entry->getCodeToInsert() : juce::String()));
    addAndMakeVisible (dataViewer);
    addAndMakeVisible (resizer);

    if (entry != nullptr)
        updateFromEntry (entry);

    startTimer (timerIntervalMs);
    setSize (700, 500);
}

BufferViewer::~BufferViewer()
{
    stopTimer();
}

void BufferViewer::updateFromEntry (DebugInformationBase* entry)
{
    expression = entry->getCodeToInsert();
    value = entry->getVariantCopy();
    childNames.clear();

    for (int i = 0; i < entry->getNumChildElements(); ++i)
    {
        // A missing child still adds an empty name, so that a name's index stays equal to its
        // element's index.
        auto child = entry->getChildElement (i);
        childNames.add (child != nullptr ? child->getCodeToInsert() : juce::String());
    }

    dirty = true;
}

void BufferViewer::providerWasRebuilt()
{
    auto* provider = getProvider();

    if (provider == nullptr)
        return;

    // There is no early exit between top-level objects: if two of them hold a match, the later one
    // wins. Without a match the stored value stays.
    for (int i = 0; i < provider->getNumDebugObjects(); ++i)
    {
        if (auto entry = provider->getDebugInformation (i))
        {
            entry->searchRecursive ([this] (DebugInformationBase& e)
            {
                if (e.getCodeToInsert() != expression)
                    return false;

                updateFromEntry (&e);
                dirty = true;
                return true;
            });
        }
    }
}

void BufferViewer::providerCleared()
{
    // Lets go of the old script's value. The timer then returns early on undefined, so the graphs
    // already drawn stay until a rebuild supplies a new value.
    value = juce::var::undefined();
}

// Numbers count inside an array but not alone or as a property: [1, 2] passes, 5 and {a: 5} fail.
// An empty array passes, an empty object fails.
bool BufferViewer::isPlottable (const juce::var& v, bool numbersAllowed)
{
    if (auto* a = v.getArray())
    {
        for (const auto& element : *a)
            if (! isPlottable (element, true))
                return false;

        return true;
    }

    if (juce::VariantBuffer::isBuffer (v))
        return true;

    if (auto* o = v.getDynamicObject())
    {
        const auto& props = o->getProperties();

        if (props.isEmpty())
            return false;

        for (int i = 0; i < props.size(); ++i)
            if (! isPlottable (props.getValueAt (i), false))
                return false;

        return true;
    }

    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return numbersAllowed;

    return false;
}

// Takes off one level of single-element nesting: [[b]] becomes [b], whose one element
// timerCallback then plots. In a longer array each element is unwrapped by itself, so [[b1], [b2]]
// becomes [b1, b2] and gives two graphs.
juce::var BufferViewer::unwrap (const juce::var& v)
{
    if (auto* a = v.getArray())
    {
        if (a->size() == 1)
            return a->getReference (0);

        // A copy, so that the value the entry gave stays as it was.
        juce::Array<juce::var> elements;

        for (const auto& element : *a)
            elements.add (unwrap (element));

        return juce::var (elements);
    }

    if (! juce::VariantBuffer::isBuffer (v))
        if (auto* o = v.getDynamicObject())
            if (o->getProperties().size() == 1)
                return o->getProperties().getValueAt (0);

    return v;
}

void BufferViewer::plot (int index, const juce::String& name, const juce::var& data)
{
    auto* description = new juce::DynamicObject();
    description->setProperty ("index", index);
    description->setProperty ("graph", name);
    const juce::var info (description);

    if (auto* b = juce::VariantBuffer::getBuffer (data))
    {
        // A buffer without channels has no channel 0 to read, so its count is forced to zero and a
        // null pointer goes along with it.
        const auto n = juce::jmin (b->size, b->buffer.getNumChannels() > 0 ? b->buffer.getNumSamples() : 0);
        dataViewer.setData (info, n > 0 ? b->buffer.getReadPointer (0) : nullptr, (size_t) juce::jmax (0, n));
    }
    else if (auto* a = data.getArray())
    {
        std::vector<float> samples;
        samples.reserve ((size_t) a->size());

        for (const auto& element : *a)
            samples.push_back ((float) element);

        dataViewer.setData (info, samples.data(), samples.size());
    }
}

void BufferViewer::timerCallback()
{
    if (! dirty)
        return;

    // dirty stays set here, so the check repeats on each tick until a plottable value arrives.
    if (value.isUndefined() || value.isVoid() || ! isPlottable (value, false))
        return;

    const auto v = unwrap (value);
    auto childName = [this] (int i) { return i < childNames.size() ? childNames[i] : juce::String(); };

    if (juce::VariantBuffer::isBuffer (v))
    {
        plot (0, expression, v);
    }
    else if (auto* a = v.getArray())
    {
        if (a->isEmpty())
        {
            plot (0, "empty", juce::var (juce::Array<juce::var>()));
        }
        else if (a->size() == 1)
        {
            if (isPlottable (a->getReference (0), true))
                plot (0, childName (0), a->getReference (0));
        }
        else if (! a->getReference (0).isArray() && ! juce::VariantBuffer::isBuffer (a->getReference (0)))
        {
            // The first element decides: if it is neither an array nor a buffer, the whole list is
            // one curve.
            plot (0, expression, v);
        }
        else
        {
            for (int i = 0; i < a->size(); ++i)
                plot (i, childName (i), a->getReference (i));
        }
    }
    else if (auto* o = v.getDynamicObject())
    {
        const auto& props = o->getProperties();

        for (int i = 0; i < props.size(); ++i)
            plot (i, childName (i), props.getValueAt (i));
    }

    dirty = false;
}

void BufferViewer::resized()
{
    auto b = getLocalBounds();
    resizer.setBounds (b.getRight() - 20, b.getBottom() - 20, 20, 20);
    dataViewer.setBounds (b.withTrimmedBottom (20));
}

} // namespace orvo
