/*
 * Checks which editor component is created for each kind of complex data, and that the icon
 * factory knows one shape for each data type. The data objects are held by reference-counted
 * pointers, and each created editor goes into a unique_ptr because the caller owns it. For ring
 * buffers the data class is not enough to choose: the property object set on the buffer decides
 * which display appears, so it must be set before the editor is created.
 */
#include "ui/data_editors/ExternalDataEditorFactory.h"

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "engine/modules/modulators/ahdsr_base.h"
#include "engine/modules/modulators/flex_ahdsr_base.h"
#include "ui/data_editors/AhdsrGraph.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/data_editors/ModPlotter.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"
#include "ui/data_editors/XYZMultiChannelAudioBufferEditor.h"

#include <gtest/gtest.h>

#include <memory>

using kurn::ExternalDataEditorFactory;

TEST (ExternalDataEditorFactory, EachDataClassGetsItsOwnEditorAttachedToIt)
{
    // the editors hold their data by reference count
    juce::ReferenceCountedObjectPtr<orvo::Table> table (new orvo::SampleLookupTable());
    juce::ReferenceCountedObjectPtr<orvo::SliderPackData> pack (new orvo::SliderPackData());
    juce::ReferenceCountedObjectPtr<orvo::FilterDataObject> filter (new orvo::FilterDataObject());
    juce::ReferenceCountedObjectPtr<orvo::MultiChannelAudioBuffer> audio (new orvo::MultiChannelAudioBuffer());

    // The factory returns a plain Component pointer, so the concrete editor class has to be found
    // with a dynamic_cast.
    std::unique_ptr<juce::Component> e (ExternalDataEditorFactory::createEditor (table.get()));
    auto* tableEditor = dynamic_cast<orvo::TableEditor*> (e.get());
    // ASSERT and not EXPECT, because the next line dereferences the pointer.
    ASSERT_NE (tableEditor, nullptr);
    EXPECT_EQ (tableEditor->getEditedTable(), table.get());

    // The new editor is created before reset deletes the old one, so both exist for a moment.
    e.reset (ExternalDataEditorFactory::createEditor (pack.get()));
    auto* sliderPack = dynamic_cast<orvo::SliderPack*> (e.get());
    ASSERT_NE (sliderPack, nullptr);
    EXPECT_EQ (sliderPack->getData(), pack.get());

    e.reset (ExternalDataEditorFactory::createEditor (filter.get()));
    EXPECT_NE (dynamic_cast<orvo::FilterGraph*> (e.get()), nullptr);

    e.reset (ExternalDataEditorFactory::createEditor (audio.get()));

    // The expected editor depends on how many providers the buffer offers. With exactly one there
    // is nothing to choose from and the plain display is enough; any other count needs the editor
    // for several providers.
    if (audio->getAvailableXYZProviders().size() == 1)
        EXPECT_NE (dynamic_cast<orvo::MultiChannelAudioBufferDisplay*> (e.get()), nullptr);
    else
        EXPECT_NE (dynamic_cast<orvo::XYZMultiChannelAudioBufferEditor*> (e.get()), nullptr);

    // The last editor goes while the data it shows is still held by the pointers above.
    e.reset();
}

TEST (ExternalDataEditorFactory, ARingBufferShowsWhatItsPropertyObjectMakesAndOtherDataNothing)
{
    orvo::SimpleRingBuffer::Ptr plain = new orvo::SimpleRingBuffer();
    // The base property object makes no component, so the factory has nothing to return for this
    // buffer.
    plain->setPropertyObject (new orvo::SimpleRingBuffer::PropertyObject());
    EXPECT_EQ (ExternalDataEditorFactory::createEditor (plain.get()), nullptr);

    orvo::SimpleRingBuffer::Ptr plotted = new orvo::SimpleRingBuffer();
    // The buffer class is the same as above; the property object alone turns the result into a
    // plotter.
    plotted->setPropertyObject (new orvo::ModPlotter::ModPlotterPropertyObject());
    std::unique_ptr<juce::Component> e (ExternalDataEditorFactory::createEditor (plotted.get()));
    EXPECT_NE (dynamic_cast<orvo::ModPlotter*> (e.get()), nullptr);
    e.reset();

    // Null data is a valid argument and gives no editor.
    EXPECT_EQ (ExternalDataEditorFactory::createEditor (nullptr), nullptr);
}

