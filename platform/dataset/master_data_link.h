// TMasterDataLink: the link a detail data set keeps to its MasterSource. It tells the detail
// when the master opens, closes or is disabled, when the master moves, and when one of the
// master fields named in MasterFields changes; the detail applies the link through its
// ApplyMasterLink / CancelMasterLink hooks.
#pragma once

#include "platform/dataset/data_source.h"

namespace kestrio::dataset {

class TMasterDataLink : public TDataLink {
  public:
    explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}

  protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;

  private:
    TDataSet* detail_;
};

}  // namespace kestrio::dataset
