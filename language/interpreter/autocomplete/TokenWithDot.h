#pragma once

#include "ui/code_editor/TokenCollection.h"

namespace orvo
{

/** An autocomplete token that belongs to an object or a class: the dot prefix names it
    ("Engine" for "Engine.getSampleRate()"), so that the token matches what is typed after the
    object's name and, once "Object." has been typed, inserts only the member.
*/
class TokenWithDot  : public mcl::TokenCollection::Token
{
public:
    TokenWithDot (const juce::String& tokenText, const juce::String& prefix)
        : Token (tokenText), dotPrefix (prefix) {}

    /** With a dot prefix: the previous token followed by the input must match the text. Without
        one: only when there is no previous token, by the base test.
    */
    bool matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const override;

    /** The member part after the last "." when the input already holds a "." and the token has
        a prefix; the whole text otherwise.
    */
    juce::String getCodeToInsert (const juce::String& input) const override;

    /** The address of a documentation page on the documentation site. */
    static juce::String getDocumentationUrl (const MarkdownLink& link);

    /** The base address of the documentation site that "Doc Reference" links point to. */
    static juce::String getDocumentationBaseUrl();
    static void setDocumentationBaseUrl (const juce::String& newBaseUrl);

    /** A folder link to the page of a method: "scripting/scripting-api/" + class + "#" + method + "/". */
    static MarkdownLink createApiMethodLink (const juce::String& className, const juce::String& methodName);

    /** Appends two blanks, a line break and a "Doc Reference" link to the description. */
    void appendDocReference (const MarkdownLink& link);

    const juce::String dotPrefix;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TokenWithDot)
};

//==============================================================================
/** The token of one draw function of a scripted look-and-feel: it inserts the registration of
    that function with an empty body.
*/
class LookAndFeelToken  : public TokenWithDot
{
public:
    LookAndFeelToken (const juce::String& objectName, const juce::String& functionName);

    MarkdownLink getDocumentationLink() const override   { return link; }

    MarkdownLink link;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelToken)
};

//==============================================================================
/** The token of a constant of an API object whose value is not an object. */
class ObjectConstantToken  : public TokenWithDot
{
public:
    static constexpr int constantPriority = 99;

    ObjectConstantToken (const juce::String& objectName, const juce::String& constantName, const juce::var& value);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectConstantToken)
};

} // namespace orvo
