// Feeds arbitrary bytes to the reader of fontconfig files, the files at fixed system paths that
// name the folders the private font measurer searches. Each input is written to a file first.
// A text that reads as XML once its document type is taken out must give one folder for
// every "dir" element with text.
#include "engine/foundation/helpers/XmlDocumentType.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/main_controller/fonts/PrivateFontMeasurer.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace
{
    juce::File getInputFile()
    {
        static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("font_config_fuzzer-" + juce::String ((int) getpid()) + ".conf");
        return file;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText ("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              "<!-- fonts -->\n<fontconfig>\n\t<dir>/usr/share/fonts</dir>\n\t<dir prefix=\"xdg\">fonts</dir>\n"
                              "\t<dir>~/.fonts</dir>\n\t<include ignore_missing=\"yes\">conf.d</include>\n</fontconfig>\n"),
        // JUCE's XML parser never returns from this one.
        FuzzCorpus::fromText ("<fontconfig><?x?>t<dir>/a</dir></fontconfig>"),
        FuzzCorpus::fromText ("<!DOCTYPE fontconfig [<!ENTITY e \"/a\">]><fontconfig><dir>&e;</dir></fontconfig>"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = getInputFile();

    if (! file.replaceWithData (data, size))
        return 0;

    juce::StringArray folders;
    const auto read = orvo::PrivateFontMeasurer::readFontConfig (file, folders);
    file.deleteFile();

    if (! read)
    {
        if (! folders.isEmpty())
            __builtin_trap();

        return 0;
    }

    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto xml = orvo::XmlReader::parse (orvo::XmlDocumentType::removeNamingDeclaration (text));

    if (xml == nullptr)
        __builtin_trap();

    int numFolders = 0;

    for (auto* e : xml->getChildWithTagNameIterator ("dir"))
        if (e->getAllSubText().trim().isNotEmpty())
            ++numFolders;

    if (numFolders != folders.size())
        __builtin_trap();

    return 0;
}
