#pragma once

#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"

namespace orvo
{

/** Offers the extra modulation chains of a compiled-network host (the hardcoded effects and
    synthesiser and their script twins) to the network as one runtime source.

    The host keeps one in its members, calls initialise() once its chain slots exist and
    updateFromNetwork() whenever a network is connected, compiled or swapped; the network
    reads the table of extra chains through the connections this source creates.
*/
class ModulatorChain::ExtraModulatorRuntimeTargetSource  : public runtime_target::source_base
{
public:
    /** The most extra chains one network can read. */
    static constexpr int maxNumExtraChains = 64;

    static constexpr int extraChainsHash = 5000;

    /** What a network connection hands to its consumer: the extra chains' runtime sources (whose
        connection buffers hold the values), the control rate and the block length in control
        values.
    */
    struct ConnectionTable
    {
        std::array<RuntimeTargetSource*, maxNumExtraChains> hosts {};
        double controlRate = -1.0;
        int numControlValues = 0;
    };

    /** What the host hands over for one extra chain slot: whether the network connects it
        to a parameter, that parameter's range (0..1 when there is none) and the host's last
        value of it, and how the chain shows its values.
    */
    struct ParameterInitData
    {
        bool connected = false;
        int parameterIndex = -1;
        int modulationKind = 0;     ///< 1..4; anything else maps to no mode
        juce::NormalisableRange<double> range { 0.0, 1.0 };
        bool inverted = false;      ///< the range runs from its end to its start
        float value = 0.0f;         ///< in the range's units
        std::function<juce::String (float)> valueToText;

        /** The value within the range as 0..1, inverted when the range is. */
        double getNormalisedValue() const
        {
            const auto p = range.getRange().getLength() > 0.0 ? range.convertTo0to1 ((double) value) : (double) value;
            return inverted ? 1.0 - p : p;
        }
    };

    ExtraModulatorRuntimeTargetSource() = default;
    ~ExtraModulatorRuntimeTargetSource() override = default;

    int getRuntimeHash() const override     { return extraChainsHash; }
    int getType() const override            { return RuntimeTargetSource::modulationSourceType; }

    /** A connection whose callbacks raise (connect) or lower (disconnect) the connection count
        of every extra chain and fill the table it carries.
    */
    runtime_target::connection createConnection() override;

    /** Takes the slots from firstIndex on as the extra chains and sets their options. */
    void initialise (std::vector<ChainSlot>& ownerSlots, int firstIndex);

    /** Sizes the extra chains' connection buffers and fills the table; false without extra chains. */
    bool onConnectionChange (bool add);

    /** Follows the network's outputs: bypasses unconnected chains and sets the mode, the
        constant and the value texts of connected ones.
    */
    void updateFromNetwork (const juce::Array<ParameterInitData>& outputs);

    /** A query for the extra chain of the output, null for an index beyond the extra chains. */
    ModulationDisplayValue::QueryFunction::Ptr getQueryFunction (int outputIndex) const;

    int getFirstSlotIndex() const noexcept          { return firstSlotIndex; }
    int getNumExtraChains() const noexcept          { return (int) extraSlots.size(); }

    /** The extra chain slot of a network modulation output, null beyond the extra chains. */
    ChainSlot* getExtraSlot (int outputIndex) const noexcept
    {
        return juce::isPositiveAndBelow (outputIndex, (int) extraSlots.size()) ? extraSlots[(size_t) outputIndex] : nullptr;
    }
    const ConnectionTable& getConnectionTable() const noexcept  { return table; }

    /** The chain mode a network parameter's modulation kind asks for, -1 for none. */
    static int getModeForModulationKind (int kind) noexcept;

private:
    int firstSlotIndex = 0;
    std::vector<ChainSlot*> extraSlots;
    ConnectionTable table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtraModulatorRuntimeTargetSource)
};

} // namespace orvo
