#pragma once

#include "platform/engine/DataSource.h"
#include "platform/engine/Database.h"
#include "platform/engine/Table.h"
#include "platform/services/FileDialogs.h"

#include <QMainWindow>
#include <memory>

class QProgressBar;

namespace Ui {
class TForm1;
}

// The main window: the title list, the current film's genre, description, picture and video,
// the title search, and the commands of the menu and tool bar. It owns the catalogue's only
// connection, table and data source, which every other window binds to.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Catalogue components.
    db::Database* Database1;
    db::Table* Table1;
    db::DataSource* DataSource1;
    platform::FileDialog SaveDialog1{platform::FileDialog::Kind::Save};

    // The window description's controls, by their names.
    Ui::TForm1* ui() const { return ui_.get(); }

    // Starts reading the catalogue on another thread, for Creat_ to find it done: called while
    // the splash window waits, before the window exists.
    static void OpenCatalogueAhead();

    // Event handlers.
    void Creat_();
    void showOpeningNote();
    void ChangeEdit();
    void ChangeIMG();
    void N2Click();
    void N4Click();
    void N6Click();
    void N8Click();
    void N9Click();
    void N10Click();
    void N11Click();

    // The status bar's progress bar, which the genre filter walks while it works.
    QProgressBar* progressBar() const;

    // The current film's picture, or none.
    void showPicture(const QString& path);
    // The play command: menu item and tool button, always switched together.
    void setPlayCommandEnabled(bool enabled);

    // Status bar text for the number of records in the table.
    static QString recordCountText(int records);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TForm1> ui_;

    void applyLook();
    void connectCommands();
    int countPanelWidth() const;
    void moveProgressBarIntoStatusBar();
    void showRecordCount();
    QString currentImg() const;
};

// The main window's one instance, set while the program starts.
extern TForm1* Form1;
