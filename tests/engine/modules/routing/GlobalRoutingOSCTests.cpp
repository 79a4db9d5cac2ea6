/*
 * Runs the manager's OSC side over real UDP sockets on the loopback interface and feeds raw bytes
 * to the packet reader. A typical test creates a manager, fetches its cables, connects with data
 * from makeData, sends something and polls with waitFor, since datagrams arrive asynchronously.
 * CollectingReceiver picks up on its own thread what the manager sends, and ErrorCollector gathers
 * what it reports. Packet builds byte sequences, well formed or broken, that a regular sender
 * would not produce.
 */
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/modules/routing/OSCPacketReader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace lattix::routing
{
namespace
{

using Manager = GlobalRoutingManager;

/** A UDP socket bound without address reuse: JUCE's datagram sockets share their port with
    each other, a socket like this one shares it with nobody.
*/
struct ExclusivePort
{
    // Reports failure through bound instead of throwing, so a probe can simply ask whether the
    // port was free. Port 0 lets the kernel choose one.
    explicit ExclusivePort (int port)
    {
        handle = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons ((uint16_t) port);
        a.sin_addr.s_addr = htonl (INADDR_ANY);
        // The handle is tested first, so bind is not called on a failed socket. Binding to all
        // interfaces also makes a holder on any single one of them count as a conflict.
        bound = handle >= 0 && ::bind (handle, reinterpret_cast<sockaddr*> (&a), sizeof (a)) == 0;
    }

    // Closing the handle gives the port back, so a temporary object holds it just for the
    // expression it stands in.
    ~ExclusivePort()
    {
        if (handle >= 0)
            ::close (handle);
    }

    // Stays -1 when no socket could be made, which the destructor checks before closing.
    int handle = -1;
    bool bound = false;
};

/** The first port of the kernel's range for sockets bound to port 0. */
int firstEphemeralPort()
{
    const auto range = juce::File ("/proc/sys/net/ipv4/ip_local_port_range").loadFileAsString();
    const auto first = range.upToFirstOccurrenceOf ("\t", false, false).trim().getIntValue();
    // A missing file gives an empty text and so 0, which ends at the default. The bound of 12000
    // leaves freePort at least 2000 ports above its base of 10000, and keeps the argument of
    // nextInt positive.
    return first > 12000 ? first : 32768;
}

/** A port nothing holds now, so that suites running at once don't meet. It lies below the
    kernel's range for port 0: the manager's receiver shares its port as JUCE's does, and a
    sender anywhere bound to port 0 (as JUCE's are, reusable too) could otherwise land on it
    and take its datagrams.
*/
int freePort()
{
    // Read once for the whole run, at the first call.
    static const auto end = firstEphemeralPort();

    for (int attempt = 0; attempt < 50; ++attempt)
    {
        // nextInt excludes its limit, so with an end of 32768 the ports run from 10000 to 32767.
        const auto port = 10000 + juce::Random::getSystemRandom().nextInt (end - 10000);

        // The probe is destroyed when the condition has been evaluated, so the port is open again
        // for the caller to bind.
        if (ExclusivePort (port).bound)
            return port;
    }

    return 0;
}

// The extra text goes in just before the closing brace and has to start with a comma. A key that
// is repeated there replaces the earlier one, which a later test uses to change the domain. A
// target port of -1 makes a connection that only receives.
OSCConnectionData::Ptr makeData (int sourcePort, int targetPort, const juce::String& extra = {})
{
    auto json = "{\"Domain\": \"/synth\", \"SourcePort\": " + juce::String (sourcePort)
              + ", \"TargetPort\": " + juce::String (targetPort) + extra + "}";
    return new OSCConnectionData (juce::JSON::parse (json));
}

// Polls until the condition holds or the time is up. The calling thread sleeps and dispatches no
// messages, so whatever is awaited has to happen on another thread. The long default costs time
// only when a test fails.
bool waitFor (std::function<bool()> condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;

        juce::Thread::sleep (2);
    }

    // One more look after the deadline, so a condition that came true during the last sleep still
    // counts.
    return condition();
}

/** Collects what the manager sends, on a loopback port the kernel picks and that no other
    socket may share: a JUCE receiver's port is open to every reusable socket (another test's
    sender bound to port 0 lands on it now and then), and the kernel then hands the datagrams
    to either socket.
*/
struct CollectingReceiver
{
    // Starts the reader as the last step, once port and connected are set. If the socket could not
    // be bound, connected stays false and no thread exists.
    CollectingReceiver()
    {
        if (! socket.bound)
            return;

        sockaddr_in a {};
        socklen_t length = sizeof (a);

        // The socket was bound to port 0, so the number the kernel chose has to be asked for. It
        // comes in network byte order.
        if (::getsockname (socket.handle, reinterpret_cast<sockaddr*> (&a), &length) == 0)
            port = ntohs (a.sin_port);

        connected = port > 0;

        if (connected)
            reader = std::thread ([this] { readUntilStopped(); });
    }

    ~CollectingReceiver()
    {
        // The flag goes up before the join. The reader looks at it after each poll, so it leaves
        // within about 20 ms when nothing arrives.
        stop = true;

        // A collector that never started its thread has nothing to join, and joining it anyway
        // would throw.
        if (reader.joinable())
            reader.join();
    }

    void readUntilStopped()
    {
        // Larger than any UDP payload, so recv can't cut a datagram short.
        std::vector<char> buffer (65536);

        while (! stop.load())
        {
            pollfd p { socket.handle, POLLIN, 0 };

            // The timeout lets the loop look at the stop flag even when no datagram comes. Zero is
            // a timeout and a negative result an error; both go round again.
            if (::poll (&p, 1, 20) <= 0)
                continue;

            const auto n = ::recv (socket.handle, buffer.data(), buffer.size(), 0);
            std::vector<juce::OSCMessage> received;

            // Each recv delivers one datagram. An empty or malformed one is dropped silently, and
            // a bundle adds each of its messages, so the list counts messages rather than packets.
            if (n > 0 && OSCPacketReader::read (buffer.data(), (size_t) n, received))
            {
                // Taken after reading and parsing, so a test asking for the messages waits just
                // for the append.
                const std::lock_guard<std::mutex> lg (lock);
                messages.insert (messages.end(), received.begin(), received.end());
            }
        }
    }

    // Returns a copy made under the lock, so the caller can walk through it while the reader goes
    // on adding.
    std::vector<juce::OSCMessage> getMessages()
    {
        const std::lock_guard<std::mutex> lg (lock);
        return messages;
    }

    ExclusivePort socket { 0 };
    int port = 0;
    bool connected = false;
    // Written by the test's thread and read by the reader, hence atomic.
    std::atomic<bool> stop { false };
    std::mutex lock;
    std::vector<juce::OSCMessage> messages;
    // Must be joined before the object goes, since destroying a std::thread that is still joinable
    // ends the program. The destructor does so while the socket, the lock and the list are still
    // alive.
    std::thread reader;
};

// Errors may be reported from another thread than the test's, so both methods take the lock and
// get returns a copy.
struct ErrorCollector  : public orvo::WeakErrorHandler
{
    void handleErrorMessage (const juce::String& m) override
    {
        const std::lock_guard<std::mutex> lg (lock);
        errors.add (m);
    }

    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> lg (lock);
        return errors;
    }

    std::mutex lock;
    juce::StringArray errors;
};

