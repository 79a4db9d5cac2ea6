// Builds OSC messages from arbitrary bytes, as another program may send them to the routing
// manager's receiver (JUCE parses the packet; the manager matches the address and converts the
// values), and hands them to the manager. Every cable must keep a value within 0...1, and the
// texts reported for packets that don't parse must be made from any bytes.
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/modules/routing/OSCPacketReader.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using lattix::routing::GlobalRoutingManager;

    struct Silent  : public orvo::WeakErrorHandler
    {
        void handleErrorMessage (const juce::String& m) override    { lastLength = m.length(); }
        int lastLength = 0;
    };

    juce::MemoryBlock seed (std::initializer_list<int> bytes, const char* text)
    {
        juce::MemoryBlock mb;

        for (auto b : bytes)
            mb.append (&b, 1);

        mb.append (text, strlen (text));
        return mb;
    }

    /** Reads the input as: address length, address, then (type, 4 bytes) per argument. */
    juce::OSCMessage makeMessage (const std::uint8_t* data, std::size_t size)
    {
        const auto addressLength = size > 0 ? juce::jmin ((std::size_t) data[0], size - 1) : 0;

        // Printable ASCII only: JUCE's own address tokeniser reads past the end of texts that
        // are not valid UTF-8, before any code of ours sees the message.
        juce::String address ("/synth");

        for (std::size_t i = 0; i < addressLength; ++i)
            address << (char) (33 + data[1 + i] % 94);

        juce::OSCMessage m { juce::OSCAddressPattern (address) };

        for (auto i = 1 + addressLength; i + 5 <= size; i += 5)
        {
            juce::int32 word;
            memcpy (&word, data + i + 1, 4);
            float f;
            memcpy (&f, data + i + 1, 4);

            switch (data[i] % 4)
            {
                case 0:  m.addInt32 (word); break;
                case 1:  m.addFloat32 (f); break;
                case 2:
                {
                    // The packet reader hands on only texts that are valid UTF-8.
                    const auto* text = reinterpret_cast<const char*> (data + i + 1);
                    m.addString (lattix::routing::OSCPacketReader::isValidUTF8 (text, 4) ? juce::String::fromUTF8 (text, 4)
                                                                                          : juce::String ("?"));
                    break;
                }
                default: m.addBlob (juce::MemoryBlock (data + i + 1, 4)); break;
            }
        }

        return m;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        seed ({ 7 }, "/cutoff\x01\x00\x00\x00\x3f"),
        seed ({ 3 }, "/xy\x01\x00\x00\x80\x3e\x00\x01\x00\x00\x00"),
        seed ({ 4 }, "/amp\x01\x00\x00\x20\x41"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static GlobalRoutingManager::Ptr manager = []
    {
        GlobalRoutingManager::Ptr m (new GlobalRoutingManager());

        for (auto id : { "/cutoff", "/xy[0]", "/xy[1]", "/amp", "cutoff" })
            m->getSlotBase (id, GlobalRoutingManager::SlotType::Cable);

        m->getSlotBase ("/audio", GlobalRoutingManager::SlotType::Signal);

        // No port: the connection data is in force without a socket.
        m->connectToOSC (new lattix::OSCConnectionData (juce::JSON::parse (
            R"({"Domain": "/synth", "SourcePort": -1, "Parameters": {"/amp": {"MinValue": -10, "MaxValue": 10, "SkewFactor": 0.3}}})")));
        return m;
    }();

    static Silent errors;
    manager->setErrorHandler (&errors);

    const auto text = GlobalRoutingManager::getOSCParsingErrorText (reinterpret_cast<const char*> (data), (int) size);

    if (! text.startsWith ("OSC parsing error: "))
        __builtin_trap();

    try
    {
        manager->handleIncomingOSCMessage (makeMessage (data, size));
    }
    catch (const juce::OSCException&)
    {
        // Addresses the OSC library refuses never reach the manager.
    }

    for (const auto& id : manager->getIdList (GlobalRoutingManager::SlotType::Cable))
    {
        auto* c = dynamic_cast<GlobalRoutingManager::Cable*> (manager->getSlotBase (id, GlobalRoutingManager::SlotType::Cable).get());
        const auto v = c->getLastValue();

        if (! (v >= 0.0 && v <= 1.0))
            __builtin_trap();
    }

    return 0;
}
