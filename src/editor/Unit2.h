#pragma once

#include "platform/services/FileDialogs.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

// The record editor: records are added, edited, deleted and browsed here, on the main window's
// data source, so both windows always show the same record. The button beside the media name
// imports a bitmap as the current film's picture.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    platform::FileDialog OpenPictureDialog1{platform::FileDialog::Kind::OpenPicture};

    // The window description's controls, by their names.
    Ui::TForm2* ui() const { return ui_.get(); }

    // Event handlers.
    void Create_();
    void SpeedButton1Click();

private:
    std::unique_ptr<Ui::TForm2> ui_;

    void applyLook();
};

// Copies one file into a folder under its own name; true on success. A file of that name
// already in the folder is never replaced: the copy fails instead. On failure `Reason`, when
// given, receives the system's words for the cause ("Permission denied", "File exists").
bool ShellCopyFile(const QString& Source, const QString& DestFolder, QString* Reason = nullptr);

// Renames one file; 0 on success. An existing file is never replaced: the rename fails, or, with
// RenameOnCollision, the file gets the first free name of the form "name (2).ext". A failure is
// shown to the user in the operation's own words before the call returns a code other than 0.
int ShellRenameFile(QWidget* Owner, const QString& From, const QString& To, bool RenameOnCollision);

extern TForm2* Form2;
