#pragma once

#include <QString>

class QWidget;

namespace platform {

// A file dialog component: settings first, then execute(); the chosen file in fileName().
// Filters are written "Description|*.ext" as the window descriptions write them.
class FileDialog {
public:
    enum class Kind { Save, OpenPicture };
    explicit FileDialog(Kind kind) : kind_(kind) {}

    void setTitle(const QString& title) { title_ = title; }
    QString title() const { return title_; }
    void setFileName(const QString& name) { fileName_ = name; }
    QString fileName() const { return fileName_; }
    void setDefaultExt(const QString& ext) { defaultExt_ = ext; }
    QString defaultExt() const { return defaultExt_; }
    void setFilter(const QString& filter) { filter_ = filter; }
    QString filter() const { return filter_; }

    // Runs the dialog modally; false when the user cancels. A save dialog never asks before
    // an existing file is chosen.
    bool execute(QWidget* owner);

private:
    Kind kind_;
    QString title_;
    QString fileName_;
    QString defaultExt_;
    QString filter_;
};

// "TXT|*.txt|All|*.*" -> "TXT (*.txt);;All (*.*)"
QString qtNameFilters(const QString& filter);

} // namespace platform
