#pragma once
// For tests of the program's file dialogs as a person sees them: what the
// detail view shows for the rows of the folder it lists, the texts of its
// buttons, and what is wrong with its layout at the size it opened with.
#include "platform/testing/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMap>
#include <QRegularExpression>
#include <QTreeView>
#include <QtTest/QTest>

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

} // namespace kiv::test
