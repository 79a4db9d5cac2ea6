/*
 * Picks the editor component for a data object by testing its class at run time, attaches the
 * object to it and hands the component to the caller; it also draws the icons of the data types.
 * The casts are tried in turn and the first match wins, while a ring buffer first asks its
 * property object for a display. A null object fails each cast, so the result is null. The icons
 * share an index: the name list fixes the order and the drawing switch follows it.
 */
#include "ui/data_editors/ExternalDataEditorFactory.h"

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/foundation/ui/RingBufferComponentBase.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "engine/modules/modulators/ahdsr_base.h"
#include "engine/modules/modulators/flex_ahdsr_base.h"
#include "ui/data_editors/AhdsrGraph.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"
#include "ui/data_editors/XYZMultiChannelAudioBufferEditor.h"

namespace kurn
{

namespace
{
    // A template, so that the call is made on the concrete editor class before the pointer is
    // narrowed to a plain component.
    template <typename EditorType>
    juce::Component* attach (EditorType* editor, orvo::ComplexDataUIBase* object)
    {
        editor->setComplexDataUIBase (object);
        return editor;
    }

    // Draws in a box of roughly 100 by 100 units with y pointing down; an index without a case
    // gives an empty path.
    juce::Path makeIcon (int index)
    {
        juce::Path p;

        switch (index)
        {
            case 0:     // a curve through a frame: a table
                p.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
                p.startNewSubPath (0.0f, 100.0f);
                p.quadraticTo (20.0f, 10.0f, 100.0f, 0.0f);
                break;
            case 1:     // bars of several heights: a slider pack
                // Each bar stands on y = 100 and is 18 units taller than the one before: bar 0
                // spans y 82 to 100 and bar 4 spans y 10 to 100.
                for (int i = 0; i < 5; ++i)
                    p.addRectangle ((float) i * 20.0f + 2.0f, 100.0f - (float) (i + 1) * 18.0f, 16.0f, (float) (i + 1) * 18.0f);
                break;
            case 2:     // a waveform: an audio file
                p.startNewSubPath (0.0f, 50.0f);

                for (int i = 1; i <= 50; ++i)
                {
                    // x runs from 2 to 100 while the exponential shrinks the swing around y = 50
                    // from nearly 40 units to about 5, since exp (-2) is roughly 0.135.
                    const auto x = (float) i * 2.0f;
                    p.lineTo (x, 50.0f - 40.0f * std::sin (x * 0.2f) * std::exp (-x * 0.02f));
                }
                break;
            case 3:     // a low-pass slope: a filter
                p.startNewSubPath (0.0f, 30.0f);
                p.lineTo (50.0f, 30.0f);
                p.quadraticTo (70.0f, 20.0f, 100.0f, 100.0f);
                break;
            case 4:     // a screen with a trace: a display buffer
                p.addRoundedRectangle (0.0f, 0.0f, 100.0f, 80.0f, 8.0f);
                p.startNewSubPath (10.0f, 60.0f);
                p.lineTo (35.0f, 20.0f);
                p.lineTo (60.0f, 55.0f);
                p.lineTo (90.0f, 25.0f);
                break;
            default:
                break;
        }

        return p;
    }
}

juce::Component* ExternalDataEditorFactory::createEditor (orvo::ComplexDataUIBase* object)
{
    // the most derived classes first: a sample lookup table is a table
    if (auto* t = dynamic_cast<orvo::Table*> (object))
        return attach (new orvo::TableEditor (nullptr, nullptr), t);

    if (auto* s = dynamic_cast<orvo::SliderPackData*> (object))
        return attach (new orvo::SliderPack(), s);

    if (auto* b = dynamic_cast<orvo::MultiChannelAudioBuffer*> (object))
    {
        // Exactly one provider selects the plain display; any other count, zero included, selects
        // the multi-sample editor.
        if (b->getAvailableXYZProviders().size() == 1)
            return attach (new orvo::MultiChannelAudioBufferDisplay(), b);

        return attach (new orvo::XYZMultiChannelAudioBufferEditor(), b);
    }

    if (auto* f = dynamic_cast<orvo::FilterDataObject*> (object))
        return attach (new orvo::FilterGraph (0), f);

    if (auto* r = dynamic_cast<orvo::SimpleRingBuffer*> (object))
    {
        if (auto properties = r->getPropertyObject())
        {
            auto* display = properties->createComponent();

            // the envelope properties live below the interface and cannot make their graphs
            if (display == nullptr && properties->getClassIndex() == lattix::envelope::pimpl::ahdsr_base::displayPropertyClassIndex)
                display = new orvo::AhdsrGraph();

            if (display == nullptr && properties->getClassIndex() == orvo::flex_ahdsr_base::displayPropertyClassIndex)
                display = new orvo::flex_ahdsr_base::FlexAhdsrGraph();

            if (display != nullptr)
            {
                // The display type is not itself known to be a component, so this cast has to
                // succeed before the buffer is attached. If it fails, the display is deleted here
                // because nobody else owns it, and the function ends with null.
                if (auto* c = dynamic_cast<juce::Component*> (display))
                {
                    display->setComplexDataUIBase (r);
                    return c;
                }

                delete display;
            }
        }
    }

    return nullptr;
}

const juce::StringArray& ExternalData::Factory::getIconNames()
{
    // The position of a name is the index passed to makeIcon, so a new or moved name needs the
    // matching change in that switch.
    static const juce::StringArray names { "table", "sliderpack", "audiofile", "filter", "displaybuffer" };
    return names;
}

juce::Path ExternalData::Factory::createPath (const juce::String& id)
{
    juce::Path p;

    for (int i = 0; i < getIconNames().size(); ++i)
    {
        // The loop does not stop at a match, so one call registers the whole list in ids, and the
        // duplicate check keeps repeated calls from growing it.
        ids.addIfNotAlreadyThere (getIconNames()[i]);

        if (id == getIconNames()[i])
            p = makeIcon (i);
    }

    return p;
}

} // namespace kurn