// Creates the cable if the id is new. The manager keeps the slot, which is what keeps the
// reference good after the temporary pointer is gone.
Manager::Cable& cableOf (Manager& m, const juce::String& id)
{
    return *dynamic_cast<Manager::Cable*> (m.getSlotBase (id, Manager::SlotType::Cable).get());
}

} // namespace

TEST (GlobalRoutingOSC, IncomingMessagesSetTheCablesOfTheirIds)
{
    Manager::Ptr m (new Manager());
    auto& cutoff = cableOf (*m, "/cutoff");
    auto& x = cableOf (*m, "/xy[0]");
    auto& y = cableOf (*m, "/xy[1]");
    auto& plain = cableOf (*m, "cutoff");

    const auto port = freePort();
    // A target port of -1 means receive only, so no sender is set up.
    ASSERT_TRUE (m->connectToOSC (makeData (port, -1)));
    EXPECT_FALSE (m->hasOSCSender());

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    sender.send ("/synth/cutoff", 0.5f);
    // Two arguments to one address are spread over the cables "/xy[0]" and "/xy[1]".
    sender.send ("/synth/xy", 0.25f, 0.75f);
    // Same last part, other domain: if it were let through, cutoff would end at 0.9.
    sender.send ("/other/cutoff", 0.9f);

    // These values are exact as 32-bit floats, so they can be compared with == after the trip.
    EXPECT_TRUE (waitFor ([&] { return cutoff.getLastValue() == 0.5 && x.getLastValue() == 0.25 && y.getLastValue() == 0.75; }));

    // A cable without a leading "/" and a foreign domain take no part.
    juce::Thread::sleep (50);
    EXPECT_EQ (plain.getLastValue(), 0.0);
    EXPECT_EQ (cutoff.getLastValue(), 0.5);
}

TEST (GlobalRoutingOSC, IncomingValuesAreConvertedAndCheckedBeforeTheyReachACable)
{
    Manager::Ptr m (new Manager());
    ErrorCollector errors;
    m->setErrorHandler (&errors);

    auto& ranged = cableOf (*m, "/gain");
    auto& plain = cableOf (*m, "/plain");
    // A signal slot with an OSC id, to see that a message for it is reported instead of being
    // delivered.
    m->getSlotBase ("/audio", Manager::SlotType::Signal);

    const auto port = freePort();
    // Gives "/gain" a range of 0 to 100, while "/plain" has none and must be sent values from 0 to
    // 1.
    ASSERT_TRUE (m->connectToOSC (makeData (port, -1, R"(, "Parameters": {"/gain": {"MinValue": 0, "MaxValue": 100}})")));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    sender.send ("/synth/gain", 25.0f);
    sender.send ("/synth/plain", 3.0f);
    sender.send ("/synth/plain", juce::String ("text"));
    sender.send ("/synth/audio", 0.5f);

    // The gain message was sent first and causes no error; the three after it cause one each. Once
    // three errors are in, the gain message is expected to have been handled too.
    EXPECT_TRUE (waitFor ([&] { return errors.get().size() >= 3; }));
    // 25 in the range 0 to 100 becomes 0.25 on the cable.
    EXPECT_DOUBLE_EQ (ranged.getLastValue(), 0.25);
    // Neither the 3.0 nor the text changed the cable: a refused value is dropped, not clamped.
    EXPECT_EQ (plain.getLastValue(), 0.0);

    const auto e = errors.get();
    EXPECT_TRUE (e.contains ("OSC value outside the 0...1 range")) << e.joinIntoString ("|");
    // The type appears as the number of its tag character, so 's' reads as 115.
    EXPECT_TRUE (e.contains ("Illegal OSC type: " + juce::String ((int) 's'))) << e.joinIntoString ("|");
    EXPECT_TRUE (e.contains ("Can't send OSC messages to signal cables")) << e.joinIntoString ("|");
}

