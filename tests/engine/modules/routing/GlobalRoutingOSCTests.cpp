#include "engine/modules/routing/GlobalRoutingManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    explicit ExclusivePort (int port)
    {
        handle = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons ((uint16_t) port);
        a.sin_addr.s_addr = htonl (INADDR_ANY);
        bound = handle >= 0 && ::bind (handle, reinterpret_cast<sockaddr*> (&a), sizeof (a)) == 0;
    }

    ~ExclusivePort()
    {
        if (handle >= 0)
            ::close (handle);
    }

    int handle = -1;
    bool bound = false;
};

/** A port nothing holds now, so that suites running at once don't meet. */
int freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const auto port = 20000 + juce::Random::getSystemRandom().nextInt (30000);

        if (ExclusivePort (port).bound)
            return port;
    }

    return 0;
}

OSCConnectionData::Ptr makeData (int sourcePort, int targetPort, const juce::String& extra = {})
{
    auto json = "{\"Domain\": \"/synth\", \"SourcePort\": " + juce::String (sourcePort)
              + ", \"TargetPort\": " + juce::String (targetPort) + extra + "}";
    return new OSCConnectionData (juce::JSON::parse (json));
}

bool waitFor (std::function<bool()> condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;

        juce::Thread::sleep (2);
    }

    return condition();
}

/** A JUCE receiver in the test that collects what the manager sends. */
struct CollectingReceiver  : public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
    explicit CollectingReceiver (int port)
    {
        connected = receiver.connect (port);
        receiver.addListener (this);
    }

    ~CollectingReceiver() override
    {
        receiver.removeListener (this);
        receiver.disconnect();
    }

    void oscMessageReceived (const juce::OSCMessage& m) override
    {
        const std::lock_guard<std::mutex> lg (lock);
        messages.push_back (m);
    }

    std::vector<juce::OSCMessage> getMessages()
    {
        const std::lock_guard<std::mutex> lg (lock);
        return messages;
    }

    juce::OSCReceiver receiver;
    bool connected = false;
    std::mutex lock;
    std::vector<juce::OSCMessage> messages;
};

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
    ASSERT_TRUE (m->connectToOSC (makeData (port, -1)));
    EXPECT_FALSE (m->hasOSCSender());

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    sender.send ("/synth/cutoff", 0.5f);
    sender.send ("/synth/xy", 0.25f, 0.75f);
    sender.send ("/other/cutoff", 0.9f);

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
    m->getSlotBase ("/audio", Manager::SlotType::Signal);

    const auto port = freePort();
    ASSERT_TRUE (m->connectToOSC (makeData (port, -1, R"(, "Parameters": {"/gain": {"MinValue": 0, "MaxValue": 100}})")));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    sender.send ("/synth/gain", 25.0f);
    sender.send ("/synth/plain", 3.0f);
    sender.send ("/synth/plain", juce::String ("text"));
    sender.send ("/synth/audio", 0.5f);

    EXPECT_TRUE (waitFor ([&] { return errors.get().size() >= 3; }));
    EXPECT_DOUBLE_EQ (ranged.getLastValue(), 0.25);
    EXPECT_EQ (plain.getLastValue(), 0.0);

    const auto e = errors.get();
    EXPECT_TRUE (e.contains ("OSC value outside the 0...1 range")) << e.joinIntoString ("|");
    EXPECT_TRUE (e.contains ("Illegal OSC type: " + juce::String ((int) 's'))) << e.joinIntoString ("|");
    EXPECT_TRUE (e.contains ("Can't send OSC messages to signal cables")) << e.joinIntoString ("|");
}

TEST (GlobalRoutingOSC, CablesWithASlashSendTheirValuesToTheTarget)
{
    const auto targetPort = freePort();
    CollectingReceiver out (targetPort);
    ASSERT_TRUE (out.connected);

    Manager::Ptr m (new Manager());
    auto& existing = cableOf (*m, "/existing");
    existing.sendValue (nullptr, 0.5);

    ASSERT_TRUE (m->connectToOSC (makeData (freePort(), targetPort, R"(, "Parameters": {"/late": {"MinValue": 0, "MaxValue": 10}})")));

    // The existing cable sends its value at once when its OSC target is added.
    EXPECT_TRUE (waitFor ([&] { return out.getMessages().size() >= 1; }));

    auto& late = cableOf (*m, "/late");
    auto& plain = cableOf (*m, "plain");
    late.sendValue (nullptr, 0.3);
    plain.sendValue (nullptr, 0.3);

    EXPECT_TRUE (waitFor ([&] { return out.getMessages().size() >= 3; }));
    juce::Thread::sleep (50);

    const auto messages = out.getMessages();
    ASSERT_EQ (messages.size(), 3u) << "the cable without a slash sends nothing";
    EXPECT_EQ (messages[0].getAddressPattern().toString(), "/synth/existing");
    EXPECT_FLOAT_EQ (messages[0][0].getFloat32(), 0.5f);
    EXPECT_EQ (messages[1].getAddressPattern().toString(), "/synth/late");
    EXPECT_FLOAT_EQ (messages[1][0].getFloat32(), 0.0f);
    EXPECT_FLOAT_EQ (messages[2][0].getFloat32(), 3.0f);
}

TEST (GlobalRoutingOSC, AnEqualConnectionKeepsItsObjectsAndADifferentOneReplacesThem)
{
    const auto targetPort = freePort();
    CollectingReceiver out (targetPort);
    Manager::Ptr m (new Manager());
    auto& cable = cableOf (*m, "/a");

    const auto sourcePort = freePort();
    ASSERT_TRUE (m->connectToOSC (makeData (sourcePort, targetPort)));
    auto* firstReceiver = m->getOSCReceiver();

    EXPECT_TRUE (m->connectToOSC (makeData (sourcePort, targetPort)));
    EXPECT_EQ (m->getOSCReceiver(), firstReceiver);
    EXPECT_EQ (cable.getTargetList().size(), 1) << "one OSC target, not two";

    const auto otherPort = freePort();
    ASSERT_TRUE (m->connectToOSC (makeData (otherPort, targetPort)));
    EXPECT_EQ (m->getOSCConnectionData()->sourcePort, otherPort);
    EXPECT_EQ (cable.getTargetList().size(), 1) << "the old sender's target went with it";

    // The old receiver let go of its port.
    EXPECT_TRUE (ExclusivePort (sourcePort).bound);
}

TEST (GlobalRoutingOSC, ABusyPortMakesTheConnectionFail)
{
    const auto port = freePort();
    const ExclusivePort holder (port);
    ASSERT_TRUE (holder.bound);

    Manager::Ptr m (new Manager());
    EXPECT_FALSE (m->connectToOSC (makeData (port, -1)));
    EXPECT_NE (m->getOSCReceiver(), nullptr);
}

TEST (GlobalRoutingOSC, FreeMessagesCarryTheirArgumentsInOrder)
{
    Manager::Ptr m (new Manager());
    EXPECT_FALSE (m->sendOSCMessage ("/a", 1)) << "no sender before a connection with a target port";

    const auto targetPort = freePort();
    CollectingReceiver out (targetPort);
    ASSERT_TRUE (m->connectToOSC (makeData (freePort(), targetPort)));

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
