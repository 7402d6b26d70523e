// The B+-tree algorithms of one index slot: search, insert and split, delete with merge,
// redistribution and root collapse, stepping, counting and the structure check.
#include "engine/storage/index_tree.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

// The page format is read once here and reused for each capacity and count decision, so the object
// assumes that the slot's format stays the same while it lives.
TIndexTree::TIndexTree(TIndexFile& file, int slot, TKeyComparer comparer)
    : file_(&file), slot_(slot), comparer_(std::move(comparer)), format_(file.PageFormat(slot)) {}

// Must not return: callers go straight on to use the page or entry they have just found unusable.
void TIndexTree::Corrupt() const {
    file_->RaiseDamaged(VAROZI_INDEXCORRUPT);
}

void TIndexTree::Duplicate() const {
    RaiseEngineError(VAROZI_KEYVIOL, "", "", "", file_->TableName(), "",
                     file_->Descriptor(slot_).Name(), "");
}

// Every page the algorithms work on comes through here, so a raw-data page is refused before its
// bytes can be taken for entries. CheckStructure alone calls GetPage directly, because it reports
// a wrong type instead of raising it.
TPageRef TIndexTree::Page(int32_t number) {
    TPageRef page = file_->GetPage(slot_, number);
    if (page->Type() == ptRawData) {
        Corrupt();
    }
    return page;
}

// The root is recognised by its own page type as well as by the slot's root number. Split and
// CollapseRoot therefore change both together; changing one without the other makes the next
// descent end here as damage.
TPageRef TIndexTree::Root() {
    TPageRef root = Page(RootPage());
    if (!root->IsRoot()) {
        Corrupt();
    }
    return root;
}

// Below the root only the plain node and leaf types may appear. A link that leads back to a root
// page is caught by this test.
void TIndexTree::CheckChild(const TPage& child) const {
    if (child.Type() != ptNode && child.Type() != ptLeaf) {
        Corrupt();
    }
}