TEST (GlobalRoutingOSC, ABlobArgumentSetsItsCableToZeroWithoutAnError)
{
    Manager::Ptr m (new Manager());
    ErrorCollector errors;
    m->setErrorHandler (&errors);

    auto& level = cableOf (*m, "/level");
    // Starts away from 0, so that the zero set by the blob can be told from the initial value.
    level.sendValue (nullptr, 0.5);

    const auto port = freePort();
    ASSERT_TRUE (m->connectToOSC (makeData (port, -1)));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    sender.send ("/synth/level", juce::MemoryBlock ("\x01\x02", 2));

    EXPECT_TRUE (waitFor ([&] { return level.getLastValue() == 0.0; }, 5000));

    // A string after it is still refused, so the blob was read, not dropped with the packet.
    sender.send ("/synth/level", juce::String ("text"));
    EXPECT_TRUE (waitFor ([&] { return errors.get().size() >= 1; }, 5000));
    // Comparing the whole joined list proves that the string caused one error and the blob before
    // it none.
    EXPECT_EQ (errors.get().joinIntoString ("|"), "Illegal OSC type: " + juce::String ((int) 's'));
}

// Every JUCE datagram socket (each OSC sender's, bound to port 0, and the "free port" probes
// of other tests) shares its port with other reusable sockets, and the kernel then splits the
// datagrams between them: the collector's port must take in no such socket.
TEST (GlobalRoutingOSC, NoReusableSocketCanJoinThePortTheTestsCollectOn)
{
    CollectingReceiver out;
    const auto targetPort = out.port;
    ASSERT_TRUE (out.connected);

    juce::DatagramSocket intruder;
    // JUCE's socket asks for a shared port, but sharing needs the consent of both sides, and the
    // collector's socket does not give it.
    EXPECT_FALSE (intruder.bindToPort (targetPort));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", targetPort));

    for (int i = 0; i < 20; ++i)
        sender.send ("/synth/n", (float) i);

    // A socket sharing the port would take some of the 20 datagrams, so a full count shows that
    // the collector had it alone.
    EXPECT_TRUE (waitFor ([&] { return out.getMessages().size() >= 20u; })) << out.getMessages().size() << " of 20 arrived";
}

TEST (GlobalRoutingOSC, CablesWithASlashSendTheirValuesToTheTarget)
{
    CollectingReceiver out;
    const auto targetPort = out.port;
    ASSERT_TRUE (out.connected);

    Manager::Ptr m (new Manager());
    auto& existing = cableOf (*m, "/existing");
    // Set before there is a connection, so the value has to come from the cable's memory when its
    // output is added.
    existing.sendValue (nullptr, 0.5);

    ASSERT_TRUE (m->connectToOSC (makeData (freePort(), targetPort, R"(, "Parameters": {"/late": {"MinValue": 0, "MaxValue": 10}})")));

    // The existing cable sends its value at once when its OSC target is added.
    EXPECT_TRUE (waitFor ([&] { return out.getMessages().size() >= 1; }));

    // A cable made after the connection gets its output on creation and at once sends its initial
    // 0, which is the second message.
    auto& late = cableOf (*m, "/late");
    auto& plain = cableOf (*m, "plain");
    late.sendValue (nullptr, 0.3);
    plain.sendValue (nullptr, 0.3);

    EXPECT_TRUE (waitFor ([&] { return out.getMessages().size() >= 3; }));
    // Gives a wrong fourth message time to arrive before the count is taken.
    juce::Thread::sleep (50);

    const auto messages = out.getMessages();
    ASSERT_EQ (messages.size(), 3u) << "the cable without a slash sends nothing";
    EXPECT_EQ (messages[0].getAddressPattern().toString(), "/synth/existing");
    EXPECT_FLOAT_EQ (messages[0][0].getFloat32(), 0.5f);
    EXPECT_EQ (messages[1].getAddressPattern().toString(), "/synth/late");
    // The initial 0 and then 0.3 are spread over the range 0 to 10 on the way out: 0 * 10 = 0 and
    // 0.3 * 10 = 3.
    EXPECT_FLOAT_EQ (messages[1][0].getFloat32(), 0.0f);
    EXPECT_FLOAT_EQ (messages[2][0].getFloat32(), 3.0f);
}

TEST (GlobalRoutingOSC, AnEqualConnectionKeepsItsObjectsAndADifferentOneReplacesThem)
{
    CollectingReceiver out;
    const auto targetPort = out.port;
    Manager::Ptr m (new Manager());
    auto& cable = cableOf (*m, "/a");

    const auto sourcePort = freePort();
    ASSERT_TRUE (m->connectToOSC (makeData (sourcePort, targetPort)));
    auto* firstReceiver = m->getOSCReceiver();

    // makeData builds a new object with the same contents. The call still succeeds, but receiver
    // and cable outputs stay as they are.
    EXPECT_TRUE (m->connectToOSC (makeData (sourcePort, targetPort)));
    EXPECT_EQ (m->getOSCReceiver(), firstReceiver);
    EXPECT_EQ (cable.getTargetList().size(), 1) << "one OSC target, not two";

    const auto otherPort = freePort();
    // Only the source port differs, and that is enough to replace the connection. A sender target
    // left over from the old one would make the cable send twice.
    ASSERT_TRUE (m->connectToOSC (makeData (otherPort, targetPort)));
    EXPECT_EQ (m->getOSCConnectionData()->sourcePort, otherPort);
    EXPECT_EQ (cable.getTargetList().size(), 1) << "the old sender's target went with it";

    // The old receiver let go of its port.
    EXPECT_TRUE (ExclusivePort (sourcePort).bound);
}

