// The window's file and folder choosers, answered through Qt's own dialog widgets: where each
// starts (the folder last chosen with it, the user's removable-media folder for a drive) and
// the firmware file filter, which is shown as "Binary File(*.bin)" and lists every file.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/qt_dialogs.h"

namespace fs = std::filesystem;
using ql::app::DialogChoosers;
using ql::app::RemovableMediaFolder;

namespace {

// What a chooser's dialog showed when it opened.
struct Seen {
  QString directory;
  QString filterShown;
  QStringList patterns;
};

// Answers the next modal file dialog with `answer` (accepted) and notes what it showed.
void AnswerNextDialog(const QString& answer, Seen& seen) {
  QTimer::singleShot(0, [answer, &seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) qFatal("no file dialog open");
    seen.directory = dialog->directory().absolutePath();
    if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
      seen.filterShown = combo->currentText();
    }
    if (auto* model = dialog->findChild<QFileSystemModel*>()) seen.patterns = model->nameFilters();
    dialog->selectFile(answer);
    QMetaObject::invokeMethod(dialog, "accept");  // protected in QFileDialog, a slot in QDialog
  });
}

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

QString Q(const fs::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace

class ChoosersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

  void removableMediaFolder_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("present");  // folders made under the root
    QTest::addColumn<QString>("found");        // under the root; empty: none
    QTest::newRow("Debian's /media/user")
        << "tech" << QStringList{"media/tech", "run/media/tech"} << "media/tech";
    QTest::newRow("/run/media/user elsewhere")
        << "tech" << QStringList{"run/media/tech"} << "run/media/tech";
    QTest::newRow("another user's folder only") << "tech" << QStringList{"media/ann"} << "";
    QTest::newRow("neither") << "tech" << QStringList{} << "";
    QTest::newRow("no user") << "" << QStringList{"media"} << "";
    QTest::newRow("a path is no name") << "../tech" << QStringList{"media/tech", "tech"} << "";
  }
  void removableMediaFolder() {
    QFETCH(QString, user);
    QFETCH(QStringList, present);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    for (const QString& folder : present) fs::create_directories(root / folder.toStdString());
    const auto folder = RemovableMediaFolder(user.toStdString(), root);
    if (found.isEmpty()) {
      QVERIFY(!folder.has_value());
    } else {
      QVERIFY(folder.has_value());
      QCOMPARE(Q(*folder), Q(root / found.toStdString()));
    }
  }

  // The firmware chooser starts where the last file was chosen, and its one filter entry
  // reads "Binary File(*.bin)" while listing every file.
  void fileChooserStartsInTheFolderLastUsed() {
    QTemporaryDir dir;
    const fs::path first = fs::path(dir.path().toStdString()) / "one" / "DK_FW.bin";
    const fs::path second = fs::path(dir.path().toStdString()) / "two" / "notes.txt";
    Touch(first);
    Touch(second);
    DialogChoosers choosers;
    Seen seen;
    AnswerNextDialog(Q(first), seen);
    QCOMPARE(choosers.ChooseFile(nullptr), std::optional<fs::path>(first));
    QCOMPARE(seen.directory, QDir::currentPath());
    QCOMPARE(seen.filterShown, QString("Binary File(*.bin)"));
    QCOMPARE(seen.patterns, QStringList{"*"});

    AnswerNextDialog(Q(second), seen);
    QCOMPARE(choosers.ChooseFile(nullptr), std::optional<fs::path>(second));
    QCOMPARE(seen.directory, Q(first.parent_path()));
    AnswerNextDialog(Q(second), seen);
    choosers.ChooseFile(nullptr);
    QCOMPARE(seen.directory, Q(second.parent_path()));
  }

  // The log folder chooser starts in the folder last chosen; the drive chooser does not
  // follow it, and starts in the user's removable-media folder.
  void folderAndDriveChoosers() {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path logs = root / "logs";
    const fs::path media = root / "media" / "tech";
    const fs::path drive = media / "USB0";
    fs::create_directories(logs);
    fs::create_directories(drive);
    const QByteArray user = qgetenv("USER");
    qputenv("USER", "tech");
    DialogChoosers choosers(root);
    Seen seen;
    AnswerNextDialog(Q(logs), seen);
    QCOMPARE(choosers.ChooseFolder(nullptr, "Logs"), std::optional<fs::path>(logs));
    QCOMPARE(seen.directory, QDir::currentPath());
    AnswerNextDialog(Q(logs), seen);
    choosers.ChooseFolder(nullptr, "Logs");
    QCOMPARE(seen.directory, Q(logs));

    AnswerNextDialog(Q(drive), seen);
    const auto chosen = choosers.ChooseDrive(nullptr, "Drive");
    qputenv("USER", user);
    QCOMPARE(chosen, std::optional<fs::path>(drive));
    QCOMPARE(seen.directory, Q(media));
  }
};

QTEST_MAIN(ChoosersTest)
#include "choosers_test.moc"
