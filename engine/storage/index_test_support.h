// Helpers shared by the index tests: a table's fields and one index of it in a real index file
// in a scratch directory, records built from values, and the tree, key builder and comparer of
// that index.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk_layout.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine::testing {

class TIndexTestTable {
  public:
    // Fields: 1 "Name" string of `nameSize`, 2 "N" 32-bit integer.
    explicit TIndexTestTable(int nameSize = 100) {
        fields_ = {Field("Name", ftString, nameSize), Field("N", ftInteger)};
        recordSize_ = PrepareFieldsForCreation(fields_, "t");
    }

    // Creates the index file with one secondary index (slot 1) of the definition.
    int Create(const TIndexDefinition& definition, text::LCID locale = 0, bool encrypted = false) {
        locale_ = locale;
        encrypted_ = encrypted;
        file_ = std::make_unique<TIndexFile>();
        file_->CreateIndexFile(Path(), "t", encrypted);
        file_->AddSecondaryDescriptor(definition, fields_);
        file_->WriteHeader();
        return 1;
    }
    // Writes everything and opens the file again with an empty cache.
    void Reopen() {
        file_->WriteChanges();
        file_ = std::make_unique<TIndexFile>();
        file_->OpenIndexFile(Path(), "t", encrypted_, false);
    }

    std::string Path() const { return dir_ / "t.IDX"; }
    TIndexFile& File() { return *file_; }
    const std::vector<TFieldDescriptor>& Fields() const { return fields_; }
    text::LCID Locale() const { return locale_; }

    TKeyLayout Layout(int slot = 1) const {
        return TKeyLayout(file_->Descriptor(slot), slot, fields_);
    }
    TKeyComparer Comparer(int slot = 1) const { return TKeyComparer(Layout(slot), locale_); }
    TKeyBuilder Builder(int slot = 1) const { return TKeyBuilder(Layout(slot), fields_, locale_); }
    TIndexTree Tree(int slot = 1) { return TIndexTree(*file_, slot, Comparer(slot)); }

    std::vector<uint8_t> Record(const std::string& name, int32_t n, int32_t rowId) const {
        std::vector<uint8_t> record(recordSize_, 0);
        disk::Put<int32_t>(record.data(), 5, rowId);
        const TFieldDescriptor& nameField = fields_[0];
        if (!name.empty()) {
            record[nameField.Offset()] = 1;
            std::memcpy(record.data() + nameField.Offset() + 1, name.data(),
                        std::min<size_t>(name.size(), nameField.Size()));
        }
        const TFieldDescriptor& numberField = fields_[1];
        record[numberField.Offset()] = 1;
        disk::Put<int32_t>(record.data(), numberField.Offset() + 1, n);
        return record;
    }

  private:
    os::ScratchDirectory dir_;
    std::vector<TFieldDescriptor> fields_;
    uint16_t recordSize_ = 0;
    std::unique_ptr<TIndexFile> file_;
    text::LCID locale_ = 0;
    bool encrypted_ = false;
};

}  // namespace kestrio::engine::testing