TEST (GlobalRoutingOSC, ABusyPortMakesTheConnectionFail)
{
    const auto port = freePort();
    // Has to stay alive until connectToOSC has run, as it blocks the port just as long as it
    // exists.
    const ExclusivePort holder (port);
    ASSERT_TRUE (holder.bound);

    Manager::Ptr m (new Manager());
    EXPECT_FALSE (m->connectToOSC (makeData (port, -1)));
    // The receiver object exists even though its port could not be bound, so a non-null receiver
    // does not mean that a connection works.
    EXPECT_NE (m->getOSCReceiver(), nullptr);
}

TEST (GlobalRoutingOSC, FreeMessagesCarryTheirArgumentsInOrder)
{
    Manager::Ptr m (new Manager());
    // Without a sender the call returns false. Exceptions are kept for bad data and bad addresses,
    // as the cases further down show.
    EXPECT_FALSE (m->sendOSCMessage ("/a", 1)) << "no sender before a connection with a target port";

    CollectingReceiver out;
    const auto targetPort = out.port;
    ASSERT_TRUE (m->connectToOSC (makeData (freePort(), targetPort)));

    // An array becomes one message with an argument per element, not one message each. The double
    // 0.5 travels as a 32-bit float.
    juce::Array<juce::var> args { 1, 0.5, "text" };
    EXPECT_TRUE (m->sendOSCMessage ("/a", args));
    EXPECT_TRUE (waitFor ([&] { return out.getMessages().size() >= 1; }));

    const auto msg = out.getMessages().front();
    EXPECT_EQ (msg.getAddressPattern().toString(), "/synth/a");
    ASSERT_EQ (msg.size(), 3);
    EXPECT_TRUE (msg[0].isInt32());
    EXPECT_EQ (msg[0].getInt32(), 1);
    EXPECT_TRUE (msg[1].isFloat32());
    EXPECT_TRUE (msg[2].isString());

    // A null error means that the wording is not fixed here and the test just asks for some text.
    struct Case { juce::var data; const char* subAddress; const char* error; };
    const Case cases[] = {
        { juce::var (new juce::DynamicObject()), "/a", "illegal var type for OSC data" },
        { juce::var (1), "no slash", nullptr },
    };

    for (const auto& c : cases)
    {
        try
        {
            m->sendOSCMessage (c.subAddress, c.data);
            // Reached when nothing was thrown. Without it a call that accepts the bad input would
            // pass unnoticed.
            ADD_FAILURE() << c.subAddress << " should throw";
        }
        catch (const juce::String& e)
        {
            if (c.error != nullptr)
                EXPECT_EQ (e, juce::String (c.error));
            else
                EXPECT_TRUE (e.isNotEmpty());
        }
    }
}

} // namespace lattix::routing

namespace lattix::routing
{
namespace
{

/** Builds raw OSC bytes the way another program may send them, well formed or not. */
struct Packet
{
    // Takes ints so that values above 0x7f can be written without a cast at the call.
    Packet& bytes (std::initializer_list<int> b)    { for (auto v : b) data.push_back ((char) v); return *this; }
    // Adds neither null nor padding, for packets that end where a string should have its
    // terminator.
    Packet& text (const std::string& t)             { data.insert (data.end(), t.begin(), t.end()); return *this; }

    /** The text, its null and zeros up to the next multiple of four. */
    Packet& padded (const std::string& t)
    {
        text (t);
        data.push_back (0);

        // Pads by the size of the whole packet, not of the text, which comes to the same as long
        // as the text starts on a multiple of four. "/a" takes 4 bytes; a text of four characters
        // takes 8, because the null needs room.
        while (data.size() % 4 != 0)
            data.push_back (0);

        return *this;
    }

    // Writes the highest byte first, as OSC asks for: 0x11223344 goes out as 11 22 33 44 on any
    // machine.
    Packet& int32 (juce::int32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back ((char) ((juce::uint32) v >> shift));

        return *this;
    }

    Packet& float32 (float f)
    {
        juce::int32 bits;
        // Copies the bit pattern instead of converting the number, so that 0.5f keeps its float
        // encoding.
        memcpy (&bits, &f, 4);
        return int32 (bits);
    }

    // An element of a bundle is its size in bytes followed by its content, which may itself be a
    // bundle.
    Packet& element (const Packet& p)               { int32 ((juce::int32) p.data.size()); data.insert (data.end(), p.data.begin(), p.data.end()); return *this; }

