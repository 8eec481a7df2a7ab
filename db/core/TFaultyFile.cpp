// The faulty record array and the opener that hands it out.
#include "db/core/TFaultyFile.h"

#include <cerrno>
#include <cstdio>

#include "db/core/MessageTable.h"
#include "db/core/TDiskFile.h"

namespace vqdb {

namespace {

// Counts the writes and renames made by the code under test and fails the ones a plan selects.
// TFaultInjection installs an opener that wraps each disk file in a TFaultyFile and a renamer,
// both holding the same plan. TFaultyFile passes its work to the wrapped file, and WriteAt asks
// the plan first. Follow must run after each call that can change the wrapped file's count,
// position or record size, as the base class keeps copies of them.
std::string Leaf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool TFaultPlan::NextWriteFails(const std::string& file) {
    if (!armed) return false;
    ++writes;
    writeFiles.push_back(Leaf(file));
    // The counter is raised before the comparison: with failWrite 3 the third write fails, and
    // with sticky also the fourth and later ones.
    const bool fails = failWrite > 0 && (writes == failWrite || (sticky && writes > failWrite));
    if (fails) ++faults;
    return fails;
}

bool TFaultPlan::NextRenameFails(const std::string& file) {
    if (!armed) return false;
    ++renames;
    renameFiles.push_back(Leaf(file));
    const bool fails = failRename > 0 && (renames == failRename || (sticky && renames > failRename));
    if (fails) ++faults;
    return fails;
}

TFaultyFile::TFaultyFile(std::unique_ptr<TArrayFile> file, std::shared_ptr<TFaultPlan> plan)
    : file_(std::move(file)), plan_(std::move(plan)) {
    autoExtend_ = file_->AutoExtend(3);
    Follow();
}

void TFaultyFile::Follow() {
    recordSize_ = file_->RecordSize();
    count_ = file_->Count();
    position_ = file_->Position();
}

void TFaultyFile::SetRecordSize(std::uint16_t size) {
    file_->SetRecordSize(size);
    Follow();
}

void TFaultyFile::ReadAt(std::int32_t record, void* buffer, std::uint32_t n) {
    file_->ReadAt(record, buffer, n);
    Follow();
}

void TFaultyFile::WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) {
    file_->AutoExtend(autoExtend_ ? 1 : 0);
    if (plan_->armed && plan_->NextWriteFails(file_->GetName().ToStdString())) {
        // Only the first failing write is torn. Half is rounded down, so 5 records leave 2, and a
        // single record leaves nothing.
        if (plan_->torn && n > 1 && plan_->writes == plan_->failWrite) file_->WriteAt(record, buffer, n / 2);
        // The torn half may have lengthened the file, so the copies are refreshed before the error
        // leaves this method.
        Follow();
        if (!plan_->atFault) FatalError(Err::ArrayErrorWritingFile, file_->GetName().ToStdString().c_str());
        // If the callback returns, control falls through and the full write is made over the torn
        // half.
        plan_->atFault(file_->GetName().ToStdString());
    }
    file_->WriteAt(record, buffer, n);
    Follow();
}

void TFaultyFile::Resize(std::int32_t delta) {
    file_->Resize(delta);
    Follow();
}

TFaultInjection::TFaultInjection(std::shared_ptr<TFaultPlan> plan) {
    // The lambdas hold the plan by shared pointer, which keeps it alive until the destructor
    // replaces them.
    SetFileOpener([plan](std::int32_t initialCount, std::string_view name, std::uint32_t access,
                         std::uint32_t share) -> std::unique_ptr<TArrayFile> {
        return std::make_unique<TFaultyFile>(TDiskFile::OpenNamed(initialCount, name, access, share), plan);
    });
    SetFileRenamer([plan](const std::string& from, const std::string& to) {
        if (plan->NextRenameFails(to)) {
            errno = EIO;
            return false;
        }
        return std::rename(from.c_str(), to.c_str()) == 0;
    });
}

TFaultInjection::~TFaultInjection() {
    SetFileOpener({});
    SetFileRenamer({});
}

}  // namespace vqdb
