// The family's key tree: named, typed entries in sections, kept in memory
// and saved to and loaded from a plain text file that every program of the
// family reads. One entry per line, CR LF line ends:
//
//   Name,Kind=Value          kind 0 integer, 1 and 6 real (15 wide, 8
//                            decimals), 2 TRUE/FALSE, 3 text, 5 "count,b b "
//   Name,7=count             a long byte block; its bytes follow on lines of
//                            their own (the first holds one byte, then 50)
//   [Name] ... [ENDSECTION]  a section, its entries one blank deeper
//
// The root's own name is never written; the file ends with the root's
// "[ENDSECTION]". Names compare by their Windows-1251 upper case; entries of
// one section may share a name when their kinds differ.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/EInOutError.h"

namespace vqclient {

class EEntryNotFound : public std::runtime_error {
public:
    EEntryNotFound() : std::runtime_error("Entry not found") {}
};

// A file of the store could not be read or written.
using vqbase::EInOutError;

enum TEntryKind : std::uint8_t {
    ekInteger = 0,
    ekExtended = 1,
    ekBoolean = 2,
    ekString = 3,
    ekSection = 4,
    ekBytes = 5,
    ekDouble = 6,
    ekLongBytes = 7
};

class TEntry;
using TEntryPtr = std::unique_ptr<TEntry>;

// One node of the tree. A section owns its children (a list linked by
// Next); a string entry its text, a byte entry its bytes. The values of the
// other kinds are read and written directly.
class TEntry {
public:
    // Constructors per kind: name, value and parent set, not linked into the
    // parent's list (the setters and AppendChild do that).
    static TEntryPtr CreateInteger(std::string_view name, std::int32_t value, TEntry* parent = nullptr);
    static TEntryPtr CreateExtended(std::string_view name, long double value, TEntry* parent = nullptr);
    static TEntryPtr CreateBoolean(std::string_view name, bool value, TEntry* parent = nullptr);
    static TEntryPtr CreateString(std::string_view name, std::string_view text, TEntry* parent = nullptr);
    static TEntryPtr CreateSection(std::string_view name, TEntry* parent = nullptr);
    static TEntryPtr CreateBytes(std::string_view name, const std::uint8_t* bytes, std::size_t count,
                                 TEntry* parent = nullptr);
    static TEntryPtr CreateDouble(std::string_view name, double value, TEntry* parent = nullptr);
    static TEntryPtr CreateLongBytes(std::string_view name, const std::uint8_t* bytes, std::size_t count,
                                     TEntry* parent = nullptr);

    // Destroys every entry below, without recursion over the depth.
    ~TEntry();
    TEntry(const TEntry&) = delete;
    TEntry& operator=(const TEntry&) = delete;

    TEntry* Parent() const { return parent_; }
    TEntry* Next() const { return next_; }
    TEntryKind Kind() const { return kind_; }
    bool IsSection() const { return kind_ == ekSection; }

    // Lookups, setters and list operations act on sections only; on any
    // other entry they do nothing and give null.

    // The first child of that name (ignoring case) and kind; null, or
    // EEntryNotFound when mustExist.
    TEntry* Find(std::string_view name, TEntryKind kind, bool mustExist = false) const;
    // The first child of that name, whatever its kind.
    TEntry* FindName(std::string_view name, bool mustExist = false) const;

    // Update the child of that name and kind in place, or append a new one.
    TEntry* SetInteger(std::string_view name, std::int32_t value);
    TEntry* SetExtended(std::string_view name, long double value);
    TEntry* SetBoolean(std::string_view name, bool value);
    TEntry* SetString(std::string_view name, std::string_view text);
    TEntry* SetDouble(std::string_view name, double value);
    // Delete the child of that name and kind (with all it holds), then
    // append a new one.
    TEntry* AddSection(std::string_view name);
    TEntry* SetBytes(std::string_view name, std::size_t count, const std::uint8_t* bytes);
    TEntry* SetLongBytes(std::string_view name, std::size_t count, const std::uint8_t* bytes);
    // The child of that name and kind; created with the default and
    // appended when missing.
    TEntry* GetInteger(std::string_view name, std::int32_t def);
    TEntry* GetBoolean(std::string_view name, bool def);
    TEntry* GetString(std::string_view name, std::string_view def);

    // Unlinks and destroys the child; nothing when it is not a child.
    void DeleteChild(TEntry* child);
    // Links the entry after the last child and gives it back.
    TEntry* AppendChild(TEntryPtr entry);
    TEntry* FirstChild() const { return first_; }
    // Destroys the present children and takes the chain that starts at
    // `chain` (it and its Next entries) as the new list.
    void SetFirstChild(TEntryPtr chain);

    // Kind 3.
    const std::string& GetStringValue() const { return text_; }
    void SetStringValue(std::string_view text) { text_ = text; }

    std::string Name;
    std::int32_t IntValue = 0;        // kind 0
    bool BoolValue = false;           // kind 2
    long double Extended = 0;         // kind 1
    double Double = 0;                // kind 6
    std::vector<std::uint8_t> Bytes;  // kinds 5 and 7; the count is its size

private:
    TEntry(std::string_view name, TEntryKind kind, TEntry* parent);
    TEntry* AppendNew(TEntryPtr entry);

    TEntry* parent_ = nullptr;
    TEntry* next_ = nullptr;
    TEntryKind kind_;
    std::string text_;         // kind 3
    TEntry* first_ = nullptr;  // kind 4: owned list
    TEntry* last_ = nullptr;
};

// Names equal by their Windows-1251 upper case.
bool SameEntryName(std::string_view a, std::string_view b);

// The store. Nothing is saved implicitly.
class TRegistry {
public:
    static constexpr const char* kRootName = "Velmarquistovan 3.0";

    TRegistry();
    // Loads the file; EInOutError when it cannot be read.
    explicit TRegistry(const std::string& fileName);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    TEntry& Root() { return *root_; }
    const TEntry& Root() const { return *root_; }

    // Writes the tree through a new file renamed over the old one; on
    // failure (EInOutError) the old file stays as it was.
    void SaveToFile(const std::string& fileName) const;

    // The file's text, and reading one into the (emptied) root.
    std::string SaveToText() const;
    void LoadFromText(std::string_view text);

private:
    TEntryPtr root_;
};

// The tolerant number reader of the format: leading blanks, an optional
// sign, decimal digits or hexadecimal after "$" or "0x"; reading stops at
// the first character that does not fit (or would overflow) and keeps the
// value so far; an empty text is 0.
std::int32_t ReadTolerantInteger(std::string_view text);
// The valid prefix of a real: sign, digits, ".", digits, exponent; 0 when
// there is none.
long double ReadTolerantReal(std::string_view text);

}  // namespace vqclient
