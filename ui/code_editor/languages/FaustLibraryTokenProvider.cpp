/*
 * Builds the completion tokens for Faust code and decides what text each one inserts. addTokens
 * first turns the rows of the library table into tokens, then adds a fixed set of operators,
 * interface primitives and iterations. Each token works out its help text and priority in its
 * constructor, so later calls only match input against it or ask for its code. Library and
 * operator tokens share one rule for input that already contains a dot, while snippets ignore the
 * input and insert their whole call.
 */
#include "ui/code_editor/languages/FaustLibraryTokenProvider.h"

namespace mcl
{

namespace
{
    // Avoids a doubled prefix when the user has typed one. With the code "aa.clip", the input
    // "aa.cl" gives "clip", while "cl" has no dot and gives the full "aa.clip". Code without a dot
    // is returned whole for every input.
    juce::String afterLastDotOfInput (const juce::String& code, const juce::String& input)
    {
        if (input.containsChar ('.') && code.containsChar ('.'))
            return code.fromLastOccurrenceOf (".", false, false);

        return code;
    }

    // The help is Markdown: the two spaces before the newline force a line break, so the
    // description starts on a line of its own below the code.
    juce::String helpFor (const juce::String& code, const juce::String& description)
    {
        return "> `" + code + "`  \n" + description;
    }
}

//==============================================================================
FaustLibraryTokenProvider::LibraryToken::LibraryToken (const LibraryEntry& entry)
    : Token (entry.name)
{
    colour = juce::Colour (0xFF772299);
    // The priorities set in this file are 5 for library functions, 50 for interface primitives, 60
    // for iterations and 1000 for operators; a change to one has to be weighed against the other
    // three.
    priority = 5;
    description = "`" + entry.usage + "`  \nReference: [" + entry.name + "](" + entry.url + ")";
    code = entry.usage.isEmpty() ? entry.name : entry.usage;
}

// With the previous token "aa.", the text "aa.clip" is reduced to "clip" before the input is
// tested, so the user goes on typing the function name alone. The comparison of the prefix is
// case-sensitive, and a token of another library is rejected at once. Without a previous token the
// whole text is tested.
bool FaustLibraryTokenProvider::LibraryToken::matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const
{
    juce::ignoreUnused (lineNumber);
    auto rest = text;

    if (previousToken.isNotEmpty())
    {
        if (! text.startsWith (previousToken))
            return false;

        rest = text.fromFirstOccurrenceOf (previousToken, false, false);
    }

    return matchesInput (input, rest);
}

juce::String FaustLibraryTokenProvider::LibraryToken::getCodeToInsert (const juce::String& input) const
{
    return afterLastDotOfInput (code, input);
}

//==============================================================================
FaustLibraryTokenProvider::OperatorToken::OperatorToken (const juce::String& t, const juce::String& c, const juce::String& d)
    : Token (t), code (c)
{
    colour = juce::Colour (0xFF44AA99);
    priority = 1000;
    description = helpFor (code, d);
}

// Finds the operands by their capital letters. "(A : B)" gives the ranges 1 to 2 and 5 to 6, each
// one character long with the end excluded; "@(A)" has no B and gives only 2 to 3. The code must
// contain an A, as its range is added unchecked, and no other capital A or B before the operands.
juce::Array<juce::Range<int>> FaustLibraryTokenProvider::OperatorToken::getSelectionRangeAfterInsert (const juce::String&) const
{
    juce::Array<juce::Range<int>> ranges;
    const auto a = code.indexOfChar ('A');
    const auto b = code.indexOfChar ('B');

    ranges.add ({ a, a + 1 });

    if (b != -1)
        ranges.add ({ b, b + 1 });

    return ranges;
}

juce::String FaustLibraryTokenProvider::OperatorToken::getCodeToInsert (const juce::String& input) const
{
    return afterLastDotOfInput (code, input);
}

//==============================================================================
template <int QuoteFirst>
FaustLibraryTokenProvider::UISnippet<QuoteFirst>::UISnippet (const juce::String& name, const juce::String& d, const juce::StringArray& args)
    : Token (name), arguments (args)
{
    colour = juce::Colour (QuoteFirst == 1 ? 0xFF8833AA : 0xFF1499CC);
    priority = QuoteFirst == 1 ? 50 : 60;
    // getSnippetCode reads the text and the arguments, which are both set by the initialiser list
    // before this body runs.
    description = helpFor (getSnippetCode(), d);
}

template <int QuoteFirst>
juce::String FaustLibraryTokenProvider::UISnippet<QuoteFirst>::getSnippetCode() const
{
    // A copy, so that the quotes added below stay out of the stored arguments and repeated calls
    // give the same code.
    auto args = arguments;

    if (QuoteFirst == 1 && ! args.isEmpty())
    {
        auto& first = args.getReference (0);
        // Adds a quote only at an end that lacks one: label becomes "label", an already quoted
        // name stays as it is, and an empty name becomes a pair of quotes. The slider arguments
        // thus end up as hslider("label", init, min, max, step).
        const auto quoted = (first.startsWithChar ('"') ? "" : "\"") + first
                          + ((first.isNotEmpty() && first.endsWithChar ('"')) ? "" : "\"");
        first = quoted;
    }

    return text + "(" + args.joinIntoString (", ") + ")";
}

template <int QuoteFirst>
juce::String FaustLibraryTokenProvider::UISnippet<QuoteFirst>::getCodeToInsert (const juce::String&) const
{
    return getSnippetCode();
}

// The template's members are defined in this source file, so other files can link only to the
// variants instantiated here. A further QuoteFirst value needs its own line, placed after the
// definitions.
template struct FaustLibraryTokenProvider::UISnippet<0>;
template struct FaustLibraryTokenProvider::UISnippet<1>;

//==============================================================================
void FaustLibraryTokenProvider::addTokens (TokenCollection::List& tokens)
{
    {
        // The table lives only in this block and is freed before the fixed tokens are added; each
        // token builds its own code and description strings from its row.
        const auto entries = getLibraryEntries();

        for (const auto& e : entries)
            tokens.add (new LibraryToken (e));
    }

    tokens.add (new OperatorToken (",", "(A, B)", "The parallel composition (e.g., (A,B)) is places the two block-diagrams one on top of the other, without connections. The inputs of the resulting block-diagram are the inputs of A and B. The outputs of the resulting block-diagram are the outputs of A and B."));
    tokens.add (new OperatorToken (":", "(A : B)", "The sequential composition (e.g., A:B) expects:  \n`outputs(A)=inputs(B)`  \nIt connects each output of A to the corresponding input of B. Sequential composition is an associative operation: `(A:(B:C))` and `((A:B):C)` are equivalents."));
    tokens.add (new OperatorToken ("<:", "(A <: B)", "The split composition operator is used to distribute the outputs of A to the inputs of B. For the operation to be valid, the number of inputs of B must be a multiple of the number of outputs of A:  \n> `outputs(A).k = inputs(B)`"));
    tokens.add (new OperatorToken (":>", "(A :> B)", "The merge composition is the opposite of the split composition. The number of outputs of **A** must be a multiple of the number of inputs of **B**:  \n> `outputs(A)=k.inputs(B)`"));
    tokens.add (new OperatorToken ("~", "(A ~ B)", "The recursive composition is used to create cycles in the block-diagram in order to express recursive computations. Each input of **B** is connected to the corresponding output of **A** via an implicit 1-sample delay:  \n> `A[i]->Z-1[i]B`  \nand each output of **B** is connected to the corresponding input of **A**:  \n> `B[i]->[i]A`  \nThe inputs of the resulting block diagram are the remaining unconnected inputs of **A**. The outputs are all the outputs of **A**."));
    tokens.add (new OperatorToken ("@", "@(A)", "**@** is used to express a delay with an arbitrary number of samples. A delay expressed with **@** doesn't have to be fixed but it must be bounded and cannot be negative."));

    // These names are inserted in the order given here, and Faust reads such arguments by
    // position, so the order has to follow the primitive's signature: the initial value comes
    // before the minimum and the maximum.
    const juce::StringArray slider { "label", "init", "min", "max", "step" };
    const juce::StringArray label { "label" };
    const juce::StringArray group { "label", "x" };
    const juce::StringArray bargraph { "label", "min", "max" };
    const juce::String groupText (" A group contains other UI elements that can also be groups. ");

    using UI = UISnippet<1>;
    tokens.add (new UI ("hslider", "The hslider primitive implements a horizontal slider.", slider));
    tokens.add (new UI ("vslider", "The vslider primitive implements a vertical slider.", slider));
    tokens.add (new UI ("nentry", "The nentry primitive implements a numerical entry.", slider));
    tokens.add (new UI ("button", "The button primitive implements a button.", label));
    tokens.add (new UI ("checkbox", "The checkbox primitive implements a checkbox/toggle.", label));
    tokens.add (new UI ("hgroup", "The hgroup primitive implements a horizontal group." + groupText + "hgroup is not a signal processor per se and is just a way to label/delimitate part of a Faust code.", group));
    tokens.add (new UI ("vgroup", "The vgroup primitive implements a vertical group." + groupText + "vgroup is not a signal processor per se and is just a way to label/delimitate part of a Faust code.", group));
    tokens.add (new UI ("tgroup", "The tgroup primitive implements a tab group. Tab groups can be used to group UI elements in tabs in the interface." + groupText + "tgroup is not a signal processor per se and is just a way to label/delimitate part of a Faust code.", group));
    tokens.add (new UI ("vbargraph", "The vbargraph primitive implements a vertical bar-graph (typically a meter displaying the level of a signal).", bargraph));
    tokens.add (new UI ("hbargraph", "The hbargraph primitive implements a horizontal bar-graph (typically a meter displaying the level of a signal).", bargraph));

    // The first argument of an iteration is an identifier, not a label, so these use the variant
    // that adds no quotes and insert par(iterator, numIterations, expression).
    const juce::StringArray iteration { "iterator", "numIterations", "expression" };
    using It = UISnippet<0>;
    tokens.add (new It ("par", "The **par** iteration can be used to duplicate an expression in parallel:  \n`A1, A2, ... An`", iteration));
    tokens.add (new It ("seq", "The **seq** iteration can be used to duplicate an expression in series:  \n`A1 : A2 : ... An`", iteration));
    tokens.add (new It ("sum", "The **sum** iteration can be used to duplicate an expression as a sum:  \n`A1 + A2 + ... An`", iteration));
    tokens.add (new It ("prod", "The **prod** iteration can be used to duplicate an expression as a product:  \n`A1 * A2 * ... An`", iteration));
}

} // namespace mcl
