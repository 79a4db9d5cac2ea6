// Feeds arbitrary bytes to the readers of the documentation: the first byte picks the page
// cache "content.dat" (read by the database and by the page resolver), the picture cache
// "images.dat" (read by the picture provider) or a link text resolved against a folder of
// pages, or a markdown page for the parser, the renderer, the HTML export and the editor's
// tokeniser, or a page cache exported as a site, or a page (and folder page, and drawing) of a
// folder that the directory generator turns into database items. Each cache is written to files
// first, as the readers take them from disk.
#include "fuzz/FuzzCorpus.h"
#include "engine/markdown/DatabaseCrawler.h"
#include "engine/markdown/DirectoryItemGenerator.h"
#include "engine/markdown/MarkdownDataBase.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownLinkResolvers.h"
#include "engine/markdown/MarkdownRenderer.h"
#include "engine/markdown/MarkdownTokeniser.h"

#include <cstddef>
#include <cstdint>

namespace
{
    enum Form : std::uint8_t
    {
        contentCache = 0,
        imageCache,
        linkText,
        markdownText,
        exportedCache,
        pageInFolder,
        numForms
    };

    using NoDictionary = zstd::NoDictionaryProvider<>;

    juce::File getFolder()
    {
        static const auto folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("orvo_docs_fuzz", "", false);
            f.createDirectory();
            f.getChildFile ("docs/guide/Readme.md").create();
            f.getChildFile ("docs/guide/Readme.md").replaceWithText ("---\nkeywords: Guide\n---\n# Guide");
            f.getChildFile ("docs/guide/setup.md").replaceWithText ("# Setup");
            return f;
        }();

