#include "script_editor/ScriptLanguageManager.h"

#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/autocomplete/TokenProvider.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "script_editor/JavascriptTokeniser.h"

namespace orvo
{

ScriptLanguageManager::ScriptLanguageManager (ApiProviderBase::Holder* holderToUse)
    : holder (holderToUse)
{
}

juce::CodeTokeniser* ScriptLanguageManager::createTokeniser()
{
    return new JavascriptTokeniser();
}

void ScriptLanguageManager::addTokenProviders (mcl::TokenCollection* tokenCollection)
{
    auto* h = holder.get();

    if (tokenCollection == nullptr || h == nullptr)
        return;

    if (auto* engine = dynamic_cast<OrvoJavascriptEngine*> (h->getProviderBase()))
        tokenCollection->addTokenProvider (new OrvoJavascriptEngine::TokenProvider (engine, h->getApiTree()));
}

void ScriptLanguageManager::setupEditor (mcl::TextEditor* editor)
{
    if (editor == nullptr)
        return;

    // The script tokens cut their object off the inserted code only when the query holds the
    // object and its dot; without the prefix a completion after "Math." would insert
    // "Math.Math.range(".
    editor->setAutocompletePrefixesInput (true);

    mcl::TokenCollection::Ptr collection (new mcl::TokenCollection (getLanguageId()));
    editor->setTokenCollection (collection);
    addTokenProviders (collection.get());
}

} // namespace orvo
