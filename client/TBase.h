// TBase: the trainer's object for one open base of the database library, a
// base file opened by name or an embedded base (a library such as the
// players of a base) opened inside another. Beside the library base it keeps
// the client record pattern, the base's options (a key tree beside the base),
// the companion volumes of the user's subsets, and one subset per active
// classification. Opening imports the family's older subset files once and
// repairs stored subsets whose length does not match the base.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/LocaleDates.h"
#include "client/TRecordPattern.h"
#include "vq41db.h"

namespace vqclient {

class TRecord;
class TSearchCriterion;
class TSubSet;
class TVolume;
class TRegistry;
class TEntry;
struct TFileInfo;

inline constexpr std::int32_t kClassSlots = 32;
inline constexpr std::int32_t kBaseInfoVersion = 23;

// Window messages to the main window (WM_USER + n).
inline constexpr std::uint32_t kMsgEmbeddedWritten = 0x400 + 1013;
inline constexpr std::uint32_t kMsgBaseClosed = 0x400 + 1024;
inline constexpr std::uint32_t kMsgBaseClosing = 0x400 + 1025;
inline constexpr std::uint32_t kMsgAskMainWindow = 0x400 + 1027;

// The record sent with kMsgEmbeddedWritten: {6, 0, 0, base, 0}, the base
// pointer-width.
struct TEmbeddedWrittenMsg {
    std::int32_t Kind = 6;
    std::int32_t Zero1 = 0;
    std::int32_t Zero2 = 0;
    const void* Base = nullptr;
    std::int32_t Zero3 = 0;
};

// The repair message and the "Classes" folder of the subsets volume.
extern const char* const kRepairMessage;  // Windows-1251, with one %s
inline constexpr const char* kClassesFolder = "Classes";

class TBase {
public:
    // Opens a base file of the type. Failure leaves handle 0; a library
    // error has then been shown with Cancel alone.
    TBase(const std::string& name, std::int32_t baseType);
    // An embedded base of the parent (handle 0 when it has none of that name).
    static std::unique_ptr<TBase> CreateEmbedded(TBase& parent, const std::string& name);
    // Writes the options and closes everything; never throws.
    virtual ~TBase();
    TBase(const TBase&) = delete;
    TBase& operator=(const TBase&) = delete;

    virtual bool IsEmbedded() const { return embedded_; }
    virtual bool IsReadOnly() const;
    virtual bool CanAppend() const;
    virtual bool CanWrite() const;
    virtual bool ShowDeleted() const { return showDeleted_; }
    virtual TSubSet* DeletedSubset() const { return deleted_.get(); }
    virtual const TRecordPattern& RecordPattern() const { return *pattern_; }
    virtual void Read(std::int32_t index, TRecord& record);
    virtual std::int32_t Write(std::int32_t index, TRecord& record);
    virtual std::int32_t Update();
    virtual bool IsDeleted(std::int32_t n) const;
    virtual void SetDeleted(std::int32_t n, bool value);
    virtual std::int32_t Length() const;
    virtual bool AskMainWindow(std::uint8_t flag);

    std::string EmbeddedName() const { return embeddedName_.empty() ? fileStem_ : embeddedName_; }
    const std::string& FullName() const { return fullName_; }
    const std::string& Title() const { return title_; }
    const std::string& FileStem() const { return fileStem_; }
    TDbBase* Handle() const { return handle_; }
    std::int32_t BaseType() const { return baseType_; }
    TBase* Parent() const { return parent_; }
    std::int32_t CompanionLayout() const { return layout_; }
    TVolume* SubsetsVolume() const { return subsets_.get(); }
    TVolume* CommentsVolume() const { return comments_.get(); }
    TSearchCriterion* Criterion() const { return criterion_.get(); }
    TSubSet* ClassSubset(std::int32_t slot) const {
        return classSubsets_.at(static_cast<std::size_t>(slot)).get();
    }
    std::uint8_t OptionsBaseType() const { return optionsBaseType_; }
    TRegistry* OptionsStore() const { return options_.get(); }

