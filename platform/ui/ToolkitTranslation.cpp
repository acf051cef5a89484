// The toolkit's own texts (message-box buttons, file dialogs, edit-box
// menus) in Simplified Chinese, like the rest of the program. Every program
// with windows links this library, so each gets the translation as its
// application object is made: kivora with its plug-ins, the demos, the tests.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

void InstallToolkitTranslation() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Without the translation package the toolkit keeps its English texts.
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallToolkitTranslation)
