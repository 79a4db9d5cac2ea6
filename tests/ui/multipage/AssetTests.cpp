/*
 * These tests build assets from bytes, files and JSON entries, then check how they are typed,
 * converted, stored and written out. TempFolder gives each file test a folder of its own that goes
 * away with the test, and makeAsset skips the file system where only the bytes matter. An asset's
 * type decides which conversions give a result, and its system decides whether its data may be
 * used at all. Unusable input is expected to give empty or default values, while failed writes
 * throw a juce::Result.
 */
#include "ui/multipage/Asset.h"

#include "ui/multipage/PropertyIds.h"

#include <gtest/gtest.h>

// The arrays are declared without a size, so the font's length has to be taken as the distance
// between the two symbols.
extern "C" const char orvoLatoRegularData[], orvoLatoRegularDataEnd[];

namespace orvo::multipage
{

namespace
{
    struct TempFolder
    {
        // createTempFile only picks an unused name, so the folder has to be created here before
        // anything is written into it.
        TempFolder()  { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }

        juce::File write (const juce::String& path, const juce::MemoryBlock& bytes) const
        {
            auto f = folder.getChildFile (path);
            // Paths such as sub/info.txt need their folder first, as writing the file would not
            // create it.
            f.getParentDirectory().createDirectory();
            f.replaceWithData (bytes.getData(), bytes.getSize());
            return f;
        }

        juce::File folder = juce::File::createTempFile ("multipage-assets");
    };

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        // The byte count leaves out the terminating null, so the block holds the text alone.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::MemoryBlock noise (size_t size)
    {
        juce::MemoryBlock m (size);
        // The fixed seed gives the same bytes in each run, and random bytes hardly compress, which
        // the source code test needs.
        juce::Random r (42);

        for (size_t i = 0; i < size; ++i)
            m[i] = (char) r.nextInt (256);

        return m;
    }

    Asset::Ptr makeAsset (Asset::Type type, const juce::MemoryBlock& data, int os = Asset::osAll)
    {
        Asset::Ptr a (new Asset());
        a->type = type;
        a->data = data;
        a->id = "a1";
        a->os = os;
        return a;
    }

