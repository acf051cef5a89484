// The device driver manager as the host uses it: Setupdesk.so loaded by name
// from the program folder, the user's answers scripted.
#include "plugins/drivermanager/InstallFile.h"
#include "plugins/drivermanager/tests/SetupdeskHost.h"

#include "abi/Messages.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Images.h"
#include "platform/ui/QtText.h"
#include "platform/core/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace kiv::setupdesk;
using namespace kiv::setupdesk::test;
using kiv::ScriptedInteraction;
namespace fs = std::filesystem;

namespace {

// Written in the order and quoting that a save produces, so that the tests can compare the file
// with this text after OK. XYZ has an empty description and no types, which covers the sparse
// case.
const char* const kTwoDrivers =
    "[TQ38UX]\r\nDescript=\"TQ38PX \xb7\xc2\xd5\xe6\xc6\xf7\"\r\nCopyright=\"(C) Kivora\"\r\n"
    "Version=\"1.20\"\r\nLibVersion=\"2.01\"\r\nLibReleaseTime=\"2024\"\r\n"
    "\xc6\xf7\xbc\xfe\xbf\xe2=\"\"\r\nTypeName=\"Models\"\r\nModels=TQ38PX,Q2\r\n"
    "[XYZ]\r\nDescript=\"\"\r\nCopyright=\"\"\r\nVersion=\"0.9\"\r\nLibVersion=\"\"\r\n"
    "LibReleaseTime=\"\"\r\n";

std::string BinFolder() {
    const char* bin = std::getenv("KIV_BIN_DIR");
    return bin ? bin : "";
}

// Taking the array by reference keeps its size, so sizeof gives 64. At most 63 bytes are copied
// into the zeroed field and the last one stays zero.
void SetText(char (&field)[64], const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

QTreeWidget* Tree(QDialog* d) {
    return d->findChild<QTreeWidget*>("11001");
}
// The buttons are found by object name: 11002 adds a driver from an install file, 11003 removes
// the current one, 11007 makes it active and 11008 ends the dialog with OK. A missing button fails
// the test but leaves only this function; the caller goes on.
void Click(QDialog* d, const char* id) {
    auto* b = d->findChild<QPushButton*>(id);
    ASSERT_TRUE(b) << id;
    QTest::mouseClick(b, Qt::LeftButton);
}
QStringList TopLines(QDialog* d) {
    QStringList out;
    for (int i = 0; i < Tree(d)->topLevelItemCount(); ++i)
        out << Tree(d)->topLevelItem(i)->text(0);
    return out;
}
// The image of the line as the tree shows it.
bool HasImage(QTreeWidgetItem* item, int image) {
    // Images of different formats can compare unequal although they look the same, so the icon is
    // brought to the format of the wanted image first.
    const QImage want = kiv::ui::ImageStrip(11001, 18).value(image).toImage();
    return item->icon(0).pixmap(QSize(18, 17)).toImage().convertToFormat(want.format()) == want;
}
// Marked active: image 4, the others image 5.
int MarkedActive(QDialog* d) {
    // Stays -1 when no line is marked. Every line must carry one of the two images, so a line with
    // a wrong icon is reported as well.
    int active = -1;
    for (int i = 0; i < Tree(d)->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = Tree(d)->topLevelItem(i);
        if (HasImage(top, 4)) {
            EXPECT_EQ(active, -1) << "two lines marked active";
            active = i;
        } else {
            EXPECT_TRUE(HasImage(top, 5)) << i;
        }
    }
    return active;
}

// Runs the call with steps done on the dialog from inside its modal loop;
// the dialog then still open is closed with finalButton ("" leaves it to
// the steps). nullptr to steps: no dialog may appear.
struct Driver {
    SetupdeskHost& host;
    bool sawDialog = false;
    void Run(int mode, std::function<void(QDialog*)> steps, const char* finalButton = "IDCANCEL") {
        sawDialog = false;
        QObject scope; // a timer that did not fire during the call never fires
        // The timer fires when the dialog's modal loop starts to handle events, while host.Call
        // below is still waiting. The references it captures stay valid because scope, and with it
        // the timer, ends together with this function.
        QTimer::singleShot(0, &scope, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            sawDialog = true;
            if (steps) steps(d);
            // The steps may have closed the dialog themselves, so each way of closing it is tried
            // only while it is still visible.
            if (d->isVisible() && *finalButton) Click(d, finalButton);
            // A last resort: if the button did not end the dialog, the modal loop would otherwise
            // go on and the test would hang.
            if (d->isVisible()) d->reject();
        });
        host.Call(mode);
    }
};

// Makes a folder with a valid install file and its driver library, and returns the path of the
// install file. Files named in fileLines are not created; a test that needs them writes them
// itself.
std::string MakeKit(const std::string& folder, const std::string& version,
                    const std::string& library = "NEWDRV.DLL", std::vector<std::string> fileLines = {}) {
    fs::create_directories(folder);
    InstallFileContent c;
    c.description = "New driver";
    c.library = library;
    c.version = version;
    c.typeLine = "Models:NEW-1";
    c.fileLines = std::move(fileLines);
    const std::string inf = folder + "/new.inf";
    kiv::WriteFileAtomic(inf, BuildInstallFile(c));
    // The library is stored under its mapped name, NEWDRV.DLL as NEWDRV.so. Its contents carry the
    // version, so a test can tell which kit was installed.
    kiv::WriteFileAtomic(folder + "/" + kiv::MapFixedFileName(library), "driver " + version);
    return inf;
}

// Lists name and content hash of each entry, so that a changed file shows up as well as a new or a
// missing one. The result is sorted because a directory iterator promises no order.
std::vector<std::string> ProgramFolderListing() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(kiv::ProgramDir())) {
        std::string data;
        kiv::ReadWholeFile(e.path().string(), data);
        out.push_back(e.path().filename().string() + ":" + std::to_string(std::hash<std::string>{}(data)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Setupdesk : public ::testing::Test {
  protected:
    // Both lists are removed, the shipped and the user's own, since the folders outlive a single
    // test. A test that writes no list therefore starts with an empty one.
    void SetUp() override {
        fs::remove(kiv::JoinPath(kiv::ProgramDir(), kDriveIni));
        fs::remove(kiv::JoinPath(kiv::UserStoreDir(), kDriveIni));
        ASSERT_TRUE(host.loaded());
    }
    // The order matters: driver keeps a reference to host, and scoped one to answers, so each must
    // be built after the object it refers to and is destroyed before it.
    SetupdeskHost host{BinFolder()};
    ScriptedInteraction answers;
    kiv::ScopedInteraction scoped{answers};
    Driver driver{host};
};

} // namespace

TEST_F(Setupdesk, ActiveDriverIsMarkedAndAnotherCanBeChosen) {
    WriteDriveIni(kTwoDrivers);
    SetText(host.state().szDriverFile, "TQ38UX.DLL");
    EXPECT_EQ(host.state().hDriverManagerWnd, 0u);
    driver.Run(
        1,
        [&](QDialog* d) {
            // The dialog publishes its window handle in the shared state while it is open, and the
            // field must be zero again afterwards.
            HWND h = host.state().hDriverManagerWnd;
            EXPECT_NE(h, 0u);
            EXPECT_TRUE(kiv::IsWindow(h));
            // A driver without a description is shown by its name, here XYZ.
            EXPECT_EQ(TopLines(d), (QStringList{kiv::ui::FromGbk("TQ38PX \xb7\xc2\xd5\xe6\xc6\xf7"), "XYZ"}));
            EXPECT_EQ(MarkedActive(d), 0);
            QTreeWidgetItem* tq = Tree(d)->topLevelItem(0);
            EXPECT_TRUE(tq->isExpanded());
            EXPECT_FALSE(Tree(d)->topLevelItem(1)->isExpanded());
            // Copyright, library, device library, the detail line, the heading with its two types.
            ASSERT_EQ(tq->childCount(), 5);
            // The file names are built from the section name with a lower-case extension, not
            // taken from the configured TQ38UX.DLL.
            EXPECT_EQ(tq->child(1)->text(0), "TQ38UX.dll Ver.1.20");
            EXPECT_EQ(tq->child(2)->text(0), "TQ38UX.lib Ver.2.01");
            EXPECT_EQ(tq->child(4)->text(0), "Models");
            EXPECT_EQ(tq->child(4)->childCount(), 2);
            EXPECT_TRUE(HasImage(tq->child(4)->child(0), 2));
            EXPECT_TRUE(HasImage(tq->child(0), 1));
            // Choosing on a line of XYZ makes XYZ active.
            Tree(d)->setCurrentItem(Tree(d)->topLevelItem(1)->child(0));
            Click(d, "11007");
            EXPECT_EQ(MarkedActive(d), 1);
        },
        "11008");
    EXPECT_TRUE(driver.sawDialog);
    EXPECT_EQ(host.state().hDriverManagerWnd, 0u);
    EXPECT_STREQ(host.state().szNewDriverFile, "XYZ.dll");
    // One message for one OK, and the name was already in the state when it arrived.
    EXPECT_EQ(host.driverChanges, (std::vector<std::string>{"XYZ.dll"}));
    // Saved in the written key order; the empty description stays empty.
    EXPECT_EQ(ReadDriveIni(), kTwoDrivers);
    // Persist in the plug-in stores the block through the environment library, which writes this
    // file.
    EXPECT_TRUE(fs::exists(kiv::JoinPath(kiv::KivoraConfigDir(), "environment.dat")));
}

TEST_F(Setupdesk, DoubleClickOrAClickOnTheIconChoosesTheDriver) {
    WriteDriveIni("[A]\r\n[B]\r\n[C]\r\n");
    driver.Run(
        1,
        [&](QDialog* d) {
            // No driver is configured, so no line is marked at first.
            EXPECT_EQ(MarkedActive(d), -1);
            QTreeWidget* tree = Tree(d);
            // A click on the text only selects.
            QRect cell = tree->visualItemRect(tree->topLevelItem(1));
            // 60 pixels from the left edge is past the 18 pixel icon and on the text; the 8 pixels
            // used below are on the icon.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              QPoint(cell.left() + 60, cell.center().y()));
            EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
            EXPECT_EQ(MarkedActive(d), -1);
            // A click on the icon chooses.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              QPoint(cell.left() + 8, cell.center().y()));
            EXPECT_EQ(MarkedActive(d), 1);
            cell = tree->visualItemRect(tree->topLevelItem(2));
            // The single click selects C but leaves B active, so the mark can only move through
            // the double click that follows.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              QPoint(cell.left() + 60, cell.center().y()));
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                               QPoint(cell.left() + 60, cell.center().y()));
            EXPECT_EQ(MarkedActive(d), 2);
        },
        "11008");
    EXPECT_STREQ(host.state().szNewDriverFile, "C.dll");
}

TEST_F(Setupdesk, RemovingAnEarlierDriverKeepsTheActiveOne) {
    WriteDriveIni("[A]\r\n[B]\r\n[C]\r\n");
    // Finds the section C: the comparison with the configured driver ignores case.
    SetText(host.state().szDriverFile, "c.dll");
    driver.Run(
        1,
        [&](QDialog* d) {
            EXPECT_EQ(MarkedActive(d), 2);
            Tree(d)->setCurrentItem(Tree(d)->topLevelItem(0)->child(0));
            Click(d, "11003");
            EXPECT_EQ(TopLines(d), (QStringList{"B", "C"}));
            // C was at index 2 and moves to 1 when A goes; the active index has to move with it or
            // it would point past the end.
            EXPECT_EQ(MarkedActive(d), 1);
            // Each line stores the index of its driver, and these must be renumbered after a
            // removal. With the old value 2, the next action on a line of C would look beyond the
            // two drivers left.
            EXPECT_EQ(Tree(d)->topLevelItem(1)->child(0)->data(0, Qt::UserRole).toInt(), 1);
            // Removing the active one leaves none.
            Tree(d)->setCurrentItem(Tree(d)->topLevelItem(1));
            Click(d, "11003");
            EXPECT_EQ(MarkedActive(d), -1);
        },
        "11008");
    // OK without an active driver is still a valid end: the message is sent, and the name that
    // goes with it is empty.
    EXPECT_STREQ(host.state().szNewDriverFile, "");
    EXPECT_EQ(host.driverChanges, (std::vector<std::string>{""}));
    EXPECT_EQ(ReadDriveIni().find("[A]"), std::string::npos);
    EXPECT_NE(ReadDriveIni().find("[B]"), std::string::npos);
    // Saved to the user's own list; the program folder's stays as shipped.
    std::string shipped;
    kiv::ReadWholeFile(kiv::JoinPath(kiv::ProgramDir(), kDriveIni), shipped);
    EXPECT_EQ(shipped, "[A]\r\n[B]\r\n[C]\r\n");
    EXPECT_TRUE(fs::exists(kiv::JoinPath(kiv::UserStoreDir(), kDriveIni)));
}

// The dialog with two drivers, at its own size: each control whole, none over another.
TEST_F(Setupdesk, TheDialogShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    WriteDriveIni(kTwoDrivers);
    SetText(host.state().szDriverFile, "TQ38UX.DLL");
    std::string report;
    // The steps only examine the page; the default final button then cancels, so nothing is
    // stored. An empty report means that no problem was found.
    driver.Run(1, [&](QDialog* d) { report = kiv::test::CheckPage(d, "setupdesk", "driver-manager"); });
    EXPECT_EQ(report, "");
}

TEST_F(Setupdesk, ModeZeroPicksTheDriverForTheDeviceWithoutADialog) {
    // The type list of First begins with an empty item. The row with an empty device below shows
    // that it is not taken as a match.
    WriteDriveIni("[First]\r\nTypeName=\"Models\"\r\nModels=, "
                  "X\r\n[Second]\r\nTypeName=\"Models\"\r\nModels=type-a\r\n");
    struct Case {
        const char* device;
        int alwaysShow;
        bool dialog;
        const char* chosen;
    };
    // TYPE-A is found in Second ignoring case, so no dialog is needed. In the second row the
    // option forces the dialog although the same driver would match. The other two rows find
    // nothing and fall back to the dialog.
    for (const Case& c : {Case{"TYPE-A", 0, false, "Second.dll"}, Case{"TYPE-A", 1, true, ""},
                          Case{"", 0, true, ""}, Case{"OTHER", 0, true, ""}}) {
        // All rows share one host, so the messages of the row before must go first.
        host.driverChanges.clear();
        SetText(host.state().szUnknownEmulator, c.device);
        host.block()->pGeneralOption->DriverManagerAlwaysShow = c.alwaysShow;
        // No steps are given. If a dialog does appear, the default button cancels it, which leaves
        // the name empty and sends no message.
        driver.Run(0, nullptr);
        EXPECT_EQ(driver.sawDialog, c.dialog) << c.device;
        EXPECT_STREQ(host.state().szNewDriverFile, c.chosen) << c.device;
        EXPECT_EQ(host.driverChanges.size(), c.dialog ? 0u : 1u) << c.device;
    }
}

TEST_F(Setupdesk, CloseRequestEndsAsOkAndCancelWritesNothing) {
    WriteDriveIni(kTwoDrivers);
    SetText(host.state().szDriverFile, "TQ38UX.DLL");
    // The state poll's close request, from a timer, while XYZ is chosen.
    driver.Run(
        1,
        [&](QDialog* d) {
            Tree(d)->setCurrentItem(Tree(d)->topLevelItem(1));
            Click(d, "11007");
            // SendMessage returns after the window has handled the request, so the dialog must
            // already be hidden on the next line.
            SendMessage(host.state().hDriverManagerWnd, WM_CLOSE, 0, 0);
            EXPECT_FALSE(d->isVisible());
        },
        "");
    EXPECT_EQ(host.state().hDriverManagerWnd, 0u);
    EXPECT_EQ(host.driverChanges, (std::vector<std::string>{"XYZ.dll"}));
    // Choosing another driver changes the state but not the list, so the file saved by this OK has
    // the same text as before.
    EXPECT_EQ(ReadDriveIni(), kTwoDrivers);

    // Cancel, Esc and the close box: nothing written, nothing sent.
    const std::string custom = std::string(kTwoDrivers) + "; hand-written\r\n";
    // This also removes the user's list that the OK above has saved; otherwise the new text would
    // not be read.
    WriteDriveIni(custom);
    for (int way = 0; way < 3; ++way) {
        host.driverChanges.clear();
        driver.Run(
            1,
            [&](QDialog* d) {
                Tree(d)->setCurrentItem(Tree(d)->topLevelItem(1));
                // XYZ is removed before each way of leaving, so that a save made by mistake would
                // show as a missing section.
                Click(d, "11003");
                if (way == 0) Click(d, "IDCANCEL");
                if (way == 1) QTest::keyClick(Tree(d), Qt::Key_Escape);
                if (way == 2) d->close();
                EXPECT_FALSE(d->isVisible()) << way;
            },
            "");
        EXPECT_EQ(ReadDriveIni(), custom) << way;
        EXPECT_TRUE(host.driverChanges.empty()) << way;
        // The first part of this test left XYZ.dll in the field. It is empty now because each call
        // clears it before it does anything else.
        EXPECT_STREQ(host.state().szNewDriverFile, "") << way;
        EXPECT_EQ(host.state().hDriverManagerWnd, 0u) << way;
    }
}

TEST_F(Setupdesk, EmptyListOpensAndOkRunsWithoutADriver) {
    // SetUp removed both lists, so there is no drive.ini to read here. The dialog must still open,
    // with an empty tree.
    driver.Run(
        1, [&](QDialog* d) { EXPECT_EQ(Tree(d)->topLevelItemCount(), 0); }, "11008");
    EXPECT_TRUE(driver.sawDialog);
    EXPECT_EQ(host.driverChanges, (std::vector<std::string>{""}));
    // Enter takes the default button.
    host.driverChanges.clear();
    // The key ends the dialog from within the steps, so no final button is given.
    driver.Run(
        1, [&](QDialog* d) { QTest::keyClick(Tree(d), Qt::Key_Return); }, "");
    EXPECT_EQ(host.driverChanges.size(), 1u);
}

TEST_F(Setupdesk, InstallAddsReplacesAndAsksBeforeAnOlderVersion) {
    const std::string kit = kiv::JoinPath(kiv::HomeDir(), "kits/new");
    // The file line NOTES.TXT,notes names a file to copy and also gives the driver the detail line
    // "notes".
    const std::string inf = MakeKit(kit, "1.20", "NEWDRV.DLL", {"NOTES.TXT,notes"});
    kiv::WriteFileAtomic(kit + "/NOTES.TXT", "notes");
    WriteDriveIni(kTwoDrivers);
    SetText(host.state().szDriverFile, "TQ38UX.DLL");
    // The program folder may be read-only and is every user's: the files go
    // to the user's own store, and only its owner may change them.
    const auto programFolder = ProgramFolderListing();
    // The answers are used in the order given, one for each click on 11002.
    answers.AnswerFiles({inf});
    answers.AnswerFiles({}); // the second open is cancelled
    driver.Run(
        1,
        [&](QDialog* d) {
            Click(d, "11002");
            EXPECT_EQ(TopLines(d), (QStringList{kiv::ui::FromGbk("TQ38PX \xb7\xc2\xd5\xe6\xc6\xf7"), "XYZ",
                                                "New driver"}));
            // The new driver goes to the end of the list and becomes the active, open and selected
            // one at once, without a click on 11007.
            EXPECT_EQ(MarkedActive(d), 2);
            EXPECT_TRUE(Tree(d)->topLevelItem(2)->isExpanded());
            EXPECT_EQ(Tree(d)->currentItem(), Tree(d)->topLevelItem(2));
            // Cancelling the file dialog changes nothing. The request is still recorded, and its
            // start folder is checked below.
            Click(d, "11002");
        },
        "11008");
    auto requests = answers.Take();
    ASSERT_EQ(requests.size(), 2u);
    // No desktop folder in the test's home: the dialog starts in the home folder.
    EXPECT_EQ(requests[0].file.initialFolder, kiv::HomeDir());
    EXPECT_EQ(requests[0].file.title, "\xcc\xed\xbc\xd3\xc7\xfd\xb6\xaf");
    EXPECT_EQ(kiv::SplitFilterList(requests[0].file.filter).at(0).second, "*.inf");
    // The second file dialog starts in the folder the first install file came from.
    EXPECT_EQ(requests[1].file.initialFolder, kit);
    EXPECT_STREQ(host.state().szNewDriverFile, "NEWDRV.dll");
    EXPECT_EQ(ProgramFolderListing(), programFolder);
    // The driver is asked for by the name in the install file, NEWDRV.DLL, and found as NEWDRV.so
    // in the user's store.
    EXPECT_EQ(kiv::FindInstalledDriverFile("NEWDRV.DLL"),
              kiv::JoinPath(kiv::InstalledDriversDir(), "NEWDRV.so"));
    EXPECT_TRUE(kiv::FindInstalledDriverFile("NOTES.TXT"));
    // The detail line is stored as a key with an empty value, before TypeName, so that reading the
    // file again keeps it apart from the type line.
    EXPECT_NE(
        ReadDriveIni().find("[NEWDRV]\r\nDescript=\"New driver\"\r\nCopyright=\"\"\r\nVersion=\"1.20\"\r\n"
                            "LibVersion=\"\"\r\nLibReleaseTime=\"\"\r\nnotes=\"\"\r\nTypeName=\"Models\"\r\n"
                            "Models=NEW-1\r\n"),
        std::string::npos)
        << ReadDriveIni();

    // An older version asks; Cancel changes nothing at all.
    const std::string saved = ReadDriveIni();
    const std::string older = MakeKit(kiv::JoinPath(kiv::HomeDir(), "kits/older"), "1.10");
    // XYZ is configured now, so that the check for index 1 below shows the active driver did not
    // change to the refused one.
    SetText(host.state().szDriverFile, "XYZ.dll");
    const auto before = ProgramFolderListing();
    answers.AnswerFiles({older});
    answers.AnswerMessage(IDCANCEL);
    driver.Run(
        1,
        [&](QDialog* d) {
            QStringList lines = TopLines(d);
            // The kit has 1.10 and the list 1.20. In numbers 10 is below 20, so the question comes
            // up, and the scripted answer is Cancel.
            Click(d, "11002");
            EXPECT_EQ(TopLines(d), lines);
            EXPECT_EQ(MarkedActive(d), 1);
            EXPECT_TRUE(Tree(d)->topLevelItem(2)->isExpanded());
            EXPECT_EQ(Tree(d)->topLevelItem(2)->child(0)->text(0), "NEWDRV.dll Ver.1.20");
        },
        "11008");
    requests = answers.Take();
    // One request for the file and one for the question.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].text,
              "\xc7\xfd\xb6\xaf\xb1\xc8\xcf\xd6\xd3\xd0\xb5\xc4\xd2\xaa\xbe\xc9\xa3\xac\xca\xc7\xb7\xf1"
              "\xd2\xaa\xd7\xb0\xc8\xeb\xc4\xd8\xa3\xbf");
    EXPECT_EQ(requests[1].caption, "\xd1\xaf\xce\xca");
    EXPECT_EQ(ProgramFolderListing(), before);
    // The dialog was ended with OK, so the list was saved again, but with the same contents.
    EXPECT_EQ(ReadDriveIni(), saved);

    // OK to the question replaces the entry at its place; a newer one asks nothing.
    int round = 0;
    // Each round installs over the result of the one before: 1.10 over 1.20 asks, 1.10 over 1.10
    // is the same version and does not, and 2.0 over 1.10 is newer and does not either.
    for (const char* version : {"1.10", "1.10", "2.0"}) {
        answers.AnswerFiles(
            {MakeKit(kiv::JoinPath(kiv::HomeDir(), std::string("kits/v") + version), version)});
        if (round++ == 0) answers.AnswerMessage(IDOK); // only 1.10 over 1.20 asks
        driver.Run(
            1,
            [&](QDialog* d) {
                Click(d, "11002");
                // Still three lines: the entry is replaced at index 2, not added a second time.
                EXPECT_EQ(TopLines(d).size(), 3);
                EXPECT_EQ(MarkedActive(d), 2);
                EXPECT_EQ(Tree(d)->topLevelItem(2)->child(0)->text(0), QString("NEWDRV.dll Ver.") + version);
            },
            "11008");
        // In the first round this proves that the question was really asked, since its answer
        // would be left over otherwise.
        EXPECT_TRUE(answers.AllAnswersUsed()) << version;
        answers.Take();
        std::string data;
        kiv::ReadWholeFile(kiv::JoinPath(kiv::InstalledDriversDir(), "NEWDRV.so"), data);
        // The contents name the version of the kit, so this shows that the library itself was
        // replaced, also when the version stayed the same.
        EXPECT_EQ(data, std::string("driver ") + version);
    }
}

