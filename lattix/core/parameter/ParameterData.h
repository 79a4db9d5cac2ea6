#pragma once

#include "engine/foundation/values/ValueToTextConverter.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/parameter/dynamic_base.h"

#include <cmath>
#include <cstdint>

namespace lattix::parameter
{

/** The plain, fixed-size part of a parameter description: index, name, page and sub-group,
    range, default and display converter. It holds no heap memory, so compiled networks keep
    lists of it contiguously and embed them in a compact byte-stream form (writeToStream and
    the stream constructor; see createList for reading a whole block).
*/
struct ParameterData
{
    using List = juce::Array<ParameterData>;

    static constexpr int idSize = 32;
    static constexpr int pageSize = 16;
    static constexpr uint8_t streamMarker = 0x5C;

    /** The converter names by index, as the tree form stores them. */
    static const juce::StringArray& getConverterNames();

    ParameterData() = default;

    /** A 0..1 description of that name; hasId is set for any non-empty name, also one too
        long to store.
    */
    explicit ParameterData (const juce::String& name);
    ParameterData (const juce::String& name, const ParameterRange& r);

    /** Reads one child of a node's parameters tree. */
    explicit ParameterData (const juce::ValueTree& parameterTree);

    /** Reads one record of the stream form; without the leading marker only one byte is
        consumed and the record keeps its defaults.
    */
    explicit ParameterData (juce::InputStream& input);

    //==============================================================================
    /** Stores the name when it fits (under 32 UTF-8 bytes); otherwise zeroes it. */
    bool setId (const juce::String& name) noexcept;
    bool setPage (const juce::String& text) noexcept;
    bool setSubGroup (const juce::String& text) noexcept;
    void setPageAndSubGroup (const juce::String& page, const juce::String& subGroup) noexcept;
    std::pair<juce::String, juce::String> getPageAndSubGroup() const;
    void clearId() noexcept;
    void clearPageAndSubGroup() noexcept;

    juce::String getId() const;

    void setRange (const ParameterRange& r) noexcept;

    /** The range, widened to double; its identity flag is not computed. */
    ParameterRange toRange() const noexcept;

    /** A "Parameter" tree with the range, id, converter name, page, sub-group and values. */
    juce::ValueTree toValueTree() const;

    juce::String toString() const;

    void writeToStream (juce::OutputStream& output) const;

    //==============================================================================
    /** One entry per child, in child order. */
    static List createList (const juce::ValueTree& parametersTree);

    /** Every record with a usable name in the block; stray bytes are skipped one by one. */
    static List createList (const juce::MemoryBlock& block);
    static void appendFromMemoryBlock (List& list, const juce::MemoryBlock& block);

    /** The records followed by 1 to 4 zero bytes that bring the size to a multiple of four. */
    static juce::MemoryBlock writeList (const List& list);

    /** The flags byte of page and sub-group followed by the present texts. */
    static void writePageAndSubGroup (juce::OutputStream& output, const juce::String& page, const juce::String& subGroup);
    static std::pair<juce::String, juce::String> readPageAndSubGroup (juce::InputStream& input);

    //==============================================================================
    int32_t index = -1;
    char id[idSize] {};
    char page[pageSize] {};
    char subGroup[pageSize] {};
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    float interval = 0.0f;
    bool inverted = false;
    bool hasId = false;
    uint8_t converter = 0;
};

//==============================================================================
/** A parameter description as a node's parameter-creating function appends it: the plain
    record with the binding to the setter that receives the values and the value names.
*/
struct ParameterInfo  : public ParameterData
{
    using List = juce::Array<ParameterInfo>;

    ParameterInfo() = default;
    explicit ParameterInfo (const juce::String& name) : ParameterData (name) {}
    ParameterInfo (const juce::String& name, const ParameterRange& r) : ParameterData (name, r) {}
    explicit ParameterInfo (const ParameterData& d) : ParameterData (d) {}

    /** A copy with the range replaced. */
    ParameterInfo withRange (const ParameterRange& r) const;

    /** Stores the names; two or more make the range 0..count-1 in whole steps. */
    void setParameterValueNames (const juce::StringArray& names);

    /** Calls the setter with the default value. */
    void callDefaultValue() const noexcept  { callback.call ((double) defaultValue); }

    /** Skews the range so that the centre (between start and end) lies at the middle of the
        travel: log (0.5) / log ((centre - start) / (end - start)), stored as float. A centre
        the range cannot put inside its travel (at or beyond an end, or an empty range) keeps
        the skew as it was.
    */
    void setSkewForCentre (double centre) noexcept
    {
        double newSkew;

        if (computeSkewForCentre ((double) min, (double) max, centre, newSkew))
            skew = (float) newSkew;
    }

    /** The skew that puts the centre at the middle of the travel from start to end; false
        (and nothing written) when the centre does not lie strictly between the two, where
        the logarithm would give NaN or infinity.
    */
    static bool computeSkewForCentre (double start, double end, double centre, double& result) noexcept
    {
        const auto proportion = (centre - start) / (end - start);

        // also false for NaN: a stored or scripted centre may be anything
        if (! (proportion > 0.0 && proportion < 1.0))
            return false;

        result = std::log (0.5) / std::log (proportion);
        return true;
    }

    /** An item list over the value names when there are any, else the converter's mode. */
    orvo::ValueToTextConverter getConverter() const;

    ParameterCallback callback;
    juce::StringArray valueNames;
};

//==============================================================================
/** The description of one parameter that a wrapped DSP object supplies: its id, range,
    default, setter and value names. It can make the "Parameter" tree a new node stores.
*/
struct data
{
    using List = juce::Array<data>;

    data() = default;
    data (const juce::String& parameterId, ParameterRange r = {}, double defaultValue_ = 0.0)
        : id (parameterId), range (r), defaultValue (defaultValue_) {}

    /** Skews the range so that the centre (between start and end) lies at the middle of the
        travel, as ParameterInfo::setSkewForCentre does (the skew rounded to float; a centre
        the range cannot have keeps it).
    */
    void setSkewForCentre (double centre) noexcept
    {
        double newSkew;

        if (! ParameterInfo::computeSkewForCentre (range.start, range.end, centre, newSkew))
            return;

        range.skew = (double) (float) newSkew;
        range.checkIfIdentity();
    }

    /** A "Parameter" tree with the id, the range and the default as value and default value. */
    juce::ValueTree createValueTree() const
    {
        juce::ValueTree pt (PropertyIds::Parameter);
        pt.setProperty (PropertyIds::ID, id, nullptr);
        range.storeToTree (pt, nullptr);
        pt.setProperty (PropertyIds::Value, defaultValue, nullptr);
        pt.setProperty (PropertyIds::DefaultValue, defaultValue, nullptr);

        if (converter.isNotEmpty())
            pt.setProperty (PropertyIds::TextToValueConverter, converter, nullptr);

        return pt;
    }

    juce::String id;

    /** The parameter's position among the node's parameters; -1 takes its place in the list. */
    int index = -1;

    ParameterRange range;
    double defaultValue = 0.0;
    ParameterCallback callback;
    juce::StringArray valueNames;

    /** The display converter's name (one of ParameterData::getConverterNames()); empty for none. */
    juce::String converter;
};

} // namespace lattix::parameter
