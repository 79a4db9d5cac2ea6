#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "lattix/editor/ParameterSlider.h"
#include "lattix/editor/TreeReadRetry.h"

namespace lattix
{

/** The popup of the graph window's "parameters" button: one knob per parameter of the
    network's root node, side by side, rebuilt when the root's parameter list changes. It
    empties itself and stops once the network is gone. Message thread only.
*/
class ParameterPopup  : public juce::Component,
                        public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int knobWidth = 128;
    static constexpr int popupHeight = 96;

    /** The timer runs on the given updater (the network's main controller's); without one the
        knobs only follow the tree.
    */
    explicit ParameterPopup (DspNetwork* network, orvo::PooledUIUpdater* updater = nullptr);
    ~ParameterPopup() override;

    int getNumSliders() const noexcept                  { return sliders.size(); }
    ParameterSlider* getSlider (int index) const        { return sliders[index]; }

    /** Recreates one knob per root parameter and sizes the popup. */
    void rebuild();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    /** Rebuilds when the root's parameter list differs from the knobs; through a script's long
        edit it comes back later rather than wait on the message thread.
    */
    void rebuildIfListChanged();

    juce::OwnedArray<ParameterSlider> sliders;
    juce::WeakReference<DspNetwork> network;
    juce::ValueTree watchedParameters;
    std::shared_ptr<orvo::SpinReadWriteLock> treeLock;
    orvo::valuetree::ChildListener parameterListWatcher;
    TreeReadRetry listRetry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPopup)
};

} // namespace lattix