// Returns the last entry below the key (strict) or not above it (not strict), or -1 when there is
// none. Several entries can compare equal when `length` covers only part of the key: for 10, 20,
// 20, 30 and key 20, strict gives entry 0 and non-strict gives entry 2.
int TIndexTree::LastEntry(const TPage& page, const uint8_t* key, int length, bool strict) const {
    if (page.Count() == 0) {
        Corrupt();
    }
    // Binary search for the boundary of "entry below the key" (or "not above").
    int lo = 0, hi = page.Count() - 1, found = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int order = comparer_.Compare(page.Key(mid), key, length);
        // A match is recorded but the search goes on to the right, so the last matching entry
        // wins. In the strict case an equal entry counts as too high and the search goes left.
        if (order < 0 || (order == 0 && !strict)) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// Number of keys below one node entry. Without stored counts this calls CountBefore on the child,
// which calls back here for each of its entries, so the cost is that of visiting the nodes and
// leaves of the subtree.
int32_t TIndexTree::SubtreeSize(const TPage& node, int entry) {
    if (format_.subtreeCounts) {
        return node.SubtreeCount(entry);
    }
    // Nodes without counts: the subtree is walked.
    TPageRef child = Page(node.Value(entry));
    CheckChild(*child);
    if (child->IsLeaf()) {
        return child->Count();
    }
    return CountBefore(*child, child->Count());
}

int32_t TIndexTree::CountBefore(const TPage& node, int entry) {
    // A negative count, or counts no index of 32-bit record numbers can reach, are damage.
    int64_t sum = 0;
    for (int i = 0; i < entry; ++i) {
        const int32_t size = SubtreeSize(node, i);
        // The sum is 64 bits wide so that adding one more 32-bit size cannot wrap before the test
        // below sees it.
        sum += size;
        if (size < 0 || sum > INT32_MAX) {
            Corrupt();
        }
    }
    return static_cast<int32_t>(sum);
}

// Descends from the root to a leaf and records the page and the chosen entry of each level;
// Insert, Delete, Split and Rebalance later find parents only through this path. For an empty
// index the depth stays 0, so callers test RootPage() before they use path.Leaf(). `keysBefore`
// counts over the whole index only with `countKeysBefore`; otherwise it covers just the leaf.
void TIndexTree::Locate(const uint8_t* key, int length, bool strict, TTreePath& path,
                        bool countKeysBefore) {
    path.depth = 0;
    path.keysBefore = 0;
    int32_t number = RootPage();
    if (number == 0) {
        return;
    }
    TPageRef page = Root();
    // Keys below the page being descended, when its parent's entry tells (-1 for the root).
    int32_t subtreeKeys = -1;
    for (;;) {
        // The limit also ends a descent through damaged links that run in a circle.
        if (path.depth >= kMaxTreeDepth) {
            Corrupt();
        }
        int entry = LastEntry(*page, key, length, strict);
        TTreePath::TLevel& level = path.levels[path.depth++];
        level.page = page->Number();
        if (page->IsLeaf()) {
            // The leaf may keep -1, meaning that its first key is already past the boundary. Since
            // a node entry carries the first key of its child, this happens only on the leftmost
            // leaf, where every level above chose entry 0.
            level.entry = entry;
            // Entries 0 to `entry` lie on the near side of the boundary, which makes entry + 1
            // keys; -1 adds none.
            path.keysBefore += entry + 1;
            return;
        }
        // A key below every entry goes down the first child.
        level.entry = std::max(entry, 0);
        // Summing the counts left of the path costs a pass over every node on it (a walk of
        // whole subtrees where nodes carry no counts): only the counting callers pay for it.
        if (countKeysBefore) {
            // Below the root the node's own total is its parent entry's count, so the shorter
            // side of the entry is summed: appends at the end of the index sum one entry.
            if (subtreeKeys >= 0 && level.entry > page->Count() / 2) {
                int32_t fromEntry = 0;
                for (int i = level.entry; i < page->Count(); ++i) {
                    fromEntry += page->SubtreeCount(i);
                }
                path.keysBefore += subtreeKeys - fromEntry;
            } else {
                path.keysBefore += CountBefore(*page, level.entry);
            }
            // The value -1 keeps the shortcut off on the next level when nodes carry no counts.
            subtreeKeys = format_.subtreeCounts ? page->SubtreeCount(level.entry) : -1;
        }
        page = Page(page->Value(level.entry));
        CheckChild(*page);
    }
}

// ---- Insert ----

void TIndexTree::Insert(const uint8_t* key, int32_t recordNumber) {
    // Descends once, refuses a duplicate, then raises the counts above, inserts into the leaf and
    // splits upwards as far as needed. The first key of an empty index makes a single page that is
    // both root and leaf.
    const int k = KeyLength();
    if (RootPage() == 0) {
        TPageRef root = file_->AllocatePage(slot_);
        root->SetType(ptRootLeaf);
        root->InsertEntry(0, key, recordNumber);
        file_->SetRootPage(slot_, root->Number());
        return;
    }
    TTreePath path;
    // The non-strict search ends on the last key not above the new one. An equal key can therefore
    // only be that entry, and the new key belongs directly after it.
    Locate(key, k, false, path);
    TTreePath::TLevel& leafLevel = path.Leaf();
    {
        // The duplicate test comes before the first change, so a refused insert leaves counts and
        // pages as they were.
        TPageRef leaf = Page(leafLevel.page);
        if (leafLevel.entry >= 0 && comparer_.Compare(leaf->Key(leafLevel.entry), key) == 0) {
            Duplicate();
        }
    }
    // Every node on the path gains one key. This has to be done before any split, because Split
    // only divides a parent entry's count between two halves and leaves the counts higher up
    // alone.
    for (int l = 0; l < path.depth - 1; ++l) {
        TPageRef node = Page(path.levels[l].page);
        node->AddToSubtreeCount(path.levels[l].entry, 1);
        file_->MarkPageChanged(*node);
    }
    TPageRef leaf = Page(leafLevel.page);
    int at = leafLevel.entry + 1;
    leaf->InsertEntry(at, key, recordNumber);
    file_->MarkPageChanged(*leaf);
    leafLevel.entry = at;
    // A new first key of the leaf must replace the key that stands for the leaf in its parent, or
    // node keys would no longer equal the first keys of their children.
    if (at == 0) {
        PropagateFirstKey(path, path.depth - 1, key);
    }
    if (leaf->Overfull()) {
        leaf.Reset();
        Split(path, path.depth - 1);
    }
}

namespace {

// Whether one more entry may take the page over its capacity (for a compressed leaf, with the
// new entry at its full length and its two count bytes).
bool MaySplitWithOneMore(const TPage& page) {
    const TPageFormat& format = page.Format();
    if (page.IsNode()) {
        return page.Count() + 1 > format.NodeCapacity();
    }
    // Entries of a compressed leaf vary in length, so the test is made in bytes, with the new
    // entry at its longest. It may announce a split that does not happen, but that only makes
    // CheckInsert look further.
    if (format.Compressed()) {
        return page.UsedBytes() + format.keyLength + 6 > kPageDataBytes;
    }
    return page.Count() + 1 > format.LeafCapacity();
}

}  // namespace

// Reads the pages that an Insert of this key could have to touch, so that damage is raised before
// anything is changed. It neither changes pages nor reports a duplicate key; Insert does that.
void TIndexTree::CheckInsert(const uint8_t* key) {
    int pagesTaken = 1;  // a first root
    if (RootPage() != 0) {
        TTreePath path;
        Locate(key, KeyLength(), false, path);
        pagesTaken = 0;
        for (int level = path.depth - 1; level >= 0; --level) {
            TPageRef page = Page(path.levels[level].page);
            // A page with room to spare ends the chain of splits, so the levels above it take no
            // new pages.
            if (!MaySplitWithOneMore(*page)) {
                break;
            }
            // Each split takes one page, and a split root one more. With a full leaf under a full
            // root this gives 1 + 1 + 1 = 3 pages.
            ++pagesTaken;
            // Split rewrites the back link of the following page, so that page must really be the
            // neighbour: it points back here, is of the same kind and is not a root.
            if (page->Next() != 0) {
                TPageRef after = Page(page->Next());
                if (after->Prev() != page->Number() || after->IsLeaf() != page->IsLeaf() ||
                    after->IsRoot()) {
                    Corrupt();
                }
            }
            if (page->IsRoot()) {
                ++pagesTaken;  // the new root above the two halves
                break;
            }
        }
    }
    int32_t number = file_->FreePageHead(slot_);
    // New pages can come from the free-page chain, so as many of its pages as the insert may take
    // are checked to be empty. A chain that ends sooner is no error.
    for (int taken = 0; taken < pagesTaken && number != 0; ++taken) {
        TPageRef page = Page(number);
        if (page->Count() != 0) {
            Corrupt();
        }
        number = page->Next();
    }
}

// The counterpart of CheckInsert for Delete: it finds the key, then follows the levels that could
// fall too low and checks the neighbours and siblings that Rebalance would use. A missing key
// counts as damage here, just as in Delete.
void TIndexTree::CheckDelete(const uint8_t* key) {
    if (RootPage() == 0) {
        Corrupt();
    }
    TTreePath path;
    Locate(key, KeyLength(), false, path);
    {
        TPageRef leaf = Page(path.Leaf().page);
        if (path.Leaf().entry < 0 || comparer_.Compare(leaf->Key(path.Leaf().entry), key) != 0) {
            Corrupt();
        }
    }
    // The check goes on upwards as if each low page were merged, although Rebalance may
    // redistribute and stop. It can thus read more pages than the delete will change. The root is
    // left out, as it has no minimum.
    for (int level = path.depth - 1; level > 0; --level) {
        TPageRef page = Page(path.levels[level].page);
        const bool compressedLeaf = page->IsLeaf() && format_.Compressed();
        const int capacity = page->IsLeaf() ? format_.LeafCapacity() : format_.NodeCapacity();
        const int left = page->Count() - 1;
        // A compressed leaf leaves the tree only when it is empty; other pages need help as soon
        // as they hold fewer than half their capacity.
        if (compressedLeaf ? left > 0 : left >= capacity / 2) {
            return;
        }
        // Unlink would write into both neighbours, so each must link back to this page.
        for (int32_t neighbour : {page->Prev(), page->Next()}) {
            if (neighbour != 0) {
                TPageRef other = Page(neighbour);
                if ((neighbour == page->Prev() ? other->Next() : other->Prev()) != page->Number()) {
                    Corrupt();
                }
            }
        }
        TPageRef parent = Page(path.levels[level - 1].page);
        const int entry = path.levels[level - 1].entry;
        // The same choice as in Rebalance: the sibling before, or the one after for the first
        // entry. The two must stay alike, or the check would cover the wrong page.
        const int siblingEntry = entry > 0 ? entry - 1 : entry + 1;
        if (!compressedLeaf && siblingEntry < parent->Count()) {
            TPageRef sibling = Page(parent->Value(siblingEntry));
            CheckChild(*sibling);
            if (sibling->Number() != (entry > 0 ? page->Prev() : page->Next())) {
                Corrupt();
            }
        }
        // A merge takes the page's entry out of its parent: that level may go under half too.
    }
}

// `level` is the page whose first key changed; its parent's entry takes the new key. Going further
// up is needed only while that entry is itself the first of its page: with path entries 2, 0, 0
// and level 2, the keys at levels 1 and 0 are set and the walk ends at the root's entry 2.
void TIndexTree::PropagateFirstKey(const TTreePath& path, int level, const uint8_t* key) {
    for (int l = level - 1; l >= 0; --l) {
        TPageRef parent = Page(path.levels[l].page);
        parent->SetKey(path.levels[l].entry, key);
        file_->MarkPageChanged(*parent);
        if (path.levels[l].entry != 0) {
            break;
        }
    }
}

void TIndexTree::SetChildCount(TPage& parent, int entry, const TPage& child) {
    if (format_.subtreeCounts) {
        parent.SetSubtreeCount(entry, child.SubtreeKeyCount());
    }
}

// Divides the overfull page P at `level` with a new right neighbour Q and enters Q in the parent,
// which may overflow in turn. P keeps its page number and its first key, so the parent's key for P
// stays valid and the path can still be used for the levels above.
void TIndexTree::Split(TTreePath& path, int level) {
    TPageRef p = Page(path.levels[level].page);
    // Read before the types change below: afterwards a former root can no longer be told from any
    // other page.
    const bool wasRoot = p->IsRoot();
    const bool leaf = p->IsLeaf();
    TPageRef q = file_->AllocatePage(slot_);
    q->SetType(leaf ? ptLeaf : ptNode);
    p->SetType(leaf ? ptLeaf : ptNode);
    int c = p->Count();
    // P keeps the larger half: of 5 entries, 5 - 5 / 2 = 3 stay and 2 move to Q.
    p->MoveEntries(c - c / 2, c / 2, *q, 0);
    // Halving by number does not halve the bytes when entries differ in length. The first loop
    // moves Q's first entries to the end of P, the second moves P's last entries to the front of
    // Q, so key order is kept. If one half is still too large after both, no division was found
    // and the error is raised.
    if (leaf && format_.Compressed()) {
        while (q->DiskBytes() > kPageDataBytes && q->Count() > 1) {
            q->MoveEntries(0, 1, *p, p->Count());
        }
        while (p->DiskBytes() > kPageDataBytes && p->Count() > 1) {
            p->MoveEntries(p->Count() - 1, 1, *q, 0);
        }
        if (p->DiskBytes() > kPageDataBytes || q->DiskBytes() > kPageDataBytes) {
            Corrupt();
        }
    }
    // Q follows P on its level.
    q->SetPrev(p->Number());
    // P's old next link is needed for Q and for the page after it, so P itself is relinked last.
    q->SetNext(p->Next());
    if (p->Next() != 0) {
        TPageRef after = Page(p->Next());
        after->SetPrev(q->Number());
        file_->MarkPageChanged(*after);
    }
    p->SetNext(q->Number());
    file_->MarkPageChanged(*p);
    file_->MarkPageChanged(*q);

    // A split root gets a new root above the two halves, which is how the tree grows by one level.
    // The path has no level for the new page, so it no longer describes the tree after this.
    if (wasRoot) {
        TPageRef root = file_->AllocatePage(slot_);
        root->SetType(ptRootNode);
        const bool counts = format_.subtreeCounts;
        root->InsertEntry(0, p->Key(0), p->Number(), counts ? p->SubtreeKeyCount() : 0);
        root->InsertEntry(1, q->Key(0), q->Number(), counts ? q->SubtreeKeyCount() : 0);
        file_->SetRootPage(slot_, root->Number());
        return;
    }
    TPageRef parent = Page(path.levels[level - 1].page);
    int entry = path.levels[level - 1].entry;
    // The parent's entry still counts the keys of both halves. If it says 101, it becomes 51 for P
    // and Q's new entry gets 50; the sum is unchanged, so no count further up needs correcting.
    SetChildCount(*parent, entry, *p);
    parent->InsertEntry(entry + 1, q->Key(0), q->Number(),
                        format_.subtreeCounts ? q->SubtreeKeyCount() : 0);
    file_->MarkPageChanged(*parent);
    if (parent->Overfull()) {
        p.Reset();
        q.Reset();
        parent.Reset();
        // The parent kept its page number and its place in the path, so the same step can be
        // repeated one level up, at the latest until the root is split.
        Split(path, level - 1);
    }
}

// ---- Delete ----

void TIndexTree::Delete(const uint8_t* key) {
    if (RootPage() == 0) {
        Corrupt();
    }
    TTreePath path;
    Locate(key, KeyLength(), false, path);
    TTreePath::TLevel& leafLevel = path.Leaf();
    TPageRef leaf = Page(leafLevel.page);
    if (leafLevel.entry < 0 || comparer_.Compare(leaf->Key(leafLevel.entry), key) != 0) {
        Corrupt();
    }
    // The nodes on the path lose one key each before the tree is reshaped. Merging and
    // redistribution then set the counts of the entries they touch from the pages themselves.
    for (int l = 0; l < path.depth - 1; ++l) {
        TPageRef node = Page(path.levels[l].page);
        node->AddToSubtreeCount(path.levels[l].entry, -1);
        file_->MarkPageChanged(*node);
    }
    leaf.Reset();
    RemoveFromNode(path, path.depth - 1);
}

// Removes the path's entry from the page at `level` and restores the tree's shape above it.
void TIndexTree::RemoveFromNode(TTreePath& path, int level) {
    TPageRef page = Page(path.levels[level].page);
    int entry = path.levels[level].entry;
    page->RemoveEntry(entry);
    file_->MarkPageChanged(*page);
    // An emptied page has no first key to hand up; Rebalance takes it out of its parent, and the
    // call for that level passes up the parent's new first key if necessary.
    if (entry == 0 && page->Count() > 0 && level > 0) {
        TKeyBytes first(page->Key(0), page->Key(0) + KeyLength());
        PropagateFirstKey(path, level, first.data());
    }
    page.Reset();
    // Rebalance calls RemoveFromNode for the parent when a page leaves the tree, so the two take
    // turns up the path until a level stays large enough or the root is reached.
    Rebalance(path, level);
}

// Joins the two neighbours of a page on its level. It has to run before FreePage, since the
// free-page chain is followed through the same next link.
void TIndexTree::Unlink(TPage& page) {
    if (page.Prev() != 0) {
        TPageRef before = Page(page.Prev());
        before->SetNext(page.Next());
        file_->MarkPageChanged(*before);
    }
    if (page.Next() != 0) {
        TPageRef after = Page(page.Next());
        after->SetPrev(page.Prev());
        file_->MarkPageChanged(*after);
    }
}

// Restores the minimum size of the page at `level` after an entry was removed. The root is allowed
// to be small: an empty root leaf is freed and root page 0 marks the index as empty, while a root
// node may hand over to its only child.
void TIndexTree::Rebalance(TTreePath& path, int level) {
    TPageRef page = Page(path.levels[level].page);
    if (page->IsRoot()) {
        if (page->IsLeaf() && page->Count() == 0) {
            file_->FreePage(*page);
            file_->SetRootPage(slot_, 0);
        } else if (page->IsNode()) {
            page.Reset();
            CollapseRoot();
        }
        return;
    }
    if (level == 0) {
        Corrupt();  // a page below the root type where the root should be
    }
    const bool leaf = page->IsLeaf();
    // Compressed leaves are not merged or evened out; they stay in the tree with any number of
    // entries and are freed only when the last one is gone.
    if (leaf && format_.Compressed()) {
        if (page->Count() == 0) {
            Unlink(*page);
            file_->FreePage(*page);
            page.Reset();
            RemoveFromNode(path, level - 1);
        }
        return;
    }
    const int capacity = leaf ? format_.LeafCapacity() : format_.NodeCapacity();
    if (page->Count() >= capacity / 2) {
        return;
    }
    TPageRef parent = Page(path.levels[level - 1].page);
    const int entry = path.levels[level - 1].entry;
    const bool siblingBefore = entry > 0;
    const int siblingEntry = siblingBefore ? entry - 1 : entry + 1;
    if (siblingEntry >= parent->Count()) {
        Corrupt();
    }
    TPageRef sibling = Page(parent->Value(siblingEntry));
    CheckChild(*sibling);
    // The parent's order of children and the links on the level must agree, or the entries would
    // be moved into a page that is not next to this one.
    if (sibling->Number() != (siblingBefore ? page->Prev() : page->Next())) {
        Corrupt();
    }
    const int total = page->Count() + sibling->Count();
    // The limit is strict, so a merged page still has room for another entry. With capacity 10,
    // pages of 4 and 5 merge into 9, while 4 and 6 are evened out to 5 and 5.
    if (total < capacity) {
        // Merge: everything goes into the sibling and this page leaves its level.
        if (siblingBefore) {
            page->MoveEntries(0, page->Count(), *sibling, sibling->Count());
        } else {
            page->MoveEntries(0, page->Count(), *sibling, 0);
            // The sibling now begins with this page's entries, so its key in the parent must
            // change too. Once this page's entry 0 is removed, the sibling's entry takes its place
            // with the right first key.
            if (sibling->Count() > 0) {
                parent->SetKey(siblingEntry, sibling->Key(0));
            }
        }
        SetChildCount(*parent, siblingEntry, *sibling);
        file_->MarkPageChanged(*sibling);
        file_->MarkPageChanged(*parent);
        Unlink(*page);
        file_->FreePage(*page);
        page.Reset();
        sibling.Reset();
        parent.Reset();
        // The path still points at this page's entry in the parent, which is exactly the one to
        // remove. The sibling's entry already counts the moved keys.
        RemoveFromNode(path, level - 1);
        return;
    }
    // Redistribute: the sibling keeps the larger half.
    const int siblingKeeps = (total + 1) / 2;
    // At least one entry moves, because the page is below half while both together reach the
    // capacity. With capacity 10, a page of 4 and a sibling of 9 give 13: the sibling keeps 7, 2
    // move, and the page ends with 6.
    const int moving = sibling->Count() - siblingKeeps;
    if (siblingBefore) {
        sibling->MoveEntries(sibling->Count() - moving, moving, *page, 0);
        // Only the right-hand page of the pair gets a new first key. Its entry is never the
        // parent's first, so no key above the parent changes; the total of the two counts stays
        // the same as well.
        parent->SetKey(entry, page->Key(0));
    } else {
        sibling->MoveEntries(0, moving, *page, page->Count());
        parent->SetKey(siblingEntry, sibling->Key(0));
    }
    SetChildCount(*parent, entry, *page);
    SetChildCount(*parent, siblingEntry, *sibling);
    file_->MarkPageChanged(*page);
    file_->MarkPageChanged(*sibling);
    file_->MarkPageChanged(*parent);
}

// Removes root nodes that have a single child, each time making the tree one level lower. The loop
// is there because the new root may have only one entry too.
void TIndexTree::CollapseRoot() {
    for (;;) {
        TPageRef root = Root();
        if (!root->IsNode() || root->Count() != 1) {
            return;
        }
        TPageRef child = Page(root->Value(0));
        CheckChild(*child);
        // The child gets its root type before the next round, where Root() would otherwise raise
        // the error.
        child->SetType(child->IsNode() ? ptRootNode : ptRootLeaf);
        file_->MarkPageChanged(*child);
        file_->SetRootPage(slot_, child->Number());
        file_->FreePage(*root);
    }
}

// ---- Search and navigation ----

bool TIndexTree::Find(const uint8_t* key, TIndexPosition* position) {
    if (RootPage() == 0) {
        return false;
    }
    TTreePath path;
    Locate(key, KeyLength(), false, path);
    const TTreePath::TLevel& leaf = path.Leaf();
    if (leaf.entry < 0) {
        return false;
    }
    TPageRef page = Page(leaf.page);
    if (comparer_.Compare(page->Key(leaf.entry), key) != 0) {
        return false;
    }
    if (position) {
        *position = {leaf.page, leaf.entry};
    }
    return true;
}

bool TIndexTree::FindWithOrdinal(const uint8_t* key, TIndexPosition& position, int32_t& ordinal) {
    ordinal = 1;
    if (RootPage() == 0) {
        return false;
    }
    // One counting descent: the keys not above the key are the ones below it plus the key
    // itself when it is there (keys of a tree never compare equal).
    TTreePath path;
    Locate(key, KeyLength(), false, path, true);
    const TTreePath::TLevel& leaf = path.Leaf();
    bool found = false;
    if (leaf.entry >= 0) {
        TPageRef page = Page(leaf.page);
        found = comparer_.Compare(page->Key(leaf.entry), key) == 0;
    }
    // A missing key gets the ordinal it would have after an insert. In 10, 20, 30, key 20 has two
    // keys not above it and is number 2; key 25 also has two and would be number 3. An empty index
    // gives 1.
    ordinal = found ? path.keysBefore : path.keysBefore + 1;
    if (found) {
        position = {leaf.page, leaf.entry};
    }
    return found;
}

// Follows the first entry of each node down to the leftmost leaf. False means an empty index; an
// empty page inside a tree is damage, because Rebalance takes such pages out.
bool TIndexTree::First(TIndexPosition& position) {
    if (RootPage() == 0) {
        return false;
    }
    TPageRef page = Root();
    for (int depth = 1; page->IsNode(); ++depth) {
        if (page->Count() == 0 || depth >= kMaxTreeDepth) {
            Corrupt();
        }
        page = Page(page->Value(0));
        CheckChild(*page);
    }
    if (page->Count() == 0) {
        Corrupt();
    }
    position = {page->Number(), 0};
    return true;
}

bool TIndexTree::Last(TIndexPosition& position) {
    if (RootPage() == 0) {
        return false;
    }
    TPageRef page = Root();
    for (int depth = 1; page->IsNode(); ++depth) {
        if (page->Count() == 0 || depth >= kMaxTreeDepth) {
            Corrupt();
        }
        page = Page(page->Value(page->Count() - 1));
        CheckChild(*page);
    }
    if (page->Count() == 0) {
        Corrupt();
    }
    position = {page->Number(), page->Count() - 1};
    return true;
}

// Moves along the leaf level through the page links without going back to the root. At the last
// key it returns false and leaves the position where it was.
bool TIndexTree::Next(TIndexPosition& position) {
    TPageRef page = Page(position.leaf);
    if (position.entry + 1 < page->Count()) {
        ++position.entry;
        return true;
    }
    if (page->Next() == 0) {
        return false;
    }
    TPageRef next = Page(page->Next());
    if (!next->IsLeaf() || next->Count() == 0) {
        Corrupt();
    }
    position = {next->Number(), 0};
    return true;
}

// The mirror image of Next; the page is read only when the step leaves it.
bool TIndexTree::Prior(TIndexPosition& position) {
    if (position.entry > 0) {
        --position.entry;
        return true;
    }
    TPageRef page = Page(position.leaf);
    if (page->Prev() == 0) {
        return false;
    }
    TPageRef prior = Page(page->Prev());
    if (!prior->IsLeaf() || prior->Count() == 0) {
        Corrupt();
    }
    position = {prior->Number(), prior->Count() - 1};
    return true;
}

// `length` may cover just the leading part of the key. When every key lies below it, false is
// returned and the position stays on the last key of the index.
bool TIndexTree::SeekAtOrAbove(const uint8_t* key, int length, TIndexPosition& position) {
    if (RootPage() == 0) {
        return false;
    }
    TTreePath path;
    Locate(key, length, true, path);
    // The boundary entry lies below the key; the one after it is the first not below.
    position = {path.Leaf().page, path.Leaf().entry};
    // Nothing lies below the key, so this is the leftmost leaf and its first entry is the answer.
    if (position.entry < 0) {
        position.entry = 0;
        return true;
    }
    // Next also covers the case where the boundary is the last entry of its leaf and the answer is
    // the first entry of the following one.
    return Next(position);
}

// With a partial key this lands on the last of the keys that share the prefix, where SeekAtOrAbove
// lands on the first.
bool TIndexTree::SeekAtOrBelow(const uint8_t* key, int length, TIndexPosition& position) {
    if (RootPage() == 0) {
        return false;
    }
    TTreePath path;
    Locate(key, length, false, path);
    if (path.Leaf().entry < 0) {
        return false;
    }
    position = {path.Leaf().page, path.Leaf().entry};
    return true;
}

// A position is just a page number and an entry number, so an insert or delete in between can make
// it mean another key. Only an entry outside the page is noticed here.
TKeyBytes TIndexTree::KeyAt(const TIndexPosition& position) {
    TPageRef page = Page(position.leaf);
    if (position.entry < 0 || position.entry >= page->Count()) {
        Corrupt();
    }
    return TKeyBytes(page->Key(position.entry), page->Key(position.entry) + KeyLength());
}

int32_t TIndexTree::ValueAt(const TIndexPosition& position) {
    TPageRef page = Page(position.leaf);
    if (position.entry < 0 || position.entry >= page->Count()) {
        Corrupt();
    }
    return page->Value(position.entry);
}

// ---- Counts ----

int32_t TIndexTree::KeyCount() {
    if (RootPage() == 0) {
        return 0;
    }
    TPageRef root = Root();
    if (root->IsLeaf()) {
        return root->Count();
    }
    return CountBefore(*root, root->Count());
}

int32_t TIndexTree::CountBelow(const uint8_t* key, int length) {
    if (RootPage() == 0) {
        return 0;
    }
    TTreePath path;
    Locate(key, length, true, path, true);
    return path.keysBefore;
}

int32_t TIndexTree::CountAtOrBelow(const uint8_t* key, int length) {
    if (RootPage() == 0) {
        return 0;
    }
    TTreePath path;
    Locate(key, length, false, path, true);
    return path.keysBefore;
}

// Both ends are included. For 10, 20, 20, 30 compared over `length`, the range 20 to 30 gives 4 at
// or below 30 minus 1 below 20, which is 3. Bounds in the wrong order give 0.
int32_t TIndexTree::CountInRange(const uint8_t* low, const uint8_t* high, int length) {
    if (comparer_.Compare(low, high, length) > 0) {
        return 0;
    }
    return std::max(0, CountAtOrBelow(high, length) - CountBelow(low, length));
}

// Ordinals start at 1; one past the last key returns false. The descent skips whole subtrees: with
// sizes 5, 7, 4 and ordinal 9, the first is skipped, 4 remain, and the second is entered to find
// its fourth key.
bool TIndexTree::GotoOrdinal(int32_t ordinal, TIndexPosition& position) {
    if (RootPage() == 0 || ordinal < 1) {
        return false;
    }
    TPageRef page = Root();
    int32_t remaining = ordinal;
    for (int depth = 1; page->IsNode(); ++depth) {
        if (page->Count() == 0 || depth >= kMaxTreeDepth) {
            Corrupt();
        }
        int entry = 0;
        for (;; ++entry) {
            if (entry == page->Count()) {
                return false;
            }
            int32_t size = SubtreeSize(*page, entry);
            if (remaining <= size) {
                break;
            }
            remaining -= size;
        }
        page = Page(page->Value(entry));
        CheckChild(*page);
    }
    if (remaining > page->Count()) {
        return false;
    }
    position = {page->Number(), remaining - 1};
    return true;
}

// ---- Structure check ----

std::vector<std::string> TIndexTree::CheckStructure(std::vector<int32_t>* usedPages) {
    std::vector<std::string> problems;
    const std::string name = "index slot " + std::to_string(slot_);
    auto report = [&](int32_t page, const std::string& what) {
        problems.push_back(name + ", page " + std::to_string(page) + ": " + what);
    };
    const int k = KeyLength();
    std::set<int32_t> used;
    // Pages of each level, left to right, as the nodes reach them.
    std::vector<std::vector<int32_t>> levels;
    TKeyBytes previousKey;

    // Depth-first walk; returns the number of keys below the page.
    std::function<int64_t(int32_t, int, bool, const uint8_t*)> walk =
        [&](int32_t number, int depth, bool root, const uint8_t* firstKey) -> int64_t {
        if (depth > kMaxTreeDepth) {
            report(number, "deeper than 64 levels");
            return 0;
        }
        if (number < 1 || number >= file_->NextPage()) {
            report(number, "page number outside the file");
            return 0;
        }
        // A page seen before is not entered again, which also ends the walk when links run in a
        // circle.
        if (!used.insert(number).second) {
            report(number, "reached twice");
            return 0;
        }
        TPageRef page;
        try {
            page = file_->GetPage(slot_, number);
        } catch (const EVAROZIEngineError&) {
            report(number, "unreadable");
            return 0;
        }
        if (static_cast<int>(levels.size()) < depth) {
            levels.resize(depth);
        }
        // Recorded before the type and entry checks, so the links of a page that fails them are
        // still compared.
        levels[depth - 1].push_back(number);
        bool typeOk = root ? page->IsRoot() : (page->Type() == ptNode || page->Type() == ptLeaf);
        if (!typeOk) {
            report(number, "page type " + std::to_string(page->Type()) + " out of place");
            return 0;
        }
        if (page->Count() == 0) {
            report(number, "empty page in the tree");
            return 0;
        }
        if (page->Overfull()) {
            report(number, "more entries than the page holds");
        }
        // Node keys are copies of the child's first key, so they are compared byte by byte; a key
        // that merely compares equal is reported as well.
        if (firstKey && std::memcmp(firstKey, page->Key(0), k) != 0) {
            report(number, "node key differs from the first key of its child");
        }
        for (int i = 1; i < page->Count(); ++i) {
            if (comparer_.Compare(page->Key(i - 1), page->Key(i)) >= 0) {
                report(number, "keys out of order at entry " + std::to_string(i + 1));
            }
        }
        if (page->IsLeaf()) {
            // The walk visits leaves from left to right, so keeping the last key of the previous
            // one checks the order across page borders, which the loop above cannot see.
            if (!previousKey.empty() && comparer_.Compare(previousKey.data(), page->Key(0)) >= 0) {
                report(number, "first key not above the previous leaf's last key");
            }
            previousKey.assign(page->Key(page->Count() - 1), page->Key(page->Count() - 1) + k);
            return page->Count();
        }
        int64_t total = 0;
        for (int i = 0; i < page->Count(); ++i) {
            TKeyBytes key(page->Key(i), page->Key(i) + k);
            int32_t child = page->Value(i);
            int32_t stored = page->SubtreeCount(i);
            int64_t below = walk(child, depth + 1, false, key.data());
            if (format_.subtreeCounts && below != stored) {
                report(number, "entry " + std::to_string(i + 1) + " counts " +
                                   std::to_string(stored) + " keys, its subtree holds " +
                                   std::to_string(below));
            }
            total += below;
        }
        return total;
    };
    if (RootPage() != 0) {
        walk(RootPage(), 1, true, nullptr);
    }
    for (size_t depth = 0; depth < levels.size(); ++depth) {
        const std::vector<int32_t>& level = levels[depth];
        for (size_t i = 0; i < level.size(); ++i) {
            TPageRef page = file_->GetPage(slot_, level[i]);
            // The outermost pages of a level must have 0 as their link to the outside.
            int32_t prev = i == 0 ? 0 : level[i - 1];
            int32_t next = i + 1 == level.size() ? 0 : level[i + 1];
            if (page->Prev() != prev) {
                report(level[i], "previous-page link " + std::to_string(page->Prev()) +
                                     ", expected " + std::to_string(prev));
            }
            if (page->Next() != next) {
                report(level[i], "next-page link " + std::to_string(page->Next()) + ", expected " +
                                     std::to_string(next));
            }
        }
    }
    std::set<int32_t> free;
    for (int32_t number = file_->FreePageHead(slot_); number != 0;) {
        if (number < 1 || number >= file_->NextPage()) {
            report(number, "free page outside the file");
            break;
        }
        // A repeated number would keep this loop running forever, so the chain is left at that
        // point.
        if (!free.insert(number).second) {
            report(number, "free-page chain runs in a circle");
            break;
        }
        if (used.count(number)) {
            report(number, "page both in the tree and on the free-page chain");
        }
        TPageRef page = file_->GetPage(slot_, number);
        if (page->Count() != 0) {
            report(number, "free page holds entries");
        }
        number = page->Next();
    }
    // The numbers are appended, so one vector can collect the pages of several slots, those in the
    // tree first and then the free ones.
    if (usedPages) {
        usedPages->insert(usedPages->end(), used.begin(), used.end());
        usedPages->insert(usedPages->end(), free.begin(), free.end());
    }
    return problems;
}

}  // namespace kestrio::engine
