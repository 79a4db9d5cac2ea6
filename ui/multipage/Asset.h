#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/css/StyleSheetCollection.h"

#include <functional>

namespace orvo::multipage
{

/** A file that a dialog carries with it: an image, a font, a text, a style sheet, an archive
    or any other file. The state holds the dialog's assets; descriptions refer to one with the
    text "${" + id + "}", and payloads and exported code embed its data.
*/
class Asset  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Asset>;
    using List = juce::ReferenceCountedArray<Asset>;

    enum class Type : int
    {
        Image = 0,
        File,
        Font,
        Text,
        CSS,
        Archive,
        numTypes
    };

    /** The operating-system numbers; leftOut marks an asset whose data was not carried. */
    enum OperatingSystem
    {
        osAll = 0,
        osWindows = 1,
        osMac = 2,
        osLinux = 3,
        osLeftOut = 4
    };

    Asset() = default;

    //==============================================================================
    static juce::String getTypeName (int type);
    static Type getTypeFromFile (const juce::File& f);
    static juce::String getOSName (int os);

    /** The number of the system this program runs on. */
    static int getRunningOS() noexcept;

    /** A new asset for the file, its ID made from a hash of the full path, its data read. */
    static Ptr fromFile (const juce::File& f);

    /** The asset an "Assets" entry describes: loaded from its file when the root folder exists
        and the entry names one, otherwise from the embedded data. Never fails.
    */
    static Ptr fromJSON (const juce::var& json, const juce::File& rootDirectory);

    /** The "Assets" entry: the data embedded, or the file path. */
    juce::var toJSON (bool embedData, const juce::File& rootDirectory) const;

    /** The stored path, relative to the root with forward slashes when the asset asks for it. */
    juce::String getFilePath (const juce::File& rootDirectory) const;

    /** Reads the whole file; the data stays as it was when the file cannot be opened. */
    void loadData();

    bool isIncludedOnRunningOS() const noexcept;

    //==============================================================================
    /** The data as text for Text and CSS assets, else empty. */
    juce::String toText (bool reloadFromFile);

    /** A font of the data's typeface for Font assets, else a plain 13 pixel font. */
    juce::Font toFont() const;

    /** The decoded image for Image assets (decoded once through the image cache), else null;
        damaged or oversized pictures give null too.
    */
    juce::Image toImage() const;

    /** The data as CSS followed by the additional text, parsed. */
    simple_css::StyleSheet::Collection toStyleSheet (const juce::String& additionalStyle) const;

    //==============================================================================
    /** Writes the data to the target file in chunks, moving the progress and stopping when
        shouldStop answers true. Failures throw a juce::Result; a partly written file stays.
        Returns true when every byte was written. Runs on the job thread.
    */
    bool writeToFile (const juce::File& target, double& progress, const std::function<bool()>& shouldStop) const;

    /** Writes the data, compressed, and the file name and type as source-code constants named
        after the id.
    */
    void writeAsCode (juce::OutputStream& out, const juce::String& lineBreak, double& progress,
                      const std::function<void (const juce::String&)>& setMessage) const;

    //==============================================================================
    int os = osAll;
    Type type = Type::File;
    juce::MemoryBlock data;
    juce::String id;
    juce::String filename;
    bool useRelativePath = false;

    static constexpr int writeChunkSize = 8192;
    static constexpr int compressionLevel = 19;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Asset)
};

} // namespace orvo::multipage