TEST_F(Setupdesk, ABadInstallFileIsReportedAndChangesNothing) {
    WriteDriveIni(kTwoDrivers);
    const std::string kit = kiv::JoinPath(kiv::HomeDir(), "kits/bad");
    std::string inf = MakeKit(kit, "1.0");
    std::string text;
    kiv::ReadWholeFile(inf, text);
    // A change of one letter's case keeps the text well formed and its length the same, so only
    // the code can reveal it.
    text[text.find("Models")] = 'm'; // the code no longer matches
    kiv::WriteFileAtomic(inf, text);
    const std::string noLibrary = MakeKit(kiv::JoinPath(kiv::HomeDir(), "kits/nolib"), "1.0", "GONE.DLL");
    // MakeKit stored GONE.DLL as GONE.so. Without it the install file itself is still valid, which
    // leads to the other message.
    fs::remove(kiv::JoinPath(kiv::HomeDir(), "kits/nolib/GONE.so"));
    const auto before = ProgramFolderListing();
    // A damaged or missing install file is "安装文件错误"; a missing driver
    // library is named as such.
    const std::string installFileError = "\xb0\xb2\xd7\xb0\xce\xc4\xbc\xfe\xb4\xed\xce\xf3";
    const std::pair<std::string, QString> cases[] = {
        {inf, kiv::ui::FromGbk(installFileError)},
        {noLibrary, QString::fromUtf8("安装文件所在的文件夹中没有驱动程序文件“GONE.DLL”")},
        {kit + "/missing.inf", kiv::ui::FromGbk(installFileError)}};
    for (const auto& [path, message] : cases) {
        answers.AnswerFiles({path});
        driver.Run(
            1,
            [&](QDialog* d) {
                Click(d, "11002");
                EXPECT_EQ(TopLines(d).size(), 2) << path;
            },
            "11008");
        auto requests = answers.Take();
        // The file dialog and exactly one message.
        ASSERT_EQ(requests.size(), 2u) << path;
        EXPECT_EQ(requests[1].kind, ScriptedInteraction::Kind::Message);
        // Only the beginning is compared, as more text may follow the message.
        EXPECT_TRUE(kiv::ui::FromGbk(requests[1].text).startsWith(message))
            << path << ": " << requests[1].text;
        EXPECT_EQ(ProgramFolderListing(), before) << path;
        // OK saves the list, so equal text shows that the failed install left no entry behind.
        EXPECT_EQ(ReadDriveIni(), kTwoDrivers) << path;
    }
}

