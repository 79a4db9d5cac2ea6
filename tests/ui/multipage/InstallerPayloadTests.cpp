#include "ui/multipage/InstallerPayload.h"

#include "ui/multipage/PropertyIds.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    Asset::Ptr makeAsset (const juce::String& id, const juce::String& content, int os = Asset::osAll)
    {
        Asset::Ptr a (new Asset());
        a->type = Asset::Type::Text;
        a->id = id;
        a->os = os;
        a->data.append (content.toRawUTF8(), content.getNumBytesAsUTF8());
        return a;
    }

    /** A payload written from a state with the assets and a dialog of one page. */
    juce::MemoryBlock writePayload (const juce::Array<Asset::Ptr>& assets, bool compress)
    {
        auto* d = new juce::DynamicObject();
        juce::Array<juce::var> assetJson;

        for (auto& a : assets)
            assetJson.add (a->toJSON (true, {}));

        d->setProperty (PropertyId::Assets, assetJson);
        d->setProperty (PropertyId::GlobalState, juce::JSON::parse (R"({"secret": 1})"));
        d->setProperty (PropertyId::Children, juce::JSON::parse (R"([{"Type": "List", "ID": "page"}])"));
        const juce::var description (d);

        State::Ptr state (new State (description));
        Dialog dialog (description, *state, true);

        juce::MemoryOutputStream out;
        EXPECT_TRUE (InstallerPayload::exportMonolith (*state, out, compress).wasOk());
        return out.getMemoryBlock();
    }
}

TEST (InstallerPayload, ReadsBackTheDialogAndItsAssets)
{
    for (auto compress : { true, false })
    {
        const auto payload = writePayload ({ makeAsset ("readme", "Hello installer"), makeAsset ("other", "x", Asset::osWindows) }, compress);

        State::Ptr state (new State (juce::var()));
        juce::MemoryInputStream in (payload, false);
        auto dialog = InstallerPayload::createDialogFromMonolith (in, *state, false);

        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (state->getAssets().size(), 1) << compress;
        EXPECT_EQ (state->getAssets()[0]->id, "readme");
        EXPECT_EQ (state->getAssets()[0]->toText (false), "Hello installer");
        EXPECT_EQ (dialog->getNumPages(), 1);
        EXPECT_FALSE (state->getGlobalState().hasProperty ("secret"));
    }
}

TEST (InstallerPayload, RefusesPayloadsThatBreakTheLayout)
{
    const auto good = writePayload ({}, true);

    juce::MemoryBlock extra (good);
    extra.append ("x", 1);

    juce::MemoryOutputStream wrongStart;
    wrongStart.writeInt (1234);
    wrongStart.write (good.getData(), good.getSize());

    juce::MemoryOutputStream newer;
    newer.writeInt (InstallerPayload::VersionNumber);
    newer.writeInt (1);
    newer.writeInt (0);
    newer.writeInt (1);

    juce::MemoryOutputStream hugeSize;
    hugeSize.writeInt (InstallerPayload::VersionNumber);
    hugeSize.writeInt (1); hugeSize.writeInt (0); hugeSize.writeInt (0);
    hugeSize.writeInt (InstallerPayload::VersionEnd);
    hugeSize.writeInt (InstallerPayload::MonolithBeginJSON);
    hugeSize.writeInt64 ((juce::int64) 1 << 40);

    struct Case { juce::MemoryBlock bytes; const char* error; };
    const Case cases[] = {
        { extra, "Not EOF" },
        { wrongStart.getMemoryBlock(), "Expected marker Version Number" },
        { newer.getMemoryBlock(), "Version mismatch. Payload Build Version: 1.0.1, Installer version: 1.0.0" },
        { hugeSize.getMemoryBlock(), "Failed to read 1099511627776 bytes" },
    };

    for (const auto& c : cases)
    {
        State::Ptr state (new State (juce::var()));
        juce::MemoryInputStream in (c.bytes, false);
        juce::String error;

        try
        {
            InstallerPayload::createDialogFromMonolith (in, *state, false);
        }
        catch (const juce::String& e)
        {
            error = e;
        }

        EXPECT_EQ (error, juce::String (c.error));
    }
}

TEST (InstallerPayload, ReadsAJsonBlockOnlyWhereOneStarts)
{
    const auto payload = writePayload ({}, true);
    juce::MemoryInputStream atVersion (payload, false);
    EXPECT_TRUE (InstallerPayload::readJSONFromMonolith (atVersion).isVoid());

    juce::MemoryInputStream atJson (payload, false);
    atJson.setPosition (5 * 4);
    const auto document = InstallerPayload::readJSONFromMonolith (atJson);
    EXPECT_TRUE (document[PropertyId::Children].isArray());
    EXPECT_FALSE (document.hasProperty (PropertyId::GlobalState));
}

} // namespace orvo::multipage
