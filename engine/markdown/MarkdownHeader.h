#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** The keys and values of the block between two "---" lines that may open a markdown page:
    its keywords, summary, icon, author and so on, in the order in which they were written.
*/
class MarkdownHeader
{
public:
    struct Item
    {
        juce::String key;
        juce::StringArray values;
    };

    juce::StringArray getKeywords() const                        { return getKeyList ("keywords"); }
    juce::String getFirstKeyword() const                         { return getKeywords()[0]; }
    juce::String getDescription() const                          { return getKeyValue ("summary"); }
    juce::String getIcon() const                                 { return getKeyValue ("icon"); }

    /** The first value of the key; empty when the key is absent. */
    juce::String getKeyValue (const juce::String& key) const     { return getKeyList (key)[0]; }

    /** All values of the key (compared exactly); empty when the key is absent. */
    juce::StringArray getKeyList (const juce::String& key) const
    {
        for (const auto& item : items)
            if (item.key == key)
                return item.values;

        return {};
    }

    /** The first "colour" value after its first character read as hexadecimal ARGB; six
        digits give alpha 0, which the database takes as no colour. Transparent when absent.
    */
    juce::Colour getColour() const;

    /** The header block: "---", one line per key (a list of values one "- " line each), "---". */
    juce::String toString() const;

    /** Copies of the first two items, or an empty header when there are fewer. */
    MarkdownHeader getRequiredItems() const;

    /** Throws a text when the header does not open with "keywords" and a single "summary". */
    void checkValid() const;

    /** The header of the page the URL names (its folder's Readme first), read by the markdown
        parser; empty when there is no such page.
    */
    static MarkdownHeader getHeaderForPage (const juce::File& root, const juce::String& url);

    /** A value as markdown table text: objects, arrays and booleans in back quotes, an empty
        text as two quotes in back quotes.
    */
    static juce::String getMarkdownValueText (const juce::var& value);

    /** The folder's page of that name (".md" added), written from the new-page template first
        when it does not exist; it does not exist afterwards when it could not be written.
    */
    static juce::File createEmptyPage (const juce::File& folder, const juce::String& name, const juce::String& summary);

    /** The author written into new pages. */
    static constexpr const char* defaultAuthor = "ORVO";

    juce::Array<Item> items;
};

} // namespace orvo