    juce::MemoryBlock pngOf (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        // One red pixel lets a test tell a decoded picture from a blank one of the same size.
        image.setPixelAt (0, 0, juce::Colours::red);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
}

TEST (Asset, TakesItsTypeFromTheExtensionAsSpelled)
{
    struct Case { const char* name; Asset::Type type; };

    // The comparison is case-sensitive: font.otf is a font, but font.OTF and README.TXT fall
    // through to File.
    const Case cases[] = {
        { "readme.md", Asset::Type::Text }, { "notes.txt", Asset::Type::Text }, { "s.js", Asset::Type::Text },
        { "page.html", Asset::Type::Text }, { "style.css", Asset::Type::CSS }, { "font.ttf", Asset::Type::Font },
        { "font.otf", Asset::Type::Font }, { "font.OTF", Asset::Type::File }, { "README.TXT", Asset::Type::File },
        { "pack.zip", Asset::Type::Archive }, { "logo.png", Asset::Type::Image }, { "photo.jpg", Asset::Type::Image },
        { "anim.gif", Asset::Type::Image }, { "data.bin", Asset::Type::File }, { "noextension", Asset::Type::File },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Asset::getTypeFromFile (juce::File ("/tmp").getChildFile (c.name)), c.type) << c.name;
}

TEST (Asset, NamesTypesAndSystems)
{
    EXPECT_EQ (Asset::getTypeName (0), "Image");
    EXPECT_EQ (Asset::getTypeName (4), "CSS");
    EXPECT_EQ (Asset::getTypeName (5), "Archive");
    // An index outside the types gives an empty name, whereas an unknown system further down reads
    // as All.
    EXPECT_EQ (Asset::getTypeName (6), "");
    EXPECT_EQ (Asset::getTypeName (-1), "");

    EXPECT_EQ (Asset::getOSName (0), "All");
    EXPECT_EQ (Asset::getOSName (1), "Win");
    EXPECT_EQ (Asset::getOSName (2), "Mac");
    EXPECT_EQ (Asset::getOSName (3), "Linux");
    EXPECT_EQ (Asset::getOSName (7), "All");
}

TEST (Asset, TheSameFileAlwaysGetsTheSameId)
{
    TempFolder tmp;
    const auto f = tmp.write ("readme.md", bytesOf ("# Hello"));

    const auto a = Asset::fromFile (f);
    const auto b = Asset::fromFile (f);

    EXPECT_EQ (a->id, b->id);
    // The id depends on the full path and not on the contents, so editing a file keeps its id and
    // moving it changes the id. The cast to an unsigned number keeps a negative hash from putting
    // a minus sign into it.
    EXPECT_EQ (a->id, "asset_" + juce::String ((juce::uint64) f.getFullPathName().hashCode64()));
    EXPECT_EQ (a->type, Asset::Type::Text);
    EXPECT_EQ (a->toText (false), "# Hello");
    EXPECT_EQ (a->filename, f.getFullPathName());
}

TEST (Asset, EmbeddedDataSurvivesStoringInMemoryAndAsText)
{
    const auto original = makeAsset (Asset::Type::CSS, bytesOf ("body { color: red; }"));
    original->id = "sheet";

    const auto json = original->toJSON (true, {});
    const auto inMemory = Asset::fromJSON (json, {});
    // JSON text has no binary type, so a parsed entry cannot carry its bytes as a binary var.
    // Reading has to cope with that form as well as with the entry straight from toJSON.
    const auto fromText = Asset::fromJSON (juce::JSON::parse (juce::JSON::toString (json)), {});

    for (const auto& read : { inMemory, fromText })
    {
        EXPECT_EQ (read->data, original->data);
        EXPECT_EQ (read->id, "sheet");
        EXPECT_EQ (read->type, Asset::Type::CSS);
        EXPECT_EQ (read->os, Asset::osAll);
    }
}

TEST (Asset, WritesItsJsonKeysInStoredOrder)
{
    const auto a = makeAsset (Asset::Type::Text, bytesOf ("x"));
    const juce::StringArray embedded { "Type", "ID", "RelativePath", "OperatingSystem", "Data" };
    const juce::StringArray linked { "Type", "ID", "RelativePath", "OperatingSystem", "Filename" };

    // Both forms share the first four keys and differ in the last: Data when embedding, Filename
    // when linking.
    for (auto [embed, keys] : { std::pair { true, embedded }, std::pair { false, linked } })
    {
        juce::StringArray written;

        const auto json = a->toJSON (embed, {});

        for (const auto& p : json.getDynamicObject()->getProperties())
            written.add (p.name.toString());

        // The comparison includes the order, as a DynamicObject keeps its properties in the order
        // they were set.
        EXPECT_EQ (written, keys);
    }
}

TEST (Asset, ReadsItsFileWhenTheRootFolderExists)
{
    TempFolder tmp;
    tmp.write ("sub/info.txt", bytesOf ("from the file"));

    // The entry names a file and also carries different data, so the text that comes back shows
    // which source was used. The var created below takes over the reference-counted object.
    auto* entry = new juce::DynamicObject();
    entry->setProperty (PropertyId::Type, (int) Asset::Type::Image);
    entry->setProperty (PropertyId::ID, "info");
    entry->setProperty (PropertyId::RelativePath, true);
    entry->setProperty (PropertyId::OperatingSystem, 3);
    entry->setProperty (PropertyId::Filename, "sub/info.txt");
    entry->setProperty (PropertyId::Data, juce::var (bytesOf ("embedded")));
    const juce::var json (entry);

    // The folder exists, so the file is read and the entry's system and relative flag are kept.
    const auto fromFile = Asset::fromJSON (json, tmp.folder);
    EXPECT_EQ (fromFile->toText (false), "from the file");
    EXPECT_EQ (fromFile->type, Asset::Type::Text);   // the extension wins over the stored type
    EXPECT_EQ (fromFile->id, "info");
    EXPECT_EQ (fromFile->os, 3);
    EXPECT_TRUE (fromFile->useRelativePath);
    EXPECT_EQ (fromFile->getFilePath (tmp.folder), "sub/info.txt");

    // Without the root folder the embedded bytes, which are no compressed frame, are taken as stored.
    const auto fromData = Asset::fromJSON (json, tmp.folder.getChildFile ("missing"));
    EXPECT_EQ (fromData->data, bytesOf ("embedded"));
    EXPECT_EQ (fromData->type, Asset::Type::Image);
    // On this path the stored system 3 and the relative flag are not taken over; both come back as
    // their defaults.
    EXPECT_EQ (fromData->os, Asset::osAll);
    EXPECT_FALSE (fromData->useRelativePath);
}

TEST (Asset, AnEntryWithNeitherFileNorDataIsEmpty)
{
    const auto a = Asset::fromJSON (juce::JSON::parse (R"({"Type": 3, "ID": "x"})"), {});
    EXPECT_TRUE (a->data.isEmpty());
    EXPECT_EQ (a->toText (false), "");

    // A type number out of range becomes File, a numeric ID becomes text, and an array in place of
    // data must not break the reading.
    const auto wild = Asset::fromJSON (juce::JSON::parse (R"({"Type": 99, "ID": 5, "Data": [1, 2]})"), {});
    EXPECT_EQ (wild->type, Asset::Type::File);
    EXPECT_EQ (wild->id, "5");
}

TEST (Asset, ASingleDataByteMarksAnAssetLeftOutForThisSystem)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty (PropertyId::Type, 1);
    // This is one zero byte, the same content that writeAsCode emits for an asset meant for
    // another system. It is read as a marker and not as data.
    entry->setProperty (PropertyId::Data, juce::var (juce::MemoryBlock (1, true)));

