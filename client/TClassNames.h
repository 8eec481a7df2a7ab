// TClassNames: the program-wide names of the game classification marks with
// their class numbers, the largest number in use, two layout values and the
// 32 active class slots whose games a base keeps in subsets of their own.
// Kept in "classes.ini" beside the program (a key tree, all entries in the
// root), read when made and written back, through a rename, when destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vqclient {

class TClassNames {
public:
    struct TItem {
        std::string Name;
        std::int32_t Number = 0;
    };
    static constexpr int kSlots = 32;
    // A slot value below this marks a free slot.
    static constexpr std::int32_t kFreeBelow = -2;

    // Reads the file; a missing or unreadable file, or one without
    // "MaxIndex" or "ActiveClasses", gives the defaults.
    explicit TClassNames(std::string fileName = DefaultFileName());
    // Writes the file; a failure is reported on standard error.
    ~TClassNames();
    TClassNames(const TClassNames&) = delete;
    TClassNames& operator=(const TClassNames&) = delete;

    // The 22 built-in names numbered 0 to 21, MaxIndex 21 and the default
    // slots; hClass and vClass stay.
    void SetDefaults();
    std::int32_t GetActiveClass(int slot) const { return ActiveClasses.at(static_cast<std::size_t>(slot)); }
    // Writes the file through a new file and a rename; EInOutError on
    // failure, the old file left as it was.
    void Save() const;

    const std::string& FileName() const { return fileName_; }
    // "classes.ini" in the program's folder.
    static std::string DefaultFileName();
    // The live object made first; null when there is none.
    static TClassNames* Global() { return global_; }

    std::vector<TItem> Items;
    std::int32_t MaxIndex = 21;
    std::int32_t hClass = 2;
    std::int32_t vClass = 2;
    std::array<std::int32_t, kSlots> ActiveClasses{};

private:
    void Load();

    std::string fileName_;
    static TClassNames* global_;
};

}  // namespace vqclient