TEST (ExternalDataEditorFactory, EnvelopeDisplaysGetTheirGraphs)
{
    orvo::SimpleRingBuffer::Ptr ahdsr = new orvo::SimpleRingBuffer();
    // Null is enough for the properties here: creating the graph is tested, not any exchange of
    // values with an envelope.
    ahdsr->setPropertyObject (new lattix::envelope::pimpl::ahdsr_base::AhdsrRingBufferProperties (nullptr));
    std::unique_ptr<juce::Component> e (ExternalDataEditorFactory::createEditor (ahdsr.get()));
    EXPECT_NE (dynamic_cast<orvo::AhdsrGraph*> (e.get()), nullptr);
    e.reset();

    orvo::SimpleRingBuffer::Ptr flex = new orvo::SimpleRingBuffer();
    flex->setPropertyObject (new orvo::flex_ahdsr_base::Properties (nullptr));
    // Assigning through reset also shows that a second envelope type gets its own graph class and
    // not the one used above.
    e.reset (ExternalDataEditorFactory::createEditor (flex.get()));
    EXPECT_NE (dynamic_cast<orvo::flex_ahdsr_base::FlexAhdsrGraph*> (e.get()), nullptr);
    e.reset();
}

TEST (ExternalDataFactory, NamesTheFiveIconsInLowerCaseOnly)
{
    kurn::ExternalData::Factory f;
    EXPECT_TRUE (f.getId().isEmpty());
    // This factory does not change the case of a name, so "Table" finds nothing although "table"
    // exists. Callers have to lower the case themselves.
    EXPECT_TRUE (f.createPath ("Table").isEmpty());
    EXPECT_EQ (f.getIds(), juce::StringArray ({ "table", "sliderpack", "audiofile", "filter", "displaybuffer" }));

    // Bounds stand in for the shapes: equal paths have equal bounds, so five different bounds
    // prove five different icons.
    juce::Array<juce::Rectangle<float>> seen;

    for (const auto& name : kurn::ExternalData::Factory::getIconNames())
    {
        const auto p = f.createPath (name);
        EXPECT_FALSE (p.isEmpty()) << name;
        EXPECT_FALSE (seen.contains (p.getBounds())) << name;     // five different shapes
        seen.add (p.getBounds());
    }

    EXPECT_TRUE (f.createPath ("knob").isEmpty());
    // The miss just before must not have added an id.
    EXPECT_EQ (f.getIds().size(), 5);
}

TEST (ExternalDataFactory, GivesEachDataTypesIconByItsLowerCaseName)
{
    using T = kurn::ExternalData::DataType;
    kurn::ExternalData::Factory f;
    juce::Array<juce::Rectangle<float>> seen;

    // All five data types are listed by hand, so a new type has to be added here to be covered.
    for (auto t : { T::Table, T::SliderPack, T::AudioFile, T::FilterCoefficients, T::DisplayBuffer })
    {
        // Type names are turned into lower case because the factory matches ids exactly. This ties
        // the two lists together: renaming a type or an icon on one side alone leaves the path
        // empty and fails the next check.
        const auto name = kurn::ExternalData::getDataTypeName (t, false).toLowerCase();
        const auto icon = f.createPath (name);
        EXPECT_FALSE (icon.isEmpty()) << name;
        // Two types that led to the same icon would be caught here, even though both paths are
        // filled.
        EXPECT_FALSE (seen.contains (icon.getBounds())) << name;
        seen.add (icon.getBounds());
    }
}
