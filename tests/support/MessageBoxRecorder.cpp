/*
 * Puts a recording answer into its own ModalScript's unscripted slot: each message box's title,
 * text and icon is kept, then the box is dismissed as Esc would.
 */
#include "support/MessageBoxRecorder.h"

namespace testsupport {

MessageBoxRecorder::MessageBoxRecorder() {
    script_.whenUnscripted([this](QWidget* modal) {
        // Modals that are not message boxes are dismissed too but leave no record.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes_.append({box->windowTitle(), box->text(), box->icon()});
        }
        ModalScript::escape()(modal);
    });
}

QStringList MessageBoxRecorder::texts() const {
    QStringList texts;
    for (const Box& box : boxes_) {
        texts << box.text;
    }
    return texts;
}

} // namespace testsupport
