#pragma once

#include "engine/markdown/MarkdownContentProcessor.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class MainController;

/** The instrument's markdown pages as they travel inside the embedded project, kept by the
    main controller and looked up by their "{PROJECT_FOLDER}" reference; also the current
    markdown preview.
*/
class EmbeddedMarkdownDocs
{
public:
    /** The type of the embedded project's documents tree. */
    static inline const juce::Identifier markdownDocsId { "MarkdownDocs" };

    EmbeddedMarkdownDocs();
    ~EmbeddedMarkdownDocs();

    /** Keeps a valid "MarkdownDocs" tree; an invalid tree leaves the stored one. */
    void setEmbeddedMarkdownDocs (const juce::ValueTree& tree);

    /** The text of the page whose "ID" (back slashes read as slashes) equals the reference;
        empty when there is none.
    */
    juce::String getEmbeddedMarkdownContent (const juce::String& reference) const;

    /** A "MarkdownDocs" tree of every "*.md" file below the folder (hidden files left out),
        in the order found; empty for a folder that does not exist.
    */
    static juce::ValueTree createEmbeddedMarkdownDocs (const juce::File& scriptFolder);

    /** The same for the script folder of the controller's file handler. */
    static juce::ValueTree createEmbeddedMarkdownDocs (MainController& mc);

    MarkdownContentProcessor* getCurrentMarkdownPreview() const noexcept   { return currentPreview.get(); }
    void setCurrentMarkdownPreview (MarkdownContentProcessor* preview)     { currentPreview = preview; }

private:
    mutable juce::CriticalSection lock;
    juce::ValueTree markdownDocs;
    juce::WeakReference<MarkdownContentProcessor> currentPreview;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedMarkdownDocs)
};

} // namespace orvo
