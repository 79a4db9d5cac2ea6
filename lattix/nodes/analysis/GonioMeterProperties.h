#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"

namespace lattix::analyse::Helpers
{

/** The goniometer's ring-buffer properties: always two channels of 512 ... 32768 samples. */
class GonioMeter  : public orvo::SimpleRingBuffer::PropertyObject
{
public:
    static constexpr int classIndex = 3003;

    explicit GonioMeter (orvo::SimpleRingBuffer::WriterBase* w = nullptr);

    int getClassIndex() const override      { return classIndex; }

    /** "BufferLength": true when valid, else limited in place (false). "NumChannels": set to 2,
        true when it was not 2.
    */
    bool validateInt (const juce::Identifier& id, int& value) const override;

    orvo::RingBufferComponentBase* createComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE (GonioMeter)
};

} // namespace lattix::analyse::Helpers
