#include "catsync/gui/qt_message_box.h"

#include "catsync/gui/qt_text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace {

QMessageBox::Icon ToQtIcon(CMsgIcon icon) {
    switch (icon) {
    case CMsgIcon::Error:
        return QMessageBox::Critical;
    case CMsgIcon::Warning:
        return QMessageBox::Warning;
    case CMsgIcon::Question:
        return QMessageBox::Question;
    case CMsgIcon::Information:
        return QMessageBox::Information;
    case CMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int CQtMessageBox::MessageBox(const std::string& text, const std::string& caption, CMsgButtons buttons,
                              CMsgIcon icon, int defaultButton) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = m_parent;
    QMessageBox box(ToQtIcon(icon), ToQt(caption), ToQt(text), QMessageBox::NoButton, parent);
    std::vector<std::pair<QMessageBox::StandardButton, int>> order;
    switch (buttons) {
    case CMsgButtons::Ok:
        order = {{QMessageBox::Ok, kAnswerOk}};
        break;
    case CMsgButtons::OkCancel:
        order = {{QMessageBox::Ok, kAnswerOk}, {QMessageBox::Cancel, kAnswerCancel}};
        break;
    case CMsgButtons::YesNo:
        order = {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}};
        break;
    }
    for (const auto& [button, answer] : order)
        box.addButton(button);
    if (defaultButton >= 0 && defaultButton < static_cast<int>(order.size()))
        box.setDefaultButton(order[static_cast<std::size_t>(defaultButton)].first);
    // A box without Cancel or No answers its closing with the first button.
    box.setEscapeButton(box.button(order.size() > 1 ? order.back().first : order.front().first));
    box.exec();
    for (const auto& [button, answer] : order)
        if (box.clickedButton() == box.button(button))
            return answer;
    return order.size() > 1 ? order.back().second : order.front().second;
}
