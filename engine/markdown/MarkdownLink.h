#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

class MarkdownHeader;

/** The name of one target of the documentation: a page, a folder of pages, an anchor, an
    image, an icon or a web address.

    A link is built from the documentation's root folder and the text written in a document;
    the text is split, sanitised into a canonical URL, classified and, when the root is a real
    folder, resolved to a file. Links are plain values compared by their canonical text.
*/
class MarkdownLink
{
public:
    enum Type
    {
        Invalid = 0,
        Rootless,
        FileOrFolder,
        File,
        Folder,
        Anchor,
        WebContent,
        Icon,
        Image,
        SVGImage,
        numTypes
    };

    /** The text forms of a link; a scoped enumeration, as Anchor names a Type too. */
    enum class Format
    {
        Everything = 0,
        UrlWithAnchor,
        LastPathSegment,
        SanitizedUrl,
        SubPath,
        Anchor,
        AnchorWithoutHash,
        HtmlLink,
        MarkdownLinkText,
        MarkdownImageText,
        IconName,
        FullContent,
        ContentWithoutHeader,
        ContentHeader,
        numFormats
    };

    enum FileType
    {
        HtmlFile = 0,
        ContentFile,
        Directory,
        ImageFile,
        numFileTypes
    };

    /** The invalid link. */
    MarkdownLink() = default;

    /** Splits, sanitises, classifies and, with an existing root folder, resolves the text. */
    MarkdownLink (const juce::File& rootDirectory, const juce::String& linkText);

    /** A link with an empty root; a type other than numTypes replaces the classified one. */
    static MarkdownLink createWithoutRoot (const juce::String& linkText, Type typeToUse = numTypes);

    //==============================================================================
    /** The link in one of its text forms; the given root is used where it is an existing
        folder, else the link's own. MarkdownLinkText and MarkdownImageText take the title from
        getNameFromHeader(). A format outside the list gives an empty text.
    */
    juce::String toString (Format format, const juce::File& rootToUse = {}) const;

    /** The file of one kind for the link; a kind outside the list gives an empty path. */
    juce::File toFile (FileType fileType, const juce::File& rootToUse = {}) const;

    juce::File getMarkdownFile (const juce::File& rootToUse) const   { return toFile (ContentFile, rootToUse); }
    juce::File getImageFile (const juce::File& rootToUse) const      { return toFile (ImageFile, rootToUse); }
    juce::File getDirectory (const juce::File& rootToUse) const      { return toFile (Directory, rootToUse); }

    juce::String getTypeString() const;

    /** The base followed by the HtmlLink form. */
    juce::String getHtmlStringForBaseURL (const juce::String& baseURL) const;

    /** Where the page's source is edited in the documentation repository: the address alone,
        or " [Edit on GitHub](address)".
    */
    juce::String getEditLink (bool urlOnly = true) const;

    /** The documentation repository's file-editing address, ending in "/". */
    static constexpr const char* editBaseAddress = "https://github.com/orvo-audio/orvo-docs/edit/main/";

    /** The header of the page, read by the markdown parser from the ContentHeader form. */
    MarkdownHeader getHeaderFromFile (const juce::File& rootToUse) const;

    /** With a root folder the page's first keyword; else, or when it has none, the pretty
        form of the last path segment.
    */
    juce::String getNameFromHeader() const;
    juce::String getPrettyFileName() const;

    //==============================================================================
    /** Links are equal when their Everything forms are. */
    bool operator== (const MarkdownLink& other) const   { return toString (Format::Everything) == other.toString (Format::Everything); }
    bool operator!= (const MarkdownLink& other) const   { return ! (*this == other); }

    bool isSamePage (const MarkdownLink& other) const noexcept  { return url == other.url; }
    bool isChildOf (const MarkdownLink& parent) const;
    bool isImageType() const noexcept;

    /** Whether the content file exists under the link's own root (always true for anchors,
        web links and icons).
    */
    bool fileExists() const;

    /** Whether the content file exists under the given root (never for web links and icons). */
    bool fileExists (const juce::File& rootToUse) const;

