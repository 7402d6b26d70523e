// TVAROZITable: the table component. It is the data-set framework's TDataSet over one engine
// cursor (TDataCursor) on a table of a database of a session, with the cursor's record writer
// for new, changed and deleted records. It names its session and database by text, binds to
// the database when it opens (a temporary one for a name no database component carries) and
// lets the database close it first when the database disconnects.
//
// Text crosses here: the engine holds names and string values in its ANSI code page (936 by
// default), the framework speaks UTF-8. Text the code page cannot hold is refused with an
// EDatabaseError that names the characters; it never reaches a record as "?".
//
// Ranges (also the master-detail link) are the cursor's range on the active index; applying an
// unchanged range does nothing. Data-aware widgets read rows by record number through a clone
// cursor, so the current record never moves for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component_links.h"
#include "engine/storage/field_codec.h"
#include "platform/dataset/data_set.h"

namespace kestrio::engine {

class TDataCursor;
class TRecordWriter;
class TVAROZIDatabase;
class TVAROZISession;

// A string value or memo text holding characters the engine's code page has no place for.
inline constexpr char SUnstorableText[] =
    "Field %s cannot store the characters \"%s\" in the engine's code page.";

// A record buffer of the table component: the record image, the record's number in the data
// file (-1 for a new record) and its bookmark in the order it was read in.
class TVAROZIRecordBuffer : public dataset::TRecordBuffer {
  public:
    std::vector<uint8_t> image;
    int32_t recordNumber = 0;
    dataset::TBookmark bookmark;
    // Key entry: how many leading key fields of the active index were assigned.
    int keyFieldCount = 0;
};

class TVAROZITable : public dataset::TDataSet,
                     public IVAROZISessionNamed,
                     public IVAROZIDatabaseUser {
  public:
    explicit TVAROZITable(dataset::TComponent* owner = nullptr);
    ~TVAROZITable() override;

    // --- Where the table is. None of these can change while the table is open.
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const override { return sessionName_; }
    void SetSessionName(const std::string& name) override;
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& name);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    // After opening, also true when a table file could only be opened for reading.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    std::string EngineVersion() const;
    void SetEngineVersion(const std::string&) {}

    // --- The order. IndexName and IndexFieldNames share one text: reading the one that was
    // not set last gives "". Changing either on an open table posts or cancels pending
    // changes, selects the index (10022 for an unknown name: the old index stays, without a
    // range), re-applies the master link and re-reads the record.
    std::string IndexName() const { return indexByFields_ ? std::string() : indexText_; }
    void SetIndexName(const std::string& name);
    std::string IndexFieldNames() const { return indexByFields_ ? indexText_ : std::string(); }
    void SetIndexFieldNames(const std::string& names);

    bool AutoDisplayLabels() const { return autoDisplayLabels_; }
    void SetAutoDisplayLabels(bool value) { autoDisplayLabels_ = value; }
    bool CopyOnAppend() const { return copyOnAppend_; }
    void SetCopyOnAppend(bool value);

    bool CanModify() const override;

    // --- Ranges on the active index, both ends inclusive. Key entry: after SetRangeStart /
    // SetRangeEnd the fields read and write the key buffer (only key fields of the active
    // index), ApplyRange applies both and moves to the first record.
    void SetRangeStart();
    void SetRangeEnd();
    void ApplyRange();
    void CancelRange();
    // Values for the first key fields of the active index, in each field's representation.
    void SetRange(const std::vector<dataset::TVariant>& startValues,
                  const std::vector<dataset::TVariant>& endValues);
    bool RangeApplied() const { return applied_.active; }

    // --- Key search on the active index: SetKey, assign key fields, GotoKey; or FindKey with
    // the values of the first key fields. True (and moved) when found; otherwise the current
    // record stays.
    void SetKey();
    bool GotoKey();
    bool FindKey(const std::vector<dataset::TVariant>& values);

    // --- The engine side, for callers that need it (tests, the database utility).
    TVAROZISession* Session() const { return session_; }
    TVAROZIDatabase* Database() const { return database_; }
    TDataCursor* Cursor() const { return cursor_.get(); }
    // Of the record the fields read: its slot number in the data file and its row id; 0 when
    // there is no stored record.
    int32_t PhysicalRecordNumber() const;
    int32_t RowId() const;
    // The record image the fields read (nullptr when none).
    const uint8_t* RecordImage() const;

    void CloseForDatabase() override { Close(); }

  protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalFieldsCreated() override;
    std::unique_ptr<dataset::TRecordBuffer> AllocRecordBuffer() override;
    dataset::TGetResult GetRecord(dataset::TRecordBuffer* buffer, dataset::TGetMode mode,
                                  bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    int InternalGetRecordCount() override;
    int InternalGetRecNo() override;
    bool InternalSetRecNo(int recNo) override;

    dataset::TBookmark GetBookmarkData(const dataset::TRecordBuffer* buffer) const override;
    bool InternalGotoBookmark(const dataset::TBookmark& bookmark) override;
    int CompareBookmarkData(const dataset::TBookmark& a, const dataset::TBookmark& b) override;

    void InternalInitRecord(dataset::TRecordBuffer* buffer) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalRefresh() override;

    bool GetFieldData(const dataset::TField* field, const dataset::TRecordBuffer* buffer,
                      dataset::TVariant& value) const override;
    void SetFieldData(const dataset::TField* field, dataset::TRecordBuffer* buffer,
                      const dataset::TVariant& value) override;
    std::unique_ptr<dataset::TStream> InternalCreateBlobStream(
        dataset::TField* field, dataset::TBlobStreamMode mode) override;
    void CheckFieldAssignment(const dataset::TField* field) override;

    bool LocateRecord(const std::vector<dataset::TField*>& fields,
                      const std::vector<dataset::TVariant>& values, dataset::TLocateOptions options,
                      bool syncCursor, dataset::TRecordBuffer* result) override;
    bool GetRecordAt(int recNo, dataset::TRecordBuffer* buffer) override;

    bool ApplyMasterLink(const std::vector<dataset::TField*>& masterFields) override;
    bool CancelMasterLink() override;
    std::vector<dataset::TField*> GetDetailLinkFields(size_t count) override;

  private:
    // The range last given to the cursor.
    struct TAppliedRange {
        bool active = false;
        std::vector<uint8_t> start, end;
        int startCount = 0, endCount = 0;
    };

    void CheckInactive() const;
    // Selects the index of indexText_ on the open cursor.
    void SelectIndex();
    void ChangeIndex(const std::string& text, bool byFields);
    // Passes the range to the cursor unless it equals the applied one; true when it changed.
    bool ApplyCursorRange(const std::vector<uint8_t>& start, int startCount,
                          const std::vector<uint8_t>& end, int endCount);
    bool CancelCursorRange();
    void BeginKeyBuffer(TVAROZIRecordBuffer& key);
    // Reads the cursor's current record into buffer; 0 or the cursor's code.
    int ReadCurrent(TDataCursor& cursor, TVAROZIRecordBuffer& buffer) const;
    // Fills buffer from the record the cursor's last operation stood on and read, without a
    // second operation that could find it deleted meanwhile.
    void TakeCurrent(const TDataCursor& cursor, TVAROZIRecordBuffer& buffer) const;
    // Puts the cursor back on the active record after a search that may have moved it.
    void ReturnToActiveRecord();
    const TFieldDescriptor& Descriptor(const dataset::TField* field) const;
    // Values in the framework's representations to the engine's (strings to the code page).
    TFieldValue ToEngineValue(const TFieldDescriptor& descriptor, const std::string& fieldName,
                              const dataset::TVariant& value) const;
    std::vector<TFieldValue> KeyValues(const std::vector<dataset::TVariant>& values) const;
    // The key fields of the active index, as fields of the data set.
    dataset::TField* KeyField(size_t position) const;
    uint8_t* StateImage() const;

    std::string databaseName_;
    std::string sessionName_;
    std::string tableName_;
    std::string indexText_;
    bool indexByFields_ = false;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool requestedReadOnly_ = false;
    bool autoDisplayLabels_ = false;
    bool copyOnAppend_ = false;

    TVAROZISession* session_ = nullptr;
    TVAROZIDatabase* database_ = nullptr;
    std::unique_ptr<TDataCursor> cursor_;
    std::unique_ptr<TRecordWriter> writer_;
    // Random access by record number for the widgets; dropped when the order or range changes.
    std::unique_ptr<TDataCursor> rowCursor_;

    TAppliedRange applied_;
    TVAROZIRecordBuffer rangeStartKey_;
    TVAROZIRecordBuffer rangeEndKey_;
    TVAROZIRecordBuffer searchKey_;
    // Set while the framework assigns a field, so the writer's own change notice is not a
    // second one; BLOB streams that wrote notify through the writer.
    bool assigningField_ = false;
};

}  // namespace kestrio::engine