    const auto a = Asset::fromJSON (juce::var (entry), {});
    EXPECT_EQ (a->os, Asset::osLeftOut);
    EXPECT_FALSE (a->isIncludedOnRunningOS());
}

TEST (Asset, StoresARelativePathWithForwardSlashes)
{
    TempFolder tmp;
    const auto f = tmp.write ("images/logo.png", pngOf (2, 2));

    auto a = Asset::fromFile (f);
    a->useRelativePath = true;

    // The root folder passed in is what the path is made relative to. Forward slashes let an entry
    // stored on one system be read on another.
    EXPECT_EQ (a->toJSON (false, tmp.folder)[PropertyId::Filename].toString(), "images/logo.png");

    a->useRelativePath = false;
    EXPECT_EQ (a->toJSON (false, tmp.folder)[PropertyId::Filename].toString(), f.getFullPathName());
}

TEST (Asset, ConvertsOnlyToWhatItsTypeHolds)
{
    const auto png = pngOf (3, 2);
    const auto image = makeAsset (Asset::Type::Image, png);
    // Both assets hold the same valid PNG bytes, so it is the type and not the content that
    // refuses the conversion.
    const auto text = makeAsset (Asset::Type::Text, png);

    EXPECT_EQ (image->toImage().getWidth(), 3);
    EXPECT_EQ (image->toImage().getPixelAt (0, 0), juce::Colours::red);
    EXPECT_TRUE (text->toImage().isNull());
    EXPECT_EQ (image->toText (false), "");
    // An asset that is no font still gives a usable font, the default one with height 13.
    EXPECT_FLOAT_EQ (text->toFont().getHeight(), 13.0f);

    const auto css = makeAsset (Asset::Type::CSS, bytesOf ("#title { color: red; }"));
    EXPECT_TRUE (css->toStyleSheet (".extra { color: blue; }").isNotEmpty());
}

// FreeType opens none of these, and JUCE's typeface of bytes FreeType could not open reads a
// face that isn't there: the asset gives the default font instead.
TEST (Asset, FontBytesThatAreNoFontGiveTheDefaultFont)
{
    // These are the first 64 bytes of a real font, so the data starts out right but ends long
    // before the tables it refers to.
    juce::MemoryBlock truncatedLato (orvoLatoRegularData, 64);
    const juce::MemoryBlock cases[] = { bytesOf ("not a font at all"), truncatedLato, pngOf (3, 2) };

    for (const auto& bytes : cases)
    {
        const auto font = makeAsset (Asset::Type::Font, bytes);
        EXPECT_FLOAT_EQ (font->toFont().getHeight(), 13.0f);
    }

    // The complete font is the counterpart to the cases above and shows that good data does load.
    juce::MemoryBlock lato (orvoLatoRegularData, (size_t) (orvoLatoRegularDataEnd - orvoLatoRegularData));
    EXPECT_TRUE (makeAsset (Asset::Type::Font, lato)->toFont().getTypefaceName().isNotEmpty());
}

TEST (Asset, DamagedPicturesGiveNoImage)
{
    for (auto* name : { "huge-gif-picture.gif", "cut-short-gif-data.gif", "damaged-huffman-table.jpg" })
    {
        juce::MemoryBlock bytes;
        // Loading is asserted because a missing file would leave the block empty, which also gives
        // no image and would let the test pass for the wrong reason.
        ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("images").getChildFile (name).loadFileAsData (bytes)) << name;
        EXPECT_TRUE (makeAsset (Asset::Type::Image, bytes)->toImage().isNull()) << name;
    }
}

TEST (Asset, WritesItsDataToAFileWithProgress)
{
    TempFolder tmp;
    // Two full chunks and a rest of 100 bytes make the last write a partial one.
    const auto data = noise (Asset::writeChunkSize * 2 + 100);
    const auto a = makeAsset (Asset::Type::File, data);
    // The target already has content, so the comparison below fails if the new data is added after
    // the old.
    const auto target = tmp.write ("out.bin", bytesOf ("old and longer content to be replaced"));

    double progress = -1.0;
    EXPECT_TRUE (a->writeToFile (target, progress, nullptr));

    juce::MemoryBlock written;
    target.loadFileAsData (written);
    EXPECT_EQ (written, data);
    // Progress is last set where the final, partial chunk begins, so it ends just below 1. Callers
    // can't take a value of 1 as the sign that writing is finished.
    EXPECT_DOUBLE_EQ (progress, (double) (Asset::writeChunkSize * 2) / (double) data.getSize());
}

