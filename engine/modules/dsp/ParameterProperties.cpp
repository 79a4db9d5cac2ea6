/*
 * Keeps track of which parameters can be modulated, and how, in small fixed tables. Each
 * registered parameter gets the next free slot; its mode is stored by parameter, its connection
 * flag and colour by slot, and two index tables map between both directions. The tables are filled
 * from a list, a value tree or a binary stream, and each of these paths resets first, then
 * registers a parameter before setting its flag and colour. The query functions check their index
 * and turn the internal noIndex marker into -1, false or a default colour.
 */
#include "engine/modules/dsp/ParameterProperties.h"

#include <algorithm>
#include <iterator>

namespace lattix::modulation
{

namespace
{
    const juce::Identifier modulationBlockSizeId ("ModulationBlockSize");
    const juce::Identifier nodeId ("Node");
    const juce::Identifier parametersId ("Parameters");
    const juce::Identifier externalModulationId ("ExternalModulation");
    const juce::Identifier modColourId ("ModColour");
    const juce::Identifier connectionsId ("Connections");

    constexpr juce::uint32 palette[] = { 0x00000000, 0xffc65638, 0xffbe952c, 0xff7559a4, 0xff3a6666,
                                         0xff4d54b3, 0xff5e8127, 0xff884b29, 0xff880022, 0xff22aa88 };

