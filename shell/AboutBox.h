#pragma once
// The About box (Help command ID_APP_ABOUT): the program's icon, name and version,
// the maker's notice line and a link button to the maker's web page. The
// notice and the address are settings under the program's key; without an
// address (or with one that is not a web address) the link button is hidden.
#include <QDialog>
#include <QIcon>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace kiv {
class Registry;
}

// The program's icon in the sizes windows show it, for the main window and
// its document windows.
QIcon ProgramWindowIcon();

struct AboutSettings {
    std::string notice; // GBK
    std::string link;   // the web address, shown as the button's text
    // Reads "Notice" and "Link" under "Software\Tarvos\Kivora\About".
    static AboutSettings Read(const kiv::Registry& registry);
};

class CAboutBox : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kSettingsKey = "Software\\Tarvos\\Kivora\\About";

    explicit CAboutBox(const AboutSettings& settings, QWidget* parent = nullptr);

    // How the link is opened (the system's default handler unless a test sets another).
    void SetLinkOpener(std::function<void(const QString&)> opener) { opener_ = std::move(opener); }
    QPushButton* LinkButton() const { return link_; }
    QLabel* NoticeLabel() const { return notice_; }
    // Only http and https addresses are opened.
    static bool IsWebAddress(const std::string& link);

  private:
    QLabel* notice_ = nullptr;
    QPushButton* link_ = nullptr;
    QString target_;
    std::function<void(const QString&)> opener_;
};

// ID_APP_ABOUT: shows the box modally with the stored settings.
void ShowAboutBox(QWidget* parent);
