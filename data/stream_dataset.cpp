#include <zovrtf/data/stream_dataset.h>

#include <zovrtf/exceptions.h>

#include <cstring>

namespace zov {

namespace {

// Every this many records the place of one is kept, so a move backwards reads at most this
// many records again, and the places kept stay few (16 bytes per 256 records).
constexpr int64_t kMarkEvery = 256;

} // namespace

TZovStreamDataSet::TZovStreamDataSet(String name) : FRecord(std::move(name)) {}
TZovStreamDataSet::~TZovStreamDataSet() = default;

void TZovStreamDataSet::Start() {
    FValues.resize(static_cast<size_t>(FRecord.FieldCount()));
    First();
}

// Reads record FNext, keeping its values as the current record when keep is set.
bool TZovStreamDataSet::ReadNext(bool keep) {
    if (FNext % kMarkEvery == 0 && FNext / kMarkEvery == static_cast<int64_t>(FMarks.size())) {
        FMarks.push_back(Position());
    }
    if (FBlockFirst >= 0 && FNext / kMarkEvery == FBlockFirst / kMarkEvery &&
        FNext - FBlockFirst == static_cast<int64_t>(FBlock.size())) {
        FBlock.push_back(Position());
    }
    if (!ReadRecord(keep ? &FValues : nullptr)) {
        FCount = FNext;
        return false;
    }
    if (keep) {
        FRecord.ClearRecords();
        FRecord.AppendValues(FValues);
    }
    ++FNext;
    return true;
}

void TZovStreamDataSet::SeekRecord(int64_t record, const TPosition& position) {
    Seek(position);
    FNext = record;
}

// Makes record the current one; false (the current record unchanged) when there is none.
bool TZovStreamDataSet::MoveTo(int64_t record) {
    if (record < 0 || (FCount && record >= *FCount)) return false;
    if (record != FNext) {
        const int64_t block = record / kMarkEvery;
        // Reads on to the block's mark when it is not known yet.
        if (block >= static_cast<int64_t>(FMarks.size())) {
            const int64_t known = static_cast<int64_t>(FMarks.size()) - 1;
            if (FNext < known * kMarkEvery) SeekRecord(known * kMarkEvery, FMarks.back());
            while (block >= static_cast<int64_t>(FMarks.size()) || FNext < block * kMarkEvery) {
                if (!ReadNext(false)) return false;
            }
        }
        const int64_t first = block * kMarkEvery;
        if (FBlockFirst == first && record - first < static_cast<int64_t>(FBlock.size())) {
            SeekRecord(record, FBlock[static_cast<size_t>(record - first)]);
        } else if (record < FNext || FNext < first) {
            SeekRecord(first, FMarks[static_cast<size_t>(block)]);
            FBlock.clear();
            FBlockFirst = first;
        }
        while (FNext < record) {
            if (!ReadNext(false)) return false;
        }
    }
    return ReadNext(true);
}

int64_t TZovStreamDataSet::RecordCount() {
    while (!FCount)
        ReadNext(false);
    return *FCount;
}

std::unique_ptr<TZovMemDataSet> TZovStreamDataSet::ReadAll() {
    auto all = std::make_unique<TZovMemDataSet>(FRecord.Name());
    for (int32_t i = 0; i < FRecord.FieldCount(); ++i)
        all->AddField(FRecord.Field(i).FieldName(), FRecord.Field(i).DataType());
    std::vector<TZovMemValue> values(static_cast<size_t>(FRecord.FieldCount()));
    for (First(); !Eof(); Next()) {
        for (int32_t i = 0; i < FRecord.FieldCount(); ++i)
            values[static_cast<size_t>(i)] = FRecord.Value(i);
        all->AppendValues(values);
    }
    all->First();
    return all;
}

void TZovStreamDataSet::First() {
    FCurrent = 0;
    FBof = true;
    if (!MoveTo(0)) {
        FRecord.ClearRecords();
        FEof = true;
        return;
    }
    FEof = false;
}

void TZovStreamDataSet::Next() {
    if (FCount != 0 && MoveTo(FCurrent + 1)) {
        ++FCurrent;
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
        if (FCount != 0) FBof = false;
    }
}

void TZovStreamDataSet::Prior() {
    if (FCurrent > 0 && FCount != 0 && MoveTo(FCurrent - 1)) {
        --FCurrent;
        FBof = false;
        FEof = false;
    } else {
        FBof = true;
        if (FCount != 0) FEof = false;
    }
}

void TZovStreamDataSet::Last() {
    const int64_t count = RecordCount();
    FCurrent = count == 0 ? 0 : count - 1;
    if (count > 0) MoveTo(FCurrent);
    // As with any dataset, the cursor on the last record after Last reports the end.
    FEof = true;
    FBof = count == 0;
}

TZovBookmark TZovStreamDataSet::GetBookmark() const {
    TZovBookmark b(sizeof(int64_t), '\0');
    std::memcpy(b.data(), &FCurrent, sizeof(int64_t));
    return b;
}

void TZovStreamDataSet::GotoBookmark(const TZovBookmark& bookmark) {
    int64_t record = -1;
    if (bookmark.size() == sizeof(int64_t)) std::memcpy(&record, bookmark.data(), sizeof(int64_t));
    if (!MoveTo(record)) throw EListError("Record not found");
    FCurrent = record;
    FEof = false;
    FBof = false;
}

} // namespace zov
