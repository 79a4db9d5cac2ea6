#pragma once

#include "ui/data_editors/OrvoAudioThumbnail.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The base of the components that show a waveform with draggable sample ranges.

    It owns a thumbnail that fills its bounds and SampleArea children, each a band with a
    draggable left and right edge that stands for a range of samples. Releasing an edge
    recomputes the band's range and tells the listeners which area changed. It also draws the
    playback ruler and, for very short audio, one line per sample.
*/
class AudioDisplayComponent  : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    /** The thumbnail's default drawing. */
    class DefaultLookAndFeel  : public juce::LookAndFeel_V3,
                                public OrvoAudioThumbnail::LookAndFeelMethods
    {
    };

    /** Told when the user has changed the range of an area. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void rangeChanged (AudioDisplayComponent* display, int areaIndex) = 0;
    };

    //==============================================================================
    /** A band over the waveform with a draggable edge at each side. */
    class SampleArea  : public juce::Component
    {
    public:
        /** One side of the band; its tooltip shows the sample number of that side. */
        class AreaEdge  : public juce::ResizableEdgeComponent,
                          public juce::SettableTooltipClient
        {
        public:
            AreaEdge (juce::Component* componentToResize, Edge edgeToResize)
                : juce::ResizableEdgeComponent (componentToResize, nullptr, edgeToResize),
                  leftSide (edgeToResize == leftEdge)
            {
            }

            bool isLeftSide() const noexcept                { return leftSide; }

            /** The edge whose paint call runs now, or null. JUCE does not tell the resizer-bar
                drawing which bar it draws; a look-and-feel shared by several edges asks here.
                Message thread.
            */
            static AreaEdge* getEdgeBeingPainted() noexcept;

        protected:
            void paint (juce::Graphics& g) override;

        private:
            const bool leftSide;
        };

        /** Paints the edges: bright while dragged, tinted in the area's colour under the mouse. */
        class EdgeLookAndFeel  : public juce::LookAndFeel_V3
        {
        public:
            explicit EdgeLookAndFeel (SampleArea& areaToUse) noexcept    : area (&areaToUse) {}

            void drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar,
                                                  bool isMouseOver, bool isMouseDragging) override;

        private:
            SampleArea* area;
        };

        /** The width of each edge and the narrowest an area may become, in pixels. */
        static constexpr int edgeWidth = 8;
        static constexpr int minimumWidth = 16;

        SampleArea (int areaIndex, AudioDisplayComponent& parentDisplay);
        ~SampleArea() override;

        juce::Range<int> getSampleRange() const noexcept    { return sampleRange; }
        void setSampleRange (juce::Range<int> newRange);

        bool isAreaEnabled() const noexcept                 { return areaEnabled; }
        void setAreaEnabled (bool shouldBeEnabled);
        void toggleAreaEnabled()                            { setAreaEnabled (! areaEnabled); }

        /** The pixel position of a sample in the display's coordinates (relative) or else in
            those of this area's parent.
        */
        int getXForSample (int sample, bool relativeToAudioDisplayComponent) const;
        int getSampleForX (int x, bool relativeToAudioDisplayComponent) const;

        /** Limits the sides while dragging; both ranges are in samples. Two empty ranges lift
            the limits.
        */
        void setAllowedPixelRanges (juce::Range<int> startRange, juce::Range<int> endRange);

        void setGamma (float newGamma);
        float getGamma() const noexcept                     { return gamma; }
        void setReversed (bool shouldBeReversed);

        /** Keeps the area at least minimumWidth wide, inside the display and inside its limits. */
        void checkBounds();

        int getAreaIndex() const noexcept                   { return areaIndex; }
        bool wasLeftEdgeClicked() const noexcept            { return leftEdgeClicked; }
        AreaEdge& getLeftEdge() noexcept                    { return leftEdge; }
        AreaEdge& getRightEdge() noexcept                   { return rightEdge; }

        /** Draws both edges with the look-and-feel; null gives them back the area's own drawing. */
        void setEdgeLookAndFeel (juce::LookAndFeel* laf);

        static juce::Colour getAreaColour (int index);

        //==============================================================================
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        bool leftEdgeClicked = false;
        AreaEdge leftEdge, rightEdge;
        float gamma = 1.0f;
        bool reversed = false;
        bool constrained = false;
        bool areaEnabled = false;
        int dragStartWidth = 0;
        EdgeLookAndFeel edgeLaf;
        AudioDisplayComponent* parent;
        int areaIndex;
        juce::Range<int> sampleRange;
        juce::Range<int> startLimits, endLimits;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleArea)
    };

    //==============================================================================
    AudioDisplayComponent();
    ~AudioDisplayComponent() override;

    /** Places the areas after a change of the data or of another area. */
    virtual void updateRanges (SampleArea* areaToSkip) = 0;

    virtual double getSampleRate() const = 0;

    /** A scale the views may apply to the waveform; 1 by default. */
    virtual float getDisplayScale() const    { return 1.0f; }

    SampleArea* getSampleArea (int index) const noexcept    { return areas[index]; }
    int getNumSampleAreas() const noexcept                  { return areas.size(); }
    OrvoAudioThumbnail* getThumbnail() const noexcept       { return thumbnail.get(); }

    void setCurrentArea (SampleArea* area) noexcept         { currentArea = area; }

    void addAreaListener (Listener* l)                      { listeners.addIfNotAlreadyThere (l); }
    void removeAreaListener (Listener* l)                   { listeners.removeFirstMatchingValue (l); }

    /** Tells the listeners, last registered first, which area was changed, and repaints. */
    void sendAreaChangedMessage();

    /** Places every area but the skipped one at its sample range. Displays whose ranges come
        from elsewhere read them first.
    */
    virtual void refreshSampleAreaBounds (SampleArea* areaToSkip = nullptr);

    /** The samples on display: the sample rate times the thumbnail's length. A display that
        knows the exact length answers it, as the rounding of that product may lose a sample.
    */
    virtual int getTotalSampleAmount() const;

    void setPlaybackPosition (double newPosition);
    double getPlaybackPosition() const noexcept             { return playbackPosition; }
    float getHoverSample() const noexcept                   { return hoverSample; }
    void drawPlaybackPosition (juce::Graphics& g);

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

protected:
    DefaultLookAndFeel defaultLaf;
    juce::OwnedArray<SampleArea> areas;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<OrvoAudioThumbnail> thumbnail;
    int option = 0;

private:
    OrvoAudioThumbnail::LookAndFeelMethods* getThumbnailMethods() const;

    float hoverSample = 0.0f;
    double playbackPosition = 0.0;
    SampleArea* currentArea = nullptr;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioDisplayComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDisplayComponent)
};

} // namespace orvo
