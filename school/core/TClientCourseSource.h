// TClientCourseSource: a course base read through the database client: the
// native base of a course file, a client record of its pattern, its game
// field (meaning Moves) and its header field (meaning Remark).
// ClientCourseBaseOpener hands these to the course data module.
#pragma once

#include <memory>
#include <string>

#include "school/core/TCourseData.h"
#include "school/core/TCourseRecordSource.h"
#include "vq41db.h"

namespace vqclient {
class TChessField;
class TField;
class TRecord;
}  // namespace vqclient

namespace vqschool {

class TClientCourseSource : public TCourseRecordSource {
public:
    // Opens the native base `baseName` (its path without extension). Throws
    // std::runtime_error when the base does not open (the library has shown
    // its reason then) or its Moves field is not a game field, and the
    // client's EDBEngine for a library error.
    explicit TClientCourseSource(const std::string& baseName);
    ~TClientCourseSource() override;
    TClientCourseSource(const TClientCourseSource&) = delete;
    TClientCourseSource& operator=(const TClientCourseSource&) = delete;

    int RecordCount() const override;
    bool ReadRecord(int index) override;
    bool GetGameData(vqchess::TGameData& data) override;
    bool StoreGameData(const vqchess::TGameData& data) override;
    std::string HeaderText() const override;
    void BindGameChanged(std::function<void()> onChanged) override;

    TDbBase* Base() const { return base_; }
    vqclient::TRecord& Record() const { return *record_; }

private:
    void Close() noexcept;

    TDbBase* base_ = nullptr;
    std::unique_ptr<vqclient::TRecord> record_;
    vqclient::TChessField* game_ = nullptr;
    vqclient::TField* header_ = nullptr;
    std::function<void()> onChanged_;
};

// Opens course bases as TClientCourseSource (a database client must live).
TCourseBaseOpener ClientCourseBaseOpener();

}  // namespace vqschool
