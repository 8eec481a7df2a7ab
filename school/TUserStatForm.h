// The pupils table: every pupil of the users file with rating and success,
// sorted by name, rating or success through three header buttons.
#pragma once

#include <QTableWidget>
#include <array>
#include <string>
#include <vector>

#include "school/TCourseForm.h"

namespace vqschool {

class TCourseData;

class TUserStatForm : public TCourseForm {
public:
    // Runs FormCreate (which fills the table; a users file that does not
    // read throws EUsersFileError).
    TUserStatForm(QWidget* owner, TCourseData& data);

    vqviews::TMyBitBtn* Bt1;
    vqviews::TMyBitBtn* Bt2;
    vqviews::TMyBitBtn* Bt3;
    QTableWidget* sgUsers;
    vqviews::TMyBitBtn* btOK;
    vqviews::TMyBitBtn* btHelp;

    // The grid's rows: name, rating, success (text of the program's code page).
    std::vector<std::array<std::string, 3>> Rows;

    void FormCreate();
    void FillTable();
    // Key 0 name (byte order), 1 rating, 2 success (both read as integers,
    // 0 when not a number); descending for numbers.
    void SortTable(int key);
    void Bt1Click();
    void Bt2Click();
    void Bt3Click();

private:
    void Press(vqviews::TMyBitBtn* pressed, int key);
    void ShowRows();

    TCourseData& data_;
};

// Fills rows from "rating success name" lines (the name up to 255
// characters) and sorts them.
std::vector<std::array<std::string, 3>> PupilRows(const std::vector<std::string>& lines);
void SortPupilRows(std::vector<std::array<std::string, 3>>& rows, int key);

void ShowPupilsTable(QWidget* owner, TCourseData& data);

}  // namespace vqschool