    juce::String getExtraData() const        { return extraString; }
    Type getType() const noexcept            { return type; }
    void setType (Type newType) noexcept     { type = newType; }
    juce::File getRoot() const               { return root; }

    //==============================================================================
    MarkdownLink withRoot (const juce::File& newRoot, bool reparse) const;
    MarkdownLink withAnchor (const juce::String& newAnchor) const;
    MarkdownLink withExtraData (const juce::String& newExtraData) const;
    MarkdownLink withAttachedText (const juce::String& text) const;

    /** The link of the same root to the child name below this page ("/") or as its anchor. */
    MarkdownLink getChildUrl (const juce::String& childName, bool asAnchor = false) const;

    /** The same, with this link first built again from its root and UrlWithAnchor form. */
    MarkdownLink getChildUrlWithRoot (const juce::String& childName, bool asAnchor = false) const;

    /** A page with an anchor gives the page; a page without one or a folder gives its parent
        folder; every other type gives the invalid link.
    */
    MarkdownLink getParentUrl() const;

    /** Settles an unresolved page against the folder: false, with no file, when neither the
        name's folder page nor its page exists.
    */
    bool resolveFileOrFolder (const juce::File& parentDirectory = {});
    juce::String getAttachedText() const     { return attachedText; }

    /** The anchor of a headline text: "#", then the text lower-cased with blanks as "-" and
        cleaned as a link cleans what follows its "#" (so a link to it keeps it whole).
    */
    static juce::String getSanitizedAnchor (const juce::String& text);

    //==============================================================================
    static juce::String removeExtraData (const juce::String& s);
    static juce::String getSanitizedURL (const juce::String& s);
    static juce::String getSanitizedFilename (const juce::String& s);
    static juce::String getSanitizedUrlPath (const juce::String& s);
    static juce::String getAnchor (const juce::String& s);
    static juce::String removeAnchor (const juce::String& s);
    static juce::String getExtraDataFromString (const juce::String& s);
    static juce::String removeExtraDataFromString (const juce::String& s);
    static juce::String getLastPathSegment (const juce::String& s);
    static juce::String getContentWithoutHeader (const juce::String& text);

    /** The text with every "\r\n" made "\n", in one pass: JUCE's replace copies the rest of
        the text at each hit, which made a page of many Windows line ends quadratic to read.
    */
    static juce::String withUnixLineEnds (const juce::String& text);
    static juce::String getHeaderText (const juce::String& text);
    static bool isImageLink (const juce::String& s);
    static bool isReadme (const juce::File& f);

    /** The parent URL without its anchor, then "#" or "/", then the child name sanitised. */
    static juce::String getChildLinkString (const juce::String& parentUrl, const juce::String& childName, bool asAnchor);

    /** The "Readme.md" of the URL's folder; an empty path when the URL names no folder. */
    static juce::File getFolderReadmeFile (const juce::File& root, const juce::String& url);

    /** The folder page when it exists, else the page file when it exists, else an empty path. */
    static juce::File getExistingPageFile (const juce::File& root, const juce::String& url);

    /** Whether the file is the folder or lies below it. */
    static bool isInside (const juce::File& f, const juce::File& root);

    /** A percentage gives minus its hundredth (a share of the available width), a number with
        or without "px" that number; unreadable text gives 0.
    */
    static float getSizeFromExtraData (const juce::String& s);

    /** Dashes become blanks and every word starts upper case. */
    static juce::String getPrettyName (const juce::String& s);

    /** The child of the root at the URL: in file mode a folder gives its "Readme.md"; a missing
        file is looked for with the extension ".md".
    */
    static juce::File getFileOrReadmeFromFolder (const juce::File& root, const juce::String& url, bool folderMode);

private:
    juce::File getRootToUse (const juce::File& rootToUse) const;
    juce::String loadContent (const juce::File& rootToUse) const;

    juce::File root;
    Type type = Invalid;
    juce::String originalString;
    juce::String url;
    juce::String anchor;
    juce::String extraString;
    juce::String attachedText;
    juce::File file;

    JUCE_LEAK_DETECTOR (MarkdownLink)
};

} // namespace orvo
