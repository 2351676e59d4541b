#include "editor/Unit2.h"

#include "catalogue/Unit1.h"
#include "films/CatalogueLayout.h"
#include "films/MediaFiles.h"
#include "helpers/TextHelpers.h"
#include "platform/core/Error.h"
#include "platform/engine/DataSource.h"
#include "platform/engine/Table.h"
#include "platform/picture/Bitmap.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/Look.h"
#include "platform/services/MessageBox.h"
#include "platform/services/Shell.h"
#include "startup/Resources.h"
// The generated code names its window parameter like the window's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit2.h"
#pragma GCC diagnostic pop

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>

TForm2* Form2 = nullptr;

namespace {

const QString kNoNameMessage = QStringLiteral("Error#02 Введите новое имя файла");
const QString kPicturePresentMessage = QStringLiteral("Error#03 Copy Failed");
const QString kCopyFailedMessage = QStringLiteral("Error#01 Copy Failed");
const QString kEmptyPictureMessage = QStringLiteral("Error#04 The picture file is empty");
const QString kNotABitmapMessage = QStringLiteral("Error#05 Bitmap image is not valid");

// A rename that went wrong; the user has been told why.
constexpr int kRenameFailed = 1;
// Labels are narrowed at most this far (per cent of the normal width) to fit their bounds.
constexpr int kNarrowestStretch = 75;

// The main window binds the same fields first and reports a field the catalogue lacks; the
// editor leaves its control for that field unbound rather than report the same failure again.
bool catalogueHasField(db::DataSource* source, const QString& field) {
    const db::Table* table = source->dataSet();
    return !table || !table->active() || table->findField(field);
}

// The labels' bounds fit their texts in the font the window was drawn for; where a wider
// substitute stands in for it, a text is narrowed just enough to fit instead of being cut off.
void fitTextToBounds(QLabel* label) {
    QFont font = label->font();
    for (int stretch = 100; stretch >= kNarrowestStretch; --stretch) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(label->text()) < label->width()) {
            break;
        }
    }
    if (font.stretch() != 100) {
        label->setFont(font);
    }
}

// Whether the window could show the file as a film's picture: it reads pictures with the
// bounded bitmap reader, so a file that reader refuses would only ever bring its error box.
bool isShowableBitmap(const QString& path) {
    try {
        platform::readBitmap(path);
        return true;
    } catch (const platform::Error&) {
        return false;
    }
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TForm2>()) {
    LoadProgramResources();
    ui_->setupUi(this);
    applyLook();
    OpenPictureDialog1.setFilter(QStringLiteral("Bitmaps (*.bmp)|*.bmp"));
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    Create_();
}

TForm2::~TForm2() = default;

void TForm2::applyLook() {
    setFixedSize(341, 357);
    setFont(platform::namedFont(QStringLiteral("MS Sans Serif"), 11));
    platform::setWindowColor(this, platform::clBtnFace());
    for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4}) {
        fitTextToBounds(label);
    }
    for (QWidget* control :
         {static_cast<QWidget*>(ui_->DBGrid1), static_cast<QWidget*>(ui_->DBEdit1),
          static_cast<QWidget*>(ui_->DBEdit2), static_cast<QWidget*>(ui_->DBMemo1)}) {
        platform::setControlColor(control, platform::clBtnFace());
    }
    ui_->DBNavigator1->setHints(
        {QStringLiteral("Перейти в начало"), QStringLiteral("Предыдущая запись"),
         QStringLiteral("Следующая запись"), QStringLiteral("Перейти в конец"),
         QStringLiteral("Вставить запись"), QStringLiteral("Удалить запись"),
         QStringLiteral("Редактировать запись"), QStringLiteral("Ок"),
         QStringLiteral("Отменить редактирование"), QStringLiteral("Обновить")});
    ui_->DBGrid1->setCellEditorAccessibleName(QStringLiteral("Название фильма"));
    platform::centerOnScreen(this);
}

