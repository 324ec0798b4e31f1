// Datasets read forwards from their source a record at a time, so that memory stays flat in
// the number of records.
#pragma once

#include <zovrtf/dataset.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zov {

/// A dataset that holds only its current record and reads the others from its source when it
/// moves: forwards by reading on, backwards (Prior, Last, bookmarks) by going back to a
/// remembered place in the source and reading on from there. It moves like TZovMemDataSet.
class TZovStreamDataSet : public TZovDataSet {
public:
    ~TZovStreamDataSet() override;

    /// Number of records; the first call reads the rest of the source when it is not known.
    int64_t RecordCount();
    /// Number of records when known without reading on (the source was read to its end).
    std::optional<int64_t> KnownRecordCount() const { return FCount; }
    /// The current record's index (0-based), or -1 when empty.
    int64_t RecNo() const { return FCount == 0 ? -1 : FCurrent; }
    /// Where a record begins in the source: a byte offset and the lines before it, or a row
    /// number; what the source's Seek understands.
    struct TPosition {
        int64_t Offset = 0;
        int64_t Line = 0;
    };

    /// Every record from the first, read into a dataset in memory of the same name and fields.
    std::unique_ptr<TZovMemDataSet> ReadAll();

    String Name() const override { return FRecord.Name(); }
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() const override { return FEof; }
    bool Bof() const override { return FBof; }
    int32_t FieldCount() const override { return FRecord.FieldCount(); }
    TZovField& Field(int32_t index) override { return FRecord.Field(index); }
    TZovField* FindField(std::u16string_view name) override { return FRecord.FindField(name); }
    using TZovDataSet::FindField;
    void DisableControls() override { FRecord.DisableControls(); }
    void EnableControls() override { FRecord.EnableControls(); }
    bool ControlsDisabled() const override { return FRecord.ControlsDisabled(); }
    TZovBookmark GetBookmark() const override;
    void GotoBookmark(const TZovBookmark& bookmark) override;

protected:
    explicit TZovStreamDataSet(String name);

    /// Adds a field; only before Start.
    void AddField(String name, TZovFieldType type) { FRecord.AddField(std::move(name), type); }
    /// Ends the set-up, when the source stands before its first record: moves to it.
    void Start();
    /// Tells the number of records when a first pass over the source has counted them.
    void SetKnownCount(int64_t count) { FCount = count; }

    /// Reads the next record of the source; false past the last. With values, stores the
    /// record's values there, one per field, converted to the field types.
    virtual bool ReadRecord(std::vector<TZovMemValue>* values) = 0;
    /// Where the record that ReadRecord reads next begins.
    virtual TPosition Position() const = 0;
    /// Goes back (or on) to a place Position gave.
    virtual void Seek(const TPosition& position) = 0;

private:
    bool ReadNext(bool keep);
    bool MoveTo(int64_t record);
    void SeekRecord(int64_t record, const TPosition& position);

    TZovMemDataSet FRecord;            ///< the current record alone
    std::vector<TZovMemValue> FValues; ///< reused for every record read
    std::vector<TPosition> FMarks;     ///< where record k * kMarkEvery begins
    std::vector<TPosition> FBlock;     ///< where the records of one block begin
    int64_t FBlockFirst = -1;          ///< the first record of FBlock
    int64_t FNext = 0;                 ///< the record ReadRecord reads next
    std::optional<int64_t> FCount;     ///< known once the source was read to its end
    int64_t FCurrent = 0;
    bool FEof = true;
    bool FBof = true;
};

} // namespace zov
