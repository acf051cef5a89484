/*
 * Draws the program's icon and builds the About dialog. ShowAboutBox reads the settings from the
 * registry into an AboutSettings, and the constructor turns them into labels and a link button
 * laid out in dialog units. A click on the link goes to opener_ when one is set and to the
 * desktop's handler otherwise. The constructor decides once, through IsWebAddress, whether the
 * link is shown at all.
 */
#include "shell/AboutBox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include "platform/core/Registry.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"

namespace {
// This and the other escaped texts are GBK bytes, so they go through FromGbk before Qt sees them.
constexpr const char* kCaption = "\xb9\xd8\xd3\xda"
                                 "Kivora"; // 关于Kivora
constexpr const char* kVersion = "Kivora Version 3.0 Beta 2";
constexpr const char* kOk = "\xc8\xb7\xb6\xa8(&O)"; // 确定(&O)
constexpr const char* kFace = "\xcb\xce\xcc\xe5";   // 宋体

// The program's icon: a blue chip with a white K.
QPixmap ProgramIcon(QSize size) {
    QPixmap pm(size);
    // A new pixmap has undefined content; without the fill, the area around the chip would show
    // it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The chip is inset by 15% on the left and right, which leaves room for the pins: at 32 pixels
    // it runs from 4.8 to 27.2.
    const QRectF body = QRectF(pm.rect()).adjusted(size.width() * 0.15, 1, -size.width() * 0.15, -1);
    p.setPen(QPen(QColor(60, 60, 70), 1));
    for (int i = 0; i < 4; ++i) {
        const qreal y = body.top() + body.height() * (0.2 + 0.2 * i);
        p.drawLine(QPointF(0, y), QPointF(body.left(), y));
        p.drawLine(QPointF(body.right(), y), QPointF(size.width(), y));
    }
    p.setBrush(QColor(30, 80, 170));
    p.drawRoundedRect(body, 2, 2);
    QFont f = p.font();
    f.setBold(true);
    // At side 16 the body is 14 high and the letter gets int(8.4) = 8 pixels. The lower limit of 6
    // keeps the size valid for very small icons.
    f.setPixelSize(std::max(6, int(body.height() * 0.6)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(body, Qt::AlignCenter, QStringLiteral("K"));
    return pm;
}
} // namespace

QIcon ProgramWindowIcon() {
    QIcon icon;
    // Each size is drawn for itself, so the pins and the letter are not blurred by scaling.
    for (int side : {16, 24, 32, 48})
        icon.addPixmap(ProgramIcon(QSize(side, side)));
    return icon;
}

AboutSettings AboutSettings::Read(const kiv::Registry& registry) {
    AboutSettings s;
    // A missing value becomes an empty string. For the link that also means a hidden button, since
    // empty text fails IsWebAddress.
    s.notice = registry.GetString(CAboutBox::kSettingsKey, "Notice").value_or("");
    s.link = registry.GetString(CAboutBox::kSettingsKey, "Link").value_or("");
    return s;
}

bool CAboutBox::IsWebAddress(const std::string& link) {
    // Strict parsing rejects malformed text instead of repairing it. QUrl lower-cases the scheme,
    // so an upper-case HTTP passes the comparison below.
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

CAboutBox::CAboutBox(const AboutSettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutBox"));
    setWindowTitle(kiv::ui::FromGbk(kCaption));
    // Comes before the metrics are taken below, because the size of the whole box follows from the
    // face that is found.
    kiv::ui::InstallFontSubstitutes();
    QFont font(kiv::ui::FromGbk(kFace), 9);
    setFont(font);
    // Dialog units of the 9-point face: a quarter of the average character
    // width across, an eighth of the line height down.
    const QFontMetrics fm(font);
    // The lower limits 4 and 8 make one dialog unit at least one pixel in either direction.
    const int bx = std::max(4, fm.averageCharWidth());
    const int by = std::max(8, fm.height());
    // Multiplies before dividing, so only the final result is rounded down. With bx = 6 and by =
    // 12, rect(10, 7, 16, 17) gives x 15, y 10, width 24 and height 25.
    auto rect = [bx, by](int x, int y, int w, int h) {
        return QRect(x * bx / 4, y * by / 8, w * bx / 4, h * by / 8);
    };
    setFixedSize(184 * bx / 4, 77 * by / 8);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Icon_100"));
    const QRect iconBox = rect(10, 7, 16, 17);
    icon->setGeometry(iconBox);
    icon->setPixmap(ProgramIcon(iconBox.size()));

    auto* name = new QLabel(QString::fromLatin1(kVersion), this);
    name->setObjectName(QStringLiteral("Text_Version"));
    name->setTextFormat(Qt::PlainText);
    name->setGeometry(rect(46, 8, 116, 10));

    notice_ = new QLabel(kiv::ui::FromGbk(settings.notice), this);
    notice_->setObjectName(QStringLiteral("Text_Notice"));
    // The notice comes from the settings; a label left to detect the format itself would render
    // markup in it.
    notice_->setTextFormat(Qt::PlainText);
    // Ten units high, as the version line: Chinese glyphs stand taller than a line of the face.
    notice_->setGeometry(rect(46, 22, 131, 10));

    link_ = new QPushButton(QString::fromStdString(settings.link), this);
    link_->setObjectName(QStringLiteral("Link_1016"));
    link_->setFlat(true);
    link_->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default, so with the focus on the link Enter would open it
    // instead of pressing OK.
    link_->setAutoDefault(false);
    link_->setStyleSheet(
        QStringLiteral("QPushButton { color: #0000ee; text-decoration: underline; border: none;"
                       " text-align: left; }"));
    link_->setGeometry(rect(46, 36, 98, 11));
    target_ = QString::fromStdString(settings.link);
    // A hidden button cannot be clicked, so this line is what keeps other addresses from being
    // opened; the click handler does not test again.
    link_->setVisible(IsWebAddress(settings.link));
    // opener_ is looked up at the click, so SetLinkOpener works after construction.
    connect(link_, &QPushButton::clicked, this, [this] {
        if (opener_)
            opener_(target_);
        else
            QDesktopServices::openUrl(QUrl(target_, QUrl::StrictMode));
    });

    auto* ok = new QPushButton(kiv::ui::FromGbk(kOk), this);
    ok->setObjectName(QStringLiteral("Button_1"));
    ok->setDefault(true);
    ok->setGeometry(rect(64, 55, 57, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void ShowAboutBox(QWidget* parent) {
    const kiv::Registry registry;
    // The settings are read on each call, so a change shows the next time the box is opened.
    CAboutBox box(AboutSettings::Read(registry), parent);
    box.exec();
}
