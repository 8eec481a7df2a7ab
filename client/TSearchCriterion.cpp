// The criteria of a base made from its record pattern.
#include "client/TSearchCriterion.h"

#include "client/DbBinding.h"
#include "client/TBase.h"

namespace vqclient {

// Makes the criteria for a base in one pass over its record pattern, the storage type of a field
// deciding which class it gets. Criteria are packed from the front in field order, while the game
// field is held back for the last slot. The index from meaning to position is filled in the same
// pass, so callers can reach a criterion either way.
TSearchCriterion::TSearchCriterion(TBase& base) {
    meaningIndex_.fill(-1);
    const TRecordPattern& pattern = base.RecordPattern();
    items_.resize(static_cast<std::size_t>(pattern.Count()));
    const TFieldInfo* game = nullptr;
    std::size_t j = 0;
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        const TFieldInfo* info = pattern.Items(i);
        if (!info) continue;
        if (info->StorageType == stChess) {
            game = info;
            continue;
        }
        std::unique_ptr<TCrit> crit;
        switch (info->StorageType) {
            case stLibRef:
                crit = std::make_unique<TLibRefCrit>(*info, base);
                break;
            case stString:
                crit = std::make_unique<TStringCrit>(*info);
                break;
            case stInt:
            case stRound:
                crit = std::make_unique<TNumberCrit>(*info);
                break;
            case stDate:
                crit = std::make_unique<TDateCrit>(*info);
                break;
            case stResult:
                crit = std::make_unique<TResultCrit>(*info);
                break;
            case stECO:
                crit = std::make_unique<TECOCrit>(*info);
                break;
            case stSex:
                crit = std::make_unique<TSexCrit>(*info);
                break;
            default:
                break;
        }
        // A storage type without a case above still takes its slot, as an empty entry.
        items_[j] = std::move(crit);
        if (info->Meaning < meaningIndex_.size()) meaningIndex_[info->Meaning] = static_cast<std::int32_t>(j);
        ++j;
    }
    // In a pattern of 5 with the game at 2, the others fill 0 to 3 and this fills 4; the index
    // gets no entry for it.
    if (game && !items_.empty()) items_.back() = std::make_unique<TNumberCrit>(*game);
}

TSearchCriterion::~TSearchCriterion() = default;

}  // namespace vqclient
