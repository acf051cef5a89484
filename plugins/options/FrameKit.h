#pragma once
// Small builders for the controls of the option frames.
#include "platform/ui/Editors.h"
#include "plugins/options/OptionFrame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kiv::options::kit {

// The frames share a fixed page of 583 x 407 pixels: groups keep their rows close.
inline QGroupBox* Group(QWidget* parent, const char* title, const char* name = nullptr) {
    auto* g = new QGroupBox(Text(title), parent);
    if (name) g->setObjectName(name);
    auto* v = new QVBoxLayout(g);
    v->setContentsMargins(8, 2, 8, 4);
    v->setSpacing(2);
    if (parent->layout()) parent->layout()->addWidget(g);
    return g;
}

template <class W> W* Add(QWidget* parent, W* w) {
    if (parent->layout()) parent->layout()->addWidget(w);
    return w;
}

inline QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(Text(caption), parent);
    c->setObjectName(name);
    return Add(parent, c);
}

inline QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
    auto* r = new QRadioButton(Text(caption), parent);
    r->setObjectName(name);
    return Add(parent, r);
}

inline QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(Text(caption), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

inline QLabel* Label(QWidget* parent, const char* caption) {
    return Add(parent, new QLabel(Text(caption), parent));
}

inline kiv::ui::SpinEdit* Spin(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* s = new kiv::ui::SpinEdit(parent, minimum, maximum);
    s->setObjectName(name);
    return s;
}

// A row: a label and the given widgets, left-aligned.
inline QWidget* Row(QWidget* parent, const char* caption, std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    if (caption && *caption) h->addWidget(new QLabel(Text(caption), row));
    for (QWidget* w : widgets) {
        w->setParent(row);
        h->addWidget(w);
    }
    h->addStretch();
    return Add(parent, row);
}

// Radio buttons in a group box (an item-index group).
inline std::vector<QAbstractButton*> RadioGroup(QWidget* parent, const char* name, const char* title,
                                                std::initializer_list<const char*> items) {
    QGroupBox* g = Group(parent, title, name);
    std::vector<QAbstractButton*> buttons;
    int i = 0;
    for (const char* item : items) {
        auto* r = Radio(g, (QByteArray(name) + "_" + QByteArray::number(i++)).constData(), item);
        buttons.push_back(r);
    }
    return buttons;
}

// Re-lays a group's widgets in two columns, row by row.
inline void TwoColumns(QWidget* group) {
    std::vector<QWidget*> widgets;
    while (QLayoutItem* item = group->layout()->takeAt(0)) {
        if (item->widget()) widgets.push_back(item->widget());
        delete item;
    }
    delete group->layout();
    auto* grid = new QGridLayout(group);
    for (std::size_t i = 0; i < widgets.size(); ++i)
        grid->addWidget(widgets[i], int(i / 2), int(i % 2));
}

// Lays out a frame's content top-down with a stretch at the end.
inline QVBoxLayout* Column(QWidget* frame) {
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(8, 4, 8, 4);
    v->setSpacing(4);
    return v;
}

} // namespace kiv::options::kit
