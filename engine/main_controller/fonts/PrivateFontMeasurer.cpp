/*
 * Turns a character into a width through a FreeType face opened on demand, either from bytes held
 * in memory or from a font file found by scanning the system's font folders. Width queries look in
 * a per-instance cache first; a miss goes through getFace, which tries to open the font once and
 * remembers failure as well as success. The folder scan runs once per process and its sorted
 * result is shared by all instances, while library, face and widths belong to one instance and are
 * used under its lock. Outside Linux and BSD the queries are stubs that report no font and a width
 * of 0.
 */
#include "engine/main_controller/fonts/PrivateFontMeasurer.h"

#include "engine/foundation/helpers/RegularFile.h"
#include "engine/foundation/helpers/XmlDocumentType.h"
#include "engine/foundation/helpers/XmlReader.h"

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

#include <algorithm>
#include <tuple>
#include <vector>

namespace orvo
{

bool PrivateFontMeasurer::readFontConfig (const juce::File& configFile, juce::StringArray& folders)
{
    // Any file can stand at those paths: JUCE's parser never returns from some texts, and
    // fontconfig's document type names the file of its definitions.
    juce::MemoryBlock data;

    if (! RegularFile::loadData (configFile, data))
        return false;

    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    const auto xml = XmlReader::parse (XmlDocumentType::removeNamingDeclaration (text));

    if (xml == nullptr)
        return false;

    for (auto* e : xml->getChildWithTagNameIterator ("dir"))
    {
        auto dir = e->getAllSubText().trim();

        // An empty name would later resolve to the working directory or, with the prefix, to the
        // whole data folder, and be scanned recursively.
        if (dir.isEmpty())
            continue;

        if (e->getStringAttribute ("prefix") == "xdg")
        {
            auto home = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

            if (home.trimStart().isEmpty())
                home = "~/.local/share";

            // With the variable unset, "fonts" becomes ~/.local/share/fonts, and juce::File
            // expands the "~". An absolute dir replaces the base altogether.
            dir = juce::File (home).getChildFile (dir).getFullPathName();
        }

        folders.add (dir);
    }

    // True even when no "dir" entry was found, so the caller stops at the first file that parses.
    return true;
}

#if JUCE_LINUX || JUCE_BSD

struct PrivateFontMeasurer::Face
{
    ~Face()
    {
        // The face goes first: closing the library frees its faces too, so the reverse order would
        // release the face twice.
        if (face != nullptr)
            FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

namespace
{
    /** An installed scalable face: where it is and what it is called. */
    struct InstalledFace
    {
        juce::String family, style;
        juce::File file;
        int index = 0;
    };

    /** The folders JUCE's font list scans: JUCE_FONT_PATH, or those of the fontconfig file. */
    juce::StringArray getFontDirectories()
    {
        juce::StringArray dirs;
        dirs.addTokens (juce::SystemStats::getEnvironmentVariable ("JUCE_FONT_PATH", {}), ";,", "");
        dirs.removeEmptyStrings (true);

        if (dirs.isEmpty())
        {
            for (auto* path : { "/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf",
                                "/usr/local/etc/fonts/fonts.conf", "/usr/share/defaults/fonts/fonts.conf" })
            {
                if (PrivateFontMeasurer::readFontConfig (juce::File (path), dirs))
                    break;
            }
        }

        if (dirs.isEmpty())
            dirs.add ("/usr/X11R6/lib/X11/fonts");

        dirs.removeDuplicates (false);
        return dirs;
    }

    /** Every installed scalable face, read once with a library of its own. */
    const std::vector<InstalledFace>& getInstalledFaces()
    {
        static const std::vector<InstalledFace> faces = []
        {
            std::vector<InstalledFace> result;
            FT_Library library = nullptr;

            if (FT_Init_FreeType (&library) != 0)
                return result;

            for (const auto& dir : getFontDirectories())
            {
                // Absolute paths pass through unchanged; relative ones, possible in either source,
                // resolve against the working directory.
                const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (dir);

                if (! folder.isDirectory())
                    continue;

                for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
                {
                    const auto file = entry.getFile();

                    if (! file.hasFileExtension ("ttf;pfb;pcf;otf"))
                        continue;

                    // The real count is known once face 0 is open: a file with three faces raises
                    // this to 3 and the loop goes on to 1 and 2. If face 0 fails, the file is
                    // skipped.
                    int numFaces = 1;

                    for (int index = 0; index < numFaces; ++index)
                    {
                        FT_Face face = nullptr;

                        if (FT_New_Face (library, file.getFullPathName().toRawUTF8(), index, &face) != 0)
                            continue;

                        if (index == 0)
                            numFaces = (int) face->num_faces;

                        // Bitmap-only faces are left out, since the widths are read in unscaled
                        // outline units.
                        if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0)
                            result.push_back ({ juce::String (juce::CharPointer_UTF8 (face->family_name)),
                                                juce::String (juce::CharPointer_UTF8 (face->style_name)),
                                                file, index });

                        FT_Done_Face (face);
                    }
                }
            }

            FT_Done_FreeType (library);

            // JUCE's order, so that a family asked for in any style gives the same face:
            // "Regular", "Roman" and "Book" before the bold and italic styles.
            const auto normalcy = [] (const juce::String& s)
            {
                if (s == "Regular")                 return 0;
                if (s == "Roman")                   return 1;
                if (s == "Book")                    return 2;
                // The order of the tests matters: "Bold Italic" ranks 3, not 4, and a style such
                // as "Light" ranks 5.
                if (s.containsIgnoreCase ("Bold"))   return 3;
                if (s.containsIgnoreCase ("Italic")) return 4;
                return 5;
            };

            std::stable_sort (result.begin(), result.end(), [&normalcy] (const InstalledFace& a, const InstalledFace& b)
            {
                // Index and path break the remaining ties, so the result doesn't depend on the
                // order in which the folders list their files.
                return std::make_tuple (a.family, normalcy (a.style), a.style, a.index, a.file.getFullPathName())
                     < std::make_tuple (b.family, normalcy (b.style), b.style, b.index, b.file.getFullPathName());
            });

            return result;
        }();

        return faces;
    }

    // Null when the family is unknown; otherwise a pointer into the static list, valid for later
    // use. The family must match in case, the style need not. Asking for "Medium" where just Bold
    // and Italic exist gives Bold, the first in sort order.
    const InstalledFace* findInstalledFace (const juce::String& family, const juce::String& style)
    {
        const auto& faces = getInstalledFaces();

        const auto match = [&faces, &family] (const juce::String& s) -> const InstalledFace*
        {
            for (const auto& f : faces)
                if (f.family == family && (s.isEmpty() || f.style.equalsIgnoreCase (s)))
                    return &f;

            return nullptr;
        };

        if (auto* f = match (style))
            return f;

        if (auto* f = match ("Regular"))
            return f;

        return match ({});
    }
}

PrivateFontMeasurer::Face* PrivateFontMeasurer::getFace() const
{
    if (opened)
        return face.get();

    // Set before the attempt, so a font that fails to open isn't searched for again at each call.
    opened = true;
    auto f = std::make_unique<Face>();

    if (FT_Init_FreeType (&f->library) != 0)
    {
        // Keeps the destructor of Face from closing a library that never started.
        f->library = nullptr;
        return nullptr;
    }

    // Non-zero counts as failure, which covers the case of no data and no installed match.
    FT_Error error = 1;

    if (! data.isEmpty())
    {
        // FreeType reads these bytes in place without copying, so they must outlive the face;
        // members are destroyed in reverse order, and data is declared before face.
        error = FT_New_Memory_Face (f->library, static_cast<const FT_Byte*> (data.getData()), (FT_Long) data.getSize(), 0, &f->face);
    }
    else if (auto* installed = findInstalledFace (family, style))
    {
        error = FT_New_Face (f->library, installed->file.getFullPathName().toRawUTF8(), installed->index, &f->face);
    }

    // The height is the divisor of each width, so a face with a height of 0 is refused.
    if (error != 0 || f->face == nullptr || f->face->ascender - f->face->descender == 0)
        return nullptr;

    // A font without a Unicode map, such as some symbol fonts, falls back to its first map.
    if (FT_Select_Charmap (f->face, FT_ENCODING_UNICODE) != 0 && f->face->num_charmaps > 0)
        FT_Set_Charmap (f->face, f->face->charmaps[0]);

    face = std::move (f);
    return face.get();
}

bool PrivateFontMeasurer::canMeasure() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return getFace() != nullptr;
}

float PrivateFontMeasurer::getCharacterWidth (juce::juce_wchar c) const
{
    // Covers the glyph slot as well as the map: each load overwrites the slot of the shared face.
    const std::lock_guard<std::mutex> sl (lock);

    if (const auto known = widths.find (c); known != widths.end())
        return known->second;

    float width = 0.0f;

    if (auto* f = getFace())
    {
        auto* ftFace = f->face;
        const auto glyphIndex = FT_Get_Char_Index (ftFace, (FT_ULong) c);

        // Unscaled metrics are in font units: an advance of 1024 with ascender 1638 and descender
        // -410 gives 1024 / 2048 = 0.5.
        if (FT_Load_Glyph (ftFace, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) == 0)
            width = (float) ftFace->glyph->metrics.horiAdvance * (1.0f / (float) (ftFace->ascender - ftFace->descender));
    }

    // A failed load is stored as 0 too, so it isn't tried again.
    widths[c] = width;
    return width;
}

#else

struct PrivateFontMeasurer::Face {};

PrivateFontMeasurer::Face* PrivateFontMeasurer::getFace() const   { return nullptr; }
bool PrivateFontMeasurer::canMeasure() const                       { return false; }
float PrivateFontMeasurer::getCharacterWidth (juce::juce_wchar) const  { return 0.0f; }

#endif

PrivateFontMeasurer::PrivateFontMeasurer (const void* fontData, size_t numBytes)
    : data (fontData, numBytes)
{
}

PrivateFontMeasurer::PrivateFontMeasurer (const juce::String& familyName, const juce::String& styleName)
    : family (familyName), style (styleName)
{
}

// Defaulted here because unique_ptr needs the complete Face to delete it.
PrivateFontMeasurer::~PrivateFontMeasurer() = default;

} // namespace orvo
