// Engine errors: the code table with names and messages, the process-wide error context
// and EVAROZIEngineError, the one exception every engine failure travels in.
//
// Every layer of the engine, down to the file layer, raises through RaiseEngineError; the
// message is built from the code's text with its placeholders filled from the context
// texts in the order that code needs them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/os/database_error.h"

namespace kestrio::engine {

// Engine error codes. Grouped by their high byte, as the engine numbers them.
enum EngineCode : uint16_t {
    VAROZI_NONE = 0,
    VAROZI_BOF = 8705,
    VAROZI_EOF = 8706,
    VAROZI_KEYORRECDELETED = 8708,
    VAROZI_NOCURRREC = 8709,
    VAROZI_RECNOTFOUND = 8710,
    VAROZI_ENDOFBLOB = 8711,
    VAROZI_HEADERCORRUPT = 8961,
    VAROZI_FILECORRUPT = 8962,
    VAROZI_MEMOCORRUPT = 8963,
    VAROZI_INDEXCORRUPT = 8965,
    VAROZI_READERR = 9217,
    VAROZI_WRITEERR = 9218,
    VAROZI_FILEDELETEFAIL = 9220,
    VAROZI_FILENOACCESS = 9221,
    VAROZI_RECTOOBIG = 9477,
    VAROZI_TABLEFULL = 9479,
    VAROZI_INTERNALLIMIT = 9482,
    VAROZI_INDEXLIMIT = 9487,
    VAROZI_FLDLIMIT = 9492,
    VAROZI_OPENBLOBLIMIT = 9494,
    VAROZI_BLOBLIMIT = 9498,
    VAROZI_KEYVIOL = 9729,
    VAROZI_MINVALERR = 9730,
    VAROZI_MAXVALERR = 9731,
    VAROZI_REQDERR = 9732,
    VAROZI_OUTOFRANGE = 9985,
    VAROZI_PRIMARYKEYREDEFINE = 9993,
    VAROZI_INVALIDBLOBOFFSET = 9998,
    VAROZI_INVALIDFLDTYPE = 10000,
    VAROZI_INVALIDVCHKSTRUCT = 10006,
    VAROZI_INDEXNAMEREQUIRED = 10010,
    VAROZI_INVALIDPASSWORD = 10015,
    VAROZI_INVALIDINDEXNAME = 10022,
    VAROZI_INVALIDIDXDESC = 10023,
    VAROZI_INVALIDKEY = 10026,
    VAROZI_INDEXEXISTS = 10027,
    VAROZI_INVALIDBLOBLEN = 10029,
    VAROZI_INVALIDBLOBHANDLE = 10030,
    VAROZI_TABLEOPEN = 10031,
    VAROZI_INVALIDFIELDNAME = 10038,
    VAROZI_NOSUCHFILTER = 10050,
    VAROZI_INVALIDFILTER = 10051,
    VAROZI_INVALIDINDEXDELETE = 10055,
    VAROZI_LOCKED = 10241,
    VAROZI_UNLOCKFAILED = 10242,
    VAROZI_LOCKTIMEOUT = 10249,
    VAROZI_NEEDEXCLACCESS = 10253,
    VAROZI_RECLOCKFAILED = 10258,
    VAROZI_NOTSUFFTABLERIGHTS = 10498,
    VAROZI_NOTABLOB = 10753,
    VAROZI_NOTINITIALIZED = 10758,
    VAROZI_OSENOENT = 11010,
    VAROZI_OSEMFILE = 11012,
    VAROZI_OSEACCES = 11013,
    VAROZI_OSEBADF = 11014,
    VAROZI_OSENOMEM = 11016,
    VAROZI_OSEINVMEM = 11017,
    VAROZI_OSENODEV = 11023,
    VAROZI_OSENOTSAM = 11025,
    VAROZI_OSUNKNOWN = 11047,
    VAROZI_REMOTECOMMLOST = 11276,
    VAROZI_REMOTEUNKNOWN = 11279,
    VAROZI_REMOTECONNECT = 11280,
    VAROZI_REMOTENOLOGIN = 11281,
    VAROZI_REMOTEMAXCONNECT = 11282,
    VAROZI_REMOTEADDRESSBLOCK = 11283,
    VAROZI_REMOTECALLBACK = 11284,
    VAROZI_REMOTECALLBACKERR = 11285,
    VAROZI_REMOTEVERSION = 11286,
    VAROZI_REMOTEINVLOGIN = 11287,
    VAROZI_REMOTENOTAUTH = 11288,
    VAROZI_REMOTENOTADMIN = 11289,
    VAROZI_REMOTEINVUSER = 11290,
    VAROZI_REMOTENOUSER = 11291,
    VAROZI_REMOTEDUPUSER = 11292,
    VAROZI_REMOTEINVDB = 11293,
    VAROZI_REMOTENODB = 11294,
    VAROZI_REMOTEDUPDB = 11295,
    VAROZI_REMOTEINVDBUSER = 11296,
    VAROZI_REMOTENODBUSER = 11297,
    VAROZI_REMOTEDUPDBUSER = 11298,
    VAROZI_REMOTEINVREQUEST = 11299,
    VAROZI_IMPORTERROR = 11300,
    VAROZI_EXPORTERROR = 11301,
    VAROZI_SQLPARSE = 11949,
    VAROZI_OLDVERSION = 12035,
    VAROZI_SEARCHCOLREQD = 12292,
    VAROZI_TABLEEXISTS = 13060,
    VAROZI_COMPRESS = 15001,
    VAROZI_UNCOMPRESS = 15002,
    VAROZI_CANNOTLOADLDDRV = 15878,
};

// The context texts an engine error carries; each is cut to 255 characters.
struct EngineErrorContext {
    std::string server;
    std::string user;
    std::string database;
    std::string table;
    std::string field;
    std::string index;
    std::string text;
};

class EVAROZIEngineError : public os::EDatabaseError {
  public:
    EVAROZIEngineError(uint16_t code, int32_t systemError, int32_t socketError,
                       EngineErrorContext context);

