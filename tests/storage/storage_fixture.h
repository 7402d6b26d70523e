// The fixture of the cross-module storage tests: a scratch database directory, tables created
// in it, opened as file sets or dumped through a session as kestrio-admin does, and the raw
// bytes of their files.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"
#include "tests/storage/table_writer.h"
#include "tools/table_dump.h"

namespace kestrio::engine::testing {

class StorageTest : public ::testing::Test {
  protected:
    TTableCreateRequest Request(const std::string& table, std::vector<TFieldDescriptor> fields) {
        TTableCreateRequest request;
        request.directory = dir_.Path();
        request.tableName = table;
        request.fields = std::move(fields);
        return request;
    }
    std::unique_ptr<TTableFiles> OpenFiles(const std::string& table,
                                           std::vector<std::string> passwords = {}) {
        TOpenTableOptions options;
        options.passwords = std::move(passwords);
        return TTableFiles::Open(dir_.Path(), table, options);
    }
    // The records of the table as the dump prints them, one JSON object each.
    std::vector<nlohmann::json> Dump(const std::string& table,
                                     const std::vector<std::string>& passwords = {}) {
        std::ostringstream out;
        tools::DumpTable(dir_.Path(), table, passwords, out);
        std::vector<nlohmann::json> records;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            records.push_back(nlohmann::json::parse(line));
        }
        return records;
    }
    static std::vector<int> RecordNumbers(const std::vector<nlohmann::json>& records) {
        std::vector<int> numbers;
        for (const auto& record : records) {
            numbers.push_back(record["_recno"].get<int>());
        }
        return numbers;
    }
    std::string PathOf(const std::string& file) const { return dir_ / file; }
    std::vector<uint8_t> FileBytes(const std::string& file) const {
        return ReadFileBytes(PathOf(file));
    }

    os::ScratchDirectory dir_;
};

}  // namespace kestrio::engine::testing
