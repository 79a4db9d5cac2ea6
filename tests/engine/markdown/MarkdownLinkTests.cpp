/*
 * Checks how a link text is split into address, anchor and extra data, classified, and turned into
 * addresses, files, names and page contents. A link made without a root is judged by its text
 * alone, so a page path stays FileOrFolder; with a root, the files on disk decide between File and
 * Folder. The tests with a root write their pages into a test folder first, because the type is
 * already settled when the link is constructed. Further tests hold file access inside the root and
 * cover moving to child and parent links.
 */
#include "engine/markdown/MarkdownLink.h"

#include "tests/engine/markdown/DocsTestFolder.h"

#include <gtest/gtest.h>

namespace orvo
{

using Format = MarkdownLink::Format;

TEST (MarkdownLink, LinkTextsAreSplitSanitisedAndClassified)
{
    struct Case { const char* text; const char* url; const char* anchor; const char* extra; MarkdownLink::Type type; };

    // A page path gets a leading slash, lower case and hyphens for blanks, and loses its brackets
    // and ".md". An anchor after a page is lowered as well, but one that stands alone keeps its
    // case, and so does a web address. The part after a closing colon is extra data; the colon of
    // "https:" is not taken for one. An "icon_" name without an extension is an Icon.
    const Case cases[] = {
        { "Getting Started/01 Intro (old).md#First Steps", "/getting-started/01-intro-old", "#first-steps", "", MarkdownLink::FileOrFolder },
        { "#Print",                   "",                  "#Print", "",      MarkdownLink::Anchor },
        { "page#Print",               "/page",             "#print", "",      MarkdownLink::FileOrFolder },
        { "https://Example.com/A.png:300px", "https://Example.com/A.png", "", "300px", MarkdownLink::WebContent },
        { "/images/icon_warning:64px", "/images/icon_warning", "", "64px",   MarkdownLink::Icon },
        { "/images/pic.png",          "/images/pic.png",   "",       "",      MarkdownLink::Image },
        { "/images/drawing.svg:50%",  "/images/drawing.svg", "",     "50%",   MarkdownLink::SVGImage },
        { "",                         "",                  "",       "",      MarkdownLink::Invalid },
    };

    for (const auto& c : cases)
    {
        const MarkdownLink l ({}, c.text);
        SCOPED_TRACE (c.text);
        EXPECT_EQ (l.toString (Format::SanitizedUrl), juce::String (c.url));
        EXPECT_EQ (l.toString (Format::Anchor), juce::String (c.anchor));
        EXPECT_EQ (l.getExtraData(), juce::String (c.extra));
        EXPECT_EQ (l.getType(), c.type);
    }

    // A default-constructed link is invalid, like one made from an empty text.
    EXPECT_EQ (MarkdownLink().getTypeString(), "invalid");
}

TEST (MarkdownLink, LinksOnAFolderResolveToPagesAndFolders)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/Readme.md", "folder page");
    docs.write ("guide/setup.md", "setup page");

    // "/guide" is a directory with a Readme.md and becomes a Folder; "/guide/setup" matches a .md
    // file and becomes a File.
    const MarkdownLink folder (docs.folder, "/guide");
    const MarkdownLink page (docs.folder, "/guide/setup#x");
    const MarkdownLink missing (docs.folder, "/nothing");

    EXPECT_EQ (folder.getType(), MarkdownLink::Folder);
    // A folder's page is the index.html inside it, while a page gets ".html" in front of its
    // anchor.
    EXPECT_EQ (folder.toString (Format::HtmlLink), "guide/index.html");
    EXPECT_EQ (folder.toString (Format::FullContent), "folder page");

    EXPECT_EQ (page.getType(), MarkdownLink::File);
    EXPECT_EQ (page.toString (Format::HtmlLink), "guide/setup.html#x");
    EXPECT_EQ (page.toString (Format::FullContent), "setup page");

    // With nothing on disk to match, the type stays open.
    EXPECT_EQ (missing.getType(), MarkdownLink::FileOrFolder);
    EXPECT_FALSE (missing.fileExists (docs.folder));
}

