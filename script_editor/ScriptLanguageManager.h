#pragma once

#include "language/interpreter/debug/ApiProviderBase.h"
#include "ui/code_editor/editor/LanguageManager.h"

namespace orvo
{

/** The script language in the code editor: coloured by the script tokeniser and completed from
    the script engine and the API documentation that a holder (a script processor) gives.
    Completions are queried with the typed prefix, so that a chosen "Math.range" after "Math."
    inserts only the member.
*/
class ScriptLanguageManager  : public mcl::LanguageManager
{
public:
    /** Without a holder, or with one whose provider is no script engine, nothing completes. */
    explicit ScriptLanguageManager (ApiProviderBase::Holder* holderToUse);

    juce::CodeTokeniser* createTokeniser() override;
    juce::Identifier getLanguageId() const override             { return "Javascript"; }
    void formatRangeTitle (juce::String& rangeText) override    { rangeText = rangeText.trim(); }

    /** The engine's token provider with the holder's API documentation. */
    void addTokenProviders (mcl::TokenCollection* tokenCollection) override;

    /** Prefixed queries and a fresh token collection with this manager's providers. */
    void setupEditor (mcl::TextEditor* editor) override;

private:
    juce::WeakReference<ApiProviderBase::Holder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptLanguageManager)
};

} // namespace orvo
