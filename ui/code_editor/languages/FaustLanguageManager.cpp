/*
 * Gives an editor its Faust completions: setupEditor stores the editor, hands it a new token
 * collection and then fills that collection through addTokenProviders.
 */
#include "ui/code_editor/languages/FaustLanguageManager.h"
#include "ui/code_editor/languages/FaustLibraryTokenProvider.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/providers/SimpleDocumentTokenProvider.h"

namespace mcl
{

void FaustLanguageManager::addTokenProviders (TokenCollection* tokenCollection)
{
    if (tokenCollection == nullptr)
        return;

    tokenCollection->addTokenProvider (new FaustLibraryTokenProvider());

    // The document words need the editor the manager was set up for.
    if (editor != nullptr)
        tokenCollection->addTokenProvider (new SimpleDocumentTokenProvider (editor->getTextDocument().getCodeDocument()));
}

void FaustLanguageManager::setupEditor (TextEditor* e)
{
    // Must be stored before addTokenProviders runs, which reads it for the document words; a null
    // editor replaces the old one and ends the setup.
    editor = e;

    if (editor == nullptr)
        return;

    editor->setAutocompletePrefixesInput (true);
    TokenCollection::Ptr collection (new TokenCollection (getLanguageId()));
    editor->setTokenCollection (collection);
    addTokenProviders (collection.get());
}

} // namespace mcl
