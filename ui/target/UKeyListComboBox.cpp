// A drop-down list of tickable names.
#include "ui/target/UKeyListComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

namespace ostrella::ui {

TKeyListComboBox::TKeyListComboBox(QWidget* parent) : QComboBox(parent), m_model(new QStandardItemModel(this)) {
    setModel(m_model);
    // An editable box shows a free text (the joined names); typing is off.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The filters on the viewport (clicks) and the view (keys) turn choosing an entry into ticking
    // it. See eventFilter.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    // Activating an entry makes QComboBox put that entry's text in the line edit, so the joined
    // text is shown again afterwards.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { ShowText(); });
}

void TKeyListComboBox::SetNames(const QStringList& names) {
    m_model->clear();
    for (const QString& name : names) {
        auto* item = new QStandardItem(name);
        // The entries are checkable but not selectable, so the popup shows a tick rather than a
        // selected row.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        m_model->appendRow(item);
    }
    // No entry is current after a reset. The text is rebuilt from the ticks, which are all empty,
    // and keysChanged is not emitted.
    setCurrentIndex(-1);
    ShowText();
}

QStringList TKeyListComboBox::Names() const {
    QStringList names;
    for (int i = 0; i < m_model->rowCount(); ++i) names << m_model->item(i)->text();
    return names;
}

QString TKeyListComboBox::CheckedText() const {
    QStringList ticked;
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (m_model->item(i)->checkState() == Qt::Checked) ticked << m_model->item(i)->text();
    return ticked.join(QLatin1Char(','));
}

void TKeyListComboBox::SetCheckedText(const QString& text) {
    QStringList wanted;
    // Parts are trimmed and empty parts dropped. For example, " id , Name" against {ID, name,
    // code} ticks ID and name. Names not in the list are ignored, and keysChanged is not emitted.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) wanted << part.trimmed();
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const bool on = wanted.contains(m_model->item(i)->text(), Qt::CaseInsensitive);
        m_model->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    ShowText();
}

void TKeyListComboBox::Toggle(int row) {
    QStandardItem* item = m_model->item(row);
    // An out-of-range row, such as -1 when Space is pressed with no current entry, gives a null
    // item, and then nothing changes or is emitted.
    if (item == nullptr) return;
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    ShowText();
    emit keysChanged();
}

void TKeyListComboBox::ShowText() {
    const QString text = CheckedText();
    lineEdit()->setText(text);
    setToolTip(text);
}

void TKeyListComboBox::hidePopup() {
    QComboBox::hidePopup();
    // Closing the popup can reset the line edit text, so the joined names are put back.
    ShowText();
}

bool TKeyListComboBox::eventFilter(QObject* watched, QEvent* event) {
    // A click or Space on an entry ticks it and keeps the list open for the next one.
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid()) Toggle(index.row());
        // Every release on the viewport is swallowed, even outside an entry, so the popup does not
        // close after a tick.
        return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            Toggle(view()->currentIndex().row());
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace ostrella::ui
