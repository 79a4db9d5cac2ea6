#pragma once

namespace orvo
{

/** The part of a module that offers its sound generator's pitch chain to node networks: told
    whenever the module is linked to a parent (added to a chain, moved to another one), so that
    it can give its nodes the pitch chain of the sound generator it now plays in. Message thread.
*/
class SoundGeneratorFollower
{
public:
    virtual ~SoundGeneratorFollower() = default;

    /** The module was linked to a parent; its nearest sound generator may be another one. */
    virtual void soundGeneratorMayHaveChanged() = 0;
};

} // namespace orvo
