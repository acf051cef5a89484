// The toolkit's own texts (message-box buttons, file dialogs, edit-box
// menus) in Simplified Chinese, like the rest of the program, and the
// program's locale Simplified Chinese whatever the system's is (dates and
// sizes in the file dialogs, numbers in spin boxes). Every program with
// windows links this library, so each gets both as its application object is
// made: kivora with its plug-ins, the demos, the tests.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

// Texts the toolkit shows that its installed Chinese translation lacks (the
// file dialog's type column names a folder "Folder"). Asked after that
// translation, so a newer one that has them wins.
class MissingToolkitTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        struct Text {
            const char* context;
            const char* source;
            const char* chinese;
        };
        static constexpr Text kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "File Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "Alias", "快捷方式"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
        };
        if (!context || !sourceText) return {};
        for (const Text& t : kTexts)
            if (std::strcmp(context, t.context) == 0 && std::strcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.chinese);
        return {};
    }

    bool isEmpty() const override { return false; }
};

void InstallToolkitTranslation() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    QCoreApplication* app = QCoreApplication::instance();
    QCoreApplication::installTranslator(new MissingToolkitTexts(app));
    auto* translator = new QTranslator(app);
    // Without the translation package the toolkit keeps its English texts.
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallToolkitTranslation)
