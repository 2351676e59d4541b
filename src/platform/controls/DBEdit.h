#pragma once

#include <QLineEdit>

namespace db {
class DataSource;
}

namespace platform {

class FieldLink;

// A one-line edit bound to one field of a data source's current record.
//
// The text changes only when the value shown changes, so textChanged fires only for a real
// change and never when the next record holds the same value. The user's typing first puts the
// record into editing (a keystroke that cannot start editing is dropped) and reaches the field
// when the user leaves the edit or the record is posted, not at each key.
class DBEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    // Binding while the table is open shows the value at once. Both throw platform::Error when
    // the open table has no field of the name given.
    void setDataSource(db::DataSource* source);
    void setDataField(const QString& fieldName);
    db::DataSource* dataSource() const;
    QString dataField() const;

    // For a control in a window opened now and then: while hidden it shows nothing and follows
    // no record (no copy of the value, nothing told to screen readers); shown, it shows the
    // current record. Typed text is kept while hidden.
    void setValueOnlyWhenShown(bool on);

    // Whether the text shown was typed and not yet handed to the field.
    bool hasPendingEdit() const;
    // Hands typed text to the field now; throws what the field throws.
    void updateRecord();
    // Drops typed text and shows the field's value again.
    void reset();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FieldLink* link_;

    void showField();
    void onTextEdited();
};

} // namespace platform
