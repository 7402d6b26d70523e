// The engine's code table and the raising of engine errors.
#include "engine/storage/engine_error.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/os/system_error.h"
#include "platform/text/code_page.h"

namespace kestrio::engine {

namespace {

// Which context texts fill a message's placeholders, in order.
enum class Fill { Auto, FieldTable, IndexTable, FieldIndexTable, TableText, Text, OsTable, None };

// One row of the code table: Find looks it up by code, and the other members give the code's
// symbolic name, its message pattern and the rule for filling that pattern. Rows are plain
// aggregates, so the order of the members is the order of the values in kCodes.
struct CodeInfo {
    uint16_t code;
    const char* name;
    const char* message;  // nullptr: the code has no message
    // A row that stops after the message gets Auto, which supplies the table name alone. That also
    // suits the messages without a placeholder, because FillPlaceholders ignores texts it has no
    // place for. A message whose first "%s" is not the table, or that has more than one, must name
    // its Fill.
    Fill fill = Fill::Auto;
};

// clang-format off
const CodeInfo kCodes[] = {
    {VAROZI_NONE, "VAROZI_NONE", nullptr},
    {VAROZI_BOF, "VAROZI_BOF", "Beginning of table '%s' unexpectedly encountered"},
    {VAROZI_EOF, "VAROZI_EOF", "End of table '%s' unexpectedly encountered"},
    {VAROZI_KEYORRECDELETED, "VAROZI_KEYORRECDELETED", "Record has been changed or deleted by another user, session, or table cursor in the table '%s'"},
    {VAROZI_NOCURRREC, "VAROZI_NOCURRREC", "No current record in the table '%s'"},
    {VAROZI_RECNOTFOUND, "VAROZI_RECNOTFOUND", "Record not found in the table '%s'"},
    {VAROZI_ENDOFBLOB, "VAROZI_ENDOFBLOB", "End of blob data in the table '%s' reached prematurely"},
    {VAROZI_HEADERCORRUPT, "VAROZI_HEADERCORRUPT", "Header information corrupt in the table '%s'"},
    {VAROZI_FILECORRUPT, "VAROZI_FILECORRUPT", "Data record buffers corrupt in the table '%s'"},
    {VAROZI_MEMOCORRUPT, "VAROZI_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'"},
    {VAROZI_INDEXCORRUPT, "VAROZI_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'"},
    {VAROZI_READERR, "VAROZI_READERR", "Error reading from the table '%s'"},
    {VAROZI_WRITEERR, "VAROZI_WRITEERR", "Error writing to the table '%s'"},
    {VAROZI_FILEDELETEFAIL, "VAROZI_FILEDELETEFAIL", "Error deleting the files of the table '%s'"},
    {VAROZI_FILENOACCESS, "VAROZI_FILENOACCESS", "Error accessing header information for the table '%s'"},
    {VAROZI_RECTOOBIG, "VAROZI_RECTOOBIG", "Maximum record size exceeded in the table '%s'"},
    {VAROZI_TABLEFULL, "VAROZI_TABLEFULL", "The table '%s' is full and cannot contain any more data"},
    {VAROZI_INTERNALLIMIT, "VAROZI_INTERNALLIMIT", "An internal limit of the engine was exceeded in the table '%s'"},
    {VAROZI_INDEXLIMIT, "VAROZI_INDEXLIMIT", "Maximum or minimum limits on number of indexes or fields in an index exceeded in the table '%s'"},
    {VAROZI_FLDLIMIT, "VAROZI_FLDLIMIT", "Maximum or minimum limits on number of fields, auto-increment field value, or field size exceeded in the table '%s'"},
    {VAROZI_OPENBLOBLIMIT, "VAROZI_OPENBLOBLIMIT", "Too many blobs opened in the table '%s'"},
    {VAROZI_BLOBLIMIT, "VAROZI_BLOBLIMIT", "Too many blob fields or invalid blob block size specified for the table '%s'"},
    {VAROZI_KEYVIOL, "VAROZI_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", Fill::IndexTable},
    {VAROZI_MINVALERR, "VAROZI_MINVALERR", "The value for the field '%s' in the table '%s' is below the minimum allowable value", Fill::FieldTable},
    {VAROZI_MAXVALERR, "VAROZI_MAXVALERR", "The value for the field '%s' in the table '%s' is above the maximum allowable value", Fill::FieldTable},
    {VAROZI_REQDERR, "VAROZI_REQDERR", "A value must be provided for the field '%s' in the table '%s'", Fill::FieldTable},
    {VAROZI_OUTOFRANGE, "VAROZI_OUTOFRANGE", "The field '%s' is out of range in the table '%s'", Fill::FieldTable},
    {VAROZI_PRIMARYKEYREDEFINE, "VAROZI_PRIMARYKEYREDEFINE", "A primary index is already defined for the table '%s' and cannot be added again"},
    {VAROZI_INVALIDBLOBOFFSET, "VAROZI_INVALIDBLOBOFFSET", "Invalid blob offset into the table '%s' specified"},
    {VAROZI_INVALIDFLDTYPE, "VAROZI_INVALIDFLDTYPE", "Invalid field definition specified for the field '%s' in the table '%s'", Fill::FieldTable},
    {VAROZI_INVALIDVCHKSTRUCT, "VAROZI_INVALIDVCHKSTRUCT", "Invalid default, min or max validity check, or expression specified for the field '%s' in the table '%s'", Fill::FieldTable},
    {VAROZI_INDEXNAMEREQUIRED, "VAROZI_INDEXNAMEREQUIRED", "The secondary index name is missing or not specified for the table '%s'"},
    {VAROZI_INVALIDPASSWORD, "VAROZI_INVALIDPASSWORD", "Password provided for the table '%s' is invalid"},
    {VAROZI_INVALIDINDEXNAME, "VAROZI_INVALIDINDEXNAME", "Invalid secondary index name '%s' specified for the table '%s'", Fill::IndexTable},
    {VAROZI_INVALIDIDXDESC, "VAROZI_INVALIDIDXDESC", "Invalid field number '%s' specified in the index '%s' for the table '%s'", Fill::FieldIndexTable},
    {VAROZI_INVALIDKEY, "VAROZI_INVALIDKEY", "Invalid key size specified in the index '%s' for the table '%s'", Fill::IndexTable},
    {VAROZI_INDEXEXISTS, "VAROZI_INDEXEXISTS", "The secondary index '%s' already exists for the table '%s'", Fill::IndexTable},
    {VAROZI_INVALIDBLOBLEN, "VAROZI_INVALIDBLOBLEN", "Invalid blob length in the table '%s'"},
    {VAROZI_INVALIDBLOBHANDLE, "VAROZI_INVALIDBLOBHANDLE", "Invalid blob handle in the table '%s'"},
    {VAROZI_TABLEOPEN, "VAROZI_TABLEOPEN", "The table '%s' is already in use"},
    {VAROZI_INVALIDFIELDNAME, "VAROZI_INVALIDFIELDNAME", "Invalid or duplicate field name '%s' specified for the table '%s'", Fill::FieldTable},
    {VAROZI_NOSUCHFILTER, "VAROZI_NOSUCHFILTER", "The filter does not exist for the table '%s'"},
    {VAROZI_INVALIDFILTER, "VAROZI_INVALIDFILTER", "Invalid filter specified for the table '%s' (%s)", Fill::TableText},
    {VAROZI_INVALIDINDEXDELETE, "VAROZI_INVALIDINDEXDELETE", "The index cannot be deleted from the table '%s'"},
    {VAROZI_LOCKED, "VAROZI_LOCKED", "The table '%s' is locked"},
    {VAROZI_UNLOCKFAILED, "VAROZI_UNLOCKFAILED", "Cannot unlock table or record in the table '%s'"},
    {VAROZI_LOCKTIMEOUT, "VAROZI_LOCKTIMEOUT", "General lock failure with the table '%s'"},
    {VAROZI_NEEDEXCLACCESS, "VAROZI_NEEDEXCLACCESS", "Exclusive access is required for the table '%s'"},
    {VAROZI_RECLOCKFAILED, "VAROZI_RECLOCKFAILED", "Record in the table '%s' is in use by another user"},
    {VAROZI_NOTSUFFTABLERIGHTS, "VAROZI_NOTSUFFTABLERIGHTS", "Insufficient rights to the table '%s', a password is required"},
    {VAROZI_NOTABLOB, "VAROZI_NOTABLOB", "Invalid blob field '%s' specified for the table '%s'", Fill::FieldTable},
    {VAROZI_NOTINITIALIZED, "VAROZI_NOTINITIALIZED", "The database engine is not initialized", Fill::None},
    {VAROZI_OSENOENT, "VAROZI_OSENOENT", "Table '%s' does not exist"},
    {VAROZI_OSEMFILE, "VAROZI_OSEMFILE", "Too many operating system files open while attempting to open the table '%s'"},
    {VAROZI_OSEACCES, "VAROZI_OSEACCES", "Access denied to table '%s'"},
    {VAROZI_OSEBADF, "VAROZI_OSEBADF", "Invalid operating system file handle for the table '%s'"},
    {VAROZI_OSENOMEM, "VAROZI_OSENOMEM", "There is insufficient operating system memory available for the current operation", Fill::None},
    {VAROZI_OSEINVMEM, "VAROZI_OSEINVMEM", "Invalid operating system memory block for the table '%s'"},
    {VAROZI_OSENODEV, "VAROZI_OSENODEV", "Access denied to logical operating system device for the table '%s'"},
    {VAROZI_OSENOTSAM, "VAROZI_OSENOTSAM", "The table '%s' has been moved"},
    {VAROZI_OSUNKNOWN, "VAROZI_OSUNKNOWN", "An unknown operating system error %s occurred with the table '%s'", Fill::OsTable},
    {VAROZI_REMOTECOMMLOST, "VAROZI_REMOTECOMMLOST", "Communication with the server was lost"},
    {VAROZI_REMOTEUNKNOWN, "VAROZI_REMOTEUNKNOWN", "An unknown error occurred on the server"},
    {VAROZI_REMOTECONNECT, "VAROZI_REMOTECONNECT", "Cannot connect to the server"},
    {VAROZI_REMOTENOLOGIN, "VAROZI_REMOTENOLOGIN", "The server refused the login"},
    {VAROZI_REMOTEMAXCONNECT, "VAROZI_REMOTEMAXCONNECT", "The server has reached its maximum number of connections"},
    {VAROZI_REMOTEADDRESSBLOCK, "VAROZI_REMOTEADDRESSBLOCK", "The server blocks this address"},
    {VAROZI_REMOTECALLBACK, "VAROZI_REMOTECALLBACK", nullptr},
    {VAROZI_REMOTECALLBACKERR, "VAROZI_REMOTECALLBACKERR", "A server callback failed"},
    {VAROZI_REMOTEVERSION, "VAROZI_REMOTEVERSION", "The server version does not match"},
    {VAROZI_REMOTEINVLOGIN, "VAROZI_REMOTEINVLOGIN", "Invalid login to the server"},
    {VAROZI_REMOTENOTAUTH, "VAROZI_REMOTENOTAUTH", "Not authorized on the server"},
    {VAROZI_REMOTENOTADMIN, "VAROZI_REMOTENOTADMIN", "Administrator rights on the server are required"},
    {VAROZI_REMOTEINVUSER, "VAROZI_REMOTEINVUSER", "Invalid server user"},
    {VAROZI_REMOTENOUSER, "VAROZI_REMOTENOUSER", "The server user does not exist"},
    {VAROZI_REMOTEDUPUSER, "VAROZI_REMOTEDUPUSER", "The server user already exists"},
    {VAROZI_REMOTEINVDB, "VAROZI_REMOTEINVDB", "Invalid server database"},
    {VAROZI_REMOTENODB, "VAROZI_REMOTENODB", "The server database does not exist"},
    {VAROZI_REMOTEDUPDB, "VAROZI_REMOTEDUPDB", "The server database already exists"},
    {VAROZI_REMOTEINVDBUSER, "VAROZI_REMOTEINVDBUSER", "Invalid server database user"},
    {VAROZI_REMOTENODBUSER, "VAROZI_REMOTENODBUSER", "The server database user does not exist"},
    {VAROZI_REMOTEDUPDBUSER, "VAROZI_REMOTEDUPDBUSER", "The server database user already exists"},
    {VAROZI_REMOTEINVREQUEST, "VAROZI_REMOTEINVREQUEST", "Invalid request to the server"},
    {VAROZI_IMPORTERROR, "VAROZI_IMPORTERROR", "Error importing data into the table '%s' (%s)", Fill::TableText},
    {VAROZI_EXPORTERROR, "VAROZI_EXPORTERROR", "Error exporting data from the table '%s' (%s)", Fill::TableText},
    {VAROZI_SQLPARSE, "VAROZI_SQLPARSE", "SQL parser error (%s)", Fill::Text},
    {VAROZI_OLDVERSION, "VAROZI_OLDVERSION", "The table '%s' is not the correct version"},
    {VAROZI_SEARCHCOLREQD, "VAROZI_SEARCHCOLREQD", "Invalid field '%s' specified for the index '%s' in the table '%s'", Fill::FieldIndexTable},
    {VAROZI_TABLEEXISTS, "VAROZI_TABLEEXISTS", "The table '%s' already exists"},
    {VAROZI_COMPRESS, "VAROZI_COMPRESS", "Error compressing data", Fill::None},
    {VAROZI_UNCOMPRESS, "VAROZI_UNCOMPRESS", "Error uncompressing data", Fill::None},
    {VAROZI_CANNOTLOADLDDRV, "VAROZI_CANNOTLOADLDDRV", "The language driver for the table '%s' is not available or installed"},
};
// clang-format on

const CodeInfo* Find(uint16_t code) {
    // A linear scan in which the first match wins, so a second row for the same code would never
    // be reached. The pointer returned refers to the constant table and stays valid for the life
    // of the program.
    for (const CodeInfo& info : kCodes)
        if (info.code == code)
            return &info;
    // A code without a row is an ordinary result, not a failure: each caller in this file tests
    // for null and falls back to an empty name or the general message.
    return nullptr;
}

// Both limits count bytes. This one applies to each context text separately, before it is stored
// or thrown; kMessageLimit applies to the finished message, prefix included.
constexpr size_t kContextLimit = 255;
constexpr size_t kMessageLimit = 254;

// Taking the smaller of size and limit makes a short or empty string come back whole; only the
// excess at the end is dropped.
std::string Cut(const std::string& s, size_t limit) {
    return s.substr(0, std::min(s.size(), limit));
}

// Works on its own copy: the array holds pointers to the strings of the parameter c, so the loop
// changes them in place and the caller's object stays as it was. A text added to
// EngineErrorContext has to be added to this list too, or it would pass through uncut.
EngineErrorContext CutContext(EngineErrorContext c) {
    for (std::string* s : {&c.server, &c.user, &c.database, &c.table, &c.field, &c.index, &c.text})
        *s = Cut(*s, kContextLimit);
    return c;
}

// Replaces the "%s" placeholders of a message by the given texts in turn.
std::string FillPlaceholders(const char* message, const std::vector<std::string>& texts) {
    std::string out;
    // Index of the next unused text. Placeholders carry no number, so position alone pairs them:
    // for "The field '%s' is out of range in the table '%s'" with {"Age", "people"}, the first
    // "%s" takes index 0, Age, and the second index 1, people.
    size_t next = 0;
    for (const char* p = message; *p; ++p) {
        // Looking at p[1] stays within the string even at its last character, where it reads the
        // terminating zero. A percent sign followed by anything but 's' is copied like other text;
        // there is no escape form.
        if (p[0] == '%' && p[1] == 's') {
            // With more placeholders than texts, the surplus ones vanish from the output instead
            // of reading past the end of the vector. Inserted text goes straight to the output and
            // is not scanned again, so a table name that itself contains "%s" appears as it is.
            if (next < texts.size())
                out += texts[next++];
            // Steps onto the 's', and the loop's own increment then passes it. This happens
            // whether or not a text was left, so the 's' of an unfilled placeholder is not
            // printed.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Guards lastError, which all threads of the process share. RaiseEngineError writes it and
// LastEngineErrorContext reads it; both hold this lock while they touch it.
std::mutex contextLock;
// The context of the most recent raise in any thread. It stays until the next raise replaces it,
// since nothing here clears it after an error has been handled. Constructing an EVAROZIEngineError
// directly does not update it.
LastEngineError lastError;

}  // namespace

// Returns a view of a string literal in kCodes, so the caller may keep it without copying. An
// unlisted code gives an empty view.
std::string_view EngineErrorName(uint16_t code) {
    const CodeInfo* info = Find(code);
    return info ? std::string_view(info->name) : std::string_view();
}

// Returns the bare pattern with its "%s" placeholders still in place; FormatEngineError is the one
// that fills them.
std::string EngineErrorText(uint16_t code) {
    const CodeInfo* info = Find(code);
    return info && info->message ? info->message : "An unknown error occurred";
}

// Chooses the context texts by the row's Fill, puts them into the pattern, then adds the prefix
// with the code number and cuts the whole. For VAROZI_OSUNKNOWN with system error 5 and table
// "people", the middle part reads "An unknown operating system error 5 occurred with the table
// 'people'".
std::string FormatEngineError(uint16_t code, int32_t systemError, const EngineErrorContext& c) {
    const CodeInfo* info = Find(code);
    std::string text;
    // Covers two cases: a code with no row, and the listed codes VAROZI_NONE and
    // VAROZI_REMOTECALLBACK, whose message is null and must not reach FillPlaceholders, which
    // dereferences it.
    if (!info || !info->message) {
        text = "An unknown error occurred";
    } else {
        std::vector<std::string> texts;
        // Each list must follow the order of the placeholders in the messages that use it, as
        // FillPlaceholders pairs them by position. The switch has no default: a new Fill without a
        // case here would leave texts empty, and its placeholders would drop out of the message.
        switch (info->fill) {
            case Fill::Auto:
                texts = {c.table};
                break;
            case Fill::FieldTable:
                texts = {c.field, c.table};
                break;
            case Fill::IndexTable:
                texts = {c.index, c.table};
                break;
            case Fill::FieldIndexTable:
                texts = {c.field, c.index, c.table};
                break;
            case Fill::TableText:
                texts = {c.table, c.text};
                break;
            case Fill::Text:
                texts = {c.text};
                break;
            case Fill::OsTable:
                // The only rule that uses systemError. For the other codes the number travels in
                // the exception but does not show in the message.
                texts = {std::to_string(systemError), c.table};
                break;
            case Fill::None:
                break;
        }
        text = FillPlaceholders(info->message, texts);
    }
    // The cut comes last, so a long context costs the end of the message and never the code
    // number. The prefix takes 22 bytes; with a five-digit code and the blank after it that makes
    // 28, which leaves 226 bytes for the text.
    return Cut("VAROZI Engine Error # " + std::to_string(code) + " " + text, kMessageLimit);
}

// The base class is initialized before the members, so FormatEngineError reads the context while
// it is still whole, and only then are its strings moved out. Formatting from the context after
// those moves would find emptied strings. The context texts are kept as given; cutting them is
// done by RaiseEngineError.
EVAROZIEngineError::EVAROZIEngineError(uint16_t code, int32_t systemError, int32_t socketError,
                                       EngineErrorContext context)
    : os::EDatabaseError(FormatEngineError(code, systemError, context)),
      EngineCode(code),
      SystemErrorCode(systemError),
      SocketErrorCode(socketError),
      ContextServer(std::move(context.server)),
      ContextUser(std::move(context.user)),
      ContextDatabase(std::move(context.database)),
      ContextTable(std::move(context.table)),
      ContextField(std::move(context.field)),
      ContextIndex(std::move(context.index)),
      ContextText(std::move(context.text)) {}

// The message is held in the ANSI code page and converted on each call. The 254-byte limit was
// applied before that, so the UTF-8 form can be longer.
std::string EVAROZIEngineError::MessageUtf8() const {
    return text::AnsiToUtf8(what());
}

// The full form, through which the shorter ones below pass. It records the error as the last one
// and then throws it, so it does not return to its caller.
void RaiseEngineError(uint16_t code, const std::string& server, const std::string& user,
                      const std::string& database, const std::string& table,
                      const std::string& field, const std::string& index, const std::string& text) {
    LastEngineError snapshot;
    {
        // The block ends the lock before the throw. The exception is built from the snapshot, so a
        // raise in another thread at that moment cannot mix its code or context into this one.
        std::lock_guard guard(contextLock);
        lastError.code = code;
        // Read for every code, not only for the operating-system ones, so the number means
        // something only when a system call led to the raise.
        lastError.systemError = os::LastSystemError().number;
        lastError.socketError = 0;
        lastError.context = CutContext({server, user, database, table, field, index, text});
        snapshot = lastError;
    }
    // The move empties only the local snapshot; lastError keeps its own copy for
    // LastEngineErrorContext.
    throw EVAROZIEngineError(snapshot.code, snapshot.systemError, snapshot.socketError,
                             std::move(snapshot.context));
}

void RaiseEngineError(uint16_t code, const std::string& table) {
    RaiseEngineError(code, {}, {}, {}, table, {}, {}, {});
}

// Suits messages with the Fill FieldTable: VAROZI_REQDERR with table "people" and field "Name"
// gives "A value must be provided for the field 'Name' in the table 'people'". The table comes
// first in the arguments although the field comes first in the message. A message that also names
// an index would show it as ''.
void RaiseFieldError(uint16_t code, const std::string& table, const std::string& field) {
    RaiseEngineError(code, {}, {}, {}, table, field, {}, {});
}

void RaiseIndexError(uint16_t code, const std::string& table, const std::string& index) {
    RaiseEngineError(code, {}, {}, {}, table, {}, index, {});
}

// Several system errors fold into one engine code, so the exact cause survives only in the system
// error number stored with the error. Without `mapped`, every number gives VAROZI_OSUNKNOWN, the
// code whose message prints that number.
uint16_t EngineCodeOfSystemError(int32_t windowsError, bool mapped) {
    if (!mapped)
        return VAROZI_OSUNKNOWN;
    switch (windowsError) {
        case os::ERROR_FILE_NOT_FOUND:
        case os::ERROR_PATH_NOT_FOUND:
            return VAROZI_OSENOENT;
        case os::ERROR_TOO_MANY_OPEN_FILES:
            return VAROZI_OSEMFILE;
        case os::ERROR_ACCESS_DENIED:
        case os::ERROR_SHARING_VIOLATION:
        case os::ERROR_NETWORK_ACCESS_DENIED:
            return VAROZI_OSEACCES;
        case os::ERROR_INVALID_HANDLE:
            return VAROZI_OSEBADF;
        case os::ERROR_NOT_ENOUGH_MEMORY:
            return VAROZI_OSENOMEM;
        case os::ERROR_INVALID_DRIVE:
            return VAROZI_OSENODEV;
        case os::ERROR_NOT_SAME_DEVICE:
            return VAROZI_OSENOTSAM;
        default:
            return VAROZI_OSUNKNOWN;
    }
}

// The pointer form of dynamic_cast yields null for other exceptions instead of throwing, and it
// also matches classes derived from EVAROZIEngineError. Any other exception is reported as
// VAROZI_OSUNKNOWN.
uint16_t EngineErrorCodeOf(const std::exception& error) {
    if (auto* engine = dynamic_cast<const EVAROZIEngineError*>(&error))
        return engine->EngineCode;
    return VAROZI_OSUNKNOWN;
}

// Returns a copy, made while the lock is still held, so the caller can read it at leisure while
// other threads raise errors. It may describe another thread's error; a handler that needs its own
// should read the context from the exception it caught.
LastEngineError LastEngineErrorContext() {
    std::lock_guard guard(contextLock);
    return lastError;
}

}  // namespace kestrio::engine
