/*
 * Checks how a target takes, keeps and gives up the record that binds it to a source. A record
 * carries the source and optional connect and disconnect functions; the target first compares type
 * and hash, then lets the functions decide, and reports through onConnectionChanged(). The tests
 * offer records from counting sources and read whether the target is connected, how often each
 * source was called and how many changes were reported.
 */
#include "engine/foundation/runtime_target/RuntimeTarget.h"

#include <gtest/gtest.h>

namespace rt = orvo::runtime_target;

namespace
{
    constexpr int modulationType = 3;

    /** A source that counts the connect and disconnect calls of its records. */
    struct CountingSource  : public rt::source_base
    {
        CountingSource (int t, int h) : type (t), hash (h) {}

        int getRuntimeHash() const override     { return hash; }
        int getType() const override            { return type; }

        // Takes the plain record, already bound to this source, and adds functions that count the
        // call and answer with the accept flags. The flags are read at call time, so a test may
        // set them after construction.
        rt::connection createCallbackConnection()
        {
            auto c = createConnection();
            c.connectFunction = [] (rt::source_base* s, rt::target_base*)
            {
                // The cast relies on the record's source being a CountingSource, which
                // createConnection() above provides.
                auto& self = *static_cast<CountingSource*> (s);
                ++self.numConnects;
                return self.acceptConnect;
            };
            c.disconnectFunction = [] (rt::source_base* s, rt::target_base*)
            {
                auto& self = *static_cast<CountingSource*> (s);
                ++self.numDisconnects;
                return self.acceptDisconnect;
            };
            return c;
        }

        int type, hash;
        int numConnects = 0, numDisconnects = 0;
        bool acceptConnect = true, acceptDisconnect = true;
    };

    struct Target  : public rt::typed_target<modulationType>
    {
        int getRuntimeHash() const override     { return hash; }
        void onConnectionChanged() override     { ++numChanges; }

        // Not constant, so that a test can change the hash of a target that already holds a
        // record.
        int hash = 7;
        int numChanges = 0;
    };
}

TEST (RuntimeTargetConnection, AnEmptyRecordHasTypeZeroAndHashMinusOne)
{
    rt::connection empty;
    EXPECT_EQ (empty.getType(), 0);
    EXPECT_EQ (empty.getRuntimeHash(), -1);
}

TEST (RuntimeTargetConnection, ACreatedRecordIsBoundToItsSourceWithoutFunctions)
{
    CountingSource source (modulationType, 7);
    auto c = source.createConnection();

    EXPECT_EQ (c.source, &source);
    EXPECT_EQ (c.getType(), modulationType);
    EXPECT_EQ (c.getRuntimeHash(), 7);
    EXPECT_EQ (c.connectFunction, nullptr);
    EXPECT_EQ (c.disconnectFunction, nullptr);
    EXPECT_EQ (c.payload[0], nullptr);
}

TEST (RuntimeTargetConnection, ClearKeepsThePayload)
{
    CountingSource source (modulationType, 7);
    int data = 0;
    rt::typed_connection<int> c (source.createCallbackConnection());
    c.setData (&data);

    c.clear();

    EXPECT_EQ (c.source, nullptr);
    EXPECT_EQ (c.connectFunction, nullptr);
    EXPECT_EQ (c.disconnectFunction, nullptr);
    EXPECT_EQ (c.getData(), &data);
}

TEST (RuntimeTarget, StoresARecordWithoutFunctionsWithoutCallingAnything)
{
    CountingSource source (modulationType, 7);
    Target target;

    target.connectToRuntimeTarget (true, source.createConnection());

    EXPECT_TRUE (target.isConnected());
    EXPECT_EQ (target.getCurrentConnection().source, &source);
    EXPECT_EQ (target.numChanges, 1);
}

TEST (RuntimeTarget, IgnoresRecordsOfAnotherTypeOrHash)
{
    struct Case { int type; int hash; };
    // The pairs differ in type (4 instead of 3), in hash (8 instead of 7) and in both, with the
    // values of an empty record. They are rejected before either function is called, so the counts
    // stay at 0.
    const Case cases[] = { { modulationType + 1, 7 }, { modulationType, 8 }, { 0, -1 } };

    for (const auto& tc : cases)
    {
        CountingSource source (tc.type, tc.hash);
        Target target;

        target.connectToRuntimeTarget (true, source.createCallbackConnection());
        target.connectToRuntimeTarget (false, source.createCallbackConnection());

        EXPECT_FALSE (target.isConnected()) << tc.type << " " << tc.hash;
        EXPECT_EQ (source.numConnects + source.numDisconnects, 0);
        EXPECT_EQ (target.numChanges, 0);
    }
}

