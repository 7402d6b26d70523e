// Helpers of the record-change tests: tables created on real files in a scratch directory,
// opened through engine sessions of their own (two sessions of one process see each other as
// two processes do), and a cursor with its record writer and a record buffer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/lock_test_support.h"
#include "engine/record_writer.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"

namespace kestrio::engine::testing {

// One session, one cursor, its writer and a record buffer of the table's length.
struct TTableUser {
    TTableUser(const std::string& directory, const std::string& table, bool exclusive = false,
               TVAROZILockProtocol protocol = lpPessimistic)
        : session(std::make_unique<TDataSession>()) {
        session->SetLockProtocol(protocol);
        session->SetLockWaitTime(1);
        session->SetLockRetryCount(2);
        dir = session->OpenDataDirectory("db", EnginePath(directory));
        cursor = std::make_unique<TDataCursor>(*dir, table);
        cursor->SetExclusive(exclusive);
        cursor->Open();
        writer = std::make_unique<TRecordWriter>(*cursor);
        buffer = cursor->NewRecordBuffer();
    }
    ~TTableUser() {
        writer.reset();
        cursor.reset();
    }

    // Appends a record with the values given by field name; returns its row id.
    int32_t Append(const std::vector<std::pair<std::string, TFieldValue>>& values) {
        writer->CursorInitRecord(buffer.data());
        Assign(values);
        writer->CursorAppendRecord(buffer.data());
        return RowIdOf(buffer.data());
    }
    // Edits the current record: the values by field name, then the post.
    void Modify(const std::vector<std::pair<std::string, TFieldValue>>& values) {
        writer->CursorEdit(buffer.data());
        Assign(values);
        writer->CursorModifyRecord(buffer.data());
    }
    void Assign(const std::vector<std::pair<std::string, TFieldValue>>& values) {
        for (const auto& [name, value] : values) {
            writer->CursorSetField(cursor->FieldNumber(name), buffer.data(), value);
        }
    }
    // The primary key's first field equal to the value, as the current record.
    bool Find(int64_t id) { return cursor->FindKey({TFieldValue(id)}); }
    TTableLocks& Locks() const { return cursor->Table()->Locks(); }

    std::unique_ptr<TDataSession> session;
    TDataDirectory* dir = nullptr;
    std::unique_ptr<TDataCursor> cursor;
    std::unique_ptr<TRecordWriter> writer;
    std::vector<uint8_t> buffer;
};

// An auto-increment key, a title with a unique secondary index "ByTitle", a topic with a
// non-unique index "ByTopic" and a memo.
inline TTableCreateRequest ArticlesRequest(const std::string& directory, const std::string& name) {
    TTableCreateRequest request;
    request.directory = EnginePath(directory);
    request.tableName = name;
    request.fields = {Field("ID", ftAutoInc), Field("Title", ftString, 40),
                      Field("Topic", ftInteger), Field("Content", ftMemo)};
    request.primaryIndex.fieldNumbers = {1};
    TIndexDefinition byTitle;
    byTitle.name = "ByTitle";
    byTitle.fieldNumbers = {2};
    byTitle.options = ixUnique;
    TIndexDefinition byTopic;
    byTopic.name = "ByTopic";
    byTopic.fieldNumbers = {3};
    request.secondaryIndexes = {byTitle, byTopic};
    return request;
}

inline std::string Text(const TFieldValue& value) {
    const std::string* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace kestrio::engine::testing
