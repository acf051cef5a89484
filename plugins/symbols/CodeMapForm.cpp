/*
 * Draws one code bank's page as a grid of coloured cells and keeps the tabs, address labels and
 * statistics in step with it. Loading builds one map per bank and refills the tabs; picking a tab
 * merges that bank's map into page_, which the grid reads back through the form whenever it
 * paints. Zooming and scrolling leave page_ alone: they change how many bytes a cell covers and
 * which addresses the labels show. The two layout builders create the widgets, so both must run
 * before signals are connected or a zoom is set.
 */
#include "plugins/symbols/CodeMapForm.h"

#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"
#include "plugins/symbols/CodeMapTexts.h"

#include <QPaintEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

namespace kiv::symscope {

using kiv::ui::FromGbk;

namespace {

constexpr int kCell = 4; // pixels per cell side

QColor Colour(CellColour c) {
    switch (c) {
    case CellColour::Red:
        return QColor(255, 0, 0);
    case CellColour::Green:
        return QColor(0, 160, 0);
    default:
        return QColor(255, 255, 255);
    }
}

QLabel* Swatch(QWidget* parent, CellColour colour) {
    auto* l = new QLabel(parent);
    l->setFixedSize(12, 12);
    // A label does not fill its own background, so without auto-fill the palette colour would not
    // show.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Colour(colour));
    l->setPalette(p);
    l->setFrameShape(QFrame::Box);
    return l;
}

} // namespace

// The grid: 128 columns of 4 x 4-pixel cells, one row per 128 cells.
class CodeMapGrid : public QWidget {
  public:
    CodeMapGrid(TFrm_CodeMap* form, QWidget* parent) : QWidget(parent), form_(form) {
        setObjectName("Grd_CodeMap");
        // Without tracking, Qt sends move events only while a button is held, and the hint would
        // not follow the pointer.
        setMouseTracking(true);
    }
    // The height follows the zoom: 64 rows give 256 pixels at zoom 0, 512 rows give 2048 at zoom
    // 3.
    void Resize(int zoom) { setFixedSize(kMapColumns * kCell, RowCount(zoom) * kCell); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const QRect dirty = event->rect();
        const int zoom = form_->Zoom();
        // Only rows touching the dirty area are drawn, at full width: pixels 10 to 21 cover rows 2
        // to 5. The upper bound stops at the map's last row for this zoom.
        const int firstRow = std::max(0, dirty.top() / kCell),
                  lastRow = std::min(RowCount(zoom) - 1, dirty.bottom() / kCell);
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = 0; c < kMapColumns; ++c)
                p.fillRect(c * kCell, r * kCell, kCell, kCell,
                           Colour(ColourOfCell(form_->page(), c, r, zoom)));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint pos = event->position().toPoint();
        // Pixel (10, 5) is column 2, row 1, hence cell 130; at zoom 0 that is address 0410H.
        setToolTip(QString::fromStdString(CellAddressText(pos.x() / kCell, pos.y() / kCell, form_->Zoom())));
    }

  private:
    TFrm_CodeMap* form_;
};

// page_ starts as 64 KB of FFH, so a form painted before Load shows a white grid.
TFrm_CodeMap::TFrm_CodeMap(QWidget* owner) : Form(owner), page_(kCodeSpace, kUnused) {
    setObjectName("TFrm_CodeMap");
    setWindowTitle(FromGbk(text::kCaption));
    setFont(kiv::ui::DefaultUiFont());

    QLayout* page = NewMapPage();
    QLayout* side = NewSidePanel();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(page);
    layout->addLayout(side);

    // A higher zoom means fewer bytes per cell and a taller grid, so zoomOut_ enlarges the picture
    // and zoomIn_ shrinks it.
    connect(zoomOut_, &QPushButton::clicked, this, [this] { SetZoom(zoom_ + 1); });
    connect(zoomIn_, &QPushButton::clicked, this, [this] { SetZoom(zoom_ - 1); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        // The tab bar reports -1 when it has no current tab, and there is then no page to show.
        if (index >= 0) ShowPage(index);
    });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateLabels(); });
    SetZoom(0);
}

// The bank tabs above the map, its address labels and scroll bar.
QLayout* TFrm_CodeMap::NewMapPage() {
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("Tab_Bank");
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    grid_ = new CodeMapGrid(this, scroll_);
    scroll_->setWidget(grid_);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view holds 64 rows, which is the whole map at zoom 0; the extra 20 pixels leave room for
    // the vertical scroll bar.
    scroll_->setFixedSize(kMapColumns * kCell + 20, 64 * kCell);
    // A disabled bar that is visible only at zoom 0, when the scroll area's own bar is switched
    // off.
    sideBar_ = new QScrollBar(Qt::Vertical, this);
    sideBar_->setObjectName("Grd_ScrollBar_V");
    sideBar_->setEnabled(false);
    sideBar_->setFixedHeight(64 * kCell);

    // Label k sits level with the row it names: an eighth of the grid's height apart.
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    labels->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < 8; ++k) {
        addressLabels_[k] = new QLabel(this);
        addressLabels_[k]->setObjectName(QString("Lab_Addr%1").arg(k + 1));
        addressLabels_[k]->setFixedHeight(64 * kCell / 8);
        addressLabels_[k]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        labels->addWidget(addressLabels_[k]);
    }
    auto* mapRow = new QHBoxLayout;
    mapRow->setAlignment(Qt::AlignTop);
    mapRow->addLayout(labels);
    mapRow->addWidget(scroll_);
    mapRow->addWidget(sideBar_);
    auto* page = new QVBoxLayout;
    page->addWidget(tabs_);
    page->addLayout(mapRow);
    return page;
}

