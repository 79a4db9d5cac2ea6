#include "language/interpreter/JavascriptNamespace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

// One engine reads the shared globals in a loop (as a MIDI callback would) while a second
// engine on another thread declares a thousand new names, which moves the property storage,
// and keeps replacing an object value, which frees the old one. Run under ThreadSanitizer or
// AddressSanitizer: an unguarded read touches storage the writer has freed.
TEST (GlobalVariableConcurrency, ReadsOfGlobalsStaySoundWhileAnotherScriptAddsNamesAndReplacesObjects)
{
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());

    OrvoJavascriptEngine reader, writer;
    reader.registerGlobalStorage (globals.get());
    writer.registerGlobalStorage (globals.get());

    ASSERT_TRUE (reader.execute ("global x = 2;\nGlobals.obj = { v: 0 };").wasOk());

    juce::String declarations;

    for (int i = 0; i < 1000; ++i)
        declarations << "global n" << i << " = " << i << ";\n";

    declarations << "for (i = 0; i < 300; i++) { Globals.obj = { v: i }; Globals.x = 2; }";

    std::atomic<bool> writerDone { false };
    juce::Result readResult = juce::Result::ok();
    int numReads = 0, numWrongSums = 0;

    std::thread readerThread ([&]
    {
        while (! writerDone.load() || numReads < 10)
        {
            ++numReads;
            readResult = reader.execute ("var s = 0;\n"
                                         "for (i = 0; i < 50; i++) { s += x + Globals.x + Globals[\"x\"]; var o = Globals.obj; }");

            if (readResult.failed())
                return;

            if ((int) reader.getScriptVariableFromRootNamespace ("s") != 300)
                ++numWrongSums;
        }
    });

    std::thread writerThread ([&]
    {
        const auto r = writer.execute (declarations);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        writerDone.store (true);
    });

    writerThread.join();
    readerThread.join();

    ASSERT_TRUE (readResult.wasOk()) << readResult.getErrorMessage();
    EXPECT_GE (numReads, 10);
    EXPECT_EQ (numWrongSums, 0);
    EXPECT_TRUE (globals->hasProperty ("n999"));
    EXPECT_EQ ((int) globals->getProperty ("obj").getProperty ("v", -1), 299);
}

} // namespace orvo
