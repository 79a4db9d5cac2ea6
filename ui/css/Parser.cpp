/*
 * Turns style-sheet text into style sheets in two passes. parse() walks the text once with a
 * single position, and the match and expect helpers move it on and leave the last name or value in
 * currentToken; the result is a list of raw rules, each with selector groups and properties as
 * plain text. getCSSValues() then merges rules with equal selectors into one sheet, splits
 * shorthands into longhands, normalises colours and attaches transitions. Syntax errors are thrown
 * by fail and end the first pass, while unknown names only add warnings. The second pass reads the
 * rules that the first has stored, so parse() has to run before it.
 */
#include "ui/css/Parser.h"

#include "ui/css/ExpressionParser.h"
#include "ui/css/ShadowParser.h"
#include "ui/css/ValueType.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

namespace orvo::simple_css
{

namespace
{
    // Every character outside ASCII counts as a letter, as in CSS: the C library's letter test
    // depends on the process locale, so "été" was no name in the C locale and a name in others.
    bool isIdentifierCharacter (juce::juce_wchar c) noexcept
    {
        if (c >= 0x80)
            return ! isStyleSheetWhitespace (c);

        // Digits and hyphens may also come first, so variable names such as "--main" are read as
        // ordinary identifiers.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    }

    // A time in seconds ("250ms" is 0.25). One beyond the range of numbers ("1e999s") would hold
    // its transition for good: it counts as no time, so the new value applies at once.
    double secondsOf (const juce::String& text)
    {
        // Milliseconds are cut to whole ones before the scaling: "250.7ms" is 0.25 too.
        auto seconds = text.endsWith ("ms") ? std::trunc (ExpressionParser::parseNumber (text)) * 0.001 : ExpressionParser::parseNumber (text);
        return std::isfinite (seconds) ? seconds : 0.0;
    }

    // Gives "0x" and eight upper-case digits, alpha first. The padding keeps the width when the
    // alpha is small: a transparent red has the hex text "ff0000" and becomes "0x00FF0000".
    juce::String normaliseColour (const juce::String& text)
    {
        return "0x" + juce::String::toHexString ((juce::int64) ColourInfo::parseColour (text).getARGB())
                          .paddedLeft ('0', 8).toUpperCase();
    }

    // Declared ahead because this function and getSuffixOfVariable call each other. The value is
    // both input and output: a colour is replaced by its normalised text.
    juce::String getSuffix (PropertyType kind, const juce::String& name, juce::String& value,
                            const juce::DynamicObject* variables);

    // A shorthand ("background", "border", "border-top") names no longhand of its own.
    bool isShorthandWithLonghands (PropertyType kind, const juce::String& name)
    {
        if (name == "background")
            return true;

        // "border-top" still needs a suffix, while "border-top-width" is a longhand already and
        // keeps its name.
        return kind == PropertyType::Border && ! name.endsWith ("-width") && ! name.endsWith ("-color")
                && ! name.endsWith ("-style");
    }

    // The longhand a variable in a shorthand fills: the one its value belongs to when the sheet
    // defines it already, else the colour (the usual variable part of such a shorthand). The
    // stored text keeps the reference, so a later value of the variable still shows.
    juce::String getSuffixOfVariable (PropertyType kind, const juce::String& name, const juce::String& value,
                                      const juce::DynamicObject* variables)
    {
        auto resolved = resolveVariables (value, variables).trim();

        // An empty or still unresolved text tells nothing about the longhand, and "0x" starts a
        // normalised colour; all of these go to the colour.
        if (resolved.isEmpty() || resolved.contains ("var(") || resolved.startsWith ("0x"))
            return "color";

        // Works on the local resolved text, so normalising a colour here leaves the caller's
        // reference alone. With "--w" set to "2px", "border: var(--w)" gets the suffix "width".
        auto suffix = getSuffix (kind, name, resolved, nullptr);
        return suffix.isNotEmpty() ? suffix : juce::String ("color");
    }

    // The longhand suffix of one value; a colour value is normalised on the way.
    juce::String getSuffix (PropertyType kind, const juce::String& name, juce::String& value,
                            const juce::DynamicObject* variables)
    {
        auto type = getValueType (value);

        if (type == ValueType::Variable && isShorthandWithLonghands (kind, name))
            return getSuffixOfVariable (kind, name, value, variables);

        // Tested before the units, because the stops of a gradient may contain "%" or "px" and
        // would make it a width.
        if (type == ValueType::Gradient)
            return "color";

        // The view points into the text of value, so it must not be used after value is assigned
        // below.
        const std::string_view v (value.toRawUTF8());

        if (v.find ("px") != v.npos || v.find ("em") != v.npos || v.find ('%') != v.npos)
            return kind == PropertyType::Border ? "width" : "";

        if (v == "solid" || v == "dotted" || v == "outset" || v == "dashed")
            return "style";

        if (type == ValueType::Colour)
        {
            value = normaliseColour (value);
            // The colour text is normalised for every property, but only a border property or the
            // plain "background" gets a suffix; "background-color" keeps its name.
            return (kind == PropertyType::Border || name == "background") ? "color" : "";
        }

        return {};
    }

    // A text that two complex selectors share exactly when they are equal: the same kinds, names
    // and pseudo elements in both parts, position by position.
    juce::String keyOf (const ComplexSelector& cs)
    {
        // In a stream: each append to a string measures the whole string first, and a selector
        // of tens of thousands of parts took seconds.
        juce::MemoryOutputStream key (128);

        auto addPart = [&key] (const SelectorEntries& part)
        {
            // The length before each name keeps a name that contains ":" or ";" from imitating
            // other entries. The state flags are left out, so "button" and "button:hover" have one
            // key and share a sheet.
            for (auto& e : part)
                key << (int) e.selector.type << ":" << e.selector.name.length() << ":" << e.selector.name
                    << ":" << (int) e.state.element << ";";

            // Marks where the parent part ends, so that the same entries divided differently
            // between the parts give different keys.
            key << "|";
        };

        addPart (cs.parentSelectors);
        addPart (cs.thisSelectors);
        return key.toString();
    }

    // The distinct selector keys of a rule, sorted, with the rule's count of selectors in front:
    // two lists without repeated selectors match exactly when their keys are equal. The flag
    // tells whether a selector is repeated.
    std::pair<juce::String, bool> keyOf (const ComplexSelector::List& list)
    {
        // The usual single selector skips the set and gives the text that the general path would:
        // the count, a line break and the key.
        if (list.size() == 1)
            return { "1\n" + keyOf (*list.getFirst()), false };

        std::set<juce::String> keys;

        // The set sorts the keys, so "a, b" and "b, a" match. It also drops repeats: "a, a" has
        // the count 2 but one key, which sets the flag.
        for (auto* cs : list)
            keys.insert (keyOf (*cs));

        // Joined in one go: appending to a juce::String copies it whenever it grows, which made
        // a rule of many selectors take time growing with the square of their number.
        juce::StringArray parts;
        parts.ensureStorageAllocated ((int) keys.size() + 1);
        parts.add (juce::String (list.size()));

        for (auto& k : keys)
            parts.add (k);

        return { parts.joinIntoString ("\n"), (int) keys.size() != list.size() };
    }

    juce::String withSuffix (juce::String name, const juce::String& suffix)
    {
        if (suffix.isNotEmpty())
            PropertyKey::appendSuffix (name, suffix);

        return name;
    }
}

// The pointers refer to the text held by the member code, not to the argument, so code must stay
// unchanged as long as they are used.
Parser::Parser (const juce::String& text)
    : code (text), position (code.getCharPointer()), end (position.findTerminatingNull())
{
}

juce::String Parser::getLocation() const
{
    return getLocation (position);
}

juce::String Parser::getLocation (juce::String::CharPointerType at) const
{
    if (at.getAddress() < countedUpTo.getAddress())
    {
        countedUpTo = code.getCharPointer();
        countedLine = countedColumn = 1;
    }

    auto line = countedLine, column = countedColumn;
    auto p = countedUpTo;

    for (; p != at && ! p.isEmpty(); ++p)
    {
        if (*p == '\n')
        {
            ++line;
            column = 1;
        }
        else
        {
            ++column;
        }
    }

    countedUpTo = p;
    countedLine = line;
    countedColumn = column;

    return "Line " + juce::String (line) + ", column " + juce::String (column) + ": ";
}

// Never returns: the thrown result is caught in parse(), which hands it to its caller. Code after
// a call may therefore rely on the checked condition.
void Parser::fail (const juce::String& message)
{
    throw juce::Result::fail (getLocation() + message);
}

// Whitespace and comments may alternate, so both are tried until neither is found. A comment that
// is never closed runs to the end of the text without an error.
void Parser::skipWhitespace()
{
    for (;;)
    {
        while (position != end && isStyleSheetWhitespace (*position))
            ++position;

        if (position != end && *position == '/' && (position + 1) != end && *(position + 1) == '*')
        {
            position += 2;

            while (position != end && ! (*position == '*' && (position + 1) != end && *(position + 1) == '/'))
                ++position;

            if (position != end)
                position += 2;

            continue;
        }

        return;
    }
}

// Leaves both the position and currentToken as they were when no identifier character follows.
bool Parser::readIdentifier()
{
    auto start = position;

    while (position != end && isIdentifierCharacter (*position))
        ++position;

    if (position == start)
        return false;

    currentToken = juce::String (start, position);
    return true;
}

// Reads one value of a declaration into currentToken. A plain space or a semicolon ends it and
// stays unread; other whitespace and comments are skipped without ending it. Quotes are dropped
// and their content is taken as it is, with spaces and semicolons.
bool Parser::readValue()
{
    // Collected in a stream, with its length counted here: appending to a string one character
    // at a time and asking its length at every step took time growing with the square of the
    // value's length (three seconds for a value of 65,000 characters).
    auto& token = valueBuffer;
    token.reset();
    int length = 0;
    bool quotedMatch = false;

    auto append = [&] (juce::String::CharPointerType from, juce::String::CharPointerType to)
    {
        // The stream takes bytes, but the limit counts characters, so text outside ASCII gets the
        // same allowance.
        token.write (from.getAddress(), (size_t) (to.getAddress() - from.getAddress()));
        length += (int) from.lengthUpTo (to);

        if (length > maxValueLength)
            fail ("Value too long");
    };

    while (position != end)
    {
        auto c = *position;

        if (c == ' ' || c == ';')
            break;

        if (isStyleSheetWhitespace (c) || (c == '/' && (position + 1) != end && *(position + 1) == '*'))
        {
            skipWhitespace();
            continue;
        }

        if (c == '"' || c == '\'')
        {
            ++position;
            auto start = position;

            while (position != end && *position != c)
                ++position;

            append (start, position);

            if (position != end)
                ++position;

            // A quoted text right before the semicolon counts as a value even when it is empty;
            // without the flag an empty pair of quotes would be refused below.
            if (position != end && *position == ';')
            {
                quotedMatch = true;
                break;
            }

            continue;
        }

        // A closing brace may not end a value, so the last declaration of a rule needs its
        // semicolon too: "color: red }" fails here when the next value is sought.
        if (c == '}')
            fail ("Expected ;");

        // Everything up to the matching bracket belongs to the value, spaces included, so
        // "calc(1px + 2px)" is one value. The last closing bracket ends it, and text directly
        // after it starts the next value.
        if (c == '(')
        {
            auto start = position;
            int depth = 0;

            while (position != end)
            {
                auto n = *position;
                ++position;

                if (n == '(')
                    ++depth;
                else if (n == ')' && --depth == 0)
                    break;
            }

            append (start, position);
            break;
        }

        // A run of plain characters is taken in one piece.
        auto start = position;
        // Takes the first character untested. It may be a "/" that opens no comment, at which the
        // loop below would stop without moving on.
        ++position;

        while (position != end)
        {
            auto n = *position;

            if (n == ' ' || n == ';' || n == '/' || n == '"' || n == '\'' || n == '}' || n == '(' || isStyleSheetWhitespace (n))
                break;

            ++position;
        }

        append (start, position);
    }

    currentToken = token.toUTF8().trim();
    return quotedMatch || currentToken.isNotEmpty();
}

// Skips whitespace and comments first, and they stay skipped when the token does not match;
// callers that care about whitespace have to look before they call. For a single character the
// position moves on only when it matches. At the end of the text only EndOfFile matches.
bool Parser::match (TokenKind kind)
{
    skipWhitespace();

    if (position == end)
        return kind == EndOfFile;

    auto c = *position;

    auto single = [this, c] (juce::juce_wchar expected)
    {
        if (c != expected)
            return false;

        ++position;
        return true;
    };

    switch (kind)
    {
        case EndOfFile:     if (c == 0) { ++position; return true; } return false;
        case OpenBracket:   return single ('{');
        case CloseBracket:  return single ('}');
        case At:            return single ('@');
        case Keyword:       return readIdentifier();
        case Dot:           return single ('.');
        case Hash:          return single ('#');
        case Colon:         return single (':');
        case Comma:         return single (',');
        case Semicolon:     return single (';');
        case OpenParen:     return single ('(');
        case Quote:         if (c == '"' || c == '\'') { ++position; return true; } return false;
        case CloseParen:    return single (')');
        case ValueToken:    return readValue();
        case Star:          return single ('*');
    }

    return false;
}

void Parser::expect (TokenKind kind)
{
    // Indexed by TokenKind, so the entries must keep its order; kinds with an empty entry give a
    // message without a name.
    static const char* const names[] = { "EOF", "{", "}", "", "css keyword", "", "", ":", "", ";", "(", "", ")", "value", "" };

    if (! match (kind))
        fail (juce::String ("Expected token: ") + names[(int) kind]);
}

// The start of the name is passed in, because by now the position is behind it.
void Parser::warnIfUnknown (KeywordType type, const juce::String& name, juce::String::CharPointerType from)
{
    if (! database->isInList (type, name))
        warnings.add (getLocation (from) + "unsupported " + KeywordDatabase::getKeywordTypeName (type) + ": " + name);
}

// Fills the rule's selector groups, one for each part between commas, and stops in front of the
// opening brace, at the end of the text or after an at-rule's name. The brace itself is left for
// parse().
void Parser::readSelectorList (RawRule& rule)
{
    SelectorEntries group;
    skipWhitespace();

    while (position != end && *position != '{')
    {
        if (match (Comma))
        {
            // Empty groups are dropped, so doubled or leading commas add nothing.
            if (! group.empty())
            {
                rule.selectorGroups.push_back (std::move (group));
                group = {};
            }

            continue;
        }

        Selector s;
        auto from = position;

        if (match (Star))
            s = Selector (SelectorType::All, "*");
        else if (match (At))
        {
            expect (Keyword);
            s = Selector (SelectorType::AtRule, currentToken);
        }
        else if (match (Colon))
        {
            // A selector that begins with a colon needs two of them. Its name is stored as a class
            // with the colons in front, which keeps it apart from a class of the same name.
            expect (Colon);
            expect (Keyword);
            s = Selector (SelectorType::Class, "::" + currentToken);
        }
        else if (match (Dot))
        {
            expect (Keyword);
            s = Selector (SelectorType::Class, currentToken);
        }
        else if (match (Hash))
        {
            expect (Keyword);
            s = Selector (SelectorType::ID, currentToken);
        }
        else
        {
            // The failed matches above may have skipped whitespace or comments, so the start of
            // the name is taken again for the warning's location.
            from = position;
            expect (Keyword);

            if (currentToken == "element")
            {
                // "element(name)" gives an element selector whose name is not checked against the
                // vocabulary.
                expect (OpenParen);
                expect (Keyword);
                auto name = currentToken;
                expect (CloseParen);
                s = Selector (SelectorType::Element, name);
            }
            else
            {
                warnIfUnknown (KeywordType::Type, currentToken, from);
                s = Selector (SelectorType::Type, currentToken);
            }
        }

        // Has to be read before the next match, which would skip the whitespace that separates two
        // parts of a selector.
        auto whitespaceFollows = position != end && isStyleSheetWhitespace (*position);
        PseudoState state;

        // Several pseudo classes gather in one state by bitwise or: ":hover:active" gives 8 | 16 =
        // 24. An unknown pseudo element adds a warning and leaves the element of the state as it
        // was.
        while (match (Colon))
        {
            auto isElement = match (Colon);
            auto nameStart = position;
            expect (Keyword);
            warnIfUnknown (KeywordType::PseudoClass, currentToken, nameStart);

            if (isElement)
            {
                if (currentToken == "after2")        state.element = PseudoElementType::After2;
                else if (currentToken == "before2")  state.element = PseudoElementType::Before2;
                else if (currentToken == "after")    state.element = PseudoElementType::After;
                else if (currentToken == "before")   state.element = PseudoElementType::Before;
            }
            else
            {
                // ":empty" is no state a component reports, so the state text reader skips it;
                // a rule still names it.
                if (currentToken == "empty")
                    state.stateFlags |= PseudoClassState::Empty;
                else
                    state.stateFlags |= pseudoClassStateFromString (":" + currentToken + (currentToken.isEmpty() ? "" : ""));
            }

            skipWhitespace();
        }

        group.push_back ({ s, state });

        // What follows an at-rule's name is no selector: it is the value of "@import" or the
        // opening brace, and parse() reads both.
        if (s.type == SelectorType::AtRule)
            break;

        // This also adds a separator in front of a brace or comma: "a b {" gives a, separator, b,
        // separator.
        if (whitespaceFollows)
            group.push_back ({ Selector (SelectorType::Separator, " "), {} });

        skipWhitespace();
    }

    if (! group.empty())
        rule.selectorGroups.push_back (std::move (group));
}

// Reads the rules one after another until the text ends or an error is thrown. On failure the
// rules completed so far stay in the list, but the one being read is not added.
juce::Result Parser::parse()
{
    // One brace opens each ordinary rule, so their count is a good first size; "@import" rules
    // have none, and the list grows for them when needed.
    rules.reserve ((size_t) std::count (code.toRawUTF8(), code.toRawUTF8() + code.getNumBytesAsUTF8(), '{'));

    try
    {
        while (position != end)
        {
            RawRule rule;
            readSelectorList (rule);

            // No selector is left after trailing whitespace or comments, which is a normal end. An
            // opening brace without a selector in front of it is an error.
            if (rule.selectorGroups.empty())
            {
                if (match (EndOfFile))
                    return juce::Result::ok();

                fail ("Expected token: EOF");
            }

            if (! match (OpenBracket))
            {
                if (rule.selectorGroups.front().front().selector.toString() == "@import")
                {
                    // The file of an "@import" becomes a property named "src", so the second pass
                    // can treat the rule like any other.
                    expect (ValueToken);
                    auto source = currentToken;
                    expect (Semicolon);
                    rule.properties.push_back ({ "src", { source } });
                    rules.push_back (std::move (rule));
                    skipWhitespace();
                    continue;
                }

                fail ("Expected token: {");
            }

            for (;;)
            {
                skipWhitespace();
                auto nameStart = position;

                // The first thing that is no name ends the declarations; unless it is the closing
                // brace, the expect after the loop reports it.
                if (! match (Keyword))
                    break;

                RawProperty p;
                p.name = currentToken;
                warnIfUnknown (KeywordType::Property, p.name, nameStart);
                expect (Colon);

                for (;;)
                {
                    expect (ValueToken);
                    p.values.add (currentToken);

                    // The end of the text has to leave this loop too; the missing closing brace is
                    // then reported below.
                    if (match (Semicolon) || position == end)
                        break;
                }

                rule.properties.push_back (std::move (p));
            }

            expect (CloseBracket);
            skipWhitespace();
            rules.push_back (std::move (rule));
        }
    }
    catch (const juce::Result& r)
    {
        return r;
    }

    return juce::Result::ok();
}

//==============================================================================
PropertyType Parser::getPropertyType (const juce::String& text)
{
    // Compared as bytes: this runs for every declaration, and juce::String decodes each character.
    const std::string_view name (text.toRawUTF8());
    auto startsWith = [&name] (std::string_view p) { return name.substr (0, p.size()) == p; };
    auto endsWith = [&name] (std::string_view p) { return name.size() >= p.size() && name.substr (name.size() - p.size()) == p; };

    if (startsWith ("--") || startsWith ("var(--"))             return PropertyType::Variable;
    if (name == "transform")                                    return PropertyType::Transform;
    // Tested before the plain "border" prefix, which would take "border-radius" as well.
    if (startsWith ("border") && endsWith ("radius"))           return PropertyType::BorderRadius;
    if (startsWith ("border"))                                  return PropertyType::Border;
    if (startsWith ("padding"))                                 return PropertyType::Layout;

    // Compared as whole names, unlike the prefixes around them: "top" is positioning, but a name
    // that merely starts with it is not.
    static constexpr std::string_view positioning[] { "x", "y", "left", "right", "top", "bottom", "width", "height", "min-width",
                                                      "min-height", "max-width", "max-height", "opacity", "gap" };

    for (auto p : positioning)
        if (name == p)                                          return PropertyType::Positioning;

    if (startsWith ("margin") || startsWith ("layout"))         return PropertyType::Layout;
    if (startsWith ("background"))                              return PropertyType::Colour;
    if (startsWith ("transition"))                              return PropertyType::Transition;
    if (endsWith ("-shadow"))                                   return PropertyType::Shadow;
    if (startsWith ("font") || startsWith ("letter") || startsWith ("line"))
        return PropertyType::Font;

    return PropertyType::None;
}

// Each rule finds or creates its sheet, stores its properties for the states it names, and then
// gives its transitions to the properties of that sheet. A later rule with the same selectors
// writes into the sheet of the first, so sheets come in the order in which their selectors first
// appear.
StyleSheet::Collection Parser::getCSSValues() const
{
    StyleSheet::List result;

    // Finding a rule's sheet by comparing its selectors with every earlier sheet's took time
    // growing with the square of the number of rules (86 seconds for 20,000): sheets are found
    // through their selector keys instead. Sheets with a repeated selector can match lists that
    // differ from theirs, so those few are still compared one by one.
    std::unordered_map<juce::String, int> sheetIndexByKey;
    std::vector<int> sheetsWithRepeatedSelectors;

    for (auto& rule : rules)
    {
        ComplexSelector::List selectors;
        std::vector<PseudoState> variants;

        for (auto& group : rule.selectorGroups)
        {
            auto* cs = selectors.add (new ComplexSelector (group));

            // The distinct states of the last selector part, over all groups: "a:hover, b:focus"
            // gives two variants, and every property of the rule is stored for both.
            for (auto& e : cs->thisSelectors)
                if (std::find (variants.begin(), variants.end(), e.state) == variants.end())
                    variants.push_back (e.state);
        }

        StyleSheet::Ptr sheet;

        // Each "@import" and "@font-face" rule stays a sheet of its own: merged by their equal
        // selector, only the last file or font of a text would be kept.
        auto isAtRule = ! rule.selectorGroups.empty() && ! rule.selectorGroups.front().empty()
                     && rule.selectorGroups.front().front().selector.type == SelectorType::AtRule;

        auto [key, hasRepeatedSelectors] = keyOf (selectors);

        if (! isAtRule)
        {
            // The largest number stands for no match. The lowest matching index wins over both
            // look-ups, as in a search from the first sheet on.
            auto found = std::numeric_limits<int>::max();

            if (auto it = sheetIndexByKey.find (key); it != sheetIndexByKey.end() && ! hasRepeatedSelectors)
                found = it->second;

            for (auto index : sheetsWithRepeatedSelectors)
                if (index < found && result[index]->matchesSelectorList (selectors))
                    found = index;

            if (found < result.size())
                sheet = result[found];
        }

        auto isNew = sheet == nullptr;

        if (isNew)
        {
            sheet = new StyleSheet (selectors);

            if (! isAtRule)
            {
                // The sheet is added only at the end of this pass of the loop, so the current size
                // is the index it will get. Nothing else may be added to the result in between.
                if (hasRepeatedSelectors)
                    sheetsWithRepeatedSelectors.push_back (result.size());
                else
                    sheetIndexByKey.emplace (key, result.size());
            }
        }

        // Collected first and applied after all properties are stored, so a transition also
        // reaches properties declared after it in the rule.
        std::map<juce::String, TransitionInfo> transitions;

        auto setDefaultTransition = [&] (const TransitionInfo& info)
        {
            // Only variants without state flags set the default: a transition in a ":hover" rule
            // leaves the default of the element alone.
            for (auto& v : variants)
                if (v.stateFlags == 0 && juce::isPositiveAndBelow ((int) v.element, StyleSheet::numPseudoElements))
                    sheet->defaultTransitions[(int) v.element] = info;
        };

        // The rule's variables first: a shorthand reads them to tell which longhand a
        // reference fills, wherever in the rule they are declared.
        for (auto& raw : rule.properties)
            if (getPropertyType (raw.name) == PropertyType::Variable && raw.values.size() == 1)
                sheet->setPropertyVariable (juce::Identifier (raw.name.length() > 2 ? raw.name.substring (2) : juce::String ("-")),
                                            raw.values[0]);

        for (auto& raw : rule.properties)
        {
            auto values = raw.values;
            auto important = false;

            // The mark is recognised only as a value of its own at the end, after a space. A
            // declaration with nothing else is skipped below.
            if (values[values.size() - 1] == "!important")
            {
                important = true;
                values.remove (values.size() - 1);
            }

            if (values.isEmpty())
                continue;

            auto kind = getPropertyType (raw.name);
            auto store = [&] (const juce::String& name, const juce::String& value)
            {
                sheet->addProperty (variants, kind, important, name, value);
            };

            // "margin", "padding" and "border-radius" expand even for a single value, as their
            // sides or corners are stored separately. A name such as "padding-top" never expands
            // and uses its first value; the other kinds expand from two values on.
            auto expands = (kind == PropertyType::Layout && ! raw.name.containsChar ('-'))
                        || (kind == PropertyType::BorderRadius && raw.name == "border-radius")
                        || (kind != PropertyType::Layout && kind != PropertyType::BorderRadius && values.size() >= 2);

            if (! expands)
            {
                auto value = values[0];
                auto suffix = getSuffix (kind, raw.name, value, sheet->getVariables());
                auto name = raw.name;

                // A gradient given as an image is stored as the background colour, where one given
                // in "background" goes too.
                if (name == "background-image" && value.startsWith ("linear-gradient"))
                    name = "background-color";

                // A single value is a duration for all properties. It is kept as transition data
                // and not stored as a property, hence the continue.
                if (kind == PropertyType::Transition)
                {
                    TransitionInfo info;
                    info.active = true;
                    info.duration = secondsOf (value);
                    setDefaultTransition (info);
                    transitions["all"] = info;
                    continue;
                }

                store (withSuffix (name, suffix), value);
                continue;
            }

            switch (kind)
            {
                case PropertyType::Layout:
                {
                    static const char* const sides[] = { "-top", "-bottom", "-left", "-right" };
                    // The row is the number of values, the column the side, the entry the index of
                    // the value to use. For "1px 2px 3px" row 3 is 0, 2, 1, 1: top 1px, bottom
                    // 3px, left and right 2px. Row 0 is not reached, because empty lists were
                    // skipped above.
                    static const int map[5][4] = { {}, { 0, 0, 0, 0 }, { 0, 0, 1, 1 }, { 0, 2, 1, 1 }, { 0, 1, 2, 3 } };

                    if (values.size() > 4)
                        break;

                    for (int i = 0; i < 4; ++i)
                        store (raw.name + sides[i], values[map[values.size()][i]]);

                    break;
                }

                case PropertyType::BorderRadius:
                {
                    static const char* const corners[] = { "border-top-left-radius", "border-top-right-radius",
                                                           "border-bottom-left-radius", "border-bottom-right-radius" };
                    // Read like the table of the sides: "4px 8px" uses row 2, so top left and
                    // bottom right get 4px, the other two corners 8px.
                    static const int map[5][4] = { {}, { 0, 0, 0, 0 }, { 0, 1, 1, 0 }, {}, { 0, 1, 2, 3 } };

                    // Counts without a usable row store nothing; row 3 holds only zeros and would
                    // give every corner the first value.
                    if (values.size() == 3 || values.size() > 4)
                        break;

                    for (int i = 0; i < 4; ++i)
                        store (corners[i], values[map[values.size()][i]]);

                    break;
                }

                case PropertyType::Transform:
                    for (auto& v : values)
                        store ("transform", v);

                    break;

                case PropertyType::Border:
                case PropertyType::Colour:
                    for (auto v : values)
                    {
                        // Each value finds its own longhand, so their order is free: in "border:
                        // 1px solid red" they get the suffixes width, style and color. The loop
                        // variable is a copy because a colour is rewritten here.
                        auto suffix = getSuffix (kind, raw.name, v, sheet->getVariables());
                        store (withSuffix (raw.name, suffix), v);
                    }

                    break;

                case PropertyType::Transition:
                {
                    // The values are name, duration, timing function and delay: "opacity 0.3s
                    // ease-in 100ms" gives a duration of 0.3 and a delay of 0.1. With two values
                    // the timing text is empty, since a string array returns an empty string
                    // beyond its end.
                    TransitionInfo info;
                    info.active = true;
                    info.duration = secondsOf (values[1]);
                    info.timingText = values[2];
                    info.f = parseTimingFunction (values[2]);

                    if (values.size() > 3)
                        info.delay = secondsOf (values[3]);

                    if (values[0] == "all")
                        setDefaultTransition (info);

                    // A second transition for the same name in the rule replaces the first.
                    transitions[values[0]] = info;
                    break;
                }

                case PropertyType::Shadow:
                {
                    auto needsVariables = false;

                    for (auto& v : values)
                        needsVariables = needsVariables || v.startsWith ("--") || v.startsWith ("var(--");

                    // A shadow with variables cannot be parsed before they have values, so its
                    // parts are stored as written: "0 2px var(--c)" becomes "|0|2px|var(--c)".
                    if (needsVariables)
                        store (raw.name, "|" + values.joinIntoString ("|"));
                    else
                        store (raw.name, ShadowParser (values).toString());

                    break;
                }

                // These kinds take one value, which was stored above; a list of two or more stores
                // nothing.
                case PropertyType::Positioning:
                case PropertyType::Font:
                case PropertyType::Variable:
                case PropertyType::None:
                    break;
            }
        }

        // The map goes through the names in sorted order, so "all" comes before "background" or
        // "opacity" and their own transitions replace it.
        for (auto& [transitionName, info] : transitions)
        {
            for (auto& v : variants)
            {
                auto index = (int) v.element;

                if (! juce::isPositiveAndBelow (index, StyleSheet::numPseudoElements))
                    continue;

                for (auto& p : sheet->properties[index])
                {
                    // Prefixes count in both directions: a transition of "border" reaches
                    // "border-width", and one of "background-color" reaches a property stored as
                    // "background".
                    if (! (transitionName == "all" || p.name == transitionName || p.name.startsWith (transitionName)
                           || transitionName.startsWith (p.name)))
                        continue;

                    // The sheet may hold entries from earlier rules with the same selectors; those
                    // with the same state flags get this transition as well.
                    for (auto& e : p.entries)
                        if (e.stateFlags == v.stateFlags)
                            e.value.transition = info;

                    // A first entry without a valid value takes the transition too, whatever its
                    // state flags are.
                    if (! p.entries.empty() && ! p.entries.front().value.isValid())
                        p.entries.front().value.transition = info;
                }
            }
        }

        // Comes last, when all properties and transitions of this rule are in the sheet; a sheet
        // that several rules share is updated after each of them.
        sheet->updateDrawableFlags();

        if (isNew)
            result.add (sheet);
    }

    return StyleSheet::Collection (result);
}

} // namespace orvo::simple_css
