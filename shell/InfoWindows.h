#pragma once
// The frame's two small floating windows: a thin title strip with an icon and
// a close box over lines in the tooltip colours. The value window shows the
// bytes of one watched value read through the driver; the emulator status
// window shows the driver's status text line by line over a clock. Both are
// moved by dragging their body and resized at their edges; the close box
// hides them.
#include <QWidget>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "abi/MessageRecords.h"

class QTimer;

class CScratchpadCtrl : public QWidget {
    Q_OBJECT
  public:
    // host: the window that answers the driver calls (the main frame).
    CScratchpadCtrl(QWidget* parent, HWND host);
    ~CScratchpadCtrl() override;

    QRect IconBox() const;
    QRect TitleBox() const;
    QRect CloseBox() const;
    // Height of one text line (the extent of "N" in the window's font).
    int LineHeight() const;
    const QFont& TextFont() const { return font_; }

  protected:
    void PaintFrame(QPainter& painter);
    void DrawLine(QPainter& painter, const QRect& box, const std::string& gbk);
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Whether the user has sized the window by its edges.
    bool SizedByUser() const { return sizedByUser_; }

    HWND host_;
    QColor background_;
    QColor text_;
    QColor title_;
    QColor cross_;
    QFont font_;

  private:
    enum class Drag { None, Move, Resize };
    // Which edges a point near the border resizes (bit 0 right, bit 1 bottom).
    int EdgesAt(const QPoint& p) const;

    QTimer* clock_ = nullptr;
    bool centred_ = false;
    bool sizedByUser_ = false;
    Drag drag_ = Drag::None;
    int edges_ = 0;
    QPoint pressGlobal_;
    QRect pressGeometry_;
};

class CValueScratchpad : public CScratchpadCtrl {
    Q_OBJECT
  public:
    // Bytes read by one driver call at most, and the largest value shown.
    static constexpr std::uint32_t kChunk = 4096;
    static constexpr std::uint32_t kMaxCount = 65536;

    CValueScratchpad(QWidget* parent, HWND host);

    // UM_SHOW_INFO_WINDOW: keeps a copy of the record and reads the value.
    void SetInfo(const _ValueInfoItem* info);
    // Reads the value again when one was set (after a stop, on F5).
    void Refresh();

    const _ValueInfoItem& Info() const { return info_; }
    std::uint32_t Count() const { return info_.nCount; }
    int BytesPerLine() const;
    // The byte lines: " %02X" per byte read, " ??" per byte not read.
    std::vector<std::string> ByteLines() const;
    static std::vector<std::string> FormatByteLines(const std::uint8_t* data, const std::uint8_t* valid,
                                                    std::uint32_t count, int perLine);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void ReadValue();

    _ValueInfoItem info_{};
    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> valid_;
    bool valueSet_ = false;
};

class CStatusScratchpad : public CScratchpadCtrl {
    Q_OBJECT
  public:
    // Longest line kept; a longer run is cut into pieces on character boundaries.
    static constexpr std::size_t kMaxLine = 255;

    CStatusScratchpad(QWidget* parent, HWND host);

    // Splits text (at most maxLength bytes are looked at) into lines and redraws.
    void SetText(const char* text, int maxLength);
    const std::vector<std::string>& Lines() const { return lines_; }
    static std::vector<std::string> SplitText(const char* text, int maxLength);
    // How many lines are drawn above the clock strip.
    int VisibleLineCount() const;
    QRect ClockBox() const;
    // The size that shows every line and the clock whole in the window's
    // font, and never less than the window's first 200 x 200.
    QSize TextSize() const;
    // The clock's time (the system clock unless a test sets another).
    void SetClock(std::function<std::time_t()> now) { now_ = std::move(now); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Grows the window to TextSize unless the user has sized it.
    void FitText();
    std::string ClockText() const;

    std::string raw_;
    std::vector<std::string> lines_;
    std::function<std::time_t()> now_;
};