    std::vector<char> data;
};

// The header is 16 bytes: "#bundle" with its null makes 8, the time tag another 8. The tag value
// of 0 and 1 is the one OSC reserves for "immediately". With no elements the header alone is left.
Packet bundleOf (std::initializer_list<Packet> elements)
{
    Packet b;
    b.padded ("#bundle").int32 (0).int32 (1);

    for (const auto& e : elements)
        b.element (e);

    return b;
}

/** Sends raw datagrams to the receiver, as a foreign program would. */
void sendRaw (int port, const std::vector<char>& bytes)
{
    // A fresh socket for each call, and one write is one datagram. The false turns broadcasting
    // off.
    juce::DatagramSocket s (false);
    s.write ("127.0.0.1", port, bytes.data(), (int) bytes.size());
}

} // namespace

TEST (GlobalRoutingOSC, WellFormedPacketsAreReadIntoTheirMessages)
{
    // Uses one argument of each supported type. The umlaut takes two bytes in UTF-8, so that text
    // fills 8 bytes with its null and padding, and the blob of 3 bytes gets one zero after it.
    const auto single = Packet().padded ("/synth/all").padded (",ifsbr").int32 (-7).float32 (0.25f).padded ("grün")
                                .int32 (3).bytes ({ 1, 2, 3, 0 }).int32 ((juce::int32) 0xff000080);
    // The middle element is a bundle of its own, so the expected order /a, /b, /c shows that the
    // inner message is placed where its bundle stood.
    const auto nested = bundleOf ({ Packet().padded ("/a").padded (",f").float32 (0.5f),
                                    bundleOf ({ Packet().padded ("/b").padded (",") }),
                                    Packet().padded ("/c/*").padded (",i").int32 (1) });

    std::vector<juce::OSCMessage> messages;
    ASSERT_TRUE (OSCPacketReader::read (single.data.data(), single.data.size(), messages));
    ASSERT_EQ (messages.size(), 1u);

    const auto& m = messages.front();
    EXPECT_EQ (m.getAddressPattern().toString(), "/synth/all");
    ASSERT_EQ (m.size(), 5);
    EXPECT_EQ (m[0].getInt32(), -7);
    EXPECT_FLOAT_EQ (m[1].getFloat32(), 0.25f);
    EXPECT_EQ (m[2].getString(), juce::String::fromUTF8 ("grün"));
    EXPECT_EQ (m[3].getBlob(), juce::MemoryBlock ("\x01\x02\x03", 3));
    EXPECT_EQ (m[4].getColour().toInt32(), 0xff000080u);

    ASSERT_TRUE (OSCPacketReader::read (nested.data.data(), nested.data.size(), messages));
    // The vector still held the single message from before. Three and not four entries show that
    // read replaces its contents.
    ASSERT_EQ (messages.size(), 3u) << "bundles are flattened in packet order";
    EXPECT_EQ (messages[0].getAddressPattern().toString(), "/a");
    EXPECT_EQ (messages[1].getAddressPattern().toString(), "/b");
    // A type tag string of just "," is a valid message without arguments.
    EXPECT_EQ (messages[1].size(), 0);
    EXPECT_TRUE (messages[2].getAddressPattern().containsWildcards());
}

TEST (GlobalRoutingOSC, MalformedPacketsAreRefusedWhole)
{
    auto deep = Packet().padded ("/a").padded (",");

    // Runs maxBundleDepth + 2 times and so wraps one level more than the deepest packet that is
    // accepted in the test after this one.
    for (int i = 0; i <= OSCPacketReader::maxBundleDepth + 1; ++i)
        deep = bundleOf ({ deep });

    const auto good = Packet().padded ("/a").padded (",f").float32 (0.5f);
    auto goodThenTrailing = good;
    // Four bytes keep the length a multiple of four, so the packet has to be refused for the
    // leftover bytes and not for its alignment.
    goodThenTrailing.bytes ({ 0, 0, 0, 0 });
    auto badSecondElement = bundleOf ({ good });
    // The size promises 64 bytes but only the 4 of "/b" follow. The good first element makes sure
    // that something was already parsed by then.
    badSecondElement.int32 (64).padded ("/b");

    struct Case { const char* name; Packet packet; };
    // The blob size of 0x7ffffff0 lies close to the largest int32, so adding padding or an offset
    // to it before comparing could overflow. The address with 0xe0 announces three bytes but has
    // one continuation byte before its null.
    const Case cases[] = {
        { "address that isn't UTF-8",         Packet().bytes ({ '/', 's', 0xc3, 0 }).padded (",") },
        { "address with a lone lead byte",    Packet().bytes ({ '/', 0xe0, 0x80, 0 }).padded (",f").float32 (1.0f) },
        { "address with high bytes",          Packet().bytes ({ '/', 0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa, 0 }).padded (",") },
        { "address with a control character", Packet().bytes ({ '/', 'a', 0x07, 0 }).padded (",") },
        { "address with a space",             Packet().padded ("/a b").padded (",") },
        { "address with a hash",              Packet().padded ("/a#b").padded (",") },
        { "address without its null",         Packet().text ("/abc") },
        { "address with non-zero padding",    Packet().bytes ({ '/', 'a', 0, 1 }).padded (",") },
        { "no type tags",                     Packet().padded ("/a") },
        { "type tags without a comma",        Packet().padded ("/a").padded ("f").float32 (1.0f) },
        { "an unsupported type",              Packet().padded ("/a").padded (",d").int32 (0).int32 (0) },
        { "a truncated float",                Packet().padded ("/a").padded (",f").bytes ({ 0x3f, 0 }) },
        { "a string that isn't UTF-8",        Packet().padded ("/a").padded (",s").bytes ({ 0xc3, 0x28, 0, 0 }) },
        { "a string without its null",        Packet().padded ("/a").padded (",s").text ("abcd") },
        { "a negative blob size",             Packet().padded ("/a").padded (",b").int32 (-4) },
        { "a blob longer than the packet",    Packet().padded ("/a").padded (",b").int32 (0x7ffffff0).bytes ({ 1, 2, 3, 4 }) },
        { "a blob with non-zero padding",     Packet().padded ("/a").padded (",b").int32 (1).bytes ({ 9, 9, 0, 0 }) },
        { "bytes after the arguments",        goodThenTrailing },
        { "neither message nor bundle",       Packet().padded ("abc").padded (",") },
        { "a bundle without its time tag",    Packet().padded ("#bundle").int32 (0) },
        { "a misspelt bundle",                Packet().padded ("#bundlx").int32 (0).int32 (0) },
        { "an element larger than the rest",  badSecondElement },
        { "an element size below four",       bundleOf ({}).int32 (2).bytes ({ '/', 0 }) },
        { "bundles nested too deep",          deep },
        { "nothing",                          Packet() },
    };

    for (const auto& c : cases)
    {
        std::vector<juce::OSCMessage> messages;
        EXPECT_FALSE (OSCPacketReader::read (c.packet.data.data(), c.packet.data.size(), messages)) << c.name;
        // Matters for the bundle whose first element is good: its message must not be left in the
        // list when the second one fails.
        EXPECT_TRUE (messages.empty()) << c.name << ": no part of a refused packet is handed on";
    }
}

// A packet cut short anywhere is refused: every element size, string end and argument is
// checked against what is really there. Bundles exactly as deep as allowed and bundles of
// as many messages as a datagram holds are read whole.
TEST (GlobalRoutingOSC, PacketsCutAtAnyByteAreRefusedAndLargeOnesAreReadWhole)
{
    // Kept as separate packets because their sizes are needed to work out where a cut still leaves
    // a complete bundle.
    const Packet elements[] = { Packet().padded ("/a").padded (",ifsbr").int32 (7).float32 (0.5f).padded ("text")
                                        .int32 (5).bytes ({ 1, 2, 3, 4, 5, 0, 0, 0 }).int32 (0x11223344),
                                bundleOf ({ Packet().padded ("/b").padded (",") }),
                                Packet().padded ("/cd").padded (",f").float32 (1.0f) };
    const auto full = bundleOf ({ elements[0], elements[1], elements[2] });

    // The outer bundle is complete after its header and after each element.
    std::vector<size_t> wholeLengths { 16 };

    // Each element adds its 4 size bytes and its content. The elements have 44, 28 and 12 bytes,
    // so the whole lengths are 16, 64, 96 and 112.
    for (const auto& e : elements)
        wholeLengths.push_back (wholeLengths.back() + 4 + e.data.size());

    std::vector<juce::OSCMessage> messages;
    // Makes sure that this sum agrees with the bytes really built before the loop relies on it.
    ASSERT_EQ (wholeLengths.back(), full.data.size());
    ASSERT_TRUE (OSCPacketReader::read (full.data.data(), full.data.size(), messages));
    EXPECT_EQ (messages.size(), 3u);

    for (size_t length = 0; length < full.data.size(); ++length)
    {
        // A copy of exactly that length, so that a read past it is a read past the block.
        std::vector<char> cut (full.data.begin(), full.data.begin() + (std::ptrdiff_t) length);
        // A cut at 16, 64 or 96 falls between two elements and leaves a shorter but complete
        // bundle, which must be accepted.
        const auto whole = std::find (wholeLengths.begin(), wholeLengths.end(), length) != wholeLengths.end();
        EXPECT_EQ (OSCPacketReader::read (cut.data(), cut.size(), messages), whole) << length << " bytes";

        if (! whole)
        {
            // The vector is reused from one length to the next, so a refused packet also has to
            // clear what the last accepted one left in it.
            EXPECT_TRUE (messages.empty()) << length << " bytes";
        }
    }

    auto deepest = Packet().padded ("/a").padded (",");

    // Wraps maxBundleDepth + 1 times, the deepest nesting that is still read.
    for (int i = 0; i <= OSCPacketReader::maxBundleDepth; ++i)
        deepest = bundleOf ({ deepest });

    ASSERT_TRUE (OSCPacketReader::read (deepest.data.data(), deepest.data.size(), messages));
    EXPECT_EQ (messages.size(), 1u);

    // 8 bytes per message: as many as the largest datagram holds.
    auto many = bundleOf ({});
    const auto small = Packet().padded ("/a").padded (",");

    // A message of 8 bytes takes 12 with its size field. The loop stops at 65524 bytes, as another
    // one would exceed 65535.
    while (many.data.size() + 4 + small.data.size() <= 65535)
        many.element (small);

    // Takes off the header of 16 and divides by 12: (65524 - 16) / 12 = 5459 messages.
    const auto expected = (many.data.size() - 16) / 12;
    ASSERT_TRUE (OSCPacketReader::read (many.data.data(), many.data.size(), messages));
    EXPECT_EQ (messages.size(), expected);
}

TEST (GlobalRoutingOSC, AMalformedPacketIsReportedAndTheReceiverKeepsWorking)
{
    Manager::Ptr m (new Manager());
    ErrorCollector errors;
    m->setErrorHandler (&errors);
    auto& cutoff = cableOf (*m, "/cutoff");

    const auto port = freePort();
    ASSERT_TRUE (m->connectToOSC (makeData (port, -1)));

    // Addresses that aren't UTF-8: the kind of packet that brought JUCE's own reader down.
    const Packet hostile[] = {
        Packet().bytes ({ 0x2f, 0xc7, 0xca, 0x91, 0xf9, 0x2f, 0x2f, 0xaf, 0x61, 0xc8, 0 }).padded (",f").float32 (0.5f),
        Packet().bytes ({ '/', 's', 'y', 'n', 't', 'h', '/', 0xc3, 0 }).padded (",f").float32 (0.5f),
        Packet().bytes ({ '/', 0xe0, '/', 0xf0, 0x9f, '/', 0 }).padded (",f").float32 (0.5f),
        Packet().bytes ({ '/', 0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa, 0xf9, 0xf8, 0x80, 0x80, 0 }).padded (","),
        bundleOf ({ Packet().bytes ({ '/', 0xc0, 0xaf, 0 }).padded (",i").int32 (1) }),
    };

    for (const auto& p : hostile)
        sendRaw (port, p.data);

    // One error is expected per datagram, also for the one whose broken address sits inside a
    // bundle.
    EXPECT_TRUE (waitFor ([&] { return errors.get().size() >= (int) std::size (hostile); })) << errors.get().joinIntoString ("|");

    for (const auto& e : errors.get())
        EXPECT_TRUE (e.startsWith ("OSC parsing error: ") && e.endsWith ("(converted to Base64)")) << e;

    // This packet begins with the right domain and breaks after it. The report has to hold the
    // whole packet, type tags and argument included.
    juce::MemoryBlock first (hostile[1].data.data(), hostile[1].data.size());
    EXPECT_TRUE (errors.get().contains ("OSC parsing error: " + first.toBase64Encoding() + "(converted to Base64)"));

    // The same receiver still takes well-formed messages, raw or from JUCE's sender.
    sendRaw (port, Packet().padded ("/synth/cutoff").padded (",f").float32 (0.25f).data);
    // Shows that the receiver went on after the refused packets, as the same connection still sets
    // its cable.
    EXPECT_TRUE (waitFor ([&] { return cutoff.getLastValue() == 0.25; }));

    // Uses another value than the raw packet did, so this wait can't be satisfied by the message
    // before it.
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    sender.send ("/synth/cutoff", 0.75f);
    EXPECT_TRUE (waitFor ([&] { return cutoff.getLastValue() == 0.75; }));
}

TEST (GlobalRoutingOSC, TheParsingErrorTextChecksEveryByteOfThePacket)
{
    // Valid up to a null, broken after it: the text must not be built from those bytes.
    const char bytes[] = { 'a', 'b', 0, (char) 0xe0, (char) 0x80 };
    const juce::MemoryBlock mb (bytes, sizeof (bytes));
    // The full size is passed along with the bytes. Reading them as a null-terminated string would
    // stop after "ab" and take the packet for plain text.
    EXPECT_EQ (Manager::getOSCParsingErrorText (bytes, (int) sizeof (bytes)),
               "OSC parsing error: " + mb.toBase64Encoding() + "(converted to Base64)");
}

} // namespace lattix::routing

