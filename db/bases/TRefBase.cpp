// The reference base and the forwarders of its embedded bases.
#include "db/bases/TRefBase.h"

#include <string>

#include "db/bases/TNativeBase.h"
#include "db/core/BaseTypes.h"
#include "db/core/FileUtils.h"
#include "db/core/MessageTable.h"
#include "db/core/TArrayFile.h"
#include "db/records/fields/TBaseType.h"

namespace vqdb {
namespace {

struct TReference {
    std::uint32_t type = 0;
    std::string name;
};

// The reference file name".ror", read only; Error 506 when it is missing,
// false when it is too short for the name length it gives.
bool ReadReference(const TString& name, TReference& out) {
    const std::string file = name.ToStdString() + BaseTypeExtension(kCdRefBase).ToStdString();
    if (!FileExists(file)) FatalError(Err::ArrayCannotOpenFile, file.c_str());
    return ReadRefFile(file, out.type, out.name);
}

// A type whose base a reference may name: any but the reference itself.
bool Referable(std::uint32_t type) {
    // The type comes from the file as an unsigned number, so a stored 0xFFFFFFFF compares as
    // 4294967295 and fails the upper bound. This test has to pass before the value is cast to
    // signed and used to pick an extension or a driver.
    return type < static_cast<std::uint32_t>(kBaseTypes) && type != static_cast<std::uint32_t>(kCdRefBase);
}

// Call this only after Referable has accepted the type, since the type selects the extension. Both
// callers ensure that by testing Referable first in an || condition.
std::string MainFile(const TReference& ref) {
    return FindFileIgnoringCase(ref.name +
                                BaseTypeExtension(static_cast<std::int32_t>(ref.type)).ToStdString());
}

}  // namespace

// The record count is copied once here and does not follow later changes of the inner base. With a
// null handle the count is left for the derived constructor to fill in.
TRefForwarder::TRefForwarder(TBaseDriver* inner, const TString& name) : inner_(inner), name_(name) {
    baseType_ = kCdRefBase;
    if (inner_) {
        opened_ = 1;
        recordCount_ = inner_->RecordCount();
    }
}

TRefForwarder::~TRefForwarder() {
    // At shut-down the table may have closed the inner base already.
    if (inner_ && IsRegisteredBase(inner_)) RunInDestructor([this] { CloseBase(inner_); });
}

// The new forwarder takes over the handle and closes it in its destructor. Names grow by a comma:
// "Ref" with "Players" becomes "Ref,Players".
std::unique_ptr<TBaseDriver> TRefForwarder::OpenEmbedded(const TString& name) {
    TBaseDriver* sub = nullptr;
    try {
        sub = inner_->OpenEmbeddedBase(name);
    } catch (...) {
        // One the referenced base did not register is not handed out.
        return nullptr;
    }
    if (!sub) return nullptr;
    return std::make_unique<TRefForwarder>(sub, name_.ConcatChar(',').Concat(name));
}

TBaseInfo TRefForwarder::GetBaseInfo() {
    TBaseInfo info = inner_->GetBaseInfo();
    info.path = name_;
    info.flags = 1;
    return info;
}

// The reference must be read before anything can be opened, so the base class starts with a null
// handle. Each early return leaves inner_ null and opened_ 0; the inherited forwarders use inner_
// unchecked, so they must not be called then.
TRefBase::TRefBase(const TString& name) : TRefForwarder(nullptr, name) {
    opened_ = 0;
    TReference ref;
    if (!ReadReference(name, ref)) {
        const std::string file = name.ToStdString() + BaseTypeExtension(kCdRefBase).ToStdString();
        Error(Err::BaseCannotAccessBase, file.c_str(), 0);
        return;
    }
    if (!Referable(ref.type) || !FileExists(MainFile(ref))) {
        Error(Err::BaseCannotAccessBase, ref.name.c_str(), 0);
        return;
    }
    inner_ = OpenBaseByType(static_cast<std::int32_t>(ref.type), ref.name);
    if (!inner_) return;
    opened_ = 1;
    // The base constructor saw a null handle and could not take the count, so it is taken here.
    recordCount_ = inner_->RecordCount();
}

std::unique_ptr<TBaseDriver> TRefBase::OpenRefBase(const TString& name) {
    return std::make_unique<TRefBase>(name);
}

// A reference file that is too short is fatal here, while the constructor only reports it. An
// absent referenced base is no error: it yields a text and the count -1.
TShortInfo TRefBase::GetRefShortInfo(const TString& name) {
    TReference ref;
    if (!ReadReference(name, ref)) {
        const std::string file = name.ToStdString() + BaseTypeExtension(kCdRefBase).ToStdString();
        FatalError(Err::BaseCorrupted, file.c_str());
    }
    if (!Referable(ref.type) || !FileExists(MainFile(ref)))
        return TShortInfo{TString::Copy(" Base not present now!   Reference to: " + ref.name), -1};
    const TShortInfo inner = GetShortInfoByType(static_cast<std::int32_t>(ref.type), ref.name);
    // With the name "Big", an inner text "Games" gives "Games   Reference to: Big", and an empty
    // one gives " -   Reference to: Big".
    const std::string text = inner.text.View().empty()
                                 ? " -   Reference to: " + ref.name
                                 : inner.text.ToStdString() + "   Reference to: " + ref.name;
    return TShortInfo{TString::Copy(text), inner.count};
}

TBaseDriverFactory TRefBase::Factory() {
    TBaseDriverFactory f;
    f.open = [](const TString& name) { return OpenRefBase(name); };
    f.shortInfo = [](const TString& name) { return GetRefShortInfo(name); };
    return f;
}

void RegisterRefBaseType() {
    SetDefaultBaseDriverFactory(kCdRefBase, TRefBase::Factory());
}

// Null also when nothing was opened, which lets the library services below answer without a check
// of their own. The handle stays owned by this object.
TNativeBase* TRefBase::NativeInner() const {
    return inner_ && inner_->BaseType() == kNativeBase ? dynamic_cast<TNativeBase*>(inner_) : nullptr;
}

std::int32_t TRefBase::AppendAnother(TDbSubset* subset, TBaseDriver& destination, std::int32_t showProgress,
                                     std::int32_t flags, void* orderList) {
    // The subset can be passed on unchanged because record numbers here are those of the
    // referenced base.
    if (!(flags & 2) && NativeInner() && destination.BaseType() == kNativeBase &&
        dynamic_cast<TNativeBase*>(&destination))
        return inner_->AppendAnother(subset, destination, showProgress, flags, orderList);
    // When the bit of value 2 is set, only the lowest bit survives: flags 3 become 1 and 6 become
    // 0. Without it, flags such as 4 pass unchanged.
    return TBaseDriver::AppendAnother(subset, destination, showProgress, (flags & 2) ? (flags & 1) : flags,
                                      orderList);
}

std::int32_t TRefBase::TranslateLibraryRefs(TNativeBase& destination, TDbSubset& subset, std::int32_t zero,
                                            const std::int32_t* order, std::int32_t mode) {
    TNativeBase* native = NativeInner();
    return native ? native->TranslateLibraryRefs(destination, subset, zero, order, mode) : -1;
}

// The pointer is the one the referenced base gives, not a copy, so do not keep it past
// FreeLibraryMap.
const std::vector<std::uint32_t>* TRefBase::GetLibraryMap() const {
    const TNativeBase* native = NativeInner();
    return native ? native->GetLibraryMap() : nullptr;
}

void TRefBase::FreeLibraryMap() {
    if (TNativeBase* native = NativeInner()) native->FreeLibraryMap();
}

}  // namespace vqdb
