#pragma once

#include "engine/project/expansions/ScriptEncryptedExpansion.h"

namespace orvo
{

/** An expansion that carries a whole instrument (presets, interface and encrypted scripts)
    rather than only content. Only projects whose expansion type is "Full" use it, for every
    expansion folder; its instrument travels in the data archive, which it can read again like
    any expansion of the encrypted kind.
*/
class FullInstrumentExpansion  : public ScriptEncryptedExpansion
{
public:
    using ScriptEncryptedExpansion::ScriptEncryptedExpansion;

    /** The main controller's listener of the expansion handler in the "Full" mode
        (see FullInstrumentDefaultHandler.h).
    */
    class DefaultHandler;

    /** Loads the expansion as Expansion::initialise() does, then takes a copy of each of the
        presets its data holds ("Presets") and puts their encrypted scripts back with the
        expansion's script table and cipher.
    */
    juce::Result initialise (const juce::String& encryptionKey) override;

    /** The instrument presets with their scripts restored, in the order of the data. */
    juce::Array<juce::ValueTree> getPresets() const              { return presets; }

private:
    juce::Array<juce::ValueTree> presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullInstrumentExpansion)
};

} // namespace orvo