namespace lattix::routing
{

TEST (GlobalRoutingOSC, ACableIdThatIsNoOSCAddressGetsNoOutputAndIsReported)
{
    CollectingReceiver out;
    const auto targetPort = out.port;

    // outputs is the number expected on the existing and on the created cable, goodOutputs the
    // number on "/fine", which has a valid id in both cases.
    struct Case { const char* domain; const char* existing; const char* created; int outputs, goodOutputs; };
    const Case cases[] = {
        // A bad id: only that cable goes without output.
        { "/synth", "/a b", "/c#d", 0, 1 },
        // A bad domain: no cable can have an output.
        { "/my synth", "/a", "/b", 0, 0 },
    };

    for (const auto& c : cases)
    {
        Manager::Ptr m (new Manager());
        ErrorCollector errors;
        m->setErrorHandler (&errors);
        // Exists before the connection, while the other bad cable is made after it. The two take
        // different ways to an output, and both have to cope with a bad address.
        auto& existing = cableOf (*m, c.existing);
        auto& good = cableOf (*m, "/fine");

        bool connected = false;
        // The second "Domain" key overrides the one makeData wrote. A bad address must neither
        // throw here nor make the connection fail.
        EXPECT_NO_THROW (connected = m->connectToOSC (makeData (freePort(), targetPort, R"(, "Domain": ")" + juce::String (c.domain) + "\"")));
        EXPECT_TRUE (connected) << c.domain;

        Manager::Cable* created = nullptr;
        // Creating a slot also tries to add its output, so the bad id must not escape from here as
        // an exception.
        EXPECT_NO_THROW (created = &cableOf (*m, c.created));

        EXPECT_EQ (existing.getTargetsOfType<OrvoOSCSender::OSCCableTarget>().size(), c.outputs) << c.existing;
        ASSERT_NE (created, nullptr);
        EXPECT_EQ (created->getTargetsOfType<OrvoOSCSender::OSCCableTarget>().size(), c.outputs) << c.created;
        // One report for the existing cable and one for the created cable. With a bad domain
        // "/fine" is affected too, hence at least two.
        EXPECT_GE (errors.get().size(), 2) << c.domain;
        EXPECT_TRUE (errors.get().contains ("OSC format error: encountered characters not allowed in address string.")) << errors.get().joinIntoString ("|");

        // The cables still carry values.
        existing.sendValue (nullptr, 0.5);
        EXPECT_DOUBLE_EQ (existing.getLastValue(), 0.5);
        EXPECT_EQ (good.getTargetsOfType<OrvoOSCSender::OSCCableTarget>().size(), c.goodOutputs) << c.domain;
    }
}

} // namespace lattix::routing

