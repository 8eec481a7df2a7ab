// Closing the files of an embedded native base whose volume files are about
// to be replaced (library maintenance), keeping the driver object.
#include "db/bases/TNativeBase.h"

#include "db/bases/TNativeRecordIO.h"
#include "db/core/MessageTable.h"
#include "db/records/fields/TDbSubset.h"

namespace vqdb {

void TNativeBase::CloseFiles() {
    if (!parent_) FatalError(Err::BaseUnsupportedAction);
    opened_ = 0;
    fast_->Reset();
    ForgetKeys();
    pattern_.reset();
    for (TNativeGroup& g : groups_) {
        if (g.data) g.data->Close();
        if (g.address) g.address->Close();
    }
    groups_.clear();
    if (deleted_) deleted_->Close();
    if (slots_) slots_->Close();
    if (keyIndex_) keyIndex_->Close();
    deleted_.reset();
    slots_.reset();
    keyIndex_.reset();
    headerChanged_ = false;
    writtenCount_ = static_cast<std::uint32_t>(recordCount_);
}

}  // namespace vqdb
