#pragma once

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

    QString shownText() const;
    void showField();
    void onContentsChanged();
};

} // namespace platform