namespace lattix::routing
{

TEST (GlobalRoutingOSC, AddressTextsOutsideASCIIGetTheFormatErrorBeforeJUCEsTokeniser)
{
    const char broken[] = { 0x2f, (char) 0xc7, (char) 0xca, (char) 0x91, (char) 0xf9, 0x2f, 0x2f, (char) 0xaf, 0x61, (char) 0xc8, 0 };
    // The first text is not valid UTF-8; the second is valid but holds a character outside ASCII.
    // Both must end in the same error.
    const juce::String texts[] = { juce::String (juce::CharPointer_UTF8 (broken)), juce::String::fromUTF8 ("/gr\xc3\xbcn") };
    const juce::String expected ("OSC format error: encountered characters not allowed in address string.");

    for (const auto& t : texts)
    {
        try
        {
            OSCPacketReader::makeAddressPattern (t);
            ADD_FAILURE() << "a non-ASCII address must be refused";
        }
        catch (const juce::OSCFormatError& e)
        {
            EXPECT_EQ (e.description, expected);
        }
    }

    // A plain ASCII address has to come through unchanged, or refusing everything would pass this
    // test as well.
    EXPECT_EQ (OSCPacketReader::makeAddressPattern ("/a/b").toString(), "/a/b");

    // The free messages of scripts take the same way.
    CollectingReceiver out;
    const auto targetPort = out.port;
    Manager::Ptr m (new Manager());
    ASSERT_TRUE (m->connectToOSC (makeData (freePort(), targetPort)));

    try
    {
        // The reason is the same text as above but arrives as a juce::String, the type
        // sendOSCMessage throws, instead of an OSCFormatError.
        m->sendOSCMessage (texts[0], 1);
        ADD_FAILURE() << "should throw";
    }
    catch (const juce::String& e)
    {
        EXPECT_EQ (e, expected);
    }
}

namespace
{
/** Counts the values a cable hands it, from whichever thread delivers them. */
struct CountingTarget  : public Manager::CableTargetBase
{
    juce::String getTargetId() const override   { return "Counter"; }
    // Stores the value before raising the count, so a thread that sees the new count also finds
    // the value that belongs to it.
    void sendValue (double v) override          { last.store (v); ++count; }

