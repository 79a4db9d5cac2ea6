#pragma once

#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

/** The panel type "AHDSRGraph": the graph of an AHDSR envelope's display buffer. */
class AhdsrEnvelope::Panel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("AHDSRGraph")

    explicit Panel (FloatingTile* parentTile);

    juce::Identifier getProcessorTypeId() const override        { return AhdsrEnvelope::getClassType(); }
    void fillModuleList (juce::StringArray& moduleList) override;
    juce::Component* createContentComponent (int index) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

//==============================================================================
/** The panel type "FlexAHDSRGraph": the draggable graph of a flexible AHDSR envelope, or of
    any module's display buffer chosen by the index. It stores the graph's drag settings.
*/
class FlexAhdsrEnvelope::Panel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("FlexAHDSRGraph")

    enum SpecialPanelIds
    {
        UseOneDimensionDrag = PanelWithProcessorConnection::numConnectionProperties,
        CurvePointTolerance,
        numSpecialPanelIds
    };

    explicit Panel (FloatingTile* parentTile);

    juce::Identifier getProcessorTypeId() const override        { return FlexAhdsrEnvelope::getClassType(); }

    /** Every module that has external data: the graph reads any display buffer. */
    void fillModuleList (juce::StringArray& moduleList) override;

    /** "DisplayBuffer #1" to "#n" for the connected module's n display buffers. */
    void fillIndexList (juce::StringArray& indexList) override;

    juce::Component* createContentComponent (int index) override;

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    juce::var getDefaultValue (int index) const override;
    int getNumDefaultProperties() const override                { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;

    /** The graph shown, or none. */
    flex_ahdsr_base::FlexAhdsrGraph* getGraph() const;

private:
    // What the layout restored, so that a graph rebuilt for another index keeps it.
    bool useOneDimensionDrag = false;
    float curvePointTolerance = 20.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace orvo