TEST (Asset, WritingFailsWithItsMessages)
{
    TempFolder tmp;
    const auto target = tmp.folder.getChildFile ("out.bin");
    double progress = 0.0;

    // Failures arrive as a thrown juce::Result, which is turned into text here. The return type is
    // spelled out because the two return statements yield different types.
    const auto messageOf = [&] (const Asset& a, const juce::File& f, std::function<bool()> stop) -> juce::String
    {
        try
        {
            a.writeToFile (f, progress, stop);
        }
        catch (const juce::Result& r)
        {
            return r.getErrorMessage();
        }

        return "no failure";
    };

    // This case relies on the tests running on a system other than macOS.
    const auto mac = makeAsset (Asset::Type::File, noise (10), Asset::osMac);
    EXPECT_EQ (messageOf (*mac, target, nullptr), "Trying to access an asset that isn't included in the current OS");
    // The system is checked before the file is opened, so a refused asset leaves no file behind.
    EXPECT_FALSE (target.exists());

    const auto big = makeAsset (Asset::Type::File, noise (Asset::writeChunkSize * 3));
    int calls = 0;
    // The callback asks to stop on its second call. Stopping ends in the same error as a failed
    // write, with the amount written so far in the message.
    EXPECT_EQ (messageOf (*big, target, [&] { return ++calls == 2; }), "File write operation failed at 8kb. Disk full?");

    // The folders on the way are missing and are not created, so opening the file fails and the
    // message names the full path.
    EXPECT_EQ (messageOf (*big, tmp.folder.getChildFile ("no/such/folder/out.bin"), nullptr),
               "Error at writing file: " + tmp.folder.getChildFile ("no/such/folder/out.bin").getFullPathName());
}

TEST (Asset, WritesItselfAsSourceCode)
{
    auto a = makeAsset (Asset::Type::Image, noise (300));
    a->id = "logo";
    a->filename = "C:\\images\\logo.png";

    juce::MemoryOutputStream out;
    double progress = 0.0;
    juce::StringArray messages;
    a->writeAsCode (out, "\n", progress, [&] (const juce::String& m) { messages.add (m); });

    const auto code = out.toString();
    const auto declared = code.fromFirstOccurrenceOf ("logo[", false, false).upToFirstOccurrenceOf ("]", false, false).getIntValue();
    const auto body = code.fromFirstOccurrenceOf ("= { ", false, false).upToFirstOccurrenceOf (" };", false, false);

    // More than 80 values make sure that the line break check below has at least two breaks to
    // count.
    ASSERT_GT (declared, 80);
    EXPECT_EQ (juce::StringArray::fromTokens (body, ",", "").size(), declared);
    // There is one comma fewer than there are values, so the list has no trailing comma.
    EXPECT_EQ (body.retainCharacters (",").length(), declared - 1);
    // A break follows every 40 values: 310 values, for example, would have 310 / 40 = 7 breaks.
    EXPECT_EQ (body.retainCharacters ("\n").length(), declared / 40);
    EXPECT_EQ (messages, juce::StringArray ({ "Compressing logo", "Embedding logo" }));
    // The path has 18 characters and the terminating null makes 19. Backslashes become forward
    // slashes, as they would start escape sequences inside the literal.
    EXPECT_TRUE (code.contains ("\nstatic constexpr char logo_Filename[19] = \"C:/images/logo.png\";"));
    EXPECT_TRUE (code.endsWith ("\nstatic constexpr Asset::Type logo_Type = Asset::Type::Image;"));
}

TEST (Asset, AnAssetForAnotherSystemIsWrittenAsOneZeroByte)
{
    // Like the macOS case above, this needs the tests to run on a system other than the asset's
    // own.
    auto a = makeAsset (Asset::Type::Text, noise (50), Asset::osWindows);
    a->id = "win";

    juce::MemoryOutputStream out;
    double progress = 0.0;
    a->writeAsCode (out, "\n", progress, nullptr);

    // The array is still declared under the asset's id, so code that refers to win compiles even
    // though the 50 bytes are left out.
    EXPECT_TRUE (out.toString().startsWith ("\n// do not include for current OS...\nstatic const unsigned char win[1] = { 0 };"))
        << out.toString();
}

} // namespace orvo::multipage