TEST (MarkdownLink, HtmlFormsDropTheLeadingCharacterAndABareAnchor)
{
    // Only the first character goes, here the "#"; in the next case it is the slash, and the "#"
    // with nothing behind it is dropped as well.
    EXPECT_EQ (MarkdownLink ({}, "#intro").toString (Format::HtmlLink), "intro");

    auto file = MarkdownLink::createWithoutRoot ("/a/b#", MarkdownLink::File);
    EXPECT_EQ (file.toString (Format::HtmlLink), "a/b.html");

    const MarkdownLink icon ({}, "/images/icon_warning:64px");
    EXPECT_EQ (icon.toString (Format::IconName), "warning");
    // The icon's address gets ".png" and loses its size.
    EXPECT_EQ (icon.toString (Format::HtmlLink), "images/icon_warning.png");
}

TEST (MarkdownLink, LinksThatDifferOnlyInTheirRootAreEqual)
{
    testing::DocsTestFolder docs;
    EXPECT_EQ (MarkdownLink (docs.folder, "/a/b"), MarkdownLink ({}, "/a/b"));
    EXPECT_NE (MarkdownLink ({}, "/a/b"), MarkdownLink ({}, "/a/c"));
}

TEST (MarkdownLink, ChildOfNeedsAFolderParent)
{
    // Both parents have the same address and differ in type alone, so the type decides the answer.
    const auto folder = MarkdownLink::createWithoutRoot ("/a", MarkdownLink::Folder);
    const auto file = MarkdownLink::createWithoutRoot ("/a", MarkdownLink::File);
    const MarkdownLink child ({}, "/a/b");

    EXPECT_TRUE (child.isChildOf (folder));
    EXPECT_FALSE (child.isChildOf (file));
}

TEST (MarkdownLink, SizesFromExtraData)
{
    struct Case { const char* text; float size; };
    // A percentage comes back as a negative fraction, which keeps -0.5 apart from a size in
    // pixels. Text without a number gives 0.
    const Case cases[] = { { "64px", 64.0f }, { "50%", -0.5f }, { "120", 120.0f }, { "wide", 0.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (MarkdownLink::getSizeFromExtraData (c.text), c.size) << c.text;
}

TEST (MarkdownLink, HeaderAndBodyAreSplitAtTheLastRuler)
{
    // The split is at the last "---" and not at the one that closes the header, so "body" falls
    // into the header part. Joined again, the two parts give the whole text.
    const juce::String text ("---\nkeywords: a\n---\nbody\n---\nmore");
    EXPECT_EQ (MarkdownLink::getContentWithoutHeader (text), "more");
    EXPECT_EQ (MarkdownLink::getHeaderText (text), "---\nkeywords: a\n---\nbody\n---\n");
    EXPECT_EQ (MarkdownLink::getPrettyName ("getting-started"), "Getting Started");
}

TEST (MarkdownLink, APathThatLeavesTheRootReadsNoFile)
{
    testing::DocsTestFolder docs;
    // The root is a subfolder here, so secret.md exists on disk just outside it. The empty results
    // below therefore come from the path leaving the root, not from a missing file.
    const auto inner = docs.folder.getChildFile ("docs");
    inner.createDirectory();
    docs.write ("secret.md", "outside the documentation");

    const MarkdownLink link (inner, "/../secret.md");

    EXPECT_EQ (link.toString (Format::FullContent), juce::String());
    EXPECT_FALSE (link.fileExists (inner));
    EXPECT_EQ (link.toFile (MarkdownLink::ImageFile), juce::File());
}

TEST (MarkdownLink, ATextThatIsNotUtf8NamesNoFile)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/Readme.md", "page");

    // The byte f5 cannot occur in UTF-8. The page named by the rest of the path exists, so an
    // empty content shows that the text was refused as a whole. The -1 leaves out the closing
    // zero.
    const char bytes[] = ".\xf5//./guide/Readme.md";
    const MarkdownLink link (docs.folder, juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + sizeof (bytes) - 1)));

    EXPECT_EQ (link.toString (Format::FullContent), juce::String());
}