    void ReadRecord(std::int32_t n, TRecord& record);
    // The stored number written, n for an unchanged record, -1 refused.
    std::int32_t WriteRecord(std::int32_t n, TRecord& record);

    // The base's own tree is present (for a CD reference base also at its
    // tree path); DeleteTrees deletes it with its indexes.
    bool HasTree() const;
    void DeleteTrees();

    bool GetOEMCoding() const;
    void SetOEMCoding(bool value);
    bool GetCopyEventToSite() const;
    void SetCopyEventToSite(bool value);

    // The identifier of the subsets volume's folder "Classes", made when
    // asked; 0 when it does not exist.
    std::int32_t ClassesFolder(bool create);
    // The base has grown by n records: every stored subset gets n more,
    // none of them included.
    void ExtendSubsets(std::int32_t n);

    // Imports of the family's older subset files, by the opening text.
    void ImportOldClassSubset();
    void ImportOldSubsets();

    // Companion file of the base: stem + suffix (+ the type digit).
    std::string CompanionName(const std::string& suffix, bool withType = true) const;

    // Sets the capabilities (tests: no library type is append-only).
    void SetCapabilities(bool canAppend, bool canWrite);

private:
    TBase() = default;
    bool LoadPattern(const std::vector<std::uint8_t>& order);
    void ReadBaseInfo();
    void ApplyOptions(TEntry& section);
    void SaveOptions(TEntry& section) const;
    void LoadOptions();
    void WriteOptions() noexcept;
    void Close(bool writeOptions) noexcept;
    void OpenCompanionVolumes();
    void RepairSubsets();
    bool CheckComments(std::int32_t expected, std::vector<std::string>& log);
    // Every file of the comments volume in `folder` and the folders below
    // it, in the order they stand, with its folder and path ("\\"-joined
    // names from the root). The visit may change the current folder.
    using TCommentsFileVisit =
        std::function<void(std::int32_t folder, const std::string& path, const TFileInfo& file)>;
    void ForEachCommentsFile(std::int32_t folder, const std::string& path, const TCommentsFileVisit& visit);
    void ExtendSubsetFile(TVolume& volume, std::int32_t folder, const TFileInfo& file, std::int32_t n);
    void LoadClassSubsets();
    void FreeClassSubsets() noexcept;
    void TakeDeletedSubset();

    std::unique_ptr<TRecordPattern> pattern_;
    std::string embeddedName_;
    std::string fullName_;
    std::string title_;
    std::string fileStem_;
    std::string openName_;
    TDbBase* handle_ = nullptr;
    std::int32_t baseType_ = 0;
    TBase* parent_ = nullptr;
    bool embedded_ = false;
    bool readOnly_ = false;
    std::uint8_t optionsBaseType_ = 0;
    bool showDeleted_ = true;
    std::unique_ptr<TRegistry> options_;
    std::int32_t layout_ = 0;
    std::unique_ptr<TVolume> comments_;
    std::unique_ptr<TVolume> subsets_;
    std::unique_ptr<TSearchCriterion> criterion_;
    std::array<std::unique_ptr<TSubSet>, kClassSlots> classSubsets_;
    bool canAppend_ = false;
    bool canWrite_ = false;
    bool modifiable_ = false;
    std::unique_ptr<TSubSet> deleted_;
};

std::unique_ptr<TBase> OpenClientEmbeddedBase(TBase& parent, const std::string& name);

// The class number of an active classification slot 0-31 (below -2: unused).
std::int32_t ActiveClass(std::int32_t slot);

// The clock of the repair log's date line; empty: the system clock.
void SetRepairClock(std::function<TDateTime()> clock);

// The status mask's answer for a tree kind 0-3, in the base's own folder or
// the other one.
bool TreeStatusBit(std::int32_t mask, std::uint8_t kind, bool ownFolder);

}  // namespace vqclient