TEST (RuntimeTarget, KeepsTheRecordOnlyWhenItsFunctionsAgree)
{
    struct Case { bool acceptConnect; bool acceptDisconnect; bool connectedAfterAdd; bool connectedAfterRemove; };
    // Row two: the source refuses, so the record is dropped, yet the removal still calls the
    // offered record's disconnect function. Row three: the source refuses to let go, so the target
    // stays connected.
    const Case cases[] = { { true, true, true, false },
                           { false, true, false, false },
                           { true, false, true, true } };

    for (const auto& tc : cases)
    {
        CountingSource source (modulationType, 7);
        source.acceptConnect = tc.acceptConnect;
        source.acceptDisconnect = tc.acceptDisconnect;
        Target target;

        target.connectToRuntimeTarget (true, source.createCallbackConnection());
        EXPECT_EQ (target.isConnected(), tc.connectedAfterAdd);

        target.connectToRuntimeTarget (false, source.createCallbackConnection());
        EXPECT_EQ (target.isConnected(), tc.connectedAfterRemove);

        EXPECT_EQ (source.numConnects, 1);
        EXPECT_EQ (source.numDisconnects, 1);
        // Each call reports once, whether it was accepted or refused.
        EXPECT_EQ (target.numChanges, 2);
    }
}

TEST (RuntimeTarget, AddingTheStoredHashAgainChangesNothing)
{
    CountingSource source (modulationType, 7);
    Target target;

    target.connectToRuntimeTarget (true, source.createCallbackConnection());
    // The offered hash equals the stored 7, so the call ends before the connect function and
    // reports nothing.
    target.connectToRuntimeTarget (true, source.createCallbackConnection());

    EXPECT_EQ (source.numConnects, 1);
    EXPECT_EQ (source.numDisconnects, 0);
    EXPECT_EQ (target.numChanges, 1);
}

TEST (RuntimeTarget, AddingAfterARehashDisconnectsTheOldSourceFirst)
{
    CountingSource oldSource (modulationType, 7), newSource (modulationType, 9);
    newSource.acceptConnect = false;
    Target target;

    target.connectToRuntimeTarget (true, oldSource.createCallbackConnection());
    // The target now answers to 9 while its stored record still has 7. The next add therefore
    // finds an outdated binding and has to release it before trying the new source.
    target.hash = 9;
    target.connectToRuntimeTarget (true, newSource.createCallbackConnection());

    EXPECT_EQ (oldSource.numDisconnects, 1);
    EXPECT_EQ (newSource.numConnects, 1);

    // The refused record is not kept, and the old one was told it is gone.
    EXPECT_FALSE (target.isConnected());
}

// Two sources of one kind and hash, as the pitch chains of two sound generators: a module moved
// from one to the other is offered the new one, which may already count other networks. The
// target stays with the source it holds, and only that source counts it out again.
TEST (RuntimeTarget, RemovingThroughAnotherSourceOfTheSameHashCountsOutOnlyTheStoredSource)
{
    CountingSource first (modulationType, 7), second (modulationType, 7);
    Target target;

    target.connectToRuntimeTarget (true, first.createCallbackConnection());
    target.connectToRuntimeTarget (true, second.createCallbackConnection());
    EXPECT_EQ (target.getCurrentConnection().source, &first) << "the stored hash is bound already";

    // The offered record only has to match by type and hash; the disconnect function that runs is
    // the stored record's, so first goes from 1 to 0 and second is not touched.
    target.connectToRuntimeTarget (false, second.createCallbackConnection());
    EXPECT_FALSE (target.isConnected());
    EXPECT_EQ (first.numConnects - first.numDisconnects, 0);
    EXPECT_EQ (second.numConnects, 0);
    EXPECT_EQ (second.numDisconnects, 0) << "a count it never took";

    target.connectToRuntimeTarget (true, second.createCallbackConnection());
    EXPECT_EQ (target.getCurrentConnection().source, &second);
    EXPECT_EQ (second.numConnects, 1);
}

TEST (RuntimeTarget, IndexableTargetAcceptsTheHashOfItsIndexer)
{
    rt::indexable_target<rt::indexers::fix_hash<4>, modulationType> target;
    // The target's hash comes from the fix_hash<4> argument, so the source with 4 is taken and the
    // one with 5 ignored.
    CountingSource right (modulationType, 4), wrong (modulationType, 5);

    target.connectToRuntimeTarget (true, wrong.createConnection());
    EXPECT_FALSE (target.isConnected());

    target.connectToRuntimeTarget (true, right.createConnection());
    EXPECT_TRUE (target.isConnected());
}
