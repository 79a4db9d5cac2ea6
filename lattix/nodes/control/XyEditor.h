#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/Xy.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/envelope/EnvelopeDisplay.h"

#include <complex>

namespace lattix::control
{

/** The xy node's pad: a drag writes the node's "X" and "Y" through the node's undo manager,
    and a dot with a fading trail follows what the node last sent. Handles for both outputs
    sit along the right and bottom edges. Message thread.
*/
class xy_editor  : public LattixExtraComponentBase,
                   public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 200, defaultHeight = 210;

    /** The trail keeps at most this many earlier positions, newest first. */
    static constexpr int maxHistory = 19;

    using Point = std::complex<float>;

    xy_editor (xy<>* node, orvo::PooledUIUpdater* updater);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    /** The pad: the bounds without the right handle column and bottom strip, reduced by 1. */
    juce::Rectangle<float> getPadArea() const;

    /** The dot's rectangle for a position in 0..1 (y from the top). */
    juce::Rectangle<float> getDotArea (Point p) const;

    /** The values a mouse position writes to "X" and "Y" (not clamped). */
    std::pair<double, double> getValuesAt (juce::Point<float> mousePosition) const;

    /** Handle labels: "X" for output 0, "Y" for any other. */
    static juce::String getOutputName (int index)        { return index == 0 ? "X" : "Y"; }

    const juce::Array<Point>& getHistory() const noexcept    { return history; }
    Point getCurrent() const noexcept                        { return current; }

    envelope::dynamic::output_drag_source& getXSource() noexcept    { return xSource; }
    envelope::dynamic::output_drag_source& getYSource() noexcept    { return ySource; }

private:
    void writeValues (juce::Point<float> mousePosition);

    juce::WeakReference<mothernode> object;
    juce::Array<Point> history;
    Point current { 0.0f, 1.0f };
    envelope::dynamic::output_drag_source xSource { getOutputName (0), 0 }, ySource { getOutputName (1), 1 };
};

} // namespace lattix::control
