/*
 * Checks engine errors from their message texts to their behaviour under threads, using the
 * module's public functions alone. One table of contexts goes straight through FormatEngineError;
 * other errors are raised and caught, so that the exception's fields, its message and the stored
 * last error can be compared for the same failure. The operating-system mapping is tried with
 * Windows numbers and with errno values converted by the platform layer. The final test raises
 * from several threads at once and compares each caught exception with what its own thread passed
 * in.
 */
#include "engine/storage/engine_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/os/system_error.h"

namespace kestrio::engine {
namespace {

// Returns the caught error by value, so it outlives the handler. ADD_FAILURE does not stop the
// test, so an error with code 0 is returned when nothing was raised and the caller's own checks
// then run against it.
EVAROZIEngineError Caught(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const EVAROZIEngineError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing was raised";
    return EVAROZIEngineError(0, 0, 0, {});
}

// Placeholder order belongs to the code: 9729 takes the index before the table, 9732 the field
// before the table. 15001 has no placeholder, so its table text is dropped, and 12345 has no entry
// and gets the general text.
TEST(EngineError, MessagesFillPlaceholdersInTheCodesOrder) {
    struct Case {
        uint16_t code;
        EngineErrorContext context;
        std::string expected;
    };
    const Case cases[] = {
        {VAROZI_KEYVIOL,
         {.table = "main", .index = ""},
         "VAROZI Engine Error # 9729 Duplicate key found in the index '' of the table 'main'"},
        {VAROZI_OSENOENT,
         {.table = "tree"},
         "VAROZI Engine Error # 11010 Table 'tree' does not exist"},
        {VAROZI_REQDERR,
         {.table = "power", .field = "name"},
         "VAROZI Engine Error # 9732 A value must be provided for the field 'name' in the table "
         "'power'"},
        {VAROZI_INVALIDIDXDESC,
         {.table = "t", .field = "7", .index = "ByName"},
         "VAROZI Engine Error # 10023 Invalid field number '7' specified in the index 'ByName' for "
         "the table 't'"},
        {VAROZI_COMPRESS,
         {.table = "ignored"},
         "VAROZI Engine Error # 15001 Error compressing data"},
        {VAROZI_SQLPARSE,
         {.table = "t", .text = "near FROM"},
         "VAROZI Engine Error # 11949 SQL parser error (near FROM)"},
        {12345, {.table = "t"}, "VAROZI Engine Error # 12345 An unknown error occurred"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatEngineError(c.code, 0, c.context), c.expected);
}

TEST(EngineError, RaisedErrorCarriesCodeContextAndSystemError) {
    os::SetLastSystemError({1450, true});
    EVAROZIEngineError e = Caught([] { RaiseEngineError(EngineCodeOfSystemError(1450), "main"); });
    EXPECT_EQ(e.EngineCode, VAROZI_OSUNKNOWN);
    EXPECT_EQ(e.SystemErrorCode, 1450);
    EXPECT_EQ(e.ContextTable, "main");
    EXPECT_STREQ(e.what(),
                 "VAROZI Engine Error # 11047 An unknown operating system error 1450 occurred with "
                 "the table 'main'");
    EXPECT_EQ(LastEngineErrorContext().code, VAROZI_OSUNKNOWN);
    EXPECT_EQ(EngineErrorCodeOf(e), VAROZI_OSUNKNOWN);
    EXPECT_EQ(EngineErrorCodeOf(std::runtime_error("x")), VAROZI_OSUNKNOWN);
    // Clears the recorded number so that 1450 does not leak into tests that run later in this
    // process.
    os::SetLastSystemError({});
}

TEST(EngineError, SystemErrorsMapToTheirCodes) {
    const std::pair<int32_t, uint16_t> cases[] = {
        {2, 11010}, {3, 11010}, {4, 11012},  {5, 11013},  {32, 11013},   {65, 11013},
        {6, 11014}, {8, 11016}, {15, 11023}, {17, 11025}, {1450, 11047},
    };
    for (auto [windows, code] : cases)
        EXPECT_EQ(EngineCodeOfSystemError(windows), code) << windows;
    // An errno without a Windows counterpart keeps its own number and gives 11047, even
    // where that number happens to equal a mapped Windows one.
    os::SystemError eio = os::SystemErrorFromErrno(EIO);
    EXPECT_FALSE(eio.mapped);
    // The flag decides here: EIO is 5 on Linux, and 5 passed as a mapped number gives 11013 in the
    // table above.
    EXPECT_EQ(EngineCodeOfSystemError(eio.number, eio.mapped), VAROZI_OSUNKNOWN);
    EXPECT_EQ(os::SystemErrorFromErrno(ENOENT).number, 2);
}

TEST(EngineError, LongContextsAreCutAndTheMessageStopsAt254) {
    std::string longName(400, 'x');
    EVAROZIEngineError e = Caught([&] { RaiseIndexError(VAROZI_KEYVIOL, longName, longName); });
    EXPECT_EQ(e.ContextTable.size(), 255u);
    EXPECT_EQ(e.ContextIndex.size(), 255u);
    // Two names of 255 characters alone exceed the limit, so the length must be exactly 254.
    EXPECT_EQ(std::string(e.what()).size(), 254u);
    EXPECT_EQ(EngineErrorName(VAROZI_KEYVIOL), "VAROZI_KEYVIOL");
}

TEST(EngineError, ConcurrentRaisesKeepTheirOwnTexts) {
    std::vector<std::thread> threads;
    std::atomic<int> mixed{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mixed] {
            std::string table = "table" + std::to_string(t);
            for (int i = 0; i < 500; ++i) {
                try {
                    RaiseEngineError(VAROZI_OSENOENT, table);
                } catch (const EVAROZIEngineError& e) {
                    if (e.ContextTable != table)
                        ++mixed;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace kestrio::engine
