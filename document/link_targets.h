// Hyperlink targets as item tags. A link is text of a jump style whose string tag names the
// target, stored as code page 936 text. RVF ends a tag at a space or a line break, so a
// target made into a tag has its spaces written as "%20", its line breaks dropped, and the
// characters code page 936 cannot hold percent-encoded as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kestrio::doc {

std::u16string LinkTargetOfTag(std::string_view tag);
std::string TagOfLinkTarget(std::u16string_view target);

}  // namespace kestrio::doc
