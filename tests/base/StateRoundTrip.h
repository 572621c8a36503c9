// A unit's state carried through bytes into a fresh unit, which must then go on exactly as the
// unit it came from: the same values read, the same responses, the same samples, the same log.
//
// Each rig holds one unit with what it is wired to (files, RAM, an output) and gives
//     kName, TState, TState State() const, void RestoreState(const TState&),
//     void Busy()                the unit driven into the middle of its work,
//     void Run(TStateRecord&)    the same operations on any rig, recording all they produce.
// A file of rigs instantiates the tests with INSTANTIATE_TYPED_TEST_SUITE_P(Group,
// StateRoundTrip, Rigs, TRigNames).
#pragma once

#include "base/DiagLog.h"
#include "base/StateIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a rig's run produced: values in the order they came, and the log lines.
struct TStateRecord {
    std::vector<int64_t> values;
    std::vector<std::string> log;

    void Add(int64_t value) { values.push_back(value); }
    template <class T> void AddAll(const T& items) {
        for (const auto& item : items)
            values.push_back(static_cast<int64_t>(item));
    }
    bool operator==(const TStateRecord&) const = default;
};

// Takes every message of every category while it lives.
class TRecordingSink final : public TDiagSink {
public:
    explicit TRecordingSink(std::vector<std::string>& rows) : rows(rows) { DiagMonitor = this; }
    ~TRecordingSink() override { DiagMonitor = nullptr; }
    bool IsCategoryEnabled(DiagCategory) const override { return true; }
    void AddMessage(DiagCategory, const std::string& text) override { rows.push_back(text); }

private:
    std::vector<std::string>& rows;
};

template <class TRig> TStateRecord RecordRun(TRig& rig) {
    TStateRecord record;
    TRecordingSink sink(record.log);
    rig.Run(record);
    return record;
}

// The first place where two sequences differ, as a failure message; empty when they are alike.
template <class T>
std::string FirstDifference(const std::vector<T>& saved, const std::vector<T>& restored) {
    const size_t common = std::min(saved.size(), restored.size());
    const auto [a, b] = std::mismatch(saved.begin(), saved.begin() + common, restored.begin());
    if (a == saved.begin() + common && saved.size() == restored.size()) return "";
    ::testing::Message message;
    message << "saved unit: " << saved.size() << " items, restored unit: " << restored.size();
    if (a != saved.begin() + common)
        message << "; first difference at " << (a - saved.begin()) << ": " << *a << " against "
                << *b;
    return message.GetString();
}

// The bytes of the rig's state read into a copy of the other rig's state, which is restored.
template <class TRig> bool CarryState(const TRig& from, TRig& to) {
    const std::vector<uint8_t> bytes = WriteState(from.State());
    typename TRig::TState loaded = to.State();
    if (!ReadState(bytes, loaded)) return false;
    to.RestoreState(loaded);
    return true;
}

template <class TRig> class StateRoundTrip : public ::testing::Test {};
TYPED_TEST_SUITE_P(StateRoundTrip);

// The restored unit holds what the busy one held and goes on alike; a unit that was not busy
// goes on otherwise, so the busy state is what the run shows.
TYPED_TEST_P(StateRoundTrip, FreshUnitGoesOnLikeTheSavedOne) {
    TypeParam saved, restored, untouched;
    saved.Busy();
    ASSERT_TRUE(CarryState(saved, restored));
    EXPECT_TRUE(restored.State() == saved.State()) << "a field is not carried";
    const TStateRecord expected = RecordRun(saved);
    const TStateRecord got = RecordRun(restored);
    EXPECT_EQ(FirstDifference(expected.values, got.values), "") << "values";
    EXPECT_EQ(FirstDifference(expected.log, got.log), "") << "log";
    EXPECT_FALSE(RecordRun(untouched) == expected) << "the busy state leaves no trace in the run";
}

// Bytes cut short, or with more after them, are refused; the state they were read into is left
// as it was, and so the unit is never given it.
TYPED_TEST_P(StateRoundTrip, DamagedBytesAreRefused) {
    TypeParam saved, target;
    saved.Busy();
    const std::vector<uint8_t> bytes = WriteState(saved.State());
    const typename TypeParam::TState before = target.State();
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t size : {size_t{0}, size_t{1}, bytes.size() / 2, bytes.size() - 1})
        damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
    damaged.push_back(bytes);
    damaged.back().push_back(0x00);
    for (const std::vector<uint8_t>& input : damaged) {
        typename TypeParam::TState loaded = target.State();
        EXPECT_FALSE(ReadState(input, loaded)) << input.size() << " of " << bytes.size();
        EXPECT_TRUE(loaded == before) << input.size() << " of " << bytes.size();
    }
}

REGISTER_TYPED_TEST_SUITE_P(StateRoundTrip, FreshUnitGoesOnLikeTheSavedOne, DamagedBytesAreRefused);

struct TRigNames {
    template <class TRig> static std::string GetName(int) { return TRig::kName; }
};
