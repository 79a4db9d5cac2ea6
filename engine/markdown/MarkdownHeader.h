#pragma once

#include <juce_core/juce_core.h>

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

    /** The folder's page of that name (".md" added), written from the new-page template first
        when it does not exist; it does not exist afterwards when it could not be written.
    */
    static juce::File createEmptyPage (const juce::File& folder, const juce::String& name, const juce::String& summary);

    /** The author written into new pages. */
    static constexpr const char* defaultAuthor = "ORVO";

    juce::Array<Item> items;
};

} // namespace orvo
