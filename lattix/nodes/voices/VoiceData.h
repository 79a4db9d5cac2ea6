#pragma once

#include "lattix/core/VoiceIndexHandler.h"

#include <array>

namespace lattix
{

/** The per-voice state of a node: NV elements (1 for a monophonic node, 256 for a polyphonic
    one) and the network's voice index handler, which says whether an operation addresses the
    voice being rendered or all voices.

    A range-for over it visits every element while no voice is rendered (and on the thread
    that changes a parameter through the node graph), and only the rendered voice inside a
    voice. A monophonic node always uses its one element. Audio-thread safe.
*/
template <typename T, int NV>
class VoiceData
{
public:
    static constexpr int numVoices = NV;

    /** Stores the handler of the processing settings; called from the node's prepare. The same
        handler again is not written: a parameter set on another thread may be reading it.
    */
    void prepare (VoiceIndexHandler* h) noexcept
    {
        if (handler != h)
            handler = h;
    }

    /** The handler prepare() stored (null before it). */
    VoiceIndexHandler* getHandler() const noexcept  { return handler; }

    /** The addressed element: the rendered voice's, or the first one for all voices. */
    T& get() noexcept
    {
        voiceIndex = computeVoiceIndex();
        return elements[(size_t) juce::jmax (0, voiceIndex)];
    }

    /** The record a voice's processing set for itself, else the one get() addresses. */
    T& getCurrentRecord() noexcept
    {
        return currentRecord != nullptr ? *currentRecord : get();
    }

    /** Pins the record that getCurrentRecord() gives while one voice is processed (null
        releases it). Audio thread.
    */
    void setCurrentRecord (T* record) noexcept      { currentRecord = record; }

    /** The index the last get() computed. */
    int getLastVoiceIndex() const noexcept          { return voiceIndex; }

    /** The end of a range-for: the walk carries its own last element. */
    struct ScopeEnd {};

    /** A walk over the elements in scope, bounded by the one reading of the voice index that
        began it: a setter on another thread may meet the rendered voice changing between a
        loop's start and its end, which must not make it walk past the elements.
    */
    struct ScopeIterator
    {
        T* element;
        T* last;

        T& operator*() const noexcept                   { return *element; }
        T* operator->() const noexcept                  { return element; }
        ScopeIterator& operator++() noexcept            { ++element; return *this; }
        bool operator!= (ScopeEnd) const noexcept       { return element != last; }
        bool operator== (ScopeEnd) const noexcept       { return element == last; }
    };

    ScopeIterator begin() noexcept
    {
        const auto i = computeVoiceIndex();
        voiceIndex = i;

        if (i == -1)
            return { elements.data(), elements.data() + NV };

        auto* e = elements.data() + juce::jmax (0, i);
        return { e, e + 1 };
    }

    ScopeEnd end() noexcept                         { return {}; }

    /** The element of the first voice, whatever voice is rendered (for displays). */
    T& getFirst() noexcept                      { return elements[0]; }
    const T& getFirst() const noexcept          { return elements[0]; }

    /** Every element, ignoring the voice rule. */
    std::array<T, NV>& getAll() noexcept        { return elements; }

    /** -1 for all voices, else the voice to address (always 0 in a monophonic node). */
    int computeVoiceIndex() const noexcept          { return VoiceIndexHandler::computeVoiceIndex<NV> (handler); }

private:
    VoiceIndexHandler* handler = nullptr;
    int voiceIndex = -1;
    T* currentRecord = nullptr;
    std::array<T, NV> elements {};
};

} // namespace lattix