    constexpr int minBlockSize = 8;
    constexpr int maxBlockSize = 1024;
}

ParameterProperties::ParameterProperties() noexcept
{
    reset();
}

void ParameterProperties::reset() noexcept
{
    modulationBlockSize = 0;
    std::fill (std::begin (modeByParameter), std::end (modeByParameter), (juce::uint8) 0);
    std::fill (std::begin (connectedBySlot), std::end (connectedBySlot), (juce::uint8) 0);
    std::fill (std::begin (colourBySlot), std::end (colourBySlot), (juce::uint8) 0);
    // The index tables need noIndex and not 0 as their empty value, because 0 is a valid slot and
    // a valid parameter.
    std::fill (std::begin (slotByParameter), std::end (slotByParameter), noIndex);
    std::fill (std::begin (parameterBySlot), std::end (parameterBySlot), noIndex);
    anyConnected = 0;
    numSlots = 0;
}

void ParameterProperties::registerParameter (int p, int mode) noexcept
{
    // Mode 0 means not modulated and takes no slot, so slots stay dense: registering parameters 0
    // and 2 gives slots 0 and 1. Rejected calls change nothing, and getSlot() keeps returning -1
    // for a parameter that was never registered.
    if (p < 0 || p >= numParameters || mode == 0 || numSlots >= tableSize)
        return;

    modeByParameter[p] = (juce::uint8) mode;
    slotByParameter[p] = numSlots;
    parameterBySlot[numSlots] = (juce::uint8) p;
    ++numSlots;
}

void ParameterProperties::setConnected (int p, bool isConnected) noexcept
{
    const auto s = getSlot (p);

    if (s < 0)
        return;

    connectedBySlot[s] = isConnected ? 1 : 0;
    // The flag is only raised here, and reset() lowers it. It lets getModulationBlockSize() and
    // isSlotConnected() decide without a search through the slots.
    anyConnected |= isConnected ? 1 : 0;
}

void ParameterProperties::setColour (int p, int colourIndex) noexcept
{
    const auto s = getSlot (p);

    if (s >= 0)
        colourBySlot[s] = (juce::uint8) juce::jlimit (0, 255, colourIndex);
}

void ParameterProperties::initFromList (const ListEntry* entries, int numEntries) noexcept
{
    // This also sets the block size to 0, so a caller that wants one has to set it after the list.
    reset();

    for (int i = 0; i < numEntries; ++i)
    {
        const auto& e = entries[i];
        // Registration comes first because the two setters look the slot up and do nothing without
        // one. An entry with mode 0 is therefore skipped as a whole.
        registerParameter (e.parameterIndex, e.mode);
        // The list stores the inverse flag: notConnected = 0 means connected.
        setConnected (e.parameterIndex, e.notConnected == 0);
        setColour (e.parameterIndex, e.colourIndex);
    }
}

void ParameterProperties::initFromList (std::initializer_list<ListEntry> entries) noexcept
{
    initFromList (entries.begin(), (int) entries.size());
}

void ParameterProperties::restoreFromValueTree (const juce::ValueTree& networkTree)
{
    reset();
    modulationBlockSize = normaliseBlockSize ((int) networkTree.getProperty (modulationBlockSizeId, 0));

    // A missing child yields an invalid tree with no children, so the loop below does not run and
    // the tables stay empty.
    const auto parameters = networkTree.getChildWithName (nodeId).getChildWithName (parametersId);

    // The position of the child is the parameter index, so disabled parameters still count: Gain,
    // Disabled, Pan registers parameters 0 and 2.
    for (int p = 0; p < juce::jmin (numParameters, parameters.getNumChildren()); ++p)
    {
        const auto parameter = parameters.getChild (p);
        const auto mode = getModeFromName (parameter.getProperty (externalModulationId).toString());

        if (mode == 0)
            continue;

        registerParameter (p, mode);
        setConnected (p, parameter.getChildWithName (connectionsId).getNumChildren() > 0);

        if (parameter.hasProperty (modColourId))
            setColour (p, (int) parameter.getProperty (modColourId));
    }
}

void ParameterProperties::writeToStream (juce::OutputStream& output) const
{
    // The reader gives the slots in parameter order, so the flags and colours are written in
    // that order: a table registered in another order keeps each parameter's own values. For
    // tables registered in parameter order these are the slot tables as they stand.
    juce::uint8 connected[numParameters] = {}, colours[numParameters] = {};
    // Counts parameters that have a mode, just as readFromStream() does by registering them. If
    // parameter 5 was registered before 2, their slots are 0 and 1, but the reader gives 2 slot 0;
    // so connected[0] is taken from slot 1 here.
    int readerSlot = 0;

    for (int p = 0; p < numParameters; ++p)
    {
        if (modeByParameter[p] == 0)
            continue;

        const auto s = slotByParameter[p];

        if (s != noIndex && isValidSlot (s))
        {
            connected[readerSlot] = connectedBySlot[s];
            colours[readerSlot] = colourBySlot[s];
        }

        // Advances even when no valid slot was found, to stay in step with the reader.
        ++readerSlot;
    }

    // The order and sizes of these five writes are the format; readFromStream() must read them in
    // the same order.
    output.writeByte ((char) binaryMarker);
    output.writeInt (modulationBlockSize);
    output.write (modeByParameter, numParameters);
    output.write (connected, numParameters);
    output.write (colours, numParameters);
}

void ParameterProperties::readFromStream (juce::InputStream& input)
{
    // With another marker the object keeps its state, and one byte of the stream is consumed.
    if ((juce::uint8) input.readByte() != binaryMarker)
        return;

    // Zeroed so that a stream that ends early leaves modes of 0, which register nothing. The data
    // goes through locals because reset() clears the member tables before they are rebuilt.
    juce::uint8 modes[numParameters] = {}, connected[numParameters] = {}, colours[numParameters] = {};

    const auto blockSize = input.readInt();
    input.read (modes, numParameters);
    input.read (connected, numParameters);
    input.read (colours, numParameters);

    reset();
    modulationBlockSize = blockSize;

    for (int p = 0; p < numParameters; ++p)
    {
        if (modes[p] == 0)
            continue;

        registerParameter (p, modes[p]);
        const auto s = getSlot (p);

        if (s >= 0 && s < numParameters)
        {
            setConnected (p, connected[s] == 1);
            setColour (p, colours[s]);
        }
    }
}

int ParameterProperties::normaliseBlockSize (int n) noexcept
{
    // 0 stays 0 and means no block size of its own. Other values round up to a power of two within
    // 8 ... 1024: 100 gives 128, 3000 gives 1024, and -5 gives 8.
    if (n == 0)
        return 0;

    return juce::jlimit (minBlockSize, maxBlockSize, juce::nextPowerOfTwo (juce::jmax (1, n)));
}

void ParameterProperties::setModulationBlockSize (int n) noexcept
{
    // Unlike normaliseBlockSize(), 0 becomes 8 here, so this setter cannot switch the block size
    // off. The inner limit keeps large values from overflowing while they are rounded up.
    modulationBlockSize = juce::jlimit (minBlockSize, maxBlockSize, juce::nextPowerOfTwo (juce::jlimit (1, maxBlockSize, n)));
}

int ParameterProperties::getModulationBlockSize (int blockSize) const noexcept
{
    // A binary form keeps its block size as stored, which may be below zero: never a block.
    if (modulationBlockSize > 0 && modulationBlockSize < blockSize && anyConnected != 0)
        return modulationBlockSize;

    return blockSize;
}

//==============================================================================
int ParameterProperties::getMode (int p) const noexcept
{
    return p >= 0 && p < tableSize ? modeByParameter[p] : 0;
}

int ParameterProperties::getSlot (int p) const noexcept
{
    if (p < 0 || p >= numParameters || numSlots == 0 || slotByParameter[p] == noIndex)
        return -1;

    return slotByParameter[p];
}

int ParameterProperties::getParameter (int s) const noexcept
{
    if (! isValidSlot (s) || numSlots == 0 || parameterBySlot[s] == noIndex)
        return -1;

    return parameterBySlot[s];
}

bool ParameterProperties::isSlotUsed (int s) const noexcept
{
    return isValidSlot (s) && parameterBySlot[s] != noIndex;
}

bool ParameterProperties::isSlotConnected (int s) const noexcept
{
    return anyConnected != 0 && isValidSlot (s) && s < numSlots
             && parameterBySlot[s] != noIndex && connectedBySlot[s] != 0;
}

juce::Colour ParameterProperties::getColour (int p) const noexcept
{
    const auto s = getSlot (p);
    return s >= 0 ? getPaletteColour (colourBySlot[s]) : getDefaultColour();
}

juce::Colour ParameterProperties::getPaletteColour (int colourIndex) noexcept
{
    // Entry 0 of the palette is never returned: index 0 means no colour chosen. With ten entries,
    // 1 ... 9 are usable.
    if (colourIndex <= 0 || colourIndex >= (int) std::size (palette))
        return getDefaultColour();

    return juce::Colour (palette[colourIndex]);
}

juce::StringArray ParameterProperties::getModulationModeNames()
{
    // The position of a name is its mode number, which is also what the stream stores, so
    // reordering the names would change the meaning of saved data.
    return { "Disabled", "Combined", "Gain", "Offset", "Pan", "Disabled" };
}

int ParameterProperties::getModeFromName (const juce::String& name)
{
    const auto names = getModulationModeNames();
    // indexOf() returns the first match, so "Disabled" gives 0 and not 5. Unknown or empty names
    // also end up as 0, which callers treat as not modulated.
    const auto index = names.indexOf (name);
    return index < 0 ? 0 : index;
}

//==============================================================================
ParameterProperties::PolyState ParameterProperties::queryPolyState (const SourceRecord& source) noexcept
{
    PolyState state;

    if (source.boundObject == nullptr)
        return state;

    // A buffer is reported only when the count, a non-zero value in it and the values are all
    // present; otherwise the source falls back to its single constant. An unbound source keeps the
    // default state returned above.
    if (source.numValues != nullptr && *source.numValues != 0 && source.values != nullptr)
    {
        state.kind = PolyState::valueBuffer;
        state.count = *source.numValues;
        state.values = source.values;
        return state;
    }

    state.kind = PolyState::singleValue;
    state.constant = source.constant;
    return state;
}

} // namespace lattix::modulation
