// Merging and mapping stored style collections into a style sheet on insert, and the
// renumbering of references between styles that follows an append.
#include "document/style_merge.h"

#include <cstdlib>
#include <set>

namespace kestrio::doc {

namespace {

// Fits the styles of a stored collection into a sheet and returns, for each stored index, the
// sheet index to use instead. Ignore mode gives an empty mapping, map mode picks the most similar
// existing style and adds nothing, and otherwise an equal style is reused or a copy is appended.
// Appended copies still hold references in the stored numbering, so these are rewritten through
// the finished mapping at the end. A reference outside the mapping, or to an entry not yet mapped,
// becomes -1.
int MapReference(int reference, const TStyleMapping& mapping) {
    if (reference < 0 || reference >= static_cast<int>(mapping.size())) {
        return -1;
    }
    return mapping[reference];
}

// Step 1 and 2 of the merge compare without the next-style reference, then the reference
// itself once the style it points to has been mapped.
bool NextReferenceAgrees(int storedNext, int candidateNext, const TStyleMapping& mapping) {
    // The mapping is filled in index order, so a reference to the same or a later stored style is
    // still -1 here and counts as agreeing. If stored style 0 names style 2 as next, nothing is
    // compared; if style 2 names style 0, the mapped number must match the candidate's.
    const int mapped = MapReference(storedNext, mapping);
    return mapped < 0 || mapped == candidateNext;
}

// Index of the candidate with the highest score, lowest index on ties; `eligible` filters.
template <class TScore, class TEligible>
int BestCandidate(int count, TScore score, TEligible eligible) {
    int best = -1;
    // Starting below zero lets a candidate that scores 0 still win, so -1 is returned only when no
    // candidate was eligible.
    int bestScore = -1;
    for (int j = 0; j < count; ++j) {
        if (!eligible(j)) {
            continue;
        }
        const int value = score(j);
        // The strict comparison is what keeps the lowest index on a tie.
        if (value > bestScore) {
            best = j;
            bestScore = value;
        }
    }
    return best;
}

// Closeness of two measures: full marks when equal, falling off with the distance.
int Closeness(int a, int b, int full) {
    const int distance = std::abs(a - b);
    // The half mark uses integer division: sizes 10 and 12 score 3 of 6, 10 and 13 score 0, and a
    // full mark of 3 halves to 1.
    return distance == 0 ? full : (distance <= 2 ? full / 2 : 0);
}

int TextSimilarity(const TFontInfo& a, const TFontInfo& b) {
    if (a.IsEqual(b)) {
        // The partial scores below add up to 47 at most, so an equal style always beats one that
        // is merely similar.
        return 1000;
    }
    int score = 0;
    score += a.IsEqualMasked(b, rvfiFontName) ? 8 : 0;
    score += Closeness(a.Size, b.Size, 6);
    score += a.Charset == b.Charset ? 5 : 0;
    // Each flag is compared by itself, and two styles that both lack a flag earn its points too.
    // Bold italic against bold therefore still gets 9 of 12.
    for (uint32_t bit : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
        score += (a.Style & bit) == (b.Style & bit) ? 3 : 0;
    }
    score += a.Color == b.Color ? 4 : 0;
    score += a.BackColor == b.BackColor ? 3 : 0;
    score += a.VShift == b.VShift ? 2 : 0;
    score += a.StyleEx == b.StyleEx ? 2 : 0;
    score += a.CharScale == b.CharScale ? 1 : 0;
    score += a.CharSpacing == b.CharSpacing ? 1 : 0;
    score += a.BiDiMode == b.BiDiMode ? 1 : 0;
    score += a.Protection == b.Protection ? 1 : 0;
    score += a.Options == b.Options ? 1 : 0;
    return score;
}

int ParaSimilarity(const TParaInfo& a, const TParaInfo& b) {
    if (a.IsEqual(b)) {
        // Far above the 26 points that the separate comparisons can reach together.
        return 1000;
    }
    int score = 0;
    score += a.Alignment == b.Alignment ? 6 : 0;
    score += Closeness(a.FirstIndent, b.FirstIndent, 3);
    score += Closeness(a.LeftIndent, b.LeftIndent, 3);
    score += Closeness(a.RightIndent, b.RightIndent, 2);
    score += Closeness(a.SpaceBefore, b.SpaceBefore, 2);
    score += Closeness(a.SpaceAfter, b.SpaceAfter, 2);
    // The spacing value earns its points only together with its type; the same number under
    // another type scores nothing.
    score += a.LineSpacing == b.LineSpacing && a.LineSpacingType == b.LineSpacingType ? 3 : 0;
    score += a.Options == b.Options ? 2 : 0;
    score += a.BiDiMode == b.BiDiMode ? 1 : 0;
    score += a.Border == b.Border ? 1 : 0;
    score += a.Background == b.Background ? 1 : 0;
    return score;
}

int ListSimilarity(const TRVListInfo& a, const TRVListInfo& b) {
    if (a.IsEqual(b)) {
        return 1000;
    }
    int score = a.Levels.size() == b.Levels.size() ? 4 : 0;
    score += a.HasNumbering() == b.HasNumbering() ? 6 : 0;
    score += a.OneLevelPreview == b.OneLevelPreview ? 1 : 0;
    // Only levels present in both lists are compared, which keeps the index inside the shorter
    // one. Each such level adds up to 5 points, so two lists that agree in nine levels outweigh a
    // match in the general properties.
    const size_t common = std::min(a.Levels.size(), b.Levels.size());
    for (size_t i = 0; i < common; ++i) {
        score += a.Levels[i].ListType == b.Levels[i].ListType ? 3 : 0;
        score += a.Levels[i].IsEqual(b.Levels[i]) ? 2 : 0;
    }
    return score;
}

}  // namespace

// The mapping must be complete before this runs, and `first` must be the old count of the sheet.
// Styles below it already use sheet numbering, and mapping them again would point them at the
// wrong styles. With mapping[0] = 4, an appended style based on stored style 0 becomes based on 4.
void RenumberStyleReferences(TFontInfos& styles, int first, const TStyleMapping& mapping) {
    for (int i = first; i < styles.Count(); ++i) {
        styles[i].BaseStyleNo = MapReference(styles[i].BaseStyleNo, mapping);
        styles[i].NextStyleNo = MapReference(styles[i].NextStyleNo, mapping);
    }
}

void RenumberStyleReferences(TParaInfos& styles, int first, const TStyleMapping& mapping) {
    for (int i = first; i < styles.Count(); ++i) {
        styles[i].BaseStyleNo = MapReference(styles[i].BaseStyleNo, mapping);
        styles[i].NextParaNo = MapReference(styles[i].NextParaNo, mapping);
    }
}

void RenumberStyleReferences(TRVListInfos& styles, int first, const TStyleMapping& mapping) {
    for (int i = first; i < styles.Count(); ++i) {
        styles[i].BaseStyleNo = MapReference(styles[i].BaseStyleNo, mapping);
    }
}

TStyleMapping MergeTextStyles(TFontInfos& sheet, const TFontInfos& stored,
                              TRVFReaderStyleMode mode) {
    if (mode == rvf_sIgnore) {
        return {};
    }
    TStyleMapping mapping(stored.Count(), -1);
    const int original = sheet.Count();
    if (mode == rvf_sInsertMap) {
        for (int i = 0; i < stored.Count(); ++i) {
            const TFontInfo& style = stored[i];
            auto score = [&](int j) { return TextSimilarity(style, sheet[j]); };
            // Jump and Unicode are demanded up front because TextSimilarity gives no points for
            // them. They are given up only when no sheet style matches in both.
            auto sameKind = [&](int j) {
                return sheet[j].Jump == style.Jump && sheet[j].Unicode == style.Unicode;
            };
            int best = BestCandidate(original, score, sameKind);
            if (best < 0) {
                best = BestCandidate(original, score, [](int) { return true; });
            }
            // The index is negative here only when the sheet had no styles, and 0 is then used.
            mapping[i] = best < 0 ? 0 : best;
        }
        return mapping;
    }
    // Candidates are the styles the sheet had before the merge.
    for (int i = 0; i < stored.Count(); ++i) {
        const TFontInfo& style = stored[i];
        auto equals = [&](int j) {
            return sheet[j].IsEqual(style, true) &&
                   NextReferenceAgrees(style.NextStyleNo, sheet[j].NextStyleNo, mapping);
        };
        // The same index is tried first, so a collection that matches the sheet maps to itself
        // even if the sheet holds duplicates: stored style 3 stays 3 although style 1 may be equal
        // to it.
        if (i < original && equals(i)) {
            mapping[i] = i;
            continue;
        }
        // The bound is the old count, so copies appended in this loop are not candidates. Two
        // equal stored styles without a match in the sheet are both appended.
        for (int j = 0; j < original && mapping[i] < 0; ++j) {
            if (equals(j)) {
                mapping[i] = j;
            }
        }
        if (mapping[i] < 0) {
            sheet.Add(style).Standard = false;
            mapping[i] = sheet.Count() - 1;
        }
    }
    // This has to wait until the loop is done, because an appended style may refer to a later
    // stored one whose new index was not known when it was added.
    RenumberStyleReferences(sheet, original, mapping);
    return mapping;
}

TStyleMapping MergeParaStyles(TParaInfos& sheet, const TParaInfos& stored,
                              TRVFReaderStyleMode mode) {
    if (mode == rvf_sIgnore) {
        return {};
    }
    TStyleMapping mapping(stored.Count(), -1);
    const int original = sheet.Count();
    if (mode == rvf_sInsertMap) {
        for (int i = 0; i < stored.Count(); ++i) {
            const int best = BestCandidate(
                original, [&](int j) { return ParaSimilarity(stored[i], sheet[j]); },
                [](int) { return true; });
            mapping[i] = best < 0 ? 0 : best;
        }
        return mapping;
    }
    // Follows the same steps as the text styles: own index, first equal style, then an appended
    // copy, with NextParaNo as the reference that must agree.
    for (int i = 0; i < stored.Count(); ++i) {
        const TParaInfo& style = stored[i];
        auto equals = [&](int j) {
            return sheet[j].IsEqual(style, true) &&
                   NextReferenceAgrees(style.NextParaNo, sheet[j].NextParaNo, mapping);
        };
        if (i < original && equals(i)) {
            mapping[i] = i;
            continue;
        }
        for (int j = 0; j < original && mapping[i] < 0; ++j) {
            if (equals(j)) {
                mapping[i] = j;
            }
        }
        if (mapping[i] < 0) {
            sheet.Add(style).Standard = false;
            mapping[i] = sheet.Count() - 1;
        }
    }
    RenumberStyleReferences(sheet, original, mapping);
    return mapping;
}

TStyleMapping MergeListStyles(TRVListInfos& sheet, const TRVListInfos& stored,
                              TRVFReaderStyleMode mode) {
    if (mode == rvf_sIgnore) {
        return {};
    }
    TStyleMapping mapping(stored.Count(), -1);
    const int original = sheet.Count();
    // Sheet lists already taken by a numbered stored list: separately numbered lists of the
    // inserted text must not end up continuing one another's numbering.
    std::set<int> takenByNumbered;
    // A list without numbering may share a sheet list with others, since it has no count to
    // continue. With one equal list in the sheet and two equal numbered lists stored, the first
    // takes index 0 and the second is appended as 1.
    auto available = [&](int j, const TRVListInfo& style) {
        return !style.HasNumbering() || !takenByNumbered.contains(j);
    };
    for (int i = 0; i < stored.Count(); ++i) {
        const TRVListInfo& style = stored[i];
        int chosen = -1;
        if (mode == rvf_sInsertMap) {
            chosen = BestCandidate(
                original, [&](int j) { return ListSimilarity(style, sheet[j]); },
                [&](int j) { return available(j, style); });
            // Map mode cannot append, so when every sheet list is taken the best one is shared
            // after all. Unlike text and paragraph styles, an empty sheet leaves -1 in the mapping
            // instead of 0.
            if (chosen < 0) {
                chosen = BestCandidate(
                    original, [&](int j) { return ListSimilarity(style, sheet[j]); },
                    [](int) { return true; });
            }
        } else {
            auto equals = [&](int j) { return available(j, style) && sheet[j].IsEqual(style); };
            if (i < original && equals(i)) {
                chosen = i;
            }
            for (int j = 0; j < original && chosen < 0; ++j) {
                if (equals(j)) {
                    chosen = j;
                }
            }
            if (chosen < 0) {
                sheet.Add(style).Standard = false;
                chosen = sheet.Count() - 1;
            }
        }
        // Recorded before the next stored list is looked at, since `available` reads this set for
        // each later choice.
        if (chosen >= 0 && style.HasNumbering()) {
            takenByNumbered.insert(chosen);
        }
        mapping[i] = chosen;
    }
    if (mode == rvf_sInsertMerge) {
        RenumberStyleReferences(sheet, original, mapping);
    }
    return mapping;
}

}  // namespace kestrio::doc
