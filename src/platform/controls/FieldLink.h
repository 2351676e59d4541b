#pragma once

#include "platform/engine/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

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

    // Null while unbound, while the table is closed, or when it has no such field.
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

private:
    QPointer<db::DataSource> source_;
    QString fieldName_;
    bool modified_ = false;
    bool quiet_ = false;

    db::Table* activeTable() const;
    void requireField() const;
    void onRecordChanged();
    void onFieldChanged(db::Field* changed);
};

} // namespace platform
