#pragma once
// The scrolling base of the memory and disassembly control: a fixed cell
// grid of text lines and columns that scrolls by whole lines and columns, the
// mapping between logical positions and the scroll bars' pixel ranges, the
// address column at the left, the caret and point/position conversion.
#include "platform/ui/Fonts.h"

#include <QAbstractScrollArea>

#include <algorithm>

#include <cstdint>

namespace kiv::memview {

// Scroll requests, as the scroll bars and keys make them.
enum ScrollCode {
    kScrollLineUp,
    kScrollLineDown,
    kScrollPageUp,
    kScrollPageDown,
    kScrollThumbPosition,
    kScrollThumbTrack,
    kScrollTop,
    kScrollBottom,
    kScrollEnd,
};

class CCustomScrollCtrl : public QAbstractScrollArea {
  public:
    static constexpr int kMaxPixels = 32767;

    explicit CCustomScrollCtrl(QWidget* parent = nullptr);
    ~CCustomScrollCtrl() override;

    std::int64_t GetMaxRangeHorz() const { return maxRangeHorz_; }
    std::int64_t GetMaxRangeVert() const { return maxRangeVert_; }
    void SetMaxRangeHorz(std::int64_t columns) { maxRangeHorz_ = std::max<std::int64_t>(0, columns); }
    // units / RowOffset(), rounded up.
    void SetMaxRangeVert(std::int64_t units);
    std::int64_t GetHeadPosVert() const { return headVert_; }
    void SetHeadPosVert(std::int64_t line) { headVert_ = line; }
    std::int64_t GetHeadPosHorz() const { return headHorz_; }
    void SetHeadPosHorz(std::int64_t column) { headHorz_ = column; }
    int GetPageLines() const { return pageLines_; }
    int GetPageRows() const { return pageRows_; }
    int GetHeadRectWidth() const { return headRectWidth_; }
    void SetHeadRectWidth(int width) { headRectWidth_ = std::max(0, width); }
    int TotalWidth() const { return totalWidth_; }
    int TotalHeight() const { return totalHeight_; }

    void SetHorzHead(std::int64_t column);
    void SetVertHead(std::int64_t line);
    // The first line that keeps the last line visible at the bottom.
    std::int64_t LastHead() const;

    QPoint GetCaretPosFormOffset(std::int64_t line, std::int64_t column) const;
    void GetCaretOffsetFormPos(QPoint point, std::int64_t& line, std::int64_t& column) const;
    int GetLineRectWidth() const;
    int GetLineRectHeight() const;
    void ShowViewCaret(bool show);
    bool CaretShown() const { return caretShown_; }
    QPoint CaretPoint() const { return caretPoint_; }
    void SetCaretPoint(QPoint point) { caretPoint_ = point; }
    const kiv::ui::CellGrid& Grid() const { return grid_; }

    virtual void UpdateSizes();
    virtual void PlaceCaret(bool scroll);
    virtual long RowOffset() const { return 1; }

    // Logical position <-> scroll-bar pixel position.
    int GetVertPosFromOffset(std::int64_t offset) const;
    int GetHorzPosFromOffset(std::int64_t offset) const;
    std::int64_t GetOffsetFromVertPos(int pos) const;
    std::int64_t GetOffsetFromHorzPos(int pos) const;

    void OnVScroll(ScrollCode code, int thumb = 0);
    void OnHScroll(ScrollCode code, int thumb = 0);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    // Draws the 2-pixel caret where it stands (inverting what is under it).
    void DrawCaret(QPainter& painter) const;

  private:
    void SyncBar(Qt::Orientation orientation);
    void OnBarAction(Qt::Orientation orientation, int action);

    kiv::ui::CellGrid grid_;
    int totalWidth_ = 0, totalHeight_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;
    int charWidth_ = 8, lineHeight_ = 16;
    std::int64_t maxRangeVert_ = 0, maxRangeHorz_ = 0;
    std::int64_t headHorz_ = 0, headVert_ = 0;
    int pageLines_ = 0, pageRows_ = 0;
    int headRectWidth_ = 70;
    bool caretShown_ = false;
    QPoint caretPoint_;
    bool syncing_ = false;
};

} // namespace kiv::memview
