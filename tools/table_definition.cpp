// JSON table definitions: shape checks, name conversion and the mapping onto the creation
// request. The engine checks the definition itself when the table is created; this file only
// refuses what the engine could not even be asked.
#include "tools/table_definition.h"

#include <set>

#include "engine/storage/disk_layout.h"
#include "engine/storage/storage_types.h"
#include "platform/text/code_page.h"
#include "platform/text/collation.h"
#include "platform/text/language_names.h"

namespace kestrio::tools {

namespace {

using nlohmann::json;

// Turns a JSON table definition into the request from which the engine creates a table.
// ParseTableDefinition fills in the general values first, then the fields, then the indexes; that
// order is needed because indexes name their fields and are resolved against the list already
// built. The small readers share one scheme: a missing key gives a fallback, a wrong type ends in
// Fail, which throws and does not return. The `what` text handed down says in the message which
// part is meant. Names, descriptions, defaults and limits pass through ToEngineText on their way
// into the request.
[[noreturn]] void Fail(const std::string& message) {
    throw TDefinitionError(message);
}

// Has to run before the readers below are used on an object, since they take for granted that it
// is one. Refusing unknown keys means that a misspelt "requried" is reported instead of being
// silently ignored.
void CheckKeys(const json& object, const std::set<std::string>& allowed, const std::string& what) {
    if (!object.is_object()) {
        Fail(what + " must be a JSON object");
    }
    for (const auto& [key, value] : object.items()) {
        if (!allowed.count(key)) {
            Fail("unknown key \"" + key + "\" in " + what);
        }
    }
}

// A missing key and an empty string look the same to the caller. An index without "name" is
// therefore treated like one named "", that is, as the primary index.
std::string GetString(const json& object, const char* key, const std::string& what) {
    // The check must come first: on a const object, operator[] with a missing key is undefined.
    if (!object.contains(key))
        return {};
    if (!object[key].is_string())
        Fail(what + ": \"" + key + "\" must be a string");
    return object[key].get<std::string>();
}

bool GetBool(const json& object, const char* key, bool fallback, const std::string& what) {
    if (!object.contains(key))
        return fallback;
    // Only JSON true and false are taken; 0, 1 or "true" in quotes fail.
    if (!object[key].is_boolean())
        Fail(what + ": \"" + key + "\" must be true or false");
    return object[key].get<bool>();
}

// Both limits are inclusive. The fallback is returned without a range check, so a caller can pass
// a value outside the limits to recognise a missing key, as ParseField does with -1.
int64_t GetInteger(const json& object, const char* key, int64_t fallback, int64_t low, int64_t high,
                   const std::string& what) {
    if (!object.contains(key))
        return fallback;
    const json& value = object[key];
    if (!value.is_number_integer())
        Fail(what + ": \"" + key + "\" must be an integer");
    // An unsigned number beyond the int64_t range turns negative here: 18446744073709551615
    // becomes -1. The callers pass 0 as the lower limit, so such a number is still refused.
    int64_t n = value.get<int64_t>();
    if (n < low || n > high) {
        Fail(what + ": \"" + key + "\" must lie in " + std::to_string(low) + ".." +
             std::to_string(high));
    }
    return n;
}

void ParseLocale(const json& definition, engine::TTableCreateRequest& request) {
    // Without the key, the request keeps the locale it was constructed with.
    if (!definition.contains("locale"))
        return;
    const json& locale = definition["locale"];
    uint32_t lcid = 0;
    if (locale.is_number_integer()) {
        int64_t n = locale.get<int64_t>();
        if (n < 0 || n > UINT32_MAX)
            Fail("\"locale\" must be an LCID number or a locale name");
        lcid = static_cast<uint32_t>(n);
    } else if (locale.is_string()) {
        auto identifier =
            text::TLanguageStringList::Instance().IdentifierOf(locale.get<std::string>());
        if (!identifier)
            Fail("unknown locale name \"" + locale.get<std::string>() + "\"");
        lcid = *identifier;
    } else {
        Fail("\"locale\" must be an LCID number or a locale name");
    }
    // The low 16 bits are the language and the high 16 bits the sort order: 0x00020804 gives
    // language 0x0804 and sort 2.
    request.localeLanguage = static_cast<uint16_t>(lcid & 0xFFFF);
    request.localeSort = static_cast<uint16_t>(lcid >> 16);
}

engine::TCharCase ParseCase(const std::string& text, const std::string& what) {
    // Empty is what GetString returns for a missing key. The spelling must match exactly, so
    // "Upper" is refused.
    if (text.empty() || text == "none")
        return engine::ccAsGiven;
    if (text == "upper")
        return engine::ccUpperCase;
    if (text == "lower")
        return engine::ccLowerCase;
    Fail(what + ": \"case\" must be \"upper\", \"lower\" or \"none\"");
}

// The position counts from 1 and becomes the field number, so the order of the list in the
// definition decides the numbering.
engine::TFieldDescriptor ParseField(const json& field, size_t position, const std::string& table) {
    const std::string what = "field " + std::to_string(position);
    CheckKeys(field,
              {"name", "type", "size", "required", "default", "min", "max", "case", "description"},
              what);
    if (!field.contains("name"))
        Fail(what + " has no \"name\"");
    std::string name = ToEngineText(GetString(field, "name", what), what + " name");
    std::string typeName = GetString(field, "type", what);
    auto type = engine::FieldTypeFromName(typeName);
    // Refuses both a name that is no field type and a known type without a stored form. The order
    // protects the dereference of an empty type.
    if (!type || !engine::StorageTypeOf(*type)) {
        Fail(what + ": \"" + typeName + "\" is not a field type that can be stored");
    }
    auto storage = *engine::StorageTypeOf(*type);
    // BCD is named on its own, so it needs a "size" whatever TakesSize says about it.
    bool takesSize = engine::TakesSize(storage.code) || storage.code == engine::stBCD;
    int size = 0;
    if (takesSize) {
        // A GUID is held as its 38-character text form when no size is given.
        int fallback = *type == engine::ftGuid ? 38 : -1;
        size = static_cast<int>(GetInteger(field, "size", fallback, 0, 255, what));
        // A given size cannot be negative, because GetInteger has refused it by now. Below 0 can
        // only mean the fallback -1: an ftString without "size" ends here, while an ftGuid goes on
        // with 38.
        if (size < 0)
            Fail(what + " (" + typeName + ") needs a \"size\"");
    } else if (field.contains("size")) {
        // A size on a type that has none is an error, so nobody is led to believe it took effect.
        Fail(what + ": type " + typeName + " takes no \"size\"");
    }
    engine::TFieldDescriptor descriptor =
        engine::MakeFieldDescriptor(static_cast<uint16_t>(position), name, *type, size, table);
    descriptor.SetRequired(GetBool(field, "required", false, what));
    descriptor.SetCharCase(ParseCase(GetString(field, "case", what), what));
    descriptor.SetDescription(
        ToEngineText(GetString(field, "description", what), what + " description"));
    // Default, minimum and maximum are JSON strings for every field type: an integer field takes
    // "min": "0", and a bare 0 fails in GetString.
    descriptor.SetDefaultValue(ToEngineText(GetString(field, "default", what), what + " default"));
    descriptor.SetMinValue(ToEngineText(GetString(field, "min", what), what + " min"));
    descriptor.SetMaxValue(ToEngineText(GetString(field, "max", what), what + " max"));
    return descriptor;
}

engine::TKeyCompression ParseCompression(const std::string& text, const std::string& what) {
    if (text.empty() || text == "none")
        return engine::kcNone;
    if (text == "leading")
        return engine::kcLeadingBytes;
    if (text == "trailing")
        return engine::kcTrailingBytes;
    if (text == "full")
        return engine::kcFull;
    Fail(what + ": \"compression\" must be \"none\", \"leading\", \"trailing\" or \"full\"");
}

engine::TIndexDefinition ParseIndex(const json& index, size_t position,
                                    const std::vector<engine::TFieldDescriptor>& fields) {
    const std::string what = "index " + std::to_string(position);
    CheckKeys(index, {"name", "fields", "unique", "descending", "caseInsensitive", "compression"},
              what);
    engine::TIndexDefinition definition;
    definition.name = ToEngineText(GetString(index, "name", what), what + " name");
    if (!index.contains("fields") || !index["fields"].is_array()) {
        Fail(what + " needs \"fields\", a list of field names");
    }
    // The order of the names is kept as the order of the key: with A as field 1 and B as field 2,
    // ["B", "A"] gives 2, 1.
    for (const json& name : index["fields"]) {
        if (!name.is_string())
            Fail(what + ": \"fields\" must list field names");
        // The descriptors already hold their names in the engine's code page, so the name has to
        // be converted before it is compared.
        std::string engineName = ToEngineText(name.get<std::string>(), what + " field");
        uint16_t number = 0;
        for (const engine::TFieldDescriptor& field : fields) {
            // Letter case and the blanks removed by TrimBlanks do not count, so "id" finds a field
            // named "ID". The first match is taken.
            if (text::SameTextIgnoringCase(engine::disk::TrimBlanks(field.Name()),
                                           engine::disk::TrimBlanks(engineName))) {
                number = field.FieldNumber();
                break;
            }
        }
        // Field numbers start at 1, which leaves 0 free to mean that no field matched.
        if (number == 0)
            Fail(what + ": no field named \"" + name.get<std::string>() + "\"");
        definition.fieldNumbers.push_back(number);
    }
    if (GetBool(index, "unique", false, what))
        definition.options |= engine::ixUnique;
    if (GetBool(index, "descending", false, what))
        definition.options |= engine::ixDescending;
    if (GetBool(index, "caseInsensitive", false, what)) {
        definition.options |= engine::ixCaseInsensitive;
    }
    definition.compression = ParseCompression(GetString(index, "compression", what), what);
    return definition;
}

}  // namespace

std::string ToEngineText(const std::string& utf8, const std::string& what) {
    std::string unconvertible;
    auto ansi = text::Utf8ToAnsi(utf8, &unconvertible);
    // There is no replacement character: one character without a place in the code page refuses
    // the whole text, and the message lists what could not be converted. Under code page 936 a
    // field named 한 fails this way.
    if (!ansi) {
        Fail(what + " \"" + utf8 + "\" holds characters the engine's code page " +
             std::to_string(text::SystemAnsiCodePage()) + " cannot store: " + unconvertible);
    }
    return *ansi;
}

engine::TTableCreateRequest ParseTableDefinition(const json& definition,
                                                 const std::string& directory,
                                                 const std::string& tableName) {
    CheckKeys(definition,
              {"description", "locale", "blockSize", "userVersion", "fields", "indexes"},
              "the table definition");
    engine::TTableCreateRequest request;
    request.directory = directory;
    request.tableName = tableName;
    const std::string what = "the table definition";
    request.description =
        ToEngineText(GetString(definition, "description", what), "the description");
    ParseLocale(definition, request);
    // The limits are just those of the 32-bit member; whether a block size is usable is left to
    // the engine.
    request.blobBlockSize =
        static_cast<uint32_t>(GetInteger(definition, "blockSize", 512, 0, UINT32_MAX, what));
    if (definition.contains("userVersion")) {
        const json& version = definition["userVersion"];
        // The order matters: array and length are tested before the elements are touched, and the
        // kind of number before its value. The values are compared as 64-bit numbers because
        // reading 65536 straight into 16 bits would give 0.
        if (!version.is_array() || version.size() != 2 || !version[0].is_number_unsigned() ||
            !version[1].is_number_unsigned() || version[0].get<uint64_t>() > 65535 ||
            version[1].get<uint64_t>() > 65535) {
            Fail("\"userVersion\" must be [major, minor], each 0..65535");
        }
        request.userMajorVersion = version[0].get<uint16_t>();
        request.userMinorVersion = version[1].get<uint16_t>();
    }

    if (definition.contains("fields")) {
        if (!definition["fields"].is_array())
            Fail("\"fields\" must be a list");
        size_t position = 0;
        for (const json& field : definition["fields"]) {
            // Incremented before the call, so the first field is number 1, as ParseIndex needs for
            // its use of 0.
            request.fields.push_back(ParseField(field, ++position, tableName));
        }
    }
    if (definition.contains("indexes")) {
        if (!definition["indexes"].is_array())
            Fail("\"indexes\" must be a list");
        bool primarySeen = false;
        size_t position = 0;
        for (const json& index : definition["indexes"]) {
            engine::TIndexDefinition parsed = ParseIndex(index, ++position, request.fields);
            if (parsed.name.empty()) {
                if (primarySeen)
                    Fail("more than one primary index (named \"\")");
                primarySeen = true;
                // The primary index is made unique whatever the definition says, so "unique":
                // false has no effect on it.
                parsed.options |= engine::ixPrimary | engine::ixUnique;
                request.primaryIndex = parsed;
            } else {
                // Secondary indexes keep the order of the list, wherever the primary one stands in
                // it.
                request.secondaryIndexes.push_back(parsed);
            }
        }
    }
    return request;
}

}  // namespace kestrio::tools