TEST_F(Setupdesk, ShippedDriverInstallsIntoTheUsersStore) {
    const std::string inf = BinFolder() + "/drivers/TQ38UX/TQ38UX.inf";
    ASSERT_TRUE(fs::exists(inf));
    // With no copy in the program folder, the library found later must come from the user's store.
    fs::remove(kiv::JoinPath(kiv::ProgramDir(), "TQ38UX.so"));
    // Removed so that finding it again at the end proves that this run has written it.
    fs::remove(kiv::JoinPath(kiv::KivoraConfigDir(), "environment.dat"));
    answers.AnswerFiles({inf});
    driver.Run(
        1, [&](QDialog* d) { Click(d, "11002"); }, "11008");
    EXPECT_TRUE(answers.AllAnswersUsed());
    // The only request is the file dialog itself; an error message would be a second one.
    EXPECT_EQ(answers.Take().size(), 1u) << "no error shown";
    EXPECT_NE(ReadDriveIni().find("[TQ38UX]\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(kiv::JoinPath(kiv::ProgramDir(), "TQ38UX.so")));
    EXPECT_TRUE(kiv::FindInstalledDriverFile("TQ38UX.dll"));
    EXPECT_STREQ(host.state().szNewDriverFile, "TQ38UX.dll");
    EXPECT_EQ(host.driverChanges.size(), 1u);
    EXPECT_TRUE(fs::exists(kiv::JoinPath(kiv::KivoraConfigDir(), "environment.dat")));

    // The name goes from the state through the lookup to the loader, so this shows that the
    // installed copy can be loaded and its exports found.
    kiv::ModuleHandle m =
        kiv::LoadModuleFromPath(*kiv::FindInstalledDriverFile(host.state().szNewDriverFile));
    ASSERT_NE(m, 0u);
    auto size = kiv::FindExportAs<int (*)()>(m, "DriveBufferSize");
    ASSERT_TRUE(size);
    EXPECT_EQ(size(), 337504);
    kiv::FreeModule(m);

    host.driverChanges.clear();
    // The device is given in lower case and no dialog may appear: mode 0 must find the driver in
    // the list that was just saved.
    SetText(host.state().szUnknownEmulator, "tq38px");
    driver.Run(0, nullptr);
    EXPECT_FALSE(driver.sawDialog);
    EXPECT_STREQ(host.state().szNewDriverFile, "TQ38UX.dll");
    EXPECT_EQ(host.driverChanges.size(), 1u);
}

TEST_F(Setupdesk, NullBlockDoesNothing) {
    // A handle of its own beside the one the host holds, so it is released at the end of the test.
    kiv::ModuleHandle m = kiv::LoadModule(kSetupdeskLibraryName);
    auto call = kiv::FindExportAs<PFN_CallSetupdesk>(m, "CallSetupdesk");
    ASSERT_TRUE(call);
    driver.sawDialog = false;
    // If a call opened a dialog, its modal loop would run this timer and record it. Otherwise
    // processEvents runs it below and finds no modal window.
    QTimer::singleShot(0, [&] { driver.sawDialog = QApplication::activeModalWidget() != nullptr; });
    call(nullptr, 1);
    // The zeroed block has no system state, the second thing the entry point checks before it
    // reads anything.
    GLOBALDATA empty{};
    call(&empty, 1);
    QApplication::processEvents();
    EXPECT_FALSE(driver.sawDialog);
    kiv::FreeModule(m);
}

TEST_F(Setupdesk, ScreenshotShowsTwoDriversWithChineseText) {
    kiv::ui::InstallFontSubstitutes();
    WriteDriveIni(kTwoDrivers);
    SetText(host.state().szDriverFile, "TQ38UX.DLL");
    driver.Run(1, [&](QDialog* d) {
        // Lets pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        const QImage shot = d->grab().toImage();
        const fs::path folder = fs::path(BinFolder()).parent_path() / "tests/artifacts/setupdesk";
        fs::create_directories(folder);
        EXPECT_TRUE(shot.save(QString::fromStdString((folder / "driver-manager.png").string())));
        // Every Chinese character shown has a glyph in the font in use.
        const QFontMetrics metrics(Tree(d)->font());
        QStringList texts = TopLines(d);
        for (auto* b : d->findChildren<QPushButton*>())
            texts << b->text();
        texts << d->windowTitle();
        for (const QString& t : texts)
            for (QChar c : t) {
                // Only characters from U+2E80 on, where the East Asian blocks begin, are looked
                // up; Latin letters and digits are passed over.
                if (c.unicode() >= 0x2E80) {
                    EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << "U+" << std::hex << int(c.unicode());
                }
            }
        // The active mark is drawn (green) at the first line's icon.
        QTreeWidgetItem* top = Tree(d)->topLevelItem(0);
        const QRect cell = Tree(d)->visualItemRect(top);
        // The tree gives positions relative to its viewport, while the picture shows the whole
        // dialog, so the corner is converted before pixels are counted there.
        const QPoint origin = Tree(d)->viewport()->mapTo(d, cell.topLeft());
        // Looks at the first 30 pixels of the line, which hold the icon. One pixel with green
        // above 120 and both red and blue below 100 is enough, so the exact shade does not matter.
        const bool green =
            kiv::test::CountPixels(shot, QRect(origin.x(), origin.y(), 30, cell.height()), [](QColor c) {
                return c.green() > 120 && c.red() < 100 && c.blue() < 100;
            }) > 0;
        EXPECT_TRUE(green);
    });
}