TEST (MarkdownLink, ANameStartingWithATildeStaysInsideTheRoot)
{
    // juce::File takes a name that starts with "~" for a home folder: the page with the
    // extension added must still be the sibling inside the root.
    testing::DocsTestFolder docs;
    const auto root = docs.folder.getChildFile ("docs");
    docs.write ("docs/guide/~notes.md", "notes");

    for (auto* text : { "/guide/~notes", "/..u../~~~9", "/~", "/guide/~root" })
    {
        SCOPED_TRACE (text);
        const MarkdownLink link (root, text);

        // Goes through each file type up to the count at the end of the enum. A link may answer
        // with no file at all, but a file it does name must lie inside the root.
        for (int t = 0; t < (int) MarkdownLink::numFileTypes; ++t)
        {
            const auto f = link.toFile ((MarkdownLink::FileType) t);
            EXPECT_TRUE (f == juce::File() || MarkdownLink::isInside (f, root)) << t << ": " << f.getFullPathName();
        }
    }

    EXPECT_EQ (MarkdownLink (root, "/guide/~notes").toString (Format::FullContent), "notes");

    // At the top of the root too: a path that starts with "~" is not a home folder there.
    docs.write ("docs/~top.md", "top");
    EXPECT_EQ (MarkdownLink (root, "/~top").toString (Format::FullContent), "top");
    // The "./" keeps getChildFile from taking "~top" for an absolute path.
    EXPECT_EQ (MarkdownLink (root, "/~top").toFile (MarkdownLink::Directory), root.getChildFile ("./~top"));
}

} // namespace orvo

namespace orvo
{

TEST (MarkdownLink, ChildAndParentLinksStayOnTheRoot)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/setup.md", "# Setup");
    docs.write ("guide/Readme.md", "---\nkeywords: The Guide\nsummary: s\n---\n");

    const MarkdownLink guide (docs.folder, "/guide");
    // The name is sanitised to "setup" and looked up under the same root, which makes the child a
    // File straight away.
    const auto setup = guide.getChildUrl ("Setup");
    EXPECT_EQ (setup.getType(), MarkdownLink::File);
    EXPECT_EQ (setup.toString (Format::UrlWithAnchor), "/guide/setup");
    // With true the name becomes an anchor on the page itself instead of a path below it.
    EXPECT_EQ (guide.getChildUrlWithRoot ("Intro", true).toString (Format::UrlWithAnchor), "/guide#intro");

    // Going up first drops the anchor, then the last part of the path, and ends at "/". A web
    // address has no parent.
    EXPECT_EQ (setup.withAnchor ("x").getParentUrl().toString (Format::UrlWithAnchor), "/guide/setup");
    EXPECT_EQ (setup.getParentUrl().toString (Format::UrlWithAnchor), "/guide");
    EXPECT_EQ (guide.getParentUrl().toString (Format::UrlWithAnchor), "/");
    EXPECT_EQ (MarkdownLink ({}, "http://a.b").getParentUrl().getType(), MarkdownLink::Invalid);

    // The old anchor is removed before the child is appended; otherwise the new part would land
    // behind "#old".
    EXPECT_EQ (MarkdownLink::getChildLinkString ("/guide#old", "Set Up", false), "/guide/set-up");
    EXPECT_EQ (MarkdownLink::getChildLinkString ("/guide", "Intro", true), "/guide#intro");
}

