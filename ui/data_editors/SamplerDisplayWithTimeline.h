#pragma once

#include "ui/data_editors/EnvelopeLaf.h"
#include "ui/data_editors/SamplerSoundWaveform.h"
#include "ui/data_editors/TableEditor.h"

#include <memory>

namespace orvo
{

/** A SamplerSoundWaveform under a time ruler, with one of the sound's envelope curves laid
    over it on request. A click on the ruler chooses how times are shown: samples,
    milliseconds or minutes and seconds. Message thread only.
*/
class SamplerDisplayWithTimeline  : public juce::Component
{
public:
    /** The height of the ruler above the waveform. */
    static constexpr int timelineHeight = 24;

    /** The envelope type that shows none. */
    static constexpr int noEnvelope = 6;

    /** The ruler labels are this far apart. */
    static constexpr int labelSpacing = 200;

    explicit SamplerDisplayWithTimeline (ModulatorSampler* sampler);
    ~SamplerDisplayWithTimeline() override;

    /** Shows the sound's envelope table of the type over the waveform, or none when show is
        off, the type has no table or there is no sound.
    */
    void setEnvelope (int type, ModulatorSamplerSound* sound, bool show);
    int getEnvelopeType() const noexcept                { return envelopeType; }
    TableEditor* getEnvelopeEditor() const noexcept     { return envelopeEditor.get(); }

    SamplerSoundWaveform* getWaveform() const;

    /** Area colours (ids 3 to 6), envelope colours (ids 8 to 10), white for any other id. */
    static juce::Colour getColourForId (int id);

    /** The colour of an envelope type's curve; white for the types without one of their own. */
    static juce::Colour getEnvelopeColour (int type);

    /** The ruler's menu: "Samples" (1), "Milliseconds" (2), "Seconds" (3), the current ticked. */
    juce::PopupMenu createFormatMenu() const;

    /** What a menu choice does: the format choice - 1 for the ruler and the waveform; 0 does nothing. */
    void applyFormatChoice (int menuResult);

    int getTimeFormat() const noexcept                  { return timeProperties.format; }

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    SamplerSoundWaveform::TimeProperties timeProperties;
    std::unique_ptr<TableEditor> envelopeEditor;
    int envelopeType = noEnvelope;

    std::unique_ptr<SamplerSoundWaveform> waveform;
    EnvelopeLaf envelopeLaf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerDisplayWithTimeline)
};

} // namespace orvo
