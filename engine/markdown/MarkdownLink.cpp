/*
 * Splits the text of a Markdown link into a type, a cleaned url, an anchor and extra data, and
 * maps these back to text, files and page content. The constructor does the sorting, and with an
 * existing root folder it also looks at the disk to tell pages from folders. Urls are lower-cased
 * and hyphenated, so a lookup that misses the plain path searches the folders for entries whose
 * cleaned name matches. Paths made from link text are held against the root, and one that leaves
 * it gives an empty file. The "with" methods return changed copies, while resolveFileOrFolder
 * changes the link itself.
 */
#include "engine/markdown/MarkdownLink.h"

#include "engine/markdown/MarkdownParser.h"

#include <limits>
#include <string>
#include <utility>

namespace orvo
{

namespace
{
    const juce::String iconPrefix ("/images/icon_");
    const juce::String readmeName ("Readme.md");
    // Ends a page's header block. It is found only in text with "\n" line ends, which is why
    // loadContent converts the text first.
    const juce::String headerEnd ("---\n");

    // Takes off one slash only: stored urls start with one, paths below a root do not.
    juce::String dropLeadingSlash (const juce::String& s)
    {
        return s.startsWithChar ('/') ? s.substring (1) : s;
    }

    /** The file at a relative path below the root; empty for an empty root or a path that
        leaves it (".." in a link of a downloaded page must not reach other files).
    */
    juce::File childInside (const juce::File& root, const juce::String& relativePath)
    {
        if (root == juce::File())
            return {};

        // Text that is not valid UTF-8 sends juce::File's separator clean-up into an endless
        // loop: such a path names no file.
        if (! juce::CharPointer_UTF8::isValidString (relativePath.toRawUTF8(), std::numeric_limits<int>::max()))
            return {};

        // After "./" a leading "/" or "~" is not taken for an absolute path or a home folder.
        const auto child = root.getChildFile ("./" + relativePath);
        // The test sees the resolved path: "a/../b" is the root's own "b" and passes, "../b" does
        // not.
        return MarkdownLink::isInside (child, root) ? child : juce::File();
    }

    /** A folder's page: "Readme.md", or the folder's file of that name in other capitals
        ("README.md", "readme.md"); "Readme.md" when there is none.
    */
    juce::File readmeOf (const juce::File& folder)
    {
        const auto preferred = folder.getChildFile (readmeName);

        if (preferred.existsAsFile())
            return preferred;

        auto entries = folder.findChildFiles (juce::File::findFiles, false, "*");
        // The listing order depends on the file system; sorting makes the choice repeatable where
        // "README.md" and "readme.md" both exist.
        entries.sort();

        for (const auto& e : entries)
            if (e.getFileName().equalsIgnoreCase (readmeName))
                return e;

        return preferred;
    }