// The legend, the notes and the zoom and close buttons.
QLayout* TFrm_CodeMap::NewSidePanel() {
    auto* legend = new QGroupBox(FromGbk(text::kLegend), this);
    auto* legendLayout = new QGridLayout(legend);
    const std::pair<CellColour, const char*> keys[] = {{CellColour::Red, text::kCommonSpace},
                                                       {CellColour::Green, text::kBankedSpace},
                                                       {CellColour::White, text::kUnusedSpace}};
    for (int i = 0; i < 3; ++i) {
        legendLayout->addWidget(Swatch(legend, keys[i].first), i, 0);
        legendLayout->addWidget(new QLabel(FromGbk(keys[i].second), legend), i, 1);
    }
    auto* notes = new QGroupBox(FromGbk(text::kNotes), this);
    auto* notesLayout = new QVBoxLayout(notes);
    for (int i = 0; i < 3; ++i) {
        analysis_[i] = new QLabel(notes);
        analysis_[i]->setObjectName(QString("Lab_Analy_%1").arg(i + 1));
        notesLayout->addWidget(analysis_[i]);
    }
    zoomOut_ = new QPushButton(FromGbk(text::kZoomOut), this);
    zoomOut_->setObjectName("Cmd_ZoomOut");
    zoomIn_ = new QPushButton(FromGbk(text::kZoomIn), this);
    zoomIn_->setObjectName("Cmd_ZoomIn");
    auto* close = new QPushButton(FromGbk(text::kClose), this);
    close->setObjectName("Cmd_Cancel");
    for (QPushButton* b : {zoomOut_, zoomIn_, close})
        b->setAutoDefault(false);
    SetCancelButton(close);
    SetButtonResult(close, kiv::ui::mrCancel);

    auto* side = new QVBoxLayout;
    side->addWidget(legend);
    side->addWidget(notes);
    side->addStretch(1);
    side->addWidget(zoomOut_);
    side->addWidget(zoomIn_);
    side->addWidget(close);
    return side;
}

// range_ and maps_ are replaced before a page is shown, because ShowPage reads both. Tab 0 is
// already current after the refill, so setCurrentIndex signals nothing; the direct ShowPage call
// brings the new data up.
void TFrm_CodeMap::Load(const Source& source) {
    range_ = source.range;
    maps_ = BuildBankMaps(source.bankCount, source.entries);
    SetBankCount(source.bankCount);
    if (tabs_->count() > 0) {
        tabs_->setCurrentIndex(0);
        ShowPage(0);
    }
}

void TFrm_CodeMap::SetBankCount(int count) {
    bankCount_ = count;
    // Removing and adding tabs changes the current index; with signals on, ShowPage would run
    // against a half-filled bar.
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    for (const std::string& name : PageTabNames(count))
        tabs_->addTab(FromGbk(name));
}

void TFrm_CodeMap::SetZoom(int zoom) {
    if (zoom > 3 || zoom < 0) return;
    // Set before the resize: a shrinking grid can clamp the scroll bar, whose signal runs
    // UpdateLabels, which reads zoom_.
    zoom_ = zoom;
    grid_->Resize(zoom);
    scroll_->setVerticalScrollBarPolicy(zoom == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    sideBar_->setVisible(zoom == 0);
    zoomIn_->setEnabled(zoom != 0);
    zoomOut_->setEnabled(zoom != 3);
    UpdateLabels();
    grid_->update();
}

void TFrm_CodeMap::ShowPage(int tab) {
    const int bank = PageBank(bankCount_, tab);
    // Without a range callback the bank counts as having no range, so PageMap copies nothing over
    // bank 0's map.
    const BankRange range = range_ ? range_(bank) : BankRange{};
    page_ = PageMap(maps_, bank, range);
    const auto stats = PageStatistics(page_, range);
    for (int i = 0; i < 3; ++i)
        analysis_[i]->setText(FromGbk(stats[std::size_t(i)]));
    grid_->update();
}

void TFrm_CodeMap::UpdateLabels() {
    // The scroll value is in pixels. At zoom 1 a value of 256 gives row 64, cell 8192 and so
    // address 8000H for the top row.
    const int top = scroll_->verticalScrollBar()->value() / kCell;
    // The area has a fixed height and no frame or horizontal bar: all of it shows cells.
    const int visible = scroll_->height() / kCell;
    for (int k = 0; k < 8; ++k)
        addressLabels_[k]->setText(
            QString::fromStdString(AddressLabel(top * kMapColumns, visible, k + 1, zoom_)));
}

} // namespace kiv::symscope