    std::atomic<int> count { 0 };
    // Lies outside the 0 to 1 of a cable and so means that nothing has arrived yet.
    std::atomic<double> last { -1.0 };
};
} // namespace

TEST (GlobalRoutingOSC, EdgeValuesAndRepeatsOverLoopbackAndTheirEchoOut)
{
    CollectingReceiver out;
    const auto targetPort = out.port;
    ASSERT_TRUE (out.connected);

    Manager::Ptr m (new Manager());
    ErrorCollector errors;
    m->setErrorHandler (&errors);
    auto& level = cableOf (*m, "/level");
    auto& gain = cableOf (*m, "/gain");
    CountingTarget counter;
    level.addTarget (counter);
    // Adding the target already delivered one value. Taking the count afterwards keeps that out of
    // the difference below.
    const auto countBefore = counter.count.load();

    const auto port = freePort();
    // Sets both ports, so a value that comes in for a cable also goes out again through its OSC
    // output.
    ASSERT_TRUE (m->connectToOSC (makeData (port, targetPort, R"(, "Parameters": {"/gain": {"MinValue": 0, "MaxValue": 100}})")));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));

    // slightly above 1 is taken and clamped; twice the same value reaches the targets once
    sender.send ("/synth/level", 1.05f);
    EXPECT_TRUE (waitFor ([&] { return level.getLastValue() == 1.0; }));
    sender.send ("/synth/level", 1.0f);
    sender.send ("/synth/level", 1.2f);
    // The error of the 1.2 serves as a marker: it was sent last, so when its report is in, the
    // repeated 1.0 before it should have been handled as well.
    EXPECT_TRUE (waitFor ([&] { return errors.get().contains ("OSC value outside the 0...1 range"); }));
    // The 1.05 arrived as 1.0 and counts once, the 1.0 after it changes nothing, and the 1.2 is
    // refused.
    EXPECT_EQ (counter.count.load() - countBefore, 1);

    // an int32 argument counts as its number
    sender.send ("/synth/level", (juce::int32) 0);
    // Also moves the cable away from 1.0, so that the next wait proves that the integer 1 arrived.
    EXPECT_TRUE (waitFor ([&] { return level.getLastValue() == 0.0; }));
    sender.send ("/synth/level", (juce::int32) 1);
    EXPECT_TRUE (waitFor ([&] { return level.getLastValue() == 1.0; }));

    // 50 in the range 0..100 comes in as 0.5, and the cable sends it back out as 50
    sender.send ("/synth/gain", 50.0f);
    EXPECT_TRUE (waitFor ([&] { return gain.getLastValue() == 0.5; }));
    EXPECT_TRUE (waitFor ([&]
    {
        // Searches the whole list, since the outputs of both cables send to this collector and the
        // position of the message is not fixed.
        for (auto& msg : out.getMessages())
            if (msg.getAddressPattern().toString() == "/synth/gain" && msg.size() == 1 && msg[0].isFloat32() && msg[0].getFloat32() == 50.0f)
                return true;

        return false;
    }));

    // The manager was declared before the counter and the error collector and so is destroyed
    // after them. Both are taken out here while they are still alive.
    level.removeTarget (counter);
    m->removeErrorHandler (&errors);
}

} // namespace lattix::routing
