// libFuzzer target over the RVF reader: every input is read as a whole document (ReadRVF)
// and pasted into a document that already has content (InsertRVF), under the article
// editor's style sheet and options. Whatever the input, reading must end in a clean true
// or false; a document that did read must write again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/default_style_sheet.h"
#include "document/rv_data.h"
#include "document/rv_style.h"

namespace {

using namespace kestrio::doc;

void Bind(TCustomRVData& data, TRVStyle& style, uint32_t rvfOptions) {
    data.OwnSettings().Style = &style;
    data.OwnSettings().Options = rvoTagsArePChars;
    data.OwnSettings().RVFOptions = rvfOptions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    // The last byte picks the lenient option bits, so both the failing and the replacing
    // paths of unknown styles, image indexes and picture classes are reached.
    uint32_t lenient = size > 0 ? (bytes[size - 1] & 0x3Cu) : 0;
    uint32_t options = kArticleRVFOptions | lenient;

    {
        auto style = CreateArticleStyleSheet();
        TCustomRVData document;
        Bind(document, *style, options);
        TRVLayoutInfo layout;
        TRVBackground background;
        TColor color = clNone;
        if (document.ReadRVF(input, &color, &layout, &background)) {
            std::string written;
            if (!document.WriteRVF(written, false, &layout, &background, color)) {
                __builtin_trap();
            }
        }
    }
    {
        auto style = CreateArticleStyleSheet();
        TCustomRVData document;
        Bind(document, *style, options);
        document.AddTextW(0, 0, std::string(), u"existing text");
        document.AddTextW(1, 0, std::string(), u"second");
        int index = 1;
        document.InsertRVF(input, index);
        std::string written;
        document.WriteRVF(written, false, nullptr, nullptr, clNone);
    }
    return 0;
}
