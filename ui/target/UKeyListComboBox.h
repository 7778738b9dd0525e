// A drop-down list whose entries are ticked rather than chosen: the update key of a table, where
// several fields make a composite key. Its text is the ticked names joined with ",".
#pragma once

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

namespace ostrella::ui {

class TKeyListComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TKeyListComboBox(QWidget* parent = nullptr);

    // Replaces the entries (none ticked).
    void SetNames(const QStringList& names);
    QStringList Names() const;
    // The ticked names joined with "," in list order.
    QString CheckedText() const;
    // Ticks exactly the names of a ","-joined text that are in the list (compared without
    // regard to case).
    void SetCheckedText(const QString& text);
    // Ticks or unticks entry `row` as the user would (keysChanged is emitted).
    void Toggle(int row);

    void hidePopup() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The ticked entries changed by the user.
    void keysChanged();

private:
    void ShowText();
    QStandardItemModel* m_model;
};

}  // namespace ostrella::ui