TEST (MarkdownLink, NamesComeFromThePageHeaderOrTheFileName)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/Readme.md", "---\nkeywords: The Guide\nsummary: s\n---\n");
    docs.write ("getting-started.md", "no header");

    // The first keyword of the page's header wins. A page without a header gets its file name in
    // readable form, and so does a link without a root, which has no page to read: "Guide" instead
    // of "The Guide".
    EXPECT_EQ (MarkdownLink (docs.folder, "/guide").getNameFromHeader(), "The Guide");
    EXPECT_EQ (MarkdownLink (docs.folder, "/getting-started").getNameFromHeader(), "Getting Started");
    EXPECT_EQ (MarkdownLink ({}, "/guide").getNameFromHeader(), "Guide");
    EXPECT_EQ (MarkdownLink ({}, "/getting-started").getPrettyFileName(), "Getting Started");

    // Markdown links to a page are titled the same way.
    EXPECT_EQ (MarkdownLink (docs.folder, "/guide").toString (Format::MarkdownLinkText), "[The Guide](/guide)");
    EXPECT_EQ (MarkdownLink (docs.folder, "/getting-started#a").toString (Format::MarkdownImageText), "![Getting Started](/getting-started#a)");
}

TEST (MarkdownLink, TheEditLinkNamesTheMarkdownSource)
{
    const auto folder = MarkdownLink::createWithoutRoot ("/guide", MarkdownLink::Folder);
    const auto page = MarkdownLink::createWithoutRoot ("/guide/setup#intro", MarkdownLink::File);
    const juce::String base (MarkdownLink::editBaseAddress);

    // The path is appended without a slash of its own, so the base has to end with one.
    EXPECT_TRUE (base.endsWithChar ('/'));
    EXPECT_EQ (folder.getEditLink(), base + "guide/Readme.md");
    EXPECT_EQ (page.getEditLink(), base + "guide/setup.md#intro");
    // With false the address comes wrapped as a Markdown link, with a blank in front so that it
    // can follow other text.
    EXPECT_EQ (page.getEditLink (false), " [Edit on GitHub](" + base + "guide/setup.md#intro)");
    EXPECT_EQ (page.getHtmlStringForBaseURL ("https://x/"), "https://x/guide/setup.html#intro");
}

TEST (MarkdownLink, AnUnresolvedPageIsSettledAgainstItsFolder)
{
    testing::DocsTestFolder docs;
    docs.write ("sub/page.md", "# Page");
    docs.write ("sub/section/Readme.md", "# Section");

    auto page = MarkdownLink::createWithoutRoot ("/page");
    ASSERT_EQ (page.getType(), MarkdownLink::FileOrFolder);
    // The path is tried below the given folder, and the link remembers that folder: toFile finds
    // sub/page.md without being told the root again.
    EXPECT_TRUE (page.resolveFileOrFolder (docs.folder.getChildFile ("sub")));
    EXPECT_EQ (page.getType(), MarkdownLink::File);
    EXPECT_EQ (page.toFile (MarkdownLink::ContentFile), docs.folder.getChildFile ("sub/page.md"));

    auto section = MarkdownLink::createWithoutRoot ("/section");
    EXPECT_TRUE (section.resolveFileOrFolder (docs.folder.getChildFile ("sub")));
    EXPECT_EQ (section.getType(), MarkdownLink::Folder);

    auto missing = MarkdownLink::createWithoutRoot ("/missing");
    // A failed attempt leaves the link as it was.
    EXPECT_FALSE (missing.resolveFileOrFolder (docs.folder.getChildFile ("sub")));
    EXPECT_EQ (missing.getType(), MarkdownLink::FileOrFolder);

    auto web = MarkdownLink::createWithoutRoot ("https://a.b");
    // A web address has nothing to settle on disk and counts as resolved.
    EXPECT_TRUE (web.resolveFileOrFolder (docs.folder));

    // A folder stands for its Readme.md; a page that is not there gives an empty File.
    // getFolderReadmeFile, in contrast, gives an empty File for a plain page too.
    EXPECT_EQ (MarkdownLink::getExistingPageFile (docs.folder, "/sub/section"), docs.folder.getChildFile ("sub/section/Readme.md"));
    EXPECT_EQ (MarkdownLink::getExistingPageFile (docs.folder, "/sub/page"), docs.folder.getChildFile ("sub/page.md"));
    EXPECT_EQ (MarkdownLink::getExistingPageFile (docs.folder, "/nothing"), juce::File());
    EXPECT_EQ (MarkdownLink::getFolderReadmeFile (docs.folder, "/sub/page"), juce::File());
}

} // namespace orvo
