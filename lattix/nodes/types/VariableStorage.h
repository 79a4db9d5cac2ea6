#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kurn
{

/** The type ids of the node graph's values, stored in one byte. */
struct Types
{
    enum class ID : uint8_t
    {
        Void = 0,
        Event = 7,
        Float = 16,
        Double = 32,
        Integer = 64,
        Block = 128,
        Pointer = 143,
        Dynamic = 255
    };
};

//==============================================================================
/** A non-owning view of float samples, laid out as a VariableStorage that holds a block:
    the tag 128, the element count and the data pointer. An empty block has count 0 and a null
    pointer.
*/
struct block
{
    block() noexcept = default;
    block (float* d, int numElements) noexcept : size (numElements), data (d) {}

    int getSize() const noexcept        { return size; }
    float* begin() const noexcept       { return data; }
    float* end() const noexcept         { return data + size; }
    bool isEmpty() const noexcept       { return size == 0; }

    float& operator[] (int i) const noexcept    { return data[i]; }

    uint32_t type = (uint32_t) Types::ID::Block;
    int32_t size = 0;
    float* data = nullptr;
};

static_assert (sizeof (block) == 16, "a block shares the layout of a value record");

//==============================================================================
/** A 16-byte tagged value: a float, double, integer, pointer or sample block, so that one
    callback signature carries any of them. Readers look at the low byte of the type word only.
*/
struct VariableStorage
{
    VariableStorage() noexcept = default;
    VariableStorage (float f) noexcept;
    VariableStorage (double d) noexcept;
    VariableStorage (int64_t i) noexcept;
    VariableStorage (const block& b) noexcept;

    Types::ID getType() const noexcept      { return (Types::ID) (type & 0xFF); }

    /** Float, a double rounded to float, an integer converted; 0 for every other type. */
    float toFloat() const noexcept;

    /** The record as a block view when it holds a block, else an empty block. */
    block getDataPointer() const noexcept;

    /** Literal text of a Float or Double record ("5.f", "0.5", "100."). */
    static juce::String getCppValueString (const VariableStorage& v);

    /** Literal text of a variant taken as the type: Float and Double as number literals,
        whole above 10 when the fraction is below 0.001; any other type as an int.
    */
    static juce::String getCppValueString (const juce::var& v, Types::ID type);

    uint32_t type = (uint32_t) Types::ID::Void;
    int32_t size = 0;

    union
    {
        float f;
        double d;
        int64_t i;
        void* p;
    } payload { .i = 0 };
};

static_assert (sizeof (VariableStorage) == 16, "value records are 16 bytes");

} // namespace kurn
