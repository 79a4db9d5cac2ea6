/*
 * Keeps its own copy of an array's elements and draws one line for each. The preferred size is
 * worked out once, from the copy taken at construction. A tick compares the shared array with the
 * copy element by element, brings the copy up to date and repaints on a difference, while painting
 * works from the copy alone.
 */
#include "scripting/components/debug_views/PrimitiveArrayDisplay.h"

#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/components/debug_views/LiveUpdateVarBody.h"

namespace orvo
{

PrimitiveArrayDisplay::PrimitiveArrayDisplay (PooledUIUpdater* updater, const juce::var& arrayValue,
                                              const juce::CriticalSection* scriptLock)
    : SimpleVarBody (arrayValue),
      SimpleTimer (updater, true),
      lock (scriptLock)
{
    if (auto* a = arrayValue.getArray())
        cache.addArray (*a);

    const auto font = LiveUpdateVarBody::getFont();
    // The 16 pixels are the 8 pixel margins that paint() leaves above and below; a value that is
    // no array gives just those.
    preferredHeight = juce::roundToInt (font.getHeight() * (float) cache.size()) + 16;

    float widest = 0.0f;

    for (auto& v : cache)
        widest = juce::jmax (widest, font.getStringWidthFloat (v.toString()));

    preferredWidth = juce::roundToInt (widest + font.getStringWidthFloat (label)) + 80;
}

bool PrimitiveArrayDisplay::isPrimitiveArray (const juce::var& v)
{
    auto* a = v.getArray();

    if (a == nullptr)
        return false;

    // An empty array passes, since no element fails the test.
    for (auto& e : *a)
        if (e.isObject() || e.isArray())
            return false;

    return true;
}

void PrimitiveArrayDisplay::timerCallback()
{
    // Without a given lock the tick takes this local one, which nothing else can hold.
    juce::CriticalSection unused;
    const LockHelpers::ScopedTrySectionLock sl (lock != nullptr ? *lock : unused);

    if (! sl.isLocked())
        return;

    auto* a = value.getArray();

    // An array that has become empty returns here, so its old lines stay.
    if (a == nullptr || a->isEmpty())
        return;

    bool differed = false;

    for (int i = 0; i < a->size(); ++i)
    {
        const auto& e = a->getReference (i);

        if (i < cache.size())
        {
            if (e != cache.getReference (i))
            {
                differed = true;
                cache.set (i, e);
            }
        }
        else
        {
            // Growing from [1] to [1, 5] adds 5 to the copy and repaints; a new void element is
            // added without asking for a repaint.
            differed = differed || ! e.isVoid();
            cache.add (e);
        }
    }

    if (differed)
        repaint();
}

juce::AttributedString PrimitiveArrayDisplay::createText() const
{
    juce::AttributedString s;
    const auto font = LiveUpdateVarBody::getFont();

    for (int i = 0; i < cache.size(); ++i)
    {
        s.append (label + "[" + juce::String (i) + "] = ", font, juce::Colours::white.withAlpha (0.4f));
        s.append (cache.getReference (i).toString() + "\n", font, juce::Colours::white.withAlpha (0.8f));
    }

    return s;
}

void PrimitiveArrayDisplay::paint (juce::Graphics& g)
{
    createText().draw (g, getLocalBounds().reduced (8).toFloat());
}

} // namespace orvo