// Window creation: every control works on the main window's data source, so the editor and the
// main window always show the same record.
void TForm2::Create_() {
    platform::guarded([this] {
        if (!Form1) {
            return; // the main window comes first; without it there is nothing to bind to
        }
        db::DataSource* const source = Form1->DataSource1;
        const auto bind = [source](auto* control, const QString& field) {
            if (catalogueHasField(source, field)) {
                control->setDataSource(source);
                control->setDataField(field);
            }
        };
        // The editor is opened now and then. While it is hidden its controls follow nothing:
        // they cost nothing (a long description is not held once more) and tell screen readers
        // of no change while the user browses in the main window.
        ui_->DBEdit1->setValueOnlyWhenShown(true);
        ui_->DBEdit2->setValueOnlyWhenShown(true);
        ui_->DBMemo1->setValueOnlyWhenShown(true);
        ui_->DBNavigator1->setStatesOnlyWhenShown(true);
        bind(ui_->DBEdit1, films::kGenreField);
        bind(ui_->DBEdit2, films::kMediaField);
        bind(ui_->DBMemo1, films::kDescriptionField);
        ui_->DBGrid1->setRowsOnlyWhenShown(true);
        ui_->DBGrid1->setDataSource(source);
        ui_->DBGrid1->addColumn(films::kTitleField);
        ui_->DBNavigator1->setDataSource(source);
    });
}

// Picture import: a bitmap the user picks is copied into the media folder and renamed to the
// current film's media name, as typed in the edit (posted or not). No field changes: the main
// window shows the picture once the record's media name changes.
void TForm2::SpeedButton1Click() {
    platform::guarded([this] {
        // A catalogue that cannot be changed takes no pictures either: said once, before the
        // user has chosen a file for nothing.
        if (Form1 && Form1->Table1->active()) {
            Form1->Table1->checkCanModify();
        }
        const QString mediaName = ui_->DBEdit2->text();
        if (!isPlainFileName(mediaName)) {
            platform::showMessage(kNoNameMessage);
            return;
        }
        if (!OpenPictureDialog1.execute(this)) {
            return;
        }
        const QString chosen = OpenPictureDialog1.fileName();
        const QString folder = films::mediaFolder() + QLatin1Char('/');
        const QString picture = folder + mediaName + films::kPictureExtension;
        // Checked before anything is copied, so that a refused import leaves no stray file.
        if (!FileMissing(picture)) {
            platform::showMessage(kPicturePresentMessage);
            return;
        }
        // An empty file would become a picture that shows nothing but an error.
        if (QFileInfo(chosen).isFile() && QFileInfo(chosen).size() == 0) {
            platform::showMessage(kEmptyPictureMessage);
            return;
        }
        // Another format (its name typed into the dialog) or a damaged bitmap.
        if (QFileInfo(chosen).isFile() && !isShowableBitmap(chosen)) {
            platform::showMessage(kNotABitmapMessage);
            return;
        }
        QString reason;
        if (!ShellCopyFile(chosen, folder, &reason)) {
            platform::showMessage(reason.isEmpty()
                                      ? kCopyFailedMessage
                                      : kCopyFailedMessage + QStringLiteral(": ") + reason);
            return;
        }
        QString chosenName;
        FileNameOfPath(chosen, 1, chosenName);
        // A failed rename has told the user why; the copy stays under the chosen file's name.
        ShellRenameFile(this, folder + chosenName, picture, false);
    });
}

bool ShellCopyFile(const QString& Source, const QString& DestFolder, QString* Reason) {
    const platform::FileOpResult result = platform::copyFileToFolder(Source, DestFolder);
    if (Reason) {
        *Reason = result.systemReason;
    }
    return result.ok;
}

int ShellRenameFile(QWidget* Owner, const QString& From, const QString& To,
                    bool RenameOnCollision) {
    // The message box is centred on the screen and blocks every window: it needs no owner.
    Q_UNUSED(Owner)
    if (QDir::cleanPath(From) == QDir::cleanPath(To)) {
        return 0; // the file has that name already
    }
    QString target = To;
    if (RenameOnCollision && platform::nameTaken(To)) {
        const QString freeName = freeNameLike(To);
        if (!freeName.isEmpty()) {
            target = freeName;
        }
    }
    const platform::FileOpResult result = platform::renameFile(From, target);
    if (!result.ok) {
        platform::showMessage(result.error);
        return kRenameFailed;
    }
    return 0;
}
