// Helpers of the crash and damaged-file tests: the table they work on (an auto-increment key,
// a unique title, a topic and a memo), a session, cursor and writer over it that may hold a
// password, and the values a record is expected to carry.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/record_test_support.h"

namespace kestrio::engine::testing {

// A user of the table whose session may hold passwords and flush every write through.
struct TCrashTableUser {
    TCrashTableUser(const std::string& directory, const std::string& table,
                    const std::vector<std::string>& passwords = {}, bool forceFlush = false)
        : session(std::make_unique<TDataSession>()) {
        session->SetLockWaitTime(1);
        session->SetLockRetryCount(5);
        session->SetForceBufferFlush(forceFlush);
        for (const std::string& password : passwords) {
            session->AddTablePassword(password);
        }
        dir = session->OpenDataDirectory("db", EnginePath(directory));
        cursor = std::make_unique<TDataCursor>(*dir, table);
        cursor->Open();
        writer = std::make_unique<TRecordWriter>(*cursor);
        buffer = cursor->NewRecordBuffer();
    }
    ~TCrashTableUser() {
        writer.reset();
        cursor.reset();
    }

    int32_t Append(const std::string& title, const std::string& memo) {
        writer->CursorInitRecord(buffer.data());
        Assign(title, memo);
        writer->CursorAppendRecord(buffer.data());
        return RowIdOf(buffer.data());
    }
    void Modify(const std::string& title, const std::string& memo) {
        writer->CursorEdit(buffer.data());
        Assign(title, memo);
        writer->CursorModifyRecord(buffer.data());
    }
    void Assign(const std::string& title, const std::string& memo) {
        writer->CursorSetField(cursor->FieldNumber("Title"), buffer.data(), TFieldValue(title));
        writer->CursorSetField(cursor->FieldNumber("Content"), buffer.data(),
                               TFieldValue(Bytes(memo)));
    }
    bool Find(int64_t id) { return cursor->FindKey({TFieldValue(id)}); }

    // Every live record by id: its title and memo, read in primary-key order.
    std::map<int64_t, std::pair<std::string, std::string>> ReadAll() {
        std::map<int64_t, std::pair<std::string, std::string>> records;
        cursor->CursorSetIndexName("");
        cursor->CursorFirst();
        while (cursor->CursorNext() == 0) {
            TFieldValue idValue = cursor->FieldValue("ID");
            auto* id = std::get_if<int64_t>(&idValue);
            std::vector<uint8_t> memo = cursor->BlobValue(cursor->FieldNumber("Content"));
            records[id ? *id : -1] = {Text(cursor->FieldValue("Title")),
                                      std::string(memo.begin(), memo.end())};
        }
        return records;
    }

    std::unique_ptr<TDataSession> session;
    TDataDirectory* dir = nullptr;
    std::unique_ptr<TDataCursor> cursor;
    std::unique_ptr<TRecordWriter> writer;
    std::vector<uint8_t> buffer;
};

// A memo of `length` bytes that names the operation that wrote it, so a memo left over from
// another record or another change shows.
inline std::string CrashMemo(int64_t operation, size_t length) {
    std::string memo;
    while (memo.size() < length) {
        memo += "op" + std::to_string(operation) + ";";
    }
    memo.resize(length);
    return memo;
}

}  // namespace kestrio::engine::testing
