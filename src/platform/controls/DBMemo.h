#pragma once

#include <QHash>
#include <QPlainTextEdit>

namespace db {
class DataSource;
}

namespace platform {

class FieldLink;

// A multi-line text bound to one field of a data source's current record, with the same
// editing rules as DBEdit. The value is shown with any lone CR or LF as a line break; the text
// the memo holds, and hands to the field, has every line break written as CR LF.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit DBMemo(QWidget* parent = nullptr);
    ~DBMemo() override;

    void setDataSource(db::DataSource* source);
    void setDataField(const QString& fieldName);
    db::DataSource* dataSource() const;
    QString dataField() const;

    // For a control in a window opened now and then: while hidden it shows nothing and follows
    // no record (no copy of the value, nothing told to screen readers); shown, it shows the
    // current record. Typed text is kept while hidden.
    void setValueOnlyWhenShown(bool on);

    // What is shown, every line break as "\r\n".
    QString text() const;

    bool hasPendingEdit() const;
    void updateRecord();
    void reset();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    FieldLink* link_;
    bool showing_ = false;
    // What the value shown was, while the user has not changed what shows: its length and
    // hash tell whether the next value differs without reading the document back, and without
    // keeping a copy of a long value alive once the record lets go of it.
    qsizetype shownLength_ = 0;
    size_t shownHash_ = qHash(QString());
    bool showsValue_ = true; // the empty document shows the empty value
    // Whether a line of the value shown runs over more than one block (see showValue).
    bool splitLines_ = false;

    QString shownText() const;
    void showField();
    void showValue(const QString& value);
    QTextDocument* emptyDocument();
    void layLongValue(QTextDocument* text, const QString& value);
    void swapIn(QTextDocument* text);
    void onContentsChanged();
};

} // namespace platform
