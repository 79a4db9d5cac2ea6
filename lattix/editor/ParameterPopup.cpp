/*
 * Shows the root node's parameters as a row of knobs and keeps that row in step with the parameter
 * list. The constructor builds the knobs first and then attaches a watcher, whose reports are
 * compared with the existing knobs before anything is recreated. The timer repaints the knobs
 * while the network lives and clears them once it is gone.
 */
#include "lattix/editor/ParameterPopup.h"

#include "lattix/editor/TreeReadAttempt.h"

namespace lattix
{

ParameterPopup::ParameterPopup (DspNetwork* n, orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater, true),
      network (n)
{
    if (n != nullptr)
        setName (n->getValueTree()["ID"].toString() + " Parameters");

    rebuild();

    if (n != nullptr && n->getRootNode() != nullptr)
    {
        auto* root = n->getRootNode();
        treeLock = root->getTreeLock();

        {
            // a script changes the list on its own thread: joined and read under the tree lock
            const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());
            watchedParameters = root->getValueTree().getOrCreateChildWithName ("Parameters", root->getUndoManager());
        }

        parameterListWatcher.setTreeLock (treeLock);
        parameterListWatcher.setCallback (watchedParameters, orvo::valuetree::AsyncMode::Asynchronously,
                                          [this] (juce::ValueTree&, bool) { rebuildIfListChanged(); });
    }

    start();
}

ParameterPopup::~ParameterPopup()
{
    // The watcher goes first, so no list change can start a rebuild while the knobs are being
    // destroyed.
    parameterListWatcher.reset();
    sliders.clear();
}

void ParameterPopup::rebuildIfListChanged()
{
    juce::Array<juce::ValueTree> current;

    {
        // The children are copied inside this scope and compared after it, because rebuild()
        // creates sliders that take the same lock for writing.
        const TreeReadAttempt rl (treeLock.get());

        if (! rl.canRead())
        {
            listRetry.later ([this] { rebuildIfListChanged(); });
            return;
        }

        for (auto c : watchedParameters)
            current.add (c);
    }

    // The listener also reports the children present when it attached: only a changed list
    // is rebuilt.
    if (current.size() != sliders.size())
        return rebuild();

    // Trees compare by identity, so a reordered or replaced parameter triggers a rebuild even when
    // the count is the same.
    for (int i = 0; i < sliders.size(); ++i)
        if (sliders[i]->getParameterTree() != current[i])
            return rebuild();
}

void ParameterPopup::rebuild()
{
    sliders.clear();

    auto* n = network.get();

    if (n == nullptr || n->getRootNode() == nullptr)
        return;

    auto* root = n->getRootNode();

    for (int i = 0; i < root->getNumParameters(); ++i)
        addAndMakeVisible (sliders.add (new ParameterSlider (root, i)));

    // Never narrower than two knobs: none or one gives 256 pixels, three give 384.
    setSize (juce::jmax (2, sliders.size()) * knobWidth, popupHeight);
    // setSize() skips the layout when the size stays the same, as after swapping two parameters,
    // so the new knobs are placed here.
    resized();
}

void ParameterPopup::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (10, area.getHeight()));
    area.removeFromBottom (juce::jmin (10, area.getHeight()));

    for (auto* s : sliders)
        s->setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), knobWidth)));

    repaint();
}

void ParameterPopup::paint (juce::Graphics& g)
{
    if (! sliders.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("No parameters available", getLocalBounds(), juce::Justification::centred, true);
}

void ParameterPopup::timerCallback()
{
    if (network != nullptr)
    {
        // The knobs follow modulation, which changes no tree.
        for (auto* s : sliders)
            s->repaint();

        return;
    }

    // With the network gone the knobs are dropped, and the repaint shows the empty message.
    sliders.clear();
    stop();
    repaint();
}

} // namespace lattix
