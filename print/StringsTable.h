// The in-memory table the page printer prints: TObjectRing (a growable
// array of object pointers), TStrings2D (rows of strings, each string able
// to carry an object), TStringsTable (column widths and row heights in
// printer pixels) and TCellAttribute (a cell's font, colours and borders).
// Reads outside the ring, the rows, the columns, the widths or the heights
// give null, an empty text or 0; writes there do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace vqprint {

class TPageCanvas;

// The root of what a ring or a cell holds.
class TObject {
public:
    virtual ~TObject() = default;
};

class TObjectRing : public TObject {
public:
    explicit TObjectRing(bool ownsObjects = false);
    ~TObjectRing() override;
    TObjectRing(const TObjectRing&) = delete;
    TObjectRing& operator=(const TObjectRing&) = delete;

    int Capacity() const { return static_cast<int>(items_.size()); }
    int GrowthStep() const { return growthStep_; }
    int Count() const { return count_; }
    bool OwnsObjects() const { return owns_; }

    void Grow();
    int Add(TObject* object);
    TObject* Get(int index) const;
    void Put(int index, TObject* object);
    void Delete(int index);

private:
    std::vector<TObject*> items_;
    int growthStep_ = 4;
    int count_ = 0;
    bool owns_;
};

// One row: strings that accept duplicates, each with an object.
class TStringRow : public TObject {
public:
    std::vector<std::string> Strings;
    std::vector<TObject*> Objects;  // not owned
};

class TStrings2D : public TObjectRing {
public:
    TStrings2D() : TObjectRing(true) {}

    int ColCount() const { return colCount_; }
    int RowCount() const { return Count(); }
    virtual void SetColCount(int n);
    virtual void SetRowCount(int n);

    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    TObject* CellObject(int col, int row) const;
    void SetCellObject(int col, int row, TObject* object);

private:
    TStringRow* Row(int row) const;

    int colCount_ = 0;
};

class TStringsTable : public TStrings2D {
public:
    static constexpr int kDefaultColWidth = 60;
    static constexpr int kDefaultRowHeight = 20;

    void SetColCount(int n) override;
    void SetRowCount(int n) override;

    int ColWidth(int i) const;
    int RowHeight(int i) const;
    void SetColWidth(int i, int w);
    void SetRowHeight(int i, int h);
    int TotalWidth() const;
    int TotalHeight() const;

private:
    std::vector<int> widths_;
    std::vector<int> heights_;
};

enum TCellBorder : std::uint8_t { cbTop = 1, cbLeft = 2, cbRight = 4, cbBottom = 8 };

class TCellAttribute : public TObject {
public:
    TCellAttribute(std::string fontName, int fontSize, int charset, std::uint8_t fontStyle,
                   vqplatform::TColor background, vqplatform::TColor fontColor, std::uint8_t borders)
        : FontName(std::move(fontName)),
          FontSize(fontSize),
          FontCharset(charset),
          FontStyle(fontStyle),
          FontColor(fontColor),
          Background(background),
          Borders(borders) {}

    // Sets the canvas font's name, charset, size and style where they differ
    // (only with a font name), its colour where it differs, and the brush
    // colour.
    void Apply(TPageCanvas& canvas) const;

    std::string FontName;
    int FontSize;
    int FontCharset;
    std::uint8_t FontStyle;
    vqplatform::TColor FontColor;
    vqplatform::TColor Background;
    std::uint8_t Borders;
};

}  // namespace vqprint
