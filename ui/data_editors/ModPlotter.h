#pragma once

#include "engine/foundation/ui/ComponentWithDefinedSize.h"
#include "engine/foundation/ui/RingBufferComponentBase.h"

#include <functional>

namespace orvo
{

/** The modulation plotter: a filled curve of a modulator's recent values, one column per
    pixel, read from a ring buffer. It switches to a bipolar scale for good once it sees a
    negative value, and its range only widens.
*/
class ModPlotter  : public juce::Component,
                    public RingBufferComponentBase,
                    public ComponentWithDefinedSize
{
public:
    enum ColourIds
    {
        backgroundColour = 0,
        pathColour,
        outlineColour
    };

    /** The properties of a modulator's display buffer: one channel of 4096 ... 131072 samples
        (65536 to begin with), an optional transform of what was read, and a ModPlotter as its
        editor.
    */
    class ModPlotterPropertyObject  : public SimpleRingBuffer::PropertyObject
    {
    public:
        static constexpr int classIndex = 1000;

        /** Called with the first read channel and its length after each read. */
        using TransformFunction = std::function<void (float* data, int numSamples)>;

        explicit ModPlotterPropertyObject (SimpleRingBuffer::WriterBase* writer = nullptr);

        int getClassIndex() const override              { return classIndex; }

        /** A length is rounded up to a power of two inside 4096 ... 131072 and is valid only
            when it was one already; the channel count is forced to 1 (true when it was not).
        */
        bool validateInt (const juce::Identifier& id, int& value) const override;

        bool isModulationDisplay() const override       { return true; }
        RingBufferComponentBase* createComponent() override;
        void transformReadBuffer (juce::AudioSampleBuffer& b) override;

        TransformFunction transformFunction;
    };

    ModPlotter();

    void paint (juce::Graphics& g) override;
    void refresh() override;
    juce::Colour getColourForAnalyserBase (int colourId) override;
    juce::Rectangle<int> getFixedBounds() const override    { return { 0, 0, 256, 80 }; }

    const juce::Path& getPath() const noexcept                      { return path; }
    const juce::RectangleList<float>& getRectangles() const noexcept { return rectangles; }
    bool isBipolarScale() const noexcept                            { return isBipolar; }
    juce::Range<float> getValueRange() const noexcept               { return { minValue, maxValue }; }

    /** A range the plotter keeps instead of following the values. */
    void setFixedRange (juce::Range<float> r)   { minValue = r.getStart(); maxValue = r.getEnd(); hasFixedRange = true; isBipolar = true; }

private:
    bool isBipolar = false;
    float minValue = 0.0f, maxValue = 1.0f;
    bool hasFixedRange = false;
    juce::Path path;
    juce::RectangleList<float> rectangles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModPlotter)
};

/** The modulation plot's properties, by the name the node library uses. */
using ModPlotterPropertyObject = ModPlotter::ModPlotterPropertyObject;

} // namespace orvo
