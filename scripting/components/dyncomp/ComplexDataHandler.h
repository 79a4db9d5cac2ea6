#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/complex_data/ComplexDataUIUpdaterBase.h"
#include "scripting/components/dyncomp/SubDataHandler.h"

namespace orvo::dyncomp
{

/** Keeps a complex data node's entry in "Values" equal to a module's table, slider pack, audio
    file, filter or display buffer, in both directions: edits of the data rewrite the entry
    with the data's text form, texts written into the entry restore the data. The node's
    "processorId" and "index" choose the data; without a match the handler stays unconnected.
*/
class Data::ComplexDataHandler  : public Data::SubDataHandler,
                                  public ComplexDataUIUpdaterBase::EventListener,
                                  private juce::AsyncUpdater
{
public:
    ComplexDataHandler (Data& d, const juce::ValueTree& node, kurn::ExternalData::DataType type);
    ~ComplexDataHandler() override;

    /** Looks the data up again; a new object is written into "Values" at once. */
    void updateDataSource();

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;
    void onValueChange (const juce::Identifier& id, const juce::var& newValue) override;

    ComplexDataUIBase* getConnectedData() const noexcept    { return connectedData.get(); }
    kurn::ExternalData::DataType getDataType() const noexcept   { return dataType; }

private:
    /** Writes the data's text form into "Values" (message thread). */
    void handleAsyncUpdate() override;

    Data& data;
    bool writing = false;
    const kurn::ExternalData::DataType dataType;
    valuetree::PropertyListener sourceListener;
    ComplexDataUIBase::Ptr connectedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComplexDataHandler)
};

} // namespace orvo::dyncomp
