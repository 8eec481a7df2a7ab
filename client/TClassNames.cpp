// Loading and saving the classification names.
#include "client/TClassNames.h"

#include <exception>
#include <iostream>

#include "chess/CommonX.h"
#include "client/TRegistry.h"

namespace vqclient {
namespace {

// Keeps the classification names in memory and mirrors them in one key-tree file. The constructor
// sets the defaults, then Load replaces them; when Load throws inside, it puts the defaults back,
// so an object starts out usable. The destructor calls Save, which writes the same entry names
// Load looks for, so the two must change together. The first live object also serves as the
// program-wide one through global_.
constexpr const char* kBuiltInNames[] = {"Best game",
                                         "Novelty",
                                         "Strategy",
                                         "Tactics",
                                         "Attack",
                                         "Defense",
                                         "Sacrifice",
                                         "Decided tournament",
                                         "Opening plan",
                                         "Pawn structure",
                                         "Material",
                                         "Piece play",
                                         "Endgame",
                                         "Tactical blunder",
                                         "Strategical blunder",
                                         "Tablabases analysis",
                                         "6 piece endings",
                                         "Difficulty level",
                                         "No alternatives",
                                         "Alternative move",
                                         "Computer analysis warning",
                                         "User"};
// One below kFreeBelow, so it counts as free, while -2 in slot 0 does not.
constexpr std::int32_t kFreeSlot = -3;

}  // namespace

// A plain pointer that owns nothing; the object it points to clears it.
TClassNames* TClassNames::global_ = nullptr;

std::string TClassNames::DefaultFileName() {
    return vqchess::GetProgramFolder() + "classes.ini";
}

TClassNames::TClassNames(std::string fileName) : fileName_(std::move(fileName)) {
    SetDefaults();
    Load();
    if (global_ == nullptr) global_ = this;
}

// An exception leaving a destructor would end the program, so a failed Save ends here as a
// message. Another object still alive does not take over as the global one.
TClassNames::~TClassNames() {
    if (global_ == this) global_ = nullptr;
    try {
        Save();
    } catch (const std::exception& e) {
        std::cerr << "classes: " << e.what() << '\n';
    }
}

// The numbers follow the order of the table: "Best game" is 0 and "User" is 21. Moving a name
// would change its number.
void TClassNames::SetDefaults() {
    Items.clear();
    std::int32_t number = 0;
    for (const char* name : kBuiltInNames) Items.push_back({name, number++});
    // Must stay the number of the last built-in name.
    MaxIndex = 21;
    ActiveClasses.fill(kFreeSlot);
    // Slots 1 to 3 take classes 0 to 2; slots 4 to 31 keep the free value.
    ActiveClasses[0] = -2;
    ActiveClasses[1] = 0;
    ActiveClasses[2] = 1;
    ActiveClasses[3] = 2;
}

void TClassNames::Load() {
    try {
        Items.clear();
        const TRegistry tree(fileName_);
        const TEntry& root = tree.Root();
        // Pairs are read from 0 up to the first gap: with Entry0, Entry1 and Entry3 in the file,
        // two names are loaded.
        for (int i = 0;; ++i) {
            const TEntry* name = root.Find("Entry" + std::to_string(i), ekString);
            const TEntry* number = root.Find("Index" + std::to_string(i), ekInteger);
            if (name == nullptr || number == nullptr) break;
            Items.push_back({name->GetStringValue(), number->IntValue});
        }
        MaxIndex = root.Find("MaxIndex", ekInteger, true)->IntValue;
        if (const TEntry* e = root.Find("hClass", ekInteger)) hClass = e->IntValue;
        if (const TEntry* e = root.Find("vClass", ekInteger)) vClass = e->IntValue;
        const std::vector<std::uint8_t>& bytes = root.Find("ActiveClasses", ekBytes, true)->Bytes;
        // A short block fills the slots it holds whole; the rest are free.
        ActiveClasses.fill(kFreeSlot);
        // With a block of 10 bytes slots 0 and 1 are read; slot 2 would need 12.
        for (std::size_t slot = 0; slot < ActiveClasses.size() && slot * 4 + 4 <= bytes.size(); ++slot) {
            const std::uint8_t* b = bytes.data() + slot * 4;
            // Low byte first: FE FF FF FF gives -2. Widening before the shift keeps the top byte
            // out of the sign bit of an int.
            ActiveClasses[slot] = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
        }
    } catch (const std::exception&) {
        SetDefaults();
    }
}

// Starts from an empty tree, so names removed from Items leave no old pairs behind.
void TClassNames::Save() const {
    TRegistry tree;
    TEntry& root = tree.Root();
    for (std::size_t i = 0; i < Items.size(); ++i) {
        root.SetString("Entry" + std::to_string(i), Items[i].Name);
        root.SetInteger("Index" + std::to_string(i), Items[i].Number);
    }
    root.SetInteger("MaxIndex", MaxIndex);
    root.SetInteger("hClass", hClass);
    root.SetInteger("vClass", vClass);
    std::array<std::uint8_t, kSlots * 4> bytes;
    for (std::size_t slot = 0; slot < ActiveClasses.size(); ++slot) {
        const auto v = static_cast<std::uint32_t>(ActiveClasses[slot]);
        for (std::size_t k = 0; k < 4; ++k) bytes[slot * 4 + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    root.SetBytes("ActiveClasses", bytes.size(), bytes.data());
    tree.SaveToFile(fileName_);
}

}  // namespace vqclient