    // The message holds engine strings in the engine's ANSI code page.
    std::string MessageUtf8() const override;

    uint16_t EngineCode;
    int32_t SystemErrorCode;
    int32_t SocketErrorCode;
    std::string ContextServer;
    std::string ContextUser;
    std::string ContextDatabase;
    std::string ContextTable;
    std::string ContextField;
    std::string ContextIndex;
    std::string ContextText;
};

// The code's identifier ("VAROZI_KEYVIOL"), or an empty view for an unknown code.
std::string_view EngineErrorName(uint16_t code);

// The code's message text with its placeholders unfilled, or "An unknown error occurred".
std::string EngineErrorText(uint16_t code);

// The full message: "VAROZI Engine Error # <code> <text>", placeholders filled, cut to 254.
std::string FormatEngineError(uint16_t code, int32_t systemError,
                              const EngineErrorContext& context);

// Fills the process-wide error context and raises EVAROZIEngineError. The operating
// system's last error number (platform/os) is recorded with it.
[[noreturn]] void RaiseEngineError(uint16_t code, const std::string& server,
                                   const std::string& user, const std::string& database,
                                   const std::string& table, const std::string& field,
                                   const std::string& index, const std::string& text);

// The common shapes: most codes name a table, some a field or an index as well.
[[noreturn]] void RaiseEngineError(uint16_t code, const std::string& table = {});
[[noreturn]] void RaiseFieldError(uint16_t code, const std::string& table,
                                  const std::string& field);
[[noreturn]] void RaiseIndexError(uint16_t code, const std::string& table,
                                  const std::string& index);

// The engine code that an operating-system failure maps to (11010, 11012, 11013, 11014,
// 11016, 11023, 11025, or 11047 for any other number).
uint16_t EngineCodeOfSystemError(int32_t windowsError, bool mapped = true);

// The engine code of an engine error, 11047 for any other exception.
uint16_t EngineErrorCodeOf(const std::exception& error);

// A copy of the last error stored in the process-wide context.
struct LastEngineError {
    uint16_t code = VAROZI_NONE;
    int32_t systemError = 0;
    int32_t socketError = 0;
    EngineErrorContext context;
};
LastEngineError LastEngineErrorContext();

}  // namespace kestrio::engine
