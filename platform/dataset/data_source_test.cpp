// Tests of TDataSource and TDataLink: which notifications reach a link and when, disabled
// controls, automatic editing, circular links and the lifetime of sources, links and sets.
#include "platform/dataset/data_source.h"

#include <gtest/gtest.h>

#include "platform/dataset/database_error.h"
#include "platform/dataset/memory_data_set_test_support.h"

namespace kestrio::dataset {
namespace {

using testing::TMemoryDataSet;

// Writes each notification it gets as one line.
class TRecordingLink : public TDataLink {
  public:
    std::vector<std::string> calls;
    // What UpdateData writes into the field, like a control with a pending edit.
    std::string pendingTitle;

  protected:
    void ActiveChanged() override { calls.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { calls.push_back(Editing() ? "editing" : "not editing"); }
    void DataSetChanged() override { calls.push_back("changed"); }
    void DataSetScrolled(int distance) override {
        calls.push_back("scrolled " + std::to_string(distance));
    }
    void RecordChanged(TField* field) override {
        calls.push_back("record " + (field != nullptr ? field->FieldName() : std::string("*")));
    }
    void UpdateData() override {
        calls.push_back("update");
        if (!pendingTitle.empty()) {
            DataSet()->FieldByName("Title")->SetAsString(pendingTitle);
            pendingTitle.clear();
        }
    }
};

class DataSourceTest : public ::testing::Test {
  protected:
    DataSourceTest() : table({{"Title", ftString, 40}}) {
        table.AddRow({"one"});
        table.AddRow({"two"});
        source.SetDataSet(&table);
        link.SetDataSource(&source);
    }

    TMemoryDataSet table;
    TDataSource source;
    TRecordingLink link;
};

TEST_F(DataSourceTest, LinkHearsEachKindOfChange) {
    table.BeforePost = [this](TDataSet*) { link.calls.push_back("BeforePost"); };
    table.Open();
    table.Next();
    table.First();
    table.Edit();
    table.FieldByName("Title")->SetAsString("uno");
    link.pendingTitle = "eins";
    table.Post();
    table.Close();
    EXPECT_EQ(link.calls, (std::vector<std::string>{
                              "active", "scrolled 1", "changed",       // open, Next, First
                              "editing", "record *", "record Title",   // Edit, assignment
                              "update", "record Title", "BeforePost",  // control writes first
                              "not editing", "changed", "inactive"}));
    EXPECT_EQ(table.Stored(0, 0), TVariant("eins"));
}

TEST_F(DataSourceTest, DisabledSourceAndDisabledControlsSilenceTheLink) {
    table.Open();
    link.calls.clear();
    source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    table.Next();
    source.SetEnabled(true);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"inactive", "active"}));

    link.calls.clear();
    table.DisableControls();
    table.DisableControls();
    table.First();
    table.Next();
    table.EnableControls();
    EXPECT_TRUE(link.calls.empty());
    table.EnableControls();
    // One change for everything that happened meanwhile.
    EXPECT_EQ(link.calls, std::vector<std::string>{"changed"});

    // Nothing happened: enabling sends nothing.
    link.calls.clear();
    table.DisableControls();
    table.EnableControls();
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(DataSourceTest, LinkEditsOnlyWithAutoEditAndNotReadOnly) {
    table.Open();
    source.SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(table.State(), dsBrowse);
    source.SetAutoEdit(true);
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    link.SetReadOnly(false);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(table.State(), dsEdit);
    EXPECT_EQ(source.State(), dsEdit);
}

TEST_F(DataSourceTest, CircularLinksAreRefused) {
    TMemoryDataSet detail({{"Title", ftString, 40}});
    TDataSource detailSource;
    detailSource.SetDataSet(&detail);
    detail.SetMasterSource(&source);

    // table ← detail: making detail a master of table closes the circle.
    try {
        table.SetMasterSource(&detailSource);
        FAIL() << "circle accepted";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "mem: Circular data links are not allowed.");
    }
    EXPECT_THROW(table.SetMasterSource(&source), EDatabaseError);
    EXPECT_EQ(table.MasterSource(), nullptr);

    // A source may not show a data set whose master chain runs through that source.
    TDataSource other;
    detail.SetMasterSource(&other);
    EXPECT_THROW(other.SetDataSet(&detail), EDatabaseError);
    EXPECT_EQ(other.DataSet(), nullptr);
}

TEST_F(DataSourceTest, DestroyingASourceOrADataSetDetachesTheOthers) {
    table.Open();
    {
        TRecordingLink local;
        local.SetDataSource(&source);
        EXPECT_EQ(source.LinkCount(), 2);
    }
    EXPECT_EQ(source.LinkCount(), 1);

    auto* shortLived = new TMemoryDataSet({{"Title", ftString, 40}});
    shortLived->Open();
    TDataSource other;
    TRecordingLink otherLink;
    other.SetDataSet(shortLived);
    otherLink.SetDataSource(&other);
    EXPECT_TRUE(otherLink.Active());
    delete shortLived;
    EXPECT_EQ(other.DataSet(), nullptr);
    EXPECT_FALSE(otherLink.Active());

    auto* shortSource = new TDataSource;
    shortSource->SetDataSet(&table);
    TRecordingLink orphan;
    orphan.SetDataSource(shortSource);
    delete shortSource;
    EXPECT_EQ(orphan.DataSource(), nullptr);
    EXPECT_EQ(orphan.calls.back(), "inactive");
    table.Next();  // the set no longer knows the source
}

}  // namespace
}  // namespace kestrio::dataset
