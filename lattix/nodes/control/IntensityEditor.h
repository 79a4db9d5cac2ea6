#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/ParameterWatcherBase.h"

namespace lattix::control
{

/** The intensity node's editor: its response line 1 - s + s * x over the input x (s the
    "Intensity"), dashed, and the part of it the "Value" has reached, drawn thick, in a square
    as high as the editor.
*/
class intensity_editor  : public LattixExtraComponentBase,
                          public ParameterWatcherBase,
                          public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit intensity_editor (orvo::PooledUIUpdater* updater);
    ~intensity_editor() override;

    void timerCallback() override;
    void updateSize() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Rebuilds both lines from the watched values and repaints. */
    void rebuildPaths();

    /** Draws the background, the centre cross and the lines in the area; shared with the
        bipolar editor.
    */
    static void paintResponse (juce::Graphics& g, juce::Rectangle<float> area, const juce::Path& full,
                               const juce::Path& active, juce::Colour colour);

    juce::Rectangle<float> area;
    juce::Path fullPath, activePath;

    static constexpr int defaultWidth = 256, defaultHeight = 256, compactSize = 74;
};

} // namespace lattix::control
