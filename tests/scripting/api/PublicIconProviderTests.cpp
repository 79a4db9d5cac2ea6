/*
 * Checks which paths the provider answers with the icon and that the stream reads the caller's
 * bytes where they lie. A null stream means the path is not answered.
 */
#include "scripting/api/PublicIconProvider.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (PublicIconProvider, AnswersIconPngInAnyCaseBareOrBehindAWildcardAndNothingElse)
{
    static const char icon[] = "\x89PNG fake icon bytes";
    // The provider keeps a pointer to these bytes, so the array must outlive it and its streams.
    // The size from sizeof counts the closing zero byte, which the last check expects too.
    const PublicIconProvider provider (icon, sizeof (icon));

    struct Case { const char* path; bool answered; };
    const Case cases[] = {
        { "icon.png", true },
        { "ICON.PNG", true },
        { "{PROJECT_FOLDER}Icon.png", true },
        { "{a}}icon.png", false },           // only the first brace ends the wildcard
        { "{PROJECT_FOLDER}images/icon.png", false },
        { "icon.png.bak", false },
        { "", false },
        { "{PROJECT_FOLDER}", false },
    };

    for (const auto& c : cases)
    {
        auto stream = provider.createInputStream (c.path);
        EXPECT_EQ (stream != nullptr, c.answered) << c.path;

        if (stream == nullptr)
            continue;

        auto* memory = dynamic_cast<juce::MemoryInputStream*> (stream.get());
        ASSERT_NE (memory, nullptr);
        EXPECT_EQ (memory->getData(), static_cast<const void*> (icon)) << "read in place, not copied";
        EXPECT_EQ (memory->getDataSize(), sizeof (icon));
    }
}

} // namespace orvo
