#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/ValueNodes.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::control
{

/** The resetter's editor: a circle that flashes each time the node fires and fades, over a
    drag handle for the node's output that covers the whole editor. Message thread.
*/
class resetter_editor  : public LattixExtraComponentBase,
                         public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 100, defaultHeight = 30;

    resetter_editor (resetter<>* node, orvo::PooledUIUpdater* updater);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    float getAlpha() const noexcept                         { return alpha; }
    juce::Rectangle<float> getFlashArea() const noexcept    { return area; }
    juce::Component& getDragHandle() noexcept               { return *dragger; }

private:
    juce::WeakReference<mothernode> object;
    int lastCounter = 0;
    float alpha = 0.0f;
    juce::Rectangle<float> area;
    std::unique_ptr<juce::Component> dragger;
};

} // namespace lattix::control
