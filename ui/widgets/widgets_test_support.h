// Shared by the widgets' tests: one QApplication on the offscreen platform, and a memory
// data set that counts the rows read by record number.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>

#include "platform/dataset/memory_data_set_test_support.h"

namespace kestrio::widgets::testing {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "kestrio_widgets_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *application;
}

// Base of fixtures holding widgets: the application exists before any member is built.
class TWidgetTest : public ::testing::Test {
  protected:
    TWidgetTest() { TestApplication(); }
};

class TCountingDataSet : public dataset::testing::TMemoryDataSet {
  public:
    using TMemoryDataSet::TMemoryDataSet;
    int rowsReadAt = 0;

  protected:
    bool GetRecordAt(int recNo, dataset::TRecordBuffer* buffer) override {
        ++rowsReadAt;
        return TMemoryDataSet::GetRecordAt(recNo, buffer);
    }
};

// id (integer, read-only), name (string 20), due (date).
inline std::vector<dataset::testing::TMemoryColumn> PeopleColumns() {
    return {{"id", dataset::ftInteger, 0, false, true},
            {"name", dataset::ftString, 20},
            {"due", dataset::ftDate}};
}

}  // namespace kestrio::widgets::testing