    /** The entry at a relative path of a link, each part of which names a folder entry by its
        sanitised form ("building" for "BUILDING.md", "changelog-pre-4.0" for
        "changelog-pre-4.0.md", "setup-windows" for "Setup (Windows)"); empty when a part names
        no entry. Links are lower-cased and hyphenated, file names on disk are not.
    */
    juce::File findBySanitisedName (const juce::File& root, const juce::String& relativePath)
    {
        auto current = root;
        bool isFirstPart = true;

        for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", ""))
        {
            // Doubled or leading slashes give empty parts. They are skipped before isFirstPart is
            // used up, so "/intro" still treats "intro" as the first part.
            if (part.isEmpty())
                continue;

            const auto mayHaveLostDigits = std::exchange (isFirstPart, false);

            // ".." would climb upwards, and a file has no entries to search, so either ends the
            // walk.
            if (part == "." || part == ".." || ! current.isDirectory())
                return {};

            // An entry with exactly this name wins over one that matches only after cleaning, and
            // saves listing the folder.
            const auto exact = current.getChildFile (part);

            if (exact.exists())
            {
                current = exact;
                continue;
            }

            auto entries = current.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
            // Two entries can share a cleaned name, as "A b.md" and "a-b.md" do; in sorted order
            // the same one is taken each time.
            entries.sort();
            juce::File found, foundWithoutDigits;
            int numWithoutDigits = 0;

            for (const auto& e : entries)
            {
                // A page's ".md" in any capitals ("INSTALL.MD"): the sanitiser drops only ".md".
                const auto name = e.existsAsFile() && e.hasFileExtension ("md") ? e.getFileNameWithoutExtension()
                                                                                 : e.getFileName();

                // As a part inside a link's path is cleaned (leading digits are kept there).
                if (MarkdownLink::getSanitizedURL (name.removeCharacters ("()[]")) == part)
                {
                    found = e;
                    break;
                }

                // The first part may have begun a link's text, which loses its leading digits
                // and blanks ("01 Intro.md" is "/intro"); taken only when no other entry has the
                // same name without them, so that no page is opened for another.
                if (mayHaveLostDigits && MarkdownLink::getSanitizedFilename (name) == part)
                {
                    foundWithoutDigits = e;
                    ++numWithoutDigits;
                }
            }

            // With "01 Intro.md" and "02 Intro.md" side by side, "/intro" counts two matches and
            // finds nothing.
            if (found == juce::File() && numWithoutDigits == 1)
                found = foundWithoutDigits;

            if (found == juce::File())
                return {};

            current = found;
        }

        // getChildFile can take a part that starts with "~" for a home folder, so the place where
        // the walk ended is checked once more.
        return MarkdownLink::isInside (current, root) ? current : juce::File();
    }
}

//==============================================================================
MarkdownLink::MarkdownLink (const juce::File& rootDirectory, const juce::String& linkText)
    : root (rootDirectory),
      originalString (linkText)
{
    if (linkText.isEmpty())
    {
        type = Invalid;
        return;
    }

    if (linkText.startsWithChar ('#'))
    {
        // The anchor is kept as written, with its "#" and without cleaning, and the url stays
        // empty: such a link points into the current page.
        anchor = linkText;
        type = Anchor;
        return;
    }

    if (linkText.startsWith ("http"))
    {
        // The first ":" belongs to the scheme, so extra data starts at the second: behind
        // "https:", the rest "//host/a.png:50%" splits into "//host/a.png" and "50%". The url is
        // not cleaned, since capitals can matter in a web path.
        const auto scheme = linkText.upToFirstOccurrenceOf (":", true, true);
        const auto rest = linkText.substring (scheme.length());
        url = scheme + rest.upToFirstOccurrenceOf (":", false, false);
        extraString = rest.fromFirstOccurrenceOf (":", false, false);
        type = WebContent;
        return;
    }

    // Tested before the image types, as an icon's url is completed later: toString and toFile add
    // ".png" to it.
    if (linkText.startsWith (iconPrefix))
    {
        url = getSanitizedUrlPath (removeExtraDataFromString (linkText));
        extraString = getExtraDataFromString (linkText);
        type = Icon;
        return;
    }

    // Extra data is cut off before cleaning, because cleaning removes the ":" that marks it.
    // "/docs/My Page.md#Some Part:50%" gives the extra data "50%", the anchor "#some-part" and the
    // url "/docs/my-page".
    extraString = getExtraDataFromString (linkText);
    url = getSanitizedUrlPath (removeExtraDataFromString (linkText));
    anchor = getAnchor (url);
    // Cleaned a second time because a slash in front of the "#" becomes the last character only
    // now: "/docs/#top" leaves "/docs/", which must end as "/docs".
    url = getSanitizedUrlPath (removeAnchor (url));

    const bool hasRoot = root.isDirectory();

    // Images are told by their name alone, so the type is set even when the file does not exist;
    // the disk only fills in the file.
    if (linkText.contains (".svg") || isImageLink (url))
    {
        type = linkText.contains (".svg") ? SVGImage : Image;

        if (hasRoot)
            file = getFileOrReadmeFromFolder (root, url, false);

        return;
    }

    if (hasRoot)
    {
        // Folder mode hands back the folder itself. Without it a folder would come back as its
        // readme and the link would be typed as a File.
        const auto f = getFileOrReadmeFromFolder (root, url, true);

        if (f.isDirectory())
        {
            type = Folder;
            file = f;
        }
        else if (f.existsAsFile())
        {
            type = File;
            file = getFileOrReadmeFromFolder (root, url, false);
        }
        else
        {
            // Nothing was found on disk; resolveFileOrFolder can still settle the type later with
            // another folder.
            type = FileOrFolder;
        }

        return;
    }

    type = FileOrFolder;
}

MarkdownLink MarkdownLink::createWithoutRoot (const juce::String& linkText, Type typeToUse)
{
    MarkdownLink l ({}, linkText);

    // numTypes stands for "keep the type found by parsing". Another value replaces the type only;
    // url, anchor and extra data stay as parsed.
    if (typeToUse != numTypes)
        l.type = typeToUse;

    return l;
}

//==============================================================================
juce::File MarkdownLink::getRootToUse (const juce::File& rootToUse) const
{
    // A folder given by the caller wins over the stored root, but only if it exists.
    return rootToUse.isDirectory() ? rootToUse : root;
}

juce::String MarkdownLink::loadContent (const juce::File& rootToUse) const
{
    if (type == WebContent || type == Icon)
        return {};

    const auto f = toFile (ContentFile, rootToUse);

    if (f.existsAsFile())
        return withUnixLineEnds (f.loadFileAsString());

    return {};
}

juce::String MarkdownLink::toString (Format format, const juce::File& rootToUse) const
{
    const auto r = getRootToUse (rootToUse);

    switch (format)
    {
        case Format::Everything:
            // Joins the parts in the order in which the constructor takes them apart; withRoot
            // relies on this when it parses the link again.
            return url + anchor + (extraString.isNotEmpty() ? ":" + extraString : juce::String());
        case Format::UrlWithAnchor:        return url + anchor;
        case Format::LastPathSegment:      return url.fromLastOccurrenceOf ("/", false, false);
        case Format::SanitizedUrl:         return url;
        case Format::SubPath:              return juce::URL (url).getSubPath (false);
        case Format::Anchor:               return anchor;
        // An empty anchor stays empty, as a substring past the end is empty.
        case Format::AnchorWithoutHash:    return anchor.substring (1);
        case Format::HtmlLink:
        {
            if (type == WebContent)
                return url;

            auto s = url;

            // A File "/docs/intro" with the anchor "#setup" ends as "docs/intro.html#setup", a
            // Folder "/docs" as "docs/index.html".
            if (type == File)        s << ".html";
            else if (type == Folder) s << "/index.html";
            else if (type == Icon)   s << ".png";

            if (anchor.isNotEmpty() && anchor != "#")
                s << anchor;

            return s.substring (1);
        }
        case Format::MarkdownLinkText:
            // Can read from disk: with an existing root, the name is looked up in the page's
            // header.
            return "[" + getNameFromHeader() + "](" + toString (Format::UrlWithAnchor) + ")";
        case Format::MarkdownImageText:    return "!" + toString (Format::MarkdownLinkText, rootToUse);
        case Format::IconName:
            return url.contains (iconPrefix) ? url.fromFirstOccurrenceOf (iconPrefix, false, false) : juce::String();
        case Format::FullContent:          return loadContent (r);
        case Format::ContentWithoutHeader: return getContentWithoutHeader (loadContent (r));
        case Format::ContentHeader:        return getHeaderText (loadContent (r));
        case Format::numFormats:
        default:                           break;
    }

    return {};
}

juce::File MarkdownLink::toFile (FileType fileType, const juce::File& rootToUse) const
{
    // A file already found answers for any fileType while the root is the same. This is how an
    // image whose name on disk has capitals is reached, since the ImageFile case below builds only
    // the plain path.
    if (file.existsAsFile() && rootToUse == root)
        return file;

    const auto r = getRootToUse (rootToUse);

    switch (fileType)
    {
        case HtmlFile:
            // The anchor is part of the HTML link but not of a file name.
            return childInside (r, toString (Format::HtmlLink).upToFirstOccurrenceOf ("#", false, false));
        case ContentFile:
        {
            const auto f = getFileOrReadmeFromFolder (r, url, false);

            if (f.existsAsFile())
                return f;

            const auto folder = getFileOrReadmeFromFolder (r, url, true);

            // The readme's path is returned even if there is no such file, so callers test
            // existsAsFile themselves.
            if (folder != juce::File() && folder.isDirectory())
                return readmeOf (folder);

            // The text as written can be more exact than the cleaned url: "01 a.txt" and "02
            // a.txt" both clean to "a.txt", which the search refuses as ambiguous, while the
            // written name picks one of them.
            if (originalString.contains ("."))
            {
                const auto direct = childInside (r, dropLeadingSlash (originalString));

                if (direct.existsAsFile())
                    return direct;
            }

            return f;
        }
        case Directory:
            return childInside (r, url.substring (1));
        case ImageFile:
            return childInside (r, dropLeadingSlash (url) + (type == Icon ? ".png" : ""));
        case numFileTypes:
        default:
            break;
    }

    return {};
}

juce::String MarkdownLink::getTypeString() const
{
    // Indexed by the type's number: a new type needs its text at the same position.
    static const char* texts[] = { "invalid", "rootless", "fileOrFolder", "file", "folder", "anchor", "web", "icon", "image", "svg" };

    if (juce::isPositiveAndBelow ((int) type, (int) numTypes))
        return texts[(int) type];

    return {};
}

juce::String MarkdownLink::getHtmlStringForBaseURL (const juce::String& baseURL) const
{
    // The HTML link has lost its leading slash, so a base address has to bring its own at the end.
    return baseURL + toString (Format::HtmlLink);
}

juce::String MarkdownLink::getEditLink (bool urlOnly) const
{
    // "index.html" has to be replaced first; the other way round, a folder's page would turn into
    // "index.md" instead of "Readme.md".
    const auto address = getHtmlStringForBaseURL (editBaseAddress).replace ("index.html", "Readme.md").replace (".html", ".md");
    return urlOnly ? address : " [Edit on GitHub](" + address + ")";
}

MarkdownHeader MarkdownLink::getHeaderFromFile (const juce::File& rootToUse) const
{
    // Only the header block goes to the parser, so asking for a name does not parse the whole
    // page.
    MarkdownParser parser (toString (Format::ContentHeader, rootToUse));
    parser.parse();
    return parser.getHeader();
}

juce::String MarkdownLink::getNameFromHeader() const
{
    if (root.isDirectory())
    {
        const auto name = getHeaderFromFile (root).getFirstKeyword();

        if (name.isNotEmpty())
            return name;
    }

    // Used without a root folder or without a keyword in the header: "/docs/audio-setup" gives
    // "Audio Setup".
    return getPrettyFileName();
}

juce::String MarkdownLink::getPrettyFileName() const
{
    return getPrettyName (toString (Format::LastPathSegment));
}

//==============================================================================
bool MarkdownLink::isChildOf (const MarkdownLink& parent) const
{
    if (parent.type != FileOrFolder && parent.type != Folder)
        return false;

    // A prefix test on the text, by which a folder is also a child of itself.
    return url.startsWith (parent.url);
}

bool MarkdownLink::isImageType() const noexcept
{
    return type == WebContent || type == Icon || type == Image || type == SVGImage;
}

bool MarkdownLink::fileExists() const
{
    switch (type)
    {
        case File: case Folder: case Image: case SVGImage:
            return toFile (ContentFile, root).existsAsFile();
        case Anchor: case WebContent: case Icon:
            // Answered without a look at the disk or the network.
            return true;
        // A FileOrFolder link counts as missing until resolveFileOrFolder has given it a type.
        default:
            return false;
    }
}

bool MarkdownLink::fileExists (const juce::File& rootToUse) const
{
    // Unlike the overload without a root, this one asks for a file below a folder, which web and
    // icon links do not name.
    if (type == WebContent || type == Icon)
        return false;

    return toFile (ContentFile, rootToUse).existsAsFile();
}

//==============================================================================
MarkdownLink MarkdownLink::withRoot (const juce::File& newRoot, bool reparse) const
{
    if (reparse)
    {
        // Parsing again finds type and file anew below the new root. The attached text is not part
        // of the link's text and has to be carried over by hand.
        MarkdownLink l (newRoot, toString (Format::Everything));
        l.attachedText = attachedText;
        return l;
    }

    auto copy = *this;
    // Only the root changes here; type and file remain those found with the old one.
    copy.root = newRoot;
    return copy;
}

MarkdownLink MarkdownLink::withAnchor (const juce::String& newAnchor) const
{
    auto copy = *this;
    // Adds a missing "#", as the other methods expect the anchor to include it; an empty text
    // removes the anchor.
    copy.anchor = (newAnchor.isNotEmpty() && ! newAnchor.startsWithChar ('#')) ? "#" + newAnchor : newAnchor;
    return copy;
}

MarkdownLink MarkdownLink::withExtraData (const juce::String& newExtraData) const
{
    auto copy = *this;
    // The ":" is not stored, because toString puts one in front of the extra data.
    copy.extraString = newExtraData.startsWithChar (':') ? newExtraData.substring (1) : newExtraData;
    return copy;
}

MarkdownLink MarkdownLink::withAttachedText (const juce::String& text) const
{
    auto copy = *this;
    copy.attachedText = text;
    return copy;
}

MarkdownLink MarkdownLink::getChildUrl (const juce::String& childName, bool asAnchor) const
{
    // The constructor cleans the joined text, so the child "My Page" of "/docs" becomes
    // "/docs/my-page". Extra data is not passed on.
    return MarkdownLink (root, toString (Format::UrlWithAnchor) + (asAnchor ? "#" : "/") + childName);
}

MarkdownLink MarkdownLink::getChildUrlWithRoot (const juce::String& childName, bool asAnchor) const
{
    return MarkdownLink (root, toString (Format::UrlWithAnchor)).getChildUrl (childName, asAnchor);
}

MarkdownLink MarkdownLink::getParentUrl() const
{
    // The parent of a headline is its page: "/docs/intro#setup" gives "/docs/intro".
    if (type == File && anchor.isNotEmpty())
        return MarkdownLink (root, url);

    if (type == File || type == Folder)
    {
        // The root itself is "/", not the "." of a relative path.
        const auto parentPath = file.getParentDirectory().getRelativePathFrom (root).replaceCharacter ('\\', '/');
        return MarkdownLink (root, parentPath == "." ? juce::String ("/") : parentPath);
    }

    return {};
}

bool MarkdownLink::resolveFileOrFolder (const juce::File& parentDirectory)
{
    if (type != FileOrFolder)
        return true;

    const auto r = getRootToUse (parentDirectory);
    // Only the last part of the url is looked up, so the caller passes the folder that directly
    // holds the entry, not the root of the documentation.
    const auto name = toString (Format::LastPathSegment);

    auto candidate = getFolderReadmeFile (r, name);

    if (! candidate.existsAsFile())
        candidate = getFileOrReadmeFromFolder (r, name, false);

    if (! candidate.existsAsFile())
    {
        // The type stays FileOrFolder, so the call can be repeated with another folder.
        file = juce::File();
        return false;
    }

    file = candidate;
    // A folder is recognised by its readme, and file then holds that readme, whereas the
    // constructor stores the folder itself.
    type = isReadme (candidate) ? Folder : File;
    return true;
}

//==============================================================================
juce::String MarkdownLink::removeExtraData (const juce::String& s)
{
    // Digits and blanks go only from the very start: "01 Intro (new)" becomes "Intro new", while
    // "/01 Intro" keeps its number behind the slash.
    return s.replaceCharacter ('\\', '/')
            .trimCharactersAtStart ("01234567890 ")
            .removeCharacters ("()[]");
}

juce::String MarkdownLink::getSanitizedURL (const juce::String& s)
{
    auto r = s.removeCharacters ("():,;?");

    if (r.isNotEmpty() && r.endsWithChar ('/'))
        r = r.dropLastCharacters (1);

    // ".md" is removed wherever it stands, as an anchor may follow it: "Page.md#Top" becomes
    // "page#top". This happens before lower-casing, so ".MD" is kept, as ".md".
    return r.replace (".md", "").replaceCharacter (' ', '-').toLowerCase();
}

juce::String MarkdownLink::getSanitizedAnchor (const juce::String& text)
{
    // A link cleans the text behind its "#" as it cleans its path (and cuts it at a ":"): the
    // anchor is the form that comes through that unchanged, so that a link built from a page
    // and a headline's anchor opens at that headline.
    auto anchor = "#" + (text.startsWithChar ('#') ? text.substring (1) : text).toLowerCase().replaceCharacter (' ', '-');

    // One pass may not be enough, since removing ".md" can form a new one: "#a.m.mdd" becomes
    // "#a.md" and then "#a". The loop stops when a pass changes nothing.
    for (;;)
    {
        const auto cleaned = getSanitizedFilename (anchor);

        if (cleaned == anchor || ! cleaned.startsWithChar ('#'))
            return anchor;

        anchor = cleaned;
    }
}

juce::String MarkdownLink::getSanitizedFilename (const juce::String& s)
{
    if (s.startsWith ("http"))
        return s;

    return getSanitizedURL (removeExtraData (s));
}

juce::String MarkdownLink::getSanitizedUrlPath (const juce::String& s)
{
    auto r = getSanitizedFilename (s);
    // Cleaning takes the only slash from "/"; it is put back here, so the root and an empty text
    // both give "/".
    return r.startsWithChar ('/') ? r : "/" + r;
}

juce::String MarkdownLink::getAnchor (const juce::String& s)        { return s.contains ("#") ? s.fromFirstOccurrenceOf ("#", true, false) : juce::String(); }
juce::String MarkdownLink::removeAnchor (const juce::String& s)     { return s.upToFirstOccurrenceOf ("#", false, false); }
// Without a ":" this gives an empty text and removeExtraDataFromString the whole one, so neither
// needs a test beforehand.
juce::String MarkdownLink::getExtraDataFromString (const juce::String& s)    { return s.fromFirstOccurrenceOf (":", false, false); }
juce::String MarkdownLink::removeExtraDataFromString (const juce::String& s) { return s.upToFirstOccurrenceOf (":", false, false); }

juce::String MarkdownLink::getLastPathSegment (const juce::String& s)
{
    return s.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("#", false, false);
}

juce::String MarkdownLink::withUnixLineEnds (const juce::String& text)
{
    if (! text.contains ("\r\n"))
        return text;

    // A "\r" byte is never part of a longer UTF-8 sequence, so bytes can be dropped as they are.
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();
    std::string result;
    result.reserve (numBytes);

    // Drops a "\r" only in front of a "\n": "a\r\nb\rc" becomes "a\nb\rc". The test of i + 1 stops
    // the look ahead at the last byte.
    for (size_t i = 0; i < numBytes; ++i)
        if (! (bytes[i] == '\r' && i + 1 < numBytes && bytes[i + 1] == '\n'))
            result.push_back (bytes[i]);

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

juce::String MarkdownLink::getContentWithoutHeader (const juce::String& text)
{
    // Cuts at the last headerEnd, the same place up to which getHeaderText reads; a text without
    // one is all content.
    return text.contains (headerEnd) ? text.fromLastOccurrenceOf (headerEnd, false, false) : text;
}

juce::String MarkdownLink::getHeaderText (const juce::String& text)
{
    if (! text.contains ("---"))
        return {};

    return text.upToLastOccurrenceOf (headerEnd, true, false);
}

bool MarkdownLink::isImageLink (const juce::String& s)
{
    // endsWith minds capitals: a mixed form such as ".Png" matches only once the url is
    // lower-cased, as it is in the constructor.
    for (auto* ext : { ".jpg", ".JPG", ".gif", ".GIF", ".png", ".PNG" })
        if (s.endsWith (ext))
            return true;

    return false;
}

bool MarkdownLink::isInside (const juce::File& f, const juce::File& root)
{
    // On the resolved paths: juce::File::isAChildOf walks the parents and does not end for
    // some paths made of outside text.
    const auto rootPath = root.getFullPathName();

    // An empty root would leave just the separator as the prefix below, and on systems where full
    // paths start with it every path would match.
    if (rootPath.isEmpty())
        return false;

    const auto path = f.getFullPathName();
    // The separator behind the root keeps "/docs-old" from counting as inside "/docs". Trimming
    // first covers a root that already ends in one, such as "/". The root counts as inside itself.
    return path == rootPath || path.startsWith (rootPath.trimCharactersAtEnd (juce::File::getSeparatorString()) + juce::File::getSeparatorString());
}

bool MarkdownLink::isReadme (const juce::File& f)
{
    return f.getFileNameWithoutExtension().toLowerCase() == "readme";
}

juce::String MarkdownLink::getChildLinkString (const juce::String& parentUrl, const juce::String& childName, bool asAnchor)
{
    // An anchor of the parent is dropped first: "/docs#top" with the child "My Page" gives
    // "/docs/my-page".
    return parentUrl.upToFirstOccurrenceOf ("#", false, false) + (asAnchor ? "#" : "/") + getSanitizedFilename (childName);
}

juce::File MarkdownLink::getFolderReadmeFile (const juce::File& root, const juce::String& url)
{
    const auto folder = getFileOrReadmeFromFolder (root, url, true);
    // Folder mode can also answer with a page's file, hence the test for a directory.
    return folder != juce::File() && folder.isDirectory() ? readmeOf (folder) : juce::File();
}

juce::File MarkdownLink::getExistingPageFile (const juce::File& root, const juce::String& url)
{
    const auto readme = getFolderReadmeFile (root, url);

    if (readme.existsAsFile())
        return readme;

    const auto page = getFileOrReadmeFromFolder (root, url, false);
    // The lookup may name a page that does not exist; here that becomes an empty file.
    return page.existsAsFile() ? page : juce::File();
}

float MarkdownLink::getSizeFromExtraData (const juce::String& s)
{
    // The minus sign marks a share: "50%" gives -0.5, which updateWidthFromURL multiplies by the
    // negated value.
    if (s.contains ("%"))
        return s.upToFirstOccurrenceOf ("%", false, false).getFloatValue() / -100.0f;

    if (s.contains ("px"))
        return s.upToFirstOccurrenceOf ("px", false, false).getFloatValue();

    return s.getFloatValue();
}

juce::String MarkdownLink::getPrettyName (const juce::String& s)
{
    // Hyphens become blanks first, so that the loop sees the word starts: "audio-setup" ends as
    // "Audio Setup".
    auto r = s.replaceCharacter ('-', ' ');
    juce::String result;
    bool startOfWord = true;

    for (auto c : r)
    {
        result << juce::String::charToString (startOfWord ? juce::CharacterFunctions::toUpperCase (c) : c);
        startOfWord = (c == ' ');
    }

    return result;
}

juce::File MarkdownLink::getFileOrReadmeFromFolder (const juce::File& root, const juce::String& url, bool folderMode)
{
    const auto child = childInside (root, dropLeadingSlash (url));

    if (child == juce::File())
        return {};

    // In folder mode the caller gets the folder itself, otherwise the page that stands for it.
    if (child.isDirectory())
        return folderMode ? child : readmeOf (child);

    if (! child.existsAsFile())
    {
        // Not withFileExtension: it makes the sibling with getChildFile, which takes a name
        // starting with "~" for a home folder and so leaves the root.
        const auto page = child.getParentDirectory().getChildFile ("./" + child.getFileNameWithoutExtension() + ".md");

        if (! MarkdownLink::isInside (page, root))
            return {};

        if (page.existsAsFile())
            return page;

        // The page of a file name with capitals, dots or blanks, named by its sanitised form.
        const auto named = findBySanitisedName (root, dropLeadingSlash (url));

        if (named.isDirectory())
            return folderMode ? named : readmeOf (named);

        // With no match at all, the path where the page would be is returned, so a result that is
        // not empty may still not exist.
        return named.existsAsFile() ? named : page;
    }

    return child;
}

} // namespace orvo
