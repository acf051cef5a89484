#pragma once
// For tests of the program's file dialogs as a person sees them: what the
// detail view shows for the rows of the folder it lists, the texts of its
// buttons, and what is wrong with its layout at the size it opened with.
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMap>
#include <QRegularExpression>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace kiv::test {

struct FileDialogView {
    // Row name -> the texts of its columns (name, size, type, date).
    QMap<QString, QStringList> rows;
    QStringList headers;
    QStringList buttons; // without their mnemonics
    QStringList layout;  // LayoutProblems of the dialog
    QStringList elided;  // cells of the detail view cut short
    bool loaded = false; // the listing came before the time-out
};

// Looks at dialog (shown) once its detail view lists at least minRows rows.
inline FileDialogView LookAtFileDialog(QFileDialog* dialog, int minRows) {
    FileDialogView seen;
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree || !tree->model()) return seen;
    seen.loaded =
        QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) >= minRows; }, 30000);
    QApplication::processEvents();
    const QAbstractItemModel* model = tree->model();
    for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
        QStringList columns;
        for (int c = 0; c < model->columnCount(tree->rootIndex()); ++c)
            columns << model->index(r, c, tree->rootIndex()).data().toString();
        seen.rows.insert(columns.value(0), columns);
    }
    for (int c = 0; c < model->columnCount(tree->rootIndex()); ++c)
        seen.headers << model->headerData(c, Qt::Horizontal).toString();
    if (auto* box = dialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    seen.buttons.sort();
    seen.layout = LayoutProblems(dialog);
    seen.elided = ElidedCells(tree);
    return seen;
}

// Fills dir with what the checks list: a folder, MAIN.ASM of 12 bytes and
// notes.txt. Returns the time MAIN.ASM was written.
inline QDateTime FillDialogFolder(const TempDir& dir) {
    WriteFile(dir / "sub/x", "");
    WriteFile(dir / "MAIN.ASM", "  MOV A,#1\r\n");
    WriteFile(dir / "notes.txt", "text");
    return QFileInfo(QString::fromStdString(dir / "MAIN.ASM")).lastModified();
}

// The open dialog over that folder as a person must see it: a folder's type,
// sizes and dates in Chinese, Chinese buttons, nothing cut or overlapping.
inline void ExpectChineseRowsThatFit(const FileDialogView& seen, const QDateTime& modified) {
    ASSERT_TRUE(seen.loaded);
    EXPECT_EQ(seen.rows.value(QStringLiteral("sub")).value(2).toStdString(), "文件夹");
    const QStringList file = seen.rows.value(QStringLiteral("MAIN.ASM"));
    EXPECT_EQ(file.value(1).toStdString(), "12 字节");
    EXPECT_EQ(file.value(3).toStdString(), modified.toString(QStringLiteral("yyyy/M/d HH:mm")).toStdString());
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral(u"取消"), QStringLiteral(u"打开")}));
    EXPECT_TRUE(seen.layout.isEmpty()) << seen.layout.join('\n').toStdString();
    EXPECT_TRUE(seen.elided.isEmpty()) << seen.elided.join('\n').toStdString();
}

} // namespace kiv::test
