// The article editor's style sheet at start-up, "RVStyle1": seventeen Unicode GB2312 text
// styles, ten paragraph styles and one list style without levels. A new document, and any
// document that carries no styles of its own, uses it.
#pragma once

#include <memory>

#include "document/rv_style.h"

namespace kestrio::doc {

std::unique_ptr<TRVStyle> CreateArticleStyleSheet();

}  // namespace kestrio::doc
