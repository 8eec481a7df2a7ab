// TContents: the tree view of a course's contents. The model
// (TContentsModel) holds the tree and its state; the view shows it with the
// ten state images and mirrors it both ways: operations on the view change
// the model and then show it, and the user's expanding, collapsing and
// selecting reach the model at once.
#pragma once

#include <QTreeWidget>
#include <array>
#include <map>
#include <string_view>
#include <unordered_map>

#include "school/core/TContentsModel.h"

namespace vqschool {

class TContents : public QTreeWidget {
public:
    explicit TContents(QWidget* parent = nullptr);
    ~TContents() override;

    TContentsModel& Model() { return model_; }
    const TContentsModel& Model() const { return model_; }

    // Loads the model and shows it; a missing file or a bad group shows the
    // error in a message box with an OK button and leaves the tree empty.
    bool LoadFromFile(std::string_view name, std::uint8_t kind);
    // Builds the rows anew from the model.
    void Rebuild();
    // Shows the model's state images, expansion and selection.
    void ShowModelState();

    void SelectTheme(int theme, int subTheme);
    void SelectSubTheme(int n);
    void OpenTheme(int n, bool select, bool toFirstOpen);
    void MarkForPractice(TCourseUser& user);
    void MarkForStatistics(TCourseUser& user);
    // Brings the selected row into view.
    void ScrollToSelection();

    QTreeWidgetItem* ItemOf(const TContentsNode* node) const;
    TContentsNode* NodeOf(const QTreeWidgetItem* item) const;
    // The state image (0..9), 16 x 16, transparent where the mask colour was.
    const QImage& StateImage(int index) const { return images_[static_cast<std::size_t>(index)]; }

private:
    void AddRows(QTreeWidgetItem* parent, const std::vector<std::unique_ptr<TContentsNode>>& nodes);
    void ShowNode(QTreeWidgetItem* item, const TContentsNode* node);
    const QIcon& IconOf(int state, int overlay);

    TContentsModel model_;
    std::array<QImage, ciImageCount> images_;
    std::map<std::pair<int, int>, QIcon> icons_;
    std::unordered_map<const TContentsNode*, QTreeWidgetItem*> items_;
    bool showing_ = false;  // the view follows the model: no echo back
};

}  // namespace vqschool
