/*
 * Decides when a dotted autocomplete token is offered and which part of its text is inserted, and
 * builds the documentation links shown with it. Matching works on the object name and member
 * together, while insertion drops the object part once a dot has been typed. Link building joins a
 * page path to one process-wide base address, which a lock guards because tokens may be built on
 * another thread.
 */
#include "language/interpreter/autocomplete/TokenWithDot.h"

namespace orvo
{

namespace
{
    juce::String& documentationBaseUrl()
    {
        static juce::String url ("https://docs.varnoaudio.com");
        return url;
    }

    juce::CriticalSection& documentationBaseUrlLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
}

//==============================================================================
bool TokenWithDot::matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const
{
    // With an empty previousToken the input alone is tested against the full text, so typing can
    // start at the object's name. lineNumber plays no part here.
    if (dotPrefix.isNotEmpty())
        return matchesInput (previousToken + input, text);

    return previousToken.isEmpty() && Token::matches (input, previousToken, lineNumber);
}

juce::String TokenWithDot::getCodeToInsert (const juce::String& input) const
{
    if (dotPrefix.isEmpty())
        return Token::getCodeToInsert (input);

    // Cutting at the last dot handles nested objects: "a.b.C" inserts "C". Text after the member
    // name must therefore hold no dot, or the cut lands too late.
    if (input.containsChar ('.'))
        return text.fromLastOccurrenceOf (".", false, false);

    return text;
}

juce::String TokenWithDot::getDocumentationBaseUrl()
{
    // The copy is made while the lock is held, so callers never keep a reference to the shared
    // string.
    const juce::ScopedLock sl (documentationBaseUrlLock());
    return documentationBaseUrl();
}

void TokenWithDot::setDocumentationBaseUrl (const juce::String& newBaseUrl)
{
    const juce::ScopedLock sl (documentationBaseUrlLock());
    documentationBaseUrl() = newBaseUrl;
}

juce::String TokenWithDot::getDocumentationUrl (const MarkdownLink& link)
{
    auto base = getDocumentationBaseUrl();
    auto path = link.toString (MarkdownLink::Format::UrlWithAnchor);

    // Exactly one slash must join the two: "/" on both sides drops one, on neither adds one, on
    // one side changes nothing.
    if (base.endsWithChar ('/') && path.startsWithChar ('/'))
        path = path.substring (1);
    else if (! base.endsWithChar ('/') && ! path.startsWithChar ('/'))
        path = "/" + path;

    return base + path;
}

MarkdownLink TokenWithDot::createApiMethodLink (const juce::String& className, const juce::String& methodName)
{
    auto link = MarkdownLink::createWithoutRoot ("scripting/scripting-api/" + MarkdownLink::getSanitizedFilename (className)
                                                 + "#" + MarkdownLink::getSanitizedFilename (methodName) + "/");
    link.setType (MarkdownLink::Folder);
    return link;
}

void TokenWithDot::appendDocReference (const MarkdownLink& link)
{
    // The address is resolved now, so a later setDocumentationBaseUrl() does not alter
    // descriptions already written.
    description << "  \n[Doc Reference](" << getDocumentationUrl (link) << ")";
}

//==============================================================================
LookAndFeelToken::LookAndFeelToken (const juce::String& objectName, const juce::String& functionName)
    : TokenWithDot (objectName + ".registerFunction(\"" + functionName + "\", function(g, obj)\n{\n\t \n});", objectName)
{
    colour = juce::Colour (0xfffff5ee);
    description = "Override the paint routine for `" + functionName + "`.  \n> Press F1 for additional information.";
    link = MarkdownLink::createWithoutRoot ("/glossary/custom_lookandfeel#" + MarkdownLink::getSanitizedFilename (functionName));
}

//==============================================================================
ObjectConstantToken::ObjectConstantToken (const juce::String& objectName, const juce::String& constantName, const juce::var& value)
    : TokenWithDot (objectName + "." + constantName, objectName)
{
    colour = juce::Colour (0xff88eecc);
    priority = constantPriority;
    // The value is kept only as this text; the token does not hold the var itself.
    description = "Constant value: `" + value.toString() + "`";
}

} // namespace orvo
