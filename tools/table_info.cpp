// Building the JSON description of a table from its headers and descriptors.
#include "tools/table_info.h"

#include "engine/storage/storage_types.h"
#include "platform/text/code_page.h"
#include "platform/text/language_names.h"

namespace kestrio::tools {

namespace {

using nlohmann::ordered_json;

// The engine keeps its texts in the ANSI code page, while the JSON library throws on strings that
// are not UTF-8 when it prints them. Every stored text has to pass through here before it goes
// into the object.
std::string Utf8(const std::string& engineText) {
    return text::AnsiToUtf8(engineText);
}

// Any value other than the two conversions, a damaged one included, reads as "none".
const char* CaseName(engine::TCharCase charCase) {
    switch (charCase) {
        case engine::ccUpperCase:
            return "upper";
        case engine::ccLowerCase:
            return "lower";
        default:
            return "none";
    }
}

// The switch has no default, so a compiler can warn when an enumerator is added and not handled; a
// stored value that fits none of them falls out of the switch and reads as "unknown".
const char* CompressionName(engine::TKeyCompression compression) {
    switch (compression) {
        case engine::kcNone:
            return "none";
        case engine::kcLeadingBytes:
            return "leading";
        case engine::kcTrailingBytes:
            return "trailing";
        case engine::kcFull:
            return "full";
    }
    return "unknown";
}

// ordered_json prints keys in the order they were added, so the order of these statements is the
// order of the output. Default, minimum and maximum are stored as texts and stay texts, whatever
// the field's type.
ordered_json DescribeField(const engine::TFieldDescriptor& field) {
    ordered_json out;
    out["number"] = field.FieldNumber();
    out["name"] = Utf8(field.Name());
    out["type"] = std::string(engine::FieldTypeName(engine::FieldTypeOf(field.Type())));
    // The type name above is worked out from the descriptor's type; code and subtype are given
    // beside it as numbers, so nothing is lost when the name alone does not tell two fields apart.
    out["typeCode"] = field.Code();
    out["subtype"] = field.Subtype();
    out["size"] = field.Size();
    out["scale"] = field.Scale();
    out["width"] = field.Width();
    out["offset"] = field.Offset();
    out["required"] = field.Required();
    out["case"] = CaseName(field.CharCase());
    out["default"] = Utf8(field.DefaultValue());
    out["min"] = Utf8(field.MinValue());
    out["max"] = Utf8(field.MaxValue());
    out["description"] = Utf8(field.Description());
    out["computed"] = field.Computed();
    return out;
}

// The descriptor knows its fields only by number, counted from 1, and `fields` is needed to turn
// these into names. The two arrays built here run in parallel: entry i of fieldDescending belongs
// to entry i of the names.
ordered_json DescribeIndex(int slot, const engine::TIndexDescriptor& index,
                           const std::vector<engine::TFieldDescriptor>& fields) {
    ordered_json out;
    out["slot"] = slot;
    out["name"] = Utf8(index.Name());
    ordered_json names = ordered_json::array();
    ordered_json descending = ordered_json::array();
    // The count comes from the descriptor, so it is capped at the number of entries a descriptor
    // can have; a damaged count then cannot lead past them.
    for (int i = 0; i < index.FieldCount() && i < engine::kMaxIndexFields; ++i) {
        uint16_t number = index.FieldNumber(i);
        // Number 2 gives the name of fields[1]. With four fields, a 0 or a 9 has no name and is
        // shown as the text "0" or "9", so an index with a damaged descriptor can still be
        // described.
        names.push_back(number >= 1 && number <= fields.size() ? Utf8(fields[number - 1].Name())
                                                               : std::to_string(number));
        descending.push_back(index.FieldDescending(i));
    }
    out["fields"] = names;
    out["fieldNumbers"] = index.FieldNumbers();
    out["fieldDescending"] = descending;
    out["keyLength"] = index.KeyLength();
    out["unique"] = index.Unique();
    out["descending"] = index.Descending();
    out["caseInsensitive"] = index.CaseInsensitive();
    out["compression"] = CompressionName(index.Compression());
    out["rootPage"] = index.RootPage();
    out["freePageHead"] = index.FreePageHead();
    // The key is added for this slot alone and is missing, not null, for the others.
    if (slot == engine::kSysTextSlot) {
        out["parameterChainPage"] = index.ParameterChainPage();
    }
    out["noSubtreeCounts"] = index.NoSubtreeCounts();
    out["temporary"] = index.Temporary();
    return out;
}

}  // namespace

// Collects the data-file header first, then the fields, the index file and last the BLOB file.
// Nothing ties the keys to the help text of TableInfoKeys, so a key added, renamed or moved here
// has to be changed there by hand.
ordered_json DescribeTable(const engine::TTableFiles& files) {
    const engine::TDataFileHeader& header = files.Data().Header();
    const auto& fields = files.Data().Fields();
    ordered_json out;
    out["table"] = Utf8(files.TableName());
    out["changeCounter"] = header.ChangeCounter();
    out["blobBlockSize"] = header.BlobBlockSize();
    out["version"] = header.Version();
    out["freeRecordHead"] = header.FreeRecordHead();
    out["nextRecordNumber"] = header.NextRecordNumber();
    out["lastRowId"] = header.LastRowId();
    out["recordSize"] = header.RecordSize();
    out["fieldCount"] = header.FieldCount();
    out["blobFieldCount"] = header.BlobFieldCount();
    out["lastWriteTime"] = header.LastWriteTime();
    out["description"] = Utf8(header.Description());
    out["encrypted"] = header.Encrypted();
    out["passwordVerifierLength"] = header.PasswordVerifierLength();
    out["localeLanguage"] = header.LocaleLanguage();
    out["localeSort"] = header.LocaleSort();
    auto localeName = text::TLanguageStringList::Instance().NameOf(header.LocaleLanguage());
    // A language that is not in the list gives an empty text, so the key is there for every table.
    out["localeName"] = localeName ? std::string(*localeName) : std::string();
    out["userMajorVersion"] = header.UserMajorVersion();
    out["userMinorVersion"] = header.UserMinorVersion();
    out["lastBlobId"] = header.LastBlobId();
    out["engineBuild"] = header.EngineBuild();

    ordered_json fieldList = ordered_json::array();
    for (const auto& field : fields) {
        fieldList.push_back(DescribeField(field));
    }
    out["fields"] = fieldList;

    const engine::TIndexFile& index = files.Index();
    out["indexRecordCount"] = index.RecordCount();
    out["indexNextPage"] = index.NextPage();
    out["noPrimaryKey"] = index.NoPrimaryKey();
    out["indexRecreated"] = files.IndexRecreated();
    ordered_json indexList = ordered_json::array();
    // The bound is inclusive because slot 0 is the primary index and the secondary ones start at
    // 1: with two secondary indexes the loop visits 0, 1 and 2.
    for (int slot = 0; slot <= index.SecondaryCount(); ++slot) {
        engine::TIndexDescriptor descriptor = index.Descriptor(slot);
        // Without a primary key slot 0 is left out of the list, but the other indexes keep their
        // slot numbers; readers should go by "slot" and not by the position in the array.
        if (slot == engine::kPrimaryIndexSlot && index.NoPrimaryKey()) {
            continue;
        }
        indexList.push_back(DescribeIndex(slot, descriptor, fields));
    }
    // The two system indexes have fixed slots behind the range of the secondary ones, so the loop
    // never reaches them and they are added one by one, for every table.
    indexList.push_back(
        DescribeIndex(engine::kSysDeletedSlot, index.Descriptor(engine::kSysDeletedSlot), fields));
    indexList.push_back(
        DescribeIndex(engine::kSysTextSlot, index.Descriptor(engine::kSysTextSlot), fields));
    out["indexes"] = indexList;

    // A table without a BLOB file gives a null pointer here, and both keys are then left out.
    if (const engine::TBlobFile* blob = files.Blob()) {
        out["blobFreeBlockHead"] = blob->FreeBlockHead();
        out["blobNextBlock"] = blob->NextBlock();
    }
    return out;
}

std::string TableInfoKeys() {
    // A raw string, so line breaks and columns are printed as they stand here; the text ends
    // without a line break, which is left to the caller.
    return R"(Keys of the table description printed by "info":
  table                  the table name
  changeCounter          data-file header change counter
  blobBlockSize          BLOB block size in bytes (a stored 0 reads as 512)
  version                format version (5)
  freeRecordHead         record number of the most recently deleted slot, 0 = none
  nextRecordNumber       number of record slots + 1
  lastRowId              last row id issued
  recordSize             record size in bytes
  fieldCount             number of fields
  blobFieldCount         number of BLOB fields
  lastWriteTime          time of the last header write (days since 1899-12-30 minus 693594)
  description            table description
  encrypted              true when the table is encrypted
  passwordVerifierLength length of the stored password verifier (0 for a plain table)
  localeLanguage         locale language identifier (0 = "ANSI Standard")
  localeSort             locale sort identifier
  localeName             the locale's name, when it is in the engine's list
  userMajorVersion, userMinorVersion   the application's own version numbers
  lastBlobId             last BLOB identifier issued
  engineBuild            engine build that last wrote the header
  fields[]               number, name, type (ftString ...), typeCode, subtype, size, scale,
                         width, offset, required, case, default, min, max, description, computed
  indexRecordCount       active records as counted by the index file
  indexNextPage          index file: number of pages + 1
  noPrimaryKey           true when the table has no primary index
  indexRecreated         true when the index file was missing and has just been recreated
  indexes[]              slot (0 primary, 1..30 secondary, 31 "Sys Deleted", 32 "Sys Text"),
                         name, fields, fieldNumbers, fieldDescending, keyLength, unique,
                         descending, caseInsensitive, compression, rootPage, freePageHead,
                         parameterChainPage (slot 32), noSubtreeCounts, temporary
  blobFreeBlockHead, blobNextBlock     BLOB file header, when the table has BLOB fields)";
}

}  // namespace kestrio::tools
