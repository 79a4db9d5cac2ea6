#include "engine/processors/base/ExternalDataHolderWithForcedUpdate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kurn::ExternalDataHolderWithForcedUpdate;
using DataType = kurn::ExternalData::DataType;

namespace
{
struct RecordingListener  : public ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
    void forceRebuild (DataType t, int index) override     { calls.push_back ({ t, index }); }

    struct Call { DataType type; int index; };
    std::vector<Call> calls;
};
} // namespace

TEST (ExternalDataHolderWithForcedUpdate, AForcedUpdateReachesEveryListenerButTheSource)
{
    ExternalDataHolderWithForcedUpdate holder;
    RecordingListener a, b, c;

    for (auto* l : { &a, &b, &c, &a })
        holder.addForcedUpdateListener (l);

    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 3);

    holder.sendForceUpdateMessage (&b, DataType::SliderPack, 2);

    ASSERT_EQ (a.calls.size(), 1u);
    EXPECT_EQ (a.calls[0].type, DataType::SliderPack);
    EXPECT_EQ (a.calls[0].index, 2);
    EXPECT_TRUE (b.calls.empty());
    ASSERT_EQ (c.calls.size(), 1u);

    holder.removeForcedUpdateListener (&c);
    holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);

    EXPECT_EQ (a.calls.size(), 2u);
    EXPECT_EQ (b.calls.size(), 1u);
    EXPECT_EQ (c.calls.size(), 1u);
}

TEST (ExternalDataHolderWithForcedUpdate, AListenerDestroyedWithoutLeavingIsSkippedAndDropped)
{
    ExternalDataHolderWithForcedUpdate holder;
    RecordingListener kept;
    auto gone = std::make_unique<RecordingListener>();

    holder.addForcedUpdateListener (gone.get());
    holder.addForcedUpdateListener (&kept);
    gone.reset();

    holder.sendForceUpdateMessage (nullptr, DataType::Table, 1);

    EXPECT_EQ (kept.calls.size(), 1u);
    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 1);
}
