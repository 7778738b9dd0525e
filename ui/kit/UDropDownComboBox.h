// A combo box that says when its list is about to open, so the list can be filled on demand.
#pragma once

#include <QComboBox>

namespace ostrella::ui {

class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDropDownComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
    void showPopup() override {
        emit aboutToShowPopup();
        QComboBox::showPopup();
    }

signals:
    void aboutToShowPopup();
};

}  // namespace ostrella::ui
