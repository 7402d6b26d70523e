// The search command over the application's search index.
#include "tools/search_command.h"

#include <nlohmann/json.hpp>

#include "app/app_settings.h"
#include "app/search_index.h"
#include "app/search_maintenance.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/varozi_database.h"
#include "engine/varozi_table.h"
#include "platform/text/code_page.h"
#include "tools/table_dump.h"

namespace kestrio::tools {

namespace {

// Code points from the start of `text` to UTF-16 offset `offset`.
size_t CodePointsBefore(const std::u16string& text, size_t offset) {
    size_t count = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        // Low surrogates are skipped, so a surrogate pair counts once, at its high half. For the
        // units a, D83D, DE00, b the offset 3 gives 2. An offset past the end counts the whole
        // text.
        if (text[i] < 0xDC00 || text[i] > 0xDFFF) {
            ++count;
        }
    }
    return count;
}

nlohmann::json DateOrNull(const std::optional<int32_t>& day) {
    return day ? nlohmann::json(DateText(*day)) : nlohmann::json(nullptr);
}

nlohmann::json HitJson(const app::TSearchHit& hit) {
    nlohmann::json marks = nlohmann::json::array();
    for (const auto& [start, length] : hit.marks) {
        const size_t first = CodePointsBefore(hit.snippet, start);
        // The length is the difference of two counts from the start. A mark {2, 2} behind one
        // surrogate pair becomes [1, 2]: one code point before it, three up to its end.
        marks.push_back({first, CodePointsBefore(hit.snippet, start + length) - first});
    }
    return {{"id", hit.id},
            {"title", hit.title},
            {"topic", hit.topic},
            {"topicPath", hit.topicPath},
            {"begin", DateOrNull(hit.beginDate)},
            {"deadline", DateOrNull(hit.deadline)},
            {"score", hit.score},
            {"snippet", text::Utf16ToUtf8(hit.snippet)},
            {"marks", marks}};
}

}  // namespace

size_t SearchArticles(const TSearchRequest& request, std::ostream& out, std::ostream& progress) {
    engine::TDataSession session;
    session.AddTablePassword(request.articlePassword);
    engine::TDataDirectory* database =
        session.OpenDataDirectory("dbkestrio", app::EngineDirectory(request.directory));
    size_t printed = 0;
    {
        // The enclosing block destroys the index before CloseDataDirectory closes the directory it
        // was given.
        app::TSearchIndex index(*database, request.articlePassword);
        // No tenth equals -1, so the first report is printed even with nothing done.
        int32_t reported = -1;
        const app::TIndexProgress report = [&](int32_t done, int32_t total) {
            // The product is taken in 64 bits, since done * 10 leaves int32_t above 214748364.
            // With 1500 articles the tenth changes at 150, 300 and so on; a total of zero counts
            // as complete.
            const int32_t tenths =
                total > 0 ? static_cast<int32_t>(int64_t{done} * 10 / total) : 10;
            if (tenths != reported) {
                reported = tenths;
                progress << "indexing the articles: " << done << " of " << total << "\n";
            }
        };
        if (request.rebuild) {
            index.Build(report);
        } else {
            index.EnsureReady(report);
        }
        for (const app::TSearchHit& hit :
             index.Search(text::Utf8ToUtf16(request.query), request.limit)) {
            // Invalid UTF-8 becomes U+FFFD instead of making dump throw, and the indent of -1
            // keeps a hit on one line.
            out << HitJson(hit).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
            ++printed;
        }
    }
    session.CloseDataDirectory(database);
    return printed;
}

TArticleIndexUpkeep::TArticleIndexUpkeep(engine::TVAROZITable& tabmain,
                                         const std::string& articlePassword) {
    auto index =
        std::make_unique<app::TSearchIndex>(*tabmain.Database()->DataDirectory(), articlePassword);
    // Both members stay null on this return, so the destructor has nothing to merge.
    if (!index->Ready()) {
        return;
    }
    index->EnsureReady();
    index_ = std::move(index);
    maintenance_ = std::make_unique<app::TSearchMaintenance>(tabmain, *index_);
}

TArticleIndexUpkeep::~TArticleIndexUpkeep() {
    // The maintenance was built on *index_, so it goes before the final merge and before the index
    // itself.
    maintenance_.reset();
    if (index_) {
        // Destructors are noexcept by default: an exception from Merge leaving this one would end
        // the process.
        try {
            index_->Merge();
        } catch (const std::exception&) {
            // Left changed: the next search or start finds the articles by their stamps.
        }
    }
}

}  // namespace kestrio::tools
