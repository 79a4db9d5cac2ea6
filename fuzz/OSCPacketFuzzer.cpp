// Feeds arbitrary bytes to the routing manager's OSC side as one received datagram: the packet
// reader must refuse anything malformed without reading outside the bytes, and every message
// it accepts must be safe for the OSC library and the manager to take apart (address
// tokenising and matching, argument conversion). Cables keep values within 0...1.
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/modules/routing/OSCPacketReader.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using lattix::routing::GlobalRoutingManager;
    using lattix::routing::OSCPacketReader;

    // Takes reported errors without showing them; storing the length means the text is still read.
    struct Silent  : public orvo::WeakErrorHandler
    {
        void handleErrorMessage (const juce::String& m) override    { lastLength = m.length(); }
        int lastLength = 0;
    };

    /** Does with a message what the script objects do: an exact address, matched against
        patterns with wildcards.
    */
    struct MatchingListener  : public GlobalRoutingManager::OSCListener
    {
        void oscMessageReceived (const juce::OSCMessage& m) override
        {
            // A `juce::OSCAddress` can't hold wildcards, so a message sent to a pattern is left
            // out here, arguments included.
            if (m.getAddressPattern().containsWildcards())
                return;

            const auto text = m.getAddressPattern().toString();

            if (text.length() > OSCPacketReader::maxMatchedAddressLength)
                return;

            // The constructor of `OSCAddress` throws on text it can't take as an address. Catching
            // that here lets the argument loop below run all the same.
            try
            {
                const juce::OSCAddress address (text);

                for (const auto& p : patterns)
                    matches += p.matches (address) ? 1 : 0;
            }
            catch (const juce::OSCException&)
            {
            }

            // `length()` walks the UTF-8 text of each string argument, so a badly decoded one
            // would be touched here.
            for (const auto& a : m)
                if (a.isString())
                    matches += a.getString().length() > 0 ? 1 : 0;
        }

        void oscBundleReceived (const juce::OSCBundle&) override {}

        // Parsed once with the listener, not per message. JUCE matches part by part between
        // slashes: "/synth/cutoff" fits the first and third patterns and adds 2 to `matches`,
        // while the second needs three parts, as in "/synth/a/x1".
        const juce::OSCAddressPattern patterns[3] { juce::OSCAddressPattern ("/synth/*"),
                                                    juce::OSCAddressPattern ("/synth/{a,b}/x?"),
                                                    juce::OSCAddressPattern ("/synth/[a-c]*") };
        int matches = 0;
    };

    class Bytes
    {
    public:
        // Appends the text with its terminator, then zeros up to a multiple of four:
        // "/synth/cutoff" is 13 characters, 14 with the terminator, and takes 16 bytes. The
        // padding counts from the start of the block, so whatever came before must already be
        // aligned.
        Bytes& padded (const char* t)
        {
            mb.append (t, strlen (t) + 1);

            while (mb.getSize() % 4 != 0)
                mb.append ("", 1);

            return *this;
        }

        Bytes& word (juce::uint32 v)
        {
            // OSC numbers are big-endian, whatever the host uses.
            const auto be = juce::ByteOrder::swapIfLittleEndian (v);
            mb.append (&be, 4);
            return *this;
        }

        // The size word counts the content alone, not its own four bytes: `one` below is 16 + 4 +
        // 4 bytes, so 24 is written before it.
        Bytes& element (const Bytes& e)        { word ((juce::uint32) e.mb.getSize()); mb.append (e.mb.getData(), e.mb.getSize()); return *this; }

        juce::MemoryBlock mb;
    };
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto one = Bytes().padded ("/synth/cutoff").padded (",f").word (0x3f000000);
    // One argument per type tag: the integer 1, the float 0.25, a string, a blob of length 3
    // (bytes 1, 2, 3 and one zero of padding) and a colour.
    const auto many = Bytes().padded ("/synth/xy").padded (",ifsbr").word (1).word (0x3e800000).padded ("text")
                             .word (3).word (0x01020300).word (0xff0000ff);

    // In the bundles, the words 0 and 1 form the 64-bit time tag that means "immediately". The
    // third seed nests one bundle in another, and the last carries a string argument beyond ASCII.
    FuzzCorpus::writeSeeds (*argc, *argv, {
        one.mb,
        many.mb,
        Bytes().padded ("#bundle").word (0).word (1).element (one).element (Bytes().padded ("#bundle").word (0).word (1).element (many)).mb,
        Bytes().padded ("/synth/a/xy").padded (",s").padded ("gr\xc3\xbcn").mb,
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and kept, so a cable value checked at the end may stem from an
    // earlier input.
    static GlobalRoutingManager::Ptr manager = []
    {
        GlobalRoutingManager::Ptr m (new GlobalRoutingManager());

        for (auto id : { "/cutoff", "/xy[0]", "/xy[1]", "/xy[2]", "/amp", "cutoff" })
            m->getSlotBase (id, GlobalRoutingManager::SlotType::Cable);

        m->getSlotBase ("/audio", GlobalRoutingManager::SlotType::Signal);

        // No port: the connection data is in force without a socket.
        m->connectToOSC (new lattix::OSCConnectionData (juce::JSON::parse (
            R"({"Domain": "/synth", "SourcePort": -1, "Parameters": {"/amp": {"MinValue": -10, "MaxValue": 10, "SkewFactor": 0.3}}})")));
        return m;
    }();

    // Static because the manager, which outlives this call, is handed their addresses.
    static Silent errors;
    static MatchingListener listener;
    manager->setErrorHandler (&errors);
    manager->addOSCListener (&listener);

    std::vector<juce::OSCMessage> messages;

    if (! OSCPacketReader::read (data, size, messages))
    {
        // Refusal is all or nothing: a bundle that breaks off after a good element must not leave
        // that element's message behind.
        if (! messages.empty())
            __builtin_trap();

        const auto text = GlobalRoutingManager::getOSCParsingErrorText (reinterpret_cast<const char*> (data), (int) size);

        if (! text.startsWith ("OSC parsing error: "))
            __builtin_trap();

        return 0;
    }

    for (const auto& m : messages)
    {
        const auto address = m.getAddressPattern().toString();

        // What the reader hands on must stand as an address again.
        if (! OSCPacketReader::isValidAddressPattern (address.toRawUTF8(), address.getNumBytesAsUTF8()) && address.isNotEmpty())
            __builtin_trap();

        manager->handleIncomingOSCMessage (m);
        manager->sendToOSCListeners (m);
    }

    for (const auto& id : manager->getIdList (GlobalRoutingManager::SlotType::Cable))
    {
        auto* c = dynamic_cast<GlobalRoutingManager::Cable*> (manager->getSlotBase (id, GlobalRoutingManager::SlotType::Cable).get());
        const auto v = c->getLastValue();

        // Written as a negated range test so that NaN traps too: every comparison with NaN is
        // false, and `v < 0.0 || v > 1.0` would let it pass.
        if (! (v >= 0.0 && v <= 1.0))
            __builtin_trap();
    }

    return 0;
}
