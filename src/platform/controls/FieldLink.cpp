/*
 * Binds a control to one named field of a data source's table and tracks whether the control holds
 * typed text not yet handed over. The source's data-set, state and destroyed signals reach
 * onRecordChanged, which drops that flag and asks the control to show the field. A field change
 * does this only for the bound field, and a request to update the record is passed on as
 * handOverRequested. startEditing mutes these reactions while the source goes into editing.
 * handOver writes the text only while the table is editing.
 */
#include "platform/controls/FieldLink.h"

#include "platform/engine/DataSource.h"
#include "platform/engine/Field.h"
#include "platform/engine/Table.h"

#include <QEvent>
#include <QScopedValueRollback>

namespace platform {

FieldLink::FieldLink(QObject* parent) : QObject(parent) {}

void FieldLink::setDataSource(db::DataSource* source) {
    // Returning here keeps the connections from being made twice.
    if (source_ == source) {
        return;
    }
    if (source_) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source) {
        connect(source, &db::DataSource::dataSetChanged, this, &FieldLink::onRecordChanged);
        connect(source, &db::DataSource::stateChanged, this, &FieldLink::onRecordChanged);
        connect(source, &db::DataSource::fieldChanged, this, &FieldLink::onFieldChanged);
        connect(source, &db::DataSource::updateRecordRequested, this,
                &FieldLink::handOverRequested);
        connect(source, &QObject::destroyed, this, &FieldLink::onRecordChanged);
    }
    // Called only for what fieldByName does with the name; its result is dropped.
    requireField();
    onRecordChanged();
}

void FieldLink::setFieldName(const QString& name) {
    fieldName_ = name;
    requireField();
    onRecordChanged();
}

db::Table* FieldLink::activeTable() const {
    db::Table* table = source_ ? source_->dataSet() : nullptr;
    return table && table->active() ? table : nullptr;
}

void FieldLink::setShownOnlyWhileVisible(QWidget* control) {
    if (onlyWhileVisible_) {
        onlyWhileVisible_->removeEventFilter(this);
    }
    onlyWhileVisible_ = control;
    if (control) {
        control->installEventFilter(this);
    }
    onRecordChanged();
}

// Typed text keeps the control bound, so that a post made while its window is hidden still
// hands that text over.
bool FieldLink::held() const {
    // A hidden control with no typed text is given no field, so it shows the empty value.
    return onlyWhileVisible_ && !onlyWhileVisible_->isVisible() && !modified_;
}

// Shown again: the control shows the current record. Hidden: it lets go of what it showed.
bool FieldLink::eventFilter(QObject* watched, QEvent* event) {
    // Only a control without typed text is re-shown, and not while startEditing runs.
    if (watched == onlyWhileVisible_ && !quiet_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide) && !modified_) {
        emit showRequested();
    }
    return QObject::eventFilter(watched, event);
}

db::Field* FieldLink::field() const {
    db::Table* table = activeTable();
    return table && !fieldName_.isEmpty() && !held() ? table->findField(fieldName_) : nullptr;
}

bool FieldLink::editing() const {
    db::Table* table = activeTable();
    return table &&
           (table->state() == db::DataSetState::Edit || table->state() == db::DataSetState::Insert);
}

void FieldLink::requireField() const {
    if (db::Table* table = activeTable(); table && !fieldName_.isEmpty()) {
        table->fieldByName(fieldName_);
    }
}

bool FieldLink::startEditing() {
    if (!source_ || !field()) {
        return false;
    }
    // Without quiet_, the state change that edit() causes would clear the modified flag and
    // re-show the field in the middle of the key press or text change that started editing.
    QScopedValueRollback quiet(quiet_, true);
    return source_->edit();
}

void FieldLink::handOver(const QString& text) {
    db::Field* target = field();
    if (!modified_ || !target || !editing()) {
        return;
    }
    target->setAsString(text);
    // Cleared so that a second hand-over writes nothing.
    modified_ = false;
}

void FieldLink::onRecordChanged() {
    if (quiet_) {
        return;
    }
    // A moved record or a state change drops any typed text.
    modified_ = false;
    emit showRequested();
}

void FieldLink::onFieldChanged(db::Field* changed) {
    // A null pointer or another field leaves the control as it is.
    if (changed && changed == field()) {
        onRecordChanged();
    }
}

} // namespace platform
