#pragma once

#include "lattix/core/SingleWrapper.h"

#include <atomic>

namespace lattix::bypass
{

/** A wrapper whose object is left out of the audio while it is bypassed; the object's
    parameter descriptions pass through it. The flag is read on the audio thread.
*/
template <typename T>
class simple  : public SingleWrapper<T>
{
public:
    simple() = default;

    void createParameters (parameter::data::List& descriptions) override
    {
        descriptions.addArray (this->obj.createParameters());
    }

    bool isBypassed() const noexcept                    { return bypassed.load(); }
    void setBypassed (bool shouldBeBypassed) noexcept   { bypassed = shouldBeBypassed; }

private:
    std::atomic<bool> bypassed { false };
};

} // namespace lattix::bypass