        return folder;
    }

    /** The documentation of the fuzz folder, its cache in "cache". */
    struct FuzzHolder  : public orvo::MarkdownDatabaseHolder
    {
        void registerContentProcessor (orvo::MarkdownContentProcessor*) override {}
        void registerItemGenerators() override                              {}
        juce::File getCachedDocFolder() const override                      { return getFolder().getChildFile ("cache"); }
        juce::File getDatabaseRootDirectory() const override                { return getFolder().getChildFile ("docs"); }
    };

    juce::ValueTree createSeedContent()
    {
        orvo::MarkdownDataBase::Item root, page (orvo::MarkdownLink ({}, "/guide/setup#intro:50%"));
        page.tocString = "Setup";
        root.addChild (page);

        auto tree = root.createValueTree();
        tree.getChild (0).setProperty ("Content", "# Setup\nText", nullptr);
        return tree;
    }

    juce::ValueTree createSeedImages()
    {
        const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\"/></svg>");

        juce::ValueTree images ("Images"), image ("Image");
        image.setProperty ("URL", "/images/drawing.svg", nullptr);
        image.setProperty ("Data", juce::MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8()), nullptr);
        images.appendChild (image, nullptr);

        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 8, 4, true), png);

        juce::ValueTree picture ("Image");
        picture.setProperty ("URL", "/images/picture.png", nullptr);
        picture.setProperty ("Data", png.getMemoryBlock(), nullptr);
        images.appendChild (picture, nullptr);
        return images;
    }

    /** A drawing whose <use> names itself: JUCE's SVG parser would recurse without end. */
    juce::ValueTree createSelfUsingImage()
    {
        const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                "width=\"20\" height=\"20\"><use id=\"u\" xlink:href=\"#u\"/></svg>");

        juce::ValueTree images ("Images"), image ("Image");
        image.setProperty ("URL", "/images/drawing.svg", nullptr);
        image.setProperty ("Data", juce::MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8()), nullptr);
        images.appendChild (image, nullptr);
        return images;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // Pictures and drawings are made on a thread that the message manager knows.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (contentCache, FuzzCorpus::compressed<NoDictionary> (createSeedContent())),
        FuzzCorpus::withChoice (imageCache, FuzzCorpus::compressed<NoDictionary> (createSeedImages())),
        FuzzCorpus::withChoice (exportedCache, FuzzCorpus::compressed<NoDictionary> (createSeedContent())),
        FuzzCorpus::withChoice (markdownText, FuzzCorpus::fromText ("```floating-tile\n{ \"Type\": \"Keyboard\", \"Data\": [1, {}] }\n```\n")),
        FuzzCorpus::withChoice (pageInFolder, FuzzCorpus::fromText ("---\nkeywords:\n- Setup\n- install\nsummary: How\nicon: gear\n"
                                                                     "colour: #FF112233\nindex: 2\nweight: 50!\n---\n# Setup\n\n## Install Steps\n\n"
                                                                     "### Details\n#### ![i](/images/icon_x) Deep\ntext\n")),
        FuzzCorpus::withChoice (pageInFolder, FuzzCorpus::fromText ("---\nkeywords: Broken\n- \n---\n# Later\n")),
        FuzzCorpus::withChoice (pageInFolder, FuzzCorpus::fromText ("---\nkeywords: W\nweight: -5\nindex: x\n---\n## A\n## A\n## a b(c)\n")),
        FuzzCorpus::withChoice (imageCache, FuzzCorpus::compressed<NoDictionary> (createSelfUsingImage())),
        // Pages as people write them: "$" lines that are no buttons, blanks after a table
        // line's closing bar, empty cells, numbered items over several lines, angle brackets
        // and quotes, repeated and punctuated headlines.
        FuzzCorpus::withChoice (markdownText, FuzzCorpus::fromText ("$Id$\n$ sudo make install\n$[Go] later\n$[Open\n"
                                                                     "| a | b | \n|---|---| \t\n| 1 | 2 |  \n| | Build Status |\n\n"
                                                                     "1. perfectly\nlegitimate\n2. b\n"
                                                                     "Mail <xi@resolvent.net> <!-- note -->\n"
                                                                     "## Say \"hi\" & <go>\n## Say \"hi\" & <go>\n")),
        FuzzCorpus::withChoice (pageInFolder, FuzzCorpus::fromText ("# Path\n## `path.basename(path[, suffix])`\n"
                                                                     "### Notable Changes\n### Notable Changes\n## Read README.md: first\n")),
        FuzzCorpus::withChoice (pageInFolder, FuzzCorpus::fromText ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                                                                     "<use id=\"u\" xlink:href=\"#u\"/></svg>")),
        FuzzCorpus::withChoice (linkText, FuzzCorpus::fromText ("/guide/SETUP.md#Install Steps")),
        // A name whose leading digits a link drops, an extension in capitals, a button's
        // target without its ")".
        FuzzCorpus::withChoice (linkText, FuzzCorpus::fromText ("01 Guide/INSTALL.MD#Steps")),
        FuzzCorpus::withChoice (markdownText, FuzzCorpus::fromText ("$[Open](/guide\nThe rest stays.\n")),
        FuzzCorpus::withChoice (linkText, FuzzCorpus::fromText ("/guide/setup#Intro:64px")),
        FuzzCorpus::withChoice (linkText, FuzzCorpus::fromText ("../../guide/Readme.md")),
        FuzzCorpus::withChoice (markdownText, FuzzCorpus::fromText ("---\nkeywords:\n- Guide\nsummary: s\n---\n# ![i](/i.png) Guide\n"
                                                                     "Some **bold**, *it* and `co*de` with [a link](/guide#x).  \n\n"
                                                                     "- one\n- [two](/b)\n1. a\n2. b\n> note\n---\n"
                                                                     "```javascript\nvar x = 1;\n```\n![pic](/p.png)\n$[Button: Go](/go)\n"
                                                                     "| h | ![c](/c.png) |\n|200:---|---|\n| 1 | [l](/l) |\n| 2\n")),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;

    const auto folder = getFolder();
    const auto form = data[0] % numForms;
    const auto* bytes = data + 1;
    const auto numBytes = size - 1;

    if (form == contentCache)
    {
        folder.getChildFile ("content.dat").replaceWithData (bytes, numBytes);

        orvo::MarkdownDataBase db;
        db.setRoot (folder);
        db.buildDataBase (true);
        db.getFlatList();

        orvo::DatabaseCrawler::Resolver resolver (folder);
        resolver.getContent (orvo::MarkdownLink ({}, "/guide/setup"));
        resolver.resolveLinkType (orvo::MarkdownLink ({}, "/guide/setup"));
    }
    else if (form == exportedCache)
    {
        const auto cache = folder.getChildFile ("cache");
        cache.createDirectory();
        cache.getChildFile ("content.dat").replaceWithData (bytes, numBytes);

        const auto site = folder.getChildFile ("site");
        site.getChildFile ("template/header.html").create();
        site.getChildFile ("template/header.html").replaceWithText ("<title>{TITLE_SUFFIX}</title>{DESCRIPTION}");

        FuzzHolder holder;
        holder.getDatabase().setRoot (cache);
        holder.getDatabase().buildDataBase (false);
        orvo::DatabaseCrawler::createHtmlFilesInHtmlFolder (site, holder, nullptr, nullptr);

        // Nothing is written outside the export folder (the pages' addresses come from the cache).
        juce::Array<juce::File> written;
        folder.findChildFiles (written, juce::File::findFiles, true, "*.html");

        for (const auto& f : written)
            if (! f.isAChildOf (site))
                __builtin_trap();

        site.deleteRecursively();
    }
    else if (form == pageInFolder)
    {
        // The same text as a folder's page and as a page beside it, read as the database
        // rebuild reads a documentation folder.
        const auto pages = folder.getChildFile ("pages");
        pages.getChildFile ("guide").createDirectory();
        pages.getChildFile ("guide/Readme.md").replaceWithData (bytes, numBytes);
        pages.getChildFile ("guide/page.md").replaceWithData (bytes, numBytes);

        orvo::MarkdownDataBase db;
        db.setRoot (pages);
        db.addItemGenerator (new orvo::MarkdownDataBase::DirectoryItemGenerator (pages, juce::Colour (0xff00ff00)));
        db.buildDataBase (false);
        db.getFlatList();
        db.getHtmlSearchDatabaseDump();
        db.getRootItem().generateHtml();
        db.getRootItem().toJSONObject();
        db.getRootItem().createValueTree();

        const orvo::MarkdownDataBase::Item fromLink (orvo::MarkdownLink (pages, "/guide"));
        fromLink.getChildWithName ("page");

        // The same bytes as a drawing of the page folder.
        pages.getChildFile ("guide/drawing.svg").replaceWithData (bytes, numBytes);
        orvo::MarkdownParser::FileBasedImageProvider drawings (nullptr, pages);
        drawings.getImage (orvo::MarkdownLink (pages, "/guide/drawing.svg"), 64.0f);

        // Every item's link stays inside the folder it was made from.
        db.getRootItem().callRecursive ([&pages] (orvo::MarkdownDataBase::Item& i)
        {
            const auto f = i.url.toFile (orvo::MarkdownLink::ContentFile);

            if (f != juce::File() && ! orvo::MarkdownLink::isInside (f, pages))
                __builtin_trap();

            return false;
        });
    }
    else if (form == imageCache)
    {
        folder.getChildFile ("images.dat").replaceWithData (bytes, numBytes);

        orvo::DatabaseCrawler::Provider provider (folder, nullptr);

        provider.getImage (orvo::MarkdownLink ({}, "/images/drawing.svg"), 200.0f);
        provider.getImage (orvo::MarkdownLink ({}, "/images/picture.png"), 200.0f);
    }
    else if (form == markdownText)
    {
        const auto* start = reinterpret_cast<const char*> (bytes);

        if (! juce::CharPointer_UTF8::isValidString (start, (int) numBytes))
            return 0;

        const auto text = juce::String::fromUTF8 (start, (int) numBytes);
        orvo::MarkdownRenderer parser ({});
        parser.setNewText (text);
        parser.getImageLinks();

        // Laid out, drawn in part, searched, selected and exported as the documentation
        // viewer and the site export do.
        {
            const auto height = parser.getHeightForWidth (64.0f);

            if (! (height >= 0.0f))
                __builtin_trap();

            juce::Image view (juce::Image::ARGB, 64, 64, true);
            juce::Graphics vg (view);
            parser.draw (vg, { 0.0f, 0.0f, 64.0f, juce::jmin (height, 4000.0f) }, { 0, 10, 64, 20 });
            parser.draw (vg, { 0.0f, 0.0f, 64.0f, juce::jmin (height, 4000.0f) }, { 0, 10, 64, 20 });
            parser.searchInContent ("ab");
            parser.updateSelection ({ 0.0f, 5.0f, 64.0f, 40.0f });
            parser.getSelectionContent();
            parser.getAnchorForY (30);

            for (auto* e : parser.getElements())
                e->generateHtmlWithLinks ({});

            juce::CodeDocument doc;
            doc.replaceAllContent (text);
            orvo::MarkdownParser::Tokeniser tokeniser;
            juce::CodeDocument::Iterator it (doc);

            while (! it.isEOF())
            {
                const auto before = it.getPosition();
                tokeniser.readNextToken (it);

                // Every token moves on, or the editor's colouring never ends. The last,
                // empty line of a text that ends in a line break is passed without
                // moving the position: the iterator is then at its end.
                if (it.getPosition() <= before && ! it.isEOF())
                    __builtin_trap();
            }
        }

        // The elements are laid out and drawn as a page shows them.
        juce::Image page (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (page);

        for (auto* e : parser.getElements())
        {
            e->getTextToCopy();
            e->draw (g, { 0.0f, 0.0f, 64.0f, 64.0f });

            // A link's range lies inside the text it was found in.
            if (auto* block = dynamic_cast<const orvo::MarkdownParser::TextBlock*> (e))
                for (const auto& link : block->getHyperLinks())
                    if (link.urlRange.getStart() < 0 || link.urlRange.getEnd() > block->getContent().getText().length())
                        __builtin_trap();
        }

        parser.getHyperLinkForPosition ({ 10, 10 }, { 0.0f, 0.0f, 64.0f, 64.0f });
        parser.getYForLineNumber (parser.getLineNumberForY (30.0f));
    }
    else
    {
        // Link texts come from pages and caches read into juce::String, which holds valid UTF-8.
        const auto* start = reinterpret_cast<const char*> (bytes);

        if (! juce::CharPointer_UTF8::isValidString (start, (int) numBytes))
            return 0;

        const auto text = juce::String::fromUTF8 (start, (int) numBytes);
        const auto root = folder.getChildFile ("docs");
        const orvo::MarkdownLink link (root, text);

        for (int f = 0; f <= (int) orvo::MarkdownLink::Format::numFormats; ++f)
            link.toString ((orvo::MarkdownLink::Format) f);

        for (int t = 0; t <= (int) orvo::MarkdownLink::numFileTypes; ++t)
        {
            const auto file = link.toFile ((orvo::MarkdownLink::FileType) t);

            // A link never names a file outside its root.
            if (file != juce::File() && ! orvo::MarkdownLink::isInside (file, root))
                __builtin_trap();
        }

        for (const auto& related : { link.getParentUrl(), link.getChildUrl ("child"), link.getChildUrlWithRoot ("a", true) })
            if (const auto f = related.toFile (orvo::MarkdownLink::ContentFile); f != juce::File() && ! orvo::MarkdownLink::isInside (f, root))
                __builtin_trap();

        auto unresolved = orvo::MarkdownLink::createWithoutRoot (text);
        unresolved.resolveFileOrFolder (root);
        link.getNameFromHeader();
        link.getEditLink (false);
        orvo::MarkdownHeader::getHeaderForPage (root, text);

        orvo::MarkdownParser::FileLinkResolver resolver (root);
        resolver.getContent (link);
    }

    return 0;
}
