// Reads arbitrary bytes as an installer payload: the dialog document and the assets behind
// their markers and sizes. Whatever a payload claims, the reader throws a text or builds a
// dialog; it never reads past the stream or takes memory for sizes the stream cannot hold.
#include "fuzz/FuzzCorpus.h"
#include "ui/multipage/InstallerPayload.h"
#include "ui/multipage/PropertyIds.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo::multipage;

    juce::MemoryBlock payloadOf (const juce::String& documentJson, bool compress)
    {
        const auto description = juce::JSON::parse (documentJson);
        State::Ptr state (new State (description));
        Dialog dialog (description, *state, true);

        juce::MemoryOutputStream out;
        InstallerPayload::exportMonolith (*state, out, compress);
        return out.getMemoryBlock();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        payloadOf (R"({"Children": [{"Type": "List", "ID": "a"}]})", true),
        payloadOf (R"({"Children": [], "Assets": [{"Type": 1, "ID": "t", "Data": "12.AAAA"}]})", false),
        payloadOf (R"({"Assets": [{"Type": 1, "ID": "t", "Data": "12.AAAA"}, {"Type": 5, "ID": "z"}]})", true),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    State::Ptr state (new State (juce::var()));

    try
    {
        auto dialog = InstallerPayload::createDialogFromMonolith (in, *state, (size & 1) != 0);
        dialog->refreshCurrentPage();
    }
    catch (const juce::String&)
    {
    }

    juce::MemoryInputStream again (data, size, false);

    try
    {
        InstallerPayload::readJSONFromMonolith (again);
    }
    catch (const juce::String&)
    {
    }

    return 0;
}
