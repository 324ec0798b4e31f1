// The moves of a streamed dataset checked against the same dataset loaded whole.
#pragma once

#include <zovrtf/data/stream_dataset.h>
#include <zovrtf/dataset.h>
#include <zovrtf/exceptions.h>

#include "support/expect_raises.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zov::test {

// The state a reader of a dataset sees: position flags and every value of the current record.
inline std::string Show(TZovDataSet& ds, int64_t recNo) {
    std::string s = "eof=" + std::to_string(ds.Eof()) + " bof=" + std::to_string(ds.Bof()) +
                    " rec=" + std::to_string(recNo);
    for (int32_t i = 0; i < ds.FieldCount(); ++i) {
        TZovField& f = ds.Field(i);
        s += f.IsNull() ? " null" : " " + f.AsStringUtf8();
    }
    return s;
}

// Every move of a streamed dataset gives what the same moves give on the dataset loaded
// whole: forwards, backwards across blocks, to the end, to bookmarks, past either end.
inline void ExpectSameMoves(TZovMemDataSet& loaded, TZovStreamDataSet& streamed, int64_t records) {
    ASSERT_EQ(streamed.FieldCount(), loaded.FieldCount());
    for (int32_t i = 0; i < loaded.FieldCount(); ++i)
        EXPECT_EQ(streamed.Field(i).DataType(), loaded.Field(i).DataType());
    ASSERT_EQ(Show(streamed, streamed.RecNo()), Show(loaded, loaded.RecNo()));

    std::mt19937 random(11);
    std::vector<std::pair<TZovBookmark, TZovBookmark>> marks;
    for (int step = 0; step < 6000; ++step) {
        int move = static_cast<int>(random() % 100);
        std::string what;
        if (move < 55) {
            what = "Next";
            loaded.Next(), streamed.Next();
        } else if (move < 85) {
            what = "Prior";
            loaded.Prior(), streamed.Prior();
        } else if (move < 88) {
            what = "First";
            loaded.First(), streamed.First();
        } else if (move < 90) {
            what = "Last";
            loaded.Last(), streamed.Last();
        } else if (move < 95) {
            what = "GetBookmark";
            marks.emplace_back(loaded.GetBookmark(), streamed.GetBookmark());
        } else if (!marks.empty()) {
            what = "GotoBookmark";
            auto [l, s] = marks[random() % marks.size()];
            loaded.GotoBookmark(l), streamed.GotoBookmark(s);
        } else {
            what = "RecordCount";
            EXPECT_EQ(streamed.RecordCount(), loaded.RecordCount());
        }
        ASSERT_EQ(Show(streamed, streamed.RecNo()), Show(loaded, loaded.RecNo()))
            << "step " << step << ": " << what;
    }
    EXPECT_EQ(streamed.RecordCount(), records);
    ExpectRaises<EListError>([&] { streamed.GotoBookmark(TZovBookmark("x")); }, "Record not found");
}

} // namespace zov::test
