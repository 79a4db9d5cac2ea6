#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

namespace lattix::modulation
{

//==============================================================================
/** Which of a DSP network's first sixteen parameters can be modulated from outside, in which
    way, whether each has connections inside the network, which colour marks it, and in which
    block size modulated parameters are processed.

    A compact, allocation-free table that the hosts of compiled networks query on the audio
    thread. It is filled from a network's stored tree, from a list in code, or from the short
    binary form that compiled networks carry. Slots are given in registration order. Every
    query is total: indices outside the table give "none" answers instead of failing.
*/
class ParameterProperties
{
public:
    /** The parameters that can have a slot. */
    static constexpr int numParameters = 16;

    /** The size of each table; only the first numParameters entries are used. */
    static constexpr int tableSize = 64;

    /** The value of the index tables for "none". */
    static constexpr juce::uint8 noIndex = 255;

    /** The modes, as stored in the tables. */
    enum Mode : juce::uint8
    {
        Disabled = 0,
        Combined,
        Gain,
        Offset,
        Pan,
        numModes
    };

    /** The first byte of the binary form. */
    static constexpr juce::uint8 binaryMarker = 0x3a;

    /** One entry of a list in code. */
    struct ListEntry
    {
        int parameterIndex;
        juce::uint8 mode;
        juce::uint8 colourIndex;
        juce::uint8 notConnected;
    };

    ParameterProperties() noexcept;

    //==============================================================================
    /** No block size, no slots, all tables cleared. */
    void reset() noexcept;

    /** Gives the parameter the next slot; ignored for p >= 16 or mode 0. A parameter registered
        twice gets a second slot.
    */
    void registerParameter (int parameterIndex, int mode) noexcept;

    /** Set the connected flag or colour index of a registered parameter's slot. */
    void setConnected (int parameterIndex, bool isConnected) noexcept;
    void setColour (int parameterIndex, int colourIndex) noexcept;

    /** Resets, then registers every entry with its colour and connection. */
    void initFromList (const ListEntry* entries, int numEntries) noexcept;
    void initFromList (std::initializer_list<ListEntry> entries) noexcept;

    /** Resets and reads a network's stored tree: its "ModulationBlockSize" (normalised to a power
        of two from 8 to 1024, 0 kept) and, below "Node" / "Parameters", each parameter's
        "ExternalModulation" mode name, "ModColour" index and whether its "Connections" child has
        children.
    */
    void restoreFromValueTree (const juce::ValueTree& networkTree);

    /** The binary form: 0x3a, the block size (little-endian 32 bit), then 16 bytes each of the
        modes by parameter, connected flags by slot and colours by slot.
    */
    void writeToStream (juce::OutputStream& output) const;

    /** Reads the binary form; does nothing when the first byte is not 0x3a. The block size is
        taken as stored.
    */
    void readFromStream (juce::InputStream& input);

    /** Stores the next power of two of n, at least 8 and at most 1024. */
    void setModulationBlockSize (int n) noexcept;

    /** The stored block size when it is above 0, smaller than the block and some slot is connected;
        otherwise the block size itself.
    */
    int getModulationBlockSize (int blockSize) const noexcept;

    //==============================================================================
    int getMode (int parameterIndex) const noexcept;
    int getSlot (int parameterIndex) const noexcept;
    int getParameter (int slotIndex) const noexcept;
    bool isSlotUsed (int slotIndex) const noexcept;
    bool isSlotConnected (int slotIndex) const noexcept;
    int getNumSlots() const noexcept                    { return numSlots; }

    /** The palette colour of the parameter's slot; the default colour for an unregistered
        parameter and for colour indices without a palette entry.
    */
    juce::Colour getColour (int parameterIndex) const noexcept;

    /** "Disabled", "Combined", "Gain", "Offset", "Pan", "Disabled". */
    static juce::StringArray getModulationModeNames();

    /** The first mode whose name matches; 0 when none does. */
    static int getModeFromName (const juce::String& name);

    /** The colour of palette index 0 and of indices without an entry. */
    static juce::Colour getDefaultColour() noexcept     { return {}; }

    /** The palette entry; the default colour outside 1 ... 9. */
    static juce::Colour getPaletteColour (int colourIndex) noexcept;

    /** The normalised block size of a stored value: 0 stays 0, else the next power of two
        limited to 8 ... 1024.
    */
    static int normaliseBlockSize (int n) noexcept;

    //==============================================================================
    /** A modulation source as a polyphonic node template sees it. */
    struct SourceRecord
    {
        const void* boundObject = nullptr;
        const float* values = nullptr;
        float constant = 0.0f;
        const int* numValues = nullptr;
    };

    /** What a source offers: nothing, one value or a buffer of values. */
    struct PolyState
    {
        enum Kind { none = 0, singleValue = 16, valueBuffer = 128 };

        int kind = none;
        int count = 0;
        const float* values = nullptr;
        float constant = 0.0f;
    };

    /** {none} when nothing is bound; {valueBuffer, count, values} when a count pointer with a
        non-zero count and values are set; otherwise {singleValue, 0, the constant}.
    */
    static PolyState queryPolyState (const SourceRecord& source) noexcept;

private:
    bool isValidSlot (int slotIndex) const noexcept     { return slotIndex >= 0 && slotIndex < tableSize; }

    juce::uint8 modeByParameter[tableSize];
    juce::uint8 slotByParameter[tableSize];
    juce::uint8 parameterBySlot[tableSize];
    juce::uint8 connectedBySlot[tableSize];
    juce::uint8 colourBySlot[tableSize];
    juce::uint8 anyConnected = 0;
    juce::uint8 numSlots = 0;
    int modulationBlockSize = 0;
};

} // namespace lattix::modulation
