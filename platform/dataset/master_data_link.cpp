// Telling a detail data set what its master did.
#include "platform/dataset/master_data_link.h"

#include "platform/dataset/field_names.h"

namespace kestrio::dataset {

void TMasterDataLink::ActiveChanged() {
    if (Active()) {
        detail_->MasterChanged();
    } else {
        detail_->MasterDisabled();
    }
}

void TMasterDataLink::RecordChanged(TField* field) {
    // Key entry on the master is no move of the master.
    if (DataSet()->State() == dsSetKey) {
        return;
    }
    if (field != nullptr) {
        bool isMasterField = false;
        for (const std::string& name : SplitFieldNames(detail_->MasterFields())) {
            isMasterField = isMasterField || SameNameIgnoringCase(name, field->FieldName());
        }
        if (!isMasterField) {
            return;
        }
    }
    detail_->MasterChanged();
}

}  // namespace kestrio::dataset
