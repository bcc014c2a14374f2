#include "app/pelamira_application.h"
#include "support/locale_environment.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>

#include <memory>

#include <gtest/gtest.h>

namespace pelamira::test {
namespace {

// The texts of a context menu, without the accelerator marks and shortcuts.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

TEST(QtTextsTest, QtDialogsAndMenusSpeakTraditionalChineseUnderAnEnglishLocale)
{
    // The translations were loaded by the application object when the test program started;
    // what they give must not depend on the locale at the time the texts are asked for.
    LocaleEnvironment english("en_US.UTF-8");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("pelamira"), QStringLiteral("text"), QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("確定"));

    // The folder dialog's title, asked for by its source: a dialog object would store its history
    // in the real home folder when destroyed.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Find Directory"), QStringLiteral("尋找資料夾"));

    QLineEdit edit(QStringLiteral("貓"));
    const QStringList editMenu = menuTexts(std::unique_ptr<QMenu>(edit.createStandardContextMenu()).get());
    ASSERT_FALSE(editMenu.isEmpty());
    EXPECT_TRUE(editMenu.first().startsWith(QStringLiteral("復原")))
        << editMenu.join(QLatin1Char('|')).toStdString();

    // The spin boxes' menu is only built while it is shown: ask for its texts by their sources.
    struct Source {
        const char* context;
        const char* text;
    };
    for (const Source s :
        { Source { "QAbstractSpinBox", "&Step up" }, Source { "QAbstractSpinBox", "Step &down" },
            Source { "QFileDialog", "&Choose" }, Source { "QPlatformTheme", "Cancel" } }) {
        const QString translated = QCoreApplication::translate(s.context, s.text);
        EXPECT_NE(translated, QString::fromLatin1(s.text)) << s.context << " " << s.text;
        EXPECT_TRUE(translated.contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            << translated.toStdString();
    }

    QLocale::setDefault(QLocale::system());
}

} // namespace
} // namespace pelamira::test
