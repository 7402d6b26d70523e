// Bringing stored style collections into a style sheet when RVF is inserted: the merge of
// "rvf_sInsertMerge" (reuse equal styles, append the others) and the similarity mapping of
// "rvf_sInsertMap" (reuse the closest style, append none). The result maps each stored style
// number to a style number of the sheet; the reader renumbers the inserted items through it.
#pragma once

#include <vector>

#include "document/rv_style.h"

namespace kestrio::doc {

// mapping[storedNo] = the sheet's style number. Mode "rvf_sIgnore" gives an empty mapping.
// "rvf_sInsertMap" into an empty collection maps text and paragraph styles to 0 (which the
// reader's range check then reports) and list styles to -1 (no list).
using TStyleMapping = std::vector<int>;

TStyleMapping MergeTextStyles(TFontInfos& sheet, const TFontInfos& stored,
                              TRVFReaderStyleMode mode);
TStyleMapping MergeParaStyles(TParaInfos& sheet, const TParaInfos& stored,
                              TRVFReaderStyleMode mode);
TStyleMapping MergeListStyles(TRVListInfos& sheet, const TRVListInfos& stored,
                              TRVFReaderStyleMode mode);

// Renumbers the references between styles (BaseStyleNo, NextStyleNo / NextParaNo) of the
// styles from `first` on through `mapping`; a reference outside the mapping becomes -1.
void RenumberStyleReferences(TFontInfos& styles, int first, const TStyleMapping& mapping);
void RenumberStyleReferences(TParaInfos& styles, int first, const TStyleMapping& mapping);
void RenumberStyleReferences(TRVListInfos& styles, int first, const TStyleMapping& mapping);

}  // namespace kestrio::doc
