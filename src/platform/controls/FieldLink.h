#pragma once

#include "platform/engine/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace db {
class Field;
class Table;
} // namespace db

namespace platform {

// What a single-field control needs of its data source: the field of the current record, the
// moments to show it anew, and the moment to hand over what the user typed. The control keeps
// the text; the link keeps whether that text is the user's own, not yet handed to the field.
class FieldLink : public QObject {
    Q_OBJECT

public:
    explicit FieldLink(QObject* parent = nullptr);

    // Both throw platform::Error when the table is open and has no field of that name, as
    // binding a control to a field that is not there is a mistake in the window's code.
    void setDataSource(db::DataSource* source);
    void setFieldName(const QString& name);
    db::DataSource* dataSource() const { return source_; }
    QString fieldName() const { return fieldName_; }

    // A control that need not show anything while hidden (in a window that is opened now and
    // then) follows the record only while it is shown: until then field() is null, so it shows
    // nothing, holds no copy of the value and tells screen readers of no change; it is asked to
    // show the field when it is shown again. Text the user typed is kept while hidden.
    void setShownOnlyWhileVisible(QWidget* control);

    // Null while unbound, while the table is closed, when it has no such field, or while the
    // control is hidden and follows the record only while shown.
    db::Field* field() const;
    bool editing() const;

    // Puts the record into editing before the control lets a keystroke change its text. While
    // the table changes state for this, the control is not told to show the field anew, which
    // would wipe out the keystroke. False when the record cannot be edited.
    bool startEditing();

    bool modified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    // Hands the typed text to the field when there is any; throws what the field throws.
    void handOver(const QString& text);

signals:
    // The record, the table's state or this field's value changed: show the field anew. The
    // typed text, if any, is forgotten by then.
    void showRequested();
    // The record is about to be posted: hand over the typed text now.
    void handOverRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<db::DataSource> source_;
    QString fieldName_;
    QPointer<QWidget> onlyWhileVisible_;
    bool modified_ = false;
    bool quiet_ = false;

    bool held() const;
    db::Table* activeTable() const;
    void requireField() const;
    void onRecordChanged();
    void onFieldChanged(db::Field* changed);
};

} // namespace platform
